// The program-wide state of vorn-ask: one struct that main and every test
// create afresh, and that every operation of the request dialogue takes; the
// widgets and the screen services take only its ScreenServices.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"
#include "screen/screen_services.h"

// A question keeps its prompt in First and its answer in Second; a menu item
// keeps its highlighted label in First, its plain label in Second and the
// cell where the label begins in Column and Row.
struct DialogItem {
  std::string First;
  std::string Second;
  uint8_t Column = 0;
  uint8_t Row = 0;
};

struct VornAsk {
  explicit VornAsk(Machine& m) : machine(m), screen(m) {}
  Machine& machine;
  ScreenServices screen;

  // Menu.
  std::array<DialogItem, 4> MenuItems;  // items 1..4 at [0..3]
  uint8_t RequestKind = 0;
  uint8_t LayoutRoll = 0;
  bool QuitChosen = false;
  uint8_t LastKey = 0;

  // Interview.
  DialogItem AliasItem, AcronymItem, PaymentItem, ArtistItem, ContactItem;
  std::array<DialogItem, 5> BoardItems;
  std::array<DialogItem, 2> GroupItems;
  std::array<DialogItem, 2> KindItems;
  bool ForBoard = false;
  bool WillPay = false;
  bool ForGroup = false;

  // Request file.
  std::string FilePrefix;
  TextFile RequestFile;
};

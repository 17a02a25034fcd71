// What a terminal answers about its graphics: device attributes (sixel is
// attribute 4 of the DEC answer; SyncTERM answers CSI = 67;84;101;114;109...
// c, "CTerm", and draws sixel), the terminal's model (secondary device
// attributes: mlterm says 24, a VT320, and keeps one image a cell), the number of colour registers
// (XTSMGRAPHICS) and its sizes in pixels (CSI 14 t and CSI 16 t). A pure reader of the bytes that
// come back: whatever else arrives is passed on as typed keys. The answers are a caller's bytes:
// every number and sequence is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The questions, device attributes last: every terminal answers that one,
// and answers in order, so its answer means the others came or never will.
inline constexpr char kSixelQuestions[] =
    "\x1b[?1;3;256S"  // registers: ask for 256 ...
    "\x1b[?1;1;0S"    // ... and read how many there are
    "\x1b[14t"        // the text area in pixels
    "\x1b[16t"        // a character cell in pixels
    "\x1b[>c"         // which terminal: mlterm's answer is a VT320's
    "\x1b[c";

inline constexpr int kProbeLargest = 65535;     // numbers past this are clamped
inline constexpr size_t kProbeSequence = 64;    // a longer sequence is no answer
inline constexpr size_t kProbeKeptKeys = 4096;  // keys typed during the probe

struct SixelProbe {
  bool answered = false;  // device attributes came
  bool sixel = false;
  int registers = 0;           // 0: not told
  int area_w = 0, area_h = 0;  // 0: not told
  int cell_w = 0, cell_h = 0;
  // One image a cell, unset pixels shown as the background (mlterm): an
  // image must set every pixel of the cells it covers.
  bool cells_whole = false;
  std::string keys;  // bytes that were no answer, up to kProbeKeptKeys
  // The sequence under way.
  std::string sequence;
  bool in_sequence = false;
  bool skipping = false;  // the rest of a sequence too long to be an answer
};

// Reads bytes from the terminal.
void ProbeFeed(SixelProbe& p, std::string_view bytes);

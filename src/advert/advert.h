// The program-wide state of advert: one struct that main and every test
// create afresh, and that every operation of the advertisement takes. All of
// it starts zeroed; the start-up sequence gives it its first values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"

// Colour roles: the effects know one another's pixels only by these indices.
inline constexpr uint8_t kStarColour = 240;  // and 241
inline constexpr uint8_t kFirstLogoColour = 242;
inline constexpr uint8_t kLastLogoColour = 249;
inline constexpr uint8_t kLineColour = 253;
inline constexpr uint8_t kScrollerColour = 254;
inline constexpr uint8_t kNothingSaved = 254;  // in every save-under buffer
inline constexpr uint8_t kSkyColour = 255;

// A write outside the frame buffer is not performed.
inline void PutPixel(uint8_t* screen, int offset, uint8_t colour) {
  if (offset >= 0 && offset < 320 * 200) screen[offset] = colour;
}

inline constexpr int kStarCount = 150;
inline constexpr int kParticleSlots = 641;
inline constexpr int kWaveEntries = 361;
inline constexpr int kSaveFirstRow = 65;
inline constexpr int kSaveRows = 85;  // rows 65..149

struct Advert {
  explicit Advert(Machine& m) : machine(m) {}
  Machine& machine;

  // Frame loop and palette.
  std::array<uint8_t, 768> Palette{};
  uint16_t FrameCounter = 0;
  int16_t NewRow = 0, OldRow = 0;
  bool RowRising = false;
  int16_t NewColumn = 0, OldColumn = 0;
  bool ColumnFalling = false;
  std::array<uint8_t, 320> HorizontalLineBuffer{};
  std::array<uint8_t, 201> VerticalLineBuffer{};

  // Scroll texts, at most 80 characters each.
  std::string ScrollText1;
  std::string ScrollText2;

  // Starfield: three parallel arrays, star n at [n - 1].
  std::array<int16_t, kStarCount> StarColumn{};
  std::array<int16_t, kStarCount> StarRow{};
  std::array<int16_t, kStarCount> StarSpeed{};

  // Scroller.
  int16_t CombinedLength = 0;
  int16_t ScrollPosition = 0;
  int16_t WriteIndex = 0;
  std::array<int16_t, kParticleSlots> ParticleColumn{};
  std::array<int16_t, kParticleSlots> ParticleRowOffset{};
  std::array<int16_t, kWaveEntries> WaveTable{};
  std::array<uint8_t, kSaveRows * 320> SaveBuffer{};  // by screen offset - 65 * 320
};

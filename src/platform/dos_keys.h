// The key bytes a DOS program reads from the BIOS keyboard buffer: the
// control characters of the main keys, and the scan codes of the extended
// keys, which read as 0 and then the code.
#pragma once

#include <cstdint>

inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyTab = 9;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyEscape = 27;

inline constexpr uint8_t kScanShiftTab = 15;
inline constexpr uint8_t kScanF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kScanF2 = 60;
inline constexpr uint8_t kScanF3 = 61;
inline constexpr uint8_t kScanF4 = 62;
inline constexpr uint8_t kScanF5 = 63;
inline constexpr uint8_t kScanF6 = 64;
inline constexpr uint8_t kScanF7 = 65;
inline constexpr uint8_t kScanF8 = 66;
inline constexpr uint8_t kScanF9 = 67;
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPgDn = 81;
inline constexpr uint8_t kScanIns = 82;
inline constexpr uint8_t kScanDel = 83;
inline constexpr uint8_t kScanF11 = 133;  // the enhanced keyboard's, not 69 and 70
inline constexpr uint8_t kScanF12 = 134;

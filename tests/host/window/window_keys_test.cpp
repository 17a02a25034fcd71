// SDL key presses and typed text to DOS key bytes, without a display: the
// table the window host reads its keys through. (window_test sends the same
// keys through a real X server.)
#include "host/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

using namespace std::string_literals;

DosKey Ch(uint8_t c) { return {DosKey::Kind::Char, c}; }
DosKey Ext(uint8_t scan) { return {DosKey::Kind::Extended, scan}; }
const DosKey kNone{};
const DosKey kBreak{DosKey::Kind::Break, 0};

std::string Show(DosKey k) {
  switch (k.kind) {
    case DosKey::Kind::NoKey: return "[none]";
    case DosKey::Kind::Break: return "[break]";
    case DosKey::Kind::Extended: return "[0," + std::to_string(k.code) + "]";
    case DosKey::Kind::Char: return "[" + std::to_string(k.code) + "]";
  }
  return "?";
}

struct PressCase {
  const char* name;
  SDL_Keycode sym;
  uint16_t mod;
  DosKey key;
};

class KeyPresses : public testing::TestWithParam<PressCase> {};

TEST_P(KeyPresses, BecomeDosKeys) {
  const PressCase& c = GetParam();
  EXPECT_EQ(Show(KeyFromSdl(c.sym, c.mod)), Show(c.key)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyPresses,
    testing::Values(
        PressCase{"Return", SDLK_RETURN, 0, Ch(13)}, PressCase{"KpEnter", SDLK_KP_ENTER, 0, Ch(13)},
        PressCase{"Escape", SDLK_ESCAPE, 0, Ch(27)},
        PressCase{"Backspace", SDLK_BACKSPACE, 0, Ch(8)}, PressCase{"Tab", SDLK_TAB, 0, Ch(9)},
        PressCase{"ShiftTab", SDLK_TAB, KMOD_LSHIFT, Ext(15)},
        PressCase{"Home", SDLK_HOME, 0, Ext(71)}, PressCase{"Up", SDLK_UP, 0, Ext(72)},
        PressCase{"PageUp", SDLK_PAGEUP, 0, Ext(73)}, PressCase{"Left", SDLK_LEFT, 0, Ext(75)},
        PressCase{"Right", SDLK_RIGHT, 0, Ext(77)}, PressCase{"End", SDLK_END, 0, Ext(79)},
        PressCase{"Down", SDLK_DOWN, 0, Ext(80)}, PressCase{"PageDown", SDLK_PAGEDOWN, 0, Ext(81)},
        PressCase{"Insert", SDLK_INSERT, 0, Ext(82)}, PressCase{"Delete", SDLK_DELETE, 0, Ext(83)},
        PressCase{"F1", SDLK_F1, 0, Ext(59)}, PressCase{"F10", SDLK_F10, 0, Ext(68)},
        PressCase{"F11", SDLK_F11, 0, Ext(133)}, PressCase{"F12", SDLK_F12, 0, Ext(134)},
        PressCase{"ShiftUp", SDLK_UP, KMOD_RSHIFT, Ext(72)},
        // the keypad without Num Lock is the cursor block; with it, text
        PressCase{"Kp7", SDLK_KP_7, 0, Ext(71)}, PressCase{"Kp2", SDLK_KP_2, 0, Ext(80)},
        PressCase{"KpPeriod", SDLK_KP_PERIOD, 0, Ext(83)},
        PressCase{"Kp7NumLock", SDLK_KP_7, KMOD_NUM, kNone},
        // Ctrl with a letter is its control code; Ctrl-C and Ctrl-Pause break
        PressCase{"CtrlA", SDLK_a, KMOD_LCTRL, Ch(1)},
        PressCase{"CtrlZ", SDLK_z, KMOD_RCTRL, Ch(26)},
        PressCase{"CtrlC", SDLK_c, KMOD_LCTRL, kBreak},
        PressCase{"CtrlPause", SDLK_PAUSE, KMOD_RCTRL, kBreak},
        // printable keys and modifiers alone send no key here
        PressCase{"A", SDLK_a, 0, kNone}, PressCase{"C", SDLK_c, 0, kNone},
        PressCase{"Pause", SDLK_PAUSE, 0, kNone}, PressCase{"LeftShift", SDLK_LSHIFT, 0, kNone},
        PressCase{"RightCtrl", SDLK_RCTRL, KMOD_RCTRL, kNone},
        PressCase{"CapsLock", SDLK_CAPSLOCK, 0, kNone}),
    CaseName{});

struct TextCase {
  const char* name;
  std::string utf8;
  SDL_Scancode key;  // the key that typed it
  std::vector<DosKey> keys;
};

class TypedText : public testing::TestWithParam<TextCase> {};

std::string ShowAll(const std::vector<DosKey>& keys) {
  std::string s;
  for (DosKey k : keys) s += Show(k);
  return s;
}

TEST_P(TypedText, BecomesCp437BytesOrTheKeysScanCode) {
  const TextCase& c = GetParam();
  EXPECT_EQ(ShowAll(TextToKeys(c.utf8.c_str(), c.key)), ShowAll(c.keys));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypedText,
    testing::Values(
        TextCase{"Ascii", "a", SDL_SCANCODE_A, {Ch('a')}},
        TextCase{"Several", "aZ1 ", SDL_SCANCODE_UNKNOWN, {Ch('a'), Ch('Z'), Ch('1'), Ch(' ')}},
        TextCase{"Umlaut", "\xc3\xa4", SDL_SCANCODE_APOSTROPHE, {Ch(0x84)}},
        TextCase{"SharpS", "\xc3\x9f", SDL_SCANCODE_MINUS, {Ch(0xe1)}},
        TextCase{"BoxDrawing", "\xe2\x95\x94", SDL_SCANCODE_UNKNOWN, {Ch(0xc9)}},
        // code page 437 lacks them: the key's scan code, as a PC gives it
        TextCase{"CyrillicEf", "\xd1\x84", SDL_SCANCODE_A, {Ext(0x1E)}},
        TextCase{"CyrillicYa", "\xd1\x8f", SDL_SCANCODE_Z, {Ext(0x2C)}},
        TextCase{"CyrillicHa", "\xd1\x85", SDL_SCANCODE_LEFTBRACKET, {Ext(0x1A)}},
        TextCase{"EuroOnE", "\xe2\x82\xac", SDL_SCANCODE_E, {Ext(0x12)}},
        TextCase{"EuroOnDigit5", "\xe2\x82\xac", SDL_SCANCODE_5, {Ext(0x06)}},
        TextCase{"LessGreaterKey", "\xd1\x91", SDL_SCANCODE_NONUSBACKSLASH, {Ext(0x56)}},
        // on a key with no scan code (a spare keycode): a '?' each
        TextCase{"NoKeyKnown", "\xe2\x82\xac", SDL_SCANCODE_UNKNOWN, {Ch('?')}},
        TextCase{
            "CyrillicOnASpareKey", "\xd0\xb0\xd0\xb1", SDL_SCANCODE_UNKNOWN, {Ch('?'), Ch('?')}},
        TextCase{"Cp437OnASpareKey", "\xc3\xa4", SDL_SCANCODE_UNKNOWN, {Ch(0x84)}},
        TextCase{"Mixed", "a\xe2\x82\xac\xc3\xa9", SDL_SCANCODE_E, {Ch('a'), Ext(0x12), Ch(0x82)}},
        TextCase{"CutShort", "a\xc3", SDL_SCANCODE_A, {Ch('a')}}),
    CaseName{});

}  // namespace

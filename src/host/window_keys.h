// Turns SDL's key events into DOS key bytes. No display: the host hands in
// each key press and each piece of typed text.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <string>

struct WindowKey {
  enum class Kind : uint8_t { NoKey, Char, Extended, Break } kind = Kind::NoKey;
  uint8_t code = 0;  // the character byte, or the scan code of an extended key
  friend bool operator==(const WindowKey&, const WindowKey&) = default;
};

// A key press that sends no text. Printable keys come as text input instead,
// so a modifier alone (no text, no key here) is no keystroke.
WindowKey KeyFromSdl(SDL_Keycode sym, uint16_t mod);

// Typed text, UTF-8, as CP437 bytes; characters code page 437 lacks are dropped.
std::string TextToCp437(const char* utf8);

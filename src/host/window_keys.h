// Turns SDL's key events into DOS key bytes. No display: the host hands in
// each key press and each piece of typed text.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <vector>

struct WindowKey {
  enum class Kind : uint8_t { NoKey, Char, Extended, Break } kind = Kind::NoKey;
  uint8_t code = 0;  // the character byte, or the scan code of an extended key
  friend bool operator==(const WindowKey&, const WindowKey&) = default;
};

// A key press that sends no text. Printable keys come as text input instead,
// so a modifier alone (no text, no key here) is no keystroke.
WindowKey KeyFromSdl(SDL_Keycode sym, uint16_t mod);

// The PC keyboard's scan code of the key at `scancode`, 0 for a key a PC
// keyboard's main block lacks.
uint8_t PcScanCode(SDL_Scancode scancode);

// What a key press gives that says nothing a PC keyboard could: a key on a
// keycode with no PC scan code (a spare one, where xdotool, VNC servers and
// on-screen keyboards put keysyms the layout lacks) sending no text, or a
// character that code page 437 lacks. A '?', as where a code page lacks a
// character, so that every key press is a key.
inline constexpr WindowKey kKeyWithoutScanCode{WindowKey::Kind::Char, '?'};

// The keys that typed `utf8` with the key at `scancode`: each character as
// its CP437 byte, and one that code page 437 lacks (a Cyrillic letter, the
// euro sign) as the key's scan code, or kKeyWithoutScanCode on a key without
// one.
std::vector<WindowKey> TextToKeys(const char* utf8, SDL_Scancode scancode);

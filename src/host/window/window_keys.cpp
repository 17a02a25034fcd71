#include "host/window/window_keys.h"

#include <algorithm>
#include <iterator>

#include "platform/cp437.h"
#include "platform/dos_keys.h"

namespace {

struct ExtendedKey {
  SDL_Keycode sym;
  uint8_t scan;
};

// Keys that a DOS program reads as 0 and then the scan code.
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_HOME, kScanHome},  {SDLK_UP, kScanUp},         {SDLK_PAGEUP, kScanPgUp},
    {SDLK_LEFT, kScanLeft},  {SDLK_RIGHT, kScanRight},   {SDLK_END, kScanEnd},
    {SDLK_DOWN, kScanDown},  {SDLK_PAGEDOWN, kScanPgDn}, {SDLK_INSERT, kScanIns},
    {SDLK_DELETE, kScanDel}, {SDLK_F1, kScanF1},         {SDLK_F2, kScanF2},
    {SDLK_F3, kScanF3},      {SDLK_F4, kScanF4},         {SDLK_F5, kScanF5},
    {SDLK_F6, kScanF6},      {SDLK_F7, kScanF7},         {SDLK_F8, kScanF8},
    {SDLK_F9, kScanF9},      {SDLK_F10, kScanF10},       {SDLK_F11, kScanF11},
    {SDLK_F12, kScanF12},
};

// The keypad's second meaning, in force while Num Lock is off; with Num Lock
// on its digits arrive as text.
constexpr ExtendedKey kKeypadKeys[] = {
    {SDLK_KP_7, kScanHome},     {SDLK_KP_8, kScanUp},    {SDLK_KP_9, kScanPgUp},
    {SDLK_KP_4, kScanLeft},     {SDLK_KP_6, kScanRight}, {SDLK_KP_1, kScanEnd},
    {SDLK_KP_2, kScanDown},     {SDLK_KP_3, kScanPgDn},  {SDLK_KP_0, kScanIns},
    {SDLK_KP_PERIOD, kScanDel},
};

DosKey FromTable(SDL_Keycode sym, const ExtendedKey* first, const ExtendedKey* last) {
  const ExtendedKey* k =
      std::find_if(first, last, [sym](const ExtendedKey& e) { return e.sym == sym; });
  if (k == last) return {};
  return {DosKey::Kind::Extended, k->scan};
}

DosKey Char(uint8_t c) { return {DosKey::Kind::Char, c}; }

}  // namespace

DosKey KeyFromSdl(SDL_Keycode sym, uint16_t mod) {
  bool ctrl = mod & KMOD_CTRL;
  if (ctrl && (sym == SDLK_c || sym == SDLK_PAUSE)) return {DosKey::Kind::Break, 0};
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Char(kKeyEnter);
    case SDLK_ESCAPE: return Char(kKeyEscape);
    case SDLK_BACKSPACE: return Char(kKeyBackspace);
    case SDLK_TAB:
      return mod & KMOD_SHIFT ? DosKey{DosKey::Kind::Extended, kScanShiftTab} : Char(kKeyTab);
    default: break;
  }
  DosKey k = FromTable(sym, std::begin(kExtendedKeys), std::end(kExtendedKeys));
  if (k.kind != DosKey::Kind::NoKey) return k;
  if (!(mod & KMOD_NUM)) {
    k = FromTable(sym, std::begin(kKeypadKeys), std::end(kKeypadKeys));
    if (k.kind != DosKey::Kind::NoKey) return k;
  }
  if (ctrl && sym >= SDLK_a && sym <= SDLK_z) return Char(static_cast<uint8_t>(sym - SDLK_a + 1));
  return {};
}

// SDL's text is whole UTF-8, so what the decoder drops is a character that
// code page 437 lacks.
std::vector<DosKey> TextToKeys(const char* text, SDL_Scancode scancode) {
  std::vector<DosKey> keys;
  Utf8Reader reader;
  for (const char* p = text; *p; ++p) {
    int b = Utf8ToCp437Step(reader, static_cast<uint8_t>(*p));
    uint8_t scan = PcScanCode(scancode);
    if (b >= 0)
      keys.push_back(Char(static_cast<uint8_t>(b)));
    else if (b == kUtf8Dropped)
      keys.push_back(scan ? DosKey{DosKey::Kind::Extended, scan} : kKeyWithoutScanCode);
  }
  return keys;
}

// USB usage codes, which SDL's scancodes are, to the PC's: the letters,
// digits and punctuation of the main block, where layouts put their letters.
uint8_t PcScanCode(SDL_Scancode scancode) {
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // 1..9, 0, Return, Esc, Backspace, Tab, space, then - = [ ] \ # ; ' ` , . /
  static constexpr uint8_t kRest[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                      0x0B, 0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A,
                                      0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35};
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return kLetters[scancode - SDL_SCANCODE_A];
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_SLASH)
    return kRest[scancode - SDL_SCANCODE_1];
  if (scancode == SDL_SCANCODE_NONUSBACKSLASH) return 0x56;
  return 0;
}

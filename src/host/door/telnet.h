// The telnet layer between a caller's connection and the key decoder.
//
// Reading: the caller's bytes go in as they come, in reads of any size; out
// come the data bytes (what the caller typed) and the option requests and
// window sizes the caller sent. Commands, negotiation and SB ... SE blocks
// never reach the data, wherever they fall and however a read cut them.
// IAC IAC is the byte 255; CR NUL and CR LF are one CR (13). Interrupt
// process and break are told as Break events; a subnegotiation that runs
// past kTelnetSbLimit bytes is dropped there, and what follows is data.
//
// Writing: every byte 255 of the screen's bytes goes out doubled.
//
// Answering: as a server we offer to echo and to suppress go-ahead and ask
// for the window size; every other option is refused, and a request for a
// state an option is already in gets no answer, so two ends never loop.
//
// No I/O here: the host reads, feeds, and writes what comes back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint8_t kTelnetIac = 255;
inline constexpr uint8_t kTelnetDont = 254;
inline constexpr uint8_t kTelnetDo = 253;
inline constexpr uint8_t kTelnetWont = 252;
inline constexpr uint8_t kTelnetWill = 251;
inline constexpr uint8_t kTelnetSb = 250;
inline constexpr uint8_t kTelnetIp = 244;
inline constexpr uint8_t kTelnetBrk = 243;
inline constexpr uint8_t kTelnetSe = 240;

inline constexpr uint8_t kTelnetEcho = 1;
inline constexpr uint8_t kTelnetSuppressGoAhead = 3;
inline constexpr uint8_t kTelnetNaws = 31;

// Something the caller said that is not data.
struct TelnetEvent {
  enum class Kind : uint8_t { Will, Wont, Do, Dont, WindowSize, Break } kind = Kind::Will;
  uint8_t option = 0;
  uint16_t columns = 0, rows = 0;  // WindowSize only
  friend bool operator==(const TelnetEvent&, const TelnetEvent&) = default;
};

// Longer subnegotiations than this are cut (the window size needs 4 bytes,
// 8 with every byte doubled).
inline constexpr size_t kTelnetSbMax = 16;
// A subnegotiation that never ends would swallow every key after it. No
// client sends this much for an option we take (only the window size), nor
// for a terminal type it volunteers.
inline constexpr size_t kTelnetSbLimit = 256;

struct TelnetReader {
  enum class State : uint8_t { Data, Iac, Option, SbOption, Sb, SbIac } state = State::Data;
  uint8_t verb = 0;       // WILL, WONT, DO or DONT, waiting for its option
  bool after_cr = false;  // a CR was the last data byte: NUL or LF after it goes
  uint8_t sb_option = 0;
  std::array<uint8_t, kTelnetSbMax> sb{};
  size_t sb_length = 0;
};

// Reads `bytes`; appends the data bytes to `data` and what else the caller
// said to `events`.
void TelnetRead(TelnetReader& r, std::string_view bytes, std::string& data,
                std::vector<TelnetEvent>& events);

// Appends `bytes` to `out` with every 255 doubled.
void TelnetEscape(std::string_view bytes, std::string& out);

// Our side of the options: which we do, which the caller does.
struct TelnetOptions {
  std::array<bool, 256> ours{};    // we said WILL and were not refused
  std::array<bool, 256> theirs{};  // we said DO and were not refused
  bool size_answered = false;      // the caller refused NAWS or sent a size
};

// The opening of a telnet server: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO NAWS.
void TelnetOpen(TelnetOptions& o, std::string& out);
// Appends our answer (if any) to one of the caller's option requests.
void TelnetAnswer(TelnetOptions& o, const TelnetEvent& e, std::string& out);

// Writing to a caller who may stop reading. A write never blocks: the host
// waits for room in poll(), beside the signals' pipe, so an ending signal is
// acted on at once however full the output is, and output that makes no room
// for a minute is taken for a caller who has gone.
//
// A terminal or a pipe is written through an opening of its own, made
// non-blocking, so the shell's own opening (which it shares with us) keeps
// its flags; a socket is sent to without waiting; anything else (a file) is
// written as it is.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint64_t kOutputStallNs = 60'000'000'000;

struct TermOutput {
  int fd = -1;       // where the bytes go
  bool own = false;  // fd is our own opening, closed by OutputClose
  bool socket = false;
  uint64_t stall_ns = kOutputStallNs;  // no room for this long: the caller has gone
  uint64_t give_up_ns = UINT64_MAX;    // monotonic time past which no write waits for room
};

TermOutput OutputOpen(int fd);
// True when descriptors `a` and `b` are one open file: stderr that is the
// caller's own connection, say, which a line for the sysop must not reach.
bool SameFile(int a, int b);
void OutputClose(TermOutput& out);

enum class WriteResult { Done, Gone, Signalled };

// Writes all of `bytes`. Gone: the output failed, or made no room for
// stall_ns or until give_up_ns. Signalled: an ending signal came while the output had no room
// (what fitted was written).
WriteResult OutputWrite(const TermOutput& out, std::string_view bytes);

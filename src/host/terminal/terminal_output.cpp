/*
 * Sends bytes to a descriptor until all are out, the output fails, time runs out or an ending
 * signal is seen. OutputOpen settles how the descriptor is written and records it in a TermOutput.
 * OutputWrite then tries the write first and polls only after a try that moved nothing.
 */
#include "host/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/common/signals.h"
#include "platform/clock.h"

namespace {

bool SameFile(const struct stat& a, int fd) {
  struct stat b {};
  return fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_rdev == b.st_rdev;
}

// MSG_DONTWAIT covers this one call, so the socket's shared flags stay untouched; MSG_NOSIGNAL
// turns a closed peer into EPIPE instead of SIGPIPE.
ssize_t WriteSome(const TermOutput& out, std::string_view bytes) {
  if (out.socket) return send(out.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(out.fd, bytes.data(), bytes.size());
}

}  // namespace

bool SameFile(int a, int b) {
  struct stat sa {};
  return fstat(a, &sa) == 0 && SameFile(sa, b);
}

TermOutput OutputOpen(int fd) {
  TermOutput out;
  out.fd = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0) return out;
  out.socket = S_ISSOCK(st.st_mode);
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return out;
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return out;  // written blocking; an ending signal still breaks in
  if (!SameFile(st, own)) {
    close(own);
    return out;
  }
  out.fd = own;
  out.own = true;
  return out;
}

void OutputClose(TermOutput& out) {
  // A descriptor that came from the caller stays open.
  if (out.own) close(out.fd);
  out.own = false;
  out.fd = -1;
}

WriteResult OutputWrite(const TermOutput& out, std::string_view bytes) {
  uint64_t stalled_since = MonotonicNs();
  while (!bytes.empty()) {
    ssize_t n = WriteSome(out, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      // Any progress restarts the stall clock, but give_up_ns stays fixed.
      stalled_since = MonotonicNs();
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      return WriteResult::Gone;
    // Tested before the EINTR retry, so an interrupted write does not go back to waiting.
    if (SignalEnding()) return WriteResult::Signalled;
    if (n < 0 && errno == EINTR) continue;
    uint64_t now = MonotonicNs();
    // Saturates, as a huge stall_ns would otherwise wrap to a time already past.
    uint64_t stall_end =
        out.stall_ns > UINT64_MAX - stalled_since ? UINT64_MAX : stalled_since + out.stall_ns;
    uint64_t give_up = std::min(out.give_up_ns, stall_end);
    if (now >= give_up) return WriteResult::Gone;
    // Rounds up: 1,500,000 ns gives 2 ms, and a last fraction never becomes a zero timeout that
    // spins.
    uint64_t left_ms = (give_up - now + 999'999) / 1'000'000;
    pollfd fds[2] = {{out.fd, POLLOUT, 0}, {SignalsWakeFd(), POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(left_ms < 1000 ? left_ms : 1000));
    if (ready < 0 && errno != EINTR) return WriteResult::Gone;
    if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return WriteResult::Gone;
    if (ready > 0 && (fds[1].revents & POLLIN)) SignalsDrain();  // the flags stay for the host
  }
  return WriteResult::Done;
}

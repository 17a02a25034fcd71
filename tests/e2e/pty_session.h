// A program run in a pseudo-terminal and read back through libvterm, the way
// a user's terminal would show it.
//
// The session owns the child, the pty master and a VTerm screen. Everything
// the child writes is kept in `transcript` (the raw bytes) and fed to the
// screen; whatever the screen answers (cursor reports and the like) is
// written back to the child. Waits block in poll() with a deadline; nothing
// spins. The destructor kills and reaps the child if it is still there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

struct PtyOptions {
  std::string binary;
  std::vector<std::string> args;
  std::string cwd = ".";
  // Added to a minimal environment of PATH, HOME, TERM=xterm-256color and
  // LANG=C.UTF-8; an entry "NAME=" or "NAME=value" replaces the default.
  std::vector<std::string> env;
  int rows = 25;
  int cols = 80;
  // Run the child as nobody (65534), so that a directory without write
  // permission stays closed to it even when the tests run as root.
  bool drop_root = false;
  // The terminal is an ANSI-BBS client: bytes 128..255 are CP437 glyphs.
  // Otherwise it decodes UTF-8.
  bool cp437_terminal = false;
  // Shown on the screen before the child starts, as a shell leaves it.
  std::string preamble;
  // The terminal honours the window-size request (CSI 8 ; rows ; columns t)
  // by taking that size, as xterm does.
  bool answers_resize = false;
  // Standard input from this file instead of the terminal.
  std::string stdin_file;
  // The program runs as a shell's job: in a process group of its own below
  // the terminal's session leader, in the foreground, so that a stop stops
  // it (a session leader's own group would be orphaned, and the system
  // drops a stop signal sent to it). `pid` is then the leader, which ends
  // as the program does; `job` is the program.
  bool as_job = false;
};

struct PtySession {
  pid_t pid = -1;
  pid_t job = -1;  // the program itself (pid, unless it runs as a job)
  int master = -1;
  int pidfd = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cp437_terminal = false;
  std::string preamble;
  bool answers_resize = false;
  std::string request_tail;  // the end of the output, where a request may begin
  bool cursor_visible = true;
  bool alt_screen = false;
  std::string transcript;  // every byte the child wrote, unchanged
  // What lies on the wire between the child and the screen (telnet, say):
  // bytes to the child pass `to_child`, the child's bytes pass `from_child`
  // on their way to the screen. Empty: the bytes as they are. (The filters
  // keep state across calls, so PtyRowHistory replays without them.)
  std::function<std::string(std::string_view)> to_child, from_child;
  bool exited = false;
  int exit_code = -1;   // when the child exited normally
  int term_signal = 0;  // when a signal ended it

  PtySession() = default;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();
};

inline constexpr std::string_view kKeyUp = "\x1b[A";
inline constexpr std::string_view kKeyDown = "\x1b[B";
inline constexpr std::string_view kKeyRight = "\x1b[C";
inline constexpr std::string_view kKeyLeft = "\x1b[D";
inline constexpr std::string_view kKeyEnter = "\r";
inline constexpr std::string_view kKeyEsc = "\x1b";
inline constexpr std::string_view kKeyBackspace = "\x7f";

// A generous bound for anything the program does on its own; the start-up
// sequence alone takes some thirteen seconds of pauses.
inline constexpr int kPtyTimeoutMs = 60000;

// Starts the child; false (with errno) when the pty or the fork fails.
bool PtyStart(PtySession& s, const PtyOptions& options);

// Starts the child on one end of a socket pair, open as descriptor
// `child_fd`, with standard input and output on /dev/null; the screen reads
// the other end. So a bulletin board hands a door the caller's socket. With
// `child_fd` 0 the socket is standard input and output, as under inetd.
bool PtyStartOnSocket(PtySession& s, const PtyOptions& options, int child_fd);

// Writes key bytes to the child.
void PtySend(PtySession& s, std::string_view bytes);

// Reads what the child writes for up to `timeout_ms`; returns false once
// the child has exited and everything it wrote was read.
bool PtyPump(PtySession& s, int timeout_ms);

// Reads until no byte arrived for `quiet_ms`, the child exited, or `max_ms`
// passed.
void PtySettle(PtySession& s, int quiet_ms, int max_ms = kPtyTimeoutMs);

// Waits until `text` (UTF-8) is somewhere on the screen; false on timeout
// or when the child exited without showing it.
bool PtyWaitForText(PtySession& s, std::string_view text, int timeout_ms = kPtyTimeoutMs);

// The same for one row (1-based), starting at `column` (1-based).
bool PtyWaitForTextAt(PtySession& s, int row, int column, std::string_view text,
                      int timeout_ms = kPtyTimeoutMs);

// Waits until the child has written `bytes` (whether or not the screen
// still shows them: a quick start is over before a screen can be looked at).
bool PtyWaitForOutput(PtySession& s, std::string_view bytes, int timeout_ms = kPtyTimeoutMs);

// Waits until `shown` holds; false on timeout or when the child ended
// without it holding.
bool PtyWaitUntil(PtySession& s, const std::function<bool()>& shown,
                  int timeout_ms = kPtyTimeoutMs);

// Waits for the child to end; false on timeout.
bool PtyWaitExit(PtySession& s, int timeout_ms = kPtyTimeoutMs);

// Closes the master, as a terminal does when the caller hangs up.
void PtyHangUp(PtySession& s);

// Gives the terminal a new size, as a user dragging its window does (the
// child gets SIGWINCH).
void PtyResize(PtySession& s, int rows, int cols);

// Kills (SIGKILL) and reaps the child if it still runs; frees the screen.
void PtyClose(PtySession& s);

// Screen read-back; rows and columns count from 1.
std::string PtyRowText(const PtySession& s, int row);            // UTF-8, trailing blanks kept
std::string PtyScreenText(const PtySession& s);                  // all rows, '\n' after each
char32_t PtyCellChar(const PtySession& s, int row, int column);  // blank when empty
// The cell's colours as DOS colour indices 0..15, or -1 when the cell shows
// the terminal's default colour or a colour that is none of the sixteen.
int PtyForeground(const PtySession& s, int row, int column);
int PtyBackground(const PtySession& s, int row, int column);
bool PtyBlink(const PtySession& s, int row, int column);
bool PtyReverse(const PtySession& s, int row, int column);
// Where the terminal's cursor stands (1-based).
void PtyCursor(const PtySession& s, int& row, int& column);

// Every state one row went through: the preamble and the transcript are
// replayed into a fresh screen one byte at a time, so no state is missed
// however the output was split into reads. Consecutive repeats are dropped.
std::vector<std::string> PtyRowHistory(const PtySession& s, int row);

// The screen (as PtyScreenText) as it stood once the first `bytes` bytes of
// the transcript had arrived.
std::string PtyScreenAfter(const PtySession& s, size_t bytes);

// "exit 5" or "signal 11" or "running", for failure messages.
std::string PtyDescribeEnd(const PtySession& s);

// The pty's line settings as the child left them (readable from the master).
bool PtyTermios(const PtySession& s, struct termios& out);

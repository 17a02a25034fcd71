/*
 * Starts a child on a pseudo-terminal or socket and moves its bytes through one path: Drain reads
 * the non-blocking master, Feed records the raw bytes and passes them on to libvterm, and the
 * read-back functions inspect the resulting cells. The waits are built on PtyPump, which polls the
 * master together with a pidfd, so output and exit wake the same call. PtyStart or
 * PtyStartOnSocket has to come first, since Attach creates the terminal that the others use. A
 * descriptor of -1 means closed, and `exited` means the child is already reaped.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>

#include "platform/cp437.h"

namespace {

constexpr uid_t kNobody = 65534;

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and stops at 0, because a negative timeout would make poll()
// wait for ever: 0.4 ms left gives 0, and so does a deadline that has passed.
int MsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// The screen's answers to queries (cursor position reports and the like)
// go back to the program, as a real terminal's would.
void AnswerChild(const char* bytes, size_t len, void* user) {
  auto* s = static_cast<PtySession*>(user);
  if (s->master < 0) return;
  std::string wire =
      s->to_child ? s->to_child(std::string_view(bytes, len)) : std::string(bytes, len);
  ssize_t ignored = write(s->master, wire.data(), wire.size());
  (void)ignored;
}

// Called by libvterm from inside vterm_input_write, so both flags are current as soon as Feed
// returns. Returning 1 tells libvterm the property was handled.
int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* s = static_cast<PtySession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible = value->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) s->alt_screen = value->boolean;
  return 1;
}

const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = OnTermProp,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// The window-size requests in what the child wrote, split across reads or not.
void AnswerResizeRequests(PtySession& s, std::string_view raw) {
  static const std::regex kRequest("\x1b\\[8;([0-9]{1,4});([0-9]{1,4})t");
  s.request_tail.append(raw);
  std::smatch found;
  while (std::regex_search(s.request_tail, found, kRequest)) {
    PtyResize(s, std::stoi(found[1]), std::stoi(found[2]));
    s.request_tail.erase(0, static_cast<size_t>(found.position(0) + found.length(0)));
  }
  // The longest request is 14 bytes (ESC [ 8 ; plus 4 digits, a semicolon, 4 digits and t), so an
  // unfinished one has at most 13 and fits in the 16 kept. Complete requests were erased above and
  // can't be answered twice.
  if (s.request_tail.size() > 16) s.request_tail.erase(0, s.request_tail.size() - 16);
}

// The transcript and the resize search get the bytes as they came off the wire; `from_child`
// changes only what the screen sees. A replay can therefore feed a transcript through here again.
void Feed(PtySession& s, const char* raw, size_t raw_len) {
  s.transcript.append(raw, raw_len);
  if (s.answers_resize) AnswerResizeRequests(s, std::string_view(raw, raw_len));
  std::string shown;
  const char* bytes = raw;
  size_t len = raw_len;
  if (s.from_child) {
    shown = s.from_child(std::string_view(raw, raw_len));
    bytes = shown.data();
    len = shown.size();
  }
  if (!s.cp437_terminal) {
    vterm_input_write(s.vt, bytes, len);
    return;
  }
  // An ANSI-BBS client: ESC sequences are 7-bit, every high byte is a glyph.
  std::string utf8;
  for (size_t i = 0; i < len; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // The terminal is set to UTF-8 in either mode, so only the high bytes need translating; ASCII,
    // ESC included, is the same in both encodings.
    if (b < 0x80)
      utf8.push_back(static_cast<char>(b));
    else
      AppendUtf8(utf8, kCp437ToUnicode[b]);
  }
  vterm_input_write(s.vt, utf8.data(), utf8.size());
}

// Reads everything the master has now. False once the slave side is gone.
bool Drain(PtySession& s) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(s.master, buf, sizeof buf);
    if (n > 0) {
      Feed(s, buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // EIO: every holder of the slave has closed it
  }
}

// With WNOHANG a child that still runs gives 0, and one already reaped gives an error, so neither
// touches the recorded result and calling this again does no harm. After a death by signal,
// `exit_code` stays -1.
void Reap(PtySession& s) {
  int status = 0;
  if (waitpid(s.pid, &status, WNOHANG) != s.pid) return;
  s.exited = true;
  if (WIFEXITED(status)) s.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) s.term_signal = WTERMSIG(status);
}

std::vector<std::string> ChildEnvironment(const PtyOptions& o) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + o.cwd, "TERM=xterm-256color",
                                  "LANG=C.UTF-8"};
  for (const std::string& entry : o.env) {
    // The name keeps its "=", so "TERM=vt100" removes the default "TERM=xterm-256color" but would
    // leave a "TERMINFO=..." entry alone. Among repeated names the last one wins.
    std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }
  return env;
}

// Runs in the forked child, hence _exit: exit would run the parent's atexit handlers and flush its
// copied stdio buffers. As in shells, 126 means the set-up failed and 127 that the program could
// not be executed.
[[noreturn]] void ExecChild(const PtyOptions& o, const std::vector<std::string>& env) {
  if (chdir(o.cwd.c_str()) != 0) _exit(126);
  if (o.drop_root && getuid() == 0) {
    // The uid goes last: once it is no longer root, setgroups and setgid would be refused. The
    // chdir above still runs with the caller's rights.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
  }
  std::vector<char*> argv = {const_cast<char*>(o.binary.c_str())};
  for (const std::string& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(o.binary.c_str(), argv.data(), envp.data());
  _exit(127);
}

// The terminal's session leader, as a shell: the program in a foreground
// group of its own, and its exit code passed on as the leader's.
[[noreturn]] void RunAsJob(const PtyOptions& o, const std::vector<std::string>& env, int tell) {
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // Job and leader both set the group and the foreground, since either may run first after the
    // fork; whichever is second merely repeats it.
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);  // taking the terminal from the background
    tcsetpgrp(STDOUT_FILENO, getpid());
    // An ignored signal stays ignored across execve, so the default has to be restored before the
    // program starts.
    signal(SIGTTOU, SIG_DFL);
    ExecChild(o, env);
  }
  setpgid(job, job);
  tcsetpgrp(STDOUT_FILENO, job);
  // Sent only after the group is in the foreground, so PtyStart, which waits for this pid, returns
  // with the job in place.
  if (write(tell, &job, sizeof job) != sizeof job) _exit(126);
  int status = 0;
  // Without WUNTRACED a stopped job doesn't end this wait; only its exit or death does. A death by
  // signal is passed on as a shell would, SIGKILL (9) becoming 137.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Callers count from 1 and libvterm from 0, so row 1, column 1 is position {0, 0}.
VTermScreenCell CellAt(const PtySession& s, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(s.screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// UTF-8 text of one row from `column` on; an empty cell reads as a blank.
std::string RowText(const PtySession& s, int row, int column) {
  int rows = 0, cols = 0;
  vterm_get_size(s.vt, &rows, &cols);
  std::string out;
  for (int c = column; c <= cols; ++c) {
    VTermScreenCell cell = CellAt(s, row, c);
    if (cell.chars[0] == 0) {
      out.push_back(' ');
      continue;
    }
    // A cell can hold a base character with combining marks, so the byte length of the result says
    // nothing about columns. A double-width character also fills the next column, which is skipped
    // below so that it adds no text of its own.
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k)
      AppendUtf8(out, cell.chars[k]);
    if (cell.width == 2) ++c;
  }
  return out;
}

// The DOS colour for a screen colour. Terminals number the eight basic
// colours red first where DOS has blue first.
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by DOS colour. Number 6 is brown, with green halved to 85, so it doesn't follow the
// pattern of the other dark colours.
constexpr uint8_t kVgaRgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Indexed red (1) gives 4, or 12 when bright; index 9 gives 12 either way. Indices from 16 up are
// turned into RGB and, like direct RGB colours, count only on an exact match with the VGA table:
// index 16 is black and gives 0, while a near miss gives -1.
int DosColour(const PtySession& s, VTermColor c, bool bright) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    int i = c.indexed.idx;
    // Bold on one of the eight basic colours shows its bright form, as xterm does.
    if (i < 8) return kAnsiToDos[i] + (bright ? 8 : 0);
    if (i < 16) return kAnsiToDos[i - 8] + 8;
    vterm_screen_convert_color_to_rgb(s.screen, &c);
  }
  for (int d = 0; d < 16; ++d)
    if (c.rgb.red == kVgaRgb[d][0] && c.rgb.green == kVgaRgb[d][1] && c.rgb.blue == kVgaRgb[d][2])
      return d;
  return -1;
}

}  // namespace

PtySession::~PtySession() { PtyClose(*this); }

// Reads `s.preamble`, so that must be set beforehand. No callbacks are installed yet: queries in
// the preamble go unanswered and its mode changes leave the session's flags alone. The caller owns
// the result, and PtyClose frees it.
VTerm* NewTerminal(PtySession& s, int rows, int cols) {
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  if (!s.preamble.empty()) vterm_input_write(vt, s.preamble.data(), s.preamble.size());
  return vt;
}

// The parent's side once the child runs: the master read without blocking
// and shown on a fresh screen.
void Attach(PtySession& s, const PtyOptions& o) {
  fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
  // A pidfd turns readable when the process ends, which lets poll() wait for output and exit at
  // once without a SIGCHLD handler.
  s.pidfd = static_cast<int>(syscall(SYS_pidfd_open, s.pid, 0));
  s.cp437_terminal = o.cp437_terminal;
  s.preamble = o.preamble;
  s.answers_resize = o.answers_resize;
  s.vt = NewTerminal(s, o.rows, o.cols);
  // libvterm keeps this pointer to the session for its callbacks, so the session must stay at its
  // address; its deleted copy operations help to keep it there.
  vterm_output_set_callback(s.vt, AnswerChild, &s);
  s.screen = vterm_obtain_screen(s.vt);
  vterm_screen_set_callbacks(s.screen, &kScreenCallbacks, &s);
}

bool PtyStart(PtySession& s, const PtyOptions& o) {
  std::vector<std::string> env = ChildEnvironment(o);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(o.rows);
  size.ws_col = static_cast<unsigned short>(o.cols);
  int told[2] = {-1, -1};  // the job's pid, from the leader
  if (o.as_job && pipe(told) != 0) return false;
  s.pid = forkpty(&s.master, nullptr, nullptr, &size);
  if (s.pid < 0) {
    if (o.as_job) close(told[0]), close(told[1]);
    return false;
  }
  if (s.pid == 0) {
    // With no file, descriptor 0 is duplicated onto itself, which changes nothing. Standard output
    // stays on the terminal either way, which is why RunAsJob uses it for tcsetpgrp.
    int in = o.stdin_file.empty() ? 0 : open(o.stdin_file.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0) _exit(126);
    if (o.as_job) RunAsJob(o, env, told[1]);
    ExecChild(o, env);
  }
  s.job = s.pid;
  if (o.as_job) {
    // The parent's write end must be closed first: if the leader dies before reporting, the read
    // then ends instead of blocking, and `job` becomes -1.
    close(told[1]);
    if (read(told[0], &s.job, sizeof s.job) != sizeof s.job) s.job = -1;
    close(told[0]);
  }
  Attach(s, o);
  return true;
}

bool PtyStartOnSocket(PtySession& s, const PtyOptions& o, int child_fd) {
  std::vector<std::string> env = ChildEnvironment(o);
  int pair[2];
  // Close-on-exec drops both original ends when the program starts, while the copies made by dup2
  // stay open.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  s.pid = fork();
  if (s.pid < 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (s.pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int io = child_fd == 0 ? pair[1] : null;  // 0: the socket is standard input and output
    if (null < 0 || dup2(io, 0) < 0 || dup2(io, 1) < 0 || dup2(pair[1], child_fd) < 0) _exit(126);
    if (pair[1] == child_fd) fcntl(child_fd, F_SETFD, 0);  // dup2 onto itself keeps close-on-exec
    ExecChild(o, env);
  }
  // While the parent held this end too, the child's closing its own would never show as end of
  // file on the master.
  close(pair[1]);
  s.master = pair[0];
  Attach(s, o);
  return true;
}

// One deadline covers the whole string. On a timeout or a closed terminal it returns without a
// word and the rest of the keys is dropped, so callers notice only by what the program then does
// or doesn't show.
void PtySend(PtySession& s, std::string_view keys) {
  auto deadline = After(kPtyTimeoutMs);
  std::string wire = s.to_child ? s.to_child(keys) : std::string(keys);
  std::string_view bytes = wire;
  // Keep reading while writing: a child blocked on its output would never
  // read its input.
  while (!bytes.empty() && s.master >= 0 && !s.exited) {
    pollfd fd{s.master, POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, MsUntil(deadline)) <= 0) return;
    if ((fd.revents & POLLIN) && !Drain(s)) return;
    if (fd.revents & POLLOUT) {
      ssize_t n = write(s.master, bytes.data(), bytes.size());
      if (n > 0)
        bytes.remove_prefix(static_cast<size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR)
        return;
    }
    // A hang-up makes poll() return at once every time, so staying in the loop with no room to
    // write would spin.
    if (fd.revents & (POLLHUP | POLLERR) && !(fd.revents & POLLOUT)) return;
  }
}

bool PtyPump(PtySession& s, int timeout_ms) {
  if (s.exited && s.master < 0) return false;
  // poll() skips negative descriptors, so after PtyHangUp this waits on the pidfd alone.
  pollfd fds[2] = {{s.master, POLLIN, 0}, {s.pidfd, POLLIN, 0}};
  int n = poll(fds, 2, timeout_ms);
  if (n <= 0) return !s.exited;
  bool open = true;
  if (fds[0].revents) open = Drain(s);
  if (fds[1].revents) {
    Reap(s);
    if (s.exited) Drain(s);  // what it wrote before it ended
  }
  if (!open && !s.exited) {
    // Slave closed: the child is ending; wait for it there, not here.
    pollfd child{s.pidfd, POLLIN, 0};
    // A closed slave keeps the master ready, so without this wait the callers' loops would spin
    // until the child ended. It may take another `timeout_ms` on top of the first poll.
    poll(&child, 1, timeout_ms);
    Reap(s);
  }
  return !s.exited;
}

void PtySettle(PtySession& s, int quiet_ms, int max_ms) {
  auto hard = After(max_ms);
  while (Clock::now() < hard) {
    size_t before = s.transcript.size();
    if (!PtyPump(s, std::min(quiet_ms, MsUntil(hard)))) return;
    // Quiet is judged by raw bytes, so output that leaves the screen looking the same still counts
    // as activity.
    if (s.transcript.size() == before) return;
  }
}

bool PtyWaitUntil(PtySession& s, const std::function<bool()>& shown, int timeout_ms) {
  auto deadline = After(timeout_ms);
  for (;;) {
    // Tested before the deadline, so a timeout of 0 still looks once at what is already there.
    if (shown()) return true;
    if (Clock::now() >= deadline) return false;
    if (!PtyPump(s, MsUntil(deadline))) return shown();  // the last output may have brought it
  }
}

bool PtyWaitForTextAt(PtySession& s, int row, int column, std::string_view text, int timeout_ms) {
  return PtyWaitUntil(
      s,
      [&] {
        // Row 0 stands for the whole screen, and `column` is then unused. Rows are joined with a
        // newline, so text that wraps onto the next row isn't found.
        if (row == 0) return PtyScreenText(s).find(text) != std::string::npos;
        return RowText(s, row, column).starts_with(text);
      },
      timeout_ms);
}

bool PtyWaitForText(PtySession& s, std::string_view text, int timeout_ms) {
  return PtyWaitForTextAt(s, 0, 1, text, timeout_ms);
}

bool PtyWaitForOutput(PtySession& s, std::string_view bytes, int timeout_ms) {
  // Searches everything since the start, so bytes written before this call satisfy it at once.
  return PtyWaitUntil(
      s, [&] { return s.transcript.find(bytes) != std::string::npos; }, timeout_ms);
}

bool PtyWaitExit(PtySession& s, int timeout_ms) {
  auto deadline = After(timeout_ms);
  while (!s.exited && Clock::now() < deadline) {
    if (s.master < 0) {
      pollfd child{s.pidfd, POLLIN, 0};
      poll(&child, 1, MsUntil(deadline));
      Reap(s);
    } else {
      // Pumping rather than only waiting keeps the output read; a child blocked on a full terminal
      // could otherwise never end.
      PtyPump(s, MsUntil(deadline));
    }
  }
  return s.exited;
}

// The pidfd stays open, so PtyWaitExit can still see how the child takes the hang-up. Setting -1
// makes a second call harmless and turns later sends and resizes away from the descriptor.
void PtyHangUp(PtySession& s) {
  if (s.master >= 0) close(s.master);
  s.master = -1;
}

void PtyResize(PtySession& s, int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // On a socket this ioctl has no effect and only the screen takes the new size.
  if (s.master >= 0) ioctl(s.master, TIOCSWINSZ, &size);
  vterm_set_size(s.vt, rows, cols);
}

void PtyClose(PtySession& s) {
  // The `exited` test matters: a reaped pid may already belong to another process. A replay
  // session has pid -1 and skips this step too.
  if (s.pid > 0 && !s.exited) {
    kill(s.pid, SIGKILL);
    int status = 0;
    waitpid(s.pid, &status, 0);
    s.exited = true;
    s.term_signal = SIGKILL;
  }
  PtyHangUp(s);
  if (s.pidfd >= 0) close(s.pidfd);
  s.pidfd = -1;
  if (s.vt) vterm_free(s.vt);
  s.vt = nullptr;
  // The screen belongs to the VTerm and went with it. With each handle reset, the destructor can
  // run after an explicit close.
  s.screen = nullptr;
}

std::string PtyRowText(const PtySession& s, int row) { return RowText(s, row, 1); }

std::string PtyScreenText(const PtySession& s) {
  int rows = 0, cols = 0;
  vterm_get_size(s.vt, &rows, &cols);
  std::string out;
  for (int r = 1; r <= rows; ++r) out += PtyRowText(s, r) + "\n";
  return out;
}

char32_t PtyCellChar(const PtySession& s, int row, int column) {
  VTermScreenCell cell = CellAt(s, row, column);
  // Only the base character; combining marks in the cell are left out.
  return cell.chars[0] ? cell.chars[0] : U' ';
}

int PtyForeground(const PtySession& s, int row, int column) {
  VTermScreenCell cell = CellAt(s, row, column);
  // Reverse video swaps the colours, and bold goes with the cell's own foreground colour. A bold
  // red (1) on blue (4) cell in reverse reads as foreground 1 and background 12.
  return cell.attrs.reverse ? DosColour(s, cell.bg, false) : DosColour(s, cell.fg, cell.attrs.bold);
}

int PtyBackground(const PtySession& s, int row, int column) {
  VTermScreenCell cell = CellAt(s, row, column);
  return cell.attrs.reverse ? DosColour(s, cell.fg, cell.attrs.bold) : DosColour(s, cell.bg, false);
}

bool PtyBlink(const PtySession& s, int row, int column) {
  return CellAt(s, row, column).attrs.blink;
}

bool PtyReverse(const PtySession& s, int row, int column) {
  return CellAt(s, row, column).attrs.reverse;
}

namespace {

// A fresh screen of the session's size with its preamble on it, for
// replaying the transcript.
void StartReplay(const PtySession& s, PtySession& replay) {
  int rows = 0, cols = 0;
  vterm_get_size(s.vt, &rows, &cols);
  replay.cp437_terminal = s.cp437_terminal;
  replay.preamble = s.preamble;
  replay.vt = NewTerminal(replay, rows, cols);
  replay.screen = vterm_obtain_screen(replay.vt);
}

}  // namespace

std::vector<std::string> PtyRowHistory(const PtySession& s, int row) {
  PtySession replay;
  StartReplay(s, replay);
  std::vector<std::string> states = {PtyRowText(replay, row)};
  for (char byte : s.transcript) {
    // libvterm keeps unfinished sequences between calls, so single bytes are enough. After "ab" on
    // a blank row the states are the blank row, "a" and "ab"; a state that comes back later is
    // listed again.
    Feed(replay, &byte, 1);
    std::string now = PtyRowText(replay, row);
    if (now != states.back()) states.push_back(now);
  }
  return states;
}

std::string PtyScreenAfter(const PtySession& s, size_t bytes) {
  PtySession replay;
  StartReplay(s, replay);
  // 0 bytes gives the preamble alone, and a count beyond the transcript gives all of it.
  Feed(replay, s.transcript.data(), std::min(bytes, s.transcript.size()));
  return PtyScreenText(replay);
}

void PtyCursor(const PtySession& s, int& row, int& column) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
  row = pos.row + 1;
  column = pos.col + 1;
}

std::string PtyDescribeEnd(const PtySession& s) {
  if (!s.exited) return "running";
  // Tested before the exit code, which is still -1 when a signal ended the child.
  if (s.term_signal) return "signal " + std::to_string(s.term_signal);
  return "exit " + std::to_string(s.exit_code);
}

bool PtyTermios(const PtySession& s, termios& out) {
  return s.master >= 0 && tcgetattr(s.master, &out) == 0;
}

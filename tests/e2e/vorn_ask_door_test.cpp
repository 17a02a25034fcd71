// vorn-ask as a door: a fake board hands it the caller's socket in a drop
// file, or it is the telnet server itself on standard input and output; and
// Debian's telnet client reaches it over loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "e2e/vorn_ask_support.h"
#include "support/child_exit.h"

namespace {

using namespace std::string_literals;

// The descriptor the fake board leaves the caller's socket on.
constexpr int kDoorFd = 5;

// The board's side of a telnet connection. Keys go to the door as CP437
// with 255 doubled, Enter as CR NUL or CR LF by turns, and negotiation
// before every key (among it FF FD 03, whose 03 is Ctrl-C, and FF FB 50,
// whose 50h is the Down key's scan code). The door's bytes come back with
// IAC IAC undoubled and its option answers taken out.
struct BoardWire {
  std::vector<std::string> noise = {
      "\xff\xfd\x03"s,                             // DO SUPPRESS-GO-AHEAD
      "\xff\xfb\x50"s,                             // WILL 80
      "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s,     // the window is 80x25
      "\xff\xf1"s,                                 // NOP
      "\xff\xfa\x18\x00\xff\xff\x03P\r\xff\xf0"s,  // a terminal type holding 255, 03, P, CR
      "\xff\xfe\x01"s,                             // DONT ECHO
      "\xff\xf6"s,                                 // are you there
  };
  size_t next = 0;
  bool mixed = true;
  bool cr_nul = true;
  int state = 0;  // reading the door: 0 data, 1 after IAC, 2 an option byte

  // Keys as an ANSI-BBS client sends them: controls as they are, every
  // other character as its CP437 byte.
  static std::string Cp437Keys(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
      size_t n = 1;
      while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
      out += n == 1 ? std::string(utf8.substr(i, 1)) : ToCp437(utf8.substr(i, n));
      i += n;
    }
    return out;
  }

  std::string ToDoor(std::string_view utf8) {
    std::string out;
    if (mixed) out += noise[next++ % noise.size()];
    for (char c : Cp437Keys(utf8)) {
      if (c == '\r') {
        out += cr_nul ? "\r\0"s : "\r\n"s;
        cr_nul = !cr_nul;
      } else {
        out.push_back(c);
        if (c == '\xff') out.push_back(c);
      }
    }
    return out;
  }

  std::string FromDoor(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      if (state == 0 && b == 255) {
        state = 1;
      } else if (state == 0) {
        out.push_back(c);
      } else if (state == 1 && b == 255) {
        out.push_back(c);
        state = 0;
      } else if (state == 1 && b >= 251) {
        state = 2;
      } else {
        state = 0;
      }
    }
    return out;
  }
};

std::string Hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += std::to_string(static_cast<unsigned char>(c)) + " ";
  return out;
}

void Connect(PtySession& s, BoardWire& wire) {
  s.to_child = [&wire](std::string_view keys) { return wire.ToDoor(keys); };
  s.from_child = [&wire](std::string_view bytes) { return wire.FromDoor(bytes); };
}

std::string Door32(const std::string& comm, const std::string& handle,
                   const std::string& emulation = "1") {
  return comm + "\r\n" + handle +
         "\r\n38400\r\nTestBBS 1.0\r\n7\r\nZed Zeta\r\nZed\r\n20\r\n45\r\n" + emulation +
         "\r\n1\r\n";
}

// DOOR.SYS cut after line 20, with 30 minutes left.
std::string DoorSys(const std::string& graphics) {
  std::string text = "COM0:\r\n";
  for (int line = 2; line <= 18; ++line) text += "x\r\n";
  return text + "30\r\n" + graphics + "\r\n";
}

std::string DorInfo(const std::string& graphics) {
  std::string text;
  for (int line = 1; line <= 9; ++line) text += "x\n";
  return text + graphics + "\n10\n30\n";
}

// A board's node directory with a DOOR32.SYS in it, beside the door's own
// working directory.
struct Board {
  TempDir work;
  std::filesystem::path node = work.path / "node1";
  explicit Board(const std::string& text, const std::string& name = "DOOR32.SYS") {
    std::filesystem::create_directory(node);
    std::ofstream(node / name, std::ios::binary) << text;
  }
  PtyOptions Door(std::vector<std::string> args) const {
    PtyOptions o;
    o.binary = VORN_ASK_QUICK_BINARY;
    o.cwd = work.path;
    o.args = {"--dropfile", node.string()};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.cp437_terminal = true;  // a door's screen is CP437
    return o;
  }
  std::vector<std::string> Requests() const {
    std::vector<std::string> names = work.Files();
    std::erase(names, "node1");
    return names;
  }
};

RequestAnswers LoaderAnswers() {
  RequestAnswers a;
  a.kind = 2;
  a.alias = "Zëd Zeta";
  a.acronym = "ZZ";
  a.for_board = true;
  a.board[0] = "Tar\u00a0nix";  // CP437 255: doubled on the wire both ways
  a.board[1] = "(555)010-2323";
  a.board[2] = "Vorn";
  a.board[3] = "Mirelun";
  a.board[4] = "Orvik";
  a.will_pay = true;
  a.amount = "50 credits";
  a.for_group = false;
  a.artist = "Sela ½";
  a.kind_answers[0] = "Y";
  a.kind_answers[1] = "Kelvorath";
  a.contact = "Tarnix, node 1";
  return a;
}

TEST(FakeBoard, LoaderRequestThroughTheSocketIsTheTerminalsFile) {
  const RequestAnswers a = LoaderAnswers();
  Board board(Door32("2", std::to_string(kDoorFd)));
  BoardWire wire;
  PtySession door;
  Connect(door, wire);
  ASSERT_TRUE(PtyStartOnSocket(door, board.Door({}), kDoorFd));
  TempDir terminal_dir;
  PtySession terminal;
  ASSERT_TRUE(StartVornAsk(terminal, terminal_dir));

  for (PtySession* s : {&door, &terminal}) {
    MenuLayout layout;
    ASSERT_TRUE(WaitForMenu(*s, layout)) << Shown(*s);
    ASSERT_TRUE(ChooseKind(*s, layout, 2)) << Shown(*s);
    ASSERT_NO_FATAL_FAILURE(AnswerInterview(*s, a));
    ASSERT_TRUE(PtyWaitExit(*s)) << Shown(*s);
    EXPECT_EQ(PtyDescribeEnd(*s), "exit 0");
  }
  const std::string name = ExpectedFileName(a);
  ASSERT_EQ(board.Requests(), std::vector<std::string>{name});
  ASSERT_EQ(terminal_dir.Files(), std::vector<std::string>{name});
  EXPECT_EQ(board.work.Read(name), terminal_dir.Read(name));
  EXPECT_EQ(board.work.Read(name), ExpectedRequestFile(a));
  EXPECT_EQ(OutputStreamProblem(wire.FromDoor(door.transcript), false), "");
}

TEST(FakeBoard, HangUpInTheInterviewEndsAtOnceWithoutAFile) {
  Board board(Door32("2", std::to_string(kDoorFd)));
  BoardWire wire;
  PtySession s;
  Connect(s, wire);
  ASSERT_TRUE(PtyStartOnSocket(s, board.Door({}), kDoorFd));
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
  ASSERT_NO_FATAL_FAILURE(AnswerUpToTheBoardName(s, layout));
  ASSERT_TRUE(PtyWaitForTextAt(s, 12, 1, "Board Name: ")) << Shown(s);
  PtySend(s, "Ta");
  ASSERT_TRUE(PtyWaitForTextAt(s, 12, 13, "Ta"));

  auto hung_up = std::chrono::steady_clock::now();
  PtyHangUp(s);
  pollfd child{s.pidfd, POLLIN, 0};
  ASSERT_EQ(poll(&child, 1, kPtyTimeoutMs), 1);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - hung_up);
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
  EXPECT_LT(took.count(), 100) << "ms from the hang-up to the end";
  EXPECT_TRUE(board.Requests().empty());
}

// Negotiation and a terminal's cursor reports every half second keep no
// caller alive: the idle limit ends the door as if nothing came.
TEST(FakeBoard, TelnetCommandsAndTerminalRepliesAreNoKeys) {
  Board board(Door32("2", std::to_string(kDoorFd)));
  BoardWire wire;
  PtySession s;
  Connect(s, wire);
  ASSERT_TRUE(PtyStartOnSocket(s, board.Door({"--idle", "3"}), kDoorFd));
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20 && !s.exited; ++i) {
    PtySend(s, i % 2 ? "\x1b[12;40R" : "");  // the wire puts negotiation before each
    PtyPump(s, 500);
  }
  ASSERT_TRUE(PtyWaitExit(s));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
  EXPECT_GE(took.count(), 3000);
  EXPECT_TRUE(PtyWaitForText(s, "No key for 3 seconds: goodbye.", 0)) << Shown(s);
  EXPECT_TRUE(board.Requests().empty());
}

// On a terminal too (a board's pseudo-terminal): the idle limit leaves the
// terminal as it found it, the line below the screen, and no file.
TEST(DoorOnATerminal, IdleLimitRestoresTheTerminal) {
  TempDir dir;
  PtySession s;
  TerminalSetup setup;
  setup.args = {"--idle", "2"};
  ASSERT_TRUE(StartVornAsk(s, dir, setup));
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
  int row = 0, column = 0;
  PtyCursor(s, row, column);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(Trimmed(PtyRowText(s, row - 1)), "No key for 2 seconds: goodbye.") << Shown(s);
  ExpectTerminalRestored(s);
  EXPECT_TRUE(dir.Files().empty());
}

// How the door starts over each way a board connects it, seen at the start-up
// text: on the socket, or on standard input and output (a pseudo-terminal).
TEST(DoorStart, OverEveryKindOfConnection) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    bool on_socket;
    std::string file = "DOOR32.SYS";
  };
  const std::string fd = std::to_string(kDoorFd);
  const Case cases[] = {
      {"TelnetSocket", Door32("2", fd), {}, true},
      {"SocketOption", Door32("0", "0"), {"--socket", fd}, true},
      {"TelnetHandleMinusOne", Door32("2", "-1"), {}, false},
      {"TelnetHandleNotOurs", Door32("2", "77"), {}, false},
      {"Local", Door32("0", "0"), {}, false},
      {"Serial", Door32("1", "3"), {}, false},
      {"DoorSys", DoorSys("GR"), {}, false, "door.sys"},
      {"DorInfo", DorInfo("1"), {}, false, "DorInfo1.Def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.text, c.file);
    PtyOptions o = board.Door(c.args);
    PtySession s;
    BoardWire wire;
    wire.mixed = false;  // the board sends nothing of its own: nothing to answer
    if (c.on_socket) {
      Connect(s, wire);
      ASSERT_TRUE(PtyStartOnSocket(s, o, kDoorFd));
    } else {
      o.cp437_terminal = false;
      ASSERT_TRUE(PtyStart(s, o));
    }
    EXPECT_TRUE(PtyWaitForOutput(s, "This program requires Microsft Windows '95")) << Shown(s);
    // On a socket the door asks for character mode itself, before it draws.
    std::string opening = s.transcript.substr(0, s.transcript.find("This program"));
    for (const std::string& ask : {"\xff\xfb\x01"s, "\xff\xfb\x03"s, "\xff\xfd\x1f"s})
      EXPECT_EQ(opening.find(ask) != std::string::npos, c.on_socket) << "asking " << Hex(ask);
    EXPECT_EQ(s.transcript.find('\xff') != std::string::npos, c.on_socket);
  }
}

// FF FD 03 is negotiation on a telnet socket and Ctrl-C on a raw one.
TEST(DoorStart, RawSocketTakesEveryByteAsAKey) {
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "--no-telnet" : "telnet");
    Board board(Door32("2", std::to_string(kDoorFd)));
    PtySession s;
    ASSERT_TRUE(PtyStartOnSocket(
        s, board.Door(raw ? std::vector<std::string>{"--no-telnet"} : std::vector<std::string>{}),
        kDoorFd));
    ASSERT_TRUE(PtyWaitForOutput(s, "This program requires")) << Shown(s);
    PtySend(s, "\xff\xfd\x03");
    PtySettle(s, 500, 3000);
    EXPECT_EQ(PtyDescribeEnd(s), raw ? "exit 255" : "running");
  }
}

// What the door says before anything is drawn when it cannot serve the
// caller: a bad drop file on stderr, an ASCII caller on the connection.
TEST(DoorStart, RefusalsAreOneLineAndExitOne) {
  struct Case {
    const char* name;
    std::string text;
    bool on_socket;
    std::string line;  // %s: the drop file's path
    std::string file = "DOOR32.SYS";
  };
  const Case cases[] = {
      {"MinutesNotANumber", "2\r\n5\r\n\r\n\r\n\r\n\r\n\r\n\r\nlots\r\n1\r\n", false,
       "vorn-ask: %s: line 9 (minutes left) is not a whole number: \"lots\""},
      {"EmulationMissing", "2\r\n5\r\n\r\n\r\n\r\n\r\n\r\n\r\n45\r\n", false,
       "vorn-ask: %s: line 10 (emulation) is missing"},
      {"AsciiOnATerminal", Door32("0", "0", "0"), false, "This door needs an ANSI terminal."},
      {"AsciiOnTheSocket", Door32("2", std::to_string(kDoorFd), "0"), true,
       "This door needs an ANSI terminal."},
      {"DoorSysNoGraphics", DoorSys("NG"), false, "This door needs an ANSI terminal.", "DOOR.SYS"},
      {"DoorSysGraphicsWord", DoorSys("ANSI"), false,
       "vorn-ask: %s: line 20 (graphics) is not GR or NG: \"ANSI\"", "DOOR.SYS"},
      {"DorInfoNoGraphics", DorInfo("0"), false, "This door needs an ANSI terminal.",
       "dorinfo1.def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.text, c.file);
    PtyOptions o = board.Door({});
    PtySession s;
    ASSERT_TRUE(c.on_socket ? PtyStartOnSocket(s, o, kDoorFd) : PtyStart(s, o));
    ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
    EXPECT_EQ(PtyDescribeEnd(s), "exit 1");
    std::string line = c.line;
    if (size_t at = line.find("%s"); at != std::string::npos)
      line.replace(at, 2, (board.node / c.file).string());
    EXPECT_EQ(s.transcript, line + "\r\n");
    EXPECT_TRUE(board.Requests().empty());
  }
}

// What descriptor 5 is when the door starts.
enum class Fd5 { Closed, Connected, Listening, Udp, Unconnected, File };

// Makes descriptor 5 of this (child) process what `kind` says; false when
// it cannot.
bool MakeFd5(Fd5 kind) {
  int fd = -1;
  switch (kind) {
    case Fd5::Closed: close(5); return true;
    case Fd5::Connected: {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
      fd = pair[1];  // the other end stays open, so the caller is there
      break;
    }
    case Fd5::Listening: {
      fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0)
        return false;
      break;
    }
    case Fd5::Udp: fd = socket(AF_INET, SOCK_DGRAM, 0); break;
    case Fd5::Unconnected: fd = socket(AF_INET, SOCK_STREAM, 0); break;
    case Fd5::File: fd = open("/dev/null", O_RDWR); break;
  }
  return fd >= 0 && (fd == 5 || dup2(fd, 5) == 5);
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

// vorn-ask with `args` in `dir`, descriptor 5 made as `fd5` says, standard
// input from /dev/null and standard output and error kept apart (a board's
// log is not its caller).
Outcome RunDoorWith(const TempDir& dir, const std::vector<std::string>& args, Fd5 fd5) {
  std::string out = (dir.path / ".out").string(), err = (dir.path / ".err").string();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
    for (int fd = 3; fd < 64; ++fd) close(fd);
    if (!MakeFd5(fd5) || chdir(dir.path.c_str()) != 0) _exit(122);
    std::vector<char*> argv{const_cast<char*>(VORN_ASK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }
  Outcome r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.out = dir.Read(".out");
  r.err = dir.Read(".err");
  return r;
}

// Every way a door's start can be refused, and the one line the sysop gets
// for it on stderr (beside the caller's line, where there is a caller).
TEST(DoorStart, EveryRefusalIsOneLineOnStderrWithItsExitCode) {
  struct Case {
    const char* name;
    std::string drop;  // DOOR32.SYS's text, or empty for none
    std::vector<std::string> args;
    Fd5 fd5;
    int code;
    std::string err;  // %s: the drop file's path
    std::string out = "";
  };
  const Case cases[] = {
      {"SocketNotOpen",
       "",
       {"--socket", "5"},
       Fd5::Closed,
       1,
       "vorn-ask: --socket 5: not an open descriptor"},
      {"SocketListening",
       "",
       {"--socket", "5"},
       Fd5::Listening,
       1,
       "vorn-ask: --socket 5: a listening socket, not a caller's connection"},
      {"SocketUdp",
       "",
       {"--socket", "5"},
       Fd5::Udp,
       1,
       "vorn-ask: --socket 5: a datagram (UDP) socket, not a stream"},
      {"SocketUnconnected",
       "",
       {"--socket", "5"},
       Fd5::Unconnected,
       1,
       "vorn-ask: --socket 5: a socket connected to no one"},
      {"SocketAFile", "", {"--socket", "5"}, Fd5::File, 1, "vorn-ask: --socket 5: not a socket"},
      {"HandleListening",
       Door32("2", "5"),
       {},
       Fd5::Listening,
       1,
       "vorn-ask: %s: comm handle 5: a listening socket, not a caller's connection"},
      {"HandleUdp",
       Door32("2", "5"),
       {},
       Fd5::Udp,
       1,
       "vorn-ask: %s: comm handle 5: a datagram (UDP) socket, not a stream"},
      {"AsciiCaller",
       Door32("0", "0", "0"),
       {},
       Fd5::Closed,
       1,
       "vorn-ask: %s gives the caller ASCII (emulation 0), not ANSI",
       "This door needs an ANSI terminal.\r\n"},
      {"NoMinutes",
       Door32("2", "5").replace(Door32("2", "5").find("\r\n45\r\n"), 6, "\r\n0\r\n"),
       {},
       Fd5::Connected,
       255,
       "vorn-ask: %s gives the caller 0 minutes"},
      {"MinutesTooMany",
       Door32("2", "5").replace(Door32("2", "5").find("\r\n45\r\n"), 6,
                                "\r\n99999999999999999999\r\n"),
       {},
       Fd5::Connected,
       1,
       "vorn-ask: %s: line 9 (minutes left) is too large, at most 2147483647: "
       "\"99999999999999999999\""},
      {"TimeLeftZeroMinutesOverridden",
       "",
       {"--time-left", "0"},
       Fd5::Closed,
       2,
       "vorn-ask: --time-left '0': too small, at least 1 (vorn-ask --help lists the options)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = c.args;
    std::string path = (dir.path / "DOOR32.SYS").string();
    if (!c.drop.empty()) {
      std::ofstream(path, std::ios::binary) << c.drop;
      args.insert(args.begin(), {"--dropfile", path});
    }
    Outcome r = RunDoorWith(dir, args, c.fd5);
    EXPECT_EQ(r.code, c.code);
    std::string err = c.err;
    if (size_t at = err.find("%s"); at != std::string::npos) err.replace(at, 2, path);
    EXPECT_EQ(r.err, err + "\n");
    EXPECT_EQ(r.out, c.out);
  }
}

// The socket the board names was never handed over: the caller is served
// on standard input and output, as boards that run doors there expect, and
// the sysop is told why the socket was not used.
TEST(DoorStart, AHandleThatIsNotOpenIsSaidAndStandardIoServes) {
  TempDir dir;
  std::string path = (dir.path / "door32.sys").string();
  std::ofstream(path, std::ios::binary) << Door32("2", "5");
  Outcome r = RunDoorWith(dir, {"--dropfile", path}, Fd5::Closed);
  EXPECT_EQ(r.code, 255) << "the end of standard input is a hang-up";
  EXPECT_EQ(r.err,
            "vorn-ask: " + path +
                ": comm handle 5 is not open here; the caller is on standard input and output\n");
  EXPECT_NE(r.out.find("This program requires"), std::string::npos) << "served on standard output";
}

// `vorn-ask --telnet` with the socket as standard input and output, in `dir`,
// seen through a CP437 client that does no telnet of its own.
bool StartTelnetServer(PtySession& s, BoardWire& wire, const TempDir& dir,
                       const std::vector<std::string>& args = {}) {
  PtyOptions o;
  o.binary = VORN_ASK_QUICK_BINARY;
  o.cwd = dir.path;
  o.args = {"--telnet"};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.cp437_terminal = true;
  wire.mixed = false;
  s.from_child = [&wire](std::string_view bytes) { return wire.FromDoor(bytes); };
  return PtyStartOnSocket(s, o, 0);
}

// The telnet server on standard input and output: its opening, and what a
// caller's window size does.
TEST(TelnetServer, OpensAndWaitsForAWindowTooSmall) {
  struct Case {
    const char* name;
    std::string answer;
    const char* shown;
    bool ends;
  };
  const Case cases[] = {
      {"TooSmall", "\xff\xfb\x1f\xff\xfa\x1f\x00\x3c\x00\x14\xff\xf0"s,
       "Please make your window 80x25 or larger (it is 60x20); the door waits.", false},
      {"BigEnough", "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0"s,
       "This program requires", false},
      {"NoSizeTold", "\xff\xfc\x1f"s, "This program requires", false},
      {"SilentClient", "", "This program requires", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession s;
    BoardWire wire;
    ASSERT_TRUE(StartTelnetServer(s, wire, dir));
    ASSERT_TRUE(PtyWaitUntil(s, [&] { return s.transcript.size() >= 9; }));
    EXPECT_EQ(s.transcript.substr(0, 9), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f");
    PtySend(s, c.answer);
    EXPECT_TRUE(PtyWaitForOutput(s, c.shown)) << Shown(s);
    if (c.ends) {
      ASSERT_TRUE(PtyWaitExit(s));
      EXPECT_EQ(PtyDescribeEnd(s), "exit 1");
    } else {
      EXPECT_EQ(PtyDescribeEnd(s), "running");
    }
  }
}

const std::string kNaws60x20 = "\xff\xfa\x1f\x00\x3c\x00\x14\xff\xf0"s;
const std::string kNaws80x25 = "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;

// A caller whose window is too small is asked to grow it and told so in one
// line; every size it tells updates the line, and the first with room
// starts the program, with the line gone.
TEST(TelnetServer, ASmallWindowIsWaitedForUntilItGrows) {
  TempDir dir;
  PtySession s;
  BoardWire wire;
  ASSERT_TRUE(StartTelnetServer(s, wire, dir));
  PtySend(s, "\xff\xfb\x1f"s + kNaws60x20);
  ASSERT_TRUE(
      PtyWaitForText(s, "Please make your window 80x25 or larger (it is 60x20); the door waits."))
      << Shown(s);
  EXPECT_NE(s.transcript.find("\x1b[8;25;80t"), std::string::npos) << "asked to grow";
  PtySend(s, "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s);  // 80x24
  ASSERT_TRUE(PtyWaitForText(s, "(it is 80x24); the door waits.")) << Shown(s);
  EXPECT_EQ(PtyScreenText(s).find("60x20"), std::string::npos) << Shown(s);
  PtySend(s, kNaws80x25);
  ASSERT_TRUE(PtyWaitForOutput(s, "This program requires")) << Shown(s);
  EXPECT_EQ(PtyScreenText(s).find("Please make"), std::string::npos) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "running");
}

// While it waits for the window, the door ends as it would in the program:
// goodbye at the idle limit or when the caller's time is up, 255 at Ctrl-C
// or a hang-up.
TEST(TelnetServer, ACallerWhoNeverGrowsIsSaidGoodbye) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(PtySession&)> act;
    const char* last_line;  // nullptr: none expected
  };
  const std::vector<std::string> idle2 = {"--idle", "2"};
  const Case cases[] = {
      {"IdleLimit", idle2, [](PtySession&) {}, "No key for 2 seconds: goodbye."},
      // Keys keep the caller there, but not beyond the caller's time.
      {"TimeUp",
       {"--idle", "40", "--time-left", "1"},
       [](PtySession& s) {
         for (int i = 0; i < 3; ++i) {
           PtySettle(s, 25000, 26000);
           PtySend(s, "x");
         }
       },
       "Your time is up."},
      {"CtrlC", idle2, [](PtySession& s) { PtySend(s, "\x03"); }, nullptr},
      {"HangUp", idle2, [](PtySession& s) { PtyHangUp(s); }, nullptr},
      {"SIGTERM", idle2, [](PtySession& s) { kill(s.pid, SIGTERM); }, nullptr},
      {"SIGHUP", idle2, [](PtySession& s) { kill(s.pid, SIGHUP); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession s;
    BoardWire wire;
    ASSERT_TRUE(StartTelnetServer(s, wire, dir, c.args));
    PtySend(s, "\xff\xfb\x1f"s + kNaws60x20);
    ASSERT_TRUE(PtyWaitForText(s, "the door waits.")) << Shown(s);
    c.act(s);
    ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
    EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
    if (c.last_line) {
      EXPECT_NE(PtyScreenText(s).find(c.last_line), std::string::npos) << Shown(s);
      EXPECT_EQ(PtyScreenText(s).find("the door waits."), std::string::npos)
          << "the line is replaced";
    }
    EXPECT_EQ(s.transcript.find("This program requires"), std::string::npos);
    EXPECT_TRUE(dir.Files().empty());
  }
}

// A signal while the door waits for the caller's telnet client to tell its
// size ends the door with 255, as it does everywhere else.
TEST(TelnetServer, ASignalDuringTheNegotiationEndsWith255) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    PtySession s;
    BoardWire wire;
    ASSERT_TRUE(StartTelnetServer(s, wire, dir));
    ASSERT_TRUE(PtyWaitUntil(s, [&] { return s.transcript.size() >= 9; }));
    kill(s.pid, signal_number);  // the client has not answered: well within the door's wait for it
    ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
    EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
    EXPECT_EQ(s.transcript.find("This program requires"), std::string::npos);
  }
}

// A caller's window told smaller during the run (NAWS): the notice, the
// program running on; told large enough again: the whole screen.
TEST(TelnetServer, AWindowToldSmallGetsTheNoticeAndAtSizeTheScreen) {
  const std::string naws80x25 = "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
  const std::string naws70x20 = "\xff\xfa\x1f\x00\x46\x00\x14\xff\xf0"s;
  TempDir dir;
  PtySession s;
  BoardWire wire;
  ASSERT_TRUE(StartTelnetServer(s, wire, dir));
  PtySend(s, "\xff\xfb\x1f"s + naws80x25);
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
  PtySend(s, naws70x20);
  ASSERT_TRUE(PtyWaitForTextAt(s, 1, 1, "vorn-ask needs a window of 80x25; this one is 70x20"))
      << Shown(s);
  PtySend(s, std::string(kKeyRight));
  PtySettle(s, 300, 3000);
  PtySend(s, naws80x25);
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 2); })) << Shown(s);
  EXPECT_EQ(PtyScreenText(s).find("needs a window"), std::string::npos) << Shown(s);
}

// The first caller of a loopback port, served in a child: it accepts the
// connection, moves into `dir` and runs `serve`, which starts the door on
// the caller's socket (and does not return). This side keeps the port to
// call and the child to wait for.
struct LoopbackDoor {
  int listener = -1;
  int port = 0;
  pid_t pid = -1;

  LoopbackDoor(const TempDir& dir, const std::function<void(int caller)>& serve) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      return;
    port = ntohs(addr.sin_port);
    pid = fork();
    if (pid != 0) return;
    int caller = accept(listener, nullptr, nullptr);
    if (caller < 0 || chdir(dir.path.c_str()) != 0) _exit(126);
    serve(caller);
    _exit(127);
  }
  // The door's exit code, or -1 when it did not end within `ms`.
  int Wait(int ms) {
    int status = 0;
    if (!ChildEnded(pid, ms, status)) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~LoopbackDoor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (listener >= 0) close(listener);
  }
};

// inetd's part: `vorn-ask --telnet --utf8` with the caller on standard
// input and output.
void ServeAsInetd(int caller) {
  if (dup2(caller, 0) < 0 || dup2(caller, 1) < 0) _exit(126);
  execl(VORN_ASK_QUICK_BINARY, VORN_ASK_QUICK_BINARY, "--telnet", "--utf8",
        static_cast<char*>(nullptr));
}

TEST(RealTelnetClient, TypesAWholeRequestWithoutLocalEcho) {
  TempDir dir;
  LoopbackDoor inetd(dir, ServeAsInetd);
  ASSERT_GT(inetd.port, 0);
  PtySession s;
  PtyOptions o;
  o.binary = "/usr/bin/telnet";
  o.args = {"127.0.0.1", std::to_string(inetd.port)};
  o.cwd = dir.path;
  ASSERT_TRUE(PtyStart(s, o));
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);

  // Keys the menu ignores: a client that echoes them itself would show them.
  PtySend(s, "qqq");
  ASSERT_TRUE(ChooseKind(s, layout, 2)) << Shown(s);
  EXPECT_EQ(PtyScreenText(s).find("qqq"), std::string::npos) << Shown(s);

  RequestAnswers a;
  a.kind = 2;
  a.alias = "Wexl Tarn";
  a.acronym = "WT";
  a.will_pay = true;
  a.amount = "20";
  a.artist = "Mirelun";
  a.kind_answers[0] = "N";
  a.contact = "telnet me";
  ASSERT_NO_FATAL_FAILURE(AnswerInterview(s, a));
  EXPECT_EQ(inetd.Wait(kPtyTimeoutMs), 0);
  EXPECT_TRUE(PtyWaitForText(s, "Connection closed by foreign host.")) << Shown(s);
  ASSERT_EQ(dir.Files(), std::vector<std::string>{ExpectedFileName(a)});
  EXPECT_EQ(dir.Read(ExpectedFileName(a)), ExpectedRequestFile(a));
}

// A board that hands the caller's telnet socket to the door in a DOOR32.SYS
// (descriptor 7), after negotiating with the caller itself or not at all.
void ServeAsBoard(int caller, bool negotiates) {
  if (dup2(caller, 7) != 7) _exit(126);
  if (negotiates) {
    // As a board's own telnet server: character mode, the answers read
    // for a while before the door is started.
    std::string open = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f"s;
    if (write(7, open.data(), open.size()) != static_cast<ssize_t>(open.size())) _exit(126);
    pollfd p{7, POLLIN, 0};
    char buffer[256];
    while (poll(&p, 1, 300) == 1 && read(7, buffer, sizeof buffer) > 0) {
    }
  }
  std::ofstream("door32.sys", std::ios::binary) << Door32("2", "7");
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(126);
  execl(VORN_ASK_QUICK_BINARY, VORN_ASK_QUICK_BINARY, "--dropfile", "door32.sys", "--utf8",
        static_cast<char*>(nullptr));
}

// Debian's telnet starts in line mode with local echo; the door on the
// board's socket asks for character mode itself, so whether the board did
// or not, keys reach it one at a time (Right moves the menu with no Enter),
// nothing is echoed by the client, and Ctrl-C ends the door with 255.
TEST(RealTelnetClient, OnABoardsSocketGetsCharacterMode) {
  for (bool board_negotiates : {false, true}) {
    SCOPED_TRACE(board_negotiates ? "the board negotiated" : "the board did not negotiate");
    TempDir dir;
    LoopbackDoor board(dir, [=](int caller) { ServeAsBoard(caller, board_negotiates); });
    ASSERT_GT(board.port, 0);
    PtySession s;
    PtyOptions o;
    o.binary = "/usr/bin/telnet";
    o.args = {"127.0.0.1", std::to_string(board.port)};
    o.cwd = dir.path;
    ASSERT_TRUE(PtyStart(s, o));
    MenuLayout layout;
    ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
    PtySend(s, "qqq");
    PtySend(s, std::string(kKeyRight));
    ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 2); })) << Shown(s);
    EXPECT_EQ(PtyScreenText(s).find("qqq"), std::string::npos) << Shown(s);
    PtySend(s, "\x03");
    EXPECT_EQ(board.Wait(kPtyTimeoutMs), 255);
  }
}

}  // namespace

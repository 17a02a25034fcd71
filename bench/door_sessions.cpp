// 200 door sessions at once, as a board runs them: each caller connects over
// loopback TCP, the board starts vorn-ask in a directory of its own with a
// DOOR32.SYS naming the caller's socket, and the caller's telnet client
// sends a whole Loader request (typed ahead, Enter as CR NUL, negotiation in
// between). Every request file must be the one the headless host writes for
// the same answers.
//
// Reported: sessions finished per second (from the first start to the last
// end), the resident memory of a session at the menu, and the CPU that 200
// sessions idle at the menu use together, in per cent of one core.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr int kSessions = 200;
constexpr int kDoorFd = 3;
constexpr double kIdleSeconds = 10;

// The answers of session `i`: No to the three questions, an acronym of its own.
std::string Acronym(int i) { return {char('A' + i / 26 % 26), char('a' + i % 26)}; }
std::string Answers(int i, const std::string& right, const std::string& enter) {
  std::string no = right + enter;
  return right + enter + "Zed" + enter + Acronym(i) + enter + no + no + no + enter + "yes" + enter + "me" +
         enter + "555 Oslo" + enter;
}

// What the headless host writes for session `i`'s answers.
std::string HeadlessFile(int i, const fs::path& dir) {
  fs::path here = fs::current_path();
  fs::create_directories(dir);
  fs::current_path(dir);
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeys(host, Answers(i, "\0M"s, "\r"));
  try {
    VornAsk s{m};
    VornAskMain(s);
  } catch (const HaltRequest&) {
  }
  fs::current_path(here);
  std::ifstream in(dir / (Acronym(i) + "-Vorn.req"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The caller's keys on the wire: telnet Enter, negotiation at the start.
std::string ClientBytes(int i) {
  std::string keys = Answers(i, "\x1b[C", "\r\0"s);
  return "\xff\xfd\x03\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s + keys;
}

struct Session {
  fs::path dir;
  pid_t pid = -1;
  int client = -1;  // the caller's end
  std::string to_send;
  std::string received;
  bool at_menu = false;
  int exit_code = -1;
};

int Listen(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, kSessions) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    return -1;
  port = ntohs(addr.sin_port);
  return fd;
}

// The caller connects; the board accepts and starts the door on the socket.
bool Start(Session& s, int listener, int port) {
  s.client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(s.client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (door < 0) return false;
  fs::create_directories(s.dir / "node");
  std::ofstream(s.dir / "node" / "DOOR32.SYS")
      << "2\r\n" << kDoorFd << "\r\n38400\r\nBench\r\n1\r\nZed\r\nZed\r\n10\r\n60\r\n1\r\n1\r\n";
  s.pid = fork();
  if (s.pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(door, kDoorFd) < 0 || chdir(s.dir.c_str()) != 0)
      _exit(126);
    execl(VORN_ASK_BINARY, VORN_ASK_BINARY, "-D", "node", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(door);
  fcntl(s.client, F_SETFL, O_NONBLOCK);
  return s.pid > 0;
}

// Reads and writes every caller's socket until `done` holds for all or the
// time is up; reaps the doors that end.
template <typename Done>
bool Pump(std::vector<Session>& sessions, Done done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (std::all_of(sessions.begin(), sessions.end(), done)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::vector<pollfd> fds;
    for (Session& s : sessions)
      fds.push_back({s.client, static_cast<short>(s.client < 0 ? 0 : POLLIN | (s.to_send.empty() ? 0 : POLLOUT)), 0});
    poll(fds.data(), fds.size(), 100);
    for (size_t i = 0; i < sessions.size(); ++i) {
      Session& s = sessions[i];
      if (s.client < 0) continue;
      if (fds[i].revents & POLLOUT) {
        ssize_t n = write(s.client, s.to_send.data(), s.to_send.size());
        if (n > 0) s.to_send.erase(0, static_cast<size_t>(n));
      }
      char buffer[8192];
      ssize_t n;
      while ((n = read(s.client, buffer, sizeof buffer)) > 0) s.received.append(buffer, static_cast<size_t>(n));
      if (n == 0) {
        close(s.client);
        s.client = -1;
      }
      s.at_menu = s.received.find("I want a...") != std::string::npos;
    }
    for (Session& s : sessions) {
      int status = 0;
      if (s.pid > 0 && s.exit_code < 0 && waitpid(s.pid, &status, WNOHANG) == s.pid)
        s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
}

void Finish(std::vector<Session>& sessions) {
  for (Session& s : sessions) {
    if (s.client >= 0) close(s.client);
    if (s.pid > 0 && s.exit_code < 0) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, nullptr, 0);
    }
  }
}

// Time on a CPU, from the scheduler's own count in nanoseconds (the tick
// counts of /proc/PID/stat are too coarse for a process that sleeps).
double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  f >> ns;
  return ns / 1e9;
}

double RssMiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
  return 0;
}

struct Fleet {
  fs::path root;
  int listener = -1, port = 0;
  std::vector<Session> sessions = std::vector<Session>(kSessions);

  explicit Fleet(const char* name) {
    root = fs::temp_directory_path() / ("vorn-door-bench-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root);
    listener = Listen(port);
    for (int i = 0; i < kSessions; ++i) sessions[i].dir = root / ("caller" + std::to_string(i));
  }
  bool StartAll(bool with_keys) {
    for (int i = 0; i < kSessions; ++i) {
      if (!Start(sessions[i], listener, port)) return false;
      if (with_keys) sessions[i].to_send = ClientBytes(i);
    }
    return true;
  }
  ~Fleet() {
    Finish(sessions);
    if (listener >= 0) close(listener);
    fs::remove_all(root);
  }
};

void BM_DoorSessions(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  for (auto _ : state) {
    // Whole requests, all at once.
    Fleet whole("whole");
    auto started = std::chrono::steady_clock::now();
    if (!whole.StartAll(true)) return state.SkipWithError("could not start the sessions");
    if (!Pump(whole.sessions, [](const Session& s) { return s.exit_code >= 0 && s.client < 0; }, 300))
      return state.SkipWithError("not every session ended within 300 s");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int right = 0;
    for (int i = 0; i < kSessions; ++i) {
      const Session& s = whole.sessions[i];
      std::ifstream in(s.dir / (Acronym(i) + "-Vorn.req"), std::ios::binary);
      std::string file{std::istreambuf_iterator<char>(in), {}};
      if (s.exit_code == 0 && !file.empty() && file == HeadlessFile(i, whole.root / "headless" / Acronym(i)))
        ++right;
    }
    if (right != kSessions) return state.SkipWithError((std::to_string(kSessions - right) + " sessions wrong").c_str());

    // The same number idle at the menu.
    Fleet idle("idle");
    if (!idle.StartAll(false)) return state.SkipWithError("could not start the idle sessions");
    if (!Pump(idle.sessions, [](const Session& s) { return s.at_menu; }, 120))
      return state.SkipWithError("not every session reached the menu");
    double rss = 0, rss_max = 0, cpu_before = 0, cpu_after = 0;
    for (const Session& s : idle.sessions) {
      rss += RssMiB(s.pid);
      rss_max = std::max(rss_max, RssMiB(s.pid));
      cpu_before += CpuSeconds(s.pid);
    }
    Pump(idle.sessions, [](const Session&) { return false; }, kIdleSeconds);
    for (const Session& s : idle.sessions) cpu_after += CpuSeconds(s.pid);

    state.SetIterationTime(took);
    state.counters["sessions_per_s"] = kSessions / took;
    state.counters["rss_MiB_mean"] = rss / kSessions;
    state.counters["rss_MiB_max"] = rss_max;
    state.counters["idle_cpu_pct_all"] = 100 * (cpu_after - cpu_before) / kIdleSeconds;
    state.counters["start_cpu_ms_each"] = 1000 * cpu_before / kSessions;  // start-up to the menu
  }
}

BENCHMARK(BM_DoorSessions)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

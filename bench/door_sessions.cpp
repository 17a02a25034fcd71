// N door sessions at once (200 unless the command line says), as a board
// runs them: each caller connects over loopback TCP, the board starts
// vorn-ask in its one door directory with a DOOR32.SYS of the caller's node
// naming the caller's socket, and the caller's telnet client sends a whole
// Loader request (typed ahead, Enter as CR NUL, negotiation in between).
// Past 676 sessions acronyms repeat, so requests meet at one name. Every
// request file must be the one the headless host writes for the same
// answers, under the name that caller's closing screen shows, each caller's
// name its own.
//
// Reported: sessions finished per second (from the first start to the last
// end); for N sessions idle at the menu, the memory of a session (PSS, its
// share of pages shared with the others, and RSS) and the CPU all of them
// use together, in per cent of one core.
//
//   bench_door_sessions [benchmark options] [N [VORN_ASK]]
//
// VORN_ASK: another build of the binary, to measure side by side.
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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

int g_sessions = 200;
std::string g_binary = VORN_ASK_BINARY;
constexpr int kMostSessions = 5000;
constexpr int kDoorFd = 3;
constexpr double kIdleSeconds = 10;

// The answers of session `i`: No to the three questions, an acronym of its own.
std::string Acronym(int i) { return {char('A' + i / 26 % 26), char('a' + i % 26)}; }
std::string Answers(int i, const std::string& right, const std::string& enter) {
  std::string no = right + enter;
  return right + enter + "Zed" + enter + Acronym(i) + enter + no + no + no + enter + "yes" + enter +
         "me" + enter + "555 Oslo" + enter;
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

// The file name the closing screen shows, from the bytes the caller got.
std::string ShownName(const std::string& received) {
  static const std::regex shown("now send (?:\x1b\\[[0-9;]*m)*([^\x1b\r ]+)");
  std::smatch match;
  return std::regex_search(received, match, shown) ? match[1].str() : "";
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
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, g_sessions) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    return -1;
  port = ntohs(addr.sin_port);
  return fd;
}

// The caller connects; the board accepts and starts the door on the socket,
// in `door_dir`.
bool Start(Session& s, int listener, int port, const fs::path& door_dir) {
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
      << "2\r\n"
      << kDoorFd << "\r\n38400\r\nBench\r\n1\r\nZed\r\nZed\r\n10\r\n60\r\n1\r\n1\r\n";
  s.pid = fork();
  if (s.pid == 0) {
    int null = open("/dev/null", O_RDWR);
    std::string node = (s.dir / "node").string();
    if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(door, kDoorFd) < 0 ||
        chdir(door_dir.c_str()) != 0)
      _exit(126);
    execl(g_binary.c_str(), g_binary.c_str(), "-D", node.c_str(), static_cast<char*>(nullptr));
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
      fds.push_back(
          {s.client,
           static_cast<short>(s.client < 0 ? 0 : POLLIN | (s.to_send.empty() ? 0 : POLLOUT)), 0});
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
      while ((n = read(s.client, buffer, sizeof buffer)) > 0)
        s.received.append(buffer, static_cast<size_t>(n));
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

// A field in kB of a /proc file of `pid`, in MiB.
double ProcMiB(pid_t pid, const char* file, const std::string& field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(f, line);)
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
  return 0;
}

double RssMiB(pid_t pid) { return ProcMiB(pid, "status", "VmRSS:"); }
// The pages a session shares with the others count a share each.
double PssMiB(pid_t pid) { return ProcMiB(pid, "smaps_rollup", "Pss:"); }

struct Fleet {
  fs::path root, door_dir;
  int listener = -1, port = 0;
  std::vector<Session> sessions = std::vector<Session>(g_sessions);

  explicit Fleet(const char* name) {
    root = fs::temp_directory_path() / ("vorn-door-bench-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root);
    door_dir = root / "door";
    fs::create_directories(door_dir);
    listener = Listen(port);
    for (int i = 0; i < g_sessions; ++i) sessions[i].dir = root / ("caller" + std::to_string(i));
  }
  bool StartAll(bool with_keys) {
    for (int i = 0; i < g_sessions; ++i) {
      if (!Start(sessions[i], listener, port, door_dir)) return false;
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

// Whole requests, all at once.
void BM_DoorRequests(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  for (auto _ : state) {
    Fleet whole("whole");
    auto started = std::chrono::steady_clock::now();
    if (!whole.StartAll(true)) return state.SkipWithError("could not start the sessions");
    if (!Pump(
            whole.sessions, [](const Session& s) { return s.exit_code >= 0 && s.client < 0; }, 300))
      return state.SkipWithError("not every session ended within 300 s");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int right = 0;
    std::set<std::string> names;
    std::string first_wrong;
    for (int i = 0; i < g_sessions; ++i) {
      const Session& s = whole.sessions[i];
      std::string name = ShownName(s.received), file;
      if (!name.empty()) {
        std::ifstream in(whole.door_dir / name, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
      }
      if (s.exit_code == 0 && !name.empty() && names.insert(name).second && !file.empty() &&
          file == HeadlessFile(i, whole.root / "headless" / std::to_string(i)))
        ++right;
      else if (first_wrong.empty())
        first_wrong = "; session " + std::to_string(i) + ": exit " + std::to_string(s.exit_code) +
                      ", shown \"" + name + "\", " + std::to_string(s.received.size()) +
                      " bytes received";
    }
    auto files = std::distance(fs::directory_iterator(whole.door_dir), fs::directory_iterator());
    if (right != g_sessions || files != g_sessions)
      return state.SkipWithError((std::to_string(g_sessions - right) + " sessions wrong, " +
                                  std::to_string(files) + " files for " +
                                  std::to_string(g_sessions) + first_wrong)
                                     .c_str());
    state.SetIterationTime(took);
    state.counters["sessions"] = g_sessions;
    state.counters["exact_files"] = right;
    state.counters["sessions_per_s"] = g_sessions / took;
  }
}

// The same number idle at the menu.
void BM_DoorIdle(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  for (auto _ : state) {
    Fleet idle("idle");
    auto started = std::chrono::steady_clock::now();
    if (!idle.StartAll(false)) return state.SkipWithError("could not start the idle sessions");
    if (!Pump(
            idle.sessions, [](const Session& s) { return s.at_menu; }, 120))
      return state.SkipWithError("not every session reached the menu");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double rss = 0, rss_max = 0, pss = 0, cpu_before = 0, cpu_after = 0;
    for (const Session& s : idle.sessions) {
      rss += RssMiB(s.pid);
      rss_max = std::max(rss_max, RssMiB(s.pid));
      pss += PssMiB(s.pid);
      cpu_before += CpuSeconds(s.pid);
    }
    Pump(
        idle.sessions, [](const Session&) { return false; }, kIdleSeconds);
    for (const Session& s : idle.sessions) cpu_after += CpuSeconds(s.pid);

    state.SetIterationTime(took);
    state.counters["sessions"] = g_sessions;
    state.counters["pss_MiB_mean"] = pss / g_sessions;
    state.counters["rss_MiB_mean"] = rss / g_sessions;
    state.counters["rss_MiB_max"] = rss_max;
    state.counters["idle_cpu_pct_all"] = 100 * (cpu_after - cpu_before) / kIdleSeconds;
    state.counters["start_cpu_ms_each"] = 1000 * cpu_before / g_sessions;  // start-up to the menu
  }
}

BENCHMARK(BM_DoorRequests)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DoorIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 3) {
    std::fprintf(stderr, "usage: %s [benchmark options] [SESSIONS [VORN_ASK]]\n", argv[0]);
    return 2;
  }
  if (argc >= 2) {
    char* end = nullptr;
    long n = std::strtol(argv[1], &end, 10);
    if (*argv[1] < '0' || *argv[1] > '9' || *end != '\0' || n < 1 || n > kMostSessions) {
      std::fprintf(stderr, "%s: sessions '%s': not a whole number from 1 to %d\n", argv[0], argv[1],
                   kMostSessions);
      return 2;
    }
    g_sessions = static_cast<int>(n);
  }
  if (argc == 3) g_binary = fs::absolute(argv[2]).string();  // the doors start elsewhere
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

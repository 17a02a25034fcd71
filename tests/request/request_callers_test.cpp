// Callers of the real binary who finish at the same moment, and neighbours
// who plant things at the request's name: every request is kept, whole,
// under a name of its own, byte for byte the file the headless host writes
// for the same answers, and the caller's closing screen names it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "platform/files.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"
#include "support/halt_code.h"
#include "support/named_case.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace {

using named_case::PrintTo;

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr auto kDeadline = std::chrono::seconds(60);

// A Loader request with No to the three questions, from the menu on; the
// caller is told apart by the alias. `right` is the Right key as the host
// takes it. The last key, Enter on the contact, is kept apart.
std::string Keys(const std::string& alias, const std::string& acronym, const std::string& right) {
  std::string no = right + "\r";
  return right + "\r" + alias + "\r" + acronym + "\r" + no + no + no + "\ryes\rme\r555 Oslo";
}

// What the headless host writes for these answers.
std::string HeadlessFile(const std::string& alias, const std::string& acronym) {
  TempWorkDir here;
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeys(host, Keys(alias, acronym, "\0M"s) + "\r");
  VornAsk s{m};
  EXPECT_EQ(HaltCode([&] { VornAskMain(s); }), 0);
  return here.Read(here.Files().at(0));
}

// One run of vorn-ask on pipes, the keys typed ahead on its standard input.
struct Caller {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  std::string output, errors;
  int exit_code = -1;  // 128 + signal when killed
};

bool Start(Caller& c, const fs::path& dir, const std::string& keys) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return false;
  c.pid = fork();
  if (c.pid == 0) {
    if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    execl(VORN_ASK_QUICK_BINARY, VORN_ASK_QUICK_BINARY, "--cp437", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  c.in = in[1];
  c.out = out[0];
  c.err = err[0];
  return c.pid > 0 && write(c.in, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// Reads what every caller writes until `done` holds for all, reaping those
// that end; false when the deadline passes first.
template <typename Done>
bool Pump(std::vector<Caller>& callers, Done done) {
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    bool all = true;
    for (Caller& c : callers) {
      int status = 0;
      if (c.exit_code < 0 && waitpid(c.pid, &status, WNOHANG) == c.pid)
        c.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      all = all && done(c);
    }
    if (all) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::vector<pollfd> fds;
    for (Caller& c : callers) {
      fds.push_back({c.out, POLLIN, 0});
      fds.push_back({c.err, POLLIN, 0});
    }
    poll(fds.data(), fds.size(), 20);
    for (size_t i = 0; i < callers.size(); ++i) {
      for (int k = 0; k < 2; ++k) {
        int& fd = k == 0 ? callers[i].out : callers[i].err;
        if (fd < 0 || !(fds[2 * i + k].revents & (POLLIN | POLLHUP))) continue;
        char buffer[8192];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
          (k == 0 ? callers[i].output : callers[i].errors).append(buffer, static_cast<size_t>(n));
        if (n == 0) {
          close(fd);
          fd = -1;
        }
      }
    }
  }
}

bool Ended(const Caller& c) { return c.exit_code >= 0 && c.out < 0 && c.err < 0; }
bool AtTheContact(const Caller& c) { return c.output.find("reach At?") != std::string::npos; }

// Ends and reaps whatever is still running.
void Finish(std::vector<Caller>& callers) {
  for (Caller& c : callers) {
    if (c.exit_code < 0) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
    }
    for (int fd : {c.in, c.out, c.err})
      if (fd >= 0) close(fd);
  }
}

// The file name the closing screen shows, from the raw output.
std::string ShownName(const std::string& output) {
  static const std::regex shown("now send (?:\x1b\\[[0-9;]*m)*([^\x1b\r ]+)");
  std::smatch match;
  return std::regex_search(output, match, shown) ? match[1].str() : "";
}

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Alias(int i) { return "Caller " + std::to_string(i); }

TEST(SameAcronymAtOnce, TwentyCallersKeepTwentyWholeFiles) {
  constexpr int kCallers = 20;
  TempDir dir;
  std::vector<Caller> callers(kCallers);
  for (int i = 0; i < kCallers; ++i)
    ASSERT_TRUE(Start(callers[i], dir.path, Keys(Alias(i), "KV", "\x1b[C")));
  // All at the last field, then the last Enter to all at once.
  bool ready = Pump(callers, AtTheContact);
  for (Caller& c : callers) {
    EXPECT_EQ(write(c.in, "\r", 1), 1);
    close(c.in);
    c.in = -1;
  }
  bool ended = ready && Pump(callers, Ended);
  Finish(callers);
  ASSERT_TRUE(ended) << "not every caller ended within the deadline";

  std::set<std::string> series, shown;
  for (int n = 1; n <= kCallers; ++n) series.insert(SeriesName("KV-Vorn.req", n));
  for (int i = 0; i < kCallers; ++i) {
    const Caller& c = callers[i];
    std::string name = ShownName(c.output);
    EXPECT_EQ(c.exit_code, 0) << Alias(i);
    EXPECT_EQ(c.errors, "") << Alias(i);
    EXPECT_EQ(Contents(dir.path / name), HeadlessFile(Alias(i), "KV"))
        << Alias(i) << " told " << name;
    shown.insert(name);
  }
  EXPECT_EQ(shown, series);
  std::vector<std::string> files = dir.Files();
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), series);
}

// Whatever a neighbour plants at the name, nothing is opened or followed
// through it and nothing outside the directory is written: the request
// takes the next name, the planted thing stays as it was.
struct PlantCase {
  const char* name;
  void (*plant)(const fs::path& at, const fs::path& outside);
};

const PlantCase kPlants[] = {
    {"Symlink",
     [](const fs::path& at, const fs::path& outside) {
       std::ofstream(outside) << "the neighbour's";
       fs::create_symlink(outside, at);
     }},
    {"DanglingSymlink",
     [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
    {"Fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
    {"Directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
};

class PlantedAtTheName : public testing::TestWithParam<PlantCase> {};

TEST_P(PlantedAtTheName, IsLeftAloneAndTheRequestTakesTheNextName) {
  TempDir dir, elsewhere;
  fs::path at = dir.path / "KV-Vorn.req", outside = elsewhere.path / "target";
  GetParam().plant(at, outside);
  fs::file_type planted = fs::symlink_status(at).type();
  bool outside_existed = fs::exists(outside);
  std::string outside_before = Contents(outside);

  std::vector<Caller> callers(1);
  ASSERT_TRUE(Start(callers[0], dir.path, Keys("Zed", "KV", "\x1b[C") + "\r"));
  close(callers[0].in);
  callers[0].in = -1;
  bool ended = Pump(callers, Ended);
  Finish(callers);
  ASSERT_TRUE(ended) << "no end within the deadline";

  EXPECT_EQ(callers[0].exit_code, 0);
  EXPECT_EQ(callers[0].errors, "");
  EXPECT_EQ(ShownName(callers[0].output), "KV-Vorn-2.req");
  EXPECT_EQ(dir.Read("KV-Vorn-2.req"), HeadlessFile("Zed", "KV"));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"KV-Vorn-2.req", "KV-Vorn.req"}));
  EXPECT_EQ(fs::symlink_status(at).type(), planted);
  EXPECT_EQ(fs::exists(outside), outside_existed);
  EXPECT_EQ(Contents(outside), outside_before);
  EXPECT_EQ(elsewhere.Files().size(), outside_existed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedAtTheName, testing::ValuesIn(kPlants), CaseName{});

// A full disk: the caller's run-time error and its exit code, the sysop's
// line naming the file and the reason, and no file, whole or part.
TEST(RequestOnAFullDisk, IsError101WithALineForTheSysopAndNoFile) {
  TempDir dir;
  SmallTmpfs disk(dir.path / "disk", "16k");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  std::ofstream(disk.path / "filler", std::ios::binary) << std::string(64 * 1024, 'x');

  std::vector<Caller> callers(1);
  ASSERT_TRUE(Start(callers[0], disk.path, Keys("Zed", "KV", "\x1b[C") + "\r"));
  close(callers[0].in);
  callers[0].in = -1;
  bool ended = Pump(callers, Ended);
  Finish(callers);
  ASSERT_TRUE(ended) << "no end within the deadline";

  EXPECT_EQ(callers[0].exit_code, 101);
  EXPECT_EQ(callers[0].errors, "vorn-ask: KV-Vorn.req: No space left on device\n");
  EXPECT_NE(callers[0].output.find("Runtime error 101 at"), std::string::npos);
  EXPECT_EQ(ShownName(callers[0].output), "") << "the closing screen after a failure";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(disk.path))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// The name of the next entry made in the directory that inotify descriptor
// `watch` watches; empty when none comes within 20 seconds.
std::string NextCreated(int watch) {
  pollfd p{watch, POLLIN, 0};
  if (poll(&p, 1, 20000) != 1) return "";
  alignas(inotify_event) char buffer[4096];
  ssize_t n = read(watch, buffer, sizeof buffer);
  if (n < static_cast<ssize_t>(sizeof(inotify_event))) return "";
  const auto* e = reinterpret_cast<const inotify_event*>(buffer);
  return e->len > 0 ? e->name : "";
}

// kill -9 at random moments of the write, many callers of one name: each
// caller is killed a random number of microseconds after its temporary
// appears. Under a request name only whole requests; beside them at most
// temporaries of the recognisable form.
TEST(KilledWhileWriting, LeavesOnlyWholeFilesUnderRequestNames) {
  constexpr int kRounds = 2, kPerRound = 20;
  TempDir dir;
  std::mt19937 chance(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 1500);
  std::map<std::string, int> caller_of;  // by the first line of a caller's file
  std::vector<std::string> expected;
  for (int i = 0; i < kRounds * kPerRound; ++i) {
    expected.push_back(HeadlessFile(Alias(i), "KV"));
    caller_of[expected.back().substr(0, expected.back().find('\r'))] = i;
  }
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_CREATE), 0);

  int killed = 0, unseen = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Caller> callers(kPerRound);
    for (int k = 0; k < kPerRound; ++k)
      ASSERT_TRUE(Start(callers[k], dir.path, Keys(Alias(round * kPerRound + k), "KV", "\x1b[C")));
    bool ready = Pump(callers, AtTheContact);
    // One at a time, so that the temporary that appears is this caller's.
    for (Caller& c : callers) {
      if (!ready) break;
      if (write(c.in, "\r", 1) != 1) ADD_FAILURE() << "the last key not sent";
      std::string created = NextCreated(watch);
      if (!created.starts_with(".")) ++unseen;
      timespec pause{0, 1000L * delay_us(chance)};
      nanosleep(&pause, nullptr);
      kill(c.pid, SIGKILL);
      int status = 0;
      waitpid(c.pid, &status, 0);
      c.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      killed += c.exit_code == 128 + SIGKILL;
      for (std::string more = created; !more.empty();) {  // the request's own name, if it got one
        pollfd p{watch, POLLIN, 0};
        more = poll(&p, 1, 0) == 1 ? NextCreated(watch) : "";
      }
    }
    Finish(callers);
    ASSERT_TRUE(ready) << "round " << round << ": not every caller reached the last field";
  }
  close(watch);
  EXPECT_EQ(unseen, 0) << "callers whose temporary never appeared";

  const std::regex request(R"(KV-Vorn(-([2-9]|[1-9][0-9]{1,2}))?\.req)");
  const std::regex temporary(R"(\.KV-Vorn\.req\.[A-Za-z0-9]{8}\.tmp)");
  int whole = 0, temporaries = 0;
  for (const std::string& name : dir.Files()) {
    if (std::regex_match(name, temporary)) {
      ++temporaries;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path / name))) << name;
      continue;
    }
    ASSERT_TRUE(std::regex_match(name, request)) << "neither a request nor a temporary: " << name;
    std::string file = dir.Read(name);
    auto who = caller_of.find(file.substr(0, file.find('\r')));
    ASSERT_NE(who, caller_of.end())
        << name << " holds no caller's first line: " << file.size() << " bytes";
    EXPECT_EQ(file, expected[who->second]) << name << " is not whole";
    ++whole;
  }
  // A name is taken only by a whole file, so the series has no gap.
  for (int n = 1; n <= whole; ++n)
    EXPECT_TRUE(fs::exists(dir.path / SeriesName("KV-Vorn.req", n))) << n;
  RecordProperty("killed", killed);
  RecordProperty("whole_files", whole);
  RecordProperty("temporaries_left", temporaries);
  std::printf("%d of %d callers killed; %d whole files, %d temporaries left\n", killed,
              kRounds * kPerRound, whole, temporaries);
}

}  // namespace

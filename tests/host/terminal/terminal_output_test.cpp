// Writing to a caller who stopped reading: on a pipe and on a socket whose
// other end reads nothing, an ending signal ends the write at once, and no
// room for the stall time is a hang-up; the shell's opening keeps its flags.
#include "host/terminal/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/common/signals.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

using Clock = std::chrono::steady_clock;

struct Channel {
  const char* name;
  bool socket;
};

class StalledReader : public testing::TestWithParam<Channel> {
 protected:
  int ends[2] = {-1, -1};  // [0] the caller, who reads nothing; [1] ours
  void SetUp() override {
    if (GetParam().socket)
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    else
      ASSERT_EQ(pipe(ends), 0);
  }
  void TearDown() override {
    SignalsRestore();
    for (int fd : ends)
      if (fd >= 0) close(fd);
  }
  int Ours() const { return ends[1]; }
};

// Waits until no byte more fits into the channel (10 s at most): from then
// on a write to it waits for room.
void WaitUntilFull(int fd) {
  auto give_up = Clock::now() + std::chrono::seconds(10);
  pollfd p{fd, POLLOUT, 0};
  while (poll(&p, 1, 0) == 1 && Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

const std::string kScreenful(1 << 20, 'x');  // more than any pipe or socket buffer holds

TEST_P(StalledReader, NoRoomForTheStallTimeIsAHangUp) {
  TermOutput out = OutputOpen(Ours());
  out.stall_ns = 200'000'000;
  auto start = Clock::now();
  EXPECT_EQ(OutputWrite(out, kScreenful), WriteResult::Gone);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(fcntl(Ours(), F_GETFL) & O_NONBLOCK, 0) << "the caller's own opening made non-blocking";
  OutputClose(out);
}

TEST_P(StalledReader, AnEndingSignalEndsTheWriteAtOnce) {
  constexpr SignalUse kUses[] = {{SIGUSR1, SignalAct::End}};
  ASSERT_TRUE(SignalsInstall(kUses));
  TermOutput out = OutputOpen(Ours());
  std::thread caller([this] {
    WaitUntilFull(Ours());
    kill(getpid(), SIGUSR1);
  });
  EXPECT_EQ(OutputWrite(out, kScreenful), WriteResult::Signalled);
  caller.join();
  // Once the run is ending nothing waits for room.
  auto start = Clock::now();
  EXPECT_EQ(OutputWrite(out, kScreenful), WriteResult::Signalled);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  OutputClose(out);
}

TEST_P(StalledReader, AClosedReaderIsAHangUpAndAReaderGetsEverything) {
  TermOutput out = OutputOpen(Ours());
  std::string got;
  std::thread caller([&] {
    char buffer[65536];
    for (ssize_t n;
         got.size() < kScreenful.size() && (n = read(ends[0], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_EQ(OutputWrite(out, kScreenful), WriteResult::Done);
  caller.join();
  EXPECT_EQ(got, kScreenful);
  close(ends[0]);
  ends[0] = -1;
  signal(SIGPIPE, SIG_IGN);  // as the terminal host has it
  EXPECT_EQ(OutputWrite(out, "more"), WriteResult::Gone);
  signal(SIGPIPE, SIG_DFL);
  OutputClose(out);
}

INSTANTIATE_TEST_SUITE_P(Channels, StalledReader,
                         testing::Values(Channel{"Pipe", false}, Channel{"Socket", true}),
                         CaseName{});

}  // namespace

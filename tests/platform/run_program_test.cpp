// How every host runs a program: the host connected, and the program's end
// (a return or a halt) turned into the exit code.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "host/headless/headless.h"
#include "platform/machine.h"

namespace {

void Returns(Machine&) {}
void HaltsWith3(Machine&) { Halt(3); }
void DiskFull(Machine& m) { RunError(m, 101, {0x1234, 0x0010}); }

struct EndCase {
  const char* name;
  std::function<void(Machine&)> program;
  int code;
};

TEST(RunProgram, TheProgramsEndIsTheExitCode) {
  const EndCase cases[] = {
      {"returns", Returns, 0},
      {"halts", HaltsWith3, 3},
      {"run_error", DiskFull, 101},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    MachineReset(m);
    HeadlessHost host;
    EXPECT_EQ(RunProgram(m, host, c.program), c.code);
  }
}

TEST(RunProgram, TheProgramRunsOnTheHostItWasGiven) {
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HostPort* seen = nullptr;
  RunProgram(m, host, [&](Machine& run) {
    seen = run.host;
    run.host->Flush(run);
  });
  EXPECT_EQ(seen, &host);
  EXPECT_EQ(host.flushes, 1u);
}

// A host's own failure is no halt: it reaches the host, which puts the
// outside back and reports it.
TEST(RunProgram, AnythingButAHaltPassesToTheHost) {
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  EXPECT_THROW(RunProgram(m, host, [](Machine&) { throw std::runtime_error("disk gone"); }),
               std::runtime_error);
}

}  // namespace

#include "e2e/quick_start.h"

#include <cstdint>

#include "platform/clock.h"
#include "request/request_flow.h"

namespace {

// Stands between the program and its host. Every screen update still
// reaches the host in order, so the start-up looks as it does in real time;
// only the sleeps are left out, by setting the real clock forward.
struct StartupAtOnce : HostPort {
  Machine& m;
  HostPort* host;
  bool at_menu = false;

  explicit StartupAtOnce(Machine& machine) : m(machine), host(machine.host) { m.host = this; }
  ~StartupAtOnce() override { m.host = host; }
  StartupAtOnce(const StartupAtOnce&) = delete;
  StartupAtOnce& operator=(const StartupAtOnce&) = delete;

  void Flush(Machine& machine) override { host->Flush(machine); }
  void ShowFrame(Machine& machine) override { host->ShowFrame(machine); }
  void Wait(Machine& machine, uint64_t deadline_ns, bool wake_on_key) override {
    at_menu = at_menu || wake_on_key;
    uint64_t now = ClockNow(machine);
    if (!at_menu && deadline_ns > now) {
      machine.clock.real_origin_ns -= static_cast<int64_t>(deadline_ns - now);
      deadline_ns = ClockNow(machine);
    }
    host->Wait(machine, deadline_ns, wake_on_key);
  }
};

}  // namespace

void VornAskProgramQuickStart(Machine& m, std::string& file_failure) {
  StartupAtOnce at_once(m);
  VornAskProgram(m, file_failure);
}

#include "host/host_port_contract.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;

// Polls with waits whose deadline has passed until `count` keys are in the
// ring (5 s at most) and reads them. A note says when one of those waits did
// not return at once (1 s, for a loaded machine) or moved a virtual clock.
std::string CollectPolling(Machine& m, ContractUser& user, int count, bool wake_on_key) {
  uint64_t clock_before = ClockNow(m);
  int64_t longest_ns = 0;
  int64_t give_up = MonotonicNs() + 5 * kSecondNs;
  while (KeysInBuffer(m) < count && MonotonicNs() < give_up) {
    int64_t before = MonotonicNs();
    m.host->Wait(m, wake_on_key ? ClockNow(m) : 0, wake_on_key);
    longest_ns = std::max(longest_ns, MonotonicNs() - before);
    if (KeysInBuffer(m) < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (longest_ns >= kSecondNs) user.Note("a wait took " + std::to_string(longest_ns) + " ns");
  if (m.clock.is_virtual && ClockNow(m) != clock_before) user.Note("the virtual clock moved");
  std::string got;
  while (KeysInBuffer(m) > 0) got += static_cast<char>(ReadKey(m));
  return got;
}

void PastDeadline(Machine& m, ContractUser& user) {
  int64_t before = MonotonicNs();
  m.host->Wait(m, 0, false);  // nothing typed: nothing to wait for
  if (MonotonicNs() - before >= kSecondNs) user.Note("the wait with nothing typed took long");
  user.Type("ab");
  user.Note("collected " + CollectPolling(m, user, 2, false));
  user.Type("c");  // as KeyPressed polls: the deadline is now
  user.Note("collected " + CollectPolling(m, user, 1, true));
  Halt(7);
}

void EndOfInput(Machine& m, ContractUser& user) {
  user.Type("x");
  user.Note(std::string("read ") + static_cast<char>(ReadKey(m)));
  user.Leave();
  ReadKey(m);
  user.Note("a key wait after the end returned");
  Halt(7);
}

void CtrlC(Machine& m, ContractUser& user) {
  user.Break();
  PauseReadingNoKey(m, user);
}

void CtrlCWhileAsleep(Machine& m, ContractUser& user) {
  user.BreakWhenAsleep();
  PauseReadingNoKey(m, user);
}

}  // namespace

void PauseReadingNoKey(Machine& m, ContractUser& user) {
  Delay(m, 60'000);
  user.Note("the pause ran out");
  Halt(7);
}

const ContractCase kPastDeadlineOnlyCollects{"PastDeadlineOnlyCollects", PastDeadline, 7,
                                             "collected ab;collected c;"};
const ContractCase kEndOfInputHalts{"EndOfInputHalts", EndOfInput, 255, "read x;"};
const ContractCase kCtrlCHaltsAtOnce{"CtrlCHaltsAtOnce", CtrlC, 255, "", kBreakWithinS};
const ContractCase kCtrlCWhileAPauseSleeps{"CtrlCWhileAPauseSleeps", CtrlCWhileAsleep, 255, "",
                                           kBreakWithinS};

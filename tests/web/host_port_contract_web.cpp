// The HostPort contract (host/host_port_contract.h) on the web host: the
// module of a test page (web/test/host-contract.html) that the site does not
// carry. Each load of the page runs the case that its ?case names, on the
// clock it asks for (?virtual), and the page plays the user: the program
// asks, the page acts in a task of its own, as input comes in a browser, and
// wakes the program, which then checks.
#include <emscripten.h>

#include <iterator>
#include <string>

#include "host/host_port_contract.h"
#include "host/web/web_host.h"
#include "platform/keyboard.h"

// What the page provides (web/test/host-contract-page.js, as vornContract).

// A case the page can ask for, how it must end, and whether it needs the
// real clock.
EM_JS(void, contract_page_offer,
      (const char* name, int code, const char* notes, double within_s, int real_clock_only), {
        vornContract.offer(UTF8ToString(name), code, UTF8ToString(notes), within_s,
                           real_clock_only != 0);
      });
// The offered case that the page asks for, or -1.
EM_JS(int, contract_page_wanted, (), { return vornContract.wanted(); });
// Asks the page to act as the user ("type" the bytes, "break", or
// "break-asleep": Ctrl-C once the program next sleeps) and sleeps until it has.
EM_JS(void, contract_page_ask, (const char* what, const char* bytes, int length), {
  Asyncify.handleSleep(function(wakeUp) {
    vornContract.ask(UTF8ToString(what), HEAPU8.slice(bytes, bytes + length), wakeUp);
  });
});
EM_JS(void, contract_page_note, (const char* text), { vornContract.note(UTF8ToString(text)); });

namespace {

struct PageUser : ContractUser {
  void Type(const std::string& keys) override { Ask("type", keys); }
  void Leave() override { Note("a page's input has no end"); }
  void Break() override { Ask("break", ""); }
  void Note(const std::string& what) override { contract_page_note(what.c_str()); }
  void BreakWhenAsleep() override { Ask("break-asleep", ""); }
  static void Ask(const char* what, const std::string& bytes) {
    contract_page_ask(what, bytes.data(), static_cast<int>(bytes.size()));
  }
};

PageUser g_user;

// The decoder has read the start of a key sequence when Ctrl-C comes: the
// sequence is dropped and the program halts as for Ctrl-C alone.
void BreakInsideASequence(Machine& m, ContractUser& user) {
  user.Type("\x1b[1");
  m.host->Wait(m, 0, false);
  if (KeysInBuffer(m) > 0) user.Note("the unfinished sequence gave a key");
  kCtrlCHaltsAtOnce.program(m, user);
}

// More keys than the ring holds wait unread before Ctrl-C.
void BreakBehindKeys(Machine& m, ContractUser& user) {
  user.Type(std::string(3 * kKeyRingCapacity, 'k'));
  kCtrlCHaltsAtOnce.program(m, user);
}

const ContractCase kBreakInsideASequence{"CtrlCInsideAKeySequence", BreakInsideASequence, 255, "",
                                         kBreakWithinS};
const ContractCase kBreakBehindKeys{"CtrlCBehindKeysTheRingHasNoRoomFor", BreakBehindKeys, 255, "",
                                    kBreakWithinS};

struct WebCase {
  const ContractCase* c;
  bool real_clock_only;  // a virtual pause never sleeps
};
// Not kEndOfInputHalts: a page's input has no end, a closed tab ends all.
const WebCase kCases[] = {{&kPastDeadlineOnlyCollects, false},
                          {&kCtrlCHaltsAtOnce, false},
                          {&kBreakInsideASequence, false},
                          {&kBreakBehindKeys, false},
                          {&kCtrlCWhileAPauseSleeps, true}};

const ContractCase* g_case = nullptr;

void RunCase(Machine& m) { g_case->program(m, g_user); }

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void vorn_run() {
  for (const WebCase& w : kCases)
    contract_page_offer(w.c->name, w.c->code, w.c->notes, w.c->within_s, w.real_clock_only);
  int wanted = contract_page_wanted();
  if (wanted < 0 || wanted >= static_cast<int>(std::size(kCases))) return;
  g_case = kCases[wanted].c;
  WebRun(WebView::Terminal, RunCase, "");
}

// The web host's contract test page (host-contract.html, with the module
// built from tests/web/host_port_contract_web.cpp; not part of the site): the
// page's host from host.js, the case that ?case names, and the user the
// program asks for, as window.vornContract.
'use strict';

(() => {
  const asked = new URLSearchParams(location.search).get('case');
  const cases = [];
  let notes = '';
  let state = 'loading';  // then 'none' (no such case), 'running', 'ended'
  let started = 0;
  let result = null;
  let breakWhenAsleep = false;
  let host = null;

  window.vornContract = {
    offer(name, code, notes, withinS, realClockOnly) {
      cases.push({ name, code, notes, withinS, realClockOnly });
    },
    wanted() {
      const index = cases.findIndex((c) => c.name === asked);
      state = index < 0 ? 'none' : 'running';
      started = performance.now();
      return index;
    },
    // Acts in a task of its own, as input comes in a browser, then lets the
    // program go on. Ctrl-C is the byte a terminal sends for it.
    ask(what, bytes, wakeUp) {
      setTimeout(() => {
        if (what === 'type') host.type(bytes);
        else if (what === 'break') host.type([3]);
        else if (what === 'break-asleep') breakWhenAsleep = true;
        else throw new Error(`the program asks for ${what}`);
        wakeUp();
      }, 0);
    },
    note(text) {
      notes += `${text};`;
    },
    get cases() { return cases.map((c) => ({ ...c })); },
    get state() { return state; },
    // The run's exit code and message, its notes and how long it took.
    get result() { return result && { ...result }; },
  };

  host = vornStartHost({
    name: 'host-contract',
    script: 'host-contract.js',
    write: (bytes, done) => done(),
    ended(end) {
      result = { ...end, notes, seconds: (performance.now() - started) / 1000 };
      state = 'ended';
    },
  });
  // Ctrl-C for a sleep of the program's: typed once the host has gone to
  // sleep for a pause (longer than a key sequence's wait).
  const sleep = Module.vorn.sleep;
  Module.vorn.sleep = (ms, wakeOnInput, wakeUp) => {
    sleep(ms, wakeOnInput, wakeUp);
    if (!breakWhenAsleep || ms <= 1000) return;
    breakWhenAsleep = false;
    setTimeout(() => host.type([3]), 0);
  };
})();

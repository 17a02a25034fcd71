// The browser side of the web host (src/host/web_host.cpp): the sleeps that
// hand control to the browser and back, typed input, the test parameters
// (?virtual, ?keys, ?key-at) and the read-only window.vorn.
'use strict';

// The bytes of a query parameter, percent-escapes taken as raw bytes (a
// URLSearchParams would read them as UTF-8); null when it is not there.
function vornQueryBytes(name) {
  for (const part of location.search.slice(1).split('&')) {
    const eq = part.indexOf('=');
    const key = eq < 0 ? part : part.slice(0, eq);
    if (decodeURIComponent(key) !== name) continue;
    const value = eq < 0 ? '' : part.slice(eq + 1);
    const bytes = [];
    for (let i = 0; i < value.length; ++i) {
      if (value[i] === '%' && /^[0-9a-fA-F]{2}$/.test(value.slice(i + 1, i + 3))) {
        bytes.push(parseInt(value.slice(i + 1, i + 3), 16));
        i += 2;
      } else {
        bytes.push(value[i] === '+' ? 32 : value.charCodeAt(i) & 0xff);
      }
    }
    return new Uint8Array(bytes);
  }
  return null;
}

// Creates the page's host and window.vorn. `page` gives the program's name,
// its script, and what the page does on output, a frame, a file and the end.
function vornStartHost(page) {
  const params = new URLSearchParams(location.search);
  const input = [];
  let sleeper = null;
  let memory = 0, dac = 0, rgba = 0;
  let frames = 0;
  let ended = null;
  let files = [];
  let writesPending = 0;
  let sleeps = 0;
  let busyMs = 0;  // running the program, not counting the page's drawing
  const yieldChannel = new MessageChannel();

  function wake() {
    if (!sleeper) return;
    const s = sleeper;
    sleeper = null;
    clearTimeout(s.timer);
    timed(s.wakeUp);
  }

  // Runs the program until its next wait.
  function timed(resume) {
    const start = performance.now();
    resume();
    busyMs += performance.now() - start;
  }
  // A yield is a message to ourselves: unlike a timer, never held back.
  yieldChannel.port1.onmessage = (e) => {
    if (sleeper && sleeper.id === e.data) wake();
  };

  // A hidden tab sleeps without a timer: it costs nothing until shown.
  function arm() {
    const s = sleeper;
    if (!s || s.armed || document.hidden) return;
    s.armed = true;
    if (s.ms === 0 || input.length) yieldChannel.port2.postMessage(s.id);
    else if (s.ms > 0) s.timer = setTimeout(wake, Math.ceil(s.ms));
  }
  document.addEventListener('visibilitychange', () => {
    if (!sleeper) return;
    if (document.hidden) {
      clearTimeout(sleeper.timer);
      sleeper.armed = false;
    } else {
      arm();
    }
  });

  let keyAt = -1;
  if (params.has('key-at')) {
    const text = params.get('key-at');
    if (!/^[0-9]+$/.test(text)) throw new Error(`${page.name}: not a frame number: ${text}`);
    keyAt = Number(text);
  }

  const host = {
    virtualClock: params.has('virtual'),
    scriptKeys: vornQueryBytes('keys') || new Uint8Array(0),
    keyAt,
    sleep(ms, forKey, wakeUp) {
      sleeper = { id: ++sleeps, ms, forKey, wakeUp, timer: 0, armed: false };
      arm();
    },
    attach(memoryAt, dacAt, rgbaAt) {
      memory = memoryAt;
      dac = dacAt;
      rgba = rgbaAt;
      if (page.attached) page.attached(rgba);
    },
    takeInput(max) {
      return new Uint8Array(input.splice(0, max));
    },
    write(bytes) {
      ++writesPending;
      page.write(bytes, () => --writesPending);
    },
    frame(count) {
      const start = performance.now();
      frames = count;
      if (page.frame) page.frame();
      window.dispatchEvent(new Event('vorn-frame'));
      busyMs -= performance.now() - start;
    },
    file(name, bytes) {
      files.push({ name, bytes });
    },
    ended(code, message) {
      ended = { code, message };
      page.ended(ended, files);
    },
  };

  const heap = (at, length) => Module.HEAPU8.slice(at, at + length);
  window.vorn = Object.freeze({
    get frames() { return frames; },
    // Milliseconds the program has run, its drawing into the page left out.
    get busyMs() { return busyMs; },
    // Text memory at B800:0000: character and attribute byte of each cell.
    get textScreen() { return heap(memory + 0xb8000, 4000); },
    // The mode-13h frame buffer at A000:0000, palette indices.
    get frameBuffer() { return heap(memory + 0xa0000, 64000); },
    // The DAC's 256 registers, 6-bit red, green, blue.
    get dac() { return heap(dac, 768); },
    // Null while the program runs; then its exit code and any message.
    get ended() { return ended; },
    // The program waits for a key, none is left to read, and what it drew
    // has reached the view.
    get waitingForKey() {
      return !!sleeper && sleeper.ms < 0 && sleeper.forKey && input.length === 0 &&
             writesPending === 0;
    },
    get files() { return files.map((f) => ({ name: f.name, bytes: f.bytes.slice() })); },
    get terminal() { return page.terminal || null; },
  });

  window.Module = {
    vorn: host,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onRuntimeInitialized: () => run(),
    // The program could not be loaded or failed inside: one line on the page.
    onAbort: (what) => {
      const status = document.getElementById('status');
      if (status) status.textContent = `${page.name}: cannot run (${what})`;
    },
  };

  function run() {
    frames = 0;
    ended = null;
    files = [];
    input.length = 0;
    busyMs = 0;
    timed(() => Module._vorn_run());
  }

  const script = document.createElement('script');
  script.src = page.script;
  document.body.appendChild(script);

  return {
    // Bytes as a terminal sends them. They cut any sleep short, a pause's
    // too: the host takes a Ctrl-C from them at once.
    type(bytes) {
      for (const b of bytes) input.push(b);
      if (sleeper && !document.hidden) {
        clearTimeout(sleeper.timer);
        yieldChannel.port2.postMessage(sleeper.id);
      }
    },
    // A new run, once the last one has ended.
    again() {
      if (ended) run();
    },
    get running() { return !ended; },
  };
}

// advert's page: the 320x200 frame on a canvas, drawn through the DAC at
// every displayed frame and shown at 4:3 with crisp pixels; any key, click
// or tap ends the intro as a key does.
'use strict';

(() => {
  const canvas = document.getElementById('frame');
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  const context = canvas.getContext('2d', { alpha: false });
  let image = null;

  // 4:3, each source pixel 1.2 times as tall as wide: the largest whole
  // number of device pixels per 320x240 step that fits the stage, else what
  // fits. The stage is what the status line leaves, so it is watched, not
  // the window.
  function place() {
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.min(stage.clientWidth * ratio / 320, stage.clientHeight * ratio / 240);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = `${(320 * scale) / ratio}px`;
    canvas.style.height = `${(240 * scale) / ratio}px`;
  }
  place();
  new ResizeObserver(place).observe(stage);

  // Key presses as a terminal sends them, for the host's key decoder.
  const named = {
    Enter: '\r', Escape: '\x1b', Backspace: '\x7f', Tab: '\t',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~',
    PageUp: '\x1b[5~', PageDown: '\x1b[6~',
    F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F6: '\x1b[17~',
    F7: '\x1b[18~', F8: '\x1b[19~', F9: '\x1b[20~', F10: '\x1b[21~', F11: '\x1b[23~',
    F12: '\x1b[24~',
  };
  const encoder = new TextEncoder();
  function keyBytes(e) {
    if (named[e.key]) return encoder.encode(named[e.key]);
    if ([...e.key].length === 1) return encoder.encode(e.key);
    return encoder.encode('\r');  // a key with no byte of its own ends it as Enter does
  }
  // Pressed alone these are only the start of a chord.
  const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
                             'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol',
                             'SymbolLock']);
  // Ctrl, Alt and Meta chords are the browser's (Ctrl+R, Alt+Left, ...);
  // AltGr, which some systems report as Ctrl+Alt, types a character.
  const shortcut = (e) => (e.ctrlKey || e.altKey || e.metaKey) && !e.getModifierState('AltGraph');

  let host = null;
  document.addEventListener('keydown', (e) => {
    if (!host || !host.running || shortcut(e) || modifiers.has(e.key)) return;
    // The function keys keep their browser meaning too (F5, F11).
    if (!/^F[0-9]+$/.test(e.key)) e.preventDefault();
    host.type(keyBytes(e));
  });
  // Anywhere around the frame too: on a phone it is a small part of the screen.
  stage.addEventListener('pointerdown', (e) => {
    if (!host || !host.running) return;
    e.preventDefault();
    host.type(encoder.encode('\r'));
  });

  try {
    host = vornStartHost({
      name: 'advert',
      script: 'advert.js',
      attached(rgba) {
        image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
      },
      frame: () => context.putImageData(image, 0, 0),
      ended(end) {
        status.textContent = end.code === 0 ? 'The intro has ended.'
                                            : `The intro stopped (exit code ${end.code}).`;
        again.hidden = false;
        again.focus();
      },
    });
  } catch (e) {
    status.textContent = e.message;
    return;
  }
  again.addEventListener('click', () => {
    again.hidden = true;
    status.textContent = 'Any key, a click or a tap ends the intro.';
    canvas.focus();
    host.again();
  });
  canvas.focus();
})();

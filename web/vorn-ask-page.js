// vorn-ask's page: an 80x25 xterm.js terminal that the program draws on
// through the terminal host's renderer and types into through its key
// decoder; the request file offered as a download at the end.
'use strict';

(async () => {
  const status = document.getElementById('status');
  const download = document.getElementById('download');
  const again = document.getElementById('again');
  const box = document.getElementById('screen');

  // The VGA's text colours, for the terminal's own defaults; the program's
  // cells come with their exact colours.
  const vga = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500',
               '#aaaaaa', '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff',
               '#ffff55', '#ffffff'];
  const theme = {
    background: vga[0], foreground: vga[7], cursor: vga[7], cursorAccent: vga[0],
    black: vga[0], blue: vga[1], green: vga[2], cyan: vga[3], red: vga[4], magenta: vga[5],
    yellow: vga[6], white: vga[7], brightBlack: vga[8], brightBlue: vga[9],
    brightGreen: vga[10], brightCyan: vga[11], brightRed: vga[12], brightMagenta: vga[13],
    brightYellow: vga[14], brightWhite: vga[15],
  };
  const fontFamily = '"DejaVu Sans Mono", monospace';
  await document.fonts.load(`16px ${fontFamily}`);

  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0, fontFamily, fontSize: 16, theme,
    cursorStyle: 'underline', cursorBlink: true, allowProposedApi: true,
    drawBoldTextInBrightColors: false,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(document.getElementById('terminal'));

  // The largest font at which 80x25 cells fit the space the page gives;
  // below the smallest readable one (a phone held upright) the page asks to
  // be turned instead. The box is what the lines under it leave, so it is
  // watched, not the window.
  const turn = document.getElementById('turn');
  const READABLE = 10;
  let room = null;
  function fitFont() {
    if (room && room.width === box.clientWidth && room.height === box.clientHeight) return;
    room = { width: box.clientWidth, height: box.clientHeight };
    const holder = term.element.parentElement;
    holder.hidden = false;
    turn.hidden = true;
    holder.style.width = `${room.width}px`;
    holder.style.height = `${room.height}px`;
    let size = 0;
    for (let s = READABLE; s <= 40; ++s) {
      term.options.fontSize = s;
      const d = fit.proposeDimensions();
      if (!d || d.cols < 80 || d.rows < 25) break;
      size = s;
    }
    term.options.fontSize = size || READABLE;
    holder.style.width = '';
    holder.style.height = '';
    term.resize(80, 25);
    holder.hidden = size === 0;
    turn.hidden = size !== 0;
  }
  fitFont();
  new ResizeObserver(fitFont).observe(box);

  const encoder = new TextEncoder();
  let host = null;
  term.onData((text) => host && host.type(encoder.encode(text)));
  term.onBinary((text) => host && host.type(Uint8Array.from(text, (c) => c.charCodeAt(0))));

  function describe(end) {
    if (end.message) return `vorn-ask stopped: ${end.message} (exit code ${end.code}).`;
    if (end.code === 0) return 'vorn-ask has ended (exit code 0).';
    if (end.code === 255) return 'vorn-ask was broken off (exit code 255).';
    return `vorn-ask stopped with run-time error ${end.code} (exit code ${end.code}).`;
  }

  function offer(files) {
    download.replaceChildren();
    for (const f of files) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([f.bytes], { type: 'application/octet-stream' }));
      link.download = f.name;
      link.textContent = `Download ${f.name}`;
      download.append('Your request: ', link, ` (${f.bytes.length} bytes)`);
    }
    download.hidden = files.length === 0;
  }

  try {
    host = vornStartHost({
      name: 'vorn-ask',
      script: 'vorn-ask.js',
      terminal: term,
      write: (bytes, done) => term.write(bytes, done),
      ended(end, files) {
        status.textContent = describe(end);
        offer(files);
        again.hidden = false;
      },
    });
  } catch (e) {
    status.textContent = e.message;
    return;
  }
  again.addEventListener('click', () => {
    again.hidden = true;
    download.hidden = true;
    status.textContent = '';
    term.reset();
    term.focus();
    host.again();
  });
  term.focus();
})();

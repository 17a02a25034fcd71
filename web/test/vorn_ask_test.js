'use strict';
// vorn-ask.html in headless Chromium against vorn-ask on the native headless
// host: the screens of a whole Loader request, its request file as
// downloaded, Quit and its credits, and keys typed as a person types them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { serve, launch, open, VIEWPORTS, sizeName, overflow } = require('./browser.js');
const { nativeVornAsk, tempDir } = require('./reference.js');

const site = process.env.VORN_WEB_SITE;
const RIGHT = '\0M', LEFT = '\0K', ENTER = '\r';
const YES = RIGHT + LEFT + ENTER, NO = RIGHT + ENTER;
const cp437 = (text) => Buffer.from(text, 'latin1');

// A Loader request, a step at a time; `blocks` where the program then waits
// for a key without an animation, so the screen holds still to be read.
const loader = [
  { keys: '', blocks: true, what: 'the menu' },
  { keys: RIGHT, blocks: true, what: 'Loader highlighted' },
  { keys: ENTER, blocks: true, what: 'the alias field' },
  { keys: 'Kira Zo\x89' + ENTER, blocks: true, what: 'the acronym field' },
  { keys: 'KVx' + ENTER, blocks: true, what: 'is it for a board' },
  { keys: NO, blocks: true, what: 'are you willing to pay' },
  { keys: YES, blocks: false, what: 'the amount field' },
  { keys: '50 credits ' + ENTER, blocks: true, what: 'is it for a group' },
  { keys: YES, blocks: true, what: 'the group name field' },
  { keys: 'Vorn Art \xa5et' + ENTER, blocks: true, what: 'the group type field' },
  { keys: 'art group' + ENTER, blocks: true, what: 'the artist field' },
  { keys: 'Mirelun' + ENTER, blocks: true, what: 'the music question' },
  { keys: 'Y' + ENTER, blocks: true, what: 'the composer question' },
  { keys: 'Sela \xab' + ENTER, blocks: false, what: 'the contact field' },
  { keys: '(555)010-9999 Tarnix' + ENTER, blocks: true, what: 'the closing screen' },
];

const VGA = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
             0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

const percent = (bytes) => [...bytes].map((b) => '%' + b.toString(16).padStart(2, '0')).join('');

// What xterm.js shows: every cell's character, DOS colours and blink, and
// the cursor.
async function xtermScreen(page) {
  return page.evaluate((vga) => {
    const buffer = vorn.terminal.buffer.active;
    const cell = buffer.getNullCell();
    const colour = (rgb, isRgb, isDefault, fallback) =>
      isDefault ? fallback : isRgb ? vga.indexOf(rgb) : -100 - rgb;
    const rows = [], attrs = [];
    for (let y = 0; y < 25; ++y) {
      const line = buffer.getLine(buffer.baseY + y);
      let text = '';
      const cells = [];
      for (let x = 0; x < 80; ++x) {
        line.getCell(x, cell);
        text += cell.getChars() || ' ';
        cells.push({
          fg: colour(cell.getFgColor(), cell.isFgRGB(), cell.isFgDefault(), 7),
          bg: colour(cell.getBgColor(), cell.isBgRGB(), cell.isBgDefault(), 0),
          blink: !!cell.isBlink(),
        });
      }
      rows.push(text);
      attrs.push(cells);
    }
    return { rows, attrs, cursor: [buffer.cursorX + 1, buffer.cursorY + 1] };
  }, VGA);
}

function expectSameScreen(shown, native, what) {
  assert.deepEqual(shown.rows, native.rows, `${what}: the characters`);
  for (let y = 0; y < 25; ++y) {
    for (let x = 0; x < 80; ++x) {
      const attr = parseInt(native.attrs[y].slice(2 * x, 2 * x + 2), 16);
      const want = { fg: attr & 15, bg: (attr >> 4) & 7, blink: (attr & 0x80) !== 0 };
      assert.deepEqual(shown.attrs[y][x], want, `${what}: colours of row ${y + 1} column ${x + 1}`);
    }
  }
  if (native.cursor[2]) assert.deepEqual(shown.cursor, native.cursor.slice(0, 2), `${what}: the cursor`);
}

let browser, server, base;
test.before(async () => {
  ({ server, base } = await serve(site));
  browser = await launch();
});
test.after(async () => {
  await browser.close();
  server.close();
});

// Waits until the program waits for a key with its screen shown, or ends.
async function settle(page) {
  await page.waitForFunction(() => window.vorn && (vorn.waitingForKey || vorn.ended), { timeout: 60000 });
}

test('a Loader request: each screen as natively, the file downloaded byte for byte', async () => {
  const problems = [];
  let keys = '';
  for (const step of loader) {
    keys += step.keys;
    if (!step.blocks) continue;
    const page = await open(browser, `${base}vorn-ask.html?virtual&keys=${percent(cp437(keys))}`, problems);
    await settle(page);
    const native = nativeVornAsk(cp437(keys));
    expectSameScreen(await xtermScreen(page), native, step.what);
    if (step === loader[loader.length - 1]) {
      assert.deepEqual(await page.evaluate(() => vorn.ended), { code: 0, message: '' });
      assert.equal(native.code, 0);
      assert.equal(native.files.length, 1);
      const status = await page.$eval('#status', (e) => e.textContent);
      assert.match(status, /ended \(exit code 0\)/);
      // The download itself, as the browser saves it.
      const downloads = tempDir('vorn-download-');
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      const link = await page.$('#download a');
      assert.equal(await link.evaluate((a) => a.download), native.files[0].name);
      await link.click();
      const saved = path.join(downloads, native.files[0].name);
      for (let i = 0; i < 100 && !fs.existsSync(saved); ++i) await new Promise((r) => setTimeout(r, 100));
      assert.deepEqual(fs.readFileSync(saved), native.files[0].bytes);
      assert.match(native.files[0].bytes.toString('latin1'), /\r\n/);
      fs.rmSync(downloads, { recursive: true, force: true });
    }
    await page.close();
  }
  assert.deepEqual(problems, []);
});

test('Quit typed with the arrows ends with the credits; Start again runs it anew', async () => {
  const problems = [];
  const page = await open(browser, `${base}vorn-ask.html?virtual`, problems);
  await settle(page);
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'Enter']) await page.keyboard.press(key);
  await page.waitForFunction(() => vorn.ended, { timeout: 60000 });
  const native = nativeVornAsk(cp437(RIGHT + RIGHT + RIGHT + ENTER));
  assert.equal(native.code, 0);
  assert.ok(native.rows.some((r) => r.includes('Vorn-Ask v1.0')), 'the native credits');
  expectSameScreen(await xtermScreen(page), native, 'the credits');
  assert.deepEqual(await page.evaluate(() => [vorn.ended, vorn.files.length]), [{ code: 0, message: '' }, 0]);
  assert.equal(await page.$eval('#download', (e) => e.hidden), true);
  await page.click('#again');
  await page.waitForFunction(() => !vorn.ended && vorn.waitingForKey, { timeout: 60000 });
  expectSameScreen(await xtermScreen(page), nativeVornAsk(cp437('')), 'the menu again');
  await page.close();
  assert.deepEqual(problems, []);
});

test('letters, Backspace, Enter and the arrows typed as a person types them', async () => {
  const problems = [];
  const page = await open(browser, `${base}vorn-ask.html?virtual`, problems);
  await settle(page);
  // Each stretch typed, then the screen it leads to, against the same DOS
  // keys on the native host.
  const stretches = [
    { press: ['ArrowDown', 'ArrowUp', 'ArrowRight'], keys: '\0P\0H' + RIGHT, what: 'the menu moved' },
    { press: ['Enter'], type: 'Kirx', then: ['Backspace'], more: 'a Z', keys: ENTER + 'Kirx\x08a Z',
      what: 'the alias typed, one letter taken back' },
    { press: ['Enter'], type: 'KV', then: ['Enter'], keys: ENTER + 'KV' + ENTER, what: 'the board question' },
    { press: ['ArrowRight', 'ArrowLeft'], keys: RIGHT + LEFT, what: 'Yes chosen with the arrows' },
  ];
  let keys = '';
  for (const s of stretches) {
    for (const key of s.press || []) await page.keyboard.press(key);
    if (s.type) await page.keyboard.type(s.type);
    for (const key of s.then || []) await page.keyboard.press(key);
    if (s.more) await page.keyboard.type(s.more);
    keys += s.keys;
    await settle(page);
    expectSameScreen(await xtermScreen(page), nativeVornAsk(cp437(keys)), s.what);
  }
  await page.close();
  assert.deepEqual(problems, []);
});

test('Ctrl-C breaks the program off with 255 and the page says so', async () => {
  const problems = [];
  const page = await open(browser, `${base}vorn-ask.html?virtual`, problems);
  await settle(page);
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => vorn.ended, { timeout: 60000 });
  assert.deepEqual(await page.evaluate(() => vorn.ended), { code: 255, message: '' });
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'vorn-ask was broken off (exit code 255).');
  assert.equal(await page.$eval('#again', (e) => e.hidden), false);
  await page.close();
  assert.deepEqual(problems, []);
});

// Where the terminal shows: its 80x25 cells in the window and wide enough to
// read; otherwise the request to turn the phone.
async function screenProblems(page, upright) {
  const shown = upright ? '#turn' : '.xterm-screen';
  const problems = await overflow(page, [shown, 'a[href="index.html"]']);
  const [cols, rows, width, turnHidden] = await page.evaluate(() => [
    vorn.terminal.cols, vorn.terminal.rows,
    document.querySelector('.xterm-screen').getBoundingClientRect().width,
    !document.getElementById('turn') || document.getElementById('turn').hidden]);
  if (turnHidden === upright) problems.push(upright ? 'no request to turn the phone' : 'asks to turn the phone');
  if (!upright && (cols !== 80 || rows !== 25 || width / 80 < 6)) {
    problems.push(`${cols}x${rows} cells ${width / 80} px wide`);
  }
  return problems;
}

test('each window size: the page no taller or wider than the window, the screen or a request to turn the phone, the controls in sight', async () => {
  const allKeys = percent(cp437(loader.map((step) => step.keys).join('')));
  for (const viewport of VIEWPORTS) {
    const size = sizeName(viewport);
    const upright = viewport.width < 600 && viewport.height > viewport.width;
    const problems = [];
    const page = await open(browser, `${base}vorn-ask.html?virtual`, problems, (p) => p.setViewport(viewport));
    await settle(page);
    assert.deepEqual(await screenProblems(page, upright), [], `${size}, the menu`);
    await page.goto(`${base}vorn-ask.html?virtual&keys=${allKeys}`);
    await page.waitForFunction(() => window.vorn && vorn.ended, { timeout: 60000 });
    assert.deepEqual(await overflow(page, ['#status', '#download a', '#again']), [], `${size}, the request written`);
    assert.deepEqual(await screenProblems(page, upright), [], `${size}, the request written`);
    await page.close();
    assert.deepEqual(problems, [], size);
  }
});

test('a phone turned sideways shows the 80x25 screen, turned back asks again', async () => {
  const problems = [];
  const page = await open(browser, `${base}vorn-ask.html?virtual`, problems,
                          (p) => p.setViewport({ width: 390, height: 844 }));
  await settle(page);
  for (const [width, height, upright] of [[390, 844, true], [844, 390, false], [390, 844, true]]) {
    await page.setViewport({ width, height });
    await page.waitForFunction((upright) => document.getElementById('turn').hidden !== upright,
                               { timeout: 10000 }, upright);
    assert.deepEqual(await screenProblems(page, upright), [], `${width}x${height}`);
  }
  await page.close();
  assert.deepEqual(problems, []);
});

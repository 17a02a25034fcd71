'use strict';
// advert.html in headless Chromium against advert's native recording: every
// frame on the virtual clock, read from window.vorn and from the canvas; the
// real clock's frame rate, a key press and the end; a click and a tap.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { serve, launch, launchOnX, open, VIEWPORTS, sizeName, overflow } = require('./browser.js');
const { nativeAdvertRecording, readIndexedPng } = require('./reference.js');

const site = process.env.VORN_WEB_SITE;
const KEY_AT = 300;
const REFRESH_HZ = 25175000 / 800 / 449;

const sha256 = (...parts) => {
  const h = crypto.createHash('sha256');
  for (const p of parts) h.update(p);
  return h.digest('hex');
};

// Each frame the page shows, as digests of the frame buffer with the DAC in
// 8 bits (a recording's PNG holds the same) and of the canvas's RGBA pixels.
// Digests are taken as the frame is shown, so nothing waits for the test.
function collectFrames() {
  window.vornTestFrames = [];
  const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
  window.addEventListener('vorn-frame', () => {
    const dac = vorn.dac;
    const indexed = new Uint8Array(64000 + 768);
    indexed.set(vorn.frameBuffer);
    for (let i = 0; i < 768; ++i) indexed[64000 + i] = (dac[i] << 2) | (dac[i] >> 4);
    const canvas = document.getElementById('frame');
    const rgba = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    vornTestFrames.push(Promise.all([crypto.subtle.digest('SHA-256', indexed),
                                     crypto.subtle.digest('SHA-256', rgba)]).then((d) => d.map(hex)));
  });
}

// The same digests of a recorded frame.
function nativeDigests(file) {
  const png = readIndexedPng(file);
  const rgba = Buffer.alloc(64000 * 4);
  for (let i = 0; i < 64000; ++i) {
    png.palette.copy(rgba, 4 * i, 3 * png.pixels[i], 3 * png.pixels[i] + 3);
    rgba[4 * i + 3] = 255;
  }
  return [sha256(png.pixels, png.palette), sha256(rgba)];
}

let browser, server, base, recording;
test.before(async () => {
  ({ server, base } = await serve(site));
  browser = await launch();
  recording = nativeAdvertRecording(KEY_AT);
});
test.after(async () => {
  await browser.close();
  server.close();
  fs.rmSync(recording.dir, { recursive: true, force: true });
});

test(`?virtual&key-at=${KEY_AT}: every frame is the recording's, in window.vorn and on the canvas`, async () => {
  const problems = [];
  const page = await open(browser, `${base}advert.html?virtual&key-at=${KEY_AT}`, problems,
                          (p) => p.evaluateOnNewDocument(collectFrames));
  await page.waitForFunction(() => window.vorn && vorn.ended, { timeout: 300000 });
  const shown = await page.evaluate(() => Promise.all(vornTestFrames));
  assert.equal(recording.frames.length, 1380);
  assert.equal(shown.length, recording.frames.length);
  assert.equal(await page.evaluate(() => vorn.frames), recording.frames.length);
  recording.frames.forEach((file, i) => {
    const [indexed, rgba] = nativeDigests(file);
    assert.equal(shown[i][0], indexed, `frame ${i} in window.vorn`);
    assert.equal(shown[i][1], rgba, `frame ${i} on the canvas`);
  });
  assert.deepEqual(await page.evaluate(() => vorn.ended), { code: 0, message: '' });
  assert.deepEqual(problems, []);
  await page.close();
});

test('the real clock: 70 frames a second, a key starts the end, which comes as natively', async (t) => {
  const problems = [];
  const page = await open(browser, `${base}advert.html`, problems,
                          (p) => p.evaluateOnNewDocument(collectFrames));
  await page.waitForFunction(() => window.vorn && vorn.frames >= 35, { timeout: 60000 });
  const rate = await page.evaluate(() => new Promise((resolve) => {
    const frames = vorn.frames, start = performance.now();
    setTimeout(() => resolve((vorn.frames - frames) * 1000 / (performance.now() - start)), 5000);
  }));
  t.diagnostic(`${rate.toFixed(3)} frames a second`);
  assert.ok(Math.abs(rate - REFRESH_HZ) / REFRESH_HZ < 0.01, `${rate.toFixed(3)} frames a second`);
  await page.evaluate(() => document.addEventListener('keydown', () => { window.vornKeyFrame = vorn.frames; }));
  await page.keyboard.press('Space');
  await page.waitForFunction(() => vorn.ended, { timeout: 120000 });
  const [keyFrame, endFrame, ended] = await page.evaluate(() => [vornKeyFrame, vorn.frames, vorn.ended]);
  const nativeAfterKey = recording.frames.length - KEY_AT;
  t.diagnostic(`${endFrame - keyFrame} frames from the key to the end; natively ${nativeAfterKey}`);
  assert.ok(Math.abs(endFrame - keyFrame - nativeAfterKey) <= 2,
            `${endFrame - keyFrame} frames from the key to the end; natively ${nativeAfterKey}`);
  assert.deepEqual(ended, { code: 0, message: '' });
  const lastShown = await page.evaluate(() => vornTestFrames[vornTestFrames.length - 1]);
  // What the pixels hold depends on when the key came; what shows does not.
  assert.equal(lastShown[1], nativeDigests(recording.frames[recording.frames.length - 1])[1],
               'the last frame on the canvas');
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'The intro has ended.');
  await page.click('#again');
  await page.waitForFunction(() => !vorn.ended && vorn.frames > 0, { timeout: 60000 });
  assert.ok(await page.evaluate(() => vorn.frames) < endFrame, 'a new run');
  await page.close();
  assert.deepEqual(problems, []);
});

test('a click and a tap, on the frame or beside it, each end the intro as a key does', async () => {
  // Beside it: on a phone held upright, in the black above the frame.
  const cases = [
    { how: 'click', viewport: { width: 1280, height: 800 }, at: (box) => [box.x + box.width / 2, box.y + box.height / 2] },
    { how: 'tap', viewport: { width: 1280, height: 800 }, at: (box) => [box.x + box.width / 2, box.y + box.height / 2] },
    { how: 'tap', viewport: { width: 390, height: 844, hasTouch: true, isMobile: true }, at: (box) => [box.x + box.width / 2, box.y / 2] },
  ];
  for (const { how, viewport, at } of cases) {
    const what = `a ${how} at ${viewport.width}x${viewport.height}`;
    const problems = [];
    const page = await open(browser, `${base}advert.html?virtual`, problems, (p) => p.setViewport(viewport));
    await page.waitForFunction(() => window.vorn && vorn.frames >= 100, { timeout: 60000 });
    const [x, y] = at(await (await page.$('#frame')).boundingBox());
    if (how === 'tap') await page.touchscreen.tap(x, y);
    else await page.mouse.click(x, y);
    await page.waitForFunction(() => vorn.ended, { timeout: 60000 });
    assert.deepEqual(await page.evaluate(() => vorn.ended), { code: 0, message: '' }, what);
    await page.close();
    assert.deepEqual(problems, [], what);
  }
});

test('a hidden tab shows no frames and does no work; shown again, the intro carries on in time', async () => {
  const problems = [];
  const page = await open(browser, `${base}advert.html`, problems);
  await page.waitForFunction(() => window.vorn && vorn.frames >= 35, { timeout: 60000 });
  const seen = await page.evaluate(() => new Promise((resolve) => {
    // The page as the browser shows it when its tab goes to the background.
    let hidden = true;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    document.dispatchEvent(new Event('visibilitychange'));
    const before = { frames: vorn.frames, busy: vorn.busyMs };
    setTimeout(() => {
      const whileHidden = { frames: vorn.frames - before.frames, busy: vorn.busyMs - before.busy };
      hidden = false;
      document.dispatchEvent(new Event('visibilitychange'));
      const shownAt = vorn.frames;
      setTimeout(() => {
        const soon = vorn.frames - shownAt;
        setTimeout(() => resolve({ whileHidden, soon, second: vorn.frames - shownAt }), 900);
      }, 100);
    }, 2000);
  }));
  assert.ok(seen.whileHidden.frames <= 1, `${seen.whileHidden.frames} frames while hidden`);
  assert.ok(seen.whileHidden.busy < 5, `${seen.whileHidden.busy} ms of work while hidden`);
  assert.ok(seen.soon <= 10, `${seen.soon} frames in the first 100 ms back: a burst`);
  assert.ok(Math.abs(seen.second - REFRESH_HZ) <= 4, `${seen.second} frames in the first second back`);
  await page.close();
  assert.deepEqual(problems, []);
});

test('each window size: the page no taller or wider than the window, the frame whole-pixel 4:3, the controls in sight', async () => {
  for (const viewport of VIEWPORTS) {
    const size = sizeName(viewport);
    const problems = [];
    const page = await open(browser, `${base}advert.html?virtual&key-at=0`, problems,
                            (p) => p.setViewport(viewport));
    await page.waitForFunction(() => window.vorn && vorn.frames > 0, { timeout: 60000 });
    assert.deepEqual(await overflow(page, ['#frame', '#status', 'a[href="index.html"]']), [], `${size}, running`);
    const [width, height] = await page.$eval('#frame', (c) => [c.clientWidth, c.clientHeight]);
    assert.ok(width >= 320 && width % 320 === 0 && height === width * 3 / 4, `${size}: the frame is ${width}x${height}`);
    await page.waitForFunction(() => vorn.ended, { timeout: 60000 });
    assert.deepEqual(await overflow(page, ['#frame', '#status', '#again', 'a[href="index.html"]']), [],
                     `${size}, ended`);
    await page.close();
    assert.deepEqual(problems, [], size);
  }
});

test('Ctrl, Alt and Meta chords and a modifier alone leave the intro running and the key to the browser; a key with no character ends it', async () => {
  const problems = [];
  const page = await open(browser, `${base}advert.html?virtual`, problems);
  await page.waitForFunction(() => window.vorn && vorn.frames >= 10, { timeout: 60000 });
  await page.evaluate(() => window.addEventListener('keydown', (e) => { window.vornTestPrevented = e.defaultPrevented; }));
  const chords = [['Control', 'r'], ['Control', 'c'], ['Alt', 'x'], ['Meta', 'x'], ['Control', 'Shift', 'i'],
                  ['Shift'], ['Control'], ['Alt'], ['CapsLock']];
  for (const chord of chords) {
    for (const key of chord) await page.keyboard.down(key);
    for (const key of [...chord].reverse()) await page.keyboard.up(key);
    assert.equal(await page.evaluate(() => vornTestPrevented), false, `${chord.join('+')}: the browser's`);
  }
  // The end takes over a thousand frames after a key: none came if it has not begun.
  const after = await page.evaluate(() => vorn.frames) + 1500;
  await page.waitForFunction((after) => vorn.frames >= after, { timeout: 120000 }, after);
  assert.equal(await page.evaluate(() => vorn.ended), null, 'the chords ended the intro');
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => vorn.ended, { timeout: 60000 });
  assert.deepEqual(await page.evaluate(() => vorn.ended), { code: 0, message: '' });
  await page.close();
  assert.deepEqual(problems, []);
});

test('Ctrl+R pressed on a real keyboard reloads the page: the frames count from the start again', async () => {
  const x = await launchOnX();
  try {
    const problems = [];
    const page = await open(x.browser, `${base}advert.html`, problems);
    await page.waitForFunction(() => window.vorn && vorn.frames >= 140, { timeout: 60000 });
    await page.evaluate(() => {
      window.vornTestBefore = true;
    });
    await x.clickInto(page, '#status');  // the keyboard to the page, not the address bar
    await page.waitForFunction(() => document.hasFocus(), { timeout: 10000 });
    const reloaded = page.waitForNavigation({ timeout: 30000 });
    x.key('ctrl+r');
    await reloaded;
    await page.waitForFunction(() => window.vorn && vorn.frames > 0, { timeout: 60000 });
    const [before, frames, ended] = await page.evaluate(() => ['vornTestBefore' in window, vorn.frames, vorn.ended]);
    assert.equal(before, false, 'the same document');
    assert.ok(frames < 140, `${frames} frames after the reload`);
    assert.equal(ended, null);
    await page.close();
    assert.deepEqual(problems, []);
  } finally {
    await x.close();
  }
});

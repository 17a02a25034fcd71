'use strict';
// index.html in headless Chromium: at each window size all of it in sight,
// the pictures at whole multiples of their pixels; every link leads somewhere.
const test = require('node:test');
const assert = require('node:assert/strict');
const { serve, launch, open, VIEWPORTS, sizeName, overflow } = require('./browser.js');

const site = process.env.VORN_WEB_SITE;
let browser, server, base;
test.before(async () => {
  ({ server, base } = await serve(site));
  browser = await launch();
});
test.after(async () => {
  await browser.close();
  server.close();
});

// Each picture's own size and the size it is shown at.
const pictures = (page) => page.$$eval('img', (images) => images.map((i) => ({
  src: i.getAttribute('src'), natural: [i.naturalWidth, i.naturalHeight], shown: [i.clientWidth, i.clientHeight],
  rendering: getComputedStyle(i).imageRendering,
})));

test('each window size: the whole page in sight, no taller or wider than the window', async () => {
  for (const viewport of VIEWPORTS) {
    const problems = [];
    const page = await open(browser, `${base}index.html`, problems, (p) => p.setViewport(viewport));
    await page.waitForFunction(() => [...document.images].every((i) => i.complete));
    assert.deepEqual(await overflow(page, ['h1', 'header p', 'section h2', 'section img', 'section p', 'footer p']),
                     [], sizeName(viewport));
    await page.close();
    assert.deepEqual(problems, [], sizeName(viewport));
  }
});

test('the pictures: advert\'s 320x200 frame at 4:3, vorn-ask\'s screen at its own size, whole pixels, not smoothed', async () => {
  for (const viewport of VIEWPORTS) {
    const size = sizeName(viewport);
    const problems = [];
    const page = await open(browser, `${base}index.html`, problems, (p) => p.setViewport(viewport));
    await page.waitForFunction(() => [...document.images].every((i) => i.complete));
    const shown = await pictures(page);
    assert.deepEqual(shown.map((p) => p.src), ['pictures/vorn-ask.png', 'pictures/advert.png']);
    const [ask, advert] = shown;
    assert.deepEqual(advert.natural, [320, 200], size);
    assert.ok(advert.shown[0] % 320 === 0 && advert.shown[0] > 0 && advert.shown[1] === advert.shown[0] * 3 / 4,
              `${size}: advert's frame shown at ${advert.shown}`);
    assert.equal(advert.rendering, 'pixelated', size);
    const scale = ask.shown[0] / ask.natural[0];
    assert.ok(Number.isInteger(scale) && scale > 0 && ask.shown[1] === ask.natural[1] * scale,
              `${size}: vorn-ask's ${ask.natural} screen shown at ${ask.shown}`);
    await page.close();
    assert.deepEqual(problems, [], size);
  }
});

test('every link and picture is there to be had', async () => {
  const problems = [];
  const page = await open(browser, `${base}index.html`, problems);
  const targets = await page.$$eval('a[href], img[src]', (all) => [...new Set(all.map((e) => e.href || e.src))]);
  assert.ok(targets.length > 0);
  for (const url of targets) {
    assert.equal(await page.evaluate((url) => fetch(url).then((r) => r.status), url), 200, url);
  }
  await page.close();
  assert.deepEqual(problems, []);
});

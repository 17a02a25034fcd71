'use strict';
// The web build's cost per emulated frame of advert: advert.html on the
// virtual clock with the key at frame 300, run `runs` times in headless
// Chromium; prints the fastest run's milliseconds of program work per frame
// (window.vorn.busyMs: the program and its conversion to RGBA, the canvas
// drawing left out) as JSON.
const { serve, launch, open, finish } = require('./browser.js');

(async () => {
  const runs = Number(process.argv[2] || 5);
  const { server, base } = await serve(process.env.VORN_WEB_SITE);
  const browser = await launch();
  const problems = [];
  const perFrame = [];
  for (let i = 0; i < runs; ++i) {
    const page = await open(browser, `${base}advert.html?virtual&key-at=300`, problems);
    await page.waitForFunction(() => window.vorn && vorn.ended, { timeout: 300000 });
    const [busy, frames] = await page.evaluate(() => [vorn.busyMs, vorn.frames]);
    perFrame.push(busy / frames);
    await page.close();
  }
  await finish(browser, server, problems);
  console.log(JSON.stringify({ ms_per_frame: Math.min(...perFrame), runs: perFrame }));
})();

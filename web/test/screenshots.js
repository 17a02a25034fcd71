'use strict';
// Takes the README's pictures of the pages in headless Chromium: the front
// page, both programs' pages on a desktop and on a phone held both ways.
//   NODE_PATH=build-web/npm/node_modules VORN_WEB_SITE=build-web/site \
//     node web/test/screenshots.js docs
const path = require('node:path');
const { serve, launch, open, finish } = require('./browser.js');

(async () => {
  const out = process.argv[2] || 'docs';
  const { server, base } = await serve(process.env.VORN_WEB_SITE);
  const browser = await launch();
  const problems = [];
  const vornAsk = { url: 'vorn-ask.html?virtual', ready: () => window.vorn && vorn.waitingForKey };
  const advert = { url: 'advert.html', ready: () => window.vorn && vorn.frames >= 420 };
  const index = { url: 'index.html', ready: () => [...document.images].every((i) => i.complete) };
  const shots = [
    { file: 'web-index.png', ...index, width: 1280, height: 800 },
    { file: 'web-index-390x844.png', ...index, width: 390, height: 844 },
    { file: 'web-index-844x390.png', ...index, width: 844, height: 390 },
    { file: 'web-vorn-ask.png', ...vornAsk, width: 1000, height: 760 },
    { file: 'web-vorn-ask-390x844.png', ...vornAsk, width: 390, height: 844 },
    { file: 'web-vorn-ask-844x390.png', ...vornAsk, width: 844, height: 390 },
    { file: 'web-advert.png', ...advert, width: 1000, height: 760 },
    { file: 'web-advert-390x844.png', ...advert, width: 390, height: 844 },
    { file: 'web-advert-844x390.png', ...advert, width: 844, height: 390 },
  ];
  for (const shot of shots) {
    const page = await open(browser, base + shot.url, problems,
                            (p) => p.setViewport({ width: shot.width, height: shot.height }));
    await page.waitForFunction(shot.ready, { timeout: 60000 });
    await page.screenshot({ path: path.join(out, shot.file) });
    await page.close();
  }
  await finish(browser, server, problems);
})();

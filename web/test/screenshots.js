'use strict';
// Takes the README's pictures of both pages in headless Chromium:
//   NODE_PATH=build-web/npm/node_modules VORN_WEB_SITE=build-web/site \
//     node web/test/screenshots.js docs
const path = require('node:path');
const { serve, launch, open, finish } = require('./browser.js');

(async () => {
  const out = process.argv[2] || 'docs';
  const { server, base } = await serve(process.env.VORN_WEB_SITE);
  const browser = await launch();
  const problems = [];
  const shots = [
    { file: 'web-vorn-ask.png', url: 'vorn-ask.html?virtual', ready: () => vorn.waitingForKey },
    { file: 'web-advert.png', url: 'advert.html', ready: () => vorn.frames >= 900 },
  ];
  for (const shot of shots) {
    const page = await open(browser, base + shot.url, problems);
    await page.setViewport({ width: 1000, height: 760 });
    await page.waitForFunction(shot.ready, { timeout: 60000 });
    await page.screenshot({ path: path.join(out, shot.file) });
    await page.close();
  }
  await finish(browser, server, problems);
})();

'use strict';
// Draws index.html's pictures of vorn-ask: its menu as vorn-ask.html shows
// it, the terminal alone at a 6.5 px font (80 columns in 313 pixels) and at
// 12.5 px for a large window, one screen pixel per image pixel (advert's
// picture is a recorded frame, taken by the build). Run by hand after
// `make web`, and commit the result:
//   NODE_PATH=build-web/npm/node_modules VORN_WEB_SITE=build-web/site \
//     node web/test/pictures.js web/pictures
const path = require('node:path');
const { serve, launch, open, finish } = require('./browser.js');

(async () => {
  const out = process.argv[2] || 'web/pictures';
  const { server, base } = await serve(process.env.VORN_WEB_SITE);
  const browser = await launch();
  const problems = [];
  const page = await open(browser, `${base}vorn-ask.html?virtual`, problems,
                          (p) => p.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 }));
  await page.waitForFunction(() => window.vorn && vorn.waitingForKey, { timeout: 60000 });
  // The small picture and the one for a large window.
  for (const [file, fontSize] of [['vorn-ask.png', 6.5], ['vorn-ask-large.png', 12.5]]) {
    const before = await page.$eval('.xterm-screen', (e) => e.clientWidth);
    await page.evaluate((fontSize) => {
      vorn.terminal.options.fontSize = fontSize;
      vorn.terminal.options.cursorBlink = false;
      vorn.terminal.resize(80, 25);
    }, fontSize);
    await page.waitForFunction((before) => document.querySelector('.xterm-screen').clientWidth !== before,
                               {}, before);
    await (await page.$('.xterm-screen')).screenshot({ path: path.join(out, file) });
  }
  await page.close();
  await finish(browser, server, problems);
})();

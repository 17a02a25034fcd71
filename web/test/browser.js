// What the browser tests share: the site served over HTTP from this process,
// and Debian's Chromium, headless, driven by puppeteer-core.
'use strict';
// (puppeteer-core comes from the build's npm folder, on NODE_PATH.)
const { spawn, execFileSync } = require('node:child_process');
const http = require('node:http');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.ttf': 'font/ttf', '.txt': 'text/plain; charset=utf-8',
};

// Serves `root` on a free local port; resolves to the server and its base URL.
function serve(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const name = url.pathname.endsWith('/') ? `${url.pathname}index.html` : url.pathname;
    const file = path.join(root, decodeURIComponent(name));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, base: `http://127.0.0.1:${server.address().port}/` }));
  });
}

// Chromium with a fresh profile; no sandbox only where it cannot run (root).
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args, ignoreDefaultArgs: ['--headless=new'],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };
  return browser;
}

// Chromium in a window on a private Xvfb, for what only real key presses
// reach (the browser's own shortcuts): `key(...)` presses them with xdotool.
async function launchOnX() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-noreset', '-screen', '0',
                                '1280x800x24'], { stdio: ['ignore', 'ignore', 'inherit', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const env = { ...process.env, DISPLAY: display };
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--window-position=0,0',
                '--window-size=1000,700', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: false, args, env,
    });
  } catch (e) {
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const xdotool = (...words) => execFileSync('xdotool', words, { env }).toString();
  return {
    browser,
    // Gives the page the keyboard as a person does, by a click on `selector`.
    async clickInto(page, selector) {
      const [x, y] = await page.evaluate((selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return [screenX + r.left + r.width / 2, screenY + outerHeight - innerHeight + r.top + r.height / 2];
      }, selector);
      xdotool('mousemove', '--sync', String(Math.round(x)), String(Math.round(y)), 'click', '1');
    },
    key: (...keys) => xdotool('key', ...keys),
    async close() {
      await browser.close();
      server.kill();
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    },
  };
}

// A page that fails the test on any script error or failed request;
// `beforeLoad(page)`, if given, runs before the page is loaded.
async function open(browser, url, problems, beforeLoad) {
  const page = await browser.newPage();
  if (beforeLoad) await beforeLoad(page);
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(url);
  return page;
}

// The window sizes every page must fit: desktops, a netbook, a phone held
// upright and sideways.
const VIEWPORTS = [
  { width: 1280, height: 800 }, { width: 1024, height: 600 }, { width: 800, height: 600 },
  { width: 390, height: 844 }, { width: 844, height: 390 },
];
const sizeName = (v) => `${v.width}x${v.height}`;

// What does not fit the window: the document's size past it, and each of
// `selectors` that is not shown or reaches past an edge.
async function overflow(page, selectors) {
  return page.evaluate((selectors) => {
    const root = document.documentElement;
    const problems = [];
    if (root.scrollHeight > innerHeight) problems.push(`the document is ${root.scrollHeight} px tall`);
    if (root.scrollWidth > innerWidth) problems.push(`the document is ${root.scrollWidth} px wide`);
    for (const selector of selectors) {
      const found = document.querySelectorAll(selector);
      if (!found.length) problems.push(`${selector}: not on the page`);
      for (const e of found) {
        const r = e.getBoundingClientRect();
        if (!r.width || !r.height) problems.push(`${selector}: not shown`);
        else if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) {
          problems.push(`${selector}: at ${r.left},${r.top} to ${r.right},${r.bottom}`);
        }
      }
    }
    return problems;
  }, selectors);
}

// For a script run by hand: closes everything; any problem ends it with 1.
async function finish(browser, server, problems) {
  await browser.close();
  server.close();
  if (problems.length) {
    console.error(problems.join('\n'));
    process.exit(1);
  }
}

module.exports = { serve, launch, launchOnX, open, finish, VIEWPORTS, sizeName, overflow };

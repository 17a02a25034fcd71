'use strict';
// The native references: vorn-ask on the headless host (build/web_reference)
// and advert's recording (build/advert --record), and the indexed PNGs it
// writes.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const nativeBuild = process.env.VORN_NATIVE_BUILD;
if (!nativeBuild) throw new Error('VORN_NATIVE_BUILD is not set');

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The screen when the keys ran out, and the files written meanwhile.
function nativeVornAsk(keys) {
  const dir = tempDir('vorn-ref-');
  try {
    const keyFile = path.join(dir, '.keys');
    fs.writeFileSync(keyFile, Buffer.from(keys));
    const work = path.join(dir, 'run');
    fs.mkdirSync(work);
    const out = execFileSync(path.join(nativeBuild, 'web_reference'), [keyFile, work]);
    const screen = JSON.parse(out.toString('utf8'));
    screen.files = fs.readdirSync(work).sort().map((name) => ({ name, bytes: fs.readFileSync(path.join(work, name)) }));
    return screen;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Records advert natively into a fresh directory; returns the frame paths.
function nativeAdvertRecording(keyAt) {
  const dir = tempDir('vorn-advert-');
  execFileSync(path.join(nativeBuild, 'advert'), ['--record', dir, '--key-at', String(keyAt)]);
  const frames = fs.readdirSync(dir).filter((f) => f.endsWith('.png')).sort();
  return { dir, frames: frames.map((f) => path.join(dir, f)) };
}

function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit indexed PNG: its width, height, pixel indices and RGB palette.
function readIndexedPng(file) {
  const data = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error(`${file}: not 8-bit indexed`);
    } else if (type === 'PLTE') {
      palette = Buffer.alloc(768);
      body.copy(palette);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const pixels = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? pixels[y * width + x - 1] : 0;
      const b = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      pixels[y * width + x] = (row[x] + predictor) & 0xff;
    }
  }
  return { width, height, pixels, palette };
}

module.exports = { nativeVornAsk, nativeAdvertRecording, readIndexedPng, tempDir };

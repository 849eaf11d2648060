// Debian's chromium for the page's tests, measures and pictures: headless,
// in a profile of its own that goes with it, quiet on the network; and a
// folder served over http, for what a page does served and not opened from
// the disk.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const eseguibile = '/usr/bin/chromium';
const argomenti = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// A browser context with `opzioni` (viewport, scale, touch) beside these.
async function apriChromium(opzioni = {}) {
  const profilo = fs.mkdtempSync(path.join(os.tmpdir(), 'velmirto-chromium-'));
  try {
    const browser = await chromium.launchPersistentContext(profilo, {
      executablePath: eseguibile,
      args: argomenti,
      ...opzioni,
    });
    // The profile goes once the browser has ended, not at its close event,
    // when it may still be writing there.
    const chiudi = browser.close.bind(browser);
    browser.close = async (...argomenti) => {
      try {
        await chiudi(...argomenti);
      } finally {
        fs.rmSync(profilo, { recursive: true, force: true });
      }
    };
    return browser;
  } catch (errore) {
    fs.rmSync(profilo, { recursive: true, force: true });
    throw errore;
  }
}

// A browser without a profile on disk, for contexts of a size each.
const lanciaChromium = () => chromium.launch({ executablePath: eseguibile, args: argomenti });

// `radice` at http://127.0.0.1:port/, nothing outside it: the address, and
// the server to close.
async function serviCartella(radice) {
  const tipi = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const servitore = http.createServer((richiesta, risposta) => {
    const file = path.join(radice, decodeURIComponent(new URL(richiesta.url, 'http://x').pathname));
    if (!file.startsWith(radice + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      risposta.writeHead(404).end();
      return;
    }
    risposta.writeHead(200, { 'Content-Type': tipi[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(risposta);
  });
  await new Promise((fatto) => servitore.listen(0, '127.0.0.1', fatto));
  return { indirizzo: `http://127.0.0.1:${servitore.address().port}/`, servitore };
}

export { apriChromium, lanciaChromium, serviCartella };

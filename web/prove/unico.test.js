'use strict';
// The page as one file: copied alone to an empty folder and opened from the
// disk, it runs the program and asks for nothing outside itself.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { apriChromium } = require('./chromium');
const { aspetta, ultima } = require('./righe');

const file = path.resolve(process.env.VELMIRTO_UNICO ||
  path.join(__dirname, '..', '..', 'build-web', 'velmirto.html'));

test('the one file, alone in a folder, pushes and draws', async () => {
  const cartella = fs.mkdtempSync(path.join(os.tmpdir(), 'velmirto-unico-'));
  const copia = path.join(cartella, 'velmirto.html');
  fs.copyFileSync(file, copia);
  const browser = await apriChromium();
  try {
    const pagina = await browser.newPage();
    const richieste = [];
    const errori = [];
    pagina.on('request', (r) => { if (!/^(data|blob):/.test(r.url())) richieste.push(r.url()); });
    pagina.on('pageerror', (e) => errori.push(e.message));
    await pagina.goto(pathToFileURL(copia).href);
    await aspetta(pagina, (r) => r[1].startsWith('Inserisci il numero'), 'the capacity prompt');
    await pagina.keyboard.type('3\r');
    await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the menu');
    await pagina.keyboard.type('1');
    await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
    await pagina.keyboard.type('42\r');
    await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
    await pagina.keyboard.type('x');
    await aspetta(pagina, (r) => ultima(r) === 'scelta :' && r.includes('elementi inseriti : | 42 |'),
      'the list with 42');
    assert.deepEqual(richieste, [pathToFileURL(copia).href]);
    assert.deepEqual(errori, []);
  } finally {
    await browser.close();
    fs.rmSync(cartella, { recursive: true, force: true });
  }
});

// The page as one file: copied alone to an empty folder and opened from the
// disk, it runs the program and asks for nothing outside itself.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { apriChromium } from './chromium.js';
import { aspetta, ultima } from './righe.js';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const file = path.resolve(process.env.VELMIRTO_UNICO ||
  path.join(aQui, '..', '..', 'build-web', 'velmirto.html'));

const sito = path.resolve(process.env.VELMIRTO_SITO ||
  path.join(aQui, '..', '..', 'build-web', 'site'));

// "Guida" opens the teacher's guide, the glossary with it; Chiudi closes it.
async function guidaAperta(pagina) {
  await pagina.click('#guida');
  assert.equal(await pagina.isVisible('#guida-testo'), true);
  const testo = await pagina.textContent('#guida-testo');
  for (const parte of ['Guida per chi insegna', 'La lezione in classe', 'Parole', 'puntatore', 'velmirto.html'])
    assert.ok(testo.includes(parte), parte);
  await pagina.click('#guida-chiudi');
  assert.equal(await pagina.isVisible('#guida-testo'), false);
}

test('the guide, from the site\'s page', async () => {
  const browser = await apriChromium();
  try {
    const pagina = await browser.newPage();
    await pagina.goto(pathToFileURL(path.join(sito, 'index.html')).href);
    await aspetta(pagina, (r) => r[1].startsWith('Inserisci il numero'), 'the capacity prompt');
    await guidaAperta(pagina);
  } finally {
    await browser.close();
  }
});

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
    await guidaAperta(pagina);
    assert.deepEqual(richieste, [pathToFileURL(copia).href]);
    assert.deepEqual(errori, []);
  } finally {
    await browser.close();
    fs.rmSync(cartella, { recursive: true, force: true });
  }
});

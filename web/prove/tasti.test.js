// The keys of a terminal through the page's own reader, in headless
// chromium: each piece that xterm.js hands over (one key, or what a mouse
// report or a slow link sends) is pasted into its text field, which hands
// it over whole, as it does a key.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test, before, after } from 'node:test';
import { fileURLToPath } from 'node:url';

import { apriChromium, serviCartella } from './chromium.js';
import * as pagine from './pagine.js';
import { righe, ultima, aspetta } from './righe.js';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const sito = path.resolve(process.env.VELMIRTO_SITO ||
  path.join(aQui, '..', '..', 'build-web', 'site'));

let servitore;
let browser;

before(async () => {
  ({ servitore } = await serviCartella(sito));
  browser = await apriChromium();
});

after(async () => {
  await browser?.close();
  servitore?.close();
});

// One piece of input, as xterm.js takes it from its text field.
async function pezzo(pagina, testo) {
  await pagina.evaluate((dati) => {
    const campo = document.querySelector('.xterm-helper-textarea');
    const appunti = new DataTransfer();
    appunti.setData('text/plain', dati);
    campo.dispatchEvent(new ClipboardEvent('paste',
      { clipboardData: appunti, bubbles: true, cancelable: true }));
  }, testo);
}

const inAttesa = (pagina) => pagina.evaluate(() => document.body.dataset.stato === 'attende');

async function attendeUnTasto(pagina) {
  const scadenza = Date.now() + 20000;
  while (!(await inAttesa(pagina))) {
    assert.ok(Date.now() < scadenza, 'the program never waited for a key');
    await new Promise((fatto) => setTimeout(fatto, 10));
  }
}

const elenco = (r) => r.find((riga) => riga.startsWith('elementi inseriti :'));
const nodi = (r) => r.find((riga) => riga.startsWith('    nodi inseriti'));

async function apri() {
  const pagina = await pagine.apri(browser, `http://127.0.0.1:${servitore.address().port}/index.html`);
  await pezzo(pagina, '3');
  await pezzo(pagina, '\r');
  await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the first screen');
  return pagina;
}

// At the menu, twice and as two pieces; before a number, then 17; at the
// pause. 17 is the one value on the list after all that, and the menu waits.
async function provaIlTasto(pagina, codici) {
  await attendeUnTasto(pagina);
  await pezzo(pagina, codici);
  await pezzo(pagina, codici);
  await pezzo(pagina, '1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', `the prompt after ${JSON.stringify(codici)}`);
  await pezzo(pagina, codici);
  await pezzo(pagina, '17');
  await pezzo(pagina, '\r');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  assert.ok((await righe(pagina)).includes('inserisci un valore : 17'), JSON.stringify(codici));
  await pezzo(pagina, codici);
  const r = await aspetta(pagina, (r) => ultima(r) === 'scelta :' && elenco(r) === 'elementi inseriti : | 17 |',
    `the menu with 17 after ${JSON.stringify(codici)}`);
  assert.equal(nodi(r), '    nodi inseriti  : 1  di 3 disponibili');
  await attendeUnTasto(pagina);
  // Back to the empty list.
  await pezzo(pagina, '3');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause of the pop');
  await pezzo(pagina, 'x');
  await aspetta(pagina, (r) => ultima(r) === 'scelta :' && elenco(r) === 'elementi inseriti : |', 'the empty menu');
}

const tasti = [
  '\x1b[3~', '\x1bOP', '\x1b[15~', '\x1b[1;5C', '\x1b[[A', '\x1bm', '\x1b1',
  '\x1b\x1b[A', '\x1b[M n%', '\x1b[M#3#', '\x1b[M \x1b!', '\x1b[<0;12;5M', '\x1b[32;12;5M',
  '\x1b[3$', '\x1b[23$', '\x1b[3^', '\x1b[3@', '\x1b?q', '\x1b 1', '\x1b#1',
];

test('every key is one key, in the page', async () => {
  const pagina = await apri();
  for (const codici of tasti) await provaIlTasto(pagina, codici);
  assert.deepEqual(pagina.errori, []);
  await pagina.close();
});

// xterm.js hands a key over whole, and no link lies between it and the
// program: each piece is a key, and one that ends inside a sequence (Escape,
// Alt+[, Alt+O) takes nothing that comes after it.
test('a key that ends where a sequence could go on leaves the next key whole', async () => {
  const pagina = await apri();
  for (const pezzi of [['\x1b', '1'], ['\x1b[', '1'], ['\x1bO', '1'], ['\x1b', '[1']]) {
    for (const p of pezzi) {
      await attendeUnTasto(pagina);
      await pezzo(pagina, p);
    }
    await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', `key 1 after ${JSON.stringify(pezzi)}`);
    await pezzo(pagina, '5');
    await pezzo(pagina, '\r');
    await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
    await pezzo(pagina, 'x');
    await aspetta(pagina, (r) => ultima(r) === 'scelta :' && elenco(r) === 'elementi inseriti : | 5 |',
      `the menu with 5 after ${JSON.stringify(pezzi)}`);
    await attendeUnTasto(pagina);
    await pezzo(pagina, '3');
    await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause of the pop');
    await pezzo(pagina, 'x');
    await aspetta(pagina, (r) => ultima(r) === 'scelta :' && elenco(r) === 'elementi inseriti : |', 'the empty menu');
  }
  await provaIlTasto(pagina, '\x1b[A');
  await pagina.close();
});

test('the rest of a line answers the next number, echoed where it does', async () => {
  const pagina = await apri();
  await pezzo(pagina, 'm');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci la nuova dimensione della lista :', 'the prompt');
  await pezzo(pagina, '50');
  await pezzo(pagina, '\r');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  await pezzo(pagina, 'x');
  await attendeUnTasto(pagina);
  await pezzo(pagina, '1');
  await pezzo(pagina, '42 43');
  await pezzo(pagina, '\r');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  await pezzo(pagina, 'x');
  await attendeUnTasto(pagina);
  await pezzo(pagina, 'm');
  // The screen of the last pause may still show while the page draws: this
  // pause is the one after the message.
  const r = await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .' &&
    r.includes('dimensione modificata!'), 'the pause after m');
  assert.ok(r.includes('inserisci la nuova dimensione della lista :  43'), r.join('\n'));
  await pezzo(pagina, 'x');
  const menu = await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the menu');
  assert.equal(nodi(menu), '    nodi inseriti  : 1  di 43 disponibili');
  assert.deepEqual(pagina.errori, []);
  await pagina.close();
});

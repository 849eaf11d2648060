// The page tests' setup, in one place: a page opened, what goes wrong in
// it and what it asks for recorded; closed with no error; the terminal's
// prompts awaited; a command typed from the menu to the menu.
import assert from 'node:assert/strict';

import { ultima, aspetta } from './righe.js';

const pausa = 'Premere un tasto per continuare . . .';

// A page at `indirizzo`, at the capacity prompt unless `capacita` is false
// (a link that replays a session shows none).
async function apri(contesto, indirizzo, { capacita = true, limite } = {}) {
  const pagina = await contesto.newPage();
  pagina.richieste = [];
  pagina.errori = [];
  pagina.on('request', (r) => pagina.richieste.push(r.url()));
  pagina.on('pageerror', (e) => pagina.errori.push(e.message));
  await pagina.goto(indirizzo);
  if (capacita) await aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt', limite);
  return pagina;
}

async function chiudi(pagina) {
  assert.deepEqual(pagina.errori, []);
  await pagina.close();
}

const alMenu = (pagina, limite) => aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the menu', limite);
const allaPausa = (pagina, limite) => aspetta(pagina, (r) => ultima(r) === pausa, 'the pause', limite);
const alTerminale = (pagina) => pagina.focus('.xterm-helper-textarea');

// Keys typed in the terminal, wherever the focus was.
async function scrivi(pagina, testo) {
  await alTerminale(pagina);
  await pagina.keyboard.type(testo);
}

// A command from the menu to the menu: its key, its number if it asks for
// one, and a key at the pause.
async function comando(pagina, tasto, numero, limite) {
  await scrivi(pagina, tasto);
  if (numero !== undefined) {
    await aspetta(pagina, (r) => /: ?$/.test(ultima(r)) && ultima(r) !== 'scelta :', 'the prompt', limite);
    await scrivi(pagina, `${numero}\r`);
  }
  await allaPausa(pagina, limite);
  await scrivi(pagina, 'x');
  await alMenu(pagina, limite);
}

export { pausa, apri, chiudi, alMenu, allaPausa, alTerminale, scrivi, comando };

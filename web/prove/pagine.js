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

// What every live region says, as it says it: the page's words at each
// change, with the time.
const ascolta = (pagina) => pagina.evaluate(() => {
  window.sentiti = [];
  new MutationObserver((cambi) => {
    const regioni = new Set();
    for (const cambio of cambi) {
      const nodo = cambio.target.nodeType === 1 ? cambio.target : cambio.target.parentElement;
      const regione = nodo?.closest('[aria-live], [role="status"], [role="alert"]');
      if (regione && regione.getAttribute('aria-live') !== 'off' && regione.offsetParent !== null ||
          regione?.classList.contains('solo-lettori') || regione?.classList.contains('memoria-sintesi'))
        regioni.add(regione);
    }
    for (const regione of regioni) {
      if (regione.getAttribute('aria-live') === 'off' || regione.closest('[hidden]')) continue;
      if (regione.textContent !== '') {
        window.sentiti.push({ t: performance.now(), chi: regione.id || regione.className, testo: regione.textContent });
      }
    }
  }).observe(document.body, { childList: true, characterData: true, subtree: true });
});
const sentiti = (pagina) => pagina.evaluate(() => window.sentiti.splice(0));

export { pausa, apri, chiudi, alMenu, allaPausa, alTerminale, scrivi, comando, ascolta, sentiti };

// The lesson "Passo passo" driven as a learner drives it, for the page's
// browser tests: a page with the switches as asked, the moves, each waited
// for on the page's own state, and what a stop shows read in one go, with
// the words of memory behind each box, read here on their own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import * as pagine from './pagine.js';
import { righe, ultima, aspetta, spiaMemoria } from './righe.js';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const sito = path.resolve(process.env.VELMIRTO_SITO ||
  path.join(aQui, '..', '..', 'build-web', 'site'));
const indirizzoPagina = 'file://' + sito + '/index.html';
const sorgenti = path.join(aQui, '..', '..', 'src');
const tabella = JSON.parse(fs.readFileSync(path.join(aQui, '..', 'passi.json'), 'utf8'));
const righeDi = (file) => fs.readFileSync(path.join(sorgenti, file), 'latin1').split('\n');
const passoDi = (nome) => tabella.passi.find((p) => p.nome === nome);

const { pausa, chiudi, alTerminale, scrivi, alMenu, allaPausa, comando, ascolta, sentiti } = pagine;
const esadecimale = (p) => (p === 0 ? 'NULL' : '0x' + (p >>> 0).toString(16).padStart(8, '0'));

// Every page of a test starts with the switches off: the page remembers
// them, and one test's must not leak into the next.
async function prepara(contesto) {
  await contesto.addInitScript(spiaMemoria);
  await contesto.addInitScript(() => {
    try {
      localStorage.clear();
    } catch (e) {
      // No storage, nothing remembered.
    }
  });
}

const apri = (contesto, dove = indirizzoPagina) => pagine.apri(contesto, dove, { capacita: false });

// A page at the menu: the capacity given, the commands of `prima` run
// ([key, number?] each) with the lesson off, then the switches asked for
// (the lesson itself unless `lezione` is false); the program's details are
// run through unless `dettagli`.
async function alLavoro(contesto, { capacita = 5, prima = [], lezione = true, domande = false, stampa = false,
  dettagli = false } = {}) {
  const pagina = await pagine.apri(contesto, indirizzoPagina);
  await scrivi(pagina, `${capacita}\r`);
  await alMenu(pagina);
  for (const [tasto, numero] of prima) await comando(pagina, tasto, numero);
  if (lezione) await pagina.check('#lezione-attiva');
  if (domande) await pagina.check('#lezione-domande');
  if (stampa) await pagina.check('#lezione-stampa');
  if (dettagli) await pagina.check('#lezione-dettagli');
  return pagina;
}

const fermate = (pagina) => pagina.evaluate(() => Number(document.body.dataset.fermate));
const stato = (pagina) => pagina.evaluate(() => document.body.dataset.stato);

// Stop number `n` of the run, the program waiting there.
async function allaFermata(pagina, n, limite = 20000) {
  await pagina.waitForFunction((n) => document.body.dataset.fermate === String(n) &&
    document.body.dataset.stato === 'fermo', n, { timeout: limite });
  return lettura(pagina);
}

// A menu key typed with the lesson on: its first stop.
async function tasto(pagina, tasti, numero) {
  const n = await fermate(pagina);
  await scrivi(pagina, tasti);
  const l = await allaFermata(pagina, n + 1);
  // Typed at the stop, the number waits for the prompt.
  if (numero !== undefined) await scrivi(pagina, `${numero}\r`);
  return l;
}

// A move: the button clicked, then the next stop, or the wait for a key,
// or the end of the run.
async function muovi(pagina, bottone = '#passo-avanti') {
  const n = await fermate(pagina);
  await pagina.click(bottone);
  await pagina.waitForFunction((n) => {
    const s = document.body.dataset;
    return (Number(s.fermate) > n && s.stato === 'fermo') || s.stato === 'attende' || s.stato === 'finito';
  }, n, { timeout: 20000 });
  return lettura(pagina);
}

// Avanti until the stop named `nome`: the names of the stops met on the way.
async function finoA(pagina, nome, massimo = 120) {
  let l = await lettura(pagina);
  const viste = [l.fermata];
  while (l.fermata !== nome) {
    assert.ok(viste.length <= massimo && l.stato === 'fermo',
      `looking for ${nome}, met ${viste.join(' ')} (${l.stato})`);
    l = await muovi(pagina);
    viste.push(l.fermata);
  }
  return { l, viste };
}

// What the lesson and the panel show, and the words of memory behind them.
async function lettura(pagina) {
  return pagina.evaluate(() => {
    const radice = document.getElementById('memoria');
    const riga = (sel) => {
      const r = document.querySelector('#sorgente ' + sel);
      return r ? { file: r.dataset.file, riga: Number(r.dataset.riga), testo: r.textContent } : null;
    };
    const memoria = window.memoriaDellaProva ? new DataView(window.memoriaDellaProva.buffer) : null;
    const parola = (p) => (memoria && p > 0 && p + 4 <= memoria.byteLength ? memoria.getInt32(p, true) : null);
    // main's own rows, outside the stopped function's.
    const principali = {};
    for (const r of radice.querySelectorAll('.memoria-variabile:not([data-variabile])')) {
      const nome = r.querySelector('.memoria-nome').textContent;
      const dove = parseInt(r.querySelector('.memoria-ind').textContent, 16);
      principali[nome] = { mostrato: r.querySelector('.memoria-val').textContent, memoria: parola(dove),
        cambiato: r.dataset.cambiato || null };
    }
    // At a stop in main its rows are the frame's.
    for (const r of radice.querySelectorAll('[data-variabile]')) {
      const nome = r.dataset.variabile;
      const ind = r.querySelector('.memoria-ind');
      if (principali[nome] || !ind || !['testa', 'contatore', 'MAX'].includes(nome)) continue;
      principali[nome] = { mostrato: r.querySelector('.memoria-val').textContent,
        memoria: parola(parseInt(ind.textContent, 16)), cambiato: r.dataset.cambiato || null };
    }
    const variabili = {};
    for (const r of radice.querySelectorAll('[data-variabile]')) {
      variabili[r.dataset.variabile] = { valore: r.dataset.valore,
        dove: r.querySelector('.memoria-rif, .memoria-ind')?.textContent, cambiato: r.dataset.cambiato || null };
    }
    const nodi = [...radice.querySelectorAll('.memoria-nodo')].map((b) => {
      const p = parseInt(b.dataset.indirizzo, 16);
      return { indirizzo: b.dataset.indirizzo, valore: Number(b.dataset.valore), prossimo: b.dataset.prossimo,
        locale: b.dataset.locale || null, fuori: Boolean(b.closest('.memoria-locali')),
        liberato: b.hasAttribute('data-liberato'), cambiato: b.dataset.cambiato || null,
        memoria: [parola(p), parola(p + 4)] };
    });
    const sorgente = document.getElementById('sorgente');
    return {
      stato: document.body.dataset.stato,
      fermate: Number(document.body.dataset.fermate),
      fermata: document.body.dataset.fermata,
      numero: sorgente.dataset.fermata,
      prossima: riga('[data-prossima]'),
      eseguita: riga('[data-eseguita]'),
      tutte: [...sorgente.querySelectorAll('[data-riga]')].map((r) =>
        [r.dataset.file, Number(r.dataset.riga), r.textContent]),
      dove: document.getElementById('lezione-dove').textContent,
      chiamate: [...document.querySelectorAll('#lezione-chiamate li')].map((li) => li.dataset.funzione),
      frase: document.getElementById('lezione-frase').textContent,
      annuncio: document.getElementById('lezione-annuncio').textContent,
      principali,
      variabili,
      nodi,
      cambiati: [...radice.querySelectorAll('[data-cambiato]')].map((e) => ({ cosa: e.dataset.cambiato,
        variabile: e.dataset.variabile || null, nodo: e.closest('.memoria-nodo')?.dataset.indirizzo || null })),
      note: [...radice.querySelectorAll('.memoria-nota')].map((n) => n.textContent),
      fuoco: document.activeElement.id || document.activeElement.className,
    };
  });
}

// The box a pointer variable of the stopped call points to.
const locale = (l, nome) => l.nodi.find((n) => !n.liberato && (n.locale || '').split(' ').includes(nome));
// main's testa and contatore as memory holds them.
const testaInMemoria = (l) => l.principali.testa.memoria >>> 0;
const contatoreInMemoria = (l) => l.principali.contatore.memoria;

// Every row the lesson shows is its file's line, under its real number; the
// lit one is the step's own.
function righeVere(l) {
  for (const [file, numero, testo] of l.tutte)
    assert.equal(testo, righeDi(file)[numero - 1], `${file}:${numero}`);
  const passo = passoDi(l.fermata);
  assert.ok(passo, `a stop with no step: ${l.fermata}`);
  assert.ok(l.prossima.testo.includes(passo.testo), `${l.fermata}: ${l.prossima.testo}`);
}

// Every box drawn says what memory holds, word by word; the freed ones
// keep what they held when they went.
function scatoleVere(l, dove) {
  for (const n of l.nodi) {
    if (n.liberato) continue;
    assert.equal(n.valore, n.memoria[0], `${dove}: valore of ${n.indirizzo}`);
    assert.equal(n.prossimo, esadecimale(n.memoria[1]), `${dove}: prossimo of ${n.indirizzo}`);
  }
  for (const nome of ['testa', 'contatore']) {
    const p = l.principali[nome];
    if (!p) continue;
    const atteso = nome === 'testa' ? esadecimale(p.memoria) : String(p.memoria);
    assert.equal(p.mostrato, atteso, `${dove}: main's ${nome}`);
  }
}

// A link as the page makes it, by hand.
function linkA(pezzi, parametri = {}) {
  const tasti = Buffer.from(JSON.stringify(pezzi)).toString('base64url');
  return `${indirizzoPagina}#${new URLSearchParams({ ora: '1700000000', tasti, passo: '0', ...parametri })}`;
}

export {
  indirizzoPagina, tabella, passoDi, righeDi, pausa, esadecimale,
  prepara, apri, chiudi, alTerminale, scrivi, alMenu, allaPausa, comando, alLavoro,
  fermate, stato, allaFermata, tasto, muovi, finoA, lettura, locale, testaInMemoria, contatoreInMemoria,
  righeVere, scatoleVere, linkA, righe, ultima, aspetta, ascolta, sentiti,
};

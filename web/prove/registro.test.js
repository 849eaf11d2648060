// The record of a stop, read in node from a hand-made memory laid out as
// the built program says it lays out its call records. No browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { innesta } from '../innesta.js';
import registro from '../registro.js';
import { forme } from './forme.js';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const tabella = JSON.parse(fs.readFileSync(new URL('../passi.json', import.meta.url), 'utf8'));

let cornice = null;
before(async () => {
  ({ cornice } = await forme());
});

const dati = innesta(tabella, path.join(aQui, '..', '..', 'src'));
const fermata = (nome) => dati.fermate.findIndex((f) => f.nome === nome);
const id = (funzione) => dati.nomi.indexOf(funzione);

// A memory of 4 KiB: variables and records written where asked.
function memoria() {
  const buffer = new ArrayBuffer(4096);
  const vista = new DataView(buffer);
  const parola = (p, v) => vista.setInt32(p, v, true);
  function chiamata(p, { funzione, profondita, chiamante = 0, valori = 0, passo = -1, variabili = [] }) {
    for (const [campo, v] of Object.entries({ funzione: id(funzione), profondita, chiamante, valori, passo }))
      parola(p + cornice[campo], v);
    assert.ok(variabili.length <= cornice.posti);
    variabili.forEach((v, k) => parola(p + cornice.variabili + 4 * k, v));
    return p;
  }
  return { buffer, vista, parola, chiamata };
}

// main's variables, and a push stopped inside key 1: main, esegui,
// push_manuale and the leaf push, its values handed over as such.
const dove = { testa: 0x100, contatore: 0x104, scelta: 0x108, tasto: 0x10c, valore: 0x110, esito: 0x114,
  sceltaEsegui: 0x118, nodo: 0x200 };
function pushInCorso(passo = 'push-valore') {
  const m = memoria();
  m.parola(dove.testa, dove.nodo);
  m.parola(dove.contatore, 1);
  m.vista.setInt8(dove.scelta, 0x31);
  m.parola(dove.tasto, 49);
  m.parola(dove.valore, 42);
  m.parola(dove.esito, 0);
  m.vista.setInt8(dove.sceltaEsegui, -3);
  m.parola(dove.nodo, 5);
  m.parola(dove.nodo + 4, 0);
  const main = m.chiamata(0x400, { funzione: 'main', profondita: 0, passo: fermata('main-esegui'),
    variabili: [dove.testa, dove.contatore, dove.scelta, dove.tasto] });
  const esegui = m.chiamata(0x480, { funzione: 'esegui', profondita: 1, chiamante: main, passo: fermata('esegui-1'),
    variabili: [dove.sceltaEsegui, dove.testa, dove.contatore] });
  const manuale = m.chiamata(0x500, { funzione: 'push_manuale', profondita: 2, chiamante: esegui,
    passo: fermata('manuale-push'), variabili: [dove.testa, dove.contatore, dove.valore, dove.esito] });
  const push = m.chiamata(0x580, { funzione: 'push', profondita: 3, chiamante: manuale, valori: 1,
    passo: fermata(passo), variabili: [dove.testa, dove.contatore, 42, 0x210] });
  return { m, push, manuale, main };
}

const vars = (chiamata) => Object.fromEntries(chiamata.variabili.filter((v) => v.visibile)
  .map((v) => [v.nome, v.testo]));

test('the calls from main to a stopped push, each with its variables as memory holds them', () => {
  const { m, push } = pushInCorso();
  const { catena, nota } = registro.chiamate(m.buffer, cornice, dati, fermata('push-valore'), push);
  assert.equal(nota, null);
  assert.deepEqual(catena.map((c) => [c.funzione, c.profondita]),
    [['main', 0], ['esegui', 1], ['push_manuale', 2], ['push', 3]]);
  assert.deepEqual(catena.map((c) => dati.fermate[c.passo]?.nome),
    ['main-esegui', 'esegui-1', 'manuale-push', 'push-valore']);
  assert.deepEqual(vars(catena[0]), { testa: '0x00000200', contatore: '1', scelta: "'1'", tasto: '49' });
  assert.deepEqual(vars(catena[1]), { scelta: '(char) -3', testa: '0x00000200', contatore: '1' });
  assert.deepEqual(vars(catena[2]), { testa: '0x00000200', contatore: '1', valore: '42',
    esito: 'Lettura::valida' });
  assert.deepEqual(vars(catena[3]), { testa: '0x00000200', contatore: '1', valore: '42', nuovo: '0x00000210' });
  // A reference is main's own variable: its address, read through it.
  for (const c of catena.slice(1)) {
    const testa = c.variabili.find((v) => v.nome === 'testa');
    assert.deepEqual([testa.rif, testa.indirizzo, testa.valore], [true, dove.testa, dove.nodo], c.funzione);
  }
  // A leaf's own values are values, with no address.
  const valore = catena[3].variabili.find((v) => v.nome === 'valore');
  assert.deepEqual([valore.indirizzo, valore.valore], [null, 42]);
});

test('a variable is seen only where it is in scope', () => {
  const { m, push } = pushInCorso('push-new');
  const { catena } = registro.chiamate(m.buffer, cornice, dati, fermata('push-new'), push);
  const nuovo = catena[3].variabili.find((v) => v.nome === 'nuovo');
  assert.deepEqual([nuovo.visibile, nuovo.testo], [false, '']);
});

// A record that is not one ends the chain there, with a note, and never
// loops or reads outside the memory.
for (const caso of [
  { nome: 'a caller outside the memory', guasta: (m, r) => m.parola(r.manuale + cornice.chiamante, 0x7ffffff0) },
  { nome: 'a caller not aligned', guasta: (m, r) => m.parola(r.manuale + cornice.chiamante, 0x401) },
  { nome: 'a function that does not exist', guasta: (m, r) => m.parola(r.main + cornice.funzione, 99) },
  { nome: 'a caller at the wrong depth', guasta: (m, r) => m.parola(r.main + cornice.profondita, 5) },
  { nome: 'a record that calls itself', guasta: (m, r) => m.parola(r.manuale + cornice.chiamante, r.manuale) },
]) {
  test(`a broken chain, ${caso.nome}: a note, the calls read so far`, () => {
    const r = pushInCorso();
    caso.guasta(r.m, r);
    const { catena, nota } = registro.chiamate(r.m.buffer, cornice, dati, fermata('push-valore'), r.push);
    assert.equal(nota, 'Il record di una chiamata non si legge.');
    assert.ok(catena.length >= 1 && catena.length < 4, JSON.stringify(catena.map((c) => c.funzione)));
    assert.equal(catena[catena.length - 1].funzione, 'push');
  });
}

test('a sentence with the values of the stop in place', () => {
  const { m, push } = pushInCorso();
  const { catena } = registro.chiamate(m.buffer, cornice, dati, fermata('push-valore'), push);
  const r = { catena, lista: { testa: 0x200, contatore: 1, massimo: 5, nodi: [] } };
  assert.equal(registro.frase(r, 'valore {valore}, nuovo {nuovo}, MAX {MAX}, {ignoto}'),
    'valore 42, nuovo 0x00000210, MAX 5, {ignoto}');
});

// Records as the page keeps them: the list, the stopped call, the nodes
// its pointers hold.
const nodo = (indirizzo, valore, prossimo) => ({ indirizzo, valore, prossimo });
function record({ lista, catena = [], puntati = [] }) {
  return { catena, puntati, lista: { massimo: 5, ...lista } };
}

test('a push halfway and whole: the fields written, then testa, then contatore', () => {
  const vecchio = nodo(0x200, 5, 0);
  const prima = record({ lista: { testa: 0x200, contatore: 1, nodi: [vecchio] }, puntati: [nodo(0x210, 77, 99)] });
  const scritto = record({ lista: { testa: 0x200, contatore: 1, nodi: [vecchio] }, puntati: [nodo(0x210, 42, 0x200)] });
  let c = registro.confronta(prima, scritto);
  assert.deepEqual(c.campi, [{ indirizzo: 0x210, campo: 'valore' }, { indirizzo: 0x210, campo: 'prossimo' }]);
  assert.deepEqual([c.variabili, c.liberati, c.nuovi], [[], [], []]);
  const inLista = record({ lista: { testa: 0x210, contatore: 1, nodi: [nodo(0x210, 42, 0x200), vecchio] } });
  c = registro.confronta(scritto, inLista);
  assert.deepEqual(c.variabili, [{ funzione: 'main', nome: 'testa' }]);
  assert.deepEqual([c.campi, c.liberati], [[], []]);
  const contato = record({ lista: { testa: 0x210, contatore: 2, nodi: [nodo(0x210, 42, 0x200), vecchio] } });
  assert.deepEqual(registro.confronta(inLista, contato).variabili, [{ funzione: 'main', nome: 'contatore' }]);
});

// Which nodes went and which came is the allocator's word (`heap`, as
// allocazioni.js reads it), never what the two windows drew: a redraw's
// walk draws other nodes and frees none; a push into a long list pushes its
// eighth node out of the window and frees nothing; an address handed out
// again is a new node, not a node whose words changed.
const finestra = (da, a) => Array.from({ length: a - da }, (_, i) =>
  nodo(0x1000 - 16 * (da + i), da + i, da + i === 11 ? 0 : 0x1000 - 16 * (da + i + 1)));
const vuoto = { nuovi: [], liberati: [], riusati: [], altriNuovi: 0, altriLiberati: 0 };
for (const caso of [
  { nome: 'the redraw walks past the window',
    prima: { nodi: finestra(0, 8), altri: [] }, ora: { nodi: finestra(0, 8), altri: finestra(8, 10) },
    heap: vuoto, nuovi: [], liberati: [] },
  { nome: 'a push into a list of 12',
    prima: { nodi: finestra(1, 9) }, ora: { nodi: [nodo(0x2000, 50, 0x1000 - 16), ...finestra(1, 8)] },
    heap: { ...vuoto, nuovi: [0x2000] }, nuovi: [0x2000], liberati: [] },
  { nome: 'a pop',
    prima: { nodi: finestra(0, 8) }, ora: { nodi: finestra(1, 9) },
    heap: { ...vuoto, liberati: [nodo(0x1000, 0, 0x1000 - 16)] }, nuovi: [], liberati: [0x1000] },
  { nome: 'a push where a pop freed',
    prima: { nodi: finestra(1, 9), altri: [nodo(0x1000, 0, 0x1000 - 16)] },
    ora: { nodi: [nodo(0x1000, 77, 0x1000 - 16), ...finestra(1, 8)] },
    heap: { ...vuoto, nuovi: [0x1000], riusati: [0x1000] }, nuovi: [0x1000], liberati: [] },
]) {
  test(`what went and what came, from the allocator: ${caso.nome}`, () => {
    const lista = (l) => ({ testa: l.nodi[0].indirizzo, contatore: 12, fondo: nodo(0x1000 - 16 * 11, 11, 0),
      altri: [], ...l });
    const c = registro.confronta(record({ lista: lista(caso.prima) }),
      { ...record({ lista: lista(caso.ora) }), heap: caso.heap });
    assert.deepEqual(c.nuovi, caso.nuovi);
    assert.deepEqual(c.liberati.map((n) => n.indirizzo), caso.liberati);
    assert.deepEqual(c.campi, []);
  });
}

test('a call just begun has changed nothing; a variable of the same call has', () => {
  const a = { catena: [{ funzione: 'pop_molti', profondita: 2, indirizzo: 0x500, foglia: false,
    variabili: [{ nome: 'i', visibile: true, valore: 1 }] }], lista: null };
  const b = { catena: [{ ...a.catena[0], variabili: [{ nome: 'i', visibile: true, valore: 2 }] },
    { funzione: 'pop', profondita: 3, indirizzo: 0x580, foglia: true,
      variabili: [{ nome: 'cima', visibile: true, valore: 0x220 }] }], lista: null };
  assert.deepEqual(registro.confronta(a, b).variabili, [{ funzione: 'pop_molti', profondita: 2, nome: 'i' }]);
});

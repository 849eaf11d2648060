'use strict';
// The record of a stop, read in node from a hand-made memory laid out as
// the program lays out its call records: 32-bit words funzione, profondita,
// chiamante, valori, passo, variabili[8]. No browser.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { innesta } = require('../innesta');
const registro = require('../registro');
const tabella = require('../passi.json');

const dati = innesta(tabella, path.join(__dirname, '..', '..', 'src'));
const fermata = (nome) => dati.fermate.findIndex((f) => f.nome === nome);
const id = (funzione) => dati.nomi.indexOf(funzione);

// A memory of 4 KiB: variables and records written where asked.
function memoria() {
  const buffer = new ArrayBuffer(4096);
  const vista = new DataView(buffer);
  const parola = (p, v) => vista.setInt32(p, v, true);
  function cornice(p, { funzione, profondita, chiamante = 0, valori = 0, passo = -1, variabili = [] }) {
    for (const [k, v] of [id(funzione), profondita, chiamante, valori, passo].entries()) parola(p + 4 * k, v);
    variabili.forEach((v, k) => parola(p + 20 + 4 * k, v));
    return p;
  }
  return { buffer, vista, parola, cornice };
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
  const main = m.cornice(0x400, { funzione: 'main', profondita: 0, passo: fermata('main-esegui'),
    variabili: [dove.testa, dove.contatore, dove.scelta, dove.tasto] });
  const esegui = m.cornice(0x480, { funzione: 'esegui', profondita: 1, chiamante: main, passo: fermata('esegui-1'),
    variabili: [dove.sceltaEsegui, dove.testa, dove.contatore] });
  const manuale = m.cornice(0x500, { funzione: 'push_manuale', profondita: 2, chiamante: esegui,
    passo: fermata('manuale-push'), variabili: [dove.testa, dove.contatore, dove.valore, dove.esito] });
  const push = m.cornice(0x580, { funzione: 'push', profondita: 3, chiamante: manuale, valori: 1,
    passo: fermata(passo), variabili: [dove.testa, dove.contatore, 42, 0x210] });
  return { m, push, manuale, main };
}

const vars = (chiamata) => Object.fromEntries(chiamata.variabili.filter((v) => v.visibile)
  .map((v) => [v.nome, v.testo]));

test('the calls from main to a stopped push, each with its variables as memory holds them', () => {
  const { m, push } = pushInCorso();
  const { catena, nota } = registro.chiamate(m.buffer, dati, fermata('push-valore'), push);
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
  const { catena } = registro.chiamate(m.buffer, dati, fermata('push-new'), push);
  const nuovo = catena[3].variabili.find((v) => v.nome === 'nuovo');
  assert.deepEqual([nuovo.visibile, nuovo.testo], [false, '']);
});

// A record that is not one ends the chain there, with a note, and never
// loops or reads outside the memory.
for (const caso of [
  { nome: 'a caller outside the memory', guasta: (m, r) => m.parola(r.manuale + 8, 0x7ffffff0) },
  { nome: 'a caller not aligned', guasta: (m, r) => m.parola(r.manuale + 8, 0x401) },
  { nome: 'a function that does not exist', guasta: (m, r) => m.parola(r.main, 99) },
  { nome: 'a caller at the wrong depth', guasta: (m, r) => m.parola(r.main + 4, 5) },
  { nome: 'a record that calls itself', guasta: (m, r) => m.parola(r.manuale + 8, r.manuale) },
]) {
  test(`a broken chain, ${caso.nome}: a note, the calls read so far`, () => {
    const r = pushInCorso();
    caso.guasta(r.m, r);
    const { catena, nota } = registro.chiamate(r.m.buffer, dati, fermata('push-valore'), r.push);
    assert.equal(nota, 'Il record di una chiamata non si legge.');
    assert.ok(catena.length >= 1 && catena.length < 4, JSON.stringify(catena.map((c) => c.funzione)));
    assert.equal(catena[catena.length - 1].funzione, 'push');
  });
}

test('a sentence with the values of the stop in place', () => {
  const { m, push } = pushInCorso();
  const { catena } = registro.chiamate(m.buffer, dati, fermata('push-valore'), push);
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
const chiamataPop = (cima) => ({ funzione: 'pop', profondita: 3, indirizzo: 0x580, foglia: true,
  variabili: [{ nome: 'cima', visibile: cima !== null, valore: cima }] });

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

// Key 4 of 3 as the records go: each delete frees the node it frees, not
// the first freed of the command; the stop before delete frees nothing.
test('key 4 of 3: each step frees only the node just deleted', () => {
  const n = [nodo(0x220, 4, 0x210), nodo(0x210, 9, 0x200), nodo(0x200, 5, 0)];
  let prima = null;
  for (let k = 0; k < 3; ++k) {
    const sotto = n.slice(k + 1);
    const tolto = record({ lista: { testa: n[k].prossimo, contatore: 2 - k, nodi: sotto },
      catena: [chiamataPop(n[k].indirizzo)], puntati: [n[k]] });
    const primaDelete = record({ lista: { testa: n[k].indirizzo, contatore: 3 - k, nodi: n.slice(k) },
      catena: [chiamataPop(n[k].indirizzo)] });
    if (prima) assert.deepEqual(registro.confronta(prima, primaDelete).liberati, [], `pop ${k + 1}: before`);
    assert.deepEqual(registro.confronta(primaDelete, tolto).liberati, [], `pop ${k + 1}: out of the list, not freed`);
    const dopo = record({ lista: { testa: n[k].prossimo, contatore: 2 - k, nodi: sotto } });
    const c = registro.confronta(tolto, dopo);
    assert.deepEqual(c.liberati.map((x) => x.indirizzo), [n[k].indirizzo], `pop ${k + 1}: after delete`);
    assert.equal(c.altriLiberati, 0);
    prima = dopo;
  }
});

test('over a whole pop, or a long pop of a list drawn in part: what went, and how many more', () => {
  const n = [nodo(0x220, 4, 0x210), nodo(0x210, 9, 0x200), nodo(0x200, 5, 0)];
  const prima = record({ lista: { testa: 0x220, contatore: 3, nodi: n } });
  const c = registro.confronta(prima, record({ lista: { testa: 0x210, contatore: 2, nodi: n.slice(1) } }));
  assert.deepEqual(c.liberati.map((x) => x.indirizzo), [0x220]);
  // Drawn: two nodes of ten; all gone.
  const lunga = record({ lista: { testa: 0x220, contatore: 10, nodi: n.slice(0, 2) } });
  const vuota = registro.confronta(lunga, record({ lista: { testa: 0, contatore: 0, nodi: [] } }));
  assert.deepEqual([vuota.liberati.length, vuota.altriLiberati], [2, 8]);
});

test('a call just begun has changed nothing; a variable of the same call has', () => {
  const a = { catena: [{ funzione: 'pop_molti', profondita: 2, indirizzo: 0x500, foglia: false,
    variabili: [{ nome: 'i', visibile: true, valore: 1 }] }], lista: null };
  const b = { catena: [{ ...a.catena[0], variabili: [{ nome: 'i', visibile: true, valore: 2 }] },
    { funzione: 'pop', profondita: 3, indirizzo: 0x580, foglia: true,
      variabili: [{ nome: 'cima', visibile: true, valore: 0x220 }] }], lista: null };
  assert.deepEqual(registro.confronta(a, b).variabili, [{ funzione: 'pop_molti', profondita: 2, nome: 'i' }]);
});

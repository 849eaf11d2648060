// The allocator's record read in node, from a hand-made memory laid out as
// the built program says it lays it out: what `new` and `delete` did
// between two readings. No browser.
import assert from 'node:assert/strict';
import { test, before } from 'node:test';

import allocazioni from '../allocazioni.js';
import { forme } from './forme.js';

let forma = null;
before(async () => {
  ({ allocazioni: forma } = await forme());
});

// A memory holding the record where the program has it, and the program's
// two moves on it: an allocation of `dimensione` bytes, a release of a
// node holding `valore` and `prossimo`.
function heap() {
  const buffer = new ArrayBuffer(forma.registro + forma.eventi + forma.posti * forma.dimensioneEvento);
  const vista = new DataView(buffer);
  const contatore = (campo) => forma.registro + forma[campo];
  function evento(campo) {
    const n = vista.getUint32(contatore('allocati'), true) + vista.getUint32(contatore('liberati'), true);
    vista.setUint32(contatore(campo), vista.getUint32(contatore(campo), true) + 1, true);
    return forma.registro + forma.eventi + (n % forma.posti) * forma.dimensioneEvento;
  }
  const fermata = () => vista.getInt32(contatore('fermata'), true);
  return {
    buffer,
    nuovo(indirizzo, dimensione = forma.nodo.dimensione) {
      const e = evento('allocati');
      vista.setUint32(e + forma.evento.indirizzo, indirizzo, true);
      vista.setInt32(e + forma.evento.fermata, fermata(), true);
      vista.setInt32(e + forma.evento.dimensione, dimensione, true);
    },
    libera(indirizzo, valore, prossimo) {
      const e = evento('liberati');
      vista.setUint32(e + forma.evento.indirizzo, indirizzo, true);
      vista.setInt32(e + forma.evento.fermata, fermata(), true);
      vista.setInt32(e + forma.evento.dimensione, -1, true);
      vista.setInt32(e + forma.evento.contenuto + forma.nodo.valore, valore, true);
      vista.setUint32(e + forma.evento.contenuto + forma.nodo.prossimo, prossimo, true);
    },
    lettura: () => allocazioni.conta(buffer, forma),
    cambi: (prima) => allocazioni.cambi(buffer, forma, prima),
  };
}

const sintesi = (c) => ({ nuovi: c.nuovi, riusati: c.riusati, liberati: c.liberati.map((n) => [n.indirizzo,
  n.valore, n.prossimo]), altriNuovi: c.altriNuovi, altriLiberati: c.altriLiberati, completo: c.completo });
const nulla = { nuovi: [], riusati: [], liberati: [], altriNuovi: 0, altriLiberati: 0, completo: true };

// Each case: what ran before the first reading, then between the two.
for (const caso of [
  { nome: 'nothing ran', prima: [], tra: [], atteso: nulla },
  { nome: 'a push', prima: [], tra: [['nuovo', 0x100]], atteso: { ...nulla, nuovi: [0x100] } },
  { nome: 'a pop: the node as delete found it', prima: [['nuovo', 0x100]], tra: [['libera', 0x100, 42, 0]],
    atteso: { ...nulla, liberati: [[0x100, 42, 0]] } },
  { nome: 'a pop, then a push that takes its address: one box, the new node',
    prima: [['nuovo', 0x100], ['nuovo', 0x110]], tra: [['libera', 0x110, 42, 0x100], ['nuovo', 0x110]],
    atteso: { ...nulla, nuovi: [0x110], riusati: [0x110] } },
  { nome: 'a push where an earlier pop freed', prima: [['nuovo', 0x100], ['libera', 0x100, 7, 0]],
    tra: [['nuovo', 0x100]], atteso: { ...nulla, nuovi: [0x100], riusati: [0x100] } },
  { nome: 'a node that came and went unseen', prima: [], tra: [['nuovo', 0x100], ['libera', 0x100, 1, 0]],
    atteso: nulla },
  { nome: 'a block that is no node', prima: [], tra: [['nuovo', 0x300, 64]], atteso: nulla },
  { nome: 'key 4 of 2: both, in the order delete took them',
    prima: [['nuovo', 0x100], ['nuovo', 0x110]], tra: [['libera', 0x110, 5, 0x100], ['libera', 0x100, 6, 0]],
    atteso: { ...nulla, liberati: [[0x110, 5, 0x100], [0x100, 6, 0]] } },
]) {
  test(`the allocator's record: ${caso.nome}`, () => {
    const h = heap();
    const fai = ([mossa, ...argomenti]) => h[mossa](...argomenti);
    caso.prima.forEach(fai);
    const prima = h.lettura();
    caso.tra.forEach(fai);
    assert.deepEqual(sintesi(h.cambi(prima)), caso.atteso);
  });
}

// More events than the record holds: the oldest are lost, the counts stay
// whole, and what it no longer names is left unsaid, never guessed.
test('a push of more values than the record holds: the last ones named, the rest counted', () => {
  const h = heap();
  const prima = h.lettura();
  const quanti = forma.posti + 100;
  for (let i = 0; i < quanti; ++i) h.nuovo(0x10000 + 16 * i);
  const c = h.cambi(prima);
  assert.equal(c.completo, false);
  assert.equal(c.nuovi.length, forma.posti);
  assert.equal(c.altriNuovi, 100);
  assert.equal(c.nuovi[c.nuovi.length - 1], 0x10000 + 16 * (quanti - 1));
  assert.ok(!c.nuovi.includes(0x10000));
});

test('each event carries the number of the reading before it', () => {
  const h = heap();
  allocazioni.segna(h.buffer, forma, 7);
  h.nuovo(0x100);
  allocazioni.segna(h.buffer, forma, 8);
  const prima = h.lettura();
  h.libera(0x100, 3, 0);
  const vista = new DataView(h.buffer);
  const fermata = (k) => vista.getInt32(forma.registro + forma.eventi + k * forma.dimensioneEvento +
    forma.evento.fermata, true);
  assert.deepEqual([fermata(0), fermata(1)], [7, 8]);
  assert.deepEqual(h.cambi(prima).liberati.map((n) => n.indirizzo), [0x100]);
});

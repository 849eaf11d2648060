// The panel's reader of the list, in node on a hand-made memory laid out as
// the built program lays out its node: the window it draws, the nodes a
// stop's pointers hold wherever they are, and a list it cannot trust.
import assert from 'node:assert/strict';
import { test, before } from 'node:test';

import nuovaLetturaLista from '../lista.js';
import { forme } from './forme.js';

let nodo = null;
before(async () => {
  ({ nodo } = await forme());
});

const dove = { testa: 0x10, contatore: 0x14, massimo: 0x18 };
const primo = 0x1000;

// A list of `quanti` nodes, the top one at `primo` and each below it one
// node's room further on; `valore` is the node's place from the top.
function memoria(quanti, { contatore = quanti, guasta } = {}) {
  const buffer = new ArrayBuffer(primo + (quanti + 1) * 16);
  const vista = new DataView(buffer);
  const indirizzo = (i) => primo + 16 * i;
  vista.setUint32(dove.testa, quanti ? primo : 0, true);
  vista.setInt32(dove.contatore, contatore, true);
  vista.setInt32(dove.massimo, 1000, true);
  for (let i = 0; i < quanti; ++i) {
    vista.setInt32(indirizzo(i) + nodo.valore, i, true);
    vista.setUint32(indirizzo(i) + nodo.prossimo, i + 1 < quanti ? indirizzo(i + 1) : 0, true);
  }
  if (guasta) guasta(vista, indirizzo);
  const consegna = { ...dove, ...nodo, memoria: () => buffer };
  return { consegna, indirizzo };
}

const valori = (nodi) => nodi.map((n) => n.valore);

for (const caso of [
  { nome: 'a list of 10, drawn whole', quanti: 10, nodi: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], fondo: null, altri: [] },
  { nome: 'a list of 12: eight, and the bottom', quanti: 12, nodi: [0, 1, 2, 3, 4, 5, 6, 7], fondo: 11, altri: [] },
  { nome: 'cursore on the 9th of 12: it and the 10th, in their places', quanti: 12, puntati: [8],
    nodi: [0, 1, 2, 3, 4, 5, 6, 7], fondo: 11, altri: [[8, 8], [9, 9]] },
  { nome: 'cursore on the 8th of 12: the 9th after it', quanti: 12, puntati: [7],
    nodi: [0, 1, 2, 3, 4, 5, 6, 7], fondo: 11, altri: [[8, 8]] },
  { nome: 'cursore on the one above the bottom of 200', quanti: 200, puntati: [198],
    nodi: [0, 1, 2, 3, 4, 5, 6, 7], fondo: 199, altri: [[198, 198]] },
  { nome: 'cursore on the bottom: nothing more', quanti: 200, puntati: [199],
    nodi: [0, 1, 2, 3, 4, 5, 6, 7], fondo: 199, altri: [] },
]) {
  test(`the list read: ${caso.nome}`, () => {
    const { consegna, indirizzo } = memoria(caso.quanti);
    const fermata = caso.puntati ? { scarto: 0, indirizzi: caso.puntati.map(indirizzo) } : null;
    const stato = nuovaLetturaLista().leggi(consegna, fermata);
    assert.deepEqual(stato.note, []);
    assert.equal(stato.totale, caso.quanti);
    assert.deepEqual(valori(stato.nodi), caso.nodi);
    assert.equal(stato.fondo ? stato.fondo.valore : null, caso.fondo);
    assert.deepEqual((stato.altri || []).map((n) => [n.valore, n.indice]), caso.altri);
  });
}

// A node a pointer holds that the list does not link (push's nuovo before
// testa moves to it) is drawn apart by the panel, not placed in the list.
test('a pointer to a node out of the list places nothing', () => {
  const { consegna, indirizzo } = memoria(12);
  const stato = nuovaLetturaLista().leggi(consegna, { scarto: 0, indirizzi: [indirizzo(12)] });
  assert.deepEqual(stato.altri, []);
});

for (const caso of [
  { nome: 'a cycle', guasta: (v, ind) => v.setUint32(ind(4) + nodo.prossimo, ind(2), true),
    nota: /un ciclo/ },
  { nome: 'a pointer out of the memory', guasta: (v, ind) => v.setUint32(ind(3) + nodo.prossimo, 0x7ffffff0, true),
    nota: /fuori dalla memoria/ },
  { nome: 'more nodes than contatore counts', contatore: 5, nota: /pi\u00f9 nodi di quanti ne conta contatore/ },
]) {
  test(`a list that cannot be trusted, ${caso.nome}: a note, the walk stops`, () => {
    const { consegna } = memoria(12, caso);
    const stato = nuovaLetturaLista().leggi(consegna);
    assert.equal(stato.rotto, true);
    assert.match(stato.note.join(' '), caso.nota);
  });
}

// The lesson knows what it shows, at any length of list and whenever it is
// switched on: which node is new and which went back to the heap comes from
// the allocator, every question's answer is on the screen, and the first
// stop after the switch has the whole chain of calls and lights nothing
// that changed while the lesson was off. In headless chromium, as a
// learner drives it.
import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import * as a from './allievo.js';
import { apriChromium } from './chromium.js';

const { esadecimale, lettura, muovi, tasto, locale, righeDi, scrivi, stato, fermate } = a;

let browser;

before(async () => {
  browser = await apriChromium({ viewport: { width: 1280, height: 900 } });
  await a.prepara(browser);
});

after(async () => {
  await browser?.close();
});

// The calls in progress as the lesson lists them, with their lines.
const chiamate = (pagina) => pagina.evaluate(() => [...document.querySelectorAll('#lezione-chiamate li')]
  .map((li) => li.textContent));
// The line of `testo` in the function that begins with `funzione`.
function rigaDi(file, funzione, testo) {
  const righe = righeDi(file);
  const inizio = righe.findIndex((r) => r.startsWith(funzione));
  return righe.findIndex((r, i) => i > inizio && r.includes(testo)) + 1;
}
const main = () => `main, riga ${rigaDi('Velmirto.cpp', 'int main()', 'if (!esegui(scelta, testa, contatore))')}`;

// What a stop may mark: a node drawn freed only once a delete has run in
// this command (`liberati`, the addresses pop's cima held at its delete),
// and lit as just allocated only at the stop after `new`.
function nienteInventato(l, dove, { liberati = [], appenaAllocato = null, dopoUnSalto = false } = {}) {
  for (const n of l.nodi.filter((x) => x.liberato))
    assert.ok(liberati.includes(n.indirizzo), `${dove}: ${n.indirizzo} drawn freed`);
  // After a jump over turns, each node they allocated is new.
  const allocati = l.cambiati.filter((c) => c.cosa === 'allocato').map((c) => c.nodo);
  if (!dopoUnSalto) assert.deepEqual(allocati, appenaAllocato ? [appenaAllocato] : [], `${dove}: lit as allocated`);
  // No address is drawn twice, nor freed while the list links it.
  const tutti = l.nodi.map((x) => x.indirizzo);
  assert.equal(new Set(tutti).size, tutti.length, `${dove}: an address drawn twice`);
  const inLista = l.nodi.filter((x) => !x.liberato && !x.fuori).map((x) => x.indirizzo);
  for (const n of l.nodi.filter((x) => x.liberato))
    assert.ok(!inLista.includes(n.indirizzo), `${dove}: ${n.indirizzo} in the list and freed`);
}

const domandaAperta = (pagina) => pagina.evaluate(() => {
  const salta = document.getElementById('domanda-salta');
  return !salta.hidden && salta.closest('[hidden]') === null;
});
const esito = (pagina) => pagina.evaluate(() => document.getElementById('domanda-esito').dataset.giusta ?? null);

// "Dove punterà cursore?" answered with the node memory says comes next:
// its box, or NULL.
async function rispondiCursore(pagina, l, dove) {
  const qui = () => l.nodi.find((n) => !n.liberato && n.indirizzo === l.variabili.cursore.valore);
  const giusta = l.fermata === 'visualizza-cursore' ? esadecimale(a.testaInMemoria(l))
    : esadecimale(qui().memoria[1]);
  if (giusta === 'NULL') await pagina.click('#domanda-scelte button[data-risposta="NULL"]');
  else {
    const box = `#memoria .memoria-nodo[data-risposta="${giusta}"]`;
    assert.ok(await pagina.$(box), `${dove}: the answer ${giusta} has no box`);
    await pagina.click(box);
  }
}

// The redraw of a list of `quanti` stepped, with questions: every turn of
// visualizza's walk up to `turni`, then on to the last turn and through it.
// Each cursore question is answered right and judged so; no stop draws a
// node freed or new.
for (const caso of [{ quanti: 12, turni: 12 }, { quanti: 200, turni: 10 }]) {
  test(`the redraw's walk of ${caso.quanti}: cursore's box always drawn, nothing freed or new`, async () => {
    const pagina = await a.alLavoro(browser, { capacita: 1000, prima: [['2', caso.quanti]], domande: true,
      stampa: true });
    let l = await tasto(pagina, 'x');
    let saltato = false;
    let risposte = 0;
    while (l.stato === 'fermo' && l.fermata !== 'main-tasto') {
      nienteInventato(l, `${l.fermata} (${l.dove})`);
      const turno = Number((l.dove.match(/giro (\d+) di/) || [])[1] || 0);
      if (turno > caso.turni && !saltato && l.fermata === 'visualizza-giro') {
        saltato = true;
        l = await muovi(pagina, '#passo-giri');
        assert.match(l.dove, new RegExp(`giro ${caso.quanti} di ${caso.quanti}`));
        continue;
      }
      if (await domandaAperta(pagina)) {
        if (!(await pagina.textContent('#domanda-testo')).includes('cursore')) {
          await pagina.click('#domanda-salta');
          l = await muovi(pagina);
          continue;
        }
        await rispondiCursore(pagina, l, `${l.fermata} (${l.dove})`);
        l = await muovi(pagina);
        assert.equal(await esito(pagina), 'si', `${l.fermata} (${l.dove}): the answer judged`);
        ++risposte;
        continue;
      }
      if (l.fermata === 'visualizza-prossimo' && turno > 8) {
        // Past the drawn window: cursore's node and the next, with their places.
        const box = locale(l, 'cursore');
        assert.equal(box.fuori, false, 'cursore\'s node drawn in the list');
      }
      l = await muovi(pagina);
    }
    assert.equal(risposte, 1 + Math.min(caso.turni, caso.quanti) + (caso.turni < caso.quanti ? 1 : 0));
    await a.chiudi(pagina);
  });
}

// Key 2 of 12 or 200 values, its first three pushes stepped over, then on
// to its last turn, and a pop of that list: a node is new only at the stop after
// its new, and freed only once its delete has run, however the window of
// drawn nodes moves.
for (const quanti of [12, 200]) {
  test(`key 2 of ${quanti} to its last turn, and a pop: only what the allocator did`, async () => {
    const pagina = await a.alLavoro(browser, { capacita: 1000 });
    await tasto(pagina, '2', quanti);
    let { l } = await a.finoA(pagina, 'casuali-giro');
    for (let k = 2; k <= 4; ++k) {
      l = await muovi(pagina, '#passo-sopra');
      assert.match(l.dove, new RegExp(`giro ${k} di ${quanti}`));
      nienteInventato(l, l.dove, { dopoUnSalto: true });
    }
    l = await muovi(pagina, '#passo-giri');
    assert.match(l.dove, new RegExp(`giro ${quanti} di ${quanti}`));
    let prima = null;
    while (l.stato === 'fermo') {
      const allocato = prima?.fermata === 'push-new' ? l.variabili.nuovo.valore : null;
      nienteInventato(l, l.fermata, { appenaAllocato: allocato, dopoUnSalto: prima === null });
      prima = l;
      l = await muovi(pagina);
    }
    assert.equal(l.stato, 'attende');
    await tasto(pagina, 'x');
    await muovi(pagina, '#passo-continua');
    await a.alMenu(pagina);
    l = await tasto(pagina, '3');
    const cima = esadecimale(a.testaInMemoria(l));
    let liberato = false;
    let visto = false;
    while (l.stato === 'fermo') {
      nienteInventato(l, l.fermata, { liberati: liberato ? [cima] : [] });
      liberato = liberato || l.fermata === 'pop-libera';
      prima = l;
      l = await muovi(pagina);
      if (prima.fermata === 'pop-libera' && l.stato === 'fermo') {
        visto = true;
        const liberati = l.nodi.filter((n) => n.liberato);
        assert.deepEqual(liberati.map((n) => n.indirizzo), [cima], 'the node delete took, once');
        assert.ok(l.cambiati.some((c) => c.cosa === 'liberato' && c.nodo === cima));
      }
    }
    assert.ok(visto, 'the pop was stepped past its delete');
    await a.chiudi(pagina);
  });
}

// A pop run whole, then a push stepped: the first stop shows the node the
// pop freed; the push takes its address back, and from then on that address
// is one box, the new node.
test('a push where a pop freed: one box, the new node', async () => {
  const pagina = await a.alLavoro(browser, { capacita: 5, prima: [['1', 42], ['1', 43]] });
  let l = await tasto(pagina, '3');
  const tolto = esadecimale(a.testaInMemoria(l));
  await muovi(pagina, '#passo-continua');
  await a.allaPausa(pagina);
  await scrivi(pagina, 'x');
  await a.alMenu(pagina);
  l = await tasto(pagina, '1', 45);
  nienteInventato(l, l.fermata, { liberati: [tolto] });
  ({ l } = await a.finoA(pagina, 'push-valore'));
  assert.equal(l.variabili.nuovo.valore, tolto, 'the allocator gives the freed address back');
  nienteInventato(l, l.fermata, { appenaAllocato: tolto });
  while (l.stato === 'fermo') {
    nienteInventato(l, l.fermata, { dopoUnSalto: true });
    assert.ok(!l.nodi.some((n) => n.liberato && n.indirizzo === tolto), `${l.fermata}: ${tolto} drawn freed`);
    l = await muovi(pagina);
  }
  await a.chiudi(pagina);
});

// Switched on at a prompt after pushes made with the lesson off: the first
// stop has every caller with its own line, lights nothing, and Indietro
// does not reach back to before the switch.
test('the lesson switched on at a prompt: the whole chain, nothing lit, no way back across', async () => {
  const pagina = await a.alLavoro(browser, { capacita: 30, prima: [['1', 5]] });
  // A command stepped whole, then the lesson off for two pushes.
  await tasto(pagina, '3');
  await muovi(pagina, '#passo-continua');
  await a.allaPausa(pagina);
  await scrivi(pagina, 'x');
  await a.alMenu(pagina);
  await pagina.uncheck('#lezione-attiva');
  await a.comando(pagina, '1', 7);
  await a.comando(pagina, '1', 8);
  await scrivi(pagina, '1');
  await a.aspetta(pagina, (r) => a.ultima(r) === 'inserisci un valore :', 'the prompt');
  const n = await fermate(pagina);
  await pagina.check('#lezione-attiva');
  await scrivi(pagina, '42\r');
  const l = await a.allaFermata(pagina, n + 1);
  assert.equal(l.fermata, 'manuale-finito');
  assert.deepEqual(await chiamate(pagina), [
    main(),
    `esegui, riga ${rigaDi('Velmirto.cpp', 'bool esegui', 'return push_manuale(testa, contatore);')}`,
    `push_manuale, riga ${rigaDi('Velmirto.cpp', 'bool push_manuale', 'if (esito == Lettura::finita)')}`,
  ]);
  assert.deepEqual(l.cambiati, []);
  assert.equal(await pagina.isDisabled('#passo-indietro'), true);
  const dopo = await muovi(pagina);
  assert.equal(dopo.fermata, 'manuale-valido');
  await pagina.click('#passo-indietro');
  assert.equal(await pagina.isDisabled('#passo-indietro'), true, 'the first stop after the switch is the first');
  assert.equal(a.contatoreInMemoria(await lettura(pagina)), 2);
  await a.chiudi(pagina);
});

// Switched on while key 2 runs: the loop stops where it is, inside the
// calls that led there, each with its line.
test('the lesson switched on in the middle of key 2: the whole chain, nothing lit', async () => {
  const pagina = await a.alLavoro(browser, { capacita: 10000000 });
  await pagina.uncheck('#lezione-attiva');
  await scrivi(pagina, '2');
  await a.aspetta(pagina, (r) => a.ultima(r).startsWith('quantit'), 'the prompt');
  await scrivi(pagina, '10000000');
  // The switch clicked as soon as the running program gives the page its
  // thread: the click's task is queued with the Enter that starts the
  // loop, before the loop's first breath queues its own.
  await pagina.evaluate(() => {
    const campo = document.querySelector('.xterm-helper-textarea');
    campo.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', keyCode: 13, bubbles: true }));
    setTimeout(() => document.getElementById('lezione-attiva').click());
  });
  const l = await a.allaFermata(pagina, 1, 60000);
  assert.equal(await stato(pagina), 'fermo');
  const catena = await chiamate(pagina);
  assert.deepEqual(catena.slice(0, 3), [
    main(),
    `esegui, riga ${rigaDi('Velmirto.cpp', 'bool esegui', 'return push_casuale(testa, contatore);')}`,
    `push_casuale, riga ${rigaDi('Velmirto.cpp', 'bool push_casuale', 'inserisci_casuali(testa, contatore')}`,
  ]);
  assert.match(catena[3], /^inserisci_casuali, riga \d+$/);
  assert.deepEqual(l.cambiati, []);
  nienteInventato(l, l.fermata);
  await muovi(pagina, '#passo-continua');
  await a.chiudi(pagina);
});

// "Domande" in headless chromium: before a step the learner predicts, and
// the program's own memory after the step says whether the prediction was
// right. Driven as a learner drives the page, with the pointer and without.
import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import * as a from './allievo.js';
import { apriChromium, lanciaChromium } from './chromium.js';

const { esadecimale, righe, lettura, muovi, tasto, locale, testaInMemoria } = a;

let browser;

before(async () => {
  browser = await apriChromium({ viewport: { width: 1280, height: 900 } });
  await a.prepara(browser);
});

after(async () => {
  await browser?.close();
});

const alLavoro = (opzioni) => a.alLavoro(browser, { domande: true, ...opzioni });

// The question box as shown.
const domanda = (pagina) => pagina.evaluate(() => {
  const visibile = (id) => {
    const e = document.getElementById(id);
    return Boolean(e && !e.hidden && e.closest('[hidden]') === null);
  };
  const esito = document.getElementById('domanda-esito');
  return {
    aperta: visibile('domanda-salta'),
    testo: visibile('domanda-testo') ? document.getElementById('domanda-testo').textContent : null,
    scelte: [...document.querySelectorAll('#domanda-scelte button')].map((b) => b.dataset.risposta),
    scatole: [...document.querySelectorAll('#memoria .memoria-nodo[data-risposta]')]
      .map((b) => [b.dataset.risposta, Number(b.dataset.valore)]),
    numero: visibile('domanda-modulo'),
    data: visibile('domanda-data') ? document.getElementById('domanda-data').textContent : null,
    esito: visibile('domanda-esito') ? { giusta: esito.dataset.giusta ?? null, testo: esito.textContent } : null,
    giuste: [...document.querySelectorAll('#memoria [data-giusta]')].map((e) =>
      e.dataset.indirizzo || e.dataset.variabile || e.querySelector('.memoria-nome')?.textContent),
    punteggio: visibile('punteggio') ? document.getElementById('punteggio').textContent : null,
    fuoco: document.activeElement.id || document.activeElement.dataset.risposta || document.activeElement.className,
  };
});

// Avanti to the stop `nome`, the questions met before it skipped.
async function finoA(pagina, nome, massimo = 60) {
  let l = await lettura(pagina);
  for (let k = 0; l.fermata !== nome; ++k) {
    assert.ok(k < massimo && l.stato === 'fermo', `looking for ${nome}, at ${l.fermata} (${l.stato})`);
    if ((await domanda(pagina)).aperta) await pagina.click('#domanda-salta');
    l = await muovi(pagina);
  }
  return l;
}

async function rispondiNumero(pagina, numero) {
  await pagina.fill('#domanda-numero', String(numero));
  await pagina.press('#domanda-numero', 'Enter');
}

const scatola = (p) => `#memoria .memoria-nodo[data-risposta="${p}"]`;

test('a push predicted: a pointer right, a pointer wrong, the count right, a skip', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 7);
  let l = await finoA(pagina, 'manuale-piena');
  let d = await domanda(pagina);
  assert.equal(d.testo, 'La lista \u00e8 piena?');
  await pagina.click('#domanda-salta');
  l = await muovi(pagina);
  d = await domanda(pagina);
  assert.equal(d.esito.giusta, null, 'a skip is neither right nor wrong');
  assert.equal(d.punteggio, null, 'a skip does not count');

  l = await finoA(pagina, 'push-prossimo');
  const vecchia = esadecimale(testaInMemoria(l));
  d = await domanda(pagina);
  assert.equal(d.testo, 'Dove punter\u00e0 nuovo->prossimo?');
  assert.ok(d.scatole.some(([p, v]) => p === vecchia && v === 5), JSON.stringify(d.scatole));
  assert.ok(d.scelte.includes('NULL'));
  // Avanti waits for an answer or a skip.
  for (const b of ['#passo-avanti', '#passo-sopra', '#passo-continua'])
    assert.equal(await pagina.isDisabled(b), true, b);
  await pagina.click('#passo-avanti', { force: true });
  await pagina.focus('#passo-avanti');
  await pagina.keyboard.press('ArrowRight');
  assert.equal(await a.fermate(pagina), l.fermate, 'the step did not run');
  assert.equal(await a.stato(pagina), 'fermo');
  await pagina.click(scatola(vecchia));
  d = await domanda(pagina);
  assert.match(d.data, new RegExp(`La tua risposta: ${vecchia}`));
  assert.equal(await pagina.isDisabled('#passo-avanti'), false);

  l = await muovi(pagina);
  assert.equal(l.fermata, 'push-testa');
  const nuovo = locale(l, 'nuovo').indirizzo;
  d = await domanda(pagina);
  assert.equal(d.esito.giusta, 'si', d.esito.testo);
  assert.deepEqual(d.giuste, [], 'no node marked right while the next question on a node is open');
  assert.equal(d.punteggio, '1 giusta su 1');
  assert.equal(d.testo, 'Dove punter\u00e0 testa?');
  await pagina.click(scatola(vecchia));
  assert.deepEqual((await domanda(pagina)).giuste, [vecchia], 'once answered, the earlier answer marked');

  l = await muovi(pagina);
  assert.equal(l.fermata, 'push-conta');
  d = await domanda(pagina);
  assert.equal(d.esito.giusta, 'no', d.esito.testo);
  assert.ok(d.esito.testo.includes(nuovo), d.esito.testo);
  assert.deepEqual(d.giuste, [nuovo], 'the right answer marked in the panel');
  assert.equal(d.punteggio, '1 giusta su 2');
  assert.equal(d.testo, 'Quanto varr\u00e0 contatore?');
  assert.equal(d.numero, true);
  await rispondiNumero(pagina, 2);

  l = await muovi(pagina);
  assert.equal(l.fermata, 'manuale-scrivi');
  d = await domanda(pagina);
  assert.equal(d.esito.giusta, 'si', d.esito.testo);
  assert.ok(d.giuste.includes('contatore'), JSON.stringify(d.giuste));
  assert.equal(d.punteggio, '2 giuste su 3');
  // Back at an earlier stop, the answer given there.
  await pagina.click('#passo-indietro');
  await pagina.click('#passo-indietro');
  assert.equal((await lettura(pagina)).fermata, 'push-testa');
  d = await domanda(pagina);
  assert.match(d.data, new RegExp(`La tua risposta: ${vecchia}`));
  assert.equal(d.aperta, false);
  await a.chiudi(pagina);
});

// The value pop writes, and the node delete gives back, predicted right
// and wrong.
for (const caso of [
  { nome: 'right', valore: 9, nodo: 'cima', giusta: 'si', punteggio: '2 giuste su 2' },
  { nome: 'wrong', valore: 5, nodo: 'sotto', giusta: 'no', punteggio: '0 giuste su 2' },
]) {
  test(`the value pop writes and the node it frees, predicted ${caso.nome}`, async () => {
    const pagina = await alLavoro({ prima: [['1', 5], ['1', 9]] });
    await tasto(pagina, '3');
    let l = await finoA(pagina, 'pop-scrivi');
    const cima = locale(l, 'cima');
    let d = await domanda(pagina);
    assert.equal(d.testo, 'Quale valore scriver\u00e0 pop?');
    // The outcome of the question on cima, still shown, does not answer this one.
    assert.ok(d.esito.testo.startsWith('Domanda saltata: cima ora vale ' + cima.indirizzo), d.esito.testo);
    assert.ok(!d.esito.testo.includes('valore'), d.esito.testo);
    assert.equal(d.numero, true);
    await rispondiNumero(pagina, caso.valore);
    l = await muovi(pagina);
    d = await domanda(pagina);
    assert.equal(d.esito.giusta, caso.giusta, d.esito.testo);
    assert.ok(d.esito.testo.includes('elemento eliminato : 9'), d.esito.testo);
    assert.ok((await righe(pagina)).includes('scelta : elemento eliminato : 9'));

    l = await finoA(pagina, 'pop-libera');
    d = await domanda(pagina);
    assert.equal(d.testo, 'Quale nodo tornerà all\u2019heap?');
    const scelta = caso.nodo === 'cima' ? cima.indirizzo : cima.prossimo;
    assert.ok(d.scatole.some(([p]) => p === scelta), JSON.stringify(d.scatole));
    await pagina.click(scatola(scelta));
    l = await muovi(pagina);
    d = await domanda(pagina);
    assert.equal(d.esito.giusta, caso.giusta, d.esito.testo);
    assert.deepEqual(d.giuste, [cima.indirizzo], 'the freed node marked');
    assert.equal(d.punteggio, caso.punteggio);
    await a.chiudi(pagina);
  });
}

// A branch predicted: the answer is where the program went next, and the
// outcome says it plainly, right or wrong.
const troppiDaTogliere = 'Si chiede di togliere pi\u00f9 nodi di quanti ce ne sono?';
const troppiDaMettere = 'Con i nuovi valori la lista supererebbe MAX?';
for (const caso of [
  { nome: '3 on an empty list', prima: [], tasto: '3', passo: 'uno-vuota', testo: 'La lista \u00e8 vuota?',
    risposta: 'si', giusta: 'si', dopo: 'uno-vuota-avviso' },
  { nome: '3 on a list', prima: [['1', 5]], tasto: '3', passo: 'uno-vuota', testo: 'La lista \u00e8 vuota?',
    risposta: 'si', giusta: 'no', dopo: 'uno-pop' },
  { nome: '1 on a full list', capacita: 1, prima: [['1', 5]], tasto: '1', passo: 'manuale-piena',
    testo: 'La lista \u00e8 piena?', risposta: 'si', giusta: 'si', dopo: 'manuale-piena-avviso' },
  { nome: '4 with too many', prima: [['1', 5]], tasto: '4', numero: 2, passo: 'molti-troppi',
    testo: troppiDaTogliere, risposta: 'no', giusta: 'no', dopo: 'molti-troppi-avviso' },
  { nome: 'm below contatore', prima: [['1', 5], ['1', 6]], tasto: 'm', numero: 1, passo: 'dimensione-piccola',
    testo: 'La nuova dimensione \u00e8 troppo piccola?', risposta: 'si', giusta: 'si',
    dopo: 'dimensione-piccola-avviso' },
  // Tests with an else: the program going to the else is a No.
  { nome: 'm not below contatore', prima: [['1', 5], ['1', 6]], tasto: 'm', numero: 4, passo: 'dimensione-piccola',
    testo: 'La nuova dimensione \u00e8 troppo piccola?', risposta: 'no', giusta: 'si', dopo: 'dimensione-max' },
  // The stop after the test a detail, run through unseen: the answer is
  // still judged there, and told at the next stop shown.
  { nome: '4 not too many', prima: [['1', 5], ['1', 6]], tasto: '4', numero: 1, passo: 'molti-troppi',
    testo: troppiDaTogliere, risposta: 'no', giusta: 'si', dopo: 'molti-giro' },
  { nome: '4 too many, wrong, past a detail', prima: [['1', 5], ['1', 6]], tasto: '4', numero: 1,
    passo: 'molti-troppi', testo: troppiDaTogliere, risposta: 'si', giusta: 'no', dopo: 'molti-giro' },
  { nome: '4 not too many, with the details', dettagli: true, prima: [['1', 5], ['1', 6]], tasto: '4', numero: 1,
    passo: 'molti-troppi', testo: troppiDaTogliere, risposta: 'no', giusta: 'si', dopo: 'molti-avvia' },
  { nome: '2 within capacity', prima: [], tasto: '2', numero: 2, passo: 'casuale-troppi',
    testo: troppiDaMettere, risposta: 'no', giusta: 'si', dopo: 'casuale-inserisci' },
  { nome: '2 within capacity, with the details', dettagli: true, prima: [], tasto: '2', numero: 2,
    passo: 'casuale-troppi', testo: troppiDaMettere, risposta: 'no', giusta: 'si', dopo: 'casuale-limita' },
]) {
  test(`a branch predicted, ${caso.nome}`, async () => {
    const pagina = await alLavoro({ capacita: caso.capacita ?? 5, prima: caso.prima, dettagli: caso.dettagli });
    await tasto(pagina, caso.tasto, caso.numero);
    await finoA(pagina, caso.passo);
    let d = await domanda(pagina);
    assert.equal(d.testo, caso.testo);
    assert.deepEqual(d.scelte, ['si', 'no']);
    await pagina.click(`#domanda-scelte button[data-risposta="${caso.risposta}"]`);
    const l = await muovi(pagina);
    assert.equal(l.fermata, caso.dopo);
    d = await domanda(pagina);
    assert.equal(d.esito.giusta, caso.giusta, d.esito.testo);
    const vera = (caso.risposta === 'si') === (caso.giusta === 'si');
    assert.ok(d.esito.testo.startsWith((caso.giusta === 'si' ? 'Giusto: ' : 'Risposta sbagliata: ') +
      (vera ? 'la condizione \u00e8 vera: il programma entra nell\u2019if.'
        : 'la condizione \u00e8 falsa: il programma non entra nell\u2019if.')), d.esito.testo);
    assert.equal(d.punteggio, caso.giusta === 'si' ? '1 giusta su 1' : '0 giuste su 1');
    await a.chiudi(pagina);
  });
}

// Without a mouse: each kind of answer reached with Tab and sent with a
// key, and Space steps once answered.
test('questions answered from the keyboard alone', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 7);
  let l = await finoA(pagina, 'manuale-piena');
  const tab = async (prova, cosa) => {
    for (let k = 0; k < 60; ++k) {
      if (prova(await domanda(pagina))) return;
      await pagina.keyboard.press('Tab');
    }
    assert.fail(`Tab never reached ${cosa}`);
  };
  const avanti = async () => {
    const d = await domanda(pagina);
    assert.equal(d.fuoco, 'passo-avanti', 'answered, the keys step the lesson');
    const n = await a.fermate(pagina);
    await pagina.keyboard.press(' ');
    return a.allaFermata(pagina, n + 1);
  };
  assert.equal((await domanda(pagina)).fuoco, 'si', 'the first choice has the focus');
  await tab((d) => d.fuoco === 'no', 'No');
  await pagina.keyboard.press('Enter');
  l = await avanti();
  assert.equal((await domanda(pagina)).esito.giusta, 'si');
  // On to the next question with Space, the other questions skipped.
  while (l.fermata !== 'push-prossimo') l = await avanti();
  const vecchia = esadecimale(testaInMemoria(l));
  await tab((d) => d.fuoco === vecchia, 'the box of the old top');
  await pagina.keyboard.press('Enter');
  l = await avanti();
  assert.equal(l.fermata, 'push-testa');
  assert.equal((await domanda(pagina)).esito.giusta, 'si');
  await tab((d) => d.fuoco === 'NULL', 'NULL');
  await pagina.keyboard.press(' ');
  l = await avanti();
  assert.equal((await domanda(pagina)).esito.giusta, 'no');
  assert.equal((await domanda(pagina)).fuoco, 'domanda-numero');
  await pagina.keyboard.type('2');
  await pagina.keyboard.press('Enter');
  l = await avanti();
  assert.equal(l.fermata, 'manuale-scrivi');
  const d = await domanda(pagina);
  assert.equal(d.esito.giusta, 'si');
  assert.equal(d.punteggio, '3 giuste su 4');
  await a.chiudi(pagina);
});

// Answered with a click on a box of the panel, the next Space steps the
// lesson, as after any other answer: it is not queued for the program.
test('a click on a box answers, and the keys stay with the lesson', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 7);
  const l = await finoA(pagina, 'push-prossimo');
  await pagina.click(scatola(esadecimale(testaInMemoria(l))));
  await pagina.keyboard.press(' ');
  const dopo = await a.allaFermata(pagina, l.fermate + 1, 5000);
  assert.equal(dopo.fermata, 'push-testa');
  await a.chiudi(pagina);
});

test('Automatico stops at a question and goes on once it is answered', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 7);
  await finoA(pagina, 'push-valore');
  await pagina.selectOption('#passo-velocita', { label: 'veloce' });
  const l = await a.allaFermata(pagina, (await a.fermate(pagina)) + 1);
  assert.equal(l.fermata, 'push-prossimo');
  assert.equal((await domanda(pagina)).aperta, true);
  // Several of its beats go by: it stays.
  await pagina.waitForTimeout(900);
  assert.equal(await a.fermate(pagina), l.fermate);
  await pagina.click('#domanda-salta');
  assert.equal((await a.allaFermata(pagina, l.fermate + 1)).fermata, 'push-testa');
  await a.chiudi(pagina);
});

// A teacher's link with Domande on: the learner meets the same question
// on the same values, and the replay asks nothing on its way.
test('a link keeps the questions, on the same values', async () => {
  const pagina = await alLavoro();
  await tasto(pagina, '2', 3);
  await pagina.click('#passo-continua');
  await a.allaPausa(pagina);
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  await tasto(pagina, '3');
  await pagina.click('#condividi');
  const link = await pagina.inputValue('#condividi-link');
  assert.match(link, /domande=1/);
  await finoA(pagina, 'pop-cima');
  const qui = await domanda(pagina);
  assert.equal(qui.testo, 'Dove punter\u00e0 cima?');
  assert.equal(qui.scatole.length, 3);
  await a.chiudi(pagina);

  const altro = await lanciaChromium();
  try {
    const contesto = await altro.newContext({ viewport: { width: 1280, height: 900 } });
    await a.prepara(contesto);
    await contesto.addInitScript(() => {
      window.domandeViste = 0;
      new MutationObserver(() => {
        const d = document.getElementById('domanda');
        if (d && !d.hidden) window.domandeViste += 1;
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
    });
    const copia = await a.apri(contesto, link);
    await copia.waitForFunction(() => document.body.dataset.stato === 'fermo', null, { timeout: 30000 });
    assert.equal(await copia.isChecked('#lezione-domande'), true);
    assert.equal(await copia.isChecked('#lezione-attiva'), true);
    assert.equal((await lettura(copia)).fermata, 'main-finito');
    assert.equal(await copia.evaluate(() => window.domandeViste), 0, 'the replay asked nothing');
    await finoA(copia, 'pop-cima');
    const la = await domanda(copia);
    assert.equal(la.testo, qui.testo);
    assert.deepEqual(la.scatole, qui.scatole);
    await a.chiudi(copia);
  } finally {
    await altro.close();
  }
});

// A box of the panel is an answer while a pointer question is open, and may
// have the focus: Ctrl+C there still ends the run, as at the terminal.
test('Ctrl+C with the focus on a box that answers a question ends the run', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await a.tasto(pagina, '1', 42);
  await finoA(pagina, 'push-prossimo');
  const d = await domanda(pagina);
  assert.equal(d.aperta, true);
  assert.ok(d.scatole.length >= 1, JSON.stringify(d));
  await pagina.focus('#memoria .memoria-nodo[data-risposta]');
  await pagina.keyboard.press('Control+C');
  await pagina.waitForFunction(() => document.body.dataset.stato === 'finito', null, { timeout: 5000 });
  assert.equal(await pagina.textContent('#fine-testo'), 'Il programma \u00e8 terminato: interrotto con Ctrl+C.');
  await a.chiudi(pagina);
});

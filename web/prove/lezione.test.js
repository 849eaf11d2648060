// The lesson "Passo passo" in headless chromium, driven as a learner drives
// it: every line of the dialogue stepped, into, over and out of calls, the
// line shown checked against the file in src/, the panel against the
// program's memory, read here on its own.
import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import * as a from './allievo.js';
import { apriChromium, lanciaChromium } from './chromium.js';

const { esadecimale, righe, ultima, aspetta, lettura, muovi, finoA, tasto, locale,
  testaInMemoria, contatoreInMemoria, righeVere, scatoleVere } = a;

let browser;

before(async () => {
  browser = await apriChromium({ viewport: { width: 1280, height: 900 } });
  await a.prepara(browser);
});

after(async () => {
  await browser?.close();
});

const alLavoro = (opzioni) => a.alLavoro(browser, opzioni);
const sulTerminale = async (pagina, testo) => (await righe(pagina)).some((r) => r.includes(testo));
// The steps of the program's engineering, run through unless asked for.
const dettagli = new Set(a.tabella.passi.filter((p) => p.dettaglio).map((p) => p.nome));

test('a push stepped line by line: the line lit, the frame, the panel as memory holds it', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 42);
  let { l } = await finoA(pagina, 'push-new');
  const vecchiaTesta = testaInMemoria(l);
  let nuovo = null;
  for (const nome of ['push-new', 'push-valore', 'push-prossimo', 'push-testa', 'push-conta', 'manuale-scrivi']) {
    assert.equal(l.fermata, nome);
    righeVere(l);
    scatoleVere(l, nome);
    assert.deepEqual(l.note, [], nome);
    const riga = l.prossima.testo.trim();
    assert.ok(l.annuncio.includes(riga) && l.annuncio.includes(l.frase), `${nome}: ${l.annuncio}`);
    const cambiati = l.cambiati.map((c) => c.cosa);
    if (nome.startsWith('push-')) {
      assert.deepEqual(l.chiamate, ['main', 'esegui', 'push_manuale', 'push'], nome);
      assert.equal(l.dove, 'push, in src/nodo.cpp');
      assert.equal(l.variabili.valore.valore, '42', nome);
      assert.equal(l.variabili.testa.dove, 'riferimento a testa di main', nome);
      assert.equal(l.variabili.contatore.dove, 'riferimento a contatore di main', nome);
    }
    const box = locale(l, 'nuovo');
    switch (nome) {
      case 'push-new':
        assert.equal(l.variabili.nuovo, undefined, 'nuovo is declared by this line');
        assert.equal(box, undefined);
        break;
      case 'push-valore':
        nuovo = l.variabili.nuovo.valore;
        assert.equal(box.indirizzo, nuovo);
        assert.equal(box.fuori, true, 'the new node is out of the list');
        assert.equal(l.eseguita.riga, 11);
        assert.ok(cambiati.includes('nuovo') && cambiati.includes('allocato'), JSON.stringify(l.cambiati));
        break;
      case 'push-prossimo':
        assert.equal(box.valore, 42);
        assert.deepEqual(l.cambiati, [{ cosa: 'valore', variabile: null, nodo: nuovo }]);
        break;
      case 'push-testa':
        assert.equal(box.prossimo, esadecimale(vecchiaTesta));
        assert.equal(box.fuori, true);
        assert.equal(testaInMemoria(l), vecchiaTesta);
        assert.deepEqual(l.cambiati, [{ cosa: 'prossimo', variabile: null, nodo: nuovo }]);
        break;
      case 'push-conta':
        // Halfway: the list sees the node, contatore does not count it yet.
        assert.equal(esadecimale(testaInMemoria(l)), nuovo);
        assert.equal(box.fuori, false);
        assert.equal(contatoreInMemoria(l), 1);
        assert.ok(cambiati.length > 0 && cambiati.every((c) => c === 'testa'), JSON.stringify(l.cambiati));
        break;
      case 'manuale-scrivi':
        assert.deepEqual(l.chiamate, ['main', 'esegui', 'push_manuale']);
        assert.equal(l.eseguita.riga, 95);
        assert.equal(contatoreInMemoria(l), 2);
        assert.ok(cambiati.length > 0 && cambiati.every((c) => c === 'contatore'), JSON.stringify(l.cambiati));
        assert.equal(await sulTerminale(pagina, 'push valore inserito'), false, 'not written yet');
        break;
      default:
    }
    if (nome !== 'manuale-scrivi') l = await muovi(pagina);
  }
  l = await muovi(pagina);
  assert.equal(l.fermata, 'manuale-pausa');
  assert.ok(await sulTerminale(pagina, 'push valore inserito : 42'));
  await a.chiudi(pagina);
});

test('a pop stepped to its delete: the node is freed only once delete has run', async () => {
  const pagina = await alLavoro({ prima: [['1', 5], ['1', 9], ['1', 4]], dettagli: true });
  await tasto(pagina, '3');
  let { l } = await finoA(pagina, 'pop-cima');
  const cima = esadecimale(testaInMemoria(l));
  const sotto = l.nodi.find((n) => n.indirizzo === cima).prossimo;
  const passi = ['pop-cima', 'pop-scrivi', 'pop-testa', 'pop-conta', 'pop-libera', 'uno-restituisci'];
  for (const nome of passi) {
    assert.equal(l.fermata, nome);
    righeVere(l);
    scatoleVere(l, nome);
    assert.deepEqual(l.note, [], nome);
    const scritta = await sulTerminale(pagina, 'elemento eliminato : 4');
    assert.equal(scritta, ['pop-testa', 'pop-conta', 'pop-libera', 'uno-restituisci'].includes(nome), nome);
    const box = locale(l, 'cima');
    if (['pop-scrivi', 'pop-testa'].includes(nome)) assert.equal(box.fuori, false, nome);
    if (['pop-conta', 'pop-libera'].includes(nome)) {
      assert.equal(box.indirizzo, cima);
      assert.equal(box.fuori, true, `${nome}: cima is out of the list`);
      assert.equal(esadecimale(testaInMemoria(l)), sotto);
    }
    if (nome === 'pop-libera') {
      assert.equal(contatoreInMemoria(l), 2);
      assert.deepEqual(l.nodi.filter((n) => n.liberato), [], 'not freed before delete runs');
      assert.equal(box.liberato, false);
    }
    if (nome === 'uno-restituisci') {
      const liberati = l.nodi.filter((n) => n.liberato);
      assert.deepEqual(liberati.map((n) => [n.indirizzo, n.valore, n.cambiato]), [[cima, 4, 'liberato']]);
      assert.equal(locale(l, 'cima'), undefined, 'cima ended with pop');
      assert.deepEqual(l.chiamate, ['main', 'esegui', 'pop_uno']);
      assert.equal(l.eseguita.riga, 149);
    }
    if (nome !== 'uno-restituisci') l = await muovi(pagina);
  }
  await a.chiudi(pagina);
});

// Into each pop, or over it: whichever way, the node marked at the return is
// the one this pop freed, not the first freed in the command.
for (const modo of [{ nome: 'into each pop', dentro: true }, { nome: 'over each pop', dentro: false }]) {
  test(`key 4 of 3, ${modo.nome}: each return marks the node just freed`, async () => {
    const pagina = await alLavoro({ prima: [['1', 5], ['1', 9], ['1', 4]], dettagli: true });
    await tasto(pagina, '4', 3);
    const valori = [4, 9, 5];
    for (let k = 1; k <= 3; ++k) {
      let { l } = await finoA(pagina, 'molti-giro');
      assert.ok(l.dove.endsWith(`giro ${k} di 3`), l.dove);
      ({ l } = await finoA(pagina, 'molti-pop'));
      const cima = esadecimale(testaInMemoria(l));
      const n = l.fermate;
      if (modo.dentro) ({ l } = await finoA(pagina, 'molti-respira'));
      else l = await muovi(pagina, '#passo-sopra');
      assert.equal(l.fermata, 'molti-respira');
      if (modo.dentro) assert.equal(l.fermate, n + 6);
      else assert.equal(l.fermate, n + 1, 'stepped over, pop does not stop');
      scatoleVere(l, `pop ${k}`);
      const marcati = l.cambiati.filter((c) => c.cosa === 'liberato');
      assert.deepEqual(marcati.map((c) => c.nodo), [cima], `pop ${k}: ${JSON.stringify(l.cambiati)}`);
      const liberati = l.nodi.filter((x) => x.liberato);
      assert.equal(liberati.length, k);
      assert.equal(liberati.find((x) => x.indirizzo === cima).valore, valori[k - 1]);
      assert.equal(contatoreInMemoria(l), 3 - k);
    }
    await a.chiudi(pagina);
  });
}

// Each command's refusal stepped: the test that refuses is a stop, its
// message the next, written only once that line has run. `passi` are the
// program's; the details among them are run through.
for (const caso of [
  { nome: '1 on a full list', capacita: 1, prima: [['1', 5]], tasto: '1', avviso: "lista gia' piena",
    passi: ['manuale-piena', 'manuale-piena-avviso', 'manuale-piena-pausa'] },
  { nome: '2 on a full list', capacita: 1, prima: [['1', 5]], tasto: '2', avviso: "lista gia' piena",
    passi: ['casuale-piena', 'casuale-piena-avviso', 'casuale-piena-pausa'] },
  { nome: '3 on an empty list', capacita: 3, prima: [], tasto: '3', avviso: "la lista e' vuota",
    passi: ['uno-vuota', 'uno-vuota-avviso', 'uno-restituisci', 'uno-pausa'] },
  { nome: '4 on an empty list', capacita: 3, prima: [], tasto: '4', avviso: "la lista e' vuota",
    passi: ['molti-vuota', 'molti-vuota-avviso', 'molti-vuota-pausa'] },
  { nome: '2 over capacity', capacita: 3, prima: [['1', 5]], tasto: '2', numero: 3,
    avviso: 'dimensione eccessiva!!',
    passi: ['casuale-piena', 'casuale-quantita', 'casuale-chiedi', 'casuale-finito', 'casuale-valido',
      'casuale-troppi', 'casuale-troppi-avviso', 'casuale-pausa'] },
  { nome: '4 with too many', capacita: 3, prima: [['1', 5]], tasto: '4', numero: 2,
    avviso: 'dimensione eccessiva!!',
    passi: ['molti-vuota', 'molti-quantita', 'molti-chiedi', 'molti-finito', 'molti-valido', 'molti-troppi',
      'molti-troppi-avviso', 'molti-svuota', 'molti-restituisci', 'molti-pausa'] },
  ...[0, -2].map((numero) => ({ nome: `4 with ${numero}`, capacita: 3, prima: [['1', 5]], tasto: '4', numero,
    passi: ['molti-vuota', 'molti-quantita', 'molti-chiedi', 'molti-finito', 'molti-valido', 'molti-troppi',
      'molti-avvia', 'molti-giro', 'molti-chiudi', 'molti-svuota', 'molti-restituisci', 'molti-pausa'] })),
  { nome: 'm below contatore', capacita: 3, prima: [['1', 5], ['1', 6]], tasto: 'm', numero: 1,
    avviso: 'Impossibile inserire una dimensione inferiore',
    passi: ['dimensione-variabile', 'dimensione-chiedi', 'dimensione-finito', 'dimensione-valido',
      'dimensione-piccola', 'dimensione-piccola-avviso', 'dimensione-pausa'] },
]) {
  test(`refused, ${caso.nome}: the test and the message stepped`, async () => {
    const pagina = await alLavoro({ capacita: caso.capacita, prima: caso.prima });
    await tasto(pagina, caso.tasto, caso.numero);
    const passi = caso.passi.filter((p) => !dettagli.has(p));
    let { l } = await finoA(pagina, passi[0], 12);
    const prima = { testa: testaInMemoria(l), contatore: contatoreInMemoria(l),
      massimo: l.principali.MAX.memoria };
    const viste = [];
    for (;;) {
      viste.push(l.fermata);
      righeVere(l);
      scatoleVere(l, l.fermata);
      if (caso.avviso) {
        // Written by its own line once run, not before.
        const atteso = viste.length - 1 > passi.findIndex((p) => p.endsWith('-avviso'));
        assert.equal(await sulTerminale(pagina, caso.avviso), atteso, `${l.fermata}: the message`);
      }
      if (l.fermata === passi[passi.length - 1] || viste.length > passi.length) break;
      l = await muovi(pagina);
    }
    assert.deepEqual(viste, passi);
    assert.deepEqual([testaInMemoria(l), contatoreInMemoria(l), l.principali.MAX.memoria],
      [prima.testa, prima.contatore, prima.massimo], 'a refusal changes nothing');
    l = await muovi(pagina);
    assert.equal(l.stato, 'attende');
    await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
    await a.chiudi(pagina);
  });
}

// Over a call it runs whole; out of one, on to its caller: either way a
// single stop, the caller's next line, and the keys waited for meanwhile.
for (const caso of [
  { nome: 'Scavalca over push', da: 'manuale-push', bottone: '#passo-sopra', a: 'manuale-scrivi' },
  { nome: 'Fino al ritorno out of push', da: 'push-valore', bottone: '#passo-fuori', a: 'manuale-scrivi' },
  { nome: 'Scavalca over esegui, the pause passed', da: 'main-esegui', bottone: '#passo-sopra', a: 'main-ripeti',
    pausa: true },
  { nome: 'Fino al ritorno out of push_manuale, the pause passed', da: 'manuale-valore', bottone: '#passo-fuori',
    a: 'main-ripeti', pausa: true },
]) {
  test(`${caso.nome}: one stop, on the caller's next line`, async () => {
    const pagina = await alLavoro({ prima: [['1', 5]] });
    await tasto(pagina, '1', 33);
    let { l } = await finoA(pagina, caso.da);
    const n = l.fermate;
    l = await muovi(pagina, caso.bottone);
    if (caso.pausa) {
      assert.equal(l.stato, 'attende');
      await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
      assert.equal(l.prossima, null);
      assert.equal(l.fuoco, 'xterm-helper-textarea', 'the keys are the terminal\'s at a wait');
      await a.scrivi(pagina, 'x');
      l = await a.allaFermata(pagina, n + 1);
    }
    assert.equal(l.fermata, caso.a);
    assert.equal(l.fermate, n + 1);
    righeVere(l);
    scatoleVere(l, caso.a);
    assert.equal(contatoreInMemoria(l), 2);
    assert.equal(l.nodi.find((x) => !x.liberato && !x.fuori).valore, 33);
    await a.chiudi(pagina);
  });
}

// The turn of a loop, read from the loop's own variables, and the last turn
// reached at once; inside it the call, its chain and its references.
for (const caso of [
  { nome: 'key 2', capacita: 10, prima: [], tasto: '2', numero: 6, giro: 'casuali-giro', totale: 6,
    primo: '0', ultimo: '5', contatore: 5, dentro: 'push-new', dopo: 'casuali-giro',
    catena: ['main', 'esegui', 'push_casuale', 'inserisci_casuali'], conto: 'quantita' },
  { nome: 'key 4', capacita: 5, prima: [['1', 1], ['1', 2], ['1', 3], ['1', 4]], tasto: '4', numero: 3,
    giro: 'molti-giro', totale: 3, primo: '1', ultimo: '3', contatore: 2, corpo: 'molti-pop', dentro: 'pop-cima',
    dopo: 'molti-respira', dettagli: true,
    catena: ['main', 'esegui', 'pop_molti'], conto: 'quantita' },
]) {
  test(`${caso.nome}: "giro N di M", on to the last turn, the call inside it`, async () => {
    const pagina = await alLavoro({ capacita: caso.capacita, prima: caso.prima, dettagli: caso.dettagli });
    await tasto(pagina, caso.tasto, caso.numero);
    let { l } = await finoA(pagina, caso.giro);
    assert.equal(l.dove.split(' \u00b7 ')[1], `giro 1 di ${caso.totale}`);
    assert.deepEqual(l.chiamate, caso.catena);
    assert.equal(l.variabili.i.valore, caso.primo);
    assert.equal(l.variabili[caso.conto].valore, String(caso.totale));
    for (const rif of ['testa', 'contatore'])
      assert.equal(l.variabili[rif].dove, `riferimento a ${rif} di main`);
    assert.equal(await pagina.isDisabled('#passo-giri'), false);
    const n = l.fermate;
    l = await muovi(pagina, '#passo-giri');
    assert.equal(l.fermata, caso.giro);
    assert.equal(l.fermate, n + 1, 'the turns between do not stop');
    assert.equal(l.dove.split(' \u00b7 ')[1], `giro ${caso.totale} di ${caso.totale}`);
    assert.equal(l.variabili.i.valore, caso.ultimo);
    assert.equal(contatoreInMemoria(l), caso.contatore);
    scatoleVere(l, 'the last turn');
    assert.equal(await pagina.isDisabled('#passo-giri'), true, 'no turn after the last');
    if (caso.corpo) {
      // The loop's body, below its test: still the last turn.
      ({ l } = await finoA(pagina, caso.corpo));
      assert.equal(l.dove.split(' \u00b7 ')[1], `giro ${caso.totale} di ${caso.totale}`, caso.corpo);
    }
    ({ l } = await finoA(pagina, caso.dentro));
    assert.deepEqual(l.chiamate, [...caso.catena, caso.dentro.split('-')[0]]);
    assert.equal(l.dove.split(' \u00b7 ')[1], `giro ${caso.totale} di ${caso.totale}`, 'the caller\'s turn');
    for (const rif of ['testa', 'contatore'])
      assert.equal(l.variabili[rif].dove, `riferimento a ${rif} di main`);
    assert.equal(l.variabili.testa.valore, esadecimale(testaInMemoria(l)));
    if (caso.tasto === '2') {
      const valore = Number(l.variabili.valore.valore);
      assert.ok(valore >= 1 && valore <= 100, l.variabili.valore.valore);
    }
    // Out of the call: the caller's line after it, in key 2 the loop's test
    // again, past the last turn; in key 4 the rest of the last turn.
    l = await muovi(pagina, '#passo-fuori');
    assert.equal(l.fermata, caso.dopo);
    assert.equal(l.dove.includes('giro'), caso.dopo !== caso.giro, 'the turn after the call');
    assert.deepEqual(l.chiamate, caso.catena);
    await a.chiudi(pagina);
  });
}

// The redraw is stepped only when asked for; then visualizza's walk shows
// cursore on each node in turn, and on none at the end.
test('visualizza\'s walk, with cursore on each node in turn', async () => {
  const pagina = await alLavoro({ prima: [['1', 5], ['1', 9], ['1', 4]], stampa: true, dettagli: true });
  await tasto(pagina, 'x');
  let { l, viste } = await finoA(pagina, 'visualizza-cursore');
  assert.deepEqual(viste.slice(viste.indexOf('main-ripeti')), ['main-ripeti', 'main-ciclo', 'main-titolo',
    'titolo-pulisci', 'titolo-scrivi', 'main-stato', 'stato-scrivi', 'stato-visualizza', 'visualizza-blocco',
    'visualizza-limite', 'visualizza-fine', 'visualizza-intestazione', 'visualizza-cursore']);
  assert.deepEqual(l.chiamate, ['main', 'scrivi_stato', 'visualizza']);
  assert.equal(locale(l, 'cursore'), undefined);
  const lista = l.nodi.filter((x) => !x.liberato && !x.fuori);
  assert.deepEqual(lista.map((x) => x.valore), [4, 9, 5]);
  for (let k = 0; k < 3; ++k) {
    ({ l } = await finoA(pagina, 'visualizza-giro'));
    assert.equal(l.dove.split(' \u00b7 ')[1], `giro ${k + 1} di 3`);
    assert.equal(l.variabili.cursore.valore, lista[k].indirizzo);
    const box = locale(l, 'cursore');
    assert.equal(box.indirizzo, lista[k].indirizzo, `turn ${k + 1}`);
    assert.equal(box.fuori, false, 'cursore walks the list itself');
    scatoleVere(l, `turn ${k + 1}`);
    ({ l } = await finoA(pagina, 'visualizza-prossimo'));
  }
  l = await muovi(pagina);
  assert.equal(l.fermata, 'visualizza-giro');
  assert.equal(l.variabili.cursore.valore, 'NULL');
  assert.equal(locale(l, 'cursore'), undefined);
  ({ l, viste } = await finoA(pagina, 'main-tasto'));
  assert.deepEqual(viste, ['visualizza-giro', 'visualizza-scrivi', 'stato-scelta', 'main-tasto']);
  assert.ok(await sulTerminale(pagina, 'elementi inseriti : | 4 | 9 | 5 |'));
  await a.chiudi(pagina);
});

test('without "anche il disegno dello schermo" the redraw runs unstepped', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, 'x');
  const { viste } = await finoA(pagina, 'main-tasto');
  assert.deepEqual(viste, ['main-finito', 'main-scegli', 'main-esci', 'main-esegui', 'esegui-scelta',
    'esegui-altro', 'main-ripeti', 'main-ciclo', 'main-tasto']);
  await a.chiudi(pagina);
});

test('the end of the run by n: no line lit, the lesson says the program has ended', async () => {
  const pagina = await alLavoro();
  await tasto(pagina, 'n');
  let { l, viste } = await finoA(pagina, 'main-fine');
  assert.deepEqual(viste, ['main-finito', 'main-scegli', 'main-esci', 'main-fine']);
  l = await muovi(pagina);
  assert.equal(l.stato, 'finito');
  assert.equal(l.prossima, null);
  assert.equal(l.numero, undefined);
  assert.equal(l.fermata, undefined);
  assert.match(l.frase, /terminato/);
  assert.doesNotMatch(l.frase, /aspetta/);
  for (const b of ['#passo-avanti', '#passo-indietro', '#passo-sopra', '#passo-fuori', '#passo-continua'])
    assert.equal(await pagina.isDisabled(b), true, b);
  assert.equal(await pagina.textContent('#fine-testo'), 'Il programma \u00e8 terminato.');
  await a.chiudi(pagina);
});

for (const caso of [
  { nome: 'in the terminal', fuoco: '.xterm-helper-textarea' },
  { nome: 'with the focus on the lesson', fuoco: '#passo-avanti' },
  { nome: 'with the focus on "Mostra la memoria"', fuoco: '#memoria-mostra' },
  { nome: 'with the focus on an empty field', fuoco: '#apri-codice' },
]) {
  test(`Ctrl+C at a stop, ${caso.nome}, ends the run at once`, async () => {
    const pagina = await alLavoro();
    await tasto(pagina, '1', 3);
    const { l: prima } = await finoA(pagina, 'push-valore');
    await pagina.focus(caso.fuoco);
    await pagina.keyboard.press('Control+C');
    await pagina.waitForFunction(() => document.body.dataset.stato === 'finito', null, { timeout: 5000 });
    const l = await lettura(pagina);
    assert.equal(await pagina.textContent('#fine-testo'), 'Il programma \u00e8 terminato: interrotto con Ctrl+C.');
    assert.equal(l.fermate, prima.fermate);
    assert.equal(l.prossima, null);
    assert.match(l.frase, /terminato/);
    await a.chiudi(pagina);
  });
}

test('Ctrl+C in the link\'s field, the link selected, copies it and the run goes on', async () => {
  const pagina = await alLavoro();
  await tasto(pagina, '1', 3);
  await finoA(pagina, 'push-valore');
  await pagina.click('#condividi');
  assert.equal(await pagina.evaluate(() => document.activeElement.id), 'condividi-link');
  await pagina.keyboard.press('Control+C');
  await new Promise((fatto) => setTimeout(fatto, 300));
  assert.notEqual(await pagina.evaluate(() => document.body.dataset.stato), 'finito');
  await a.chiudi(pagina);
});

test('Indietro shows earlier stops as they were, Avanti comes back, then runs on', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 8);
  await finoA(pagina, 'push-new');
  const pannello = () => pagina.$eval('#memoria', (m) => m.innerHTML);
  const viste = [];
  const pannelli = [];
  for (const nome of ['push-new', 'push-valore', 'push-prossimo', 'push-testa']) {
    const l = await lettura(pagina);
    assert.equal(l.fermata, nome);
    viste.push(l);
    pannelli.push(await pannello());
    if (nome !== 'push-testa') await muovi(pagina);
  }
  const n = viste[3].fermate;
  for (let k = 2; k >= 0; --k) {
    await pagina.click('#passo-indietro');
    const l = await lettura(pagina);
    assert.deepEqual([l.fermata, l.prossima, l.frase, l.numero, l.chiamate],
      [viste[k].fermata, viste[k].prossima, viste[k].frase, viste[k].numero, viste[k].chiamate]);
    assert.deepEqual(l.nodi.map((x) => [x.indirizzo, x.valore, x.prossimo, x.locale]),
      viste[k].nodi.map((x) => [x.indirizzo, x.valore, x.prossimo, x.locale]), 'the panel as it was');
    assert.notEqual(l.numero, viste[3].numero);
    assert.equal(await pagina.textContent('#lezione-passato'), 'Stai guardando un passo gi\u00e0 fatto: ' +
      (3 - k === 1 ? '1 passo fa' : `${3 - k} passi fa`) + '. Avanti torna verso il passo attuale.');
    assert.equal(await pagina.isVisible('#lezione-passato'), true);
  }
  for (let k = 1; k <= 3; ++k) await pagina.click('#passo-avanti');
  assert.equal(await pagina.isVisible('#lezione-passato'), false, 'the live stop is not marked');
  assert.equal(await pannello(), pannelli[3]);
  assert.equal((await lettura(pagina)).fermata, 'push-testa');
  assert.equal(await a.fermate(pagina), n, 'the program did not move meanwhile');
  // The same from the keys, the focus on Avanti.
  await pagina.focus('#passo-avanti');
  await pagina.keyboard.press('ArrowLeft');
  assert.equal((await lettura(pagina)).fermata, 'push-prossimo');
  await pagina.keyboard.press('ArrowRight');
  assert.equal((await lettura(pagina)).fermata, 'push-testa');
  // And from a presenter's remote, which sends PageUp and PageDown.
  await pagina.keyboard.press('PageUp');
  assert.equal((await lettura(pagina)).fermata, 'push-prossimo');
  await pagina.keyboard.press('PageDown');
  assert.equal((await lettura(pagina)).fermata, 'push-testa');
  await pagina.keyboard.press(' ');
  assert.equal((await a.allaFermata(pagina, n + 1)).fermata, 'push-conta');
  await a.chiudi(pagina);
});

// Without a mouse: at a stop the keys step the lesson; when the program
// waits, they are the terminal's; nothing typed goes astray.
test('stepped from the keyboard alone', async () => {
  const pagina = await alLavoro();
  await a.scrivi(pagina, '1');
  let l = await a.allaFermata(pagina, 1);
  assert.equal(l.fuoco, 'passo-avanti');
  const tasti = [' ', 'Enter', 'ArrowRight'];
  let k = 0;
  while (l.stato === 'fermo') {
    const n = l.fermate;
    await pagina.keyboard.press(tasti[k++ % tasti.length]);
    await pagina.waitForFunction((n) => Number(document.body.dataset.fermate) > n ||
      document.body.dataset.stato === 'attende', n, { timeout: 5000 });
    l = await lettura(pagina);
    assert.ok(k < 20, 'the number\'s prompt never came');
  }
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  assert.equal(l.fuoco, 'xterm-helper-textarea');
  await pagina.keyboard.type('8\r');
  l = await a.allaFermata(pagina, l.fermate + 1);
  assert.equal(l.fermata, 'manuale-finito');
  assert.equal(l.fuoco, 'passo-avanti');
  while (l.stato === 'fermo') {
    const n = l.fermate;
    await pagina.keyboard.press(' ');
    await pagina.waitForFunction((n) => Number(document.body.dataset.fermate) > n ||
      document.body.dataset.stato === 'attende', n, { timeout: 5000 });
    l = await lettura(pagina);
  }
  // The pause's line shows, and stays: no Space answered it.
  await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
  await new Promise((fatto) => setTimeout(fatto, 300));
  assert.equal(ultima(await righe(pagina)), a.pausa, 'no Space answered the pause');
  assert.equal(l.fuoco, 'xterm-helper-textarea');
  await pagina.keyboard.type('x');
  l = await a.allaFermata(pagina, l.fermate + 1);
  assert.equal(l.fermata, 'main-ripeti');
  assert.ok(await sulTerminale(pagina, 'push valore inserito : 8'));
  await a.chiudi(pagina);
});

// Code in a narrow box wraps between words only, and what wraps stays to
// the right of its line's start.
for (const finestra of [{ width: 1366, height: 768 }, { width: 390, height: 844 }]) {
  test(`code at ${finestra.width}x${finestra.height}: no token cut, a wrapped part under its line`, async () => {
    const altro = await lanciaChromium();
    try {
      const contesto = await altro.newContext({ viewport: finestra });
      await a.prepara(contesto);
      const pagina = await a.alLavoro(contesto, { prima: [['1', 5]], stampa: true });
      await tasto(pagina, 'x');
      await finoA(pagina, 'visualizza-cursore');
      // Each word of a row measured as the reader sees it: the lines its
      // characters lie on, and where it starts.
      const righeDelCodice = await pagina.$$eval('#sorgente .riga', (righe) => righe.map((riga) => {
        const testi = [];
        const giro = document.createTreeWalker(riga, NodeFilter.SHOW_TEXT);
        for (let n = giro.nextNode(); n; n = giro.nextNode())
          if (n.parentElement.getClientRects().length) testi.push(n);
        const parole = [];
        for (const nodo of testi) {
          for (const m of nodo.data.matchAll(/\S+/g)) {
            const r = document.createRange();
            r.setStart(nodo, m.index);
            r.setEnd(nodo, m.index + m[0].length);
            const riquadri = [...r.getClientRects()];
            parole.push({ testo: m[0], righe: new Set(riquadri.map((q) => Math.round(q.top))).size,
              sinistra: Math.min(...riquadri.map((q) => q.left)) });
          }
        }
        const inizio = parole.length ? parole[0].sinistra : 0;
        return {
          testo: riga.textContent,
          tagliate: parole.filter((p) => p.righe > 1).map((p) => p.testo),
          aSinistra: parole.filter((p) => p.sinistra < inizio - 0.5).map((p) => p.testo),
          altezza: riga.getBoundingClientRect().height,
        };
      }));
      // The rows' text is still the file's lines.
      righeVere(await lettura(pagina));
      assert.ok(righeDelCodice.length > 5);
      for (const r of righeDelCodice) {
        assert.deepEqual(r.tagliate, [], r.testo);
        assert.deepEqual(r.aSinistra, [], r.testo);
      }
      if (finestra.width < 500) assert.ok(righeDelCodice.some((r) => r.altezza > 40), 'some line wraps');
      await a.chiudi(pagina);
    } finally {
      await altro.close();
    }
  });
}

// A laptop's, a projector's screen: stopped inside push, the lit line, the
// frame's variables, the nodes they point to and the terminal's whole
// screen are in sight together, with no scrolling.
for (const finestra of [{ width: 1366, height: 768 }, { width: 1920, height: 1080 }]) {
  test(`at ${finestra.width}x${finestra.height} a stop in push is in sight whole`, async () => {
    const altro = await lanciaChromium();
    try {
      const contesto = await altro.newContext({ viewport: finestra });
      await a.prepara(contesto);
      const pagina = await a.alLavoro(contesto, { prima: [['1', 5], ['1', 7]] });
      await tasto(pagina, '1', 8);
      await finoA(pagina, 'push-prossimo');
      if (process.env.VELMIRTO_RITRATTI) {
        await pagina.screenshot({ path: path.join(process.env.VELMIRTO_RITRATTI, `stanza-${finestra.width}.png`) });
      }
      const fuori = await pagina.evaluate(() => {
        const alto = window.innerHeight;
        const largo = window.innerWidth;
        const parti = [...document.querySelectorAll('#sorgente [data-prossima], #cornice, .xterm-rows > div:first-child')];
        const cornice = document.querySelector('.memoria-cornice');
        parti.push(...cornice.querySelectorAll('.memoria-variabile'));
        // The nodes that push's pointers point to: testa's and nuovo's.
        for (const v of cornice.querySelectorAll('.memoria-variabile[data-variabile]')) {
          const nodo = document.querySelector(`.memoria-nodo[data-indirizzo="${v.dataset.valore}"]`);
          if (nodo) parti.push(nodo);
        }
        return { parti: parti.length, fuori: parti.filter((e) => {
          const q = e.getBoundingClientRect();
          return q.height === 0 || q.top < 0 || q.left < 0 || q.bottom > alto || q.right > largo;
        }).map((e) => e.id || e.className || e.textContent), scorsa: window.scrollY,
        cornice: document.getElementById('cornice').scrollTop };
      });
      assert.deepEqual(fuori.fuori, []);
      assert.ok(fuori.parti >= 3 + 4 + 2, `${fuori.parti} parts measured`);
      assert.equal(fuori.scorsa, 0);
      assert.equal(fuori.cornice, 0, 'the terminal\'s first rows hidden');
      await a.chiudi(pagina);
    } finally {
      await altro.close();
    }
  });
}

// Zoomed in, or on a phone, the page holds still while the learner steps,
// what the program writes included (it may only bring the lit line in
// view); it follows the terminal's cursor only once the program waits for
// a key.
for (const schermo of [{ nome: '200% zoom', viewport: { width: 960, height: 540 }, deviceScaleFactor: 2 },
  { nome: 'a phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }]) {
  test(`on ${schermo.nome}, Avanti through a push keeps the page where the learner looks`, async () => {
    const altro = await lanciaChromium();
    try {
      const { nome, ...opzioni } = schermo;
      const contesto = await altro.newContext(opzioni);
      await a.prepara(contesto);
      const pagina = await a.alLavoro(contesto, { prima: [['1', 5]] });
      await tasto(pagina, '1', 8);
      const mosse = [];
      for (let i = 0; i < 40 && await a.stato(pagina) === 'fermo'; ++i) {
        await pagina.$eval('#passo-avanti', (e) => e.scrollIntoView({ block: 'center' }));
        const prima = await pagina.evaluate(() => window.scrollY);
        const n = await a.fermate(pagina);
        if (schermo.hasTouch) await pagina.tap('#passo-avanti');
        else await pagina.click('#passo-avanti');
        await pagina.waitForFunction((n) => Number(document.body.dataset.fermate) > n ||
          document.body.dataset.stato !== 'fermo', n);
        await new Promise((fatto) => setTimeout(fatto, 100));
        // What the learner looks at stays in sight: Avanti under the
        // finger, and the lit line, which the page may bring in view.
        const dopo = await pagina.evaluate(() => {
          const dentro = (e) => {
            const q = e.getBoundingClientRect();
            return q.top >= -1 && q.bottom <= window.innerHeight + 1;
          };
          const riga = document.querySelector('#sorgente [data-prossima]');
          return { y: window.scrollY, fermata: document.body.dataset.fermata, stato: document.body.dataset.stato,
            avanti: dentro(document.getElementById('passo-avanti')), riga: riga !== null && dentro(riga) };
        });
        if (dopo.stato === 'fermo' && (!dopo.avanti || !dopo.riga || Math.abs(dopo.y - prima) > 200))
          mosse.push(`${dopo.fermata}: ${prima} to ${dopo.y}, Avanti ${dopo.avanti ? 'in' : 'out of'} sight, ` +
            `the lit line ${dopo.riga ? 'in' : 'out of'} sight`);
      }
      assert.deepEqual(mosse, []);
      await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
      await a.chiudi(pagina);
    } finally {
      await altro.close();
    }
  });
}

// The code as teaching code: its comments hidden, each line explained by its
// sentence; "commenti" shows them, and the rows' text is the file's either way.
test('the code\'s comments hidden, shown by "commenti"', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 8);
  await finoA(pagina, 'push-new');
  const viste = () => pagina.$$eval('#sorgente .riga', (righe) => righe.filter((r) => r.getClientRects().length)
    .map((r) => r.innerText.trim()));
  const senza = await viste();
  assert.ok(senza.length > 0);
  assert.deepEqual(senza.filter((t) => t.includes('//')), [], 'a comment shows');
  await pagina.check('#lezione-commenti');
  assert.equal(await pagina.evaluate(() => document.activeElement.id), 'passo-avanti');
  const con = await viste();
  assert.ok(con.filter((t) => t.includes('//')).length >= 2, 'the comments came back');
  assert.ok(con.length > senza.length);
  righeVere(await lettura(pagina));
  await pagina.uncheck('#lezione-commenti');
  assert.deepEqual(await viste(), senza);
  await a.chiudi(pagina);
});

// The program's engineering (key 2's blocks, the progress line, the memory's
// limit) is a detail: its lines dimmed, and Avanti runs through it unless
// "anche i dettagli tecnici" is checked. Each Avanti is one stop either way.
for (const caso of [
  { nome: 'run through', dettagli: false, viste: [] },
  { nome: 'stopped at', dettagli: true,
    viste: ['casuale-limita', 'casuali-avvia', 'casuali-blocco', 'casuali-fino', 'casuali-segna', 'casuali-blocco',
      'casuali-chiudi'] },
]) {
  test(`key 2 stepped with Avanti, its details ${caso.nome}`, async () => {
    const pagina = await alLavoro({ capacita: 10, dettagli: caso.dettagli });
    let l = await tasto(pagina, '2', 3);
    const viste = [l.fermata];
    let righeCasuali = null;
    while (l.stato === 'fermo') {
      assert.ok(viste.length < 200, viste.join(' '));
      const n = l.fermate;
      if (l.fermata === 'casuali-giro' && !righeCasuali) {
        righeCasuali = await pagina.$$eval('#sorgente .riga', (righe) => righe.map((r) =>
          [r.hasAttribute('data-dettaglio'), r.textContent.trim()]));
      }
      l = await muovi(pagina);
      if (l.stato === 'fermo') {
        assert.equal(l.fermate, n + 1, `one stop per Avanti, at ${l.fermata}`);
        viste.push(l.fermata);
      }
    }
    assert.equal(l.stato, 'attende', 'the pause after the command');
    assert.deepEqual(viste.filter((v) => dettagli.has(v)), caso.viste, viste.join(' '));
    // The lesson's own steps are there either way: three pushes, in full.
    assert.equal(viste.filter((v) => v === 'push-new').length, 3);
    for (const passo of ['casuali-i', 'casuali-giro', 'casuali-scrivi', 'casuale-pausa'])
      assert.ok(viste.includes(passo), passo);
    const fioche = righeCasuali.filter(([d]) => d).map(([, t]) => t);
    const chiare = righeCasuali.filter(([d]) => !d).map(([, t]) => t);
    for (const t of ['inizia_avanzamento(', 'while (i < quantita)', 'const int fino_a', 'segna_avanzamento('])
      assert.ok(fioche.some((r) => r.startsWith(t)), `${t} dimmed: ${fioche.join(' / ')}`);
    for (const t of ['int i = 0;', 'for (; i < fino_a; ++i) push(', 'std::cout << quantita'])
      assert.ok(chiare.some((r) => r.startsWith(t)), `${t} not dimmed`);
    await a.chiudi(pagina);
  });
}

test('printed, a stop is its code, its frame and the memory, on white, with nothing to press', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 8);
  await finoA(pagina, 'push-prossimo');
  await pagina.emulateMedia({ media: 'print' });
  if (process.env.VELMIRTO_RITRATTI) await pagina.screenshot({ path: path.join(process.env.VELMIRTO_RITRATTI, 'stampa.png'), fullPage: true });
  const visibili = await pagina.evaluate(() => [...document.querySelectorAll('button, input, select, #cornice')]
    .filter((e) => e.getClientRects().length > 0).map((e) => e.id || e.tagName));
  assert.deepEqual(visibili, []);
  for (const parte of ['#sorgente [data-prossima]', '#lezione-chiamate', '#memoria .memoria-nodo'])
    assert.equal(await pagina.isVisible(parte), true, parte);
  assert.equal(await pagina.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)');
  await pagina.emulateMedia({ media: 'screen' });
  await a.chiudi(pagina);
});

// A switch of the lesson ticked with the pointer: the next key is the
// program's, as after the page's other switches.
for (const caso of [
  { nome: 'Passo passo', interruttore: '#lezione-attiva', prima: false },
  { nome: 'Domande', interruttore: '#lezione-domande', prima: false },
  { nome: 'anche il disegno dello schermo', interruttore: '#lezione-stampa', prima: true },
]) {
  test(`the switch "${caso.nome}" gives the keys back to the terminal`, async () => {
    const pagina = await a.apri(browser);
    await aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
    await a.scrivi(pagina, '5\r');
    await a.alMenu(pagina);
    if (caso.prima) await pagina.check('#lezione-attiva');
    await pagina.click(caso.interruttore);
    assert.equal(await pagina.isChecked(caso.interruttore), true);
    await pagina.keyboard.type('1');
    const l = await a.allaFermata(pagina, 1, 5000);
    assert.equal(l.fermata, 'main-finito');
    assert.equal(l.variabili.tasto.valore, '49');
    await a.chiudi(pagina);
  });
}

// Links that cannot be read: the page says why and starts a blank run.
test('a link that cannot be read: the reason shown, a blank run', async () => {
  const buoni = Buffer.from(JSON.stringify(['5\r', '1', '7\r', 'x', '1', '8\r', 'x'])).toString('base64url');
  for (const caso of [
    { nome: 'garbage keys', parametri: { tasti: 'q!!%%garbage**' } },
    { nome: 'keys cut in half', parametri: { tasti: buoni.slice(0, Math.floor(buoni.length / 2)) } },
    { nome: 'keys that are no list', parametri: { tasti: Buffer.from('{"a":1}').toString('base64url') } },
    { nome: 'ora=abc', parametri: { tasti: buoni, ora: 'abc' } },
    { nome: 'ora=1e20', parametri: { tasti: buoni, ora: '1e20' } },
    { nome: 'ora=-5', parametri: { tasti: buoni, ora: '-5' } },
    { nome: 'an ora past any time', parametri: { tasti: buoni, ora: '99999999999' } },
    { nome: 'moves that are none', parametri: { tasti: buoni, comando: '1', mosse: 'aa;x' } },
  ]) {
    const pagina = await a.apri(browser, a.linkA([], { passo: '1', ...caso.parametri }));
    const r = await aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), `${caso.nome}: the prompt`);
    assert.equal(await pagina.isVisible('#condividi-errore'), true, caso.nome);
    const testo = await pagina.textContent('#condividi-errore');
    assert.match(testo, /^Questo link non si pu\u00f2 riprodurre: /, caso.nome);
    assert.equal(r.filter((x) => x !== '').length, 1, `${caso.nome}: nothing replayed`);
    assert.equal(await pagina.isChecked('#lezione-attiva'), false, `${caso.nome}: nothing taken from it`);
    await a.scrivi(pagina, '3\r');
    await a.alMenu(pagina);
    assert.equal(await a.fermate(pagina), 0);
    await a.chiudi(pagina);
  }
});

// Condividi from a page opened from the disk: the link is copied and said
// to work on this computer only, the session's code beside it; both go once
// the session moves on, and the code opens the session in another copy.
test('Condividi: copied, said, gone when the session moves on; its code opens it elsewhere', async () => {
  const pagina = await alLavoro({ stampa: true, dettagli: true });
  await pagina.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await tasto(pagina, '1');
  await pagina.click('#condividi');
  await pagina.waitForFunction(() => document.getElementById('condividi-esito').textContent !== '');
  assert.match(await pagina.textContent('#condividi-esito'), /^Link copiato\. .*solo da questo computer/);
  const link = await pagina.inputValue('#condividi-link');
  const codice = await pagina.inputValue('#condividi-codice');
  assert.equal(await pagina.isVisible('#condividi-codice'), true);
  assert.equal(link.slice(link.indexOf('#') + 1), codice);
  assert.match(codice, /(^|&)disegno=1(&|$)/);
  assert.match(codice, /(^|&)dettagli=1(&|$)/);
  assert.equal(await pagina.evaluate(() => navigator.clipboard.readText()), link);
  await a.scrivi(pagina, '7');
  for (const campo of ['#condividi-link', '#condividi-codice', '#condividi-esito'])
    assert.equal(await pagina.isVisible(campo), false, campo);
  await a.chiudi(pagina);

  const altra = await a.apri(browser);
  await aspetta(altra, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
  await altra.fill('#apri-codice', 'non un codice');
  await altra.press('#apri-codice', 'Enter');
  assert.match(await altra.textContent('#condividi-errore'), /^Questa sessione non si pu\u00f2 aprire: /);
  await altra.fill('#apri-codice', codice);
  await altra.press('#apri-codice', 'Enter');
  const l = await a.allaFermata(altra, 1, 30000);
  assert.equal(l.fermata, 'main-finito');
  assert.equal(await altra.isChecked('#lezione-stampa'), true);
  assert.equal(await altra.isChecked('#lezione-dettagli'), true);
  await a.chiudi(altra);
});

// Before a wait the sentence says who types: the learner, or the link that
// replays what was typed.
test('the sentence before a wait says whether the learner or the link types', async () => {
  const pagina = await a.apri(browser, a.linkA(['5\r', '1', '7\r', 'x', '1', '8\r'], { passo: '1', comando: '2' }));
  await a.allaFermata(pagina, 1, 30000);
  let { l } = await finoA(pagina, 'manuale-chiedi');
  assert.match(l.frase, / Dopo Avanti il link scrive il numero che era stato scritto\.$/);
  ({ l } = await finoA(pagina, 'manuale-pausa'));
  assert.match(l.frase, / Dopo Avanti premi un tasto nel terminale per continuare\.$/);
  await a.chiudi(pagina);
  const sola = await alLavoro();
  ({ l } = await (async () => { await tasto(sola, '1'); return finoA(sola, 'manuale-chiedi'); })());
  assert.match(l.frase, / Dopo Avanti scrivi il numero nel terminale e premi Invio\.$/);
  await a.chiudi(sola);
});

// A long session in a link: replayed without a stop or a frame on the way,
// to the first stop of its last command.
test('a link of 300 commands replays to the stop of its last', async (t) => {
  const pezzi = ['5\r'];
  for (let i = 0; i < 299; ++i) pezzi.push(...(i % 2 ? ['3', 'x'] : ['1', `${i}\r`, 'x']));
  pezzi.push('1', '77\r');
  const contesto = await lanciaChromium();
  try {
    const proprio = await contesto.newContext();
    await a.prepara(proprio);
    const pagina = await proprio.newPage();
    pagina.errori = [];
    pagina.on('pageerror', (e) => pagina.errori.push(e.message));
    await pagina.addInitScript(() => {
      window.statiPassati = [];
      new MutationObserver((cambi) => {
        for (const c of cambi) window.statiPassati.push(c.oldValue);
      }).observe(document, { subtree: true, attributeFilter: ['data-stato'], attributeOldValue: true });
    });
    const inizio = Date.now();
    await pagina.goto(a.linkA(pezzi, { passo: '1', comando: '300' }));
    await pagina.waitForFunction(() => document.body.dataset.stato === 'fermo', null, { timeout: 60000 });
    const tempo = Date.now() - inizio;
    t.diagnostic(`300 commands replayed to their stop in ${tempo} ms`);
    const l = await lettura(pagina);
    assert.equal(l.fermata, 'main-finito');
    assert.equal(l.fermate, 1);
    assert.equal(l.variabili.tasto.valore, '49');
    const stati = await pagina.evaluate(() => window.statiPassati);
    assert.equal(stati.filter((s) => s === 'fermo').length, 0, 'no stop before the last command');
    assert.ok((await righe(pagina)).includes('elementi inseriti : | 298 |'));
    assert.equal(contatoreInMemoria(l), 1);
    assert.equal(await pagina.isVisible('#condividi-errore'), false);
    await pagina.click('#passo-continua');
    await aspetta(pagina, (r) => ultima(r) === a.pausa && r.includes('push valore inserito : 77'), 'the push');
    assert.deepEqual(pagina.errori, []);
  } finally {
    await contesto.close();
  }
});

// What a learner reads and hears at each stop stays true: the lit line in
// sight in its box, each change said once, a declaration that writes
// nothing not taken for a change.
test('every stop of a command and its redraw: the lit line in sight, each change said once', async () => {
  const pagina = await alLavoro({ capacita: 1000, prima: [['2', 10]], stampa: true });
  await tasto(pagina, 'm', 50);
  let l = await lettura(pagina);
  for (let k = 0; l.stato === 'fermo'; ++k) {
    assert.ok(k < 200, 'the command never ended');
    const vista = await pagina.evaluate(() => {
      const riga = document.querySelector('#sorgente [data-prossima]').getBoundingClientRect();
      const scatola = document.getElementById('sorgente').getBoundingClientRect();
      return { dentro: riga.top >= scatola.top - 1 && riga.bottom <= scatola.bottom + 1,
        finestra: riga.top >= -1 && riga.bottom <= innerHeight + 1 };
    });
    assert.deepEqual(vista, { dentro: true, finestra: true }, `${l.fermata}: the lit line out of sight`);
    const detti = (l.annuncio.split(' Cambiato: ')[1] || '').replace(/\.$/, '').split('; ').filter(Boolean);
    assert.deepEqual(detti, [...new Set(detti)], `${l.fermata}: ${l.annuncio}`);
    if (l.fermata === 'dimensione-chiedi') {
      // `int dimensione;` gives it no value: what it holds was there before.
      assert.equal(l.variabili.dimensione.cambiato, null);
      assert.doesNotMatch(l.annuncio, /dimensione ora vale/);
    }
    l = await muovi(pagina, l.fermata.startsWith('visualizza') ? '#passo-fuori' : '#passo-avanti');
  }
  await a.chiudi(pagina);
});

// The lesson says what the program waits for, whatever move led there and
// whether it was on all along.
for (const caso of [
  { nome: 'out of push_manuale at its number', da: 'manuale-chiedi', bottone: '#passo-fuori', numero: 8,
    attesa: /aspetta un tasto per continuare/, terminale: a.pausa },
  { nome: 'over esegui', da: 'main-esegui', bottone: '#passo-sopra', attesa: /aspetta un numero/,
    terminale: 'inserisci un valore :' },
  { nome: 'the lesson off and on again at the pause', da: 'push-testa', spegni: true,
    attesa: /aspetta un tasto per continuare/, terminale: a.pausa },
]) {
  test(`the wait named as it is, ${caso.nome}`, async () => {
    const pagina = await alLavoro();
    await tasto(pagina, '1', caso.da === 'push-testa' ? 8 : undefined);
    await finoA(pagina, caso.da);
    if (caso.spegni) {
      await pagina.uncheck('#lezione-attiva');
      await aspetta(pagina, (r) => ultima(r) === caso.terminale, 'the wait');
      await pagina.check('#lezione-attiva');
    } else {
      await muovi(pagina, caso.bottone);
      if (caso.numero !== undefined) await a.scrivi(pagina, `${caso.numero}\r`);
      await aspetta(pagina, (r) => ultima(r) === caso.terminale, 'the wait');
    }
    const l = await lettura(pagina);
    assert.equal(l.stato, 'attende');
    assert.match(l.frase, caso.attesa);
    assert.equal(l.prossima, null);
    assert.deepEqual([l.dove, l.chiamate], ['', []], 'no call is stopped');
    await a.chiudi(pagina);
  });
}

// A click on the lesson's text or the panel at a stop keeps the keys with
// the lesson: a Space then steps, and nothing reaches the program unseen.
test('a click on plain text at a stop keeps the keys with the lesson', async () => {
  const pagina = await alLavoro({ prima: [['1', 5], ['1', 6]] });
  await tasto(pagina, '3');
  for (const dove of ['#lezione-frase', '#memoria h2', 'h1']) {
    const n = (await lettura(pagina)).fermate;
    await pagina.click(dove);
    assert.equal((await lettura(pagina)).fuoco, 'passo-avanti', dove);
    await pagina.keyboard.press(' ');
    const l = await a.allaFermata(pagina, n + 1);
    assert.equal(l.stato, 'fermo', dove);
  }
  await a.chiudi(pagina);
});

// On from the start of a run (here after Ricomincia), the lesson stops at
// main's first line once the console is open, so that the empty list is
// stepped as it is made; main's variables come under one heading.
test('on from the start, the run stops at main\'s first line; main under one heading', async () => {
  const pagina = await a.apri(browser);
  await aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
  await pagina.check('#lezione-attiva');
  await a.alTerminale(pagina);
  await pagina.keyboard.press('Control+C');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  await pagina.click('#ricomincia');
  let l = await a.allaFermata(pagina, 1);
  assert.equal(l.fermata, 'main-testa');
  assert.deepEqual(l.chiamate, ['main']);
  const intestazioni = () => pagina.$$eval('#memoria h3', (h) =>
    h.map((e) => e.textContent).filter((t) => t.startsWith('Variabili di')));
  assert.deepEqual(await intestazioni(), ['Variabili di main']);
  l = await muovi(pagina);
  assert.equal(l.fermata, 'main-contatore');
  assert.equal(l.variabili.testa.valore, 'NULL');
  assert.deepEqual(l.cambiati.map((c) => c.variabile), ['testa']);
  ({ l } = await finoA(pagina, 'main-capacita'));
  await muovi(pagina);
  await aspetta(pagina, (r) => (ultima(r) || '').startsWith('Inserisci il numero'), 'the capacity prompt');
  await a.scrivi(pagina, '3\r');
  l = await a.allaFermata(pagina, l.fermate + 1);
  assert.equal(l.fermata, 'main-tasto');
  assert.deepEqual(await intestazioni(), ['Variabili di main']);
  assert.equal(l.principali.testa.mostrato, 'NULL');
  assert.equal(l.principali.contatore.mostrato, '0');
  await a.chiudi(pagina);
});

// The picture of push: once nuovo->prossimo is written, the new node's
// arrow goes to the node it points to, the old first one; in a pop, cima's
// goes to the new first one once testa has moved on.
test('every prossimo that holds a node drawn has its arrow, nuovo\'s and cima\'s included', async () => {
  const frecce = (pagina) => pagina.$$eval('#memoria .memoria-freccia[data-da]', (f) =>
    f.map((e) => [e.dataset.da, e.dataset.a]));
  const senzaFreccia = (pagina) => pagina.$$eval('#memoria .memoria-nodo:not([data-liberato])', (scatole) => {
    const disegnati = new Set(scatole.map((b) => b.dataset.indirizzo));
    const con = new Set([...document.querySelectorAll('#memoria [data-da]')].map((f) => f.dataset.da));
    return scatole.filter((b) => disegnati.has(b.dataset.prossimo) && b.dataset.prossimo !== b.dataset.indirizzo &&
      !con.has(b.dataset.indirizzo)).map((b) => b.dataset.indirizzo);
  });
  const pagina = await alLavoro({ prima: [['1', 5], ['1', 6]] });
  await tasto(pagina, '1', 42);
  let { l } = await finoA(pagina, 'push-prossimo');
  const nuovo = locale(l, 'nuovo').indirizzo;
  const primo = esadecimale(testaInMemoria(l));
  for (const nome of ['push-testa', 'push-conta', 'manuale-scrivi']) {
    l = await muovi(pagina);
    assert.equal(l.fermata, nome);
    assert.ok((await frecce(pagina)).some(([da, verso]) => da === nuovo && verso === primo), nome);
    assert.deepEqual(await senzaFreccia(pagina), [], nome);
  }
  await muovi(pagina, '#passo-continua');
  await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  await tasto(pagina, '3');
  ({ l } = await finoA(pagina, 'pop-conta'));
  const cima = locale(l, 'cima');
  assert.equal(cima.fuori, true, 'cima out of the list');
  assert.ok((await frecce(pagina)).some(([da, verso]) => da === cima.indirizzo && verso === cima.prossimo));
  assert.deepEqual(await senzaFreccia(pagina), []);
  await a.chiudi(pagina);
});

// A link made at a stop opens at that stop: the same line of the same call
// with the same values, whatever moves led there (into, over, to the last
// turn) and with the redraw stepped; a link made at a wait opens there.
for (const caso of [
  { nome: 'inside push, the redraw stepped too', stampa: true, mosse: [['finoA', 'push-testa']] },
  { nome: 'inside push and looking two stops back', mosse: [['finoA', 'push-conta'], ['#passo-indietro'], ['#passo-indietro']] },
  { nome: 'in the redraw\'s walk, after Scavalca, Fino al ritorno and the last turn', stampa: true,
    mosse: [['finoA', 'manuale-push'], ['#passo-sopra'], ['#passo-fuori'], ['tasto', 'x'], ['finoA', 'main-titolo'],
      ['#passo-sopra'], ['finoA', 'visualizza-giro'], ['#passo-giri'], ['#passo-avanti']] },
]) {
  test(`a link made ${caso.nome} opens at that stop`, async () => {
    const pagina = await alLavoro({ prima: [['2', 3]], stampa: caso.stampa });
    await pagina.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await tasto(pagina, '1', 42);
    for (const [mossa, come] of caso.mosse) {
      if (mossa === 'finoA') await finoA(pagina, come);
      else if (mossa === 'tasto') await tasto(pagina, come);
      else if (mossa === '#passo-indietro') await pagina.click(mossa);
      else await muovi(pagina, mossa);
    }
    const qui = await lettura(pagina);
    assert.equal(qui.stato, 'fermo');
    await pagina.click('#condividi');
    const link = await pagina.inputValue('#condividi-link');
    const codice = new URLSearchParams(link.split('#')[1]);
    assert.equal(codice.get('disegno'), caso.stampa ? '1' : '0');
    const altra = await a.apri(browser, link);
    const l = await a.allaFermata(altra, qui.fermate, 30000);
    for (const campo of ['fermata', 'prossima', 'chiamate', 'dove', 'frase', 'variabili', 'principali'])
      assert.deepEqual(l[campo], qui[campo], campo);
    assert.deepEqual(l.nodi.map((n) => [n.indirizzo, n.valore, n.prossimo]),
      qui.nodi.map((n) => [n.indirizzo, n.valore, n.prossimo]));
    assert.equal(await altra.isChecked('#lezione-stampa'), Boolean(caso.stampa));
    assert.deepEqual(await righe(altra), await righe(pagina), 'the same screen');
    assert.equal(await altra.textContent('#lezione-passato'), await pagina.textContent('#lezione-passato'));
    // Indietro goes back along the way the link made.
    await altra.click('#passo-indietro');
    assert.equal(await altra.isVisible('#lezione-passato'), true);
    await a.chiudi(altra);
    await a.chiudi(pagina);
  });
}

test('a link made at a wait opens at that wait, the lesson stopping from the next key', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]] });
  await tasto(pagina, '1', 42);
  await muovi(pagina, '#passo-continua');
  await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  await pagina.click('#condividi');
  const link = await pagina.inputValue('#condividi-link');
  const altra = await a.apri(browser, link);
  await a.alMenu(altra, 30000);
  assert.equal(await a.fermate(altra), 0);
  assert.ok((await righe(altra)).includes('elementi inseriti : | 42 | 5 |'));
  const l = await tasto(altra, '3');
  assert.equal(l.fermata, 'main-finito');
  await a.chiudi(altra);
  await a.chiudi(pagina);
});

// A screen reader hears each stop once, in one announcement: the outcome
// of the last answer, the line, the sentence, what changed, the question;
// nothing again after an answer; the panel's summary once the command is
// over, at the menu, not at each stop or wait on the way.
test('a screen reader hears each stop once, in order, and the panel once per command', async () => {
  const pagina = await alLavoro({ prima: [['1', 5]], domande: true });
  await tasto(pagina, '1', 42);
  await a.ascolta(pagina);
  let domande = 0;
  let sintesi = [];
  for (let k = 0; k < 80; ++k) {
    const l = await lettura(pagina);
    await new Promise((fatto) => setTimeout(fatto, 100));
    const detti = await a.sentiti(pagina);
    sintesi.push(...detti.filter((d) => d.chi === 'memoria-sintesi'));
    if (l.stato === 'attende') {
      if (ultima(await righe(pagina)) === 'scelta :') break;
      if (ultima(await righe(pagina)) === a.pausa) await a.scrivi(pagina, 'x');
      await pagina.waitForFunction(() => document.body.dataset.stato === 'fermo');
      continue;
    }
    assert.deepEqual(sintesi, [], `${l.fermata}: the panel spoke during the command`);
    if (k > 0) {
      const riga = 'Riga ' + l.prossima.riga + ',';
      const diQui = detti.filter((d) => d.testo.includes(riga));
      assert.deepEqual(diQui.map((d) => d.chi), ['lezione-annuncio'], `${l.fermata}: ${JSON.stringify(detti)}`);
      const testo = diQui[0].testo;
      const esito = await pagina.isVisible('#domanda-esito') ? await pagina.textContent('#domanda-esito') : '';
      if (esito) assert.ok(testo.startsWith(esito), testo);
      else assert.ok(testo.startsWith(riga), testo);
      assert.ok(testo.includes(l.frase), testo);
      if (await pagina.isVisible('#domanda-salta')) {
        assert.ok(testo.endsWith('Domanda: ' + await pagina.textContent('#domanda-testo')), testo);
        ++domande;
        await pagina.click('#domanda-salta');
        await new Promise((fatto) => setTimeout(fatto, 100));
        const dopo = await a.sentiti(pagina);
        assert.ok(dopo.every((d) => d.chi === 'lezione-annuncio' && !d.testo.includes(riga)),
          `after the answer: ${JSON.stringify(dopo)}`);
      }
    }
    await muovi(pagina);
  }
  assert.ok(domande >= 2, `${domande} questions heard`);
  assert.equal(ultima(await righe(pagina)), 'scelta :');
  await new Promise((fatto) => setTimeout(fatto, 200));
  sintesi.push(...(await a.sentiti(pagina)).filter((d) => d.chi === 'memoria-sintesi'));
  assert.equal(sintesi.length, 1, JSON.stringify(sintesi));
  assert.match(sintesi[0].testo, /42 \u2192 5 \u2192 NULL/);
  await a.chiudi(pagina);
});

// A link made once Ctrl+C had ended the run at a stop replays to that end.
test('a link made after Ctrl+C ended the run at a stop ends its replay the same way', async () => {
  const pagina = await alLavoro();
  await tasto(pagina, '1', 3);
  await finoA(pagina, 'push-valore');
  await pagina.keyboard.press('Control+C');
  await pagina.waitForFunction(() => document.body.dataset.stato === 'finito');
  await pagina.click('#condividi');
  const link = await pagina.inputValue('#condividi-link');
  const altra = await a.apri(browser, link);
  await altra.waitForFunction(() => document.body.dataset.stato === 'finito', null, { timeout: 30000 });
  assert.equal(await altra.textContent('#fine-testo'), await pagina.textContent('#fine-testo'));
  assert.equal(await altra.isVisible('#condividi-errore'), false);
  await a.chiudi(altra);
  await a.chiudi(pagina);
});

// Links edited by hand, whose keys or moves cannot lead where they say: the
// page says so, and the session goes on from where the replay got to.
test('a link that cannot reach its stop says so', async () => {
  const tasti = ['5\r', '1', '3\r', 'x', '1', '4\r', 'x', '3', 'x'];
  for (const caso of [
    { nome: 'more moves than the command makes', comando: '3', mosse: 'a'.repeat(400) },
    { nome: 'moves past Continua', comando: '3', mosse: 'ca' },
    { nome: 'out of main', comando: '3', mosse: 'f' },
    { nome: 'the last turn of no loop', comando: '3', mosse: 'g' },
    { nome: 'a command the keys never reach', comando: '99', mosse: '' },
    { nome: 'moves past the wait where the keys end', comando: '2', mosse: 'a'.repeat(30), tasti: tasti.slice(0, 5) },
    { nome: 'an earlier stop than the link has', comando: '3', mosse: 'a', indietro: '5' },
  ]) {
    const pagina = await a.apri(browser, a.linkA(caso.tasti || tasti, { passo: '1', comando: caso.comando,
      mosse: caso.mosse, ...(caso.indietro && { indietro: caso.indietro }) }));
    await pagina.waitForFunction(() => !document.getElementById('condividi-errore').hidden, null, { timeout: 30000 });
    assert.match(await pagina.textContent('#condividi-errore'), /^Questo link non arriva al passo in cui /, caso.nome);
    // The lesson goes on stopping: the next command's first stop comes.
    while (await pagina.isVisible('#lezione-passato')) await pagina.click('#passo-avanti');
    if ((await a.stato(pagina)) === 'fermo') await muovi(pagina, '#passo-continua');
    if (caso.tasti) {
      await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
      await a.scrivi(pagina, '7\r');
      await pagina.waitForFunction(() => document.body.dataset.stato === 'fermo');
      assert.equal((await lettura(pagina)).fermata, 'manuale-finito', 'the next stop, no move made unseen');
      await muovi(pagina, '#passo-continua');
      await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
      await a.scrivi(pagina, 'x');
    }
    await a.alMenu(pagina, 30000);
    const l = await tasto(pagina, '3');
    assert.equal(l.fermata, 'main-finito', caso.nome);
    await a.chiudi(pagina);
  }
});

// Stepped to its end with Continua, a command still has the panel's summary
// said once, at the menu, as the memory is then.
test('after Continua the panel\'s summary at the menu says the memory as it is', async () => {
  const pagina = await alLavoro();
  await tasto(pagina, '1', 8);
  await muovi(pagina, '#passo-continua');
  await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  assert.match(await pagina.textContent('#memoria .memoria-sintesi'), /: 8 \u2192 NULL, 1 nodo su 5/);
  await a.chiudi(pagina);
});

// Indietro looking back into the command before: no link opens there; the
// page says where this one opens.
test('a link made looking back into an earlier command opens at this command\'s first stop, as it says', async () => {
  const pagina = await alLavoro();
  await pagina.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await tasto(pagina, '1', 4);
  await finoA(pagina, 'push-conta');
  await muovi(pagina, '#passo-continua');
  await aspetta(pagina, (r) => ultima(r) === a.pausa, 'the pause');
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  const primo = await tasto(pagina, '3');
  await pagina.click('#passo-indietro');
  await pagina.click('#passo-indietro');
  await pagina.click('#condividi');
  await pagina.waitForFunction(() => document.getElementById('condividi-esito').textContent !== '');
  assert.match(await pagina.textContent('#condividi-esito'), /si apre al primo passo di questo comando/);
  const altra = await a.apri(browser, await pagina.inputValue('#condividi-link'));
  await altra.waitForFunction(() => document.body.dataset.stato === 'fermo', null, { timeout: 30000 });
  const l = await lettura(altra);
  assert.equal(l.fermata, primo.fermata);
  assert.equal(l.fermate, 1, 'the command before replayed with no stop');
  assert.equal(await altra.isVisible('#lezione-passato'), false);
  assert.equal(await altra.isVisible('#condividi-errore'), false);
  await a.chiudi(altra);
  await a.chiudi(pagina);
});

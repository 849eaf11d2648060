// The versions of push and pop with a classic mistake, run in the page as
// the learner picks them, with the lesson off and on: what each leaves in
// the program's memory and on the screen.
import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import * as a from './allievo.js';
import { apriChromium } from './chromium.js';

let contesto;
before(async () => {
  contesto = await apriChromium();
  await a.prepara(contesto);
});
after(() => contesto.close());

const scegli = (pagina, valore) => pagina.selectOption('#versione', valore);
// The list's values as the screen prints them.
const elementi = (r) => r.find((x) => x.startsWith('elementi inseriti :'));

test('the choice: giusta first and chosen, then the versions', async () => {
  const pagina = await a.apri(contesto);
  assert.deepEqual(await pagina.$$eval('#versione option', (o) => o.map((x) => [x.value, x.selected])), [
    ['giusta', true], ['pop-senza-delete', false], ['push-collega-dopo', false], ['pop-legge-dopo-delete', false]]);
  await a.chiudi(pagina);
});

test('lesson off: a push that links after prints its value as many times as contatore; giusta again pushes right', async () => {
  const pagina = await a.alLavoro(contesto, { prima: [['1', 7]], lezione: false });
  await scegli(pagina, 'push-collega-dopo');
  await a.comando(pagina, '1', 9);
  assert.equal(elementi(await a.righe(pagina)), 'elementi inseriti : | 9 | 9 |');
  // The panel draws one node pointing to itself, its walk stopped there,
  // and the old list lost.
  const pannello = await pagina.evaluate(() => ({
    lista: [...document.querySelectorAll('#memoria .memoria-heap > .memoria-nodo')].map((b) =>
      [b.dataset.valore, b.dataset.indirizzo === b.dataset.prossimo, b.hasAttribute('data-ciclo')]),
    ciclo: document.querySelector('#memoria .memoria-ciclo')?.textContent,
    rotto: Boolean(document.querySelector('#memoria .memoria-rotto')),
    persi: [...document.querySelectorAll('#memoria [data-perso]')].map((b) => b.dataset.valore),
  }));
  assert.deepEqual(pannello.lista, [['9', true, true]]);
  assert.match(pannello.ciclo, /il nodo punta a sé stesso/);
  assert.ok(pannello.rotto);
  assert.deepEqual(pannello.persi, ['7']);
  // The list in memory stays as the mistake left it: the new node's
  // prossimo is itself.
  await scegli(pagina, 'giusta');
  await a.comando(pagina, '1', 4);
  assert.equal(elementi(await a.righe(pagina)), 'elementi inseriti : | 4 | 9 | 9 |');
  await a.chiudi(pagina);
});

test('a choice made inside a command holds from the next one', async () => {
  const pagina = await a.alLavoro(contesto, { prima: [['1', 7]] });
  await a.tasto(pagina, '1', 8);
  await a.finoA(pagina, 'push-new');
  await scegli(pagina, 'push-collega-dopo');
  await a.muovi(pagina, '#passo-continua');
  await a.allaPausa(pagina);
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  assert.equal(elementi(await a.righe(pagina)), 'elementi inseriti : | 8 | 7 |');
  await a.tasto(pagina, '1', 9);
  const { l } = await a.finoA(pagina, 'push-new');
  assert.equal(l.chiamate.at(-1), 'push_collega_dopo');
  await a.muovi(pagina, '#passo-continua');
  await a.allaPausa(pagina);
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  assert.equal(elementi(await a.righe(pagina)), 'elementi inseriti : | 9 | 9 | 9 |');
  await a.chiudi(pagina);
});

// The lines of the stopped code, as the lesson shows them: number, text,
// marked as changed or not.
const codice = (pagina, dove) => pagina.$$eval(`${dove} [data-riga]`, (r) =>
  r.map((x) => [Number(x.dataset.riga), x.textContent.trim(), x.hasAttribute('data-diverso')]));

test('lesson on: the version\'s own code, its changed lines marked, the right code one click away', async () => {
  const pagina = await a.alLavoro(contesto, { prima: [['1', 7], ['1', 8]] });
  await scegli(pagina, 'pop-legge-dopo-delete');
  await a.tasto(pagina, '3');
  const { l } = await a.finoA(pagina, 'pop-libera');
  assert.equal(l.chiamate.at(-1), 'pop_legge_dopo_delete');
  const pop = a.righeDi('nodo.cpp');
  const inizio = pop.findIndex((r) => r.startsWith('void pop(')) + 1;
  const sua = await codice(pagina, '#sorgente');
  const diverse = sua.filter(([, , d]) => d).map(([n, t]) => [n, t]);
  assert.deepEqual(diverse, [[inizio + 3, 'delete cima;'], [inizio + 4, 'testa = cima->prossimo;'],
    [inizio + 5, '--contatore;']]);
  assert.deepEqual(l.prossima, { file: 'nodo.cpp', riga: inizio + 3, testo: '  delete cima;' });
  assert.ok(await pagina.isHidden('#sorgente-giusto'));
  await pagina.click('#codice-giusto');
  const giusta = await codice(pagina, '#sorgente-giusto');
  assert.deepEqual(giusta.map(([n, t]) => [n, t]), pop.slice(inizio - 1, inizio + 6).map((t, i) => [inizio + i, t.trim()]));
  assert.ok(giusta.every(([, , d]) => !d));
  // Back in the program's own code, nothing is marked and nothing beside.
  await a.muovi(pagina, '#passo-fuori');
  assert.ok(await pagina.isHidden('#versione-codice'));
  assert.ok(await pagina.isHidden('#sorgente-giusto'));
  await a.chiudi(pagina);
});

test('a pop that reads after delete is flagged at the stop after the read, with the line, the address and the value', async () => {
  const pagina = await a.alLavoro(contesto, { prima: [['1', 7], ['1', 8]] });
  await scegli(pagina, 'pop-legge-dopo-delete');
  await a.tasto(pagina, '3');
  const { l: primaDellaLettura } = await a.finoA(pagina, 'pop-testa');
  assert.equal(await pagina.$$eval('[data-dopo-delete]', (e) => e.length), 0);
  const cima = Number.parseInt(primaDellaLettura.variabili.cima.valore, 16);
  // testa and cima still point to the block delete gave back: its box says
  // so, and the node after it, which the program will still read its way
  // to, is not lost yet.
  const scatole = await pagina.$$eval('#memoria .memoria-nodo', (b) => b.map((x) => ({ indirizzo: x.dataset.indirizzo,
    reso: x.hasAttribute('data-reso'), perso: x.hasAttribute('data-perso'), liberato: x.hasAttribute('data-liberato') })));
  const vive = scatole.filter((x) => !x.liberato);
  assert.ok(vive.length && vive.every((x) => x.reso === (x.indirizzo === a.esadecimale(cima))), JSON.stringify(scatole));
  assert.deepEqual(scatole.filter((x) => x.perso), [], JSON.stringify(scatole));
  const dopo = await a.muovi(pagina);
  assert.equal(dopo.fermata, 'pop-conta');
  const flag = await pagina.$eval('[data-dopo-delete]', (e) => ({ ...e.dataset, testo: e.textContent }));
  assert.equal(flag.dopoDelete, 'cima->prossimo');
  assert.equal(flag.riga, String(primaDellaLettura.prossima.riga));
  assert.equal(flag.indirizzo, a.esadecimale(cima + 4));
  // The value read is what memory holds there, and what testa now has.
  assert.equal(flag.valore, a.esadecimale(await pagina.evaluate((p) =>
    new DataView(window.memoriaDellaProva.buffer).getUint32(p, true), cima + 4)));
  assert.equal(flag.valore, dopo.principali.testa.mostrato);
  assert.match(flag.testo, /quello che l’allocatore ha lasciato lì/);
  // The program's own pop reads before its delete: nothing to flag.
  await a.muovi(pagina, '#passo-continua');
  await a.allaPausa(pagina);
  await a.scrivi(pagina, 'x');
  await a.alMenu(pagina);
  await scegli(pagina, 'giusta');
  await a.tasto(pagina, '3');
  await a.finoA(pagina, 'pop-libera');
  assert.equal(await pagina.$$eval('[data-dopo-delete]', (e) => e.length), 0);
  await a.chiudi(pagina);
});

// What a version's mistake may leave in testa: an address past the end of
// the program's memory, written here at the menu's wait as a pop that read
// after its delete could have left it. The next redraw walks through it.
test('a walk through a wild testa ends the run as a crash would, saying where; Ricomincia starts afresh', async () => {
  for (const lezione of [false, true]) {
    const pagina = await a.alLavoro(contesto, { prima: [['1', 7]], lezione });
    const testa = await pagina.evaluate(() => {
      const sintesi = document.querySelector('[data-testa]');
      return parseInt(sintesi.parentElement.querySelector('.memoria-variabile .memoria-ind').textContent, 16);
    });
    await pagina.evaluate((p) => new DataView(window.memoriaDellaProva.buffer).setUint32(p, 0xfffffff0, true), testa);
    // A key no command uses: the menu is only drawn again, with its walk.
    await a.scrivi(pagina, 'z');
    if (lezione) await a.muovi(pagina, '#passo-continua');
    await pagina.waitForSelector('#ricomincia', { state: 'visible' });
    const detto = await pagina.textContent('#fine-testo');
    assert.match(detto, /^Il programma si è fermato di colpo, durante la riga \d+ di scrivi_stato \(src\/Velmirto\.cpp\), «visualizza\(testa, contatore\);»: ha usato un indirizzo fuori dalla sua memoria\. .*segmentation fault/, detto);
    assert.equal(await a.stato(pagina), 'finito');
    await pagina.click('#ricomincia');
    // With the lesson on, a new run stops first at main's first line.
    if (lezione) {
      assert.equal((await a.allaFermata(pagina, 1)).fermata, 'main-testa');
      await a.muovi(pagina, '#passo-continua');
    }
    await a.aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
    await a.scrivi(pagina, '5\r');
    await a.alMenu(pagina);
    pagina.errori = pagina.errori.filter((e) => !/out of bounds/.test(e));
    await a.chiudi(pagina);
  }
});

// The lost nodes the panel draws, and what its sentence says of them.
const persi = (pagina) => pagina.evaluate(() => ({
  nodi: [...document.querySelectorAll('#memoria [data-perso]')].map((b) =>
    ({ indirizzo: b.dataset.indirizzo, valore: Number(b.dataset.valore) })),
  byte: document.querySelector('#memoria .memoria-persi-byte')?.dataset.byte,
}));

test('two pops without delete leave two lost nodes of the values popped, with their bytes, the lesson off and on', async () => {
  for (const lezione of [false, true]) {
    const pagina = lezione ? await a.alLavoro(contesto, { prima: [['1', 7], ['1', 8], ['1', 9]] })
      : await a.apri(contesto, a.indirizzoPagina);
    if (!lezione) {
      await a.aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
      await a.scrivi(pagina, '5\r');
      await a.alMenu(pagina);
      for (const v of [7, 8, 9]) await a.comando(pagina, '1', v);
    }
    assert.deepEqual((await persi(pagina)).nodi, []);
    await scegli(pagina, 'pop-senza-delete');
    if (lezione) {
      await a.tasto(pagina, '3');
      const { l } = await a.finoA(pagina, 'pop-conta');
      // cima still holds it: not lost while the call is in progress.
      assert.deepEqual((await persi(pagina)).nodi, []);
      assert.ok(l.variabili.cima);
      await a.muovi(pagina, '#passo-fuori');
      assert.deepEqual((await persi(pagina)).nodi.map((n) => n.valore), [9]);
      await a.muovi(pagina, '#passo-continua');
      await a.allaPausa(pagina);
      await a.scrivi(pagina, 'x');
      await a.alMenu(pagina);
      await a.tasto(pagina, '3');
      await a.muovi(pagina, '#passo-continua');
      await a.allaPausa(pagina);
      await a.scrivi(pagina, 'x');
      await a.alMenu(pagina);
    } else {
      await a.comando(pagina, '3');
      await a.comando(pagina, '3');
    }
    const { nodi, byte } = await persi(pagina);
    assert.deepEqual(nodi.map((n) => n.valore).sort(), [8, 9]);
    // Still in memory as the pushes wrote them; 16 bytes of heap each, the
    // allocator's share with the node's 8.
    for (const n of nodi) {
      assert.equal(await pagina.evaluate((p) => new DataView(window.memoriaDellaProva.buffer).getInt32(p, true),
        parseInt(n.indirizzo, 16)), n.valore);
    }
    assert.equal(byte, '32');
    assert.equal(elementi(await a.righe(pagina)), 'elementi inseriti : | 7 |');
    // A pop of the program's own frees its node: nothing more is lost.
    await scegli(pagina, 'giusta');
    if (lezione) await pagina.uncheck('#lezione-attiva');
    await a.comando(pagina, '3');
    assert.equal((await persi(pagina)).nodi.length, 2);
    await a.chiudi(pagina);
  }
});

test('a link carries the version: replayed, its commands run it; Condividi writes it; a version unknown is refused', async () => {
  const pagina = await a.apri(contesto, a.linkA(['5\r', '1', '7\r', 'x', '1', '9\r', 'x'], { versione: 'push-collega-dopo' }));
  await a.aspetta(pagina, (r) => elementi(r) === 'elementi inseriti : | 9 | 9 |', 'the replayed list');
  assert.equal(await pagina.inputValue('#versione'), 'push-collega-dopo');
  await pagina.click('#condividi');
  assert.equal(new URLSearchParams((await pagina.inputValue('#condividi-link')).split('#')[1]).get('versione'),
    'push-collega-dopo');
  await a.chiudi(pagina);
  // The code changed between two commands: each command replays with its own.
  const misto = await a.alLavoro(contesto, { prima: [['1', 3]], lezione: false });
  await scegli(misto, 'push-collega-dopo');
  await a.comando(misto, '1', 9);
  const nodi = (p) => p.$$eval('#memoria .memoria-nodo:not([data-liberato])', (b) =>
    b.map((x) => [x.dataset.indirizzo, x.dataset.valore, x.dataset.prossimo]));
  await misto.click('#condividi');
  const link = await misto.inputValue('#condividi-link');
  assert.equal(new URLSearchParams(link.split('#')[1]).get('versioni'), '2:push-collega-dopo');
  const rifatto = await a.apri(contesto, link);
  await a.alMenu(rifatto, 30000);
  assert.deepEqual(await nodi(rifatto), await nodi(misto));
  assert.deepEqual(await a.righe(rifatto), await a.righe(misto));
  await a.chiudi(rifatto);
  // A choice made for the next command, which has not begun: carried too.
  await scegli(misto, 'pop-senza-delete');
  await misto.click('#condividi');
  const scelto = await misto.inputValue('#condividi-link');
  assert.equal(new URLSearchParams(scelto.split('#')[1]).get('versioni'), '2:push-collega-dopo,3:pop-senza-delete');
  const dopo = await a.apri(contesto, scelto);
  await a.alMenu(dopo, 30000);
  assert.equal(await dopo.inputValue('#versione'), 'pop-senza-delete');
  await a.chiudi(dopo);
  await a.chiudi(misto);
  const rotta = await a.apri(contesto, a.linkA(['5\r'], { versione: 'pop-a-caso' }));
  await a.aspetta(rotta, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
  assert.match(await rotta.textContent('#condividi-errore'), /versione=pop-a-caso/);
  assert.equal(await rotta.inputValue('#versione'), 'giusta');
  await a.chiudi(rotta);
});

test('"Quanti nodi sono persi?" before the last step of a pop without delete, graded by what memory holds after it', async () => {
  const pagina = await a.alLavoro(contesto, { prima: [['1', 7], ['1', 8], ['1', 9]], domande: true });
  await scegli(pagina, 'pop-senza-delete');
  for (const [risposta, giusta] of [[1, 'si'], [1, 'no']]) {
    await a.tasto(pagina, '3');
    for (let l = await a.lettura(pagina); l.fermata !== 'pop-conta'; l = await a.muovi(pagina)) {
      if (await pagina.isVisible('#domanda-salta')) await pagina.click('#domanda-salta');
    }
    assert.equal(await pagina.textContent('#domanda-testo'), 'Quanti nodi sono persi?');
    await pagina.fill('#domanda-numero', String(risposta));
    await pagina.press('#domanda-numero', 'Enter');
    await a.muovi(pagina);
    assert.equal(await pagina.getAttribute('#domanda-esito', 'data-giusta'), giusta);
    assert.match(await pagina.textContent('#domanda-esito'), giusta === 'si' ? /1 nodo è perso/ : /2 nodi sono persi/);
    await a.muovi(pagina, '#passo-continua');
    await a.allaPausa(pagina);
    await a.scrivi(pagina, 'x');
    await a.alMenu(pagina);
  }
  await a.chiudi(pagina);
});

test('lesson off: a pop that reads after delete leaves in testa what the allocator wrote in the freed node', async () => {
  const pagina = await a.apri(contesto, a.indirizzoPagina);
  await a.aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
  await a.scrivi(pagina, '5\r');
  await a.alMenu(pagina);
  for (const v of [1, 2]) await a.comando(pagina, '1', v);
  // The node above stays allocated, so that the one below, once freed, is
  // not merged into the heap's free end and holds the allocator's words.
  await scegli(pagina, 'pop-senza-delete');
  await a.comando(pagina, '3');
  await scegli(pagina, 'pop-legge-dopo-delete');
  await a.comando(pagina, '3');
  const { liberato, testa } = await pagina.evaluate(() => ({
    liberato: document.querySelector('#memoria [data-liberato]').dataset,
    testa: document.querySelector('#memoria [data-testa]').dataset.testa,
  }));
  // delete found the last node, its prossimo NULL; testa took the word the
  // allocator wrote there instead.
  assert.equal(liberato.valore, '1');
  assert.equal(liberato.prossimo, 'NULL');
  const ora = await pagina.evaluate((p) => new DataView(window.memoriaDellaProva.buffer).getUint32(p, true),
    parseInt(liberato.indirizzo, 16) + 4);
  assert.equal(testa, a.esadecimale(ora));
  assert.notEqual(testa, 'NULL');
  assert.equal(elementi(await a.righe(pagina)), 'elementi inseriti : |');
  await a.chiudi(pagina);
});

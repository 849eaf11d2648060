// The panel "Memoria" in headless chromium, played as a user plays the page,
// and checked against the program's memory, read here on its own.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test, before, after } from 'node:test';
import { fileURLToPath } from 'node:url';

import { apriChromium } from './chromium.js';
import * as pagine from './pagine.js';
import { righe, ultima, aspetta as aspettaRighe, spiaAvvio, spiaMemoria } from './righe.js';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const sito = path.resolve(process.env.VELMIRTO_SITO ||
  path.join(aQui, '..', '..', 'build-web', 'site'));
const indirizzoPagina = 'file://' + sito + '/index.html';

let browser;

before(async () => {
  browser = await apriChromium({ viewport: { width: 1280, height: 900 } });
  await browser.addInitScript(spiaMemoria);
  await browser.addInitScript(spiaAvvio);
});

after(async () => {
  await browser?.close();
});

// A panel's work on a list of millions may hold the page a while.
const aspetta = (pagina, prova, cosa) => aspettaRighe(pagina, prova, cosa, 60000);

const alMenu = (pagina) => pagine.alMenu(pagina, 60000);
const allaPausa = (pagina) => pagine.allaPausa(pagina, 60000);
const allaDomanda = (pagina) => aspetta(pagina,
  (r) => ultima(r) === 'inserisci un valore :', 'the prompt of 1');

const apri = () => pagine.apri(browser, indirizzoPagina, { limite: 60000 });
const { chiudi } = pagine;

// Pushes these values one by one with key 1, from the menu to the menu.
async function inserisci(pagina, valori) {
  for (const valore of valori) {
    await pagina.keyboard.type(`1${valore}\r`);
    await allaPausa(pagina);
    await pagina.keyboard.type('x');
    await alMenu(pagina);
  }
}

// The panel as the page draws it, once the page waits for a key.
async function pannello(pagina) {
  await pagina.waitForFunction(() => document.body.dataset.stato === 'attende');
  return pagina.$eval('#memoria', (radice) => {
    const dati = (e) => ({ ...e.dataset, classe: e.className, testo: e.textContent });
    const variabile = (nome) => [...radice.querySelectorAll('.memoria-variabile')]
      .find((v) => v.querySelector('.memoria-nome').textContent === nome);
    const dove = (nome) => variabile(nome)?.querySelector('.memoria-ind').textContent;
    return {
      stato: radice.dataset.stato,
      testo: radice.textContent,
      testa: radice.querySelector('[data-testa]')?.dataset.testa,
      dove: { testa: dove('testa'), contatore: dove('contatore'), MAX: dove('MAX') },
      nodi: [...radice.querySelectorAll('.memoria-nodo:not([data-liberato]):not([data-perso])')].map(dati),
      liberati: [...radice.querySelectorAll('[data-liberato]')].map(dati),
      persi: [...radice.querySelectorAll('[data-perso]')].map(dati),
      altri: radice.querySelector('.memoria-heap > .memoria-altri')?.textContent,
      nulla: !!radice.querySelector('.memoria-null'),
      note: [...radice.querySelectorAll('.memoria-nota')].map((n) => n.textContent),
      sintesi: radice.querySelector('[aria-live="polite"]')?.textContent,
      didascalia: radice.querySelector('.memoria-didascalia')?.textContent,
    };
  });
}

// Words of the program's memory, little-endian as WebAssembly keeps them.
async function parole(pagina, indirizzi) {
  return pagina.evaluate((indirizzi) => {
    const vista = new DataView(window.memoriaDellaProva.buffer);
    return indirizzi.map((p) => vista.getUint32(p, true));
  }, indirizzi);
}

async function scriviParola(pagina, indirizzo, valore) {
  await pagina.evaluate(([p, v]) =>
    new DataView(window.memoriaDellaProva.buffer).setUint32(p, v, true), [indirizzo, valore]);
}

const numeroDa = (esadecimale) => (esadecimale === 'NULL' ? 0 : parseInt(esadecimale, 16));
// The list line may wrap: its rows are whole, up to the prompt.
function listaSulloSchermo(r) {
  const da = r.findIndex((riga) => riga.startsWith('elementi inseriti : |'));
  const a = r.findIndex((riga, i) => i > da && riga.startsWith('scelta :'));
  return r.slice(da, a).map((riga, i, tutte) => (i + 1 < tutte.length ? riga.padEnd(80) : riga))
    .join('').split('|').slice(1).map((v) => v.trim()).filter((v) => v !== '').map(Number);
}

// The boxes, top to bottom, are a list: each links to the next, the last
// to NULL, testa to the first.
function catena(vista) {
  const nodi = vista.nodi;
  assert.equal(vista.testa, nodi.length ? nodi[0].indirizzo : 'NULL');
  for (let i = 0; i + 1 < nodi.length; ++i) assert.equal(nodi[i].prossimo, nodi[i + 1].indirizzo);
  if (nodi.length) assert.equal(nodi[nodi.length - 1].prossimo, 'NULL');
  for (const nodo of nodi) assert.match(nodo.indirizzo, /^0x[0-9a-f]{8}$/);
}

// What the panel says each box holds is what the memory holds.
async function comeInMemoria(pagina, vista, contatore, max) {
  const indirizzi = vista.nodi.flatMap((n) => [numeroDa(n.indirizzo), numeroDa(n.indirizzo) + 4]);
  const letti = await parole(pagina, indirizzi);
  vista.nodi.forEach((nodo, i) => {
    assert.equal(letti[2 * i] | 0, Number(nodo.valore), nodo.indirizzo);
    assert.equal(letti[2 * i + 1], numeroDa(nodo.prossimo), nodo.indirizzo);
  });
  const [testa, conta, massimo] = await parole(pagina,
    [vista.dove.testa, vista.dove.contatore, vista.dove.MAX].map(numeroDa));
  assert.equal(testa, numeroDa(vista.testa));
  assert.equal(conta, contatore);
  assert.equal(massimo, max);
}

test('after pushes and pops the panel is the list in memory, and a pop\'s node comes back', async () => {
  const pagina = await apri();
  await pagina.keyboard.type('5\r');
  await alMenu(pagina);
  let vista = await pannello(pagina);
  assert.equal(vista.testa, 'NULL');
  assert.deepEqual(vista.nodi, []);
  assert.equal(vista.sintesi, 'testa vale NULL: la lista \u00e8 vuota, 0 nodi su 5.');

  await inserisci(pagina, [64, 4, 93, -7]);
  await pagina.keyboard.type('3');
  await allaPausa(pagina);
  vista = await pannello(pagina);
  // Freed, apart and greyed, with the address it had.
  assert.equal(vista.liberati.length, 1);
  assert.equal(vista.liberati[0].valore, '-7');
  assert.match(vista.liberati[0].testo, /liberato/);
  const liberato = vista.liberati[0].indirizzo;
  await pagina.keyboard.type('x');
  const schermo = await alMenu(pagina);
  vista = await pannello(pagina);
  assert.deepEqual(vista.nodi.map((n) => Number(n.valore)), listaSulloSchermo(schermo));
  assert.deepEqual(listaSulloSchermo(schermo), [93, 4, 64]);
  catena(vista);
  await comeInMemoria(pagina, vista, 3, 5);
  assert.equal(vista.sintesi, `testa punta a ${vista.testa}: 93 \u2192 4 \u2192 64 \u2192 NULL, ` +
    `3 nodi su 5. Liberato il nodo ${liberato} (valore -7).`);
  // The allocator's real spacing beside what sizeof says.
  const passo = numeroDa(vista.nodi[0].indirizzo) - numeroDa(vista.nodi[1].indirizzo);
  assert.match(vista.didascalia, new RegExp(`sizeof\\(nodo\\) vale 8 byte.* ${passo} byte`));

  // The next push takes the freed node's storage back, and says so.
  await pagina.keyboard.type('111\r');
  await allaPausa(pagina);
  vista = await pannello(pagina);
  assert.equal(vista.nodi[0].indirizzo, liberato);
  assert.match(vista.nodi[0].classe, /memoria-nuovo/);
  assert.match(vista.nodi[0].testo, /dove stava un liberato/);
  assert.match(vista.sintesi,
    new RegExp(`Il nodo ${liberato} \\(valore 11\\) riusa l\u2019indirizzo di un nodo liberato\\.$`));
  assert.ok(vista.nodi.slice(1).every((n) => !/memoria-nuovo/.test(n.classe)));
  // Highlighted for the screen after the command, then no more.
  await pagina.keyboard.type('x');
  await alMenu(pagina);
  assert.match((await pannello(pagina)).nodi[0].classe, /memoria-nuovo/);
  await pagina.keyboard.type('x');
  await alMenu(pagina);
  vista = await pannello(pagina);
  assert.ok(vista.nodi.every((n) => !/memoria-nuovo/.test(n.classe)));
  catena(vista);
  await comeInMemoria(pagina, vista, 4, 5);
  await chiudi(pagina);
});

// Drawn: the top eight, the count of the rest, the bottom and NULL, the
// bottom being the last value of the screen's list line.
test('a list of millions: eight nodes, the rest counted, the bottom', async () => {
  const pagina = await apri();
  await pagina.keyboard.type('3000000\r23000000\rx');
  // The list fills the screen: the menu is back once its last row is.
  const schermo = await aspetta(pagina, (r) => ultima(r) === 'scelta :' &&
    !r.some((x) => x.startsWith('Premere') || x.startsWith('    nodi inseriti')), 'the long list');
  const piene = schermo.filter((x) => x !== '');
  // The list line wraps anywhere, and a row loses its blanks at the end: its
  // last rows joined again end with the bottom value and a bar.
  const codaDellaLista = piene.slice(-4, -1).join('');
  const fondoSulloSchermo = Number(codaDellaLista.match(/(-?\d+) ?\|$/)[1]);
  await pagina.waitForSelector('#memoria .memoria-null');
  let vista = await pannello(pagina);
  assert.equal(vista.nodi.length, 9);
  assert.equal(vista.altri, '\u2026 altri 2999991 nodi \u2026');
  const fondo = vista.nodi[8];
  assert.equal(fondo.prossimo, 'NULL');
  assert.equal(Number(fondo.valore), fondoSulloSchermo);
  for (let i = 0; i < 7; ++i) assert.equal(vista.nodi[i].prossimo, vista.nodi[i + 1].indirizzo);
  await comeInMemoria(pagina, vista, 3000000, 3000000);
  // A pop and a push on it: the bottom stays, known at once.
  await pagina.keyboard.type('3x15\rx');
  await pagina.waitForFunction(() =>
    document.querySelector('#memoria .memoria-nodo')?.dataset.valore === '5');
  vista = await pannello(pagina);
  assert.equal(vista.nodi[0].valore, '5');
  assert.equal(vista.nodi[8].indirizzo, fondo.indirizzo);
  assert.equal(vista.altri, '\u2026 altri 2999991 nodi \u2026');
  await chiudi(pagina);
});

// A memory as large as the page lets the program's grow (2 GiB), and as
// large as any WebAssembly memory of 32-bit addresses: sizes and addresses
// past 2^31 are read as the unsigned numbers they are. The list lies at the
// very top of it, handed to the panel as the program hands its own.
for (const byte of [2 ** 31, 2 ** 32 - 65536]) {
  test(`a memory of ${byte} bytes, the list at its top`, async () => {
    const pagina = await apri();
    await pagina.keyboard.type('5\r');
    await alMenu(pagina);
    await pagina.evaluate((byte) => {
      const memoria = new ArrayBuffer(byte);
      const vista = new DataView(memoria);
      const [testa, contatore, massimo] = [byte - 64, byte - 60, byte - 56];
      const nodi = [byte - 48, byte - 40, byte - 32];
      vista.setUint32(testa, nodi[0], true);
      vista.setUint32(contatore, 3, true);
      vista.setUint32(massimo, 5, true);
      nodi.forEach((p, i) => {
        vista.setInt32(p, 30 - 10 * i, true);
        vista.setUint32(p + 4, nodi[i + 1] || 0, true);
      });
      window.avvioDellaProva.velmirtoMemoria({ testa, contatore, massimo, dimensione: 8, allineamento: 4,
        valore: 0, prossimo: 4, memoria: () => memoria });
    }, byte);
    const vista = await pannello(pagina);
    assert.deepEqual(vista.note, []);
    assert.deepEqual(vista.nodi.map((n) => n.valore), ['30', '20', '10']);
    assert.deepEqual(vista.nodi.map((n) => numeroDa(n.indirizzo)), [byte - 48, byte - 40, byte - 32]);
    assert.equal(vista.nodi[2].prossimo, 'NULL');
    await chiudi(pagina);
  });
}

// Written into the memory while the program waits, then put back: the panel
// says what is wrong, and the run goes on as if nothing had happened.
const guasti = [
  { nome: 'a cycle', nodi: 3, dove: (n) => [n[1] + 4, n[0]], nota: /riporta a 0x[0-9a-f]{8}, un nodo gi\u00e0 visto: un ciclo/ },
  { nome: 'a pointer out of the memory', nodi: 3, dove: (n) => [n[0] + 4, 0x7ffffff0],
    nota: /vale 0x7ffffff0: punta fuori dalla memoria/ },
  { nome: 'a misaligned pointer', nodi: 3, dove: (n) => [n[0] + 4, n[1] + 2], nota: /non \u00e8 allineato a 4 byte/ },
  { nome: 'a cycle below the drawn nodes', nodi: 12, dove: (n) => [n[10] + 4, n[9]],
    nota: /Dopo 12 nodi, quanti ne conta contatore, la lista non finisce/ },
  { nome: 'an odd pointer below the drawn nodes', nodi: 12, dove: (n) => [n[9] + 4, n[10] + 1],
    nota: /Il prossimo di 0x[0-9a-f]{8} vale 0x[0-9a-f]{8}: non \u00e8 allineato a 4 byte/ },
  { nome: 'testa out of the memory', nodi: 3, dove: (n, v) => [numeroDa(v.dove.testa), 0xfffffff0],
    nota: /Testa vale 0xfffffff0: punta fuori dalla memoria/ },
  { nome: 'a count that lies', nodi: 3, dove: (n, v) => [numeroDa(v.dove.contatore), 5],
    nota: /La lista ha 3 nodi, ma contatore ne conta 5/ },
];
for (const guasto of guasti) {
  test(`${guasto.nome} written into the memory: the panel says so and the program goes on`, async () => {
    const pagina = await apri();
    await pagina.keyboard.type('20\r');
    await alMenu(pagina);
    const valori = Array.from({ length: guasto.nodi }, (_, i) => i + 1);
    if (guasto.nodi > 3) {
      // The rest pushed at once: key 2 gives random values.
      await pagina.keyboard.type(`2${guasto.nodi - 3}\rx`);
      await alMenu(pagina);
      valori.length = 3;
    }
    await inserisci(pagina, valori);
    const prima = await pannello(pagina);
    const schermoPrima = listaSulloSchermo(await righe(pagina));
    // Every node's address, drawn or not, from the memory itself.
    const nodi = [numeroDa(prima.testa)];
    while (nodi.length < guasto.nodi)
      nodi.push((await parole(pagina, [nodi[nodi.length - 1] + 4]))[0]);
    const [indirizzo, cattivo] = guasto.dove(nodi, prima);
    const [buono] = await parole(pagina, [indirizzo]);
    await scriviParola(pagina, indirizzo, cattivo);
    // Key 1 reaches its prompt without touching the list.
    await pagina.keyboard.type('1');
    await allaDomanda(pagina);
    const guasta = await pannello(pagina);
    assert.ok(guasta.note.some((n) => guasto.nota.test(n)), guasta.note.join('\n') || guasta.testo);
    assert.match(guasta.sintesi, guasto.nota);
    await scriviParola(pagina, indirizzo, buono);
    await pagina.keyboard.type('77\rx');
    const schermo = await alMenu(pagina);
    assert.deepEqual(listaSulloSchermo(schermo), [77, ...schermoPrima]);
    const dopo = await pannello(pagina);
    assert.deepEqual(dopo.note, []);
    assert.equal(dopo.nodi[0].valore, '77');
    await chiudi(pagina);
  });
}

test('the end of a run forgets the memory, and Ricomincia shows the new one', async () => {
  const pagina = await apri();
  await pagina.keyboard.type('4\r');
  await alMenu(pagina);
  await inserisci(pagina, [8]);
  const vecchia = await pannello(pagina);
  await pagina.keyboard.type('n');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  const fine = await pagina.$eval('#memoria', (r) => ({ stato: r.dataset.stato, testo: r.textContent,
    nodi: r.querySelectorAll('.memoria-nodo, [data-testa]').length }));
  assert.equal(fine.stato, 'terminato');
  assert.match(fine.testo, /terminato/);
  assert.equal(fine.nodi, 0);
  assert.ok(!fine.testo.includes(vecchia.nodi[0].indirizzo));
  await pagina.click('text=Ricomincia');
  await aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero') && r[2] === '', 'a new run');
  const nuova = await pannello(pagina);
  assert.equal(nuova.testa, 'NULL');
  assert.deepEqual(nuova.nodi, []);
  assert.match(nuova.sintesi, /0 nodi su 0\.$/);
  await chiudi(pagina);
});

test('the switch hides the panel, and the page remembers it', async () => {
  const pagina = await apri();
  assert.equal(await pagina.isVisible('#memoria'), true);
  await pagina.uncheck('#memoria-mostra');
  assert.equal(await pagina.isVisible('#memoria'), false);
  await pagina.reload();
  await aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
  assert.equal(await pagina.isVisible('#memoria'), false);
  assert.equal(await pagina.isChecked('#memoria-mostra'), false);
  // The console alone still works.
  await pagina.keyboard.type('3\r');
  await alMenu(pagina);
  await pagina.check('#memoria-mostra');
  assert.equal(await pagina.isVisible('#memoria'), true);
  await chiudi(pagina);
});

test('beside the terminal on a wide screen, below it on a phone', async () => {
  const pagina = await apri();
  await pagina.keyboard.type('3\r');
  await alMenu(pagina);
  await inserisci(pagina, [1234567890]);
  for (const schermo of [{ width: 1280, height: 900, accanto: true },
    { width: 390, height: 844, accanto: false }]) {
    await pagina.setViewportSize(schermo);
    await pagina.waitForTimeout(100);
    const misure = await pagina.evaluate(() => {
      const riquadro = (s) => document.querySelector(s).getBoundingClientRect();
      return { terminale: riquadro('#cornice').toJSON(), memoria: riquadro('#memoria').toJSON(),
        nodo: riquadro('.memoria-nodo').toJSON(), largo: document.documentElement.scrollWidth };
    });
    if (schermo.accanto) {
      assert.ok(misure.memoria.left >= misure.terminale.right, JSON.stringify(misure));
      assert.ok(misure.memoria.top < misure.terminale.bottom, JSON.stringify(misure));
    } else {
      assert.ok(misure.memoria.top >= misure.terminale.bottom, JSON.stringify(misure));
    }
    assert.ok(misure.memoria.right <= schermo.width, JSON.stringify(misure));
    assert.ok(misure.nodo.right <= misure.memoria.right, JSON.stringify(misure));
    assert.ok(misure.largo <= schermo.width, JSON.stringify(misure));
  }
  await chiudi(pagina);
});

// Before the capacity is chosen MAX holds whatever a refused answer left:
// nothing is wrong yet.
test('a refused capacity: MAX as it is, and no note', async () => {
  const pagina = await apri();
  await pagina.keyboard.type('-3\r');
  await pagina.waitForFunction(() => /MAX\s*0x[0-9a-f]+\s*-3/.test(document.getElementById('memoria').textContent));
  let vista = await pannello(pagina);
  assert.deepEqual(vista.note, []);
  assert.equal(vista.sintesi, 'testa vale NULL: la lista \u00e8 vuota, 0 nodi su -3.');
  await pagina.keyboard.type('5\r');
  await alMenu(pagina);
  await inserisci(pagina, [9]);
  vista = await pannello(pagina);
  assert.deepEqual(vista.note, []);
  assert.match(vista.sintesi, /: 9 \u2192 NULL, 1 nodo su 5\./);
  assert.match(vista.testo, /Variabili di main/);
  assert.ok(!/pila/.test(vista.testo), vista.testo);
  for (const segno of ['@', 'NULL', 'liberato', 'valore', 'prossimo', 'indirizzo'])
    assert.ok(vista.testo.includes(segno), segno);
  await chiudi(pagina);
});

// Up to ten nodes, every one; past ten, the top eight and the bottom. The
// NULL that ends the list is the last box's.
for (const caso of [
  { quanti: 1, nodi: 1 }, { quanti: 10, nodi: 10 }, { quanti: 11, nodi: 9, altri: '\u2026 altri 2 nodi \u2026' },
]) {
  test(`a list of ${caso.quanti}: ${caso.nodi} boxes drawn, one NULL`, async () => {
    const pagina = await apri();
    await pagina.keyboard.type(`20\r2${caso.quanti}\rx`);
    await alMenu(pagina);
    const vista = await pannello(pagina);
    assert.equal(vista.nodi.length, caso.nodi);
    assert.equal(vista.altri, caso.altri);
    const fine = await pagina.$eval('#memoria .memoria-heap', (heap) => ({
      nulle: [...heap.querySelectorAll('.memoria-null')].map((n) => n.closest('.memoria-nodo')?.dataset.prossimo),
      frecce: heap.querySelectorAll(':scope > .memoria-freccia').length,
      ultimo: heap.lastElementChild.className,
    }));
    assert.deepEqual(fine.nulle, ['NULL']);
    // testa's arrow, one between each two boxes, and one to the count of the rest.
    assert.equal(fine.frecce, caso.nodi + (caso.altri ? 1 : 0));
    assert.match(fine.ultimo, /memoria-nodo/);
    if (caso.quanti <= 10) catena(vista);
    assert.ok(vista.sintesi.includes(caso.quanti === 1 ? '1 nodo su 20' : `${caso.quanti} nodi su 20`));
    await chiudi(pagina);
  });
}

// Two nodes allocated one after the other show the allocator's spacing,
// even when other drawn nodes are further apart: here one node is taken
// out of the list in memory, and put back before the program goes on.
test('the allocator\'s spacing, from the one pair that shows it', async () => {
  const pagina = await apri();
  await pagina.keyboard.type('9\r');
  await alMenu(pagina);
  await inserisci(pagina, [1, 2, 3, 4]);
  const vista = await pannello(pagina);
  const [d, c, b] = vista.nodi.map((n) => numeroDa(n.indirizzo));
  const passo = d - c;
  assert.ok(c - b === passo, JSON.stringify(vista.nodi));
  await scriviParola(pagina, c + 4, b - passo);
  await scriviParola(pagina, numeroDa(vista.dove.contatore), 3);
  await pagina.keyboard.type('1');
  await allaDomanda(pagina);
  const saltato = await pannello(pagina);
  assert.deepEqual(saltato.nodi.map((n) => n.valore), ['4', '3', '1']);
  // The node taken out is reached by nothing while it is out.
  assert.deepEqual(saltato.persi.map((n) => n.valore), ['2']);
  assert.deepEqual(saltato.note, []);
  assert.match(saltato.didascalia, new RegExp(`uno dopo l\u2019altro ci sono ${passo} byte`));
  await scriviParola(pagina, c + 4, b);
  await scriviParola(pagina, numeroDa(vista.dove.contatore), 4);
  await pagina.keyboard.type('5\rx');
  const schermo = await alMenu(pagina);
  assert.deepEqual(listaSulloSchermo(schermo), [5, 4, 3, 2, 1]);
  await chiudi(pagina);
});

'use strict';
// The lesson "Passo passo" in headless chromium: push and pop of the real
// program stepped one stop at a time, the line shown checked against the
// file in src/, the panel against the program's memory, read here on its
// own.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { apriChromium, lanciaChromium } = require('./chromium');
const { innesta } = require('../innesta');

const sito = path.resolve(process.env.VELMIRTO_SITO ||
  path.join(__dirname, '..', '..', 'build-web', 'site'));
const indirizzoPagina = 'file://' + sito + '/index.html';
const sorgenti = path.join(__dirname, '..', '..', 'src');
const tabella = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'passi.json'), 'utf8'));
const righeDi = (file) => fs.readFileSync(path.join(sorgenti, file), 'latin1').split('\n');

const { righe, ultima, aspetta, spiaMemoria } = require('./righe');

let browser;

const opzioni = { viewport: { width: 1280, height: 900 } };

before(async () => {
  browser = await apriChromium(opzioni);
  await browser.addInitScript(spiaMemoria);
});

after(async () => {
  await browser?.close();
});

async function apri(contesto = browser, dove = indirizzoPagina) {
  const pagina = await contesto.newPage();
  pagina.errori = [];
  pagina.on('pageerror', (e) => pagina.errori.push(e.message));
  await pagina.goto(dove);
  await aspetta(pagina, (r) => r[1]?.startsWith('Inserisci il numero'), 'the capacity prompt');
  return pagina;
}

async function chiudi(pagina) {
  assert.deepEqual(pagina.errori, []);
  await pagina.close();
}

// The switch, on, with the capacity given and the menu shown.
async function conLezione(capacita = 5) {
  const pagina = await apri();
  await pagina.check('#lezione-attiva');
  await pagina.keyboard.type(`${capacita}\r`);
  await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the menu');
  return pagina;
}

const fermate = (pagina) => pagina.evaluate(() => Number(document.body.dataset.fermate));

// Waits for stop number `n` of the run, the one the program waits at.
async function allaFermata(pagina, n) {
  await pagina.waitForFunction((n) => document.body.dataset.fermate === String(n) &&
    document.body.dataset.stato === 'fermo', n, { timeout: 20000 });
  return lettura(pagina);
}

// What the lesson and the panel show, and the words of memory behind them.
async function lettura(pagina) {
  return pagina.evaluate(() => {
    const radice = document.getElementById('memoria');
    const riga = (sel) => {
      const r = document.querySelector('#sorgente ' + sel);
      return r && { file: r.dataset.file, riga: Number(r.dataset.riga), testo: r.textContent };
    };
    const dove = (nome) => parseInt([...radice.querySelectorAll('.memoria-variabile')]
      .find((v) => v.querySelector('.memoria-nome').textContent === nome)
      .querySelector('.memoria-ind').textContent, 16);
    const vista = new DataView(window.memoriaDellaProva.buffer);
    const parola = (p) => vista.getInt32(p, true);
    const locali = [...radice.querySelectorAll('[data-locale]')].map((b) => ({
      nome: b.dataset.locale, indirizzo: b.dataset.indirizzo, valore: Number(b.dataset.valore),
      prossimo: b.dataset.prossimo, inLista: !b.closest('.memoria-locali'),
      memoria: [parola(parseInt(b.dataset.indirizzo, 16)), parola(parseInt(b.dataset.indirizzo, 16) + 4)],
    }));
    return {
      fermata: document.body.dataset.fermata,
      prossima: riga('[data-prossima]'),
      eseguita: riga('[data-eseguita]'),
      tutte: [...document.querySelectorAll('#sorgente [data-riga]')].map((r) =>
        [r.dataset.file, Number(r.dataset.riga), r.textContent]),
      frase: document.getElementById('lezione-frase').textContent,
      testa: parola(dove('testa')) >>> 0,
      contatore: parola(dove('contatore')),
      testaMostrata: radice.querySelector('[data-testa]').dataset.testa,
      locali,
      liberati: [...radice.querySelectorAll('[data-liberato]')].map((b) => b.dataset.indirizzo),
      cambiati: [...radice.querySelectorAll('[data-cambiato]')].map((e) => e.dataset.cambiato),
      note: [...radice.querySelectorAll('.memoria-nota')].map((n) => n.textContent),
    };
  });
}

const esadecimale = (p) => (p === 0 ? 'NULL' : '0x' + (p >>> 0).toString(16).padStart(8, '0'));

// Every row the lesson shows is its file's line, under its real number.
function righeVere(l) {
  for (const [file, numero, testo] of l.tutte)
    assert.equal(testo, righeDi(file)[numero - 1], `${file}:${numero}`);
}

async function avanti(pagina) {
  await pagina.click('#passo-avanti');
}

test('a push stepped line by line: the line lit, the panel as memory holds it', async () => {
  const pagina = await conLezione();
  await pagina.keyboard.type('117\r');
  await allaFermata(pagina, 1);
  await pagina.click('#passo-continua');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  await pagina.keyboard.type('x1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  const prima = await fermate(pagina);
  await pagina.keyboard.type('42\r');
  const passiPush = tabella.passi.filter((p) => p.funzione === 'push');
  const attese = ['chiama-push', ...passiPush.map((p) => p.nome), 'ritorno-push'];
  let nuovo = null;
  let vecchiaTesta = null;
  for (const [i, nome] of attese.entries()) {
    const l = await allaFermata(pagina, prima + i + 1);
    assert.equal(l.fermata, nome);
    righeVere(l);
    const passo = tabella.passi.find((p) => p.nome === nome);
    if (passo) {
      assert.equal(l.prossima.file, 'nodo.cpp');
      assert.ok(l.prossima.testo.includes(passo.testo), `${nome}: ${l.prossima.testo}`);
    } else {
      assert.equal(l.prossima.file, 'Velmirto.cpp');
    }
    assert.ok(l.frase.length > 0);
    assert.deepEqual(l.note, [], nome);
    if (vecchiaTesta === null) vecchiaTesta = l.testa;
    const locale = l.locali.find((x) => x.nome === 'nuovo');
    if (locale) {
      // The box says what memory holds, word by word.
      assert.equal(locale.valore, locale.memoria[0], nome);
      assert.equal(locale.prossimo, esadecimale(locale.memoria[1]), nome);
      nuovo = locale.indirizzo;
    }
    switch (nome) {
      case 'push-prossimo':
        assert.equal(locale.valore, 42);
        assert.equal(locale.inLista, false);
        assert.deepEqual(l.cambiati, ['valore']);
        break;
      case 'push-testa':
        assert.equal(locale.prossimo, esadecimale(vecchiaTesta));
        assert.equal(locale.inLista, false);
        assert.equal(l.testa, vecchiaTesta);
        break;
      case 'push-conta':
        // Halfway: the list sees the node, contatore does not count it yet.
        assert.equal(esadecimale(l.testa), nuovo);
        assert.equal(l.testaMostrata, nuovo);
        assert.equal(l.contatore, 1);
        assert.equal(locale.inLista, true);
        assert.deepEqual(l.cambiati, ['testa']);
        break;
      case 'ritorno-push':
        assert.equal(l.contatore, 2);
        assert.equal(l.eseguita.riga + 1, l.prossima.riga);
        break;
      default:
    }
    if (nome !== 'ritorno-push') await avanti(pagina);
  }
  // Avanti gave the keys back to the terminal: the pause takes this one.
  assert.equal(await pagina.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  await avanti(pagina);
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  await pagina.keyboard.type('x');
  await aspetta(pagina, (r) => r.includes('elementi inseriti : | 42 | 17 |'), 'the list');
  await chiudi(pagina);
});

test('Indietro shows earlier stops as they were, Avanti comes back, then runs on', async () => {
  const pagina = await conLezione();
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('8\r');
  const viste = [];
  for (let n = 1; n <= 5; ++n) {
    viste.push(await allaFermata(pagina, n));
    if (n < 5) await avanti(pagina);
  }
  const pannello = () => pagina.$eval('#memoria', (m) => m.innerHTML);
  const pannelli = [];
  for (let k = 4; k >= 1; --k) {
    pannelli.unshift(await pannello());
    await pagina.click('#passo-indietro');
    const l = await lettura(pagina);
    assert.deepEqual([l.fermata, l.prossima, l.frase], [viste[k - 1].fermata, viste[k - 1].prossima,
      viste[k - 1].frase]);
  }
  // The fresh node's leftover words, as they were before valore was written.
  const indietro = await lettura(pagina);
  assert.equal(indietro.fermata, 'chiama-push');
  assert.equal(await pagina.isDisabled('#passo-indietro'), true);
  await pagina.click('#passo-avanti');
  await pagina.click('#passo-avanti');
  const avanzi = await pagina.$eval('[data-locale="nuovo"]', (b) => b.dataset.valore);
  assert.equal(avanzi, String(viste[2].locali[0].valore));
  await pagina.click('#passo-avanti');
  await pagina.click('#passo-avanti');
  assert.equal(await pannello(), pannelli[3]);
  assert.equal((await lettura(pagina)).fermata, viste[4].fermata);
  assert.equal(await fermate(pagina), 5, 'the program did not move meanwhile');
  await pagina.click('#passo-avanti');
  assert.equal((await allaFermata(pagina, 6)).fermata, 'push-conta');
  // The same from the keyboard, the focus on the lesson: one stop each.
  await pagina.focus('#passo-indietro');
  await pagina.keyboard.press('ArrowLeft');
  assert.equal((await lettura(pagina)).fermata, 'push-testa');
  await pagina.keyboard.press('ArrowRight');
  assert.equal((await lettura(pagina)).fermata, 'push-conta');
  await pagina.keyboard.press(' ');
  assert.equal((await allaFermata(pagina, 7)).fermata, 'ritorno-push');
  await new Promise((fatto) => setTimeout(fatto, 200));
  assert.equal(await fermate(pagina), 7);
  await chiudi(pagina);
});

// Without a mouse: the buttons that go disabled under the focus (Indietro
// at the first stop, all three while the program runs on) must not drop
// the keys on the floor.
test('stepped from the keyboard alone: the lesson keeps the keys, the terminal has them after', async () => {
  const pagina = await conLezione();
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('8\r');
  await allaFermata(pagina, 1);
  await pagina.focus('#passo-avanti');
  await pagina.keyboard.press(' ');
  await allaFermata(pagina, 2);
  await pagina.focus('#passo-indietro');
  await pagina.keyboard.press('Enter');
  assert.equal((await lettura(pagina)).fermata, 'chiama-push');
  await pagina.keyboard.press('ArrowRight');
  assert.equal((await lettura(pagina)).fermata, 'push-new');
  for (let n = 3; n <= 7; ++n) {
    await pagina.keyboard.press(' ');
    await allaFermata(pagina, n);
  }
  await pagina.keyboard.press(' ');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  await pagina.keyboard.type('x');
  await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the menu');
  await chiudi(pagina);
});

test('a pop stepped to its delete: the line already on the terminal, the node freed after', async () => {
  const pagina = await conLezione();
  // Pushed with the lesson off, then stepped.
  await pagina.uncheck('#lezione-attiva');
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('5\rx1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('9\rx');
  await aspetta(pagina, (r) => r.includes('elementi inseriti : | 9 | 5 |'), 'the list');
  assert.equal(await fermate(pagina), 0);
  await pagina.check('#lezione-attiva');
  await pagina.keyboard.type('3');
  const passiPop = tabella.passi.filter((p) => p.funzione === 'pop');
  const attese = ['chiama-pop', ...passiPop.map((p) => p.nome), 'ritorno-pop'];
  let cima = null;
  for (const [i, nome] of attese.entries()) {
    const l = await allaFermata(pagina, i + 1);
    assert.equal(l.fermata, nome);
    righeVere(l);
    assert.deepEqual(l.note, [], nome);
    const scritta = (await righe(pagina)).includes('scelta : elemento eliminato : 9');
    assert.equal(scritta, ['pop-testa', 'pop-conta', 'pop-libera', 'ritorno-pop'].includes(nome), nome);
    const locale = l.locali.find((x) => x.nome === 'cima');
    if (locale) cima = locale.indirizzo;
    if (nome === 'pop-conta') {
      assert.equal(l.contatore, 2);
      assert.equal(l.testaMostrata, esadecimale(l.testa));
      assert.equal(locale.inLista, false, 'cima is out of the list');
      assert.equal(locale.valore, 9);
    }
    if (nome === 'pop-libera') assert.equal(l.contatore, 1);
    if (nome === 'ritorno-pop') assert.deepEqual(l.liberati, [cima]);
    if (i < attese.length - 1) await avanti(pagina);
  }
  await avanti(pagina);
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  await chiudi(pagina);
});

test('Continua runs to the end of the command; keys typed at a stop come after, in order', async () => {
  const pagina = await conLezione(10);
  await pagina.keyboard.type('2');
  await aspetta(pagina, (r) => ultima(r).startsWith('quantit\u00e0 di numeri casuali'), 'the prompt');
  await pagina.keyboard.type('3\r');
  const l = await allaFermata(pagina, 1);
  assert.equal(l.fermata, 'chiama-push');
  assert.match(l.prossima.testo, /for \(; i < fino_a; \+\+i\) push\(/);
  // Typed at the stop: the pause's key, then a pop.
  await pagina.keyboard.type('x3');
  await pagina.click('#passo-continua');
  const dopo = await allaFermata(pagina, 2);
  assert.equal(dopo.fermata, 'chiama-pop', 'the next command stops again');
  const viste = await righe(pagina);
  assert.ok(viste.includes('    nodi inseriti  : 3  di 10 disponibili'), viste.join('\n'));
  await pagina.click('#passo-continua');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  assert.equal(await fermate(pagina), 2);
  await chiudi(pagina);
});

test('Da solo steps by itself through every stop of the command', async () => {
  const pagina = await conLezione();
  await pagina.selectOption('#passo-velocita', { label: 'veloce' });
  await pagina.click('#uso');
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('4\r');
  await aspetta(pagina, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
  assert.equal(await fermate(pagina), 7);
  await chiudi(pagina);
});

// A click that lands on a disabled button, between two stops or at a key
// wait, must not take the keys from the terminal.
test('a click on a disabled control leaves the keys with the terminal', async () => {
  const pagina = await conLezione();
  await pagina.click('#passo-avanti', { force: true });
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('2\r');
  await allaFermata(pagina, 1);
  await pagina.click('#passo-indietro', { force: true });
  await pagina.keyboard.type('x');
  await pagina.click('#passo-continua');
  await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the menu, the pause passed by the x');
  await chiudi(pagina);
});

test('a speed chosen with the pointer gives the keys back; chosen with the arrows, keeps them', async () => {
  const pagina = await conLezione();
  await pagina.focus('#passo-velocita');
  await pagina.keyboard.press('ArrowDown');
  await pagina.keyboard.press('ArrowDown');
  assert.equal(await pagina.inputValue('#passo-velocita'), '600');
  // Its list open, the speed is picked there; the menu's key goes on to the program.
  await pagina.click('#passo-velocita');
  await pagina.keyboard.press('ArrowDown');
  await pagina.keyboard.press('Enter');
  assert.equal(await pagina.inputValue('#passo-velocita'), '150');
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await chiudi(pagina);
});

for (const caso of [
  { nome: 'in the terminal' },
  { nome: 'with the focus on the lesson', fuoco: '#passo-avanti' },
]) {
  test(`Ctrl+C at a stop, ${caso.nome}, ends the run at once`, async () => {
    const pagina = await conLezione();
    await pagina.keyboard.type('1');
    await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
    await pagina.keyboard.type('3\r');
    await allaFermata(pagina, 1);
    await pagina.click('#passo-avanti');
    await allaFermata(pagina, 2);
    if (caso.fuoco) await pagina.focus(caso.fuoco);
    await pagina.keyboard.press('Control+C');
    await pagina.waitForSelector('#ricomincia', { state: 'visible', timeout: 2000 });
    assert.equal(await pagina.textContent('#fine-testo'),
      'Il programma \u00e8 terminato: interrotto con Ctrl+C.');
    assert.equal(await fermate(pagina), 2);
    await chiudi(pagina);
  });
}

test('real damage is still told at a stop', async () => {
  const pagina = await conLezione();
  await pagina.uncheck('#lezione-attiva');
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('5\rx');
  await aspetta(pagina, (r) => r.includes('elementi inseriti : | 5 |'), 'the list');
  // The node's prossimo made to point nowhere.
  await pagina.evaluate(() => {
    const nodo = parseInt(document.querySelector('#memoria [data-indirizzo]').dataset.indirizzo, 16);
    new DataView(window.memoriaDellaProva.buffer).setInt32(nodo + 4, 0x7ffffff1, true);
  });
  await pagina.check('#lezione-attiva');
  await pagina.keyboard.type('1');
  await aspetta(pagina, (r) => ultima(r) === 'inserisci un valore :', 'the prompt');
  await pagina.keyboard.type('6\r');
  const l = await allaFermata(pagina, 1);
  assert.equal(l.note.length, 1, JSON.stringify(l.note));
  await pagina.keyboard.press('Control+C');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  await chiudi(pagina);
});

// A teacher's session, with random values, opened in another browser: the
// same screen; with the lesson on, at the first stop of the last command.
test('a shared link replays the session elsewhere', async () => {
  const pagina = await apri();
  await pagina.uncheck('#lezione-attiva');
  await pagina.keyboard.type('9\r2');
  await aspetta(pagina, (r) => ultima(r).startsWith('quantit\u00e0 di numeri casuali'), 'the prompt');
  await pagina.keyboard.type('4\rx');
  const schermo = await aspetta(pagina, (r) => ultima(r) === 'scelta :' &&
    r.some((x) => /^elementi inseriti : \| (\d+ \| ){3}\d+ \|$/.test(x)), 'the random values');
  await pagina.click('#condividi');
  const senzaLezione = await pagina.inputValue('#condividi-link');
  await pagina.check('#lezione-attiva');
  await pagina.keyboard.type('3');
  await allaFermata(pagina, 1);
  const allaCondivisione = await righe(pagina);
  await pagina.click('#condividi');
  const conLezione = await pagina.inputValue('#condividi-link');
  await chiudi(pagina);

  const altro = await apriChromium(opzioni);
  try {
    await altro.addInitScript(spiaMemoria);
    const copia = await altro.newPage();
    await copia.goto(senzaLezione);
    await aspetta(copia, (r) => r.join('\n') === schermo.join('\n'), 'the same screen');
    assert.equal(await copia.isChecked('#lezione-attiva'), false);
    await copia.close();

    const lezione = await altro.newPage();
    await lezione.goto(conLezione);
    await lezione.waitForFunction(() => document.body.dataset.fermata === 'chiama-pop' &&
      document.body.dataset.stato === 'fermo', null, { timeout: 20000 });
    assert.equal(await lezione.isChecked('#lezione-attiva'), true);
    assert.deepEqual(await righe(lezione), allaCondivisione);
    // Its keys go on from there: the pop and its pause.
    await lezione.click('#passo-continua');
    await aspetta(lezione, (r) => ultima(r) === 'Premere un tasto per continuare . . .', 'the pause');
    await lezione.close();
  } finally {
    await altro.close();
  }
});

// Links as a teacher may send them, made by hand here as the page makes
// them: a long lesson opens at its last command without the page stopping,
// even for a frame, at the commands before it; an empty piece, which no
// keyboard sends, leaves the rest of the link to replay.
function linkA(pezzi, passo) {
  const tasti = Buffer.from(JSON.stringify(pezzi)).toString('base64url');
  return `${indirizzoPagina}#${new URLSearchParams({ ora: '1700000000', tasti, passo: passo ? '1' : '0' })}`;
}

test('a shared link of many commands, or with empty pieces, replays to its end', async () => {
  const comandi = [];
  for (let i = 0; i < 60; ++i) comandi.push(...(i % 2 ? ['3', 'x'] : ['1', `${i}\r`, 'x']));
  for (const caso of [
    { nome: 'sixty commands, the lesson on', pezzi: ['5\r', ...comandi, '3'], passo: true,
      fermata: 'chiama-pop' },
    { nome: 'empty pieces', pezzi: ['', '5\r', '', '1', '7\r', '', 'x', ''], passo: false,
      schermo: 'elementi inseriti : | 7 |' },
  ]) {
    const contesto = await lanciaChromium();
    try {
      const pagina = await contesto.newPage();
      pagina.errori = [];
      pagina.on('pageerror', (e) => pagina.errori.push(e.message));
      // Every state the page passes through, however briefly.
      await pagina.addInitScript(() => {
        window.statiPassati = [];
        new MutationObserver((cambi) => {
          for (const c of cambi) window.statiPassati.push(c.oldValue);
        }).observe(document, { subtree: true, attributeFilter: ['data-stato'],
          attributeOldValue: true });
      });
      await pagina.goto(linkA(caso.pezzi, caso.passo));
      if (caso.fermata) {
        await pagina.waitForFunction((f) => document.body.dataset.fermata === f &&
          document.body.dataset.stato === 'fermo', caso.fermata, { timeout: 20000 });
        const stati = await pagina.evaluate(() => window.statiPassati);
        assert.equal(stati.filter((s) => s === 'fermo').length, 0, caso.nome);
        assert.equal(await fermate(pagina), 1, caso.nome);
      } else {
        await aspetta(pagina, (r) => ultima(r) === 'scelta :' && r.includes(caso.schermo), caso.nome);
      }
      assert.deepEqual(pagina.errori, []);
    } finally {
      await contesto.close();
    }
  }
});

// The build refuses a copy whose steps do not cover push and pop.
test('every statement of push and pop has its stop', () => {
  const cartella = fs.mkdtempSync(path.join(os.tmpdir(), 'velmirto-passi-'));
  try {
    for (const file of ['nodo.cpp', 'Velmirto.cpp'])
      fs.copyFileSync(path.join(sorgenti, file), path.join(cartella, file));
    const { fermate: tutte } = innesta(tabella, cartella);
    assert.deepEqual(tutte.map((f) => f.nome).slice(0, tabella.passi.length),
      tabella.passi.map((p) => p.nome));
    const nodo = fs.readFileSync(path.join(sorgenti, 'nodo.cpp'), 'latin1');
    for (const caso of [
      { nome: 'a statement added to push', da: '  ++contatore;\n', a: '  ++contatore;\n  valore = 0;\n',
        errore: /"valore = 0;" in push has no step/ },
      { nome: 'a step whose line is gone', da: '  --contatore;\n', a: '  contatore -= 1;\n',
        errore: /"--contatore;" is on 0 lines/ },
    ]) {
      fs.writeFileSync(path.join(cartella, 'nodo.cpp'), nodo.replace(caso.da, caso.a), 'latin1');
      assert.throws(() => innesta(tabella, cartella), caso.errore, caso.nome);
    }
  } finally {
    fs.rmSync(cartella, { recursive: true, force: true });
  }
});

// At a stop, on every screen of the page's own tests: nothing spills
// sideways, the controls fit, and a projector keeps most of its width for
// the terminal.
test('every screen at a stop: no overflow, the controls in reach', async () => {
  const altro = await lanciaChromium();
  try {
    for (const caso of [
      { nome: 'phone', viewport: { width: 390, height: 844 }, dita: true },
      { nome: 'phone on its side', viewport: { width: 844, height: 390 }, dita: true },
      { nome: 'narrow phone', viewport: { width: 320, height: 568 }, dita: true },
      { nome: 'projector', viewport: { width: 1920, height: 1080 }, terminale: 0.6 },
    ]) {
      const contesto = await altro.newContext({ viewport: caso.viewport,
        isMobile: !!caso.dita, hasTouch: !!caso.dita });
      await contesto.addInitScript(spiaMemoria);
      const pagina = await apri(contesto);
      await pagina.check('#lezione-attiva');
      await pagina.keyboard.type('5\r142\r');
      await allaFermata(pagina, 1);
      const misure = await pagina.evaluate(() => ({
        largo: document.documentElement.scrollWidth,
        schermo: document.querySelector('.xterm-screen').getBoundingClientRect().width,
        comandi: [...document.querySelectorAll('#lezione-comandi button, #condividi')]
          .map((b) => b.getBoundingClientRect()).map((r) => [r.left, r.right, r.height]),
      }));
      const dove = `${caso.nome}: ${JSON.stringify(misure)}`;
      assert.ok(misure.largo <= caso.viewport.width, dove);
      for (const [sinistra, destra, alto] of misure.comandi)
        assert.ok(sinistra >= 0 && destra <= caso.viewport.width && alto >= 30, dove);
      if (caso.terminale) assert.ok(misure.schermo >= caso.viewport.width * caso.terminale, dove);
      await chiudi(pagina);
      await contesto.close();
    }
  } finally {
    await altro.close();
  }
});

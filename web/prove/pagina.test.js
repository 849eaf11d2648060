// The page in a real browser, Debian's chromium headless, played as a user
// plays it: keys on the keyboard or on the keypad, the terminal's rows read
// back as text from xterm.js's DOM renderer.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test, before, after } from 'node:test';
import { fileURLToPath } from 'node:url';

import * as esbuild from 'esbuild';

import { apriChromium, lanciaChromium, serviCartella } from './chromium.js';
import * as pagine from './pagine.js';
import { ascolta, sentiti } from './pagine.js';
import { righe, ultima, aspetta } from './righe.js';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const costruzione = path.join(aQui, '..', '..', 'build-web');
const sito = path.resolve(process.env.VELMIRTO_SITO || path.join(costruzione, 'site'));
// The same program, built with a heap small enough to fill.
const sitoMemoria = path.resolve(
  process.env.VELMIRTO_SITO_MEMORIA || path.join(costruzione, 'prova-memoria'));
const radice = path.dirname(sito);

const domandaCapacita =
  'Inserisci il numero degli elementi massimi che deve contenere la lista :';

function schermo(contatore, max, valori = []) {
  return '\t   Velmirto\tOsmarvi IV Informatici\n\n\tQuelvesto corso serale  15/10/10\n\n' +
    '\t   Aggiunta e rimozione di elementi ad una lista\n\n' +
    `\n    dimensione nodo : 8 byte\tdimensione lista : ${8 * contatore} byte\n` +
    `\n    nodi inseriti  : ${contatore}  di ${max} disponibili\n\n` +
    '\n\t1 push manuale(inserisci 1 elemento)' +
    '\n\t2 push random (inserisci n elementi casuali)' +
    "\n\t3 pop (elimina l'ultimo elemento inserito)" +
    '\n\t4 pop elimina gli ultimi n elementi inseriti' +
    '\n\tm modifica la dimensione della lista\n\tn esci\n' +
    '\nelementi inseriti : | ' + valori.map((v) => `${v} | `).join('') + '\nscelta : ';
}

// Rows as a terminal shows a short text: tab stops every 8 columns, and
// blanks at the end of a row are not told apart from nothing.
function inRighe(testo) {
  return testo.split('\n').map((riga) => {
    let fuori = '';
    for (const c of riga) fuori += c === '\t' ? ' '.repeat(8 - (fuori.length % 8)) : c;
    return fuori.trimEnd();
  });
}

let servitore;
let indirizzo;
let browser;

before(async () => {
  ({ indirizzo, servitore } = await serviCartella(radice));
  browser = await apriChromium();
});

after(async () => {
  await browser?.close();
  servitore?.close();
});

function indirizzoDi(cartella) {
  return indirizzo + path.relative(radice, cartella).split(path.sep).join('/') + '/index.html';
}

// A page at the capacity prompt; it records what it asks for and what goes
// wrong in it.
async function apri(dove = indirizzoDi(sito)) {
  const pagina = await pagine.apri(browser, dove);
  assert.equal((await righe(pagina))[1], domandaCapacita);
  return pagina;
}
const { chiudi } = pagine;

async function scrivi(pagina, tasti) {
  for (const tasto of tasti) {
    if (tasto.length === 1) await pagina.keyboard.type(tasto);
    else await pagina.keyboard.press(tasto);
  }
}

// Waits until the rows begin with this screen.
async function aspettaSchermo(pagina, contatore, max, valori = []) {
  const atteso = inRighe(schermo(contatore, max, valori)).join('\n');
  return aspetta(pagina, (r) => r.slice(0, 21).join('\n') === atteso,
    `the screen of ${contatore} values of ${max}`);
}

const { allaPausa } = pagine;

const nelTerminale = (pagina) => pagina.evaluate(
  () => document.getElementById('terminale').contains(document.activeElement));

test('the first screen, row by row, and the focus on the terminal', async () => {
  const pagina = await apri();
  assert.ok(await nelTerminale(pagina));
  // A click beside the terminal, not on a control, gives the keys back to it.
  await pagina.focus('#mostra-tastiera');
  await pagina.click('#uso');
  assert.ok(await nelTerminale(pagina));
  await scrivi(pagina, ['3', 'Enter']);
  const attese = inRighe(schermo(0, 3));
  assert.equal(attese.length, 21);
  const viste = await aspetta(pagina, (r) => r[20] === 'scelta :', 'the first screen');
  assert.deepEqual(viste, attese.concat(['', '', '', '']));
  await chiudi(pagina);
});

test('a key acts at once and unechoed; a number is echoed and Backspace corrects it', async () => {
  const pagina = await apri();
  await scrivi(pagina, ['3', 'Enter', 'x', 'm']);
  let r = await aspetta(pagina, (r) => r[21] === 'inserisci la nuova dimensione della lista :',
    'the prompt of m');
  assert.equal(r[20], 'scelta :');
  await scrivi(pagina, ['7', '5', 'Backspace', '9']);
  await aspetta(pagina, (r) => r[21] === 'inserisci la nuova dimensione della lista : 79', 'the echo');
  await scrivi(pagina, ['Enter']);
  await allaPausa(pagina);
  r = await righe(pagina);
  assert.equal(r[22], 'dimensione modificata!');
  await scrivi(pagina, ['n']);
  await aspettaSchermo(pagina, 0, 79);
  await chiudi(pagina);
});

// What follows a number on its line answers the next number at once, echoed
// after its prompt, with "quantità" and its "à" on the row.
test('the rest of a line answers the next number', async () => {
  const pagina = await apri();
  await scrivi(pagina, ['1', '0', 'Enter', '2', '3', ' ', '5', 'Enter']);
  await allaPausa(pagina);
  let r = await righe(pagina);
  assert.deepEqual(r.slice(21, 23), ['quantit\u00e0 di numeri casuali da inserire : 3 5',
    '3  valori inseriti']);
  await scrivi(pagina, ['x', '2']);
  r = await aspetta(pagina,
    (r) => r[21] === 'quantit\u00e0 di numeri casuali da inserire :  5' &&
      r[22] === '5  valori inseriti',
    'the second number at once, echoed');
  assert.equal(r[9], '    nodi inseriti  : 3  di 10 disponibili');
  await chiudi(pagina);
});

// The keys after Enter stay for the key reads, in order: the 3 ends the
// pause and never joins a number.
test('keys typed ahead after Enter keep their order', async () => {
  const pagina = await apri();
  await pagina.keyboard.type('5\r17\r315\rx');
  await aspettaSchermo(pagina, 2, 5, [5, 7]);
  await chiudi(pagina);
});

// The page writes the program's numbers without the C library's printf:
// the ends of int and the signs come out as printf would write them.
test('numbers at the ends of int, pushed and popped, byte for byte', async () => {
  const pagina = await apri();
  const valori = ['0', '-1', '2147483647', '-2147483648'];
  await pagina.keyboard.type('4\r');
  for (const valore of valori) {
    await pagina.keyboard.type(`1${valore}\r`);
    await allaPausa(pagina);
    assert.ok((await righe(pagina)).includes(`push valore inserito : ${valore}`), valore);
    await pagina.keyboard.type('x');
    // The menu drawn again before the next command: the last pause's screen
    // would pass for the next one's.
    await pagine.alMenu(pagina);
  }
  await aspettaSchermo(pagina, 4, 4, [...valori].reverse());
  await pagina.keyboard.type('44\r');
  await allaPausa(pagina);
  const r = await righe(pagina);
  const primo = r.indexOf('elemento eliminato : -2147483648');
  assert.deepEqual(r.slice(primo, primo + 4),
    [...valori].reverse().map((v) => `elemento eliminato : ${v}`));
  await chiudi(pagina);
});

// Ctrl+D on digits ends their line as Enter would, once; the run goes on,
// and what is not a number is refused as usual.
for (const caso of [
  { nome: 'digits', tasti: ['4', '2'], valori: [5, 42] },
  { nome: 'digits and a blank', tasti: ['4', '2', ' '], valori: [5, 42] },
  { nome: 'a sign alone', tasti: ['-'], valori: [5], rifiuto: true },
]) {
  test(`Ctrl+D after ${caso.nome} ends the line and the run goes on`, async () => {
    const pagina = await apri();
    await scrivi(pagina, ['3', 'Enter', '1', ...caso.tasti, 'Control+D']);
    await allaPausa(pagina);
    if (caso.rifiuto) assert.ok((await righe(pagina)).includes('  valore non valido!!'));
    await scrivi(pagina, ['x', '1', '5', 'Enter', 'x']);
    await aspettaSchermo(pagina, caso.valori.length, 3, caso.valori);
    await chiudi(pagina);
  });
}

// A key that sends a sequence runs no command and leaves nothing for the
// read after it: at the menu, at the pause, before a number.
test('special keys are never commands', async () => {
  const pagina = await apri();
  const speciali = ['Delete', 'Insert', 'End', 'F1', 'F5', 'F12', 'Alt+m', 'Alt+1',
    'Control+ArrowRight', 'Shift+ArrowUp'];
  await scrivi(pagina, ['3', 'Enter', '1', '5', 'Enter', 'x', ...speciali]);
  await scrivi(pagina, ['2', '9', 'Enter']);
  await aspetta(pagina, (r) => r.includes('        dimensione eccessiva!!') &&
    ultima(r) === 'Premere un tasto per continuare . . .', 'the refusal and its pause');
  await scrivi(pagina, ['Delete']);
  await aspettaSchermo(pagina, 1, 3, [5]);
  await scrivi(pagina, ['1', 'F5', 'End', 'Alt+m', '1', '7', 'Enter']);
  await allaPausa(pagina);
  const r = await righe(pagina);
  assert.deepEqual(r.slice(21, 23), ['inserisci un valore : 17', 'push valore inserito : 17']);
  await scrivi(pagina, ['x']);
  await aspettaSchermo(pagina, 2, 3, [17, 5]);
  await chiudi(pagina);
});

// Tab is a blank, other control keys and Ctrl+Z are dropped, Ctrl+W takes
// back a word.
test('a number edited with control keys is what the row shows', async () => {
  const pagina = await apri();
  await scrivi(pagina, ['3', 'Enter', '1', 'Tab', '9', '8', 'Control+W', 'Control+Z',
    'Control+A', '9', '4', 'Enter']);
  await allaPausa(pagina);
  const r = await righe(pagina);
  assert.deepEqual(r.slice(21, 23), ['inserisci un valore :  94', 'push valore inserito : 94']);
  await chiudi(pagina);
});

for (const uscita of [
  { nome: 'n at the menu', tasti: ['3', 'Enter', 'n'], messaggio: 'Il programma \u00e8 terminato.' },
  { nome: 'Ctrl+D on an empty line', tasti: ['Control+D'], messaggio: 'Il programma \u00e8 terminato.' },
  { nome: 'Ctrl+C at the menu', tasti: ['3', 'Enter', 'Control+C'],
    messaggio: 'Il programma \u00e8 terminato: interrotto con Ctrl+C.' },
]) {
  test(`${uscita.nome} ends the run, the page says so, and Ricomincia starts a new one`, async () => {
    const pagina = await apri();
    assert.equal(await pagina.isVisible('#ricomincia'), false);
    await scrivi(pagina, uscita.tasti);
    await pagina.waitForSelector('#ricomincia', { state: 'visible' });
    assert.equal(await pagina.textContent('#fine-testo'), uscita.messaggio);
    await pagina.click('text=Ricomincia');
    await aspetta(pagina, (r) => r[1] === domandaCapacita && r[2] === '', 'a new run');
    assert.equal(await pagina.isVisible('#ricomincia'), false);
    assert.equal(await pagina.textContent('#fine-testo'), '');
    await scrivi(pagina, ['4', 'Enter']);
    await aspetta(pagina, (r) => r[9] === '    nodi inseriti  : 0  di 4 disponibili', 'its screen');
    await chiudi(pagina);
  });
}

// Enter after `n` is natural, "scelta :" looking like a line prompt, and a
// key held down repeats: none of it may start a new run and wipe the last
// screen, nor move what lies under the learner's finger.
test('Enter held down after the end leaves the last screen and says how to restart', async () => {
  const pagina = await apri();
  await scrivi(pagina, ['3', 'Enter']);
  await aspettaSchermo(pagina, 0, 3);
  const tastiera = () => pagina.evaluate(() =>
    document.getElementById('banco').getBoundingClientRect().bottom);
  const prima = await tastiera();
  await scrivi(pagina, ['n']);
  for (const fine = Date.now() + 1000; Date.now() < fine;) await pagina.keyboard.press('Enter');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  assert.deepEqual((await righe(pagina)).slice(0, 21), inRighe(schermo(0, 3)));
  assert.match(await pagina.textContent('#fine-testo'),
    /^Il programma \u00e8 terminato\. Per ricominciare: \u00abRicomincia\u00bb\.$/);
  assert.equal(await pagina.evaluate(() => document.activeElement.id), '');
  assert.equal(await tastiera(), prima);
  await chiudi(pagina);
});

// Millions of lines between two keys (key 4 writes one line a value) go to
// the terminal in pieces: what waits for it never grows with them. A typo
// corrected before them leaves the count of columns right, or the page
// handing xterm.js all of it unreduced, and then more than it takes.
for (const caso of [
  { nome: 'typed straight', tasti: ['3', '0', '0', '0', '0', '0', '0'] },
  { nome: 'after a Backspace', tasti: ['3', '0', '0', '0', '0', '0', '0', '0', 'Backspace'] },
  { nome: 'after Ctrl+U', tasti: ['9', '9', 'Control+U', '3', '0', '0', '0', '0', '0', '0'] },
]) {
  test(`a pop of millions ${caso.nome} ends in the pause and keeps the page small`, async () => {
    const pagina = await apri();
    await pagina.keyboard.type('5000000\r2 3000000\rx4');
    await scrivi(pagina, [...caso.tasti, 'Enter']);
    await allaPausa(pagina);
    const cresciuta = await pagina.evaluate(() => performance.memory.usedJSHeapSize);
    assert.ok(cresciuta < 256 << 20, `${cresciuta} bytes of script heap`);
    await scrivi(pagina, ['x']);
    await aspettaSchermo(pagina, 0, 5000000);
    await chiudi(pagina);
  });
}

// Long work gives the page its thread: it draws, shows how far the work
// has gone, and takes a Ctrl+C, which ends the run as at a terminal.
test('long work: the page draws meanwhile, and Ctrl+C ends a long pop at once', async () => {
  const pagina = await apri();
  const quanti = 20000000;
  const lavoro = /^Lavoro in corso: \d+ di 20000000 valori\. Ctrl\+C interrompe\.$/;
  // Past half a second of work the page says how far it has gone.
  const detto = () => pagina.waitForFunction(
    (testo) => new RegExp(testo).test(document.getElementById('lavoro').textContent),
    lavoro.source, { timeout: 20000 });
  await pagina.keyboard.type(`${quanti}\r2 ${quanti}\r`);
  await detto();
  await aspetta(pagina, (r) => /^ {2}\d+\/20000000$/.test(r[22]), 'the progress line');
  await allaPausa(pagina);
  assert.equal(await pagina.textContent('#lavoro'), '');
  await pagina.keyboard.type('x4');
  await aspetta(pagina, (r) => ultima(r) === 'quantit\u00e0 di numeri da eliminare :', 'its prompt');
  await pagina.keyboard.type(`${quanti}\r`);
  const iniziato = Date.now();
  await detto();
  await new Promise((fatto) => setTimeout(fatto, 1000 - (Date.now() - iniziato)));
  assert.match(ultima(await righe(pagina)), /^elemento eliminato : \d+$/);
  const premuto = Date.now();
  await pagina.keyboard.press('Control+C');
  await pagina.waitForSelector('#ricomincia', { state: 'visible', timeout: 2000 });
  assert.ok(Date.now() - premuto < 2000);
  assert.equal(await pagina.textContent('#fine-testo'),
    'Il programma \u00e8 terminato: interrotto con Ctrl+C.');
  assert.equal(await pagina.textContent('#lavoro'), '');
  await chiudi(pagina);
});

// Each call from the program into the page's script costs far more than a
// line written: a long key 4 may make such calls at its breaths and its
// writes of many lines at once, never for each line.
test('a long pop calls into the page\'s script at its breaths, not at each line', async () => {
  const pagina = await browser.newPage();
  pagina.errori = [];
  pagina.on('pageerror', (e) => pagina.errori.push(e.message));
  await pagina.addInitScript(() => {
    window.chiamate = 0;
    const originale = WebAssembly.instantiate;
    WebAssembly.instantiate = function (modulo, importazioni, ...resto) {
      for (const funzioni of Object.values(importazioni || {}))
        for (const [nome, funzione] of Object.entries(funzioni))
          if (typeof funzione === 'function')
            funzioni[nome] = function (...argomenti) {
              ++window.chiamate;
              return funzione.apply(this, argomenti);
            };
      return originale.call(this, modulo, importazioni, ...resto);
    };
  });
  await pagina.goto(indirizzoDi(sito));
  await aspetta(pagina, (r) => r[1] === domandaCapacita, 'the capacity prompt');
  const quanti = 200000;
  await pagina.keyboard.type(`${quanti}\r2${quanti}\r`);
  await allaPausa(pagina);
  await pagina.keyboard.type('x4');
  await aspetta(pagina, (r) => ultima(r) === 'quantit\u00e0 di numeri da eliminare :', 'its prompt');
  const prima = await pagina.evaluate(() => window.chiamate);
  await pagina.keyboard.type(`${quanti}\r`);
  await allaPausa(pagina);
  const chiamate = await pagina.evaluate(() => window.chiamate) - prima;
  assert.ok(chiamate > 0 && chiamate < quanti / 100, `${chiamate} calls for ${quanti} lines`);
  await chiudi(pagina);
});

test('a push typed on the keypad alone, on a narrow screen', async () => {
  const pagina = await apri();
  await pagina.setViewportSize({ width: 360, height: 740 });
  // A mouse is no finger: the keypad comes on request.
  assert.equal(await pagina.isVisible('#tastiera'), false);
  await pagina.click('text=Tastierino');
  const tasti = await pagina.$$eval('#tastiera button', (b) => b.map((x) => {
    const riquadro = x.getBoundingClientRect();
    return { testo: x.textContent, alto: riquadro.height, destra: riquadro.right };
  }));
  assert.equal(tasti.length, 15);
  for (const tasto of tasti) {
    assert.ok(tasto.alto >= 44, `${tasto.testo}: ${tasto.alto} px high`);
    assert.ok(tasto.destra <= 360, `${tasto.testo} ends at ${tasto.destra} px`);
  }
  const premi = async (...nomi) => {
    for (const nome of nomi) await pagina.click(`#tastiera button:text-is("${nome}")`);
  };
  await premi('4', '2', 'Invio \u23ce', '1', '\u2212', '7', '\u232b Cancella', '8');
  await aspetta(pagina, (r) => r[21] === 'inserisci un valore : -8', 'the value on the keypad');
  await premi('Invio \u23ce');
  await allaPausa(pagina);
  await premi('m');
  await aspettaSchermo(pagina, 1, 42, [-8]);
  // The taps leave the keys with the terminal, even from elsewhere.
  await pagina.focus('#mostra-tastiera');
  await premi('1');
  assert.equal(await pagina.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  await chiudi(pagina);
});

// A click on a switch beside the terminal leaves the keys with the program:
// the next key acts, and a Space or an Enter typed does not flip it again.
test('the switches give the keys back to the terminal', async () => {
  const pagina = await apri();
  await scrivi(pagina, ['3', 'Enter']);
  await aspettaSchermo(pagina, 0, 3);
  const come = () => pagina.evaluate(() => [document.getElementById('memoria').hidden,
    document.getElementById('tastiera').hidden]);
  await pagina.click('text=Mostra la memoria');
  assert.ok(await nelTerminale(pagina));
  await scrivi(pagina, ['1', ' ', '7', 'Enter']);
  await allaPausa(pagina);
  assert.equal((await righe(pagina))[21], 'inserisci un valore :  7');
  assert.deepEqual(await come(), [true, true]);
  await pagina.click('text=Tastierino');
  assert.ok(await nelTerminale(pagina));
  await scrivi(pagina, ['Enter']);
  await aspettaSchermo(pagina, 1, 3, [7]);
  await scrivi(pagina, ['1', ' ', 'Enter']);
  await aspetta(pagina, (r) => r[21] === 'inserisci un valore :', 'the prompt of 1');
  assert.deepEqual(await come(), [true, false]);
  await pagina.click('text=Mostra la memoria');
  await chiudi(pagina);
});

test('the page asks for nothing outside its folder, served or opened from the disk', async () => {
  for (const [dove, cartella] of [
    [indirizzoDi(sito), indirizzoDi(sito).replace(/index\.html$/, '')],
    ['file://' + sito + '/index.html', 'file://' + sito + '/'],
  ]) {
    const pagina = await apri(dove);
    await scrivi(pagina, ['3', 'Enter', '2', '2', 'Enter', 'x', 'n']);
    await pagina.waitForSelector('#ricomincia', { state: 'visible' });
    assert.ok(pagina.richieste.length >= 5, pagina.richieste.join('\n'));
    for (const url of pagina.richieste)
      assert.ok(url.startsWith(cartella) || url.startsWith('data:'), url);
    await chiudi(pagina);
  }
});

test('out of memory: the message as on Linux, and the dialogue goes on', async () => {
  const pagina = await apri(indirizzoDi(sitoMemoria));
  await scrivi(pagina, ['9', '9', '9', '9', '9', '9', '9', '9', 'Enter', '2']);
  await pagina.keyboard.type('9999999\r');
  await allaPausa(pagina);
  let r = await righe(pagina);
  const riga = r.findIndex((x) => x.startsWith('  memoria esaurita!!'));
  assert.ok(riga > 0, r.join('\n'));
  const [, inseriti] = r[riga].match(/^ {2}memoria esaurita!! inseriti (\d+) valori su 9999999$/);
  assert.ok(Number(inseriti) > 10000, inseriti);
  assert.deepEqual(r.slice(riga - 2, riga),
    ['quantit\u00e0 di numeri casuali da inserire : 9999999', '']);
  await scrivi(pagina, ['x']);
  await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the screen');
  // Full still: the push of one value fails the same way, or finds room.
  await pagina.keyboard.type('19\r');
  await allaPausa(pagina);
  r = await righe(pagina);
  assert.ok(r.includes('  memoria esaurita!! inseriti 0 valori su 1') ||
    r.includes('push valore inserito : 9'), r.join('\n'));
  await pagina.keyboard.type('x3');
  await allaPausa(pagina);
  assert.match((await righe(pagina)).join('\n'), /elemento eliminato : \d+/);
  await pagina.keyboard.type('xn');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  assert.equal(await pagina.textContent('#fine-testo'), 'Il programma \u00e8 terminato.');
  await chiudi(pagina);
});

// The first failure uses up what was set aside for it, and the list's long
// row takes more of the little memory left: a second push of many must
// still fail as the first did, not end the run.
test('out of memory twice: the second push of many fails as the first', async () => {
  const pagina = await apri(indirizzoDi(sitoMemoria));
  await pagina.keyboard.type('99999999\r');
  for (let volta = 0; volta < 2; ++volta) {
    await pagina.keyboard.type('29999999\r');
    await allaPausa(pagina);
    const r = await righe(pagina);
    assert.ok(r.some((x) => /^ {2}memoria esaurita!! inseriti \d+ valori su 9999999$/.test(x)),
      r.join('\n'));
    await pagina.keyboard.type('x');
    await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the screen');
  }
  await pagina.keyboard.type('n');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  assert.equal(await pagina.textContent('#fine-testo'), 'Il programma \u00e8 terminato.');
  await chiudi(pagina);
});

// Once the nodes have taken the whole heap, a number is still typed and
// read (the line editor's line asks the heap for nothing), and its push
// fails as the others did: the smallest int, eleven characters.
test('the smallest int typed on a full heap fails to push, and the run goes on', async () => {
  const pagina = await apri(indirizzoDi(sitoMemoria));
  await pagina.keyboard.type('99999999\r');
  for (let volta = 0; volta < 2; ++volta) {
    await pagina.keyboard.type('29999999\r');
    await allaPausa(pagina);
    await pagina.keyboard.type('x');
    await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the screen');
  }
  await pagina.keyboard.type('1-2147483648\r');
  await pagina.waitForFunction(() => document.body.dataset.stato === 'finito' ||
    document.querySelector('.xterm-rows').textContent.includes('Premere un tasto'));
  const r = await righe(pagina);
  assert.ok(r.includes('  memoria esaurita!! inseriti 0 valori su 1'), r.join('\n'));
  await pagina.keyboard.type('xn');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  assert.equal(await pagina.textContent('#fine-testo'), 'Il programma \u00e8 terminato.');
  await chiudi(pagina);
});

// The page leaves out of xterm.js the rows that would scroll out of sight at
// once; what stays must be what xterm.js shows when given everything, the
// program's pieces handed over one by one or held a few at a time, and
// held past the point where the rows that cannot be seen are dropped.
// The reducer and xterm.js, the same modules the page bundles, as globals of
// a page for the test's own terminals.
async function conRiduttore(pagina) {
  const { outputFiles } = await esbuild.build({
    stdin: { contents: "export { nuovoRiduttore } from './riduttore.js'; export { Terminal } from '@xterm/xterm';",
      resolveDir: path.join(aQui, '..') },
    bundle: true, format: 'iife', globalName: 'moduliProva', write: false,
  });
  await pagina.addScriptTag({ content: outputFiles[0].text +
    ';globalThis.nuovoRiduttore = moduliProva.nuovoRiduttore; globalThis.Terminal = moduliProva.Terminal;' });
}

test('what the page leaves out of a long output changes no row', async () => {
  const pagina = await apri();
  await conRiduttore(pagina);
  const differenze = await pagina.evaluate(() => {
    let seme = 12345;
    const caso = (n) => {
      seme = (seme * 1103515245 + 12345) % 2147483648;
      return seme % n;
    };
    const pezzo = () => {
      const byte = [];
      const quanti = caso(4) === 0 ? 40000 : caso(400);
      for (let i = 0; i < quanti; ++i) {
        const scelta = caso(100);
        if (scelta < 3) byte.push(0x0a);
        else if (scelta < 4) byte.push(0x09);
        else if (scelta < 5) byte.push(0x08);  // as a number's echo is corrected
        else if (caso(1000) === 0) byte.push(0x0d);
        else byte.push(caso(2) ? 0x20 + caso(95) : 0xa0 + caso(96));
      }
      if (caso(10) === 0) byte.push(0x08);
      if (caso(6) === 0) byte.unshift(0x1b, 0x5b, 0x48, 0x1b, 0x5b, 0x32, 0x4a, 0x1b, 0x5b, 0x33, 0x4a);
      return new Uint8Array(byte);
    };
    const nuovo = () => {
      const t = new Terminal({ cols: 80, rows: 25, convertEol: true, scrollback: 1000 });
      t.open(document.body.appendChild(document.createElement('div')));
      return t;
    };
    const tutto = nuovo();
    const ridotto = nuovo();
    const riduttore = nuovoRiduttore(80, 25 + 1000);
    const tenuto = nuovo();
    const trattenuti = nuovoRiduttore(80, 25 + 1000, 1 << 16);
    for (let i = 0; i < 120; ++i) {
      const byte = pezzo();
      tutto.write(String.fromCharCode(...byte));
      ridotto.write(riduttore.daMostrare(byte));
      tenuto.write(trattenuti.aggiungi(byte));
      if (i % 7 === 6) tenuto.write(trattenuti.prendi());
    }
    tenuto.write(trattenuti.prendi());
    const scritti = (t) => new Promise((fatto) => t.write('', fatto));
    return Promise.all([tutto, ridotto, tenuto].map(scritti)).then(() => {
      const righe = (t) => {
        const b = t.buffer.active;
        const r = [`cursor ${b.cursorX},${b.cursorY}`];
        for (let i = 0; i < b.length; ++i) r.push(b.getLine(i).translateToString(true));
        return r;
      };
      const a = righe(tutto);
      const diverse = (b) =>
        (a.length === b.length ? a.filter((r, i) => r !== b[i]).length : `${a.length} != ${b.length}`);
      return [diverse(righe(ridotto)), diverse(righe(tenuto))];
    });
  });
  assert.deepEqual(differenze, [0, 0]);
  // A corrected echo leaves the column known: a long output after it is
  // still cut to the rows that stay.
  for (const correzione of ['12\b \b', '^C\b\b  \b\b', '1234\r']) {
    const righeDate = await pagina.evaluate((prima) => {
      const lunga = new TextEncoder().encode('elemento eliminato : 42\n'.repeat(100000));
      const riduttore = () => {
        const nuovo = nuovoRiduttore(80, 25 + 500);
        nuovo.daMostrare(new Uint8Array([...prima].map((c) => c.charCodeAt(0))));
        return nuovo;
      };
      const intera = riduttore().daMostrare(lunga);
      // As the program hands it over: a piece of 64 KiB at a time, and all
      // of it counted before any goes to the terminal.
      const aPezzi = riduttore();
      let testo = aPezzi.aggiungi(lunga.subarray(0, 12));
      for (let da = 12; da < lunga.length; da += 1 << 16)
        testo += aPezzi.aggiungi(lunga.subarray(da, da + (1 << 16)));
      return [intera, testo + aPezzi.prendi()].map((t) => t.split('\n').length);
    }, correzione);
    for (const righe of righeDate)
      assert.ok(righe <= 25 + 500 + 1, `${JSON.stringify(correzione)}: ${righe} rows`);
  }
  await chiudi(pagina);
});

// A phone is held either way, and a classroom projects a wide screen: the
// text stays readable, nothing spills sideways out of the page, and what a
// learner needs stays in view with the keypad under the fingers.
test('every screen: readable text, no overflow, the state rows and the keypad in view', async () => {
  const telefono = await lanciaChromium();
  try {
    for (const caso of [
      { nome: 'phone', viewport: { width: 390, height: 844 }, dita: true },
      { nome: 'phone on its side', viewport: { width: 844, height: 390 }, dita: true },
      { nome: 'narrow phone', viewport: { width: 320, height: 568 }, dita: true, stretto: true },
      { nome: 'projector', viewport: { width: 1920, height: 1080 }, minimo: 24 },
      // Where 80 columns fit at a readable size they all show, the panel
      // going below the terminal if need be.
      { nome: 'laptop with the keypad', viewport: { width: 1366, height: 768 }, tastierino: true, ottanta: true },
      { nome: 'tablet in portrait', viewport: { width: 768, height: 1024 }, ottanta: true },
      { nome: 'tall tablet in portrait', viewport: { width: 820, height: 1180 }, ottanta: true },
    ]) {
      const contesto = await telefono.newContext({ viewport: caso.viewport,
        isMobile: !!caso.dita, hasTouch: !!caso.dita });
      const pagina = await contesto.newPage();
      pagina.errori = [];
      pagina.on('pageerror', (e) => pagina.errori.push(e.message));
      await pagina.goto(indirizzoDi(sito));
      await aspetta(pagina, (r) => r[1] === domandaCapacita, 'the capacity prompt');
      await pagina.keyboard.type('5\r142\rx');
      await aspettaSchermo(pagina, 1, 5, [42]);
      if (caso.tastierino) await pagina.click('text=Tastierino');
      await new Promise((fatto) => setTimeout(fatto, 300));  // the page follows the cursor
      const misure = await pagina.evaluate(() => {
        const riga = (i) => document.querySelectorAll('.xterm-rows > div')[i].getBoundingClientRect();
        const schermo = document.querySelector('.xterm-screen').getBoundingClientRect();
        const barra = document.querySelector('.xterm .scrollbar.vertical');
        return {
          testo: parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
          largo: document.documentElement.scrollWidth,
          schermo: schermo.width,
          dopoLoSchermo: barra ? barra.getBoundingClientRect().left - schermo.right : 0,
          stato: [riga(7).top, riga(20).bottom],
          tasti: [...document.querySelectorAll('#tastiera button')].map((b) => {
            const r = b.getBoundingClientRect();
            return [r.top, r.bottom, r.right];
          }),
          tastiera: !document.getElementById('tastiera').hidden,
          colonneViste: document.getElementById('cornice').clientWidth - 8 >= Math.floor(schermo.width),
          tastieraMorbida: document.querySelector('.xterm-helper-textarea').getAttribute('inputmode'),
        };
      });
      const { width: largo, height: alto } = caso.viewport;
      const dove = `${caso.nome}: ${JSON.stringify(misure)}`;
      assert.ok(misure.testo >= (caso.minimo || 10), dove);
      assert.ok(misure.largo <= largo, dove);
      assert.ok(misure.dopoLoSchermo >= 0, dove);
      assert.equal(misure.tastiera, !!(caso.dita || caso.tastierino), dove);
      if (caso.dita) assert.equal(misure.tastieraMorbida, 'none', dove);
      else if (!caso.ottanta) assert.ok(misure.schermo >= largo * 0.6, dove);
      if (caso.ottanta) assert.ok(misure.colonneViste && misure.testo >= 14, dove);
      if (!caso.stretto) {
        assert.ok(misure.stato[0] >= 0 && misure.stato[1] <= alto, dove);
        for (const [sopra, sotto, destra] of misure.tasti)
          assert.ok(sopra >= 0 && sotto <= alto && destra <= largo, dove);
      }
      assert.deepEqual(pagina.errori, []);
      await contesto.close();
    }
  } finally {
    await telefono.close();
  }
});

// Zoomed in, a window of the same screen in half the CSS pixels, twice as
// dense: the terminal's text takes at least the device pixels it took, and
// the panel's text follows it, from a projector to a laptop.
test('zoom makes the text larger, the terminal\'s and the panel\'s', async () => {
  const schermi = await lanciaChromium();
  try {
    const misura = async (larghezza, altezza, zoom) => {
      const contesto = await schermi.newContext({ viewport: { width: larghezza / zoom, height: altezza / zoom },
        deviceScaleFactor: zoom });
      const pagina = await contesto.newPage();
      await pagina.goto(indirizzoDi(sito));
      await aspetta(pagina, (r) => r[1] === domandaCapacita, 'the capacity prompt');
      await pagina.keyboard.type('5\r142\rx');
      await aspettaSchermo(pagina, 1, 5, [42]);
      await pagina.waitForSelector('#memoria .memoria-nodo');
      const dimensioni = await pagina.evaluate(() => {
        const px = (s) => parseFloat(getComputedStyle(document.querySelector(s)).fontSize) * devicePixelRatio;
        return { terminale: px('.xterm-rows'), valore: px('.memoria-campo b'), etichetta: px('.memoria-campo small') };
      });
      await contesto.close();
      return dimensioni;
    };
    for (const [larghezza, altezza] of [[1920, 1080], [1366, 768]]) {
      const cento = await misura(larghezza, altezza, 1);
      const duecento = await misura(larghezza, altezza, 2);
      const dove = `${larghezza}x${altezza}: ${JSON.stringify({ cento, duecento })}`;
      assert.ok(duecento.terminale >= cento.terminale, dove);
      for (const d of [cento, duecento]) {
        assert.ok(d.valore >= Math.min(16, d.terminale) && d.valore >= 0.65 * d.terminale, dove);
        assert.ok(d.etichetta >= 0.5 * d.terminale && d.etichetta >= 12, dove);
      }
    }
  } finally {
    await schermi.close();
  }
});

// What the terminal shows reaches a screen reader, in Italian; Tab stays the
// program's, and Esc then Tab leaves the terminal for the rest of the page.
test('a screen reader reads the screen, and the keyboard can leave the terminal', async () => {
  const pagina = await apri();
  await scrivi(pagina, ['3', 'Enter']);
  await aspettaSchermo(pagina, 0, 3);
  const limite = Date.now() + 5000;
  let albero = '';
  while (Date.now() < limite && !albero.includes('scelta :')) {
    albero = await pagina.locator('#cornice').ariaSnapshot();
    await new Promise((fatto) => setTimeout(fatto, 50));
  }
  for (const riga of ['region "Terminale"', 'nodi inseriti : 0 di 3 disponibili',
    '4 pop elimina gli ultimi n elementi inseriti', 'scelta :', 'textbox "Ingresso del terminale"'])
    assert.ok(albero.replace(/ +/g, ' ').includes(riga), `${riga} in:\n${albero}`);
  await scrivi(pagina, ['Tab']);
  assert.ok(await nelTerminale(pagina));
  await scrivi(pagina, ['Escape', 'Shift+Tab']);
  assert.equal(await pagina.evaluate(() => document.activeElement.id), 'mostra-tastiera');
  // The Esc held back for a Tab that never came reaches the program, as a
  // key of its own that a number drops.
  await pagina.click('#uso');
  await scrivi(pagina, ['1', '4', 'Escape']);
  await new Promise((fatto) => setTimeout(fatto, 800));
  await scrivi(pagina, ['2', 'Enter']);
  await allaPausa(pagina);
  assert.equal((await righe(pagina))[21], 'inserisci un valore : 42');
  await chiudi(pagina);
});


// A screen reader hears at each wait what changed, the command's result or
// the count and the list's top, not the whole screen again; long work once
// a second at most; the end of the run once.
test('a screen reader hears what changed, the progress now and then, the end once', async () => {
  const pagina = await apri();
  await ascolta(pagina);
  await scrivi(pagina, ['2', '0', '0', '0', '0', '0', '0', '0', 'Enter']);
  await aspettaSchermo(pagina, 0, 20000000);
  await new Promise((fatto) => setTimeout(fatto, 200));
  await sentiti(pagina);
  await pagina.keyboard.type('142\r');
  await allaPausa(pagina);
  await new Promise((fatto) => setTimeout(fatto, 200));
  let detti = await sentiti(pagina);
  let ultimo = detti.pop()?.testo ?? '';
  assert.match(ultimo, /push valore inserito : 42\nPremere un tasto per continuare \. \. \.$/);
  assert.ok(ultimo.length < 200, ultimo);
  await pagina.keyboard.type('x');
  await aspettaSchermo(pagina, 1, 20000000, [42]);
  await new Promise((fatto) => setTimeout(fatto, 200));
  detti = await sentiti(pagina);
  assert.ok(detti.length >= 1, JSON.stringify(detti));
  for (const { testo } of detti) {
    assert.ok(testo.length < 250, testo);
    assert.ok(!testo.includes('push manuale'), testo);
  }
  ultimo = detti.find((d) => d.testo.includes('nodi inseriti'))?.testo;
  assert.match(ultimo, /nodi inseriti : 1 di 20000000 disponibili\nelementi inseriti : \| 42 \|\nscelta :$/);
  // Twenty million values take some seconds.
  await pagina.keyboard.type('219999999\r');
  await allaPausa(pagina);
  await new Promise((fatto) => setTimeout(fatto, 200));
  detti = await sentiti(pagina);
  const lavoro = detti.filter((d) => d.testo.startsWith('Lavoro in corso'));
  assert.ok(lavoro.length >= 1, JSON.stringify(detti));
  // Seen from another observer, whose callbacks a busy page may run some
  // tens of milliseconds late; a progress told at each breath would be 50 ms
  // apart.
  for (let i = 1; i < lavoro.length; ++i) assert.ok(lavoro[i].t - lavoro[i - 1].t >= 900, JSON.stringify(lavoro));
  for (const { testo } of detti) assert.ok(testo.length < 250, testo);
  await pagina.keyboard.type('x');
  await aspetta(pagina, (r) => ultima(r) === 'scelta :', 'the screen of millions');
  await new Promise((fatto) => setTimeout(fatto, 200));
  detti = await sentiti(pagina);
  ultimo = detti.find((d) => d.testo.includes('nodi inseriti'))?.testo;
  assert.match(ultimo, /nodi inseriti : 20000000 di 20000000 disponibili\nelementi inseriti : \| [\d |]+ \u2026\nscelta :$/);
  assert.ok(ultimo.length < 250, ultimo);
  await pagina.keyboard.type('n');
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  await new Promise((fatto) => setTimeout(fatto, 500));
  detti = await sentiti(pagina);
  assert.equal(detti.filter((d) => /terminato/.test(d.testo)).length, 1, JSON.stringify(detti));
  await chiudi(pagina);
});

// As a desktop terminal: Ctrl+C with a selection copies it and the run goes
// on; Ctrl+V and Ctrl+Shift+V paste through the keys' queue.
test('copy and paste', async () => {
  await browser.grantPermissions(['clipboard-read', 'clipboard-write']);
  const pagina = await apri();
  await scrivi(pagina, ['3', 'Enter']);
  await aspettaSchermo(pagina, 0, 3);
  const riga = await pagina.locator('.xterm-rows > div').nth(9).boundingBox();
  await pagina.mouse.move(riga.x + 2, riga.y + riga.height / 2);
  await pagina.mouse.down();
  await pagina.mouse.move(riga.x + riga.width - 2, riga.y + riga.height / 2, { steps: 5 });
  await pagina.mouse.up();
  await scrivi(pagina, ['Control+C']);
  assert.equal((await pagina.evaluate(() => navigator.clipboard.readText())).trimEnd(),
    '    nodi inseriti  : 0  di 3 disponibili');
  for (const [tasti, valore] of [['Control+V', 42], ['Control+Shift+V', 7]]) {
    await pagina.evaluate((testo) => navigator.clipboard.writeText(testo), `${valore}\n`);
    await scrivi(pagina, ['1', tasti]);
    await allaPausa(pagina);
    await scrivi(pagina, ['x']);
  }
  await aspettaSchermo(pagina, 2, 3, [7, 42]);
  assert.equal(await pagina.isVisible('#ricomincia'), false);
  // The selection went with the copy: Ctrl+C interrupts again.
  await scrivi(pagina, ['Control+C']);
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  await chiudi(pagina);
});

// An error in the page's own script ends the run where it shows.
test('an error in the page ends the run with its notice', async () => {
  const pagina = await apri();
  await pagina.evaluate(() => setTimeout(() => { throw new Error('prova'); }));
  await pagina.waitForSelector('#ricomincia', { state: 'visible' });
  assert.equal(await pagina.textContent('#fine-testo'),
    'Il programma si \u00e8 fermato per un errore.');
  pagina.errori = pagina.errori.filter((e) => e !== 'prova');
  await pagina.click('text=Ricomincia');
  await scrivi(pagina, ['3', 'Enter']);
  await aspettaSchermo(pagina, 0, 3);
  await chiudi(pagina);
});

// The page is the program's terminal: its bytes go to xterm.js, and every key,
// typed, tapped or pasted, joins one queue that the program reads in order.
import { Terminal } from '@xterm/xterm';

import condivisione from './condividi.js';
import domandeLezione from './domande.js';
import './guida.js';
import nuovoLettore from './lettore.js';
import vistaLezione from './lezione.js';
import vistaMemoria from './memoria.js';
import { nuovoRiduttore } from './riduttore.js';

Terminal.strings.promptLabel = 'Ingresso del terminale';
Terminal.strings.tooMuchOutput =
  'Troppe righe da leggere: scorri le righe del terminale per leggerle';

// Rows kept above the screen: as many as xterm.js parses quickly when a
// list fills them all at once.
const scorrimento = 500;
const terminale = new Terminal({
  cols: 80,
  rows: 25,
  convertEol: true,
  scrollback: scorrimento,
  fontSize: 15,
  fontFamily: 'monospace',
  screenReaderMode: true,
});
terminale.open(document.getElementById('terminale'));

const cornice = document.getElementById('cornice');
// The frame shows all the terminal's rows: whatever scrolls it down (the
// browser bringing a focused field in view) would hide the first ones.
cornice.addEventListener('scroll', () => {
  if (cornice.scrollTop !== 0) cornice.scrollTop = 0;
});
const tastiera = document.getElementById('tastiera');
const mostraTastiera = document.getElementById('mostra-tastiera');
const barra = document.getElementById('barra');
const lavoro = document.getElementById('lavoro');
const fineTesto = document.getElementById('fine-testo');
const ricomincia = document.getElementById('ricomincia');
const lettore = nuovoLettore(terminale, document.getElementById('annuncio'), lavoro);

// The largest text that keeps the 80 by 25 terminal inside the window,
// and never below a readable size: past that the terminal scrolls
// sideways, and the page follows the cursor.
const minima = 10;
const massima = 48;
const colonna = document.getElementById('colonna');
const banco = document.getElementById('banco');
// What the page holds above the terminal and below it, besides it.
function altroIntorno() {
  const suaColonna = colonna.getBoundingClientRect();
  const tasti = tastiera.getBoundingClientRect();
  const tastiSotto = !tastiera.hidden && tasti.top >= suaColonna.bottom;
  const sopra = banco.getBoundingClientRect().top - document.body.getBoundingClientRect().top;
  const tutto = document.body.getBoundingClientRect().height - banco.getBoundingClientRect().height +
    suaColonna.height + (tastiSotto ? tasti.height : 0);
  return { sopra, sotto: tutto - sopra };
}

// The panel's text follows the terminal's, a little smaller.
const impostaTesto = (dimensione) => banco.style.setProperty('--testo-terminale', dimensione + 'px');

function adatta() {
  const schermo = terminale.element.querySelector('.xterm-screen');
  const bordo = cornice.offsetWidth - cornice.clientWidth + 8 + 14;
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
  let dimensione = terminale.options.fontSize;
  impostaTesto(dimensione);
  for (let giro = 0; giro < 4; ++giro) {
    const largo = colonna.clientWidth - bordo;
    // What lies below the terminal stays in view with it, as far as half
    // the window: not the panel of memory, which stands beside it or is
    // scrolled to. What lies above stays in a tall window only: zoomed in,
    // the terminal grows and the page scrolls past the title.
    const { sopra, sotto } = altroIntorno();
    const tenutoSopra = Math.min(sopra, Math.max(0, window.innerHeight - 45 * rem));
    const alto = window.innerHeight - Math.min(sotto - schermo.offsetHeight, window.innerHeight / 2) -
      tenutoSopra;
    const perLargo = dimensione * largo / schermo.offsetWidth;
    const perAlto = dimensione * alto / schermo.offsetHeight;
    let nuova = Math.max(minima, Math.min(massima, Math.floor(Math.min(perLargo, perAlto))));
    // The panel beside grows with the text and takes width from the
    // terminal: after the first guess the text only shrinks, so that the
    // two settle.
    if (giro > 0) nuova = Math.min(nuova, dimensione);
    if (nuova === dimensione) break;
    dimensione = nuova;
    terminale.options.fontSize = dimensione;
    impostaTesto(dimensione);
  }
  segui();
}

// After each output the page scrolls, down and across, as little as keeps
// the cursor in the window: at any zoom the prompt stays in sight.
let seguendo = false;
function segui() {
  if (seguendo) return;
  seguendo = true;
  requestAnimationFrame(() => {
    seguendo = false;
    const b = terminale.buffer.active;
    if (b.viewportY !== b.baseY) return;  // the learner is reading back
    const schermo = terminale.element.querySelector('.xterm-screen').getBoundingClientRect();
    const alto = schermo.height / terminale.rows;
    const largo = schermo.width / terminale.cols;
    const sotto = schermo.top + (b.cursorY + 1) * alto;
    // A keypad under the terminal stays in view with the cursor, where both fit.
    const tasti = tastiera.getBoundingClientRect();
    const fondo = !tastiera.hidden && tasti.top >= schermo.bottom &&
      tasti.bottom - (sotto - alto) < window.innerHeight ? Math.max(sotto, tasti.bottom) : sotto;
    // While the lesson steps the program, the learner reads the code and
    // the panel: the page stays where it is until the program waits.
    const aspetta = !vistaLezione.attiva() || document.body.dataset.stato === 'attende';
    if (aspetta && fondo > window.innerHeight) window.scrollBy(0, fondo - window.innerHeight + 4);
    else if (aspetta && sotto - alto < 0) window.scrollBy(0, sotto - alto - 4);
    const x = b.cursorX * largo;
    const visibile = cornice.clientWidth - 8;
    // As much of the rows' start as leaves the cursor in view.
    cornice.scrollLeft = Math.max(0, x + 2 * largo - visibile);
  });
}
terminale.onWriteParsed(segui);

// The keypad where fingers do the typing, or on request. With it, the
// terminal's text field asks for no soft keyboard: it would cover it.
function tastierino(mostra) {
  tastiera.hidden = !mostra;
  document.getElementById('banco').classList.toggle('con-tastiera', mostra);
  mostraTastiera.setAttribute('aria-pressed', String(mostra));
  terminale.textarea.setAttribute('inputmode', mostra ? 'none' : 'text');
  adatta();
}
const dita = window.matchMedia('(pointer: coarse)');
tastierino(dita.matches);
// The switches beside the terminal give the keys back to it, as the keypad
// does: a Space or an Enter meant for the program must not flip them again.
mostraTastiera.addEventListener('click', () => {
  tastierino(tastiera.hidden);
  terminale.focus();
});
document.getElementById('memoria-mostra').addEventListener('change', () => terminale.focus());
window.addEventListener('resize', adatta);

let coda = [];
let testa = 0;
// Where in the queue each piece that xterm.js hands over begins: one key,
// whole with its sequence, or one paste.
let inizi = new Set();
let attesa = null;
let inCorso = false;

function daiTasti(testo, dalLink = false) {
  // While a shared link replays, what is typed waits for its end.
  if (!dalLink && inCorso && testo !== '\x03' && condivisione.inCorso()) {
    condivisione.trattieni(testo);
    return;
  }
  if (!inCorso) {
    // Only Ricomincia starts a new run: a key meant for the old one must
    // not wipe its last screen.
    if (fineTesto.textContent && !fineTesto.textContent.endsWith(dopoLaFine))
      fineTesto.textContent += dopoLaFine;
    return;
  }
  inizi.add(coda.length);
  condivisione.registra(testo);
  for (const carattere of testo) {
    const codice = carattere.codePointAt(0);
    const byte = codice <= 0xff ? codice : 0x3f;
    // Ctrl+C, as a terminal's interrupt, drops what was typed ahead.
    if (byte === 0x03) {
      coda = [];
      testa = 0;
      inizi = new Set([0]);
    }
    coda.push(byte);
    if (byte === 0x03) vistaLezione.interrompi();
  }
  if (attesa !== null && testa < coda.length) {
    const risolvi = attesa;
    attesa = null;
    if (attesaAlMenu) condivisione.comando(vistaLezione.menu());
    stato('lavora');
    risolvi(prendi());
  }
}
const dopoLaFine = ' Per ricominciare: \u00abRicomincia\u00bb.';

function prendi() {
  const byte = coda[testa++];
  if (testa === coda.length) {
    coda = [];
    testa = 0;
    inizi = new Set();
  }
  return byte;
}

// The page's state, for whoever drives it from outside: 'attende' while
// the program waits for a key that has not come yet.
function stato(nome) {
  document.body.dataset.stato = nome;
  if (nome === 'attende') lettore.attesa();
}

let ultimoTasto = 0;
let misure = 0;
let attesaAlMenu = false;
let ultimoFotogramma = 0;

// With `attesaMs` not negative the program asks for the rest of a key's
// sequence: xterm.js hands a key over whole, so there is no waiting for
// it, and where the next piece begins the key has ended (-3).
function tasto(attesaMs) {
  if (attesaMs >= 0) {
    const seguito = testa < coda.length && !inizi.has(testa);
    return Promise.resolve(seguito ? prendi() : -3);
  }
  const alMenu = vistaLezione.attesa();
  // A shared link's keys come as the program asks for them.
  if (testa >= coda.length) {
    const pezzo = condivisione.pezzo(alMenu);
    if (pezzo !== null) daiTasti(pezzo, true);
    else condivisione.fine();
  }
  // A replay on its way draws nothing: only its end is worth the time.
  if (!condivisione.silenziosa()) {
    lavoro.textContent = '';
    mostra();
    // Measured by name, so that a profile, and the page's measures, tell
    // the panel's share of a wait.
    const inizio = performance.now();
    vistaMemoria.attesa(alMenu || !vistaLezione.attiva());
    // The timeline keeps every measure: a long session's go now and then.
    if (++misure % 512 === 0) performance.clearMeasures('velmirto-pannello');
    performance.measure('velmirto-pannello', { start: inizio });
  }
  ultimoTasto = performance.now();
  if (testa < coda.length) {
    if (alMenu) condivisione.comando(vistaLezione.menu());
    return Promise.resolve(prendi());
  }
  attesaAlMenu = alMenu;
  stato('attende');
  return new Promise((risolvi) => { attesa = risolvi; });
}

// Long work gives the page its thread now and then: what it wrote so far
// is drawn, keys come in, and after half a second the page says how far
// the work has gone. A Ctrl+C among the keys ends it.
async function respira(fatti, richiesti) {
  if (condivisione.silenziosa()) {
    await new Promise((fatto) => setTimeout(fatto, 0));
    return testa < coda.length && coda[testa] === 0x03 ? 1 : 0;
  }
  const lunga = performance.now() - ultimoTasto > 500;
  if (lunga) {
    lavoro.textContent = `Lavoro in corso: ${fatti} di ` +
      `${richiesti} valori. Ctrl+C interrompe.`;
  }
  await mostra();
  // A task's end lets keys in; a frame comes only when the browser finds
  // the time, which a busy page may never leave it: so past half a second
  // the work waits now and then for one, or for a tenth of a second where
  // none comes (a page out of sight).
  if (!lunga || performance.now() - ultimoFotogramma < 100) {
    await new Promise((fatto) => setTimeout(fatto, 0));
  } else {
    await new Promise((fatto) => {
      requestAnimationFrame(() => setTimeout(fatto, 0));
      setTimeout(fatto, 100);
    });
  }
  requestAnimationFrame(() => { ultimoFotogramma = performance.now(); });
  return testa < coda.length && coda[testa] === 0x03 ? 1 : 0;
}

// What the program writes waits here until it waits for a key or lets the
// page breathe (the page could not draw it sooner anyway), and only what
// can still be seen then goes to the terminal: a redraw of a hundred
// million values costs xterm.js its last rows.
let riduttore = nuovoRiduttore(80, 25 + scorrimento);

function scrivi(byte) {
  if (domandeLezione.vuole()) domandeLezione.scritto(String.fromCharCode.apply(null, byte.subarray(0, 256)));
  const subito = riduttore.aggiungi(byte);
  if (subito) consegna(subito);
}

// xterm.js takes one piece at a time, the next when it has parsed the
// last: past some MiB held unparsed it drops what it is given, and throws.
const pezzo = 1 << 20;
let scritto = Promise.resolve();

function consegna(testo) {
  for (let da = 0; da < testo.length; da += pezzo) {
    const parte = testo.substring(da, da + pezzo);
    scritto = scritto.then(() => new Promise((fatto) => terminale.write(parte, fatto)));
  }
}

function mostra() {
  consegna(riduttore.prendi());
  return scritto;
}

// The lesson stops the program between two steps, what it wrote shown.
async function fermata(passo, cornice) {
  // A Ctrl+C typed while the program ran ends it here, as at a key wait.
  if (coda.indexOf(0x03, testa) >= 0) return 1;
  if (!vistaLezione.attiva()) return 0;
  // A detail not asked for is no stop: not drawn, not waited for.
  if (vistaLezione.nascosta(passo, cornice, mostra)) return 0;
  // A link on its way to its stop passes the ones before unseen, unless
  // its way ends there; at its stop, the Ctrl+C it holds ends the run as it
  // did.
  const diCorsa = vistaLezione.rifacendo();
  const interruzione = diCorsa ? null : condivisione.interruzione();
  if (interruzione !== null) {
    daiTasti(interruzione, true);
    return 1;
  }
  if (!diCorsa) await disegnato();
  const fermo = vistaLezione.fermata(passo, cornice);
  if (vistaLezione.ferma()) {
    if (diCorsa) await disegnato();
    stato('fermo');
  }
  const esito = await fermo;
  if (inCorso) stato('lavora');
  return esito;
}

// What the program wrote, on the screen, as far as the browser draws.
async function disegnato() {
  await mostra();
  await new Promise((fatto) => {
    requestAnimationFrame(() => fatto());
    setTimeout(fatto, 100);
  });
}

function finito(messaggio) {
  if (!inCorso) return;
  inCorso = false;
  attesa = null;
  vistaMemoria.finita();
  vistaLezione.finita();
  condivisione.finita();
  const dillo = () => {
    if (inCorso) return;  // a shared link's second pass has begun
    lavoro.textContent = '';
    fineTesto.textContent = messaggio;
    barra.classList.add('finito');
    // Not focused: a key typed for the program must not start a new run.
    ricomincia.hidden = false;
    barra.scrollIntoView({ block: 'nearest' });
    stato('finito');
  };
  // Said once the terminal shows all the program wrote, if it can.
  let fatto;
  try {
    fatto = mostra();
  } catch (e) {
    fatto = Promise.reject(e);
  }
  fatto.then(dillo, dillo);
}

function allUscita(stato) {
  if (stato === 0) finito('Il programma \u00e8 terminato.');
  else if (stato === 130) finito('Il programma \u00e8 terminato: interrotto con Ctrl+C.');
  else finito('Il programma \u00e8 terminato con lo stato ' + stato + '.');
}

// The program itself stopped of a sudden (a WebAssembly trap, or an
// abort: the allocator finding its memory damaged) is told as a crash on a
// PC would be, with where, as the records of its calls say.
function errore(motivo) {
  const causa = motivo && typeof motivo === 'object' && ('reason' in motivo || 'error' in motivo)
    ? (motivo.reason ?? motivo.error) : motivo;
  const trappola = causa instanceof WebAssembly.RuntimeError;
  if (!trappola && typeof causa !== 'string') {
    finito('Il programma si \u00e8 fermato per un errore.');
    return;
  }
  let dove = null;
  try {
    dove = vistaLezione.dove();
  } catch (e) {
    dove = null;
  }
  const fuori = trappola && /out of bounds/.test(causa.message);
  finito('Il programma si \u00e8 fermato di colpo' + (dove ? ', ' + dove : '') + ': ' +
    (fuori ? 'ha usato un indirizzo fuori dalla sua memoria. Su un PC il sistema lo chiuderebbe allo ' +
      'stesso modo, con \u00absegmentation fault\u00bb.'
      : 'l\u2019heap ha trovato la sua memoria in disordine e lo ha chiuso, come farebbe su un PC.'));
}
// Whatever fails, in the program or in the page's own script, ends the
// run where the learner sees it, never in silence.
window.addEventListener('error', errore);
window.addEventListener('unhandledrejection', errore);

function avvia() {
  barra.classList.remove('finito');
  fineTesto.textContent = '';
  lavoro.textContent = '';
  ricomincia.hidden = true;
  terminale.reset();
  scritto = Promise.resolve();
  riduttore = nuovoRiduttore(80, 25 + scorrimento);
  coda = [];
  testa = 0;
  inizi = new Set();
  attesa = null;
  inCorso = true;
  stato('lavora');
  vistaMemoria.ricomincia();
  lettore.ricomincia();
  vistaLezione.inizia();
  const ora = condivisione.inizia(primaVolta);
  primaVolta = false;
  terminale.focus();
  const scriviELeggi = (byte) => {
    lettore.scritto(byte);
    scrivi(byte);
  };
  // The program is a script of its own beside the page, so that one page
  // runs each build of it.
  globalThis.Velmirto({ velmirtoScrivi: scriviELeggi, velmirtoTasto: tasto, velmirtoRespira: respira,
    velmirtoMemoria: vistaMemoria.consegna, velmirtoAllocazioni: vistaMemoria.allocazioni,
    velmirtoLezione: vistaLezione.consegna,
    velmirtoFermata: fermata, velmirtoOra: () => ora, onAbort: errore })
    .then((programma) => programma.ccall('main', 'number', [], [], { async: true }))
    .then(allUscita, (motivo) => {
      // exit() comes as an ExitStatus, Ctrl+C's among them.
      if (motivo && motivo.name === 'ExitStatus') allUscita(motivo.status);
      else errore(motivo);
    });
}

// Keys that the page keeps for itself, as a desktop terminal does: copy
// and paste, and a way out of the terminal for whoever has no mouse. Esc
// waits a moment for a Tab that would take the focus away; then, or with
// any other key, it goes to the program.
let escInAttesa = null;
function lasciaEsc() {
  if (escInAttesa === null) return;
  clearTimeout(escInAttesa);
  escInAttesa = null;
  daiTasti('\x1b');
}
terminale.attachCustomKeyEventHandler((evento) => {
  if (evento.type !== 'keydown') return true;
  const lettera = evento.key.length === 1 ? evento.key.toLowerCase() : evento.key;
  const ctrl = evento.ctrlKey && !evento.altKey && !evento.metaKey;
  if (evento.key === 'Tab' && escInAttesa !== null) {
    clearTimeout(escInAttesa);
    escInAttesa = null;
    return false;  // the browser moves the focus
  }
  if (['Shift', 'Control', 'Alt', 'Meta'].includes(evento.key)) return true;
  lasciaEsc();
  if (evento.key === 'Escape' && !ctrl && !evento.altKey && !evento.metaKey) {
    escInAttesa = setTimeout(lasciaEsc, 600);
    return false;
  }
  // The browser copies the selection, and pastes into the terminal's
  // text field, which hands it to onData as if typed. Once copied, the
  // selection goes, so that the next Ctrl+C interrupts.
  if (ctrl && lettera === 'c' && (evento.shiftKey || terminale.hasSelection())) {
    setTimeout(() => terminale.clearSelection());
    return false;
  }
  if (ctrl && lettera === 'v') return false;
  return true;
});

// What Backspace and Enter send from a keyboard.
const speciali = { cancella: '\x7f', invio: '\r' };

terminale.onData(daiTasti);
for (const bottone of document.querySelectorAll('#tastiera button')) {
  // The terminal keeps the focus, so a keypad never hides the keyboard's
  // place.
  bottone.addEventListener('mousedown', (evento) => evento.preventDefault());
  bottone.addEventListener('click', () => {
    daiTasti(bottone.dataset.tasti || speciali[bottone.dataset.speciale]);
    terminale.focus();
  });
}
// A click anywhere but on a control, or on text being selected, gives the
// keys back to the terminal, or at a stop to the lesson.
document.addEventListener('click', (evento) => {
  if (evento.target.closest('button, a, input, select, textarea, [tabindex], #terminale')) return;
  if (!window.getSelection().isCollapsed) return;
  if (vistaLezione.prendiFuoco()) return;
  terminale.focus();
});
// Ctrl+C interrupts wherever the focus is, as at a terminal, unless it
// copies: text selected in the page or in a field. The terminal reads its
// own keys.
document.addEventListener('keydown', (evento) => {
  const ctrl = evento.ctrlKey && !evento.altKey && !evento.metaKey && !evento.shiftKey;
  if (!ctrl || evento.key.toLowerCase() !== 'c' || evento.defaultPrevented) return;
  const bersaglio = evento.target;
  if (bersaglio.closest && bersaglio.closest('#terminale')) return;
  const nelCampo = typeof bersaglio.selectionStart === 'number' && bersaglio.selectionStart !== bersaglio.selectionEnd;
  if (nelCampo || !window.getSelection().isCollapsed) return;
  daiTasti('\x03');
  evento.preventDefault();
});
ricomincia.addEventListener('click', avvia);
let primaVolta = true;
const perLaLezione = { aFuoco: () => terminale.focus(), tasti: (testo) => daiTasti(testo),
  senzaFermate: () => condivisione.senzaFermate(), dalLink: () => condivisione.inCorso(),
  fuoriStrada: () => condivisione.fuoriStrada() };
vistaLezione.collega(perLaLezione);
condivisione.collega(perLaLezione);
avvia();

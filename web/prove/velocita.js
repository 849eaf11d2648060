// What the page costs beside the native program, turn by turn in one run:
// - key 2 with N values and the redraw of that list, from Enter to the
//   redrawn screen, in the page against the native program through pipes;
// - key 4 popping those N values, over key 2, in both;
// - from the program's wait after the redraw to its prompt on the screen;
// - what the panel "Memoria" takes at each key wait, with that list and
//   with one of ten.
//   node web/prove/velocita.js build/velmirto build-web/site [N [ROUNDS]]
// N is 1,000,000 unless given.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { apriChromium } from './chromium.js';

const [nativo, sito] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const valori = String(Number(process.argv[4] || 1000000));
const giri = Number(process.argv[5] || 5);

// One native run through pipes, its output read and dropped: milliseconds.
function nativa(copione) {
  return new Promise((fatto, fallito) => {
    const inizio = process.hrtime.bigint();
    const programma = spawn(nativo, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    programma.stdout.resume();
    programma.on('error', fallito);
    programma.on('close', () => fatto(Number(process.hrtime.bigint() - inizio) / 1e6));
    programma.stdin.end(copione);
  });
}

// Key 2 with its redraw, and key 4, each as the difference of two runs: the
// line feed after each quantity ends its pause.
async function nellaNativa() {
  const vuota = await nativa(`${valori}\nn`);
  const piena = await nativa(`${valori}\n2${valori}\nn`);
  const svuotata = await nativa(`${valori}\n2${valori}\n4${valori}\nn`);
  return { tasto2: piena - vuota, tasto4: svuotata - piena };
}

const righe = () => [...document.querySelectorAll('.xterm-rows > div')]
  .map((d) => d.textContent.replace(/\u00a0/g, ' ').trimEnd()).filter((r) => r !== '');

// The moment of each of the program's waits for a key. The panel's work at
// each wait is the page's own measure of it, 'velmirto-pannello'.
function cronometra() {
  window.attese = [];
  new MutationObserver(() => {
    if (document.body.dataset.stato === 'attende') attese.push(performance.now());
  }).observe(document.body, { attributes: true, attributeFilter: ['data-stato'] });
}

// In the page, from now: the first frame that shows the menu and no pause
// (with a count of 0 when `n` is 0), and how long before it the program began to wait.
function osserva([n, testo]) {
  const leggi = (0, eval)(`(${testo})`);
  window.visto = new Promise((fatto) => {
    const guarda = () => {
      const r = leggi();
      // A long list scrolls the count out of sight; an empty one leaves it.
      if (r[r.length - 1] === 'scelta :' && !r.some((x) => x.startsWith('Premere')) &&
          (n !== 0 || r.some((x) => x.trim().startsWith('nodi inseriti  : 0 ')))) {
        const ora = performance.now();
        fatto(ora - attese.filter((t) => t <= ora).pop());
      } else {
        requestAnimationFrame(guarda);
      }
    };
    requestAnimationFrame(guarda);
  });
}

async function nellaPagina(browser, quanti = valori) {
  const pagina = await browser.newPage();
  await pagina.goto('file://' + sito + '/index.html');
  await pagina.evaluate(cronometra);
  const vedi = (testo) => pagina.waitForFunction(
    `(${righe})().some((r) => r.startsWith(${JSON.stringify(testo)}))`, null,
    { polling: 'raf', timeout: 0 });
  await vedi('Inserisci');
  await pagina.keyboard.type(quanti + '\r');
  await vedi('scelta :');
  await pagina.keyboard.type('2' + quanti);
  await vedi('quantit\u00e0 di numeri casuali da inserire : ' + quanti);
  await pagina.evaluate(() => performance.clearMeasures('velmirto-pannello'));
  await pagina.evaluate(osserva, [quanti, righe.toString()]);
  let inizio = Date.now();
  await pagina.keyboard.press('Enter');
  await pagina.keyboard.press('x');
  const prompt = await pagina.evaluate(() => visto);
  const tasto2 = Date.now() - inizio;
  const pannello = await pagina.evaluate(() =>
    performance.getEntriesByName('velmirto-pannello').map((voce) => voce.duration));
  await pagina.keyboard.type('4' + quanti);
  await vedi('quantit\u00e0 di numeri da eliminare : ' + quanti);
  await pagina.evaluate(osserva, [0, righe.toString()]);
  inizio = Date.now();
  await pagina.keyboard.press('Enter');
  await pagina.keyboard.press('x');
  await pagina.evaluate(() => visto);
  const tasto4 = Date.now() - inizio;
  await pagina.close();
  return { tasto2, tasto4, prompt, pannello };
}

const mediana = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const ms = (v) => v.map((t) => t.toFixed(0)).join(' ');

// The lesson switched off against the program built without its hooks
// (senza-lezione, beside the site): the same key 2 of a million values and
// the redraw, from Enter to the menu, the two pages in turn. Beside the
// time, the page's main thread's own CPU time, which other work on a busy
// machine does not swell.
async function lezioneSpenta() {
  const senza = path.join(path.dirname(sito), 'senza-lezione');
  if (!fs.existsSync(path.join(senza, 'index.html'))) return;
  const browser = await apriChromium();
  const tempi = { con: [], senza: [] };
  const cpu = { con: [], senza: [] };
  async function giro(cartella) {
    const pagina = await browser.newPage();
    const sessione = await browser.newCDPSession(pagina);
    await sessione.send('Performance.enable');
    const tempoDelFilo = async () => (await sessione.send('Performance.getMetrics')).metrics
      .find((m) => m.name === 'ThreadTime').value * 1000;
    await pagina.goto('file://' + cartella + '/index.html');
    const vedi = (prova) => pagina.waitForFunction(
      `(() => { const r = (${righe})(); return ${prova}; })()`, null, { polling: 'raf' });
    await vedi("r.some((x) => x.startsWith('Inserisci'))");
    await pagina.keyboard.type(valori + '\r2' + valori);
    await vedi(`r[r.length - 1] === 'quantit\u00e0 di numeri casuali da inserire : ${valori}'`);
    const inizio = Date.now();
    const filo = await tempoDelFilo();
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.press('x');
    await vedi("r[r.length - 1] === 'scelta :' && !r.some((x) => x.startsWith('Premere'))");
    const tempo = Date.now() - inizio;
    const delFilo = await tempoDelFilo() - filo;
    await pagina.close();
    return [tempo, delFilo];
  }
  try {
    for (let i = 0; i < 2 * giri; ++i) {
      // Turn about which goes first, so that neither always finds the machine warmer.
      const ordine = i % 2 ? [['senza', senza], ['con', sito]] : [['con', sito], ['senza', senza]];
      for (const [nome, cartella] of ordine) {
        const [tempo, delFilo] = await giro(cartella);
        tempi[nome].push(tempo);
        cpu[nome].push(delFilo);
      }
    }
  } finally {
    await browser.close();
  }
  const rapporto = (v) => (mediana(v.con) / mediana(v.senza)).toFixed(3);
  const ms = (v) => v.map((t) => t.toFixed(0)).join(' ');
  console.log(`lesson off: ${ms(tempi.con)} ms; built without it: ${ms(tempi.senza)} ms; ` +
    `medians ${mediana(tempi.con)} against ${mediana(tempi.senza)} ms, ratio ${rapporto(tempi)}`);
  console.log(`main thread CPU, lesson off: ${ms(cpu.con)} ms; built without it: ${ms(cpu.senza)} ms; ` +
    `medians ${mediana(cpu.con).toFixed(0)} against ${mediana(cpu.senza).toFixed(0)} ms, ` +
    `ratio ${rapporto(cpu)}`);
}

(async () => {
  const browser = await apriChromium();
  const n = { tasto2: [], tasto4: [] };
  const p = { tasto2: [], tasto4: [], prompt: [] };
  const pannello = { grande: [], piccola: [] };
  try {
    for (let giro = 0; giro < giri; ++giro) {
      const nativo = await nellaNativa();
      n.tasto2.push(nativo.tasto2);
      n.tasto4.push(nativo.tasto4);
      const giroPagina = await nellaPagina(browser);
      for (const chiave of ['tasto2', 'tasto4', 'prompt']) p[chiave].push(giroPagina[chiave]);
      pannello.grande.push(...giroPagina.pannello);
      pannello.piccola.push(...(await nellaPagina(browser, '10')).pannello);
    }
  } finally {
    await browser.close();
  }
  const numero = Number(valori).toLocaleString('en-US');
  console.log(`${numero} values, ${giri} rounds, median of each`);
  const [n2, n4, p2, p4] = [n.tasto2, n.tasto4, p.tasto2, p.tasto4].map(mediana);
  console.log(`key 2 and the redraw: native, piped ${ms(n.tasto2)} ms; page ${ms(p.tasto2)} ms`);
  console.log(`  page / native: ${(p2 / n2).toFixed(2)} (obiettivo <= 3)`);
  console.log(`key 4: native, piped ${ms(n.tasto4)} ms; page ${ms(p.tasto4)} ms`);
  console.log(`  key 4 / key 2: native ${(n4 / n2).toFixed(2)}, page ${(p4 / p2).toFixed(2)} ` +
    '(obiettivo <= 3)');
  console.log(`the program waits, its prompt shows: ${ms(p.prompt)} ms later ` +
    `(median ${mediana(p.prompt).toFixed(0)}, obiettivo <= 500)`);
  // Each key wait from Enter to the redrawn screen: the pause, the key that
  // ends it, the menu.
  const due = (v) => v.toFixed(2);
  for (const [nome, v] of [[`${numero} values`, pannello.grande], ['10 values', pannello.piccola]])
    console.log(`panel per key wait, ${nome}: median ${due(mediana(v))} ms, max ${due(Math.max(...v))} ms`);
  await lezioneSpenta();
})().catch((errore) => {
  console.error(errore);
  process.exit(1);
});

'use strict';
// Key 2 with 1,000,000 values, then the redraw of that list: in the page,
// from Enter to the redrawn screen, against the native program doing the
// same through pipes, turn by turn in one run. Beside it, what the panel
// "Memoria" takes at each key wait, with that list and with one of ten.
//   node web/prove/velocita.js build/velmirto build-web/site
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [nativo, sito] = process.argv.slice(2).map((p) => path.resolve(p));
const giri = Number(process.env.GIRI || 5);
const valori = '1000000';

function nativa() {
  return new Promise((fatto, fallito) => {
    const inizio = process.hrtime.bigint();
    const programma = spawn(nativo, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    programma.stdout.resume();
    programma.on('error', fallito);
    programma.on('close', () => fatto(Number(process.hrtime.bigint() - inizio) / 1e6));
    // The line feed after the quantity ends the pause.
    programma.stdin.end(`${valori}\n2${valori}\nn`);
  });
}

const righe = () => [...document.querySelectorAll('.xterm-rows > div')]
  .map((d) => d.textContent.replace(/\u00a0/g, ' ').trimEnd()).filter((r) => r !== '');

// The panel's work at each key wait, timed where the page calls it.
function cronometraPannello() {
  const attesa = vistaMemoria.attesa;
  window.tempiPannello = [];
  vistaMemoria.attesa = () => {
    const inizio = performance.now();
    attesa();
    tempiPannello.push(performance.now() - inizio);
  };
}

async function nellaPagina(browser, quanti = valori) {
  const pagina = await browser.newPage();
  await pagina.goto('file://' + sito + '/index.html');
  await pagina.evaluate(cronometraPannello);
  const vedi = (testo) => pagina.waitForFunction(
    `(${righe})().some((r) => r.startsWith(${JSON.stringify(testo)}))`, null, { polling: 'raf' });
  await vedi('Inserisci');
  await pagina.keyboard.type(quanti + '\r');
  await vedi('scelta :');
  await pagina.keyboard.type('2' + quanti);
  await vedi('quantit\u00e0 di numeri casuali da inserire : ' + quanti);
  await pagina.evaluate(() => { tempiPannello = []; });
  const inizio = Date.now();
  await pagina.keyboard.press('Enter');
  await pagina.keyboard.press('x');
  await pagina.waitForFunction(`(() => { const r = (${righe})();
    return r[r.length - 1] === 'scelta :' && !r.some((x) => x.startsWith('Premere')); })()`,
  null, { polling: 'raf' });
  const tempo = Date.now() - inizio;
  const pannello = await pagina.evaluate(() => tempiPannello);
  await pagina.close();
  return { tempo, pannello };
}

const mediana = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

// The lesson switched off against the program built without its hooks
// (senza-lezione, beside the site): the same key 2 of a million values and
// the redraw, from Enter to the menu, the two pages in turn. Beside the
// time, the page's main thread's own CPU time, which other work on a busy
// machine does not swell.
async function lezioneSpenta() {
  const senza = path.join(path.dirname(sito), 'senza-lezione');
  if (!fs.existsSync(path.join(senza, 'index.html'))) return;
  const profilo = fs.mkdtempSync(path.join(os.tmpdir(), 'velmirto-chromium-'));
  const browser = await chromium.launchPersistentContext(profilo, {
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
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
    fs.rmSync(profilo, { recursive: true, force: true });
  }
  const rapporto = (v) => (mediana(v.con) / mediana(v.senza)).toFixed(3);
  const ms = (v) => v.map((t) => t.toFixed(0)).join(' ');
  console.log(`lesson off: ${ms(tempi.con)} ms; built without it: ${ms(tempi.senza)} ms; ` +
    `medians ${mediana(tempi.con)} against ${mediana(tempi.senza)} ms, ratio ${rapporto(tempi)}`);
  console.log(`main thread CPU, lesson off: ${ms(cpu.con)} ms; built without it: ${ms(cpu.senza)} ms; ` +
    `medians ${mediana(cpu.con).toFixed(0)} against ${mediana(cpu.senza).toFixed(0)} ms, ` +
    `ratio ${rapporto(cpu)}`);
}

(async () => { await lezioneSpenta(); })().catch((errore) => {
  console.error(errore);
  process.exit(1);
});

// The picture of a stop of the lesson in doc/pagina.md: a push stepped to
// "++contatore", testa already on the new node, contatore not yet.
//   node web/prove/fermata.js build-web/site doc/lezione.png [width]
import path from 'node:path';

import { apriChromium } from './chromium.js';

const [sito, uscita, larghezza = '1400'] = process.argv.slice(2);

const righe = () => [...document.querySelectorAll('.xterm-rows > div')]
  .map((d) => d.textContent.replace(/\u00a0/g, ' ').trimEnd()).filter((r) => r !== '');

(async () => {
  const browser = await apriChromium({
    viewport: { width: Number(larghezza), height: 1150 },
  });
  try {
    const pagina = await browser.newPage();
    await pagina.goto('file://' + path.resolve(sito) + '/index.html');
    const ultima = (testo) => pagina.waitForFunction(
      `(() => { const r = (${righe})(); return r[r.length - 1] === ${JSON.stringify(testo)}; })()`);
    await ultima('Inserisci il numero degli elementi massimi che deve contenere la lista :');
    await pagina.keyboard.type('5\r');
    for (const valore of [64, 4]) {
      await ultima('scelta :');
      await pagina.keyboard.type(`1${valore}\r`);
      await ultima('Premere un tasto per continuare . . .');
      await pagina.keyboard.type('x');
    }
    await ultima('scelta :');
    await pagina.check('#lezione-attiva');
    await pagina.keyboard.type('193\r');
    await pagina.waitForFunction(() => document.body.dataset.stato === 'fermo');
    while (await pagina.evaluate(() => document.body.dataset.fermata) !== 'push-conta') {
      const n = await pagina.evaluate(() => document.body.dataset.fermate);
      await pagina.click('#passo-avanti');
      await pagina.waitForFunction((n) => document.body.dataset.fermate !== n &&
        document.body.dataset.stato === 'fermo', n);
    }
    const riquadro = await pagina.evaluate(() => {
      const r = document.getElementById('banco').getBoundingClientRect();
      return { x: 0, y: 0, width: document.documentElement.clientWidth, height: Math.ceil(r.bottom + 8) };
    });
    await pagina.screenshot({ path: uscita, clip: riquadro });
  } finally {
    await browser.close();
  }
})().catch((errore) => {
  console.error(errore);
  process.exit(1);
});

// The picture of the panel "Memoria" in the README: the page after a pop,
// its node shown freed beside the list that stays. Other screens to look at
// by their size in CSS pixels and their density (a zoom of 200% is half
// the size at twice the density); "dita" makes the pointer a finger.
//   node web/prove/ritratto.js build-web/site doc/memoria.png [width [height [density [dita]]]]
import path from 'node:path';

import { apriChromium } from './chromium.js';

const [sito, uscita, larghezza = '1180', altezza = '900', densita = '1', dita = ''] = process.argv.slice(2);

const righe = () => [...document.querySelectorAll('.xterm-rows > div')]
  .map((d) => d.textContent.replace(/\u00a0/g, ' ').trimEnd()).filter((r) => r !== '');

(async () => {
  const browser = await apriChromium({
    viewport: { width: Number(larghezza), height: Number(altezza) },
    deviceScaleFactor: Number(densita), isMobile: dita === 'dita', hasTouch: dita === 'dita',
  });
  try {
    const pagina = await browser.newPage();
    await pagina.goto('file://' + path.resolve(sito) + '/index.html');
    const ultima = (testo) => pagina.waitForFunction(
      `(() => { const r = (${righe})(); return r[r.length - 1] === ${JSON.stringify(testo)}; })()`);
    await ultima('Inserisci il numero degli elementi massimi che deve contenere la lista :');
    await pagina.keyboard.type('5\r');
    for (const valore of [64, 4, 93, 50]) {
      await ultima('scelta :');
      await pagina.keyboard.type(`1${valore}\r`);
      await ultima('Premere un tasto per continuare . . .');
      await pagina.keyboard.type('x');
    }
    await ultima('scelta :');
    await pagina.keyboard.type('3');
    await ultima('Premere un tasto per continuare . . .');
    await pagina.waitForSelector('#memoria [data-liberato]');
    // The terminal and the panel (the keypad stays hidden at a desk).
    const riquadro = await pagina.evaluate(() => {
      const r = document.getElementById('banco').getBoundingClientRect();
      return { x: 0, y: 0, width: document.documentElement.clientWidth, height: Math.ceil(r.bottom + window.scrollY + 8) };
    });
    await pagina.screenshot({ path: uscita, clip: riquadro, fullPage: true });
  } finally {
    await browser.close();
  }
})().catch((errore) => {
  console.error(errore);
  process.exit(1);
});

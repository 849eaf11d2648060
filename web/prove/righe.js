// The terminal's rows as a user reads them, for the page's browser tests:
// xterm.js's DOM renderer, blanks at the end of a row left out.
import assert from 'node:assert/strict';

async function righe(pagina) {
  return pagina.$$eval('.xterm-rows > div',
    (div) => div.map((d) => d.textContent.replace(/\u00a0/g, ' ').trimEnd()));
}

const ultima = (r) => r.filter((riga) => riga !== '').pop();

// Until `prova` holds for the rows, or `limite` milliseconds have gone by.
async function aspetta(pagina, prova, cosa, limite = 20000) {
  const scadenza = Date.now() + limite;
  let viste = [];
  while (Date.now() < scadenza) {
    viste = await righe(pagina);
    if (prova(viste)) return viste;
    await new Promise((fatto) => setTimeout(fatto, 20));
  }
  assert.fail(`waiting for ${cosa}; the terminal shows:\n${viste.join('\n')}`);
}

// An init script: the test's own way to the program's memory, the
// WebAssembly memory as the page instantiates it.
function spiaMemoria() {
  const originale = WebAssembly.instantiate;
  WebAssembly.instantiate = async function (...argomenti) {
    const risultato = await originale.apply(this, argomenti);
    const istanza = risultato.instance || risultato;
    for (const valore of Object.values(istanza.exports))
      if (valore instanceof WebAssembly.Memory) window.memoriaDellaProva = valore;
    return risultato;
  };
}

// An init script: what the page hands the program as it starts it, its
// callbacks among them, for a test that gives the panel a memory of its own.
function spiaAvvio() {
  let fabbrica = null;
  Object.defineProperty(window, 'Velmirto', {
    configurable: true,
    get: () => fabbrica && ((opzioni) => {
      window.avvioDellaProva = opzioni;
      return fabbrica(opzioni);
    }),
    set: (f) => { fabbrica = f; },
  });
}

export { righe, ultima, aspetta, spiaMemoria, spiaAvvio };

// The choice of the code the next command runs: the program's own push and
// pop, or a version of one with a classic mistake, compiled into the page's
// program (versioni.json, innesta.js). The program asks, as push or pop
// starts, for a word the page writes at each wait of the menu: a choice
// made during a command holds from the next one, and the list stays.
import datiLezione from './lezione-dati.js';

const sceltaVersione = (function () {
  const scelta = document.getElementById('versione');
  const versioni = datiLezione.versioni || [];
  for (const v of versioni) {
    const opzione = document.createElement('option');
    opzione.value = v.valore;
    opzione.textContent = v.etichetta;
    scelta.append(opzione);
  }
  let avvisa = () => {};

  // 0 for the program's own code.
  function numero() {
    const v = versioni.find((x) => x.valore === scelta.value);
    return v ? v.numero : 0;
  }
  function scegli(valore, colPuntatore = false) {
    if (valore !== 'giusta' && !versioni.some((v) => v.valore === valore)) return false;
    scelta.value = valore;
    document.body.dataset.versione = valore;
    avvisa(colPuntatore);
    return true;
  }
  // Chosen with the pointer, the keys go back where they drive; chosen with
  // the arrows, they stay on the list.
  let colPuntatore = false;
  scelta.addEventListener('pointerdown', () => { colPuntatore = true; });
  scelta.addEventListener('keydown', () => { colPuntatore = false; });
  scelta.addEventListener('change', () => scegli(scelta.value, colPuntatore));
  document.body.dataset.versione = scelta.value;

  return {
    numero,
    scegli,
    valore: () => scelta.value,
    valori: () => ['giusta', ...versioni.map((v) => v.valore)],
    // Told of each new choice: the page writes it now if the menu waits.
    quandoCambia: (fai) => { avvisa = fai; },
  };
})();

export default sceltaVersione;

// What a screen reader hears of the terminal: at each wait for a key, what
// the program wrote since the last one, in short. After a command, its
// result and the prompt; after a redraw, the rows that differ from the
// last redraw's (the count, the list from its top) and the prompt. The rows
// stay in xterm.js's accessibility tree for whoever reads them one by one;
// its own live region, which would read every redraw whole, is silenced.
// Long work is told at most once a second.
export default function nuovoLettore(terminale, regione, lavoro) {
  const spenta = terminale.element.querySelector('.xterm-accessibility .live-region');
  if (spenta) {
    spenta.setAttribute('aria-live', 'off');
    spenta.setAttribute('aria-hidden', 'true');
  }

  // Of the output since the last wait only its start and its end are kept:
  // a list of millions is read by its top, and its prompt.
  const primi = 2048;
  const ultimi = 512;
  const lungaRiga = 120;
  const pulisci = '\x1b[H\x1b[2J\x1b[3J';

  // Bytes, not text, while the program writes: a pop of millions is a
  // write a line, and each costs a copy of a few bytes here.
  const inizio = new Uint8Array(primi);
  const fine = new Uint8Array(ultimi);  // a ring
  let nInizio = 0;
  let nFine = 0;  // bytes that went into the ring
  let schermoPrima = null;  // the lines of the last redraw

  const latino = (byte) => String.fromCharCode.apply(null, byte);

  function azzera() {
    nInizio = 0;
    nFine = 0;
  }

  // Where the last clear of the screen begins in `byte`, or -1.
  function pulizia(byte) {
    for (let i = byte.lastIndexOf(0x1b); i >= 0; i = i > 0 ? byte.lastIndexOf(0x1b, i - 1) : -1) {
      let j = 1;
      while (j < pulisci.length && byte[i + j] === pulisci.charCodeAt(j)) ++j;
      if (j === pulisci.length) return i;
    }
    return -1;
  }

  // The program's bytes, as they are written: a short write byte by byte,
  // which costs less than the views of a copy.
  function scritto(byte) {
    const n = byte.length;
    let da = 0;
    if (n > 64 ? byte.indexOf(0x1b) >= 0 : byte.includes(0x1b)) {
      const dove = pulizia(byte);
      if (dove >= 0) {
        azzera();
        da = dove;
      }
    }
    if (nInizio < primi) {
      const quanti = Math.min(primi - nInizio, n - da);
      inizio.set(byte.subarray(da, da + quanti), nInizio);
      nInizio += quanti;
      da += quanti;
    }
    if (da === n) return;
    if (n - da > ultimi) {
      nFine += n - ultimi - da;
      da = n - ultimi;
    }
    let posto = nFine % ultimi;
    nFine += n - da;
    for (let i = da; i < n; ++i) {
      fine[posto] = byte[i];
      if (++posto === ultimi) posto = 0;
    }
  }

  // The ring's bytes in order, and whether more came than it holds.
  function testoFine() {
    if (nFine <= ultimi) return { testo: latino(fine.subarray(0, nFine)), oltre: false };
    const posto = nFine % ultimi;
    return { testo: latino(fine.subarray(posto)) + latino(fine.subarray(0, posto)), oltre: true };
  }

  // Rows as read: a carriage return leaves what was written after it, tabs
  // and runs of blanks are one blank.
  function righe(testo) {
    return testo.split('\n').map((riga) => {
      const visibile = riga.split('\r').filter((pezzo) => pezzo !== '').pop() || '';
      return visibile.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '').replace(/[\t ]+/g, ' ').trim();
    });
  }

  const corta = (riga) => {
    if (riga.length <= lungaRiga) return riga;
    const taglio = riga.lastIndexOf(' ', lungaRiga);
    return riga.slice(0, taglio > 0 ? taglio : lungaRiga) + ' \u2026';
  };

  function annuncia(testo) {
    // The same words again are still news: the region says them anew.
    regione.textContent = '';
    regione.textContent = testo;
  }

  // A wait for a key: what is new, if anything but an echo.
  function attesa() {
    const testo = latino(inizio.subarray(0, nInizio));
    const pulito = testo.startsWith(pulisci);
    const capo = pulito ? testo.slice(pulisci.length) : testo;
    const { testo: coda, oltre } = testoFine();
    azzera();
    // Past the start, only the whole rows of the end: the prompt. A redraw
    // cut short is cut within its list, which says so.
    const tutte = oltre ? [...righe(capo), ...(pulito ? [] : ['\u2026']), ...righe(coda).slice(1)]
      : righe(capo + coda);
    if (!pulito && !(capo + coda).includes('\n')) return;
    let nuove = tutte.filter((r) => r !== '');
    if (pulito) {
      const prima = schermoPrima;
      schermoPrima = nuove;
      if (prima) {
        const ultima = nuove[nuove.length - 1];
        nuove = nuove.filter((r, i) => r !== prima[i]);
        if (nuove[nuove.length - 1] !== ultima) nuove.push(ultima);
      }
    } else if (nuove.length > 4) {
      nuove = [...nuove.slice(0, 2), '\u2026', ...nuove.slice(-2)];
    }
    if (nuove.length) annuncia(nuove.map(corta).join('\n'));
  }

  // How far long work has gone, once a second at most.
  let detto = 0;
  new MutationObserver(() => {
    const ora = performance.now();
    if (lavoro.textContent === '' || ora - detto < 1000) return;
    detto = ora;
    annuncia(lavoro.textContent);
  }).observe(lavoro, { childList: true, characterData: true, subtree: true });

  function ricomincia() {
    azzera();
    schermoPrima = null;
  }

  return { scritto, attesa, ricomincia };
}

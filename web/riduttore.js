// What the page gives xterm.js, less what could never be seen: a list of a
// million values is some fifty thousand rows, and all but the last scroll out
// of the terminal and its scrollback at once. xterm.js would spend most of
// the time of a redraw parsing them. The rows that stay, and the cursor, come
// out the same.

const pulisci = new Uint8Array([0x1b, 0x5b, 0x48, 0x1b, 0x5b, 0x32, 0x4a, 0x1b, 0x5b, 0x33, 0x4a]);

// How each byte moves the cursor: 1 prints one column, 2 is a line feed
// (a new row: convertEol), 3 a tab, 4 a carriage return, 5 a backspace;
// 0, anything else, leaves no guess.
const effetto = new Uint8Array(256);
effetto.fill(1, 0x20, 0x7f);
effetto.fill(1, 0xa0, 0x100);
effetto[0x0a] = 2;
effetto[0x09] = 3;
effetto[0x0d] = 4;
effetto[0x08] = 5;

function ultimaPulizia(tutto) {
  for (let i = tutto.lastIndexOf(0x1b); i >= 0; i = i > 0 ? tutto.lastIndexOf(0x1b, i - 1) : -1) {
    let j = 1;
    while (j < pulisci.length && tutto[i + j] === pulisci[j]) ++j;
    if (j === pulisci.length) return i;
  }
  return -1;
}

// ISO-8859-1: each byte is the character of the same code.
function latino(byte) {
  const passo = 8192;
  let testo = '';
  for (let i = 0; i < byte.length; i += passo)
    testo += String.fromCharCode.apply(null, byte.subarray(i, i + passo));
  return testo;
}

// For a terminal of `colonne` columns that keeps `tenute` rows, its own and
// its scrollback's, from a fresh start. The program's bytes are held with
// `aggiungi`, and `prendi` turns all that is held into the text to write:
// the rows that the whole of it, not a piece of it, leaves in sight. What is
// held never grows past about `soglia` bytes: beyond it the rows that can no
// longer be seen go, and where none can be told (a sequence that moves the
// cursor), aggiungi gives back the text to write at once.
export function nuovoRiduttore(colonne, tenute, soglia = 4 << 20) {
  let colonna = 0;  // of the cursor where the held bytes begin; -1: not known
  let pulito = false;  // a clear of screen and scrollback comes before them
  let aCapo = false;  // and a new row, for the rows left out
  let tenuti = new Uint8Array(1 << 16);
  let quanti = 0;

  // Where each of the last rows of tutto[inizio..] begins, in a ring (row 0
  // is the cursor's), and the cursor's column at its end.
  function scorri(tutto, inizio, col) {
    const righe = new Int32Array(tenute);
    let riga = 0;
    let i = inizio;
    while (i < tutto.length && col >= 0) {
      const tipo = effetto[tutto[i]];
      if (tipo === 1) {
        // A run of printed bytes fills the row, then wraps to new ones.
        let fine = i + 1;
        while (fine < tutto.length && effetto[tutto[fine]] === 1) ++fine;
        let resto = fine - i;
        let dove = i + Math.min(resto, colonne - col);
        resto -= dove - i;
        col += dove - i;
        while (resto > 0) {
          righe[++riga % tenute] = dove;
          col = Math.min(resto, colonne);
          dove += col;
          resto -= col;
        }
        i = fine;
        continue;
      }
      if (tipo === 2) {
        righe[++riga % tenute] = i + 1;
        col = 0;
      } else if (tipo === 3 && col < colonne) {
        col = Math.min(colonne - 1, ((col >> 3) + 1) << 3);
      } else if (tipo === 4) {
        col = 0;
      } else if (tipo === 5) {
        // After the last column the cursor waits there for the wrap: a
        // backspace takes it back from that column, not from beyond it.
        col = Math.max(0, Math.min(col, colonne - 1) - 1);
      } else {
        col = -1;
      }
      ++i;
    }
    return { righe, riga, col };
  }

  // Drops from what is held all that cannot be seen once it is written;
  // the cursor's column after it.
  function riduci() {
    const tutto = tenuti.subarray(0, quanti);
    const pulizia = ultimaPulizia(tutto);
    let inizio = 0;
    if (pulizia >= 0) {
      // Before a clear of screen and scrollback nothing stays.
      pulito = true;
      aCapo = false;
      colonna = 0;
      inizio = pulizia + pulisci.length;
    }
    const { righe, riga, col } = scorri(tutto, inizio, colonna);
    let da = inizio;
    if (col >= 0 && riga >= tenute) {
      // A new row, then the rows that stay.
      aCapo = true;
      colonna = 0;
      da = righe[(riga - tenute + 1) % tenute];
    }
    tenuti.copyWithin(0, da, quanti);
    quanti -= da;
    return col;
  }

  function aggiungi(byte) {
    if (quanti + byte.length > tenuti.length) {
      const piuGrande = new Uint8Array(Math.max(quanti + byte.length, 2 * tenuti.length));
      piuGrande.set(tenuti.subarray(0, quanti));
      tenuti = piuGrande;
    }
    tenuti.set(byte, quanti);
    quanti += byte.length;
    if (quanti < soglia) return '';
    riduci();
    return quanti < soglia / 2 ? '' : prendi();
  }

  function prendi() {
    const col = riduci();
    const testo = (pulito ? latino(pulisci) : '') + (aCapo ? '\n' : '') +
      latino(tenuti.subarray(0, quanti));
    colonna = col;
    pulito = aCapo = false;
    quanti = 0;
    if (tenuti.length > soglia) tenuti = new Uint8Array(1 << 16);
    return testo;
  }

  // One piece, at once: all that is held with it.
  const daMostrare = (byte) => aggiungi(byte) + prendi();

  return { aggiungi, prendi, daMostrare };
}

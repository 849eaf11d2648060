// The list as it lies in the program's memory, read while the program
// waits for a key or stands at a stop: nothing read is trusted, each
// pointer is checked before it is followed, and the walk has a bound. A
// reader keeps what its walks learn from one reading to the next; no page
// elements here, so that it is tested in node on a hand-made memory.
//
// `consegna`, as the program hands it over: the addresses of testa,
// contatore and MAX, the node's size, alignment and offsets, and
// memoria(), the memory's buffer as it is now.
export default function nuovaLetturaLista() {
  const esadecimale = (p) => (p === 0 ? 'NULL' : '0x' + (p >>> 0).toString(16).padStart(8, '0'));
  const numero = (n) => String(n);
  const maiuscola = (testo) => testo[0].toUpperCase() + testo.slice(1);
  const nodi = (n) => numero(n) + (n === 1 ? ' nodo' : ' nodi');

  // A list this short is drawn whole; a longer one, its top nodes and its
  // bottom, with the count of those between.
  const interi = 10;
  const disegnati = 8;
  // Nodes followed at one key wait, and then in each idle moment of the page
  // while the wait lasts: a list of millions is walked in pieces that never
  // hold up the terminal, and its bottom appears when the walk gets there.
  // A list longer than one wait's walk is left to the idle moments whole.
  const passiInAttesa = 1 << 14;
  const passiNellaPausa = 1 << 18;
  // Every so many nodes of a walk are kept with their distance from the
  // bottom: a later walk that meets one of them, unchanged, knows the rest of
  // the list without walking it, since pushes and pops touch only the top.
  // A list short enough to walk at one wait is walked whole every time.
  const passoSegnati = 1 << 16;
  const postiSegnati = 1 << 14;

  let cammino = null;    // a walk left halfway, to go on with
  let avviato = false;   // the capacity chosen: the dialogue has begun
  let segnati = nuoviSegnati();
  // Where the lesson stopped the program, while it is stopped: halfway
  // through push or pop the list may hold `scarto` nodes more than contatore
  // says, and that one difference is no damage.
  let fermata = null;
  let consegna = null;

  function nuoviSegnati() {
    return {
      indirizzo: new Uint32Array(postiSegnati),
      prossimo: new Uint32Array(postiSegnati),
      sotto: new Int32Array(postiSegnati).fill(-1),
    };
  }
  const posto = (p) => Math.imul(p, 0x9e3779b1) >>> 18;

  function segna(p, prossimo, sotto) {
    const i = posto(p);
    segnati.indirizzo[i] = p;
    segnati.prossimo[i] = prossimo;
    segnati.sotto[i] = sotto;
  }

  // Marks above the bottom `totale` nodes belong to nodes no longer in the
  // list.
  function potaSegnati(totale) {
    for (let i = 0; i < postiSegnati; ++i)
      if (segnati.sotto[i] >= totale) segnati.sotto[i] = -1;
  }

  // One look at the memory: a fresh view each time, since growing it
  // replaces the old one. Addresses and sizes are unsigned 32-bit numbers,
  // and reach 2 GiB and more: every shift that turns one into an index is
  // >>>, never >>.
  function memoria() {
    let buffer = null;
    try {
      buffer = consegna.memoria();
    } catch (e) {
      buffer = null;
    }
    if (!(buffer instanceof ArrayBuffer)) return null;
    const parole = new Int32Array(buffer, 0, buffer.byteLength >>> 2);
    return { parole, byte: buffer.byteLength };
  }

  // Why `p` cannot be the address of something `dimensione` bytes long, or
  // null when it can.
  function difetto(m, p, dimensione, allineamento) {
    if (p % allineamento !== 0 || p % 4 !== 0) return 'non \u00e8 allineato a ' + allineamento + ' byte';
    if (p + dimensione > m.byte) return 'punta fuori dalla memoria (' + numero(m.byte) + ' byte)';
    return null;
  }

  function leggiNodo(m, p) {
    return {
      indirizzo: p,
      valore: m.parole[(p + consegna.valore) >>> 2],
      prossimo: m.parole[(p + consegna.prossimo) >>> 2] >>> 0,
    };
  }

  // The walk past the drawn nodes: how many nodes there are and which is the
  // bottom, from `p`, node number `indice` of the list, at most `passi`
  // nodes further. Ends with `totale` and `fondo`, or with a `nota`, or
  // halfway, to be taken up again.
  function prosegui(m, stato, passi) {
    const { dimensione, allineamento } = consegna;
    const campo = consegna.prossimo;
    const parole = m.parole;
    const ultimo = m.byte - dimensione;
    const maschera = Math.max(allineamento, 4) - 1;  // a power of two
    let p = stato.da;
    let indice = stato.indice;
    let precedenteP = stato.sopra;
    const fine = Math.min(stato.limite, indice + passi);
    const { lunga } = stato;
    const { indirizzo: segnatiIndirizzo, prossimo: segnatiProssimo, sotto } = segnati;
    while (indice < fine) {
      if ((p & maschera) !== 0 || p > ultimo) {
        const perche = difetto(m, p, dimensione, allineamento);
        stato.nota = 'Il prossimo di ' + esadecimale(precedenteP) + ' vale ' + esadecimale(p) +
          ': ' + perche + '. La visita si ferma qui.';
        return;
      }
      const prossimo = parole[(p + campo) >>> 2] >>> 0;
      const i = posto(p);
      if (lunga && segnatiIndirizzo[i] === p && segnatiProssimo[i] === prossimo && sotto[i] >= 0) {
        stato.totale = indice + 1 + sotto[i];
        stato.fondo = chiudi(stato, p, sotto[i]);
        return;
      }
      if ((indice & (passoSegnati - 1)) === 0) stato.daSegnare.push(p, prossimo, indice);
      if (prossimo === 0) {
        stato.totale = indice + 1;
        stato.fondo = chiudi(stato, p, 0);
        return;
      }
      precedenteP = p;
      p = prossimo;
      ++indice;
    }
    stato.da = p;
    stato.indice = indice;
    stato.sopra = precedenteP;
    if (indice >= stato.limite) {
      stato.nota = 'Dopo ' + numero(stato.limite) + ' nodi, quanti ne conta contatore, la lista ' +
        'non finisce: un ciclo o un puntatore sbagliato. La visita si ferma qui.';
    }
  }

  // The bottom reached, or known from a mark `sotto` nodes below `p`: the
  // marks of this walk get their distances.
  function chiudi(stato, p, sotto) {
    for (let k = 0; k < stato.daSegnare.length; k += 3)
      segna(stato.daSegnare[k], stato.daSegnare[k + 1], stato.totale - 1 - stato.daSegnare[k + 2]);
    stato.daSegnare = [];
    // Pushes and pops leave the bottom where it is until the list empties.
    return sotto > 0 ? fondoNoto : p;
  }

  let fondoNoto = 0;  // the bottom of the last walk that reached it

  // The bottom node, read afresh: null unless it is one.
  function fondoDa(m, p) {
    if (p === 0 || difetto(m, p, consegna.dimensione, consegna.allineamento)) return null;
    const nodo = leggiNodo(m, p);
    return nodo.prossimo === 0 ? nodo : null;
  }

  const finito = (resto) => resto.totale !== undefined || resto.nota !== undefined;

  // Everything the panel shows, read at once.
  function leggi() {
    const m = memoria();
    if (m === null) return { nota: 'La memoria del programma non si legge.' };
    const stato = { nodi: [], note: [] };
    for (const [nome, p] of [['testa', consegna.testa], ['contatore', consegna.contatore],
      ['MAX', consegna.massimo]]) {
      const perche = difetto(m, p, 4, 4);
      if (perche) return { nota: 'L\u2019indirizzo di ' + nome + ' ' + perche + '.' };
    }
    stato.testa = m.parole[consegna.testa >>> 2] >>> 0;
    stato.contatore = m.parole[consegna.contatore >>> 2];
    stato.massimo = m.parole[consegna.massimo >>> 2];
    // Before the capacity is chosen MAX holds what the last refused answer
    // left there, and nothing is wrong with that.
    avviato = avviato || stato.massimo > 0;
    if (stato.contatore < 0) stato.note.push('contatore \u00e8 negativo.');
    else if (avviato && stato.contatore > stato.massimo) stato.note.push('contatore supera MAX.');
    const scarto = fermata ? fermata.scarto : 0;
    const limite = Math.max(0, stato.contatore + scarto);
    const lunga = limite > passiInAttesa;

    // The drawn nodes, each checked, none twice.
    const visti = new Set();
    let p = stato.testa;
    let sopra = null;
    let aiuto = null;  // the length of the list, from a mark met on the way
    while (p !== 0 && stato.nodi.length < interi) {
      const da = sopra === null ? 'testa' : 'il prossimo di ' + esadecimale(sopra);
      if (stato.nodi.length >= limite) {
        stato.note.push('La lista ha pi\u00f9 nodi di quanti ne conta contatore (' + limite + ').');
        stato.rotto = true;
        return stato;
      }
      const perche = difetto(m, p, consegna.dimensione, consegna.allineamento);
      if (perche) {
        stato.note.push(maiuscola(da) + ' vale ' + esadecimale(p) + ': ' + perche +
          '. La visita si ferma qui.');
        stato.rotto = true;
        return stato;
      }
      if (visti.has(p)) {
        stato.ciclo = p;
        stato.note.push(maiuscola(da) + ' riporta a ' + esadecimale(p) +
          ', un nodo gi\u00e0 visto: un ciclo. La visita si ferma qui.');
        stato.rotto = true;
        return stato;
      }
      visti.add(p);
      const nodo = leggiNodo(m, p);
      const k = posto(p);
      if (lunga && aiuto === null && segnati.indirizzo[k] === p && segnati.sotto[k] >= 0 &&
          segnati.prossimo[k] === nodo.prossimo)
        aiuto = stato.nodi.length + 1 + segnati.sotto[k];
      stato.nodi.push(nodo);
      sopra = p;
      p = nodo.prossimo;
    }
    if (p !== 0 && stato.nodi.length > disegnati) {
      // Longer than drawn whole: the walk goes on from the first node left out.
      sopra = stato.nodi[disegnati - 1].indirizzo;
      p = stato.nodi[disegnati].indirizzo;
      stato.nodi.length = disegnati;
    }
    if (p === 0) {
      stato.totale = stato.nodi.length;
    } else if (aiuto !== null && aiuto > stato.nodi.length) {
      stato.fondo = fondoDa(m, fondoNoto);
      if (stato.fondo) stato.totale = aiuto;
    }
    if (stato.totale === undefined) {
      // Past the drawn nodes: taken up from where the last wait left off,
      // if the list is the same.
      const stessa = lunga && cammino && cammino.testa === stato.testa && cammino.contatore === stato.contatore &&
        cammino.primo === stato.nodi[0].prossimo;
      const resto = stessa ? cammino : {
        testa: stato.testa, contatore: stato.contatore, primo: stato.nodi[0].prossimo,
        da: p, indice: stato.nodi.length, sopra, limite, lunga, daSegnare: [],
      };
      cammino = resto;
      // A long list is walked only in idle time, not while the terminal
      // is still to be drawn.
      if (!finito(resto)) prosegui(m, resto, lunga ? 0 : passiInAttesa);
      if (resto.nota) {
        stato.note.push(resto.nota);
        stato.rotto = true;
      } else if (resto.totale !== undefined) {
        stato.fondo = fondoDa(m, resto.fondo);
        if (stato.fondo) stato.totale = resto.totale;
        else {
          stato.note.push('In fondo alla lista non c\u2019\u00e8 il nodo che vi era: la visita si ferma.');
          stato.rotto = true;
        }
      }
    } else {
      cammino = null;
    }
    if (stato.totale !== undefined) {
      const ultimo = stato.fondo || stato.nodi[stato.nodi.length - 1];
      fondoNoto = ultimo ? ultimo.indirizzo : 0;
      potaSegnati(stato.totale);
      // The drawn nodes and the one after them are marks for the next walk.
      stato.nodi.forEach((nodo, i) => segna(nodo.indirizzo, nodo.prossimo, stato.totale - 1 - i));
      if (p !== 0 && !difetto(m, p, consegna.dimensione, consegna.allineamento))
        segna(p, leggiNodo(m, p).prossimo, stato.totale - 1 - stato.nodi.length);
      if (stato.totale !== stato.contatore + scarto) {
        stato.note.push('La lista ha ' + nodi(stato.totale) + ', ma contatore ne conta ' +
          numero(stato.contatore) + '.');
      }
    }
    if (fermata && fermata.indirizzi && !stato.rotto) stato.altri = puntatiNellaLista(m, stato, limite);
    return stato;
  }

  // The nodes the stopped call's pointers hold, and the node each points on
  // to, where the drawn window leaves them out: each with its place in the
  // list, found by a walk from testa. A question's answer is then always a
  // box. The walk has a bound; past it a node is drawn apart, as one the
  // list does not link.
  const passiPerPuntati = 1 << 16;
  function puntatiNellaLista(m, stato, limite) {
    const buono = (p) => p !== 0 && !difetto(m, p, consegna.dimensione, consegna.allineamento);
    const cercati = new Set();
    for (const p of fermata.indirizzi) {
      if (!buono(p)) continue;
      cercati.add(p);
      const dopo = leggiNodo(m, p).prossimo;
      if (buono(dopo)) cercati.add(dopo);
    }
    const disegnati = new Set(stato.nodi.map((n) => n.indirizzo));
    if (stato.fondo) disegnati.add(stato.fondo.indirizzo);
    for (const p of disegnati) cercati.delete(p);
    const trovati = [];
    let p = stato.testa;
    for (let i = 0; p !== 0 && cercati.size && i < Math.min(limite, passiPerPuntati) && buono(p); ++i) {
      const nodo = leggiNodo(m, p);
      if (cercati.delete(p)) trovati.push({ ...nodo, indice: i });
      p = nodo.prossimo;
    }
    return trovati;
  }

  // Everything there is to show, read at once; `comeFermata`, at a stop,
  // holds `scarto` and the stopped call's pointers (`indirizzi`).
  function leggiOra(daProgramma, comeFermata = null) {
    consegna = daProgramma;
    fermata = comeFermata;
    try {
      return leggi();
    } finally {
      fermata = null;
    }
  }

  // The node at `p`, or null where no node can be.
  function nodoA(daProgramma, p) {
    consegna = daProgramma;
    const m = memoria();
    return m && p !== 0 && !difetto(m, p, consegna.dimensione, consegna.allineamento) ? leggiNodo(m, p) : null;
  }

  // A piece of the walk left halfway, in idle time while `ancora()` says
  // there is time: 'finito' when it has ended, 'ancora' when more is left,
  // null when the list is no longer the one walked.
  function avanza(daProgramma, ancora) {
    consegna = daProgramma;
    if (cammino === null) return null;
    const m = memoria();
    if (m === null || m.parole[consegna.testa >>> 2] >>> 0 !== cammino.testa ||
        m.parole[consegna.contatore >>> 2] !== cammino.contatore) return null;
    try {
      do prosegui(m, cammino, passiNellaPausa); while (!finito(cammino) && ancora());
    } catch (e) {
      cammino = null;
      return null;
    }
    return finito(cammino) ? 'finito' : 'ancora';
  }

  function dimentica() {
    cammino = null;
    segnati = nuoviSegnati();
    fondoNoto = 0;
    avviato = false;
  }

  return {
    leggi: leggiOra,
    nodo: nodoA,
    avanza,
    inCammino: () => cammino !== null && !finito(cammino),
    lascia: () => { cammino = null; },
    dimentica,
  };
}

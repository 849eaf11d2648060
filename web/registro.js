'use strict';
// The record of a stop, read once from the program's memory and then only
// read: the calls in progress from main to the stopped function, each with
// its variables as memory holds them, and what changed from one stop to the
// next. No page elements here: the source view, the panel, the history and
// the questions all read the same record.
const registroLezione = (function () {
  // The record each stepped call keeps (src/lezione.h), 32-bit words.
  const campi = { funzione: 0, profondita: 1, chiamante: 2, valori: 3, passo: 4, variabili: 5 };
  const posti = 8;
  const parole = campi.variabili + posti;
  const profonditaMassima = 64;

  const esadecimale = (p) => (p === 0 ? 'NULL' : '0x' + (p >>> 0).toString(16).padStart(8, '0'));
  const esiti = ['Lettura::valida', 'Lettura::non_valida', 'Lettura::finita'];

  // What a variable's value looks like on screen.
  function mostra(tipo, valore) {
    if (valore === null || valore === undefined) return '?';
    if (tipo === 'nodo*') return esadecimale(valore);
    if (tipo === 'char') {
      if (valore >= 0x20 && valore < 0x7f) return "'" + String.fromCharCode(valore) + "'";
      return '(char) ' + valore;
    }
    if (tipo === 'Lettura') return esiti[valore] || String(valore);
    return String(valore);
  }

  const leggibile = (vista, p, byte) => p !== 0 && p % Math.min(byte, 4) === 0 && p + byte <= vista.byteLength;

  function leggi(vista, tipo, p) {
    if (tipo === 'char') return leggibile(vista, p, 1) ? vista.getInt8(p) : null;
    if (!leggibile(vista, p, 4)) return null;
    return tipo === 'nodo*' ? vista.getUint32(p, true) : vista.getInt32(p, true);
  }

  // The variables of one call: a leaf's record holds values (a reference's
  // address), another's the addresses.
  function variabili(vista, funzione, fermata, base, valori) {
    const visibili = new Set(fermata ? fermata.visibili : []);
    return funzione.variabili.map((v) => {
      const parola = vista.getUint32(base + (campi.variabili + v.posto) * 4, true);
      const visibile = visibili.has(v.nome);
      let indirizzo = null;
      let valore = null;
      if (visibile) {
        if ((valori || v.copia) && !v.rif) {
          valore = v.tipo === 'nodo*' ? parola : v.tipo === 'char' ? (parola << 24) >> 24 : parola | 0;
        } else {
          indirizzo = parola;
          valore = leggi(vista, v.tipo, parola);
        }
      }
      return { nome: v.nome, tipo: v.tipo, rif: v.rif, parametro: v.parametro, senzaValore: v.senzaValore,
        indirizzo, valore, visibile,
        testo: visibile ? mostra(v.tipo, valore) : '' };
    });
  }

  // The calls from main to the stopped one, main first. A record that does
  // not look like one ends the chain there, with a note.
  function chiamate(buffer, dati, passo, indirizzo) {
    const vista = new DataView(buffer);
    const catena = [];
    let p = indirizzo >>> 0;
    let nota = null;
    let atteso = null;
    while (p !== 0) {
      if (p % 4 !== 0 || p + parole * 4 > vista.byteLength || catena.length >= profonditaMassima) {
        nota = 'Il record di una chiamata non si legge.';
        break;
      }
      const parola = (k) => vista.getInt32(p + k * 4, true);
      const nome = dati.nomi[parola(campi.funzione)];
      const profondita = parola(campi.profondita);
      if (nome === undefined || (atteso !== null && profondita !== atteso)) {
        nota = 'Il record di una chiamata non si legge.';
        break;
      }
      const funzione = dati.funzioni[nome];
      const mio = catena.length === 0 ? passo : parola(campi.passo);
      const fermata = dati.fermate[mio] && dati.fermate[mio].funzione === nome ? dati.fermate[mio] : null;
      catena.push({ funzione: nome, profondita, indirizzo: p, foglia: funzione.foglia,
        passo: fermata ? fermata.id : -1,
        riga: fermata ? fermata.riga : null,
        variabili: variabili(vista, funzione, fermata, p, parola(campi.valori) !== 0) });
      atteso = profondita - 1;
      p = vista.getUint32(p + campi.chiamante * 4, true);
    }
    catena.reverse();
    return { catena, nota };
  }

  // A variable of the stopped call, or of main for the list's own.
  function valoreDi(registro, nome) {
    const qui = registro.catena[registro.catena.length - 1];
    const v = qui && qui.variabili.find((x) => x.nome === nome && x.visibile);
    if (v) return v;
    const lista = registro.lista;
    if (lista && !lista.nota) {
      if (nome === 'testa') return { nome, tipo: 'nodo*', valore: lista.testa, testo: esadecimale(lista.testa) };
      if (nome === 'contatore') return { nome, tipo: 'int', valore: lista.contatore, testo: String(lista.contatore) };
      if (nome === 'MAX') return { nome, tipo: 'int', valore: lista.massimo, testo: String(lista.massimo) };
    }
    return null;
  }

  // The sentence of a stop with the values of its variables in place.
  const frase = (registro, testo) => testo.replace(/\{(\w+)\}/g, (tutto, nome) => {
    const v = valoreDi(registro, nome);
    return v ? v.testo : tutto;
  });

  // Every node the record knows, with where it was seen: in the list, or
  // held only by a variable.
  function nodi(registro) {
    const tutti = new Map();
    const lista = registro.lista && !registro.lista.nota ? registro.lista : null;
    if (lista) {
      lista.nodi.forEach((n, i) => tutti.set(n.indirizzo, { ...n, indice: i }));
      if (lista.fondo) tutti.set(lista.fondo.indirizzo, { ...lista.fondo, indice: -1 });
    }
    for (const n of registro.puntati || []) if (!tutti.has(n.indirizzo)) tutti.set(n.indirizzo, { ...n, indice: null });
    return tutti;
  }

  // What the steps between two records changed: variables, the words of
  // nodes, the nodes that went back to the heap and the ones that came.
  function confronta(prima, ora) {
    const cambi = { variabili: [], campi: [], liberati: [], altriLiberati: 0, nuovi: [] };
    if (!prima || !ora) return cambi;
    const principali = [['testa', 'testa'], ['contatore', 'contatore'], ['MAX', 'massimo']];
    if (prima.lista && ora.lista && !prima.lista.nota && !ora.lista.nota) {
      for (const [nome, campo] of principali)
        if (prima.lista[campo] !== ora.lista[campo]) cambi.variabili.push({ funzione: 'main', nome });
    }
    // A call is the same while it stays at its depth.
    for (const chiamata of ora.catena) {
      const stessa = prima.catena.find((c) => c.profondita === chiamata.profondita &&
        c.funzione === chiamata.funzione && (c.indirizzo === chiamata.indirizzo || chiamata.foglia));
      // A call just begun has changed nothing yet: its parameters came in.
      if (!stessa) continue;
      for (const v of chiamata.variabili) {
        if (!v.visibile) continue;
        const vecchia = stessa && stessa.variabili.find((x) => x.nome === v.nome);
        const nata = !vecchia || !vecchia.visibile;
        if ((nata && !v.senzaValore) || (!nata && vecchia.valore !== v.valore))
          cambi.variabili.push({ funzione: chiamata.funzione, profondita: chiamata.profondita, nome: v.nome });
      }
    }
    const vecchi = nodi(prima);
    const nuovi = nodi(ora);
    for (const [p, n] of nuovi) {
      const v = vecchi.get(p);
      if (!v) cambi.nuovi.push(p);
      else {
        if (v.valore !== n.valore) cambi.campi.push({ indirizzo: p, campo: 'valore' });
        if (v.prossimo !== n.prossimo) cambi.campi.push({ indirizzo: p, campo: 'prossimo' });
      }
    }
    // Nodes leave the list from its top only: those above the new top went,
    // and one held by a variable goes when nothing holds it any more.
    const lp = prima.lista && !prima.lista.nota ? prima.lista : null;
    const lo = ora.lista && !ora.lista.nota ? ora.lista : null;
    if (lp && lo) {
      let sopra = 0;
      if (lo.testa === 0) sopra = lp.nodi.length;
      else {
        const k = lp.nodi.findIndex((n) => n.indirizzo === lo.testa);
        if (k >= 0) sopra = k;
        else if (!nuovi.has(lp.testa) && lp.testa !== 0 && !lo.nodi.some((n) => n.indirizzo === lp.testa))
          sopra = lp.nodi.length;
      }
      for (const n of lp.nodi.slice(0, sopra)) if (!nuovi.has(n.indirizzo)) cambi.liberati.push(n);
      const tolti = lp.contatore - lo.contatore;
      if (sopra === lp.nodi.length && tolti > cambi.liberati.length)
        cambi.altriLiberati = tolti - cambi.liberati.length;
    }
    for (const [p, n] of vecchi) {
      if (n.indice === null && !nuovi.has(p) && !cambi.liberati.some((x) => x.indirizzo === p))
        cambi.liberati.push({ indirizzo: n.indirizzo, valore: n.valore, prossimo: n.prossimo });
    }
    return cambi;
  }

  return { chiamate, confronta, frase, valoreDi, esadecimale };
})();

if (typeof module === 'object') module.exports = registroLezione;

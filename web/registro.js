// The record of a stop, read once from the program's memory and then only
// read: the calls in progress from main to the stopped function, each with
// its variables as memory holds them, and what changed from one stop to the
// next. No page elements here: the source view, the panel, the history and
// the questions all read the same record.
const registroLezione = (function () {
  // The record each stepped call keeps (src/lezione.h) is laid out as the
  // program says at start (`forma`: byte offsets, its size, its slots).
  const profonditaMassima = 64;

  const esadecimale = (p) => (p === 0 ? 'NULL' : '0x' + (p >>> 0).toString(16).padStart(8, '0'));
  // What a variable's value looks like on screen; an enumeration's by the
  // names its declaration gives (`enumerazioni`, from the compiler).
  function mostra(tipo, valore, enumerazioni) {
    if (valore === null || valore === undefined) return '?';
    if (tipo === 'nodo*') return esadecimale(valore);
    if (tipo === 'char') {
      if (valore >= 0x20 && valore < 0x7f) return "'" + String.fromCharCode(valore) + "'";
      return '(char) ' + valore;
    }
    const nomi = enumerazioni && enumerazioni[tipo];
    if (nomi) return nomi[valore] || String(valore);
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
  function variabili(vista, forma, funzione, fermata, base, valori, enumerazioni) {
    const visibili = new Set(fermata ? fermata.visibili : []);
    return funzione.variabili.map((v) => {
      const parola = v.posto < forma.posti ? vista.getUint32(base + forma.variabili + v.posto * 4, true) : 0;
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
        testo: visibile ? mostra(v.tipo, valore, enumerazioni) : '' };
    });
  }

  // The calls from main to the stopped one, main first. A record that does
  // not look like one ends the chain there, with a note.
  function chiamate(buffer, forma, dati, passo, indirizzo) {
    const vista = new DataView(buffer);
    const catena = [];
    let p = indirizzo >>> 0;
    let nota = null;
    let atteso = null;
    while (p !== 0) {
      if (p % 4 !== 0 || p + forma.dimensione > vista.byteLength || catena.length >= profonditaMassima) {
        nota = 'Il record di una chiamata non si legge.';
        break;
      }
      const parola = (campo) => vista.getInt32(p + forma[campo], true);
      const nome = dati.nomi[parola('funzione')];
      const profondita = parola('profondita');
      if (nome === undefined || (atteso !== null && profondita !== atteso)) {
        nota = 'Il record di una chiamata non si legge.';
        break;
      }
      const funzione = dati.funzioni[nome];
      const mio = catena.length === 0 ? passo : parola('passo');
      const fermata = dati.fermate[mio] && dati.fermate[mio].funzione === nome ? dati.fermate[mio] : null;
      catena.push({ funzione: nome, profondita, indirizzo: p, foglia: funzione.foglia,
        passo: fermata ? fermata.id : -1,
        riga: fermata ? fermata.riga : null,
        variabili: variabili(vista, forma, funzione, fermata, p, parola('valori') !== 0, dati.enumerazioni) });
      atteso = profondita - 1;
      p = vista.getUint32(p + forma.chiamante, true);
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
      for (const n of lista.altri || []) tutti.set(n.indirizzo, { ...n });
    }
    for (const n of registro.puntati || []) if (!tutti.has(n.indirizzo)) tutti.set(n.indirizzo, { ...n, indice: null });
    return tutti;
  }

  // What the steps between two records changed: variables, the words of
  // nodes, and, as the allocator's record tells it (`ora.heap`), the nodes
  // that went back to the heap and the ones that came. A block handed out
  // again where one went is the new node, not a changed one.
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
    const heap = ora.heap && ora.heap.nuovi ? ora.heap : null;
    const nuovi = new Set(heap ? heap.nuovi : []);
    const vecchi = nodi(prima);
    for (const [p, n] of nodi(ora)) {
      const v = vecchi.get(p);
      if (!v || nuovi.has(p)) continue;
      if (v.valore !== n.valore) cambi.campi.push({ indirizzo: p, campo: 'valore' });
      if (v.prossimo !== n.prossimo) cambi.campi.push({ indirizzo: p, campo: 'prossimo' });
    }
    if (heap) {
      cambi.nuovi = [...nuovi];
      cambi.liberati = heap.liberati;
      cambi.altriLiberati = heap.altriLiberati;
    }
    return cambi;
  }

  return { chiamate, confronta, frase, valoreDi, esadecimale };
})();

export default registroLezione;

// The allocator's record of the page's program (src/allocazioni_web.cpp),
// read from its memory: which blocks `new` handed out and which `delete`
// took back between two readings, in the order they happened. Its layout
// comes from the program at start. What the panel calls new or freed comes
// from here, never from which nodes two pictures of the list hold. No page
// elements: tested in node on a hand-made memory. `forma` is the layout the
// program hands over: the record's, its events' and the node's.
const allocazioniLezione = (function () {
  // The counters of the record now: what a later reading starts from.
  function conta(buffer, forma) {
    const vista = new DataView(buffer);
    return {
      allocati: vista.getUint32(forma.registro + forma.allocati, true),
      liberati: vista.getUint32(forma.registro + forma.liberati, true),
    };
  }

  // The page's number for the readings to come: events from now on carry it.
  function segna(buffer, forma, numero) {
    new DataView(buffer).setInt32(forma.registro + forma.fermata, numero, true);
  }

  // The events the record still holds, oldest first, and how many of them
  // came since `prima` (the counters of an earlier reading); `persi` says
  // how many of those it no longer holds.
  function eventiDa(buffer, forma, prima) {
    const { nodo } = forma;
    const vista = new DataView(buffer);
    const ora = conta(buffer, forma);
    const fine = (ora.allocati + ora.liberati) >>> 0;
    const quanti = ((ora.allocati - prima.allocati) >>> 0) + ((ora.liberati - prima.liberati) >>> 0);
    const tenuti = Math.min(fine, forma.posti);
    const eventi = [];
    for (let k = tenuti; k > 0; --k) {
      const i = ((fine - k) >>> 0) % forma.posti;
      const p = forma.registro + forma.eventi + i * forma.dimensioneEvento;
      const dimensione = vista.getInt32(p + forma.evento.dimensione, true);
      const e = { indirizzo: vista.getUint32(p + forma.evento.indirizzo, true),
        fermata: vista.getInt32(p + forma.evento.fermata, true), dimensione,
        spazio: vista.getInt32(p + forma.evento.spazio, true) };
      if (dimensione < 0) {
        const c = p + forma.evento.contenuto;
        e.valore = vista.getInt32(c + nodo.valore, true);
        e.prossimo = vista.getUint32(c + nodo.prossimo, true);
      }
      eventi.push(e);
    }
    return { ora, eventi, quanti, persi: Math.max(0, quanti - tenuti) };
  }

  // What the steps between two readings did to the heap: the nodes that
  // came and are still there, the ones that went and did not come back (as
  // they were when delete took them), and how many more of each the record
  // no longer names. A block that came where one had gone is the new node,
  // and is told as such (`riusati`). With events lost, a node not named
  // here may still be new: the panel then says nothing of it.
  function cambi(buffer, forma, prima) {
    const { nodo } = forma;
    const { ora, eventi, quanti, persi } = eventiDa(buffer, forma, prima);
    const nuovi = new Map();
    const liberati = new Map();
    const resiPrima = new Set();
    const riusati = new Set();
    let allocati = 0;
    let resi = 0;
    eventi.forEach((e, k) => {
      const dentro = k >= eventi.length - quanti;
      if (!dentro) {
        if (e.dimensione < 0) resiPrima.add(e.indirizzo);
        else resiPrima.delete(e.indirizzo);
        return;
      }
      if (e.dimensione >= 0) {
        ++allocati;
        if (liberati.delete(e.indirizzo) || resiPrima.delete(e.indirizzo)) riusati.add(e.indirizzo);
        if (e.dimensione === nodo.dimensione) nuovi.set(e.indirizzo, e.fermata);
      } else {
        ++resi;
        riusati.delete(e.indirizzo);
        // A node that came and went in the same span was never seen.
        if (!nuovi.delete(e.indirizzo))
          liberati.set(e.indirizzo, { indirizzo: e.indirizzo, valore: e.valore, prossimo: e.prossimo });
      }
    });
    return {
      ora,
      completo: persi === 0,
      nuovi: [...nuovi.keys()],
      riusati: [...riusati].filter((p) => nuovi.has(p)),
      liberati: [...liberati.values()],
      altriNuovi: ((ora.allocati - prima.allocati) >>> 0) - allocati,
      altriLiberati: ((ora.liberati - prima.liberati) >>> 0) - resi,
    };
  }

  // The nodes allocated and not yet given back, kept across readings in
  // `vivi` ({ prima, blocchi, resi, completo }; a fresh one starts from the
  // record as it is now): each node's address with the heap's bytes it
  // takes, and the blocks given back since and not handed out again (null
  // once there are too many to keep). Once the record has lost an event the
  // set is no longer known, and says so (`completo` false) for the rest of
  // the run.
  const resiMassimi = 1 << 16;
  function vivi(buffer, forma, stato) {
    if (!stato) return { prima: conta(buffer, forma), blocchi: new Map(), resi: new Set(), completo: true };
    if (!stato.completo) return stato;
    const { ora, eventi, quanti, persi } = eventiDa(buffer, forma, stato.prima);
    stato.prima = ora;
    if (persi > 0) {
      stato.completo = false;
      stato.blocchi.clear();
      return stato;
    }
    for (let k = eventi.length - quanti; k < eventi.length; ++k) {
      const e = eventi[k];
      if (e.dimensione < 0) {
        if (stato.blocchi.delete(e.indirizzo) && stato.resi) stato.resi.add(e.indirizzo);
      } else {
        if (stato.resi) stato.resi.delete(e.indirizzo);
        if (e.dimensione === forma.nodo.dimensione) stato.blocchi.set(e.indirizzo, e.spazio);
      }
    }
    if (stato.resi && stato.resi.size > resiMassimi) stato.resi = null;
    return stato;
  }

  return { conta, segna, cambi, vivi };
})();

export default allocazioniLezione;

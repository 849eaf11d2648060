// The lesson "Passo passo": the running program stops before each line of
// its dialogue, of push and pop, and, when asked, of the redraw. The page
// reads a record of each stop from the program's memory (registro.js),
// shows it (quadro.js, memoria.js), and lets the learner go into a call,
// over it, out of it, to a loop's last turn or to the end of the command.
// The program waits at each stop as it waits for a key: this is its real
// memory, not a model of it.
import domandeLezione from './domande.js';
import datiLezione from './lezione-dati.js';
import vistaMemoria from './memoria.js';
import quadroLezione from './quadro.js';
import registroLezione from './registro.js';
import sceltaVersione from './versioni.js';

const vistaLezione = (function () {
  const interruttore = document.getElementById('lezione-attiva');
  const interruttoreStampa = document.getElementById('lezione-stampa');
  const interruttoreDettagli = document.getElementById('lezione-dettagli');
  const sezione = document.getElementById('lezione');
  const avanti = document.getElementById('passo-avanti');
  const indietro = document.getElementById('passo-indietro');
  const passato = document.getElementById('lezione-passato');
  const sopra = document.getElementById('passo-sopra');
  const fuori = document.getElementById('passo-fuori');
  const giri = document.getElementById('passo-giri');
  const continua = document.getElementById('passo-continua');
  const velocita = document.getElementById('passo-velocita');
  const chiaveAttiva = 'velmirto-lezione-attiva';
  const chiaveStampa = 'velmirto-lezione-stampa';
  const bottoni = [indietro, avanti, sopra, fuori, giri, continua];

  // Earlier stops kept for Indietro, as records.
  const ricordate = 500;
  const ovunque = 1 << 30;
  const frasi = {
    menu: 'Il programma aspetta un tasto del menu: premilo nel terminale. Il comando si fermer\u00e0 alla sua prima riga.',
    numero: 'Il programma aspetta un numero: scrivilo nel terminale e premi Invio.',
    pausa: 'Il programma aspetta un tasto per continuare: premilo nel terminale.',
    tasto: 'Il programma aspetta che tu scriva nel terminale.',
    spenta: 'Passo passo \u00e8 spento.',
    fine: 'Il programma \u00e8 terminato: non c\u2019\u00e8 pi\u00f9 nessuna riga da eseguire.',
    parte: 'Il programma parte.',
  };

  // What the page lends: the terminal's focus, its queue, and whether a
  // shared link is replaying (with no stops yet, or typing for the learner).
  let pagina = null;
  let consegna = null;    // where the program keeps the switches; null between runs
  let attiva = false;
  let stampa = false;
  let dettagli = false;   // stops at the program's engineering too
  let modo = 'dentro';    // how the program runs on: into calls, over, out, or to the menu
  let profondita = 0;     // of the stop the learner left
  let sospesa = null;     // resolves the stop the program waits at
  let storia = [];
  let mostrata = -1;
  let contate = 0;        // stops of this run, for whoever drives the page
  let automatica = null;  // the timer of "Automatico"
  let ultimo = null;      // the last record read, for what changed since
  let liberati = [];      // nodes given back during this command
  let altriLiberati = 0;
  let menuVisto = 0;
  let chiesta = null;     // a move asked while the program ran between two stops
  let corsaFinita = false;
  let esitoNascosto = null; // an answer checked at a stop not shown, for the next one shown
  // The way from the start of this command to where the lesson is, for a
  // link that opens there: the menu's count at which the command began, the
  // switches as they were then, and each move made at its stops since, one
  // letter each (mosse, below); null once the lesson came on in the middle
  // of the command, where no move can say how it got there.
  let percorso = null;
  // A link's moves still to make, at its stops, before one is shown; and how
  // far back from that stop it was looking, with Indietro.
  let daRifare = '';
  let guardaIndietro = 0;

  function memoria() {
    try {
      return consegna ? consegna.memoria() : null;
    } catch (e) {
      return null;
    }
  }
  function leggi(p) {
    const b = memoria();
    return b ? new Int32Array(b)[p >>> 2] : 0;
  }
  function scrivi(p, valore) {
    const b = memoria();
    if (b) new Int32Array(b)[p >>> 2] = valore;
  }

  // The deepest call that stops, one more: C++ compares it at each hook.
  function limite() {
    if (!attiva || modo === 'continua' || (pagina && pagina.senzaFermate())) return 0;
    if (modo === 'sopra') return profondita + 1;
    if (modo === 'fuori') return profondita;
    return ovunque;
  }
  function scriviInterruttore() {
    if (consegna === null) return;
    const l = limite();
    scrivi(consegna.interruttore, l);
    scrivi(consegna.stampa, stampa ? l : 0);
  }
  // The version of push and pop the next command runs.
  function scriviVersione() {
    if (consegna !== null) scrivi(consegna.versione, sceltaVersione.numero());
  }
  // A choice made while the menu waits holds for the command about to come.
  sceltaVersione.quandoCambia((colPuntatore) => {
    if (sospesa === null && document.body.dataset.stato === 'attende' && tipoAttesa() === 'menu') scriviVersione();
    if (colPuntatore) restituisci();
  });
  function scriviSalto(salto) {
    if (consegna === null) return;
    const p = consegna.giri;
    const f = consegna.salto;
    if (!salto) {
      scrivi(p + f.profondita, -1);
      return;
    }
    scrivi(p + f.funzione, salto.funzione);
    scrivi(p + f.variabile, salto.posto);
    scrivi(p + f.fino, salto.fino);
    scrivi(p + f.copia, salto.copia ? 1 : 0);
    scrivi(p + f.profondita, salto.chiamata.profondita);
  }

  // What memory holds at a stop, and what changed since the last one shown;
  // nothing kept.
  function leggiStato(passo, indirizzo) {
    const fermata = datiLezione.fermate[passo];
    const { catena, nota } = registroLezione.chiamate(memoria(), consegna.cornice, datiLezione, passo,
      indirizzo);
    const qui = catena[catena.length - 1];
    // Pointers that hold a node, but main's testa: the list's own arrow
    // already starts from it.
    const mia = vistaMemoria.indirizzi();
    const puntatori = qui ? qui.variabili.filter((v) => v.visibile && v.tipo === 'nodo*' && !v.rif &&
      !(mia && v.indirizzo === mia.testa)) : [];
    const letto = vistaMemoria.leggiFermata(fermata.scarto, puntatori.map((v) => v.valore >>> 0)) ||
      { stato: null, nodi: [] };
    const registro = { numero: contate, passo, fermata, catena, nota, lista: letto.stato,
      puntati: letto.nodi.filter((n) => n !== null),
      locali: puntatori.map((v, k) => ({ nome: v.nome, indirizzo: v.valore >>> 0, nodo: letto.nodi[k],
        avanzi: fermata.avanzi })) };
    // The allocator's record since the last stop; the first stop, and the
    // first after the lesson was off, only start from it.
    registro.heap = vistaMemoria.cambiHeap(ultimo ? ultimo.heap && ultimo.heap.ora : null);
    registro.cambi = registroLezione.confronta(ultimo, registro);
    // Lost: reached from no pointer of any call in progress, main's testa
    // among them.
    const radici = catena.flatMap((c) => c.variabili.filter((v) => v.visibile && v.tipo === 'nodo*')
      .map((v) => v.valore >>> 0));
    if (mia) radici.push(leggi(mia.testa) >>> 0);
    registro.persi = vistaMemoria.persi(radici);
    const l = registro.lista || {};
    registro.resi = vistaMemoria.resiTra([...radici, ...(l.nodi || []).map((n) => n.indirizzo),
      ...(l.altri || []).map((n) => n.indirizzo), ...registro.puntati.map((n) => n.indirizzo)]);
    return registro;
  }

  // One record of the stop: the calls with their variables, the list, the
  // nodes the stopped call points to, and what changed since the last one.
  function leggiRegistro(passo, indirizzo) {
    const registro = leggiStato(passo, indirizzo);
    const { fermata } = registro;
    const qui = registro.catena[registro.catena.length - 1];
    // The line just run: where the same call stood at the last record.
    const stessa = ultimo && ultimo.catena.find((c) => qui && c.profondita === qui.profondita &&
      c.funzione === qui.funzione && (c.indirizzo === qui.indirizzo || qui.foglia));
    registro.eseguita = stessa && stessa.riga !== fermata.riga ? stessa.riga : null;
    registro.dopoDelete = stessa ? letteDopoDelete(ultimo, stessa) : [];
    // An address handed out again is the new node's: the freed one is gone.
    liberati = liberati.filter((n) => !registro.cambi.nuovi.includes(n.indirizzo));
    for (const n of registro.cambi.liberati) if (!liberati.some((x) => x.indirizzo === n.indirizzo)) liberati.push(n);
    altriLiberati += registro.cambi.altriLiberati;
    registro.liberati = [...liberati];
    registro.altriLiberati = altriLiberati;
    registro.giro = quadroLezione.giro(registro);
    registro.dalLink = Boolean(pagina && pagina.dalLink());
    return registro;
  }

  // The words the step just run read through a pointer into a block that
  // delete had already given back (the allocator's record, as of the last
  // stop), with what they hold now: what the step read, since nothing ran
  // between. `prima`, the last record; `chiamata`, the call in it that ran
  // the step.
  function letteDopoDelete(prima, chiamata) {
    const lette = prima.fermata.letture || [];
    const scarti = vistaMemoria.indirizzi();
    if (!lette.length || !scarti) return [];
    const trovate = [];
    for (const { puntatore, campo } of lette) {
      const v = chiamata.variabili.find((x) => x.nome === puntatore && x.visibile);
      const blocco = v ? v.valore >>> 0 : 0;
      const liberato = blocco && prima.liberati.find((n) => n.indirizzo === blocco);
      if (!liberato) continue;
      const indirizzo = blocco + scarti[campo];
      const parola = leggi(indirizzo);
      trovate.push({ riga: prima.fermata.riga, funzione: prima.fermata.funzione, puntatore, campo, blocco, indirizzo,
        valore: campo === 'prossimo' ? parola >>> 0 : parola, allaDelete: liberato[campo] });
    }
    return trovate;
  }

  function vistaPannello(registro) {
    const qui = registro.catena[registro.catena.length - 1];
    return { stato: registro.lista, scarto: registro.fermata.scarto, funzione: registro.fermata.funzione,
      variabili: qui && qui.funzione === registro.fermata.funzione ? qui.variabili : [],
      locali: registro.locali, liberati: registro.liberati, altriLiberati: registro.altriLiberati,
      cambi: registro.cambi, visualizza: registro.fermata.funzione === 'visualizza',
      dopoDelete: registro.dopoDelete, persi: registro.persi, resi: registro.resi };
  }

  // Looking back is said, so that an earlier stop is never taken for the
  // live one.
  function segnaPassato() {
    const fa = storia.length - 1 - mostrata;
    passato.hidden = fa <= 0;
    passato.textContent = fa <= 0 ? ''
      : 'Stai guardando un passo gi\u00e0 fatto: ' + (fa === 1 ? '1 passo fa' : fa + ' passi fa') +
        '. Avanti torna verso il passo attuale.';
  }

  function mostraRegistro(registro) {
    const dal = mostrata === storia.length - 1;
    segnaPassato();
    quadroLezione.mostra(registro, dal && domandeLezione.blocca() === 'aperta',
      { passato: passato.hidden ? '' : passato.textContent, ...domandeLezione.daDire(registro, dal) });
    if (registro.lista) vistaMemoria.mostraFermata(vistaPannello(registro));
    else vistaMemoria.mostraVariabili(vistaPannello(registro));
    domandeLezione.mostra(registro, dal);
    document.body.dataset.fermata = registro.fermata.nome;
    document.body.dataset.mostrata = String(registro.numero);
    comandi();
  }

  // A focused button that goes disabled leaves the focus nowhere: at a stop
  // it goes to Avanti, so that the keys go on driving the lesson.
  function comandi() {
    const fermo = sospesa !== null;
    const vivo = fermo && mostrata === storia.length - 1;
    const registro = storia[mostrata];
    const bloccata = domandeLezione.blocca();
    const aveva = bottoni.includes(document.activeElement);
    indietro.disabled = !fermo || mostrata <= 0;
    avanti.disabled = !fermo || (vivo && bloccata === 'aperta');
    sopra.disabled = !vivo || Boolean(bloccata);
    continua.disabled = !vivo || Boolean(bloccata);
    fuori.disabled = !vivo || Boolean(bloccata) || !registro || registro.catena.length < 2;
    const g = registro && registro.giro;
    giri.disabled = !vivo || Boolean(bloccata) || !g || g.turno >= g.totale;
    if (aveva && document.activeElement.disabled && !avanti.disabled) avanti.focus({ preventScroll: true });
  }

  const nelTerminale = () => document.activeElement === null || document.activeElement === document.body ||
    document.activeElement.classList.contains('xterm-helper-textarea');
  const nellaLezione = () => sezione.contains(document.activeElement) &&
    !document.activeElement.closest('#domanda');

  // A detail the learner did not ask for is run through as if it were no
  // stop: no record kept, no count, no history. Only an answer waiting for
  // its step is checked here, on what memory holds, as at the stop shown.
  function nascosta(passo, indirizzo, scriviPrima) {
    const fermata = datiLezione.fermate[passo];
    if (dettagli || !attiva || !fermata || !fermata.dettaglio || consegna === null) return false;
    if (domandeLezione.blocca() === 'data') {
      scriviPrima();
      const registro = leggiStato(passo, indirizzo);
      domandeLezione.dopo(ultimo, registro);
      if (registro.esitoPrima) esitoNascosto = registro.esitoPrima;
    }
    return true;
  }

  // The moves as a link writes them, a letter each, and the switches turned.
  const mosse = { dentro: 'a', sopra: 's', fuori: 'f', giri: 'g', continua: 'c' };
  const interruttori = { D: ['stampa', true], d: ['stampa', false], T: ['dettagli', true], t: ['dettagli', false] };
  const muove = (lettere) => [...lettere].some((l) => Object.values(mosse).includes(l));
  const lettereNote = new Set([...Object.values(mosse), ...Object.keys(interruttori)]);
  function segna(lettera) {
    if (percorso !== null) percorso.mosse += lettera;
  }
  function nuovoPercorso() {
    percorso = { comando: consegna ? leggi(consegna.menu) : 0, stampa, dettagli, mosse: '', fermate: 0 };
  }
  // A switch changed before the command's first stop holds from its start.
  function segnaInterruttore(lettera) {
    if (percorso !== null && !percorso.fermate) Object.assign(percorso, { stampa, dettagli });
    else segna(lettera);
  }

  function rifaiInterruttori() {
    while (daRifare && interruttori[daRifare[0]]) {
      const [quale, si] = interruttori[daRifare[0]];
      segna(daRifare[0]);
      daRifare = daRifare.slice(1);
      if (quale === 'stampa') accendiStampa(si, false);
      else accendiDettagli(si);
    }
  }
  // A stop on a link's way to its own: the switches turned there, then its
  // move, made at once; true when one was made. The stop where no move is
  // left is the link's.
  function rifai() {
    rifaiInterruttori();
    if (!daRifare) return false;
    const lettera = daRifare[0];
    daRifare = daRifare.slice(1);
    const modoRifatto = Object.keys(mosse).find((m) => mosse[m] === lettera) || 'dentro';
    // No link the page makes asks for a move its buttons refuse here: out of
    // main, or on to the last turn where no loop turns.
    const g = ultimo && ultimo.giro;
    if ((modoRifatto === 'fuori' && ultimo.catena.length < 2) ||
        (modoRifatto === 'giri' && !(g && g.turno < g.totale))) {
      daRifare = '';
      if (pagina) pagina.fuoriStrada();
      return false;
    }
    if (modoRifatto === 'giri') {
      scriviSalto(g);
      modo = 'dentro';
    } else {
      modo = modoRifatto;
    }
    segna(lettera);
    riprendi(0);
    return true;
  }

  function ferma(passo, indirizzo) {
    const fermata = datiLezione.fermate[passo];
    // The switch may have gone off while the page drew.
    if (!attiva || !fermata || consegna === null) return 0;
    ++contate;
    document.body.dataset.fermate = String(contate);
    if (percorso !== null) ++percorso.fermate;
    const registro = leggiRegistro(passo, indirizzo);
    // What the allocator does from here on carries this stop's number.
    vistaMemoria.segnaHeap(contate);
    domandeLezione.dopo(ultimo, registro);
    if (esitoNascosto && !registro.esitoPrima) registro.esitoPrima = esitoNascosto;
    esitoNascosto = null;
    ultimo = registro;
    storia.push(registro);
    if (storia.length > ricordate) storia.shift();
    mostrata = storia.length - 1;
    sezione.dataset.fermo = '';
    const promessa = new Promise((risolvi) => { sospesa = risolvi; });
    if (daRifare && rifai()) return promessa;
    domandeLezione.chiedi(registro);
    mostraRegistro(registro);
    if (guardaIndietro > 0) {
      if (guardaIndietro >= storia.length && pagina) pagina.fuoriStrada();
      mostrata = Math.max(0, storia.length - 1 - guardaIndietro);
      mostraRegistro(storia[mostrata]);
    }
    guardaIndietro = 0;
    // The keys drive the lesson now, unless a question has them.
    if (!domandeLezione.aperta() && (nelTerminale() || nellaLezione())) avanti.focus({ preventScroll: true });
    if (chiesta) {
      const fai = chiesta;
      chiesta = null;
      setTimeout(fai);
    } else {
      pianificaAutomatica();
    }
    return promessa;
  }

  function riprendi(esito) {
    if (sospesa === null) return;
    const risolvi = sospesa;
    sospesa = null;
    clearTimeout(automatica);
    delete sezione.dataset.fermo;
    profondita = ultimo && ultimo.catena.length ? ultimo.catena[ultimo.catena.length - 1].profondita : 0;
    scriviInterruttore();
    risolvi(esito);
  }

  // The moves. Asked while the program runs on between two stops, a move
  // waits for the next stop.
  function muovi(fai) {
    return () => {
      if (sospesa === null) {
        if (document.body.dataset.stato === 'lavora' && attiva) chiesta = fai;
        return;
      }
      fai();
    };
  }
  const passoAvanti = muovi(() => {
    if (mostrata < storia.length - 1) {
      mostraRegistro(storia[++mostrata]);
      pianificaAutomatica();
      return;
    }
    if (domandeLezione.blocca() === 'aperta') return;
    modo = 'dentro';
    segna(mosse.dentro);
    riprendi(0);
  });
  const passoSopra = muovi(() => {
    if (mostrata < storia.length - 1 || domandeLezione.blocca()) return;
    modo = 'sopra';
    segna(mosse.sopra);
    riprendi(0);
  });
  const passoFuori = muovi(() => {
    if (mostrata < storia.length - 1 || domandeLezione.blocca() || fuori.disabled) return;
    modo = 'fuori';
    segna(mosse.fuori);
    riprendi(0);
  });
  const passoGiri = muovi(() => {
    const g = ultimo && ultimo.giro;
    if (mostrata < storia.length - 1 || domandeLezione.blocca() || !g || g.turno >= g.totale) return;
    scriviSalto(g);
    modo = 'dentro';
    segna(mosse.giri);
    riprendi(0);
  });
  const passoContinua = muovi(() => {
    if (mostrata < storia.length - 1 || domandeLezione.blocca()) return;
    modo = 'continua';
    segna(mosse.continua);
    riprendi(0);
  });
  function passoIndietro() {
    if (sospesa === null || mostrata <= 0) return;
    clearTimeout(automatica);
    mostraRegistro(storia[--mostrata]);
  }

  function pianificaAutomatica() {
    clearTimeout(automatica);
    let ms = Number(velocita.value);
    // The outcome of an answer stays long enough to be read.
    const registro = storia[mostrata];
    if (ms > 0 && registro && registro.esitoPrima && registro.esitoPrima.esito) ms = Math.max(ms, 4000);
    if (ms > 0 && sospesa !== null && domandeLezione.blocca() !== 'aperta') automatica = setTimeout(passoAvanti, ms);
  }

  for (const [b, fai] of [[avanti, passoAvanti], [indietro, passoIndietro], [sopra, passoSopra],
    [fuori, passoFuori], [giri, passoGiri], [continua, passoContinua]]) {
    b.addEventListener('click', fai);
  }
  // A speed chosen with the pointer gives the keys back to Avanti at a
  // stop; chosen with the arrows, they stay on the list.
  let colPuntatore = false;
  velocita.addEventListener('pointerdown', () => { colPuntatore = true; });
  velocita.addEventListener('keydown', () => { colPuntatore = false; });
  velocita.addEventListener('change', () => {
    pianificaAutomatica();
    if (colPuntatore) {
      if (sospesa !== null) avanti.focus({ preventScroll: true });
      else if (pagina) pagina.aFuoco();
    }
  });
  sezione.addEventListener('keydown', (evento) => {
    const bersaglio = evento.target;
    if (evento.altKey || evento.ctrlKey || evento.metaKey) return;
    if (bersaglio.closest('input, select, textarea, #sorgente, #domanda')) return;
    const suBottone = bersaglio.tagName === 'BUTTON';
    if (['ArrowRight', 'ArrowDown', 'PageDown'].includes(evento.key) ||
        (!suBottone && [' ', 'Enter'].includes(evento.key)))
      passoAvanti();
    else if (['ArrowLeft', 'ArrowUp', 'PageUp'].includes(evento.key)) passoIndietro();
    else if (evento.key.length === 1 && evento.key !== ' ' && pagina) {
      // A key for the program, typed where the lesson had the focus: it
      // goes to the terminal, in order with the others.
      pagina.tasti(evento.key);
      pagina.aFuoco();
    } else return;
    evento.preventDefault();
  });

  // What the program waits for, as it said before the wait.
  function tipoAttesa() {
    if (!consegna) return 'tasto';
    const codice = leggi(consegna.attesa);
    return ['menu', 'numero', 'pausa'].find((tipo) => consegna.attese[tipo] === codice) || 'tasto';
  }

  // Each key wait ends a Continua at the menu; no line is about to run.
  function attesa() {
    if (consegna === null) return;
    chiesta = null;
    const menu = leggi(consegna.menu);
    const alMenu = menu !== menuVisto;
    menuVisto = menu;
    if (alMenu) {
      // A link's moves belong to one command: none carries over to the next.
      if (muove(daRifare) && pagina) pagina.fuoriStrada();
      daRifare = '';
      nuovoPercorso();
      liberati = [];
      altriLiberati = 0;
      scriviSalto(null);
      scriviVersione();
      if (modo === 'continua') modo = 'dentro';
      scriviInterruttore();
    }
    quadroLezione.spento(attiva ? frasi[tipoAttesa()] : frasi.spenta);
    delete document.body.dataset.fermata;
    delete document.body.dataset.mostrata;
    domandeLezione.allaAttesa(() => vistaMemoria.leggiFermata(0, []));
    comandi();
    if (nellaLezione() && pagina) pagina.aFuoco();
    return alMenu;
  }

  // The switches, remembered by the page.
  function ricorda(chiave, si) {
    try {
      localStorage.setItem(chiave, si ? '1' : '0');
    } catch (e) {
      // A page opened from the disk may have no storage: the switch still works.
    }
  }
  const ricordato = (chiave) => {
    try {
      return localStorage.getItem(chiave) === '1';
    } catch (e) {
      return false;
    }
  };

  function accendi(si, salva) {
    // Switched on in the middle of a run: what ran while it was off was not
    // seen, so the next stop starts afresh, with nothing lit as changed, and
    // Indietro does not go back across the gap.
    if (si && !attiva) {
      lacuna();
      // Before the program starts or while the menu waits, no command has
      // begun unseen.
      const alMenu = sospesa === null && document.body.dataset.stato === 'attende' && tipoAttesa() === 'menu';
      if (consegna === null || alMenu) nuovoPercorso();
      else percorso = null;
    }
    attiva = si;
    interruttore.checked = si;
    sezione.hidden = !si;
    document.body.classList.toggle('con-lezione', si);
    if (salva) ricorda(chiaveAttiva, si);
    if (!si) {
      modo = 'dentro';
      domandeLezione.lascia();
      riprendi(0);
    }
    scriviInterruttore();
    if (sospesa === null) quadroLezione.spento(corsaFinita ? frasi.fine : si ? frasi[tipoAttesa()] : frasi.spenta);
    window.dispatchEvent(new Event('resize'));
  }
  function accendiStampa(si, salva) {
    stampa = si;
    interruttoreStampa.checked = si;
    if (salva) ricorda(chiaveStampa, si);
    scriviInterruttore();
  }
  attiva = ricordato(chiaveAttiva);
  stampa = ricordato(chiaveStampa);
  interruttoreStampa.checked = stampa;
  interruttore.addEventListener('change', () => {
    accendi(interruttore.checked, true);
    if (pagina) pagina.aFuoco();
  });
  // The code's comments shown or hidden: the keys go back where they drive.
  document.getElementById('lezione-commenti').addEventListener('change', () => restituisci());
  // Read as the program runs on, from the next stop.
  function accendiDettagli(si) {
    dettagli = si;
    interruttoreDettagli.checked = si;
  }
  interruttoreDettagli.addEventListener('change', () => {
    accendiDettagli(interruttoreDettagli.checked);
    segnaInterruttore(dettagli ? 'T' : 't');
    restituisci();
  });
  accendiDettagli(interruttoreDettagli.checked);
  interruttoreStampa.addEventListener('change', () => {
    accendiStampa(interruttoreStampa.checked, true);
    segnaInterruttore(stampa ? 'D' : 'd');
    if (sospesa !== null) avanti.focus({ preventScroll: true });
    else if (pagina) pagina.aFuoco();
  });

  function lacuna() {
    esitoNascosto = null;
    ultimo = null;
    storia = [];
    mostrata = -1;
    liberati = [];
    altriLiberati = 0;
  }

  // A new run.
  function inizia() {
    consegna = null;
    sospesa = null;
    modo = 'dentro';
    storia = [];
    mostrata = -1;
    segnaPassato();
    contate = 0;
    ultimo = null;
    liberati = [];
    altriLiberati = 0;
    menuVisto = 0;
    chiesta = null;
    corsaFinita = false;
    esitoNascosto = null;
    daRifare = '';
    guardaIndietro = 0;
    nuovoPercorso();
    clearTimeout(automatica);
    document.body.dataset.fermate = '0';
    delete document.body.dataset.fermata;
    delete document.body.dataset.mostrata;
    quadroLezione.pulisci(attiva ? frasi.parte : frasi.spenta);
    domandeLezione.nuovaCorsa();
    comandi();
  }

  function finita() {
    passato.hidden = true;
    sospesa = null;
    consegna = null;
    chiesta = null;
    corsaFinita = true;
    clearTimeout(automatica);
    delete sezione.dataset.fermo;
    delete document.body.dataset.fermata;
    delete document.body.dataset.mostrata;
    quadroLezione.spento(frasi.fine);
    domandeLezione.finita();
    comandi();
  }

  accendi(attiva, false);
  domandeLezione.collega({ accendiLezione: () => { if (!attiva) accendi(true, true); }, comandi,
    pianifica: pianificaAutomatica, avanti: () => avanti.focus({ preventScroll: true }), mostra: mostraRegistro, aFuoco: restituisci });
  domandeLezione.usa({
    memoria,
    scarti: () => {
      const i = vistaMemoria.indirizzi();
      return i ? { valore: i.valore, prossimo: i.prossimo } : null;
    },
  });

  // The keys go where they drive: the lesson at a stop, else the terminal.
  function restituisci() {
    if (sospesa !== null) avanti.disabled ? domandeLezione.fuoco() : avanti.focus({ preventScroll: true });
    else if (pagina) pagina.aFuoco();
  }

  // Where the program is, from the records of its calls in progress, for a
  // run that ended of a sudden: the innermost call with a record, or the
  // leaf the lesson last stopped in, if it was deeper; in words, or null.
  function dove() {
    const b = memoria();
    if (b === null || consegna === null) return null;
    let qui = null;
    try {
      const p = leggi(consegna.cima) >>> 0;
      const passo = p ? leggi(p + consegna.cornice.passo) : -1;
      const { catena } = registroLezione.chiamate(b, consegna.cornice, datiLezione, passo, p);
      qui = catena[catena.length - 1] || null;
      const ultima = ultimo && ultimo.catena[ultimo.catena.length - 1];
      if (ultima && ultima.foglia && ultimo.catena.length > catena.length &&
          ultimo.catena[catena.length - 1]?.indirizzo === qui?.indirizzo) return inParole(ultima, 'subito dopo');
    } catch (e) {
      return null;
    }
    return qui && qui.riga ? inParole(qui, 'durante') : null;
  }
  function inParole(chiamata, quando) {
    const f = datiLezione.funzioni[chiamata.funzione];
    const testo = f.righe[chiamata.riga - f.da];
    return quando + ' la riga ' + chiamata.riga + ' di ' + chiamata.funzione + ' (src/' + f.file + ')' +
      (testo ? ', \u00ab' + testo.trim() + '\u00bb' : '');
  }

  return {
    dove,
    collega: (dallaPagina) => { pagina = dallaPagina; },
    // A click on no control: at a stop the keys stay with the lesson.
    prendiFuoco: () => {
      if (sospesa === null) return false;
      restituisci();
      return true;
    },
    consegna: (dati) => {
      consegna = dati;
      scriviSalto(null);
      scriviVersione();
      scriviInterruttore();
    },
    fermata: ferma,
    nascosta,
    attesa,
    inizia,
    finita,
    accendi,
    accendiStampa,
    attiva: () => attiva,
    stampa: () => stampa,
    dettagli: () => dettagli,
    accendiDettagli,
    aggiorna: scriviInterruttore,
    interrompi: () => riprendi(1),
    menu: () => (consegna ? leggi(consegna.menu) : 0),
    // Where a link made now opens: the command, the switches at its start
    // and the moves since; null when no moves can say it.
    // `indietro`, the earlier stop Indietro shows, within this command: one
    // of an earlier command is none the link can open (`prima`).
    percorso: () => {
      if (!attiva || !percorso) return null;
      const fa = sospesa !== null ? storia.length - 1 - mostrata : 0;
      const qui = Math.max(0, percorso.fermate - 1);
      return { comando: percorso.comando, stampa: percorso.stampa, dettagli: percorso.dettagli,
        mosse: percorso.mosse, indietro: Math.min(fa, qui), prima: fa > qui };
    },
    // A link's moves, made at its stops before the next one is shown, and
    // the earlier stop it shows then.
    rifai: (lettere, indietro) => {
      daRifare = lettere;
      guardaIndietro = indietro;
    },
    rifacendo: () => muove(daRifare),
    mosseLeggibili: (lettere) => [...lettere].every((l) => lettereNote.has(l)),
    // The link's keys are over: its switches turned since the last stop are
    // turned now; true when moves were left, which no stop will take.
    lasciaRifare: () => {
      rifaiInterruttori();
      const restava = daRifare !== '';
      daRifare = '';
      guardaIndietro = 0;
      return restava;
    },
    // Whether the program waits at a stop shown.
    ferma: () => sospesa !== null,
    scriviVersione,
  };
})();

export default vistaLezione;

'use strict';
// The page is the program's terminal: its bytes go to xterm.js, and every key,
// typed or tapped, joins one queue that the program reads in order.
(function () {
  // Rows kept above the screen: as many as xterm.js parses quickly when a
  // list fills them all at once.
  const scorrimento = 500;
  const terminale = new Terminal({
    cols: 80,
    rows: 25,
    convertEol: true,
    scrollback: scorrimento,
    fontSize: 15,
    fontFamily: 'monospace',
  });
  terminale.open(document.getElementById('terminale'));

  // Eighty columns in the page's width, as far as a readable font allows;
  // past that the terminal scrolls sideways.
  const cornice = document.getElementById('cornice');
  function adatta() {
    const schermo = terminale.element.querySelector('.xterm-screen');
    const posto = cornice.clientWidth - 8;
    let dimensione = 15;
    terminale.options.fontSize = dimensione;
    while (dimensione > 7 && schermo.offsetWidth > posto) {
      dimensione = Math.max(7, Math.floor(dimensione * posto / schermo.offsetWidth));
      terminale.options.fontSize = dimensione;
    }
  }
  adatta();
  window.addEventListener('resize', adatta);

  const fine = document.getElementById('fine');
  const fineTesto = document.getElementById('fine-testo');
  const ricomincia = document.getElementById('ricomincia');

  let coda = [];
  let testa = 0;
  let attesa = null;
  let inCorso = false;

  function daiTasti(testo) {
    if (!inCorso) return;
    for (const carattere of testo) {
      const codice = carattere.codePointAt(0);
      const byte = codice <= 0xff ? codice : 0x3f;
      // Ctrl+C, as a terminal's interrupt, drops what was typed ahead.
      if (byte === 0x03) {
        coda = [];
        testa = 0;
      }
      coda.push(byte);
    }
    if (attesa !== null && testa < coda.length) {
      const risolvi = attesa;
      attesa = null;
      clearTimeout(scadenza);
      scadenza = null;
      stato('lavora');
      risolvi(prendi());
    }
  }

  function prendi() {
    const byte = coda[testa++];
    if (testa === coda.length) {
      coda = [];
      testa = 0;
    }
    return byte;
  }

  // The page's state, for whoever drives it from outside: 'attende' while
  // the program waits for a key that has not come yet.
  function stato(nome) {
    document.body.dataset.stato = nome;
  }

  // With `attesaMs` not negative, -3 when no key comes in that time: the
  // rest of a key's sequence, which is never long in coming.
  let scadenza = null;
  function tasto(attesaMs) {
    mostra();
    vistaMemoria.attesa();
    if (testa < coda.length) return Promise.resolve(prendi());
    if (attesaMs >= 0) {
      return new Promise((risolvi) => {
        attesa = risolvi;
        scadenza = setTimeout(() => {
          if (attesa !== risolvi) return;
          scadenza = null;
          attesa = null;
          risolvi(-3);
        }, attesaMs);
      });
    }
    stato('attende');
    return new Promise((risolvi) => { attesa = risolvi; });
  }

  // What the program writes waits here until it waits for a key (the page
  // could not draw it sooner anyway), then goes to the terminal in one piece;
  // a long run of output between two keys goes in pieces of a few MiB, so
  // that what waits never grows with it.
  const massimoInSospeso = 8 << 20;
  let inSospeso = new Uint8Array(1 << 16);
  let byteInSospeso = 0;
  let riduttore = nuovoRiduttore(80, 25 + scorrimento);

  function scrivi(byte) {
    if (byteInSospeso + byte.length > massimoInSospeso) mostra();
    const servono = byteInSospeso + byte.length;
    if (servono > inSospeso.length) {
      const piuGrande = new Uint8Array(Math.max(servono, 2 * inSospeso.length));
      piuGrande.set(inSospeso.subarray(0, byteInSospeso));
      inSospeso = piuGrande;
    }
    inSospeso.set(byte, byteInSospeso);
    byteInSospeso = servono;
  }

  function mostra(poi) {
    const testo = riduttore.daMostrare(inSospeso.subarray(0, byteInSospeso));
    byteInSospeso = 0;
    terminale.write(testo, poi);
  }

  function finito(messaggio) {
    if (!inCorso) return;
    inCorso = false;
    attesa = null;
    vistaMemoria.finita();
    // Said once the terminal shows all the program wrote.
    mostra(() => {
      fineTesto.textContent = messaggio;
      fine.hidden = false;
      stato('finito');
      // Not at once: an Enter typed ahead must not start a new run unseen.
      ricomincia.disabled = true;
      setTimeout(() => {
        ricomincia.disabled = false;
        ricomincia.focus();
      }, 500);
    });
  }

  function allUscita(stato) {
    if (stato === 0) finito('Il programma \u00e8 terminato.');
    else if (stato === 130) finito('Il programma \u00e8 terminato: interrotto con Ctrl+C.');
    else finito('Il programma \u00e8 terminato con lo stato ' + stato + '.');
  }

  function avvia() {
    fine.hidden = true;
    terminale.reset();
    byteInSospeso = 0;
    riduttore = nuovoRiduttore(80, 25 + scorrimento);
    coda = [];
    testa = 0;
    attesa = null;
    inCorso = true;
    stato('lavora');
    vistaMemoria.ricomincia();
    terminale.focus();
    const errore = () => finito('Il programma si \u00e8 fermato per un errore.');
    Velmirto({ velmirtoScrivi: scrivi, velmirtoTasto: tasto, onAbort: errore,
      velmirtoMemoria: vistaMemoria.consegna })
      .then((programma) => programma.ccall('main', 'number', [], [], { async: true }))
      .then(allUscita, (motivo) => {
        // exit() comes as an ExitStatus, Ctrl+C's among them.
        if (motivo && motivo.name === 'ExitStatus') allUscita(motivo.status);
        else errore();
      });
  }

  // What Backspace and Enter send from a keyboard.
  const speciali = { cancella: '\x7f', invio: '\r' };

  terminale.onData(daiTasti);
  for (const bottone of document.querySelectorAll('#tastiera button')) {
    // The terminal keeps the focus, so a keypad never hides the keyboard's
    // place and a soft keyboard does not pop up.
    bottone.addEventListener('mousedown', (evento) => evento.preventDefault());
    bottone.addEventListener('click', () =>
      daiTasti(bottone.dataset.tasti || speciali[bottone.dataset.speciale]));
  }
  ricomincia.addEventListener('click', avvia);
  avvia();
})();

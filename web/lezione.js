'use strict';
// The lesson "Passo passo": the running program stops before each step of
// push and pop and at their calls, the page shows the line it is at, the
// panel the memory at that moment. The stops are the table's (passi.json,
// turned by the build into datiLezione); the program waits at each one as it
// waits for a key, so this is its real memory, not a model of it.
const vistaLezione = (function () {
  const interruttore = document.getElementById('lezione-attiva');
  const sezione = document.getElementById('lezione');
  const dove = document.getElementById('lezione-dove');
  const sorgente = document.getElementById('sorgente');
  const frase = document.getElementById('lezione-frase');
  const avanti = document.getElementById('passo-avanti');
  const indietro = document.getElementById('passo-indietro');
  const continua = document.getElementById('passo-continua');
  const velocita = document.getElementById('passo-velocita');
  const condividi = document.getElementById('condividi');
  const collegamento = document.getElementById('condividi-link');
  const chiaveAttiva = 'velmirto-lezione-attiva';

  // Earlier stops kept for Indietro: enough to go back through a few pushes
  // of a key 2 or pops of a key 4, never more.
  const ricordate = 200;
  const inAttesa = 'Il programma aspetta un tasto: il prossimo comando 1, 2, 3 o 4 si ferma a ogni passo.';

  let pagina = null;      // what the page lends: the terminal's focus, a new run
  let consegna = null;    // where the program keeps the switch; null between runs
  let attiva = false;
  let inContinua = false; // on to the end of this command: no stops till the next key wait
  let sospesa = null;     // resolves the stop the program waits at
  let storia = [];
  let mostrata = -1;
  let contate = 0;        // stops of this run, for whoever drives the page
  let automatica = null;  // the timer of the auto-play
  let pezzi = [];         // the keys of this run as they came, for the link
  let ora = 0;            // the start time the program seeded its generator with
  let riproduzione = null;
  let riavviando = false;

  function scriviInterruttore() {
    if (consegna === null) return;
    try {
      new Int32Array(consegna.memoria())[consegna.interruttore >> 2] = attiva && !inContinua ? 1 : 0;
    } catch (e) {
      consegna = null;
    }
  }

  function elemento(tipo, classe, testo) {
    const e = document.createElement(tipo);
    if (classe) e.className = classe;
    if (testo !== undefined) e.textContent = testo;
    return e;
  }

  // The function as its file has it, with its real line numbers.
  function mostraSorgente(fermata) {
    const f = datiLezione.funzioni[fermata.funzione];
    dove.textContent = fermata.funzione + ', in src/' + f.file;
    const righe = f.righe.map((testo, i) => {
      const riga = elemento('div', 'riga', testo);
      riga.setAttribute('role', 'listitem');
      riga.dataset.file = f.file;
      riga.dataset.riga = String(f.da + i);
      if (f.da + i === fermata.riga) riga.dataset.prossima = '';
      if (f.da + i === fermata.eseguita) riga.dataset.eseguita = '';
      return riga;
    });
    sorgente.replaceChildren(...righe);
    sorgente.querySelector('[data-prossima]')?.scrollIntoView({ block: 'nearest' });
  }

  function mostraVoce(voce) {
    mostraSorgente(voce.fermata);
    frase.textContent = voce.fermata.frase;
    vistaMemoria.mostraIstantanea(voce.pannello);
    document.body.dataset.fermata = voce.fermata.nome;
    document.body.dataset.mostrata = String(voce.numero);
    comandi();
  }

  // A focused button that goes disabled leaves the focus nowhere, and the
  // keys with it: stepping from the keyboard goes on from Avanti at the
  // next stop, and back to the terminal once the program waits for a key.
  let senzaFuoco = false;
  function comandi() {
    const bottoni = [indietro, avanti, continua];
    const aveva = bottoni.includes(document.activeElement);
    indietro.disabled = sospesa === null || mostrata <= 0;
    avanti.disabled = sospesa === null;
    continua.disabled = sospesa === null;
    if (aveva && document.activeElement.disabled) {
      if (!avanti.disabled) avanti.focus();
      else senzaFuoco = true;
    } else if (senzaFuoco && !avanti.disabled) {
      senzaFuoco = false;
      if (!bottoni.includes(document.activeElement) && perso()) avanti.focus();
    }
  }
  // Chromium leaves the focus on a disabled button for a while.
  const perso = () => document.activeElement === null || document.activeElement === document.body ||
    document.activeElement.disabled === true;
  function restituisciFuoco() {
    if (!senzaFuoco) return;
    senzaFuoco = false;
    if (perso() && pagina) pagina.aFuoco();
  }

  // Whether the program stops here at all, asked before the page draws
  // for the stop: a shared link on its way to the last command passes by at
  // once, without a frame's wait for each command it replays.
  function siFerma(passo) {
    if (!attiva || inContinua || !datiLezione.fermate[passo]) return false;
    if (riproduzione && riproduzione.salta > 0) {
      --riproduzione.salta;
      if (riproduzione.fase === 1) ++riproduzione.comandi;
      vaiAllaFine();
      return false;
    }
    return true;
  }

  function ferma(passo, locale) {
    const fermata = datiLezione.fermate[passo];
    // The switch may have gone off while the page drew.
    if (!attiva || inContinua || !fermata) return 0;
    ++contate;
    vistaMemoria.allaFermata({
      scarto: fermata.scarto,
      cambiato: fermata.cambiato,
      locale: fermata.locale && {
        nome: fermata.locale, indirizzo: locale >>> 0, avanzi: fermata.avanzi,
        segno: fermata.avanzi.length ? 'avanzi di memoria: ' + fermata.avanzi.join(' e ') +
          (fermata.avanzi.length > 1 ? ' non ancora scritti' : ' non ancora scritto') : '',
      },
    });
    storia.push({ fermata, numero: contate, pannello: vistaMemoria.istantanea() });
    if (storia.length > ricordate) storia.shift();
    mostrata = storia.length - 1;
    sezione.dataset.fermo = '';
    const promessa = new Promise((risolvi) => { sospesa = risolvi; });
    mostraVoce(storia[mostrata]);
    document.body.dataset.fermate = String(contate);
    pianificaAutomatica();
    return promessa;
  }

  function riprendi(esito) {
    if (sospesa === null) return;
    const risolvi = sospesa;
    sospesa = null;
    clearTimeout(automatica);
    delete sezione.dataset.fermo;
    comandi();
    risolvi(esito);
  }

  function passoAvanti() {
    if (sospesa === null) return;
    if (mostrata < storia.length - 1) {
      mostraVoce(storia[++mostrata]);
      pianificaAutomatica();
      return;
    }
    riprendi(0);
  }

  function passoIndietro() {
    if (sospesa === null || mostrata <= 0) return;
    clearTimeout(automatica);
    mostraVoce(storia[--mostrata]);
  }

  function vaiAllaFine() {
    inContinua = true;
    scriviInterruttore();
    riprendi(0);
  }

  function pianificaAutomatica() {
    clearTimeout(automatica);
    const ms = Number(velocita.value);
    if (ms > 0 && sospesa !== null) automatica = setTimeout(passoAvanti, ms);
  }

  // A click gives the keys back to the terminal, where the next ones go.
  // A disabled one, as all three are while the program waits for a key,
  // gets no mousedown to cancel, yet still takes the focus away: it goes
  // back where the keys are.
  function bottone(b, fai) {
    b.addEventListener('mousedown', (evento) => evento.preventDefault());
    const riprendi = () => { if (b.disabled && perso() && pagina) pagina.aFuoco(); };
    // By the pointer's release the focus has gone: keys typed right after
    // the click find the terminal.
    b.addEventListener('pointerup', riprendi);
    b.addEventListener('pointerdown', () => setTimeout(riprendi));
    b.addEventListener('click', (evento) => {
      fai();
      if (evento.detail > 0 && pagina) pagina.aFuoco();
    });
  }
  bottone(avanti, passoAvanti);
  bottone(indietro, passoIndietro);
  bottone(continua, vaiAllaFine);
  // A speed chosen with the pointer gives the keys back to the terminal, as
  // the buttons do; one chosen with the arrows keeps them on the list, so
  // that the next arrow goes on choosing.
  let colPuntatore = false;
  velocita.addEventListener('pointerdown', () => { colPuntatore = true; });
  velocita.addEventListener('keydown', () => { colPuntatore = false; });
  velocita.addEventListener('change', () => {
    pianificaAutomatica();
    if (colPuntatore && pagina) pagina.aFuoco();
  });
  sezione.addEventListener('keydown', (evento) => {
    // Ctrl+C interrupts here too, unless it copies what is selected.
    if (evento.ctrlKey && !evento.altKey && !evento.metaKey && evento.key.toLowerCase() === 'c' &&
        window.getSelection().isCollapsed && pagina) {
      pagina.tasti('\x03');
      evento.preventDefault();
      return;
    }
    if (evento.target === velocita || evento.altKey || evento.ctrlKey || evento.metaKey) return;
    if (['ArrowRight', 'ArrowDown', ' '].includes(evento.key)) passoAvanti();
    else if (['ArrowLeft', 'ArrowUp'].includes(evento.key)) passoIndietro();
    else return;
    evento.preventDefault();
  });

  function inizioAttesa() {
    restituisciFuoco();
    sorgente.querySelectorAll('[data-prossima], [data-eseguita]').forEach((r) => {
      delete r.dataset.prossima;
      delete r.dataset.eseguita;
    });
    if (attiva && frase.textContent !== inAttesa) frase.textContent = inAttesa;
    delete document.body.dataset.fermata;
    delete document.body.dataset.mostrata;
  }

  // Each key wait ends a Continua, and may end a shared run's first pass.
  function attesa(vuota) {
    if (inContinua) {
      inContinua = false;
      scriviInterruttore();
    }
    inizioAttesa();
    if (riproduzione && vuota && riproduzione.prossimo >= riproduzione.pezzi.length) fineRiproduzione();
  }

  // The switch, remembered by the page.
  function accendi(si, ricorda) {
    attiva = si;
    interruttore.checked = si;
    sezione.hidden = !si;
    document.body.classList.toggle('con-lezione', si);
    if (ricorda) {
      try {
        localStorage.setItem(chiaveAttiva, si ? '1' : '0');
      } catch (e) {
        // A page opened from the disk may have no storage: the switch still works.
      }
    }
    scriviInterruttore();
    if (!si) riprendi(0);
    else if (sospesa === null) frase.textContent = inAttesa;
    window.dispatchEvent(new Event('resize'));
  }
  try {
    attiva = localStorage.getItem(chiaveAttiva) === '1';
  } catch (e) {
    attiva = false;
  }
  // Like the page's other switches, it gives the keys back to the terminal.
  interruttore.addEventListener('change', () => {
    accendi(interruttore.checked, true);
    if (pagina) pagina.aFuoco();
  });

  // The link: the keys as they came, piece by piece, and the start time.
  function codifica(testo) {
    const byte = new TextEncoder().encode(testo);
    let binario = '';
    for (const b of byte) binario += String.fromCharCode(b);
    return btoa(binario).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function decodifica(testo) {
    const binario = atob(testo.replace(/-/g, '+').replace(/_/g, '/'));
    return new TextDecoder().decode(Uint8Array.from(binario, (c) => c.charCodeAt(0)));
  }

  function link() {
    const parametri = new URLSearchParams({ ora: String(ora), tasti: codifica(JSON.stringify(pezzi)),
      passo: attiva ? '1' : '0' });
    return location.href.split('#')[0] + '#' + parametri.toString();
  }
  condividi.addEventListener('click', () => {
    collegamento.value = link();
    collegamento.hidden = false;
    collegamento.focus();
    collegamento.select();
    try {
      navigator.clipboard?.writeText(collegamento.value).catch(() => {});
    } catch (e) {
      // Selected for a copy by hand.
    }
  });

  function daLink() {
    if (!location.hash) return null;
    try {
      const parametri = new URLSearchParams(location.hash.slice(1));
      if (!parametri.has('tasti')) return null;
      const lista = JSON.parse(decodifica(parametri.get('tasti')));
      const secondi = Number(parametri.get('ora'));
      if (!Array.isArray(lista) || !lista.every((p) => typeof p === 'string') || !Number.isInteger(secondi))
        return null;
      return { pezzi: lista, ora: secondi, passo: parametri.get('passo') === '1' };
    } catch (e) {
      return null;
    }
  }

  // A shared run replays its keys as the program asks for them. With the
  // lesson on it runs twice: first to count the commands that stop, then to
  // stop at the first step of the last of them.
  function fineRiproduzione() {
    const r = riproduzione;
    if (r.fase === 1 && r.passo && r.comandi > 0) {
      riproduzione = { ...r, fase: 2, prossimo: 0, salta: r.comandi - 1 };
      riavviando = true;
      setTimeout(() => pagina.riavvia());
    } else {
      riproduzione = null;
    }
  }

  // An empty piece, which no keyboard sends, would leave the program
  // waiting with the rest of the link unread.
  function pezzoRiprodotto() {
    while (riproduzione && riproduzione.prossimo < riproduzione.pezzi.length) {
      const pezzo = riproduzione.pezzi[riproduzione.prossimo++];
      if (pezzo !== '') return pezzo;
    }
    return null;
  }

  // A new run: its start time, from a link or from the clock.
  function inizia() {
    if (!riavviando) {
      riproduzione = pagina.primaVolta ? daLink() : null;
      if (riproduzione) {
        riproduzione = { ...riproduzione, fase: 1, prossimo: 0, comandi: 0, salta: Infinity };
        accendi(riproduzione.passo, false);
      }
    }
    riavviando = false;
    ora = riproduzione ? riproduzione.ora : Math.floor(Date.now() / 1000);
    consegna = null;
    sospesa = null;
    inContinua = false;
    storia = [];
    mostrata = -1;
    contate = 0;
    pezzi = [];
    collegamento.hidden = true;
    clearTimeout(automatica);
    document.body.dataset.fermate = '0';
    inizioAttesa();
    sorgente.replaceChildren();
    dove.textContent = '';
    comandi();
    return ora;
  }

  function finita() {
    sospesa = null;
    consegna = null;
    clearTimeout(automatica);
    delete sezione.dataset.fermo;
    inizioAttesa();
    if (riproduzione) fineRiproduzione();
    comandi();
  }

  accendi(attiva, false);

  return {
    collega: (dallaPagina) => { pagina = dallaPagina; },
    consegna: (dati) => {
      consegna = dati;
      scriviInterruttore();
    },
    siFerma,
    fermata: ferma,
    attesa,
    inizia,
    finita,
    pezzoRiprodotto,
    registra: (testo) => pezzi.push(testo),
    interrompi: () => riprendi(1),
  };
})();

// Condividi: a link that holds the keys of this run as they came, piece by
// piece, and the start time the program seeded its generator with. Opened,
// the page replays them as the program asks for keys, without drawing
// until the replay is done or reaches the command the link stops at; keys
// typed meanwhile wait for the end.
import domandeLezione from './domande.js';
import vistaLezione from './lezione.js';
import sceltaVersione from './versioni.js';

const condivisione = (function () {
  const bottone = document.getElementById('condividi');
  const collegamento = document.getElementById('condividi-link');
  const esito = document.getElementById('condividi-esito');
  const codice = document.getElementById('condividi-codice');
  const errore = document.getElementById('condividi-errore');
  const apri = document.getElementById('apri-sessione');
  const campoApri = document.getElementById('apri-codice');
  const lavoro = document.getElementById('lavoro');
  const annuncio = document.getElementById('fine-testo');
  // The start time is the program's time_t, read as an int.
  const oraMassima = 2147483647;

  let pagina = null;
  let pezzi = [];          // the keys of this run as they came
  let ora = 0;
  let comando = 0;         // the menu's wait at which the last command began
  let versioni = [];       // [command, version] each time the code run changed, from the first command
  let riproduzione = null; // { pezzi, prossimo, fino, raggiunto }
  let trattenuti = [];     // typed during a replay
  let ultimoDetto = 0;

  function codifica(testo) {
    const byte = new TextEncoder().encode(testo);
    let binario = '';
    for (const b of byte) binario += String.fromCharCode(b);
    return btoa(binario).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function decodifica(testo) {
    if (!/^[A-Za-z0-9_-]*$/.test(testo) || testo.length % 4 === 1) throw new Error('base64');
    const binario = atob(testo.replace(/-/g, '+').replace(/_/g, '/'));
    return new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(binario, (c) => c.charCodeAt(0)));
  }

  // The session's code: what follows the # of its link, the same on every
  // copy of the page.
  // With the lesson on it holds the way to the stop shown, or to the wait:
  // the command, the switches at its start and the moves made since.
  function codiceSessione() {
    const via = vistaLezione.percorso();
    const si = (vero) => (vero ? '1' : '0');
    return new URLSearchParams({ ora: String(ora), tasti: codifica(JSON.stringify(pezzi)),
      passo: si(vistaLezione.attiva()), domande: si(domandeLezione.attive()),
      disegno: si(via ? via.stampa : vistaLezione.stampa()), dettagli: si(via ? via.dettagli : vistaLezione.dettagli()),
      comando: String(via ? via.comando : comando),
      ...(via && { mosse: via.mosse }),
      ...(via && via.indietro > 0 && { indietro: String(via.indietro) }),
      ...codiciScelti() }).toString();
  }
  // The code each command ran: `versione` from the first, `versioni` where
  // it changed after ("3:pop-senza-delete,5:giusta"); the choice made since
  // the last command holds from the next one.
  function codiciScelti() {
    const scelte = [...versioni];
    const ora = sceltaVersione.valore();
    if (!scelte.length || scelte[scelte.length - 1][1] !== ora) scelte.push([comando + 1, ora]);
    const primo = scelte[0][1];
    return { ...(primo !== 'giusta' && { versione: primo }),
      ...(scelte.length > 1 && { versioni: scelte.slice(1).map(([n, v]) => n + ':' + v).join(',') }) };
  }

  // A page opened from the disk has a link that names that disk's file.
  const dalDisco = () => location.protocol === 'file:';

  function mostraCondivisione(mostra) {
    for (const e of [collegamento, esito]) e.hidden = !mostra;
    codice.hidden = !mostra || !dalDisco();
  }

  bottone.addEventListener('click', async () => {
    const via = vistaLezione.percorso();
    const testo = codiceSessione();
    collegamento.value = location.href.split('#')[0] + '#' + testo;
    codice.value = testo;
    mostraCondivisione(true);
    esito.textContent = '';
    collegamento.focus();
    collegamento.select();
    let copiato = false;
    try {
      await navigator.clipboard.writeText(collegamento.value);
      copiato = true;
    } catch (e) {
      // Selected below, for a copy by hand.
    }
    esito.textContent = (copiato ? 'Link copiato.' : 'Link pronto: copialo con Ctrl+C.') +
      (via && via.prima ? ' Il link si apre al primo passo di questo comando: i passi dei comandi di prima ' +
        'non si riaprono.' : '') +
      (dalDisco() ? ' Questo link apre la pagina solo da questo computer. Per un altro computer ' +
        'manda il codice della sessione: si apre in \u00abApri una sessione\u00bb di ogni copia della pagina.' : '');
  });

  const intero = (testo, massimo) => /^\d{1,10}$/.test(testo) && Number(testo) <= massimo;

  // A session's code, read whole or refused with the reason.
  function leggiCodice(hash) {
    if (hash === '') return null;
    const parametri = new URLSearchParams(hash);
    const perche = (testo) => ({ errore: testo });
    if (!parametri.has('tasti')) return perche('non contiene i tasti della sessione.');
    let lista;
    try {
      lista = JSON.parse(decodifica(parametri.get('tasti')));
    } catch (e) {
      return perche('i suoi tasti sono incompleti o rovinati (forse il link \u00e8 stato tagliato).');
    }
    if (!Array.isArray(lista) || !lista.every((p) => typeof p === 'string'))
      return perche('i suoi tasti sono incompleti o rovinati.');
    const testoOra = parametri.get('ora');
    if (testoOra === null || !intero(testoOra, oraMassima))
      return perche('l\u2019ora di partenza (ora=' + (testoOra ?? '') + ') non \u00e8 un\u2019ora valida.');
    for (const nome of ['passo', 'domande', 'disegno', 'dettagli']) {
      const v = parametri.get(nome);
      if (v !== null && v !== '0' && v !== '1') return perche(nome + '=' + v + ' non \u00e8 n\u00e9 0 n\u00e9 1.');
    }
    const versione = parametri.get('versione');
    if (versione !== null && !sceltaVersione.valori().includes(versione))
      return perche('versione=' + versione + ' non \u00e8 una versione del codice di questa pagina.');
    const cambi = parametri.get('versioni');
    const daComando = new Map();
    for (const voce of cambi === null ? [] : cambi.split(',')) {
      const [n, v] = voce.split(':');
      if (!intero(n || '', oraMassima) || !sceltaVersione.valori().includes(v))
        return perche('versioni=' + cambi + ' non dice quale codice ha eseguito ogni comando.');
      daComando.set(Number(n), v);
    }
    const c = parametri.get('comando');
    if (c !== null && !intero(c, oraMassima)) return perche('comando=' + c + ' non \u00e8 un numero di comando.');
    const mosse = parametri.get('mosse');
    if (mosse !== null && (mosse.length > 1000000 || !vistaLezione.mosseLeggibili(mosse)))
      return perche('mosse=' + (mosse.length > 20 ? mosse.slice(0, 20) + '\u2026' : mosse) +
        ' non \u00e8 un elenco di passi della lezione.');
    const indietro = parametri.get('indietro');
    if (indietro !== null && (mosse === null || !intero(indietro, 1000)))
      return perche('indietro=' + indietro + ' non \u00e8 un numero di passi fatti.');
    // Made before its moves were carried, a link stops from its command's
    // first line, which is never one of main's first.
    const fino = c === null ? 0 : Number(c);
    return { pezzi: lista, ora: Number(testoOra), passo: parametri.get('passo') === '1',
      domande: parametri.get('domande') === '1', disegno: parametri.get('disegno'),
      dettagli: parametri.get('dettagli'), mosse, indietro: indietro === null ? 0 : Number(indietro),
      fino: mosse === null ? Math.max(fino, 1) : fino, versione: versione || 'giusta', daComando };
  }

  // A code or a whole link, from any copy of the page: this page opens it
  // as it opens its own links.
  apri.addEventListener('submit', (evento) => {
    evento.preventDefault();
    const testo = campoApri.value.trim();
    const letto = leggiCodice(testo.slice(testo.indexOf('#') + 1));
    if (!letto || letto.errore) {
      mostraErrore(letto ? 'Questa sessione non si pu\u00f2 aprire: ' + letto.errore
        : 'Scrivi il codice di una sessione, o incolla il suo link.');
      return;
    }
    location.hash = testo.slice(testo.indexOf('#') + 1);
    location.reload();
  });

  // A link, edited or cut, whose keys or moves do not lead where it says:
  // the page says so rather than stop somewhere else unremarked.
  function fuoriStrada() {
    mostraErrore('Questo link non arriva al passo in cui \u00e8 stato fatto, forse perch\u00e9 \u00e8 stato ' +
      'modificato: la sessione continua da dove \u00e8 arrivata.');
  }

  function mostraErrore(testo) {
    errore.textContent = testo || '';
    errore.hidden = !testo;
  }

  // A new run: its start time, from a link the first time, or from the clock.
  function inizia(primaVolta) {
    riproduzione = null;
    if (primaVolta) {
      const letto = leggiCodice(location.hash.slice(1));
      mostraErrore(letto && letto.errore &&
        'Questo link non si pu\u00f2 riprodurre: ' + letto.errore + ' Il programma parte da capo.');
      if (letto && !letto.errore) {
        // Without the lesson nothing is drawn till the end; with it, till the
        // menu's wait where the link's last command began.
        riproduzione = { pezzi: letto.pezzi, prossimo: 0, fino: letto.passo ? letto.fino : Infinity,
          raggiunto: false, mosse: letto.mosse, indietro: letto.indietro, daComando: letto.daComando };
        vistaLezione.accendi(letto.passo, false);
        if (letto.domande) domandeLezione.accendi(true, false);
        // The code of the link's first command; where a later one ran other
        // code, the replay chooses it as that command begins.
        sceltaVersione.scegli(letto.versione);
        // Links made before it was carried leave the learner's choice.
        if (letto.disegno !== null) vistaLezione.accendiStampa(letto.disegno === '1', false);
        if (letto.dettagli !== null) vistaLezione.accendiDettagli(letto.dettagli === '1');
        ora = letto.ora;
        if (letto.passo && letto.fino === 0) raggiungi();
      }
    } else {
      mostraErrore('');
    }
    if (!riproduzione) ora = Math.floor(Date.now() / 1000);
    pezzi = [];
    comando = 0;
    versioni = [];
    trattenuti = [];
    mostraCondivisione(false);
    return ora;
  }

  const inCorso = () => riproduzione !== null && riproduzione.prossimo < riproduzione.pezzi.length;
  // Replaying, and not yet where the learner watches: nothing is drawn.
  const silenziosa = () => inCorso() && !riproduzione.raggiunto;

  function dilloOgni(ms) {
    const adesso = performance.now();
    if (adesso - ultimoDetto < ms) return;
    ultimoDetto = adesso;
    lavoro.textContent = 'Riproduzione del link: ' + riproduzione.prossimo + ' di ' +
      riproduzione.pezzi.length + ' pezzi di tasti. I tasti premuti ora aspettano la fine.';
  }

  // Where the link's command begins: the lesson stops from here, and makes
  // the link's moves before it shows a stop.
  function raggiungi() {
    riproduzione.raggiunto = true;
    if (riproduzione.mosse !== null) vistaLezione.rifai(riproduzione.mosse, riproduzione.indietro);
    vistaLezione.aggiorna();
  }

  // At each key wait with nothing typed: the link's next piece, or null.
  // At the menu's wait where the link's last command began, the lesson
  // starts to stop.
  function pezzo(alMenu) {
    if (!riproduzione) return null;
    // The code this command ran when the link was made.
    const codice = alMenu && riproduzione.daComando.get(vistaLezione.menu());
    if (codice) {
      sceltaVersione.scegli(codice);
      vistaLezione.scriviVersione();
    }
    if (!riproduzione.raggiunto && alMenu && vistaLezione.menu() >= riproduzione.fino) raggiungi();
    while (riproduzione.prossimo < riproduzione.pezzi.length) {
      const p = riproduzione.pezzi[riproduzione.prossimo++];
      // An empty piece, which no keyboard sends, would leave the program
      // waiting with the rest of the link unread.
      if (p !== '') {
        if (silenziosa()) dilloOgni(100);
        return p;
      }
    }
    return null;
  }

  // The replay is over: what it left on the screen is drawn, the keys
  // typed meanwhile go in.
  function fine() {
    if (!riproduzione || inCorso()) return false;
    const eraSilenziosa = !riproduzione.raggiunto;
    if (eraSilenziosa && riproduzione.fino !== Infinity) fuoriStrada();
    // Moves left for stops the link's keys no longer lead to.
    if (!eraSilenziosa && vistaLezione.lasciaRifare()) fuoriStrada();
    // A choice of code made after the link's last command began, for the next.
    const dopo = riproduzione.daComando.get(comando + 1);
    if (dopo) sceltaVersione.scegli(dopo);
    riproduzione = null;
    lavoro.textContent = '';
    vistaLezione.aggiorna();
    const tasti = trattenuti;
    trattenuti = [];
    for (const t of tasti) pagina.tasti(t);
    if (eraSilenziosa) annuncio.textContent = '';
    return eraSilenziosa;
  }

  return {
    collega: (dallaPagina) => { pagina = dallaPagina; },
    fuoriStrada,
    // At the stop a link leads to, its next piece when it is the Ctrl+C that
    // ended the run there; else null.
    interruzione: () => {
      if (!riproduzione || !riproduzione.raggiunto || !inCorso()) return null;
      if (riproduzione.pezzi[riproduzione.prossimo] !== '\x03') return null;
      return riproduzione.pezzi[riproduzione.prossimo++];
    },
    inizia,
    pezzo,
    fine,
    silenziosa,
    inCorso,
    senzaFermate: silenziosa,
    // The run ended before the link's last keys: they go with it.
    finita: () => {
      if (riproduzione) riproduzione.prossimo = riproduzione.pezzi.length;
      fine();
    },
    trattieni: (testo) => trattenuti.push(testo),
    // The session moves on: a link shown would no longer be this one.
    registra: (testo) => {
      pezzi.push(testo);
      mostraCondivisione(false);
    },
    // A command begins, with the code the page chose for it.
    comando: (n) => {
      comando = n;
      const v = sceltaVersione.valore();
      if (!versioni.length || versioni[versioni.length - 1][1] !== v) versioni.push([n, v]);
    },
  };
})();

export default condivisione;

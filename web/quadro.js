// What the lesson shows of a stop, from its record: the stopped function as
// its file has it, with the line about to run lit and the one just run
// marked, the calls in progress, the turn of a loop, the sentence, and for
// a screen reader all of it in one announcement.
import datiLezione from './lezione-dati.js';
import registroLezione from './registro.js';

const quadroLezione = (function () {
  const dove = document.getElementById('lezione-dove');
  const chiamate = document.getElementById('lezione-chiamate');
  const sorgente = document.getElementById('sorgente');
  const frase = document.getElementById('lezione-frase');
  const annuncio = document.getElementById('lezione-annuncio');

  function elemento(tipo, classe, testo) {
    const e = document.createElement(tipo);
    if (classe) e.className = classe;
    if (testo !== undefined) e.textContent = testo;
    return e;
  }

  let funzioneMostrata = null;

  const giusto = document.getElementById('sorgente-giusto');
  const versioneCodice = document.getElementById('versione-codice');
  const versioneAvviso = document.getElementById('versione-avviso');
  const mostraGiusto = document.getElementById('codice-giusto');
  mostraGiusto.addEventListener('click', () => {
    const si = mostraGiusto.getAttribute('aria-pressed') !== 'true';
    mostraGiusto.setAttribute('aria-pressed', String(si));
    mostraGiusto.textContent = si ? 'Nascondi il codice giusto' : 'Mostra il codice giusto accanto';
    giusto.hidden = !si || versioneCodice.hidden;
  });

  const commenti = document.getElementById('lezione-commenti');
  commenti.addEventListener('change', () => {
    sorgente.classList.toggle('con-commenti', commenti.checked);
    giusto.classList.toggle('con-commenti', commenti.checked);
    sorgente.querySelector('[data-prossima]')?.scrollIntoView({ block: 'nearest' });
  });

  // Where the comment of each line begins, as C++ reads it: its column, or
  // -1 where none does. A comment opened on a line above that goes on here
  // begins at 0.
  function inizioCommenti(righe) {
    let aperto = false;
    return righe.map((testo) => {
      let inizio = aperto ? 0 : -1;
      for (let i = 0; i < testo.length; ++i) {
        if (aperto) {
          if (testo.startsWith('*/', i)) {
            aperto = false;
            ++i;
          }
          continue;
        }
        const c = testo[i];
        if (c === '"' || c === "'") {
          for (++i; i < testo.length && testo[i] !== c; ++i) if (testo[i] === '\\') ++i;
        } else if (testo.startsWith('//', i)) {
          return inizio < 0 ? i : inizio;
        } else if (testo.startsWith('/*', i)) {
          if (inizio < 0) inizio = i;
          aperto = true;
          ++i;
        }
      }
      return inizio;
    });
  }

  // Words, each kept whole, and the blanks between them, where a line may
  // wrap.
  function parole(dove, testo) {
    for (const pezzo of testo.split(/( +)/)) {
      if (pezzo === '') continue;
      dove.append(pezzo.startsWith(' ') ? pezzo : elemento('span', 'parola', pezzo));
    }
  }

  // A line of code wraps only between words, never inside `->`, `::` or a
  // name, and what wraps goes on under its own line, a little further in.
  // Its indentation is kept in the text, and drawn as the row's margin. Its
  // comment, if any, is set apart: each line's sentence explains it already,
  // and the learner shows comments at will.
  function rigaDiCodice(testo, commento) {
    const riga = elemento('div', 'riga');
    const rientro = /^ */.exec(testo)[0];
    riga.style.setProperty('--rientro', rientro.length + 'ch');
    if (rientro) riga.append(elemento('span', 'rientro', rientro));
    if (commento < 0) {
      parole(riga, testo.slice(rientro.length));
      return riga;
    }
    const codice = testo.slice(rientro.length, Math.max(commento, rientro.length)).trimEnd();
    parole(riga, codice);
    const nota = elemento('span', 'commento');
    parole(nota, testo.slice(rientro.length + codice.length));
    riga.append(nota);
    if (codice === '') riga.dataset.commento = '';
    return riga;
  }

  function righeDi(f) {
    const commenti = inizioCommenti(f.righe);
    return f.righe.map((testo, i) => {
      const riga = rigaDiCodice(testo, commenti[i]);
      riga.setAttribute('role', 'listitem');
      riga.dataset.file = f.file;
      riga.dataset.riga = String(f.da + i);
      return riga;
    });
  }

  function mostraSorgente(fermata, eseguita) {
    const f = datiLezione.funzioni[fermata.funzione];
    if (funzioneMostrata !== fermata.funzione) {
      funzioneMostrata = fermata.funzione;
      sorgente.replaceChildren(...righeDi(f));
      // The program's engineering, not the lesson: its lines dimmed.
      const dettagli = datiLezione.fermate.filter((x) => x.funzione === fermata.funzione && x.dettaglio)
        .map((x) => x.dettaglio);
      for (const riga of sorgente.querySelectorAll('.riga')) {
        const n = Number(riga.dataset.riga);
        if (dettagli.some(([da, a]) => n >= da && n <= a)) riga.dataset.dettaglio = '';
      }
      // A version with a mistake: its changed lines, and the program's own
      // function one click away.
      const v = f.versione;
      versioneCodice.hidden = !v;
      giusto.hidden = !v || mostraGiusto.getAttribute('aria-pressed') !== 'true';
      giusto.replaceChildren(...(v ? righeDi(datiLezione.funzioni[v.di]) : []));
      if (v) {
        for (const n of v.diverse) sorgente.querySelector(`[data-riga="${n}"]`)?.setAttribute('data-diverso', '');
        const scelta = (datiLezione.versioni || []).find((x) => x.valore === v.valore);
        versioneAvviso.textContent = 'Questo \u00e8 ' + fermata.funzione + ', la versione \u00ab' +
          (scelta ? scelta.etichetta : v.valore) + '\u00bb di ' + v.di + ': le righe segnate in rosso sono diverse dal codice giusto.';
      }
    }
    for (const r of sorgente.querySelectorAll('[data-prossima], [data-eseguita]')) {
      delete r.dataset.prossima;
      delete r.dataset.eseguita;
      r.removeAttribute('aria-current');
    }
    const riga = (n) => sorgente.querySelector(`[data-riga="${n}"]`);
    if (eseguita !== null) riga(eseguita)?.setAttribute('data-eseguita', '');
    const prossima = riga(fermata.riga);
    if (prossima) {
      prossima.dataset.prossima = '';
      prossima.setAttribute('aria-current', 'step');
      // In the code box (its rows are placed from its own top), then in the
      // window, as little as shows it.
      const alto = prossima.offsetTop;
      if (alto < sorgente.scrollTop || alto + prossima.offsetHeight > sorgente.scrollTop + sorgente.clientHeight)
        sorgente.scrollTop = Math.max(0, alto - sorgente.clientHeight / 3);
      const riquadro = prossima.getBoundingClientRect();
      if (riquadro.top < 0 || riquadro.bottom > window.innerHeight) prossima.scrollIntoView({ block: 'nearest' });
    }
  }

  // The loops of each function, the innermost first.
  const cicli = {};
  for (const f of datiLezione.fermate) {
    if (!f.giro) continue;
    (cicli[f.funzione] = cicli[f.funzione] || []).push(f);
    cicli[f.funzione].sort((x, y) => (x.giro.righe[1] - x.giro.righe[0]) - (y.giro.righe[1] - y.giro.righe[0]));
  }

  // The turn of the innermost loop in progress, from its variables.
  function giro(registro) {
    for (let k = registro.catena.length - 1; k >= 0; --k) {
      const c = registro.catena[k];
      const fermata = c.riga && (cicli[c.funzione] || []).find((f) => c.riga >= f.giro.righe[0] &&
        c.riga <= f.giro.righe[1]);
      if (!fermata) continue;
      const valore = (nome) => c.variabili.find((v) => v.nome === nome)?.valore;
      const contatoreGiro = valore(fermata.giro.variabile);
      const totale = valore(fermata.giro.di);
      if (typeof contatoreGiro !== 'number' || typeof totale !== 'number') return null;
      const f = datiLezione.funzioni[c.funzione];
      return { chiamata: c, funzione: f.id, posto: fermata.giro.posto, copia: f.variabili[fermata.giro.posto].copia,
        turno: contatoreGiro - fermata.giro.da + 1, totale, fino: totale + fermata.giro.da - 1 };
    }
    return null;
  }

  const numero = (n) => String(n);

  function mostraChiamate(registro) {
    const voci = registro.catena.map((c, k) => {
      const voce = elemento('li', '', c.funzione + (c.riga ? ', riga ' + c.riga : ''));
      voce.dataset.funzione = c.funzione;
      if (k === registro.catena.length - 1) voce.setAttribute('aria-current', 'step');
      return voce;
    });
    chiamate.replaceChildren(...voci);
  }

  // What changed, said in words: the variables, the words of nodes, the
  // nodes given back.
  function cambiamenti(registro) {
    const detti = [];
    const qui = registro.catena[registro.catena.length - 1];
    for (const v of registro.cambi.variabili) {
      const chiamata = registro.catena.find((c) => c.funzione === v.funzione) || qui;
      const valore = v.funzione === 'main' && registroLezione.valoreDi({ ...registro, catena: [] }, v.nome) ||
        chiamata?.variabili.find((x) => x.nome === v.nome);
      if (valore) detti.push(v.nome + ' ora vale ' + valore.testo);
    }
    for (const { indirizzo, campo } of registro.cambi.campi) {
      const nodo = registro.puntati.find((n) => n.indirizzo === indirizzo) ||
        registro.lista?.nodi?.find((n) => n.indirizzo === indirizzo);
      if (nodo) {
        detti.push('il campo ' + campo + ' del nodo ' + registroLezione.esadecimale(indirizzo) + ' ora vale ' +
          (campo === 'valore' ? nodo.valore : registroLezione.esadecimale(nodo.prossimo)));
      }
    }
    for (const n of registro.cambi.liberati)
      detti.push('il nodo ' + registroLezione.esadecimale(n.indirizzo) + ' \u00e8 tornato all\u2019heap');
    // A reference and its referent are one variable, seen from two calls.
    return [...new Set(detti)];
  }

  // Before a wait the learner is told what to type, or that the link being
  // replayed types what was typed when it was made.
  const istruzioni = {
    menu: ['Dopo Avanti il programma aspetta: premi un tasto nel terminale.',
      'Dopo Avanti il link preme il tasto che era stato premuto.'],
    numero: ['Dopo Avanti scrivi il numero nel terminale e premi Invio.',
      'Dopo Avanti il link scrive il numero che era stato scritto.'],
    pausa: ['Dopo Avanti premi un tasto nel terminale per continuare.',
      'Dopo Avanti il link preme il tasto che era stato premuto.'],
  };
  function istruzione(registro) {
    const due = istruzioni[registro.fermata.attesa];
    return due ? ' ' + due[registro.dalLink ? 1 : 0] : '';
  }

  // What a screen reader last heard of a stop: its number, and its sentence.
  let detto = null;

  // With a question open the sentence waits: it would give the answer away.
  // A screen reader hears the stop once, in this order: that it is an
  // earlier one (`altro.passato`), the outcome of the last answer
  // (`altro.esito`), the line, the sentence, what changed, and the question
  // (`altro.domanda`). Shown again, after an answer, only a sentence that
  // was held back is said.
  function mostra(registro, domandaAperta, altro = {}) {
    const { fermata } = registro;
    const f = datiLezione.funzioni[fermata.funzione];
    mostraSorgente(fermata, registro.eseguita);
    sorgente.dataset.fermata = String(registro.numero);
    const g = giro(registro);
    dove.textContent = fermata.funzione + (f.versione ? ', una versione con un errore di ' + f.versione.di +
      ' (src/' + f.file + ')' : ', in src/' + f.file) +
      (g && g.turno >= 1 && g.turno <= g.totale ? ' \u00b7 giro ' + numero(g.turno) + ' di ' + numero(g.totale) : '');
    mostraChiamate(registro);
    const testo = domandaAperta ? 'Prima di andare avanti, rispondi alla domanda qui sotto, o saltala.'
      : registroLezione.frase(registro, fermata.frase) + istruzione(registro);
    frase.textContent = testo;
    if (detto && detto.numero === registro.numero) {
      if (detto.frase !== testo) annuncio.textContent = testo;
      detto.frase = testo;
      return;
    }
    detto = { numero: registro.numero, frase: testo };
    const cambiati = cambiamenti(registro);
    annuncio.textContent = [altro.passato, altro.esito,
      'Riga ' + fermata.riga + ', \u00ab' + f.righe[fermata.riga - f.da].trim() + '\u00bb.', testo,
      cambiati.length ? 'Cambiato: ' + cambiati.join('; ') + '.' : '', altro.domanda]
      .filter(Boolean).join(' ');
  }

  // No line is about to run: the program runs, waits or has ended.
  function spento(testo) {
    detto = null;
    dove.textContent = '';
    chiamate.replaceChildren();
    for (const r of sorgente.querySelectorAll('[data-prossima], [data-eseguita]')) {
      delete r.dataset.prossima;
      delete r.dataset.eseguita;
      r.removeAttribute('aria-current');
    }
    delete sorgente.dataset.fermata;
    if (frase.textContent !== testo) frase.textContent = testo;
    if (annuncio.textContent !== testo) annuncio.textContent = testo;
  }

  function pulisci(testo) {
    funzioneMostrata = null;
    sorgente.replaceChildren();
    giusto.replaceChildren();
    versioneCodice.hidden = true;
    giusto.hidden = true;
    chiamate.replaceChildren();
    dove.textContent = '';
    spento(testo);
  }

  return { mostra, spento, pulisci, giro };
})();

export default quadroLezione;

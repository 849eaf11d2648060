// "Domande": before a step that writes a pointer, changes a count, gives a
// node back, prints a value or decides a branch, the lesson asks what will
// happen. The answer is checked against the program itself after the step:
// its memory as the next stop's record holds it, or what it wrote. Nothing
// in a table says what is right.
import vistaMemoria from './memoria.js';
import registroLezione from './registro.js';

const domandeLezione = (function () {
  const interruttore = document.getElementById('lezione-domande');
  const riquadro = document.getElementById('domanda');
  const testo = document.getElementById('domanda-testo');
  const scelte = document.getElementById('domanda-scelte');
  const modulo = document.getElementById('domanda-modulo');
  const numero = document.getElementById('domanda-numero');
  const salta = document.getElementById('domanda-salta');
  const esito = document.getElementById('domanda-esito');
  const data = document.getElementById('domanda-data');
  const punteggio = document.getElementById('punteggio');
  const pannello = document.getElementById('memoria');
  const chiave = 'velmirto-lezione-domande';

  let lezione = null;
  let attive = false;
  let corrente = null;   // the question of the live stop: { registro, domanda, risposta, esito }
  let giuste = 0;
  let date = 0;
  let scritto = '';      // what the program wrote since a question on it was answered

  const esadecimale = (p) => registroLezione.esadecimale(p);

  function elemento(tipo, classe, t) {
    const e = document.createElement(tipo);
    if (classe) e.className = classe;
    if (t !== undefined) e.textContent = t;
    return e;
  }

  function dillo() {
    punteggio.textContent = date ? giuste + (giuste === 1 ? ' giusta' : ' giuste') + ' su ' + date : '';
    punteggio.hidden = date === 0;
  }

  // Opens the question of this stop, if it has one and they are on.
  function chiedi(registro) {
    const domanda = registro.fermata.domanda;
    if (!attive || !domanda) return;
    corrente = { registro, domanda, risposta: null, esito: null };
    registro.domanda = corrente;
    scritto = '';
  }

  const aperta = () => corrente !== null && corrente.risposta === null;

  // What to answer with: the nodes of the stop's record, in the order the
  // panel draws them (the list, the nodes its pointers hold further down or
  // outside it, the lost ones), or NULL. The freed ones are no answer.
  function scelteDi(q, registro) {
    if (q.tipo === 'ramo') return [['si', 'S\u00ec'], ['no', 'No']];
    if (q.tipo !== 'puntatore' && q.tipo !== 'libera') return [];
    const l = registro.lista || {};
    const nodi = [...(l.nodi || []), ...(l.altri || []), ...(l.fondo ? [l.fondo] : []), ...registro.puntati,
      ...(registro.persi || []).slice(0, vistaMemoria.mostrati)];
    const viste = new Set();
    const lista = [];
    for (const nodo of nodi) {
      const p = esadecimale(nodo.indirizzo);
      if (viste.has(p)) continue;
      viste.add(p);
      lista.push([p, p + ' (valore ' + nodo.valore + ')']);
    }
    if (q.tipo === 'puntatore') lista.push(['NULL', 'NULL, nessun nodo']);
    return lista;
  }

  function rispondi(valore) {
    if (!aperta()) return;
    corrente.risposta = valore;
    corrente.registro.domanda = corrente;
    lezione.mostra(corrente.registro);
    lezione.avanti();
    lezione.pianifica();
  }

  function marcaScelte(q, vivo) {
    for (const e of pannello.querySelectorAll('[data-risposta]')) {
      delete e.dataset.risposta;
      e.removeAttribute('tabindex');
      e.removeAttribute('role');
    }
    if (!vivo || (q.tipo !== 'puntatore' && q.tipo !== 'libera')) return;
    for (const box of pannello.querySelectorAll('.memoria-nodo:not([data-liberato])')) {
      box.dataset.risposta = box.dataset.indirizzo;
      box.tabIndex = 0;
      box.setAttribute('role', 'button');
      box.setAttribute('aria-label', 'Rispondi: ' + box.dataset.indirizzo + ', valore ' + box.dataset.valore);
    }
  }

  // The outcome of the question asked before the step just run, and the
  // question of this stop with the answer given to it.
  function mostra(registro, vivo) {
    for (const e of pannello.querySelectorAll('[data-giusta]')) delete e.dataset.giusta;
    const q = registro.domanda;
    const prima = registro.esitoPrima && registro.esitoPrima.esito ? registro.esitoPrima : null;
    riquadro.hidden = !q && !prima;
    const apribile = Boolean(q) && vivo && q.risposta === null;
    if (prima) {
      esito.hidden = false;
      if (prima.esito.giusta === null) delete esito.dataset.giusta;
      else esito.dataset.giusta = prima.esito.giusta ? 'si' : 'no';
      esito.textContent = prima.esito.frase;
      // While a question on a node is open, no node is marked right: the
      // mark would be taken for a hint.
      if (!apribile || !['puntatore', 'libera'].includes(q.domanda.tipo)) marcaGiusta(prima);
    } else {
      esito.hidden = true;
    }
    testo.hidden = !q;
    testo.textContent = q ? q.domanda.testo : '';
    scelte.replaceChildren(...(apribile ? scelteDi(q.domanda, registro) : []).map(([valore, etichetta]) => {
      const b = elemento('button', 'domanda-scelta', etichetta);
      b.type = 'button';
      b.dataset.risposta = valore;
      b.addEventListener('click', () => rispondi(valore));
      return b;
    }));
    modulo.hidden = !apribile || !['numero', 'stampa', 'persi'].includes(q.domanda.tipo);
    salta.hidden = !apribile;
    marcaScelte(q ? q.domanda : { tipo: '' }, apribile);
    data.hidden = !q || q.risposta === null;
    if (q && q.risposta !== null) {
      data.textContent = q.risposta === 'salta' ? 'Domanda saltata.'
        : 'La tua risposta: ' + mostraRisposta(q.risposta) + '.' +
          (q.esito ? '' : ' Avanti esegue il passo e la controlla.');
    }
    if (apribile) {
      const primo = scelte.querySelector('button') || (!modulo.hidden ? numero : null);
      if (primo && !riquadro.contains(document.activeElement)) {
        if (primo === numero) numero.value = '';
        primo.focus();
      }
    }
  }

  const mostraRisposta = (r) => (r === 'si' ? 'S\u00ec' : r === 'no' ? 'No' : r);

  // What the lesson's one announcement says of the questions at this stop:
  // the outcome of the last answer with the score, and the question open.
  function daDire(registro, vivo) {
    const q = registro.domanda;
    const prima = registro.esitoPrima && registro.esitoPrima.esito ? registro.esitoPrima : null;
    return {
      esito: prima ? prima.esito.frase + (date ? ' Punteggio: ' + punteggio.textContent + '.' : '') : null,
      domanda: q && vivo && q.risposta === null ? 'Domanda: ' + q.domanda.testo : null,
    };
  }

  modulo.addEventListener('submit', (evento) => {
    evento.preventDefault();
    const t = numero.value.trim();
    if (!/^[+-]?\d+$/.test(t)) {
      numero.setCustomValidity('Scrivi un numero intero');
      numero.reportValidity();
      return;
    }
    numero.setCustomValidity('');
    rispondi(String(Number(t)));
  });
  numero.addEventListener('input', () => numero.setCustomValidity(''));
  salta.addEventListener('click', () => rispondi('salta'));
  // A box of the panel is an answer while a question is open.
  pannello.addEventListener('click', (evento) => {
    const box = evento.target.closest('.memoria-nodo[data-risposta]');
    if (box && aperta()) rispondi(box.dataset.risposta);
  });
  pannello.addEventListener('keydown', (evento) => {
    const box = evento.target.closest('.memoria-nodo[data-risposta]');
    if (!box || !aperta() || (evento.key !== 'Enter' && evento.key !== ' ')) return;
    evento.preventDefault();
    rispondi(box.dataset.risposta);
  });

  // The answer, read from the program after the step: `dopo` is the next
  // stop's record, or what a key wait reads.
  function giusta(q, dopo, senzaValori) {
    const d = q.domanda;
    const prima = q.registro;
    const qui = prima.catena[prima.catena.length - 1];
    const variabile = (reg, nome) => {
      const c = reg.catena[reg.catena.length - 1];
      if (!c || !qui || c.funzione !== qui.funzione || c.profondita !== qui.profondita) return null;
      return c.variabili.find((v) => v.nome === nome && v.visibile) || null;
    };
    const memoria = (p) => {
      const b = dopo.memoria;
      return b && p && p % 4 === 0 && p + 4 <= b.byteLength ? new DataView(b).getInt32(p, true) : null;
    };
    if (d.tipo === 'puntatore' || d.tipo === 'numero') {
      const [radice, campo] = d.chi.split('->');
      const v = qui.variabili.find((x) => x.nome === radice);
      let valore = null;
      if (campo) {
        if (!dopo.scarti) return null;
        valore = memoria(v.valore + (campo === 'prossimo' ? dopo.scarti.prossimo : dopo.scarti.valore));
      } else if (v.rif) {
        valore = memoria(v.indirizzo);
      } else {
        const w = variabile(dopo, radice);
        valore = w ? w.valore : null;
      }
      if (valore === null) return null;
      if (d.tipo === 'puntatore') {
        const p = valore >>> 0;
        return { valore: esadecimale(p), detto: d.chi + ' ora vale ' + esadecimale(p) +
          (p === 0 ? ': nessun nodo' : senzaValori ? '' : nodoDetto(dopo, p)) };
      }
      return { valore: String(valore), detto: d.chi + ' ora vale ' + valore };
    }
    if (d.tipo === 'stampa') {
      const m = /: (-?\d+)\s*$/m.exec(scritto);
      if (!m) return null;
      return { valore: String(Number(m[1])), detto: prima.fermata.funzione + ' ha scritto \u00ab' +
        scritto.trim() + '\u00bb' };
    }
    if (d.tipo === 'libera') {
      const cambi = registroLezione.confronta(prima, dopo);
      if (!cambi.liberati.length) return null;
      const n = cambi.liberati[0];
      return { valore: esadecimale(n.indirizzo), detto: 'delete ha reso all\u2019heap il nodo ' +
        esadecimale(n.indirizzo) + ' (valore ' + n.valore + ')' };
    }
    if (d.tipo === 'persi') {
      // The nodes nothing reaches after the step, as the panel counts them.
      if (!Array.isArray(dopo.persi)) return null;
      const n = dopo.persi.length;
      return { valore: String(n), detto: n === 1 ? '1 nodo \u00e8 perso' : n + ' nodi sono persi' };
    }
    if (d.tipo === 'ramo') {
      const c = dopo.catena[dopo.catena.length - 1];
      if (!c || !dopo.fermata) return null;
      const stessa = qui && c.funzione === qui.funzione && c.profondita === qui.profondita;
      const dentro = stessa && dopo.fermata.riga >= d.allora[0] && dopo.fermata.riga <= d.allora[1];
      return { valore: dentro ? 'si' : 'no', detto: dentro ? 'la condizione \u00e8 vera: il programma entra nell\u2019if'
        : 'la condizione \u00e8 falsa: il programma non entra nell\u2019if' };
    }
    return null;
  }

  function nodoDetto(dopo, p) {
    const n = (dopo.puntati || []).find((x) => x.indirizzo === p) ||
      (dopo.lista && [...dopo.lista.nodi, ...(dopo.lista.altri || [])] || []).find((x) => x.indirizzo === p);
    return n ? ', il nodo di valore ' + n.valore : '';
  }

  // After the step: was the answer given right? The outcome stays on
  // screen under the next question: it names no node's value when that
  // question asks what pop will write.
  function valuta(q, dopo, prossima) {
    if (!q || q.risposta === null || q.esito) return;
    const g = giusta(q, dopo, Boolean(prossima && prossima.tipo === 'stampa'));
    const perche = registroLezione.frase(q.registro, q.domanda.perche || '');
    if (q.risposta === 'salta') {
      q.esito = { giusta: null, giustaValore: g && g.valore,
        frase: (g ? 'Domanda saltata: ' + g.detto + '. ' : 'Domanda saltata. ') + perche };
      return;
    }
    if (!g) {
      q.esito = { giusta: null, frase: 'La risposta non si pu\u00f2 controllare qui. ' + perche };
      return;
    }
    const ok = g.valore === q.risposta;
    ++date;
    if (ok) ++giuste;
    q.esito = { giusta: ok, giustaValore: g.valore,
      frase: (ok ? 'Giusto: ' : 'Risposta sbagliata: ') + g.detto + '. ' + perche };
    dillo();
  }

  function dopo(primo, registro) {
    if (!corrente || corrente.registro !== primo) {
      corrente = null;
      return;
    }
    const q = corrente;
    corrente = null;
    valuta(q, { ...registro, memoria: memoriaOra(), scarti: scarti() },
      attive && registro.fermata ? registro.fermata.domanda : null);
    registro.esitoPrima = q;
  }

  let memoriaOra = () => null;
  // The node's offsets, as the program handed them over; null before.
  let scarti = () => null;

  // The mark of the right answer in the panel, once the step has run.
  function marcaGiusta(q) {
    if (!q || !q.esito || !q.esito.giustaValore) return;
    const v = q.esito.giustaValore;
    const d = q.domanda;
    if (d.tipo === 'puntatore' || d.tipo === 'libera') {
      const box = [...pannello.querySelectorAll('.memoria-nodo')].find((b) => b.dataset.indirizzo === v);
      if (box) box.dataset.giusta = '';
      else if (v === 'NULL') {
        const riga = pannello.querySelector(`[data-variabile="${d.chi}"]`);
        if (riga) riga.dataset.giusta = '';
      }
    } else if (d.tipo === 'numero') {
      const riga = pannello.querySelector(`[data-variabile="${d.chi}"]`) ||
        [...pannello.querySelectorAll('.memoria-variabile')].find((r) =>
          r.querySelector('.memoria-nome')?.textContent === d.chi);
      if (riga) riga.dataset.giusta = '';
    }
  }

  function accendi(si, salva) {
    attive = si;
    interruttore.checked = si;
    if (salva) {
      try {
        localStorage.setItem(chiave, si ? '1' : '0');
      } catch (e) {
        // No storage: the switch still works.
      }
    }
    if (!si) lascia();
  }
  // The question open at this stop goes, and the stop is shown without it.
  function lascia() {
    if (!corrente) return;
    const registro = corrente.registro;
    delete registro.domanda;
    corrente = null;
    riquadro.hidden = true;
    if (lezione) lezione.mostra(registro);
  }

  try {
    attive = localStorage.getItem(chiave) === '1';
  } catch (e) {
    attive = false;
  }
  interruttore.checked = attive;
  interruttore.addEventListener('change', () => {
    accendi(interruttore.checked, true);
    if (interruttore.checked && lezione) lezione.accendiLezione();
    // Like the page's other switches, it gives the keys back to the terminal.
    if (lezione) lezione.aFuoco();
  });

  return {
    collega: (l) => { lezione = l; },
    usa: (letture) => {
      memoriaOra = letture.memoria;
      scarti = letture.scarti;
    },
    chiedi,
    dopo,
    mostra,
    daDire,
    aperta,
    lascia,
    fuoco: () => {
      const primo = scelte.querySelector('button') || (!modulo.hidden ? numero : null);
      if (primo) primo.focus();
    },
    // 'aperta' while unanswered, 'data' while the answer waits for its step.
    blocca: () => (corrente === null ? null : corrente.risposta === null ? 'aperta' : 'data'),
    attive: () => attive,
    accendi,
    scritto: (t) => {
      if (corrente && corrente.risposta !== null && scritto.length < 4096) scritto += t;
    },
    vuole: () => Boolean(corrente && corrente.risposta !== null && corrente.domanda.tipo === 'stampa'),
    allaAttesa: (leggi) => {
      if (!corrente || corrente.risposta === null) return;
      const letto = leggi();
      const q = corrente;
      corrente = null;
      valuta(q, { catena: [], fermata: null, lista: letto && letto.stato, puntati: [], memoria: memoriaOra(),
        scarti: scarti() });
    },
    nuovaCorsa: () => {
      corrente = null;
      giuste = 0;
      date = 0;
      scritto = '';
      riquadro.hidden = true;
      dillo();
    },
    finita: () => {
      corrente = null;
      riquadro.hidden = true;
    },
  };
})();

export default domandeLezione;

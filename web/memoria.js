// The panel "Memoria": the list as it lies in the program's memory, read
// by lista.js while the program waits for a key or stands at a stop, and
// what the allocator's record (allocazioni.js) says came and went, drawn.
import allocazioniLezione from './allocazioni.js';
import nuovaLetturaLista from './lista.js';

const vistaMemoria = (function () {
  const radice = document.getElementById('memoria');
  const interruttore = document.getElementById('memoria-mostra');
  const chiaveNascosta = 'velmirto-memoria-nascosta';

  // The list's reader (lista.js): the walk, and what it learns from one
  // wait to the next. This file only draws what it reads.
  const lista = nuovaLetturaLista();
  const liberatiMostrati = 4;

  let consegna = null;   // what the program handed over; null between runs
  // A stop being drawn: its record (`vista`), and the nodes halfway through
  // push or pop that contatore does not count yet (`scarto`).
  let fermata = null;
  let generazione = 0;   // of the key waits, to tell a stale piece of walk
  let cambiamento = null; // the change shown, and for how many more waits
  let heap = null;       // the allocator's record: its layout, from the program
  let heapPrima = null;  // its counters at the last key wait
  const esadecimale = (p) => (p === 0 ? 'NULL' : '0x' + (p >>> 0).toString(16).padStart(8, '0'));
  // As C++ prints them: a dot between thousands reads as a decimal point.
  const numero = (n) => String(n);

  const maiuscola = (testo) => testo[0].toUpperCase() + testo.slice(1);
  const nodi = (n) => numero(n) + (n === 1 ? ' nodo' : ' nodi');

  // The allocator's changes since the counters `prima`; with no earlier
  // counters, none, and the counters of now to start from.
  // The program's memory as the allocator's record lies in it; null when it
  // cannot be had.
  function memoriaDelHeap() {
    if (heap === null) return null;
    try {
      const buffer = heap.memoria();
      return buffer instanceof ArrayBuffer ? buffer : null;
    } catch (e) {
      return null;
    }
  }

  function cambiHeap(prima) {
    const buffer = memoriaDelHeap();
    if (buffer === null) return null;
    if (!prima) return { ora: allocazioniLezione.conta(buffer, heap) };
    return allocazioniLezione.cambi(buffer, heap, prima);
  }

  // The nodes allocated that nothing reaches: not the list from testa, not a
  // pointer of a call in progress (`radici`), nor a node any of them leads
  // to, through a node already given back too, as the program would read
  // it. Known only while the allocator's record has lost no event, and for
  // a heap of nodes small enough to walk at every wait; null otherwise.
  let vivi = null;
  const viviMassimi = 1 << 14;
  function persi(radici) {
    const buffer = consegna === null ? null : memoriaDelHeap();
    if (buffer === null) return null;
    vivi = allocazioniLezione.vivi(buffer, heap, vivi);
    if (!vivi.completo || vivi.blocchi.size > viviMassimi) return null;
    const { blocchi, resi } = vivi;
    const raggiunti = new Set();
    for (const radice of radici) {
      const visti = new Set();
      for (let p = radice >>> 0; (blocchi.has(p) || (resi && resi.has(p))) && !visti.has(p);) {
        visti.add(p);
        if (blocchi.has(p)) raggiunti.add(p);
        p = lista.nodo(consegna, p)?.prossimo ?? 0;
      }
    }
    const fuori = [];
    for (const [p, spazio] of blocchi) {
      if (raggiunti.has(p)) continue;
      const nodo = lista.nodo(consegna, p);
      if (nodo) fuori.push({ ...nodo, spazio });
    }
    return fuori.sort((x, y) => y.indirizzo - x.indirizzo);
  }

  // Of these addresses, the blocks delete has given back and new not handed
  // out again, as far as the allocator's record says.
  function resiTra(indirizzi) {
    const resi = vivi && vivi.completo ? vivi.resi : null;
    return resi ? [...new Set(indirizzi)].filter((p) => resi.has(p >>> 0)) : [];
  }

  // A box drawn as a node, the list's or a pointer's, whose block delete has
  // given back: what points there is a dangling pointer.
  function segnaResi(heap, resi) {
    const esa = new Set(resi.map(esadecimale));
    for (const box of heap.querySelectorAll('.memoria-nodo:not([data-liberato])')) {
      if (!esa.has(box.dataset.indirizzo)) continue;
      box.dataset.reso = '';
      box.classList.add('memoria-reso');
      box.append(elemento('span', 'memoria-segno', 'gi\u00e0 reso con delete: qui non c\u2019\u00e8 pi\u00f9 un nodo'));
    }
  }

  // The lost nodes, each a box, and the bytes they still take.
  function disegnaPersi(heap, nodi) {
    if (!nodi || !nodi.length) return;
    const area = elemento('div', 'memoria-area memoria-persi');
    area.append(elemento('h3', '', 'Persi: nessuna variabile li raggiunge'));
    for (const nodo of nodi.slice(0, liberatiMostrati)) {
      const box = scatola(nodo, 'memoria-perso', 'perso');
      box.dataset.perso = '';
      area.append(box);
    }
    if (nodi.length > liberatiMostrati) {
      const oltre = nodi.length - liberatiMostrati;
      area.append(elemento('div', 'memoria-altri', oltre === 1 ? '\u2026 e un altro nodo perso \u2026'
        : '\u2026 e altri ' + numero(oltre) + ' nodi persi \u2026'));
    }
    const byte = nodi.reduce((somma, n) => somma + n.spazio, 0);
    const dim = consegna.dimensione;
    const frase = elemento('p', 'memoria-persi-byte');
    frase.dataset.byte = String(byte);
    frase.dataset.nodi = String(nodi.length);
    frase.textContent = (nodi.length === 1 ? '1 nodo perso' : numero(nodi.length) + ' nodi persi') +
      ': occupano ancora ' + numero(byte) + ' byte di memoria dinamica, ' + numero(nodi.length * dim) +
      ' per i nodi e ' + numero(byte - nodi.length * dim) + ' che l\u2019allocatore (la parte della libreria ' +
      'che d\u00e0 la memoria a new) tiene per s\u00e9. Il programma non ha pi\u00f9 il loro indirizzo ' +
      'per renderli con delete.';
    area.append(frase);
    heap.append(area);
  }

  // What changed since the last screen, as the allocator tells it: the nodes
  // a push added, the nodes a pop freed (as delete found them).
  function confronta(ora, c) {
    if (ora.nota || !c || !c.nuovi) return null;
    if (!c.nuovi.length && !c.altriNuovi && !c.liberati.length && !c.altriLiberati) return null;
    return { nuovi: new Set(c.nuovi), altriNuovi: c.altriNuovi, riusati: new Set(c.riusati),
      liberati: c.liberati, altriLiberati: c.altriLiberati };
  }

  function elemento(tipo, classe, testo) {
    const e = document.createElement(tipo);
    if (classe) e.className = classe;
    if (testo !== undefined) e.textContent = testo;
    return e;
  }

  function variabile(nome, indirizzo, valore, dove) {
    const riga = elemento('div', 'memoria-variabile');
    riga.append(elemento('span', 'memoria-nome', nome), elemento('span', 'memoria-ind', esadecimale(indirizzo)),
      elemento('span', 'memoria-val', valore));
    riga.title = nome + ' sta all\u2019indirizzo ' + esadecimale(indirizzo) + ', ' + dove;
    return riga;
  }

  function scatola(nodo, classe, segno, ultimo) {
    const box = elemento('div', 'memoria-nodo' + (classe ? ' ' + classe : ''));
    box.dataset.indirizzo = esadecimale(nodo.indirizzo);
    box.dataset.valore = String(nodo.valore);
    box.dataset.prossimo = esadecimale(nodo.prossimo);
    const valore = elemento('span', 'memoria-campo memoria-campo-valore');
    valore.append(elemento('small', '', 'valore'), elemento('b', '', String(nodo.valore)));
    const prossimo = elemento('span', 'memoria-campo memoria-ind memoria-campo-prossimo');
    // The NULL that ends the list is the last box's own.
    prossimo.append(elemento('small', '', 'prossimo'),
      elemento('b', ultimo ? 'memoria-null' : '', esadecimale(nodo.prossimo)));
    box.append(elemento('span', 'memoria-ind memoria-dove', esadecimale(nodo.indirizzo)), valore, prossimo);
    if (segno) box.append(elemento('span', 'memoria-segno', segno));
    return box;
  }

  const freccia = (testo = '\u2193') => elemento('div', 'memoria-freccia', testo);

  // The room the allocator gives each node, from two drawn nodes allocated
  // one after the other: the newer just above the older, closer than
  // any other pair and no further than a header and its padding allow.
  // Zero when no two drawn nodes show it.
  function passo(nodi) {
    const dim = consegna.dimensione;
    let d = 0;
    for (let i = 0; i + 1 < nodi.length; ++i) {
      const tra = nodi[i].indirizzo - nodi[i + 1].indirizzo;
      if (tra >= dim && tra <= dim + 16 && (d === 0 || tra < d)) d = tra;
    }
    return d;
  }

  // One sentence: the size the program reports beside the room each node
  // really takes, when the nodes say it.
  function didascalia(nodi) {
    const d = passo(nodi);
    const dim = consegna.dimensione;
    const frase = elemento('p', 'memoria-didascalia');
    frase.append(elemento('code', '', 'sizeof(nodo)'),
      ' vale ' + dim + ' byte, un int (valore) e un puntatore (prossimo)');
    if (d === dim) frase.append(', e due nodi allocati uno dopo l\u2019altro stanno a ' + d + ' byte.');
    else if (d > dim) {
      frase.append(', ma tra due nodi allocati uno dopo l\u2019altro ci sono ' + d + ' byte: ' +
        (d - dim) + ' in pi\u00f9, che l\u2019allocatore (la parte della libreria che d\u00e0 la memoria a new) tiene per s\u00e9.');
    } else frase.append('.');
    return frase;
  }

  // What the marks of the panel mean, for whoever meets them first.
  function legenda() {
    const lista = elemento('dl', 'memoria-legenda');
    for (const [segno, senso] of [
      ['@ 0x\u2026', 'l\u2019indirizzo dove sta una variabile'],
      ['nodo', 'a sinistra il suo indirizzo, poi i suoi due campi: valore, il numero, e prossimo, l\u2019indirizzo del nodo successivo'],
      ['NULL', 'il puntatore vuoto, che non punta a nessun nodo: la lista finisce qui'],
      ['liberato', 'memoria che il pop ha reso con delete'],
    ])
      lista.append(elemento('dt', '', segno), elemento('dd', '', senso));
    return lista;
  }

  const altri = (n) => (n === 1 ? '\u2026 un altro nodo \u2026' : '\u2026 altri ' + numero(n) + ' nodi \u2026');

  function sintesi(stato) {
    if (stato.nota) return stato.nota;
    const valori = stato.nodi.map((n) => String(n.valore));
    let lista;
    if (stato.testa === 0) lista = 'testa vale NULL: la lista \u00e8 vuota';
    else {
      const resto = (stato.totale ?? stato.contatore + (fermata ? fermata.scarto : 0)) - stato.nodi.length -
      (stato.fondo ? 1 : 0);
      if (resto > 0) valori.push(altri(resto));
      if (stato.fondo) valori.push(String(stato.fondo.valore));
      if (!stato.rotto) valori.push('NULL');
      lista = 'testa punta a ' + esadecimale(stato.testa) + ': ' + valori.join(' \u2192 ');
    }
    return lista + ', ' + nodi(stato.contatore) + ' su ' + numero(stato.massimo) + '.' +
      (stato.note.length ? ' ' + stato.note.join(' ') : '');
  }

  let disegnato = '';  // what the panel shows now, in short
  let taciuta = false;  // the summary left unsaid at this wait

  function disegna(stato, cambio) {
    // A wait that changed nothing, a digit typed at a prompt, leaves the
    // panel as it is.
    const firma = JSON.stringify([stato, cambio && { ...cambio, nuovi: [...cambio.nuovi],
      riusati: [...cambio.riusati] }, fermata, taciuta]);
    if (firma === disegnato && radice.dataset.stato === 'in-corso') return;
    disegnato = firma;
    const parti = [elemento('h2', '', 'Memoria')];
    radice.dataset.stato = 'in-corso';
    const corpo = elemento('div', 'memoria-corpo');
    if (stato.nota) {
      corpo.append(elemento('p', 'memoria-nota', stato.nota));
      parti.push(corpo);
      mostraParti(parti, stato.nota);
      return;
    }
    const cornice = elemento('div', 'memoria-area');
    // Not "the call stack": the stack is what the program teaches.
    const locale = 'tra le variabili locali di main';
    cornice.append(elemento('h3', '', 'Variabili di main'));
    const testa = variabile('testa', consegna.testa, esadecimale(stato.testa), locale);
    testa.dataset.testa = esadecimale(stato.testa);
    cornice.append(testa, variabile('contatore', consegna.contatore, numero(stato.contatore), locale));
    const statici = elemento('div', 'memoria-area');
    statici.append(elemento('h3', '', 'Dati statici: le variabili globali, che esistono finch\u00e9 il programma gira'),
      variabile('MAX', consegna.massimo, numero(stato.massimo), 'nei dati statici'));

    const heap = elemento('div', 'memoria-area memoria-heap');
    heap.append(elemento('h3', '', 'Memoria dinamica (heap): i nodi, dal primo'));
    heap.append(freccia(stato.testa === 0 ? 'testa \u2192 NULL' : 'testa \u2193'));
    const nuovo = (n) => Boolean(cambio && cambio.nuovi.has(n.indirizzo));
    const chiusa = !stato.rotto && stato.totale === stato.nodi.length;
    stato.nodi.forEach((nodo, i) => {
      if (i > 0) heap.append(freccia());
      let segno = '';
      if (nuovo(nodo)) segno = cambio.riusati.has(nodo.indirizzo) ? 'nuovo, dove stava un liberato' : 'nuovo';
      heap.append(scatola(nodo, nuovo(nodo) ? 'memoria-nuovo' : '', segno,
        chiusa && i === stato.nodi.length - 1));
    });
    if (stato.testa !== 0 && !stato.rotto) {
      const conosciuto = stato.totale !== undefined;
      const totale = conosciuto ? stato.totale : stato.contatore + (fermata ? fermata.scarto : 0);
      // The nodes a pointer of the stop holds, in their places further down.
      let dopo = stato.nodi.length;
      for (const nodo of stato.altri || []) {
        heap.append(freccia());
        if (nodo.indice > dopo) heap.append(elemento('div', 'memoria-altri', altri(nodo.indice - dopo)), freccia());
        const box = scatola(nodo, nuovo(nodo) ? 'memoria-nuovo' : '', nuovo(nodo) ? 'nuovo' : '',
          conosciuto && !stato.fondo && nodo.indice === totale - 1);
        box.dataset.posizione = String(nodo.indice + 1);
        box.append(elemento('span', 'memoria-segno memoria-posizione', 'nodo ' + numero(nodo.indice + 1) +
          (conosciuto ? ' di ' + numero(totale) : '')));
        heap.append(box);
        dopo = nodo.indice + 1;
      }
      const resto = totale - dopo - (stato.fondo ? 1 : 0);
      if (resto > 0) {
        heap.append(freccia());
        heap.append(elemento('div', 'memoria-altri', altri(resto)));
      }
      if (stato.fondo) heap.append(freccia(), scatola(stato.fondo, 'memoria-fondo', 'l\u2019ultimo, inserito per primo', true));
      if (!conosciuto) heap.append(elemento('p', 'memoria-cerca', 'Il fondo si cerca mentre il programma aspetta.'));
    }
    // A list that comes back on itself: the arrow goes back up to the node
    // met twice, and the walk stops there.
    const giro = stato.ciclo !== undefined &&
      [...heap.querySelectorAll('.memoria-nodo')].find((b) => b.dataset.indirizzo === esadecimale(stato.ciclo));
    if (giro) {
      giro.dataset.ciclo = '';
      const indietro = elemento('div', 'memoria-freccia memoria-ciclo', '\u21ba torna a ' + esadecimale(stato.ciclo) +
        (giro.dataset.prossimo === giro.dataset.indirizzo ? ': il nodo punta a s\u00e9 stesso'
          : ': la lista gira in tondo'));
      const da = [...heap.querySelectorAll('.memoria-nodo')].reverse()
        .find((b) => b.dataset.prossimo === giro.dataset.indirizzo);
      if (da) indietro.dataset.da = da.dataset.indirizzo;
      indietro.dataset.a = giro.dataset.indirizzo;
      heap.append(indietro);
    }
    if (stato.rotto) heap.append(elemento('div', 'memoria-rotto', '\u2717 la visita si ferma qui'));
    if (!fermata && cambio) disegnaLiberati(heap, cambio.liberati, cambio.altriLiberati, new Set());
    if (!fermata) disegnaPersi(heap, stato.persi);
    corpo.append(cornice, statici, heap);
    if (fermata) disegnaFermata(heap, corpo, cornice);
    frecceDeiProssimi(heap, giro ? esadecimale(stato.ciclo) : null);
    segnaResi(heap, fermata ? fermata.vista.resi || [] : stato.resi || []);
    for (const nota of stato.note) corpo.append(elemento('p', 'memoria-nota', nota));
    corpo.append(didascalia(stato.nodi), legenda());
    parti.push(corpo);
    // At a stop the lesson's one announcement says what changed: the
    // summary is said at the waits, once a command is over.
    mostraParti(parti, fermata || taciuta ? null : sintesi(stato) + detto(cambio, stato));
  }

  // One variable of the stopped call, as its record has it.
  function rigaDellaFermata(v, l, cambiati) {
    const riga = elemento('div', 'memoria-variabile');
    riga.dataset.variabile = v.nome;
    riga.dataset.valore = v.testo;
    const dove = v.rif ? 'riferimento a ' + (consegna && v.indirizzo === consegna.testa ? 'testa di main'
      : consegna && v.indirizzo === consegna.contatore ? 'contatore di main' : esadecimale(v.indirizzo))
      : v.indirizzo !== null ? esadecimale(v.indirizzo) : v.parametro ? 'parametro passato per valore' : 'variabile locale';
    riga.append(elemento('span', 'memoria-nome', v.nome),
      elemento('span', v.indirizzo !== null && !v.rif ? 'memoria-ind' : 'memoria-rif', dove),
      elemento('span', 'memoria-val', v.testo));
    riga.title = v.rif
      ? v.nome + ' \u00e8 un altro nome di una variabile di main: scrivere qui \u00e8 scrivere l\u00ec'
      : v.indirizzo !== null ? v.nome + ', variabile di ' + l.funzione
        : v.nome + ', variabile di ' + l.funzione + ': ' + l.funzione + ' ne d\u00e0 il valore alla fermata, non l\u2019indirizzo';
    if (cambiati.has(l.funzione + ':' + v.nome)) lumeggia(riga, v.nome);
    if (l.funzione === 'main' && v.nome === 'testa') riga.dataset.testa = v.testo;
    return riga;
  }

  // Every node drawn whose prossimo holds another node drawn has its arrow:
  // the one down to the next box where the list goes on, else one of its
  // own after it that names where it points (nuovo's to the first node,
  // halfway through a push). A list that comes back on itself has its own
  // arrow back, to `ciclo`.
  function frecceDeiProssimi(heap, ciclo) {
    const vive = [...heap.querySelectorAll('.memoria-nodo:not([data-liberato])')];
    const disegnati = new Map();
    for (const box of vive) if (!disegnati.has(box.dataset.indirizzo)) disegnati.set(box.dataset.indirizzo, box);
    for (const box of vive) {
      const a = box.dataset.prossimo;
      if (a === box.dataset.indirizzo || a === ciclo || !disegnati.has(a)) continue;
      const sotto = box.nextElementSibling;
      const freccia = sotto && sotto.matches('.memoria-freccia:not([data-a])') &&
        sotto.nextElementSibling?.dataset.indirizzo === a ? sotto
        : elemento('div', 'memoria-freccia memoria-verso', '\u21b3 prossimo \u2192 ' + a + ' (valore ' +
          disegnati.get(a).dataset.valore + ')');
      freccia.dataset.da = box.dataset.indirizzo;
      freccia.dataset.a = a;
      if (freccia !== sotto) box.after(freccia);
    }
  }

  // The lesson's stop, from its record: the stopped call's variables, the
  // nodes its pointers hold (a box of their own while the list does not
  // link them, their unwritten words marked), the nodes freed so far in
  // this command, and what the last step changed, lit. Stopped in main, its
  // variables join the area of main's that the panel always draws: one
  // heading for one call.
  function disegnaFermata(heap, corpo, diMain) {
    const l = fermata.vista;
    const cambiati = new Set(l.cambi.variabili.map((v) => v.funzione + ':' + v.nome));
    const inMain = l.funzione === 'main';
    const area = inMain ? diMain : elemento('div', 'memoria-area memoria-cornice');
    if (inMain) {
      area.classList.add('memoria-cornice');
      const mostrate = new Set(l.variabili.filter((v) => v.visibile).map((v) => v.nome));
      for (const riga of [...area.querySelectorAll('.memoria-variabile')])
        if (mostrate.has(riga.querySelector('.memoria-nome').textContent)) riga.remove();
    } else {
      area.append(elemento('h3', '', 'Variabili di ' + l.funzione));
    }
    for (const v of l.variabili) if (v.visibile) area.append(rigaDellaFermata(v, l, cambiati));
    corpo.prepend(area);
    for (const nome of ['testa', 'contatore', 'MAX']) {
      if (!cambiati.has('main:' + nome)) continue;
      const riga = [...corpo.querySelectorAll('.memoria-variabile:not([data-variabile])')]
        .find((r) => r.querySelector('.memoria-nome').textContent === nome);
      lumeggia(riga, nome);
    }
    const scatole = () => [...heap.querySelectorAll('.memoria-nodo:not([data-liberato])')];
    for (const locale of l.locali) {
      let box = scatole().find((b) => b.dataset.indirizzo === esadecimale(locale.indirizzo));
      if (!box && locale.nodo) {
        const fuori = elemento('div', 'memoria-area memoria-locali');
        fuori.append(elemento('h3', '', locale.nome + (l.visualizza ? ', pi\u00f9 in basso nella lista'
          : ', fuori dalla lista')));
        const segno = locale.avanzi.length ? 'avanzi di memoria: ' + locale.avanzi.join(' e ') +
          (locale.avanzi.length > 1 ? ' non ancora scritti' : ' non ancora scritto') : '';
        box = scatola(locale.nodo, 'memoria-locale', segno);
        fuori.append(box);
        heap.append(fuori);
      }
      if (!box) continue;
      box.dataset.locale = box.dataset.locale ? box.dataset.locale + ' ' + locale.nome : locale.nome;
      box.prepend(elemento('span', 'memoria-nome-locale', locale.nome + ' \u2192'));
      for (const campo of locale.avanzi) box.querySelector('.memoria-campo-' + campo)?.classList.add('memoria-avanzo');
    }
    for (const { indirizzo, campo } of l.cambi.campi) {
      const box = scatole().find((b) => b.dataset.indirizzo === esadecimale(indirizzo));
      lumeggia(box?.querySelector('.memoria-campo-' + campo), campo);
    }
    for (const p of l.cambi.nuovi) {
      const box = scatole().find((b) => b.dataset.indirizzo === esadecimale(p));
      if (box && !box.classList.contains('memoria-nuovo')) {
        box.classList.add('memoria-nuovo');
        lumeggia(box, 'allocato');
      }
    }
    disegnaLiberati(heap, l.liberati, l.altriLiberati, new Set(l.cambi.liberati.map((n) => n.indirizzo)));
    disegnaPersi(heap, l.persi);
    for (const d of l.dopoDelete || []) corpo.prepend(dopoDelete(d));
  }

  // A word read, by the step just run, from a block delete had already
  // given back: where, and what it held.
  function dopoDelete(d) {
    const testo = d.campo === 'prossimo' ? esadecimale : String;
    const e = elemento('p', 'memoria-nota memoria-dopo-delete');
    e.dataset.dopoDelete = d.puntatore + '->' + d.campo;
    e.dataset.riga = String(d.riga);
    e.dataset.indirizzo = esadecimale(d.indirizzo);
    e.dataset.valore = testo(d.valore);
    e.append(elemento('strong', '', 'Letto dopo delete. '),
      'La riga ' + d.riga + ' ha letto ' + d.puntatore + '->' + d.campo + ' all\u2019indirizzo ' +
      esadecimale(d.indirizzo) + ', dentro il nodo ' + esadecimale(d.blocco) +
      ' che delete aveva gi\u00e0 reso all\u2019heap. Ha letto ' + testo(d.valore) +
      ': \u00e8 quello che l\u2019allocatore ha lasciato l\u00ec. ' +
      (d.valore === d.allaDelete
        ? 'Questa volta \u00e8 ancora il valore di prima, ma l\u2019heap poteva averci scritto altro.'
        : 'Prima di delete c\u2019era ' + testo(d.allaDelete) + '.'));
    return e;
  }

  // The nodes a pop gave back, those `appena` freed first and lit: a few
  // are enough to see the storage go back.
  function disegnaLiberati(heap, nodi, altriNodi, appena) {
    if (!nodi.length && !altriNodi) return;
    const liberati = elemento('div', 'memoria-area memoria-liberati');
    liberati.append(elemento('h3', '', 'Liberati dal pop'));
    const ordinati = [...nodi].sort((a, b) => appena.has(b.indirizzo) - appena.has(a.indirizzo));
    const mostrati = ordinati.slice(0, liberatiMostrati);
    for (const nodo of mostrati) {
      const box = scatola(nodo, 'memoria-liberato', 'liberato');
      box.dataset.liberato = '';
      if (appena.has(nodo.indirizzo)) lumeggia(box, 'liberato');
      liberati.append(box);
    }
    const oltre = nodi.length - mostrati.length + altriNodi;
    if (oltre > 0) {
      liberati.append(elemento('div', 'memoria-altri', oltre === 1
        ? '\u2026 e un altro nodo liberato \u2026'
        : '\u2026 e altri ' + numero(oltre) + ' nodi liberati \u2026'));
    }
    heap.append(liberati);
  }

  function lumeggia(e, cosa) {
    if (!e) return;
    e.classList.add('memoria-cambiato');
    e.dataset.cambiato = cosa;
  }

  // Each node named by its address and value, the one that goes, and the one
  // that comes back where a freed one was.
  const chi = (nodo) => esadecimale(nodo.indirizzo) + ' (valore ' + nodo.valore + ')';

  function detto(cambio, stato) {
    if (!cambio) return '';
    const nuovi = cambio.nuovi.size + cambio.altriNuovi;
    const liberati = cambio.liberati.length + cambio.altriLiberati;
    if (nuovi) {
      const riusati = stato.nodi.filter((n) => cambio.nuovi.has(n.indirizzo) && cambio.riusati.has(n.indirizzo));
      const frase = nuovi === 1 ? ' Un nodo nuovo all\u2019inizio della lista.'
        : ' ' + numero(nuovi) + ' nodi nuovi all\u2019inizio della lista.';
      if (!riusati.length) return frase;
      if (riusati.length === 1) return frase + ' Il nodo ' + chi(riusati[0]) + ' riusa l\u2019indirizzo di un nodo liberato.';
      return frase + ' I nodi ' + riusati.map(chi).join(', ') + ' riusano indirizzi di nodi liberati.';
    }
    if (liberati === 1 && cambio.liberati.length === 1) return ' Liberato il nodo ' + chi(cambio.liberati[0]) + '.';
    if (liberati) {
      const nominati = cambio.liberati.slice(0, liberatiMostrati);
      return ' ' + numero(liberati) + ' nodi liberati: ' + nominati.map(chi).join(', ') +
        (liberati > nominati.length ? ' e altri.' : '.');
    }
    return '';
  }

  let annuncio = null;

  // The summary lives across redraws, so that a screen reader hears it only
  // when it changes.
  // `testo`, what a screen reader hears of the panel; null leaves it unsaid.
  function mostraParti(parti, testo) {
    if (annuncio === null) {
      annuncio = elemento('p', 'memoria-sintesi');
      annuncio.setAttribute('aria-live', 'polite');
    }
    if (testo !== null && annuncio.textContent !== testo) annuncio.textContent = testo;
    // The live region stays where it is: one taken out and put back may be
    // read again.
    for (const figlio of [...radice.childNodes]) if (figlio !== annuncio) figlio.remove();
    if (annuncio.parentNode !== radice) radice.append(annuncio);
    radice.prepend(...parti);
  }

  function messaggio(stato, testo, annunciato = testo) {
    radice.dataset.stato = stato;
    mostraParti([elemento('h2', '', 'Memoria'), elemento('p', 'memoria-messaggio', testo)], annunciato);
  }

  // A wait for a key: the program is still, its memory whole. Whatever goes
  // wrong here stays in the panel: the key must still reach the program.
  // `dire`: whether a screen reader hears the summary now; while the lesson
  // steps a command it hears it once, at the menu after.
  function attesa(dire = true) {
    taciuta = !dire;
    try {
      aggiorna();
    } catch (e) {
      lista.lascia();
      disegnato = '';
      messaggio('errore', 'Il pannello non riesce a mostrare la memoria: ' + e.message);
    }
  }

  function aggiorna() {
    if (consegna === null) return;
    ++generazione;
    let stato;
    try {
      stato = lista.leggi(consegna);
    } catch (e) {
      lista.lascia();
      stato = { nota: 'La memoria del programma non si legge: ' + e.message };
    }
    const c = cambiHeap(heapPrima);
    if (c) heapPrima = c.ora;
    if (!stato.nota) {
      stato.persi = persi([stato.testa]);
      stato.resi = resiTra([stato.testa, ...stato.nodi.map((n) => n.indirizzo)]);
    }
    const cambio = confronta(stato, c);
    if (cambio) {
      // Shown at this wait and the next, the screen drawn after the command.
      cambiamento = { cambio, attese: 2 };
    }
    const mostrato = cambiamento && cambiamento.attese-- > 0 ? cambiamento.cambio : null;
    disegna(stato, mostrato);
    if (lista.inCammino()) pianifica(generazione);
  }

  // Idle time, as long as the browser has it to give; a piece at a time
  // where it cannot say.
  const inPausa = window.requestIdleCallback
    ? (fai) => requestIdleCallback((scadenza) => fai(() => scadenza.timeRemaining() > 2), { timeout: 250 })
    : (fai) => setTimeout(fai, 0, () => false);

  // The rest of a long walk, while the same wait lasts and the list is still
  // the one being walked; drawn when it ends.
  function pianifica(mia) {
    inPausa((ancora) => {
      if (mia !== generazione || consegna === null) return;
      const fatto = lista.avanza(consegna, ancora);
      if (fatto === null) return;
      if (fatto === 'ancora') {
        pianifica(mia);
        return;
      }
      // The same wait: the change it shows stays.
      if (cambiamento) ++cambiamento.attese;
      attesa();
    });
  }

  // The program stopped halfway through a step: the list at that moment,
  // where it may hold `scarto` nodes more than contatore says, and the
  // nodes at `indirizzi` (the stopped call's pointers). The last screen's
  // record stays as it was for the next key wait.
  function leggiFermata(scarto, indirizzi) {
    if (consegna === null) return null;
    try {
      let stato;
      try {
        stato = lista.leggi(consegna, { scarto, indirizzi });
      } catch (e) {
        stato = { nota: 'La memoria del programma non si legge: ' + e.message };
      }
      return { stato, nodi: indirizzi.map((p) => lista.nodo(consegna, p)) };
    } finally {
      lista.lascia();
    }
  }

  // A stop as its record says, now or when the learner goes back to it.
  function mostraFermata(vista) {
    if (consegna === null) return;
    fermata = { scarto: vista.scarto, vista };
    disegnato = '';
    try {
      disegna(vista.stato, null);
    } catch (e) {
      disegnato = '';
      messaggio('errore', 'Il pannello non riesce a mostrare la memoria: ' + e.message);
    } finally {
      fermata = null;
    }
  }

  // Before main has said where its list lies (its first lines), a stop
  // shows main's variables alone.
  function mostraVariabili(l) {
    const cambiati = new Set(l.cambi.variabili.map((v) => v.funzione + ':' + v.nome));
    const area = elemento('div', 'memoria-area memoria-cornice');
    area.append(elemento('h3', '', 'Variabili di ' + l.funzione));
    for (const v of l.variabili) if (v.visibile) area.append(rigaDellaFermata(v, l, cambiati));
    const corpo = elemento('div', 'memoria-corpo');
    corpo.append(area);
    radice.dataset.stato = 'in-corso';
    disegnato = '';
    mostraParti([elemento('h2', '', 'Memoria'), corpo], null);
  }

  function consegnaDalProgramma(dati) {
    consegna = dati;
    attesa();
  }

  function dimentica() {
    consegna = null;
    cambiamento = null;
    heap = null;
    heapPrima = null;
    vivi = null;
    lista.dimentica();
    ++generazione;
  }

  function finita() {
    dimentica();
    // The page says the end once, beside the terminal.
    messaggio('terminato', 'Il programma \u00e8 terminato: la sua memoria non c\u2019\u00e8 pi\u00f9.', '');
  }

  function ricomincia() {
    dimentica();
    messaggio('avvio', 'Il programma parte\u2026');
  }

  // The switch, remembered by the page.
  function nascondi(nascosta) {
    radice.hidden = nascosta;
    document.body.classList.toggle('con-memoria', !nascosta);
    try {
      localStorage.setItem(chiaveNascosta, nascosta ? '1' : '0');
    } catch (e) {
      // A page opened from the disk may have no storage: the switch still works.
    }
    window.dispatchEvent(new Event('resize'));
  }
  let nascosta = false;
  try {
    nascosta = localStorage.getItem(chiaveNascosta) === '1';
  } catch (e) {
    nascosta = false;
  }
  interruttore.checked = !nascosta;
  radice.hidden = nascosta;
  document.body.classList.toggle('con-memoria', !nascosta);
  interruttore.addEventListener('change', () => nascondi(!interruttore.checked));

  return { consegna: consegnaDalProgramma, allocazioni: (forma) => { heap = forma; }, cambiHeap,
    segnaHeap: (numero) => {
      if (heap) allocazioniLezione.segna(heap.memoria(), heap, numero);
    },
    attesa, finita, ricomincia, leggiFermata, mostraFermata, mostraVariabili, persi, resiTra,
    // How many nodes freed, or lost, the panel draws as boxes.
    mostrati: liberatiMostrati,
    indirizzi: () => consegna && { testa: consegna.testa, contatore: consegna.contatore, massimo: consegna.massimo,
      valore: consegna.valore, prossimo: consegna.prossimo } };
})();

export default vistaMemoria;

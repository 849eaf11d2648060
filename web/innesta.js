'use strict';
// The page's copy of the program: src/nodo.cpp and src/Velmirto.cpp with the
// lesson's hooks put on the lines of the steps they stop before, so that the
// lines keep their numbers, and the data the page shows at each stop.
//   node web/innesta.js web/passi.json src/ build-web/lezione/
// Fails, writing nothing, when a statement of a stepped function has no
// step, a step no longer finds its line, or a question cannot be answered
// where it is asked.
const fs = require('node:fs');
const path = require('node:path');

// The lines of each function: from its first line to the first "}" alone at
// the start of a line.
function funzione(righe, inizio, dove) {
  const da = righe.indexOf(inizio);
  if (da < 0) throw new Error(`${dove}: no line "${inizio}"`);
  const a = righe.indexOf('}', da);
  if (a < 0) throw new Error(`${dove}: "${inizio}" never ends`);
  return { da, a };
}

// The `volta`-th line of the function that holds `testo`, or the only one.
function riga(righe, f, testo, volta, dove) {
  const trovate = [];
  for (let i = f.da + 1; i < f.a; ++i) if (righe[i].includes(testo)) trovate.push(i);
  if (volta) {
    if (trovate.length < volta) throw new Error(`${dove}: "${testo}" is on ${trovate.length} lines, not ${volta}`);
    return trovate[volta - 1];
  }
  if (trovate.length !== 1)
    throw new Error(`${dove}: "${testo}" is on ${trovate.length} lines of its function, not one`);
  return trovate[0];
}

// A line without its strings, characters and comment, for counting braces
// and telling how it ends.
const codice = (testo) => testo.replace(/"(?:\\.|[^"\\])*"/g, '""').replace(/'(?:\\.|[^'\\])*'/g, "''")
  .replace(/\/\/.*$/, '').trim();

// The depth of braces at the start of each line of the function.
function profondita(righe, f) {
  const d = [];
  let n = 0;
  for (let i = f.da; i <= f.a; ++i) {
    d[i] = n;
    for (const c of codice(righe[i])) {
      if (c === '{') ++n;
      else if (c === '}') --n;
    }
  }
  return d;
}

// Lines that begin a statement: each must have its step. Braces, labels and
// constants known at compile time do nothing a learner could watch; a line
// that goes on with the statement above is part of it.
function inizioIstruzione(righe, i, precedente) {
  const t = codice(righe[i]);
  if (t === '' || /^(case .*|default):$/.test(t) || /^(do|try|else)\s*\{?$/.test(t)) return false;
  if (t.startsWith('}') && !t.endsWith(';')) return false;
  if (/^(static\s+)?constexpr\b/.test(t) || /^(<<|"|\?|:[^:]|\.)/.test(t)) return false;
  if (t === '{') return false;
  if (precedente === null) return true;
  const p = codice(righe[precedente]);
  if (/^(static\s+)?constexpr\b/.test(p) && !p.endsWith(';')) return false;
  return /[;{}:)]$/.test(p) || p === 'else';
}

function innesta(tabella, sorgenti) {
  const file = {};
  const originali = {};
  for (const nome of new Set(tabella.funzioni.map((f) => f.file))) {
    originali[nome] = fs.readFileSync(path.join(sorgenti, nome), 'latin1').split('\n');
    file[nome] = [...originali[nome]];
  }
  const funzioni = {};
  tabella.funzioni.forEach((f, id) => {
    const righe = originali[f.file];
    const limiti = funzione(righe, f.inizio, f.nome);
    const d = profondita(righe, limiti);
    // Where each variable can be seen: a parameter everywhere, a local from
    // the line after its own (a loop's counter from its own line) to the
    // end of its block.
    const variabili = f.variabili.map((v, posto) => {
      const vista = { nome: v.nome, tipo: v.tipo, rif: Boolean(v.rif), copia: Boolean(v.copia), posto,
        da: limiti.da, a: limiti.a };
      if (v.riga) {
        const r = riga(righe, limiti, v.riga, 1, `${f.nome}.${v.nome}`);
        const ciclo = /^for\s*\(/.test(righe[r].trim());
        const livello = d[r] + (ciclo ? 1 : 0);
        let a = r + 1;
        const chiude = (k) => d[k] === livello && codice(righe[k]).startsWith('}');
        while (a < limiti.a && d[a + 1] >= livello && !chiude(a + 1)) ++a;
        // `int valore;` gives its variable no value: it holds what it found.
        const senza = /^[\w:<>*&\s]+;$/.test(codice(righe[r]));
        Object.assign(vista, { dichiarata: r, da: ciclo ? r : r + 1, a, senzaValore: senza });
      }
      return vista;
    });
    funzioni[f.nome] = { id, nome: f.nome, file: f.file, limiti, d, variabili, foglia: Boolean(f.foglia),
      stampa: Boolean(f.stampa) };
  });

  const visibili = (f, r) => f.variabili.filter((v) => v.da <= r && r <= v.a);

  // A leaf hands its variables' values to the hook, a reference's address;
  // 0 stands for one not in scope, so that each keeps its place.
  function aggancio(f, id, stampa, r) {
    if (!f.foglia) {
      const copie = visibili(f, r).filter((v) => v.copia).map((v) => `VELMIRTO_COPIA(${v.posto}, ${v.nome})`);
      if (copie.length && stampa) throw new Error(`${f.nome}: a copied variable in a step of the redraw`);
      if (copie.length) return `VELMIRTO_FERMA_CON(${id}, (${copie.join(', ')}))`;
      return `VELMIRTO_FERMA${stampa ? '_STAMPA' : ''}(${id})`;
    }
    const viste = new Set(visibili(f, r).map((v) => v.posto));
    const valori = f.variabili.map((v) => (!viste.has(v.posto) ? '0' : v.rif ? `&${v.nome}` : v.nome));
    while (valori.length && valori[valori.length - 1] === '0') valori.pop();
    return `VELMIRTO_FOGLIA${stampa ? '_STAMPA' : ''}(${[id, f.id, stampa ? 1 : 0, ...valori].join(', ')})`;
  }

  const fermate = [];
  const coperte = new Set();
  tabella.passi.forEach((passo) => {
    const f = funzioni[passo.funzione];
    if (!f) throw new Error(`${passo.nome}: no function ${passo.funzione}`);
    const righe = file[f.file];
    const i = riga(originali[f.file], f.limiti, passo.testo, passo.volta, passo.nome);
    const id = fermate.length;
    const stampa = f.stampa || Boolean(passo.stampa);
    const gancio = aggancio(f, id, stampa, i);
    const testo = righe[i];
    if (coperte.has(f.file + ':' + i)) throw new Error(`${passo.nome}: a second step on line ${i + 1}`);
    const dove = testo.indexOf(passo.testo);
    const forma = passo.forma || 'prima';
    let nuovo;
    // What the program waits for after this line, said before it.
    const attesa = passo.menu ? 1 : /-chiedi$/.test(passo.nome) ? 2 : passo.testo.includes('pausa()') ? 3 : 0;
    if (attesa && forma !== 'prima') throw new Error(`${passo.nome}: a wait after a test`);
    if (forma === 'prima') {
      const prima = (attesa ? `velmirto_attesa = ${attesa}; ` : '') + (passo.menu ? '++velmirto_menu; ' : '');
      nuovo = testo.slice(0, dove) + prima + gancio + '; ' + testo.slice(dove);
    } else if (forma === 'blocco') {
      nuovo = testo.slice(0, dove) + '{ ' + gancio + '; ' + passo.testo + ' }' +
        testo.slice(dove + passo.testo.length);
    } else if (forma === 'condizione') {
      const k = testo.indexOf(passo.dentro, dove);
      if (k < 0) throw new Error(`${passo.nome}: no "${passo.dentro}" in its line`);
      nuovo = testo.slice(0, k) + '(' + [gancio, passo.dentro].join(', ') + ')' +
        testo.slice(k + passo.dentro.length);
    } else {
      throw new Error(`${passo.nome}: no form "${forma}"`);
    }
    righe[i] = nuovo;
    coperte.add(f.file + ':' + i);
    const fermata = { id, nome: passo.nome, funzione: passo.funzione, file: f.file, riga: i + 1,
      frase: passo.frase, stampa, menu: Boolean(passo.menu), avanzi: passo.avanzi || [],
      scarto: passo.scarto || 0, visibili: visibili(f, i).map((v) => v.nome) };
    if (passo.giro) {
      const { variabile, di } = passo.giro;
      for (const nome of [variabile, di]) {
        if (!fermata.visibili.includes(nome)) throw new Error(`${passo.nome}: turn's ${nome} not in scope`);
      }
      // Its turn shows at every line of its body, and at the loop's own.
      const corpo = /^for\s*\(.*\)\s*\{$/.test(codice(originali[f.file][i])) ? blocco(originali[f.file], f, i) : [i, i];
      fermata.giro = { ...passo.giro, posto: f.variabili.find((v) => v.nome === variabile).posto,
        righe: [i + 1, corpo[1] + 1] };
    }
    if (passo.domanda) fermata.domanda = domanda(passo, fermata, originali[f.file], f, i);
    fermate.push(fermata);
  });

  // Each call of a function that calls others keeps its record, with the
  // addresses of its parameters; its locals join it as they are declared.
  for (const f of Object.values(funzioni)) {
    if (f.foglia) {
      file[f.file][f.limiti.da] += ` VELMIRTO_FOGLIA_ENTRA${f.stampa ? '_STAMPA' : ''};`;
      continue;
    }
    const righe = file[f.file];
    const params = f.variabili.filter((v) => v.dichiarata === undefined && !v.copia)
      .map((v) => ` VELMIRTO_VEDE(${v.posto}, ${v.nome});`).join('');
    righe[f.limiti.da] += ` VELMIRTO_ENTRA(${f.id});${params}`;
    for (const v of f.variabili) {
      if (v.dichiarata === undefined || v.copia) continue;
      let fine = v.dichiarata;
      while (!codice(originali[f.file][fine]).endsWith(';')) ++fine;
      righe[fine] += ` VELMIRTO_VEDE(${v.posto}, ${v.nome});`;
    }
  }

  // The record goes at each return, after the returned value is computed:
  // a call made there still has this one as its caller. A void function
  // also loses it at its end.
  for (const f of Object.values(funzioni)) {
    if (f.foglia) continue;
    const righe = file[f.file];
    for (let i = f.limiti.da + 1; i < f.limiti.a; ++i) {
      if (!/\breturn\b/.test(codice(originali[f.file][i]))) continue;
      const nuovo = righe[i].replace(/\breturn ([^;]+);/, 'return VELMIRTO_ESCE($1);');
      if (nuovo === righe[i]) throw new Error(`${f.file}:${i + 1}: a return the hooks cannot follow`);
      righe[i] = nuovo;
    }
    if (/^void /.test(originali[f.file][f.limiti.da])) righe[f.limiti.a] = 'velmirto_esce(velmirto_qui); }';
  }

  // Every statement of a stepped function is a step.
  for (const f of Object.values(funzioni)) {
    const righe = originali[f.file];
    let precedente = null;
    for (let i = f.limiti.da + 1; i < f.limiti.a; ++i) {
      if (codice(righe[i]) === '') continue;
      if (inizioIstruzione(righe, i, precedente) && !coperte.has(f.file + ':' + i))
        throw new Error(`${f.file}:${i + 1}: "${righe[i].trim()}" in ${f.nome} has no step`);
      precedente = i;
    }
  }

  const dati = {};
  for (const f of Object.values(funzioni)) {
    dati[f.nome] = { id: f.id, file: f.file, da: f.limiti.da + 1, a: f.limiti.a + 1,
      righe: originali[f.file].slice(f.limiti.da, f.limiti.a + 1), foglia: f.foglia, stampa: f.stampa,
      variabili: f.variabili.map(({ nome, tipo, rif, copia, posto, dichiarata, senzaValore }) =>
        ({ nome, tipo, rif, copia, posto, parametro: dichiarata === undefined, senzaValore })) };
  }
  return { file, funzioni: dati, fermate, nomi: tabella.funzioni.map((f) => f.nome) };
}

// What a question needs to be answered from the program after its step:
// the variable it asks about in scope there, or the lines a branch enters.
function domanda(passo, fermata, righe, f, i) {
  const q = { ...passo.domanda };
  const testi = {
    puntatore: () => `Dove punter\u00e0 ${q.chi}?`,
    numero: () => `Quanto varr\u00e0 ${q.chi}?`,
    stampa: () => `Quale valore scriver\u00e0 ${passo.funzione}?`,
    libera: () => 'Quale nodo torner\u00e0 all\u2019heap?',
    ramo: () => q.testo,
  };
  if (!testi[q.tipo]) throw new Error(`${passo.nome}: no kind of question "${q.tipo}"`);
  q.testo = testi[q.tipo]();
  if (q.chi) {
    const radice = q.chi.split('->')[0];
    // In scope at the step, or declared by it.
    const v = f.variabili.find((x) => x.nome === radice);
    if (!v || !(fermata.visibili.includes(radice) || v.dichiarata === i))
      throw new Error(`${passo.nome}: ${radice} not in scope`);
  }
  if (q.tipo === 'ramo') {
    if ((passo.forma || 'prima') !== 'condizione') throw new Error(`${passo.nome}: a branch is asked at a test`);
    // The lines the branch runs when the test holds.
    const [da, a] = blocco(righe, f, i);
    q.allora = [da + 1, a === da ? a + 1 : a];
  }
  return q;
}

// The lines of the body that line `i` opens, 0-based: up to the brace that
// closes it (an `else` closes it too), or the next line for a body without
// braces.
function blocco(righe, f, i) {
  if (!codice(righe[i]).endsWith('{')) return [i + 1, i + 1];
  let n = 0;
  for (let a = i; a < f.limiti.a; ++a) {
    for (const c of codice(righe[a])) {
      if (c === '{') ++n;
      else if (c === '}' && --n === 0) return [i + 1, a];
    }
  }
  throw new Error(`${f.file}:${i + 1}: a block that never ends`);
}

function scrivi(tabella, sorgenti, uscita) {
  const { file, funzioni, fermate, nomi } = innesta(tabella, sorgenti);
  fs.mkdirSync(uscita, { recursive: true });
  for (const [nome, righe] of Object.entries(file)) {
    // Diagnostics and debug lines name the real file, at the same lines.
    const origine = JSON.stringify(path.resolve(sorgenti, nome));
    fs.writeFileSync(path.join(uscita, nome), `#line 1 ${origine}\n` + righe.join('\n'), 'latin1');
  }
  const dati = JSON.stringify({ funzioni, nomi, fermate }, null, 1)
    .replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  fs.writeFileSync(path.join(uscita, 'lezione-dati.js'),
    '\'use strict\';\n// Made by innesta.js from passi.json and the sources.\nconst datiLezione = ' + dati + ';\n');
}

module.exports = { innesta };

if (require.main === module) {
  const [tabella, sorgenti, uscita] = process.argv.slice(2);
  try {
    scrivi(JSON.parse(fs.readFileSync(tabella, 'utf8')), sorgenti, uscita);
  } catch (e) {
    console.error(`innesta.js: ${e.message}`);
    process.exit(1);
  }
}

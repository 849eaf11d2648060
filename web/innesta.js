// The page's copy of the program: the files of src/ that the lesson steps
// through, with its hooks put where clang's syntax tree places each
// statement, so that the lines keep their numbers, and the data the page
// shows at each stop.
//   node web/innesta.js web/passi.json src/ build-web/lezione/ [clang++]
// The table says only what a person decides: which functions stop, each
// step's statement (its first tokens), sentence, question and what the
// program waits for after it. Everything else (where a function begins and
// ends, its variables with their types and scopes, which statements there
// are) comes from clang. Fails, writing nothing, naming the file and the
// line, when the table and the sources no longer agree.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// What the program waits for after a step, as velmirto_attesa says it: the
// program's own constants, velmirto_attesa_menu and the others.
const ATTESE = new Set(['menu', 'numero', 'pausa']);

// ---- Tokens: what survives a change of layout ----

const PUNTEGGIATURA = ['<<=', '>>=', '->*', '...', '::', '->', '++', '--', '<<', '>>', '<=', '>=', '==', '!=',
  '&&', '||', '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '.*', '##'];

// The tokens of `testo` from `da` to `a`, with their offsets. Comments and
// blanks go; adjacent string literals are one, as the compiler joins them,
// so that a string broken over two lines reads as written whole. A string
// left open at the end (a table's prefix of a longer one) is a token.
function lessico(testo, da = 0, a = testo.length) {
  const gettoni = [];
  let i = da;
  while (i < a) {
    const c = testo[i];
    if (/\s/.test(c)) { ++i; continue; }
    if (testo.startsWith('//', i)) { while (i < a && testo[i] !== '\n') ++i; continue; }
    if (testo.startsWith('/*', i)) { const f = testo.indexOf('*/', i + 2); i = f < 0 ? a : f + 2; continue; }
    const inizio = i;
    let m;
    if (c === '"' || c === '\'') {
      ++i;
      while (i < a && testo[i] !== c) i += testo[i] === '\\' ? 2 : 1;
      i = Math.min(i + 1, a);
      const t = testo.slice(inizio, i);
      const ultimo = gettoni[gettoni.length - 1];
      if (c === '"' && ultimo && ultimo.stringa && ultimo.t.endsWith('"')) {
        ultimo.t = ultimo.t.slice(0, -1) + t.slice(1);
        ultimo.a = i;
      } else {
        gettoni.push({ t, da: inizio, a: i, stringa: c === '"' });
      }
      continue;
    }
    if ((m = /^[A-Za-z_]\w*/.exec(testo.slice(i, i + 256)))) {
      i += m[0].length;
    } else if ((m = /^\.?\d(?:[\w.']|[eEpP][+-])*/.exec(testo.slice(i, i + 256)))) {
      i += m[0].length;
    } else {
      const p = PUNTEGGIATURA.find((s) => testo.startsWith(s, i));
      i += p ? p.length : 1;
    }
    gettoni.push({ t: testo.slice(inizio, i), da: inizio, a: i });
  }
  return gettoni;
}

// Whether `ancora`'s tokens begin the tokens from `k` on: the last may be the
// start of a longer string.
function comincia(gettoni, k, ancora) {
  if (!(k >= 0) || k + ancora.length > gettoni.length) return false;
  return ancora.every((g, j) => {
    const t = gettoni[k + j].t;
    if (j === ancora.length - 1 && g.stringa && !/"$/.test(g.t.slice(1))) return t.startsWith(g.t);
    return t === g.t;
  });
}

// ---- The syntax tree ----

function trovaClang() {
  if (process.env.VELMIRTO_CLANG) return process.env.VELMIRTO_CLANG;
  for (const nome of ['clang++', 'clang++-14', 'clang++-15', 'clang++-16', 'clang++-17', 'clang++-18', 'clang++-19']) {
    for (const cartella of (process.env.PATH || '').split(path.delimiter)) {
      if (cartella && fs.existsSync(path.join(cartella, nome))) return path.join(cartella, nome);
    }
  }
  throw new Error('no clang++ to read the sources with (apt-get install clang, or set VELMIRTO_CLANG)');
}

// The declarations of the file itself, without those of what it includes.
// clang writes its JSON two spaces a level, so each top-level declaration
// starts on a line "    {" and ends on the next "    }"; only the file's
// own are parsed: the headers' are most of the dump.
const alberi = new Map();
function albero(clang, file, cartella) {
  // The same file with the same headers has the same tree: kept for the
  // next call in this process.
  const chiave = [clang, fs.readFileSync(file, 'latin1'), ...fs.readdirSync(cartella).filter((n) => n.endsWith('.h'))
    .map((n) => n + fs.readFileSync(path.join(cartella, n), 'latin1'))].join('\0');
  if (!alberi.has(chiave)) alberi.set(chiave, dichiarazioniDi(clang, file, cartella));
  return alberi.get(chiave);
}

function dichiarazioniDi(clang, file, cartella) {
  let json;
  try {
    json = execFileSync(clang, ['-std=c++17', '-fsyntax-only', '-Xclang', '-ast-dump=json', '-I', cartella, file],
      { encoding: 'latin1', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    throw new Error(`${file}: clang cannot read it:\n${e.stderr || e.message}`);
  }
  const dichiarazioni = [];
  let fine = json.lastIndexOf('\n    }');
  while (fine > 0) {
    const inizio = json.lastIndexOf('\n    {\n', fine);
    if (inizio < 0) break;
    const testa = json.slice(inizio, Math.min(fine, inizio + 4096));
    const luogo = /"loc": (\{\}|\{[^]*?\n      \})/.exec(testa);
    if (!luogo) throw new Error(`${file}: clang's tree is not laid out as expected`);
    if (!luogo[1].includes('"includedFrom"')) dichiarazioni.unshift(JSON.parse(json.slice(inizio, fine + 6)));
    fine = json.lastIndexOf('\n    }', inizio);
  }
  if (!dichiarazioni.length) throw new Error(`${file}: no declaration in clang's tree`);
  return dichiarazioni;
}

// How many variables the call's record has room for: the length of
// velmirto_cornice's array in lezione.h, as clang reads it.
const postiLetti = new Map();
function postiDelRecord(clang, cartella) {
  const file = path.join(cartella, 'lezione.h');
  const chiave = clang + '\0' + fs.readFileSync(file, 'latin1');
  if (!postiLetti.has(chiave)) postiLetti.set(chiave, leggiPosti(clang, file));
  return postiLetti.get(chiave);
}

function leggiPosti(clang, file) {
  let json;
  try {
    json = execFileSync(clang, ['-std=c++17', '-x', 'c++', '-fsyntax-only', '-Xclang', '-ast-dump=json',
      '-Xclang', '-ast-dump-filter', '-Xclang', 'velmirto_cornice', file],
    { encoding: 'latin1', maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    throw new Error(`${file}: clang cannot read it:\n${e.stderr || e.message}`);
  }
  const inizio = json.indexOf('{');
  const cornice = inizio < 0 ? {} : JSON.parse(json.slice(inizio, json.indexOf('\n}', inizio) + 2));
  const campo = (cornice.inner || []).find((c) => c.kind === 'FieldDecl' && c.name === 'variabili');
  const m = campo && /\[(\d+)\]$/.exec(campo.type.qualType);
  if (!m) throw new Error(`${file}: no array velmirto_cornice::variabili, the places of a call's variables`);
  return Number(m[1]);
}

const posizione = (l) => (l.expansionLoc ? l.expansionLoc.offset : l.offset);
const inizioDi = (n) => posizione(n.range.begin);
// Just past the last token of the node's range.
const fineDi = (n) => {
  const e = n.range.end.expansionLoc || n.range.end;
  return e.offset + e.tokLen;
};

// The definitions of functions in the file, by name.
function definizioni(dichiarazioni) {
  const trovate = [];
  const visita = (d) => {
    if (d.kind === 'NamespaceDecl' || d.kind === 'LinkageSpecDecl') (d.inner || []).forEach(visita);
    if (d.kind === 'FunctionDecl' && (d.inner || []).some((c) => c.kind === 'CompoundStmt')) trovate.push(d);
  };
  dichiarazioni.forEach(visita);
  return trovate;
}

// Each enumeration of the file, by name: its enumerators' names by value,
// as the page shows a variable of its type.
const enumerazioni = (dichiarazioni) => {
  const trovate = new Map();
  const visita = (d) => {
    if (d.kind === 'NamespaceDecl') (d.inner || []).forEach(visita);
    if (d.kind !== 'EnumDecl' || !d.name) return;
    const nomi = {};
    let valore = -1;
    for (const c of (d.inner || []).filter((x) => x.kind === 'EnumConstantDecl')) {
      const esplicito = (c.inner || []).find((x) => x.value !== undefined);
      valore = esplicito ? Number(esplicito.value) : valore + 1;
      nomi[valore] = `${d.name}::${c.name}`;
    }
    trovate.set(d.name, nomi);
  };
  dichiarazioni.forEach(visita);
  return trovate;
};

// A declaration's type as the page reads it: qualifiers and namespaces off,
// a reference apart.
function tipoDi(qualType) {
  let t = qualType.replace(/\(anonymous namespace\)::/g, '').trim();
  const rif = /&$/.test(t);
  t = t.replace(/\s*&$/, '').replace(/\bconst\b|\bvolatile\b/g, '').replace(/\s+/g, ' ').trim()
    .replace(/\s*\*/g, '*');
  return { tipo: t, rif };
}

// The parts of a statement that hold statements, and its condition.
function parti(s) {
  const c = s.inner || [];
  const vuoto = (n) => !n || !n.kind;
  switch (s.kind) {
    case 'IfStmt': {
      const k = (s.hasInit ? 1 : 0) + (s.hasVar ? 1 : 0);
      return { condizione: c[k], corpi: [c[k + 1], s.hasElse ? c[k + 2] : null].filter(Boolean),
        extra: k > 0 };
    }
    case 'WhileStmt': return { condizione: c[c.length - 2], corpi: [c[c.length - 1]], extra: Boolean(s.hasVar) };
    case 'ForStmt': return { iniziale: vuoto(c[0]) ? null : c[0], condizione: vuoto(c[2]) ? null : c[2],
      corpi: [c[4]], extra: !vuoto(c[1]) };
    case 'DoStmt': return { condizione: c[1], corpi: [c[0]] };
    case 'SwitchStmt': return { condizione: c[c.length - 2], corpi: [c[c.length - 1]],
      extra: Boolean(s.hasInit || s.hasVar) };
    default: return null;
  }
}

const CONDIZIONALI = new Set(['IfStmt', 'WhileStmt', 'ForStmt', 'DoStmt', 'SwitchStmt']);

// ---- One function, from its tree ----

function leggiFunzione(d, gettoni, fileNome, righeDi, enums, voce, posti) {
  const corpo = d.inner.find((c) => c.kind === 'CompoundStmt');
  const riga = righeDi;
  const dove = (offset) => `${fileNome}:${riga(offset)}`;
  const indice = new Map(gettoni.map((g, k) => [g.da, k]));
  const gettoneDopo = (offset) => gettoni.find((g) => g.da >= offset);
  // Where a statement really ends: an expression's range stops before its
  // semicolon.
  function fine(s) {
    if (s.kind === 'CompoundStmt' || s.kind === 'DeclStmt' || s.kind === 'NullStmt') return fineDi(s);
    const p = parti(s);
    if (p && s.kind !== 'DoStmt') return fine(p.corpi[p.corpi.length - 1]);
    if (s.kind === 'CXXTryStmt') return fineDi(s);
    if (s.kind === 'CaseStmt' || s.kind === 'DefaultStmt') return fine(s.inner[s.inner.length - 1]);
    const g = gettoneDopo(fineDi(s));
    if (!g || g.t !== ';') throw new Error(`${dove(inizioDi(s))}: a statement with no semicolon after it`);
    return g.a;
  }

  const istruzioni = [];
  const ritorni = [];
  const locali = [];
  // `obbligata`: a statement of a block, which must have its step; a body of
  // one statement may have one. `ambito`: where a declaration is seen, to
  // the end of its block.
  function visita(s, obbligata, sciolta, ambito) {
    if (!s || !s.kind) return;
    if (s.kind === 'CompoundStmt') {
      for (const c of s.inner || []) visita(c, true, false, fineDi(s));
      return;
    }
    if (s.kind === 'CaseStmt' || s.kind === 'DefaultStmt') {
      visita(s.inner[s.inner.length - 1], obbligata, false, ambito);
      return;
    }
    if (s.kind === 'NullStmt') return;
    if (s.kind === 'CXXTryStmt') {
      for (const c of s.inner) {
        if (c.kind === 'CompoundStmt') visita(c, true, false, ambito);
        else if (c.kind === 'CXXCatchStmt') visita(c.inner[c.inner.length - 1], true, false, ambito);
      }
      return;
    }
    if (s.kind === 'DeclStmt') {
      const costanti = s.inner.every((v) => v.kind !== 'VarDecl' || v.constexpr || v.storageClass === 'static');
      if (costanti) return;
      for (const v of s.inner) if (v.kind === 'VarDecl') locali.push({ v, dichiarazione: s, ambito, ciclo: false });
    }
    const p = parti(s);
    const voceIstruzione = { s, obbligata, sciolta, da: inizioDi(s), a: fine(s), p };
    if (p && p.extra) throw new Error(`${dove(voceIstruzione.da)}: a condition that declares a variable, which the hooks cannot follow`);
    istruzioni.push(voceIstruzione);
    if (s.kind === 'ReturnStmt') ritorni.push(s);
    if (!p) return;
    if (p.iniziale) {
      if (p.iniziale.kind === 'DeclStmt') {
        for (const v of p.iniziale.inner) {
          if (v.kind === 'VarDecl') locali.push({ v, dichiarazione: p.iniziale, ambito: fineDi(s), ciclo: true });
        }
      }
    }
    for (const c of p.corpi) {
      if (c.kind === 'CompoundStmt') visita(c, true, false, ambito);
      else visita(c, false, s.kind !== 'DoStmt' && s.kind !== 'SwitchStmt', ambito);
    }
  }
  visita(corpo, true, false, fineDi(corpo));
  istruzioni.sort((x, y) => x.da - y.da);

  // Where the table's anchor is matched: at the statement's first token, and
  // for a do-while also at the brace that closes its body and at its while.
  for (const x of istruzioni) {
    x.gettoni = [indice.get(x.da)];
    if (x.s.kind === 'DoStmt') {
      const c = indice.get(inizioDi(x.p.condizione));
      x.gettoni.push(c - 3, c - 2);
    }
  }

  // The variables the page shows: parameters and locals of the types it
  // reads; constants are no variables.
  const parametri = d.inner.filter((c) => c.kind === 'ParmVarDecl');
  const leggibile = (t) => ['int', 'char', 'nodo*'].includes(t) || enums.has(t);
  const variabili = [];
  const aggiungi = (v, extra) => {
    if (!v.name) return;
    const { tipo, rif } = tipoDi(v.type.qualType);
    if (!leggibile(tipo)) return;
    if (variabili.length === posti) {
      throw new Error(`${dove(inizioDi(v))}: ${v.name} is ${d.name}'s variable number ${posti + 1}: ` +
        `the call's record has ${posti} places (lezione.h)`);
    }
    variabili.push({ nome: v.name, tipo, rif, posto: variabili.length, ...extra });
  };
  for (const v of parametri) aggiungi(v, { parametro: true });
  locali.sort((x, y) => inizioDi(x.v) - inizioDi(y.v));
  for (const l of locali) {
    aggiungi(l.v, { parametro: false, senzaValore: !l.v.init, dichiarazione: l.dichiarazione,
      visibileDa: l.ciclo ? fineDi(l.dichiarazione) : fine(l.dichiarazione), visibileA: l.ambito, ciclo: l.ciclo,
      riga: riga(inizioDi(l.v)) });
  }
  for (const nome of voce.copia || []) {
    if (!variabili.some((v) => v.nome === nome)) throw new Error(`passi.json: ${d.name} copies ${nome}, which it does not declare`);
  }
  for (const v of variabili) v.copia = (voce.copia || []).includes(v.nome);

  return { nome: d.name, file: fileNome, d, corpo, istruzioni, ritorni, variabili, void: /^void\b/.test(d.type.qualType),
    da: riga(inizioDi(d)), a: riga(fineDi(d) - 1), dove, riga, fine };
}

// ---- The copy ----

function innesta(tabella, sorgenti, clang = trovaClang()) {
  const testi = {};
  const funzioni = {};
  const definite = [];
  const enumerate = new Map();
  const posti = postiDelRecord(clang, sorgenti);
  for (const nome of tabella.file) {
    const percorso = path.join(sorgenti, nome);
    const testo = fs.readFileSync(percorso, 'latin1');
    const inizi = [0];
    for (let i = 0; i < testo.length; ++i) if (testo[i] === '\n') inizi.push(i + 1);
    const righeDi = (offset) => {
      let lo = 0;
      let hi = inizi.length - 1;
      while (lo < hi) {
        const m = (lo + hi + 1) >> 1;
        if (inizi[m] <= offset) lo = m; else hi = m - 1;
      }
      return lo + 1;
    };
    const dichiarazioni = albero(clang, percorso, sorgenti);
    const enums = enumerazioni(dichiarazioni);
    for (const [n, valori] of enums) enumerate.set(n, valori);
    const gettoni = lessico(testo);
    testi[nome] = { testo, modifiche: [], righeDi };
    for (const d of definizioni(dichiarazioni)) {
      definite.push({ d, file: nome, testo, gettoni, righeDi, enums });
    }
  }

  tabella.funzioni.forEach((voce, id) => {
    const trovate = definite.filter((x) => x.d.name === voce.nome);
    if (trovate.length > 1) {
      throw new Error(`${trovate.map((x) => `${x.file}:${x.righeDi(inizioDi(x.d))}`).join(', ')}: ` +
        `${voce.nome} is defined more than once; the lesson steps one`);
    }
    if (!trovate.length) throw new Error(sparita(voce.nome, tabella, definite));
    const x = trovate[0];
    funzioni[voce.nome] = { id, ...leggiFunzione(x.d, x.gettoni, x.file, x.righeDi, x.enums, voce, posti),
      foglia: Boolean(voce.foglia), stampa: Boolean(voce.stampa), gettoni: x.gettoni };
  });

  const modifica = (f, at, testo, ordine) => testi[f.file].modifiche.push({ at, testo, ordine });

  // Which variables are seen where a stop is: a parameter everywhere, a local
  // past its declaration, to the end of its block (a loop's counter in its
  // own test too).
  const visibili = (f, dove) => f.variabili.filter((v) => v.parametro || (v.visibileDa <= dove && dove < v.visibileA));

  // A leaf hands its variables' values to the hook, a reference's address;
  // 0 stands for one not in scope, so that each keeps its place.
  function aggancio(f, id, stampa, dove) {
    if (!f.foglia) {
      const copie = visibili(f, dove).filter((v) => v.copia).map((v) => `VELMIRTO_COPIA(${v.posto}, ${v.nome})`);
      if (copie.length && stampa) throw new Error(`${f.nome}: a copied variable in a step of the redraw`);
      if (copie.length) return `VELMIRTO_FERMA_CON(${id}, (${copie.join(', ')}))`;
      return `VELMIRTO_FERMA${stampa ? '_STAMPA' : ''}(${id})`;
    }
    const viste = new Set(visibili(f, dove).map((v) => v.posto));
    const valori = f.variabili.map((v) => (!viste.has(v.posto) ? '0' : v.rif ? `&${v.nome}` : v.nome));
    while (valori.length && valori[valori.length - 1] === '0') valori.pop();
    return `VELMIRTO_FOGLIA${stampa ? '_STAMPA' : ''}(${[id, f.id, stampa ? 1 : 0, ...valori].join(', ')})`;
  }

  const fermate = [];
  const coperte = new Map();
  tabella.passi.forEach((passo) => {
    const f = funzioni[passo.funzione];
    if (!f) throw new Error(`passi.json: step ${passo.nome}: no function ${passo.funzione} in the table`);
    const ancora = lessico(passo.testo);
    const trovate = f.istruzioni.filter((x) => x.gettoni.some((k) => comincia(f.gettoni, k, ancora)));
    if (passo.volta ? trovate.length < passo.volta : trovate.length !== 1) {
      throw new Error(`${f.file}:${f.da}: step ${passo.nome} of passi.json: ${trovate.length} statements of ` +
        `${f.nome} (lines ${f.da}-${f.a}) begin with "${passo.testo}", not ` +
        `${passo.volta ? `${passo.volta} or more` : 'one'}` +
        (trovate.length ? `: lines ${trovate.map((x) => f.riga(x.da)).join(', ')}` : ': its statement is gone'));
    }
    const x = trovate[passo.volta ? passo.volta - 1 : 0];
    if (coperte.has(x)) throw new Error(`${f.dove(x.da)}: steps ${coperte.get(x)} and ${passo.nome} on one statement`);
    coperte.set(x, passo.nome);
    const id = fermate.length;
    const stampa = f.stampa || Boolean(passo.stampa);
    const condizione = CONDIZIONALI.has(x.s.kind);
    if (condizione && !x.p.condizione) throw new Error(`${f.dove(x.da)}: a loop with no test to stop at`);
    const dove = condizione ? inizioDi(x.p.condizione) : x.da;
    const gancio = aggancio(f, id, stampa, dove);
    if (passo.attesa !== undefined && !ATTESE.has(passo.attesa)) {
      throw new Error(`passi.json: step ${passo.nome}: no wait "${passo.attesa}" (${[...ATTESE].join(', ')})`);
    }
    const attesa = passo.attesa !== undefined;
    if (attesa && condizione) throw new Error(`${f.dove(x.da)}: step ${passo.nome} waits after a test`);
    if (condizione) {
      modifica(f, dove, `(${gancio}, `, 5);
      modifica(f, fineDi(x.p.condizione), ')', 0);
    } else {
      const prima = (attesa ? `velmirto_attesa = velmirto_attesa_${passo.attesa}; ` : '') +
        (passo.attesa === 'menu' ? '++velmirto_menu; ' : '');
      modifica(f, x.da, prima + gancio + '; ', 4);
    }
    const riga = f.riga(x.s.kind === 'DoStmt' ? dove : x.da);
    const fermata = { id, nome: passo.nome, funzione: passo.funzione, file: f.file, riga,
      frase: passo.frase, stampa, menu: passo.attesa === 'menu', attesa: passo.attesa || null,
      avanzi: passo.avanzi || [],
      scarto: passo.scarto || 0, visibili: visibili(f, dove).map((v) => v.nome) };
    if (passo.dettaglio) {
      // A step the lesson may run through unseen cannot ask: its question
      // would never open. Its lines are the statement's, or an if's or a
      // loop's test alone: their bodies are steps of their own.
      if (passo.domanda) throw new Error(`${f.dove(x.da)}: step ${passo.nome} is a detail and asks a question`);
      fermata.dettaglio = [f.riga(dove), f.riga((condizione ? fineDi(x.p.condizione) : x.a) - 1)];
    }
    if (passo.giro) {
      const { variabile, di } = passo.giro;
      for (const nome of [variabile, di]) {
        if (!fermata.visibili.includes(nome)) throw new Error(`${f.dove(x.da)}: step ${passo.nome}: turn's ${nome} not in scope`);
      }
      // Its turn shows at every line of the loop.
      fermata.giro = { ...passo.giro, posto: f.variabili.find((v) => v.nome === variabile).posto,
        righe: [f.riga(x.da), f.riga(x.a - 1)] };
    }
    if (passo.domanda) fermata.domanda = domanda(passo, fermata, f, x);
    const lette = letture(x.p ? x.p.condizione : x.s, f);
    if (lette.length) fermata.letture = lette;
    fermate.push(fermata);
    x.fermata = fermata;
  });

  // Every statement of a block is a step.
  for (const f of Object.values(funzioni)) {
    for (const x of f.istruzioni) {
      if (x.obbligata && !coperte.has(x)) {
        const testo = testi[f.file].testo.slice(x.da, x.a).split('\n')[0].trim();
        throw new Error(`${f.dove(x.da)}: "${testo}" in ${f.nome} has no step in passi.json`);
      }
    }
  }

  for (const f of Object.values(funzioni)) {
    // A body of one statement gets its braces, for a hook to go before it.
    for (const x of f.istruzioni) {
      if (!x.sciolta) continue;
      modifica(f, x.da, '{ ', 3);
      modifica(f, x.a, ' }', 1);
    }
    const apre = inizioDi(f.corpo) + 1;
    if (f.foglia) {
      modifica(f, apre, ` VELMIRTO_FOGLIA_ENTRA${f.stampa ? '_STAMPA' : ''};`, 6);
      continue;
    }
    // Each call of a function that calls others keeps its record, with the
    // addresses of its parameters; its locals join it as they are declared.
    const params = f.variabili.filter((v) => v.parametro && !v.copia)
      .map((v) => ` VELMIRTO_VEDE(${v.posto}, ${v.nome});`).join('');
    modifica(f, apre, ` VELMIRTO_ENTRA(${f.id});${params}`, 6);
    for (const v of f.variabili) {
      if (v.parametro || v.copia) continue;
      if (v.ciclo) {
        throw new Error(`${f.file}:${v.riga}: ${v.nome}, declared by its loop, has no address before the ` +
          `loop's test: ${f.nome} must copy it ("copia" in passi.json)`);
      }
      modifica(f, v.visibileDa, ` VELMIRTO_VEDE(${v.posto}, ${v.nome});`, 2);
    }
    // The record goes at each return, after the returned value is computed:
    // a call made there still has this one as its caller. A void function
    // also loses it at its end.
    for (const r of f.ritorni) {
      const valore = (r.inner || [])[0];
      if (valore) {
        modifica(f, inizioDi(valore), 'VELMIRTO_ESCE(', 5);
        modifica(f, fineDi(valore), ')', 0);
      } else {
        modifica(f, inizioDi(r) + 'return'.length, ' velmirto_esce(velmirto_qui)', 0);
      }
    }
    if (f.void) modifica(f, fineDi(f.corpo) - 1, 'velmirto_esce(velmirto_qui); ', 1);
  }

  const nomi = tabella.funzioni.map((f) => f.nome);
  const versioni = (tabella.versioni || []).map((v, k) =>
    versione(v, k + 1, funzioni[v.funzione], testi[(funzioni[v.funzione] || {}).file], fermate, nomi, aggancio));
  // Each function with versions asks, as it starts, whether the page chose
  // one of them: the version then runs in its place.
  for (const nome of new Set(versioni.map((v) => v.funzione))) {
    const f = funzioni[nome];
    modifica(f, inizioDi(f.corpo) + 1, ` VELMIRTO_VERSIONE(velmirto_${f.nome}(${argomenti(f)}));`, 7);
  }

  const file = {};
  for (const [nome, t] of Object.entries(testi)) {
    t.modifiche.sort((x, y) => x.at - y.at || x.ordine - y.ordine);
    let fuori = '';
    let da = 0;
    for (const m of t.modifiche) {
      fuori += t.testo.slice(da, m.at) + m.testo;
      da = m.at;
    }
    file[nome] = fuori + t.testo.slice(da);
  }

  const dati = {};
  for (const f of Object.values(funzioni)) {
    const righe = testi[f.file].testo.split('\n');
    dati[f.nome] = { id: f.id, file: f.file, da: f.da, a: f.a,
      righe: righe.slice(f.da - 1, f.a), foglia: f.foglia, stampa: f.stampa,
      variabili: f.variabili.map(({ nome, tipo, rif, copia, posto, parametro, senzaValore }) =>
        ({ nome, tipo, rif, copia, posto, parametro, senzaValore })) };
  }
  for (const v of versioni) dati[v.nome] = v.dati;
  const tipi = new Set(Object.values(dati).flatMap((f) => f.variabili.map((v) => v.tipo)));
  return { file, funzioni: dati, fermate, nomi, versioni: versioni.map(({ dati: _, ...v }) => v),
    versioniCpp: testoVersioni(versioni, funzioni, testi, sorgenti),
    enumerazioni: Object.fromEntries([...enumerate].filter(([n]) => tipi.has(n))) };
}

// A function's parameters, as its call passes them on.
function argomenti(f) {
  const p = f.d.inner.filter((c) => c.kind === 'ParmVarDecl');
  if (p.some((c) => !c.name)) throw new Error(`${f.dove(inizioDi(f.d))}: ${f.nome} has a parameter with no name, which its versions cannot pass on`);
  return p.map((c) => c.name).join(', ');
}

// A version of a leaf: the function with one change, its own steps and
// hooks, under its own name. Its statements keep their slots, so that its
// lines face those of the function it changes: a statement moved takes the
// slot of the one it goes before, and the others shift by one; a statement
// dropped leaves its line empty.
function versione(v, numero, f, testo, fermate, nomi, aggancio) {
  const qui = `versioni.json: version ${v.valore}`;
  if (!f) throw new Error(`${qui}: no function ${v.funzione} in passi.json`);
  if (!f.foglia || !f.void) throw new Error(`${f.dove(inizioDi(f.d))}: ${qui}: ${f.nome} is not a void leaf of passi.json`);
  const cima = f.istruzioni.filter((x) => (f.corpo.inner || []).includes(x.s));
  if (cima.length !== f.istruzioni.length || cima.some((x) => x.p)) {
    throw new Error(`${f.dove(inizioDi(f.d))}: ${qui}: ${f.nome} has a statement holding others, which a version cannot change`);
  }
  const trova = (parole) => {
    const ancora = lessico(parole);
    const t = cima.filter((x) => comincia(f.gettoni, x.gettoni[0], ancora));
    if (t.length !== 1) {
      throw new Error(`${f.file}:${f.da}: ${qui} no longer applies: ${t.length} statements of ${f.nome} ` +
        `(lines ${f.da}-${f.a}) begin with "${parole}", not one`);
    }
    return t[0];
  };
  let ordine = [...cima];
  if (v.togli && !v.sposta) {
    const x = trova(v.togli);
    ordine = ordine.map((y) => (y === x ? null : y));
  } else if (v.sposta && v.prima && !v.togli) {
    const x = trova(v.sposta);
    const y = trova(v.prima);
    if (x === y) throw new Error(`${qui}: "${v.sposta}" is moved before itself`);
    ordine = ordine.filter((z) => z !== x);
    ordine.splice(ordine.indexOf(y), 0, x);
  } else {
    throw new Error(`${qui}: one change, "togli" or "sposta" with "prima"`);
  }
  if (!/^[A-Za-z_]\w*$/.test(v.nome || '') || nomi.includes(v.nome)) {
    throw new Error(`${qui}: "${v.nome}" is no new function's name`);
  }
  const id = nomi.length;
  nomi.push(v.nome);
  const nomeDi = f.gettoni.find((g) => g.da >= inizioDi(f.d) && g.t === f.nome);
  const apre = inizioDi(f.corpo) + 1;
  const t = testo.testo;
  let chiaro = t.slice(inizioDi(f.d), nomeDi.da) + v.nome + t.slice(nomeDi.a, apre);
  let innestato = chiaro + ` VELMIRTO_FOGLIA_ENTRA${f.stampa ? '_STAMPA' : ''};`;
  const riga = () => f.da + (chiaro.match(/\n/g) || []).length;
  const diverse = [];
  const passi = [];
  let da = apre;
  cima.forEach((posto, i) => {
    const vuoto = t.slice(da, posto.da);
    chiaro += vuoto;
    innestato += vuoto;
    da = posto.a;
    const x = ordine[i];
    if (x !== posto) diverse.push(riga());
    if (!x) return;
    const base = x.fermata;
    const cambio = (v.passi || {})[base.nome] || {};
    const fermata = { ...base, id: fermate.length, funzione: v.nome, riga: riga() };
    if (cambio.frase) fermata.frase = cambio.frase;
    if (cambio.domanda) fermata.domanda = domanda({ domanda: cambio.domanda, funzione: v.nome }, fermata, f, x);
    else if (base.domanda) fermata.domanda = { ...base.domanda, ...(cambio.perche ? { perche: cambio.perche } : {}) };
    passi.push(base.nome);
    fermate.push(fermata);
    const corpo = t.slice(x.da, x.a);
    chiaro += corpo;
    innestato += aggancio({ ...f, id }, fermata.id, fermata.stampa, x.da) + '; ' + corpo;
  });
  const resto = t.slice(da, fineDi(f.corpo));
  chiaro += resto;
  innestato += resto;
  for (const nome of Object.keys(v.passi || {})) {
    if (!passi.includes(nome)) throw new Error(`${qui}: a sentence for step ${nome}, which the version has not`);
  }
  const righe = chiaro.split('\n');
  return { valore: v.valore, nome: v.nome, funzione: f.nome, etichetta: v.etichetta, numero, id, innestato,
    dati: { id, file: f.file, da: f.da, a: f.da + righe.length - 1, righe, foglia: true, stampa: f.stampa,
      variabili: f.variabili.map(({ nome, tipo, rif, copia, posto, parametro, senzaValore }) =>
        ({ nome, tipo, rif, copia, posto, parametro, senzaValore })),
      versione: { valore: v.valore, di: f.nome, diverse } } };
}

// The page's versions in a file of their own, which only the page's
// program compiles: each version at the lines of the function it changes,
// and for each function with versions the call that runs the one chosen.
// The header goes into the hooked copy of the function's file.
function testoVersioni(versioni, funzioni, testi, sorgenti) {
  const file = [...new Set(versioni.map((v) => funzioni[v.funzione].file))];
  const inclusi = file.flatMap((nome) => testi[nome].testo.split('\n').filter((r) => /^\s*#\s*include\b/.test(r)));
  const h = ['// Made by innesta.js from versioni.json and the sources.', '#pragma once', ...new Set(inclusi)];
  let cpp = '// Made by innesta.js from versioni.json and the sources.\n#include "versioni.h"\n\n' +
    'int velmirto_versione = 0;\n';
  for (const v of versioni) {
    const f = funzioni[v.funzione];
    cpp += `#line ${f.da} ${JSON.stringify(path.resolve(sorgenti, f.file))}\n${v.innestato}\n`;
  }
  for (const nome of new Set(versioni.map((v) => v.funzione))) {
    const f = funzioni[nome];
    const t = testi[f.file].testo;
    const nomeDi = f.gettoni.find((g) => g.da >= inizioDi(f.d) && g.t === f.nome);
    const firma = `bool velmirto_${f.nome}${t.slice(nomeDi.a, inizioDi(f.corpo)).trim()}`;
    h.push(firma + ';');
    cpp += `#line ${cpp.split('\n').length + 1} "versioni.cpp"\n${firma} {\n  switch (velmirto_versione) {\n`;
    for (const v of versioni.filter((x) => x.funzione === nome)) {
      cpp += `    case ${v.numero}:\n      ${v.nome}(${argomenti(f)});\n      return true;\n`;
    }
    cpp += '    default:\n      return false;\n  }\n}\n';
  }
  return { h: h.join('\n') + '\n', cpp };
}

// The words of nodes a statement reads through a pointer variable of its
// function (`cima->prossimo`), as clang's tree has them: what the page
// checks, at the stop after it, against the blocks already given back. A
// word written (the left of an assignment) is not read.
function letture(s, f) {
  const trovate = [];
  const nome = (e) => {
    while (e && (e.kind === 'ImplicitCastExpr' || e.kind === 'ParenExpr')) e = (e.inner || [])[0];
    return e && e.kind === 'DeclRefExpr' && e.referencedDecl ? e.referencedDecl.name : null;
  };
  const visita = (n, scritto) => {
    if (!n || typeof n !== 'object') return;
    if (n.kind === 'MemberExpr' && n.isArrow && !scritto) {
      const puntatore = nome((n.inner || [])[0]);
      const v = f.variabili.find((y) => y.nome === puntatore && y.tipo === 'nodo*');
      if (v && !trovate.some((t) => t.puntatore === puntatore && t.campo === n.name))
        trovate.push({ puntatore, campo: n.name });
    }
    const assegna = (n.kind === 'BinaryOperator' && n.opcode === '=') || n.kind === 'CompoundAssignOperator';
    (n.inner || []).forEach((c, k) => visita(c, assegna && k === 0));
  };
  visita(s, false);
  return trovate;
}

// Why a function of the table is not found: renamed, most likely, into the
// function that now holds its steps' statements.
function sparita(nome, tabella, definite) {
  const ancore = tabella.passi.filter((p) => p.funzione === nome).map((p) => lessico(p.testo));
  const nomi = new Set(tabella.funzioni.map((f) => f.nome));
  let meglio = null;
  for (const x of definite) {
    if (nomi.has(x.d.name)) continue;
    const corpo = x.gettoni.filter((g) => g.da >= inizioDi(x.d) && g.a <= fineDi(x.d));
    const tenute = ancore.filter((a) => corpo.some((g, k) => comincia(corpo, k, a))).length;
    if (tenute && (!meglio || tenute > meglio.tenute)) meglio = { x, tenute };
  }
  if (!meglio) return `passi.json steps ${nome}, which no file of the lesson defines (${tabella.file.join(', ')})`;
  const { x } = meglio;
  return `${x.file}:${x.righeDi(inizioDi(x.d))}: ${x.d.name} holds ${meglio.tenute} of the statements of ` +
    `passi.json's ${nome}, which no file defines: a renamed function takes its new name in passi.json too`;
}

// What a question needs to be answered from the program after its step:
// the variable it asks about in scope there, or the lines a branch enters.
function domanda(passo, fermata, f, x) {
  const q = { ...passo.domanda };
  const testi = {
    puntatore: () => `Dove punter\u00e0 ${q.chi}?`,
    numero: () => `Quanto varr\u00e0 ${q.chi}?`,
    stampa: () => `Quale valore scriver\u00e0 ${passo.funzione}?`,
    libera: () => 'Quale nodo torner\u00e0 all\u2019heap?',
    persi: () => 'Quanti nodi sono persi?',
    ramo: () => q.testo,
  };
  if (!testi[q.tipo]) throw new Error(`passi.json: step ${passo.nome}: no kind of question "${q.tipo}"`);
  q.testo = testi[q.tipo]();
  if (q.chi) {
    const radice = q.chi.split('->')[0];
    // In scope at the step, or declared by it.
    const v = f.variabili.find((y) => y.nome === radice);
    if (!v || !(fermata.visibili.includes(radice) || v.dichiarazione === x.s)) {
      throw new Error(`${f.dove(x.da)}: step ${passo.nome} asks about ${radice}, not in scope`);
    }
  }
  if (q.tipo === 'ramo') {
    if (x.s.kind !== 'IfStmt') throw new Error(`${f.dove(x.da)}: step ${passo.nome} asks about a branch, not at an if`);
    // The lines the branch runs when the test holds.
    const allora = x.p.corpi[0];
    const dentro = allora.kind === 'CompoundStmt' && (allora.inner || []).length ? allora.inner : [allora];
    q.allora = [f.riga(inizioDi(dentro[0])), f.riga(f.fine(dentro[dentro.length - 1]) - 1)];
  }
  return q;
}

function scrivi(tabella, sorgenti, uscita, clang) {
  const { file, funzioni, fermate, nomi, versioni, versioniCpp, enumerazioni } = innesta(tabella, sorgenti, clang);
  fs.mkdirSync(uscita, { recursive: true });
  for (const [nome, testo] of Object.entries(file)) {
    // Diagnostics and debug lines name the real file, at the same lines.
    const origine = JSON.stringify(path.resolve(sorgenti, nome));
    fs.writeFileSync(path.join(uscita, nome), `#line 1 ${origine}\n` + testo, 'latin1');
  }
  fs.writeFileSync(path.join(uscita, 'versioni.h'), versioniCpp.h, 'latin1');
  fs.writeFileSync(path.join(uscita, 'versioni.cpp'), versioniCpp.cpp, 'latin1');
  const dati = JSON.stringify({ funzioni, nomi, fermate, enumerazioni,
    versioni: versioni.map(({ innestato: _, ...v }) => v) }, null, 1)
    .replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  fs.writeFileSync(path.join(uscita, 'lezione-dati.js'),
    '// Made by innesta.js from passi.json and the sources.\nexport default ' + dati + ';\n');
}

export { innesta, lessico };

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [tabella, sorgenti, uscita, clang, versioni] = process.argv.slice(2);
  try {
    const passi = JSON.parse(fs.readFileSync(tabella, 'utf8'));
    if (versioni) passi.versioni = JSON.parse(fs.readFileSync(versioni, 'utf8')).versioni;
    scrivi(passi, sorgenti, uscita, clang || undefined);
  } catch (e) {
    console.error(`innesta.js: ${e.message}`);
    process.exit(1);
  }
}

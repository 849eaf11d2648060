// The page's copy of the program made from copies of src/ that a maintainer
// has edited: a change of layout gives the same lesson with the same table;
// any other edit gives a copy that is the edited program with hooks, or
// fails naming the file, the line and what passi.json lacks. No browser.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { differenza } from '../../tests/senza_lezione.mjs';
import { innesta, lessico } from '../innesta.js';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const src = path.join(aQui, '..', '..', 'src');
const tabella = JSON.parse(fs.readFileSync(path.join(aQui, '..', 'passi.json'), 'utf8'));
const clang = process.env.VELMIRTO_CLANG || undefined;
const prima = innesta(tabella, src, clang);

// src/ copied, with `modifiche` applied: { file: text => text }.
function sorgenti(modifiche = {}) {
  const cartella = fs.mkdtempSync(path.join(os.tmpdir(), 'innesto-'));
  for (const nome of fs.readdirSync(src)) {
    let testo = fs.readFileSync(path.join(src, nome), 'latin1');
    if (modifiche[nome]) {
      const nuovo = modifiche[nome](testo);
      assert.notEqual(nuovo, testo, `the edit changes nothing in ${nome}`);
      testo = nuovo;
    }
    fs.writeFileSync(path.join(cartella, nome), testo, 'latin1');
  }
  return cartella;
}

const una = (da, a) => (testo) => testo.replace(da, a);
// The line where `testo` first begins in the edited file.
const rigaDi = (cartella, nome, testo) => {
  const tutto = fs.readFileSync(path.join(cartella, nome), 'latin1');
  assert.ok(tutto.includes(testo), testo);
  return tutto.slice(0, tutto.indexOf(testo)).split('\n').length;
};
const senzaRighe = ({ funzioni, fermate, nomi }) => ({
  nomi,
  funzioni: Object.fromEntries(Object.entries(funzioni).map(([k, { da, a, righe, ...f }]) => [k, f])),
  fermate: fermate.map(({ riga, ...f }) => ({ ...f,
    ...(f.giro && { giro: { ...f.giro, righe: null } }), ...(f.domanda && { domanda: { ...f.domanda, allora: null } }),
    ...(f.dettaglio && { dettaglio: true }) })),
});
const conTabella = (cambia) => {
  const t = structuredClone(tabella);
  cambia(t);
  return t;
};
const rinomina = (da, a) => (testo) => testo.replace(new RegExp(`\\b${da}\\b`, 'g'), a);

// The same lesson: the same stops, variables and questions, each stop on a
// line of its own statement, and hooks on the same tokens.
function stessaLezione(dati, cartella) {
  assert.deepEqual(senzaRighe(dati), senzaRighe(prima));
  for (const f of dati.fermate) {
    const passo = tabella.passi.find((p) => p.nome === f.nome);
    const riga = dati.funzioni[f.funzione].righe[f.riga - dati.funzioni[f.funzione].da];
    const primo = lessico(passo.testo).find((g) => g.t !== '}').t;
    assert.ok(lessico(riga).some((g) => g.t === primo), `${f.nome}: line ${f.riga} is "${riga}"`);
  }
  for (const nome of tabella.file) {
    assert.deepEqual(lessico(dati.file[nome]).map((g) => g.t), lessico(prima.file[nome]).map((g) => g.t), nome);
  }
  return cartella;
}

// The edited program with hooks, and a copy the compiler takes.
function comeIlProgramma(dati, cartella) {
  for (const nome of tabella.file) {
    const copia = path.join(cartella, 'copia-' + nome);
    fs.writeFileSync(copia, dati.file[nome], 'latin1');
    assert.equal(differenza(fs.readFileSync(path.join(cartella, nome), 'latin1'), dati.file[nome]), null, nome);
    execFileSync(clang || 'clang++', ['-std=c++17', '-fsyntax-only', '-Wall', '-Wextra', '-Werror',
      '-include', path.join(cartella, 'lezione.h'), '-I', cartella, copia], { stdio: ['ignore', 'ignore', 'pipe'] });
  }
}

test('the table as it is: every step, in its order', () => {
  assert.deepEqual(prima.fermate.map((f) => f.nome), tabella.passi.map((p) => p.nome));
});

const casi = [
  { nome: 'an if and its return over two lines', stessa: true,
    modifiche: { 'Velmirto.cpp': una('if (esito == Lettura::finita) return false;',
      'if (esito == Lettura::finita)\n    return false;') } },
  { nome: 'clang-format at a column limit of 50', stessa: true, formatta: 50 },
  { nome: 'clang-format at a column limit of 120', stessa: true, formatta: 120 },
  { nome: 'visualizza takes a const nodo*',
    modifiche: { 'nodo.h': una('void visualizza(nodo*& testa', 'void visualizza(const nodo* testa'),
      'nodo.cpp': una('void visualizza(nodo*& testa', 'void visualizza(const nodo* testa') },
    poi: (dati) => assert.deepEqual(dati.funzioni.visualizza.variabili[0],
      { nome: 'testa', tipo: 'nodo*', rif: false, copia: false, posto: 0, parametro: true, senzaValore: undefined }) },
  { nome: 'a step renamed keeps what the program waits for',
    tabella: conTabella((t) => { t.passi.find((p) => p.nome === 'manuale-chiedi').nome = 'manuale-numero'; }),
    poi: (dati) => {
      const id = dati.fermate.findIndex((f) => f.nome === 'manuale-numero');
      assert.ok(dati.file['Velmirto.cpp'].includes(`velmirto_attesa = velmirto_attesa_numero; VELMIRTO_FERMA(${id}); const Lettura esito`));
    } },
  { nome: 'a stepped function renamed in src/ alone', modifiche: { 'Velmirto.cpp': rinomina('pop_uno', 'togli_uno') },
    errore: /^Velmirto\.cpp:(\d+): togli_uno holds \d+ of the statements of passi\.json's pop_uno/,
    riga: ['Velmirto.cpp', 'bool togli_uno('] },
  { nome: 'a stepped function renamed in src/ and in the table',
    modifiche: { 'Velmirto.cpp': rinomina('pop_uno', 'togli_uno') },
    tabella: conTabella((t) => {
      for (const x of [...t.funzioni, ...t.passi]) {
        for (const k of ['nome', 'funzione', 'testo']) if (x[k]) x[k] = rinomina('pop_uno', 'togli_uno')(x[k]);
      }
    }) },
  { nome: 'a new statement', modifiche: { 'nodo.cpp': una('  delete cima;', '  cima->prossimo = nullptr;\n  delete cima;') },
    errore: /^nodo\.cpp:(\d+): "cima->prossimo = nullptr;" in pop has no step in passi\.json$/,
    riga: ['nodo.cpp', 'cima->prossimo = nullptr;'] },
  { nome: 'a new statement with its step',
    modifiche: { 'nodo.cpp': una('  delete cima;', '  cima->prossimo = nullptr;\n  delete cima;') },
    tabella: conTabella((t) => {
      t.passi.splice(t.passi.findIndex((p) => p.nome === 'pop-libera'), 0,
        { nome: 'pop-stacca', funzione: 'pop', testo: 'cima->prossimo = nullptr;', frase: 'cima non punta più a nulla.' });
    }),
    poi: (dati) => assert.deepEqual(dati.fermate.find((f) => f.nome === 'pop-stacca').visibili,
      ['testa', 'contatore', 'cima']) },
  { nome: 'a statement added to push', modifiche: { 'nodo.cpp': una('  ++contatore;\n', '  ++contatore;\n  valore = 0;\n') },
    errore: /^nodo\.cpp:(\d+): "valore = 0;" in push has no step in passi\.json$/, riga: ['nodo.cpp', 'valore = 0;'] },
  { nome: 'a statement added to pop_uno, before a return',
    modifiche: { 'Velmirto.cpp': una('  return pausa();\n}\n\nbool pop_molti', '  contatore = contatore;\n  return pausa();\n}\n\nbool pop_molti') },
    errore: /^Velmirto\.cpp:(\d+): "contatore = contatore;" in pop_uno has no step/,
    riga: ['Velmirto.cpp', 'contatore = contatore;'] },
  { nome: 'a step\'s statement rewritten', modifiche: { 'nodo.cpp': una('  --contatore;\n', '  contatore -= 1;\n') },
    errore: /^nodo\.cpp:(\d+): step pop-conta of passi\.json: 0 statements of pop .*its statement is gone$/,
    riga: ['nodo.cpp', 'void pop('] },
  { nome: 'a refusal\'s test rewritten', modifiche: { 'Velmirto.cpp': una('  if (testa == nullptr) {\n', '  if (!testa) {\n') },
    errore: /^Velmirto\.cpp:(\d+): step molti-vuota of passi\.json: 0 statements/, riga: ['Velmirto.cpp', 'bool pop_molti('] },
  { nome: 'a question on a variable out of scope',
    tabella: conTabella((t) => { t.passi.find((p) => p.nome === 'push-new').domanda = { tipo: 'puntatore', chi: 'cima' }; }),
    errore: /^nodo\.cpp:(\d+): step push-new asks about cima, not in scope$/, riga: ['nodo.cpp', 'nodo* nuovo = new nodo;'] },
  { nome: 'a branch asked where nothing is tested',
    tabella: conTabella((t) => { t.passi.find((p) => p.nome === 'uno-pausa').domanda = { tipo: 'ramo', testo: 'Si torna?' }; }),
    errore: /^Velmirto\.cpp:(\d+): step uno-pausa asks about a branch, not at an if$/,
    riga: ['Velmirto.cpp', 'return pausa();\n}\n\nbool pop_molti'] },
  { nome: 'a detail that asks', tabella: conTabella((t) => {
    t.passi.find((p) => p.nome === 'molti-respira').domanda = { tipo: 'ramo', testo: 'Si aggiorna lo schermo?' };
  }),
    errore: /^Velmirto\.cpp:(\d+): step molti-respira is a detail and asks a question$/,
    riga: ['Velmirto.cpp', 'if (i % per_passo == 0)'] },
  { nome: 'a statement removed', modifiche: { 'Velmirto.cpp': una('    svuota_uscita();\n', '') },
    errore: /^Velmirto\.cpp:(\d+): step molti-svuota of passi\.json: 0 statements of pop_molti .*its statement is gone$/,
    riga: ['Velmirto.cpp', 'bool pop_molti('] },
  { nome: 'a 9th variable', modifiche: { 'nodo.cpp': una('  nodo* nuovo = new nodo;',
    '  nodo* nuovo = new nodo;\n  int a = 0, b = 1, c = 2;\n  int d = a + b + c, e = d;') },
    errore: /^nodo\.cpp:(\d+): e is push's variable number 9: the call's record has 8 places/,
    riga: ['nodo.cpp', 'int d = a + b + c, e = d;'] },
  { nome: 'a 9th variable, with a record of 9 places', modifiche: {
    'nodo.cpp': una('  nodo* nuovo = new nodo;', '  nodo* nuovo = new nodo;\n  int a = 0, b = 1, c = 2;\n  int d = a + b + c, e = d;'),
    'lezione.h': una('std::uintptr_t variabili[8];', 'std::uintptr_t variabili[9];') },
  tabella: conTabella((t) => {
    t.passi.splice(t.passi.findIndex((p) => p.nome === 'push-valore'), 0,
      { nome: 'push-abc', funzione: 'push', testo: 'int a', frase: 'a, b, c.' },
      { nome: 'push-de', funzione: 'push', testo: 'int d', frase: 'd, e.' });
  }),
  poi: (dati) => assert.deepEqual(dati.funzioni.push.variabili.map((v) => v.nome),
    ['testa', 'contatore', 'valore', 'nuovo', 'a', 'b', 'c', 'd', 'e']) },
];

for (const caso of casi) {
  test(caso.nome, () => {
    const cartella = sorgenti(caso.modifiche);
    try {
      if (caso.formatta) {
        execFileSync('clang-format', ['-i', `-style={BasedOnStyle: Google, ColumnLimit: ${caso.formatta}}`,
          ...tabella.file.map((n) => path.join(cartella, n))]);
      }
      const t = caso.tabella || tabella;
      if (caso.errore) {
        assert.throws(() => innesta(t, cartella, clang), (e) => {
          const m = caso.errore.exec(e.message);
          assert.ok(m, e.message);
          assert.equal(Number(m[1]), rigaDi(cartella, ...caso.riga), e.message);
          return true;
        });
        return;
      }
      const dati = innesta(t, cartella, clang);
      if (caso.stessa) stessaLezione(dati, cartella);
      else comeIlProgramma(dati, cartella);
      if (caso.poi) caso.poi(dati);
    } finally {
      fs.rmSync(cartella, { recursive: true, force: true });
    }
  });
}

// The versions with a mistake: each is its function with the one change
// versioni.json names, compiled beside the copy; an edit of src/ that the
// change no longer fits fails naming the version and where.
const versioni = JSON.parse(fs.readFileSync(path.join(aQui, '..', 'versioni.json'), 'utf8')).versioni;

function versioniGiuste(dati, cartella) {
  for (const v of dati.versioni) {
    const giusta = dati.funzioni[v.funzione];
    const sua = dati.funzioni[v.nome];
    assert.equal(sua.da, giusta.da, v.valore);
    const gettoni = (righe) => righe.flatMap((r) => lessico(r).map((g) => g.t));
    // Its name aside.
    const testo = (f, i) => lessico(f.righe[i] || '').map((g) => (g.t === v.nome ? v.funzione : g.t)).join(' ');
    const diverse = sua.righe.map((_, i) => i).filter((i) => testo(sua, i) !== testo(giusta, i)).map((i) => sua.da + i);
    assert.deepEqual(sua.versione.diverse, diverse, v.valore);
    const tolte = gettoni(giusta.righe).length - gettoni(sua.righe).length;
    const t = versioni.find((x) => x.valore === v.valore);
    assert.equal(tolte, t.togli ? lessico(t.togli).length : 0, v.valore);
    // Its steps are on its own lines, in its order.
    const passi = dati.fermate.filter((f) => f.funzione === v.nome);
    assert.deepEqual(passi.map((f) => f.riga), [...passi.map((f) => f.riga)].sort((a, b) => a - b), v.valore);
    for (const f of passi) {
      const passo = tabella.passi.find((p) => p.nome === f.nome);
      assert.ok(sua.righe[f.riga - sua.da].includes(lessico(passo.testo)[0].t), `${v.valore}: ${f.nome}`);
    }
  }
  fs.writeFileSync(path.join(cartella, 'versioni.h'), dati.versioniCpp.h, 'latin1');
  fs.writeFileSync(path.join(cartella, 'versioni.cpp'), dati.versioniCpp.cpp, 'latin1');
  fs.writeFileSync(path.join(cartella, 'copia-nodo.cpp'), dati.file['nodo.cpp'], 'latin1');
  for (const [file, prima] of [['versioni.cpp', []], ['copia-nodo.cpp', ['-include', path.join(cartella, 'versioni.h')]]]) {
    execFileSync(clang || 'clang++', ['-std=c++17', '-fsyntax-only', '-Wall', '-Wextra', '-Wpedantic', '-Werror',
      '-include', path.join(cartella, 'lezione.h'), ...prima, '-I', cartella, path.join(cartella, file)],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  }
}

const casiVersioni = [
  { nome: 'the versions as they are' },
  { nome: 'the versions at a column limit of 50', formatta: 50 },
  { nome: 'a version whose statement src/ renamed',
    modifiche: { 'nodo.cpp': (testo) => testo.replace(/\bcima\b/g, 'alto') },
    tabella: conTabella((t) => {
      for (const p of t.passi) for (const k of ['testo', 'frase']) p[k] = p[k].replace(/\bcima\b/g, 'alto');
      for (const p of t.passi) if (p.domanda && p.domanda.chi === 'cima') p.domanda.chi = 'alto';
    }),
    errore: /^nodo\.cpp:(\d+): versioni\.json: version pop-senza-delete no longer applies: 0 statements of pop/,
    riga: ['nodo.cpp', 'void pop('] },
  { nome: 'a version of a function that is no leaf',
    versioni: [{ valore: 'x', nome: 'pop_uno_x', funzione: 'pop_uno', togli: 'return pausa();' }],
    errore: /^Velmirto\.cpp:(\d+): versioni\.json: version x: pop_uno is not a void leaf/,
    riga: ['Velmirto.cpp', 'bool pop_uno('] },
];

for (const caso of casiVersioni) {
  test(caso.nome, () => {
    const cartella = sorgenti(caso.modifiche);
    try {
      if (caso.formatta) {
        execFileSync('clang-format', ['-i', `-style={BasedOnStyle: Google, ColumnLimit: ${caso.formatta}}`,
          ...tabella.file.map((n) => path.join(cartella, n))]);
      }
      const t = { ...(caso.tabella || tabella), versioni: caso.versioni || versioni };
      if (caso.errore) {
        assert.throws(() => innesta(t, cartella, clang), (e) => {
          const m = caso.errore.exec(e.message);
          assert.ok(m, e.message);
          assert.equal(Number(m[1]), rigaDi(cartella, ...caso.riga), e.message);
          return true;
        });
        return;
      }
      versioniGiuste(innesta(t, cartella, clang), cartella);
    } finally {
      fs.rmSync(cartella, { recursive: true, force: true });
    }
  });
}

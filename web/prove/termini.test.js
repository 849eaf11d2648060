// One term for each idea in the page's Italian: the lesson's sentences and
// questions in passi.json, and the strings the page shows, checked against
// a table of forms kept out and forms asked for. No browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const tabella = JSON.parse(fs.readFileSync(new URL('../passi.json', import.meta.url), 'utf8'));

const cartella = path.join(aQui, '..');

// Each sentence of the table with the step it belongs to, in the table's order.
const frasi = tabella.passi.flatMap((p) => [
  { dove: p.nome, testo: p.frase },
  ...(p.domanda ? [{ dove: p.nome + ' (perche)', testo: p.domanda.perche || '' }] : []),
  ...(p.domanda && p.domanda.tipo === 'ramo' ? [{ dove: p.nome + ' (domanda)', testo: p.domanda.testo }] : []),
]);

// The strings a page file holds, its comments left out: what a learner may
// read. In index.html, its text and the labels of its controls.
function stringheDi(file) {
  const testo = fs.readFileSync(path.join(cartella, file), 'utf8');
  const decodifica = (t) => t.replace(/\\u([0-9a-fA-F]{4})/g, (_, h) => String.fromCharCode(parseInt(h, 16)))
    .replace(/\\(.)/g, '$1');
  if (file.endsWith('.html')) {
    const corpo = testo.replace(/<style>[\s\S]*?<\/style>/g, '').replace(/<script[\s\S]*?<\/script>/g, '');
    const attributi = [...corpo.matchAll(/(?:aria-label|placeholder|title)="([^"]*)"/g)].map((m) => m[1]);
    const parti = corpo.replace(/<[^>]*>/g, '\n').replace(/&#8217;/g, '\u2019').split('\n')
      .map((t) => t.trim()).filter(Boolean);
    return [...parti, ...attributi].map((t) => ({ dove: file, testo: t }));
  }
  const codice = testo.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '').replace(/ \/\/ .*$/gm, '');
  return [...codice.matchAll(/'((?:[^'\\\n]|\\.)*)'|`((?:[^`\\]|\\.)*)`/g)]
    .map((m) => ({ dove: file, testo: decodifica(m[1] ?? m[2]) }))
    .filter((s) => /[a-z]{2,} [a-z]{2,}/i.test(s.testo));
}
const pagina = ['index.html', 'memoria.js', 'quadro.js', 'lezione.js', 'domande.js', 'condividi.js', 'pagina.js',
  'lista.js', 'guida.js'].flatMap(stringheDi);

// Forms kept out, each with the one the page uses instead. `tranne`: the
// steps where the other form is the point of the sentence.
const vietate = [
  { forma: /per copia/i, invece: 'passato per valore' },
  { forma: /\bnullptr\b/, invece: 'NULL, as the panel shows it', tranne: ['main-testa'] },
  { forma: /[a-zà-ú]'[a-zà-ú]/i, invece: 'the typographic apostrophe \u2019, as the page writes it' },
  { forma: /\b(in|la|alla|dalla|di|della|vecchia) cima\b/i, invece: '"il primo nodo": cima is only the variable' },
  { forma: /\bnod[oi] sotto\b/i, invece: 'il nodo successivo' },
  { forma: /\berrore \(std::bad_alloc\)|lanci\w* un errore/i, invece: 'new throws an exception (eccezione)' },
  { forma: /\bDa solo\b/, invece: 'Automatico' },
  { forma: /Non proprio/, invece: 'Risposta sbagliata: what the program did, and why' },
  { forma: /\bramo\b/i, invece: 'what the program does with the if: entra / non entra nell\u2019if' },
  { forma: /non si pu\u00f2 rifare|aspetta dal terminale|volte tanti|punta a lui/i, invece: 'a plain sentence' },
];

for (const { forma, invece, tranne = [] } of vietate) {
  test(`no ${forma} in the page's Italian: ${invece}`, () => {
    const trovate = [...frasi, ...pagina].filter((s) => forma.test(s.testo) && !tranne.includes(s.dove));
    assert.deepEqual(trovate.map((s) => `${s.dove}: ${s.testo}`), []);
  });
}

// Forms asked for: a term said one way wherever it comes.
test('passing is said "passato per valore" or "passato per riferimento"', () => {
  const dette = [...frasi, ...pagina].flatMap((s) => [...s.testo.matchAll(/(\S+) per (valore|riferimento)\b/g)]
    .map((m) => ({ dove: s.dove, detto: m[0] })));
  assert.ok(dette.length >= 3, 'the lesson says how arguments are passed');
  assert.deepEqual(dette.filter((d) => !/^passat[oaie] /.test(d.detto)).map((d) => `${d.dove}: ${d.detto}`), []);
});

test('the heap is glossed "memoria dinamica (heap)" where the lesson and the panel first name it', () => {
  const prima = frasi.find((s) => /heap/i.test(s.testo));
  assert.match(prima.testo, /memoria dinamica \(heap\)/, prima.dove);
  const new_ = frasi.find((s) => s.dove === 'push-new');
  assert.match(new_.testo, /memoria dinamica \(heap\)/, 'where new first asks for a node');
  assert.ok(pagina.some((s) => s.dove === 'memoria.js' && /^Memoria dinamica \(heap\)/.test(s.testo)),
    'the panel\'s heading');
});

test('the empty pointer is NULL in the panel and the sentences that name it', () => {
  const vuote = frasi.filter((s) => /testa vale (NULL|nullptr|0\b)/.test(s.testo));
  assert.ok(vuote.length >= 2);
  for (const s of vuote) assert.match(s.testo, /testa vale NULL/, s.dove);
  assert.ok(pagina.some((s) => /^NULL, nessun nodo$/.test(s.testo)), 'the answer for the empty pointer');
});

test('an exception is called one, wherever std::bad_alloc is named', () => {
  const dette = frasi.filter((s) => s.testo.includes('bad_alloc'));
  assert.ok(dette.length >= 3);
  for (const s of dette) assert.match(s.testo, /eccezione/, s.dove);
});

test('the panel\'s jargon glossed where the panel names it', () => {
  for (const [parola, forma] of [
    ['Dati statici', /^Dati statici: le variabili globali/],
    ['allocatore', /allocatore \(la parte della libreria/],
  ]) {
    const dette = pagina.filter((s) => s.dove === 'memoria.js' && s.testo.includes(parola));
    assert.ok(dette.length > 0, parola);
    assert.ok(dette.some((s) => forma.test(s.testo)), `${parola}: no gloss among ${dette.length} mentions`);
  }
});

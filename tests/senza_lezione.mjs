// The lesson lives only in the page's copy of the program: the files of src/
// it is made from name no hook, the native program holds no symbol of one,
// and the copy with its hooks taken out is those files token for token (a
// body of one statement may have gained its braces, nothing else).
//   node tests/senza_lezione.mjs NM PROGRAM... -- web/passi.json src/ COPY/
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { lessico } from '../web/innesta.js';

const gancio = (t) => /^(velmirto_|VELMIRTO_)/.test(t);

// The copy's tokens without its hooks: each statement a hook makes, the
// hook before a test (and the parentheses it added), the record's exit
// around a returned value.
function senzaGanci(testo) {
  const g = lessico(testo.replace(/^#line .*\n/, ''));
  const chiusa = (k) => {
    let n = 0;
    for (let j = k; j < g.length; ++j) {
      if (g[j].t === '(') ++n;
      else if (g[j].t === ')' && --n === 0) return j;
    }
    throw new Error(`unbalanced parentheses at offset ${g[k].da}`);
  };
  // Past a hook: its name, its arguments, or its assignment.
  const dopo = (k) => {
    if (g[k + 1] && g[k + 1].t === '(') return chiusa(k + 1) + 1;
    if (g[k + 1] && g[k + 1].t === '=') return k + 3;
    return k + 1;
  };
  const via = new Set();
  const fuori = [];
  for (let k = 0; k < g.length; ++k) {
    if (via.has(k)) continue;
    const t = g[k].t;
    if (t === '(' && g[k + 1] && gancio(g[k + 1].t)) {
      const j = dopo(k + 1);
      if (g[j] && g[j].t === ',') {
        via.add(chiusa(k));
        k = j;
        continue;
      }
    }
    if (t === 'VELMIRTO_ESCE') {
      via.add(chiusa(k + 1));
      k += 1;
      continue;
    }
    if (t === '++' && g[k + 1] && gancio(g[k + 1].t) && g[k + 2].t === ';') {
      k += 2;
      continue;
    }
    if (gancio(t)) {
      const j = dopo(k);
      const prima = fuori[fuori.length - 1];
      k = g[j] && g[j].t === ';' && !(prima && prima.t === 'return') ? j : j - 1;
      continue;
    }
    fuori.push(g[k]);
  }
  return fuori;
}

// Where the copy, hooks out, differs from the source, or null. Braces the
// copy adds are let through.
function differenza(sorgente, copia) {
  const s = lessico(sorgente);
  const c = senzaGanci(copia);
  const riga = (offset) => sorgente.slice(0, offset).split('\n').length;
  let j = 0;
  let graffe = 0;
  for (const x of c) {
    if (j < s.length && x.t === s[j].t) {
      ++j;
    } else if (x.t === '{' || (x.t === '}' && graffe > 0)) {
      graffe += x.t === '{' ? 1 : -1;
    } else {
      return j < s.length ? `line ${riga(s[j].da)}: "${s[j].t}" in the source, "${x.t}" in the copy`
        : `"${x.t}" in the copy after the source's end`;
    }
  }
  if (j < s.length) return `line ${riga(s[j].da)}: "${s[j].t}" missing from the copy`;
  return graffe ? `${graffe} braces the copy opens and never closes` : null;
}

export { senzaGanci, differenza };

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const argomenti = process.argv.slice(2);
  const meta = argomenti.indexOf('--');
  const [nm, ...programmi] = argomenti.slice(0, meta);
  const [passi, sorgenti, copia] = argomenti.slice(meta + 1);
  const guasti = [];
  for (const p of programmi) {
    const simboli = execFileSync(nm, [p], { encoding: 'latin1', maxBuffer: 1 << 28 })
      .split('\n').filter((r) => /velmirto_/i.test(r));
    if (simboli.length) guasti.push(`${p}: ${simboli.length} symbols of the lesson, as ${simboli[0].trim()}`);
  }
  for (const nome of JSON.parse(fs.readFileSync(passi, 'utf8')).file) {
    const testo = fs.readFileSync(path.join(sorgenti, nome), 'latin1');
    const nominati = lessico(testo).filter((x) => gancio(x.t));
    if (nominati.length) guasti.push(`src/${nome}: names ${nominati[0].t}, a hook of the lesson`);
    const d = differenza(testo, fs.readFileSync(path.join(copia, nome), 'latin1'));
    if (d) guasti.push(`the page's ${nome} is not src/${nome} with hooks: ${d}`);
  }
  if (guasti.length) {
    console.error(guasti.join('\n'));
    process.exit(1);
  }
  console.log(`${programmi.length} programs with no hook; the copy is src/ with hooks`);
}

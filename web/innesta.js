'use strict';
// The page's copy of the program: src/nodo.cpp and src/Velmirto.cpp with the
// lesson's hooks put on the lines of the steps they stop before, so that the
// lines keep their numbers, and the data the page shows at each stop.
//   node web/innesta.js web/passi.json src/ build-web/lezione/
// Fails, writing nothing, when a statement of push or pop has no step, or a
// step no longer finds its line.
const fs = require('node:fs');
const path = require('node:path');

const aggancio = (id, locale) => `VELMIRTO_FERMATA(${id}, ${locale || 'nullptr'})`;

// The lines of each function: from its first line to the first "}" alone at
// the start of a line.
function funzione(righe, inizio, dove) {
  const da = righe.indexOf(inizio);
  if (da < 0) throw new Error(`${dove}: no line "${inizio}"`);
  const a = righe.indexOf('}', da);
  if (a < 0) throw new Error(`${dove}: "${inizio}" never ends`);
  return { da, a };
}

// The one line of the function that holds `testo`.
function riga(righe, f, testo, dove) {
  const trovate = [];
  for (let i = f.da + 1; i < f.a; ++i) if (righe[i].includes(testo)) trovate.push(i);
  if (trovate.length !== 1)
    throw new Error(`${dove}: "${testo}" is on ${trovate.length} lines of its function, not one`);
  return trovate[0];
}

function innesta(tabella, sorgenti) {
  const file = {};
  const originali = {};
  for (const nome of new Set(tabella.funzioni.map((f) => f.file))) {
    originali[nome] = fs.readFileSync(path.join(sorgenti, nome), 'latin1').split('\n');
    file[nome] = [...originali[nome]];
  }
  const funzioni = {};
  for (const f of tabella.funzioni) {
    const limiti = funzione(originali[f.file], f.inizio, f.nome);
    funzioni[f.nome] = { file: f.file, da: limiti.da + 1, a: limiti.a + 1,
      righe: originali[f.file].slice(limiti.da, limiti.a + 1) };
  }
  const fermate = [];
  const coperte = new Set();
  tabella.passi.forEach((passo) => {
    const f = funzioni[passo.funzione];
    const i = riga(originali[f.file], { da: f.da - 1, a: f.a - 1 }, passo.testo, passo.nome);
    const id = fermate.length;
    const testo = file[f.file][i];
    const dove = testo.indexOf(passo.testo);
    file[f.file][i] = testo.slice(0, dove) + aggancio(id, passo.locale) + '; ' + testo.slice(dove);
    coperte.add(f.file + ':' + i);
    const precedente = fermate[id - 1];
    fermate.push({ id, nome: passo.nome, funzione: passo.funzione, file: f.file, riga: i + 1,
      eseguita: precedente && precedente.funzione === passo.funzione ? precedente.riga : null,
      frase: passo.frase, locale: passo.locale || null, cambiato: passo.cambiato || null,
      avanzi: passo.avanzi || [], scarto: passo.scarto || 0 });
  });
  tabella.chiamate.forEach((chiamata, k) => {
    const f = funzioni[chiamata.funzione];
    const limiti = { da: f.da - 1, a: f.a - 1 };
    const i = riga(originali[f.file], limiti, chiamata.testo, chiamata.funzione);
    const poi = riga(originali[f.file], limiti, chiamata.poi, chiamata.funzione);
    const id = fermate.length;
    const testo = file[f.file][i];
    const dove = testo.indexOf(chiamata.testo);
    file[f.file][i] = testo.slice(0, dove) + `(${aggancio(id)}, ${chiamata.testo}, ${aggancio(id + 1)})` +
      testo.slice(dove + chiamata.testo.length);
    const comune = { funzione: chiamata.funzione, file: f.file, chiama: chiamata.chiamata,
      locale: null, avanzi: [], scarto: 0 };
    fermate.push({ ...comune, id, nome: `chiama-${chiamata.chiamata}`, riga: i + 1, eseguita: null,
      frase: chiamata.prima, cambiato: null });
    fermate.push({ ...comune, id: id + 1, nome: `ritorno-${chiamata.chiamata}`, riga: poi + 1,
      eseguita: i + 1, frase: chiamata.dopo,
      cambiato: chiamata.chiamata === 'push' ? 'contatore' : 'liberato' });
  });
  // Every statement of push and pop is a step.
  for (const nome of ['push', 'pop']) {
    const f = funzioni[nome];
    for (let i = f.da; i < f.a - 1; ++i) {
      const testo = originali[f.file][i].trim();
      if (testo.endsWith(';') && !coperte.has(f.file + ':' + i))
        throw new Error(`${f.file}:${i + 1}: "${testo}" in ${nome} has no step`);
    }
  }
  return { file, funzioni, fermate };
}

function scrivi(tabella, sorgenti, uscita) {
  const { file, funzioni, fermate } = innesta(tabella, sorgenti);
  fs.mkdirSync(uscita, { recursive: true });
  for (const [nome, righe] of Object.entries(file)) {
    // Diagnostics and debug lines name the real file, at the same lines.
    const origine = JSON.stringify(path.resolve(sorgenti, nome));
    fs.writeFileSync(path.join(uscita, nome), `#line 1 ${origine}\n` + righe.join('\n'), 'latin1');
  }
  const dati = JSON.stringify({ funzioni, fermate }, null, 1);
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

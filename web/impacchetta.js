// The page's modules as the one script a page loads: pagina.js and what it
// imports, xterm.js among them, in one file that a browser runs from a
// server or from the disk alike. The data made at build time (the lesson's
// table, the guide's text) are modules of the build folder, imported as
// if they stood beside the others.
//   node web/impacchetta.js OUTPUT.js LESSON_DATA.js GUIDE_DATA.js
// Fails, writing nothing, on a module that does not resolve or parse.
import * as esbuild from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const qui = path.dirname(fileURLToPath(import.meta.url));
const [uscita, lezione, guida] = process.argv.slice(2);
if (!uscita || !lezione || !guida) {
  process.stderr.write('use: node impacchetta.js OUTPUT.js LESSON_DATA.js GUIDE_DATA.js\n');
  process.exit(2);
}

const fatti = { './lezione-dati.js': path.resolve(lezione), './guida-dati.js': path.resolve(guida) };
const daCostruzione = {
  name: 'dati-della-costruzione',
  setup(costruzione) {
    costruzione.onResolve({ filter: /^\.\/(lezione|guida)-dati\.js$/ }, (a) => ({ path: fatti[a.path] }));
  },
};

try {
  await esbuild.build({
    entryPoints: [path.join(qui, 'pagina.js')],
    bundle: true,
    format: 'iife',
    outfile: uscita,
    plugins: [daCostruzione],
    // xterm.js's notice, kept whole at the end.
    legalComments: 'eof',
    logLevel: 'error',
    charset: 'ascii',
  });
} catch (e) {
  process.stderr.write(`impacchetta.js: ${e.message}\n`);
  process.exit(1);
}

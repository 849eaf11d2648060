// The page as one file: the site's index.html with every style and script
// it loads written inside it, and the notices of what it ships at its end,
// so that the file alone, mailed or put on a course's platform or opened
// from a disk, is the whole page and asks nothing of any server.
//   node web/unico.js build-web/site build-web/velmirto.html
// Fails, writing nothing, where the page loads a file it cannot take in.
import fs from 'node:fs';
import path from 'node:path';

const [sito, uscita] = process.argv.slice(2);
if (!sito || !uscita) {
  process.stderr.write('use: node unico.js SITE_FOLDER OUTPUT.html\n');
  process.exit(2);
}

const leggi = (nome) => fs.readFileSync(path.join(sito, nome), 'utf8');

// A text goes inside a <style> or <script> only where nothing in it could
// end that element early or turn the parser aside.
function dentro(nome, testo, elemento) {
  for (const vietato of [`</${elemento}`, '<!--']) {
    if (testo.toLowerCase().includes(vietato))
      throw new Error(`${nome}: holds "${vietato}", which would end its <${elemento}> early`);
  }
  return testo;
}

const foglio = /<link rel="stylesheet" href="([\w.-]+)">/g;
const copione = /<script src="([\w.-]+)"><\/script>/g;

function unico() {
  let pagina = leggi('index.html');
  // Whatever else the page loads would be missing next to the file alone.
  const resto = /\b(?:src|href)="(?!data:|#)([^"]*)"/.exec(pagina.replace(foglio, '').replace(copione, ''));
  if (resto) throw new Error(`index.html: loads "${resto[1]}", which the one file cannot hold`);
  pagina = pagina.replace(foglio, (_, nome) => `<style>\n${dentro(nome, leggi(nome), 'style')}\n</style>`);
  pagina = pagina.replace(copione, (_, nome) => `<script>\n${dentro(nome, leggi(nome), 'script')}\n</script>`);
  const avvisi = ['LICENSE.txt', 'xterm-LICENSE.txt'].map((nome) => {
    const testo = leggi(nome);
    if (testo.includes('--')) throw new Error(`${nome}: holds "--", which no HTML comment can`);
    return `<!--\n${nome}\n\n${testo}-->\n`;
  });
  return pagina + avvisi.join('');
}

try {
  const testo = unico();
  fs.writeFileSync(uscita + '.tmp', testo);
  fs.renameSync(uscita + '.tmp', uscita);
} catch (e) {
  process.stderr.write(`unico.js: ${e.message}\n`);
  process.exit(1);
}

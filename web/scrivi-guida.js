// The teacher's guide, doc/guida.md, as the page shows it: its Markdown, of
// the few forms it uses, turned into HTML once, at build time, so that the
// page and the one file carry the same text as the repository.
//   node web/scrivi-guida.js doc/guida.md build-web/web/guida-dati.js
// Fails, writing nothing, on a form it does not know.
import fs from 'node:fs';

const [sorgente, uscita] = process.argv.slice(2);

const sicuro = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// Code, bold and links (their text only: the page is not where the
// repository's files are).
function inLinea(testo) {
  return testo.split(/(`[^`]*`)/).map((pezzo) => {
    if (pezzo.startsWith('`') && pezzo.endsWith('`') && pezzo.length > 1)
      return `<code>${sicuro(pezzo.slice(1, -1))}</code>`;
    return sicuro(pezzo).replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')
      .replace(/\[([^\]]+)\]\([^)]+\)/g, '$1');
  }).join('');
}

function html(testo) {
  const blocchi = [];
  let aperto = null;  // { tipo: 'p' | 'ul' | 'ol', righe: [] }
  const chiudi = () => {
    if (!aperto) return;
    if (aperto.tipo === 'p') blocchi.push(`<p>${inLinea(aperto.righe.join(' '))}</p>`);
    else blocchi.push(`<${aperto.tipo}>` + aperto.righe.map((v) => `<li>${inLinea(v)}</li>`).join('') +
      `</${aperto.tipo}>`);
    aperto = null;
  };
  testo.split('\n').forEach((riga, i) => {
    const titolo = /^(#{1,3}) (.+)$/.exec(riga);
    const voce = /^(- |\d+\. )(.*)$/.exec(riga);
    if (riga.trim() === '') {
      chiudi();
    } else if (titolo) {
      chiudi();
      const livello = titolo[1].length + 1;
      blocchi.push(`<h${livello}>${inLinea(titolo[2])}</h${livello}>`);
    } else if (voce) {
      const tipo = voce[1] === '- ' ? 'ul' : 'ol';
      if (!aperto || aperto.tipo !== tipo) {
        chiudi();
        aperto = { tipo, righe: [] };
      }
      aperto.righe.push(voce[2]);
    } else if (/^ {2,}\S/.test(riga) && aperto && aperto.tipo !== 'p') {
      aperto.righe[aperto.righe.length - 1] += ' ' + riga.trim();
    } else if (/^[^\s>|`<]/.test(riga) || (/^`/.test(riga) && !riga.startsWith('```'))) {
      if (aperto && aperto.tipo !== 'p') chiudi();
      if (!aperto) aperto = { tipo: 'p', righe: [] };
      aperto.righe.push(riga.trim());
    } else {
      throw new Error(`${sorgente}:${i + 1}: a form the page does not show: "${riga}"`);
    }
  });
  chiudi();
  return blocchi.join('\n');
}

// Every character past ASCII as an escape, as the page's other scripts
// write them: the file reads the same in any encoding.
const ascii = (t) => t.replace(/[^\x00-\x7f]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));

try {
  const testo = html(fs.readFileSync(sorgente, 'utf8'));
  fs.writeFileSync(uscita, `// Made by scrivi-guida.js from doc/guida.md.\nexport default ${ascii(JSON.stringify(testo))};\n`);
} catch (e) {
  process.stderr.write(`scrivi-guida.js: ${e.message}\n`);
  process.exit(1);
}

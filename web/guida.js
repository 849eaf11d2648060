// The teacher's guide and its glossary in the page: the text of
// doc/guida.md, made part of the page when it is built, so that the one
// file carries it too.
// The text is in the page only while the guide is open: closed, none of its
// words stands among the page's own.
import testoGuida from './guida-dati.js';

const finestra = document.getElementById('guida-testo');
const corpo = document.getElementById('guida-corpo');
document.getElementById('guida').addEventListener('click', () => {
  corpo.innerHTML = testoGuida;
  finestra.showModal();
});
document.getElementById('guida-chiudi').addEventListener('click', () => finestra.close());
finestra.addEventListener('close', () => corpo.replaceChildren());

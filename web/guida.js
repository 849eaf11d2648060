'use strict';
// The teacher's guide and its glossary in the page: the text of
// doc/guida.md, made part of the page when it is built, so that the one
// file carries it too.
(function () {
  const finestra = document.getElementById('guida-testo');
  document.getElementById('guida-corpo').innerHTML = testoGuida;
  document.getElementById('guida').addEventListener('click', () => finestra.showModal());
  document.getElementById('guida-chiudi').addEventListener('click', () => finestra.close());
})();

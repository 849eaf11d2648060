'use strict';
// The layouts the page's program hands over as it starts (the call's
// record, the jump, the wait codes, the allocator's record, the node), read
// from the built program itself in node: the tests lay out their hand-made
// memories from these, never from a copy.
const path = require('node:path');

const sito = path.resolve(process.env.VELMIRTO_SITO ||
  path.join(__dirname, '..', '..', 'build-web', 'site'));

let lette = null;

function forme() {
  if (lette) return lette;
  const Velmirto = require(path.join(sito, 'velmirto.js'));
  const date = {};
  lette = Velmirto({
    velmirtoLezione: (d) => { date.lezione = d; },
    velmirtoAllocazioni: (d) => { date.allocazioni = d; },
  }).then(() => {
    const { cornice, salto, attese } = date.lezione;
    const { memoria, ...allocazioni } = date.allocazioni;
    return { cornice, salto, attese, allocazioni, nodo: allocazioni.nodo };
  });
  return lette;
}

module.exports = { forme };

// The layouts the page's program hands over as it starts (the call's
// record, the jump, the wait codes, the allocator's record, the node), read
// from the built program itself in node: the tests lay out their hand-made
// memories from these, never from a copy.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const aQui = path.dirname(fileURLToPath(import.meta.url));

const sito = path.resolve(process.env.VELMIRTO_SITO ||
  path.join(aQui, '..', '..', 'build-web', 'site'));

let lette = null;

function forme() {
  if (lette) return lette;
  // The program's script is no module: it sets module.exports in node.
  const Velmirto = createRequire(import.meta.url)(path.join(sito, 'velmirto.js'));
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

export { forme };

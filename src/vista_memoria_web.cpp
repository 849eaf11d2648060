#include <emscripten.h>

#include <cstddef>

#include "nodo.h"
#include "vista_memoria.h"

namespace {

// The page walks the nodes itself while the program waits for a key: it
// learns their layout from here rather than guessing it, and gets a way to
// the memory, not a view of it, since growing the memory replaces the view.
// Addresses come as signed 32-bit numbers, and are taken as unsigned. The
// body is JavaScript, left as written.
// clang-format off
EM_JS(void, consegna_alla_pagina,
      (const void* testa, const void* contatore, const void* massimo,
       int dimensione, int allineamento, int valore, int prossimo), {
  if (!Module.velmirtoMemoria) return;
  Module.velmirtoMemoria({
    testa: testa >>> 0, contatore: contatore >>> 0, massimo: massimo >>> 0,
    dimensione: dimensione, allineamento: allineamento,
    valore: valore, prossimo: prossimo,
    memoria: function () { return HEAPU8.buffer; }
  });
});
// clang-format on

}  // namespace

void mostra_memoria(const void* testa, const void* contatore,
                    const void* massimo) {
  consegna_alla_pagina(
      testa, contatore, massimo, static_cast<int>(sizeof(nodo)),
      static_cast<int>(alignof(nodo)), static_cast<int>(offsetof(nodo, valore)),
      static_cast<int>(offsetof(nodo, prossimo)));
}

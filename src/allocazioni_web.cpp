#include <emscripten.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "nodo.h"

// The page's program keeps the life of every block as the allocator sees
// it, so that the lesson says which node is new and which went back to the
// heap from what happened, not from what two pictures of the list differ
// by. The record is static and of a fixed size: it never asks the heap for
// room, which may have just run out.

namespace {

// One allocation or release. `fermata` is the page's count of its readings
// of the memory (stops and key waits) when it happened, written by the
// page; a released block's first bytes are kept as they were before the
// allocator reused them, so that a freed node shows what it held.
struct evento {
  std::uintptr_t indirizzo;
  int fermata;
  int dimensione;  // the bytes asked of new; -1 for a release
  // The heap's bytes the block takes: what the allocator gives and the word
  // before it where it keeps the block's size, its share.
  int spazio;
  unsigned char contenuto[sizeof(nodo)];
};

// The last `posti` events; the oldest are written over. Both counters
// count every event since the start, so that the page knows how many it
// has not seen.
constexpr unsigned posti = 2048;
static_assert((posti & (posti - 1)) == 0, "posti must be a power of two");

struct registro {
  unsigned allocati;
  unsigned liberati;
  int fermata;
  evento eventi[posti];
};
registro allocazioni;

inline evento& prossimo_evento() {
  return allocazioni
      .eventi[(allocazioni.allocati + allocazioni.liberati) & (posti - 1)];
}

// clang-format off
EM_JS(void, consegna_allocazioni,
      (const void* registro, int posti, int dimensione_evento, int allocati,
       int liberati, int fermata, int eventi, int indirizzo, int fermata_evento,
       int dimensione, int contenuto, int nodo, int allineamento, int valore,
       int prossimo, int spazio), {
  if (!Module.velmirtoAllocazioni) return;
  Module.velmirtoAllocazioni({
    registro: registro >>> 0, posti: posti, dimensioneEvento: dimensione_evento,
    allocati: allocati, liberati: liberati, fermata: fermata, eventi: eventi,
    evento: { indirizzo: indirizzo, fermata: fermata_evento, dimensione: dimensione,
              contenuto: contenuto, spazio: spazio },
    nodo: { dimensione: nodo, allineamento: allineamento, valore: valore,
            prossimo: prossimo },
    memoria: function () { return HEAPU8.buffer; }
  });
});
// clang-format on

bool consegnato() {
  consegna_allocazioni(
      &allocazioni, static_cast<int>(posti), static_cast<int>(sizeof(evento)),
      static_cast<int>(offsetof(registro, allocati)),
      static_cast<int>(offsetof(registro, liberati)),
      static_cast<int>(offsetof(registro, fermata)),
      static_cast<int>(offsetof(registro, eventi)),
      static_cast<int>(offsetof(evento, indirizzo)),
      static_cast<int>(offsetof(evento, fermata)),
      static_cast<int>(offsetof(evento, dimensione)),
      static_cast<int>(offsetof(evento, contenuto)),
      static_cast<int>(sizeof(nodo)), static_cast<int>(alignof(nodo)),
      static_cast<int>(offsetof(nodo, valore)),
      static_cast<int>(offsetof(nodo, prossimo)),
      static_cast<int>(offsetof(evento, spazio)));
  return true;
}
const bool pronto = consegnato();

}  // namespace

// The allocation as the standard asks it: the handler is called as long as
// it returns, and with none set the failure is a bad_alloc.
void* operator new(std::size_t dimensione) {
  static_cast<void>(pronto);
  for (;;) {
    void* blocco = std::malloc(dimensione != 0 ? dimensione : 1);
    if (blocco != nullptr) {
      evento& e = prossimo_evento();
      e.indirizzo = reinterpret_cast<std::uintptr_t>(blocco);
      e.fermata = allocazioni.fermata;
      e.dimensione = static_cast<int>(dimensione);
      e.spazio =
          static_cast<int>(malloc_usable_size(blocco) + sizeof(std::size_t));
      ++allocazioni.allocati;
      return blocco;
    }
    const std::new_handler gestore = std::get_new_handler();
    if (gestore == nullptr) throw std::bad_alloc();
    gestore();
  }
}

void operator delete(void* blocco) noexcept {
  if (blocco == nullptr) return;
  evento& e = prossimo_evento();
  e.indirizzo = reinterpret_cast<std::uintptr_t>(blocco);
  e.fermata = allocazioni.fermata;
  e.dimensione = -1;
  // Every block the allocator gives holds at least a node's bytes.
  std::memcpy(e.contenuto, blocco, sizeof e.contenuto);
  ++allocazioni.liberati;
  std::free(blocco);
}

void operator delete(void* blocco, std::size_t) noexcept {
  ::operator delete(blocco);
}

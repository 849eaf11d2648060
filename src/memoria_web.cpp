#include <cstdlib>
#include <new>

#include "memoria.h"

namespace {

// The bad_alloc of a failed push is itself allocated on the heap that has
// just run out; this block, set aside early, makes room for it.
constexpr std::size_t riserva_byte = 4096;
void* riserva = nullptr;

// operator new retries as long as a handler returns, and the freed block
// would only feed more nodes: so the handler ends the push itself, as the
// standard lets a handler do.
void memoria_finita() {
  std::free(riserva);
  riserva = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

void limita_memoria() {
  // After a failure the exception's memory is free again, and the block is
  // taken back from there.
  if (riserva == nullptr) riserva = std::malloc(riserva_byte);
  if (riserva != nullptr) std::set_new_handler(memoria_finita);
}

// A WebAssembly memory never shrinks: freed nodes stay for the next ones.
void restituisci_memoria() {}

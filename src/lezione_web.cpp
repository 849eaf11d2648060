#include <emscripten.h>

#include <cstdlib>

#include "console.h"
#include "lezione.h"

// Written by the page: not zero while the lesson stops the program.
int velmirto_lezione = 0;

namespace {

// clang-format off
EM_JS(void, consegna_lezione, (int* interruttore), {
  if (!Module.velmirtoLezione) return;
  Module.velmirtoLezione({
    interruttore: interruttore,
    memoria: function () { return HEAPU8.buffer; }
  });
});
// clang-format on

// Resolves when the learner goes on: 1 when a Ctrl+C came meanwhile. The
// local's address goes out with the step, so the node's words are in memory
// before the page reads them, not held in registers.
EM_ASYNC_JS(int, fermata_della_pagina, (int passo, const void* locale),
            { return await Module.velmirtoFermata(passo, locale); });

// A stop unwinds the stack onto the heap as a key wait does, and a push may
// stop with the heap full: this block, held the rest of the time, makes the
// room.
constexpr std::size_t per_fermata = VELMIRTO_PILA_ATTESA + 4096;
void* spazio_fermata = nullptr;

bool consegnata() {
  spazio_fermata = std::malloc(per_fermata);
  consegna_lezione(&velmirto_lezione);
  return true;
}
const bool pronta = consegnata();

}  // namespace

void velmirto_fermata(int passo, const void* locale) {
  static_cast<void>(pronta);
  // What the step wrote is on the page before it stops.
  svuota_uscita();
  std::free(spazio_fermata);
  const int interrotto = fermata_della_pagina(passo, locale);
  spazio_fermata = std::malloc(per_fermata);
  if (interrotto != 0) {
    svuota_uscita();
    std::exit(130);  // as a Ctrl+C at a key wait
  }
}

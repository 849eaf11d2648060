#include "avanzamento.h"

#include <chrono>
#include <iostream>

#include "console.h"

namespace {

using orologio = std::chrono::steady_clock;

orologio::time_point prossimo_disegno;
bool disegnato = false;

}  // namespace

void inizia_avanzamento() {
  disegnato = false;
  if (schermo_interattivo())
    prossimo_disegno = orologio::now() + std::chrono::milliseconds(500);
}

void segna_avanzamento(int inseriti, int richiesti) {
  if (!schermo_interattivo()) return;
  const orologio::time_point adesso = orologio::now();
  if (adesso < prossimo_disegno) return;
  prossimo_disegno = adesso + std::chrono::milliseconds(100);
  // The count only grows, so each line covers the one before.
  std::cout << "\r  inseriti " << inseriti << " valori su " << richiesti
            << "..." << std::flush;
  disegnato = true;
}

void chiudi_avanzamento() {
  if (disegnato) std::cout << "\r\x1b[K";
  disegnato = false;
}

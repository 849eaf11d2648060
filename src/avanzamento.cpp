#include "avanzamento.h"

#include <chrono>
#include <cstdio>
#include <iostream>

#include "console.h"

namespace {

using orologio = std::chrono::steady_clock;

constexpr char formato[] = "  inseriti %d su %d";

orologio::time_point prossimo_disegno;
bool possibile = false;  // at a terminal, with room for the line
bool salvato = false;    // the cursor's place is saved
bool disegnato = false;

}  // namespace

// The line is drawn where the cursor stood as the push began, which may be
// just after the quantity prompt, so it must fit beside that prompt: once it
// wraps, the terminal may scroll, and that place is lost.
void inizia_avanzamento(int richiesti) {
  salvato = disegnato = false;
  possibile = false;
  if (!schermo_interattivo()) return;
  constexpr int domanda = 41;  // "quantit\xE0 di numeri casuali da inserire : "
  const int lunghezza =
      std::snprintf(nullptr, 0, formato, richiesti, richiesti);
  possibile = colonne_schermo() > domanda + lunghezza;
  if (possibile) tastiera_silenziosa(true);
  prossimo_disegno = orologio::now() + std::chrono::milliseconds(500);
}

void segna_avanzamento(int inseriti, int richiesti) {
  if (!possibile || inseriti >= richiesti) return;
  // Saved at once, so that keys echoed meanwhile are written over.
  if (!salvato) std::cout << "\0337" << std::flush;
  salvato = true;
  const orologio::time_point adesso = orologio::now();
  if (adesso < prossimo_disegno) return;
  prossimo_disegno = adesso + std::chrono::milliseconds(100);
  char riga[64];
  std::snprintf(riga, sizeof riga, formato, inseriti, richiesti);
  std::cout << "\0338" << riga << std::flush;
  disegnato = true;
}

void chiudi_avanzamento() {
  if (disegnato) std::cout << "\0338\x1b[K";
  if (possibile) tastiera_silenziosa(false);
  disegnato = possibile = false;
}

#include "avanzamento.h"

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>

#include "console.h"
#include "console_interno.h"

namespace {

using orologio = std::chrono::steady_clock;

constexpr char formato[] = "  %d/%d";

orologio::time_point prossimo_disegno;
int lunghezza = 0;  // of the widest line of this push
int partenza = 0;   // the column the line starts at
unsigned long riprese_viste = 0;
bool possibile = false;  // a status line, at a terminal
bool salvabile = true;   // the cursor's place saved, or the line's start
bool salvato = false;    // the cursor's place is saved
bool disegnato = false;

// The line starts where the cursor stood as the push began: at the start of
// a line after a number typed, or just after the prompt when the number came
// from the rest of a line. Once it wraps the terminal may scroll and the
// place is lost, so it is drawn only where it fits.
bool ci_sta() {
  const int larghezza = colonne_schermo();
  return larghezza > 0 && partenza % larghezza + lunghezza < larghezza &&
         (salvabile || partenza % larghezza == 0);
}

// Erased to the screen's end: a window made narrower meanwhile may have
// wrapped the line onto the row below.
void chiudi_riga() {
  if (disegnato && salvabile)
    std::cout << "\0338\x1b[J" << std::flush;
  else if (disegnato)
    std::cout << '\r' << std::setw(lunghezza) << "" << '\r' << std::flush;
  disegnato = false;
  riga_di_stato(0);
}

}  // namespace

void inizia_avanzamento(int richiesti, Progresso progresso) {
  salvato = disegnato = false;
  lunghezza = std::snprintf(nullptr, 0, formato, richiesti, richiesti);
  possibile = progresso == Progresso::su_riga_di_stato && schermo_interattivo();
  if (!possibile) return;
  partenza = colonna_cursore();
  salvabile = cursore_salvabile();
  possibile = ci_sta();
  if (!possibile) return;
  riprese_viste = riprese();
  prossimo_disegno = orologio::now() + std::chrono::milliseconds(500);
}

// The cursor goes back to the saved place after each line, so that a stop
// finds it there. After a continue the place is taken again: the shell may
// have written meanwhile, and the line then goes below what it wrote.
void segna_avanzamento(int fatti, int richiesti) {
  respira(fatti, richiesti);
  if (!possibile || fatti >= richiesti) return;
  if (riprese() != riprese_viste) {
    riprese_viste = riprese();
    salvato = disegnato = false;
  }
  if (!salvato && salvabile) std::cout << "\0337" << std::flush;
  salvato = true;
  const orologio::time_point adesso = orologio::now();
  if (adesso < prossimo_disegno) return;
  prossimo_disegno = adesso + std::chrono::milliseconds(100);
  if (!ci_sta()) {  // the window was made narrower
    chiudi_riga();
    return;
  }
  char riga[64];
  std::snprintf(riga, sizeof riga, formato, fatti, richiesti);
  riga_di_stato(lunghezza);
  const char* const ritorno = salvabile ? "\0338" : "\r";
  std::cout << ritorno << riga << ritorno << std::flush;
  disegnato = true;
}

void chiudi_avanzamento() {
  chiudi_riga();
  possibile = false;
}

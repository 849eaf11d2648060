// The page's copy of the program, built natively with every hook live and a
// stop that returns at once: it must talk exactly as the program does, and
// each stop's record of calls must hold together, down to main.
#include <cstdlib>

#include "lezione.h"

int velmirto_lezione = 1 << 30;
int velmirto_stampa = 1 << 30;
int velmirto_menu = 0;
int velmirto_attesa = 0;
const velmirto_cornice* velmirto_cima = nullptr;

void velmirto_fermata(int passo, velmirto_cornice* c, int stampa) {
  if (c->valori != 0) {
    c->chiamante = velmirto_cima;
    c->profondita =
        velmirto_cima != nullptr ? velmirto_cima->profondita + 1 : 0;
  }
  c->passo = passo;
  // A call that stops is the innermost one: every call it made has gone.
  if (c->valori == 0 && c != velmirto_cima) std::abort();
  int profondita = c->profondita;
  for (const velmirto_cornice* k = c; k != nullptr; k = k->chiamante) {
    if (k->profondita != profondita--) std::abort();
  }
  if (profondita != -1) std::abort();
  static_cast<void>(stampa);
}

#include "nodo.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <limits>

void push(nodo*& testa, int& contatore, int valore) {
  // The node is complete before the list sees it, so a failed allocation
  // leaves head and count untouched.
  nodo* nuovo = new nodo;
  nuovo->valore = valore;
  nuovo->prossimo = testa;
  testa = nuovo;
  ++contatore;
}

void pop(nodo*& testa, int& contatore) {
  nodo* cima = testa;
  std::cout << "elemento eliminato : " << cima->valore << std::endl;
  testa = cima->prossimo;
  --contatore;
  delete cima;
}

void visualizza(nodo*& testa, int contatore) {
  // Values go through a small block written whole: a list of millions costs
  // its bytes and no more, and needs no memory beyond this block even when
  // its nodes have taken nearly all there is.
  static constexpr char separatore[] = " | ";
  constexpr std::ptrdiff_t per_valore =
      std::numeric_limits<int>::digits10 + 2 + sizeof separatore - 1;
  char blocco[8192];
  char* const limite = blocco + sizeof blocco - per_valore;
  char* fine = blocco;

  std::cout << "\nelementi inseriti : | ";
  const nodo* cursore = testa;
  for (int i = 0; i < contatore; ++i) {
    if (fine > limite) {
      std::cout.write(blocco, fine - blocco);
      fine = blocco;
    }
    fine = std::to_chars(fine, fine + per_valore, cursore->valore).ptr;
    std::memcpy(fine, separatore, sizeof separatore - 1);
    fine += sizeof separatore - 1;
    cursore = cursore->prossimo;
  }
  std::cout.write(blocco, fine - blocco);
}

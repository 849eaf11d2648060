// The plain program the whole of velmirto is measured against: the same
// number of heap nodes and random values, formatted once to standard output.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "nodo.h"

int main(int argc, char** argv) {
  const int quanti = argc > 1 ? std::atoi(argv[1]) : 2000000;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  nodo* testa = nullptr;
  for (int i = 0; i < quanti; ++i)
    testa = new nodo{std::rand() % 100 + 1, testa};
  static char blocco[1 << 16];
  char* fine = blocco;
  for (const nodo* n = testa; n; n = n->prossimo) {
    if (fine > blocco + sizeof blocco - 16) {
      std::fwrite(blocco, 1, static_cast<size_t>(fine - blocco), stdout);
      fine = blocco;
    }
    fine = std::to_chars(fine, fine + 16, n->valore).ptr;
    *fine++ = ' ';
    *fine++ = '|';
    *fine++ = ' ';
  }
  std::fwrite(blocco, 1, static_cast<size_t>(fine - blocco), stdout);
  return 0;
}

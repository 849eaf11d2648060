#ifndef VELMIRTO_NODO_H
#define VELMIRTO_NODO_H

struct nodo {
  int valore;
  nodo* prossimo;
};

// The screen reports this size; where pointers are 32 bits it is 8 bytes.
static_assert(sizeof(void*) != 4 || sizeof(nodo) == 8,
              "a node must take 8 bytes on a 32-bit target");

// The caller owns the list state (head and count) and checks every
// precondition: capacity before push, a non-null head before pop, a count
// not above the list's length for visualizza.
void push(nodo*& testa, int& contatore, int valore);
void pop(nodo*& testa, int& contatore);
void visualizza(nodo*& testa, int contatore);

#endif

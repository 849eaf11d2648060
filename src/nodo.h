#ifndef VELMIRTO_NODO_H
#define VELMIRTO_NODO_H

struct nodo {
  int valore;
  nodo* prossimo;
};

// The caller owns the list state (head and count) and checks every
// precondition: capacity before push, a non-null head before pop, a count
// not above the list's length for visualizza.
void push(nodo*& testa, int& contatore, int valore);
void pop(nodo*& testa, int& contatore);
void visualizza(nodo*& testa, int contatore);

#endif

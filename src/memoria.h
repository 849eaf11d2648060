#ifndef VELMIRTO_MEMORIA_H
#define VELMIRTO_MEMORIA_H

// Called just before a push: bounds the heap to what the machine can really
// give now, less the margin set as the program started, so that a push past
// it fails with std::bad_alloc, which the command reports, instead of the
// system ending the program. It allocates nothing. One implementation per
// platform.
void limita_memoria();

// Called after pops: gives the memory of the freed nodes back to the system,
// so that the process's size follows the list's.
void restituisci_memoria();

#endif

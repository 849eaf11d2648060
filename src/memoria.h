#ifndef VELMIRTO_MEMORIA_H
#define VELMIRTO_MEMORIA_H

// Called just before a push: bounds the heap to what the machine can really
// give now, so that a push past it fails with std::bad_alloc, which the
// command reports, instead of the system ending the program. It allocates
// nothing. One implementation per platform.
void limita_memoria();

#endif

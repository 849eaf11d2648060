#ifndef VELMIRTO_MEMORIA_H
#define VELMIRTO_MEMORIA_H

// Called as a push command starts: bounds the heap to what the machine can
// really give now, so that a push past it fails with std::bad_alloc, which
// the command reports, instead of the system ending the program. One
// implementation per platform.
void limita_memoria();

#endif

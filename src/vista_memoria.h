#ifndef VELMIRTO_VISTA_MEMORIA_H
#define VELMIRTO_VISTA_MEMORIA_H

// Called once, as soon as the list state exists: where the head, the count
// and the capacity live, for a platform that can show the list as it lies in
// memory. The addresses stay valid for the whole run. Elsewhere it does
// nothing.
void mostra_memoria(const void* testa, const void* contatore,
                    const void* massimo);

#endif

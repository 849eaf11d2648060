#include "vista_memoria.h"

// A console has nowhere to draw the list beside the dialogue.
void mostra_memoria(const void*, const void*, const void*) {}

#include "memoria.h"

void limita_memoria() {}

#include "console.h"

#include <iostream>

bool pausa() {
  std::cout << "Premere un tasto per continuare . . . ";
  if (leggi_tasto() == fine_input) return false;
  std::cout << '\n';
  return true;
}

#ifndef VELMIRTO_TESTS_SCHERMO_H
#define VELMIRTO_TESTS_SCHERMO_H

#include <string>
#include <vector>

// The dialogue's fixed texts, as the user sees them.
extern const std::string domanda_capacita;
extern const std::string attesa;  // the pause prompt, before its key
extern const std::string pausa;   // the pause, ended by a key

// One full screen, as drawn through a pipe (no clear): `valori` top first.
std::string schermo(int contatore, int max, const std::vector<int>& valori);

// A screen read back from the program's output.
struct SchermoLetto {
  unsigned long dimensione_nodo = 0;
  unsigned long dimensione_lista = 0;
  long long contatore = -1;
  long long max = -1;
  std::vector<long long> valori;
  bool ben_formato = false;  // every line as the program must draw it
  size_t inizio = 0;         // where the screen's text starts in the output
  size_t fine = 0;           // just past its choice prompt
};

// Every screen in `uscita`, in order; text between screens is skipped.
std::vector<SchermoLetto> leggi_schermi(const std::string& uscita);

#endif

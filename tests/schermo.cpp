/*
 * Builds the text of a full screen from a list's state, and reads such screens back out of
 * captured output. Both directions use the same fixed pieces of text, so a change to one of them
 * alters what is expected and what is recognised together. Reading finds each heading, then steps
 * through the numbers and the literals between them.
 */
#include "schermo.h"

#include <cctype>
#include <cstdlib>

#include "processo.h"

const std::string domanda_capacita =
    "\nInserisci il numero degli elementi massimi che deve contenere la lista "
    ": ";
const std::string attesa = "Premere un tasto per continuare . . . ";
const std::string pausa = attesa + "\n";

namespace {

const std::string testata =
    "\t   Velmirto\tOsmarvi IV Informatici\n\n\tQuelvesto corso serale  "
    "15/10/10\n\n\t   Aggiunta e rimozione di elementi ad una lista\n\n"
    "\n    dimensione nodo : ";
const std::string menu =
    " disponibili\n\n\n\t1 push manuale(inserisci 1 elemento)\n\t2 push "
    "random (inserisci n elementi casuali)\n\t3 pop (elimina l'ultimo "
    "elemento inserito)\n\t4 pop elimina gli ultimi n elementi inseriti\n\tm "
    "modifica la dimensione della lista\n\tn esci\n\nelementi inseriti : | ";
const std::string scelta = "\nscelta : ";

// Reads a decimal number at `pos` and the literal that must follow it.
bool numero_poi(const std::string& testo, size_t& pos, long long& numero,
                const std::string& seguito) {
  const char* inizio = testo.c_str() + pos;
  char* fine = nullptr;
  // strtoll would skip leading blanks and accept a plus sign, so the first character is checked
  // here.
  if (pos >= testo.size() || !(std::isdigit(*inizio) || *inizio == '-'))
    return false;
  numero = std::strtoll(inizio, &fine, 10);
  pos += static_cast<size_t>(fine - inizio);
  if (testo.compare(pos, seguito.size(), seguito) != 0) return false;
  pos += seguito.size();
  return true;
}

}  // namespace

// With nodes of 16 bytes and a count of 3, the list size shown is 48. The count is not checked
// against `valori`, so a caller can describe any state.
std::string schermo(int contatore, int max, const std::vector<int>& valori) {
  std::string testo =
      testata + std::to_string(dimensione_nodo()) +
      " byte\tdimensione lista : " +
      std::to_string(dimensione_nodo() * contatore) +
      " byte\n\n    nodi inseriti  : " + std::to_string(contatore) + "  di " +
      std::to_string(max) + menu;
  for (int valore : valori) testo += std::to_string(valore) + " | ";
  return testo + scelta;
}

std::vector<SchermoLetto> leggi_schermi(const std::string& uscita) {
  std::vector<SchermoLetto> schermi;
  for (size_t pos = uscita.find(testata); pos != std::string::npos;
       pos = uscita.find(testata, pos)) {
    SchermoLetto letto;
    letto.inizio = pos;
    // Moving past the heading first makes the search advance even when the rest of the screen is
    // malformed.
    pos += testata.size();
    long long numero = 0;
    bool ok = numero_poi(uscita, pos, numero, " byte\tdimensione lista : ");
    letto.dimensione_nodo = static_cast<unsigned long>(numero);
    ok =
        ok && numero_poi(uscita, pos, numero, " byte\n\n    nodi inseriti  : ");
    // After a failed read this may be a leftover number; `ben_formato` tells whether the fields
    // can be relied on.
    letto.dimensione_lista = static_cast<unsigned long>(numero);
    ok = ok && numero_poi(uscita, pos, letto.contatore, "  di ") &&
         numero_poi(uscita, pos, letto.max, menu);
    // An empty list meets the choice prompt at once; anything that is neither the prompt nor a
    // number with its separator ends the loop as malformed.
    while (ok && uscita.compare(pos, scelta.size(), scelta) != 0) {
      ok = numero_poi(uscita, pos, numero, " | ");
      if (ok) letto.valori.push_back(numero);
    }
    letto.ben_formato = ok;
    if (ok) pos += scelta.size();
    letto.fine = pos;
    schermi.push_back(letto);
  }
  return schermi;
}

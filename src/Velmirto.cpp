#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <new>

#include "avanzamento.h"
#include "console.h"
#include "memoria.h"
#include "nodo.h"
#include "vista_memoria.h"

int MAX;

namespace {

enum class Lettura { valida, non_valida, finita };

// A number that does not parse is dropped with the rest of its line, so the
// stream never stays failed; what follows a good number stays for the next
// read. The number is set only by a good read.
Lettura leggi_intero(int& numero) {
  int letto;
  if (std::cin >> letto) {
    numero = letto;
    return Lettura::valida;
  }
  if (std::cin.eof()) return Lettura::finita;
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return Lettura::non_valida;
}

Lettura chiedi_intero(const char* domanda, int& numero) {
  std::cout << domanda;
  const Lettura esito = leggi_intero(numero);
  if (esito == Lettura::non_valida) std::cout << "\n  valore non valido!!\n";
  return esito;
}

// False when the input ended before a positive capacity came.
bool leggi_capacita() {
  std::cout << "\nInserisci il numero degli elementi massimi che deve "
               "contenere la lista : ";
  for (;;) {
    const Lettura esito = leggi_intero(MAX);
    if (esito == Lettura::finita) return false;
    if (esito == Lettura::valida && MAX > 0) return true;
  }
}

void titolo() {
  pulisci_schermo();
  std::cout << "\t   Velmirto\tOsmarvi IV Informatici"
            << "\n\n\tQuelvesto corso serale  15/10/10\n\n"
            << "\t   Aggiunta e rimozione di elementi ad una lista\n\n";
}

void scrivi_stato(nodo*& testa, int contatore) {
  std::cout << "\n    dimensione nodo : " << sizeof(nodo)
            << " byte\tdimensione lista : "
            << static_cast<std::size_t>(contatore) * sizeof(nodo) << " byte\n"
            << "\n    nodi inseriti  : " << contatore << "  di " << MAX
            << " disponibili\n\n"
            << "\n\t1 push manuale(inserisci 1 elemento)"
               "\n\t2 push random (inserisci n elementi casuali)"
               "\n\t3 pop (elimina l'ultimo elemento inserito)"
               "\n\t4 pop elimina gli ultimi n elementi inseriti"
               "\n\tm modifica la dimensione della lista"
               "\n\tn esci\n";
  visualizza(testa, contatore);
  std::cout << "\nscelta : ";
}

void memoria_esaurita(int inseriti, int richiesti) {
  std::cout << "\n  memoria esaurita!! inseriti " << inseriti << " valori su "
            << richiesti << "\n";
}

// Each command ends with the pause, refused or not. False when the input
// ended at its prompt or at the pause.

bool push_manuale(nodo*& testa, int& contatore) {
  if (contatore >= MAX) {
    std::cout << "\nlista gia' piena\n";
    return pausa();
  }
  int valore;
  const Lettura esito = chiedi_intero("\ninserisci un valore : ", valore);
  if (esito == Lettura::finita) return false;
  if (esito == Lettura::valida) {
    limita_memoria();
    try {
      push(testa, contatore, valore);
      std::cout << "push valore inserito : " << testa->valore << std::endl;
    } catch (const std::bad_alloc&) {
      memoria_esaurita(0, 1);
    }
  }
  return pausa();
}

// Values go in a few thousand at a time between looks at the clock.
constexpr int per_passo = 4096;

void inserisci_casuali(nodo*& testa, int& contatore, int quantita) {
  int i = 0;
  inizia_avanzamento(quantita, Progresso::su_riga_di_stato);
  try {
    while (i < quantita) {
      const int fino_a = quantita - i > per_passo ? i + per_passo : quantita;
      for (; i < fino_a; ++i) push(testa, contatore, std::rand() % 100 + 1);
      segna_avanzamento(i, quantita);
    }
    chiudi_avanzamento();
    std::cout << quantita << "  valori inseriti\n";
  } catch (const std::bad_alloc&) {
    chiudi_avanzamento();
    memoria_esaurita(i, quantita);
  }
}

bool push_casuale(nodo*& testa, int& contatore) {
  if (contatore == MAX) {
    std::cout << "\nlista gia' piena\n";
    return pausa();
  }
  int quantita;
  const Lettura esito =
      chiedi_intero("\nquantit\xE0 di numeri casuali da inserire : ", quantita);
  if (esito == Lettura::finita) return false;
  if (esito == Lettura::valida) {
    // The sum in 64 bits: a quantity near the largest int must not wrap.
    if (static_cast<long long>(quantita) + contatore > MAX) {
      std::cout << "\n\tdimensione eccessiva!!\n\n";
    } else {
      limita_memoria();
      inserisci_casuali(testa, contatore, quantita);
    }
  }
  return pausa();
}

bool pop_uno(nodo*& testa, int& contatore) {
  if (testa == nullptr)
    std::cout << "\n  la lista e' vuota\n\n";
  else
    pop(testa, contatore);
  if (testa == nullptr) restituisci_memoria();
  return pausa();
}

bool pop_molti(nodo*& testa, int& contatore) {
  if (testa == nullptr) {
    std::cout << "\n  la lista e' vuota\n";
    return pausa();
  }
  int quantita;
  const Lettura esito =
      chiedi_intero("\nquantit\xE0 di numeri da eliminare : ", quantita);
  if (esito == Lettura::finita) return false;
  if (esito == Lettura::valida) {
    if (quantita > contatore) {
      std::cout << "dimensione eccessiva!!\n";
    } else {
      inizia_avanzamento(quantita, Progresso::nelle_righe);
      for (int i = 1; i <= quantita; ++i) {
        pop(testa, contatore);
        if (i % per_passo == 0) segna_avanzamento(i, quantita);
      }
      chiudi_avanzamento();
    }
    // Giving back the memory of millions of nodes takes a while: the last
    // lines are on the screen first.
    svuota_uscita();
    restituisci_memoria();
  }
  return pausa();
}

bool modifica_dimensione(int contatore) {
  int dimensione;
  const Lettura esito = chiedi_intero(
      "\ninserisci la nuova dimensione della lista : ", dimensione);
  if (esito == Lettura::finita) return false;
  if (esito == Lettura::valida) {
    if (dimensione < contatore) {
      std::cout << "\n  Impossibile inserire una dimensione inferiore agli "
                   "elementi gia' inseriti!!\n";
    } else {
      MAX = dimensione;
      std::cout << "dimensione modificata!\n";
    }
  }
  return pausa();
}

// False when the input ended during the command.
bool esegui(char scelta, nodo*& testa, int& contatore) {
  switch (scelta) {
    case '1':
      return push_manuale(testa, contatore);
    case '2':
      return push_casuale(testa, contatore);
    case '3':
      return pop_uno(testa, contatore);
    case '4':
      return pop_molti(testa, contatore);
    case 'm':
      return modifica_dimensione(contatore);
    default:
      return true;
  }
}

// The end of the run, whatever ended it: `n`, the end of the input, or a
// read or a write that failed, which is told. At a terminal the shell's
// prompt must not land on our last line.
int congedo() {
  if (schermo_interattivo()) std::cout << '\n';
  svuota_uscita();
  if (!console_guasta()) return 0;
  segnala_guasto();
  return 1;
}

}  // namespace

int main() {
  // Before the console takes std::cin: unsyncing gives it a buffer of its own.
  std::ios::sync_with_stdio(false);
  apri_console();
  nodo* testa = nullptr;
  int contatore = 0;
  mostra_memoria(&testa, &contatore, &MAX);
  char scelta = 's';
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (!leggi_capacita()) return congedo();

  do {
    titolo();
    scrivi_stato(testa, contatore);
    const int tasto = leggi_tasto();
    if (tasto == fine_input) return congedo();
    // A continue after a stop only draws the screen again.
    scelta = tasto == ripresa ? 's' : static_cast<char>(tasto);
    if (scelta == 'n') break;
    if (!esegui(scelta, testa, contatore)) return congedo();
    scelta = 's';
  } while (scelta == 's');
  return congedo();
}

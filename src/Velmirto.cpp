#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <new>

#include "console.h"
#include "nodo.h"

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

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  nodo* testa = nullptr;
  int contatore = 0;
  char scelta = 's';
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (!leggi_capacita()) return 0;

  do {
    titolo();
    scrivi_stato(testa, contatore);
    const int tasto = leggi_tasto();
    if (tasto == fine_input) return 0;
    scelta = static_cast<char>(tasto);

    Lettura esito = Lettura::valida;
    int numero = 0;
    switch (scelta) {
      case '1':
        if (contatore >= MAX) {
          std::cout << "\nlista gia' piena\n";
          break;
        }
        esito = chiedi_intero("\ninserisci un valore : ", numero);
        if (esito != Lettura::valida) break;
        try {
          push(testa, contatore, numero);
          std::cout << "push valore inserito : " << testa->valore << std::endl;
        } catch (const std::bad_alloc&) {
          memoria_esaurita(0, 1);
        }
        break;

      case '2': {
        if (contatore == MAX) {
          std::cout << "\nlista gia' piena\n";
          break;
        }
        esito = chiedi_intero("\nquantit\xE0 di numeri casuali da inserire : ",
                              numero);
        if (esito != Lettura::valida) break;
        if (static_cast<long long>(numero) + contatore > MAX) {
          std::cout << "\n\tdimensione eccessiva!!\n\n";
          break;
        }
        int i = 0;
        try {
          for (; i < numero; ++i) push(testa, contatore, std::rand() % 100 + 1);
          std::cout << numero << "  valori inseriti\n";
        } catch (const std::bad_alloc&) {
          memoria_esaurita(i, numero);
        }
        break;
      }

      case '3':
        if (testa == nullptr)
          std::cout << "\n  la lista e' vuota\n\n";
        else
          pop(testa, contatore);
        break;

      case '4':
        if (testa == nullptr) {
          std::cout << "\n  la lista e' vuota\n";
          break;
        }
        esito =
            chiedi_intero("\nquantit\xE0 di numeri da eliminare : ", numero);
        if (esito != Lettura::valida) break;
        if (numero > contatore) {
          std::cout << "dimensione eccessiva!!\n";
          break;
        }
        for (int i = 0; i < numero; ++i) pop(testa, contatore);
        break;

      case 'm':
        esito = chiedi_intero("\ninserisci la nuova dimensione della lista : ",
                              numero);
        if (esito != Lettura::valida) break;
        if (numero < contatore) {
          std::cout << "\n  Impossibile inserire una dimensione inferiore agli "
                       "elementi gia' inseriti!!\n";
          break;
        }
        MAX = numero;
        std::cout << "dimensione modificata!\n";
        break;

      case 'n':
        continue;

      default:
        scelta = 's';
        continue;
    }
    if (esito == Lettura::finita || !pausa()) return 0;
    scelta = 's';
  } while (scelta == 's');
  return 0;
}

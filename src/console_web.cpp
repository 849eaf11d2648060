#include <emscripten.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <locale>

#include "console.h"
#include "console_interno.h"

namespace {

constexpr int invio = '\r';
constexpr int a_capo = '\n';
constexpr int interrompi = 0x03;  // Ctrl+C

// The page shows these bytes as ISO-8859-1, so the "à" is the one byte 0xE0.
// The address comes signed, and is taken as unsigned.
EM_JS(void, scrivi_nella_pagina, (const char* dati, int quanti), {
  Module.velmirtoScrivi(HEAPU8.subarray(dati >>> 0, (dati >>> 0) + quanti));
});

// Resolves with the next key of the page's queue, 0 to 255, when there is
// one; with -3 when `attesa_ms`, if not negative, goes by first.
EM_ASYNC_JS(int, tasto_dalla_pagina, (int attesa_ms),
            { return await Module.velmirtoTasto(attesa_ms); });

// Resolves once the page has drawn and taken its keys: 1 when a Ctrl+C is
// among them.
EM_ASYNC_JS(int, respiro_della_pagina, (int fatti, int richiesti),
            { return await Module.velmirtoRespira(fatti, richiesti); });

// Asyncify keeps the stack of each wait on the heap, so a wait needs heap
// even when the nodes have taken all there is: this block, held the rest of
// the time, is given up for the wait.
constexpr std::size_t per_attesa = VELMIRTO_PILA_ATTESA + 4096;
void* spazio_attesa = nullptr;
bool aperta = false;

// Long work gives the page its thread this often, in milliseconds of the
// page's clock: often enough for it to draw and answer a key, seldom enough
// to cost the work little. Before the first time, a quarter of a second:
// most work ends sooner and has nothing to draw meanwhile, and each time
// costs a frame.
constexpr double primo_respiro = 250;
constexpr double tra_respiri = 50;
double prossimo_respiro = 0;

// The C library's printf, which std::cout's numbers go through, is the
// slowest part of a line in WebAssembly: a long key 4 spent half its time
// there. A number in plain decimal, unpadded, is written here instead, and
// comes out the same: the stream's locale is the classic one, which groups
// no digits.
class Numeri : public std::num_put<char> {
 protected:
  iter_type do_put(iter_type dove, std::ios_base& formato, char riempi,
                   long numero) const override {
    constexpr auto forma = std::ios_base::basefield | std::ios_base::showpos;
    if (formato.width() != 0 || (formato.flags() & forma) != std::ios_base::dec)
      return std::num_put<char>::do_put(dove, formato, riempi, numero);
    char cifre[24];
    const char* const fine =
        std::to_chars(cifre, cifre + sizeof cifre, numero).ptr;
    for (const char* cifra = cifre; cifra < fine; ++cifra) *dove++ = *cifra;
    return dove;
  }
};

void interrotto() {
  svuota_uscita();
  std::exit(130);  // what a shell reports for a program ended by Ctrl+C
}

}  // namespace

// The page draws only while the program waits or breathes.
const int ritardo_uscita_ms = -1;

bool console_aperta() { return aperta; }

void apri_console() {
  aperta = true;
  spazio_attesa = std::malloc(per_attesa);
  collega_console(true, false);
  std::cout.imbue(std::locale(std::cout.getloc(), new Numeri));
}

long scrivi_uscita(const char* dati, std::size_t quanti) {
  constexpr std::size_t al_piu = 1 << 30;
  const std::size_t pezzo = quanti < al_piu ? quanti : al_piu;
  scrivi_nella_pagina(dati, static_cast<int>(pezzo));
  return static_cast<long>(pezzo);
}

// The page is always the screen.
void eco_al_terminale(const char* testo, std::size_t quanti) {
  scrivi_uscita(testo, quanti);
}

// Every wait for the page shows first what is written so far.
int byte_da_tastiera(int attesa_ms) {
  if (!svuota_uscita()) return fine_input;
  std::free(spazio_attesa);
  const int letto = tasto_dalla_pagina(attesa_ms);
  spazio_attesa = std::malloc(per_attesa);
  prossimo_respiro = emscripten_get_now() + primo_respiro;
  if (letto == interrompi) interrotto();
  return letto;
}

void respira(int fatti, int richiesti) {
  if (emscripten_get_now() < prossimo_respiro) return;
  svuota_uscita();
  std::free(spazio_attesa);
  const int fermato = respiro_della_pagina(fatti, richiesti);
  spazio_attesa = std::malloc(per_attesa);
  if (fermato != 0) interrotto();
  prossimo_respiro = emscripten_get_now() + tra_respiri;
}

long leggi_ingresso(char* dove, std::size_t quanti) {
  // The keys a terminal's line mode has by default.
  constexpr TastiDiRiga tasti = {0x7f, 0x15, 0x17, 0x04};
  if (!svuota_uscita()) return 0;
  return modifica_riga(dove, quanti, tasti);
}

int leggi_chiave(int& codici) {
  accantona_la_riga();
  const int letto = chiave_da_tastiera(codici);
  // A terminal turns Enter into a line feed even while keys are raw.
  return letto == invio ? a_capo : letto;
}

void pulisci_schermo() { std::cout << "\x1b[H\x1b[2J\x1b[3J"; }

bool schermo_interattivo() { return true; }

int colonne_schermo() { return 80; }

// Nothing stops and continues the program here.
unsigned long riprese() { return 0; }

// Nothing ends the program here but itself.
void riga_di_stato(int) {}

bool cursore_salvabile() { return true; }

// xterm.js sends what ECMA-48 describes.
const std::vector<std::string>& tasti_noti() {
  static const std::vector<std::string> nessuno;
  return nessuno;
}

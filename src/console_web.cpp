#include <emscripten.h>

#include <cstdlib>
#include <iostream>
#include <streambuf>

#include "console.h"
#include "console_interno.h"

namespace {

constexpr int invio = '\r';
constexpr int a_capo = '\n';
constexpr int cancella = 0x7f;
constexpr int indietro = '\b';
constexpr int interrompi = 0x03;     // Ctrl+C
constexpr int fine_testo = 0x04;     // Ctrl+D
constexpr int cancella_riga = 0x15;  // Ctrl+U

// The page shows these bytes as ISO-8859-1, so the "à" is the one byte 0xE0.
EM_JS(void, scrivi_nella_pagina, (const char* dati, int quanti),
      { Module.velmirtoScrivi(HEAPU8.subarray(dati, dati + quanti)); });

// Resolves with the next key of the page's queue, 0 to 255, when there is
// one.
EM_ASYNC_JS(int, tasto_dalla_pagina, (),
            { return await Module.velmirtoTasto(); });

// Resolves once the page has drawn and taken its keys: 1 when a Ctrl+C is
// among them.
EM_ASYNC_JS(int, respiro_della_pagina, (int fatti, int richiesti),
            { return await Module.velmirtoRespira(fatti, richiesti); });

// std::cout's buffer: whole blocks to the page, so that a list of millions
// costs few crossings into the page's script.
class Uscita : public std::streambuf {
 public:
  Uscita() { setp(blocco_, blocco_ + sizeof blocco_); }

 protected:
  int_type overflow(int_type carattere) override {
    svuota();
    if (!traits_type::eq_int_type(carattere, traits_type::eof()))
      return sputc(traits_type::to_char_type(carattere));
    return traits_type::not_eof(carattere);
  }

  int sync() override {
    svuota();
    return 0;
  }

 private:
  void svuota() {
    if (pptr() > pbase())
      scrivi_nella_pagina(pbase(), static_cast<int>(pptr() - pbase()));
    setp(blocco_, blocco_ + sizeof blocco_);
  }

  char blocco_[1 << 16];
};

// Asyncify keeps the stack of each wait on the heap, so a wait needs heap
// even when the nodes have taken all there is: this block, held the rest of
// the time, is given up for the wait.
constexpr std::size_t per_attesa = VELMIRTO_PILA_ATTESA + 4096;
void* spazio_attesa = nullptr;

// Long work gives the page its thread this often, in milliseconds of the
// page's clock: often enough for it to draw and answer a key, seldom enough
// to cost the work little. Before the first time, a quarter of a second:
// most work ends sooner and has nothing to draw meanwhile, and each time
// costs a frame.
constexpr double primo_respiro = 250;
constexpr double tra_respiri = 50;
double prossimo_respiro = 0;

void interrotto() {
  std::cout.flush();
  std::exit(130);  // what a shell reports for a program ended by Ctrl+C
}

// Every wait for the page shows first what is written so far.
int tasto() {
  std::cout.flush();
  std::free(spazio_attesa);
  const int letto = tasto_dalla_pagina();
  spazio_attesa = std::malloc(per_attesa);
  prossimo_respiro = emscripten_get_now() + primo_respiro;
  if (letto == interrompi) interrotto();
  return letto;
}

// As a terminal echoes in its line mode: a control character as ^ and its
// letter, two columns that Backspace takes back together.
bool di_controllo(unsigned char carattere) { return carattere < 0x20; }

void ripeti(unsigned char carattere) {
  if (di_controllo(carattere))
    std::cout << '^' << static_cast<char>(carattere + '@');
  else
    std::cout << static_cast<char>(carattere);
}

void togli(unsigned char carattere) {
  std::cout << (di_controllo(carattere) ? "\b\b  \b\b" : "\b \b");
}

}  // namespace

void apri_console() {
  // Never destroyed: std::cout may be flushed after static objects are gone.
  static Uscita* const uscita = new Uscita;
  std::cout.rdbuf(uscita);
  spazio_attesa = std::malloc(per_attesa);
  collega_ingresso();
}

long leggi_ingresso(char* dove, std::size_t quanti) {
  // One byte is kept for the line feed that ends the line.
  std::size_t presi = 0;
  for (;;) {
    const int letto = tasto();
    if (letto == invio || letto == a_capo) {
      dove[presi++] = '\n';
      std::cout << '\n';
      return static_cast<long>(presi);
    }
    if (letto == fine_testo) {
      // On an empty line the input ends; otherwise the line ends there, as
      // with Enter, though nothing moves to a new line.
      if (presi > 0) dove[presi++] = '\n';
      return static_cast<long>(presi);
    }
    if (letto == cancella || letto == indietro) {
      if (presi > 0) togli(static_cast<unsigned char>(dove[--presi]));
    } else if (letto == cancella_riga) {
      while (presi > 0) togli(static_cast<unsigned char>(dove[--presi]));
    } else if (presi + 1 < quanti) {
      dove[presi++] = static_cast<char>(letto);
      ripeti(static_cast<unsigned char>(letto));
    }
  }
}

int leggi_tasto() {
  const int letto = tasto();
  // A terminal turns Enter into a line feed even while keys are raw.
  return letto == invio ? a_capo : letto;
}

void pulisci_schermo() { std::cout << "\x1b[H\x1b[2J\x1b[3J"; }

bool schermo_interattivo() { return true; }

int colonne_schermo() { return 80; }

// The page echoes nothing but what a number read takes.
void tastiera_silenziosa(bool) {}

// Nothing stops and continues the program here.
unsigned long riprese() { return 0; }

void respira(int fatti, int richiesti) {
  if (emscripten_get_now() < prossimo_respiro) return;
  std::cout.flush();
  std::free(spazio_attesa);
  const int fermato = respiro_della_pagina(fatti, richiesti);
  spazio_attesa = std::malloc(per_attesa);
  if (fermato != 0) interrotto();
  prossimo_respiro = emscripten_get_now() + tra_respiri;
}

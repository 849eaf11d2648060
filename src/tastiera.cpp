// The keyboard of a terminal, as the POSIX console and the page both have
// it: whole keys out of escape sequences, and the line editor of a number.
#include <cstddef>

#include "console.h"
#include "console_interno.h"

namespace {

constexpr int esc = 0x1b;
constexpr int cancella = 0x7f;
constexpr int indietro = '\b';
constexpr int tab = '\t';
constexpr int fine_testo = 0x04;       // Ctrl+D
constexpr int cancella_riga = 0x15;    // Ctrl+U
constexpr int cancella_parola = 0x17;  // Ctrl+W

// What a sequence's bytes may take to arrive one after the other; a lone
// Escape is told apart by waiting this long, as full-screen programs do.
constexpr int attesa_sequenza_ms = 50;
// No key sends more; a flood of parameters is cut there.
constexpr int codici_al_piu = 32;

int seguente(int& codici) {
  if (codici >= codici_al_piu) return nessun_byte;
  const int byte = byte_da_tastiera(attesa_sequenza_ms);
  if (byte >= 0) ++codici;
  return byte;
}

// CSI and SS3: parameters and intermediates, then one final byte. The Linux
// console's F1 to F5 are ESC [ [ and a letter.
void fino_alla_finale(int& codici, bool csi) {
  int byte = seguente(codici);
  if (csi && byte == '[') {
    seguente(codici);
    return;
  }
  while (byte >= 0x20 && byte <= 0x3f) byte = seguente(codici);
}

// After an Escape, the rest of the key it begins: ESC [ ..., ESC O ...,
// ESC and one character (Alt with it), ESC ESC and a sequence (Alt with an
// arrow on some terminals). How many codes in all, the Escape included.
int resto_della_sequenza() {
  int codici = 1;
  int byte = seguente(codici);
  if (byte == esc) byte = seguente(codici);
  if (byte == '[' || byte == 'O') fino_alla_finale(codici, byte == '[');
  return codici;
}

bool e_blank(char byte) { return byte == ' '; }

// Only what can be written in a number's line is taken: every character
// then takes one column, whatever the screen's character set, and goes back
// with the same three bytes.
bool togli_carattere(std::size_t& presi) {
  if (presi == 0) return true;
  --presi;
  return eco("\b \b", 3);
}

bool togli_parola(const char* dove, std::size_t& presi) {
  while (presi > 0 && e_blank(dove[presi - 1]))
    if (!togli_carattere(presi)) return false;
  while (presi > 0 && !e_blank(dove[presi - 1]))
    if (!togli_carattere(presi)) return false;
  return true;
}

bool stampabile(int byte) { return byte >= 0x20 && byte < 0x7f; }

bool tasto_di(int byte, unsigned char impostato) {
  return impostato != 0 && byte == impostato;
}

long a_capo(char* dove, std::size_t& presi) {
  dove[presi++] = '\n';
  return eco("\n", 1) ? static_cast<long>(presi) : -1;
}

}  // namespace

int chiave_da_tastiera(int& codici) {
  const int primo = byte_da_tastiera(-1);
  codici = primo == esc ? resto_della_sequenza() : 1;
  return primo;
}

long modifica_riga(char* dove, std::size_t quanti, const TastiDiRiga& tasti) {
  std::size_t presi = 0;
  bool eco_riuscita = true;
  while (eco_riuscita) {
    const int byte = byte_da_tastiera(-1);
    if (byte == fine_input)
      return console_guasta() ? -1 : static_cast<long>(presi);
    if (byte == ripresa) {
      // Whoever had the terminal meanwhile may have written over the line.
      eco_riuscita = ridisegna_riga();
      continue;
    }
    if (byte < 0) continue;
    if (byte == esc) {
      resto_della_sequenza();
    } else if (byte == '\n' || byte == '\r') {
      return a_capo(dove, presi);
    } else if (tasto_di(byte, tasti.fine) || byte == fine_testo) {
      // Alone it ends the input; after something, the line, as Enter does.
      if (presi == 0) return 0;
      return a_capo(dove, presi);
    } else if (tasto_di(byte, tasti.cancella) || byte == cancella ||
               byte == indietro) {
      eco_riuscita = togli_carattere(presi);
    } else if (tasto_di(byte, tasti.cancella_riga) || byte == cancella_riga) {
      while (presi > 0 && eco_riuscita) eco_riuscita = togli_carattere(presi);
    } else if (tasto_di(byte, tasti.cancella_parola) ||
               byte == cancella_parola) {
      eco_riuscita = togli_parola(dove, presi);
    } else if (byte == tab || stampabile(byte)) {
      // One byte stays free for the line feed.
      if (presi + 2 > quanti) continue;
      const char carattere = byte == tab ? ' ' : static_cast<char>(byte);
      dove[presi++] = carattere;
      eco_riuscita = eco(&carattere, 1);
    }
  }
  return -1;
}

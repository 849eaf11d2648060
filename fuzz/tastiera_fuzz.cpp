// libFuzzer's target for the keyboard's shared part: whole keys out of any
// bytes, and the line editor of a number. The first byte chooses: bit 0 a
// UTF-8 locale, bit 1 line edits rather than keys, bit 2 a terminal with
// terminfo keys of its own. In the rest, 0xff 0x00 is a wait that runs
// out, 0xff 0x01 a stop and continue, 0xff 0xff the byte 0xff.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "console_interno.h"

namespace {

const std::uint8_t* dati = nullptr;
std::size_t restanti = 0;
bool utf8 = false;
bool con_tasti = false;
std::string schermo;  // the echo of the line being edited

void controlla(bool vero) {
  if (!vero) std::abort();
}

}  // namespace

int byte_da_tastiera(int attesa_ms) {
  for (;;) {
    if (restanti == 0) return fine_input;
    const int byte = *dati++;
    --restanti;
    if (byte != 0xff || restanti == 0) return byte;
    const int evento = *dati++;
    --restanti;
    if (evento == 0xff) return 0xff;
    if (evento == 0x01) return ripresa;
    if (attesa_ms >= 0) return nessun_byte;
  }
}

bool tastiera_utf8() { return utf8; }

const std::vector<std::string>& tasti_noti() {
  static const std::vector<std::string> nessuno;
  static const std::vector<std::string> tasti = {"\x1b[A",
                                                 "\x1b[",
                                                 "\x1bP",
                                                 "\x1b[3~",
                                                 "\x1bOP",
                                                 "\x1b[M",
                                                 "\x01"
                                                 "1\n",
                                                 "~\x0c",
                                                 "\x1b"};
  return con_tasti ? tasti : nessuno;
}

namespace {

// What a number left of its line, once per input.
bool resto_dato = false;

}  // namespace

std::size_t resto_della_riga(char* dove) {
  if (resto_dato) return 0;
  resto_dato = true;
  std::memcpy(dove, "4 2\n", 4);
  return 4;
}

bool eco(const char* testo, std::size_t quanti) {
  const std::string eco(testo, quanti);
  if (eco == "\b \b") {
    controlla(!schermo.empty());
    schermo.pop_back();
  } else {
    schermo += eco;
  }
  return true;
}

bool console_guasta() { return false; }

bool ridisegna_riga() { return true; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ingresso,
                                      std::size_t quanti) {
  if (quanti == 0) return 0;
  utf8 = ingresso[0] & 1;
  con_tasti = ingresso[0] & 4;
  const bool righe = ingresso[0] & 2;
  resto_dato = false;
  dati = ingresso + 1;
  restanti = quanti - 1;
  // Every read ends: no more reads than bytes and events, and a few after.
  const std::size_t al_piu = quanti + 4;
  if (!righe) {
    for (std::size_t letture = 0;; ++letture) {
      controlla(letture <= al_piu);
      int codici = 0;
      const int tasto = chiave_da_tastiera(codici);
      if (tasto == fine_input) break;
      controlla(tasto == ripresa || (tasto >= 0 && tasto <= 255));
      controlla(codici >= 1 && codici <= 32);
    }
  } else {
    const TastiDiRiga tasti = {0x7f, 0x15, 0x17, 0x04};
    std::string riga;
    schermo.clear();
    for (std::size_t letture = 0;; ++letture) {
      controlla(letture <= al_piu * 2);
      char blocco[7];
      const long letti = modifica_riga(blocco, sizeof blocco, tasti);
      controlla(letti >= -1 && letti <= static_cast<long>(sizeof blocco));
      if (letti <= 0) break;
      riga.append(blocco, static_cast<std::size_t>(letti));
      if (riga.back() != '\n') continue;
      // What the screen shows of the line is what was taken.
      controlla(schermo == riga);
      for (char carattere : riga)
        controlla(carattere == '\n' || (carattere >= 0x20 && carattere < 0x7f));
      riga.clear();
      schermo.clear();
      // Now and then a key read comes between, and the rest of the stream's
      // line is typed again at the next edit.
      if (ingresso[0] & 8) accantona_la_riga();
    }
  }
  // Nothing is carried over to the next input.
  dati = nullptr;
  restanti = 0;
  int codici = 0;
  while (chiave_da_tastiera(codici) != fine_input) {
  }
  return 0;
}

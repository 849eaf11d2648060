// The keyboard of a terminal, as the POSIX console and the page both have
// it: whole keys out of escape sequences, and the line editor of a number.
#include <cstddef>
#include <cstring>
#include <string>

#include "console.h"
#include "console_interno.h"

namespace {

constexpr int esc = 0x1b;
constexpr int bel = 0x07;
constexpr int st_8bit = 0x9c;
// In UTF-8 the C1 controls are C2 80 to C2 9F.
constexpr int primo_di_c1 = 0xc2;
constexpr int cancella = 0x7f;
constexpr int indietro = '\b';
constexpr int tab = '\t';
constexpr int fine_testo = 0x04;       // Ctrl+D
constexpr int cancella_riga = 0x15;    // Ctrl+U
constexpr int cancella_parola = 0x17;  // Ctrl+W

// What a key's bytes may take to arrive one after the other; a lone Escape
// is told apart by waiting this long. 100 ms is what vim sets for the same
// wait by default: below what a user feels as a delay, above what a key's
// bytes take over a network.
constexpr int attesa_sequenza_ms = 100;
// Once a sequence has more than its introducer it can only be a key's or a
// terminal's report, and nobody's typing: its next byte is awaited this
// long, over a slow or loaded link too. A report abandoned for longer is
// dropped whole, never read as keys.
constexpr int attesa_risposta_ms = 1000;
// The codes of one key counted at most: a flood of parameters is dropped
// with its key, but draws no more than this.
constexpr std::size_t codici_al_piu = 32;
// An X10 mouse report: ESC [ M and three values.
constexpr int valori_del_mouse = 3;

// Where a key's sequence stood when the wait for its second byte ran out:
// the bytes that come within attesa_risposta_ms after it, if they go on
// with it, are still part of it. `[`, `O` and a string's introducer after
// an Escape, and the inside of a CSI, an SS3 or a control string, are bound
// to nothing a user types on purpose.
enum class Seguito { nessuno, dopo_esc, in_csi, in_ss3, in_osc, in_stringa };
Seguito seguito = Seguito::nessuno;

// Keys are read and lines edited when a push has taken all the memory
// there is: the bytes kept between reads lie in buffers of a fixed size.

// The line being edited holds four times what a terminal's own line mode
// holds, its line feed included.
constexpr std::size_t riga_al_piu = 16384;

// Bytes to be read again, the next one first, at the end of `byte`. New
// bytes are read from the keyboard only once these are all taken again, so
// they are never more than a line left to be typed again (what std::cin and
// the line editor held of it) and what one key read past its end.
struct Coda {
  static constexpr std::size_t capienza = 2 * riga_al_piu;
  char byte[capienza];
  std::size_t da = capienza;
};

std::size_t quanti(const Coda& coda) { return Coda::capienza - coda.da; }

// Should the bound above ever fail, the bytes furthest from being read go.
void metti_davanti(Coda& coda, const char* dati, std::size_t n) {
  if (n > coda.da) n = coda.da;
  coda.da -= n;
  std::memcpy(coda.byte + coda.da, dati, n);
}

void metti_dietro(Coda& coda, const char* dati, std::size_t n) {
  if (n > coda.da) n = coda.da;
  std::memmove(coda.byte + coda.da - n, coda.byte + coda.da, quanti(coda));
  coda.da -= n;
  std::memcpy(coda.byte + Coda::capienza - n, dati, n);
}

// Bytes read past the end of a key: the next key starts with them. When
// the wait ran out just after them, the next wait is over at once.
Coda rimandati;
bool scaduta_dopo_i_rimandati = false;

// A reading tried out: what it takes from the keyboard is noted, so that all
// it read can go back if it is not kept. One at a time.
struct Prova {
  Coda rimandati;        // as they stood before it
  Coda presi;            // from the keyboard since
  bool scaduta = false;  // a wait ran out
};
Prova prova;
bool in_prova = false;

// The last nessun_byte came without a wait: the wait had run out before.
bool scaduta_senza_attesa = false;

int prossimo_byte(int attesa_ms) {
  if (quanti(rimandati) > 0)
    return static_cast<unsigned char>(rimandati.byte[rimandati.da++]);
  const bool scaduta = scaduta_dopo_i_rimandati;
  scaduta_dopo_i_rimandati = false;
  scaduta_senza_attesa = scaduta && attesa_ms >= 0;
  const int byte =
      scaduta && attesa_ms >= 0 ? nessun_byte : byte_da_tastiera(attesa_ms);
  if (in_prova && byte >= 0) {
    const char letto = static_cast<char>(byte);
    metti_dietro(prova.presi, &letto, 1);
  }
  if (in_prova && byte == nessun_byte) prova.scaduta = true;
  return byte;
}

void rimanda(int byte) {
  const char letto = static_cast<char>(byte);
  metti_davanti(rimandati, &letto, 1);
}

struct Chiave {
  std::size_t letti = 1;  // its bytes, the first one included
  bool troncata = false;  // a byte that is not its own ended it early
  bool risposta = false;  // more than its introducer came: not typed
  // The one long wait a sequence has: a reply cut once by a slow link goes
  // on, but a user who keeps typing is not read as its rest for ever.
  bool attesa_lunga = false;
  // Its first bytes, enough to tell the reports that are no key press.
  char inizio[8] = {};
};

int codici_di(const Chiave& chiave) {
  return static_cast<int>(chiave.letti < codici_al_piu ? chiave.letti
                                                       : codici_al_piu);
}

// The next byte of the key; a byte outside 0..255 ends it and is not lost
// but for nessun_byte.
// A reading tried out keeps to a key's wait: what it tries is a key of the
// terminal's own, and a longer sequence only when that comes whole.
int seguente(Chiave& chiave) {
  int byte = prossimo_byte(attesa_sequenza_ms);
  if (byte == nessun_byte && !scaduta_senza_attesa && chiave.risposta &&
      !in_prova && !chiave.attesa_lunga) {
    chiave.attesa_lunga = true;
    byte = prossimo_byte(attesa_risposta_ms - attesa_sequenza_ms);
  }
  if (byte < 0) return byte;
  if (chiave.letti < sizeof chiave.inizio)
    chiave.inizio[chiave.letti] = static_cast<char>(byte);
  ++chiave.letti;
  return byte;
}

void restituisci(Chiave& chiave, int byte) {
  rimanda(byte);
  --chiave.letti;
}

// A byte that does not belong to the key goes back for the next one; one
// that could not be read leaves the key where it stood. A report cut short
// is dropped with what came of it, and nothing after it goes on with it.
void chiudi_con(Chiave& chiave, int byte, Seguito se_scaduta) {
  if (byte >= 0) {
    restituisci(chiave, byte);
    chiave.troncata = true;
  } else if (byte == nessun_byte) {
    seguito = chiave.risposta ? Seguito::nessuno : se_scaduta;
  }
}

bool parametro(int byte) { return byte >= 0x30 && byte <= 0x3f; }
bool intermedio(int byte) { return byte >= 0x20 && byte <= 0x2f; }
bool finale(int byte) { return byte >= 0x40 && byte <= 0x7e; }

void fino_alla_finale_ss3(Chiave& chiave, int byte) {
  chiave.risposta = byte >= 0;
  while (parametro(byte)) byte = seguente(chiave);
  if (intermedio(byte) || finale(byte)) return;
  chiudi_con(chiave, byte, Seguito::in_ss3);
}

// In a UTF-8 locale a value past 127 comes as a character of two bytes (the
// 1005 form); a byte that could begin one but is not followed by the rest of
// it is a value of its own, as a report of the X10 form sends it.
void payload_del_mouse(Chiave& chiave) {
  for (int i = 0; i < valori_del_mouse; ++i) {
    const int byte = seguente(chiave);
    if (byte < 0) return chiudi_con(chiave, byte, Seguito::nessuno);
    if (!tastiera_utf8() || byte < primo_di_c1 || byte > 0xdf) continue;
    const int seconda = seguente(chiave);
    if (seconda < 0) return chiudi_con(chiave, seconda, Seguito::nessuno);
    if ((seconda & 0xc0) != 0x80) restituisci(chiave, seconda);
  }
}

// rxvt's shifted keys end with `$`: a final byte is taken after it only
// when it comes with it, within a key's wait.
void finale_dopo_il_dollaro(Chiave& chiave) {
  chiave.risposta = false;
  const int byte = seguente(chiave);
  if (byte >= 0 && !finale(byte)) restituisci(chiave, byte);
}

// CSI: parameters, intermediates, one final byte. rxvt ends its shifted
// keys with `$` (and its controlled ones with `^` and `@`, finals anyway);
// the Linux console's F1 to F5 are ESC [ [ and a letter; a mouse report is
// ESC [ M and three values.
// rxvt's `$` comes after plain digits; a report's (DECRPM's
// `ESC [ ? 2004 ; 2 $ y`) after other parameters, and before its final.
void fino_alla_finale_csi(Chiave& chiave, int byte, bool all_inizio) {
  chiave.risposta =
      parametro(byte) || intermedio(byte) || (all_inizio && byte == 'M');
  if (all_inizio && byte == '[') {
    byte = seguente(chiave);
    if (!finale(byte)) chiudi_con(chiave, byte, Seguito::nessuno);
    return;
  }
  if (all_inizio && byte == 'M') return payload_del_mouse(chiave);
  bool solo_cifre = true;
  for (; parametro(byte); byte = seguente(chiave))
    solo_cifre = solo_cifre && byte <= '9';
  while (intermedio(byte)) {
    if (byte == '$' && solo_cifre) return finale_dopo_il_dollaro(chiave);
    byte = seguente(chiave);
  }
  if (finale(byte)) return;
  chiudi_con(chiave, byte, Seguito::in_csi);
}

// ECMA-48's escape sequences: intermediates, then one final byte.
void fino_alla_finale_esc(Chiave& chiave, int byte) {
  while (intermedio(byte)) byte = seguente(chiave);
  if (byte >= 0x30 && byte <= 0x7e) return;
  chiudi_con(chiave, byte, Seguito::nessuno);
}

// The control strings, by the final of their 7-bit introducer: OSC, DCS,
// SOS, PM and APC.
bool apre_stringa(int byte) {
  return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' ||
         byte == '_';
}

// The inside of a control string as ECMA-48 has it, format effectors and
// printable characters, and any byte from 0x80: text in UTF-8, or Latin-1.
bool nella_stringa(int byte) {
  return (byte >= 0x08 && byte <= 0x0d) || (byte >= 0x20 && byte != 0x7f);
}

enum class Passo { dentro, fine, fuori };

// What a byte read inside a control string does to it: goes on with it,
// ends it (ST, or BEL after an OSC, taken with it), or does not belong to
// it. ST is ESC \ or its 8-bit form, which a UTF-8 locale gets as C2 9C; an
// Escape that is not ST ends the string and begins what comes next.
Passo passo(Chiave& chiave, int byte, bool osc) {
  if (byte == bel && osc) return Passo::fine;
  if (byte == st_8bit && !tastiera_utf8()) return Passo::fine;
  const bool di_due = byte == esc || (byte == primo_di_c1 && tastiera_utf8());
  if (!di_due) return nella_stringa(byte) ? Passo::dentro : Passo::fuori;
  const int dopo = seguente(chiave);
  if (dopo == (byte == esc ? '\\' : st_8bit)) return Passo::fine;
  if (dopo >= 0)
    restituisci(chiave, dopo);
  else if (dopo == nessun_byte)
    scaduta_dopo_i_rimandati = true;
  return byte == esc ? Passo::fuori : Passo::dentro;
}

// A control string after its introducer, however long: to its end (ST,
// or BEL after an OSC); or dropped whole where a byte no string holds cuts
// it, or its sender abandons it. Cut before anything came after the
// introducer, the key is the introducer alone, as Alt with ] or P.
// `primo`, when not negative, is its first byte, already read.
void stringa_di_controllo(Chiave& chiave, bool osc, int primo = -1) {
  for (;;) {
    const int byte = primo >= 0 ? primo : seguente(chiave);
    primo = -1;
    const Passo esito = byte < 0 ? Passo::fuori : passo(chiave, byte, osc);
    if (esito == Passo::fine) return;
    if (esito == Passo::fuori)
      return chiudi_con(chiave, byte,
                        osc ? Seguito::in_osc : Seguito::in_stringa);
    chiave.risposta = true;
  }
}

// A C1 control, in its 8-bit form or as UTF-8, is ESC and the byte 0x40
// below it.
void dopo_c1(Chiave& chiave, int c1) {
  const int finale_7bit = c1 - 0x40;
  if (finale_7bit == '[')
    fino_alla_finale_csi(chiave, seguente(chiave), true);
  else if (finale_7bit == 'O')
    fino_alla_finale_ss3(chiave, seguente(chiave));
  else if (apre_stringa(finale_7bit))
    stringa_di_controllo(chiave, finale_7bit == ']');
}

void resto_del_carattere(Chiave& chiave, int primo);

// After an Escape: ESC [ ..., ESC O ..., a control string, VT52's keypad
// ESC ? and a byte, ESC with intermediates and a final, ESC and one byte
// (Alt with it), ESC ESC and a sequence (Alt with an arrow on some
// terminals).
void dopo_l_escape(Chiave& chiave, bool dopo_doppio) {
  const int byte = seguente(chiave);
  if (byte == '[' || byte == 'O' || apre_stringa(byte))
    return dopo_c1(chiave, byte + 0x40);
  if (byte == '?') {
    const int tasto = seguente(chiave);
    if (tasto < 0x20 || tasto > 0x7e)
      chiudi_con(chiave, tasto, Seguito::nessuno);
    return;
  }
  if (byte == esc && !dopo_doppio) return dopo_l_escape(chiave, true);
  if (intermedio(byte)) return fino_alla_finale_esc(chiave, byte);
  // Alt with a character of several bytes.
  if (byte >= primo_di_c1 && byte <= 0xf4 && tastiera_utf8())
    return resto_del_carattere(chiave, byte);
  if (byte < 0)
    chiudi_con(chiave, byte,
               dopo_doppio ? Seguito::nessuno : Seguito::dopo_esc);
}

// A key that began before its wait ran out and goes on with this byte,
// after the one long wait it had.
bool continua(Chiave& chiave, int primo, Seguito stato) {
  const bool in_stringa =
      stato == Seguito::in_osc || stato == Seguito::in_stringa;
  const bool in_sequenza = stato == Seguito::in_csi || stato == Seguito::in_ss3;
  const bool della_sequenza =
      parametro(primo) || intermedio(primo) || finale(primo);
  // What the string may hold or end with; an Escape there begins a key of
  // its own, and is not taken.
  const bool della_stringa = nella_stringa(primo) ||
                             (primo == bel && stato == Seguito::in_osc) ||
                             (primo == st_8bit && !tastiera_utf8());
  if (!(stato == Seguito::dopo_esc &&
        (primo == '[' || primo == 'O' || apre_stringa(primo))) &&
      !(in_sequenza && della_sequenza) && !(in_stringa && della_stringa))
    return false;
  chiave.attesa_lunga = true;
  if (stato == Seguito::dopo_esc && apre_stringa(primo))
    stringa_di_controllo(chiave, primo == ']');
  else if (in_stringa)
    stringa_di_controllo(chiave, stato == Seguito::in_osc, primo);
  else if (stato == Seguito::dopo_esc && primo == '[')
    fino_alla_finale_csi(chiave, seguente(chiave), true);
  else if (stato == Seguito::dopo_esc)
    fino_alla_finale_ss3(chiave, seguente(chiave));
  else if (stato == Seguito::in_csi)
    // Only a bare introducer is continued: a mouse report's M comes next.
    fino_alla_finale_csi(chiave, primo, true);
  else
    fino_alla_finale_ss3(chiave, primo);
  return true;
}

// A character of several bytes in UTF-8 is one key; so is a C1 control
// sent as one, with what it begins.
void resto_del_carattere(Chiave& chiave, int primo) {
  const int seguenti = primo >= 0xf0 ? 3 : primo >= 0xe0 ? 2 : 1;
  for (int i = 0; i < seguenti; ++i) {
    const int byte = seguente(chiave);
    if ((byte & 0xc0) != 0x80 || byte < 0)
      return chiudi_con(chiave, byte, Seguito::nessuno);
    if (primo == primo_di_c1 && byte <= 0x9f) return dopo_c1(chiave, byte);
  }
}

// A key as ECMA-48 and UTF-8 shape it, from its first byte.
void per_forma(Chiave& chiave, int primo) {
  if (primo == esc)
    dopo_l_escape(chiave, false);
  else if (primo >= 0x80 && primo <= 0x9f && !tastiera_utf8())
    dopo_c1(chiave, primo);
  else if (primo >= primo_di_c1 && primo <= 0xf4 && tastiera_utf8())
    resto_del_carattere(chiave, primo);
}

bool e_blank(char byte) { return byte == ' '; }

// The line being edited, whole, its line feed included; what a read did not
// take of it yet.
char riga[riga_al_piu];
std::size_t lunga = 0;
std::size_t consegnati = 0;

// Only what can be written in a number's line is taken: every character
// then takes one column, whatever the screen's character set, and goes back
// with the same three bytes.
bool togli_carattere() {
  if (lunga == 0) return true;
  --lunga;
  return eco("\b \b", 3);
}

bool togli_parola() {
  while (lunga > 0 && e_blank(riga[lunga - 1]))
    if (!togli_carattere()) return false;
  while (lunga > 0 && !e_blank(riga[lunga - 1]))
    if (!togli_carattere()) return false;
  return true;
}

bool stampabile(int byte) { return byte >= 0x20 && byte < 0x7f; }

bool tasto_di(int byte, unsigned char impostato) {
  return impostato != 0 && byte == impostato;
}

bool a_capo() {
  riga[lunga++] = '\n';
  return eco("\n", 1);
}

enum class Esito { continua, fine_riga, fine_input, guasto };

Esito modifica_con(int tasto, int codici, const TastiDiRiga& tasti) {
  if (tasto == ripresa)
    // Whoever had the terminal meanwhile may have written over the line.
    return ridisegna_riga() ? Esito::continua : Esito::guasto;
  if (tasto < 0 || codici > 1) return Esito::continua;
  bool eco_riuscita = true;
  if (tasto == '\n' || tasto == '\r') {
    return a_capo() ? Esito::fine_riga : Esito::guasto;
  } else if (tasto_di(tasto, tasti.fine) || tasto == fine_testo) {
    // Alone it ends the input; after something, the line, as Enter does.
    if (lunga == 0) return Esito::fine_input;
    return a_capo() ? Esito::fine_riga : Esito::guasto;
  } else if (tasto_di(tasto, tasti.cancella) || tasto == cancella ||
             tasto == indietro) {
    eco_riuscita = togli_carattere();
  } else if (tasto_di(tasto, tasti.cancella_riga) || tasto == cancella_riga) {
    while (lunga > 0 && eco_riuscita) eco_riuscita = togli_carattere();
  } else if (tasto_di(tasto, tasti.cancella_parola) ||
             tasto == cancella_parola) {
    eco_riuscita = togli_parola();
  } else if ((tasto == tab || stampabile(tasto)) && lunga + 1 < riga_al_piu) {
    // A full line takes only its end, as a terminal's own line mode does:
    // what is not taken is not echoed either.
    const char carattere = tasto == tab ? ' ' : static_cast<char>(tasto);
    riga[lunga++] = carattere;
    eco_riuscita = eco(&carattere, 1);
  }
  return eco_riuscita ? Esito::continua : Esito::guasto;
}

// What is left of a line once a key has been read after it.
Coda da_riprendere;

bool solo_blank(const char* testo, std::size_t quanti) {
  for (std::size_t i = 0; i < quanti; ++i)
    if (testo[i] != ' ' && testo[i] != '\n') return false;
  return true;
}

// Edits a whole line, however long, into `riga`: 0 when the input ended on
// an empty line, -1 when the console failed, 1 otherwise.
long nuova_riga(const TastiDiRiga& tasti) {
  lunga = 0;
  consegnati = 0;
  metti_davanti(rimandati, da_riprendere.byte + da_riprendere.da,
                quanti(da_riprendere));
  da_riprendere.da = Coda::capienza;
  for (;;) {
    int codici = 1;
    const int tasto = chiave_da_tastiera(codici);
    if (tasto == fine_input) return console_guasta() ? -1 : lunga == 0 ? 0 : 1;
    switch (modifica_con(tasto, codici, tasti)) {
      case Esito::continua:
        break;
      case Esito::fine_riga:
        return 1;
      case Esito::fine_input:
        return 0;
      case Esito::guasto:
        return -1;
    }
  }
}

// The 7-bit final of the C1 control a key begins with, in whichever form;
// 0 for none. `introduttore`: how many bytes make it.
int c1_iniziale(const char* tasto, std::size_t lungo,
                std::size_t& introduttore) {
  const auto primo = static_cast<unsigned char>(tasto[0]);
  const int secondo = lungo > 1 ? static_cast<unsigned char>(tasto[1]) : 0;
  introduttore = primo == esc || primo == primo_di_c1 ? 2 : 1;
  if (primo == esc) return secondo;
  if (primo >= 0x80 && primo <= 0x9f && !tastiera_utf8()) return primo - 0x40;
  if (primo == primo_di_c1 && secondo >= 0x80 && secondo <= 0x9f &&
      tastiera_utf8())
    return secondo - 0x40;
  return 0;
}

// A CSI or SS3 with a parameter or an intermediate past its introducer is
// nobody's typing: its next byte is awaited as a report's is.
int attesa_dopo(const char* letti, std::size_t quanti) {
  std::size_t introduttore = 0;
  const int c1 = c1_iniziale(letti, quanti, introduttore);
  if ((c1 != '[' && c1 != 'O') || quanti <= introduttore)
    return attesa_sequenza_ms;
  const auto dopo = static_cast<unsigned char>(letti[introduttore]);
  return parametro(dopo) || intermedio(dopo) ? attesa_risposta_ms
                                             : attesa_sequenza_ms;
}

// What a key of the terminal's own may be at the longest.
constexpr std::size_t tasto_al_piu = 64;

// The longest of the terminal's own keys of several bytes that `primo`
// begins, as its terminfo entry has them; null when none. The bytes read
// past it go back. Where ESC [ M is a key of its own (F1 on the BSD and SCO
// consoles), it is not the start of a mouse report.
const std::string* tasto_noto(Chiave& chiave, int primo) {
  char letti[tasto_al_piu];
  letti[0] = static_cast<char>(primo);
  std::size_t quanti_letti = 1;
  const std::string* trovato = nullptr;
  for (;;) {
    bool piu_lungo = false;
    for (const std::string& tasto : tasti_noti()) {
      if (tasto.compare(0, tasto.npos, letti, quanti_letti) == 0)
        trovato = &tasto;
      piu_lungo = piu_lungo ||
                  (tasto.size() > quanti_letti &&
                   tasto.compare(0, quanti_letti, letti, quanti_letti) == 0);
    }
    if (!piu_lungo || quanti_letti == tasto_al_piu) break;
    int byte = prossimo_byte(attesa_sequenza_ms);
    if (byte == nessun_byte && !scaduta_senza_attesa && !chiave.attesa_lunga &&
        attesa_dopo(letti, quanti_letti) > attesa_sequenza_ms) {
      chiave.attesa_lunga = true;
      byte = prossimo_byte(attesa_risposta_ms - attesa_sequenza_ms);
    }
    if (byte < 0) {
      scaduta_dopo_i_rimandati = byte == nessun_byte;
      break;
    }
    letti[quanti_letti++] = static_cast<char>(byte);
  }
  const std::size_t tenuti = trovato == nullptr ? 1 : trovato->size();
  metti_davanti(rimandati, letti + tenuti, quanti_letti - tenuti);
  return trovato;
}

// A key of the terminal's own that begins a CSI, an SS3 or a control
// string may be only the start of one that a terminal of another type
// sends: `ESC [`, the scroll key of some, before F5's `ESC [ 15 ~`. Where
// ESC [ M is a key (F1 on the BSD and SCO consoles), it stays one.
bool puo_continuare(const std::string& tasto) {
  if (tasto.size() < 2) return false;
  std::size_t introduttore = 0;
  const int c1 = c1_iniziale(tasto.data(), tasto.size(), introduttore);
  if (c1 == '[')
    return !(tasto.size() == introduttore + 1 && tasto.back() == 'M');
  return c1 == 'O' || apre_stringa(c1);
}

// The longer sequence is taken when it comes right after and whole;
// otherwise, cut by a byte not its own or by the wait, the key is the
// terminal's, and what was read past it goes back for the next key.
void forse_piu_lunga(Chiave& chiave, int primo, const std::string& noto) {
  prova.rimandati = rimandati;
  prova.presi.da = Coda::capienza;
  prova.scaduta = false;
  metti_davanti(rimandati, noto.data() + 1, noto.size() - 1);
  in_prova = true;
  Chiave lunga;
  lunga.inizio[0] = static_cast<char>(primo);
  per_forma(lunga, primo);
  in_prova = false;
  if (lunga.letti > noto.size() && !lunga.troncata && !prova.scaduta) {
    chiave = lunga;
    return;
  }
  rimandati = prova.rimandati;
  metti_dietro(rimandati, prova.presi.byte + prova.presi.da,
               quanti(prova.presi));
  scaduta_dopo_i_rimandati = scaduta_dopo_i_rimandati || prova.scaduta;
  seguito = Seguito::nessuno;
}

// The first byte of a key. After a sequence cut by the wait for its second
// byte, one that comes within attesa_risposta_ms may go on with it; past
// that the rule lapses, and nothing is taken as the rest of it.
int primo_byte(Seguito& prima) {
  if (prima != Seguito::nessuno) {
    const int byte = prossimo_byte(attesa_risposta_ms);
    if (byte != nessun_byte) return byte;
    prima = Seguito::nessuno;
  }
  return prossimo_byte(-1);
}

// Enter is one key however the terminal sends it: CR, LF, CR LF (a terminal
// in newline mode) or CR NUL (telnet), whose second byte comes with the
// first, or a few milliseconds later over a link: no one types that fast.
void resto_dell_invio() {
  constexpr int attesa_invio_ms = 20;
  const int byte = prossimo_byte(attesa_invio_ms);
  if (byte > 0 && byte != '\n') rimanda(byte);
}

// Focus reports (the terminal's window taken or left) and the marks around
// a bracketed paste are no key press: they are read, and that is all. On a
// terminal whose own keys send the same (cons25's F3 is ESC [ O), they are
// those keys.
bool nessuna_pressione(const Chiave& chiave, int primo) {
  const auto secondo = static_cast<unsigned char>(chiave.inizio[1]);
  std::size_t dopo_csi = 0;
  if (primo == esc && secondo == '[')
    dopo_csi = 2;
  else if (primo == 0x9b && !tastiera_utf8())
    dopo_csi = 1;
  else if (primo == primo_di_c1 && secondo == 0x9b && tastiera_utf8())
    dopo_csi = 2;
  if (dopo_csi == 0 || chiave.letti > sizeof chiave.inizio) return false;
  const char* const corpo = chiave.inizio + dopo_csi;
  const std::size_t lungo = chiave.letti - dopo_csi;
  for (const char* segnale : {"I", "O", "200~", "201~"})
    if (std::strlen(segnale) == lungo &&
        std::memcmp(corpo, segnale, lungo) == 0)
      return true;
  return false;
}

}  // namespace

int chiave_da_tastiera(int& codici) {
  for (;;) {
    Chiave chiave;
    Seguito prima = seguito;
    seguito = Seguito::nessuno;
    const int primo = primo_byte(prima);
    chiave.inizio[0] = static_cast<char>(primo);
    const std::string* noto = nullptr;
    if (primo < 0) {
      seguito = prima;
    } else if (continua(chiave, primo, prima)) {
      // Its first code is the sequence's, bound to nothing.
      codici = codici_di(chiave);
      return esc;
    } else if (primo == '\r') {
      resto_dell_invio();
    } else if ((noto = tasto_noto(chiave, primo)) != nullptr) {
      chiave.letti = noto->size();
      noto->copy(chiave.inizio, sizeof chiave.inizio);
      if (puo_continuare(*noto)) forse_piu_lunga(chiave, primo, *noto);
    } else {
      per_forma(chiave, primo);
    }
    const bool del_terminale = noto != nullptr && chiave.letti == noto->size();
    if (!del_terminale && nessuna_pressione(chiave, primo)) continue;
    codici = codici_di(chiave);
    return primo;
  }
}

long modifica_riga(char* dove, std::size_t quanti, const TastiDiRiga& tasti) {
  if (consegnati >= lunga) {
    const long esito = nuova_riga(tasti);
    if (esito <= 0) return esito;
  }
  std::size_t pezzo = lunga - consegnati;
  if (pezzo > quanti) pezzo = quanti;
  std::memcpy(dove, riga + consegnati, pezzo);
  consegnati += pezzo;
  return static_cast<long>(pezzo);
}

// Only blanks and the line's end are no number's, and need not be seen.
void accantona_la_riga() {
  static char resto[resto_al_piu + riga_al_piu];
  std::size_t quanti_resto = resto_della_riga(resto);
  std::memcpy(resto + quanti_resto, riga + consegnati, lunga - consegnati);
  quanti_resto += lunga - consegnati;
  lunga = 0;
  consegnati = 0;
  if (!solo_blank(resto, quanti_resto))
    metti_dietro(da_riprendere, resto, quanti_resto);
}

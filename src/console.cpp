#include "console.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "console_interno.h"

namespace {

// Once a read or a write has failed, nothing is read or written again: the
// run ends with its cause.
int errore_registrato = 0;
bool in_scrittura = false;

void registra(int errore, bool scrittura) {
  if (errore_registrato != 0) return;
  errore_registrato = errore != 0 ? errore : EIO;
  in_scrittura = scrittura;
}

// std::cin's buffer on every platform: it tells a failed read apart from the
// end of the input.
class Ingresso : public std::streambuf {
 public:
  // What a number left of its line, taken out of the buffer: no more than
  // the buffer holds.
  std::size_t resto(char* dove) {
    const std::size_t quanti = static_cast<std::size_t>(egptr() - gptr());
    std::memcpy(dove, gptr(), quanti);
    setg(blocco_, blocco_, blocco_);
    return quanti;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (errore_registrato != 0) return traits_type::eof();
    const long letti = leggi_ingresso(blocco_, sizeof blocco_);
    if (letti <= 0) {
      if (letti < 0) registra(errno, false);
      return traits_type::eof();
    }
    setg(blocco_, blocco_, blocco_ + letti);
    return traits_type::to_int_type(*gptr());
  }

 private:
  char blocco_[resto_al_piu];
};

// Where the cursor of an interactive screen stands, followed through what is
// written: enough of the escape sequences that the program writes itself.
// At a UTF-8 screen the dialogue's bytes from 0x80 go out as UTF-8, and
// continuation bytes take no column.
bool schermo_utf8 = false;
bool locale_utf8 = false;

constexpr std::size_t riga_al_piu = 1024;

// Nothing here allocates: the screen is drawn again when a push has taken
// all the memory there is.
struct Cursore {
  bool seguito = false;
  int colonna = 0;
  int salvata = 0;
  enum { testo, fuga, sequenza } stato = testo;
  // The bytes of the cursor's line, as written since its line feed; past
  // riga_al_piu only their count, as such a line is never written again.
  char riga[riga_al_piu];
  std::size_t lunga = 0;
};

Cursore cursore;

void segui_fuga(unsigned char byte) {
  cursore.stato = byte == '[' ? Cursore::sequenza : Cursore::testo;
  if (byte == '7') cursore.salvata = cursore.colonna;
  if (byte == '8') cursore.colonna = cursore.salvata;
}

void segui(unsigned char byte) {
  if (byte == '\n') {
    cursore.lunga = 0;
  } else if (byte != '\r') {
    if (cursore.lunga < riga_al_piu)
      cursore.riga[cursore.lunga] = static_cast<char>(byte);
    cursore.lunga += cursore.lunga <= riga_al_piu;
  }
  if (cursore.stato == Cursore::fuga) return segui_fuga(byte);
  if (cursore.stato == Cursore::sequenza) {
    if (byte < 0x40 || byte > 0x7e) return;
    cursore.stato = Cursore::testo;
    if (byte == 'H') cursore.colonna = 0;
    return;
  }
  if (byte == 0x1b)
    cursore.stato = Cursore::fuga;
  else if (byte == '\n' || byte == '\r')
    cursore.colonna = 0;
  else if (byte == '\t')
    cursore.colonna = (cursore.colonna / 8 + 1) * 8;
  else if (byte == '\b')
    cursore.colonna -= cursore.colonna > 0;
  else if (byte >= 0x20 && byte != 0x7f &&
           (schermo_utf8 ? (byte & 0xc0) != 0x80 : byte < 0x80 || byte >= 0xa0))
    ++cursore.colonna;
}

// Most of what is written is whole lines of plain text, millions of them
// in a long key 4: then only the bytes after the last line feed can move
// the cursor from the start of its line.
void segui_tutto(const char* dati, std::size_t quanti) {
  std::size_t da = 0;
  if (cursore.stato == Cursore::testo &&
      std::memchr(dati, 0x1b, quanti) == nullptr) {
    std::size_t a_capo = quanti;
    while (a_capo > 0 && dati[a_capo - 1] != '\n') --a_capo;
    if (a_capo > 0) {
      da = a_capo;
      cursore.lunga = 0;
      cursore.colonna = 0;
    }
  }
  for (std::size_t i = da; i < quanti; ++i)
    segui(static_cast<unsigned char>(dati[i]));
}

// The last byte written, for a signal's handler: set before the write, as
// the cursor is followed, since a signal may come the moment it is done.
// While a write is under way the last byte out is not known: a handler
// that comes then may find the write cut anywhere.
volatile std::sig_atomic_t ultimo_scritto = '\n';
volatile std::sig_atomic_t scrittura_in_corso = 0;

bool scrivi_intero(const char* dati, std::size_t quanti) {
  while (quanti > 0) {
    const long scritti = scrivi_uscita(dati, quanti);
    if (scritti <= 0) {
      registra(scritti < 0 ? errno : EIO, true);
      return false;
    }
    dati += scritti;
    quanti -= static_cast<std::size_t>(scritti);
  }
  return true;
}

bool scrivi_tutto(const char* dati, std::size_t quanti) {
  if (cursore.seguito) segui_tutto(dati, quanti);
  if (quanti > 0) ultimo_scritto = static_cast<unsigned char>(dati[quanti - 1]);
  scrittura_in_corso = 1;
  const bool fatto = scrivi_intero(dati, quanti);
  scrittura_in_corso = 0;
  return fatto;
}

// ISO-8859-1 to UTF-8: every byte from 0x80 becomes two. As much of
// `dati` as fits in `blocco`: how many bytes filled.
std::size_t in_utf8(const char*& dati, const char* fine, char* blocco,
                    std::size_t spazio) {
  std::size_t pieni = 0;
  for (; dati < fine && pieni + 2 <= spazio; ++dati) {
    const auto byte = static_cast<unsigned char>(*dati);
    if (byte < 0x80) {
      blocco[pieni++] = static_cast<char>(byte);
    } else {
      blocco[pieni++] = static_cast<char>(0xc0 | byte >> 6);
      blocco[pieni++] = static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return pieni;
}

bool scrivi_in_utf8(const char* dati, std::size_t quanti) {
  const char* const fine = dati + quanti;
  char blocco[8192];
  do {
    const std::size_t pieni = in_utf8(dati, fine, blocco, sizeof blocco);
    if (!scrivi_tutto(blocco, pieni)) return false;
  } while (dati < fine);
  return true;
}

// Bytes a signal's handler has written already: the cursor follows them
// all the same.
void segui_scritti(const char* dati, std::size_t quanti) {
  if (!cursore.seguito) return;
  if (!schermo_utf8) return segui_tutto(dati, quanti);
  const char* const fine = dati + quanti;
  char blocco[8192];
  while (dati < fine)
    segui_tutto(blocco, in_utf8(dati, fine, blocco, sizeof blocco));
}

// How many of `dati`'s bytes the first `scritti` bytes of their UTF-8 form
// hold whole.
std::size_t interi_in_utf8(const char* dati, std::size_t scritti) {
  std::size_t interi = 0;
  for (std::size_t usati = 0;; ++interi) {
    usati += static_cast<unsigned char>(dati[interi]) < 0x80 ? 1 : 2;
    if (usati > scritti) return interi;
  }
}

using orologio = std::chrono::steady_clock;

// std::cout's buffer on every platform: one place where a failed write is
// seen, and where the dialogue's bytes meet a UTF-8 screen. A flush keeps
// its bytes while the last write is less than ritardo_uscita_ms old: a key
// 4 of millions of lines, each with its flush, then costs a few writes a
// frame instead of one a line.
class Uscita : public std::streambuf {
 public:
  Uscita() { setp(blocco_, blocco_ + sizeof blocco_); }

  // After a failure what is written is dropped: the run is ending. With
  // `fino_al_flush`, only what was flushed is written, when something was:
  // a reader never waits, cut in the middle of a line, for its rest.
  bool svuota(bool fino_al_flush = false) {
    const std::size_t pieni = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t quanti = fino_al_flush && sospesi_ > 0
                                   ? static_cast<std::size_t>(sospesi_)
                                   : pieni;
    // From here a signal finds nothing to write: these bytes are on their
    // way, and the block is about to be filled again.
    scrivendo_ = 1;
    sospesi_ = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::size_t gia = static_cast<std::size_t>(consegnati_);
    consegnati_ = 0;
    const bool scritti = errore_registrato == 0 && scrivi(gia, quanti);
    std::memmove(blocco_, blocco_ + quanti, pieni - quanti);
    setp(blocco_, blocco_ + sizeof blocco_);
    pbump(static_cast<int>(pieni - quanti));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    scrivendo_ = 0;
    return scritti;
  }

  // Whether svuota is writing: a stop then waits for its bytes to be out.
  bool scrivendo() const { return scrivendo_ != 0; }

  // The bytes up to the last flush stay as they are until svuota, which
  // first says there are none; those a handler wrote, it leaves out.
  void consegna_sospesi(std::size_t (*scrivi)(const char*, std::size_t)) {
    const std::size_t quanti = static_cast<std::size_t>(sospesi_);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::size_t da = static_cast<std::size_t>(consegnati_);
    if (da >= quanti) return;
    if (!schermo_utf8) {
      const std::size_t scritti = scrivi(blocco_ + da, quanti - da);
      if (scritti > 0) ultimo_scritto = blocco_[da + scritti - 1];
      consegnati_ = static_cast<std::sig_atomic_t>(da + scritti);
      return;
    }
    char convertiti[512];
    while (da < quanti) {
      const char* dati = blocco_ + da;
      const std::size_t pieni =
          in_utf8(dati, blocco_ + quanti, convertiti, sizeof convertiti);
      const std::size_t scritti = scrivi(convertiti, pieni);
      if (scritti > 0) ultimo_scritto = convertiti[scritti - 1];
      da += scritti == pieni ? static_cast<std::size_t>(dati - blocco_ - da)
                             : interi_in_utf8(blocco_ + da, scritti);
      consegnati_ = static_cast<std::sig_atomic_t>(da);
      if (scritti < pieni) return;
    }
  }

 protected:
  int_type overflow(int_type carattere) override {
    if (!svuota(true)) return traits_type::eof();
    if (traits_type::eq_int_type(carattere, traits_type::eof()))
      return traits_type::not_eof(carattere);
    return sputc(traits_type::to_char_type(carattere));
  }

  int sync() override {
    if (errore_registrato == 0 && !ora_di_scrivere()) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      sospesi_ = static_cast<std::sig_atomic_t>(pptr() - pbase());
      return 0;
    }
    return svuota() ? 0 : -1;
  }

 private:
  // blocco_ from `gia`, which a handler wrote, to `quanti`.
  bool scrivi(std::size_t gia, std::size_t quanti) {
    segui_scritti(blocco_, gia);
    if (quanti == gia) return true;
    const bool scritti = schermo_utf8
                             ? scrivi_in_utf8(blocco_ + gia, quanti - gia)
                             : scrivi_tutto(blocco_ + gia, quanti - gia);
    ultima_scrittura_ = orologio::now();
    return scritti;
  }

  bool ora_di_scrivere() const {
    return ritardo_uscita_ms >= 0 &&
           orologio::now() - ultima_scrittura_ >=
               std::chrono::milliseconds(ritardo_uscita_ms);
  }

  char blocco_[1 << 16];
  // How many bytes of blocco_ a signal's handler may write, and how many
  // of them it has.
  volatile std::sig_atomic_t sospesi_ = 0;
  volatile std::sig_atomic_t consegnati_ = 0;
  volatile std::sig_atomic_t scrivendo_ = 0;
  orologio::time_point ultima_scrittura_{};
};

Ingresso ingresso;
// Never destroyed: std::cout may be flushed after static objects are gone.
Uscita* const uscita = new Uscita;

// Codes of the last key still to be handed out, one per pass of the menu.
int codici_in_sospeso = 0;
int primo_codice = 0;

const char* causa(int errore) {
  switch (errore) {
    case EBADF:
      return in_scrittura ? "descrittore non aperto in scrittura"
                          : "descrittore non aperto in lettura";
    case EISDIR:
      return "si tratta di una cartella";
    case ENOSPC:
      return "disco pieno";
#ifdef EDQUOT
    case EDQUOT:
      return "quota del disco superata";
#endif
    case EFBIG:
      return "file troppo grande";
    case EIO:
      return "errore di ingresso/uscita";
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return "l'operazione si bloccherebbe";
    case EPIPE:
      return "pipe chiusa dal lettore";
    default:
      return std::strerror(errore);
  }
}

}  // namespace

void collega_console(bool interattiva, bool utf8) {
  std::cin.rdbuf(&ingresso);
  std::cout.rdbuf(uscita);
  // Each platform flushes the output itself before a read, at the moment
  // it chooses.
  std::cin.tie(nullptr);
  locale_utf8 = utf8;
  schermo_utf8 = interattiva && utf8;
  cursore.seguito = interattiva;
  // Whatever way the run ends by exit, what was flushed is written.
  std::atexit([] { svuota_uscita(); });
}

bool svuota_uscita() { return uscita->svuota(); }

void consegna_sospesi(std::size_t (*scrivi)(const char*, std::size_t)) {
  uscita->consegna_sospesi(scrivi);
}

bool riga_finita() { return ultimo_scritto == '\n' && scrittura_in_corso == 0; }

bool svuotamento_in_corso() { return uscita->scrivendo(); }

bool console_guasta() { return errore_registrato != 0; }

void segnala_guasto() {
  // The line the cursor is on may be a prompt, and the output may be gone.
  if (cursore.seguito && cursore.colonna != 0) std::cerr << '\n';
  std::cerr << "velmirto: impossibile "
            << (in_scrittura ? "scrivere l'uscita: " : "leggere l'ingresso: ")
            << causa(errore_registrato) << std::endl;
}

int errore_di_lettura(int errore) {
  registra(errore, false);
  return fine_input;
}

int errore_di_scrittura(int errore) {
  registra(errore, true);
  return fine_input;
}

bool tastiera_utf8() { return locale_utf8; }

std::size_t resto_della_riga(char* dove) { return ingresso.resto(dove); }

bool eco(const char* testo, std::size_t quanti) {
  if (!svuota_uscita()) return false;
  if (cursore.seguito) return scrivi_tutto(testo, quanti);
  eco_al_terminale(testo, quanti);
  return true;
}

// Only a line of plain text is written again: one with an escape sequence
// might move the cursor or clear the screen once more.
bool ridisegna_riga() {
  if (!cursore.seguito || cursore.lunga > riga_al_piu ||
      std::memchr(cursore.riga, 0x1b, cursore.lunga) != nullptr)
    return true;
  char riga[riga_al_piu];
  const std::size_t lunga = cursore.lunga;
  std::memcpy(riga, cursore.riga, lunga);
  cursore.lunga = 0;
  return scrivi_tutto("\r", 1) && scrivi_tutto(riga, lunga);
}

int colonna_cursore() {
  svuota_uscita();
  return cursore.colonna;
}

int tasto_dal_flusso() {
  if (!svuota_uscita()) return fine_input;
  const auto carattere = std::cin.get();
  return carattere == std::char_traits<char>::eof()
             ? fine_input
             : static_cast<unsigned char>(carattere);
}

int leggi_tasto() {
  if (codici_in_sospeso > 0) {
    --codici_in_sospeso;
    return primo_codice;
  }
  int codici = 1;
  const int tasto = leggi_chiave(codici);
  if (tasto >= 0 && codici > 1) {
    codici_in_sospeso = codici - 1;
    primo_codice = tasto;
  }
  return tasto;
}

// After a stop and a continue its line is written again: whoever had the
// terminal meanwhile may have written over it.
bool pausa() {
  std::cout << "Premere un tasto per continuare . . . ";
  int tasto, codici;
  while ((tasto = leggi_chiave(codici)) == ripresa)
    if (!ridisegna_riga()) return false;
  if (tasto == fine_input) return false;
  std::cout << '\n';
  return true;
}

#include "console.h"

#include <cerrno>
#include <iostream>
#include <streambuf>

#include "console_interno.h"

namespace {

// Once a read has failed, nothing is read again: the run ends with its cause.
int errore_registrato = 0;

// std::cin's buffer on every platform: it tells a failed read apart from the
// end of the input.
class Ingresso : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (errore_registrato != 0) return traits_type::eof();
    const long letti = leggi_ingresso(blocco_, sizeof blocco_);
    if (letti <= 0) {
      if (letti < 0) errore_di_lettura(errno);
      return traits_type::eof();
    }
    setg(blocco_, blocco_, blocco_ + letti);
    return traits_type::to_int_type(*gptr());
  }

 private:
  char blocco_[4096];
};

Ingresso ingresso;

}  // namespace

void collega_ingresso() { std::cin.rdbuf(&ingresso); }

int errore_input() { return errore_registrato; }

int errore_di_lettura(int errore) {
  errore_registrato = errore != 0 ? errore : EIO;
  return fine_input;
}

int tasto_dal_flusso() {
  if (!std::cout.flush()) return fine_input;
  const auto carattere = std::cin.get();
  return carattere == std::char_traits<char>::eof()
             ? fine_input
             : static_cast<unsigned char>(carattere);
}

bool pausa() {
  std::cout << "Premere un tasto per continuare . . . ";
  int tasto;
  do tasto = leggi_tasto();
  while (tasto == ripresa);
  if (tasto == fine_input) return false;
  std::cout << '\n';
  return true;
}

// Apart from the tests themselves: term.h defines many short names as
// macros.
#include "database_terminfo.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::vector<std::string> tipi() {
  std::vector<std::string> nomi;
  FILE* elenco = popen("toe -a 2>/dev/null", "r");
  if (elenco == nullptr) return nomi;
  char riga[4096];
  while (std::fgets(riga, sizeof riga, elenco) != nullptr) {
    std::string nome = riga;
    // A line such as "xterm\tX11 emulator\n" is cut at the tab to "xterm". A blank line becomes
    // empty and is dropped below, as is one that starts with '#'.
    const std::size_t fine = nome.find_first_of(" \t\n");
    nome.resize(fine == std::string::npos ? nome.size() : fine);
    if (!nome.empty() && nome[0] != '#') nomi.push_back(nome);
  }
  pclose(elenco);
  return nomi;
}

}  // namespace

std::vector<TastoDelDatabase> tasti_del_database() {
  std::vector<TastoDelDatabase> tasti;
  const int nulla = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (const std::string& tipo : tipi()) {
    int errore = 0;
    // Given a place for its error, setupterm returns ERR for an entry it can't load, rather than
    // print a message and end the tests.
    if (setupterm(tipo.c_str(), nulla, &errore) != OK) continue;
    const char* pulizia = tigetstr("clear");
    const bool pulisce =
        pulizia != nullptr && pulizia != reinterpret_cast<char*>(-1);
    for (int i = 0; strnames[i] != nullptr; ++i) {
      // This takes in kmous too, which terminfo.cpp leaves out of its key ranges.
      if (strnames[i][0] != 'k') continue;
      const char* codici = tigetstr(strnames[i]);
      if (codici == nullptr || codici == reinterpret_cast<char*>(-1) ||
          *codici == '\0')
        continue;
      // The strings are copied here, before del_curterm frees the entry that codici points into.
      tasti.push_back({tipo, strnames[i], codici, pulisce});
    }
    del_curterm(cur_term);
  }
  close(nulla);
  return tasti;
}

std::string pulizia_del_database(const std::string& tipo) {
  const int nulla = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int errore = 0;
  std::string pulizia;
  if (setupterm(tipo.c_str(), nulla, &errore) == OK) {
    const char* letta = tigetstr("clear");
    if (letta != nullptr && letta != reinterpret_cast<char*>(-1)) {
      const std::string intera = letta;
      for (std::size_t i = 0; i < intera.size(); ++i) {
        const std::size_t chiude = intera.find('>', i);
        // At "$<" the index jumps to the ">" and the loop steps past it: "\x1b[J$<50>" comes out
        // as "\x1b[J". A "$<" with no ">" after it is kept.
        if (intera.compare(i, 2, "$<") == 0 && chiude != std::string::npos)
          i = chiude;
        else
          pulizia += intera[i];
      }
    }
    del_curterm(cur_term);
  }
  close(nulla);
  return pulizia;
}

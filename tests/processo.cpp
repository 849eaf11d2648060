/*
 * Runs the program under test as a child process and gathers what it wrote, how it ended and the
 * processor time it took. The path goes from the retry loop in esegui to a single run, which makes
 * three pipes, forks the child onto them and then serves input and both outputs from one poll loop
 * until the outputs close or the time is up. Environment variables, read afresh at each call,
 * choose the command, the node size, the text mode and the slowness factor.
 */
#include "processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "nodo.h"

std::vector<std::string> comando_programma() {
  std::vector<std::string> parti;
  const char* da_ambiente = std::getenv("VELMIRTO_PROGRAMMA");
  // An empty variable counts as unset. Extraction skips runs of blanks, so "emu  ./p" gives two
  // parts, and a path with a blank in it would be split.
  std::istringstream testo(da_ambiente && *da_ambiente ? da_ambiente
                                                       : VELMIRTO_BIN);
  for (std::string parte; testo >> parte;) parti.push_back(parte);
  return parti;
}

unsigned long dimensione_nodo() {
  const char* da_ambiente = std::getenv("VELMIRTO_DIMENSIONE_NODO");
  return da_ambiente && *da_ambiente ? std::strtoul(da_ambiente, nullptr, 10)
                                     : sizeof(nodo);
}

bool testo_windows() {
  const char* da_ambiente = std::getenv("VELMIRTO_TESTO_WINDOWS");
  return da_ambiente && std::strcmp(da_ambiente, "1") == 0;
}

std::chrono::milliseconds con_lentezza(std::chrono::milliseconds limite) {
  const char* da_ambiente = std::getenv("VELMIRTO_LENTEZZA");
  const long fattore =
      da_ambiente && *da_ambiente ? std::strtol(da_ambiente, nullptr, 10) : 1;
  // A factor of 3 turns 20000 ms into 60000; zero, a negative number or text that is no number
  // leaves the limit as it is.
  return fattore > 1 ? limite * fattore : limite;
}

namespace {

// A line feed written without its carriage return stays visible as "<LF>",
// so that it fails the comparison.
std::string righe_da_windows(const std::string& testo) {
  std::string risultato;
  for (size_t i = 0; i < testo.size(); ++i) {
    // Only a carriage return right before a line feed is dropped: "a\r\nb" becomes "a\nb", "a\nb"
    // becomes "a<LF>\nb", and a lone carriage return stays.
    if (testo[i] == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n')
      continue;
    // Looks back in the source text, since the carriage return is no longer in the result.
    if (testo[i] == '\n' && (i == 0 || testo[i - 1] != '\r'))
      risultato += "<LF>";
    risultato += testo[i];
  }
  return risultato;
}

// Runs in the child between fork and exec. It leaves by _exit on failure, so that buffers
// inherited from the parent are not flushed twice: 126 when the control group cannot be joined,
// 127 when exec fails.
[[noreturn]] void avvia_figlio(const Opzioni& opzioni) {
  // Ignored signals stay ignored across exec, and the parent ignores this one. The reset comes
  // before the caller's list, which may ignore it again.
  signal(SIGPIPE, SIG_DFL);
  if (opzioni.limita_memoria) {
    const rlimit limite{opzioni.memoria, opzioni.memoria};
    setrlimit(opzioni.risorsa, &limite);
  }
  const rlimit file{opzioni.limite_file, opzioni.limite_file};
  setrlimit(RLIMIT_FSIZE, &file);
  for (int segnale : opzioni.segnali_ignorati) signal(segnale, SIG_IGN);
  if (opzioni.locale != nullptr) setenv("LC_ALL", opzioni.locale, 1);
  if (!opzioni.gruppo.empty()) {
    const int fd = open(opzioni.gruppo.c_str(), O_WRONLY | O_CLOEXEC);
    // In cgroup.procs, "0" stands for the process that writes it.
    if (fd < 0 || write(fd, "0", 1) != 1) _exit(126);
    close(fd);
  }
  const std::vector<std::string> comando = comando_programma();
  // These pointers lead into the strings of `comando`, which must stay alive and unchanged until
  // execvp.
  std::vector<char*> argomenti;
  for (const std::string& parte : comando)
    argomenti.push_back(const_cast<char*>(parte.c_str()));
  argomenti.push_back(nullptr);
  execvp(argomenti[0], argomenti.data());
  _exit(127);
}

// Appends nothing at end of file or on an error; the poll loop takes an unchanged size as the end
// of the stream.
void raccogli(int fd, std::string& dove) {
  char blocco[65536];
  const ssize_t letti = read(fd, blocco, sizeof blocco);
  if (letti > 0) dove.append(blocco, static_cast<size_t>(letti));
}

}  // namespace

pid_t avvia_programma(int entrata, int uscita, int errori,
                      const Opzioni& opzioni) {
  const pid_t figlio = fork();
  if (figlio == 0) {
    if (entrata == ingresso_chiuso)
      close(0);
    else
      dup2(entrata, 0);
    if (uscita == ingresso_chiuso)
      close(1);
    else
      dup2(uscita, 1);
    dup2(errori, 2);
    avvia_figlio(opzioni);
  }
  return figlio;
}

namespace {

Esito esegui_una_volta(const std::string& copione, const Opzioni& opzioni) {
  signal(SIGPIPE, SIG_IGN);
  const bool windows = testo_windows();
  const std::string input = windows ? come_su_terminale(copione) : copione;
  int entrata[2], uscita[2], errori[2];
  // With close-on-exec the program keeps only the copies dup2 makes. If it inherited the write end
  // of its own input, it would never see the end of the script.
  if (pipe2(entrata, O_CLOEXEC) || pipe2(uscita, O_CLOEXEC) ||
      pipe2(errori, O_CLOEXEC))
    std::abort();
  const bool dal_copione = opzioni.ingresso == ingresso_dal_copione;
  const bool al_test = opzioni.uscita == uscita_al_test;
  const pid_t figlio =
      avvia_programma(dal_copione ? entrata[0] : opzioni.ingresso,
                      al_test ? uscita[1] : opzioni.uscita, errori[1], opzioni);
  // The child's ends must be closed here too: while the parent held a write end, the output pipes
  // would never report end of file.
  close(entrata[0]);
  close(uscita[1]);
  close(errori[1]);
  // A blocking write of a long script could hang against a program that is itself blocked on a
  // full output pipe.
  fcntl(entrata[1], F_SETFL, O_NONBLOCK);

  Esito esito;
  size_t scritti = 0;
  int da_scrivere = entrata[1];
  if (input.empty() || !dal_copione) {
    close(da_scrivere);
    da_scrivere = -1;
  }
  const auto scadenza =
      std::chrono::steady_clock::now() + con_lentezza(opzioni.limite);
  pollfd attese[3] = {{uscita[0], POLLIN, 0},
                      {errori[0], POLLIN, 0},
                      {da_scrivere, POLLOUT, 0}};
  while (attese[0].fd >= 0 || attese[1].fd >= 0) {
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
        scadenza - std::chrono::steady_clock::now());
    if (resto.count() <= 0) {
      esito.scaduto = true;
      kill(figlio, SIGKILL);
      break;
    }
    // A descriptor of -1 makes poll skip the entry, so a finished stream needs no other
    // bookkeeping.
    attese[2].fd = da_scrivere;
    if (poll(attese, 3, static_cast<int>(resto.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as well as data: the read then returns nothing and the stream is closed.
      if (!attese[i].revents) continue;
      std::string& dove = i == 0 ? esito.uscita : esito.errori;
      const size_t prima = dove.size();
      raccogli(attese[i].fd, dove);
      if (dove.size() == prima) {
        close(attese[i].fd);
        attese[i].fd = -1;
      }
    }
    if (da_scrivere >= 0 && attese[2].revents) {
      const ssize_t fatto =
          write(da_scrivere, input.data() + scritti, input.size() - scritti);
      if (fatto > 0) scritti += static_cast<size_t>(fatto);
      // EAGAIN only means that the pipe is full for now. Another error, such as EPIPE when the
      // reader has gone, ends the writing without failing the run.
      if ((fatto < 0 && errno != EAGAIN) || scritti == input.size()) {
        close(da_scrivere);
        da_scrivere = -1;
      }
    }
  }
  for (int fd : {attese[0].fd, attese[1].fd, da_scrivere})
    if (fd >= 0) close(fd);
  if (windows) {
    esito.uscita = righe_da_windows(esito.uscita);
    esito.errori = righe_da_windows(esito.errori);
  }
  int stato = 0;
  rusage uso{};
  // wait4 gives the usage of this child alone, so earlier runs do not add to it.
  wait4(figlio, &stato, 0, &uso);
  esito.secondi_cpu =
      static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
      static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(stato)) {
    esito.terminato = true;
    esito.stato = WEXITSTATUS(stato);
  } else if (WIFSIGNALED(stato)) {
    esito.segnale = WTERMSIG(stato);
  }
  return esito;
}

// The program writes its prompt before anything else. A run under wine that
// wrote nothing at all, said nothing and ended with status 1 is wine failing
// now and then to start a process (seen on a fresh prefix), not the program.
bool mai_partito(const Esito& esito) {
  return esito.terminato && esito.stato == 1 && esito.uscita.empty() &&
         esito.errori.empty();
}

}  // namespace

Esito esegui(const std::string& copione, const Opzioni& opzioni) {
  Esito esito = esegui_una_volta(copione, opzioni);
  // At most three runs in all, and a run that timed out is not repeated, since it did not end by
  // itself.
  for (int volta = 0; volta < 2 && testo_windows() && mai_partito(esito);
       ++volta)
    esito = esegui_una_volta(copione, opzioni);
  return esito;
}

std::string come_su_terminale(const std::string& testo) {
  std::string risultato;
  for (char c : testo) {
    // A carriage return already there is kept, so "\r\n" becomes "\r\r\n".
    if (c == '\n') risultato += '\r';
    risultato += c;
  }
  return risultato;
}

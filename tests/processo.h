#ifndef VELMIRTO_TESTS_PROCESSO_H
#define VELMIRTO_TESTS_PROCESSO_H

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// How the program under test is started: VELMIRTO_PROGRAMMA, split at
// blanks (so an emulator can stand in front), or the binary built here.
std::vector<std::string> comando_programma();

// The size of one node as the program under test reports it.
unsigned long dimensione_nodo();

// VELMIRTO_TESTO_WINDOWS=1: the program under test is a Windows build, which
// reads and writes text mode. Each "\n" of a script is then sent as "\r\n",
// the line end of a Windows file, and the program's text-mode read gives it
// back as the one "\n" (a line feed that is a key stays one key); each
// "\r\n" it writes is compared as "\n".
bool testo_windows();

// VELMIRTO_LENTEZZA=N: the program under test runs some N times slower than
// it would natively (a whole system emulated in front of it), and every
// wait for it is given N times as long.
std::chrono::milliseconds con_lentezza(std::chrono::milliseconds limite);

struct Esito {
  std::string uscita;
  std::string errori;
  bool terminato = false;  // exited by itself, with `stato`
  int stato = -1;
  int segnale = 0;  // the signal that killed it, if one did
  bool scaduto = false;
  double secondi_cpu = 0;  // user and system time the program took
};

// Opzioni::ingresso: the program's standard input is the pipe fed with the
// script, or closed.
constexpr int ingresso_dal_copione = -2;
constexpr int ingresso_chiuso = -1;

// Opzioni::uscita: the program's standard output is the pipe read here.
constexpr int uscita_al_test = -2;

struct Opzioni {
  std::chrono::milliseconds limite{20000};
  // A descriptor of the caller's for standard input, in place of the script.
  int ingresso = ingresso_dal_copione;
  // Applied in the child before exec, when set: `memoria` bytes of the
  // `risorsa` limit (RLIMIT_AS or RLIMIT_DATA), soft and hard.
  bool limita_memoria = false;
  int risorsa = RLIMIT_AS;
  rlim_t memoria = 0;
  // A descriptor of the caller's for standard output in place of the pipe,
  // or ingresso_chiuso for none; the output then comes back empty.
  int uscita = uscita_al_test;
  // As a parent may leave them: signals ignored, a limit on the size of the
  // files written (RLIMIT_FSIZE), the locale (LC_ALL).
  std::vector<int> segnali_ignorati;
  rlim_t limite_file = RLIM_INFINITY;
  const char* locale = nullptr;
  // When set, the cgroup.procs file of the control group the child joins
  // before exec.
  std::string gruppo;
};

// Starts the program on these three descriptors; `entrata` may be
// ingresso_chiuso.
pid_t avvia_programma(int entrata, int uscita, int errori,
                      const Opzioni& opzioni = {});

// Runs the program with `copione` on a pipe to its standard input, closed
// when all of it is written, and gathers both output streams.
Esito esegui(const std::string& copione, const Opzioni& opzioni = {});

// Each line feed as CR LF: what a terminal shows, and what Windows reads
// and writes in text mode.
std::string come_su_terminale(const std::string& testo);

#endif

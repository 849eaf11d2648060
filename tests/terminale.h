#ifndef VELMIRTO_TESTS_TERMINALE_H
#define VELMIRTO_TESTS_TERMINALE_H

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>

// The program in a pseudo-terminal of its own, started the way a job-control
// shell starts a job: in its own process group, in the foreground, under a
// small stand-in shell that reports every stop, continue and end.
class Terminale {
 public:
  // With `uscita_su_tubo`, standard output goes to a pipe read here, as in
  // `velmirto | less`, while the keys still come from the terminal.
  // `locale`: the program's LC_ALL, which tells it the terminal's
  // character set. `tipo`, when set: the program's TERM. `limite_dati`,
  // when not 0: the program's data limit in bytes, as `ulimit -d` sets it.
  // `prepara`, when set, changes the terminal's modes before the program
  // starts, as a user's own `stty` does: the program takes them at its first
  // read, so a change made later would race with it.
  explicit Terminale(bool uscita_su_tubo = false, const char* locale = "C",
                     const char* tipo = nullptr,
                     unsigned long long limite_dati = 0,
                     const std::function<void(termios&)>& prepara = {});
  ~Terminale();
  Terminale(const Terminale&) = delete;
  Terminale& operator=(const Terminale&) = delete;

  // What the user types, as the terminal receives it.
  void scrivi(const std::string& tasti);

  // Waits until `testo` appears in the output after what was already
  // waited for, and moves past it. What stood between is returned in `prima`.
  bool aspetta(const std::string& testo, std::string* prima = nullptr,
               std::chrono::milliseconds limite = std::chrono::seconds(10));

  // Waits until the program has the terminal in its key-reading mode.
  bool in_lettura_tasto();

  // The next wait status the stand-in shell saw, or -1 on a time-out.
  int prossimo_stato(
      std::chrono::milliseconds limite = std::chrono::seconds(10));

  // Continues the stopped job in the background ('b', as `bg` does: the
  // shell keeps the terminal) or in the foreground ('f', as `fg`).
  void ordina(char ordine);

  // The reader of a piped output goes away, as `head` does.
  void chiudi_uscita();

  termios modi() const;
  // As a shell does to the terminal when it takes it back from a job.
  void imposta_modi(const termios& modi);
  const termios& modi_iniziali() const { return iniziali_; }
  pid_t programma() const { return programma_; }
  std::string errori();          // all the program wrote on standard error
  std::string tutto_il_resto();  // output not yet waited for

 private:
  void leggi_uscita(std::chrono::milliseconds limite);

  int padrone_ = -1;
  int servo_ = -1;
  int eventi_ = -1;
  int errori_ = -1;
  int ordini_ = -1;
  int lettura_ = -1;  // where the program's output is read
  pid_t shell_ = -1;
  pid_t programma_ = -1;
  termios iniziali_{};
  std::string uscita_;
  size_t visto_ = 0;
};

// Two sets of terminal modes that a user would tell apart.
bool modi_uguali(const termios& a, const termios& b);

#endif

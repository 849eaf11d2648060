#include "terminale.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "processo.h"

namespace {

// Also true when the other end has hung up, so a read after it may still return nothing.
bool attendi(int fd, std::chrono::milliseconds limite) {
  pollfd attesa{fd, POLLIN, 0};
  return poll(&attesa, 1, static_cast<int>(limite.count())) > 0;
}

// A null tipo leaves TERM as inherited, and a limite_dati of 0 sets no limit.
struct Avvio {
  const char* locale;
  const char* tipo;
  unsigned long long limite_dati;
};

[[noreturn]] void esegui_programma(int servo, int uscita, int errori,
                                   const Avvio& avvio) {
  setenv("LC_ALL", avvio.locale, 1);
  const char* tipo = avvio.tipo;
  if (tipo != nullptr) setenv("TERM", tipo, 1);
  // The shell makes the same setpgid call: whichever process runs first, the group exists before
  // the terminal is handed to it.
  setpgid(0, 0);
  // The new group is not yet in the foreground, and tcsetpgrp from the background would stop it
  // with SIGTTOU.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(servo, getpid());
  // Ignored signals stay ignored across exec, so SIGTTOU, and SIGPIPE ignored by the constructor,
  // must go back to their defaults.
  for (int segnale : {SIGTTOU, SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGHUP})
    signal(segnale, SIG_DFL);
  const rlimit senza_core{0, 0};
  setrlimit(RLIMIT_CORE, &senza_core);
  if (avvio.limite_dati != 0) {
    const rlimit dati{avvio.limite_dati, avvio.limite_dati};
    setrlimit(RLIMIT_DATA, &dati);
  }
  dup2(servo, 0);
  dup2(uscita, 1);
  dup2(errori, 2);
  for (int fd : {servo, uscita, errori})
    if (fd > 2) close(fd);
  std::vector<std::string> comando = comando_programma();
  std::vector<char*> argomenti;
  // The pointers lead into comando's own strings, which must stay unchanged until execvp.
  for (std::string& parte : comando) argomenti.push_back(parte.data());
  argomenti.push_back(nullptr);
  execvp(argomenti[0], argomenti.data());
  // Leaves without flushing the stdio buffers or running the exit handlers copied from the test
  // process.
  _exit(127);
}

// What the stand-in shell is told to do with the job, as `bg` and `fg` do.
void esegui_ordine(char ordine, int servo, pid_t figlio) {
  // The terminal changes hands before SIGCONT, so that a job sent 'f' wakes already in the
  // foreground. Any other letter leaves the shell's group there.
  tcsetpgrp(servo, ordine == 'f' ? figlio : getpgrp());
  kill(-figlio, SIGCONT);
}

// The session leader: owns the terminal, puts the job in the foreground,
// passes on what becomes of it and carries out the orders it is sent.
[[noreturn]] void fai_da_shell(int servo, int uscita, int eventi, int errori,
                               int ordini, const Avvio& avvio) {
  // Only a session leader with no controlling terminal can take one with TIOCSCTTY.
  setsid();
  ioctl(servo, TIOCSCTTY, 0);
  signal(SIGTTOU, SIG_IGN);
  const pid_t figlio = fork();
  if (figlio == 0) {
    close(eventi);
    close(ordini);
    esegui_programma(servo, uscita, errori, avvio);
  }
  setpgid(figlio, figlio);
  tcsetpgrp(servo, figlio);
  if (write(eventi, &figlio, sizeof figlio) < 0) _exit(1);
  for (;;) {
    char ordine = 0;
    // The wait of up to 5 ms for an order also paces the loop, as waitpid below returns at once.
    if (attendi(ordini, std::chrono::milliseconds(5)) &&
        read(ordini, &ordine, 1) == 1)
      esegui_ordine(ordine, servo, figlio);
    int stato = 0;
    const pid_t cambiato =
        waitpid(figlio, &stato, WNOHANG | WUNTRACED | WCONTINUED);
    if (cambiato < 0) _exit(1);
    if (cambiato == 0) continue;
    if (write(eventi, &stato, sizeof stato) < 0) _exit(1);
    if (WIFEXITED(stato) || WIFSIGNALED(stato)) _exit(0);
  }
}

}  // namespace

Terminale::Terminale(bool uscita_su_tubo, const char* locale, const char* tipo,
                     unsigned long long limite_dati,
                     const std::function<void(termios&)>& prepara) {
  signal(SIGPIPE, SIG_IGN);
  winsize misure{};
  misure.ws_row = 25;
  misure.ws_col = 80;
  if (openpty(&padrone_, &servo_, nullptr, nullptr, &misure) != 0) std::abort();
  tcgetattr(servo_, &iniziali_);
  if (prepara) {
    prepara(iniziali_);
    tcsetattr(servo_, TCSANOW, &iniziali_);
  }
  // Without a pipe, output is read from padrone_ and written to servo_; pipe(tubo) replaces both
  // ends.
  int eventi[2], errori[2], ordini[2], tubo[2] = {padrone_, servo_};
  if (pipe(eventi) || pipe(errori) || pipe(ordini) ||
      (uscita_su_tubo && pipe(tubo)))
    std::abort();
  lettura_ = tubo[0];
  shell_ = fork();
  if (shell_ == 0) {
    close(padrone_);
    close(eventi[0]);
    close(errori[0]);
    close(ordini[1]);
    if (uscita_su_tubo) close(tubo[0]);
    fai_da_shell(servo_, tubo[1], eventi[1], errori[1], ordini[0],
                 Avvio{locale, tipo, limite_dati});
  }
  close(ordini[0]);
  ordini_ = ordini[1];
  // While a write end stayed open here, the reading end would never see the end of the output. The
  // same holds for eventi and errori.
  if (uscita_su_tubo) close(tubo[1]);
  close(eventi[1]);
  close(errori[1]);
  eventi_ = eventi[0];
  errori_ = errori[0];
  if (!attendi(eventi_, std::chrono::seconds(10)) ||
      read(eventi_, &programma_, sizeof programma_) != sizeof programma_)
    std::abort();
}

Terminale::~Terminale() {
  kill(programma_, SIGKILL);
  kill(programma_, SIGCONT);
  // The shell exits once it has collected the killed program, which ends this wait.
  waitpid(shell_, nullptr, 0);
  for (int fd : {padrone_, servo_, eventi_, errori_, ordini_}) close(fd);
  chiudi_uscita();
}

void Terminale::chiudi_uscita() {
  // Without a pipe, lettura_ is padrone_ itself, still needed for typing and closed by the
  // destructor. The -1 turns later calls of leggi_uscita into no-ops.
  if (lettura_ != padrone_ && lettura_ >= 0) close(lettura_);
  lettura_ = -1;
}

void Terminale::scrivi(const std::string& tasti) {
  if (write(padrone_, tasti.data(), tasti.size()) !=
      static_cast<ssize_t>(tasti.size()))
    std::abort();
}

void Terminale::leggi_uscita(std::chrono::milliseconds limite) {
  if (lettura_ < 0 || !attendi(lettura_, limite)) return;
  char blocco[65536];
  const ssize_t letti = read(lettura_, blocco, sizeof blocco);
  if (letti > 0) uscita_.append(blocco, static_cast<size_t>(letti));
}

// On a match, prima gets the text between the last match and this one, and visto_ moves past it.
// On a timeout visto_ stays, so the same output can be searched again.
bool Terminale::aspetta(const std::string& testo, std::string* prima,
                        std::chrono::milliseconds limite) {
  const auto scadenza = std::chrono::steady_clock::now() + con_lentezza(limite);
  // What was searched once is not searched again: a screen may hold
  // millions of values.
  size_t da = visto_;
  for (;;) {
    const size_t dove = uscita_.find(testo, da);
    if (dove != std::string::npos) {
      if (prima) *prima = uscita_.substr(visto_, dove - visto_);
      visto_ = dove + testo.size();
      return true;
    }
    // The last testo.size() - 1 bytes are searched again, as a match may have begun in them: with
    // 100 bytes read and a text of 5, da becomes 96.
    if (uscita_.size() >= da + testo.size())
      da = uscita_.size() - testo.size() + 1;
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
        scadenza - std::chrono::steady_clock::now());
    if (resto.count() <= 0) return false;
    leggi_uscita(resto);
  }
}

bool Terminale::in_lettura_tasto() {
  const auto scadenza =
      std::chrono::steady_clock::now() + con_lentezza(std::chrono::seconds(10));
  while (std::chrono::steady_clock::now() < scadenza) {
    // The program's mode for keys: no line mode, and no flow control,
    // which it gives back while it writes.
    const termios m = modi();
    if (!(m.c_lflag & ICANON) && !(m.c_iflag & IXON)) return true;
    usleep(2000);
  }
  return false;
}

// Gives a raw wait status, to be taken apart with WIFSTOPPED and the like, or -1 if none came in
// time.
int Terminale::prossimo_stato(std::chrono::milliseconds limite) {
  int stato = -1;
  if (!attendi(eventi_, con_lentezza(limite)) ||
      read(eventi_, &stato, sizeof stato) != sizeof stato)
    return -1;
  return stato;
}

void Terminale::ordina(char ordine) {
  if (write(ordini_, &ordine, 1) != 1) std::abort();
}

termios Terminale::modi() const {
  termios attuali{};
  tcgetattr(servo_, &attuali);
  return attuali;
}

void Terminale::imposta_modi(const termios& modi) {
  tcsetattr(servo_, TCSANOW, &modi);
}

std::string Terminale::errori() {
  std::string testo;
  char blocco[4096];
  // A wait of zero takes just what has already arrived.
  while (attendi(errori_, std::chrono::milliseconds(0))) {
    const ssize_t letti = read(errori_, blocco, sizeof blocco);
    if (letti <= 0) break;
    testo.append(blocco, static_cast<size_t>(letti));
  }
  return testo;
}

std::string Terminale::tutto_il_resto() {
  // Makes one read at most, after waiting up to 100 ms for it.
  leggi_uscita(std::chrono::milliseconds(100));
  std::string resto = uscita_.substr(visto_);
  visto_ = uscita_.size();
  return resto;
}

// Compared field by field, since termios also holds the line speeds, which are not looked at here.
bool modi_uguali(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

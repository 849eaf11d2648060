#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>

#include "console.h"
#include "console_interno.h"

namespace {

bool input_da_terminale() {
  static const bool terminale = isatty(STDIN_FILENO) == 1;
  return terminale;
}

// The terminal is in a mode of ours only inside one key read, or one long
// push that shows its progress. These are shared with the signal handlers,
// which give the user's mode back before the process stops or dies, and
// take ours again when it is continued.
termios modo_utente;
termios modo_nostro;
volatile std::sig_atomic_t terminale_nostro = 0;
volatile std::sig_atomic_t ripreso = 0;
volatile std::sig_atomic_t continuato = 0;  // how many times, wrapping

// The mode and the flag change together, with every signal held back, so no
// handler sees one without the other.
void cambia_modo(const termios& modo, std::sig_atomic_t nostro) {
  sigset_t tutti, prima;
  sigfillset(&tutti);
  // From the background the change must stop the process, not happen.
  sigdelset(&tutti, SIGTTOU);
  sigprocmask(SIG_BLOCK, &tutti, &prima);
  tcsetattr(STDIN_FILENO, TCSANOW, &modo);
  terminale_nostro = nostro;
  sigprocmask(SIG_SETMASK, &prima, nullptr);
}

void prendi_terminale() {
  ripreso = 0;
  cambia_modo(modo_nostro, 1);
}

void rendi_terminale() { cambia_modo(modo_utente, 0); }

// Keys one at a time, unechoed, Ctrl+S and Ctrl+Q among them; Ctrl+C,
// Ctrl+Z and Ctrl+\ still signal.
termios modo_per_tasti(const termios& utente) {
  termios modo = utente;
  modo.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modo.c_iflag &= ~static_cast<tcflag_t>(IXON);
  modo.c_cc[VMIN] = 1;
  modo.c_cc[VTIME] = 0;
  return modo;
}

void installa(int segnale, void (*gestore)(int, siginfo_t*, void*)) {
  struct sigaction azione {};
  azione.sa_sigaction = gestore;
  sigfillset(&azione.sa_mask);
  azione.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(segnale, &azione, nullptr);
}

void ripristina(int segnale) {
  struct sigaction azione {};
  azione.sa_handler = SIG_DFL;
  sigemptyset(&azione.sa_mask);
  sigaction(segnale, &azione, nullptr);
}

// Takes the signal's default action now, as if no handler had been there.
void azione_normale(int segnale) {
  ripristina(segnale);
  sigset_t solo;
  sigemptyset(&solo);
  sigaddset(&solo, segnale);
  raise(segnale);
  sigprocmask(SIG_UNBLOCK, &solo, nullptr);
}

bool guasto_del_programma(int segnale, const siginfo_t* info) {
  const bool da_guasto = segnale == SIGSEGV || segnale == SIGBUS ||
                         segnale == SIGFPE || segnale == SIGILL;
  return da_guasto && info != nullptr && info->si_code > 0;
}

// Only the foreground job may set the terminal's modes: in the background
// they are the shell's. A terminal that is not our controlling one has no
// foreground for us.
bool in_primo_piano() {
  const pid_t davanti = tcgetpgrp(STDIN_FILENO);
  return davanti == -1 || davanti == getpgrp();
}

bool metti_modo(const termios& modo) {
  if (!terminale_nostro || !in_primo_piano()) return false;
  tcsetattr(STDIN_FILENO, TCSANOW, &modo);
  return true;
}

void a_segnale_fatale(int segnale, siginfo_t* info, void*) {
  metti_modo(modo_utente);
  // A real fault comes back the moment the handler returns, and then dumps
  // its core where it happened.
  if (guasto_del_programma(segnale, info))
    ripristina(segnale);
  else
    azione_normale(segnale);
}

void a_sospensione(int segnale, siginfo_t*, void*) {
  const int errno_salvato = errno;
  metti_modo(modo_utente);
  azione_normale(segnale);
  installa(segnale, a_sospensione);
  metti_modo(modo_nostro);
  errno = errno_salvato;
}

// Whoever stopped the process may have reset the terminal meanwhile, so ours
// is set again. In the background the mode stays the shell's: the key read
// ends all the same, and the first change of mode after it stops the process
// until it is back in the foreground, where the menu is drawn again.
void a_ripresa(int, siginfo_t*, void*) {
  const int errno_salvato = errno;
  continuato = continuato + 1;
  metti_modo(modo_nostro);
  if (terminale_nostro) ripreso = 1;
  errno = errno_salvato;
}

void installa_se_non_ignorato(int segnale,
                              void (*gestore)(int, siginfo_t*, void*)) {
  struct sigaction attuale {};
  if (sigaction(segnale, nullptr, &attuale) != 0) return;
  if (attuale.sa_handler != SIG_IGN) installa(segnale, gestore);
}

// Every catchable signal whose default action ends the process.
void prepara_segnali() {
  static bool pronti = false;
  if (pronti) return;
  pronti = true;
  for (int segnale : {
           SIGINT,    SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
           SIGUSR2,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,
           SIGFPE,    SIGILL,    SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGPOLL
           SIGPOLL,
#endif
#ifdef SIGPWR
           SIGPWR,
#endif
#ifdef SIGSTKFLT
           SIGSTKFLT,
#endif
       })
    installa_se_non_ignorato(segnale, a_segnale_fatale);
#ifdef SIGRTMIN
  for (int segnale = SIGRTMIN; segnale <= SIGRTMAX; ++segnale)
    installa_se_non_ignorato(segnale, a_segnale_fatale);
#endif
  for (int segnale : {SIGTSTP, SIGTTIN, SIGTTOU})
    installa_se_non_ignorato(segnale, a_sospensione);
  installa_se_non_ignorato(SIGCONT, a_ripresa);
}

enum class Attesa { dati, fine, errore, ripresa };

// Waits until standard input has something to read, or its read would fail.
// The end, too, when the reader of our output has gone: nobody would see
// the next screen. With `maschera`, a continue ends the wait as well.
Attesa attendi_ingresso(const sigset_t* maschera) {
  pollfd attese[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
  for (;;) {
    if (maschera != nullptr && ripreso) return Attesa::ripresa;
    const int pronti = maschera != nullptr ? ppoll(attese, 2, nullptr, maschera)
                                           : poll(attese, 2, -1);
    if (pronti < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Attesa::errore;
    }
    if (attese[1].revents & (POLLERR | POLLHUP)) return Attesa::fine;
    if (attese[0].revents != 0) return Attesa::dati;
    attese[1].fd = -1;
  }
}

// Waits for input, then reads it; a read that was interrupted, or that would
// block on a non-blocking descriptor, is tried again.
long leggi_descrittore(char* dove, std::size_t quanti, const sigset_t* maschera,
                       Attesa& esito) {
  for (;;) {
    esito = attendi_ingresso(maschera);
    if (esito != Attesa::dati) return esito == Attesa::errore ? -1 : 0;
    const ssize_t letti = read(STDIN_FILENO, dove, quanti);
    if (letti >= 0) return letti;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      esito = Attesa::errore;
      return -1;
    }
  }
}

// SIGCONT stays blocked but for the wait itself, so that a continue that
// comes just before it is not missed.
int attendi_tasto() {
  sigset_t continua, prima;
  sigemptyset(&continua);
  sigaddset(&continua, SIGCONT);
  sigprocmask(SIG_BLOCK, &continua, &prima);
  sigset_t durante = prima;
  sigdelset(&durante, SIGCONT);
  unsigned char tasto = 0;
  Attesa esito;
  const long letti =
      leggi_descrittore(reinterpret_cast<char*>(&tasto), 1, &durante, esito);
  const int errore = errno;
  sigprocmask(SIG_SETMASK, &prima, nullptr);
  if (letti == 1) return tasto;
  if (esito == Attesa::ripresa) return ripresa;
  return esito == Attesa::errore ? errore_di_lettura(errore) : fine_input;
}

int leggi_da_terminale() {
  prepara_segnali();
  const bool modo_noto = tcgetattr(STDIN_FILENO, &modo_utente) == 0;
  if (modo_noto) {
    modo_nostro = modo_per_tasti(modo_utente);
    prendi_terminale();
  }
  // Key mode comes before the screen is flushed, so that a key pressed the
  // moment the prompt shows is never echoed.
  const int tasto = std::cout.flush() ? attendi_tasto() : fine_input;
  if (modo_noto) rendi_terminale();
  return tasto;
}

}  // namespace

void apri_console() { collega_ingresso(); }

long leggi_ingresso(char* dove, std::size_t quanti) {
  Attesa esito;
  if (!input_da_terminale())
    return leggi_descrittore(dove, quanti, nullptr, esito);
  // A byte at a time up to the line feed: the kernel keeps what was typed
  // after it for the key reads. Ctrl+D on digits hands them over, and on
  // the line left empty then ends it as Enter would; only alone it ends
  // the input.
  std::size_t presi = 0;
  while (presi < quanti) {
    const long letti = leggi_descrittore(dove + presi, 1, nullptr, esito);
    if (letti < 0 && presi == 0) return -1;
    if (letti <= 0) {
      if (letti == 0 && presi > 0) dove[presi++] = '\n';
      break;
    }
    if (dove[presi++] == '\n') break;
  }
  return static_cast<long>(presi);
}

int leggi_tasto() {
  return input_da_terminale() ? leggi_da_terminale() : tasto_dal_flusso();
}

void pulisci_schermo() {
  if (schermo_interattivo()) std::cout << "\x1b[H\x1b[2J\x1b[3J";
}

unsigned long riprese() { return static_cast<unsigned long>(continuato); }

void respira(int, int) {}

int colonne_schermo() {
  winsize misure{};
  if (!schermo_interattivo() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &misure) != 0)
    return 0;
  const pid_t davanti = tcgetpgrp(STDOUT_FILENO);
  if (davanti != -1 && davanti != getpgrp()) return 0;
  return misure.ws_col;
}

// Keys typed during the push stay for the reads after it; only their echo,
// which would move the cursor away from the status line, is held back.
void tastiera_silenziosa(bool silenziosa) {
  if (!input_da_terminale()) return;
  if (!silenziosa) {
    if (terminale_nostro) rendi_terminale();
    return;
  }
  prepara_segnali();
  if (tcgetattr(STDIN_FILENO, &modo_utente) != 0) return;
  modo_nostro = modo_utente;
  modo_nostro.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  prendi_terminale();
}

bool schermo_interattivo() {
  static const bool terminale = isatty(STDOUT_FILENO) == 1;
  return terminale;
}

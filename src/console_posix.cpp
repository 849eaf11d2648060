#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>

#include "console.h"

namespace {

bool input_da_terminale() {
  static const bool terminale = isatty(STDIN_FILENO) == 1;
  return terminale;
}

bool output_su_terminale() {
  static const bool terminale = isatty(STDOUT_FILENO) == 1;
  return terminale;
}

// The terminal is raw only inside one key read. These three are shared with
// the signal handlers, which put the user's mode back before the process
// stops or dies.
termios modo_utente;
termios modo_tasto;
volatile std::sig_atomic_t in_lettura = 0;

void entra_in_lettura() {
  in_lettura = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tcsetattr(STDIN_FILENO, TCSANOW, &modo_tasto);
}

void esci_da_lettura() {
  tcsetattr(STDIN_FILENO, TCSANOW, &modo_utente);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  in_lettura = 0;
}

void installa(int segnale, void (*gestore)(int)) {
  struct sigaction azione {};
  azione.sa_handler = gestore;
  sigemptyset(&azione.sa_mask);
  azione.sa_flags = SA_RESTART;
  sigaction(segnale, &azione, nullptr);
}

// Takes the signal's default action now, as if no handler had been there.
void azione_normale(int segnale) {
  installa(segnale, SIG_DFL);
  sigset_t solo;
  sigemptyset(&solo);
  sigaddset(&solo, segnale);
  raise(segnale);
  sigprocmask(SIG_UNBLOCK, &solo, nullptr);
}

void a_segnale_fatale(int segnale) {
  if (in_lettura) tcsetattr(STDIN_FILENO, TCSANOW, &modo_utente);
  azione_normale(segnale);
}

void a_sospensione(int segnale) {
  const int errno_salvato = errno;
  if (in_lettura) tcsetattr(STDIN_FILENO, TCSANOW, &modo_utente);
  azione_normale(segnale);
  // Back from fg: the read goes on waiting, unechoed again.
  installa(segnale, a_sospensione);
  if (in_lettura) tcsetattr(STDIN_FILENO, TCSANOW, &modo_tasto);
  errno = errno_salvato;
}

void installa_se_non_ignorato(int segnale, void (*gestore)(int)) {
  struct sigaction attuale {};
  sigaction(segnale, nullptr, &attuale);
  if (attuale.sa_handler != SIG_IGN) installa(segnale, gestore);
}

void prepara_segnali() {
  static bool pronti = false;
  if (pronti) return;
  pronti = true;
  // SIGPIPE too: the screen is flushed with the terminal already raw.
  for (int segnale : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    installa_se_non_ignorato(segnale, a_segnale_fatale);
  installa_se_non_ignorato(SIGTSTP, a_sospensione);
}

// Blocks until input comes. False when the reader of our output has gone
// instead: nobody would see the next screen, so no key is worth waiting for.
bool attendi_input() {
  pollfd attese[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
  for (;;) {
    if (poll(attese, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (attese[1].revents & (POLLERR | POLLHUP)) return false;
    if (attese[0].revents) return true;
    attese[1].fd = -1;
  }
}

ssize_t leggi_byte(unsigned char& byte) {
  ssize_t letti;
  do {
    letti = read(STDIN_FILENO, &byte, 1);
  } while (letti < 0 && errno == EINTR);
  return letti;
}

int leggi_da_terminale() {
  prepara_segnali();
  const bool modo_noto = tcgetattr(STDIN_FILENO, &modo_utente) == 0;
  if (modo_noto) {
    modo_tasto = modo_utente;
    modo_tasto.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modo_tasto.c_cc[VMIN] = 1;
    modo_tasto.c_cc[VTIME] = 0;
    entra_in_lettura();
  }
  // The mode is switched before the screen is flushed, so that a key pressed
  // the moment the prompt shows is never echoed.
  unsigned char tasto = 0;
  const ssize_t letti =
      std::cout.flush() && attendi_input() ? leggi_byte(tasto) : 0;
  if (modo_noto) esci_da_lettura();
  return letti == 1 ? tasto : fine_input;
}

int leggi_da_flusso() {
  if (!std::cout.flush()) return fine_input;
  if (std::cin.rdbuf()->in_avail() <= 0 && !attendi_input()) return fine_input;
  const auto carattere = std::cin.get();
  return carattere == std::char_traits<char>::eof() ? fine_input : carattere;
}

}  // namespace

// Nobody can see the dialogue once its output has gone (a failed flush, a
// reader that closed): the key read then ends the run rather than wait.
int leggi_tasto() {
  return input_da_terminale() ? leggi_da_terminale() : leggi_da_flusso();
}

void pulisci_schermo() {
  if (output_su_terminale()) std::cout << "\x1b[H\x1b[2J\x1b[3J";
}

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <utility>

#include "console.h"
#include "console_interno.h"
#include "terminfo.h"

namespace {

bool input_da_terminale() {
  static const bool terminale = isatty(STDIN_FILENO) == 1;
  return terminale;
}

// The terminal is in a mode of ours from the first read of a key or a
// number to the end of the run: a key typed while a command runs or the
// screen is drawn is kept for the next read, never echoed into what is
// written. These are shared with the signal handlers, which give the user's
// mode back before the process stops or dies, and take ours again when it
// is continued.
termios modo_utente;
termios modo_nostro;
// While the program writes, Ctrl+S and Ctrl+Q work as the user's terminal
// has them: the same mode, with the user's flow control. While it reads,
// they are keys.
termios modo_scrittura;
volatile std::sig_atomic_t leggendo = 1;
// From the key mode set for a read to the read's end, what is written (the
// prompt flushed, a line drawn again) keeps that mode: a key typed the
// moment the prompt shows is a key, Ctrl+S too.
bool in_lettura = false;
volatile std::sig_atomic_t terminale_nostro = 0;
volatile std::sig_atomic_t ripreso = 0;
volatile std::sig_atomic_t continuato = 0;       // how many times, wrapping
volatile std::sig_atomic_t stato_disegnato = 0;  // its columns
// Set before a progress line is drawn: whether it goes back to the saved
// place of the cursor, or to the line's start.
volatile std::sig_atomic_t stato_salvato = 1;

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

const termios& modo_attuale() {
  return leggendo ? modo_nostro : modo_scrittura;
}

void prendi_terminale() {
  ripreso = 0;
  leggendo = 1;
  cambia_modo(modo_nostro, 1);
}

void rendi_terminale() { cambia_modo(modo_utente, 0); }

// Keys one at a time, unechoed, Ctrl+S and Ctrl+Q among them; Enter as the
// terminal sends it, CR, LF or both, which the key reader makes one key;
// Ctrl+C, Ctrl+Z and Ctrl+\ still signal, and leave on the screen what was
// written before them: the terminal would drop the output still queued, and
// the last line with it.
termios modo_per_tasti(const termios& utente) {
  termios modo = utente;
  modo.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modo.c_lflag |= NOFLSH;
  modo.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  modo.c_cc[VMIN] = 1;
  modo.c_cc[VTIME] = 0;
  return modo;
}

termios modo_per_scrivere(const termios& utente, const termios& tasti) {
  constexpr tcflag_t flusso = IXON | IXOFF | IXANY;
  termios modo = tasti;
  modo.c_iflag = (tasti.c_iflag & ~flusso) | (utente.c_iflag & flusso);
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

// What a process about to stop or die may still write: a piece at a time,
// each one only once the output can take it whole, so that a reader that
// takes nothing, or a terminal stopped with Ctrl+S, cannot hold it for long.
// How many bytes it wrote.
std::size_t scrivi_in_fretta(const char* dati, std::size_t quanti) {
  constexpr std::size_t pezzo = 512;  // the least PIPE_BUF there is
  std::size_t fatti = 0;
  while (fatti < quanti) {
    pollfd attesa{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&attesa, 1, 100) != 1 || (attesa.revents & POLLOUT) == 0) break;
    const std::size_t resto = quanti - fatti;
    const ssize_t scritti =
        write(STDOUT_FILENO, dati + fatti, resto < pezzo ? resto : pezzo);
    if (scritti <= 0) break;
    fatti += static_cast<std::size_t>(scritti);
  }
  return fatti;
}

// Set once, before any handler: standard output is a screen.
volatile std::sig_atomic_t uscita_a_schermo = 0;

// A progress line drawn, gone with the process: the shell writes on a clean
// line, where the progress line began. Otherwise the last line is ended, as
// at the end of every run at a terminal, so that what runs next (a shell
// that adds no line of its own, the program that ran this one) starts a
// line of its own.
void lascia_la_riga() {
  static const char cancella[] = "\0338\x1b[J";
  static const char spazi[] = "\r                                        ";
  if (stato_disegnato) {
    const std::size_t colonne = static_cast<std::size_t>(stato_disegnato);
    stato_disegnato = 0;
    if (stato_salvato) {
      scrivi_in_fretta(cancella, sizeof cancella - 1);
    } else if (colonne < sizeof spazi - 1) {
      scrivi_in_fretta(spazi, colonne + 1);
      scrivi_in_fretta("\r", 1);
    }
  } else if (uscita_a_schermo && !riga_finita()) {
    scrivi_in_fretta("\n", 1);
  }
}

void a_segnale_fatale(int segnale, siginfo_t* info, void*) {
  metti_modo(modo_utente);
  // A real fault comes back the moment the handler returns, and then dumps
  // its core where it happened: nothing it left is trusted.
  if (guasto_del_programma(segnale, info)) {
    ripristina(segnale);
    return;
  }
  consegna_sospesi(scrivi_in_fretta);
  lascia_la_riga();
  azione_normale(segnale);
}

// Whether the process may write to its output now: not to a terminal whose
// foreground is another job's, where a write could stop it once more.
bool puo_scrivere() {
  const pid_t davanti = tcgetpgrp(STDOUT_FILENO);
  return davanti == -1 || davanti == getpgrp();
}

// Set once, before any handler: standard output is a pipe, whose reader
// may take its bytes slowly.
volatile std::sig_atomic_t uscita_a_tubo = 0;
// The output pipe through a description of its own that does not block,
// where the system gives one: a write then never waits. -1 for none.
int tubo_senza_attesa = -1;

// A stop that came while a flush was on its way to a pipe: it is taken once
// the flush is out.
volatile std::sig_atomic_t sospensione_rinviata = 0;

void a_sospensione(int segnale, siginfo_t*, void*);

// What was flushed reaches the reader before the stop, as before an end.
void sospendi(int segnale) {
  metti_modo(modo_utente);
  if (puo_scrivere()) consegna_sospesi(scrivi_in_fretta);
  azione_normale(segnale);
  installa(segnale, a_sospensione);
  metti_modo(modo_attuale());
}

// Into a pipe, a flush half written would leave its reader with a line cut
// short for the whole stop.
void a_sospensione(int segnale, siginfo_t*, void*) {
  const int errno_salvato = errno;
  if (uscita_a_tubo && svuotamento_in_corso())
    sospensione_rinviata = segnale;
  else
    sospendi(segnale);
  errno = errno_salvato;
}

void sospendi_se_rinviata() {
  const int segnale = sospensione_rinviata;
  sospensione_rinviata = 0;
  if (segnale != 0) sospendi(segnale);
}

// Whoever stopped the process may have reset the terminal meanwhile, so ours
// is set again. In the background the mode stays the shell's: the key read
// ends all the same, and the first change of mode after it stops the process
// until it is back in the foreground, where the menu is drawn again.
void a_ripresa(int, siginfo_t*, void*) {
  const int errno_salvato = errno;
  continuato = continuato + 1;
  metti_modo(modo_attuale());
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

enum class Attesa { dati, fine, errore, ripresa, scaduta, lettore_andato };

// What is left of a wait of `attesa_ms` that began at `inizio`; null, to
// wait forever, when it is negative.
const timespec* resto_dell_attesa(int attesa_ms, const timespec& inizio,
                                  timespec& resto) {
  if (attesa_ms < 0) return nullptr;
  timespec adesso;
  clock_gettime(CLOCK_MONOTONIC, &adesso);
  long long ns = attesa_ms * 1000000LL -
                 (adesso.tv_sec - inizio.tv_sec) * 1000000000LL -
                 (adesso.tv_nsec - inizio.tv_nsec);
  if (ns < 0) ns = 0;
  resto.tv_sec = static_cast<time_t>(ns / 1000000000);
  resto.tv_nsec = static_cast<long>(ns % 1000000000);
  return &resto;
}

// Waits until standard input has something to read, or its read would fail,
// or `attesa_ms` has gone by. The end, too, when the reader of our output
// has gone: nobody would see the next screen. With `maschera`, a continue
// ends the wait as well.
Attesa attendi_ingresso(const sigset_t* maschera, int attesa_ms) {
  pollfd attese[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
  timespec inizio, resto;
  clock_gettime(CLOCK_MONOTONIC, &inizio);
  for (;;) {
    if (maschera != nullptr && ripreso) return Attesa::ripresa;
    const int pronti =
        ppoll(attese, 2, resto_dell_attesa(attesa_ms, inizio, resto), maschera);
    if (pronti < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Attesa::errore;
    }
    if (pronti == 0) return Attesa::scaduta;
    if (attese[1].revents & (POLLERR | POLLHUP)) return Attesa::lettore_andato;
    if (attese[0].revents != 0) return Attesa::dati;
    attese[1].fd = -1;
  }
}

// Whether a write to a pipe without a reader would fail rather than end the
// process: SIGPIPE ignored or held back.
bool sigpipe_non_termina() {
  struct sigaction attuale {};
  sigset_t bloccati;
  sigprocmask(SIG_BLOCK, nullptr, &bloccati);
  return (sigaction(SIGPIPE, nullptr, &attuale) == 0 &&
          attuale.sa_handler == SIG_IGN) ||
         sigismember(&bloccati, SIGPIPE) == 1;
}

// The reader of the output has gone: the next write would fail, so the run
// ends now as that write would end it.
void lettore_andato(Attesa& esito) {
  esito = Attesa::fine;
  if (sigpipe_non_termina()) errore_di_scrittura(EPIPE);
}

// Waits for input, then reads it; a read that was interrupted, or that would
// block on a non-blocking descriptor, is tried again.
long leggi_descrittore(char* dove, std::size_t quanti, const sigset_t* maschera,
                       int attesa_ms, Attesa& esito) {
  for (;;) {
    esito = attendi_ingresso(maschera, attesa_ms);
    if (esito == Attesa::lettore_andato) lettore_andato(esito);
    if (esito != Attesa::dati) return esito == Attesa::errore ? -1 : 0;
    const ssize_t letti = read(STDIN_FILENO, dove, quanti);
    if (letti >= 0) return letti;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      esito = Attesa::errore;
      return -1;
    }
  }
}

// Our mode at the terminal, for a key read or a line edit; false when the
// terminal's modes cannot be had. Set again at each read, which stops a
// process in the background until it is in the foreground again.
bool prendi_modo_tasti() {
  prepara_segnali();
  if (!terminale_nostro) {
    if (tcgetattr(STDIN_FILENO, &modo_utente) != 0) return false;
    modo_nostro = modo_per_tasti(modo_utente);
    modo_scrittura = modo_per_scrivere(modo_utente, modo_nostro);
  }
  prendi_terminale();
  return true;
}

// At the end of the run, as the shell had it; in the background the modes
// are the shell's already.
void rendi_alla_fine() {
  if (terminale_nostro && in_primo_piano()) rendi_terminale();
}

TastiDiRiga tasti_dell_utente() {
  return {modo_utente.c_cc[VERASE], modo_utente.c_cc[VKILL],
          modo_utente.c_cc[VWERASE], modo_utente.c_cc[VEOF]};
}

// The character set the locale's name gives, as the first of LC_ALL,
// LC_CTYPE and LANG that is set names it ("it_IT.UTF-8", "C.utf8"): by its
// name, since a terminal's locale need not be installed where the program
// runs.
bool locale_utf8() {
  const char* nome = nullptr;
  for (const char* variabile : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    nome = std::getenv(variabile);
    if (nome != nullptr && *nome != '\0') break;
  }
  if (nome == nullptr) return false;
  const char* insieme = std::strchr(nome, '.');
  if (insieme == nullptr) return false;
  std::string normale;
  for (++insieme; *insieme != '\0' && *insieme != '@'; ++insieme)
    if (*insieme != '-')
      normale +=
          static_cast<char>(std::tolower(static_cast<unsigned char>(*insieme)));
  return normale == "utf8";
}

// A standard descriptor left closed stays closed: the description of its
// own is never one of them.
int apri_tubo_senza_attesa() {
  const int aperto = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (aperto < 0 || aperto > STDERR_FILENO) return aperto;
  const int spostato = fcntl(aperto, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(aperto);
  return spostato;
}

}  // namespace

const int ritardo_uscita_ms = 20;

// The handlers from the start, wherever the input comes from: a signal that
// ends the run writes first what was flushed and not yet written.
void apri_console() {
  collega_console(schermo_interattivo(), locale_utf8());
  uscita_a_schermo = schermo_interattivo();
  struct stat uscita {};
  uscita_a_tubo =
      fstat(STDOUT_FILENO, &uscita) == 0 && S_ISFIFO(uscita.st_mode);
  if (uscita_a_tubo) tubo_senza_attesa = apri_tubo_senza_attesa();
  prepara_segnali();
  std::atexit(rendi_alla_fine);
}

// SIGCONT stays blocked but for the wait itself, so that a continue that
// comes just before it is not missed.
int byte_da_tastiera(int attesa_ms) {
  sospendi_se_rinviata();
  sigset_t continua, prima;
  sigemptyset(&continua);
  sigaddset(&continua, SIGCONT);
  sigprocmask(SIG_BLOCK, &continua, &prima);
  sigset_t durante = prima;
  sigdelset(&durante, SIGCONT);
  unsigned char byte = 0;
  Attesa esito;
  const long letti = leggi_descrittore(reinterpret_cast<char*>(&byte), 1,
                                       &durante, attesa_ms, esito);
  const int errore = errno;
  // Continued in the background, nothing is written (a line edited, the
  // screen) over what the shell writes: setting our mode again stops the
  // process until it is in the foreground. The continue that brings it
  // there is this same one.
  if (esito == Attesa::ripresa && terminale_nostro) prendi_terminale();
  sigprocmask(SIG_SETMASK, &prima, nullptr);
  if (esito == Attesa::ripresa) ripreso = 0;
  if (letti == 1) return byte;
  switch (esito) {
    case Attesa::ripresa:
      return ripresa;
    case Attesa::scaduta:
      return nessun_byte;
    case Attesa::errore:
      return errore_di_lettura(errore);
    default:
      return fine_input;
  }
}

// The line mode of ours comes before the prompt is flushed, so that nothing
// typed once it shows is echoed by the terminal as well.
long leggi_ingresso(char* dove, std::size_t quanti) {
  Attesa esito;
  if (!input_da_terminale() || !prendi_modo_tasti()) {
    if (!svuota_uscita()) return 0;
    return leggi_descrittore(dove, quanti, nullptr, -1, esito);
  }
  in_lettura = true;
  const long letti =
      svuota_uscita() ? modifica_riga(dove, quanti, tasti_dell_utente()) : 0;
  in_lettura = false;
  return letti;
}

// Key mode comes before the screen is flushed, so that a key pressed the
// moment the prompt shows is never echoed.
int leggi_chiave(int& codici) {
  codici = 1;
  if (!input_da_terminale()) return tasto_dal_flusso();
  accantona_la_riga();
  prendi_modo_tasti();
  in_lettura = true;
  const int tasto = svuota_uscita() ? chiave_da_tastiera(codici) : fine_input;
  in_lettura = false;
  return tasto;
}

void eco_al_terminale(const char* testo, std::size_t quanti) {
  while (quanti > 0) {
    const ssize_t scritti = write(STDIN_FILENO, testo, quanti);
    if (scritti < 0 && errno == EINTR) continue;
    if (scritti <= 0) return;
    testo += scritti;
    quanti -= static_cast<std::size_t>(scritti);
  }
}

// Into a pipe, a stop is let in only while the program waits for room in
// it, never during a write: one that does not block, or else a piece no
// larger than PIPE_BUF once there is room, which the pipe takes whole at
// once. A stop put off for a flush waits for room no longer than a tenth
// of a second at a time.
long scrivi_a_tubo(const char* dati, std::size_t quanti) {
  sigset_t sospensioni, prima;
  sigemptyset(&sospensioni);
  for (int segnale : {SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&sospensioni, segnale);
  sigprocmask(SIG_BLOCK, &sospensioni, &prima);
  sigset_t durante = prima;
  for (int segnale : {SIGTSTP, SIGTTIN, SIGTTOU}) sigdelset(&durante, segnale);
  const bool senza_attesa = tubo_senza_attesa >= 0;
  const int tubo = senza_attesa ? tubo_senza_attesa : STDOUT_FILENO;
  const std::size_t pezzo =
      senza_attesa || quanti < PIPE_BUF ? quanti : PIPE_BUF;
  const timespec un_decimo{0, 100000000};
  bool attendi = !senza_attesa;
  ssize_t scritti = -1;
  for (;;) {
    if (attendi) {
      pollfd attesa{STDOUT_FILENO, POLLOUT, 0};
      const int pronti = ppoll(
          &attesa, 1, sospensione_rinviata ? &un_decimo : nullptr, &durante);
      if (pronti == 0) sospendi_se_rinviata();
      if (pronti < 0 && errno != EINTR && errno != EAGAIN) break;
      if (pronti <= 0) continue;
    }
    scritti = write(tubo, dati, pezzo);
    attendi = scritti < 0 &&
              (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    if (!attendi) break;
  }
  const int errore = errno;
  if (scritti == static_cast<ssize_t>(quanti)) sospendi_se_rinviata();
  sigprocmask(SIG_SETMASK, &prima, nullptr);
  errno = errore;
  return scritti;
}

// The continues seen by the output.
std::sig_atomic_t continuato_visto = 0;

// Output after a read gives the user's flow control back. Output after a
// continue sets the mode again, which in the background stops the process
// until it is in the foreground: nothing is written over the shell's lines.
void prendi_modo_scrittura() {
  if (!terminale_nostro || !uscita_a_schermo) return;
  const std::sig_atomic_t continuato_ora = continuato;
  if ((in_lettura || !leggendo) && continuato_ora == continuato_visto) return;
  continuato_visto = continuato_ora;
  if (!in_lettura) leggendo = 0;
  cambia_modo(modo_attuale(), 1);
}

long scrivi_uscita(const char* dati, std::size_t quanti) {
  if (uscita_a_tubo) return scrivi_a_tubo(dati, quanti);
  prendi_modo_scrittura();
  for (;;) {
    const ssize_t scritti = write(STDOUT_FILENO, dati, quanti);
    if (scritti >= 0) return scritti;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd attesa{STDOUT_FILENO, POLLOUT, 0};
    poll(&attesa, 1, -1);
  }
}

// Read once, when first needed at a terminal.
const VoceTerminfo& voce() {
  static const VoceTerminfo letta = voce_terminfo(std::getenv("TERM"));
  return letta;
}

// A screen that cannot be cleared (TERM=dumb) starts after a blank line.
void pulisci_schermo() {
  if (!schermo_interattivo()) return;
  if (!voce().pulizia_propria.empty())
    std::cout << voce().pulizia_propria;
  else if (voce().pulisce)
    std::cout << "\x1b[H\x1b[2J\x1b[3J";
  else
    std::cout << (colonna_cursore() != 0 ? "\n\n" : "\n");
}

bool cursore_salvabile() {
  stato_salvato = voce().ridisegna;
  return voce().ridisegna;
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

bool schermo_interattivo() {
  static const bool terminale = isatty(STDOUT_FILENO) == 1;
  return terminale;
}

// A progress line is drawn only while the keys typed are not echoed, so the
// signal handlers are already in place.
void riga_di_stato(int colonne) { stato_disegnato = colonne; }

// Read in our mode, where a carriage return stays one.
const std::vector<std::string>& tasti_noti() {
  static std::vector<std::string> tasti;
  static bool letti = false;
  if (letti) return tasti;
  letti = true;
  for (const std::string& tasto : voce().tasti)
    if (tasto.size() > 1) tasti.push_back(tasto);
  return tasti;
}

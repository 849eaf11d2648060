// The dialogue in a real terminal: keys raw and unechoed, the screen cleared,
// the terminal's modes given back on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <vector>

#include "processo.h"
#include "schermo.h"
#include "terminale.h"

namespace {

const std::string pulisci = "\x1b[H\x1b[2J\x1b[3J";

std::string T(const std::string& testo) { return come_su_terminale(testo); }

std::string S(int contatore, int max) {
  return pulisci + T(schermo(contatore, max, {}));
}

// Ended by a signal at a terminal, the run ends its last line as `n` does:
// here no shell adds a line, and nothing else comes.
::testing::AssertionResult ultima_riga_chiusa(Terminale& t) {
  std::string tra;
  if (!t.aspetta("\r\n", &tra, std::chrono::seconds(2)))
    return ::testing::AssertionFailure() << "no line end: " << tra;
  const std::string dopo = tra + t.tutto_il_resto();
  if (!dopo.empty()) return ::testing::AssertionFailure() << "and " << dopo;
  return ::testing::AssertionSuccess();
}

class InTerminale : public ::testing::Test {
 protected:
  InTerminale() = default;
  explicit InTerminale(const std::function<void(termios&)>& prepara)
      : t_(false, "C", nullptr, 0, prepara) {}

  // Answers the capacity prompt and waits for the first screen.
  void avvia(int max) {
    ASSERT_TRUE(t_.aspetta(T(domanda_capacita)));
    t_.scrivi(std::to_string(max) + "\r");
    ASSERT_TRUE(t_.aspetta(T(std::to_string(max) + "\n") + S(0, max)));
  }

  // At the menu: a number typed and ended with Enter is pushed, and the
  // list then reads `lista` from the top; then `n`.
  void spinge_5_ed_esce(const std::string& lista) {
    t_.scrivi("1");
    ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
    t_.scrivi("5\r");
    ASSERT_TRUE(t_.aspetta(T("5\npush valore inserito : 5\n") + attesa));
    t_.scrivi("x");
    ASSERT_TRUE(t_.aspetta("elementi inseriti : " + lista));
    ASSERT_TRUE(t_.aspetta("scelta : "));
    t_.scrivi("n");
    esce_con_zero();
  }

  // The menu drawn again, and read as keys: unechoed, without Enter.
  void menu_di_nuovo_in_modo_tasti() {
    ASSERT_TRUE(t_.aspetta(S(0, 3)));
    ASSERT_TRUE(t_.in_lettura_tasto());
    t_.scrivi("3");
    std::string tra;
    ASSERT_TRUE(t_.aspetta(T("\n  la lista e' vuota\n\n") + attesa, &tra));
    EXPECT_EQ(tra, "") << "the key was echoed";
    t_.scrivi("n");
    ASSERT_TRUE(t_.aspetta(S(0, 3)));
    t_.scrivi("n");
    esce_con_zero();
  }

  void esce_con_zero() {
    const int stato = t_.prossimo_stato();
    ASSERT_TRUE(WIFEXITED(stato)) << stato;
    EXPECT_EQ(WEXITSTATUS(stato), 0);
    // One line feed, so that the shell's prompt starts a line of its own.
    EXPECT_EQ(t_.tutto_il_resto(), "\r\n");
    EXPECT_TRUE(modi_uguali(t_.modi(), t_.modi_iniziali()));
    EXPECT_EQ(t_.errori(), "");
  }

  Terminale t_;
};

TEST_F(InTerminale, TastoSenzaInvioNonRipetutoEdEsceConN) {
  avvia(3);
  t_.scrivi("x");
  std::string tra;
  ASSERT_TRUE(t_.aspetta(S(0, 3), &tra));
  EXPECT_EQ(tra, "") << "the key was echoed";
  t_.scrivi("n");
  esce_con_zero();
}

TEST_F(InTerminale, FrecciaCostaUnRidisegnoPerByte) {
  avvia(3);
  t_.scrivi("\x1b[A");
  std::string tra;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t_.aspetta(S(0, 3), &tra)) << i;
    EXPECT_EQ(tra, "");
  }
  t_.scrivi("n");
  esce_con_zero();
}

TEST_F(InTerminale, CtrlCAlMenuRidaIModi) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("\x03");
  const int stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFSIGNALED(stato)) << stato;
  EXPECT_EQ(WTERMSIG(stato), SIGINT);
  EXPECT_TRUE(ultima_riga_chiusa(t_));
  EXPECT_TRUE(modi_uguali(t_.modi(), t_.modi_iniziali()));
  EXPECT_EQ(t_.errori(), "");
}

// What follows a number on its line answers the next numeric prompt at once,
// echoed there as it is taken, while the keys between never take from it; a
// key ends the pause unechoed.
TEST_F(InTerminale, IlRestoDellaRigaRispondeAlProssimoNumero) {
  avvia(10);
  t_.scrivi("2");
  ASSERT_TRUE(t_.aspetta(T("\nquantit\xE0 di numeri casuali da inserire : ")));
  t_.scrivi("3 5\r");
  ASSERT_TRUE(t_.aspetta(T("3 5\n3  valori inseriti\n") + attesa));
  t_.scrivi("x");
  std::string tra;
  ASSERT_TRUE(t_.aspetta(pulisci, &tra));
  EXPECT_EQ(tra, "\r\n");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("2");
  ASSERT_TRUE(t_.aspetta(T("\nquantit\xE0 di numeri casuali da inserire :  5\n"
                           "5  valori inseriti\n") +
                         attesa));
  t_.scrivi("n");
  ASSERT_TRUE(t_.aspetta(T("\n") + pulisci));
  ASSERT_TRUE(t_.aspetta("nodi inseriti  : 8  di 10"));
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("n");
  esce_con_zero();
}

}  // namespace

namespace {

class SegnaleAlTasto : public InTerminale,
                       public ::testing::WithParamInterface<int> {};

TEST_P(SegnaleAlTasto, TerminaERidaIModi) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  kill(t_.programma(), GetParam());
  const int stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFSIGNALED(stato)) << stato;
  EXPECT_EQ(WTERMSIG(stato), GetParam());
  EXPECT_TRUE(ultima_riga_chiusa(t_));
  EXPECT_TRUE(modi_uguali(t_.modi(), t_.modi_iniziali()));
  EXPECT_EQ(t_.errori(), "");
}

INSTANTIATE_TEST_SUITE_P(Segnali, SegnaleAlTasto,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGALRM,
                                           SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                                           SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,
                                           SIGFPE, SIGILL, SIGABRT, SIGTRAP,
                                           SIGSYS),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(InTerminale, CtrlZPoiFgRiprendeComePrima) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("\x1a");
  int stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFSTOPPED(stato)) << stato;
  EXPECT_EQ(WSTOPSIG(stato), SIGTSTP);
  EXPECT_TRUE(modi_uguali(t_.modi(), t_.modi_iniziali()));

  kill(t_.programma(), SIGCONT);
  stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFCONTINUED(stato)) << stato;
  // Back in the foreground, the user sees where they are.
  ASSERT_TRUE(t_.aspetta(S(0, 3)));
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("m");
  std::string tra;
  ASSERT_TRUE(
      t_.aspetta(T("\ninserisci la nuova dimensione della lista : "), &tra));
  EXPECT_EQ(tra, "") << "the key was echoed";
  t_.scrivi("7\r");
  ASSERT_TRUE(t_.aspetta(T("7\ndimensione modificata!\n") + attesa));
  t_.scrivi("x");
  ASSERT_TRUE(t_.aspetta(T("\n") + S(0, 7)));
  t_.scrivi("n");
  esce_con_zero();
}

// Keys sent all at once, before the first screen: every one is taken.
TEST_F(InTerminale, TastiInAnticipoNonSiPerdono) {
  t_.scrivi("3\r\x1b[Axyn");
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(t_.aspetta(T(schermo(0, 3, {})))) << i;
  const int stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFEXITED(stato)) << stato;
  EXPECT_EQ(WEXITSTATUS(stato), 0);
  EXPECT_EQ(t_.tutto_il_resto().find("Velmirto"), std::string::npos);
  EXPECT_TRUE(modi_uguali(t_.modi(), t_.modi_iniziali()));
}

}  // namespace

namespace {

// `velmirto | head`: the reader goes while the program is writing a screen
// with the terminal raw (the pipe is full, keys were typed ahead). Whatever
// ends the program then, the terminal keeps its modes.
TEST(UscitaSuTubo, LettoreChiusoNonLasciaIlTerminaleCrudo) {
  Terminale t(true);
  t.scrivi("3\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi(std::string(300, 'x'));
  usleep(300000);
  t.chiudi_uscita();
  const int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFSIGNALED(stato)) << stato;
  EXPECT_EQ(WTERMSIG(stato), SIGPIPE);
  EXPECT_TRUE(modi_uguali(t.modi(), t.modi_iniziali()));
  EXPECT_EQ(t.errori(), "");
}

}  // namespace

namespace {

// Control keys that a terminal would otherwise act on are keys like any
// other while the menu waits: each only draws the screen again.
class TastoDiControllo : public InTerminale,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(TastoDiControllo, RidisegnaSoltanto) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi(GetParam());
  std::string tra;
  ASSERT_TRUE(t_.aspetta(S(0, 3), &tra));
  EXPECT_EQ(tra, "");
  t_.scrivi("n");
  esce_con_zero();
}

INSTANTIATE_TEST_SUITE_P(Tasti, TastoDiControllo,
                         ::testing::Values("\x13", "\x11", "\x04", "\x16"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return "Ctrl" + std::string(1, info.param[0] + '@');
                         });

// Keys typed right after the Enter of a number belong to what comes next,
// the pause here, never to the next number; however the typing is split.
class DopoLInvio
    : public InTerminale,
      public ::testing::WithParamInterface<std::vector<const char*>> {};

TEST_P(DopoLInvio, ITastiRestanoAiTasti) {
  avvia(5);
  ASSERT_TRUE(t_.in_lettura_tasto());
  for (const char* pezzo : GetParam()) t_.scrivi(pezzo);
  ASSERT_TRUE(t_.aspetta(T("push valore inserito : 7\n") + attesa));
  ASSERT_TRUE(t_.aspetta("nodi inseriti  : 1  di 5"));
  ASSERT_TRUE(t_.aspetta("scelta : "));
  spinge_5_ed_esce("| 5 | 7 | ");
}

INSTANTIATE_TEST_SUITE_P(
    Battute, DopoLInvio,
    ::testing::Values(std::vector<const char*>{"17\r3"},
                      std::vector<const char*>{"1", "7\r3"},
                      std::vector<const char*>{"17\r", "3"}));

// A stop from outside (a debugger, kill -STOP) and then a continue: whoever
// had the terminal meanwhile may have reset it, and the menu comes back
// drawn, unechoed and without Enter.
TEST_F(InTerminale, StopEContRiprendonoIlTasto) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  kill(t_.programma(), SIGSTOP);
  int stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFSTOPPED(stato)) << stato;
  t_.imposta_modi(t_.modi_iniziali());
  kill(t_.programma(), SIGCONT);
  stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFCONTINUED(stato)) << stato;
  menu_di_nuovo_in_modo_tasti();
}

// At a number prompt a continue writes the line again as it stood, what was
// typed included: whoever had the terminal meanwhile may have written over
// it, and the number must be what the screen shows.
TEST_F(InTerminale, StopEContAlNumeroRiscrivonoLaRiga) {
  avvia(3);
  t_.scrivi("1");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  t_.scrivi("12");
  ASSERT_TRUE(t_.aspetta("12"));
  kill(t_.programma(), SIGSTOP);
  ASSERT_TRUE(WIFSTOPPED(t_.prossimo_stato()));
  kill(t_.programma(), SIGCONT);
  ASSERT_TRUE(WIFCONTINUED(t_.prossimo_stato()));
  std::string tra;
  ASSERT_TRUE(t_.aspetta("\rinserisci un valore : 12", &tra));
  EXPECT_EQ(tra, "");
  t_.scrivi("3\r");
  ASSERT_TRUE(t_.aspetta(T("push valore inserito : 123\n"), &tra));
  EXPECT_EQ(tra, T("3\n"));
}

// At the pause too: after Ctrl+Z and `fg` its line is written again, and
// the key that follows ends it.
TEST_F(InTerminale, CtrlZAllaPausaRiscriveLaRiga) {
  avvia(3);
  t_.scrivi("3");
  ASSERT_TRUE(t_.aspetta(T("\n  la lista e' vuota\n\n") + attesa));
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("\x1a");
  ASSERT_TRUE(WIFSTOPPED(t_.prossimo_stato()));
  EXPECT_EQ(t_.tutto_il_resto(), "");
  kill(t_.programma(), SIGCONT);
  ASSERT_TRUE(WIFCONTINUED(t_.prossimo_stato()));
  std::string tra;
  ASSERT_TRUE(t_.aspetta("\r" + attesa, &tra));
  EXPECT_EQ(tra, "");
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("x");
  ASSERT_TRUE(t_.aspetta(T("\n") + S(0, 3), &tra));
  EXPECT_EQ(tra, "");
  t_.scrivi("n");
  esce_con_zero();
}

// Ctrl+Z, then `bg`: the job continued in the background stops again, by
// SIGTTOU, before it writes. A stop that follows the continue at once may
// leave only itself to report. With `svuota`, what the stopped job had
// written is read first, so that what comes later stands alone.
void in_secondo_piano(Terminale& t, bool svuota = false) {
  t.scrivi("\x1a");
  int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFSTOPPED(stato)) << stato;
  const auto fine =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (svuota && std::chrono::steady_clock::now() < fine) t.tutto_il_resto();
  t.ordina('b');
  stato = t.prossimo_stato();
  if (WIFCONTINUED(stato)) stato = t.prossimo_stato();
  ASSERT_TRUE(WIFSTOPPED(stato)) << stato;
  EXPECT_EQ(WSTOPSIG(stato), SIGTTOU);
}

// `bg` at the menu: the job stops again at once rather than wait in the
// background with the shell's modes, and `fg` brings the menu back, drawn
// again and read in key mode.
TEST_F(InTerminale, BgPoiFgRidisegnaInModoTasti) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  ASSERT_NO_FATAL_FAILURE(in_secondo_piano(t_));
  EXPECT_TRUE(modi_uguali(t_.modi(), t_.modi_iniziali()));
  t_.ordina('f');
  ASSERT_TRUE(WIFCONTINUED(t_.prossimo_stato()));
  menu_di_nuovo_in_modo_tasti();
}

// `bg` at a number's prompt and at the pause: nothing is written over what
// the shell writes; the job stops again at once, and `fg` writes the line
// again as it stood, and goes on with it.
struct AttesaInSecondoPiano {
  const char* nome;
  const char* tasti;  // at the menu
  const char* riga;   // the line written again
  const char* poi;    // typed after `fg`
  const char* esito;
  const char* al_menu;  // what then takes the dialogue back to the menu
};

void PrintTo(const AttesaInSecondoPiano& caso, std::ostream* os) {
  *os << caso.nome;
}

class BgAllAttesa : public InTerminale,
                    public ::testing::WithParamInterface<AttesaInSecondoPiano> {
};

TEST_P(BgAllAttesa, NonScriveFinoAFg) {
  const AttesaInSecondoPiano& caso = GetParam();
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi(caso.tasti);
  ASSERT_TRUE(t_.aspetta(caso.riga));
  // Into its wait: the mode it holds all along tells nothing of that.
  usleep(100000);
  ASSERT_NO_FATAL_FAILURE(in_secondo_piano(t_));
  EXPECT_EQ(t_.tutto_il_resto(), "");
  EXPECT_TRUE(modi_uguali(t_.modi(), t_.modi_iniziali()));
  t_.ordina('f');
  ASSERT_TRUE(WIFCONTINUED(t_.prossimo_stato()));
  std::string tra;
  ASSERT_TRUE(t_.aspetta(std::string("\r") + caso.riga, &tra));
  EXPECT_EQ(tra, "");
  t_.scrivi(caso.poi);
  ASSERT_TRUE(t_.aspetta(T(caso.esito)));
  t_.scrivi(caso.al_menu);
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("n");
  esce_con_zero();
}

INSTANTIATE_TEST_SUITE_P(
    Attese, BgAllAttesa,
    ::testing::Values(
        AttesaInSecondoPiano{"AlNumero", "112", "inserisci un valore : 12",
                             "3\r", "3\npush valore inserito : 123\n", "x"},
        AttesaInSecondoPiano{"AllaPausa", "3",
                             "Premere un tasto per continuare . . . ", "x",
                             "\n\x1b[H", ""}),
    [](const ::testing::TestParamInfo<AttesaInSecondoPiano>& info) {
      return std::string(info.param.nome);
    });

// Ctrl+D after something typed ends the number as Enter does, once, and the
// input goes on: what is not a number is refused as usual. Typed ahead at
// the menu without either, digits wait for them.
struct FineDiRiga {
  const char* nome;
  const char* battute;  // after key 1
  const char* risposta;
};

void PrintTo(const FineDiRiga& caso, std::ostream* os) { *os << caso.nome; }

class CtrlDSulleCifre : public InTerminale,
                        public ::testing::WithParamInterface<FineDiRiga> {};

TEST_P(CtrlDSulleCifre, ChiudeLaRigaSenzaChiudereLIngresso) {
  avvia(3);
  t_.scrivi("1");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  t_.scrivi(GetParam().battute);
  std::string tra;
  ASSERT_TRUE(t_.aspetta(T(GetParam().risposta) + attesa, &tra));
  t_.scrivi("x");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  spinge_5_ed_esce("| 5 | ");
}

INSTANTIATE_TEST_SUITE_P(
    Righe, CtrlDSulleCifre,
    ::testing::Values(
        FineDiRiga{"Numero", "42\x04", "42\npush valore inserito : 42\n"},
        FineDiRiga{"NumeroEBlank", "42 \x04",
                   "42 \npush valore inserito : 42\n"},
        FineDiRiga{"SegnoSolo", "-\x04", "-\n\n  valore non valido!!\n"}),
    [](const ::testing::TestParamInfo<FineDiRiga>& info) {
      return std::string(info.param.nome);
    });

// Digits pasted at the menu right after a key wait for their Enter.
TEST_F(InTerminale, CifreInAnticipoAspettanoLInvio) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("142");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  usleep(300000);
  EXPECT_EQ(t_.tutto_il_resto().find("push"), std::string::npos);
  t_.scrivi("\r");
  ASSERT_TRUE(t_.aspetta(T("\npush valore inserito : 42\n") + attesa));
  t_.scrivi("n");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("n");
  esce_con_zero();
}

// Ctrl+D on an empty line at a number prompt ends the input; the shell's
// prompt must then start a line of its own.
TEST_F(InTerminale, CtrlDAlNumeroChiudeLaRiga) {
  avvia(3);
  t_.scrivi("m");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci la nuova dimensione della lista : ")));
  t_.scrivi("\x04");
  esce_con_zero();
}

// What stays on a terminal's screen of `testo`: carriage returns, line
// feeds, erase to the end of the screen and the saved cursor acted upon.
std::string come_resta(const std::string& testo) {
  std::string schermo, riga;
  size_t colonna = 0, salvata = 0;
  for (size_t i = 0; i < testo.size(); ++i) {
    if (testo.compare(i, 3, "\x1b[J") == 0) {
      riga.resize(std::min(colonna, riga.size()));
      i += 2;
    } else if (testo.compare(i, 2, "\0337") == 0) {
      salvata = colonna;
      ++i;
    } else if (testo.compare(i, 2, "\0338") == 0) {
      colonna = salvata;
      ++i;
    } else if (testo[i] == '\r') {
      colonna = 0;
    } else if (testo[i] == '\b') {
      colonna -= colonna > 0;
    } else if (testo[i] == '\n') {
      schermo += riga + '\n';
      riga.clear();
      colonna = 0;
    } else {
      if (colonna < riga.size())
        riga[colonna] = testo[i];
      else
        riga += testo[i];
      ++colonna;
    }
  }
  schermo += riga;
  // A blank written over a character looks like nothing at all.
  std::string senza;
  for (size_t inizio = 0; inizio <= schermo.size();) {
    size_t fine = schermo.find('\n', inizio);
    if (fine == std::string::npos) fine = schermo.size();
    size_t ultimo = fine;
    while (ultimo > inizio && schermo[ultimo - 1] == ' ') --ultimo;
    senza += schermo.substr(inizio, ultimo - inizio);
    if (fine < schermo.size()) senza += '\n';
    inizio = fine + 1;
  }
  return senza;
}

unsigned long dati_in_kb(pid_t programma) {
  std::ifstream stato("/proc/" + std::to_string(programma) + "/status");
  for (std::string riga; std::getline(stato, riga);)
    if (riga.rfind("VmData:", 0) == 0) return std::stoul(riga.substr(7));
  return 0;
}

// A push of key 2 that runs past half a second, stopped halfway with Ctrl+Z
// and continued as `fg` does, so that its progress is due: at a terminal a
// status line shows it and is erased before the result, and the screen keeps
// what it always shows; through a pipe there is no trace of it.
enum class Modo { digitata, dal_resto_della_riga, su_tubo };

class PushLungo : public ::testing::TestWithParam<Modo> {
 protected:
  bool su_tubo() const { return GetParam() == Modo::su_tubo; }
  bool digitata() const { return GetParam() != Modo::dal_resto_della_riga; }
  std::string V(const std::string& testo) const {
    return su_tubo() ? testo : T(testo);
  }
};

TEST_P(PushLungo, AvanzamentoSoloSulloSchermo) {
  constexpr int quanti = 8000000;
  const std::string q = std::to_string(quanti);
  const std::string domanda = "\nquantit\xE0 di numeri casuali da inserire : ";
  Terminale t(su_tubo());
  ASSERT_TRUE(t.aspetta(V(domanda_capacita)));
  t.scrivi(digitata() ? "10000000\r" : "10000000 " + q + "\r");
  ASSERT_TRUE(t.aspetta(V(schermo(0, 10000000, {}))));
  ASSERT_TRUE(t.in_lettura_tasto());
  // Lines may be drawn from here on, before the stop too.
  const auto inizio = std::chrono::steady_clock::now();
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta(V(domanda)));
  if (digitata()) t.scrivi(q + "\r");
  const unsigned long prima = dati_in_kb(t.programma());
  const auto scadenza =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (dati_in_kb(t.programma()) < prima + 32768) {
    ASSERT_LT(std::chrono::steady_clock::now(), scadenza) << "no push began";
    usleep(1000);
  }
  t.scrivi("\x1a");
  int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFSTOPPED(stato)) << stato;
  usleep(600000);
  kill(t.programma(), SIGCONT);
  stato = t.prossimo_stato();
  ASSERT_TRUE(WIFCONTINUED(stato)) << stato;

  std::string tra;
  ASSERT_TRUE(t.aspetta(V(attesa), &tra));
  const std::string risultato = q + "  valori inseriti\n";
  if (su_tubo()) {
    EXPECT_EQ(tra, risultato);
  } else {
    const std::chrono::duration<double> durata =
        std::chrono::steady_clock::now() - inizio;
    const std::regex stato_riga("\0338  [0-9]+/" + q + "\0338");
    const auto righe =
        std::distance(std::sregex_iterator(tra.begin(), tra.end(), stato_riga),
                      std::sregex_iterator());
    EXPECT_GE(righe, 1) << tra;
    EXPECT_LE(righe, 1 + 10 * durata.count()) << tra;
    const std::string fine = "\0338\x1b[J" + T(risultato);
    ASSERT_GE(tra.size(), fine.size());
    EXPECT_EQ(tra.substr(tra.size() - fine.size()), fine);
    // After the prompt: the echo of the quantity, typed or taken from the
    // rest of a line, then Ctrl+Z's own "^Z", written over.
    const std::string eco = (digitata() ? "" : " ") + q + "\n";
    EXPECT_EQ(come_resta(T(domanda) + tra),
              come_resta(T(domanda + eco + risultato)));
  }

  t.scrivi("x");
  std::string dopo;
  ASSERT_TRUE(t.aspetta(V("\nscelta : "), &dopo));
  if (!su_tubo()) dopo = std::regex_replace(dopo, std::regex("\r\n"), "\n");
  const std::vector<SchermoLetto> schermi = leggi_schermi(dopo + "\nscelta : ");
  ASSERT_EQ(schermi.size(), 1u);
  EXPECT_TRUE(schermi[0].ben_formato);
  EXPECT_EQ(schermi[0].contatore, quanti);
  EXPECT_EQ(schermi[0].valori.size(), static_cast<size_t>(quanti));
  EXPECT_EQ(dopo.substr(0, schermi[0].inizio),
            su_tubo() ? "\n" : "\n" + pulisci);
  t.scrivi("n");
  stato = t.prossimo_stato();
  ASSERT_TRUE(WIFEXITED(stato)) << stato;
  EXPECT_EQ(WEXITSTATUS(stato), 0);
  EXPECT_EQ(t.errori(), "");
}

// `n` at the menu: status 0, and the terminal's modes as they were.
void esce_con_n(Terminale& t) {
  t.scrivi("n");
  const int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFEXITED(stato)) << stato;
  EXPECT_EQ(WEXITSTATUS(stato), 0);
  EXPECT_TRUE(modi_uguali(t.modi(), t.modi_iniziali()));
}

// Enter pressed while a long push runs: the keys wait for the reads after
// it, unechoed, so the screen keeps only what the dialogue writes and no
// line scrolls away from under the status line.
TEST(PushLungoATastiera, GliInvioNonSpostanoLaRigaDiStato) {
  constexpr int quanti = 8000000;
  const std::string q = std::to_string(quanti);
  const std::string domanda = "\nquantit\xE0 di numeri casuali da inserire : ";
  Terminale t;
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("10000000\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta(T(domanda)));
  const unsigned long prima = dati_in_kb(t.programma());
  t.scrivi(q + "\r");
  while (dati_in_kb(t.programma()) < prima + 32768) usleep(1000);
  t.scrivi("\r\r");
  std::string tra;
  ASSERT_TRUE(t.aspetta(T(attesa), &tra));
  EXPECT_EQ(come_resta(T(domanda) + tra),
            come_resta(T(domanda + q + "\n" + q + "  valori inseriti\n")));
  // The first Enter ends the pause, the second draws the menu once more.
  ASSERT_TRUE(t.aspetta("scelta : "));
  ASSERT_TRUE(t.aspetta("scelta : "));
  esce_con_n(t);
}

// Keys typed while a long pop writes its lines: no echo lands inside them,
// and the keys still answer the pause and the menu after it.
TEST(PopLungoATastiera, ITastiNonEntranoNelleRighe) {
  constexpr int quanti = 3000000;
  const std::string q = std::to_string(quanti);
  Terminale t;
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.aspetta(T(attesa)));
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta("scelta : "));
  t.scrivi("4");
  ASSERT_TRUE(t.aspetta("eliminare : "));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.aspetta("elemento eliminato : "));
  t.scrivi("xy");
  std::string tra;
  ASSERT_TRUE(t.aspetta(T(attesa), &tra));
  const std::regex riga("elemento eliminato : [0-9]+\r\n");
  const std::string righe = "elemento eliminato : " + tra;
  EXPECT_EQ(std::regex_replace(righe, riga, ""), "") << righe.substr(0, 200);
  // x ends the pause, y draws the menu once more.
  ASSERT_TRUE(t.aspetta("scelta : "));
  ASSERT_TRUE(t.aspetta("scelta : "));
  esce_con_n(t);
}

// Ctrl+C during a long push, while the echo is held back: the terminal gets
// its modes back all the same.
TEST(PushLungoATastiera, CtrlCRidaIModi) {
  Terminale t;
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("10000000\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  const unsigned long prima = dati_in_kb(t.programma());
  t.scrivi("8000000\r");
  while (dati_in_kb(t.programma()) < prima + 32768) usleep(1000);
  t.scrivi("\x03");
  const int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFSIGNALED(stato)) << stato;
  EXPECT_EQ(WTERMSIG(stato), SIGINT);
  EXPECT_TRUE(modi_uguali(t.modi(), t.modi_iniziali()));
}

// A signal that ends the program while the progress line shows: the line
// is erased first, so that the shell writes on a clean line.
class SegnaleDuranteLAvanzamento : public ::testing::TestWithParam<int> {};

TEST_P(SegnaleDuranteLAvanzamento, CancellaLaRiga) {
  // Long enough to show its progress on a fast machine too.
  const std::string fine_riga = "/40000000\0338";
  Terminale t;
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("40000000\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  t.scrivi("40000000\r");
  ASSERT_TRUE(t.aspetta(fine_riga));
  t.scrivi(GetParam() == SIGINT ? "\x03" : "\x1c");
  const int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFSIGNALED(stato)) << stato;
  EXPECT_EQ(WTERMSIG(stato), GetParam());
  const std::string resto = t.tutto_il_resto();
  const size_t ultima = resto.rfind(fine_riga);
  const std::string dopo =
      resto.substr(ultima == std::string::npos ? 0 : ultima + fine_riga.size());
  EXPECT_EQ(dopo, "\0338\x1b[J");
  EXPECT_TRUE(modi_uguali(t.modi(), t.modi_iniziali()));
}

INSTANTIATE_TEST_SUITE_P(Segnali, SegnaleDuranteLAvanzamento,
                         ::testing::Values(SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(
                               info.param == SIGINT ? "CtrlC" : "CtrlBarra");
                         });

INSTANTIATE_TEST_SUITE_P(Uscita, PushLungo,
                         ::testing::Values(Modo::digitata,
                                           Modo::dal_resto_della_riga,
                                           Modo::su_tubo),
                         [](const ::testing::TestParamInfo<Modo>& info) {
                           switch (info.param) {
                             case Modo::digitata:
                               return "Digitata";
                             case Modo::dal_resto_della_riga:
                               return "DalRestoDellaRiga";
                             default:
                               return "SuTubo";
                           }
                         });

}  // namespace

namespace {

// What one key sends at a terminal: none of its codes is ever a command,
// and none is left over for the read after it, whatever that read is.
struct TastoSpeciale {
  const char* nome;
  const char* codici;
};

void PrintTo(const TastoSpeciale& tasto, std::ostream* os) {
  *os << tasto.nome;
}

const TastoSpeciale tasti_speciali[] = {
    {"Canc", "\x1b[3~"},
    {"Ins", "\x1b[2~"},
    {"Fine", "\x1b[F"},
    {"FineVt", "\x1b[4~"},
    {"F1", "\x1bOP"},
    {"F1ConsoleLinux", "\x1b[[A"},
    {"F5", "\x1b[15~"},
    {"F12", "\x1b[24~"},
    {"AltM", "\x1bm"},
    {"Alt1",
     "\x1b"
     "1"},
    {"CtrlDestra", "\x1b[1;5C"},
    {"MaiuscSu", "\x1b[1;2A"},
    {"AltSuRxvt", "\x1b\x1b[A"},
};

class TastoSpecialeInTerminale
    : public InTerminale,
      public ::testing::WithParamInterface<TastoSpeciale> {
 protected:
  // 5 on the list, and the menu waiting.
  void con_un_valore() {
    avvia(3);
    t_.scrivi("1");
    ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
    t_.scrivi("5\r");
    ASSERT_TRUE(t_.aspetta(attesa));
    t_.scrivi("x");
    ASSERT_TRUE(t_.aspetta(S(1, 3)));
    ASSERT_TRUE(t_.in_lettura_tasto());
  }

  std::string S(int contatore, int max) {
    return pulisci +
           T(schermo(contatore, max,
                     contatore ? std::vector<int>{5} : std::vector<int>{}));
  }

  // No key more than those sent arrives: the menu waits, then `n` ends.
  void nient_altro_poi_esce() {
    usleep(200000);
    EXPECT_EQ(t_.tutto_il_resto(), "");
    t_.scrivi("n");
    esce_con_zero();
  }
};

// Each code still takes one pass of the menu, and draws the same screen.
TEST_P(TastoSpecialeInTerminale, AlMenuRidisegnaSoltanto) {
  con_un_valore();
  t_.scrivi(GetParam().codici);
  std::string tra;
  for (size_t i = 0; i < std::strlen(GetParam().codici); ++i) {
    ASSERT_TRUE(t_.aspetta(S(1, 3), &tra)) << i;
    EXPECT_EQ(tra, "");
  }
  nient_altro_poi_esce();
}

TEST_P(TastoSpecialeInTerminale, AllaPausaLaChiudeIntero) {
  avvia(3);
  t_.scrivi("3");
  ASSERT_TRUE(t_.aspetta(T("\n  la lista e' vuota\n\n") + attesa));
  t_.scrivi(GetParam().codici);
  std::string tra;
  ASSERT_TRUE(t_.aspetta(S(0, 3), &tra));
  EXPECT_EQ(tra, T("\n"));
  nient_altro_poi_esce();
}

TEST_P(TastoSpecialeInTerminale, PrimaDiUnNumeroNonLasciaTraccia) {
  avvia(3);
  t_.scrivi("1");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  t_.scrivi(GetParam().codici);
  t_.scrivi("17\r");
  std::string tra;
  ASSERT_TRUE(t_.aspetta(T("push valore inserito : 17\n") + attesa, &tra));
  EXPECT_EQ(tra, T("17\n"));
  t_.scrivi("x");
  ASSERT_TRUE(t_.aspetta(pulisci + T(schermo(1, 3, {17}))));
  t_.scrivi("n");
  esce_con_zero();
}

INSTANTIATE_TEST_SUITE_P(
    Tasti, TastoSpecialeInTerminale, ::testing::ValuesIn(tasti_speciali),
    [](const ::testing::TestParamInfo<TastoSpeciale>& info) {
      return std::string(info.param.nome);
    });

// A lone Escape is a key of its own once its short wait is over: the key
// after it is read as usual.
TEST_F(InTerminale, EscapeDaSoloEUnTasto) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("\x1b");
  ASSERT_TRUE(t_.aspetta(S(0, 3)));
  usleep(200000);
  t_.scrivi("3");
  ASSERT_TRUE(t_.aspetta(T("\n  la lista e' vuota\n\n") + attesa));
  t_.scrivi("\x1b");
  ASSERT_TRUE(t_.aspetta(S(0, 3)));
  t_.scrivi("n");
  esce_con_zero();
}

// Bytes that arrive while keys are read unechoed, then go into a number,
// are on the screen when the number is taken.
TEST_F(InTerminale, UnaIncollaturaAlMenuSiVedeNelNumero) {
  avvia(3);
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi("1\n42");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  usleep(200000);
  t_.scrivi("7\r");
  std::string tra;
  ASSERT_TRUE(t_.aspetta(T("push valore inserito : 427\n") + attesa, &tra));
  EXPECT_EQ(tra, T("\n427\n"));
  t_.scrivi("x");
  ASSERT_TRUE(t_.aspetta(pulisci + T(schermo(1, 3, {427}))));
  t_.scrivi("n");
  esce_con_zero();
}

// A number is edited as in a terminal's line mode, the user's own editing
// keys included; what is left on the screen is the number stored.
struct Modifica {
  const char* nome;
  const char* battute;  // before Enter
  const char* visibile;
  int valore;
  int voce = -1;  // a key of the user's own, in this slot of c_cc
  cc_t tasto = 0;
};

void PrintTo(const Modifica& caso, std::ostream* os) { *os << caso.nome; }

class NumeroModificato : public InTerminale,
                         public ::testing::WithParamInterface<Modifica> {
 protected:
  NumeroModificato() : InTerminale(tasto_dell_utente) {}

  static void tasto_dell_utente(termios& modi) {
    const Modifica& caso = GetParam();
    if (caso.voce >= 0) modi.c_cc[caso.voce] = caso.tasto;
  }
};

TEST_P(NumeroModificato, RestaCioCheSiVede) {
  const Modifica& caso = GetParam();
  const termios modi = t_.modi_iniziali();
  avvia(3);
  t_.scrivi("1");
  const std::string domanda = "\ninserisci un valore : ";
  ASSERT_TRUE(t_.aspetta(T(domanda)));
  t_.scrivi(std::string(caso.battute) + "\r");
  const std::string esito =
      "push valore inserito : " + std::to_string(caso.valore) + "\n";
  std::string tra;
  ASSERT_TRUE(t_.aspetta(T(esito) + attesa, &tra)) << t_.tutto_il_resto();
  EXPECT_EQ(come_resta(T(domanda) + tra),
            come_resta(T(domanda + caso.visibile + "\n")));
  t_.scrivi("n");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("n");
  const int stato = t_.prossimo_stato();
  ASSERT_TRUE(WIFEXITED(stato)) << stato;
  EXPECT_EQ(WEXITSTATUS(stato), 0);
  EXPECT_TRUE(modi_uguali(t_.modi(), modi));
}

INSTANTIATE_TEST_SUITE_P(
    Tasti, NumeroModificato,
    ::testing::Values(Modifica{"Backspace",
                               "12\x7f"
                               "3",
                               "13", 13},
                      Modifica{"CtrlH", "12\b3", "13", 13},
                      Modifica{"CtrlU",
                               "99\x15"
                               "42",
                               "42", 42},
                      Modifica{"CtrlW",
                               "99 88\x17\x17"
                               "5",
                               "5", 5},
                      Modifica{"TabEUnBlank", "\t6", " 6", 6},
                      Modifica{"ControlliScartati",
                               "\x01\x07"
                               "8\x16\x13\x11",
                               "8", 8},
                      Modifica{"FrecceScartate",
                               "4\x1b[D\x1b[A"
                               "2",
                               "42", 42},
                      Modifica{"CancellaDellUtente", "12#3", "13", 13, VERASE,
                               '#'},
                      Modifica{"CancellaRigaDellUtente",
                               "99\x18"
                               "42",
                               "42", 42, VKILL, 0x18}),
    [](const ::testing::TestParamInfo<Modifica>& info) {
      return std::string(info.param.nome);
    });

// Where the locale's name says UTF-8, installed or not, the "à" the program
// writes as its one byte reaches the terminal as UTF-8; a character beyond
// ASCII typed into a number is dropped, so Backspace then takes nothing.
class TerminaleUtf8 : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminaleUtf8, LaAccentataInUtf8) {
  Terminale t(false, GetParam());
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("3\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  const std::string domanda =
      "\nquantit\xC3\xA0 di numeri casuali da inserire : ";
  ASSERT_TRUE(t.aspetta(T(domanda)));
  t.scrivi(
      "\xC3\xA8\x7f"
      "2\r");
  std::string tra;
  ASSERT_TRUE(t.aspetta(T("2  valori inseriti\n") + attesa, &tra));
  EXPECT_EQ(tra, T("2\n"));
  t.scrivi("n");
  ASSERT_TRUE(t.aspetta("nodi inseriti  : 2  di 3"));
  ASSERT_TRUE(t.aspetta("scelta : "));
  t.scrivi("n");
  const int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFEXITED(stato)) << stato;
  EXPECT_EQ(WEXITSTATUS(stato), 0);
}

INSTANTIATE_TEST_SUITE_P(Locale, TerminaleUtf8,
                         ::testing::Values("C.UTF-8", "it_IT.UTF-8",
                                           "en_US.utf8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string nome;
                           for (const char* c = info.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c)))
                               nome += *c;
                           return nome;
                         });

}  // namespace

namespace {

// What a number leaves of its line answers the next number, after the
// screen has been cleared: it is echoed there as it is taken.
struct RestoDellaRiga {
  const char* nome;
  const char* primo;  // the command, then its line
  const char* riga;
  const char* secondo;  // the command the rest answers
  const char* visto;    // after the second prompt
};

void PrintTo(const RestoDellaRiga& caso, std::ostream* os) { *os << caso.nome; }

class RestoEcheggiato : public InTerminale,
                        public ::testing::WithParamInterface<RestoDellaRiga> {};

TEST_P(RestoEcheggiato, AlProssimoNumero) {
  avvia(50);
  t_.scrivi(GetParam().primo);
  ASSERT_TRUE(t_.aspetta(" : "));
  t_.scrivi(GetParam().riga);
  ASSERT_TRUE(t_.aspetta(attesa));
  t_.scrivi("x");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  ASSERT_TRUE(t_.in_lettura_tasto());
  t_.scrivi(GetParam().secondo);
  ASSERT_TRUE(t_.aspetta(" : "));
  std::string tra;
  ASSERT_TRUE(t_.aspetta(attesa, &tra));
  EXPECT_EQ(tra, T(GetParam().visto));
}

INSTANTIATE_TEST_SUITE_P(
    Righe, RestoEcheggiato,
    ::testing::Values(RestoDellaRiga{"DueNumeri", "1", "42 43\r", "m",
                                     " 43\ndimensione modificata!\n"},
                      RestoDellaRiga{"NumeroELettera", "2", "7x\r", "4",
                                     "x\n\n  valore non valido!!\n"}),
    [](const ::testing::TestParamInfo<RestoDellaRiga>& info) {
      return std::string(info.param.nome);
    });

// A number's line is kept whole far past what a terminal's own line mode
// holds; past the editor's bound a character is not taken, nor echoed:
// the number stored is always the one shown.
struct RigaLunga {
  const char* nome;
  size_t zeri;
  int memorizzato;
  size_t zeri_mostrati;
  bool sette_mostrato;
};

class UnaRigaLunga : public InTerminale,
                     public ::testing::WithParamInterface<RigaLunga> {};

TEST_P(UnaRigaLunga, RestaComeSiVede) {
  const RigaLunga& caso = GetParam();
  avvia(3);
  t_.scrivi("1");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  t_.scrivi(std::string(caso.zeri, '0') + "7\r");
  std::string tra;
  ASSERT_TRUE(t_.aspetta(
      T("push valore inserito : " + std::to_string(caso.memorizzato) + "\n") +
          attesa,
      &tra));
  EXPECT_EQ(tra, T(std::string(caso.zeri_mostrati, '0') +
                   (caso.sette_mostrato ? "7\n" : "\n")));
  t_.scrivi("n");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("n");
  esce_con_zero();
}

INSTANTIATE_TEST_SUITE_P(
    Casi, UnaRigaLunga,
    ::testing::Values(RigaLunga{"PiuDiQuattroKiB", 4099, 7, 4099, true},
                      RigaLunga{"FinoAlLimite", 16382, 7, 16382, true},
                      RigaLunga{"OltreIlLimite", 16383, 0, 16383, false}),
    [](const ::testing::TestParamInfo<RigaLunga>& info) {
      return std::string(info.param.nome);
    });

// Output at a terminal, standard input unreadable: the error starts a line
// of its own, not the end of the capacity prompt.
TEST(ErroreATerminale, SuUnaRigaSua) {
  int padrone, servo;
  winsize misure{};
  misure.ws_row = 25;
  misure.ws_col = 80;
  ASSERT_EQ(openpty(&padrone, &servo, nullptr, nullptr, &misure), 0);
  const int cartella = open("/", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(cartella, 0);
  const pid_t figlio = avvia_programma(cartella, servo, servo);
  close(cartella);
  close(servo);
  std::string uscita;
  char blocco[4096];
  for (ssize_t n; (n = read(padrone, blocco, sizeof blocco)) > 0;)
    uscita.append(blocco, static_cast<size_t>(n));
  close(padrone);
  int stato = 0;
  waitpid(figlio, &stato, 0);
  EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 1) << stato;
  EXPECT_EQ(uscita, T(domanda_capacita + "\nvelmirto: impossibile leggere "
                                         "l'ingresso: si tratta di una "
                                         "cartella\n"));
}

}  // namespace

namespace {

// The next program started runs under `script`, which adds no line of its
// own when the program ends; false where it cannot.
bool sotto_script() {
  const std::vector<std::string> comando = comando_programma();
  if (comando.size() != 1 || std::system("command -v script >/dev/null") != 0)
    return false;
  setenv("VELMIRTO_PROGRAMMA",
         ("script -qec " + comando[0] + " /dev/null").c_str(), 1);
  return true;
}

// Ctrl+C under `script`: what the program wrote last is a whole line.
TEST(SottoScript, CtrlCLasciaLaRigaFinita) {
  if (!sotto_script())
    GTEST_SKIP() << "no script, or an emulator in front of the program";
  Terminale t;
  unsetenv("VELMIRTO_PROGRAMMA");
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("3\r");
  ASSERT_TRUE(t.aspetta(T(schermo(0, 3, {}))));
  usleep(100000);
  t.scrivi("\x03");
  const int stato = t.prossimo_stato();
  ASSERT_TRUE(WIFEXITED(stato) || WIFSIGNALED(stato)) << stato;
  EXPECT_EQ(t.tutto_il_resto(), "\r\n");
}

// The same during a long pop that nobody reads for a while: the terminal
// keeps what it had queued, and what the program wrote last is a whole line.
TEST(SottoScript, CtrlCInUnPopLungoLasciaLaRigaFinita) {
  if (!sotto_script())
    GTEST_SKIP() << "no script, or an emulator in front of the program";
  Terminale t;
  unsetenv("VELMIRTO_PROGRAMMA");
  const std::string q = "400000";
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi(q + "\r2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.aspetta(attesa));
  t.scrivi("x4");
  ASSERT_TRUE(t.aspetta("eliminare : "));
  t.scrivi(q + "\r");
  usleep(300000);
  t.scrivi("\x03");
  // Read while it ends: `script` waits for its writes to be taken.
  std::string resto;
  int stato = -1;
  for (int giri = 0; giri < 100 && stato == -1; ++giri) {
    resto += t.tutto_il_resto();
    stato = t.prossimo_stato(std::chrono::milliseconds(0));
  }
  resto += t.tutto_il_resto();
  ASSERT_TRUE(WIFEXITED(stato) || WIFSIGNALED(stato)) << stato;
  ASSERT_GE(resto.size(), 2u);
  EXPECT_EQ(resto.substr(resto.size() - 2), "\r\n")
      << resto.substr(resto.size() > 80 ? resto.size() - 80 : 0);
}

// How many whole lines of a pop `testo` holds; -1 when one is not whole.
long righe_di_pop(const std::string& testo) {
  static const std::string inizio = "elemento eliminato : ";
  long righe = 0;
  for (size_t da = 0; da < testo.size(); ++righe) {
    const size_t fine = testo.find('\n', da);
    if (fine == std::string::npos || testo.compare(da, inizio.size(), inizio))
      return -1;
    const size_t cifre = da + inizio.size();
    if (fine == cifre || testo.find_first_not_of("0123456789", cifre) != fine)
      return -1;
    da = fine + 1;
  }
  return righe;
}

// Ctrl+Z during a long pop into a pipe, five times: while stopped, the
// reader has every line flushed before the stop, none of them cut; after
// `fg` none comes twice.
TEST(PopLungoSuTubo, UnoStopConsegnaLeRigheFinite) {
  constexpr int quanti = 3000000;
  const std::string q = std::to_string(quanti);
  Terminale t(true);
  ASSERT_TRUE(t.aspetta(domanda_capacita));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.aspetta(attesa));
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta("scelta : "));
  t.scrivi("4");
  ASSERT_TRUE(t.aspetta("eliminare : "));
  t.scrivi(q + "\r");
  std::string righe;
  for (int volta = 0; volta < 5; ++volta) {
    righe += t.tutto_il_resto();
    t.scrivi("\x1a");
    int stato;
    while ((stato = t.prossimo_stato(std::chrono::milliseconds(0))) == -1)
      righe += t.tutto_il_resto();
    ASSERT_TRUE(WIFSTOPPED(stato)) << stato;
    for (std::string pezzo; !(pezzo = t.tutto_il_resto()).empty();)
      righe += pezzo;
    ASSERT_FALSE(righe.empty());
    EXPECT_EQ(righe.back(), '\n')
        << volta << ": " << righe.substr(righe.size() - 60);
    kill(t.programma(), SIGCONT);
    ASSERT_TRUE(WIFCONTINUED(t.prossimo_stato()));
  }
  std::string resto;
  ASSERT_TRUE(t.aspetta(attesa, &resto, std::chrono::seconds(60)));
  EXPECT_EQ(righe_di_pop(righe + resto), quanti);
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta("scelta : "));
  esce_con_n(t);
}

}  // namespace

// A push that runs out of memory under a data limit, as a school's shared
// server sets one: the screens after it, with the whole list and at the
// bound, a number typed, a push that finds no room and `n` all work, and
// the run ends with status 0.
class MemoriaEsauritaATerminale : public ::testing::TestWithParam<const char*> {
};

TEST_P(MemoriaEsauritaATerminale, IlDialogoVaAvanti) {
#ifdef VELMIRTO_SANITIZE
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  Terminale t(false, GetParam(), "xterm", 256ULL << 20);
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("2147483647\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  t.scrivi("2147483647\r");
  ASSERT_TRUE(t.aspetta(T("\n  memoria esaurita!! inseriti "), nullptr,
                        std::chrono::seconds(60)));
  ASSERT_TRUE(t.aspetta(T(" valori su 2147483647\n") + attesa));
  // The screen with the whole list, a key typed while it is drawn, then the
  // push of one more value.
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta("scelta : ", nullptr, std::chrono::seconds(60)));
  t.scrivi("1");
  ASSERT_TRUE(t.aspetta(T("\ninserisci un valore : ")));
  t.scrivi("42\r");
  std::string esito;
  ASSERT_TRUE(t.aspetta(attesa, &esito));
  EXPECT_TRUE(esito == T("42\npush valore inserito : 42\n") ||
              esito == T("42\n\n  memoria esaurita!! inseriti 0 valori su 1\n"))
      << esito;
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta("scelta : ", nullptr, std::chrono::seconds(60)));
  t.scrivi("n");
  const int stato = t.prossimo_stato(std::chrono::seconds(60));
  ASSERT_TRUE(WIFEXITED(stato)) << stato;
  EXPECT_EQ(WEXITSTATUS(stato), 0);
  EXPECT_EQ(t.errori(), "");
}

INSTANTIATE_TEST_SUITE_P(Locale, MemoriaEsauritaATerminale,
                         ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[1] == '.' ? "Utf8"
                                                                   : "C");
                         });

// Keys typed while a long list is drawn: none of them is echoed into the
// values, and each still counts once the screen is whole.
// A list of `quanti` values pushed by key 2 at a terminal, its pause
// waiting: the next key draws a long screen.
void lista_lunga(Terminale& t, int quanti) {
  const std::string q = std::to_string(quanti);
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.in_lettura_tasto());
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  t.scrivi(q + "\r");
  ASSERT_TRUE(t.aspetta(T(attesa), nullptr, std::chrono::seconds(30)));
}

// The bytes the program writes over `per`, read as they come.
std::size_t scritti_in(Terminale& t, std::chrono::milliseconds per) {
  std::size_t quanti = 0;
  const auto fine = std::chrono::steady_clock::now() + per;
  while (std::chrono::steady_clock::now() < fine)
    quanti += t.tutto_il_resto().size();
  return quanti;
}

TEST(RidisegnoLungo, ITastiNonEntranoNeiValori) {
  constexpr int quanti = 200000;
  Terminale t;
  lista_lunga(t, quanti);
  t.scrivi("x");
  usleep(10000);
  t.scrivi("\x1b[A3x\b5");
  std::string valori;
  ASSERT_TRUE(t.aspetta("elementi inseriti : | "));
  ASSERT_TRUE(t.aspetta(T("\nscelta : "), &valori));
  size_t separatori = 0;
  for (size_t da = 0; (da = valori.find(" | ", da)) != std::string::npos;
       da += 3)
    ++separatori;
  EXPECT_EQ(separatori, static_cast<size_t>(quanti));
  EXPECT_EQ(valori.find_first_not_of("0123456789 |"), std::string::npos)
      << valori.substr(0, 200);
  // The arrow's three codes draw the screen three times, then 3 pops.
  for (int volta = 0; volta < 3; ++volta)
    ASSERT_TRUE(t.aspetta("scelta : ", nullptr, std::chrono::seconds(20)));
  ASSERT_TRUE(t.aspetta(T("elemento eliminato : ")));
  ASSERT_TRUE(t.aspetta(T(attesa)));
  // x answers the pause; Backspace and 5 draw the screen again.
  for (int volta = 0; volta < 3; ++volta)
    ASSERT_TRUE(t.aspetta("scelta : ", nullptr, std::chrono::seconds(20)));
  esce_con_n(t);
}

// While a long screen is written, Ctrl+S stops the output and Ctrl+Q lets
// it go on, as the user's terminal has them; neither is a key.
TEST(RidisegnoLungo, CtrlSECtrlQFermanoERiprendono) {
  Terminale t;
  lista_lunga(t, 3000000);
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta("elementi inseriti : | "));
  t.scrivi("\x13");
  scritti_in(t, std::chrono::milliseconds(300));
  EXPECT_LT(scritti_in(t, std::chrono::milliseconds(700)), 4096u)
      << "Ctrl+S did not stop the output";
  t.scrivi("\x11");
  ASSERT_TRUE(t.aspetta("scelta : ", nullptr, std::chrono::seconds(30)));
  usleep(300000);
  EXPECT_EQ(t.tutto_il_resto(), "") << "Ctrl+S or Ctrl+Q was a key";
  esce_con_n(t);
}

// Stopped while it draws a long screen and continued in the background, the
// program writes nothing over the shell's lines until it is brought back.
TEST(RidisegnoLungo, InSecondoPianoNonScrive) {
  Terminale t;
  lista_lunga(t, 3000000);
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta("elementi inseriti : | "));
  ASSERT_NO_FATAL_FAILURE(in_secondo_piano(t, true));
  // At most the one write the stop cut short.
  EXPECT_LT(scritti_in(t, std::chrono::milliseconds(500)), 65536u);
  t.ordina('f');
  ASSERT_TRUE(WIFCONTINUED(t.prossimo_stato()));
  ASSERT_TRUE(t.aspetta("scelta : ", nullptr, std::chrono::seconds(30)));
  esce_con_n(t);
}

// Enter as any terminal sends it is one key: the pause takes it whole, and
// nothing of it reaches the menu or the next number.
struct Invio {
  const char* nome;
  std::string byte;
  int tra_ms;  // between its first byte and the rest, as over a link
};

void PrintTo(const Invio& invio, std::ostream* os) { *os << invio.nome; }

class InvioAllaPausa : public InTerminale,
                       public ::testing::WithParamInterface<Invio> {
 protected:
  void premi_invio() {
    const Invio& invio = GetParam();
    t_.scrivi(invio.byte.substr(0, 1));
    if (invio.byte.size() == 1) return;
    usleep(invio.tra_ms * 1000);
    t_.scrivi(invio.byte.substr(1));
  }
};

TEST_P(InvioAllaPausa, UnTastoSolo) {
  avvia(3);
  t_.scrivi("1");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  t_.scrivi("42");
  premi_invio();
  ASSERT_TRUE(t_.aspetta(T("42\npush valore inserito : 42\n") + attesa));
  usleep(300000);
  EXPECT_EQ(t_.tutto_il_resto(), "") << "the pause was answered";
  premi_invio();
  std::string tra;
  ASSERT_TRUE(t_.aspetta(S(1, 3).substr(0, pulisci.size()), &tra));
  EXPECT_EQ(tra, T("\n"));
  ASSERT_TRUE(t_.aspetta("scelta : "));
  usleep(300000);
  EXPECT_EQ(t_.tutto_il_resto(), "") << "the menu was drawn again";
  t_.scrivi("n");
  esce_con_zero();
}

INSTANTIATE_TEST_SUITE_P(
    Invii, InvioAllaPausa,
    ::testing::Values(Invio{"Cr", "\r", 0}, Invio{"Lf", "\n", 0},
                      Invio{"CrLf", "\r\n", 0},
                      Invio{"CrNul", std::string("\r\0", 2), 0},
                      Invio{"CrLfSulCollegamento", "\r\n", 5},
                      Invio{"CrNulSulCollegamento", std::string("\r\0", 2), 5}),
    [](const ::testing::TestParamInfo<Invio>& info) {
      return std::string(info.param.nome);
    });

// A focus report (the learner moves to another window and back) and the
// marks of a bracketed paste answer no pause and draw nothing.
class NessunaPressione : public InTerminale,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(NessunaPressione, AllaPausaEAlMenu) {
  avvia(3);
  t_.scrivi("3");
  ASSERT_TRUE(t_.aspetta(T("\n  la lista e' vuota\n\n") + attesa));
  t_.scrivi(GetParam());
  usleep(300000);
  EXPECT_EQ(t_.tutto_il_resto(), "");
  t_.scrivi("x");
  std::string tra;
  ASSERT_TRUE(t_.aspetta(S(0, 3), &tra));
  EXPECT_EQ(tra, T("\n"));
  t_.scrivi(GetParam());
  usleep(300000);
  EXPECT_EQ(t_.tutto_il_resto(), "");
  t_.scrivi("n");
  esce_con_zero();
}

INSTANTIATE_TEST_SUITE_P(Segnali, NessunaPressione,
                         ::testing::Values("\x1b[O", "\x1b[I", "\x1b[200~",
                                           "\x1b[201~"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string corpo = info.param + 2;
                           return corpo == "O"   ? std::string("FuoriFuoco")
                                  : corpo == "I" ? std::string("InFuoco")
                                  : corpo == "200~"
                                      ? std::string("InizioIncolla")
                                      : std::string("FineIncolla");
                         });

// A terminal's reply that comes while a number is typed, whole or cut by a
// slow link, is no part of it, and leaves nothing for the next prompt.
struct RispostaNelNumero {
  const char* nome;
  std::vector<std::string> pezzi;  // 150 ms apart, between 1 and 2
};

void PrintTo(const RispostaNelNumero& caso, std::ostream* os) {
  *os << caso.nome;
}

class NelNumero : public InTerminale,
                  public ::testing::WithParamInterface<RispostaNelNumero> {};

TEST_P(NelNumero, NonEntraNelNumero) {
  avvia(3);
  t_.scrivi("1");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  t_.scrivi("1");
  for (const std::string& pezzo : GetParam().pezzi) {
    usleep(150000);
    t_.scrivi(pezzo);
  }
  usleep(150000);
  t_.scrivi("2\r");
  std::string tra;
  ASSERT_TRUE(t_.aspetta(T("push valore inserito : 12\n") + attesa, &tra));
  EXPECT_EQ(tra, T("12\n"));
  t_.scrivi("x");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("1");
  ASSERT_TRUE(t_.aspetta(T("\ninserisci un valore : ")));
  t_.scrivi("5\r");
  ASSERT_TRUE(t_.aspetta(T("5\npush valore inserito : 5\n") + attesa, &tra));
  EXPECT_EQ(tra, "");
  t_.scrivi("n");
  ASSERT_TRUE(t_.aspetta("scelta : "));
  t_.scrivi("n");
  esce_con_zero();
}

INSTANTIATE_TEST_SUITE_P(
    Risposte, NelNumero,
    ::testing::Values(RispostaNelNumero{"Decrpm", {"\x1b[?2004;2$y"}},
                      RispostaNelNumero{"DecrpmAnsi", {"\x1b[4;2$y"}},
                      RispostaNelNumero{"ColoreTagliato",
                                        {"\x1b]11;", "rgb:0000/0000/0000\x07"}},
                      RispostaNelNumero{"ClicTagliato", {"\x1b[M", " #!"}}),
    [](const ::testing::TestParamInfo<RispostaNelNumero>& info) {
      return std::string(info.param.nome);
    });

// A terminal whose entry can neither clear the screen nor go back to a
// saved place (TERM=dumb) is sent no escape sequence: each screen starts
// after a blank line, and a long push's progress line is drawn from the
// line's start with a carriage return, and blanked the same way.
// A terminal that clears as its entry says, not as ECMA-48 does: the
// entry's own clear, its delays left out.
struct PuliziaPropria {
  const char* tipo;
  const char* pulizia;
};

void PrintTo(const PuliziaPropria& caso, std::ostream* os) { *os << caso.tipo; }

class PuliziaDellaVoce : public ::testing::TestWithParam<PuliziaPropria> {};

TEST_P(PuliziaDellaVoce, LoSchermoSiPulisceComeDiceLaVoce) {
  Terminale t(false, "C", GetParam().tipo);
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("3\r");
  std::string tra;
  ASSERT_TRUE(t.aspetta(GetParam().pulizia + T(schermo(0, 3, {})), &tra));
  EXPECT_EQ(tra, T("3\n"));
  esce_con_n(t);
}

INSTANTIATE_TEST_SUITE_P(
    Voci, PuliziaDellaVoce,
    ::testing::Values(PuliziaPropria{"vt52", "\x1bH\x1bJ"},
                      PuliziaPropria{"adm3a", "\x1a"},
                      PuliziaPropria{"wy50", "\x1b+"},
                      PuliziaPropria{"linux", "\x1b[H\x1b[2J\x1b[3J"}),
    [](const ::testing::TestParamInfo<PuliziaPropria>& info) {
      return std::string(info.param.tipo);
    });

TEST(TerminaleMuto, NessunaSequenza) {
  Terminale t(false, "C", "dumb");
  ASSERT_TRUE(t.aspetta(T(domanda_capacita)));
  t.scrivi("40000000\r");
  std::string tra;
  ASSERT_TRUE(t.aspetta(T("40000000\n\n" + schermo(0, 40000000, {})), &tra));
  EXPECT_EQ(tra, "");
  t.scrivi("3");
  ASSERT_TRUE(t.aspetta(T("\n  la lista e' vuota\n\n") + attesa));
  t.scrivi("x");
  ASSERT_TRUE(t.aspetta(T("\n\n" + schermo(0, 40000000, {})), &tra));
  EXPECT_EQ(tra, "");
  t.scrivi("2");
  ASSERT_TRUE(t.aspetta("inserire : "));
  t.scrivi("40000000\r");
  ASSERT_TRUE(t.aspetta("/40000000\r", &tra, std::chrono::seconds(20)));
  EXPECT_EQ(tra.rfind(T("40000000\n") + "\r  ", 0), 0u) << tra;
  ASSERT_TRUE(t.aspetta(T("40000000  valori inseriti\n") + attesa, &tra,
                        std::chrono::seconds(20)));
  const std::string bianca = "\r" + std::string(19, ' ') + "\r";
  EXPECT_EQ(tra.substr(tra.size() - bianca.size()), bianca) << tra;
  t.scrivi("n");
  ASSERT_TRUE(t.aspetta("scelta : ", nullptr, std::chrono::seconds(60)));
  t.scrivi("n");
  const int stato = t.prossimo_stato(std::chrono::seconds(30));
  ASSERT_TRUE(WIFEXITED(stato)) << stato;
  EXPECT_EQ(t.tutto_il_resto().find('\x1b'), std::string::npos);
}

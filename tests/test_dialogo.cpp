// The dialogue through pipes, byte for byte: keys and numbers both come from
// standard input, in order, so every byte of a script is either a key or part
// of a number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "limite_memoria.h"
#include "processo.h"
#include "schermo.h"

namespace {

struct Caso {
  const char* nome;
  std::string input;
  std::string atteso;
};

void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nome; }

std::string S(int contatore, int max, const std::vector<int>& valori = {}) {
  return schermo(contatore, max, valori);
}

// A session that opens with the capacity and a line feed: the line feed is a
// key bound to nothing, so the first screen is drawn twice.
std::string avvio(int max) { return domanda_capacita + S(0, max) + S(0, max); }

const std::string chiedi_valore = "\ninserisci un valore : ";
const std::string chiedi_casuali =
    "\nquantit\xE0 di numeri casuali da inserire : ";
const std::string chiedi_da_togliere =
    "\nquantit\xE0 di numeri da eliminare : ";
const std::string chiedi_dimensione =
    "\ninserisci la nuova dimensione della lista : ";
const std::string piena = "\nlista gia' piena\n";
const std::string non_valido = "\n  valore non valido!!\n";
const std::string inferiore =
    "\n  Impossibile inserire una dimensione inferiore agli elementi gia' "
    "inseriti!!\n";
const std::string modificata = "dimensione modificata!\n";

std::string inserito(int valore) {
  return chiedi_valore + "push valore inserito : " + std::to_string(valore) +
         "\n" + pausa;
}

std::string eliminati(std::initializer_list<int> valori) {
  std::string righe;
  for (int valore : valori)
    righe += "elemento eliminato : " + std::to_string(valore) + "\n";
  return righe;
}

class Dialogo : public ::testing::TestWithParam<Caso> {};

TEST_P(Dialogo, ScriveEsattamenteQuestiByte) {
  const Esito esito = esegui(GetParam().input);
  EXPECT_EQ(esito.uscita, GetParam().atteso);
  EXPECT_EQ(esito.errori, "");
  EXPECT_TRUE(esito.terminato)
      << "segnale " << esito.segnale << (esito.scaduto ? " (scaduto)" : "");
  EXPECT_EQ(esito.stato, 0);
}

std::string nome_caso(const ::testing::TestParamInfo<Caso>& info) {
  return info.param.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Capacita, Dialogo,
    ::testing::Values(
        Caso{"PrimoSchermo", "3n", domanda_capacita + S(0, 3)},
        Caso{"ZeroENegativoInSilenzio", "0\n-4\n3n",
             domanda_capacita + S(0, 3)},
        Caso{"NonNumeroScartaLaRiga", "x 7\n3n", domanda_capacita + S(0, 3)},
        Caso{"FuoriIntervallo", "99999999999\n-99999999999 7\n3n",
             domanda_capacita + S(0, 3)},
        Caso{"SegnoSolo", "-\n+\n3n", domanda_capacita + S(0, 3)},
        Caso{"PiuNumeriSuUnaRiga", "0 0 5n", domanda_capacita + S(0, 5)},
        Caso{"LaMassima", "2147483647n", domanda_capacita + S(0, INT_MAX)}),
    nome_caso);

INSTANTIATE_TEST_SUITE_P(
    Tasti, Dialogo,
    ::testing::Values(
        // Line feed, letters of the wrong case, unbound digits, blank, tab,
        // the three bytes of an arrow key, bytes above 127.
        Caso{"NonAssegnatiRidisegnano", "3\nNM059s \t\x1b[A\xE0\xFFn",
             domanda_capacita +
                 [] {
                   std::string schermi;
                   for (int i = 0; i < 15; ++i) schermi += S(0, 3);
                   return schermi;
                 }()},
        Caso{"NDuranteLaPausaNonEsce", "3\n3nn",
             avvio(3) + "\n  la lista e' vuota\n\n" + pausa + S(0, 3)}),
    nome_caso);

INSTANTIATE_TEST_SUITE_P(
    FineInput, Dialogo,
    ::testing::Values(
        Caso{"SubitoAllaCapacita", "", domanda_capacita},
        Caso{"SoloSpazi", " \n\t ", domanda_capacita},
        Caso{"SegnoSolo", "-", domanda_capacita},
        Caso{"CifreFinoAllaFineFuoriIntervallo", "12345678901",
             domanda_capacita},
        Caso{"DopoUnoZero", "0", domanda_capacita},
        Caso{"NumeroProprioAllaFine", "12", domanda_capacita + S(0, 12)},
        Caso{"AlTasto", "3\n", avvio(3)},
        Caso{"AlValore", "3\n1 ", avvio(3) + chiedi_valore},
        Caso{"AlValoreDopoUnSegno", "3\n1 -", avvio(3) + chiedi_valore},
        Caso{"AllaQuantitaCasuale", "3\n2", avvio(3) + chiedi_casuali},
        Caso{"AllaQuantitaDaTogliere", "3\n1 5\n4",
             avvio(3) + inserito(5) + S(1, 3, {5}) + chiedi_da_togliere},
        Caso{"AllaDimensione", "3\nm", avvio(3) + chiedi_dimensione},
        Caso{"AllaPausa", "3\n3",
             avvio(3) + "\n  la lista e' vuota\n\n" + attesa},
        Caso{
            "AllaPausaDopoUnNumero", "3\n1 12",
            avvio(3) + chiedi_valore + "push valore inserito : 12\n" + attesa}),
    nome_caso);

INSTANTIATE_TEST_SUITE_P(
    Comandi, Dialogo,
    ::testing::Values(
        Caso{"UnoPushEPiena", "1\n1 7\n1xn",
             avvio(1) + inserito(7) + S(1, 1, {7}) + piena + pausa +
                 S(1, 1, {7})},
        Caso{"UnoNegativoEdEstremi", "3\n1 -42\n1 2147483647\n1 -2147483648\nn",
             avvio(3) + inserito(-42) + S(1, 3, {-42}) + inserito(INT_MAX) +
                 S(2, 3, {INT_MAX, -42}) + inserito(INT_MIN) +
                 S(3, 3, {INT_MIN, INT_MAX, -42})},
        Caso{"DuePiena", "1\n1 7\n2xn",
             avvio(1) + inserito(7) + S(1, 1, {7}) + piena + pausa +
                 S(1, 1, {7})},
        Caso{"DueZero", "3\n2 0\nn",
             avvio(3) + chiedi_casuali + "0  valori inseriti\n" + pausa +
                 S(0, 3)},
        Caso{"DueNegativo", "3\n2 -3\nn",
             avvio(3) + chiedi_casuali + "-3  valori inseriti\n" + pausa +
                 S(0, 3)},
        Caso{"DueUnoDiTroppo", "3\n1 7\n2 3\nn",
             avvio(3) + inserito(7) + S(1, 3, {7}) + chiedi_casuali +
                 "\n\tdimensione eccessiva!!\n\n" + pausa + S(1, 3, {7})},
        Caso{"DueSommaOltreIlRange", "2147483647\n1 7\n2 2147483647\nn",
             avvio(INT_MAX) + inserito(7) + S(1, INT_MAX, {7}) +
                 chiedi_casuali + "\n\tdimensione eccessiva!!\n\n" + pausa +
                 S(1, INT_MAX, {7})},
        Caso{"TreVuota", "3\n3xn",
             avvio(3) + "\n  la lista e' vuota\n\n" + pausa + S(0, 3)},
        Caso{"TreSegueLaScelta", "3\n1 42\n3xn",
             avvio(3) + inserito(42) + S(1, 3, {42}) + eliminati({42}) + pausa +
                 S(0, 3)},
        Caso{"QuattroVuotaSenzaDomanda", "3\n4xn",
             avvio(3) + "\n  la lista e' vuota\n" + pausa + S(0, 3)},
        Caso{"QuattroTuttiDallUltimo", "3\n1 5\n1 7\n1 9\n4 3\nn",
             avvio(3) + inserito(5) + S(1, 3, {5}) + inserito(7) +
                 S(2, 3, {7, 5}) + inserito(9) + S(3, 3, {9, 7, 5}) +
                 chiedi_da_togliere + eliminati({9, 7, 5}) + pausa + S(0, 3)},
        Caso{"QuattroUnoDiTroppo", "3\n1 5\n4 2\nn",
             avvio(3) + inserito(5) + S(1, 3, {5}) + chiedi_da_togliere +
                 "dimensione eccessiva!!\n" + pausa + S(1, 3, {5})},
        Caso{"QuattroZeroENegativo", "3\n1 5\n4 0\n4 -2\nn",
             avvio(3) + inserito(5) + S(1, 3, {5}) + chiedi_da_togliere +
                 pausa + S(1, 3, {5}) + chiedi_da_togliere + pausa +
                 S(1, 3, {5})},
        Caso{"EmmeSottoUgualeSopra", "3\n1 5\n1 6\nm 1\nm 2\nm 9\nn",
             avvio(3) + inserito(5) + S(1, 3, {5}) + inserito(6) +
                 S(2, 3, {6, 5}) + chiedi_dimensione + inferiore + pausa +
                 S(2, 3, {6, 5}) + chiedi_dimensione + modificata + pausa +
                 S(2, 2, {6, 5}) + chiedi_dimensione + modificata + pausa +
                 S(2, 9, {6, 5})},
        Caso{"EmmeZeroSuVuotaPoiPiena", "3\nm 0\n1x2xm -1\nn",
             avvio(3) + chiedi_dimensione + modificata + pausa + S(0, 0) +
                 piena + pausa + S(0, 0) + piena + pausa + S(0, 0) +
                 chiedi_dimensione + inferiore + pausa + S(0, 0)},
        Caso{"EmmeAllargaUnaListaPiena", "1\n1 5\nm 2\n1 6\nn",
             avvio(1) + inserito(5) + S(1, 1, {5}) + chiedi_dimensione +
                 modificata + pausa + S(1, 2, {5}) + inserito(6) +
                 S(2, 2, {6, 5})}),
    nome_caso);

// A number that does not parse refuses the command, drops the rest of its
// line and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    NumeriNonValidi, Dialogo,
    ::testing::Values(
        Caso{"Valore", "3\n1 abc 5\nxn",
             avvio(3) + chiedi_valore + non_valido + pausa + S(0, 3)},
        Caso{"ValoreFuoriIntervallo", "3\n1 2147483648\nxn",
             avvio(3) + chiedi_valore + non_valido + pausa + S(0, 3)},
        Caso{"QuantitaCasuale", "3\n2 -99999999999 2\nxn",
             avvio(3) + chiedi_casuali + non_valido + pausa + S(0, 3)},
        Caso{"QuantitaDaTogliere", "3\n1 5\n4 - 1\nxn",
             avvio(3) + inserito(5) + S(1, 3, {5}) + chiedi_da_togliere +
                 non_valido + pausa + S(1, 3, {5})},
        Caso{"Dimensione", "3\nm zz\nxn",
             avvio(3) + chiedi_dimensione + non_valido + pausa + S(0, 3)}),
    nome_caso);

// Random values are known only from the screen that shows them.
TEST(PushCasuale, RiempieEsattamenteConValoriDa1A100) {
  const Esito esito = esegui("5\n1 42\n2 4\nn");
  const std::vector<SchermoLetto> schermi = leggi_schermi(esito.uscita);
  ASSERT_EQ(schermi.size(), 4u);
  const std::vector<long long>& valori = schermi.back().valori;
  ASSERT_EQ(valori.size(), 5u);
  EXPECT_EQ(valori.back(), 42);
  std::vector<int> mostrati;
  for (long long valore : valori) {
    EXPECT_GE(valore, 1);
    EXPECT_LE(valore, 100);
    mostrati.push_back(static_cast<int>(valore));
  }
  EXPECT_EQ(esito.uscita, avvio(5) + inserito(42) + S(1, 5, {42}) +
                              chiedi_casuali + "4  valori inseriti\n" + pausa +
                              S(5, 5, mostrati));
  EXPECT_EQ(esito.stato, 0);
}

// A capacity no memory can hold, under a real limit on the process: the push
// stops at it and keeps what it made; the pause, the screens, a pop and the
// push that its room allows all work at the bound, where nothing is left to
// allocate.
void ferma_al_limite(int risorsa) {
#ifdef VELMIRTO_SANITIZE
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  Opzioni opzioni;
  opzioni.limita_memoria = true;
  opzioni.risorsa = risorsa;
  opzioni.memoria = rlim_t{64} << 20;
  const Esito esito = esegui("100000000\n2 100000000\n1 7\n3\n1 8\nn", opzioni);
  EXPECT_EQ(esito.errori, "");
  EXPECT_EQ(esito.stato, 0);
  const std::string inizio = "\n  memoria esaurita!! inseriti ";
  const size_t dove = esito.uscita.find(inizio);
  ASSERT_NE(dove, std::string::npos);
  const long long inseriti =
      std::stoll(esito.uscita.substr(dove + inizio.size()));
  EXPECT_GT(inseriti, 0);
  const std::string riga =
      inizio + std::to_string(inseriti) + " valori su 100000000\n" + pausa;
  EXPECT_EQ(esito.uscita.compare(dove, riga.size(), riga), 0);
  const std::vector<SchermoLetto> schermi = leggi_schermi(esito.uscita);
  ASSERT_EQ(schermi.size(), 6u);
  for (const SchermoLetto& letto : schermi) {
    EXPECT_TRUE(letto.ben_formato);
    EXPECT_EQ(letto.contatore, static_cast<long long>(letto.valori.size()));
  }
  EXPECT_EQ(schermi[2].contatore, inseriti);
  // The single push may still find room, or says there is none.
  const std::string dopo_il_push =
      esito.uscita.substr(schermi[2].fine, schermi[3].inizio - schermi[2].fine);
  if (schermi[3].contatore == inseriti)
    EXPECT_EQ(dopo_il_push, chiedi_valore +
                                "\n  memoria esaurita!! inseriti 0 valori su "
                                "1\n" +
                                pausa);
  else
    EXPECT_EQ(dopo_il_push, inserito(7));
  EXPECT_EQ(schermi[4].contatore, schermi[3].contatore - 1);
  EXPECT_EQ(schermi[5].contatore, schermi[3].contatore);
  EXPECT_EQ(schermi[5].valori.front(), 8);
}

TEST(MemoriaEsaurita, AlLimiteDelloSpazioDiIndirizzi) {
  ferma_al_limite(RLIMIT_AS);
}

TEST(MemoriaEsaurita, AlLimiteDeiDati) { ferma_al_limite(RLIMIT_DATA); }

// The program on pipes of the test's own, as a user at the keyboard keeps
// it: `copione` written, then its output read until `basta` says so. The
// caller closes `entrata` and `uscita` and waits for `figlio`.
void avvia_su_tubi(const std::string& copione, int& entrata, int& uscita,
                   pid_t& figlio,
                   const std::function<bool(const std::string&)>& basta) {
  signal(SIGPIPE, SIG_IGN);
  int verso[2], da[2];
  ASSERT_EQ(pipe2(verso, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(da, O_CLOEXEC), 0);
  figlio = avvia_programma(verso[0], da[1], 2);
  close(verso[0]);
  close(da[1]);
  entrata = verso[1];
  uscita = da[0];
  ASSERT_EQ(write(entrata, copione.data(), copione.size()),
            static_cast<ssize_t>(copione.size()));
  std::string letto;
  char blocco[4096];
  while (!basta(letto)) {
    const ssize_t n = read(uscita, blocco, sizeof blocco);
    ASSERT_GT(n, 0);
    letto.append(blocco, static_cast<size_t>(n));
  }
}

// With no limit of its own, the program takes its bound from what the
// machine has free, as it is about to push.
TEST(MemoriaEsaurita, IlTettoVieneDallaMemoriaLibera) {
#ifdef VELMIRTO_SANITIZE
  GTEST_SKIP() << "no bound under the sanitizers";
#endif
  const unsigned long long margine = margine_per(memoria_libera(""));
  int entrata, uscita;
  pid_t figlio;
  ASSERT_NO_FATAL_FAILURE(avvia_su_tubi(
      "3\n1 5\n", entrata, uscita, figlio, [](const std::string& letto) {
        return letto.find(attesa) != std::string::npos;
      }));
  const std::string processo = "/proc/" + std::to_string(figlio);
  const unsigned long long atteso =
      voce_in_kb((processo + "/status").c_str(), "VmData") +
      al_netto_del_margine(memoria_libera(""), margine);
  std::ifstream limiti(processo + "/limits");
  unsigned long long tetto = 0;
  for (std::string riga; std::getline(limiti, riga);)
    if (riga.rfind("Max data size", 0) == 0)
      tetto = std::strtoull(riga.c_str() + 26, nullptr, 10);
  close(entrata);
  close(uscita);
  waitpid(figlio, nullptr, 0);
  // Other processes take and give back memory meanwhile.
  EXPECT_NEAR(static_cast<double>(tetto), static_cast<double>(atteso),
              0.05 * static_cast<double>(atteso));
}

constexpr unsigned long long MiB = 1ULL << 20;

// Reads the program's output until `cerca` has come and the output then
// stops at `fine`, where the program waits; false when it ends first. Only
// a tail is kept: the screens of a list of millions are far too long.
bool fino_a(int uscita, const std::string& cerca, const std::string& fine) {
  std::string coda;
  char blocco[65536];
  bool visto = cerca.empty();
  while (!visto || coda.size() < fine.size() ||
         coda.compare(coda.size() - fine.size(), fine.size(), fine) != 0) {
    const ssize_t n = read(uscita, blocco, sizeof blocco);
    if (n <= 0) return false;
    coda.append(blocco, static_cast<size_t>(n));
    visto = visto || coda.find(cerca) != std::string::npos;
    if (coda.size() > 2 * sizeof blocco) coda.erase(0, coda.size() - 4096);
  }
  return true;
}

// A number ends at a byte that is not part of it, so a script's line feed
// after it goes to the pause, and the program next waits at the menu.
const std::string menu = "scelta : ";

void scrivi(int entrata, const std::string& testo) {
  ASSERT_EQ(write(entrata, testo.data(), testo.size()),
            static_cast<ssize_t>(testo.size()));
}

unsigned long long numero_nel_file(const std::string& percorso,
                                   const std::string& voce = "") {
  std::ifstream file(percorso);
  for (std::string riga; std::getline(file, riga);)
    if (riga.compare(0, voce.size(), voce) == 0)
      return std::strtoull(riga.c_str() + voce.size(), nullptr, 10);
  return 0;
}

// A memory control group of `limite` bytes below the test's own, for the
// program alone; empty where the system does not let the test make one
// (not root, or cgroup v2 without the memory controller handed down).
struct Gruppo {
  std::string cartella;
  bool v2 = false;
};

Gruppo crea_gruppo(unsigned long long limite) {
  std::ifstream elenco("/proc/self/cgroup");
  Gruppo gruppo;
  for (std::string riga; std::getline(elenco, riga);) {
    const size_t primi = riga.find(':'), secondi = riga.find(':', primi + 1);
    const std::string controllori = riga.substr(primi + 1, secondi - primi - 1);
    if (controllori == "memory")
      gruppo.cartella = "/sys/fs/cgroup/memory" + riga.substr(secondi + 1);
    else if (controllori.empty() && gruppo.cartella.empty())
      gruppo = {"/sys/fs/cgroup" + riga.substr(secondi + 1), true};
  }
  if (gruppo.cartella.empty()) return {};
  gruppo.cartella += "/velmirto-" + std::to_string(getpid());
  if (mkdir(gruppo.cartella.c_str(), 0755) != 0) return {};
  std::ofstream(gruppo.cartella +
                (gruppo.v2 ? "/memory.max" : "/memory.limit_in_bytes"))
      << limite;
  if (numero_nel_file(gruppo.cartella +
                      (gruppo.v2 ? "/memory.max" : "/memory.limit_in_bytes")) !=
      limite) {
    rmdir(gruppo.cartella.c_str());
    return {};
  }
  return gruppo;
}

// What the group has left, counting its inactive file cache as free as the
// program does.
unsigned long long stanza_nel_gruppo(const Gruppo& gruppo) {
  const std::string c = gruppo.cartella;
  const unsigned long long limite = numero_nel_file(
      c + (gruppo.v2 ? "/memory.max" : "/memory.limit_in_bytes"));
  const unsigned long long uso =
      numero_nel_file(
          c + (gruppo.v2 ? "/memory.current" : "/memory.usage_in_bytes")) -
      numero_nel_file(c + "/memory.stat",
                      gruppo.v2 ? "inactive_file " : "total_inactive_file ");
  return limite > uso ? limite - uso : 0;
}

// In a control group of 768 MiB three pushes in a row, each as large as
// the list allows, stop at the bound: the first leaves the margin of the
// start (an eighth of the group, 96 MiB) and the later ones take nothing
// from it, so another process of the group can still take what it needs.
TEST(MemoriaEsaurita, IlMargineRestaDopoTreInserimenti) {
#ifdef VELMIRTO_SANITIZE
  GTEST_SKIP() << "no bound under the sanitizers";
#endif
  const unsigned long long limite = 768 * MiB;
  const Gruppo gruppo = crea_gruppo(limite);
  if (gruppo.cartella.empty())
    GTEST_SKIP() << "no memory control group can be made here";
  Opzioni opzioni;
  opzioni.gruppo = gruppo.cartella + "/cgroup.procs";
  int verso[2], da[2];
  ASSERT_EQ(pipe2(verso, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(da, O_CLOEXEC), 0);
  signal(SIGPIPE, SIG_IGN);
  const pid_t figlio = avvia_programma(verso[0], da[1], 2, opzioni);
  close(verso[0]);
  close(da[1]);
  // Whatever fails, the program ends and the group goes.
  struct Ripulisci {
    pid_t figlio;
    std::string cartella;
    ~Ripulisci() {
      if (waitpid(figlio, nullptr, WNOHANG) == 0) {
        kill(figlio, SIGKILL);
        waitpid(figlio, nullptr, 0);
      }
      rmdir(cartella.c_str());
    }
  } ripulisci{figlio, gruppo.cartella};
  // The program sets its margin before it asks for the capacity.
  ASSERT_TRUE(fino_a(da[0], "", domanda_capacita));
  const unsigned long long margine =
      margine_per(std::min(stanza_nel_gruppo(gruppo), memoria_libera("")));
  scrivi(verso[1], "2000000000\n");
  for (int volta = 1; volta <= 3; ++volta) {
    scrivi(verso[1], "2 600000000\n");
    ASSERT_TRUE(fino_a(da[0], "memoria esaurita!! inseriti ", menu));
    const unsigned long long stanza = stanza_nel_gruppo(gruppo);
    // The bound is on the heap's address space, which the pages in use
    // never pass, with their page tables; besides, the kernel charges the
    // group a little for the pipes and the stack: at most 1 MiB.
    EXPECT_GE(stanza + 1 * MiB, margine) << "push " << volta;
    EXPECT_LE(stanza, margine + 16 * MiB) << "push " << volta;
  }
  close(verso[1]);
  fino_a(da[0], "", "<the end>");
  close(da[0]);
  int stato = 0;
  waitpid(figlio, &stato, 0);
  EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
}

}  // namespace

namespace {

unsigned long long residente(pid_t processo) {
  return numero_nel_file("/proc/" + std::to_string(processo) + "/status",
                         "VmRSS:") *
         1024;
}

// Popped nodes go back to the system: the process shrinks with its list,
// after a pop of many and when the list is empty.
TEST(MemoriaRestituita, IlProcessoSegueLaLista) {
#ifdef VELMIRTO_SANITIZE
  GTEST_SKIP() << "the sanitizers' allocator keeps what is freed";
#endif
  int entrata, uscita;
  pid_t figlio;
  ASSERT_NO_FATAL_FAILURE(
      avvia_su_tubi("1000000\n2 1000000\n", entrata, uscita, figlio,
                    [](const std::string&) { return true; }));
  ASSERT_TRUE(fino_a(uscita, "1000000  valori inseriti", menu));
  const unsigned long long piena = residente(figlio);
  scrivi(entrata, "4 700000\n");
  ASSERT_TRUE(fino_a(uscita, "elemento eliminato", menu));
  const unsigned long long un_terzo = residente(figlio);
  scrivi(entrata, "4 299999\n3\n");
  ASSERT_TRUE(fino_a(uscita, "nodi inseriti  : 0 ", menu));
  const unsigned long long vuota = residente(figlio);
  close(entrata);
  fino_a(uscita, "", "<the end>");
  close(uscita);
  waitpid(figlio, nullptr, 0);
  // 1,000,000 nodes take some 30 MiB.
  EXPECT_GT(piena, 28 * MiB);
  EXPECT_LT(un_terzo, piena / 2);
  EXPECT_LT(vuota, 8 * MiB);
}

}  // namespace

namespace {

// Like `velmirto | head -c 100`, with the user still at the keyboard: once
// the reader has closed, the program must not sit waiting for a key.
TEST(UscitaChiusa, NonResteAdAspettareUnTasto) {
  int entrata, uscita;
  pid_t figlio;
  ASSERT_NO_FATAL_FAILURE(avvia_su_tubi(
      "3\n", entrata, uscita, figlio, [](const std::string& letto) {
        return leggi_schermi(letto).size() >= 2;
      }));
  close(uscita);
  int stato = 0;
  pid_t finito = 0;
  for (int i = 0; i < 300 && finito == 0; ++i) {
    usleep(10000);
    finito = waitpid(figlio, &stato, WNOHANG);
  }
  close(entrata);
  if (finito == 0) {
    kill(figlio, SIGKILL);
    waitpid(figlio, &stato, 0);
    FAIL() << "still waiting for a key after its output was closed";
  }
  EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
}

// The same with SIGPIPE ignored: a write would fail, so the run ends as that
// failed write would end it, though the program learns it waiting for a key.
TEST(UscitaChiusa, ConSigpipeIgnoratoEUnaScritturaFallita) {
  signal(SIGPIPE, SIG_IGN);
  int verso[2], da[2], errori[2];
  ASSERT_EQ(pipe2(verso, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(da, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(errori, O_CLOEXEC), 0);
  Opzioni opzioni;
  opzioni.segnali_ignorati = {SIGPIPE};
  const pid_t figlio = avvia_programma(verso[0], da[1], errori[1], opzioni);
  for (int fd : {verso[0], da[1], errori[1]}) close(fd);
  ASSERT_EQ(write(verso[1], "3\n", 2), 2);
  std::string letto;
  char blocco[4096];
  while (leggi_schermi(letto).size() < 2) {
    const ssize_t n = read(da[0], blocco, sizeof blocco);
    ASSERT_GT(n, 0);
    letto.append(blocco, static_cast<size_t>(n));
  }
  close(da[0]);
  int stato = 0;
  pid_t finito = 0;
  for (int i = 0; i < 300 && finito == 0; ++i) {
    usleep(10000);
    finito = waitpid(figlio, &stato, WNOHANG);
  }
  close(verso[1]);
  if (finito == 0) {
    kill(figlio, SIGKILL);
    waitpid(figlio, &stato, 0);
  }
  std::string errore;
  for (ssize_t n; (n = read(errori[0], blocco, sizeof blocco)) > 0;)
    errore.append(blocco, static_cast<size_t>(n));
  close(errori[0]);
  ASSERT_NE(finito, 0) << "still waiting for a key after its output was closed";
  EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 1) << stato;
  EXPECT_EQ(
      errore,
      "velmirto: impossibile scrivere l'uscita: pipe chiusa dal lettore\n");
}

}  // namespace

namespace {

// Standard inputs that cannot be read: the run ends at once, with the cause
// on standard error and status 1, instead of asking again forever.
struct IngressoIlleggibile {
  const char* nome;
  int (*apri)();  // the descriptor to give the program, or ingresso_chiuso
  const char* causa;
  const char* causa_windows;  // as the Windows C library words it, under wine
};

void PrintTo(const IngressoIlleggibile& caso, std::ostream* os) {
  *os << caso.nome;
}

class IngressoRotto : public ::testing::TestWithParam<IngressoIlleggibile> {};

TEST_P(IngressoRotto, EsceConLaCausaSenzaGirareAVuoto) {
  const int fd = GetParam().apri();
  Opzioni opzioni;
  opzioni.ingresso = fd;
  opzioni.limite = std::chrono::seconds(5);
  const Esito esito = esegui("", opzioni);
  if (fd >= 0) close(fd);
  ASSERT_FALSE(esito.scaduto) << "still running after 5 s";
  EXPECT_TRUE(esito.terminato) << "segnale " << esito.segnale;
  EXPECT_EQ(esito.stato, 1);
  EXPECT_EQ(esito.uscita, domanda_capacita);
  EXPECT_EQ(esito.errori, std::string("velmirto: impossibile leggere "
                                      "l'ingresso: ") +
                              (testo_windows() ? GetParam().causa_windows
                                               : GetParam().causa) +
                              "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Descrittori, IngressoRotto,
    ::testing::Values(
        IngressoIlleggibile{"Chiuso", [] { return ingresso_chiuso; },
                            "descrittore non aperto in lettura",
                            "Invalid argument"},
        IngressoIlleggibile{"UnaCartella",
                            [] { return open("/", O_RDONLY | O_CLOEXEC); },
                            "si tratta di una cartella", "Invalid argument"},
        IngressoIlleggibile{
            "DevNullSoloScrittura",
            [] { return open("/dev/null", O_WRONLY | O_CLOEXEC); },
            "descrittore non aperto in lettura",
            "descrittore non aperto in lettura"}),
    [](const ::testing::TestParamInfo<IngressoIlleggibile>& info) {
      return std::string(info.param.nome);
    });

// Ctrl+Z is the end of a text file on Windows: what follows it is never read.
// Elsewhere it is a key like any other.
TEST(CtrlZ, FineDelTestoSoloSuWindows) {
  const Esito esito = esegui(
      "3\n\x1a"
      "1 5\nn");
  EXPECT_EQ(esito.uscita,
            testo_windows() ? avvio(3)
                            : avvio(3) + S(0, 3) + inserito(5) + S(1, 3, {5}));
  EXPECT_EQ(esito.errori, "");
  EXPECT_EQ(esito.stato, 0);
}

// A parent may leave the pipe non-blocking: the program must wait for the
// slow writer, not spin on the empty pipe nor take it for the end.
TEST(IngressoNonBloccante, AspettaloScrittoreLentoSenzaConsumare) {
  int tubo[2];
  ASSERT_EQ(pipe2(tubo, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(tubo[0], F_SETFL, O_NONBLOCK), 0);
  const pid_t scrittore = fork();
  if (scrittore == 0) {
    for (const char* pezzo : {"3\n", "1 4", "2\n", "x", "n"}) {
      usleep(250000);
      if (write(tubo[1], pezzo, strlen(pezzo)) < 0) _exit(1);
    }
    _exit(0);
  }
  close(tubo[1]);
  Opzioni opzioni;
  opzioni.ingresso = tubo[0];
  const Esito esito = esegui("", opzioni);
  close(tubo[0]);
  waitpid(scrittore, nullptr, 0);
  EXPECT_EQ(esito.uscita, domanda_capacita + S(0, 3) + S(0, 3) + chiedi_valore +
                              "push valore inserito : 42\n" + pausa +
                              S(1, 3, {42}) + S(1, 3, {42}));
  EXPECT_EQ(esito.errori, "");
  EXPECT_EQ(esito.stato, 0);
  EXPECT_LT(esito.secondi_cpu, 0.3) << "spun while the pipe was empty";
}

}  // namespace

namespace {

// Standard outputs that cannot take what the program writes: the run ends
// with status 1 and the cause on standard error, never "successfully".
const std::string copione_breve = "5\n1 42\nxn";

void finisce_con_errore_di_scrittura(const Esito& esito, const char* causa) {
  ASSERT_FALSE(esito.scaduto);
  EXPECT_TRUE(esito.terminato) << "segnale " << esito.segnale;
  EXPECT_EQ(esito.stato, 1);
  EXPECT_EQ(
      esito.errori,
      std::string("velmirto: impossibile scrivere l'uscita: ") + causa + "\n");
}

TEST(UscitaRotta, DiscoPieno) {
  const int pieno = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(pieno, 0);
  Opzioni opzioni;
  opzioni.uscita = pieno;
  const Esito esito = esegui(copione_breve, opzioni);
  close(pieno);
  finisce_con_errore_di_scrittura(esito, "disco pieno");
}

TEST(UscitaRotta, DescrittoreChiuso) {
  Opzioni opzioni;
  opzioni.uscita = ingresso_chiuso;
  finisce_con_errore_di_scrittura(esegui(copione_breve, opzioni),
                                  "descrittore non aperto in scrittura");
}

// A file-size limit, with the signal that would end the program ignored:
// the file holds what fitted, the run says why it stopped.
TEST(UscitaRotta, FileTroppoGrande) {
  char nome[] = "/tmp/velmirto-uscita-XXXXXX";
  const int file = mkstemp(nome);
  ASSERT_GE(file, 0);
  unlink(nome);
  Opzioni opzioni;
  opzioni.uscita = file;
  opzioni.limite_file = 1000;
  opzioni.segnali_ignorati = {SIGXFSZ};
  const Esito esito = esegui(copione_breve, opzioni);
  finisce_con_errore_di_scrittura(esito, "file troppo grande");
  std::string scritto(2000, '\0');
  scritto.resize(static_cast<size_t>(pread(file, &scritto[0], 2000, 0)));
  close(file);
  const std::string intero = esegui(copione_breve).uscita;
  EXPECT_EQ(scritto, intero.substr(0, 1000));
}

// With SIGPIPE ignored, a reader that has gone is a failed write like any.
TEST(UscitaRotta, PipeSenzaLettore) {
  int tubo[2];
  ASSERT_EQ(pipe2(tubo, O_CLOEXEC), 0);
  close(tubo[0]);
  Opzioni opzioni;
  opzioni.uscita = tubo[1];
  opzioni.segnali_ignorati = {SIGPIPE};
  const Esito esito = esegui(copione_breve, opzioni);
  close(tubo[1]);
  // The Windows C library's own words, under wine.
  finisce_con_errore_di_scrittura(
      esito, testo_windows() ? "Invalid argument" : "pipe chiusa dal lettore");
}

// A pipe left non-blocking, read slowly: the program waits for room, and
// every byte arrives.
TEST(UscitaNonBloccante, OgniByteArrivaAlLettoreLento) {
  int verso[2], da[2];
  ASSERT_EQ(pipe2(verso, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(da, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(da[1], F_SETFL, O_NONBLOCK), 0);
  const std::string copione = "200000\n2 200000\nxn";
  ASSERT_EQ(write(verso[1], copione.data(), copione.size()),
            static_cast<ssize_t>(copione.size()));
  close(verso[1]);
  const pid_t figlio = avvia_programma(verso[0], da[1], 2);
  close(verso[0]);
  close(da[1]);
  std::string letto;
  char blocco[16384];
  for (ssize_t n; (n = read(da[0], blocco, sizeof blocco)) != 0;) {
    if (n < 0) {
      ASSERT_EQ(errno, EAGAIN);
      usleep(1000);
      continue;
    }
    letto.append(blocco, static_cast<size_t>(n));
    usleep(2000);
  }
  close(da[0]);
  int stato = 0;
  waitpid(figlio, &stato, 0);
  EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
  const std::vector<SchermoLetto> schermi = leggi_schermi(letto);
  // The line feed after each number is a key: the first screen twice, and
  // the full list twice.
  ASSERT_EQ(schermi.size(), 4u);
  for (const SchermoLetto& schermo : schermi) EXPECT_TRUE(schermo.ben_formato);
  EXPECT_EQ(schermi[3].valori.size(), 200000u);
  EXPECT_EQ(letto.substr(schermi[3].fine), "");
}

// The lines of a long key 4 go out a few writes a frame, each line flushed
// but held a moment: a signal that ends the run writes the ones it holds,
// whole, before the process goes. Stopped at some moment of the pops, then
// ended, the program adds to what it had written the lines held then; only
// where it was stopped in or just after a write does it hold none, which
// five times in a row it will not be.
TEST(SegnaleFatale, ScriveLeRigheTrattenute) {
  if (testo_windows()) GTEST_SKIP() << "no POSIX signals for a Windows build";
  char nome[] = "/tmp/velmirto-segnale-XXXXXX";
  const int file = mkstemp(nome);
  ASSERT_GE(file, 0);
  unlink(nome);
  int con_righe_trattenute = 0;
  for (int giro = 0; giro < 5; ++giro) {
    ASSERT_EQ(ftruncate(file, 0), 0);
    ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
    int verso[2];
    ASSERT_EQ(pipe2(verso, O_CLOEXEC), 0);
    const std::string copione = "2000000\n2 2000000\n4 2000000\n";
    ASSERT_EQ(write(verso[1], copione.data(), copione.size()),
              static_cast<ssize_t>(copione.size()));
    const pid_t figlio = avvia_programma(verso[0], file, 2);
    close(verso[0]);
    // Past the redraw of the list, well into the pops; not just as the file
    // grows, which is while the program writes and holds nothing.
    struct stat misure {};
    for (int i = 0; i < 20000 && misure.st_size < (24 << 20); ++i) {
      usleep(1000);
      fstat(file, &misure);
    }
    usleep(1500);
    kill(figlio, SIGSTOP);
    usleep(20000);
    fstat(file, &misure);
    const off_t scritto = misure.st_size;
    kill(figlio, SIGTERM);
    kill(figlio, SIGCONT);
    int stato = 0;
    waitpid(figlio, &stato, 0);
    close(verso[1]);
    EXPECT_TRUE(WIFSIGNALED(stato) && WTERMSIG(stato) == SIGTERM) << stato;
    fstat(file, &misure);
    ASSERT_GT(scritto, 24 << 20) << "the pops took too long to begin";
    if (misure.st_size == scritto) continue;
    ++con_righe_trattenute;
    std::string coda(512, '\0');
    coda.resize(static_cast<size_t>(
        pread(file, &coda[0], coda.size(), misure.st_size - 512)));
    const size_t inizio = coda.rfind('\n', coda.size() - 2) + 1;
    const std::string riga = coda.substr(inizio);
    EXPECT_EQ(riga.rfind("elemento eliminato : ", 0), 0u) << riga;
    EXPECT_EQ(riga.back(), '\n') << riga;
  }
  close(file);
  EXPECT_GT(con_righe_trattenute, 0);
}

// Through pipes and files the "à" stays one byte, whatever the locale.
TEST(Locale, SuTuboLaAccentataRestaUnByte) {
  Opzioni opzioni;
  opzioni.locale = "C.UTF-8";
  const Esito esito = esegui("3\n2 1\nxn", opzioni);
  EXPECT_NE(esito.uscita.find(chiedi_casuali), std::string::npos);
  EXPECT_EQ(esito.uscita.find("\xC3\xA0"), std::string::npos);
  EXPECT_EQ(esito.stato, 0);
}

}  // namespace

// Every key any terminal sends is one key: at the menu none of its codes is
// a command, at the pause it is taken whole, before a number it leaves no
// trace; alone, or twice in a row as a held key repeats it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "database_terminfo.h"
#include "processo.h"
#include "schermo.h"
#include "terminale.h"

namespace {

const std::string pulisci = "\x1b[H\x1b[2J\x1b[3J";
// The clear of the session's terminal type: ECMA-48's, or the type's own.
std::string pulizia = pulisci;

std::string T(const std::string& testo) { return come_su_terminale(testo); }

std::string S(int contatore, const std::vector<int>& valori = {}) {
  return pulizia + T(schermo(contatore, 3, valori));
}

std::string vuota() { return T("\n  la lista e' vuota\n\n") + attesa; }

// Bytes the terminal itself acts on in the program's key mode (they signal),
// which no key can bring to the program.
bool arriva_intero(const std::string& codici) {
  return codici.find_first_of("\x03\x1c\x1a") == std::string::npos;
}

// The bytes as a C string would write them, the first 300 of them.
std::string in_chiaro(const std::string& codici) {
  static const char cifre[] = "0123456789abcdef";
  std::string testo;
  for (unsigned char byte : codici.substr(0, 300)) {
    if (byte >= 0x21 && byte < 0x7f) {
      testo += static_cast<char>(byte);
    } else {
      testo += "\\x";
      testo += cifre[byte >> 4];
      testo += cifre[byte & 15];
    }
  }
  return testo;
}

// One run of the program, with the empty menu waiting; every failure names
// the key.
class Sessione {
 public:
  // `propria`: the type's own clear, where it is not ECMA-48's.
  explicit Sessione(const char* tipo, const char* locale = "C",
                    const std::string& propria = "")
      : t_(false, locale, tipo) {
    pulizia = propria.empty() || propria.compare(0, 2, "\x1b[") == 0 ? pulisci
                                                                     : propria;
    avviata_ = t_.aspetta(T(domanda_capacita));
    t_.scrivi("3\r");
    avviata_ = avviata_ && t_.aspetta(T("3\n") + S(0));
  }

  bool avviata() const { return avviata_; }

  // The screen drawn once for each code, and nothing else; then key 3 on
  // the empty list shows that no command ran and no byte was left.
  ::testing::AssertionResult al_menu(const std::string& codici) {
    t_.scrivi(codici);
    std::string tra;
    for (size_t i = 0; i < codici.size(); ++i)
      if (!t_.aspetta(S(0), &tra, std::chrono::seconds(5)) || !tra.empty())
        return ::testing::AssertionFailure()
               << "al menu, codice " << i << ": " << in_chiaro(tra);
    return poi_un_comando();
  }

  // The pause takes the first key whole; the second, if sent, reaches the
  // menu, whose screen is drawn once for each of its codes, or not at all
  // when both made one key.
  ::testing::AssertionResult alla_pausa(const std::string& codici,
                                        bool doppio) {
    t_.scrivi("3");
    if (!t_.aspetta(vuota(), nullptr, std::chrono::seconds(5)))
      return ::testing::AssertionFailure() << "no pause";
    t_.scrivi(doppio ? codici + codici : codici);
    std::string tra;
    if (!t_.aspetta(T("\n") + S(0), &tra, std::chrono::seconds(5)) ||
        !tra.empty())
      return ::testing::AssertionFailure() << "alla pausa: " << in_chiaro(tra);
    // The menu reads its next key only once the screens are all drawn; a
    // key typed before would be echoed by the terminal.
    for (size_t i = 0; doppio && i < codici.size(); ++i)
      if (!t_.aspetta(S(0), &tra, std::chrono::milliseconds(300))) break;
    t_.scrivi("3");
    if (!t_.aspetta(vuota(), &tra, std::chrono::seconds(5)))
      return ::testing::AssertionFailure()
             << "dopo la pausa: " << in_chiaro(tra);
    size_t schermi = 0;
    for (size_t da = 0; (da = tra.find(S(0), da)) != std::string::npos;
         da += S(0).size())
      ++schermi;
    const bool giusto = tra.empty() || (doppio && tra == S(0)) ||
                        (doppio && schermi == codici.size() - 1 &&
                         tra.size() == schermi * S(0).size());
    if (!giusto)
      return ::testing::AssertionFailure()
             << "dopo la pausa, " << schermi << " schermi: " << in_chiaro(tra);
    return torna_al_menu();
  }

  // Before the number, then 17 and Enter: 17 is stored, and what the
  // number's line shows is 17.
  ::testing::AssertionResult prima_del_numero(const std::string& codici) {
    t_.scrivi("1");
    if (!t_.aspetta(T("\ninserisci un valore : "), nullptr,
                    std::chrono::seconds(5)))
      return ::testing::AssertionFailure() << "no prompt";
    t_.scrivi(codici + "17\r");
    std::string tra;
    if (!t_.aspetta(T("push valore inserito : 17\n") + attesa, &tra,
                    std::chrono::seconds(5)))
      return ::testing::AssertionFailure()
             << "prima del numero: " << in_chiaro(tra + t_.tutto_il_resto());
    // Enter, or a key of one code that ends a line, may stand before it,
    // and Tab, a blank.
    if (tra.size() < 4 || tra.compare(tra.size() - 4, 4, T("17\n")) != 0 ||
        tra.find_first_not_of("\r\n ") != tra.size() - 4)
      return ::testing::AssertionFailure()
             << "prima del numero: " << in_chiaro(tra);
    t_.scrivi("x");
    if (!t_.aspetta(S(1, {17}), &tra, std::chrono::seconds(5)))
      return ::testing::AssertionFailure() << "no menu";
    t_.scrivi("3");
    if (!t_.aspetta(attesa, &tra, std::chrono::seconds(5)))
      return ::testing::AssertionFailure() << "no pop";
    return torna_al_menu();
  }

  Terminale& terminale() { return t_; }

 private:
  ::testing::AssertionResult poi_un_comando() {
    t_.scrivi("3");
    std::string tra;
    if (!t_.aspetta(vuota(), &tra, std::chrono::seconds(5)) || !tra.empty())
      return ::testing::AssertionFailure()
             << "then key 3: " << in_chiaro(tra + t_.tutto_il_resto());
    return torna_al_menu();
  }

  ::testing::AssertionResult torna_al_menu() {
    t_.scrivi("x");
    std::string tra;
    if (!t_.aspetta(S(0), &tra, std::chrono::seconds(5)) || tra != T("\n"))
      return ::testing::AssertionFailure()
             << "back to the menu: " << in_chiaro(tra + t_.tutto_il_resto());
    return ::testing::AssertionSuccess();
  }

  Terminale t_;
  bool avviata_ = false;
};

::testing::AssertionResult prova_ovunque(Sessione& sessione,
                                         const std::string& codici) {
  for (const std::string& inviati : {codici, codici + codici}) {
    auto esito = sessione.al_menu(inviati);
    if (!esito) return esito;
    esito = sessione.prima_del_numero(inviati);
    if (!esito) return esito;
  }
  for (bool doppio : {false, true}) {
    auto esito = sessione.alla_pausa(codici, doppio);
    if (!esito) return esito;
  }
  return ::testing::AssertionSuccess();
}

// Each sequence the database knows, once, at a terminal of the first type
// that sends it; one run of the program for each such type.
TEST(Terminfo, OgniTastoDiOgniTerminaleEUnTasto) {
  const std::vector<TastoDelDatabase> tutti = tasti_del_database();
  ASSERT_GT(tutti.size(), 1000u) << "no terminfo database (ncurses-term)";
  std::map<std::string, std::vector<TastoDelDatabase>> per_tipo;
  std::set<std::string> visti;
  // kmous only begins a mouse report, whose bytes are tested below; Ctrl+D
  // alone ends the input at a number, whatever key sends it. Only types that
  // clear their screen draw it as these sessions expect.
  for (const TastoDelDatabase& tasto : tutti)
    if (tasto.pulisce && arriva_intero(tasto.codici) &&
        tasto.capacita != "kmous" && tasto.codici != "\x04" &&
        visti.insert(tasto.codici).second)
      per_tipo[tasto.tipo].push_back(tasto);
  int falliti = 0;
  for (const auto& [tipo, tasti] : per_tipo) {
    const std::string propria = pulizia_del_database(tipo);
    auto sessione = std::make_unique<Sessione>(tipo.c_str(), "C", propria);
    ASSERT_TRUE(sessione->avviata()) << tipo;
    for (const TastoDelDatabase& tasto : tasti) {
      const auto esito = prova_ovunque(*sessione, tasto.codici);
      if (esito) continue;
      ADD_FAILURE() << tipo << " " << tasto.capacita << "="
                    << in_chiaro(tasto.codici) << ": " << esito.message();
      ASSERT_LT(++falliti, 20) << "and more";
      // The run may be anywhere now.
      sessione = std::make_unique<Sessione>(tipo.c_str(), "C", propria);
      ASSERT_TRUE(sessione->avviata()) << tipo;
    }
  }
}

// An entry that is no entry, in TERMINFO's directory: a FIFO or a device
// in its place, a header cut short, counts and offsets that point outside.
// The program starts, and the arrow at the menu is still one key.
struct VoceOstile {
  const char* nome;
  std::string dati;  // the file's bytes; empty for the special files
};

void PrintTo(const VoceOstile& voce, std::ostream* os) { *os << voce.nome; }

std::string intestazione(int nomi, int stringhe, int tabella) {
  std::string dati;
  for (int numero : {0432, nomi, 0, 0, stringhe, tabella}) {
    dati += static_cast<char>(numero & 0xff);
    dati += static_cast<char>((numero >> 8) & 0xff);
  }
  return dati;
}

class TerminfoOstile : public ::testing::TestWithParam<VoceOstile> {};

TEST_P(TerminfoOstile, IlProgrammaParte) {
  char cartella[] = "/tmp/velmirto-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(cartella), nullptr);
  const std::string sotto = std::string(cartella) + "/o";
  const std::string voce = sotto + "/ostile";
  ASSERT_EQ(mkdir(sotto.c_str(), 0700), 0);
  const std::string nome = GetParam().nome;
  if (nome == "Fifo") {
    ASSERT_EQ(mkfifo(voce.c_str(), 0600), 0);
  } else if (nome == "Dispositivo") {
    ASSERT_EQ(symlink("/dev/zero", voce.c_str()), 0);
  } else {
    FILE* file = fopen(voce.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(GetParam().dati.data(), 1, GetParam().dati.size(), file);
    fclose(file);
  }
  setenv("TERMINFO", cartella, 1);
  {
    Sessione sessione("ostile");
    EXPECT_TRUE(sessione.avviata());
    if (sessione.avviata()) {
      EXPECT_TRUE(sessione.al_menu("\x1b[A"));
    }
  }
  unsetenv("TERMINFO");
  unlink(voce.c_str());
  rmdir(sotto.c_str());
  rmdir(cartella);
}

INSTANTIATE_TEST_SUITE_P(
    Terminfo, TerminfoOstile,
    ::testing::Values(
        VoceOstile{"Fifo", ""}, VoceOstile{"Dispositivo", ""},
        VoceOstile{"Troncata", intestazione(8, 100, 40).substr(0, 9)},
        VoceOstile{"ContiEnormi", intestazione(32767, 32767, 32767)},
        VoceOstile{"ContiNegativi", intestazione(-5, -1, -1)},
        VoceOstile{"ScartiFuori", intestazione(2, 60, 4) + std::string("o", 2) +
                                      std::string(120, '\x7f') +
                                      std::string("\x1b[A", 4)}),
    [](const ::testing::TestParamInfo<VoceOstile>& info) {
      return std::string(info.param.nome);
    });

// What terminals send besides their terminfo keys: mouse reports, whatever
// their payload, the keys with modifiers, and what they send back when asked
// (control strings); at a terminal of the type and in the locale given.
struct AltroTasto {
  const char* nome;
  std::string codici;
  const char* tipo = "xterm";
  const char* locale = "C";
};

void PrintTo(const AltroTasto& tasto, std::ostream* os) { *os << tasto.nome; }

class AltroTastoInXterm : public ::testing::TestWithParam<AltroTasto> {};

TEST_P(AltroTastoInXterm, EUnTasto) {
  Sessione sessione(GetParam().tipo, GetParam().locale,
                    pulizia_del_database(GetParam().tipo));
  ASSERT_TRUE(sessione.avviata());
  EXPECT_TRUE(prova_ovunque(sessione, GetParam().codici));
}

INSTANTIATE_TEST_SUITE_P(
    Tasti, AltroTastoInXterm,
    ::testing::Values(
        AltroTasto{"ClicX10Colonna78", "\x1b[M n%"},
        AltroTasto{"RilascioX10Colonna19", "\x1b[M#3#"},
        AltroTasto{"ClicX10ConEscNelPayload", std::string("\x1b[M \x1b!", 6)},
        AltroTasto{"ClicX10OltreLaColonna223", std::string("\x1b[M \0!", 6)},
        AltroTasto{"ClicSgr", "\x1b[<0;12;5M"},
        AltroTasto{"Clic1015", "\x1b[32;12;5M"},
        AltroTasto{"MaiuscCancRxvt", "\x1b[3$"},
        AltroTasto{"MaiuscInsRxvt", "\x1b[2$"},
        AltroTasto{"MaiuscF11Rxvt", "\x1b[23$"},
        AltroTasto{"CtrlCancRxvt", "\x1b[3^"},
        AltroTasto{"CtrlMaiuscCancRxvt", "\x1b[3@"},
        AltroTasto{"CtrlSuRxvt", "\x1bOa"},
        AltroTasto{"AltMaiuscCanc", "\x1b[3;4~"},
        AltroTasto{"AltSuIterm", "\x1b\x1b[A"},
        AltroTasto{"TastierinoVt52", "\x1b?q"},
        AltroTasto{"AltSpazioEUno", "\x1b 1"}, AltroTasto{"AltE", "\x1b\xe8"}),
    [](const ::testing::TestParamInfo<AltroTasto>& info) {
      return std::string(info.param.nome);
    });

// Replies left in flight by a program run before: a colour, a capability,
// a picture's status, ended by ST or by BEL, with 7-bit and 8-bit
// introducers; the 8-bit ones as UTF-8 in a UTF-8 locale, and a mouse
// report's values past 127 as UTF-8 characters (the 1005 form).
INSTANTIATE_TEST_SUITE_P(
    Risposte, AltroTastoInXterm,
    ::testing::Values(
        AltroTasto{"OscColoreConSt", "\x1b]11;rgb:1c1c/1c1c/1c1c\x1b\\"},
        AltroTasto{"OscColoreConBel", "\x1b]10;rgb:ffff/ffff/ffff\x07"},
        AltroTasto{"DcsCapacita", "\x1bP1+r6b75=1b5b41\x1b\\"},
        AltroTasto{"ApcImmagine", "\x1b_Gi=31;OK\x1b\\"},
        AltroTasto{"Pm", "\x1b^riservato\x1b\\"},
        AltroTasto{"Sos", "\x1bXtesto\x1b\\"},
        AltroTasto{"Osc8BitConSt8Bit",
                   "\x9d"
                   "11;rgb:0000/0000/0000\x9c"},
        AltroTasto{"Dcs8BitConSt",
                   "\x90"
                   "1$r0m\x1b\\"},
        AltroTasto{"OscInUtf8",
                   "\xc2\x9d"
                   "0;pila \xc3\xa8\xc2\x9c",
                   "xterm", "C.UTF-8"},
        AltroTasto{"Csi8BitInUtf8",
                   "\xc2\x9b"
                   "12~",
                   "xterm", "C.UTF-8"},
        AltroTasto{"Ss3InUtf8", "\xc2\x8fP", "xterm", "C.UTF-8"},
        AltroTasto{"Clic1005Colonna96", "\x1b[M \xc2\x80%", "xterm", "C.UTF-8"},
        AltroTasto{"Clic1005Colonna300Riga100", "\x1b[M \xc5\x8c\xc2\x84",
                   "xterm", "C.UTF-8"},
        AltroTasto{"ClicX10InUtf8", "\x1b[M n%", "xterm", "C.UTF-8"}),
    [](const ::testing::TestParamInfo<AltroTasto>& info) {
      return std::string(info.param.nome);
    });

// A key of the terminal's entry that begins a longer sequence: with c108's
// scroll key ESC [, the keys of a modern terminal, and the scroll key
// itself; with vt52's F1 ESC P, a reply and F1 itself.
INSTANTIATE_TEST_SUITE_P(
    Prefissi, AltroTastoInXterm,
    ::testing::Values(AltroTasto{"F5InC108", "\x1b[15~", "c108"},
                      AltroTasto{"CancInC108", "\x1b[3~", "c108"},
                      AltroTasto{"MaiuscSuInC108", "\x1b[1;2A", "c108"},
                      AltroTasto{"ScorrimentoInC108", "\x1b[", "c108"},
                      AltroTasto{"DcsInVt52", "\x1bP1+r6b75=1b5b41\x1b\\",
                                 "vt52"},
                      AltroTasto{"F1InVt52", "\x1bP", "vt52"}),
    [](const ::testing::TestParamInfo<AltroTasto>& info) {
      return std::string(info.param.nome);
    });

// A sequence whose bytes come further apart than the wait, as over a slow
// link: after an Escape taken alone, what makes a CSI or SS3 sequence is
// still one key.
struct Lento {
  const char* nome;
  std::vector<std::string> pezzi;
};

void PrintTo(const Lento& caso, std::ostream* os) { *os << caso.nome; }

// `pezzi` typed `tra_ms` apart, then `dopo` `prima_ms` after the last:
// the screen drawn again, as for a key bound to nothing, and one pop of the
// empty list, with nothing between or after it (a pop run by a digit of a
// sequence would come first).
void solo_un_pop(Terminale& t, const std::vector<std::string>& pezzi,
                 const std::string& dopo, int tra_ms = 300,
                 int prima_ms = 300) {
  for (size_t i = 0; i < pezzi.size(); ++i) {
    t.scrivi(pezzi[i]);
    usleep(static_cast<useconds_t>((i + 1 < pezzi.size() ? tra_ms : prima_ms) *
                                   1000));
  }
  t.scrivi(dopo);
  std::string tra;
  ASSERT_TRUE(t.aspetta(vuota(), &tra));
  std::string solo_schermi = tra;
  for (size_t da; (da = solo_schermi.find(S(0))) != std::string::npos;)
    solo_schermi.erase(da, S(0).size());
  EXPECT_EQ(in_chiaro(solo_schermi), "");
  usleep(200000);
  EXPECT_EQ(in_chiaro(t.tutto_il_resto()), "");
}

class SequenzaLenta : public ::testing::TestWithParam<Lento> {};

TEST_P(SequenzaLenta, NessunComando) {
  Sessione sessione("xterm");
  ASSERT_TRUE(sessione.avviata());
  solo_un_pop(sessione.terminale(), GetParam().pezzi, "3");
}

INSTANTIATE_TEST_SUITE_P(
    Tasti, SequenzaLenta,
    ::testing::Values(Lento{"CancDopoEscape", {"\x1b", "[3~"}},
                      Lento{"F1DopoEscape", {"\x1b", "OP"}},
                      Lento{"CancACapoDiUnParametro", {"\x1b[", "3~"}},
                      Lento{"F5InTrePezzi", {"\x1b", "[1", "5~"}}),
    [](const ::testing::TestParamInfo<Lento>& info) {
      return std::string(info.param.nome);
    });

// A control string cut by a byte no string holds ends there: the byte is
// a key. Alt with ] or P and a key typed after the wait are two keys; so
// are a key of the entry that begins a longer sequence and the digit that
// follows it within the wait. A string of any length is dropped to its end,
// even when its bytes come apart. Each case's pieces, 300 ms apart, run key
// 3 once, and nothing else.
struct FineDellaStringa {
  const char* nome;
  std::vector<std::string> pezzi;
  const char* tipo = "xterm";
};

void PrintTo(const FineDellaStringa& caso, std::ostream* os) {
  *os << caso.nome;
}

class StringaDiControllo : public ::testing::TestWithParam<FineDellaStringa> {};

TEST_P(StringaDiControllo, UnSoloComando) {
  Sessione sessione(GetParam().tipo, "C",
                    pulizia_del_database(GetParam().tipo));
  ASSERT_TRUE(sessione.avviata());
  solo_un_pop(sessione.terminale(), GetParam().pezzi, "");
}

std::string base64(size_t quanti) { return std::string(quanti, 'Q'); }

INSTANTIATE_TEST_SUITE_P(
    Tasti, StringaDiControllo,
    ::testing::Values(
        FineDellaStringa{"TagliataDaUnControllo",
                         {"\x1b]x\x01"
                          "3"}},
        FineDellaStringa{"AppuntiLunghi",
                         {"\x1b]52;c;" + base64(3000) +
                          "\x07"
                          "3"}},
        FineDellaStringa{"AppuntiLunghiInDuePezzi",
                         {"\x1b]52;c;" + base64(1500), base64(600) + "\x1b\\"
                                                                     "3"}},
        // A key of the entry that a digit follows within the
        // wait, and no more: that key, then key 3.
        FineDellaStringa{"ScorrimentoETreInC108", {"\x1b[3"}, "c108"},
        FineDellaStringa{"F1ETreInVt52", {"\x1bP3"}, "vt52"}),
    [](const ::testing::TestParamInfo<FineDellaStringa>& info) {
      return std::string(info.param.nome);
    });

// Replies and reports whose bytes a slow link keeps apart, 150 or 400 ms,
// or that their sender abandons, and the sequences a user's Alt+[ or Alt+O
// or a character that holds a C1 byte begins: after them, no byte is a
// command of its own, and once a second has gone by with nothing more the
// next key is a key. Each case, then 3 typed 1.2 s after its last piece,
// pops once, and nothing else.
struct Tagliata {
  const char* nome;
  std::vector<std::string> pezzi;
  int tra_ms = 150;
  const char* locale = "C";
};

void PrintTo(const Tagliata& caso, std::ostream* os) { *os << caso.nome; }

class RispostaTagliata : public ::testing::TestWithParam<Tagliata> {};

TEST_P(RispostaTagliata, SoloIlTreEUnComando) {
  Sessione sessione("xterm", GetParam().locale);
  ASSERT_TRUE(sessione.avviata());
  solo_un_pop(sessione.terminale(), GetParam().pezzi, "3", GetParam().tra_ms,
              1200);
}

std::vector<Tagliata> casi_tagliati() {
  std::vector<Tagliata> casi;
  for (const auto& [nome, pezzi] :
       std::vector<std::pair<const char*, std::vector<std::string>>>{
           {"Clic", {"\x1b[M", " n!"}},
           {"ClicDopoIlPrimo", {"\x1b[M ", "n!"}},
           {"Colore", {"\x1b]11;", "rgb:0000/0000/0000\x07"}},
           {"Decrqss", {"\x1bP1$", "r0m\x1b\\"}},
           {"Decrpm", {"\x1b[?2004;", "2$y"}},
           {"F5", {"\x1b[1", "5~"}},
           // A cursor report cut where ESC [ 2 ~, Insert, could still come.
           {"PosizioneCursore", {"\x1b[2", "4;80R"}},
           // Replies cut right after their introducer, or after the Escape.
           {"ColoreDopoLIntroduttore", {"\x1b]", "11;rgb:0000/0000/0000\x07"}},
           {"DecrqssDopoLIntroduttore", {"\x1bP", "1$r0m\x1b\\"}},
           {"ColoreDopoLEscape", {"\x1b", "]11;rgb:0000/0000/0000\x07"}}})
    for (int tra_ms : {150, 400}) casi.push_back(Tagliata{nome, pezzi, tra_ms});
  for (Tagliata caso : std::vector<Tagliata>{
           {"AppuntiAbbandonati", {"\x1b]52;c;" + std::string(1000, 'Q')}},
           {"AppuntiLunghiAbbandonati",
            {"\x1b]52;c;" + std::string(3000, 'Q')}},
           {"AltParentesiETreInsieme", {"\x1b]3"}},
           {"AltPETreInsieme", {"\x1bP3"}},
           {"Decrpm", {"\x1b[?2004;2$y"}},
           {"AltParentesiQuadra", {"\x1b["}},
           {"AltParentesiChiusa", {"\x1b]"}},
           {"AltO", {"\x1bO"}},
           {"AltParentesiEUno", {"\x1b[1"}},
           {"UCirconflessoInC", {"\xc3\x9b"}},
           {"ElleCirillicaInC", {"\xd0\x9b"}},
           {"DzeCirillicaInC", {"\xd0\x8f"}},
           {"OscA8BitInC", {"\x9d", "11;rgb:0000/0000/0000\x07"}, 150}})
    casi.push_back(caso);
  return casi;
}

// Keys typed half a second apart after a sequence cut by its wait, as a
// user who keeps typing: the first may be taken as the sequence's rest, and
// no more. Of four 1s, the second opens the number and the last two are in
// it.
class TastiDopoUnTaglio : public ::testing::TestWithParam<const char*> {};

TEST_P(TastiDopoUnTaglio, SoloIlPrimoEPreso) {
  Sessione sessione("xterm");
  ASSERT_TRUE(sessione.avviata());
  Terminale& t = sessione.terminale();
  t.scrivi(GetParam());
  for (int volta = 0; volta < 4; ++volta) {
    usleep(500000);
    t.scrivi("1");
  }
  ASSERT_TRUE(t.aspetta(T("\ninserisci un valore : "), nullptr,
                        std::chrono::seconds(5)));
  usleep(300000);
  EXPECT_EQ(in_chiaro(t.tutto_il_resto()), "11");
}

INSTANTIATE_TEST_SUITE_P(Tasti, TastiDopoUnTaglio,
                         ::testing::Values("\x1b[", "\x1b[2", "\x1b]11;",
                                           "\x1bP"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(
                               info.index == 0   ? "AltParentesiQuadra"
                               : info.index == 1 ? "ParametroDiUnTasto"
                               : info.index == 2 ? "RispostaDelColore"
                                                 : "AltP");
                         });

INSTANTIATE_TEST_SUITE_P(Tasti, RispostaTagliata,
                         ::testing::ValuesIn(casi_tagliati()),
                         [](const ::testing::TestParamInfo<Tagliata>& info) {
                           return std::string(info.param.nome) +
                                  (info.param.pezzi.size() > 1
                                       ? std::to_string(info.param.tra_ms)
                                       : "");
                         });

}  // namespace

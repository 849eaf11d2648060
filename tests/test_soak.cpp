// Thousands of random scripts through pipes. Every run must end by itself,
// with status 0 and nothing on standard error, and every screen must agree
// with the one before it and with what the commands said in between.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>

#include "processo.h"
#include "schermo.h"

namespace {

using Valori = std::vector<long long>;

// The distribution includes both its ends, hence the size less one; the list must not be empty.
std::string scegli(std::mt19937& caso, const std::vector<std::string>& tra) {
  return tra[std::uniform_int_distribution<size_t>(0, tra.size() - 1)(caso)];
}

int da_a(std::mt19937& caso, int minimo, int massimo) {
  return std::uniform_int_distribution<int>(minimo, massimo)(caso);
}

// Numbers of every kind. Only the value of key 1 may be huge and valid: a
// capacity or a quantity that large would make a run of billions of nodes.
std::string numero(std::mt19937& caso, char tasto) {
  // Each special kind comes up once in ten draws, a plain small number in the other five.
  switch (da_a(caso, 0, 9)) {
    case 0:
      return scegli(caso, {"abc", "-", "+", "--3", "1x", ".5", "0x10", "\xE0"});
    case 1:
      // One past each end of a 32-bit int, and one too large even for 64 bits.
      return scegli(caso,
                    {"2147483648", "-2147483649", "99999999999999999999"});
    case 2:
      return tasto == '1' ? scegli(caso, {"2147483647", "-2147483648", "0"})
                          : scegli(caso, {"-2147483648", "0", "-1"});
    case 3:
      // Two numbers on one line, so that something is still unread once the first is taken.
      return std::to_string(da_a(caso, 0, 9)) + " " +
             std::to_string(da_a(caso, 0, 9));
    case 4:
      return tasto == 'm' ? "200" : " \n " + std::to_string(da_a(caso, 1, 5));
    default:
      return std::to_string(da_a(caso, -3, 12));
  }
}

std::string copione(std::mt19937& caso) {
  std::string testo;
  // One script in four first offers a capacity that is zero, negative or no number; the usable one
  // follows.
  if (da_a(caso, 0, 3) == 0) testo += scegli(caso, {"0 ", "-3\n", "abc\n"});
  // Nine times in ten the capacity is 15 or less, so that pushes can reach it within a script;
  // otherwise it is 200.
  testo += std::to_string(da_a(caso, 0, 9) ? da_a(caso, 1, 15) : 200) + "\n";
  const std::vector<std::string> liberi = {
      "\n", " ", "x", "N", "M", "0", "s", "\t", "\xE0", "\xFF", "\x1b[A"};
  // Repeated letters are weights: key 1 is drawn 5 times in 14, key 4 once.
  const std::string comandi = "11111222334mmm";
  for (int passi = da_a(caso, 3, 60); passi > 0; --passi) {
    if (da_a(caso, 0, 99) == 0) testo += 'n';
    if (da_a(caso, 0, 4) == 0) {
      testo += scegli(caso, liberi);
      continue;
    }
    const char tasto = comandi[da_a(caso, 0, comandi.size() - 1)];
    testo += tasto;
    if (tasto != '3') {
      testo += " " + numero(caso, tasto);
      // With the empty ending the number runs into what is added next: key 1 with 5, then the 2
      // below, becomes "1 52".
      testo += scegli(caso, {"\n", "\n", "\n", " ", ""});
    }
    testo += scegli(caso, {"\n", "x", "n", " ", "2", "\x1b"});
  }
  testo += 'n';
  // Half the scripts are cut anywhere, from nothing at all to their full length, so the input may
  // end inside a number or at a pause.
  if (da_a(caso, 0, 1)) testo.resize(da_a(caso, 0, testo.size()));
  return testo;
}

// The stack as the commands' own lines say it changed between two screens.
std::string atteso_dopo(const std::string& tra, const SchermoLetto& prima,
                        const SchermoLetto& dopo) {
  // Replays the commands on the values of the screen before; the front of the vector is the top of
  // the stack.
  Valori attesi = prima.valori;
  std::istringstream righe(tra);
  bool modificata = false;
  const std::string spinto = "push valore inserito : ";
  const std::string tolto = "elemento eliminato : ";
  const std::string casuali = "  valori inseriti";
  for (std::string riga; std::getline(righe, riga);) {
    // A command's line may follow its prompt on the same console line.
    size_t dove;
    if ((dove = riga.find(spinto)) != std::string::npos) {
      attesi.insert(attesi.begin(),
                    std::atoll(riga.c_str() + dove + spinto.size()));
    } else if ((dove = riga.find(tolto)) != std::string::npos) {
      // Compared as text up to the end of the line, so anything printed after the value is an
      // error too.
      const std::string valore = riga.substr(dove + tolto.size());
      if (attesi.empty()) return "pop of an empty list";
      if (std::to_string(attesi.front()) != valore)
        return "popped " + valore + ", top was " +
               std::to_string(attesi.front());
      attesi.erase(attesi.begin());
    } else if ((dove = riga.find(casuali)) != std::string::npos) {
      // Steps back from the two spaces that begin the match to the one before the number: in " 12
      // valori inseriti" it finds the first space, and atoll reads 12.
      const long long quanti =
          std::atoll(riga.c_str() + riga.rfind(' ', dove - 1));
      if (quanti <= 0) continue;
      // Must come before the loop, which reads that many values from the screen after.
      if (dopo.valori.size() < static_cast<size_t>(quanti))
        return "fewer values than pushed";
      // The text gives just the quantity, so the values come from the next screen, are checked to
      // lie from 1 to 100, and go in at the front in that screen's order. With 5 before and 40, 7,
      // 5 after a push of two, the replay gives 40, 7, 5; the final comparison still proves the
      // old values untouched.
      for (long long i = 0; i < quanti; ++i) {
        if (dopo.valori[i] < 1 || dopo.valori[i] > 100)
          return "random value " + std::to_string(dopo.valori[i]);
        attesi.insert(attesi.begin() + i, dopo.valori[i]);
      }
    } else if (riga.find("dimensione modificata!") != std::string::npos) {
      modificata = true;
    } else if (riga.find("memoria") != std::string::npos) {
      return "out of memory";
    }
  }
  if (attesi != dopo.valori) return "values differ from the pushes and pops";
  if (!modificata && dopo.max != prima.max) return "capacity changed";
  // Text without a line end is let through, as when the screen is merely drawn again. The size
  // test keeps the subtraction from wrapping.
  if (std::count(tra.begin(), tra.end(), '\n') > 0 &&
      tra.size() >= pausa.size() &&
      tra.compare(tra.size() - pausa.size(), pausa.size(), pausa) != 0)
    return "a command that did not end with the pause";
  // Both searches give the same position when the text occurs once, and npos when it does not
  // occur.
  if (tra.find(attesa) != tra.rfind(attesa)) return "two pauses in one command";
  return "";
}

// Empty when the whole session is consistent, else what is wrong.
std::string controlla(const Esito& esito) {
  // How the process ended is judged first, since output cut by a timeout or a signal would fail
  // the later checks for a misleading reason.
  if (esito.scaduto) return "did not end in time";
  if (!esito.terminato)
    return "killed by signal " + std::to_string(esito.segnale);
  if (esito.stato != 0)
    return "status " + std::to_string(esito.stato) + " after " +
           std::to_string(esito.uscita.size()) +
           " bytes, standard error: " + esito.errori;
  if (!esito.errori.empty()) return "standard error: " + esito.errori;
  const std::string& uscita = esito.uscita;
  if (uscita.compare(0, domanda_capacita.size(), domanda_capacita) != 0)
    return "no capacity prompt";
  const std::vector<SchermoLetto> schermi = leggi_schermi(uscita);
  // No screen is right only if the input ended before a capacity was accepted, leaving the prompt
  // alone.
  if (schermi.empty())
    return uscita == domanda_capacita ? "" : "text before the first screen";
  if (schermi[0].inizio != domanda_capacita.size())
    return "text before the first screen";
  if (schermi[0].max <= 0 || schermi[0].contatore != 0) return "first screen";
  for (size_t i = 0; i < schermi.size(); ++i) {
    const SchermoLetto& s = schermi[i];
    const std::string dove = "screen " + std::to_string(i) + ": ";
    if (!s.ben_formato) return dove + "badly formed";
    if (s.dimensione_nodo != dimensione_nodo()) return dove + "node size";
    if (s.dimensione_lista != s.contatore * s.dimensione_nodo)
      return dove + "list size";
    if (s.contatore != static_cast<long long>(s.valori.size()))
      return dove + "count against values";
    if (s.contatore > s.max) return dove + "count above capacity";
    // The first screen has none before it to be compared with.
    if (i == 0) continue;
    const std::string tra =
        uscita.substr(schermi[i - 1].fine, s.inizio - schermi[i - 1].fine);
    const std::string errore = atteso_dopo(tra, schermi[i - 1], s);
    if (!errore.empty()) return dove + errore;
  }
  // The input may end in the middle of a command, so other text may follow the last screen, but a
  // completed pause must bring another one.
  const std::string coda = uscita.substr(schermi.back().fine);
  if (coda.find(pausa) != std::string::npos) return "no screen after a pause";
  return "";
}

// An unset or empty variable gives the default; text that is no number gives 0, as strtoul does.
unsigned long da_ambiente(const char* nome, unsigned long altrimenti) {
  const char* valore = std::getenv(nome);
  return valore && *valore ? std::strtoul(valore, nullptr, 10) : altrimenti;
}

constexpr int parti = 4;

class Soak : public ::testing::TestWithParam<int> {};

// VELMIRTO_SEME repeats a run; VELMIRTO_SESSIONI sets how many in all.
TEST_P(Soak, OgniSessioneFinisceEOgniSchermoTorna) {
  // Adding the part's index gives the parts different seeds from one VELMIRTO_SEME. The line
  // printed below takes it off again: seed 103 in part 3 is shown as 100, the value to set to
  // repeat it.
  const unsigned long seme =
      da_ambiente("VELMIRTO_SEME", std::random_device{}()) + GetParam();
  // Whole division: 2000 makes 500 sessions a part, 10 makes 2, and fewer than 4 makes none.
  const unsigned long sessioni = da_ambiente("VELMIRTO_SESSIONI", 2000) / parti;
  std::printf("seed %lu (VELMIRTO_SEME=%lu), %lu sessions\n", seme,
              seme - GetParam(), sessioni);
  // One generator serves the whole part, so a session's script depends on the draws before it: to
  // repeat session 40, run from session 0 with the same seed.
  std::mt19937 caso(static_cast<std::mt19937::result_type>(seme));
  size_t schermi = 0;
  for (unsigned long i = 0; i < sessioni; ++i) {
    const std::string testo = copione(caso);
    Opzioni opzioni;
    opzioni.limite = std::chrono::seconds(30);
    const Esito esito = esegui(testo, opzioni);
    const std::string errore = controlla(esito);
    // Stops the part at its first bad session and prints the script with its control bytes
    // escaped.
    ASSERT_EQ(errore, "") << "session " << i << ", seed " << seme
                          << ", script:\n"
                          << ::testing::PrintToString(testo);
    schermi += leggi_schermi(esito.uscita).size();
  }
  std::printf("%lu sessions, %zu screens checked\n", sessioni, schermi);
}

INSTANTIATE_TEST_SUITE_P(Parti, Soak, ::testing::Range(0, parti));

}  // namespace

// The Windows build at a console: run under wine in a pseudo-terminal, where
// wine gives it one. Wine draws the console's cells on the terminal with
// sequences of its own, so only the visible text is compared. Run by the
// Windows leg of CI, with VELMIRTO_PROGRAMMA naming wine and the program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "processo.h"
#include "schermo.h"
#include "terminale.h"

namespace {

// Drops a trailing run of blanks from the line that ends at `testo`'s end.
void togli_blank_finali(std::string& testo) {
  while (!testo.empty() && testo.back() == ' ') testo.pop_back();
}

// Text as a console holds it: tabs expanded to stops of eight, no blanks at
// the end of a line.
std::string come_in_console(const std::string& testo) {
  std::string risultato;
  size_t colonna = 0;
  for (char c : testo) {
    if (c == '\t') {
      do risultato += ' ';
      while (++colonna % 8 != 0);
    } else if (c == '\n') {
      togli_blank_finali(risultato);
      risultato += c;
      colonna = 0;
    } else {
      risultato += c;
      ++colonna;
    }
  }
  togli_blank_finali(risultato);
  return risultato;
}

// What wine writes on the terminal, without its escape sequences and
// carriage returns, and without blanks at the end of a line.
std::string visibile(const std::string& grezzo) {
  std::string testo;
  for (size_t i = 0; i < grezzo.size(); ++i) {
    const char c = grezzo[i];
    if (c == '\x1b') {
      if (i + 1 < grezzo.size() && grezzo[i + 1] == '[') {
        i += 2;
        while (i < grezzo.size() && (grezzo[i] < 0x40 || grezzo[i] > 0x7e)) ++i;
      } else {
        ++i;
      }
    } else if (c == '\n') {
      togli_blank_finali(testo);
      testo += c;
    } else if (c != '\r') {
      testo += c;
    }
  }
  return testo;
}

bool solo_spazi(const std::string& testo) {
  return testo.find_first_not_of(" \n") == std::string::npos;
}

class ConsoleWindows : public ::testing::Test {
 protected:
  // Waits until `testo`, as a console shows it, is on the screen after what
  // was already waited for; what stood between goes to `prima`.
  bool aspetta(const std::string& testo, std::string* prima = nullptr) {
    const std::string cercato = come_in_console(testo);
    const auto scadenza = std::chrono::steady_clock::now() +
                          con_lentezza(std::chrono::seconds(30));
    while (std::chrono::steady_clock::now() < scadenza) {
      grezzo_ += t_.tutto_il_resto();
      const std::string schermo = visibile(grezzo_);
      const size_t dove = schermo.find(cercato, visto_);
      if (dove != std::string::npos) {
        if (prima) *prima = schermo.substr(visto_, dove - visto_);
        visto_ = dove + cercato.size();
        return true;
      }
    }
    return false;
  }

  // Answers the capacity prompt with `riga`, once wine's console reads the
  // terminal: until then the terminal itself would echo the line and turn
  // its Enter into a line feed.
  void rispondi(const std::string& riga) {
    ASSERT_TRUE(aspetta(domanda_capacita));
    ASSERT_TRUE(t_.in_lettura_tasto());
    t_.scrivi(riga + "\r");
  }

  void esce_con_zero() {
    const int stato = t_.prossimo_stato(std::chrono::seconds(30));
    ASSERT_TRUE(WIFEXITED(stato)) << stato;
    EXPECT_EQ(WEXITSTATUS(stato), 0);
    EXPECT_EQ(t_.errori(), "");
  }

  Terminale t_;
  std::string grezzo_;
  size_t visto_ = 0;
};

TEST_F(ConsoleWindows, PrimoSchermoTastoSenzaInvioNonRipetutoEdEsceConN) {
  rispondi("3");
  ASSERT_TRUE(aspetta(schermo(0, 3, {}))) << ::testing::PrintToString(grezzo_);
  std::string tra;
  t_.scrivi("3");
  ASSERT_TRUE(aspetta("la lista e' vuota\n\n" + attesa, &tra))
      << "key 3 did not act without Enter";
  EXPECT_TRUE(solo_spazi(tra)) << "the key was echoed: " << tra;
  t_.scrivi("x");
  ASSERT_TRUE(aspetta(schermo(0, 3, {}), &tra));
  EXPECT_TRUE(solo_spazi(tra)) << "the key was echoed: " << tra;
  t_.scrivi("n");
  esce_con_zero();
}

// Delete comes from _getch as 0xE0 and 'S', Alt+F6 as 0 and 'm', Alt+F7 as
// 0 and 'n': none of these codes runs a command, so the 5 is still there
// for the key 3 typed after them. (Wine hands Alt with a letter over as the
// letter, so Alt+M, 0 and '2' on Windows, cannot be tried here.)
TEST_F(ConsoleWindows, TastiSpecialiNonSonoComandi) {
  rispondi("3");
  ASSERT_TRUE(aspetta(schermo(0, 3, {})));
  t_.scrivi("1");
  ASSERT_TRUE(aspetta("inserisci un valore : "));
  t_.scrivi("5\r");
  ASSERT_TRUE(aspetta(attesa));
  t_.scrivi("x");
  ASSERT_TRUE(aspetta(schermo(1, 3, {5})));
  for (const char* tasto : {"\x1b[3~", "\x1b[17;3~", "\x1b[18;3~"}) {
    t_.scrivi(tasto);
    usleep(300000);
  }
  t_.scrivi("3");
  std::string tra;
  ASSERT_TRUE(aspetta("elemento eliminato : 5\n" + attesa, &tra))
      << visibile(grezzo_).substr(visto_);
  for (const char* traccia :
       {"eliminato", "inserisci un", "quantit", "nuova dimensione"})
    EXPECT_EQ(tra.find(traccia), std::string::npos) << traccia << " in " << tra;
  t_.scrivi("x");
  ASSERT_TRUE(aspetta(schermo(0, 3, {})));
  t_.scrivi("n");
  esce_con_zero();
}

}  // namespace

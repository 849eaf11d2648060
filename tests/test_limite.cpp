// The bound on the heap, from sample /proc and control group files: each
// folder under limiti/ stands for the root of a system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "limite_memoria.h"

namespace {

constexpr unsigned long long MiB = 1ULL << 20;
constexpr unsigned long long GiB = 1ULL << 30;

struct Sistema {
  const char* cartella;
  unsigned long long libera;
};

void PrintTo(const Sistema& caso, std::ostream* os) { *os << caso.cartella; }

class MemoriaLibera : public ::testing::TestWithParam<Sistema> {};

TEST_P(MemoriaLibera, LaMinoreTraMemAvailableEIGruppi) {
  const std::string radice =
      std::string(VELMIRTO_CAMPIONI) + "/" + GetParam().cartella;
  EXPECT_EQ(memoria_libera(radice.c_str()), GetParam().libera);
}

INSTANTIATE_TEST_SUITE_P(
    Campioni, MemoriaLibera,
    ::testing::Values(
        // Hybrid: v1's memory controller beside an empty v2 hierarchy.
        Sistema{"v1_senza_limite", 8000000ULL * 1024},
        Sistema{"v1_limite_sotto", 512 * MiB - 100 * MiB},
        Sistema{"v1_cache_inattiva", 512 * MiB - 50 * MiB},
        Sistema{"v1_limite_nel_genitore", 1 * GiB - 900 * MiB},
        Sistema{"v1_oltre_il_limite", 0},
        Sistema{"v2_senza_limite", 8000000ULL * 1024},
        Sistema{"v2_limite_sotto", 1 * GiB - 256 * MiB},
        // The inactive part of the files' cache is given back first.
        Sistema{"v2_cache_inattiva", 1 * GiB - (256 * MiB - 200000000)},
        Sistema{"v2_limite_sopra", 1000000ULL * 1024},
        Sistema{"v2_limite_nel_genitore", 2 * GiB - 2000000000ULL},
        // The mount shows the container's own group as its top.
        Sistema{"v2_contenitore", 2 * GiB - 512 * MiB},
        Sistema{"solo_meminfo", 3000000ULL * 1024},
        Sistema{"nessun_file", senza_limite}),
    [](const ::testing::TestParamInfo<Sistema>& info) {
      return std::string(info.param.cartella);
    });

struct Uso {
  const char* nome;
  unsigned long long libera, margine, dati, limite_dati, spazio, limite_spazio;
  unsigned long long tetto;
};

void PrintTo(const Uso& caso, std::ostream* os) { *os << caso.nome; }

class TettoDeiDati : public ::testing::TestWithParam<Uso> {};

TEST_P(TettoDeiDati, DatiInUsoPiuLaStanza) {
  const Uso& u = GetParam();
  EXPECT_EQ(tetto_dei_dati(u.libera, u.margine, u.dati, u.limite_dati, u.spazio,
                           u.limite_spazio),
            u.tetto);
}

constexpr unsigned long long X = senza_limite;
constexpr unsigned long long M = 64 * MiB;  // the least margin

// A room less the page tables its pages need, one 513th of it.
constexpr unsigned long long T(unsigned long long stanza) {
  return stanza - stanza / 513;
}

INSTANTIATE_TEST_SUITE_P(
    Casi, TettoDeiDati,
    ::testing::Values(Uso{"NienteDiNoto", X, M, 1 * MiB, X, 10 * MiB, X, X},
                      Uso{"UnOttavoDiMargine", 8 * GiB, 1 * GiB, 1 * MiB, X,
                          10 * MiB, X, 1 * MiB + T(7 * GiB)},
                      // The margin of the start holds when less is free now.
                      Uso{"IlMargineDellAvvio", 2 * GiB, 1 * GiB, 1 * MiB, X,
                          10 * MiB, X, 1 * MiB + T(1 * GiB)},
                      Uso{"MargineMinimo", 100 * MiB, M, 1 * MiB, X, 10 * MiB,
                          X, 1 * MiB + T(36 * MiB)},
                      Uso{"MenoDelMargine", 50 * MiB, M, 1 * MiB, X, 10 * MiB,
                          X, 1 * MiB},
                      Uso{"LimiteDatiDellUtente", 8 * GiB, 1 * GiB, 1 * MiB,
                          200 * MiB, 10 * MiB, X, 200 * MiB},
                      Uso{"GiaOltreIlLimiteDati", 8 * GiB, 1 * GiB, 300 * MiB,
                          200 * MiB, 310 * MiB, X, 300 * MiB},
                      Uso{"LimiteDelloSpazio", 8 * GiB, 1 * GiB, 1 * MiB, X,
                          10 * MiB, 64 * MiB, 1 * MiB + 54 * MiB},
                      Uso{"SoloLimitiDellUtente", X, M, 1 * MiB, 200 * MiB,
                          10 * MiB, X, 200 * MiB}),
    [](const ::testing::TestParamInfo<Uso>& info) {
      return std::string(info.param.nome);
    });

TEST(Margine, UnOttavoDellaMemoriaDellAvvioAlmeno64MiB) {
  EXPECT_EQ(margine_per(8 * GiB), 1 * GiB);
  EXPECT_EQ(margine_per(500 * MiB), M);
  EXPECT_EQ(margine_per(0), M);
  EXPECT_EQ(margine_per(X), M);
}

// A system whose memory the pushes of a test take: a copy of a sample, in
// which each push adds what it took to the usage of every group (all of them
// stand above the process) and takes it from MemAvailable.
class SistemaCheSiRiempie : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    radice = std::filesystem::temp_directory_path() /
             ("velmirto-limiti-" + std::to_string(getpid()));
    std::filesystem::remove_all(radice);
    std::filesystem::copy(std::string(VELMIRTO_CAMPIONI) + "/" + GetParam(),
                          radice, std::filesystem::copy_options::recursive);
  }
  void TearDown() override { std::filesystem::remove_all(radice); }

  void prendi(unsigned long long byte) {
    for (const auto& voce :
         std::filesystem::recursive_directory_iterator(radice)) {
      const std::string nome = voce.path().filename().string();
      if (nome == "memory.current" || nome == "memory.usage_in_bytes")
        riscrivi(voce.path(), [&](const std::string& riga) {
          return std::to_string(std::stoull(riga) + byte);
        });
    }
    riscrivi(radice / "proc/meminfo", [&](const std::string& riga) {
      if (riga.rfind("MemAvailable:", 0) != 0) return riga;
      const unsigned long long kb = std::stoull(riga.substr(13));
      return "MemAvailable: " + std::to_string(kb - byte / 1024) + " kB";
    });
  }

  template <typename Cambia>
  static void riscrivi(const std::filesystem::path& file, Cambia cambia) {
    std::ifstream dentro(file);
    std::string testo;
    for (std::string riga; std::getline(dentro, riga);)
      testo += cambia(riga) + "\n";
    dentro.close();
    std::ofstream(file) << testo;
  }

  std::filesystem::path radice;
};

// Each push takes all the bound allows; what is left after it is never less
// than the margin of the start, however many follow.
TEST_P(SistemaCheSiRiempie, TreInserimentiLascianoIlMargine) {
  const unsigned long long margine =
      margine_per(memoria_libera(radice.c_str()));
  unsigned long long dati = 8 * MiB;
  for (int inserimento = 1; inserimento <= 3; ++inserimento) {
    const unsigned long long tetto = tetto_dei_dati(
        memoria_libera(radice.c_str()), margine, dati, X, dati, X);
    ASSERT_NE(tetto, X);
    prendi(tetto - dati);
    dati = tetto;
    EXPECT_GE(memoria_libera(radice.c_str()), margine)
        << "after push " << inserimento;
  }
}

INSTANTIATE_TEST_SUITE_P(Campioni, SistemaCheSiRiempie,
                         // 768 MiB free in a group of 1 GiB, the same with
                         // inactive cache, a v1 group under its parent's
                         // limit, and MemAvailable alone.
                         ::testing::Values("v2_limite_sotto",
                                           "v2_cache_inattiva",
                                           "v1_limite_nel_genitore",
                                           "solo_meminfo"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace

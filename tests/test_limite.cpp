// The bound on the heap, from sample /proc and control group files: each
// folder under limiti/ stands for the root of a system.
#include <gtest/gtest.h>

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
  unsigned long long libera, dati, limite_dati, spazio, limite_spazio;
  unsigned long long tetto;
};

void PrintTo(const Uso& caso, std::ostream* os) { *os << caso.nome; }

class TettoDeiDati : public ::testing::TestWithParam<Uso> {};

TEST_P(TettoDeiDati, DatiInUsoPiuLaStanza) {
  const Uso& u = GetParam();
  EXPECT_EQ(tetto_dei_dati(u.libera, u.dati, u.limite_dati, u.spazio,
                           u.limite_spazio),
            u.tetto);
}

constexpr unsigned long long X = senza_limite;

INSTANTIATE_TEST_SUITE_P(
    Casi, TettoDeiDati,
    ::testing::Values(Uso{"NienteDiNoto", X, 1 * MiB, X, 10 * MiB, X, X},
                      Uso{"UnOttavoDiMargine", 8 * GiB, 1 * MiB, X, 10 * MiB, X,
                          1 * MiB + 7 * GiB},
                      Uso{"MargineMinimo", 100 * MiB, 1 * MiB, X, 10 * MiB, X,
                          1 * MiB + 36 * MiB},
                      Uso{"MenoDelMargine", 50 * MiB, 1 * MiB, X, 10 * MiB, X,
                          1 * MiB},
                      Uso{"LimiteDatiDellUtente", 8 * GiB, 1 * MiB, 200 * MiB,
                          10 * MiB, X, 200 * MiB},
                      Uso{"GiaOltreIlLimiteDati", 8 * GiB, 300 * MiB, 200 * MiB,
                          310 * MiB, X, 300 * MiB},
                      Uso{"LimiteDelloSpazio", 8 * GiB, 1 * MiB, X, 10 * MiB,
                          64 * MiB, 1 * MiB + 54 * MiB},
                      Uso{"SoloLimitiDellUtente", X, 1 * MiB, 200 * MiB,
                          10 * MiB, X, 200 * MiB}),
    [](const ::testing::TestParamInfo<Uso>& info) {
      return std::string(info.param.nome);
    });

}  // namespace

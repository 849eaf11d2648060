// The stack's operations beside their floors, measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "nodo.h"

namespace {

// Times push, pop and visualizza, and for push and visualizza also a bare loop doing the same
// work, the floor. Each result passes through the Mediane reporter, which keeps one time per
// function name; main then divides an operation's time by its floor's and prints the ratio beside
// its goal. The names in rapporti must therefore match the registered functions exactly. Building
// and freeing lists stays outside the timed regions.
constexpr int nodi = 1000000;

// Accepts and drops every byte, the way a fast terminal would.
class Scarico : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return c; }
  // Claiming all n bytes keeps std::cout from going bad, which would turn later output into no
  // work and falsify the timing.
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class CoutScaricato {
 public:
  CoutScaricato() : precedente_(std::cout.rdbuf(&scarico_)) {}
  // The report is printed to std::cout once the benchmark function returns, so the old buffer must
  // be back by then.
  ~CoutScaricato() { std::cout.rdbuf(precedente_); }

 private:
  // Must stay declared before precedente_, whose initialiser already hands this buffer to
  // std::cout.
  Scarico scarico_;
  std::streambuf* precedente_;
};

void libera(nodo* testa) {
  while (testa) {
    nodo* sotto = testa->prossimo;
    delete testa;
    testa = sotto;
  }
}

// Cycles through 1 to 100 (0 gives 1, 99 gives 100, 100 gives 1), so each run formats the same
// digits.
int valore(int i) { return i % 100 + 1; }

void BM_push(benchmark::State& stato) {
  for (auto _ : stato) {
    nodo* testa = nullptr;
    int contatore = 0;
    for (int i = 0; i < nodi; ++i) push(testa, contatore, valore(i));
    benchmark::DoNotOptimize(testa);
    stato.PauseTiming();
    libera(testa);
    stato.ResumeTiming();
  }
  stato.SetItemsProcessed(stato.iterations() * nodi);
}

// The floor of push: one bare allocation per node, kept in a chain.
void BM_push_pavimento_new(benchmark::State& stato) {
  for (auto _ : stato) {
    nodo* testa = nullptr;
    for (int i = 0; i < nodi; ++i) {
      nodo* nuovo = new nodo;
      // Keeps the compiler from dropping the allocation being measured.
      benchmark::DoNotOptimize(nuovo);
      nuovo->prossimo = testa;
      testa = nuovo;
    }
    stato.PauseTiming();
    libera(testa);
    stato.ResumeTiming();
  }
  stato.SetItemsProcessed(stato.iterations() * nodi);
}

// Resets contatore; the caller owns the nodes returned.
nodo* lista(int quanti, int& contatore) {
  nodo* testa = nullptr;
  contatore = 0;
  for (int i = 0; i < quanti; ++i) push(testa, contatore, valore(i));
  return testa;
}

// What key 4 costs per node: one line and one flush each, by design.
void BM_pop(benchmark::State& stato) {
  const int quanti = 100000;
  CoutScaricato scaricato;
  for (auto _ : stato) {
    // The timed loop empties the list, so each iteration needs a new one, built off the clock.
    stato.PauseTiming();
    int contatore = 0;
    nodo* testa = lista(quanti, contatore);
    stato.ResumeTiming();
    while (testa) pop(testa, contatore);
  }
  stato.SetItemsProcessed(stato.iterations() * quanti);
}

void BM_visualizza(benchmark::State& stato) {
  int contatore = 0;
  nodo* testa = lista(nodi, contatore);
  CoutScaricato scaricato;
  for (auto _ : stato) visualizza(testa, contatore);
  stato.SetItemsProcessed(stato.iterations() * nodi);
  libera(testa);
}

// The floor of visualizza: the same values and separators formatted with
// std::to_chars into one buffer.
void BM_visualizza_pavimento_to_chars(benchmark::State& stato) {
  int contatore = 0;
  nodo* testa = lista(nodi, contatore);
  // 16 bytes a node is ample: "100 | " takes 6, and even the longest 32-bit int takes 11 plus 3.
  std::vector<char> buffer(static_cast<size_t>(nodi) * 16);
  for (auto _ : stato) {
    char* fine = buffer.data();
    for (const nodo* n = testa; n; n = n->prossimo) {
      fine = std::to_chars(fine, fine + 16, n->valore).ptr;
      *fine++ = ' ';
      *fine++ = '|';
      *fine++ = ' ';
    }
    benchmark::DoNotOptimize(fine);
    // Makes the buffer's contents count as read, so the stores are not optimised away.
    benchmark::ClobberMemory();
  }
  stato.SetItemsProcessed(stato.iterations() * nodi);
  libera(testa);
}

}  // namespace

BENCHMARK(BM_push)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_push_pavimento_new)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_visualizza)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_visualizza_pavimento_to_chars)->Unit(benchmark::kMillisecond);

namespace {

// The console report as usual, keeping each benchmark's median real time
// (its last run when there are no repetitions) for the ratios.
class Mediane : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  // Plain runs overwrite each other until a median arrives, which then stays: runs of 5, 6 and 9
  // leave 9, then the median sets 6. Other aggregates are skipped, or a deviation could pass for a
  // time.
  void ReportRuns(const std::vector<Run>& corse) override {
    for (const Run& corsa : corse) {
      const std::string& nome = corsa.run_name.function_name;
      if (corsa.run_type == Run::RT_Aggregate) {
        if (corsa.aggregate_name != "median") continue;
        con_mediana_.insert(nome);
      } else if (con_mediana_.count(nome)) {
        continue;
      }
      tempi_[nome] = corsa.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(corse);
  }

  // Zero when the benchmark did not run (a filter left it out).
  double tempo(const std::string& nome) const {
    const auto trovato = tempi_.find(nome);
    return trovato == tempi_.end() ? 0 : trovato->second;
  }

 private:
  std::map<std::string, double> tempi_;
  std::set<std::string> con_mediana_;
};

struct Rapporto {
  const char* nome;
  const char* misura;
  const char* pavimento;
  // Only printed: a missed goal does not change the exit status.
  double obiettivo;
};

constexpr Rapporto rapporti[] = {
    {"push / new nodo", "BM_push", "BM_push_pavimento_new", 1.2},
    {"visualizza / to_chars", "BM_visualizza",
     "BM_visualizza_pavimento_to_chars", 1.3},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Mediane mediane(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                        : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&mediane);
  benchmark::Shutdown();
  for (const Rapporto& r : rapporti) {
    const double misura = mediane.tempo(r.misura);
    const double pavimento = mediane.tempo(r.pavimento);
    // A ratio needs both times; 24 over 20 prints 1.20.
    if (misura > 0 && pavimento > 0)
      std::printf("%s: %.2f (obiettivo <= %.1f)\n", r.nome, misura / pavimento,
                  r.obiettivo);
  }
  return 0;
}

// The stack's operations beside their floors, measured in the same run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <streambuf>
#include <vector>

#include "nodo.h"

namespace {

constexpr int nodi = 1000000;

// Accepts and drops every byte, the way a fast terminal would.
class Scarico : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class CoutScaricato {
 public:
  CoutScaricato() : precedente_(std::cout.rdbuf(&scarico_)) {}
  ~CoutScaricato() { std::cout.rdbuf(precedente_); }

 private:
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

BENCHMARK_MAIN();

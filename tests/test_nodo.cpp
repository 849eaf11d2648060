/*
 * Runs push, pop and visualizza in process on a bare chain of nodes, and checks both the links
 * left in memory and the exact text printed. The fixture owns the head and the count, which the
 * functions under test change in place, and catches std::cout in a string. Reading that text also
 * empties it, so each comparison covers just what was written since the last one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>
#include <vector>

#include "nodo.h"

namespace {

class Pila : public ::testing::Test {
 protected:
  // std::cout belongs to the whole test process: its own buffer is kept here and put back in
  // TearDown, before scritto_ is destroyed with the fixture.
  void SetUp() override { precedente_ = std::cout.rdbuf(scritto_.rdbuf()); }

  void TearDown() override {
    std::cout.rdbuf(precedente_);
    while (testa_) {
      // The link is read before the node that holds it is freed.
      nodo* sotto = testa_->prossimo;
      delete testa_;
      testa_ = sotto;
    }
  }

  // Pushes from left to right, so the last value given ends at the head.
  void spingi(std::initializer_list<int> valori) {
    for (int valore : valori) push(testa_, contatore_, valore);
  }

  std::string scritto() {
    std::string testo = scritto_.str();
    scritto_.str("");
    return testo;
  }

  // The chain from the head, checked against the count.
  std::vector<int> catena() {
    std::vector<int> valori;
    for (nodo* n = testa_; n; n = n->prossimo) valori.push_back(n->valore);
    EXPECT_EQ(static_cast<int>(valori.size()), contatore_);
    return valori;
  }

  nodo* testa_ = nullptr;
  int contatore_ = 0;

 private:
  std::ostringstream scritto_;
  std::streambuf* precedente_ = nullptr;
};

TEST_F(Pila, VuotaMostraSoloIntestazione) {
  visualizza(testa_, contatore_);
  EXPECT_EQ(scritto(), "\nelementi inseriti : | ");
  EXPECT_EQ(testa_, nullptr);
}

TEST_F(Pila, PushMetteInCimaSenzaScrivere) {
  spingi({5, 7, 9});
  EXPECT_EQ(contatore_, 3);
  EXPECT_EQ(catena(), (std::vector<int>{9, 7, 5}));
  EXPECT_EQ(scritto(), "");
  visualizza(testa_, contatore_);
  EXPECT_EQ(scritto(), "\nelementi inseriti : | 9 | 7 | 5 | ");
}

TEST_F(Pila, PopTogliePrimaLUltimoEScriveUnaRiga) {
  spingi({5, 7, 9});
  // Kept to show that pop moves the head to the node already below it, not to a new one.
  nodo* sotto_alla_cima = testa_->prossimo;
  pop(testa_, contatore_);
  EXPECT_EQ(scritto(), "elemento eliminato : 9\n");
  EXPECT_EQ(testa_, sotto_alla_cima);
  EXPECT_EQ(catena(), (std::vector<int>{7, 5}));
  pop(testa_, contatore_);
  pop(testa_, contatore_);
  EXPECT_EQ(scritto(), "elemento eliminato : 7\nelemento eliminato : 5\n");
  EXPECT_EQ(testa_, nullptr);
  EXPECT_EQ(contatore_, 0);
}

TEST_F(Pila, SvuotataSiRiempieDaCapo) {
  spingi({1});
  pop(testa_, contatore_);
  spingi({2});
  EXPECT_EQ(testa_->prossimo, nullptr);
  EXPECT_EQ(catena(), (std::vector<int>{2}));
}

TEST_F(Pila, ValoriEstremiNegativiEDoppiRestanoTali) {
  spingi({INT_MIN, 0, -42, INT_MAX, 3, 3});
  visualizza(testa_, contatore_);
  EXPECT_EQ(scritto(),
            "\nelementi inseriti : | 3 | 3 | 2147483647 | -42 | 0 | "
            "-2147483648 | ");
  pop(testa_, contatore_);
  pop(testa_, contatore_);
  pop(testa_, contatore_);
  pop(testa_, contatore_);
  EXPECT_EQ(scritto(),
            "elemento eliminato : 3\nelemento eliminato : 3\n"
            "elemento eliminato : 2147483647\nelemento eliminato : -42\n");
}

TEST_F(Pila, VisualizzaLeggeSoloQuantiNeDiceIlConteggio) {
  spingi({5, 7, 9});
  // The chain has three nodes throughout, so the count alone must stop the printing.
  for (auto [conteggio, atteso] : std::vector<std::pair<int, std::string>>{
           {1, "9 | "}, {0, ""}, {-1, ""}, {INT_MIN, ""}}) {
    visualizza(testa_, conteggio);
    EXPECT_EQ(scritto(), "\nelementi inseriti : | " + atteso) << conteggio;
  }
}

// Long lists go out in blocks; no value may be cut or lost at a block edge.
TEST_F(Pila, ListaLungaScrittaPerIntero) {
  std::vector<int> spinti;
  for (int i = 0; i < 20000; ++i) {
    // Entries of 13 and 14 characters alternate, separator included, about 270000 in all, so a
    // block edge can fall at many places inside a number.
    spinti.push_back(i % 2 ? INT_MIN + i % 7 : INT_MAX - i % 7);
    push(testa_, contatore_, spinti.back());
  }
  std::string atteso = "\nelementi inseriti : | ";
  for (auto v = spinti.rbegin(); v != spinti.rend(); ++v)
    atteso += std::to_string(*v) + " | ";
  visualizza(testa_, contatore_);
  EXPECT_EQ(scritto(), atteso);
}

}  // namespace

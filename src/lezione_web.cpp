#include <emscripten.h>

#include <cstddef>
#include <cstdlib>

#include "console.h"
#include "console_interno.h"
#include "lezione.h"

int velmirto_lezione = 0;
int velmirto_stampa = 0;
int velmirto_menu = 0;
int velmirto_attesa = 0;
const velmirto_cornice* velmirto_cima = nullptr;

namespace {

// Written by the page to run on to the last turn of a loop: no stop until
// the call `profondita` deep of `funzione` meets a step with its variable
// `variabile` (copied into the record when `copia`) at `fino` or more, or
// until that call is over. -1: no jump.
struct salto {
  int profondita;
  int funzione;
  int variabile;
  int fino;
  int copia;
};
salto salto_giri = {-1, 0, 0, 0, 0};

// The layouts the page reads and writes come from here, as the compiler
// lays them out: the call's record, the jump, the wait codes.
// clang-format off
EM_JS(void, consegna_lezione,
      (int* interruttore, int* stampa, int* menu, int* attesa, salto* giri,
       const int* cornice, const int* forma_salto, const int* attese,
       int* versione, const velmirto_cornice* const* cima), {
  if (!Module.velmirtoLezione) return;
  var parole = function (p, nomi) {
    var fuori = {};
    nomi.forEach(function (nome, k) { fuori[nome] = HEAP32[(p >> 2) + k]; });
    return fuori;
  };
  Module.velmirtoLezione({
    interruttore: interruttore,
    stampa: stampa,
    menu: menu,
    attesa: attesa,
    giri: giri,
    versione: versione,
    cima: cima,
    cornice: parole(cornice, ['dimensione', 'funzione', 'profondita', 'chiamante', 'valori',
                              'passo', 'variabili', 'posti']),
    salto: parole(forma_salto, ['profondita', 'funzione', 'variabile', 'fino', 'copia']),
    attese: parole(attese, ['menu', 'numero', 'pausa']),
    memoria: function () { return HEAPU8.buffer; }
  });
});
// clang-format on

// Resolves when the learner goes on: 1 when a Ctrl+C came meanwhile. The
// record of the call goes out with the step: the page reads the variables
// from it, and those of the callers through it.
EM_ASYNC_JS(int, fermata_della_pagina, (int passo, const velmirto_cornice* c),
            { return await Module.velmirtoFermata(passo, c); });

// A stop unwinds the stack onto the heap as a key wait does, and a push may
// stop with the heap full: this block, held the rest of the time, makes the
// room.
constexpr std::size_t per_fermata = VELMIRTO_PILA_ATTESA + 4096;
void* spazio_fermata = nullptr;

bool consegnata() {
  spazio_fermata = std::malloc(per_fermata);
  static const int cornice[] = {
      static_cast<int>(sizeof(velmirto_cornice)),
      static_cast<int>(offsetof(velmirto_cornice, funzione)),
      static_cast<int>(offsetof(velmirto_cornice, profondita)),
      static_cast<int>(offsetof(velmirto_cornice, chiamante)),
      static_cast<int>(offsetof(velmirto_cornice, valori)),
      static_cast<int>(offsetof(velmirto_cornice, passo)),
      static_cast<int>(offsetof(velmirto_cornice, variabili)),
      static_cast<int>(sizeof(velmirto_cornice::variabili) /
                       sizeof(std::uintptr_t))};
  static const int forma_salto[] = {
      static_cast<int>(offsetof(salto, profondita)),
      static_cast<int>(offsetof(salto, funzione)),
      static_cast<int>(offsetof(salto, variabile)),
      static_cast<int>(offsetof(salto, fino)),
      static_cast<int>(offsetof(salto, copia))};
  static const int attese[] = {velmirto_attesa_menu, velmirto_attesa_numero,
                               velmirto_attesa_pausa};
  consegna_lezione(&velmirto_lezione, &velmirto_stampa, &velmirto_menu,
                   &velmirto_attesa, &salto_giri, cornice, forma_salto, attese,
                   &velmirto_versione, &velmirto_cima);
  return true;
}
const bool pronta = consegnata();

int valore_di(const velmirto_cornice* c, int posto, int copia) {
  const std::uintptr_t parola = c->variabili[posto];
  if (c->valori != 0 || copia != 0) return static_cast<int>(parola);
  return *reinterpret_cast<const int*>(parola);
}

// Inside the turns to jump, or in a call they make.
bool da_saltare(const velmirto_cornice* c) {
  if (salto_giri.profondita < 0) return false;
  if (c->profondita > salto_giri.profondita) return true;
  if (c->profondita == salto_giri.profondita &&
      c->funzione == salto_giri.funzione &&
      valore_di(c, salto_giri.variabile, salto_giri.copia) < salto_giri.fino)
    return true;
  salto_giri.profondita = -1;
  return false;
}

}  // namespace

void velmirto_fermata(int passo, velmirto_cornice* c, int stampa) {
  static_cast<void>(pronta);
  if (c->valori != 0) {
    c->chiamante = velmirto_cima;
    c->profondita =
        velmirto_cima != nullptr ? velmirto_cima->profondita + 1 : 0;
  }
  c->passo = passo;
  // The lesson begins once the console is open: before, what the steps
  // wrote could not reach the page.
  if (!console_aperta() || da_saltare(c)) return;
  if (c->profondita >= (stampa != 0 ? velmirto_stampa : velmirto_lezione))
    return;
  // What the step wrote is on the page before it stops.
  svuota_uscita();
  std::free(spazio_fermata);
  const int interrotto = fermata_della_pagina(passo, c);
  spazio_fermata = std::malloc(per_fermata);
  if (interrotto != 0) {
    svuota_uscita();
    std::exit(130);  // as a Ctrl+C at a key wait
  }
}

#ifndef VELMIRTO_LEZIONE_H
#define VELMIRTO_LEZIONE_H

#include <cstdint>

// The page's copy of the sources carries these hooks: one before each
// step, and a record of each call of a stepped function, which the page
// reads at a stop. While the lesson is off a hook costs a load and a test:
// the call, and the wait for the page behind it, stay off the path.

// Written by the page. velmirto_lezione: 0 while the lesson is off, else
// one more than the deepest call that stops (stepping over a call stops
// only at the caller's depth). velmirto_stampa: the same for the steps of
// the redraw, 0 unless the learner asked to see it.
extern int velmirto_lezione;
extern int velmirto_stampa;
// Counts the menu's waits for a key; and what the program waits for next:
// 1 a key of the menu, 2 a number, 3 the pause's key. Both set before the
// wait, whether the lesson is on or not, for the page to tell the waits
// apart.
extern int velmirto_menu;
extern int velmirto_attesa;
// Which version of push or pop runs, written by the page: 0 the program's
// own, else the number of one with a classic mistake (versioni.cpp, made at
// build time). A function with versions asks as it starts.
extern int velmirto_versione;
#define VELMIRTO_VERSIONE(chiamata) \
  if (velmirto_versione != 0 && (chiamata)) return
enum velmirto_attese : int {
  velmirto_attesa_menu = 1,
  velmirto_attesa_numero = 2,
  velmirto_attesa_pausa = 3
};

// A call of a stepped function, as the page reads it. A function that calls
// others keeps its record for as long as it runs, with the addresses of its
// variables (a reference's is its referent's), but for a hot loop's
// counters, copied in at each stop; a leaf (push, pop, visualizza) makes one
// at each stop that reaches the page, with their values, so that nothing
// forces them to memory on the way.
struct velmirto_cornice {
  int funzione;
  int profondita;
  const velmirto_cornice* chiamante;
  int valori;  // 1: `variabili` holds values, 0: addresses
  int passo;   // the last step met in this call
  std::uintptr_t variabili[8];
};

extern const velmirto_cornice* velmirto_cima;

void velmirto_fermata(int passo, velmirto_cornice* cornice, int stampa);

// A call's record comes in at its first line and goes at each return. No
// destructor does it: an object with one would make every call of the
// function one that may throw, and in the page each such call leaves the
// WebAssembly and comes back.
inline velmirto_cornice velmirto_entra(int funzione) {
  return {funzione,
          velmirto_cima != nullptr ? velmirto_cima->profondita + 1 : 0,
          velmirto_cima,
          0,
          -1,
          {}};
}
template <class T>
T velmirto_esce(const velmirto_cornice& cornice, T valore) {
  velmirto_cima = cornice.chiamante;
  return valore;
}
inline void velmirto_esce(const velmirto_cornice& cornice) {
  velmirto_cima = cornice.chiamante;
}

inline std::uintptr_t velmirto_parola(const volatile void* indirizzo) {
  return reinterpret_cast<std::uintptr_t>(indirizzo);
}
inline std::uintptr_t velmirto_parola(long long valore) {
  return static_cast<std::uintptr_t>(valore);
}

// Not inlined: its record would take room on the stack of every call of
// the leaf, the lesson on or off.
template <class... T>
[[gnu::noinline]] void velmirto_foglia(int passo, int funzione, int stampa,
                                       T... valori) {
  velmirto_cornice cornice{funzione, 0,  nullptr,
                           1,        -1, {velmirto_parola(valori)...}};
  velmirto_fermata(passo, &cornice, stampa);
}

#define VELMIRTO_ENTRA(funzione)                            \
  velmirto_cornice velmirto_qui = velmirto_entra(funzione); \
  velmirto_cima = &velmirto_qui
#define VELMIRTO_ESCE(valore) velmirto_esce(velmirto_qui, valore)
#define VELMIRTO_VEDE(posto, variabile) \
  (velmirto_qui.variabili[posto] = velmirto_parola(&(variabile)))
// The step is written into the record even while the lesson is off: a
// lesson switched on inside a call reads each caller's line from there.
#define VELMIRTO_FERMA(numero)                                        \
  (velmirto_qui.passo = (numero),                                     \
   velmirto_lezione != 0 ? velmirto_fermata(numero, &velmirto_qui, 0) \
                         : void())
// The same, with the values of the variables copied into the record first.
#define VELMIRTO_FERMA_CON(numero, copie)                                      \
  (velmirto_qui.passo = (numero),                                              \
   velmirto_lezione != 0 ? (copie, velmirto_fermata(numero, &velmirto_qui, 0)) \
                         : void())
#define VELMIRTO_COPIA(posto, variabile) \
  (velmirto_qui.variabili[posto] = velmirto_parola(variabile))
#define VELMIRTO_FERMA_STAMPA(numero) \
  (velmirto_qui.passo = (numero),     \
   velmirto_stampa != 0 ? velmirto_fermata(numero, &velmirto_qui, 1) : void())
// A leaf reads its switch once, as it starts: the hooks of a long loop
// then test a register, where a word of memory would be read again after
// every store through a char or an int. The stop itself compares the
// switch as the page has it now.
#define VELMIRTO_FOGLIA_ENTRA const int velmirto_acceso = velmirto_lezione
#define VELMIRTO_FOGLIA_ENTRA_STAMPA const int velmirto_acceso = velmirto_stampa
#define VELMIRTO_FOGLIA(passo, ...) \
  (velmirto_acceso != 0 ? velmirto_foglia(passo, __VA_ARGS__) : void())
#define VELMIRTO_FOGLIA_STAMPA VELMIRTO_FOGLIA

#endif

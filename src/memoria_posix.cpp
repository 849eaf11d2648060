#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "limite_memoria.h"
#include "memoria.h"

namespace {

unsigned long long in_byte(rlim_t limite) {
  return limite == RLIM_INFINITY ? senza_limite : limite;
}

rlimit limite_attuale(int risorsa) {
  rlimit limite{RLIM_INFINITY, RLIM_INFINITY};
  getrlimit(risorsa, &limite);
  return limite;
}

// Both taken as the program starts, before main: the data limit it was
// given, which still bounds every one we set, and the margin.
const rlimit iniziale = limite_attuale(RLIMIT_DATA);
const unsigned long long margine = margine_per(memoria_libera(""));

}  // namespace

// The soft data limit is ours from the first call on: `new` fails at it, and
// the push that hit it reports it.
void limita_memoria() {
#if defined(VELMIRTO_SANITIZE) || defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve address space of their own.
  return;
#endif
  const unsigned long long dati = voce_in_kb("/proc/self/status", "VmData");
  const unsigned long long spazio = voce_in_kb("/proc/self/status", "VmSize");
  if (dati == senza_limite) return;  // no /proc: the system's own limits hold
  const unsigned long long tetto = tetto_dei_dati(
      memoria_libera(""), margine, dati, in_byte(iniziale.rlim_cur), spazio,
      in_byte(limite_attuale(RLIMIT_AS).rlim_cur));
  rlimit nuovo = iniziale;
  if (tetto < in_byte(iniziale.rlim_max) && tetto < RLIM_INFINITY)
    nuovo.rlim_cur = static_cast<rlim_t>(tetto);
  setrlimit(RLIMIT_DATA, &nuovo);
}

// glibc keeps freed nodes for later ones, and returns the top of the heap
// only in large pieces; the trim gives back every free page.
void restituisci_memoria() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

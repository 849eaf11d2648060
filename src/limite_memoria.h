#ifndef VELMIRTO_LIMITE_MEMORIA_H
#define VELMIRTO_LIMITE_MEMORIA_H

// How much heap the process may still take, worked out from what the system
// reports. Figures in bytes; senza_limite where nothing bounds them.

constexpr unsigned long long senza_limite = ~0ULL;

// The margin left to the rest of the machine, worked out once from what the
// machine, or the control group, could give the program as it started: an
// eighth of it, and never less than 64 MiB. Held for the whole run, so that
// no push eats into what an earlier one left.
constexpr unsigned long long margine_per(unsigned long long libera_all_avvio) {
  constexpr unsigned long long minimo = 64ULL << 20;
  return libera_all_avvio != senza_limite && libera_all_avvio / 8 > minimo
             ? libera_all_avvio / 8
             : minimo;
}

// What may be taken of `libera` when `margine` is left to the rest of the
// machine.
constexpr unsigned long long al_netto_del_margine(unsigned long long libera,
                                                  unsigned long long margine) {
  return libera == senza_limite ? senza_limite
         : libera > margine     ? libera - margine
                                : 0;
}

// The "Nome:  N kB" line of a file such as /proc/meminfo, in bytes;
// senza_limite when the file or the line is missing.
unsigned long long voce_in_kb(const char* percorso, const char* nome);

// The memory the system can still give this process, from the files under
// `radice` ("" for the running system): the lesser of MemAvailable and the
// room left in its memory control group and in each one above it (v2:
// memory.max less memory.current; v1: memory.limit_in_bytes less
// memory.usage_in_bytes; the inactive file cache of memory.stat counted as
// free in both). senza_limite when none of them can be read.
unsigned long long memoria_libera(const char* radice);

// The soft data limit that keeps the heap, with the page tables it needs,
// within `libera` less `margine`, and within the limits the process was
// given: `dati` and `spazio` are the data and the address space it uses now,
// against `limite_dati` and `limite_spazio`. senza_limite when nothing
// bounds it.
unsigned long long tetto_dei_dati(unsigned long long libera,
                                  unsigned long long margine,
                                  unsigned long long dati,
                                  unsigned long long limite_dati,
                                  unsigned long long spazio,
                                  unsigned long long limite_spazio);

#endif

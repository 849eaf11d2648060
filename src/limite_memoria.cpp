#include "limite_memoria.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Nothing here allocates: it runs as a push starts, when the heap may
// already be at its bound.

namespace {

constexpr std::size_t lunghezza_percorso = 4096;

unsigned long long minore(unsigned long long a, unsigned long long b) {
  return a < b ? a : b;
}

// What is left under `limite` once `uso` is taken.
unsigned long long resto(unsigned long long limite, unsigned long long uso) {
  if (limite == senza_limite) return senza_limite;
  return limite > uso ? limite - uso : 0;
}

// Each page the heap takes costs the kernel 8 bytes of page table too,
// charged to the same control group: of the room, the heap may have 512
// parts in 513.
unsigned long long senza_tabelle(unsigned long long stanza) {
  return stanza == senza_limite ? stanza : stanza - stanza / 513;
}

// Gives `riga` each line of the file, without its line feed, until it
// returns true. False when the file cannot be opened.
template <typename Riga>
bool per_ogni_riga(const char* percorso, Riga riga) {
  const int fd = open(percorso, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char blocco[4096];
  char linea[lunghezza_percorso];
  std::size_t lunga = 0;
  bool finito = false;
  while (!finito) {
    const ssize_t letti = read(fd, blocco, sizeof blocco);
    if (letti < 0 && errno == EINTR) continue;
    if (letti <= 0) break;
    for (ssize_t i = 0; i < letti && !finito; ++i) {
      if (blocco[i] != '\n') {
        if (lunga + 1 < sizeof linea) linea[lunga++] = blocco[i];
        continue;
      }
      linea[lunga] = '\0';
      finito = riga(linea);
      lunga = 0;
    }
  }
  if (!finito && lunga > 0) {
    linea[lunga] = '\0';
    riga(linea);
  }
  close(fd);
  return true;
}

// A file that holds one number, or "max" for no limit; senza_limite when it
// is missing or holds neither.
unsigned long long leggi_numero(const char* percorso) {
  unsigned long long numero = senza_limite;
  per_ogni_riga(percorso, [&](const char* riga) {
    char* fine = nullptr;
    const unsigned long long valore = std::strtoull(riga, &fine, 10);
    if (fine != riga) numero = valore;
    return true;
  });
  return numero;
}

// Whether `nome` is one of the comma-separated words of `elenco`.
bool nell_elenco(const char* elenco, const char* nome) {
  const std::size_t lungo = std::strlen(nome);
  for (const char* parola = elenco;;) {
    const char* virgola = std::strchr(parola, ',');
    const std::size_t questa = virgola
                                   ? static_cast<std::size_t>(virgola - parola)
                                   : std::strlen(parola);
    if (questa == lungo && std::strncmp(parola, nome, lungo) == 0) return true;
    if (!virgola) return false;
    parola = virgola + 1;
  }
}

// The process's memory control group of one kind (v2, or v1's memory
// controller), as /proc/self/cgroup names it.
bool trova_gruppo(const char* radice, bool v2, char* gruppo) {
  char percorso[lunghezza_percorso];
  std::snprintf(percorso, sizeof percorso, "%s/proc/self/cgroup", radice);
  bool trovato = false;
  per_ogni_riga(percorso, [&](char* riga) {
    // id:controllers:path
    char* primi = std::strchr(riga, ':');
    char* secondi = primi ? std::strchr(primi + 1, ':') : nullptr;
    if (!secondi) return false;
    *secondi = '\0';
    const bool di_v2 = primi == riga + 1 && riga[0] == '0' && primi[1] == '\0';
    if (v2 ? !di_v2 : !nell_elenco(primi + 1, "memory")) return false;
    std::snprintf(gruppo, lunghezza_percorso, "%s", secondi + 1);
    trovato = true;
    return true;
  });
  return trovato;
}

// Where the hierarchy of that kind is mounted (`montata_in`), and which of
// its groups the mount shows at that point (`cima`, "/" unless a container
// shows only its own).
bool trova_montaggio(const char* radice, bool v2, char* cima,
                     char* montata_in) {
  char percorso[lunghezza_percorso];
  std::snprintf(percorso, sizeof percorso, "%s/proc/self/mountinfo", radice);
  bool trovato = false;
  per_ogni_riga(percorso, [&](char* riga) {
    // id parent major:minor root mount-point options [optional...] - type
    // source super-options
    char* campi[16] = {};
    int quanti = 0;
    char* dopo = nullptr;
    for (char* campo = strtok_r(riga, " ", &dopo); campo && quanti < 16;
         campo = strtok_r(nullptr, " ", &dopo))
      campi[quanti++] = campo;
    int trattino = 5;
    while (trattino < quanti && std::strcmp(campi[trattino], "-") != 0)
      ++trattino;
    if (trattino + 3 >= quanti) return false;
    const char* tipo = campi[trattino + 1];
    const bool adatto = v2 ? std::strcmp(tipo, "cgroup2") == 0
                           : std::strcmp(tipo, "cgroup") == 0 &&
                                 nell_elenco(campi[trattino + 3], "memory");
    if (!adatto) return false;
    std::snprintf(cima, lunghezza_percorso, "%s", campi[3]);
    std::snprintf(montata_in, lunghezza_percorso, "%s", campi[4]);
    trovato = true;
    return true;
  });
  return trovato;
}

// The "nome N" line of a group's memory.stat; 0 when it is missing.
unsigned long long voce_di_stat(const char* cartella, const char* nome) {
  char percorso[lunghezza_percorso];
  std::snprintf(percorso, sizeof percorso, "%s/memory.stat", cartella);
  const std::size_t lungo = std::strlen(nome);
  unsigned long long valore = 0;
  per_ogni_riga(percorso, [&](const char* riga) {
    if (std::strncmp(riga, nome, lungo) != 0 || riga[lungo] != ' ')
      return false;
    valore = std::strtoull(riga + lungo + 1, nullptr, 10);
    return true;
  });
  return valore;
}

// The room left in one group, if it has a limit. The group's usage counts
// the files' cache too, and what of it is inactive the system gives back
// before it would refuse a page, as MemAvailable counts it free.
unsigned long long stanza_nel_gruppo(const char* cartella, bool v2) {
  char limite[lunghezza_percorso], uso[lunghezza_percorso];
  std::snprintf(limite, sizeof limite, "%s/%s", cartella,
                v2 ? "memory.max" : "memory.limit_in_bytes");
  std::snprintf(uso, sizeof uso, "%s/%s", cartella,
                v2 ? "memory.current" : "memory.usage_in_bytes");
  const unsigned long long in_uso = leggi_numero(uso);
  if (in_uso == senza_limite) return senza_limite;
  const unsigned long long cache =
      voce_di_stat(cartella, v2 ? "inactive_file" : "total_inactive_file");
  return resto(leggi_numero(limite), in_uso - minore(cache, in_uso));
}

// The least room left in the process's group of one kind and in the groups
// above it, up to the top of the mount.
unsigned long long stanza_nei_gruppi(const char* radice, bool v2) {
  char gruppo[lunghezza_percorso], cima[lunghezza_percorso],
      montata_in[lunghezza_percorso];
  if (!trova_gruppo(radice, v2, gruppo) ||
      !trova_montaggio(radice, v2, cima, montata_in))
    return senza_limite;
  const std::size_t lunga_cima = std::strlen(cima);
  const char* sotto = gruppo;
  if (std::strcmp(cima, "/") != 0 &&
      std::strncmp(gruppo, cima, lunga_cima) == 0 &&
      (gruppo[lunga_cima] == '/' || gruppo[lunga_cima] == '\0'))
    sotto = gruppo + lunga_cima;

  char cartella[3 * lunghezza_percorso];
  std::snprintf(cartella, sizeof cartella, "%s%s", radice, montata_in);
  const std::size_t base = std::strlen(cartella);
  std::snprintf(cartella + base, sizeof cartella - base, "%s", sotto);
  unsigned long long stanza = senza_limite;
  for (;;) {
    stanza = minore(stanza, stanza_nel_gruppo(cartella, v2));
    if (std::strlen(cartella) <= base) break;
    char* barra = std::strrchr(cartella + base, '/');
    *(barra ? barra : cartella + base) = '\0';
  }
  return stanza;
}

}  // namespace

unsigned long long voce_in_kb(const char* percorso, const char* nome) {
  const std::size_t lungo = std::strlen(nome);
  unsigned long long byte = senza_limite;
  per_ogni_riga(percorso, [&](const char* riga) {
    if (std::strncmp(riga, nome, lungo) != 0 || riga[lungo] != ':')
      return false;
    char* fine = nullptr;
    const unsigned long long kb = std::strtoull(riga + lungo + 1, &fine, 10);
    if (fine != riga + lungo + 1) byte = kb * 1024;
    return true;
  });
  return byte;
}

unsigned long long memoria_libera(const char* radice) {
  char percorso[lunghezza_percorso];
  std::snprintf(percorso, sizeof percorso, "%s/proc/meminfo", radice);
  unsigned long long libera = voce_in_kb(percorso, "MemAvailable");
  libera = minore(libera, stanza_nei_gruppi(radice, true));
  return minore(libera, stanza_nei_gruppi(radice, false));
}

unsigned long long tetto_dei_dati(unsigned long long libera,
                                  unsigned long long margine,
                                  unsigned long long dati,
                                  unsigned long long limite_dati,
                                  unsigned long long spazio,
                                  unsigned long long limite_spazio) {
  const unsigned long long stanza =
      minore(senza_tabelle(al_netto_del_margine(libera, margine)),
             minore(resto(limite_dati, dati), resto(limite_spazio, spazio)));
  if (stanza == senza_limite || stanza > senza_limite - dati)
    return senza_limite;
  return dati + stanza;
}

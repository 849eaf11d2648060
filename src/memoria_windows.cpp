#define NOMINMAX
#include <malloc.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "limite_memoria.h"
#include "memoria.h"

namespace {

// A job holding this process alone, whose memory limit is the bound; null
// where the process cannot be put in one (before Windows 8, a job already
// around it may forbid it).
HANDLE crea_lavoro() {
  HANDLE lavoro = CreateJobObjectW(nullptr, nullptr);
  if (lavoro != nullptr &&
      !AssignProcessToJobObject(lavoro, GetCurrentProcess())) {
    CloseHandle(lavoro);
    lavoro = nullptr;
  }
  return lavoro;
}

unsigned long long memoria_disponibile() {
  MEMORYSTATUSEX macchina{};
  macchina.dwLength = sizeof macchina;
  return GlobalMemoryStatusEx(&macchina) ? macchina.ullAvailPhys : senza_limite;
}

// Taken as the program starts, before main.
const unsigned long long margine = margine_per(memoria_disponibile());

}  // namespace

// The job's limit is on the memory the process commits: past it the heap
// gets none, and `new` fails. A job the process was started in keeps its
// own limits as well.
void limita_memoria() {
  static const HANDLE lavoro = crea_lavoro();
  if (lavoro == nullptr) return;
  const unsigned long long disponibile = memoria_disponibile();
  PROCESS_MEMORY_COUNTERS_EX processo{};
  processo.cb = sizeof processo;
  if (disponibile == senza_limite ||
      !GetProcessMemoryInfo(
          GetCurrentProcess(),
          reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&processo),
          sizeof processo))
    return;
  const unsigned long long tetto =
      processo.PrivateUsage + al_netto_del_margine(disponibile, margine);
  const unsigned long long massimo = static_cast<SIZE_T>(-1);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limiti{};
  limiti.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limiti.ProcessMemoryLimit =
      static_cast<SIZE_T>(tetto < massimo ? tetto : massimo);
  SetInformationJobObject(lavoro, JobObjectExtendedLimitInformation, &limiti,
                          sizeof limiti);
}

// The C library's heap keeps freed blocks committed; compacting it, and the
// process heap it may sit on, decommits the free ones.
void restituisci_memoria() {
  _heapmin();
  HeapCompact(GetProcessHeap(), 0);
}

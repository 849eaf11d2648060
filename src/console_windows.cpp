#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "console.h"
#include "console_interno.h"

// Older headers lack it.
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// A console, not just any character device: the NUL device is one too, and
// _getch would then wait at a console the input does not come from.
bool e_console(DWORD quale) {
  DWORD modo;
  return GetConsoleMode(GetStdHandle(quale), &modo) != 0;
}

bool input_da_console() {
  static const bool console = e_console(STD_INPUT_HANDLE);
  return console;
}

bool sequenze_attive = false;

// The escape sequences that a progress line uses to erase itself; the
// consoles that do not know them go on without.
void abilita_sequenze() {
  const HANDLE schermo = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD modo;
  sequenze_attive =
      GetConsoleMode(schermo, &modo) &&
      SetConsoleMode(schermo, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// Arrow, function and Alt keys come as 0 or 0xE0 and then a code of their
// own, both at once; a 0xE0 alone is a letter of the code page.
int leggi_da_console(int& codici) {
  codici = 1;
  if (!svuota_uscita()) return fine_input;
  const int tasto = _getch();
  if (tasto < 0) return errore_di_lettura(EIO);
  if (tasto == 0 || (tasto == 0xE0 && _kbhit())) {
    _getch();
    codici = 2;
  }
  return tasto & 0xFF;
}

// The code page that shows the byte 0xE0 as "à", and the one the console
// had, put back on every way out.
constexpr UINT pagina_latina = 1252;
UINT pagina_utente = 0;

void rendi_pagina() {
  if (pagina_utente != 0) SetConsoleOutputCP(pagina_utente);
}

BOOL WINAPI a_chiusura(DWORD) {
  rendi_pagina();
  return FALSE;  // and the default handler ends the program
}

void prendi_pagina() {
  const UINT attuale = GetConsoleOutputCP();
  if (attuale == 0 || attuale == pagina_latina ||
      !SetConsoleOutputCP(pagina_latina))
    return;
  pagina_utente = attuale;
  std::atexit(rendi_pagina);
  SetConsoleCtrlHandler(a_chiusura, TRUE);
}

// Microsoft's C library ends the program at a read of a descriptor that is
// not open (no standard input at all) unless a handler says to go on; then
// the read fails with errno set, and the run ends with that cause as
// elsewhere.
void prosegui(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int,
              std::uintptr_t) {}

}  // namespace

// A Ctrl+C is handled on a thread of its own, which could not write what is
// pending without racing the program's own writes: it is left unwritten.
const int ritardo_uscita_ms = 20;

void apri_console() {
  _set_invalid_parameter_handler(prosegui);
  collega_console(schermo_interattivo(), false);
  if (!schermo_interattivo()) return;
  abilita_sequenze();
  prendi_pagina();
}

// Text mode, as a Windows user expects of a redirected file: "\r\n" is one
// line feed and Ctrl+Z ends the input. At a console the line input hands
// over one line per read and keeps what was typed after it for _getch.
long leggi_ingresso(char* dove, std::size_t quanti) {
  if (!svuota_uscita()) return 0;
  const unsigned int al_piu = quanti < INT_MAX
                                  ? static_cast<unsigned int>(quanti)
                                  : static_cast<unsigned int>(INT_MAX);
  return _read(0, dove, al_piu);
}

int leggi_chiave(int& codici) {
  codici = 1;
  return input_da_console() ? leggi_da_console(codici) : tasto_dal_flusso();
}

// The console's line input echoes for itself.
void eco_al_terminale(const char*, std::size_t) {}

// Text mode, as for the input: each "\n" goes out as "\r\n".
long scrivi_uscita(const char* dati, std::size_t quanti) {
  const unsigned int al_piu = quanti < INT_MAX
                                  ? static_cast<unsigned int>(quanti)
                                  : static_cast<unsigned int>(INT_MAX);
  for (;;) {
    const int scritti = _write(1, dati, al_piu);
    if (scritti >= 0 || errno != EINTR) return scritti;
  }
}

void pulisci_schermo() {
  const HANDLE schermo = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(schermo, &info)) return;  // not a console
  svuota_uscita();
  const DWORD celle = static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y;
  const COORD origine = {0, 0};
  DWORD scritte = 0;
  FillConsoleOutputCharacterA(schermo, ' ', celle, origine, &scritte);
  FillConsoleOutputAttribute(schermo, info.wAttributes, celle, origine,
                             &scritte);
  SetConsoleCursorPosition(schermo, origine);
}

bool schermo_interattivo() {
  static const bool console = e_console(STD_OUTPUT_HANDLE);
  return console;
}

// A console that knows no escape sequences cannot have a line drawn over:
// its width is then not told, and nothing is drawn over it.
int colonne_schermo() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!sequenze_attive ||
      !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// Nothing stops and continues the program here.
unsigned long riprese() { return 0; }

void respira(int, int) {}

// A signal ends the program here without a handler of ours.
void riga_di_stato(int) {}

// Where the console knows no escape sequences its width is not told, and
// no progress line is drawn.
bool cursore_salvabile() { return true; }

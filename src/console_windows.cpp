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

int leggi_da_console() {
  if (!std::cout.flush()) return fine_input;
  // Arrow and function keys come as two codes, one per call, like any key.
  const int tasto = _getch();
  return tasto >= 0 ? tasto & 0xFF : errore_di_lettura(EIO);
}

// Microsoft's C library ends the program at a read of a descriptor that is
// not open (no standard input at all) unless a handler says to go on; then
// the read fails with errno set, and the run ends with that cause as
// elsewhere.
void prosegui(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int,
              std::uintptr_t) {}

}  // namespace

void apri_console() {
  _set_invalid_parameter_handler(prosegui);
  collega_ingresso();
  if (schermo_interattivo()) abilita_sequenze();
}

// Text mode, as a Windows user expects of a redirected file: "\r\n" is one
// line feed and Ctrl+Z ends the input. At a console the line input hands
// over one line per read and keeps what was typed after it for _getch.
long leggi_ingresso(char* dove, std::size_t quanti) {
  const unsigned int al_piu = quanti < INT_MAX
                                  ? static_cast<unsigned int>(quanti)
                                  : static_cast<unsigned int>(INT_MAX);
  return _read(0, dove, al_piu);
}

int leggi_tasto() {
  return input_da_console() ? leggi_da_console() : tasto_dal_flusso();
}

void pulisci_schermo() {
  const HANDLE schermo = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(schermo, &info)) return;  // not a console
  std::cout.flush();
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

// A console echoes nothing but what a read takes.
void tastiera_silenziosa(bool) {}

// Nothing stops and continues the program here.
unsigned long riprese() { return 0; }

void respira(int, int) {}

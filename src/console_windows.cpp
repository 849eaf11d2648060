#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "console.h"

namespace {

bool input_da_console() {
  static const bool console = _isatty(_fileno(stdin)) != 0;
  return console;
}

int leggi_da_flusso() {
  const auto carattere = std::cin.get();
  return carattere == std::char_traits<char>::eof() ? fine_input : carattere;
}

}  // namespace

int leggi_tasto() {
  if (!std::cout.flush()) return fine_input;
  // Arrow and function keys come as two codes, one per call, like any key.
  return input_da_console() ? _getch() & 0xFF : leggi_da_flusso();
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

#ifndef VELMIRTO_CONSOLE_H
#define VELMIRTO_CONSOLE_H

// The few console calls the dialogue needs, one implementation per platform.
// Each flushes std::cout first where the user must see what came before.

// leggi_tasto's answer when the input has ended or can no longer be read.
constexpr int fine_input = -1;

// One key, unechoed and without Enter on a terminal; from a pipe or a file,
// the next byte of std::cin. The byte as 0..255, or fine_input.
int leggi_tasto();

// Clears a terminal screen and its scrollback; writes nothing elsewhere.
void pulisci_schermo();

// Waits for one key after a prompt. False when the input ended instead.
bool pausa();

#endif

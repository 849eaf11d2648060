#ifndef VELMIRTO_CONSOLE_H
#define VELMIRTO_CONSOLE_H

// The console as the dialogue sees it. One implementation per platform owns
// all it decides: how keys arrive, how the screen is cleared, how the input
// is read and the output written.

// Called once, before any other console call or use of std::cin and
// std::cout: from then on both go through the console's own buffers.
void apri_console();

// A flush of std::cout (std::endl, std::flush) promises the screen its bytes
// within a frame, not at once: all the lines flushed in one frame go out in
// one write, some 20 ms after the one before, and a screen that is drawn
// only while the program waits (a web page) gets them at the wait. Every
// read of a key or a number, every clear and every pause writes them first,
// and so does the end of the run, by a signal too where that can be done
// safely. svuota_uscita writes all std::cout holds now; false once the
// output has failed.
bool svuota_uscita();

// What leggi_tasto returns besides a key code, 0 to 255.
constexpr int fine_input = -1;  // the input ended, or the console failed
constexpr int ripresa = -2;     // stopped and continued during the wait

// One key: at a terminal at once, unechoed, without Enter, and never taken
// from what std::cin holds; from a pipe or a file, the next byte of std::cin.
// A key that sends several codes (arrows, function keys, Alt with a letter)
// gives each of them in turn as its first code, which no command is bound
// to.
int leggi_tasto();

// Clears a terminal's screen and scrollback; writes nothing elsewhere.
void pulisci_schermo();

// Waits for one key, whole, after its prompt. False when the input ended or
// the console failed instead.
bool pausa();

// Once a read or a write has failed, the run must end with status 1;
// segnala_guasto then says on standard error which one failed, and why.
bool console_guasta();
void segnala_guasto();

// Whether standard output is a screen someone is looking at, not a pipe or a
// file.
bool schermo_interattivo();

#endif

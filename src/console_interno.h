#ifndef VELMIRTO_CONSOLE_INTERNO_H
#define VELMIRTO_CONSOLE_INTERNO_H

// Between the console's shared part and each platform's file.

#include <cstddef>

// Reads from standard input into `dove`, waiting as long as it takes. At a
// terminal it takes one line at most, so that what is typed after it stays
// for the key reads. The bytes read; 0 at the end of the input; -1 when the
// read failed, with errno set.
long leggi_ingresso(char* dove, std::size_t quanti);

// Points std::cin at the shared buffer that reads through leggi_ingresso.
void collega_ingresso();

// The key read of a pipe or a file: the next byte of std::cin.
int tasto_dal_flusso();

// Records that a key read failed with `errore`, for errore_input; returns
// fine_input, which ends the run.
int errore_di_lettura(int errore);

#endif

#ifndef VELMIRTO_AVANZAMENTO_H
#define VELMIRTO_AVANZAMENTO_H

// At a terminal, a push that takes more than half a second shows how far it
// has gone on one status line, which goes before the result is written.
// Piped or redirected output never sees it.

// As the push starts.
void inizia_avanzamento(int richiesti);

// Every few thousand values: the line is drawn at most ten times a second.
void segna_avanzamento(int inseriti, int richiesti);

// Erases the line, if it was drawn; the cursor stands where the push found it.
void chiudi_avanzamento();

#endif

#ifndef VELMIRTO_AVANZAMENTO_H
#define VELMIRTO_AVANZAMENTO_H

// A long piece of work, a push or a pop of many values, shows how far it has
// gone. A push writes nothing meanwhile: at a terminal, past half a second,
// one status line shows it, and goes before the result is written; piped or
// redirected output never sees it. A pop shows it by the lines it writes.
enum class Progresso { su_riga_di_stato, nelle_righe };

// As the work starts.
void inizia_avanzamento(int richiesti, Progresso progresso);

// Every few thousand values: a screen that shares the program's thread is
// given it; the line is drawn at most ten times a second.
void segna_avanzamento(int fatti, int richiesti);

// Erases the line, if it was drawn; the cursor stands where the work found
// it.
void chiudi_avanzamento();

#endif

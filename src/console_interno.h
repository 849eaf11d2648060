#ifndef VELMIRTO_CONSOLE_INTERNO_H
#define VELMIRTO_CONSOLE_INTERNO_H

// Between the console's shared part and each platform's file.

#include <cstddef>
#include <string>
#include <vector>

// What byte_da_tastiera returns when no byte came in the time it was given.
constexpr int nessun_byte = -3;

// --- What a long piece of work that shows its progress needs. ---

// How many times the process has been stopped and continued so far: the
// screen may have been written on meanwhile.
unsigned long riprese();

// Every few thousand values of a long piece of work, `fatti` of `richiesti`
// done. A terminal draws, takes keys and interrupts by itself meanwhile; a
// screen that shares the program's one thread (a web page) is given the
// thread now and then, shows how far the work has gone, and a Ctrl+C typed
// there ends the run at once, as at a terminal.
void respira(int fatti, int richiesti);

// How many columns a progress line drawn where the cursor stands takes; 0
// for none: a signal that ends the program erases it first, so that the
// shell writes on a clean line.
void riga_di_stato(int colonne);

// Whether the screen can save the cursor's place, go back to it and erase
// to the screen's end; where it cannot, a progress line is drawn only at a
// line's start, with a carriage return.
bool cursore_salvabile();

// The screen's width in columns; 0 when it is not known, or when the
// process may not draw on it now (a job in the background).
int colonne_schermo();

// On an interactive screen, the column the next byte would be written at,
// counted from the last line end without regard to the screen's width:
// what was written and echoed is all flushed first.
int colonna_cursore();

// --- Each platform supplies these. ---

// Writes what std::cout holds, then reads from standard input into `dove`,
// waiting as long as it takes. At a terminal it takes one line at most, so that
// what is typed after it stays for the key reads. The bytes read; 0 at the end
// of the input; -1 when the read failed, with errno set.
long leggi_ingresso(char* dove, std::size_t quanti);

// Writes some of `dati` to standard output, retrying what was interrupted
// or would block: how many bytes, or -1 with errno set when it failed.
long scrivi_uscita(const char* dati, std::size_t quanti);

// The echo of a line edit when standard output is not the screen (a pipe,
// a file): straight to the terminal the keys come from, failures ignored.
void eco_al_terminale(const char* testo, std::size_t quanti);

// How long a flush may keep its bytes for the ones after it, in
// milliseconds; negative: until svuota_uscita, where the screen is drawn
// only when the program waits.
extern const int ritardo_uscita_ms;

// One key as leggi_tasto describes it: its first code, and in `codici` how
// many codes it sent.
int leggi_chiave(int& codici);

// --- The shared part supplies these. ---

// Points std::cin and std::cout at the shared buffers. `utf8`: the screen
// shows UTF-8, and the dialogue's ISO-8859-1 bytes are written as such.
// `interattiva`: the output is a screen whose cursor is followed.
void collega_console(bool interattiva, bool utf8);

// Whether apri_console has run: before it nothing written can be flushed
// (the web page's console, for the lesson that stops from there on).
bool console_aperta();

// The key read of a pipe or a file: the next byte of std::cin.
int tasto_dal_flusso();

// Records that a read failed with `errore`, for console_guasta; returns
// fine_input, which ends the run. The first failure is the one told.
int errore_di_lettura(int errore);

// The same for a write, when the program learns that the output failed
// other than by writing.
int errore_di_scrittura(int errore);

// Whether the locale's character set is UTF-8: a character beyond ASCII is
// then typed as several bytes.
bool tastiera_utf8();

// What std::cin holds of the line a number was read from, taken out of it
// and put in `dove`, which has room for resto_al_piu bytes: how many.
constexpr std::size_t resto_al_piu = 4096;
std::size_t resto_della_riga(char* dove);

// Writes what the keyboard sent back to the screen as it is, after all that
// std::cout holds. False once the output has failed.
bool eco(const char* testo, std::size_t quanti);

// The keyboard a key read and a line edit take from. A platform with one
// supplies byte_da_tastiera, and the shared part reads whole keys and edits
// lines with it.

// The next byte from the keyboard, waiting at most `attesa_ms` milliseconds
// (forever when negative): 0 to 255, nessun_byte when none came in time,
// fine_input, or ripresa after a stop and a continue.
int byte_da_tastiera(int attesa_ms);

// What each key of the keyboard sends when it is more than one byte, as far
// as the platform knows it; keys outside this list are still told apart
// when they follow ECMA-48.
const std::vector<std::string>& tasti_noti();

// A whole key from byte_da_tastiera: an escape sequence is taken up to its
// last byte (and a byte read past it is kept for the next key), a character
// of several bytes whole, and a lone Escape is told apart by a short wait.
int chiave_da_tastiera(int& codici);

// The editing keys of the user's line, as a terminal's settings name them;
// 0 for none. Backspace, Ctrl+H, Enter and Ctrl+D work besides.
struct TastiDiRiga {
  unsigned char cancella;         // one character back
  unsigned char cancella_riga;    // the whole line
  unsigned char cancella_parola;  // the word before the cursor
  unsigned char fine;             // ends the line, or the input on an empty one
};

// Takes one line from the keyboard, however long, echoing as a terminal's
// line mode does, and returns at most `quanti` bytes of it, its line feed
// last; the next calls return the rest of it first. Printable ASCII is
// taken, a tab as a blank; keys of several codes, control keys and
// characters beyond ASCII, which no number holds, are dropped unechoed. 0
// when the input ended on an empty line; -1 when the console failed.
long modifica_riga(char* dove, std::size_t quanti, const TastiDiRiga& tasti);

// A key is about to be read from the keyboard, not from std::cin: what a
// number left of its line, which answers the next number, is taken out of
// std::cin, and the next line edit types it again, echoed, as it takes it.
// The screen has changed since it was typed.
void accantona_la_riga();

// For the handler of a signal that stops the process or ends the run: gives
// `scrivi` what was flushed and is not written yet, as the screen takes it;
// `scrivi` says how much of it it wrote, and that much is not written again
// after a continue. Safe in a handler as far as `scrivi` is: the bytes it is
// given are not changed meanwhile.
void consegna_sospesi(std::size_t (*scrivi)(const char* dati,
                                            std::size_t quanti));

// For the same handlers: whether the last byte written to standard output
// ended a line (or nothing was written yet).
bool riga_finita();

// For the same handlers: whether the output's buffer is being written, so
// that some of its bytes may be out and the rest not.
bool svuotamento_in_corso();

// Writes again the line the cursor is on, from its start, as it was
// written: after a stop and a continue, whoever had the terminal may have
// written over it. False once the output has failed.
bool ridisegna_riga();

#endif

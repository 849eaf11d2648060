#ifndef VELMIRTO_TERMINFO_H
#define VELMIRTO_TERMINFO_H

#include <string>
#include <vector>

// What a terminal type's terminfo entry says of it: what each of its keys
// sends, and whether it can clear the screen and draw a line over another
// (save and restore the cursor, erase to the screen's end). With no entry
// here, no keys, and the screen taken for one that can.
struct VoceTerminfo {
  std::vector<std::string> tasti;
  bool pulisce = true;
  bool ridisegna = true;
  // How it clears, where not as ECMA-48 does (`ESC [`): vt52's ESC H ESC J,
  // adm3a's Ctrl+Z. Empty for an ECMA-48 screen.
  std::string pulizia_propria;
};

VoceTerminfo voce_terminfo(const char* terminale);

#endif

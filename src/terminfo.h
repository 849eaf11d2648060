#ifndef VELMIRTO_TERMINFO_H
#define VELMIRTO_TERMINFO_H

#include <string>
#include <vector>

// What each key of a terminal type sends, as its terminfo entry says: none
// when the type has no entry here.
std::vector<std::string> tasti_terminfo(const char* terminale);

#endif

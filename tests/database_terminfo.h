#ifndef VELMIRTO_TESTS_DATABASE_TERMINFO_H
#define VELMIRTO_TESTS_DATABASE_TERMINFO_H

#include <string>
#include <vector>

// One key of one terminal type, as the system's terminfo database has it.
struct TastoDelDatabase {
  std::string tipo;
  std::string capacita;  // "kf1", "kcuu1", ...
  std::string codici;
  bool pulisce = false;  // the type clears its screen (clear)
};

// Every k* string capability of every terminal type the database holds
// (toe -a), read through the terminfo library.
std::vector<TastoDelDatabase> tasti_del_database();

// The type's clear (clear), its delays ($<...>) left out; empty for none.
std::string pulizia_del_database(const std::string& tipo);

#endif

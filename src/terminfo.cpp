// The keys of a terminal type, out of its compiled terminfo entry, read
// here so that no library is needed, the static 32-bit build included.
#include "terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int magia_16 = 0432;   // numbers of 16 bits
constexpr int magia_32 = 01036;  // numbers of 32 bits

// Where each key_* capability stands among the standard strings, as
// ncurses numbers them: kbs to kdch1 and on, the keypad, kcbt, the kf11
// to kf63 block and the rest. Not kmous: it only begins a mouse report.
struct Gruppo {
  int da, a;
};
constexpr Gruppo tasti_standard[] = {
    {55, 87}, {139, 143}, {148, 148}, {158, 214}, {216, 268}};

// The strings the screen needs, as ncurses numbers them.
constexpr int clear_screen = 5, clr_eos = 7, restore_cursor = 126,
              save_cursor = 128;

bool e_un_tasto(int indice) {
  for (const Gruppo& gruppo : tasti_standard)
    if (indice >= gruppo.da && indice <= gruppo.a) return true;
  return false;
}

// Only a regular file is read, and no more of it than an entry can hold: a
// FIFO or a device put in its place would hold the program before its
// first prompt, or fill its memory.
std::string leggi_file(const std::string& percorso) {
  constexpr std::size_t al_piu = 65536;  // an entry holds 32,768 bytes
  std::string dati;
  const int file = open(percorso.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return dati;
  struct stat stato {};
  if (fstat(file, &stato) == 0 && S_ISREG(stato.st_mode) &&
      stato.st_size <= static_cast<off_t>(al_piu)) {
    char pezzo[4096];
    ssize_t letti;
    while (dati.size() <= al_piu &&
           ((letti = read(file, pezzo, sizeof pezzo)) > 0 ||
            (letti < 0 && errno == EINTR)))
      if (letti > 0) dati.append(pezzo, static_cast<std::size_t>(letti));
  }
  close(file);
  return dati.size() <= al_piu ? dati : std::string();
}

int breve(const std::string& dati, std::size_t dove) {
  if (dove + 2 > dati.size()) return -1;
  const int valore = static_cast<unsigned char>(dati[dove]) |
                     static_cast<unsigned char>(dati[dove + 1]) << 8;
  return valore >= 0x8000 ? valore - 0x10000 : valore;
}

// A clear that is not ECMA-48's, as it is sent: its delays ($<20>), which
// only a slow terminal of old needs, left out.
std::string propria(const std::string& pulizia) {
  if (pulizia.empty() || pulizia.compare(0, 2, "\x1b[") == 0) return {};
  std::string fuori;
  for (std::size_t i = 0; i < pulizia.size(); ++i) {
    const std::size_t chiude = pulizia.find('>', i);
    if (pulizia.compare(i, 2, "$<") == 0 && chiude != std::string::npos)
      i = chiude;
    else
      fuori += pulizia[i];
  }
  return fuori;
}

VoceTerminfo dalla_voce(const std::string& dati) {
  VoceTerminfo voce;
  std::vector<std::string>& tasti = voce.tasti;
  const int magia = breve(dati, 0);
  if (magia != magia_16 && magia != magia_32) return voce;
  const int nomi = breve(dati, 2), booleani = breve(dati, 4),
            numeri = breve(dati, 6), stringhe = breve(dati, 8),
            tabella = breve(dati, 10);
  if (nomi < 0 || booleani < 0 || numeri < 0 || stringhe < 0 || tabella < 0)
    return voce;
  std::size_t dove = 12 + static_cast<std::size_t>(nomi + booleani);
  dove += dove % 2;
  dove += static_cast<std::size_t>(numeri) * (magia == magia_32 ? 4 : 2);
  const std::size_t inizio_tabella =
      dove + 2 * static_cast<std::size_t>(stringhe);
  if (inizio_tabella + static_cast<std::size_t>(tabella) > dati.size())
    return voce;
  // Absent or cancelled; an offset that points outside is no proof.
  const auto manca = [&](int indice) {
    if (indice >= stringhe) return true;
    const int scarto = breve(dati, dove + 2 * static_cast<std::size_t>(indice));
    return scarto == -1 || scarto == -2;
  };
  const auto stringa = [&](int indice) {
    const int scarto = breve(dati, dove + 2 * static_cast<std::size_t>(indice));
    if (scarto < 0 || scarto >= tabella) return std::string();
    const std::size_t da = inizio_tabella + static_cast<std::size_t>(scarto);
    const std::size_t fine = dati.find('\0', da);
    return fine == std::string::npos ? std::string()
                                     : dati.substr(da, fine - da);
  };
  voce.pulisce = !manca(clear_screen);
  if (voce.pulisce) voce.pulizia_propria = propria(stringa(clear_screen));
  voce.ridisegna =
      !manca(save_cursor) && !manca(restore_cursor) && !manca(clr_eos);
  for (int i = 0; i < stringhe; ++i) {
    const int scarto = breve(dati, dove + 2 * static_cast<std::size_t>(i));
    if (!e_un_tasto(i) || scarto < 0 || scarto >= tabella) continue;
    const std::size_t da = inizio_tabella + static_cast<std::size_t>(scarto);
    const std::size_t fine = dati.find('\0', da);
    if (fine == std::string::npos) continue;
    if (fine > da) tasti.push_back(dati.substr(da, fine - da));
  }
  return voce;
}

// The places ncurses looks in, in its order.
std::vector<std::string> cartelle() {
  std::vector<std::string> dove;
  if (const char* propria = std::getenv("TERMINFO")) dove.push_back(propria);
  if (const char* casa = std::getenv("HOME"))
    dove.push_back(std::string(casa) + "/.terminfo");
  if (const char* elenco = std::getenv("TERMINFO_DIRS")) {
    std::string voci = elenco;
    for (std::size_t da = 0; da <= voci.size();) {
      std::size_t a = voci.find(':', da);
      if (a == std::string::npos) a = voci.size();
      if (a > da) dove.push_back(voci.substr(da, a - da));
      da = a + 1;
    }
  }
  for (const char* sistema : {"/etc/terminfo", "/lib/terminfo",
                              "/usr/share/terminfo", "/usr/lib/terminfo"})
    dove.push_back(sistema);
  return dove;
}

}  // namespace

VoceTerminfo voce_terminfo(const char* terminale) {
  if (terminale == nullptr || *terminale == '\0' ||
      std::string(terminale).find('/') != std::string::npos)
    return {};
  const std::string nome = terminale;
  char esadecimale[3];
  static const char cifre[] = "0123456789abcdef";
  const auto primo = static_cast<unsigned char>(nome[0]);
  esadecimale[0] = cifre[primo >> 4];
  esadecimale[1] = cifre[primo & 15];
  esadecimale[2] = '\0';
  for (const std::string& cartella : cartelle())
    for (const std::string& sotto :
         {nome.substr(0, 1), std::string(esadecimale)}) {
      const std::string dati = leggi_file(cartella + "/" + sotto + "/" + nome);
      if (!dati.empty()) return dalla_voce(dati);
    }
  return {};
}

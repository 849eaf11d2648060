// The whole program against a plain one doing the same work: 2,000,000
// random values pushed with key 2, the list drawn once, then quit. Runs the
// two in turn, output to /dev/null, and prints median times, peak memory and
// their ratios beside their goals. Then key 4 popping those values against
// key 2 pushing them, with the redraw after each, the output read through a
// pipe as a terminal or a pager would.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Misura {
  double secondi;
  long picco_kib;
};

// With `letta`, the output goes through a pipe, read here and dropped.
Misura misura(const char* programma, const char* argomento,
              const std::string& input, bool letta = false) {
  int tubo[2], uscita[2];
  if (pipe(tubo) || pipe(uscita)) std::abort();
  const auto inizio = std::chrono::steady_clock::now();
  const pid_t figlio = fork();
  if (figlio == 0) {
    dup2(tubo[0], 0);
    close(tubo[0]);
    close(tubo[1]);
    dup2(letta ? uscita[1] : open("/dev/null", O_WRONLY), 1);
    close(uscita[0]);
    close(uscita[1]);
    execl(programma, programma, argomento, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(tubo[0]);
  if (write(tubo[1], input.data(), input.size()) !=
      static_cast<ssize_t>(input.size()))
    std::abort();
  close(tubo[1]);
  close(uscita[1]);
  static char scarto[1 << 16];
  while (read(uscita[0], scarto, sizeof scarto) > 0) {
  }
  close(uscita[0]);
  int stato = 0;
  rusage uso{};
  wait4(figlio, &stato, 0, &uso);
  const std::chrono::duration<double> durata =
      std::chrono::steady_clock::now() - inizio;
  if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) std::abort();
  return {durata.count(), uso.ru_maxrss};
}

template <typename T>
T mediana(std::vector<T> valori) {
  std::sort(valori.begin(), valori.end());
  return valori[valori.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s VELMIRTO PIANO [RUNS]\n", argv[0]);
    return 2;
  }
  const int giri = argc > 3 ? std::atoi(argv[3]) : 9;
  // The tab after the capacity is a key bound to nothing: one empty redraw.
  const std::string copione = "2000000\t2 2000000xn";
  std::vector<double> tempi_v, tempi_p;
  std::vector<long> picchi_v, picchi_p;
  for (int i = 0; i < giri; ++i) {
    const Misura v = misura(argv[1], nullptr, copione);
    const Misura p = misura(argv[2], "2000000", "");
    tempi_v.push_back(v.secondi);
    picchi_v.push_back(v.picco_kib);
    tempi_p.push_back(p.secondi);
    picchi_p.push_back(p.picco_kib);
  }
  const double tv = mediana(tempi_v), tp = mediana(tempi_p);
  const long mv = mediana(picchi_v), mp = mediana(picchi_p);
  std::printf("velmirto: %.3f s, %ld KiB peak\n", tv, mv);
  std::printf("plain:    %.3f s, %ld KiB peak\n", tp, mp);
  std::printf("medians of %d runs\n", giri);
  std::printf("velmirto / plain, time: %.2f (obiettivo <= 1.1)\n", tv / tp);
  std::printf("velmirto / plain, peak memory: %.2f (obiettivo <= 1.1)\n",
              static_cast<double>(mv) / mp);

  // Each key as the difference between a run with it and one without.
  const std::string vuota = "2000000\nn", piena = "2000000\n2 2000000\nn",
                    svuotata = "2000000\n2 2000000\n4 2000000\nn";
  std::vector<double> tasto2, tasto4;
  for (int i = 0; i < giri; ++i) {
    const double v = misura(argv[1], nullptr, vuota, true).secondi;
    const double p = misura(argv[1], nullptr, piena, true).secondi;
    const double s = misura(argv[1], nullptr, svuotata, true).secondi;
    tasto2.push_back(p - v);
    tasto4.push_back(s - p);
  }
  const double t2 = mediana(tasto2), t4 = mediana(tasto4);
  std::printf("through a pipe, 2,000,000 values: key 2 %.3f s, key 4 %.3f s\n",
              t2, t4);
  std::printf("key 4 / key 2: %.2f (obiettivo <= 3)\n", t4 / t2);
  return 0;
}

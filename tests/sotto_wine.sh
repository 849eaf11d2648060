#!/usr/bin/env bash
# A Windows build under wine: the piped tables, a soak and the console run,
# driven by the Linux test build.
#   tests/sotto_wine.sh LINUX_BUILD VELMIRTO_EXE [SESSIONS [CASES]]
# SESSIONS 0 leaves the soak out; CASES, a GoogleTest filter, picks the
# piped cases to run.
# The wine prefix is $WINEPREFIX, or wine/ beside the program. A 32-bit
# program needs Debian's wine32 (architecture i386) besides wine64, and
# VELMIRTO_DIMENSIONE_NODO=8.
set -euo pipefail
prove=$1/tests
exe=$(realpath "$2")
export WINEDEBUG=-all WINEPREFIX
WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wine}
# No offers to install wine's .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's `wine` takes the 32-bit loader whenever wine32 is installed, and
# that one cannot start where the kernel runs no 32-bit code: each program
# gets the loader of its own kind.
case $(file -b "$exe") in
  PE32+*) wine=/usr/lib/wine/wine64 ;;
  *) wine=/usr/lib/wine/wine ;;
esac
[[ -x $wine ]] || wine=$(command -v wine)
export WINELOADER=$wine
export VELMIRTO_PROGRAMMA="$wine $exe" VELMIRTO_TESTO_WINDOWS=1

# A new prefix takes seconds to set up; better once here than in a test.
# A 64-bit prefix runs both kinds of program, and the 64-bit wine sets it up
# natively even where the 32-bit one runs only emulated.
if [[ -x /usr/lib/wine/wine64 ]]; then
  /usr/lib/wine/wine64 wineboot -i </dev/null
else
  "$wine" wineboot -i </dev/null
fi

# The last wine program alive in a prefix takes about 3 s to end: one kept
# waiting on a fifo for the whole run brings every session to a tenth of it.
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 9<>"$fifo"
"$wine" "$exe" <"$fifo" >/dev/null 2>&1 9>&- &
inattivo=$!
rm "$fifo"
finisci() {
  exec 9>&-  # its input ends, so it ends
  wait "$inattivo" || true
  wineserver -w
}
trap finisci EXIT

# Not here: the memory limit (RLIMIT_AS bounds wine, not the program), the
# memory given back (the size measured is wine's as much as the program's),
# a reader that closes the output while the program waits for a key
# (Windows cannot wait on the pipe's other end; the program finds out at
# its next write), a file-size limit (it bounds wine too) and a
# non-blocking pipe (a POSIX matter). The pty tests check a POSIX
# terminal's modes and sequences: the console has its own run below.
# None of them holds the idle copy's fifo: a wineserver one of their wine
# programs starts (as when the idle copy is slow to come up, emulated) would
# keep it open, and the idle copy would never see its input end.
esclusi='MemoriaEsaurita.*:MemoriaRestituita.*:UscitaChiusa.*:UscitaNonBloccante.*:UscitaRotta.FileTroppoGrande'
"$prove/test_dialogo" --gtest_brief=1 --gtest_filter="${4:-*}-$esclusi" 9>&-
sessioni=${3:-400}
if ((sessioni > 0)); then
  VELMIRTO_SESSIONI=$sessioni "$prove/test_soak" 9>&-
fi
"$prove/test_console_windows" 9>&-

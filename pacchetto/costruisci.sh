#!/usr/bin/env bash
# The Debian package, built as Debian builds its own: with the compiler and
# linker flags of dpkg-buildflags, hardening included, and reproducibly, so
# that the same sources give the same bytes (SOURCE_DATE_EPOCH from the last
# commit, or from the changelog where there is no git history).
#   pacchetto/costruisci.sh BUILD_DIRECTORY [PAGE]
# leaves BUILD_DIRECTORY/velmirto_VERSION_ARCH.deb; with PAGE (the page as
# one file, build-web/velmirto.html) it carries the page too.
set -euo pipefail
sorgenti=$(cd "$(dirname "$0")/.." && pwd)
cartella=$1
pagina=${2:+$(realpath "$2")}
cd "$sorgenti"  # dpkg-buildflags maps this folder's path out of the build

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l pacchetto/changelog -STimestamp)
fi
export SOURCE_DATE_EPOCH
# Debian's defaults leave out binding at load time: all of it, then.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
for variabile in CFLAGS CXXFLAGS CPPFLAGS LDFLAGS; do
  export "$variabile=$(dpkg-buildflags --get "$variabile")"
done

# The build folder's path, which the debug information names and the build
# id sums, mapped out too: any folder gives the same package.
mkdir -p "$cartella"
mappa="-ffile-prefix-map=$(cd "$cartella" && pwd)=."

# Build type None, as Debian's CMake builds: the flags are these alone.
cmake -S . -B "$cartella" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS $mappa" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DVELMIRTO_PAGINA="$pagina"
cmake --build "$cartella" -j2 --target velmirto documenti
# CPack strips the symbols; the compilers' names go as dh_strip drops them.
objcopy --remove-section=.comment "$cartella/velmirto"
(cd "$cartella" && cpack)

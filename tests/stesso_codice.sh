#!/usr/bin/env bash
# push and pop compile at -O2 to exactly the code they compiled to before the
# page's lesson: its hooks go into the page's copy of the sources only.
#   stesso_codice.sh <C++ compiler> <source tree>
# Exits 77 (skipped) where the history does not reach that commit.
set -euo pipefail
compilatore=$1
radice=$2
prima=175596e
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT

if ! git -C "$radice" cat-file -e "$prima:src/nodo.cpp" 2>/dev/null; then
  echo "commit $prima is not in this clone's history: nothing to compare with"
  exit 77
fi
mkdir "$cartella/prima"
for file in nodo.cpp nodo.h; do
  git -C "$radice" show "$prima:src/$file" >"$cartella/prima/$file"
done

# One function's instructions, without the addresses that depend on where it
# lies in the object.
function codice() {
  objdump -d -r --no-show-raw-insn --disassemble="$2" "$1" |
    sed -n '/^[0-9a-f]* <.*>:$/,$p' | sed -e 's/^ *[0-9a-f]*://' -e 's/[0-9a-f]\+ </</'
}

"$compilatore" -std=c++17 -O2 -c "$cartella/prima/nodo.cpp" -o "$cartella/prima.o"
"$compilatore" -std=c++17 -O2 -c "$radice/src/nodo.cpp" -o "$cartella/ora.o"
for funzione in _Z4pushRP4nodoRii _Z3popRP4nodoRi; do
  codice "$cartella/prima.o" "$funzione" >"$cartella/prima.s"
  codice "$cartella/ora.o" "$funzione" >"$cartella/ora.s"
  if [[ ! -s $cartella/prima.s ]]; then
    echo "no $funzione in the code of $prima"
    exit 1
  fi
  if ! diff -u "$cartella/prima.s" "$cartella/ora.s"; then
    echo "$funzione compiles to other code than at $prima"
    exit 1
  fi
done

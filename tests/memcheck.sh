#!/bin/sh
# Sessions through every command under valgrind: no memory error anywhere,
# and nothing lost once every node has been popped.
set -eu
programma=$1
valgrind="valgrind --quiet --error-exitcode=99"

# Every command, its refusals and bad numbers; nodes still held at n go with
# the process, so leaks are not looked at here.
printf '3\n1 5\n1 abc\nx2 1\n2 9\n3\n4 1\n4 9\nm 0\nm 5\n2 2\n1 -7\n4 x\nxm 1\n3x2 -2\n3\n3\n3\n4 1\nn' |
  $valgrind --leak-check=no "$programma" >/dev/null

printf '4\n1 5\n2 3\n4 2\n3\n1 9\n4 2\n3\nn' |
  $valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
    --show-leak-kinds=definite,indirect,possible \
    "$programma" >/dev/null

# Input that ends at a prompt, and at the pause.
printf '3\n1 4\n2' | $valgrind --leak-check=no "$programma" >/dev/null
printf '3\n3' | $valgrind --leak-check=no "$programma" >/dev/null
echo "memcheck: clean"

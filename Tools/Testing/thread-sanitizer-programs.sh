#!/usr/bin/env bash
# The test programs of a configured tree, for the thread-sanitizer command: every executable the
# tree builds whose name ends in "Tests", as its path below the tree, one a line, sorted, less the
# programs named after the tree. A library's new test program is in as soon as its tree has it.
#   Tools/Testing/thread-sanitizer-programs.sh TREE [LEFT-OUT-PROGRAM...]
set -euo pipefail

tree=$1
shift
ninja -C "$tree" -t targets all | sed -nE 's/^(([^ :]*\/)?[A-Za-z0-9]+Tests): C(XX)?_EXECUTABLE_LINKER.*/\1/p' | sort |
  while read -r path; do
    for left in "$@"; do
      [ "${path##*/}" = "$left" ] && continue 2
    done
    echo "$path"
  done

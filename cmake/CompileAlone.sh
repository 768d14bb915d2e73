#!/bin/sh
# Compiler launcher of the compile-alone check: runs the compile line Ninja gives for its syntax
# only, so that no code is made, then leaves an empty object file behind, so that Ninja reruns the
# check only when the file or a header it reads (its dependency file lists them) changes.
object=
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && object=$argument
  previous=$argument
done
"$@" -fsyntax-only || exit $?
[ -n "$object" ] && : >"$object"

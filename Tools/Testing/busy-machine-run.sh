#!/bin/sh
# Runs a command beside a CPU load of its own: one busy loop per processor (or BUSY_LOOPS of them)
# for as long as the command runs, so that a test whose verdict hangs on the machine's speed shows
# itself. The status is the command's.
#   busy-machine-run.sh [command...]      (default: ./build.sh test, from the repository's root)
cd "$(dirname "$0")/../.." || exit 2
[ $# -gt 0 ] || set -- ./build.sh test
loops=${BUSY_LOOPS:-$(nproc)}
pids=
i=0
while [ "$i" -lt "$loops" ]; do
  sh -c 'while :; do :; done' &
  pids="$pids $!"
  i=$((i + 1))
done
trap 'kill $pids 2>/dev/null' EXIT INT TERM
echo "busy-machine-run: $loops busy loops beside: $*" >&2
"$@"
status=$?
kill $pids 2>/dev/null
trap - EXIT
echo "busy-machine-run: exit status $status, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
exit $status

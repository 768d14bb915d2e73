#!/bin/sh
# One fuzzer's short run over its seeds, as a test of the sanitizer flavour: the seed writer fills a
# fresh folder and the kept inputs (Seeds/<fuzzer>) are copied beside what it wrote, then the fuzzer
# reads every seed and tries a fixed number of mutations of them from a fixed random seed, so that a
# run is the same on every machine. A crash, a sanitizer report, an allocation past the limit or a
# seed the writer cannot write fails it. The limit is the options' -rss_limit_mb (its CTest entry
# gives the memory the entry weighs), else libFuzzer's own, 2,048 MiB.
#   run-seeded-fuzzer.sh <seed writer|-> <kept seeds folder|-> <fuzzer> <work folder> <mutations>
#                        [fuzzer options...]
set -e
writer=$1
kept=$2
fuzzer=$3
work=$4
mutations=$5
shift 5
# The writer and the fuzzer are judged as the test pass judges its programs (zanth_leak_suppressions
# in cmake/Zanth.cmake): under its leak suppressions, which name only libraries the engine does not
# own (a caller's own take their place), and without intercepting __tls_get_addr.
case ":${LSAN_OPTIONS:-}" in
  *:intercept_tls_get_addr=*) ;;
  *:suppressions=*) LSAN_OPTIONS="print_suppressions=0:intercept_tls_get_addr=0:$LSAN_OPTIONS" ;;
  *) LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/../Testing" && pwd)/lsan-suppressions.txt:print_suppressions=0:intercept_tls_get_addr=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" ;;
esac
export LSAN_OPTIONS
rm -rf "$work"
mkdir -p "$work/seeds" "$work/found"
if [ "$writer" != - ]; then
  "$writer" "$work/seeds"
fi
if [ "$kept" != - ]; then
  cp "$kept"/* "$work/seeds/"
fi
seeds=$(ls "$work/seeds" | wc -l)
# Inputs the mutations find go to their own folder, so the seeds stay as written. Leaks are looked
# for after each input whatever the test pass asks of the other programs: a reader that keeps what
# it allocated for a damaged input does it on every load. An input is a hang only after ten minutes:
# on a machine several times oversubscribed one input of a few seconds took over a minute, and the
# test's own limit (fifteen minutes) stays the outer bound.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1" exec "$fuzzer" -seed=1 -runs=$((seeds + mutations)) -timeout=600 -print_final_stats=1 \
  "$@" "$work/found" "$work/seeds"

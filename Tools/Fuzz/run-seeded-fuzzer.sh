#!/bin/sh
# One fuzzer's short run over its seeds, as a test of the sanitizer flavour: the seed writer fills a
# fresh folder, then the fuzzer reads every seed and tries a fixed number of mutations of them from
# a fixed random seed, so that a run is the same on every machine. A crash, a sanitizer report, an
# allocation past the limit or a seed the writer cannot write fails it.
#   run-seeded-fuzzer.sh <seed writer> <fuzzer> <work folder> <mutations> [fuzzer options...]
set -e
writer=$1
fuzzer=$2
work=$3
mutations=$4
shift 4
rm -rf "$work"
mkdir -p "$work/seeds" "$work/found"
"$writer" "$work/seeds"
seeds=$(ls "$work/seeds" | wc -l)
# Inputs the mutations find go to their own folder, so the seeds stay as written.
exec "$fuzzer" -seed=1 -runs=$((seeds + mutations)) -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
  "$@" "$work/found" "$work/seeds"

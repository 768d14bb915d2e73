#!/bin/sh
# Configures and builds the fuzzers with clang, AddressSanitizer and UndefinedBehaviorSanitizer, every
# library instrumented for libFuzzer's coverage, then writes the seed corpus. The vptr check stays
# off: it needs the type information of every class a library casts to, also of libraries the
# fuzzers do not link.
#   Tools/Fuzz/build-fuzzers.sh [build folder]      (default: build/fuzzers)
# Run:  <build>/Tools/Fuzz/SafeReadFuzzer -max_total_time=600 <build>/fuzz-corpus <build>/fuzz-seeds
#       <build>/Tools/Fuzz/ArchiveReaderFuzzer -max_total_time=600 -rss_limit_mb=2048 <build>/archive-fuzz-corpus <build>/archive-fuzz-seeds
#       <build>/Tools/Fuzz/JsonReaderFuzzer -max_total_time=600 -dict=<source>/Tools/Fuzz/json.dict <build>/json-fuzz-corpus
set -e
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build/fuzzers}
export CCACHE_BASEDIR="$source_dir"
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
sanitize="$sanitize -fsanitize-ignorelist=$source_dir/Tools/Fuzz/ubsan-ignorelist.txt"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g $sanitize" -DCMAKE_C_FLAGS_DEBUG="-O1 -g $sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZANTH_FUZZERS=ON -DZANTH_WARNINGS_AS_ERRORS=OFF -DZANTH_SANITIZE=OFF -DZANTH_SYSTEM_ALLOCATOR=ON -DZANTH_UNITY_BUILD=OFF -DZANTH_BENCHMARKS=OFF
ninja -C "$build_dir" SafeReadFuzzer safe-read-fuzz-seeds ArchiveReaderFuzzer archive-reader-fuzz-seeds
mkdir -p "$build_dir/fuzz-seeds" "$build_dir/fuzz-corpus" "$build_dir/archive-fuzz-seeds" "$build_dir/archive-fuzz-corpus"
"$build_dir/Tools/Fuzz/safe-read-fuzz-seeds" "$build_dir/fuzz-seeds"
"$build_dir/Tools/Fuzz/archive-reader-fuzz-seeds" "$build_dir/archive-fuzz-seeds"
ninja -C "$build_dir" JsonReaderFuzzer
mkdir -p "$build_dir/json-fuzz-corpus"

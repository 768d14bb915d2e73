#!/bin/sh
# Configures and builds the fuzzers with clang, AddressSanitizer and UndefinedBehaviorSanitizer, every
# library instrumented for libFuzzer's coverage, writes the seed corpora and runs each fuzzer once
# over its seeds, so that a seed that no longer reads cleanly fails the script. The vptr check stays
# off: it needs the type information of every class a library casts to, also of libraries the
# fuzzers do not link.
#   Tools/Fuzz/build-fuzzers.sh [build folder]      (default: build/fuzzers)
# Run:  <build>/Tools/Fuzz/SafeReadFuzzer -max_total_time=600 <build>/fuzz-corpus <build>/fuzz-seeds
#       <build>/Tools/Fuzz/ArchiveReaderFuzzer -max_total_time=600 -rss_limit_mb=2048 <build>/archive-fuzz-corpus <build>/archive-fuzz-seeds
#       <build>/Tools/Fuzz/JsonReaderFuzzer -max_total_time=600 -dict=<source>/Tools/Fuzz/json.dict <build>/json-fuzz-corpus <build>/json-fuzz-seeds
#       <build>/Tools/Fuzz/NavMeshTileFuzzer -max_total_time=600 <build>/navmesh-fuzz-corpus <build>/navmesh-fuzz-seeds
#       <build>/Tools/Fuzz/NavMeshCarveFuzzer -max_total_time=600 <build>/navmesh-carve-fuzz-corpus <build>/navmesh-carve-fuzz-seeds
#       <build>/Tools/Fuzz/NavMeshDataFuzzer -max_total_time=600 <build>/navmesh-data-fuzz-corpus <build>/navmesh-data-fuzz-seeds
#       <build>/Tools/Fuzz/TransportReceiveFuzzer -max_total_time=600 <build>/transport-fuzz-corpus <build>/transport-fuzz-seeds
#       <build>/Tools/Fuzz/ProceduralKitFuzzer -max_total_time=600 <build>/procedural-fuzz-corpus <build>/procedural-fuzz-seeds
#       <build>/Tools/Fuzz/TerrainDataFuzzer -max_total_time=600 <build>/terrain-fuzz-corpus <build>/terrain-fuzz-seeds
#       <build>/Tools/Fuzz/AnimationClipFuzzer -max_total_time=600 <build>/animation-clip-fuzz-corpus <build>/animation-clip-fuzz-seeds
set -e
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build/fuzzers}
jobs=${ZANTH_FUZZ_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$source_dir"
"$source_dir/Tools/install-dependencies.sh"
# Without clang's libFuzzer runtime no target links: say so before configuring anything.
fuzzer_runtime=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
if [ ! -f "$fuzzer_runtime" ]; then
  echo "build-fuzzers.sh: clang++ with libFuzzer (libclang_rt.fuzzer-x86_64.a) is needed and was not found" >&2
  exit 1
fi
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
sanitize="$sanitize -fsanitize-ignorelist=$source_dir/cmake/ubsan-ignorelist.txt"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g $sanitize" -DCMAKE_C_FLAGS_DEBUG="-O1 -g $sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZANTH_FUZZERS=ON -DZANTH_WARNINGS_AS_ERRORS=OFF -DZANTH_SANITIZE=OFF -DZANTH_SYSTEM_ALLOCATOR=ON -DZANTH_UNITY_BUILD=OFF -DZANTH_BENCHMARKS=OFF
ninja -C "$build_dir" -j "$jobs" SafeReadFuzzer safe-read-fuzz-seeds ArchiveReaderFuzzer archive-reader-fuzz-seeds JsonReaderFuzzer \
  NavMeshTileFuzzer navmesh-tile-fuzz-seeds NavMeshCarveFuzzer navmesh-carve-fuzz-seeds NavMeshDataFuzzer navmesh-data-fuzz-seeds TransportReceiveFuzzer transport-receive-fuzz-seeds ProceduralKitFuzzer procedural-kit-fuzz-seeds \
  TerrainDataFuzzer terrain-data-fuzz-seeds AnimationClipFuzzer animation-clip-fuzz-seeds

mkdir -p "$build_dir/fuzz-seeds" "$build_dir/fuzz-corpus" "$build_dir/archive-fuzz-seeds" "$build_dir/archive-fuzz-corpus" \
  "$build_dir/json-fuzz-seeds" "$build_dir/json-fuzz-corpus" "$build_dir/navmesh-fuzz-seeds" "$build_dir/navmesh-fuzz-corpus" "$build_dir/navmesh-carve-fuzz-seeds" "$build_dir/navmesh-carve-fuzz-corpus" "$build_dir/navmesh-data-fuzz-seeds" "$build_dir/navmesh-data-fuzz-corpus" \
  "$build_dir/transport-fuzz-seeds" "$build_dir/transport-fuzz-corpus" "$build_dir/procedural-fuzz-seeds" "$build_dir/procedural-fuzz-corpus" \
  "$build_dir/terrain-fuzz-seeds" "$build_dir/terrain-fuzz-corpus" "$build_dir/animation-clip-fuzz-seeds" "$build_dir/animation-clip-fuzz-corpus"
"$build_dir/Tools/Fuzz/safe-read-fuzz-seeds" "$build_dir/fuzz-seeds"
"$build_dir/Tools/Fuzz/archive-reader-fuzz-seeds" "$build_dir/archive-fuzz-seeds"
"$build_dir/Tools/Fuzz/navmesh-tile-fuzz-seeds" "$build_dir/navmesh-fuzz-seeds"
"$build_dir/Tools/Fuzz/navmesh-carve-fuzz-seeds" "$build_dir/navmesh-carve-fuzz-seeds"
"$build_dir/Tools/Fuzz/navmesh-data-fuzz-seeds" "$build_dir/navmesh-data-fuzz-seeds"
"$build_dir/Tools/Fuzz/transport-receive-fuzz-seeds" "$build_dir/transport-fuzz-seeds"
"$build_dir/Tools/Fuzz/procedural-kit-fuzz-seeds" "$build_dir/procedural-fuzz-seeds"
"$build_dir/Tools/Fuzz/terrain-data-fuzz-seeds" "$build_dir/terrain-fuzz-seeds"
"$build_dir/Tools/Fuzz/animation-clip-fuzz-seeds" "$build_dir/animation-clip-fuzz-seeds"
# The JSON reader's seeds: an empty object, every member its record asks for, arrays and nesting.
printf '{}' > "$build_dir/json-fuzz-seeds/empty"
printf '{"flag":1,"byte":200,"boolean":true,"sbyte":-3,"short":-300,"ushort":60000,"int":-70000,"uint":4000000000,"long":-5,"hex":"0x1F","float":0.5,"double":1e300,"name":"a\\u00e9","stdName":"b"}' \
  > "$build_dir/json-fuzz-seeds/scalars"
printf '{"vector":{"x":1,"y":2,"z":3},"rotation":{"x":0,"y":0,"z":0,"w":1},"rect":{"x":0,"y":0,"width":2,"height":3},"color":{"r":1,"g":0.5,"b":0,"a":1},"ints":[1,2,3],"bools":[true,false],"hexes":["1","2"],"reference":{"instanceID":7}}' \
  > "$build_dir/json-fuzz-seeds/nested"

# Each fuzzer reads its seeds once and stops; a crash or a sanitizer report ends the script.
"$build_dir/Tools/Fuzz/SafeReadFuzzer" -runs=0 "$build_dir/fuzz-seeds"
"$build_dir/Tools/Fuzz/ArchiveReaderFuzzer" -runs=0 -rss_limit_mb=2048 "$build_dir/archive-fuzz-seeds"
"$build_dir/Tools/Fuzz/JsonReaderFuzzer" -runs=0 -dict="$source_dir/Tools/Fuzz/json.dict" "$build_dir/json-fuzz-seeds"
"$build_dir/Tools/Fuzz/NavMeshTileFuzzer" -runs=0 "$build_dir/navmesh-fuzz-seeds"
"$build_dir/Tools/Fuzz/NavMeshCarveFuzzer" -runs=0 "$build_dir/navmesh-carve-fuzz-seeds"
"$build_dir/Tools/Fuzz/NavMeshDataFuzzer" -runs=0 "$build_dir/navmesh-data-fuzz-seeds"
"$build_dir/Tools/Fuzz/TransportReceiveFuzzer" -runs=0 "$build_dir/transport-fuzz-seeds"
"$build_dir/Tools/Fuzz/ProceduralKitFuzzer" -runs=0 "$build_dir/procedural-fuzz-seeds"
"$build_dir/Tools/Fuzz/TerrainDataFuzzer" -runs=0 "$build_dir/terrain-fuzz-seeds"
"$build_dir/Tools/Fuzz/AnimationClipFuzzer" -runs=0 "$build_dir/animation-clip-fuzz-seeds"

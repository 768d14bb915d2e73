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
#       <build>/Tools/Fuzz/KitDatagramFuzzer -max_total_time=600 <build>/kit-datagram-fuzz-corpus <build>/kit-datagram-fuzz-seeds
#       <build>/Tools/Fuzz/ProceduralKitFuzzer -max_total_time=600 <build>/procedural-fuzz-corpus <build>/procedural-fuzz-seeds
#       <build>/Tools/Fuzz/TerrainDataFuzzer -max_total_time=600 <build>/terrain-fuzz-corpus <build>/terrain-fuzz-seeds
#       <build>/Tools/Fuzz/AnimationClipFuzzer -max_total_time=600 <build>/animation-clip-fuzz-corpus <build>/animation-clip-fuzz-seeds
#       and alike for the animator controller, avatar, particle system, GI data, legacy particle
#       renderer, sound data, audio clip, audio mixer, font and bundle reload fuzzers (their seed
#       folders are listed below).
# Each seed folder holds what the fuzzer's writer writes and the inputs kept in Seeds/<fuzzer>.
# The clang sanitizer flavour builds every fuzzer too and runs each over its seeds as a test
# (run-seeded-fuzzer.sh).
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
# Each fuzzer with its seed writer and the folder its seeds go to.
pairs="SafeReadFuzzer:safe-read-fuzz-seeds:fuzz-seeds
ArchiveReaderFuzzer:archive-reader-fuzz-seeds:archive-fuzz-seeds
NavMeshTileFuzzer:navmesh-tile-fuzz-seeds:navmesh-fuzz-seeds
NavMeshCarveFuzzer:navmesh-carve-fuzz-seeds:navmesh-carve-fuzz-seeds
NavMeshDataFuzzer:navmesh-data-fuzz-seeds:navmesh-data-fuzz-seeds
TransportReceiveFuzzer:transport-receive-fuzz-seeds:transport-fuzz-seeds
KitDatagramFuzzer:kit-datagram-fuzz-seeds:kit-datagram-fuzz-seeds
ProceduralKitFuzzer:procedural-kit-fuzz-seeds:procedural-fuzz-seeds
TerrainDataFuzzer:terrain-data-fuzz-seeds:terrain-fuzz-seeds
AnimatorControllerFuzzer:animator-controller-fuzz-seeds:animator-controller-fuzz-seeds
AnimationClipFuzzer:animation-clip-fuzz-seeds:animation-clip-fuzz-seeds
AvatarFuzzer:avatar-fuzz-seeds:avatar-fuzz-seeds
ParticleSystemFuzzer:particle-system-fuzz-seeds:particle-system-fuzz-seeds
GIDataFuzzer:gi-data-fuzz-seeds:gi-data-fuzz-seeds
LegacyParticleRendererFuzzer:legacy-particle-renderer-fuzz-seeds:legacy-particle-renderer-fuzz-seeds
SoundDataFuzzer:sound-data-fuzz-seeds:sound-data-fuzz-seeds
AudioClipFuzzer:audio-clip-fuzz-seeds:audio-clip-fuzz-seeds
AudioMixerFuzzer:audio-mixer-fuzz-seeds:audio-mixer-fuzz-seeds
FontFuzzer:font-fuzz-seeds:font-fuzz-seeds
AssetBundleReloadFuzzer:asset-bundle-reload-fuzz-seeds:asset-bundle-reload-fuzz-seeds"
targets="JsonReaderFuzzer"
for pair in $pairs; do
  targets="$targets ${pair%%:*} $(echo "$pair" | cut -d: -f2)"
done
# shellcheck disable=SC2086
ninja -C "$build_dir" -j "$jobs" $targets

# The JSON reader's seeds are all kept: an empty object, every member its record asks for, arrays
# and nesting.
mkdir -p "$build_dir/json-fuzz-seeds" "$build_dir/json-fuzz-corpus"
cp "$source_dir/Tools/Fuzz/Seeds/JsonReaderFuzzer"/* "$build_dir/json-fuzz-seeds/"
for pair in $pairs; do
  folder=$(echo "$pair" | cut -d: -f3)
  mkdir -p "$build_dir/$folder" "$build_dir/${folder%-seeds}-corpus"
  "$build_dir/Tools/Fuzz/$(echo "$pair" | cut -d: -f2)" "$build_dir/$folder"
  kept="$source_dir/Tools/Fuzz/Seeds/${pair%%:*}"
  if [ -d "$kept" ]; then
    cp "$kept"/* "$build_dir/$folder/"
  fi
done

# Each fuzzer reads its seeds once and stops; a crash or a sanitizer report ends the script.
for pair in $pairs; do
  "$build_dir/Tools/Fuzz/${pair%%:*}" -runs=0 -rss_limit_mb=2048 "$build_dir/$(echo "$pair" | cut -d: -f3)"
done
"$build_dir/Tools/Fuzz/JsonReaderFuzzer" -runs=0 -dict="$source_dir/Tools/Fuzz/json.dict" "$build_dir/json-fuzz-seeds"

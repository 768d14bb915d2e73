#!/usr/bin/env bash
# One entry point for set-up, building, running and testing.
#   ./build.sh run [player arguments]   install what is missing, build, run the player
#   ./build.sh test                     install what is missing, build both flavours, run every test
#   ./build.sh bench [filter]           build and run the benchmarks of the release flavour, then the
#                                       table of each row beside its anchor and its goal
#   ./build.sh tsan                     build every test program with the thread sanitizer, run
#                                       them and the sample player, report every race
# JOBS=N sets how many compiles run at once and how many test programs: a test stage runs its
# entries in one CTest run, N at once, each of which plays at most one game at a time, a server and
# its client as one (but for a few cases of the player's program that start up to six players
# themselves); it bounds the players of the thread-sanitizer command's runs too. Without JOBS the command takes as many as the memory available at the start holds, within
# the memory cgroup's limit, at most one per processor, and a test stage runs the player's shards
# and its other entries in two CTest runs side by side, that many at once in each, twice as many
# together (the first line says what was chosen). A machine whose memory cannot hold the heaviest
# test beside one compile stops the test and thread-sanitizer commands before they build, saying
# only what they need and what takes it, with status 3.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
if [ -n "${JOBS:-}" ] && ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "build.sh: JOBS must be a positive whole number, not '$JOBS'" >&2
  exit 2
fi

# A clone in another folder hits the same cache entries.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_COMPILERCHECK=content
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

configure() { # folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# Builds targets of a configured tree. The compilers and the linker take their memory from glibc's
# allocator, which is asked to back it with transparent huge pages where the system gives them on
# request: clang then compiles a unit in about a tenth less time (fewer page faults and TLB misses).
# A system without them, or an older glibc, ignores the setting; the tests run without it.
build_tree() { # folder, cmake --build arguments...
  local dir=$1; shift
  GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1 cmake --build "$dir" "$@"
}

# The test and run commands configure the release tree alike, so either reuses what the other built.
configure_release() {
  configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DZANTH_GAME_PLAYERS="$release_game_players"
}
build_release() { # [target]
  configure_release
  build_tree build/release -j "$compiles" ${1:+--target "$1"}
}

# The sanitizer flavour compiles in the release flavour's unity batches; beside them it parses every
# product file that follows another in its batch once more on its own, for its syntax only
# (ZanthCompileAlone, no code made), so that every file is checked to compile alone at a fraction of
# what compiling each one costs.
# It serves every label from the system allocator so that the sanitizers see real blocks. Line
# tables (-g1) are all a sanitizer's report needs for its stack's files and lines, and compile in
# about two thirds of the time full debug information takes.
# It builds with clang, whose stricter warnings and float-cast-overflow check g++ lacks, so the
# code is held to both compilers.
build_sanitize() {
  configure build/sanitize -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DZANTH_SANITIZE=ON -DZANTH_SYSTEM_ALLOCATOR=ON -DZANTH_UNITY_BUILD=ON -DZANTH_COMPILE_ALONE_CHECK=ON \
    -DZANTH_BENCHMARKS=OFF -DZANTH_GAME_PLAYERS="$sanitizer_game_players"
  build_tree build/sanitize -j "$release_compiles_beside"
}

# The thread-sanitizer flavour: clang's ThreadSanitizer at -O1 with line tables, every label from
# the system allocator, in a tree of its own. It builds the player, the sample data folder, the
# program that checks what the suppressions still report, and every program a CTest entry of the
# tree runs (Tools/Testing/thread-sanitizer-tests.py), whatever its name, so that a library's
# threads are under the sanitizer as soon as its tests are, whether its own code starts them or
# only its tests do; a program that the release tree's entries run and this tree builds not (one
# built only in another flavour) stops the command, named.
# Two programs stay out of the programs' runs. The player's own (PlayerTests) plays games by the
# hundred, each in a player of its own, which the sanitizer would take hours over; the player's
# threads (the screenshot writer, the shutdown watch, the start of the background worker) run in
# every run of the sample player, in a window and in batch mode. The suppressions check runs after
# the programs, on the command's X server, where its GL case draws. The suite's games
# (PlayerGamesTests) play a sample, each in a batch-mode or windowed player of the flavour: the
# networking, physics, particles and bundle games, the games that skin through the render thread
# (the cloth and the skinned mesh, whose queued draws' buffers the render thread lets go of), and
# the streamed-sound games on the real-time and WAV outputs with the rhythm game's streamed song,
# whose reader and position callbacks run on the sound kit's stream thread under its stream locks
# (the sanitizer's lock-order detector reads the kit's order there).
tsan_left_out=(PlayerTests ThreadSanitizerSuppressionsTests)
tsan_games='Networking.*:Physics3D.*:Physics3DBodies.*:Particles.*:ParticleBound.*:AssetBundleReload.*:WWWBundles.*:Cloth.*:SkinnedMesh.*:StreamedSound.*:DayOneRhythmGame.*'
build_tsan() {
  configure build/tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
    -DZANTH_THREAD_SANITIZE=ON -DZANTH_SYSTEM_ALLOCATOR=ON -DZANTH_BENCHMARKS=OFF \
    -DZANTH_GAME_PLAYERS="$tsan_game_players"
  configure_release
  local programs
  programs=$(python3 Tools/Testing/thread-sanitizer-tests.py programs build/tsan --against build/release \
    --left-out "${tsan_left_out[@]}") || return 1
  mapfile -t tsan_programs <<<"$programs"
  build_tree build/tsan -j "$compiles" --target ZanthPlayer ZanthSampleDataFolder ThreadSanitizerSuppressionsTests \
    "${tsan_programs[@]}"
}

# The player program's shards spend much of their time waiting on their games' clocks and frames
# (a shard keeps about half a core busy), so by default they run beside the other tests, each side
# with the jobs planned, rather than taking jobs from them: on two cores the shards alone took 526 s
# two at a time and 326 s four at a time. The shards' lines follow the others' in the output. A JOBS
# given is the bound of all the programs at once: the flavour's entries then run in one CTest run.
player_shards='^Player-[0-9]+of[0-9]+$'
# The tests' GL programs draw with llvmpipe, which starts a raster thread per core: with a test per
# core already, those threads only hand tiles back and forth, so each program rasterises on its own
# drawing thread (over the player shards, a quarter less processor time at the same wall time).
# The sanitizer flavour's tests look for leaks at every exit, under the suppressions its CTest files
# name (Tools/Testing/lsan-suppressions.txt); the release flavour runs no sanitizer.
# Each run holds its entries to its share of the memory: an entry weighs its measured peak in slots
# of 64 MiB (RESOURCE_GROUPS, cmake/Zanth.cmake), and the run's file gives the slots it may fill.
run_ctest() { # folder, memory slots, ctest arguments...
  local dir=$1 slots=$2; shift 2
  local leaks=0
  # CTest names the file of the slots it may fill by its own word for a resource description.
  local resource_file_kind=spec
  if [ "$dir" = build/sanitize ]; then leaks=1; fi
  # ctest reads the file after it has moved into the tree, so its path is absolute.
  local resources=$root/$dir/memory-$slots.json
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"memory": [{"id": "0", "slots": %d}]}]}\n' "$slots" >"$resources"
  ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LP_NUM_THREADS=${LP_NUM_THREADS:-0} ctest --test-dir "$dir" -j "$jobs" "--resource-$resource_file_kind-file" "$resources" \
    --output-on-failure --timeout 900 "$@"
}
# Where a JOBS is given, or where the memory cannot hold both runs' heaviest entries side by side
# (one_run), the flavour's entries run in one CTest run with the whole share.
run_tests() { # folder, flavour (release or sanitizer)
  local status=0 shards test_slots shard_slots one_run
  test_slots=${2}_test_slots shard_slots=${2}_shard_slots one_run=${2}_one_run
  if [ "${!one_run}" = 1 ]; then
    run_ctest "$1" "${!test_slots}" | tee "$1/ctest-output.txt" || status=1
    return $status
  fi
  run_ctest "$1" "${!shard_slots}" -R "$player_shards" >"$1/ctest-player-output.txt" 2>&1 &
  shards=$!
  run_ctest "$1" "${!test_slots}" -E "$player_shards" | tee "$1/ctest-output.txt" || status=1
  wait "$shards" || status=1
  tee -a "$1/ctest-output.txt" <"$1/ctest-player-output.txt"
  return $status
}

# The five CTest entries of a run that took longest, from the times CTest printed for each.
slowest_tests() { # folder
  echo "Slowest tests in $1:"
  sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2 \1/p' "$1/ctest-output.txt" |
    sort -rn | head -n 5 | while read -r seconds name; do printf '  %8.1f s  %s\n' "$seconds" "$name"; done
}

seconds_since() { echo $(( $(date +%s) - $1 )); }

# Runs a stage in the background with its output in LOG; its last line says how it ended and how
# long it took. The caller takes the stage's process from $!. The stage starts beside a foreground
# stage of the command, and while that one runs it runs at a lower priority: it is to take the cores
# the tests leave idle, not to stretch a test that is busy computing (at the same priority a
# sanitizer test of forty processor seconds took three minutes beside two builds). When the
# foreground stage ends, foreground_over gives it the command's own priority back, compilers and
# all: beside other programs of the machine at their normal priority a stage left lowered got
# almost nothing, also once the command had nothing else to run.
own_priority=$(nice)
in_background() { # log, title, command...
  local log=$1 title=$2; shift 2
  (
    local began
    renice -n $((own_priority + 10)) -p "$BASHPID" >/dev/null
    began=$(date +%s)
    if "$@"; then
      echo "$title took $(seconds_since "$began") s"
    else
      echo "$title FAILED after $(seconds_since "$began") s"
      exit 1
    fi
  ) >"$log" 2>&1 &
}

# The foreground stage has ended: the background stages given, their whole trees (ninja and every
# compiler it runs), run at the command's own priority again, and what they start later inherits it.
foreground_over() { # background processes...
  python3 Tools/Testing/stage-priority.py "$own_priority" "$@" ||
    echo "build.sh: the background stages keep their lower priority: this user may not raise one"
}

# The single-file check, then the benchmark programs, one compile at a time: what runs beside the
# sanitizer tests where the memory holds one compile there.
builds_one_compile_at_a_time() {
  build_tree build/sanitize -j 1 --target ZanthCompileAlone && build_tree build/release -j 1 --target ZanthBenchmarks
}

# Waits for a background stage: prints its last line, or its whole output when it failed.
finish_background() { # process, log
  if wait "$1"; then
    tail -n 1 "$2"
  else
    cat "$2"
    return 1
  fi
}

command=${1:-test}
[ $# -gt 0 ] && shift
# How much runs at once, from the processors and the memory available now (Tools/Testing/test-jobs.py
# over the measured figures of Tools/Testing/test-memory.txt and test-peaks.txt): a sanitizer player
# was killed by the kernel's out-of-memory killer when the tests ran one per processor beside other
# builds. The memory is the machine's available memory or, where less, what the memory cgroup the
# command runs in still holds below its limit (a container's, a CI job's). A JOBS given is kept
# where the memory holds it; beyond that the compiles beside the tests are cut to what it holds,
# and every CTest entry weighs its memory against the share of its run (CTest's file of resources),
# so that no run asks for more than there is; where a flavour's two runs cannot hold their heaviest
# entries side by side they run as one, and where even one cannot the test and thread-sanitizer
# commands stop before they build, saying only that. The thread-sanitizer command plans from its
# own flavour's figures; the others build alone, and their first line says only their compiles.
# A machine without python3 gets it from the dependency script first (then that script's lines
# come before this one).
command -v python3 >/dev/null || Tools/install-dependencies.sh
case "$command" in
  test | tsan) plan_of=$command ;;
  *) plan_of=run ;;
esac
eval "$(python3 Tools/Testing/test-jobs.py --processors "$(nproc)" --command "$plan_of" \
  --available-kib "$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)" ${JOBS:+--given "$JOBS"})"
if [ -n "$shortage" ]; then
  echo "build.sh: $shortage" >&2
  exit 3
fi
echo "build.sh: $summary"
Tools/install-dependencies.sh

case "$command" in
  run)
    # The player with the sample game's data folder beside it: in a window when there is a display,
    # else on its headless road. The sample's script quits after three seconds.
    build_release ZanthPlayer
    build_release ZanthSampleDataFolder
    headless=()
    [ -n "${DISPLAY:-}" ] || headless=(-batchmode -nographics)
    exec build/release/Runtime/Player/ZanthPlayer -logfile - "${headless[@]}" "$@"
    ;;
  test)
    # The stages overlap, since the tests spend much of their time waiting on the players they
    # start while cores are free: the sanitizer build runs beside the release tests, and the
    # single-file check and the benchmark programs (which nothing runs here, so they are only held
    # to building) beside the sanitizer tests. Each background stage writes its output to a file
    # under build/logs, shown in full when it fails. The release flavour's entries run each
    # program's tests twice in one process, the sanitizer flavour's once (ZANTH_TEST_REPEAT in
    # cmake/Zanth.cmake): a second run finds what the first left behind.
    start=$(date +%s)
    build_release
    echo "Release build took $(seconds_since "$start") s"
    mkdir -p build/logs
    status=0
    in_background build/logs/sanitizer-build.txt "Sanitizer build" build_sanitize
    sanitizer_build=$!
    stage=$(date +%s)
    echo "== release tests (the sanitizer build runs beside them)"; run_tests build/release release || status=1
    echo "Release tests took $(seconds_since "$stage") s"
    foreground_over $sanitizer_build
    if ! finish_background $sanitizer_build build/logs/sanitizer-build.txt; then
      echo "Took $(seconds_since "$start") s"
      exit 1
    fi
    # The two builds beside the sanitizer tests share the compiles the memory holds there; given
    # one, they build one after the other.
    if [ "$sanitizer_compiles_beside" -gt 1 ]; then
      in_background build/logs/compile-alone.txt "Single-file check" build_tree build/sanitize -j $(((sanitizer_compiles_beside + 1) / 2)) --target ZanthCompileAlone
      beside=("$!" build/logs/compile-alone.txt)
      in_background build/logs/benchmarks-build.txt "Benchmark build" build_tree build/release -j $((sanitizer_compiles_beside / 2)) --target ZanthBenchmarks
      beside+=("$!" build/logs/benchmarks-build.txt)
    else
      in_background build/logs/compile-alone.txt "Single-file check and benchmark build" builds_one_compile_at_a_time
      beside=("$!" build/logs/compile-alone.txt)
    fi
    stage=$(date +%s)
    echo "== sanitizer tests (the single-file check and the benchmark build run beside them)"
    run_tests build/sanitize sanitizer || status=1
    echo "Sanitizer tests took $(seconds_since "$stage") s"
    foreground_over "${beside[0]}" ${beside[2]:+"${beside[2]}"}
    for ((i = 0; i < ${#beside[@]}; i += 2)); do
      finish_background "${beside[i]}" "${beside[i + 1]}" || status=1
    done
    echo "Took $(seconds_since "$start") s"
    slowest_tests build/release
    slowest_tests build/sanitize
    exit $status
    ;;
  bench)
    # Each program also writes its rows as JSON; the table at the end sets every row that stands
    # beside an anchor against the goal its source states, so that a miss is seen at once.
    # llvmpipe rasterises on each GL program's own drawing thread, as in the tests, unless told
    # otherwise: a GL row and its anchor then do the same work on the thread that is timed, where
    # the rasteriser's own threads, placed anew by the kernel in every run, moved a GL pair's ratio
    # by a fifth from one run to the next. The image decoders' anchors are other decoders on threads
    # of their own, llvmpipe's among them, so that program keeps the driver's own threads.
    given_lp_threads=${LP_NUM_THREADS:-}
    build_release ZanthBenchmarks
    reports=build/release/benchmark-reports
    rm -rf "$reports"
    mkdir -p "$reports"
    programs=$(find build/release -maxdepth 1 -name '*Benchmarks' -type f -executable | sort)
    status=0
    # A program that crashes fails the command at the end, not at once: the other programs' rows
    # still run and the table names the broken report.
    run_benchmark() {
      local code=0
      if [ "$(basename "$1")" = ImageBenchmarks ] && [ -z "$given_lp_threads" ]; then
        env -u LP_NUM_THREADS "$@" || code=$?
      else
        LP_NUM_THREADS=${given_lp_threads:-0} "$@" || code=$?
      fi
      if [ "$code" -ne 0 ]; then
        echo "build.sh: $1 ended with status $code" >&2
        status=1
      fi
    }
    for bench in $programs; do
      echo "== $bench"
      report="$reports/$(basename "$bench")"
      run_benchmark "$bench" --benchmark_filter="${1:-.}" --benchmark_out="$report.json" --benchmark_out_format=json
      python3 Tools/Testing/benchmark-goals.py --repeat "$report.json" Runtime Platform Tools > "$report.pairs" 2>/dev/null ||
        printf '\n\n' > "$report.pairs"
    done
    # Every goal's pair runs again in five rounds over all the programs, each round a process of
    # its own with the pairs interleaved at random, so that a row and its anchor meet the same load
    # and the spread holds what changes from one process to the next (where the heap, the runtime
    # and the code land) and over the whole run, not only within one process. The pairs timed by
    # processor time run a fifth of the usual time each, so that their five cost what one pass did.
    # Those timed by the wall clock run three times a round for a third of the usual time, and the
    # table takes each row's fastest of the three: a moment the machine's other work took then
    # moves no ratio.
    for round in 1 2 3 4 5; do
      for bench in $programs; do
        report="$reports/$(basename "$bench")"
        { read -r wall; read -r cpu; } < "$report.pairs"
        if [ -n "$wall" ]; then
          echo "== $bench (the pairs timed by the wall clock, round $round of 5)"
          run_benchmark "$bench" --benchmark_filter="$wall" --benchmark_enable_random_interleaving=true \
            --benchmark_repetitions=3 --benchmark_min_time=0.17 \
            --benchmark_out="$report.repeated.$round.json" --benchmark_out_format=json
        fi
        if [ -n "$cpu" ]; then
          echo "== $bench (the pairs timed by processor time, round $round of 5)"
          run_benchmark "$bench" --benchmark_filter="$cpu" --benchmark_enable_random_interleaving=true \
            --benchmark_min_time=0.1 --benchmark_out="$report.repeated-cpu.$round.json" --benchmark_out_format=json
        fi
      done
    done
    python3 Tools/Testing/benchmark-goals.py "$reports" Runtime Platform Tools || status=1
    exit $status
    ;;
  tsan)
    start=$(date +%s)
    build_tsan
    echo "Thread-sanitizer build took $(seconds_since "$start") s"
    start=$(date +%s)
    status=0
    # A request the system cannot serve answers null, as the C library's would: the engine reports
    # it and goes on, where the sanitizer's allocator would end the process first.
    TSAN_OPTIONS="suppressions=$root/Tools/Testing/tsan-suppressions.txt:halt_on_error=0:exitcode=66:history_size=4:allocator_may_return_null=1" \
      Tools/Testing/thread-sanitizer-runs.sh build/tsan build/tsan/runs "$jobs" "$tsan_test_slots" "$tsan_players" \
      --left-out "${tsan_left_out[@]}" \
      --filter "PlayerGames=$tsan_games" || status=1
    echo "Thread-sanitizer runs took $(seconds_since "$start") s"
    exit $status
    ;;
  *)
    echo "usage: ./build.sh run|test|bench|tsan" >&2
    exit 2
    ;;
esac

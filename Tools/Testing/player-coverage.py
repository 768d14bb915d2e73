#!/usr/bin/env python3
"""The player's coverage run: every function of the player's libraries that no run of the
player-level tests executed, library by library, and a table of how many ran.

    Tools/Testing/player-coverage.py [--build FOLDER] [--jobs N] [--test-jobs N] [--tests REGEX]
    Tools/Testing/player-coverage.py --report-only [--build FOLDER]

The first form configures FOLDER (build/coverage by default) when it holds no build yet, builds the
player, the sample data folder and the player-level test programs there, removes the counts of any
earlier run, runs the player-level tests through CTest and reads the counts they left. That tree
compiles with gcc's coverage instrumentation and without optimising (so nothing is inlined into a
caller and counted as the caller):

    cmake -S . -B build/coverage -G Ninja -DCMAKE_BUILD_TYPE=Release \\
      -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG --coverage" \\
      -DCMAKE_C_FLAGS_RELEASE="-O0 -DNDEBUG --coverage" \\
      -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage \\
      -DCMAKE_MODULE_LINKER_FLAGS=--coverage

(the libraries the player and the tests load at run time carry counters too, and need the runtime
that writes them). The tests are the player program's shards (Player-NofM), the player-level game
suite (PlayerGames) and the sample's runs (SampleSwitches, SampleRunLog); --tests REGEX runs other
CTest entries instead. Each test starts the private X server it needs, as in the test command. The
run takes longer than the release flavour's tests, several times so on a busy machine: run it by
hand, not from the test command. A test that fails is reported and the counts of every run are
read all the same; a test can fail here only for being slow, at -O0 with counters.

--report-only reads the counts the last run left without building or running anything.

The counts are those of every instrumented process the tests ran: the players the suite starts,
and the test programs that call into the libraries themselves. A process writes its counts when it
exits normally; one that ends by _exit or a signal (a forked test child that does not exec, a
player a test kills) leaves nothing, so what it alone ran is listed as never run. To see what the
player program itself does, leave the player program's shards out:
--tests '^(PlayerGames|SampleSwitches|SampleRunLog)$' counts the players those tests start (and the
sample data folder writer, which runs the start-up and shutdown tables too).

A function is counted once however many objects compiled it (an inline function of a header, the
complete and base variants of a constructor): it ran when any of them ran. Only the objects of the
libraries the player links (and the player's own) are read, and only functions whose source lies
under Runtime/ or Platform/; each belongs to the library of its source file's folder. Standard
library code is left out: its callers are listed.

The output lists, library by library, each function that never ran as "FILE:LINE FUNCTION" (the
demangled name as gcov prints it), then one table of functions, run and never run per library.
--summary prints the table only; --library PREFIX keeps the libraries whose folder starts with it.

The status is 0 when the report was made and every test passed, 1 when a test failed (the report
is still made), 2 when the build, its counts or gcov's output cannot be read.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_BUILD = os.path.join(ROOT, "build", "coverage")
PLAYER_TARGET = "ZanthPlayer"
# The player, the data folder its sample plays, and the programs of the player-level tests.
BUILD_TARGETS = [PLAYER_TARGET, "ZanthSampleDataFolder", "PlayerTests", "PlayerGamesTests"]
DEFAULT_TESTS = r"^(Player-[0-9]+of[0-9]+|PlayerGames|SampleSwitches|SampleRunLog)$"
COVERAGE_FLAGS = "-O0 -DNDEBUG --coverage"
CONFIGURE = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_CXX_FLAGS_RELEASE=" + COVERAGE_FLAGS, "-DCMAKE_C_FLAGS_RELEASE=" + COVERAGE_FLAGS,
             "-DCMAKE_EXE_LINKER_FLAGS=--coverage", "-DCMAKE_SHARED_LINKER_FLAGS=--coverage",
             "-DCMAKE_MODULE_LINKER_FLAGS=--coverage"]
SOURCE_FOLDERS = ("Runtime", "Platform")
# Objects handed to one gcov process: enough to keep its start-up small beside its reading.
GCOV_BATCH = 16


class CoverageError(Exception):
    pass


def check_tree(build):
    """Fails unless the tree is configured with coverage counters."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
            text = cache.read()
    except OSError as error:
        raise CoverageError(f"{build} holds no configured build: {error}") from error
    flags = re.search(r"^CMAKE_CXX_FLAGS_RELEASE:\w+=(.*)$", text, re.MULTILINE)
    if not flags or "--coverage" not in flags.group(1).split():
        raise CoverageError(f"{build} does not compile with --coverage; configure it as this script's header says")


def build_and_run(build, jobs, test_jobs, tests, out):
    """Configures the tree when new, builds what the tests need, clears old counts and runs the
    tests; True when every test passed."""
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build] + CONFIGURE, check=True)
    check_tree(build)
    subprocess.run(["cmake", "--build", build, "-j", str(jobs), "--target"] + BUILD_TARGETS, check=True)
    for folder, _, files in os.walk(build):
        for name in files:
            if name.endswith(".gcda"):
                os.remove(os.path.join(folder, name))
    # As the test command does: llvmpipe rasterises on each GL program's drawing thread, since the
    # tests keep the cores busy already.
    environment = dict(os.environ)
    environment.setdefault("LP_NUM_THREADS", "0")
    log = os.path.join(build, "coverage-ctest-output.txt")
    print(f"player-coverage: running the tests matching {tests}, output in {log}", file=out, flush=True)
    with open(log, "w", encoding="utf-8") as output:
        result = subprocess.run(["ctest", "--test-dir", build, "-R", tests, "-j", str(test_jobs),
                                 "--output-on-failure", "--timeout", "900"],
                                stdout=output, stderr=subprocess.STDOUT, env=environment, check=False)
    with open(log, encoding="utf-8", errors="replace") as output:
        lines = output.read().splitlines()
    summary = [line for line in lines if "tests passed" in line or "tests failed" in line]
    failed = [line.strip() for line in lines if re.match(r"^\s+\d+ - \S+ \(", line)]
    for line in summary + failed:
        print(f"player-coverage: {line.strip()}", file=out)
    if not summary:
        raise CoverageError(f"ctest ran no test matching {tests} (status {result.returncode}); see {log}")
    return result.returncode == 0


def player_objects(build):
    """The coverage notes (.gcno) of the objects the player links: its own and those of every
    library archive or shared library on its link line that was compiled in this tree."""
    try:
        commands = subprocess.run(["ninja", "-C", build, "-t", "commands", PLAYER_TARGET], capture_output=True,
                                  text=True, check=True).stdout.strip().splitlines()
    except (OSError, subprocess.CalledProcessError) as error:
        raise CoverageError(f"ninja cannot list the commands of {PLAYER_TARGET} in {build}: {error}") from error
    link = next((command for command in reversed(commands) if " -o " in command and PLAYER_TARGET in command), None)
    if link is None:
        raise CoverageError(f"no link of {PLAYER_TARGET} among its commands in {build}")
    folders = []
    for word in shlex.split(link):
        path = os.path.normpath(os.path.join(build, word))
        name = os.path.basename(path)
        if not path.startswith(build + os.sep):
            continue
        library = re.match(r"^lib(.+)\.(?:a|so)$", name)
        if library:
            folders.append(os.path.join(os.path.dirname(path), "CMakeFiles", library.group(1) + ".dir"))
        elif name.endswith(".o"):
            folders.append(os.path.dirname(path))
    notes = set()
    for folder in folders:
        for place, _, files in os.walk(folder):
            notes.update(os.path.join(place, name) for name in files if name.endswith(".gcno"))
    if not notes:
        raise CoverageError(f"no coverage notes (.gcno) for the objects of {PLAYER_TARGET} in {build}; "
                            "configure the tree as this script's header says and build it")
    return sorted(notes)


def run_gcov(gcov, notes, scratch):
    """gcov's JSON documents for a batch of objects, one a line on its standard output."""
    result = subprocess.run([gcov, "--json-format", "--stdout"] + notes, capture_output=True, text=True,
                            cwd=scratch, check=False)
    if result.returncode != 0:
        raise CoverageError(f"gcov failed on {notes[0]} and the {len(notes) - 1} after it:\n" + result.stderr.strip())
    documents = []
    for line in result.stdout.splitlines():
        if line.strip():
            try:
                documents.append(json.loads(line))
            except json.JSONDecodeError as error:
                raise CoverageError(f"gcov printed what is not JSON for {notes[0]}...: {error}") from error
    if len(documents) != len(notes):
        raise CoverageError(f"gcov gave {len(documents)} documents for {len(notes)} objects from {notes[0]}")
    return documents


def read_functions(documents, root=ROOT):
    """{(source path relative to root, start line, demangled name): ran} over gcov's documents,
    for the sources under the player's source folders."""
    functions = {}
    for document in documents:
        cwd = document.get("current_working_directory", "")
        for entry in document.get("files", []):
            path = os.path.normpath(os.path.join(cwd, entry["file"]))
            relative = os.path.relpath(path, root)
            if relative.startswith("..") or relative.split(os.sep)[0] not in SOURCE_FOLDERS:
                continue
            for function in entry.get("functions", []):
                key = (relative, function["start_line"], function.get("demangled_name") or function["name"])
                functions[key] = functions.get(key, False) or function["execution_count"] > 0
    return functions


def collect(build, gcov, jobs):
    notes = player_objects(build)
    scratch = os.path.join(build, "coverage-gcov")
    os.makedirs(scratch, exist_ok=True)
    batches = [notes[i:i + GCOV_BATCH] for i in range(0, len(notes), GCOV_BATCH)]
    documents = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for batch in pool.map(lambda batch: run_gcov(gcov, batch, scratch), batches):
            documents.extend(batch)
    shutil.rmtree(scratch, ignore_errors=True)
    return read_functions(documents)


def report(functions, out, summary_only=False, prefix=None):
    libraries = {}
    for (path, line, name), ran in functions.items():
        library = os.path.dirname(path)
        if prefix and not (library == prefix.rstrip("/") or library.startswith(prefix.rstrip("/") + "/")):
            continue
        libraries.setdefault(library, []).append((path, line, name, ran))
    if not summary_only:
        for library in sorted(libraries):
            never = sorted((path, line, name) for path, line, name, ran in libraries[library] if not ran)
            if not never:
                continue
            print(f"== {library}: {len(never)} of {len(libraries[library])} never ran", file=out)
            for path, line, name in never:
                print(f"  {os.path.basename(path)}:{line} {name}", file=out)
        print(file=out)
    width = max([len("library")] + [len(library) for library in libraries])
    print(f"{'library':<{width}}  {'functions':>9}  {'run':>9}  {'never run':>9}", file=out)
    totals = [0, 0]
    for library in sorted(libraries):
        count = len(libraries[library])
        ran = sum(1 for entry in libraries[library] if entry[3])
        totals[0] += count
        totals[1] += ran
        print(f"{library:<{width}}  {count:>9}  {ran:>9}  {count - ran:>9}", file=out)
    print(f"{'all':<{width}}  {totals[0]:>9}  {totals[1]:>9}  {totals[0] - totals[1]:>9}", file=out)


def main(argv):
    parser = argparse.ArgumentParser(description="The functions of the player's libraries no player-level test ran.")
    parser.add_argument("--build", default=DEFAULT_BUILD, help="the coverage build tree (default build/coverage)")
    parser.add_argument("--report-only", action="store_true", help="read the last run's counts; build and run nothing")
    parser.add_argument("--jobs", type=int, default=6, help="compiles (and gcov processes) at once")
    parser.add_argument("--test-jobs", type=int, default=4, help="CTest's parallel jobs")
    parser.add_argument("--tests", default=DEFAULT_TESTS, help="the CTest entries to run, as a regular expression")
    parser.add_argument("--gcov", default="gcov", help="the gcov of the compiler that built the tree")
    parser.add_argument("--summary", action="store_true", help="print the table only")
    parser.add_argument("--library", help="only the libraries whose folder starts with this")
    arguments = parser.parse_args(argv)
    build = os.path.abspath(arguments.build)
    passed = True
    try:
        if not shutil.which(arguments.gcov):
            raise CoverageError(f"{arguments.gcov} is not on PATH")
        if arguments.report_only:
            check_tree(build)
        else:
            passed = build_and_run(build, arguments.jobs, arguments.test_jobs, arguments.tests, sys.stdout)
        functions = collect(build, arguments.gcov, arguments.jobs)
    except (OSError, CoverageError, subprocess.CalledProcessError) as error:
        print(f"player-coverage: {error}", file=sys.stderr)
        return 2
    report(functions, sys.stdout, arguments.summary, arguments.library)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

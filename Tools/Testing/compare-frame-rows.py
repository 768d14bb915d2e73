#!/usr/bin/env python3
"""Times the every-frame rows of a base commit beside the work tree's and names each row that got
slower by more than its own spread: run it before a change lands.

    Tools/Testing/compare-frame-rows.py BASE [--rounds N] [--cpus LIST] [--rows FILE]
    Tools/Testing/compare-frame-rows.py --replay REPORTS [--rows FILE]

BASE is any commit git names (main, HEAD~3, e3b87246). The rows are those of
Tools/Testing/frame-rows.txt ("PROGRAM ROW" a line). The base is checked out in a work tree of its
own, build/compare/source, and its benchmark programs are built in build/compare/build, only those
the rows stand in; both are kept, so the next comparison rebuilds only what differs from the base it
had. The work tree's programs are built in build/release, configured as build.sh configures it.
JOBS=N sets the compiles at once, as for build.sh.

Then each round runs every program of the base and of the work tree one after the other, the side
that goes first changing each round, pinned to the processors of --cpus (taskset's list; else those
the command may run on), so that both sides meet the same load. A run repeats each row twice for a
fifth of a second at least, and the round takes its fastest repetition, which the machine's
other work disturbed least. A row's time is the one its goal compares: the wall clock for rows
timed by it or by hand, else processor time. Each side's spread is the range of its rounds, but for
one round of each side from eight rounds on (a round the machine's load moved): a row got slower
when the work tree's rounds within its spread were all slower than the base's and its median more
than 2% over the base's, faster the other way round; else it is within its spread. Each row also
prints its resolution, the least slowdown of its median that the rule would have named with these
rounds' spreads: a row not named whose resolution is over 10% is not judged, and says so, since a
regression that matters could have passed it unseen. With the same commit on both sides ten rounds
name a row slower about once in 1,800 rows. Each round's reports
are kept in build/compare/reports/ROUND/{base,work}/PROGRAM.json; --replay prints the table of such
a folder again.

The status is 1 when a row got slower or could not be timed on either side, 2 when the rows, a build
or a run could not be had, 0 otherwise.
"""

import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_ROWS = os.path.join(HERE, "frame-rows.txt")
COMPARE_FOLDER = os.path.join(ROOT, "build", "compare")
SIDES = ("base", "work")
DEFAULT_ROUNDS = 10
# From this many rounds on, each side's spread leaves out the round nearest the other side.
ROUNDS_TO_LEAVE_ONE_OUT = 8
# Each run repeats its rows, briefly, and a round takes each row's fastest repetition.
REPETITIONS = 2
REPETITION_SECONDS = 0.2
# Below this the medians of two builds differ by code placement as much as by a change.
LEAST_CHANGE = 0.02
RELEASE_FLAGS = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
                 "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"]

_GOALS_SPEC = importlib.util.spec_from_file_location("benchmark_goals", os.path.join(HERE, "benchmark-goals.py"))
goals = importlib.util.module_from_spec(_GOALS_SPEC)
_GOALS_SPEC.loader.exec_module(goals)


class CompareError(Exception):
    pass


def read_rows(path):
    """Program -> its rows in the list's order."""
    rows = {}
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            fields = text.split()
            if len(fields) != 2 or not fields[1].startswith("BM_"):
                raise CompareError(f"{path}:{number}: a row reads 'PROGRAM BM_Row'")
            listed = rows.setdefault(fields[0], [])
            if fields[1] not in listed:
                listed.append(fields[1])
    if not rows:
        raise CompareError(f"{path}: lists no row")
    return rows


def runs_filter(listed_runs, rows):
    """The --benchmark_filter naming exactly the runs of rows among a program's listed run names."""
    wanted = set(rows)
    runs = sorted(run for run in listed_runs if goals.row_name(run)[0] in wanted)
    if not runs:
        return None
    return "^(" + "|".join(re.escape(run) for run in runs) + ")$"


def row_time(times):
    """The time the row's goal compares, in microseconds, or None with its error."""
    if times.error is not None:
        return None, times.error
    return (times.wall_us if times.timed_by_wall else times.cpu_us), None


class SideTimes:
    """One row's times over the rounds of one side, and the first error a round gave."""

    def __init__(self):
        self.times = []
        self.error = None

    def add_report(self, report, row):
        times = goals.row_times(report).get(row)
        if times is None:
            self.error = self.error or "not run"
            return
        value, error = row_time(times)
        if error is not None:
            self.error = self.error or error
            return
        # The round's fastest repetition: the machine's other work only ever adds to a run's time.
        clock = "wall" if times.timed_by_wall else "cpu"
        self.times.append(min(times.repetition_times(clock) or [value]))

    def median(self):
        ordered = sorted(self.times)
        middle = len(ordered) // 2
        return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


# A row whose rounds could not have shown a slowdown of this much is not judged.
MOST_RESOLUTION = 0.10


def side_error(base, work):
    """Why a row's two sides cannot be compared, or None."""
    for side, name in ((base, "base"), (work, "work tree")):
        if side.error is not None:
            return f"{name}: {side.error}"
        if not side.times:
            return f"{name}: no round"
    return None


def left_out_rounds(base, work):
    """How many rounds of each side may fall on the other's side: one where there are enough."""
    return 1 if min(len(base.times), len(work.times)) >= ROUNDS_TO_LEAVE_ONE_OUT else 0


def resolution(base, work):
    """The least slowdown of the work tree's median over the base's that the rule would name with
    these rounds' spreads: were every work-tree round slower by a factor, the rule names the row once
    its fastest kept round passes the base's slowest kept one and its median the least change."""
    base_times, work_times = sorted(base.times), sorted(work.times)
    left_out = left_out_rounds(base, work)
    spread = base_times[-1 - left_out] / work_times[left_out] * work.median() / base.median()
    return max(spread, 1 + LEAST_CHANGE) - 1


def verdict(base, work):
    """'slower', 'faster', 'within its spread', 'not judged: ...', or 'FAILED: why' for one row's two
    sides."""
    error = side_error(base, work)
    if error is not None:
        return f"FAILED: {error}"
    ratio = work.median() / base.median() if base.median() > 0 else float("inf")
    base_times, work_times = sorted(base.times), sorted(work.times)
    left_out = left_out_rounds(base, work)
    if work_times[left_out] > base_times[-1 - left_out] and ratio > 1 + LEAST_CHANGE:
        return "slower"
    if work_times[-1 - left_out] < base_times[left_out] and ratio < 1 - LEAST_CHANGE:
        return "faster"
    # Within a spread this wide a regression that matters would pass unseen: the row says so rather
    # than pass as unchanged.
    if resolution(base, work) > MOST_RESOLUTION:
        return f"not judged: its rounds resolve only {resolution(base, work) * 100:.1f}%"
    return "within its spread"


def read_rounds(folder, rows):
    """(program, row) -> (base SideTimes, work SideTimes) from a folder of kept rounds."""
    sides = {(program, row): (SideTimes(), SideTimes()) for program, listed in rows.items() for row in listed}
    rounds = sorted((name for name in os.listdir(folder) if name.isdigit()), key=int) if os.path.isdir(folder) else []
    if not rounds:
        raise CompareError(f"{folder}: holds no round")
    for name in rounds:
        for index, side in enumerate(SIDES):
            for program, listed in rows.items():
                path = os.path.join(folder, name, side, program + ".json")
                try:
                    report = goals.read_report(path) if os.path.getsize(path) > 0 else {}
                except (OSError, ValueError):
                    report = {}
                for row in listed:
                    sides[(program, row)][index].add_report(report, row)
    return sides, len(rounds)


def span_text(side):
    if side.error is not None or not side.times:
        return "-"
    return f"{side.median():.4g} [{min(side.times):.4g}-{max(side.times):.4g}]"


def print_table(sides, rounds):
    """Prints the comparison; returns the status."""
    headers = ("program", "row", "base us [range]", "work us [range]", "ratio", "resolves", "verdict")
    lines = []
    slower = []
    failed = []
    unjudged = []
    for (program, row), (base, work) in sides.items():
        shown = verdict(base, work)
        ratio = "-"
        resolves = "-"
        if not shown.startswith("FAILED") and base.median() > 0:
            ratio = f"{work.median() / base.median():.2f}x"
            resolves = f"{resolution(base, work) * 100:.1f}%"
        lines.append((program, row, span_text(base), span_text(work), ratio, resolves, shown))
        if shown == "slower":
            slower.append(row)
        elif shown.startswith("FAILED"):
            failed.append(row)
        elif shown.startswith("not judged"):
            unjudged.append(row)
    widths = [max(len(headers[i]), *(len(line[i]) for line in lines)) for i in range(len(headers))]
    print(f"== the every-frame rows, base beside work tree over {rounds} rounds (median [fastest-slowest]; "
          f"resolves: the least slowdown these rounds would name)")
    print("  ".join(headers[i].ljust(widths[i]) for i in range(len(headers))).rstrip())
    for line in lines:
        print("  ".join(line[i].ljust(widths[i]) for i in range(len(headers))).rstrip())
    if slower:
        print("slower than the base by more than their spread: " + ", ".join(slower))
    else:
        print("no row got slower than the base by more than its spread")
    if unjudged:
        print(f"not judged, their rounds resolve no slowdown of {MOST_RESOLUTION * 100:.0f}%: " + ", ".join(unjudged))
    if failed:
        print("not timed on both sides: " + ", ".join(failed))
    return 1 if slower or failed else 0


def git(*arguments, cwd=ROOT):
    result = subprocess.run(["git", *arguments], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise CompareError(f"git {' '.join(arguments)}: {result.stderr.strip()}")
    return result.stdout.strip()


def build_environment(source):
    environment = dict(os.environ)
    # As build.sh sets them: a tree in another folder hits the same cache entries.
    environment.update({"CCACHE_BASEDIR": source, "CCACHE_NOHASHDIR": "true", "CCACHE_COMPILERCHECK": "content",
                        "CCACHE_SLOPPINESS": "pch_defines,time_macros,include_file_mtime,include_file_ctime"})
    return environment


def build_programs(source, tree, programs):
    environment = build_environment(source)
    if not os.path.exists(os.path.join(tree, "build.ninja")):
        subprocess.run(["cmake", "-S", source, "-B", tree, *RELEASE_FLAGS], env=environment, check=True,
                       stdout=subprocess.DEVNULL)
    jobs = os.environ.get("JOBS") or str(os.cpu_count() or 1)
    print(f"== building {', '.join(programs)} in {os.path.relpath(tree, ROOT)}", flush=True)
    subprocess.run(["cmake", "--build", tree, "-j", jobs, "--target", *programs], env=environment, check=True,
                   stdout=subprocess.DEVNULL)


def check_out_base(commit):
    source = os.path.join(COMPARE_FOLDER, "source")
    if os.path.exists(os.path.join(source, ".git")):
        git("checkout", "--quiet", "--detach", commit, cwd=source)
    else:
        os.makedirs(COMPARE_FOLDER, exist_ok=True)
        git("worktree", "add", "--quiet", "--detach", source, commit)
    return source


def run_program(program_path, runs, cpus, report_path):
    command = [program_path, "--benchmark_filter=" + runs, f"--benchmark_repetitions={REPETITIONS}",
               f"--benchmark_min_time={REPETITION_SECONDS}", "--benchmark_out=" + report_path,
               "--benchmark_out_format=json"]
    if cpus:
        command = ["taskset", "-c", cpus] + command
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise CompareError(f"{' '.join(command)} ended with {result.returncode}: {result.stderr.strip()[-400:]}")


def listed_runs(program_path):
    result = subprocess.run([program_path, "--benchmark_list_tests=true"], capture_output=True, text=True)
    if result.returncode != 0:
        raise CompareError(f"{program_path} --benchmark_list_tests: {result.stderr.strip()[-400:]}")
    return result.stdout.split()


def compare(base, rounds, cpus, rows):
    commit = git("rev-parse", "--verify", "--quiet", base + "^{commit}")
    source = check_out_base(commit)
    base_tree = os.path.join(COMPARE_FOLDER, "build")
    work_tree = os.path.join(ROOT, "build", "release")
    programs = list(rows)
    build_programs(source, base_tree, programs)
    build_programs(ROOT, work_tree, programs)
    trees = {"base": base_tree, "work": work_tree}
    filters = {}
    for program in programs:
        for side in SIDES:
            runs = runs_filter(listed_runs(os.path.join(trees[side], program)), rows[program])
            if runs is not None:
                filters[(side, program)] = runs
    reports = os.path.join(COMPARE_FOLDER, "reports")
    shutil.rmtree(reports, ignore_errors=True)
    shown_cpus = cpus or ",".join(str(cpu) for cpu in sorted(os.sched_getaffinity(0)))
    print(f"== base {commit[:12]} ({base}) beside the work tree at {git('rev-parse', '--short=12', 'HEAD')}"
          f"{' with changes' if git('status', '--porcelain', '--untracked-files=no') else ''}, "
          f"{rounds} rounds on processors {shown_cpus}", flush=True)
    for number in range(rounds):
        order = SIDES if number % 2 == 0 else tuple(reversed(SIDES))
        for program in programs:
            for side in order:
                folder = os.path.join(reports, str(number + 1), side)
                os.makedirs(folder, exist_ok=True)
                path = os.path.join(folder, program + ".json")
                if (side, program) in filters:
                    run_program(os.path.join(trees[side], program), filters[(side, program)], cpus, path)
                else:
                    # A side without the program's rows writes an empty report: its rows fail.
                    open(path, "w", encoding="utf-8").close()
        print(f"round {number + 1} of {rounds} done", flush=True)
    return reports


def main(arguments):
    rows_path = DEFAULT_ROWS
    rounds = DEFAULT_ROUNDS
    cpus = None
    replay = None
    base = None
    index = 0
    try:
        while index < len(arguments):
            argument = arguments[index]
            if argument in ("--rows", "--rounds", "--cpus", "--replay") and index + 1 < len(arguments):
                value = arguments[index + 1]
                if argument == "--rows":
                    rows_path = value
                elif argument == "--rounds":
                    rounds = int(value)
                    if rounds < 2:
                        raise ValueError("two rounds at least give a spread")
                elif argument == "--cpus":
                    cpus = value
                else:
                    replay = value
                index += 2
                continue
            if argument.startswith("-") or base is not None:
                raise ValueError(f"unknown argument {argument}")
            base = argument
            index += 1
        if (base is None) == (replay is None):
            raise ValueError("name a base commit or a folder to replay")
    except ValueError as error:
        print(f"compare-frame-rows: {error}", file=sys.stderr)
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    try:
        rows = read_rows(rows_path)
        folder = replay if replay is not None else compare(base, rounds, cpus, rows)
        sides, count = read_rounds(folder, rows)
    except (CompareError, OSError, subprocess.CalledProcessError) as error:
        print(f"compare-frame-rows: {error}", file=sys.stderr)
        return 2
    return print_table(sides, count)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Times the every-frame rows of a base commit beside the work tree's and names each row that got
slower beyond what its rounds' spread could make by chance: run it before a change lands.

    Tools/Testing/compare-frame-rows.py BASE [--rounds N] [--cpus LIST] [--rows FILE] [--shared-ns NS]
    Tools/Testing/compare-frame-rows.py --replay REPORTS [--rows FILE]

BASE is any commit git names (main, HEAD~3, e3b87246). The rows are those of
Tools/Testing/frame-rows.txt ("PROGRAM ROW" a line, "PROGRAM ROW shared N" for a row whose threads
meet and that runs on N processors that share a cache). The base is checked out in a work tree of
its own, build/compare/source, and its benchmark programs are built in build/compare/build, only
those the rows stand in; both are kept, so the next comparison rebuilds only what differs from the
base it had. The work tree's programs, and the cache-pair tool, are built in build/release,
configured as build.sh configures it. JOBS=N sets the compiles at once, as for build.sh. Both
builds give each function a section of its own and name every file relative to its tree, the base
too where its own commit predates that (cmake/Zanth.cmake), so that one commit builds to the same
bytes in either folder. The command then says which programs are the same bytes on both sides,
and, when the work tree stands unchanged at the base's own commit, names any that differ all the
same, since a row of such a program would hold two builds apart.

Then each round runs every program of the base and of the work tree one after the other, the side
that goes first changing each round, pinned to the processors of --cpus (taskset's list; else those
the command may run on), so that both sides meet the same load. Each run's program is linked anew
for it from its tree's objects, at a path of the same length on both sides, with its functions laid
out in the order that the round's seed draws: by a hash of each function's name and the seed (lld's
--symbol-ordering-file), the same on both sides. Where a program's code lies moves a row by more
than a change elsewhere in it does, so a row's rounds spread over as many layouts as rounds, and in
each round both sides hold the same layout but for what the change itself adds, removes or resizes:
a function the change adds takes its own place in the order and leaves every other one's order as
it was, where a shuffle of the list of sections would lay out the whole program anew. The new
file's pages fall anew in memory too (two files of the same bytes ran a row 3% apart by where their
pages fell, each file at its own speed); the data folders a program finds beside itself
(MonoTestData) are linked beside the new file. A run repeats each row twice for a fifth of a second
at least, and the round takes its fastest repetition, which the machine's other work disturbed
least. A row's time is the one its goal compares: the wall clock for rows timed by it or by hand,
else processor time.

The threads of a shared row (a main thread beside its workers) run at one speed where their
processors share a cache and at another, often much slower, where a line passes between two
caches, which a virtual machine's host may arrange and change every few seconds without showing it.
Such rows run apart from the program's others on N processors of --cpus: those whose longest
measured round trip of a cache line between two of them (cache-pair) is the shortest, once it is
within --shared-ns (160 ns: two processors over one cache pass a line in well under 100 ns, two
caches in several hundred). They are measured again after the run; a run whose processors did not
share a cache before and after is made again, a few times, and a round in which none did is left out
of those rows' rounds, so that their spread is the work's and not the host's. The placements are
kept beside the reports. A row that runs on three or more needs --cpus to name more processors
than it, for the host seldom puts three given ones over one cache.

Each round gives a row a ratio, the work tree's time over the base's: the two ran one after the
other on the same processors, so a moment the machine was slower weighs on both alike. A row got
slower when a one-sided signed-rank test over the rounds' ratios gives a chance below 0.2% that the
work tree is as often and as much slower as it is by the spread alone, and the median ratio is more
than 2% over one; faster the other way round; else it is within its spread. (Swapping the two sides
of each round at random in recorded same-commit comparisons, that names a row in one comparison of
about a hundred on a quiet machine and of fifty on a shared one; nine rounds at least can give so
small a chance.) Each row also prints its resolution, the least slowdown of the median ratio that
the test would have named with these rounds: a row not named whose resolution is over 10% is not
judged, and says so, since a regression that matters could have passed it unseen. Each round's
reports are kept in build/compare/reports/ROUND/{base,work}/PROGRAM.json (shared rows in
PROGRAM.sharedN.json, their placement in PROGRAM.sharedN.placement.json); --replay prints the table
of such a folder again.

The status is 1 when a row got slower or could not be timed on either side, 2 when the rows, a build
or a run could not be had, 3 when a row was not judged (and none got slower or failed), 0 otherwise.
"""

import filecmp
import functools
import hashlib
import importlib.util
import itertools
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_ROWS = os.path.join(HERE, "frame-rows.txt")
COMPARE_FOLDER = os.path.join(ROOT, "build", "compare")
SIDES = ("base", "work")
DEFAULT_ROUNDS = 20
# Each run repeats its rows, briefly, and a round takes each row's fastest repetition.
REPETITIONS = 2
REPETITION_SECONDS = 0.2
# Below this the medians of two builds differ by code placement as much as by a change.
LEAST_CHANGE = 0.02
# The one-sided chance below which the rounds' changes are not the spread's.
CHANCE = 0.002
# A row whose rounds could not have shown a slowdown of this much is not judged.
MOST_RESOLUTION = 0.10
# Two processors whose cache line comes back within this share a cache.
SHARED_CACHE_NS = 160.0
# How often a shared row's run is made again when its processors did not share a cache throughout,
# and how long the command waits for a shared set before each.
PLACEMENT_ATTEMPTS = 4
PLACEMENT_LOOKS = 20
PLACEMENT_LOOK_SECONDS = 0.5
SHARED = "shared"
# The input sections a run's link lays out anew: every function's code, and none of the data whose
# order a start-up may depend on.
LAYOUT_SECTIONS = ".text"
# The folders a benchmark program finds beside its own file, which a run's new file is given too.
BESIDE_PROGRAM = ("MonoTestData",)
RELEASE_FLAGS = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
                 "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"]
CACHE_PAIR = "cache-pair"
CACHE_PAIR_PATH = os.path.join("Tools", "Testing", "CachePair", CACHE_PAIR)
# The command's statuses besides 0: a row slower or not timed, the rows or a build not had, and a
# row not judged (with none slower), which a script reading the status must not take for a pass.
SLOWER = 1
CANNOT_COMPARE = 2
NOT_JUDGED = 3

_GOALS_SPEC = importlib.util.spec_from_file_location("benchmark_goals", os.path.join(HERE, "benchmark-goals.py"))
goals = importlib.util.module_from_spec(_GOALS_SPEC)
_GOALS_SPEC.loader.exec_module(goals)


class CompareError(Exception):
    pass


def read_rows(path):
    """Program -> its rows in the list's order, and (program, row) -> the count of processors that
    share a cache it runs on, for the rows listed with one."""
    rows = {}
    shared = {}
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            fields = text.split()
            count = fields[3] if len(fields) == 4 and fields[2] == SHARED else None
            if (len(fields) not in (2, 4) or not fields[1].startswith("BM_")
                    or (len(fields) == 4 and not (count is not None and count.isdigit() and int(count) >= 2))):
                raise CompareError(f"{path}:{number}: a row reads 'PROGRAM BM_Row' or 'PROGRAM BM_Row shared N', "
                                   f"N two or more")
            listed = rows.setdefault(fields[0], [])
            if fields[1] not in listed:
                listed.append(fields[1])
            if count is not None:
                shared[(fields[0], fields[1])] = int(count)
    if not rows:
        raise CompareError(f"{path}: lists no row")
    return rows, shared


def row_groups(program, listed, shared):
    """The runs a program's rows make: count of shared processors (0 for none) -> its rows."""
    groups = {}
    for row in listed:
        groups.setdefault(shared.get((program, row), 0), []).append(row)
    return groups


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
    """One row's times over the rounds of one side, by round, the first error a round gave, and the
    rounds left out because the row's processors did not share a cache."""

    def __init__(self):
        self.by_round = {}
        self.error = None
        self.apart = 0

    @property
    def times(self):
        return [self.by_round[number] for number in sorted(self.by_round)]

    def add_report(self, report, row, number=None):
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
        self.by_round[len(self.by_round) if number is None else number] = min(times.repetition_times(clock) or [value])

    def median(self):
        return median_of(self.times)


def median_of(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def round_ratios(base, work):
    """The work tree's time over the base's in each round both sides timed: the two ran one after
    the other on the same processors, so a moment the machine was slower falls on both alike."""
    return [work.by_round[number] / base.by_round[number] for number in sorted(base.by_round) if number in work.by_round]


@functools.lru_cache(maxsize=None)
def _rank_sum_counts(count):
    """How many of the 2^count signs of the ranks 1..count give each sum of the positive ranks."""
    counts = [1] + [0] * (count * (count + 1) // 2)
    for rank in range(1, count + 1):
        for total in range(len(counts) - 1, rank - 1, -1):
            counts[total] += counts[total - rank]
    return tuple(counts)


@functools.lru_cache(maxsize=None)
def least_named_rank_sum(count):
    """The least sum of the slower rounds' ranks at which the chance of that sum or more, were each
    round as likely slower as faster, is below CHANCE; None where so few rounds can never give so
    small a chance."""
    counts = _rank_sum_counts(count)
    total = 2 ** count
    tail = 0
    for rank_sum in range(len(counts) - 1, -1, -1):
        tail += counts[rank_sum]
        if tail / total >= CHANCE:
            return rank_sum + 1 if rank_sum < len(counts) - 1 else None
    return None


def signed_rank_sums(ratios):
    """The sums of the ranks (by the size of the change, ties sharing their ranks) of the rounds the
    work tree was slower in and of those it was faster in; a round of no change counts for neither."""
    changes = [math.log(ratio) for ratio in ratios]
    order = sorted(range(len(changes)), key=lambda index: abs(changes[index]))
    ranks = [0.0] * len(changes)
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and abs(changes[order[end + 1]]) == abs(changes[order[start]]):
            end += 1
        for place in range(start, end + 1):
            ranks[order[place]] = (start + end) / 2 + 1
        start = end + 1
    slower = sum(rank for rank, change in zip(ranks, changes) if change > 0)
    faster = sum(rank for rank, change in zip(ranks, changes) if change < 0)
    return slower, faster


def side_error(base, work):
    """Why a row's two sides cannot be compared, or None."""
    for side, name in ((base, "base"), (work, "work tree")):
        if side.error is not None:
            return f"{name}: {side.error}"
        if not side.times:
            return f"{name}: no round" + (f" (its processors were apart in {side.apart})" if side.apart else "")
    if not round_ratios(base, work):
        return "no round that both sides timed"
    return None


def resolution(base, work):
    """The least slowdown of the median round ratio that the test would name with these rounds, or
    None where their count can never name one. Were every work-tree round slower by a factor f,
    each round's change would grow by log f; the sum of the slower rounds' ranks is the count of the
    pairs of rounds (a round with itself among them) whose mean change is above zero, so the least
    f that names the row lifts the named count's largest of those means to zero."""
    ratios = round_ratios(base, work)
    needed = least_named_rank_sum(len(ratios))
    if needed is None:
        return None
    changes = [math.log(ratio) for ratio in ratios]
    means = sorted(((changes[i] + changes[j]) / 2 for i in range(len(changes)) for j in range(i, len(changes))),
                   reverse=True)
    factor = math.exp(-means[int(math.ceil(needed)) - 1])
    return max(factor * median_of(ratios), 1 + LEAST_CHANGE) - 1


def verdict(base, work):
    """'slower', 'faster', 'within its spread', 'not judged: ...', or 'FAILED: why' for one row's two
    sides."""
    error = side_error(base, work)
    if error is not None:
        return f"FAILED: {error}"
    ratios = round_ratios(base, work)
    needed = least_named_rank_sum(len(ratios))
    if needed is None:
        return f"not judged: {len(ratios)} rounds cannot tell"
    slower, faster = signed_rank_sums(ratios)
    ratio = median_of(ratios)
    if slower >= needed and ratio > 1 + LEAST_CHANGE:
        return "slower"
    if faster >= needed and ratio < 1 - LEAST_CHANGE:
        return "faster"
    # Within a spread this wide a regression that matters would pass unseen: the row says so rather
    # than pass as unchanged.
    least = resolution(base, work)
    if least > MOST_RESOLUTION:
        return f"not judged: its rounds resolve only {least * 100:.1f}%"
    return "within its spread"


def report_name(program, count):
    return program + (f".shared{count}" if count else "") + ".json"


def placement_path(report_path):
    return report_path[:-len(".json")] + ".placement.json"


def read_report(path):
    try:
        return goals.read_report(path) if os.path.getsize(path) > 0 else {}
    except (OSError, ValueError):
        return {}


def shared_throughout(path):
    """Whether the placement kept beside a report of shared rows shares a cache before and after its
    run."""
    try:
        with open(path, encoding="utf-8") as stream:
            placement = json.load(stream)
    except (OSError, ValueError):
        return False
    return bool(placement.get("shared"))


def read_rounds(folder, rows, shared):
    """(program, row) -> (base SideTimes, work SideTimes) from a folder of kept rounds."""
    sides = {(program, row): (SideTimes(), SideTimes()) for program, listed in rows.items() for row in listed}
    rounds = sorted((name for name in os.listdir(folder) if name.isdigit()), key=int) if os.path.isdir(folder) else []
    if not rounds:
        raise CompareError(f"{folder}: holds no round")
    for name in rounds:
        for index, side in enumerate(SIDES):
            for program, listed in rows.items():
                for count, members in row_groups(program, listed, shared).items():
                    path = os.path.join(folder, name, side, report_name(program, count))
                    report = read_report(path)
                    keep = count == 0 or shared_throughout(placement_path(path))
                    for row in members:
                        if keep:
                            sides[(program, row)][index].add_report(report, row, int(name))
                        else:
                            sides[(program, row)][index].apart += 1
    return sides, len(rounds)


def span_text(side):
    if side.error is not None or not side.times:
        return "-"
    return f"{side.median():.4g} [{min(side.times):.4g}-{max(side.times):.4g}]"


def print_table(sides, rounds, shared):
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
        if not shown.startswith("FAILED"):
            ratio = f"{median_of(round_ratios(base, work)):.2f}x"
            least = resolution(base, work)
            resolves = f"{least * 100:.1f}%" if least is not None else "-"
        if (program, row) in shared and not shown.startswith("FAILED"):
            shown += f" ({len(round_ratios(base, work))} of {rounds} rounds on processors that shared a cache)"
        lines.append((program, row, span_text(base), span_text(work), ratio, resolves, shown))
        if shown == "slower" or shown.startswith("slower "):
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
    if slower or failed:
        return SLOWER
    return NOT_JUDGED if unjudged else 0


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


def build_programs(source, tree, programs, flags=()):
    environment = build_environment(source)
    if flags or not os.path.exists(os.path.join(tree, "build.ninja")):
        subprocess.run(["cmake", "-S", source, "-B", tree, *RELEASE_FLAGS, *flags], env=environment, check=True,
                       stdout=subprocess.DEVNULL)
    jobs = os.environ.get("JOBS") or str(os.cpu_count() or 1)
    print(f"== building {', '.join(programs)} in {os.path.relpath(tree, ROOT)}", flush=True)
    subprocess.run(["cmake", "--build", tree, "-j", jobs, "--target", *programs], env=environment, check=True,
                   stdout=subprocess.DEVNULL)


def link_command(tree, program):
    """The command that links a program in its tree, as its build runs it, with lld as the linker:
    its --symbol-ordering-file lays out a run's program. Without lld the comparison cannot lay out
    a program anew and stops."""
    result = subprocess.run(["ninja", "-C", tree, "-t", "commands", program], capture_output=True, text=True)
    lines = result.stdout.strip().splitlines()
    if result.returncode != 0 or not lines:
        raise CompareError(f"{tree}: no command links {program}: {result.stderr.strip()[-400:]}")
    line = lines[-1].strip()
    # CMake's Ninja rules write a link as ": && COMMAND && :".
    if line.startswith(": && "):
        line = line[len(": && "):]
    if line.endswith(" && :"):
        line = line[:-len(" && :")]
    arguments = shlex.split(line)
    if "-o" not in arguments or arguments[arguments.index("-o") + 1] != program:
        raise CompareError(f"{tree}: the last command of {program} is not its link: {line[:200]}")
    if not any(argument.startswith("-fuse-ld=lld") for argument in arguments):
        if shutil.which("ld.lld") is None:
            raise CompareError("the comparison lays out each run's program anew with lld's --symbol-ordering-file: "
                               "install lld")
        arguments.insert(1, "-fuse-ld=lld")
    return arguments


def layout_functions(tree, command):
    """The names of the functions in the code sections of the objects and archives a link command
    takes, sorted: those a run's order lays out (the shared libraries' code is not the program's)."""
    inputs = [os.path.join(tree, argument) for argument in command[1:]
              if argument.endswith((".o", ".a")) and not argument.startswith("-")]
    result = subprocess.run(["objdump", "-t", *inputs], capture_output=True, text=True)
    if result.returncode != 0:
        raise CompareError(f"objdump -t over the objects of {tree}: {result.stderr.strip()[-400:]}")
    names = set()
    for line in result.stdout.splitlines():
        # "0000000000000000 g     F .text._ZN3Foo3BarEv\t000000000000002a _ZN3Foo3BarEv": the flags
        # stand in seven columns after the address, the section before the tab.
        symbol, tab, rest = line.partition("\t")
        fields = symbol.split()
        if not tab or len(symbol) < 25 or symbol[23] != "F" or not fields:
            continue
        section = fields[-1]
        if section == LAYOUT_SECTIONS or section.startswith(LAYOUT_SECTIONS + "."):
            names.add(rest.split()[-1])
    return sorted(names)


def layout_order(functions, seed):
    """The functions in the order a round's seed draws: by a hash of each one's name and the seed,
    so that a function a change adds or removes leaves every other one's order as it was."""
    def drawn(name):
        return hashlib.blake2b(f"{seed}:{name}".encode(), digest_size=8).digest(), name
    return sorted(functions, key=drawn)


def layout_arguments(command, path, order_path):
    """The link command writing the program to path, its functions in the order of the file."""
    arguments = list(command)
    arguments[arguments.index("-o") + 1] = path
    arguments[1:1] = [f"-Wl,--symbol-ordering-file={order_path}", "-Wl,--no-warn-symbol-ordering"]
    return arguments


def fresh_link(tree, side, program, command, functions, seed):
    """The side's program linked anew for a run, at a path of the same length for both sides, its
    functions laid out by the round's seed. Where a program's code lies moves a row by more than a
    change elsewhere does: a relink that moved the particle update's code 32 bytes left a run of it
    at one of two levels (136 or 160 us) in another share of the runs, and with its code in other
    orders its median ran from 139 to 162 us. So each round lays out every program by its own seed,
    the same on both sides (the same commit links to the same bytes), and a row's rounds spread over
    as many layouts as rounds: a change elsewhere in its program draws the same layouts on both
    sides, but for the change's own functions. The file is written anew, so its pages fall anew in
    memory too (two files of the same bytes ran a row 3% apart by where their pages fell); a
    program's own path is copied onto its stack at its start, so paths of one length start both
    sides' stacks alike. The folders the program finds beside its file are linked beside the new
    one, to its own tree's."""
    folder = os.path.join(COMPARE_FOLDER, "run", side)
    os.makedirs(folder, exist_ok=True)
    for name in BESIDE_PROGRAM:
        beside, target = os.path.join(folder, name), os.path.join(tree, name)
        if os.path.isdir(target) and (not os.path.islink(beside) or os.readlink(beside) != target):
            if os.path.lexists(beside):
                os.remove(beside)
            os.symlink(target, beside)
    path = os.path.join(folder, program)
    if os.path.exists(path):
        os.remove(path)
    order_path = path + ".order"
    with open(order_path, "w", encoding="utf-8") as stream:
        stream.writelines(name + "\n" for name in layout_order(functions, seed))
    result = subprocess.run(layout_arguments(command, path, order_path), cwd=tree, capture_output=True, text=True)
    if result.returncode != 0:
        raise CompareError(f"linking {program} in {tree} by seed {seed}: {result.stderr.strip()[-400:]}")
    return path


def same_bytes(trees, programs):
    """The programs whose two builds are the same bytes, and those that differ."""
    same, differ = [], []
    for program in programs:
        paths = [os.path.join(trees[side], program) for side in SIDES]
        (same if filecmp.cmp(*paths, shallow=False) else differ).append(program)
    return same, differ


def base_flags(source, base_tree):
    """The base build's flags that give each function a section of its own and name its files
    relative to its tree, as the work tree's build does (cmake/Zanth.cmake), for a base whose own
    commit predates them: its code would lie otherwise than the work tree's and carry its folder's
    names (whose lengths alone moved the code of one commit by a few kilobytes and a row by 4%).
    Given twice to a base that sets them itself, they change nothing."""
    maps = (f"-ffile-prefix-map={source}/= -ffile-prefix-map={os.path.relpath(source, base_tree)}/= "
            f"-ffile-prefix-map={base_tree}/=")
    flags = "-ffunction-sections " + maps
    return [f"-DCMAKE_CXX_FLAGS={flags}", f"-DCMAKE_C_FLAGS={flags}"]


def check_out_base(commit):
    source = os.path.join(COMPARE_FOLDER, "source")
    if os.path.exists(os.path.join(source, ".git")):
        git("checkout", "--quiet", "--detach", commit, cwd=source)
    else:
        os.makedirs(COMPARE_FOLDER, exist_ok=True)
        git("worktree", "add", "--quiet", "--detach", source, commit)
    return source


def processor_list(cpus):
    """The processors of a taskset list ("12-14,3"), or those the command may run on."""
    if not cpus:
        return sorted(os.sched_getaffinity(0))
    found = []
    for part in cpus.split(","):
        first, dash, last = part.partition("-")
        if not first.isdigit() or (dash and not last.isdigit()):
            raise CompareError(f"--cpus {cpus}: '{part}' names no processors")
        found.extend(range(int(first), int(last or first) + 1))
    return sorted(set(found))


def measure_pairs(tool, processors):
    """{(a, b): round trip ns} for every pair of the processors."""
    result = subprocess.run([tool, *map(str, processors)], capture_output=True, text=True)
    if result.returncode != 0:
        raise CompareError(f"{tool}: {result.stderr.strip()[-400:]}")
    trips = {}
    for line in result.stdout.splitlines():
        first, second, ns = line.split()
        trips[(int(first), int(second))] = float(ns)
    return trips


def closest_set(trips, count):
    """The `count` processors whose longest round trip between two of them is the shortest, and
    that trip."""
    processors = sorted({cpu for pair in trips for cpu in pair})
    best, longest = None, None
    for chosen in itertools.combinations(processors, count):
        trip = max(trips[pair] for pair in itertools.combinations(chosen, 2))
        if longest is None or trip < longest:
            best, longest = chosen, trip
    return best, longest


def run_program(program_path, runs, cpus, report_path):
    command = [program_path, "--benchmark_filter=" + runs, f"--benchmark_repetitions={REPETITIONS}",
               f"--benchmark_min_time={REPETITION_SECONDS}", "--benchmark_out=" + report_path,
               "--benchmark_out_format=json"]
    if cpus:
        command = ["taskset", "-c", cpus] + command
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise CompareError(f"{' '.join(command)} ended with {result.returncode}: {result.stderr.strip()[-400:]}")


def run_on_shared_processors(program_path, runs, processors, count, report_path, tool, shared_ns):
    """Runs rows on the `count` processors of those given that pass a cache line soonest between
    any two of them, made again while they did not share a cache before and after; keeps the last
    attempt's placement."""
    placement = {}
    for attempt in range(1, PLACEMENT_ATTEMPTS + 1):
        for look in range(PLACEMENT_LOOKS):
            chosen, before = closest_set(measure_pairs(tool, processors), count)
            if before <= shared_ns:
                break
            # The host places the processors anew every few seconds: a shared set may come.
            time.sleep(PLACEMENT_LOOK_SECONDS)
        run_program(program_path, runs, ",".join(map(str, chosen)), report_path)
        after = max(measure_pairs(tool, chosen).values())
        placement = {"processors": list(chosen), "before_ns": before, "after_ns": after, "attempt": attempt,
                     "shared_ns": shared_ns, "shared": before <= shared_ns and after <= shared_ns}
        if placement["shared"]:
            break
    with open(placement_path(report_path), "w", encoding="utf-8") as stream:
        json.dump(placement, stream)


def listed_runs(program_path):
    result = subprocess.run([program_path, "--benchmark_list_tests=true"], capture_output=True, text=True)
    if result.returncode != 0:
        raise CompareError(f"{program_path} --benchmark_list_tests: {result.stderr.strip()[-400:]}")
    return result.stdout.split()


def compare(base, rounds, cpus, rows, shared, shared_ns):
    commit = git("rev-parse", "--verify", "--quiet", base + "^{commit}")
    source = check_out_base(commit)
    base_tree = os.path.join(COMPARE_FOLDER, "build")
    work_tree = os.path.join(ROOT, "build", "release")
    programs = list(rows)
    processors = processor_list(cpus)
    most = max(shared.values(), default=0)
    if most > len(processors):
        raise CompareError(f"a row runs on {most} processors that share a cache: --cpus names {len(processors)}")
    build_programs(source, base_tree, programs, base_flags(source, base_tree))
    build_programs(ROOT, work_tree, programs + ([CACHE_PAIR] if shared else []))
    tool = os.path.join(work_tree, CACHE_PAIR_PATH)
    trees = {"base": base_tree, "work": work_tree}
    filters = {}
    for program in programs:
        for side in SIDES:
            listed = listed_runs(os.path.join(trees[side], program))
            for count, members in row_groups(program, rows[program], shared).items():
                runs = runs_filter(listed, members)
                if runs is not None:
                    filters[(side, program, count)] = runs
    commands = {(side, program): link_command(trees[side], program) for side in SIDES for program in programs}
    functions = {key: layout_functions(trees[key[0]], command) for key, command in commands.items()}
    reports = os.path.join(COMPARE_FOLDER, "reports")
    shutil.rmtree(reports, ignore_errors=True)
    changed = bool(git("status", "--porcelain", "--untracked-files=no"))
    print(f"== base {commit[:12]} ({base}) beside the work tree at {git('rev-parse', '--short=12', 'HEAD')}"
          f"{' with changes' if changed else ''}, "
          f"{rounds} rounds on processors {','.join(map(str, processors))}", flush=True)
    same, differ = same_bytes(trees, programs)
    print(f"== programs of the same bytes on both sides: {', '.join(same) or 'none'}; "
          f"of other bytes: {', '.join(differ) or 'none'}", flush=True)
    if differ and not changed and git("rev-parse", "HEAD") == commit:
        # A commit builds to the same bytes in either folder unless a build takes in something of its
        # own (a folder's name, another clone's unit from the compiler cache): say so, since the rows of
        # such a program then hold two builds apart.
        print("== built from the base's own commit, these differ from the base's build: " + ", ".join(differ),
              flush=True)
    started = time.monotonic()
    for number in range(rounds):
        order = SIDES if number % 2 == 0 else tuple(reversed(SIDES))
        for program in programs:
            for side in order:
                linked = fresh_link(trees[side], side, program, commands[(side, program)], functions[(side, program)],
                                    number + 1)
                folder = os.path.join(reports, str(number + 1), side)
                os.makedirs(folder, exist_ok=True)
                for count in row_groups(program, rows[program], shared):
                    path = os.path.join(folder, report_name(program, count))
                    runs = filters.get((side, program, count))
                    if runs is None:
                        # A side without the program's rows writes an empty report: its rows fail.
                        open(path, "w", encoding="utf-8").close()
                        if count:
                            with open(placement_path(path), "w", encoding="utf-8") as stream:
                                json.dump({"shared": True}, stream)
                    elif count:
                        run_on_shared_processors(linked, runs, processors, count, path, tool, shared_ns)
                    else:
                        run_program(linked, runs, cpus, path)
        print(f"round {number + 1} of {rounds} done, {(time.monotonic() - started) / 60:.1f} min", flush=True)
    return reports


def main(arguments):
    rows_path = DEFAULT_ROWS
    rounds = DEFAULT_ROUNDS
    cpus = None
    replay = None
    base = None
    shared_ns = SHARED_CACHE_NS
    index = 0
    try:
        while index < len(arguments):
            argument = arguments[index]
            if argument in ("--rows", "--rounds", "--cpus", "--replay", "--shared-ns") and index + 1 < len(arguments):
                value = arguments[index + 1]
                if argument == "--rows":
                    rows_path = value
                elif argument == "--rounds":
                    rounds = int(value)
                    if rounds < 2:
                        raise ValueError("two rounds at least give a spread")
                elif argument == "--cpus":
                    cpus = value
                elif argument == "--shared-ns":
                    shared_ns = float(value)
                    if not shared_ns > 0:
                        raise ValueError("--shared-ns takes a time above zero")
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
        return CANNOT_COMPARE
    try:
        rows, shared = read_rows(rows_path)
        folder = replay if replay is not None else compare(base, rounds, cpus, rows, shared, shared_ns)
        sides, count = read_rounds(folder, rows, shared)
    except (CompareError, OSError, subprocess.CalledProcessError) as error:
        print(f"compare-frame-rows: {error}", file=sys.stderr)
        return CANNOT_COMPARE
    return print_table(sides, count, shared)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

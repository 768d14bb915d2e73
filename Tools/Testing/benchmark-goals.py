#!/usr/bin/env python3
"""The table that closes a benchmark run: every row that stands beside an anchor, its ratio to the
anchor and whether that meets the row's goal.

    Tools/Testing/benchmark-goals.py JSONFOLDER SOURCEFOLDER...
    Tools/Testing/benchmark-goals.py --repeat REPORT SOURCEFOLDER...

Goals live in the benchmark sources, one line per row, read from every *Benchmarks.cpp below the
source folders:

    // goal BM_Row <= 1.2 x BM_Anchor
    // goal BM_Row/1 <= 1.2 x :oneThreadMicroseconds[us]
    // goal BM_Row/8 <= 0.6 x BM_Row/0 on 8 cores

The row (and a row named as anchor) is a run name as Google Benchmark prints it, arguments
included, without the settings it appends (/real_time, /manual_time, /min_time:2.000 and the like). The number is the most the row's time
may be over the anchor's (a goal of "twice as fast" is 0.5). An anchor that starts with a colon is a
counter of the row itself holding the anchor's time in the unit in brackets (ns, us, ms or s), for
rows that time both sides in one loop. A goal that ends "on N cores" holds on a machine whose run
had at least N cores (the program's "cores" context, the processors it may run on, else the
machine's count); on fewer it is skipped, since its workers would share cores.

A row and its anchor are compared by one clock, which the table names: the wall clock when either
was timed by it or by hand (rows whose work runs on threads or child processes, which the
processor time of the timing thread leaves out), else processor time. A row's time is its median
over repetitions where the run has them, else its one run. One pass of a row moves with the
machine's load, so the benchmark command runs every goal's pair again with repetitions, which
Google Benchmark interleaves at random so that a row and its anchor meet the same load: --repeat
prints two filters, a line each, naming the pairs of one program's report timed by the wall clock
and those timed by processor time (an empty line for a kind it has none of); those runs' reports,
PROGRAM.repeated.json and PROGRAM.repeated-cpu.json beside PROGRAM.json, stand for the rows they
hold. The command runs them in rounds, a process each, written as PROGRAM.repeated.N.json and
PROGRAM.repeated-cpu.N.json: every round's runs are repetitions of the same rows. A round that
repeats its rows within its process stands by each row's fastest repetition there (a failed one
fails the row), so that a spread holds what moves from one process to the next rather than a moment
the machine's other work took.

Each verdict carries its spread over the repetitions: where the row and its anchor ran in the same
rounds, from the lowest to the highest of the rounds' ratios, each round's row beside that round's
anchor; else from the row's fastest beside the anchor's slowest to the row's slowest beside the
anchor's fastest (with a counter anchor, each repetition beside its own counter). A row is met when its whole spread is within its goal, MISSED when its
whole spread is over it, and "at its goal" when the spread reaches both sides, so that two runs
whose spreads overlap never turn a row from met to missed; a row from one run is met or missed by
its ratio. The JSON files are those written with --benchmark_out; a goal is matched in each
program that holds its row, so a name may stand in several programs. Goals whose row was not run
(a filter left it out) are only counted. The status is 1 when a row or its anchor failed its own
check, or a goal line or report cannot be read, 0 otherwise: a missed goal is shown, not failed,
since on a shared machine a ratio moves with the load. A note follows the table for a pair timed by
processor time whose timing thread was busy for less than half of its wall time (its work ran
elsewhere: it should be timed by the wall clock), for a pair timed by the wall clock from one run,
and for one whose spread is 10% of its ratio or more.
"""

import json
import os
import re
import sys

GOAL_LINE = re.compile(
    r"^\s*//\s*goal\s+(\S+)\s*<=\s*([0-9]*\.?[0-9]+)\s*x\s+(\S+)(?:\s+on\s+([1-9][0-9]*)\s+cores?)?\s*$")
TO_MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
# Below this share of its wall time on the timing thread's processor, a row's work ran elsewhere.
BUSY_SHARE_OF_OWN_THREAD = 0.5
# The widest spread of a pair timed by the wall clock over its repetitions, as a share of its ratio.
WALL_SPREAD_LIMIT = 0.10


def read_goals(folders):
    """(row, anchor, goal, cores or None, source) per goal line, and the lines that do not read."""
    goals = []
    problems = []
    for folder in folders:
        for directory, subfolders, files in os.walk(folder):
            subfolders[:] = sorted(name for name in subfolders if name not in ("build", ".git"))
            for name in sorted(files):
                if not name.endswith("Benchmarks.cpp"):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        if re.match(r"^\s*//\s*goal\s+BM_", line) is None:
                            continue
                        match = GOAL_LINE.match(line)
                        if match is None:
                            problems.append(f"{path}:{number}: a goal line reads '// goal BM_Row <= N x BM_Anchor [on N cores]'")
                            continue
                        cores = int(match.group(4)) if match.group(4) else None
                        goals.append((match.group(1), match.group(3), float(match.group(2)), cores, path))
    return goals, problems


# The parts Google Benchmark adds to a run's name for the row's settings rather than its arguments.
SETTING_PART = re.compile(r"^(min_time|min_warmup_time|iterations|repeats|real_time|manual_time|process_time):?")


def row_name(run_name):
    """The row's name as goal lines write it, and whether it was timed by the wall clock or by hand."""
    parts = run_name.split("/")
    timed_by_wall = any(part in ("real_time", "manual_time") for part in parts[1:])
    kept = [parts[0]] + [part for part in parts[1:] if SETTING_PART.match(part) is None]
    return "/".join(kept), timed_by_wall


class RowTimes:
    """One row's runs in one report: both clocks of its median (or of its one run), how many runs
    the median is of, whether the row was timed by the wall clock, its error, its entry, and its
    repetitions' entries (the spread of its verdict)."""

    def __init__(self, wall_us, cpu_us, runs, timed_by_wall, error, entry, round_=None):
        self.wall_us = wall_us
        self.cpu_us = cpu_us
        self.runs = runs
        self.timed_by_wall = timed_by_wall
        self.error = error
        self.entry = entry
        self.repetitions = []
        # The round of the command's repeated passes this run came from, or None.
        self.round = round_

    def time(self, clock):
        return self.wall_us if clock == "wall" else self.cpu_us

    def repetition_times(self, clock):
        return [value.time(clock) for value in self.repetitions]


def median_of(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def row_times(report):
    """Run name -> RowTimes for one program's JSON report; an entry's "round" key, where the reader
    of several rounds' reports put one, is its run's round."""
    medians = {}
    failed = {}
    repetitions = {}
    for entry in report.get("benchmarks", []):
        name, timed_by_wall = row_name(entry.get("run_name", entry.get("name", "")))
        if entry.get("error_occurred"):
            failed.setdefault(name, RowTimes(None, None, 1, timed_by_wall, entry.get("error_message", "failed"), entry))
            continue
        scale = TO_MICROSECONDS.get(entry.get("time_unit", "ns"), 1e-3)
        wall, cpu = entry.get("real_time"), entry.get("cpu_time")
        if wall is None or cpu is None:
            continue
        value = RowTimes(float(wall) * scale, float(cpu) * scale, 1, timed_by_wall, None, entry, entry.get("round"))
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[name] = value
        else:
            repetitions.setdefault(name, []).append(value)
    times = dict(failed)
    for name, runs in repetitions.items():
        if name in times:
            continue
        if name in medians:
            value = medians[name]
        elif len(runs) == 1:
            value = runs[0]
        else:
            # Repetitions without aggregates: the repetition of the median wall time stands, its
            # own entry holding the counters.
            middle = median_of([run.wall_us for run in runs])
            value = min(runs, key=lambda run: abs(run.wall_us - middle))
            value = RowTimes(median_of([run.wall_us for run in runs]), median_of([run.cpu_us for run in runs]), 1,
                             value.timed_by_wall, None, value.entry)
        value.runs = len(runs)
        value.repetitions = runs if len(runs) > 1 else []
        times[name] = value
    for name, value in medians.items():
        if name not in times:
            # A report of aggregates only holds no repetitions: its median counts them.
            value.runs = int(value.entry.get("repetitions", 0)) or 2
            times[name] = value
    return times


COUNTER_ANCHOR = re.compile(r"^:([A-Za-z0-9_]+)\[(ns|us|ms|s)\]$")


def counter_microseconds(entry, anchor):
    """The anchor counter's time in microseconds, or None with the reason."""
    match = COUNTER_ANCHOR.match(anchor)
    if match is None:
        return None, "a counter anchor reads ':name[unit]'"
    if match.group(1) not in entry:
        return None, "no counter " + match.group(1)
    return float(entry[match.group(1)]) * TO_MICROSECONDS[match.group(2)], None


def report_cores(report):
    """The processors the program could run on, as its context tells, else None."""
    context = report.get("context", {})
    for key in ("cores", "num_cpus"):
        try:
            value = int(context.get(key))
        except (TypeError, ValueError):
            continue
        if value > 0:
            return value
    return None


def busy_share(times):
    """The share of its wall time the row's timing thread spent on the processor."""
    return times.cpu_us / times.wall_us if times.wall_us and times.wall_us > 0 else 1.0


def ratio_spread(clock, row, anchor_times, anchor):
    """(lowest, highest) ratio the row's repetitions give beside the anchor's, or None when either
    side has one run. A counter anchor pairs each repetition with its own counter; an anchor row
    spans from the row's fastest over the anchor's slowest to the row's slowest over the anchor's
    fastest."""
    if anchor.startswith(":"):
        ratios = []
        for repetition in row.repetitions:
            anchor_us, error = counter_microseconds(repetition.entry, anchor)
            if error is None and anchor_us:
                ratios.append(repetition.time(clock) / anchor_us)
        return (min(ratios), max(ratios)) if len(ratios) > 1 else None
    if anchor_times is not None:
        # A round is one process, where the row and its anchor met the same heap, code layout and load.
        anchor_by_round = {value.round: value.time(clock) for value in anchor_times.repetitions if value.round is not None}
        ratios = [value.time(clock) / anchor_by_round[value.round] for value in row.repetitions
                  if value.round in anchor_by_round and anchor_by_round[value.round] > 0]
        if len(ratios) > 1:
            return min(ratios), max(ratios)
    row_values = row.repetition_times(clock)
    anchor_values = anchor_times.repetition_times(clock) if anchor_times is not None else []
    if len(row_values) < 2 or len(anchor_values) < 2 or min(anchor_values) <= 0:
        return None
    return min(row_values) / max(anchor_values), max(row_values) / min(anchor_values)


def verdict_of(ratio, spread, goal):
    """met, MISSED, or "at its goal" when the spread reaches both sides of it."""
    lowest, highest = spread if spread is not None else (ratio, ratio)
    if highest <= goal:
        return "met"
    if lowest > goal:
        return "MISSED"
    return "at its goal"


def spread_text(ratio, spread):
    if spread is None:
        return "-"
    return f"{spread[0]:.2f}-{spread[1]:.2f} ({100 * (spread[1] - spread[0]) / ratio:.0f}%)"


def clock_text(clock, runs):
    return f"{clock}, median of {runs}" if runs > 1 else f"{clock}, 1 run"


# The reports of the repeated passes: the pairs timed by the wall clock, and those timed by
# processor time, in one process or in numbered rounds.
REPEATED_REPORT = re.compile(r"^(.+)\.repeated(?:-cpu)?(?:\.([0-9]+))?\.json$")


def read_report(path):
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def repeated_times(json_folder, program, names):
    """Run name -> RowTimes over all of a program's repeated reports, each round's runs tagged with
    their round."""
    entries = []
    for name in names:
        match = REPEATED_REPORT.match(name)
        if match is None or match.group(1) != program or os.path.getsize(os.path.join(json_folder, name)) == 0:
            continue
        report_entries = read_report(os.path.join(json_folder, name)).get("benchmarks", [])
        if match.group(2) is not None:
            report_entries = [dict(entry, round=int(match.group(2))) for entry in fastest_repetitions(report_entries)]
        entries.extend(report_entries)
    return row_times({"benchmarks": entries}) if entries else {}


def fastest_repetitions(entries):
    """A round's runs with each row's repetitions reduced to its fastest by the wall clock: within
    one process the slower repetitions are those the machine's other work disturbed, and the
    round's spread is of what changes from one process to the next. A failed repetition stands
    for its row."""
    fastest = []
    for times in row_times({"benchmarks": entries}).values():
        if times.error is not None:
            fastest.append(times.entry)
        else:
            fastest.append(min(times.repetitions or [times], key=lambda run: run.wall_us).entry)
    return fastest


def repeat_filters(report_path, source_folders):
    """The two --benchmark_filter values that name the rows of a report's goal pairs, those timed by
    the wall clock and those timed by processor time; "" for a kind it holds none of."""
    goals, _ = read_goals(source_folders)
    report = read_report(report_path) if os.path.getsize(report_path) > 0 else {}
    times = row_times(report)
    rows = {True: set(), False: set()}
    for row, anchor, _, _, _ in goals:
        if row not in times:
            continue
        anchor_times = times.get(anchor) if not anchor.startswith(":") else None
        by_wall = times[row].timed_by_wall or (anchor_times is not None and anchor_times.timed_by_wall)
        rows[by_wall].add(row)
        if anchor_times is not None:
            rows[by_wall].add(anchor)
    # A row that stands in pairs of both kinds repeats with the wall clock's pairs.
    rows[False] -= rows[True]
    # The filter names the runs as the report does: Google Benchmark puts settings before a row's
    # thread count (BM_Row/real_time/threads:4 for the row BM_Row/threads:4), so the row's name with
    # settings appended would match none of them.
    names = run_names(report)
    filters = []
    for by_wall in (True, False):
        runs = sorted({run for row in rows[by_wall] for run in names.get(row, ())})
        filters.append("^(" + "|".join(re.escape(run) for run in runs) + ")$" if runs else "")
    return filters


def run_names(report):
    """Row name -> the names of its runs in one program's JSON report."""
    names = {}
    for entry in report.get("benchmarks", []):
        run = entry.get("run_name", entry.get("name", ""))
        names.setdefault(row_name(run)[0], set()).add(run)
    return names


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "--repeat":
        for line in repeat_filters(arguments[1], arguments[2:]):
            print(line)
        return 0
    if len(arguments) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    json_folder, source_folders = arguments[0], arguments[1:]
    goals, problems = read_goals(source_folders)
    reports = []
    names = sorted(os.listdir(json_folder)) if os.path.isdir(json_folder) else []
    for name in names:
        # A program whose rows the filter left out writes an empty report.
        if not name.endswith(".json") or REPEATED_REPORT.match(name) or os.path.getsize(os.path.join(json_folder, name)) == 0:
            continue
        program = name[:-len(".json")]
        try:
            report = read_report(os.path.join(json_folder, name))
            times = row_times(report)
            times.update(repeated_times(json_folder, program, names))
            reports.append((program, times, report_cores(report)))
        except (OSError, ValueError) as error:
            problems.append(f"{name}: not a benchmark report ({error})")

    lines = []
    notes = []
    counts = {"met": 0, "at its goal": 0, "missed": 0, "failed": 0, "skipped": 0, "not run": 0}
    for row, anchor, goal, cores, source in goals:
        found = False
        for program, times, program_cores in reports:
            if row not in times:
                continue
            found = True
            row_times_ = times[row]
            anchor_times = None
            anchor_error = None
            if row_times_.error is None and not anchor.startswith(":"):
                if anchor in times:
                    anchor_times = times[anchor]
                    anchor_error = anchor_times.error
                else:
                    anchor_error = "anchor not run"
            by_wall = row_times_.timed_by_wall or (anchor_times is not None and anchor_times.timed_by_wall)
            clock = "wall" if by_wall else "cpu"
            runs = min(row_times_.runs, anchor_times.runs) if anchor_times is not None else row_times_.runs
            shown_clock = clock_text(clock, runs)
            if cores is not None and program_cores is not None and program_cores < cores:
                lines.append((program, row, anchor, shown_clock, "-", "-", f"{goal:g}x",
                              f"skipped: holds on {cores} cores, the run had {program_cores}"))
                counts["skipped"] += 1
                continue
            if row_times_.error is not None or anchor_error is not None:
                lines.append((program, row, anchor, shown_clock, "-", "-", f"{goal:g}x",
                              "FAILED: " + (row_times_.error or anchor_error)))
                counts["failed"] += 1
                continue
            row_us = row_times_.time(clock)
            if anchor.startswith(":"):
                # The counter holds what the row's own loop timed, by the row's clock.
                anchor_us, anchor_error = counter_microseconds(row_times_.entry, anchor)
            else:
                anchor_us = anchor_times.time(clock)
            if anchor_error is not None or not anchor_us:
                lines.append((program, row, anchor, shown_clock, "-", "-", f"{goal:g}x",
                              "FAILED: " + (anchor_error or "anchor took no time")))
                counts["failed"] += 1
                continue
            ratio = row_us / anchor_us
            spread = ratio_spread(clock, row_times_, anchor_times, anchor)
            verdict = verdict_of(ratio, spread, goal)
            counts[verdict.lower()] += 1
            lines.append((program, row, anchor, shown_clock, f"{ratio:.2f}x", spread_text(ratio, spread), f"{goal:g}x",
                          verdict))
            if clock == "wall" and spread is not None and spread[1] - spread[0] >= WALL_SPREAD_LIMIT * ratio:
                notes.append(f"note: {row} ({program}) spreads {spread_text(ratio, spread)} over its repetitions: "
                             f"a pair timed by the wall clock should stay within {100 * WALL_SPREAD_LIMIT:.0f}%")
            if clock == "cpu":
                for name, side in ((row, row_times_), (anchor, anchor_times)):
                    if side is not None and busy_share(side) < BUSY_SHARE_OF_OWN_THREAD:
                        notes.append(f"note: {name} ({program}) is timed by processor time, but its timing thread was "
                                     f"busy for {100 * busy_share(side):.0f}% of its wall time: its work runs elsewhere, "
                                     f"so time the pair by the wall clock")
            elif runs == 1:
                notes.append(f"note: {row} ({program}) is timed by the wall clock from one run: give the pair repetitions")
        if not found:
            counts["not run"] += 1

    headers = ("program", "row", "anchor", "clock", "ratio", "spread", "goal", "verdict")
    columns = len(headers)
    widths = [max(len(headers[i]), *(len(line[i]) for line in lines)) if lines else len(headers[i]) for i in range(columns)]
    print("== goals: each row beside its anchor")
    print("  ".join(headers[i].ljust(widths[i]) for i in range(columns)).rstrip())
    for line in lines:
        print("  ".join(line[i].ljust(widths[i]) for i in range(columns)).rstrip())
    for note in notes:
        print(note)
    for problem in problems:
        print("goal table: " + problem)
    print(f"{counts['met']} met, {counts['at its goal']} at their goal, {counts['missed']} missed, {counts['failed']} failed, "
          f"{counts['skipped']} skipped, {counts['not run']} not run")
    return 1 if counts["failed"] > 0 or problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

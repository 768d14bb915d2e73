#!/usr/bin/env python3
"""The table that closes a benchmark run: every row that stands beside an anchor, its ratio to the
anchor and whether that meets the row's goal.

    Tools/Testing/benchmark-goals.py JSONFOLDER SOURCEFOLDER...

Goals live in the benchmark sources, one line per row, read from every *Benchmarks.cpp below the
source folders:

    // goal BM_Row <= 1.2 x BM_Anchor
    // goal BM_Row/1 <= 1.2 x :oneThreadMicroseconds[us]

The row (and a row named as anchor) is a run name as Google Benchmark prints it, arguments
included, without the settings it appends (/real_time, /manual_time, /min_time:2.000 and the like). The number is the most the row's time
may be over the anchor's (a goal of "twice as fast" is 0.5). An anchor that starts with a colon is a
counter of the row itself holding the anchor's time in the unit in brackets (ns, us, ms or s), for
rows that time both sides in one loop. A row's time is its median over repetitions where the run has them, its real time
where it was timed by the wall clock or by hand, else its processor time. The JSON files are those
written with --benchmark_out; a goal is matched in each file that holds its row, so a name may stand
in several programs. Goals whose row was not run (a filter left it out) are only counted. The
status is 1 when a row or its anchor failed its own check, or a goal line or report cannot be read,
0 otherwise: a missed goal is shown, not failed, since on a shared machine a ratio moves with the
load.
"""

import json
import os
import re
import sys

GOAL_LINE = re.compile(r"^\s*//\s*goal\s+(\S+)\s*<=\s*([0-9]*\.?[0-9]+)\s*x\s+(\S+)\s*$")
TO_MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def read_goals(folders):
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
                            problems.append(f"{path}:{number}: a goal line reads '// goal BM_Row <= N x BM_Anchor'")
                            continue
                        goals.append((match.group(1), match.group(3), float(match.group(2)), path))
    return goals, problems


# The parts Google Benchmark adds to a run's name for the row's settings rather than its arguments.
SETTING_PART = re.compile(r"^(min_time|min_warmup_time|iterations|repeats|real_time|manual_time|process_time):?")


def row_name(run_name):
    """The row's name as goal lines write it, and whether it was timed by the wall clock or by hand."""
    parts = run_name.split("/")
    timed_by_wall = any(part in ("real_time", "manual_time") for part in parts[1:])
    kept = [parts[0]] + [part for part in parts[1:] if SETTING_PART.match(part) is None]
    return "/".join(kept), timed_by_wall


def row_times(report):
    """Run name -> (microseconds, error or None, entry) for one program's JSON report."""
    medians = {}
    singles = {}
    for entry in report.get("benchmarks", []):
        name, timed_by_wall = row_name(entry.get("run_name", entry.get("name", "")))
        if entry.get("error_occurred"):
            singles[name] = (None, entry.get("error_message", "failed"), entry)
            continue
        scale = TO_MICROSECONDS.get(entry.get("time_unit", "ns"), 1e-3)
        time = entry.get("real_time" if timed_by_wall else "cpu_time")
        if time is None:
            continue
        value = (float(time) * scale, None, entry)
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[name] = value
        elif name not in singles or singles[name][1] is None:
            # With repetitions and no aggregates the last repetition stands.
            singles[name] = value
    times = dict(singles)
    for name, value in medians.items():
        if times.get(name, (None, None))[1] is None:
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


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    json_folder, source_folders = arguments[0], arguments[1:]
    goals, problems = read_goals(source_folders)
    reports = []
    for name in sorted(os.listdir(json_folder)) if os.path.isdir(json_folder) else []:
        # A program whose rows the filter left out writes an empty report.
        if name.endswith(".json") and os.path.getsize(os.path.join(json_folder, name)) > 0:
            try:
                with open(os.path.join(json_folder, name), encoding="utf-8") as stream:
                    reports.append((name[:-5], row_times(json.load(stream))))
            except (OSError, ValueError) as error:
                problems.append(f"{name}: not a benchmark report ({error})")

    lines = []
    missed = 0
    failed = 0
    met = 0
    not_run = 0
    for row, anchor, goal, source in goals:
        found = False
        for program, times in reports:
            if row not in times:
                continue
            found = True
            row_us, row_error, entry = times[row]
            if anchor.startswith(":"):
                anchor_us, anchor_error = (None, None) if row_error is not None else counter_microseconds(entry, anchor)
            elif anchor in times:
                anchor_us, anchor_error, _ = times[anchor]
            else:
                anchor_us, anchor_error = None, "anchor not run"
            if row_error is not None or anchor_error is not None or not anchor_us:
                lines.append((program, row, anchor, "-", f"{goal:g}x", "FAILED: " + (row_error or anchor_error or "anchor took no time")))
                missed += 1
                failed += 1
                continue
            ratio = row_us / anchor_us
            verdict = "met" if ratio <= goal else "MISSED"
            if verdict == "met":
                met += 1
            else:
                missed += 1
            lines.append((program, row, anchor, f"{ratio:.2f}x", f"{goal:g}x", verdict))
        if not found:
            not_run += 1

    headers = ("program", "row", "anchor", "ratio", "goal", "verdict")
    widths = [max(len(headers[i]), *(len(line[i]) for line in lines)) if lines else len(headers[i]) for i in range(6)]
    print("== goals: each row beside its anchor")
    print("  ".join(headers[i].ljust(widths[i]) for i in range(6)).rstrip())
    for line in lines:
        print("  ".join(line[i].ljust(widths[i]) for i in range(6)).rstrip())
    for problem in problems:
        print("goal table: " + problem)
    print(f"{met} met, {missed - failed} missed, {failed} failed, {not_run} not run")
    return 1 if failed > 0 or problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The thread-sanitizer command's test programs, run as CTest runs them.

  thread-sanitizer-tests.py programs TREE [--against OTHER] [--left-out NAME...]
      The programs the tree's CTest entries run (the first word of each entry's command that lies
      below TREE, whatever its name), as paths below TREE, one a line, sorted, less those whose
      name is left out. They are read from the tree's CTest files, so that a tree configured but
      not yet built names them. With --against, a program that OTHER's entries run and TREE's do
      not (built only in another flavour) fails the command, named, unless it is left out.
  thread-sanitizer-tests.py run TREE OUT JOBS [--memory-slots SLOTS] [--left-out NAME...]
                               [--filter ENTRY=PATTERN...]
      Runs every CTest entry of the built TREE whose program is taken, with the entry's arguments,
      its environment and its fixtures' order (an entry that sets a fixture up runs before those
      that need it), each from a folder of its own below OUT/work, JOBS processors' weights at a
      time (an entry weighs what its PROCESSORS property says) and, with --memory-slots, SLOTS of
      memory (an entry weighs the slots of its RESOURCE_GROUPS, as CTest counts them against its
      file of resources); the heaviest start first. --filter gives an entry a --gtest_filter of
      its cases. The output of each goes to OUT/logs/ENTRY, its status to OUT/logs/ENTRY.status,
      its sanitizer reports to OUT/reports/ENTRY.*.
  thread-sanitizer-tests.py skips OUT EXPLAINED
      Lists every case the runs skipped, by name, with its reason, and fails on a skip whose
      reason no line of EXPLAINED (Tools/Testing/tsan-skips.txt) accepts.
The sanitizer's options come from the caller's TSAN_OPTIONS; each run adds its own log_path.
"""

import concurrent.futures
import json
import os
import re
import subprocess
import sys
import threading

# A folder whose path is long wherever the tree lies: the sanitizer keeps only a few accesses of
# each eight bytes, and which one a new access replaces follows what the process did before, down
# to the length of its folder's path; a report lost from a long folder is then lost in a
# developer's short worktree too.
LONG_FOLDER = "a-folder-whose-path-is-long-wherever-the-tree-lies"
# A program that hangs ends here rather than holding the command for ever: twice the CTest bound
# of the release flavour, as the sanitizer runs its programs several times slower.
RUN_BOUND_SECONDS = 1800


def ctest_files(tree):
    for folder, subfolders, files in os.walk(tree):
        subfolders.sort()
        if "CTestTestfile.cmake" in files:
            yield os.path.join(folder, "CTestTestfile.cmake")


ADD_TEST = re.compile(r'^add_test\(\[=\[(.*?)\]=\] "([^"]*)"')
ENVIRONMENT = re.compile(r'^set_tests_properties\(\[=\[(.*?)\]=\] PROPERTIES .*\bENVIRONMENT "([^"]*)"')


def registered_programs(tree):
    """Each CTest entry's name and the paths of its command's program and of the files its
    environment names (a helper the test starts: ZANTH_CLOSE_WINDOW=<tree>/.../close-window), from
    the tree's CTest files."""
    tree = os.path.realpath(tree)
    programs = {}
    for path in ctest_files(tree):
        with open(path, encoding="utf-8") as listing:
            for line in listing:
                match = ADD_TEST.match(line)
                if match:
                    programs.setdefault(match.group(1), []).insert(0, os.path.realpath(match.group(2)))
                variables = ENVIRONMENT.match(line)
                if variables:
                    for item in variables.group(2).split(";"):
                        if "=" in item:
                            programs.setdefault(variables.group(1), []).append(os.path.realpath(item.split("=", 1)[1]))
    return programs


def built_outputs(tree):
    """What the tree's build makes, as paths below it; None when it has no build file to ask."""
    listed = subprocess.run(["ninja", "-C", tree, "-t", "targets", "all"], capture_output=True, text=True)
    if listed.returncode != 0:
        return None
    return {line.split(":", 1)[0] for line in listed.stdout.splitlines() if ":" in line}


def below(tree, path):
    tree = os.path.realpath(tree)
    return os.path.relpath(path, tree) if path.startswith(tree + os.sep) else None


def taken_programs(tree, left_out):
    """The programs the entries run and the helpers their environments name that the build makes
    (a data folder a fixture writes is not one), less the entries of programs left out."""
    taken = set()
    outputs = built_outputs(tree)
    for paths in registered_programs(tree).values():
        program = below(tree, paths[0])
        if program is None or os.path.basename(program) in left_out:
            continue
        taken.add(program)
        for helper in paths[1:]:
            relative = below(tree, helper)
            if relative is not None and outputs is not None and relative in outputs:
                taken.add(relative)
    return sorted(taken)


def command_programs(argv):
    tree = argv[0]
    other = None
    left_out = []
    rest = argv[1:]
    while rest:
        word = rest.pop(0)
        if word == "--against":
            other = rest.pop(0)
        elif word == "--left-out":
            while rest and not rest[0].startswith("--"):
                left_out.append(rest.pop(0))
        else:
            sys.exit(f"thread-sanitizer-tests.py: unknown argument {word}")
    taken = taken_programs(tree, left_out)
    if other is not None:
        elsewhere = set(taken_programs(other, left_out)) - set(taken)
        if elsewhere:
            for program in sorted(elsewhere):
                print(f"thread-sanitizer-tests.py: {other} runs {program}, which {tree} does not build",
                      file=sys.stderr)
            return 1
    for program in taken:
        print(program)
    return 0


def ctest_entries(tree):
    listing = subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True)
    return json.loads(listing.stdout).get("tests", [])


def property_of(entry, name, default=None):
    for prop in entry.get("properties", []):
        if prop.get("name") == name:
            return prop.get("value")
    return default


def memory_slots(entry):
    """The slots of memory an entry's RESOURCE_GROUPS asks for (0 without any)."""
    total = 0
    for group in property_of(entry, "RESOURCE_GROUPS", []) or []:
        for requirement in group.get("requirements", []):
            if requirement.get(".type") == "memory":
                total += int(requirement.get("slots", 0))
    return total


def runnable_entries(tree, left_out, filters):
    """The entries to run, each as (name, command, environment, weight, sets-up-a-fixture), a weight
    being (processors, memory slots)."""
    tree = os.path.realpath(tree)
    chosen = []
    for entry in ctest_entries(tree):
        command = entry.get("command") or []
        if not command:
            continue
        relative = below(tree, os.path.realpath(command[0]))
        if relative is None or os.path.basename(relative) in left_out:
            continue
        command = list(command)
        # A test program of the framework (its entry passes it --gtest_ switches) names its skipped
        # cases in its full output only, where a later switch wins; another program takes none.
        if any(word.startswith("--gtest_") for word in command[1:]):
            if entry["name"] in filters:
                command.append("--gtest_filter=" + filters[entry["name"]])
            command.append("--gtest_brief=0")
        environment = dict(item.split("=", 1) for item in property_of(entry, "ENVIRONMENT", []) if "=" in item)
        weight = (int(property_of(entry, "PROCESSORS", 1) or 1), memory_slots(entry))
        setup = bool(property_of(entry, "FIXTURES_SETUP"))
        chosen.append((entry["name"], command, environment, weight, setup))
    return chosen


class Weights:
    """At most `totals` of each resource (processors, memory slots; None: not counted) are taken at
    once; an entry that asks for more of one than there is takes all of it, and so runs alone."""

    def __init__(self, *totals):
        self.totals = totals
        self.free = [total for total in totals]
        self.condition = threading.Condition()

    def fits(self, taken):
        return all(total is None or free >= need for free, need, total in zip(self.free, taken, self.totals))

    def take(self, *weight):
        taken = tuple(0 if total is None else min(need, total) for need, total in zip(weight, self.totals))
        with self.condition:
            self.condition.wait_for(lambda: self.fits(taken))
            self.free = [free if total is None else free - need
                         for free, need, total in zip(self.free, taken, self.totals)]
        return taken

    def give(self, taken):
        with self.condition:
            self.free = [free if total is None else free + need
                         for free, need, total in zip(self.free, taken, self.totals)]
            self.condition.notify_all()


def run_entry(out, name, command, environment):
    folder = os.path.join(out, "work", LONG_FOLDER, name)
    os.makedirs(folder, exist_ok=True)
    variables = dict(os.environ)
    variables.update(environment)
    base = variables.get("TSAN_OPTIONS", "")
    variables["TSAN_OPTIONS"] = (base + ":" if base else "") + "log_path=" + os.path.join(out, "reports", name)
    with open(os.path.join(out, "logs", name), "wb") as log:
        status = subprocess.run(["timeout", str(RUN_BOUND_SECONDS)] + command, cwd=folder, env=variables,
                                stdout=log, stderr=subprocess.STDOUT).returncode
    with open(os.path.join(out, "logs", name + ".status"), "w", encoding="utf-8") as written:
        written.write(f"{status}\n")


def command_run(argv):
    tree, out, jobs = argv[0], argv[1], int(argv[2])
    left_out = []
    filters = {}
    memory = None
    rest = argv[3:]
    while rest:
        word = rest.pop(0)
        if word == "--memory-slots":
            memory = int(rest.pop(0))
        elif word == "--left-out":
            while rest and not rest[0].startswith("--"):
                left_out.append(rest.pop(0))
        elif word == "--filter":
            while rest and not rest[0].startswith("--"):
                name, pattern = rest.pop(0).split("=", 1)
                filters[name] = pattern
        else:
            sys.exit(f"thread-sanitizer-tests.py: unknown argument {word}")
    for folder in ("logs", "reports"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    entries = runnable_entries(tree, left_out, filters)
    # What sets a fixture up runs first, so that every entry finds the data its CTest entry finds.
    for name, command, environment, _, setup in entries:
        if setup:
            run_entry(out, name, command, environment)
    weights = Weights(jobs, memory)

    def weighed(name, command, environment, weight):
        taken = weights.take(*weight)
        try:
            run_entry(out, name, command, environment)
        finally:
            weights.give(taken)

    # The heaviest in memory first: started last, one would wait for the memory of all before it
    # and end the runs alone.
    rest = sorted((entry for entry in entries if not entry[4]), key=lambda entry: -entry[3][1])
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for future in [pool.submit(weighed, name, command, environment, weight)
                       for name, command, environment, weight, _ in rest]:
            future.result()
    return 0


RUN_LINE = re.compile(r"^\[ RUN      \] (\S+)")
PASSED_LINE = re.compile(r"^\[       OK \] (\S+) \(")
SKIPPED_LINE = re.compile(r"^\[  SKIPPED \] (\S+) \(")
SKIP_PART = re.compile(r"^\S+:\d+: Skipped$")


def skipped_cases(log_text):
    """(case, reason) of each skipped case in a program's full output."""
    skipped = []
    current = None
    reason = []
    reading = False
    for line in log_text.splitlines():
        run = RUN_LINE.match(line)
        if run:
            current, reason, reading = run.group(1), [], False
            continue
        if SKIP_PART.match(line):
            reading = True
            continue
        done = SKIPPED_LINE.match(line)
        if done:
            if done.group(1) == current or current is None:
                text = " ".join(part.strip() for part in reason if part.strip())
                skipped.append((done.group(1), text or "(no reason given)"))
            current, reason, reading = None, [], False
            continue
        if reading:
            if not line.strip():
                reading = False
            else:
                reason.append(line)
    return skipped


def read_explained(path):
    """The accepted skips: (reason's start, why) per line of the file."""
    explained = []
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            start, _, why = line.rpartition(" | ")
            if not start or not why:
                raise SystemExit(f"{path}: a line is a reason's start, \" | \" and why it may skip: {line}")
            explained.append((start.strip(), why.strip()))
    return explained


def command_skips(argv):
    out, explained_path = argv[0], argv[1]
    explained = read_explained(explained_path)
    logs = os.path.join(out, "logs")
    unexplained = 0
    lines = []
    texts = {}
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        if not name.endswith(".status"):
            with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as log:
                texts[name] = log.read()
    # Where each case passed: a case one entry skips may be another's (an entry of its own with the
    # environment and the fixture it needs), and then it ran.
    passed_in = {}
    for name, text in texts.items():
        for line in text.splitlines():
            passed = PASSED_LINE.match(line)
            if passed:
                passed_in.setdefault(passed.group(1), name)
    for name, text in texts.items():
        for case, reason in skipped_cases(text):
            why = next((why for start, why in explained if reason.startswith(start)), None)
            if why is None and passed_in.get(case, name) != name:
                why = "it ran in " + passed_in[case]
            if why is None:
                unexplained += 1
                lines.append(f"  {name}: {case}: {reason}   <- NOT EXPLAINED")
            else:
                lines.append(f"  {name}: {case}: {reason} ({why})")
    print(f"== skipped cases: {len(lines)}, {unexplained} not explained by the flavour or the machine")
    for line in lines:
        print(line)
    return 1 if unexplained else 0


def main(argv):
    commands = {"programs": command_programs, "run": command_run, "skips": command_skips}
    if len(argv) < 2 or argv[1] not in commands:
        sys.exit(__doc__)
    return commands[argv[1]](argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))

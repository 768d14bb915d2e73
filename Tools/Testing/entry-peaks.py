#!/usr/bin/env python3
"""The memory each CTest entry, each compile and each player of the thread-sanitizer runs takes at
its peak, while the test or thread-sanitizer command runs in a memory cgroup of its own: the
figures of Tools/Testing/test-peaks.txt and test-memory.txt.

  entry-peaks.py watch CGROUP OUT [--every SECONDS]
      Samples every process of the memory cgroup CGROUP (its folder, v1 or v2) until the cgroup
      has had processes and has none left, then writes OUT (JSON): for each entry of each tree, the
      peak of its process tree and its largest process; the largest process of each compiler and
      linker; the peak of the processes that are neither (the command's shells, ctest, ninja, their
      X servers); and the cgroup's own peak, its failed charges and its processes killed for memory.
  entry-peaks.py table [--into TABLE] OUT...
      Prints the lines of test-peaks.txt from the figures of OUT files (an entry's peak in MiB,
      rounded up, per flavour; a shard's, and its program's "Name-*", the heaviest of its shards),
      over the lines of TABLE for the entries they did not measure.

An entry's process is a child of a ctest process whose command matches the entry's command in the
tree ctest runs (its --test-dir), a program thread-sanitizer-tests.py runs from the entry's folder,
or a player of thread-sanitizer-runs.sh (its XDG_CONFIG_HOME names the run); what such a process
starts belongs to the entry too. A tree's memory at a sample is the sum of its processes'
proportional resident sets (Pss: a page that n processes map counts 1/n in each), what the entry
adds to the machine's memory: the libraries every player and test maps (Mesa's, the runtime's)
count once over all, not once in each process, as summed resident sets would (a shard of the
player's program seemed to take four times what the whole run held). Its peak is the largest sum
sampled; what lives between two samples is missed, which the quarter an entry weighs beyond its
peak covers. A compile's figure is its process's own resident peak (VmHWM).
"""

import json
import math
import os
import re
import subprocess
import sys
import time

# The trees' folder names and the columns of test-peaks.txt they fill.
FLAVOUR_OF_TREE = {"release": "release", "sanitize": "sanitizer", "tsan": "thread-sanitizer"}
COLUMNS = ("release", "sanitizer", "thread-sanitizer")
COMPILERS = {"cc1plus", "cc1", "clang", "clang++", "clang-14", "clang-15", "clang-16", "ld", "ld.bfd", "ld.gold", "ld.lld",
             "lld", "collect2", "mcs", "mono"}
SHARD = re.compile(r"^(.*)-[0-9]+of[0-9]+$")
PLAYER_CONFIG = re.compile(r"^XDG_CONFIG_HOME=.*/config-([^/]+)$")


def kib_to_mib(kib):
    return math.ceil(kib / 1024)


class Process:
    """What a sample reads of one process."""

    def __init__(self, pid, start, parent, name, argv, cwd, share_kib, peak_kib):
        self.pid, self.start, self.parent, self.name = pid, start, parent, name
        self.argv, self.cwd, self.share_kib, self.peak_kib = argv, cwd, share_kib, peak_kib

    @property
    def key(self):
        return (self.pid, self.start)


def read_process(pid):
    """The process's record from /proc, or None when it ended meanwhile."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            text = stat.read()
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        parent, start = int(fields[1]), int(fields[19])
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            argv = [word.decode(errors="replace") for word in cmdline.read().split(b"\0") if word]
        try:
            cwd = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            cwd = ""
        # A process that is ending has no memory left to read: it holds none.
        share = read_field(f"/proc/{pid}/smaps_rollup", "Pss:")
        if share is None:
            share = read_field(f"/proc/{pid}/status", "VmRSS:")
        return Process(pid, start, parent, name, argv, cwd, share or 0,
                       read_field(f"/proc/{pid}/status", "VmHWM:") or 0)
    except (OSError, ValueError, IndexError):
        return None


def read_field(path, field):
    """A field's KiB in a /proc file; None when unreadable."""
    try:
        with open(path, encoding="utf-8") as text:
            for line in text:
                if line.startswith(field):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


class Trees:
    """The entries of the trees ctest runs, by tree and command, read once a tree's ctest is seen."""

    def __init__(self, listing=None):
        self.listing = listing or self.ctest_listing
        self.commands = {}

    @staticmethod
    def ctest_listing(tree):
        run = subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1"], capture_output=True, text=True)
        return json.loads(run.stdout).get("tests", []) if run.returncode == 0 else []

    def entries(self, tree, argv):
        """The entries whose command the process runs: the same words; the same arguments where the
        program started another in its place (an interpreter's shim execs the interpreter); on the
        way there, a process that names the program and ends with the arguments (the shell that runs
        the shim); or a program the command hands on (a fuzzer's script execs the fuzzer it is
        given)."""
        if tree not in self.commands:
            self.commands[tree] = [tuple(test.get("command") or []) + (test["name"],) for test in self.listing(tree)]
        argv = tuple(argv)
        for rule in (lambda command: command == argv,
                     lambda command: len(command) > 1 and command[1:] == argv[1:],
                     lambda command: len(command) > 1 and argv[len(argv) - len(command) + 1:] == command[1:] and
                     os.path.basename(command[0]) in map(os.path.basename, argv[:len(argv) - len(command) + 1]),
                     lambda command: bool(argv) and "/" in argv[0] and argv[0] in command[1:]):
            found = [words[-1] for words in self.commands[tree] if rule(words[:-1])]
            if found:
                return found
        return []


def tree_of_ctest(process):
    """The tree a ctest process runs: ctest moves into it (--test-dir) before it starts an entry."""
    return os.path.normpath(process.cwd) if process.cwd else None


def flavour_of(tree):
    return FLAVOUR_OF_TREE.get(os.path.basename(tree), os.path.basename(tree))


class Watch:
    """The peaks, sample after sample."""

    def __init__(self, trees=None):
        self.trees = trees or Trees()
        self.owner = {}  # process key -> [(flavour, entry)...], [] for the command's own
        self.entries = {}  # (flavour, entry) -> {"peak": KiB, "largest": KiB}
        self.compilers = {}
        self.other_kib = 0
        self.samples = 0

    def owners_of(self, process, by_pid):
        parent = by_pid.get(process.parent)
        if parent is not None and parent.key in self.owner and self.owner[parent.key]:
            return self.owner[parent.key]
        if parent is not None and parent.name == "ctest":
            tree = tree_of_ctest(parent)
            if tree is not None:
                return [(flavour_of(tree), name) for name in self.trees.entries(tree, process.argv)]
        if parent is not None and any(word.endswith("thread-sanitizer-tests.py") for word in parent.argv):
            words = parent.argv[[w.endswith("thread-sanitizer-tests.py") for w in parent.argv].index(True) + 1:]
            if len(words) >= 2 and words[0] == "run" and process.argv[:1] == ["timeout"]:
                return [(flavour_of(os.path.normpath(os.path.join(parent.cwd, words[1]))),
                         os.path.basename(process.cwd))]
        for word in process.argv:
            player = PLAYER_CONFIG.match(word)
            if player:
                return [("thread-sanitizer", "player:" + player.group(1))]
        return []

    def observe(self, processes):
        """One sample: every process of the cgroup alive now."""
        by_pid = {process.pid: process for process in processes}
        sums = {}
        other = 0
        # Parents start before their children: a child seen with its parent inherits its entry.
        for process in sorted(processes, key=lambda process: process.start):
            # A process of no entry yet is asked again: it may have started its entry's program in
            # its own place since, or its parent been known since.
            if not self.owner.get(process.key):
                self.owner[process.key] = self.owners_of(process, by_pid)
            owners = self.owner[process.key]
            for owner in owners:
                sums[owner] = sums.get(owner, 0) + process.share_kib
                figures = self.entries.setdefault(owner, {"peak": 0, "largest": 0})
                figures["largest"] = max(figures["largest"], process.share_kib)
            if process.name in COMPILERS and not owners:
                self.compilers[process.name] = max(self.compilers.get(process.name, 0), process.peak_kib)
            elif not owners:
                other += process.share_kib
        for owner, total in sums.items():
            self.entries[owner]["peak"] = max(self.entries[owner]["peak"], total)
        self.other_kib = max(self.other_kib, other)
        self.samples += 1

    def figures(self):
        entries = {}
        for (flavour, name), figures in sorted(self.entries.items()):
            entries.setdefault(flavour, {})[name] = {key: kib_to_mib(value) for key, value in figures.items()}
        return {"entries": entries, "compilers": {name: kib_to_mib(kib) for name, kib in sorted(self.compilers.items())},
                "other": kib_to_mib(self.other_kib), "samples": self.samples}


def read_words(path):
    try:
        with open(path, encoding="utf-8") as text:
            return text.read().split()
    except OSError:
        return []


def read_stat(path):
    stat = {}
    words = read_words(path)
    for name, value in zip(words[0::2], words[1::2]):
        if value.isdigit():
            stat[name] = int(value)
    return stat


def cgroup_use(cgroup):
    """What the cgroup holds now that it cannot give back by dropping file pages, in bytes."""
    if os.path.exists(os.path.join(cgroup, "memory.current")):
        used = int((read_words(os.path.join(cgroup, "memory.current")) or ["0"])[0])
        return used - read_stat(os.path.join(cgroup, "memory.stat")).get("file", 0)
    used = int((read_words(os.path.join(cgroup, "memory.usage_in_bytes")) or ["0"])[0])
    stat = read_stat(os.path.join(cgroup, "memory.stat"))
    return used - stat.get("total_active_file", 0) - stat.get("total_inactive_file", 0)


def cgroup_record(cgroup):
    if os.path.exists(os.path.join(cgroup, "memory.events")):
        events = read_stat(os.path.join(cgroup, "memory.events"))
        peak = int((read_words(os.path.join(cgroup, "memory.peak")) or ["0"])[0])
        return {"peak": peak // 2**20, "failed": events.get("max", 0), "killed": events.get("oom_kill", 0)}
    peak = int((read_words(os.path.join(cgroup, "memory.max_usage_in_bytes")) or ["0"])[0])
    failed = int((read_words(os.path.join(cgroup, "memory.failcnt")) or ["0"])[0])
    killed = read_stat(os.path.join(cgroup, "memory.oom_control")).get("oom_kill", 0)
    return {"peak": peak // 2**20, "failed": failed, "killed": killed}


def command_watch(argv):
    cgroup, out = argv[0], argv[1]
    every = float(argv[3]) if len(argv) > 3 and argv[2] == "--every" else 0.1
    watch = Watch()
    began = time.monotonic()
    had_processes = False
    unreclaimable = 0
    while True:
        pids = [int(word) for word in read_words(os.path.join(cgroup, "cgroup.procs"))]
        if pids:
            had_processes = True
        elif had_processes:
            break
        watch.observe([process for process in map(read_process, pids) if process is not None])
        unreclaimable = max(unreclaimable, cgroup_use(cgroup))
        time.sleep(every)
    figures = watch.figures()
    figures["cgroup"] = dict(cgroup_record(cgroup), unreclaimable=unreclaimable // 2**20)
    figures["seconds"] = round(time.monotonic() - began)
    with open(out, "w", encoding="utf-8") as written:
        json.dump(figures, written, indent=1, sort_keys=True)
    return 0


def read_table(path):
    """{entry: [release, sanitizer, thread-sanitizer]}, None where not measured."""
    table = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            words = line.split("#", 1)[0].split()
            if words:
                table[words[0]] = [None if word == "-" else int(word) for word in words[1:4]]
    return table


def table_keys(name):
    """A shard's line, and its program's, the heaviest of its shards: a shard whose name is new (the
    program's shards grew more or fewer) weighs that."""
    shard = SHARD.match(name)
    return [name, shard.group(1) + "-*"] if shard else [name]


def command_table(argv):
    table = {}
    if argv[:1] == ["--into"]:
        table = read_table(argv[1])
        argv = argv[2:]
    measured = {}
    for path in argv:
        with open(path, encoding="utf-8") as figures:
            entries = json.load(figures)["entries"]
        for flavour, names in entries.items():
            if flavour not in COLUMNS:
                continue
            for name, figure in names.items():
                if name.startswith("player:"):
                    continue
                for key in table_keys(name):
                    row = measured.setdefault(key, [None, None, None])
                    column = COLUMNS.index(flavour)
                    row[column] = max(row[column] or 0, figure["peak"])
    for key, row in measured.items():
        old = table.get(key, [None, None, None])
        table[key] = [new if new is not None else previous for new, previous in zip(row, old)]
    for key in sorted(table):
        print(f"{key:32} " + " ".join(f"{'-' if value is None else value:>7}" for value in table[key]))
    return 0


def main(argv):
    commands = {"watch": command_watch, "table": command_table}
    if len(argv) < 3 or argv[1] not in commands:
        sys.exit(__doc__)
    return commands[argv[1]](argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Sets the priority (nice value) of a stage of the test command: every thread of every process of
the trees below the PIDs given, the PIDs' own included.

  stage-priority.py NICE PID...

A stage of the command is a build whose ninja keeps starting compilers and linkers: each inherits
the nice value of the process that starts it, so the walk repeats until it finds no thread left to
change, and what starts after it inherits the new value from its parent. Nice values are per thread
on Linux, so each thread is set, not only the process's first. A process that ends during the walk
is passed over. The status is 1 when the system refuses a change (raising a priority needs the
privilege to, or a limit RLIMIT_NICE that allows it), with the refusal printed."""

import os
import sys


def children_of():
    """Each process's children, from /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8", errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue
        parent = int(text[text.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(name))
    return children


def tree(roots):
    children = children_of()
    found = []
    pending = list(roots)
    while pending:
        pid = pending.pop()
        if pid in found:
            continue
        found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def threads(pid):
    try:
        return [int(name) for name in os.listdir(f"/proc/{pid}/task")]
    except OSError:
        return []


def set_priority(nice, roots):
    """Sets every thread of the trees to `nice`; answers the refusals."""
    refused = []
    while True:
        changed = 0
        for pid in tree(roots):
            for thread in threads(pid):
                try:
                    if os.getpriority(os.PRIO_PROCESS, thread) == nice:
                        continue
                    os.setpriority(os.PRIO_PROCESS, thread, nice)
                    changed += 1
                except ProcessLookupError:
                    continue
                except PermissionError as error:
                    refused.append(f"thread {thread} of process {pid}: {error.strerror}")
        if changed == 0 or refused:
            return refused


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    refused = set_priority(int(argv[1]), [int(pid) for pid in argv[2:]])
    for refusal in refused[:3]:
        print(f"stage-priority.py: the system keeps the priority of {refusal}", file=sys.stderr)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

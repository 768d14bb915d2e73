#!/usr/bin/env python3
"""The check that no test file waits on or reads the wall clock itself.

  wall-clock-check.py ROOT [LIST]

A test that sleeps for a fixed time, polls with a deadline of its own, or compares the times it
read passes on an idle machine and fails on a crowded one. So every file the list's "scope" lines
name (the test files) is read for direct calls of the system's clock and waits (poll, select,
sleep_for, wait_until, usleep, steady_clock::now, time(...), the engine's ThreadSleep and their kin;
in scripts sleep and time.sleep), outside comments and strings; each is refused, by file and line, unless a line of the
list (Tools/Testing/wall-clock-waits.txt by default) accepts it with its reason. The waits a test
needs live in the test support (the Testing/ folders' headers, wait-until.sh), which waits for an
answer up to the tree's one answer time; a case that shows that nothing comes drives the code's own
clock or counts its steps.

The list's lines:
  scope PATTERN               a test file, or a glob of them (fnmatch on the path below ROOT)
  support PATTERN             a file of the scope that is test support, not a test (not read)
  FILE | CODE | REASON        accepts the line of FILE whose text (without its indentation) is CODE
  FILE | * | REASON           accepts every line of FILE
  FOLDER/ | * | REASON        accepts every line of the files below FOLDER
A list line that accepts nothing any more fails too, so that the list stays what the tree holds.
"""

import fnmatch
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIST = os.path.join(HERE, "wall-clock-waits.txt")

# Calls of C, POSIX and the standard library that wait on or read the wall clock. A member call
# (x.time(...), a->poll(...)) or one qualified by another namespace than std is another function;
# clock() takes no argument, where an object named clock is made with some. A watchdog that ends a
# hung child (alarm) neither waits nor reads the time, and is not refused.
C_FUNCTIONS = ("poll|ppoll|select|pselect|epoll_wait|epoll_pwait|usleep|nanosleep|clock_nanosleep|sleep|"
               "clock_gettime|gettimeofday|time|ftime|timespec_get|timerfd_create|timerfd_settime|"
               "sem_timedwait|sem_clockwait|pthread_cond_timedwait|pthread_cond_clockwait|"
               "pthread_timedjoin_np|pthread_mutex_timedlock|pthread_mutex_clocklock")
CPP_PATTERNS = [
    re.compile(r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?\b(" + C_FUNCTIONS + r")\s*\("),
    re.compile(r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?\b(clock)\s*\(\s*\)"),
    re.compile(r"\b(sleep_for|sleep_until|wait_for|wait_until|try_lock_for|try_lock_until|"
               r"try_acquire_for|try_acquire_until)\b"),
    re.compile(r"\b(\w*clock\s*::\s*now)\b", re.IGNORECASE),
    # The engine's own sleep is a sleep all the same.
    re.compile(r"(?<![\w.>:])\b(ThreadSleep)\s*\("),
]
PYTHON_PATTERNS = [
    re.compile(r"\btime\s*\.\s*(sleep|time|time_ns|monotonic|monotonic_ns|perf_counter|perf_counter_ns)\s*\("),
    re.compile(r"\bselect\s*\.\s*(select|poll|epoll)\b"),
    re.compile(r"\b(datetime\s*\.\s*now|datetime\s*\.\s*utcnow)\s*\("),
    re.compile(r"(?<![\w.])(sleep|monotonic|perf_counter)\s*\("),
]
SHELL_PATTERNS = [
    re.compile(r"(?:^|[;&|(`]|\bthen|\bdo|\belse)\s*(sleep)\s"),
    re.compile(r"\b(date\s+\+%s)"),
    re.compile(r"(\$\{?SECONDS\b)"),
]
CSHARP_PATTERNS = [
    re.compile(r"\b(Thread\s*\.\s*Sleep|DateTime\s*\.\s*(?:Now|UtcNow)|Stopwatch|Environment\s*\.\s*TickCount|"
               r"realtimeSinceStartup|WaitForSecondsRealtime|Task\s*\.\s*Delay)\b"),
]


def patterns_for(path):
    if path.endswith((".cpp", ".h", ".cc")):
        return CPP_PATTERNS, "//"
    if path.endswith(".py"):
        return PYTHON_PATTERNS, "#"
    if path.endswith(".sh"):
        return SHELL_PATTERNS, "#"
    if path.endswith(".cs"):
        return CSHARP_PATTERNS, "//"
    return [], None


def code_of_lines(text, line_comment):
    """Each line with its comments and the insides of its string and character literals blanked,
    so that a comment or a message naming a call is not taken for one."""
    result = []
    in_block = False
    for line in text.split("\n"):
        out = []
        i = 0
        quote = None
        while i < len(line):
            c = line[i]
            if in_block:
                if line.startswith("*/", i):
                    in_block = False
                    i += 2
                else:
                    i += 1
                continue
            if quote:
                if c == "\\":
                    i += 2
                    continue
                if c == quote:
                    quote = None
                    out.append(c)
                i += 1
                continue
            if line.startswith(line_comment, i):
                break
            if line_comment == "//" and line.startswith("/*", i):
                in_block = True
                i += 2
                continue
            if c in "\"'" and not (line_comment == "//" and c == "'" and i > 0 and line[i - 1].isalnum()):
                quote = c
            out.append(c)
            i += 1
        result.append("".join(out))
    return result


class Listing:
    def __init__(self, path):
        self.path = path
        self.scope = []
        self.support = []
        self.accepted = []  # (file or folder/, code or "*", reason, line number in the list)
        self.problems = []
        with open(path, encoding="utf-8") as listing:
            for number, line in enumerate(listing, 1):
                text = line.strip()
                if not text or text.startswith("#"):
                    continue
                if text.startswith("scope "):
                    self.scope.append(text[len("scope "):].strip())
                    continue
                if text.startswith("support "):
                    self.support.append(text[len("support "):].strip())
                    continue
                first = text.find(" | ")
                last = text.rfind(" | ")
                if first < 0 or last == first:
                    self.problems.append(f"{path}:{number}: a line is FILE | CODE | REASON: {text}")
                    continue
                file, code, reason = text[:first].strip(), text[first + 3:last].strip(), text[last + 3:].strip()
                if not reason:
                    self.problems.append(f"{path}:{number}: {file} is listed without a reason")
                    continue
                if file.endswith("/") and code != "*":
                    self.problems.append(f"{path}:{number}: a folder (ending in /) takes the code *")
                    continue
                self.accepted.append((file, code, reason, number))

    def in_scope(self, relative):
        matches = lambda patterns: any(fnmatch.fnmatch(relative, p) for p in patterns)
        return matches(self.scope) and not matches(self.support)


def tree_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard"], capture_output=True,
                            text=True)
    if listed.returncode == 0:
        return sorted(set(listed.stdout.splitlines()))
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith((".", "build"))]
        found.extend(os.path.relpath(os.path.join(folder, f), root) for f in files)
    return sorted(found)


def refusals(root, relative):
    patterns, comment = patterns_for(relative)
    if not patterns:
        return []
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        text = source.read()
    lines = text.split("\n")
    found = []
    for number, code in enumerate(code_of_lines(text, comment), 1):
        calls = [m.group(1) for pattern in patterns for m in pattern.finditer(code)]
        if calls:
            found.append((number, lines[number - 1].strip(), calls))
    return found


def check(root, list_path):
    listing = Listing(list_path)
    failures = list(listing.problems)
    used = set()
    for relative in tree_files(root):
        if not listing.in_scope(relative) or not os.path.isfile(os.path.join(root, relative)):
            continue
        for number, text, calls in refusals(root, relative):
            accepted = None
            for file, code, reason, list_number in listing.accepted:
                whole = code == "*" and (relative.startswith(file) if file.endswith("/") else relative == file)
                if whole or (file == relative and code == text):
                    accepted = list_number
                    break
            if accepted is None:
                failures.append(f"{relative}:{number}: {', '.join(sorted(set(calls)))} in a test: {text}")
            else:
                used.add(accepted)
    for file, code, reason, number in listing.accepted:
        if number not in used:
            failures.append(f"{list_path}:{number}: accepts nothing any more ({file} | {code})")
    return failures


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    root = os.path.realpath(argv[1])
    list_path = argv[2] if len(argv) > 2 else DEFAULT_LIST
    failures = check(root, list_path)
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} wall-clock wait(s) or read(s) in test files: wait for the answer through the test "
              f"support (its waits take no deadline of their own), drive the code's own clock or count its steps, or "
              f"list the line with its reason in {os.path.relpath(list_path, root)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""The check that no test waits on or reads the wall clock itself, and that no wait is handed a time.

  wall-clock-check.py ROOT [LIST]

A test that sleeps for a fixed time, polls with a deadline of its own, or compares the times it
read passes on an idle machine and fails on a crowded one. So every file the list's "scope" lines
name (the test files and the C# test scripts) is read for direct calls of the system's clock and
waits (poll, select, sleep_for, wait_until, usleep, steady_clock::now, time(...), setitimer,
sigtimedwait, a socket's SO_RCVTIMEO, the engine's ThreadSleep and their kin, named without a call
too, as a macro or a function pointer does; in scripts sleep, time.sleep, a timeout=, settimeout and
a wait or join given a time), outside comments and strings, over line breaks. The waits a test
needs live in the test support (the Testing/ folders' headers, wait-until.sh), which waits for an
answer up to the tree's one answer time; a case that shows that nothing comes drives the code's
own clock or counts its steps. So in the test support as in the tests, a time handed to a wait is
refused too: a wait (a function named as one: ...Wait..., ...Until..., Pump..., Drain..., Sleep...,
Pause...) that takes a time (a parameter named or typed as one), a number of time handed to a wait
(a sleep, poll or timed wait given a literal, a wait given a fractional or a duration literal), and
a deadline of its own (now() plus a literal). Each is refused, by file and line, unless a line of
the list (Tools/Testing/wall-clock-waits.txt by default) accepts it with its reason.

The list's lines:
  scope PATTERN               a test file, or a glob of them (fnmatch on the path below ROOT): every rule
  support PATTERN             test support: the rules on a time handed to a wait
  unread PATTERN              a file of either that is the one wait itself (not read)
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
# hung child (alarm) neither waits nor reads the time, and is not refused; an interval timer
# (setitimer) or a timed wait for a signal (sigtimedwait) is a time of the test's own.
C_FUNCTIONS = ("poll|ppoll|select|pselect|epoll_wait|epoll_pwait|usleep|nanosleep|clock_nanosleep|sleep|"
               "clock_gettime|gettimeofday|time|ftime|timespec_get|timerfd_create|timerfd_settime|"
               "sem_timedwait|sem_clockwait|pthread_cond_timedwait|pthread_cond_clockwait|"
               "pthread_timedjoin_np|pthread_mutex_timedlock|pthread_mutex_clocklock|"
               "setitimer|sigtimedwait|timer_settime|ualarm")
# Of those, the names that are nothing but the clock's: named at all, without a call (a function
# pointer, a macro's body), they are refused as a call is.
C_ONLY_CLOCK = ("ppoll|pselect|epoll_wait|epoll_pwait|usleep|nanosleep|clock_nanosleep|clock_gettime|"
                "gettimeofday|timespec_get|timerfd_create|timerfd_settime|sem_timedwait|sem_clockwait|"
                "pthread_cond_timedwait|pthread_cond_clockwait|pthread_timedjoin_np|pthread_mutex_timedlock|"
                "pthread_mutex_clocklock|setitimer|sigtimedwait|timer_settime|ualarm|ThreadSleep")
# The others are common words (a local named time is no clock): as the clock's only named from the
# global or the std namespace, or as a macro's body.
C_COMMON_WORDS = "poll|select|sleep|time|clock|ftime"
CPP_PATTERNS = [
    re.compile(r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?\b(" + C_FUNCTIONS + r")\s*\("),
    re.compile(r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?\b(clock)\s*\(\s*\)"),
    re.compile(r"\b(sleep_for|sleep_until|wait_for|wait_until|try_lock_for|try_lock_until|"
               r"try_acquire_for|try_acquire_until)\b"),
    re.compile(r"\b(\w*clock\s*::\s*now)\b", re.IGNORECASE),
    # The engine's own sleep is a sleep all the same.
    re.compile(r"(?<![\w.>:])\b(ThreadSleep)\s*\("),
    re.compile(r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?\b(" + C_ONLY_CLOCK + r")\b(?!\s*\()"),
    re.compile(r"(?<![\w>:])(?:std\s*)?::\s*\b(" + C_COMMON_WORDS + r")\b(?!\s*\()"),
    re.compile(r"^\s*#\s*define\s+\w+(?:\([^)\n]*\))?[ \t]+[^\n]*?\b(" + C_COMMON_WORDS + r")\b(?!\s*\()", re.M),
    # A socket's own time-out makes each read on it a timed wait.
    re.compile(r"\b(SO_RCVTIMEO|SO_SNDTIMEO)\b"),
]
# A time that is the tree's answer time, by its names in the programs and the scripts.
ANSWER_TIME = r"(?:\w+\s*\.\s*|\w+\s*::\s*)?(?:kAnswerMs|kPlayerAnswerMs|kTestAnswerMs|ANSWER_SECONDS|PLAYER_ANSWER_SECONDS)\b"
PYTHON_PATTERNS = [
    re.compile(r"\btime\s*\.\s*(sleep|time|time_ns|monotonic|monotonic_ns|perf_counter|perf_counter_ns)\s*\("),
    re.compile(r"\bselect\s*\.\s*(select|poll|epoll)\b"),
    re.compile(r"\b(datetime\s*\.\s*now|datetime\s*\.\s*utcnow)\s*\("),
    re.compile(r"(?<![\w.])(sleep|monotonic|perf_counter)\s*\("),
    # A wait of the script's own: a time-out other than none or the tree's answer time, a socket's
    # time-out, an event's or a queue's timed wait, a thread joined for a time.
    re.compile(r"\b(timeout)\s*=(?!=)\s*(?!None\b|" + ANSWER_TIME + r")"),
    re.compile(r"\.\s*(settimeout)\s*\(\s*(?!None\s*\))"),
    re.compile(r"\.\s*(wait)\s*\(\s*(?!\))"),
    re.compile(r"\.\s*(join)\s*\(\s*(?=[\d.]|timeout\b)"),
]
SHELL_PATTERNS = [
    re.compile(r"(?:^|[;&|(`]|\bthen|\bdo|\belse)[ \t]*(sleep)\s", re.M),
    re.compile(r"\b(date\s+\+%s)"),
    re.compile(r"(\$\{?SECONDS\b)"),
]
CSHARP_PATTERNS = [
    re.compile(r"\b(Thread\s*\.\s*Sleep|DateTime\s*\.\s*(?:Now|UtcNow)|Stopwatch|Environment\s*\.\s*TickCount|"
               r"realtimeSinceStartup|WaitForSecondsRealtime|Task\s*\.\s*Delay)\b"),
]

# A function named as a wait: what it waits for is an answer, however long that takes.
WAIT_NAME = re.compile(r"(?:Wait|Until|Pump|Drain|Settle|Sleep|Pause)", re.IGNORECASE)
# A parameter that is a time, by its name or its type.
TIME_PARAMETER_NAME = (r"(?:seconds|secs|milliseconds|millis|ms|microseconds|micros|us|timeout|deadline|delay|"
                       r"\w*(?:Seconds|Secs|Ms|Millis|Milliseconds|Micros|Timeout|TimeOut|Deadline|Delay))")
TIME_PARAMETER_TYPE = (r"(?:std\s*::\s*chrono\s*::\s*(?:duration\s*<[^<>()]*>|time_point\s*<[^<>()]*>|"
                       r"nanoseconds|microseconds|milliseconds|seconds|minutes|hours|steady_clock\s*::\s*time_point|"
                       r"system_clock\s*::\s*time_point)|TimeSpan|DateTime)")
PLAIN_TYPE = (r"(?:(?:const\s+)?(?:unsigned\s+|signed\s+)?(?:bool|char|short|int|long|long\s+long|double|float|"
              r"size_t|ssize_t|u?int(?:8|16|32|64)_t|useconds_t|time_t|auto|uint|ulong))")
TIME_PARAMETER = re.compile(r"(?:\(|,)\s*(?:(?:const\s+)?" + TIME_PARAMETER_TYPE + r"\s*&?\s*\w+|" + PLAIN_TYPE +
                            r"\s*&?\s*" + TIME_PARAMETER_NAME + r")\s*(?:=\s*[^,()]+)?(?=[,)])")
# The waits of the system: a literal among their arguments is a time handed to them (poll, select
# and epoll take it last; -1 and 0 are an endless and a non-blocking wait).
SYSTEM_SLEEPS = re.compile(r"(?<![\w.>:])(?:std\s*::\s*this_thread\s*::\s*|std\s*::\s*|::\s*)?\b"
                           r"(usleep|sleep|nanosleep|ThreadSleep|sleep_for|sleep_until|wait_for|wait_until|"
                           r"try_lock_for|try_acquire_for|sem_timedwait|pthread_cond_timedwait)\s*\(")
SYSTEM_POLLS = re.compile(r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?\b(poll|ppoll|select|epoll_wait)\s*\(")
A_CALL = re.compile(r"(?<![\w.])(\w+)\s*(?:<[^<>()]*>\s*)?\(")
NUMBER = re.compile(r"(?<![\w.])(?:\d[\d']*\.?\d*|\.\d+)(?:[eE][+-]?\d+)?[fFlLuU]*(?:ms|us|ns|min|h|s)?\b")
FRACTION = re.compile(r"(?<![\w.])(?:\d+\.\d*|\.\d+|\d+[fF])(?:[eE][+-]?\d+)?[fF]?(?![\w.])")
DURATION_LITERAL = re.compile(r"(?:\b(?:nanoseconds|microseconds|milliseconds|seconds|minutes|hours|duration\s*<[^<>()]*>)"
                              r"\s*\(\s*[\d.]|(?<![\w.])\d+(?:ms|us|ns|min|h|s)\b|TimeSpan\s*\.\s*From\w+\s*\(\s*[\d.])")
OWN_DEADLINE = re.compile(r"\bnow\s*\(\s*\)\s*\+")
KEYWORDS = set("if while for switch return sizeof alignof decltype static_cast reinterpret_cast const_cast "
               "dynamic_cast catch new delete throw case do else noexcept using typeof nameof".split())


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


def arguments_at(code, open_paren):
    """The top-level arguments of the call whose "(" is at open_paren, and the index of its ")"."""
    depth = 0
    start = open_paren + 1
    parts = []
    i = open_paren
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                parts.append(code[start:i])
                return [p.strip() for p in parts], i
        elif c == "," and depth == 1:
            parts.append(code[start:i])
            start = i + 1
        i += 1
    return [], len(code)


def literal_times(argument):
    """Whether an argument is, or builds, a time out of a literal: a fraction, or a duration."""
    if argument.startswith("["):
        return False
    return bool(FRACTION.search(argument) or DURATION_LITERAL.search(argument))


def body_waits(code, close, csharp):
    """Whether the function whose parameter list ends at close waits: a declaration may (its body
    is elsewhere); a body does when it calls the clock, a sleep or poll of the system, or another
    wait. A function named as a wait that only moves a clock of the test's, or counts, takes a time
    to give the code, and no wait of its own."""
    brace = code.find("{", close)
    semicolon = code.find(";", close)
    if brace < 0 or 0 <= semicolon < brace:
        return True
    depth = 0
    for end in range(brace, len(code)):
        if code[end] == "{":
            depth += 1
        elif code[end] == "}":
            depth -= 1
            if depth == 0:
                break
    body = code[brace + 1:end]
    direct = CSHARP_PATTERNS if csharp else CPP_PATTERNS
    if any(pattern.search(body) for pattern in direct) or SYSTEM_SLEEPS.search(body) or SYSTEM_POLLS.search(body):
        return True
    return any(WAIT_NAME.search(call.group(1)) and call.group(1) not in KEYWORDS and
               not re.search(r"\bnew\s*$", body[:call.start()]) for call in A_CALL.finditer(body))


def times_handed_to_waits(code, csharp):
    """(offset, what, system) of each time handed to a wait in the code: a wait that takes a time, a
    number of time handed to a wait, a deadline of its own; system when the wait is the system's
    own (a test is refused every direct wait already)."""
    found = []
    for call in A_CALL.finditer(code):
        name = call.group(1)
        if name in KEYWORDS or not WAIT_NAME.search(name) or name.startswith(("Set", "set_", "Get", "get_")):
            continue
        arguments, close = arguments_at(code, call.end() - 1)
        # A definition or a declaration: its parameters follow the name, a body, an initializer list
        # or a semicolon after a type follows the list.
        after = code[close + 1:close + 200].lstrip()
        # What stands before the name in its statement: a declaration's return type.
        before = re.split(r"[;{}\n]", code[max(0, call.start() - 200):call.start()])[-1].rstrip()
        defines = (after.startswith(("{", "const", "override", "noexcept", "->", ":", "where")) or
                   (after.startswith(";") and re.search(r"[\w>&*]$", before) is not None and
                    not re.search(r"(?:\breturn|\belse|\bdo|\bnew|=|\(|,|&&|\|\||!|\?|:)$", before)))
        if defines:
            if TIME_PARAMETER.search(code[call.end() - 1:close + 1]) and body_waits(code, close, csharp):
                found.append((call.start(), f"{name} takes a time", False))
            continue
        # An object made (a coroutine's wait in the game's own seconds) is no call of a wait.
        if re.search(r"\bnew\s*$", before):
            continue
        if any(literal_times(argument) for argument in arguments):
            found.append((call.start(), f"a time handed to {name}", False))
    if csharp:
        return found
    for call in SYSTEM_SLEEPS.finditer(code):
        arguments, _ = arguments_at(code, call.end() - 1)
        if any(NUMBER.search(argument) and not re.search(ANSWER_TIME, argument) for argument in arguments
               if not argument.startswith("[")):
            found.append((call.start(), f"a time handed to {call.group(1)}", True))
    for call in SYSTEM_POLLS.finditer(code):
        arguments, _ = arguments_at(code, call.end() - 1)
        last = arguments[-1] if arguments else ""
        if re.fullmatch(r"\d+", last) and int(last) > 0:
            found.append((call.start(), f"a time handed to {call.group(1)}", True))
    for deadline in OWN_DEADLINE.finditer(code):
        rest = re.split(r"[;{]", code[deadline.end():deadline.end() + 200], maxsplit=1)[0]
        if (FRACTION.search(rest) or DURATION_LITERAL.search(rest) or NUMBER.search(rest)) and not re.search(
                ANSWER_TIME, rest):
            found.append((deadline.start(), "a deadline of its own", True))
    return found


class Listing:
    def __init__(self, path):
        self.path = path
        self.scope = []
        self.support = []
        self.unread = []
        self.accepted = []  # (file or folder/, code or "*", reason, line number in the list)
        self.problems = []
        with open(path, encoding="utf-8") as listing:
            for number, line in enumerate(listing, 1):
                text = line.strip()
                if not text or text.startswith("#"):
                    continue
                kind = next((k for k in ("scope", "support", "unread") if text.startswith(k + " ")), None)
                if kind is not None:
                    getattr(self, kind).append(text[len(kind) + 1:].strip())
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

    def kind_of(self, relative):
        """"test" (every rule), "support" (the rules on a time handed to a wait) or None (not read)."""
        matches = lambda patterns: any(fnmatch.fnmatch(relative, p) for p in patterns)
        if matches(self.unread):
            return None
        if matches(self.scope):
            return "test"
        if matches(self.support):
            return "support"
        return None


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


def refusals(root, relative, kind="test"):
    patterns, comment = patterns_for(relative)
    if not patterns:
        return []
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        text = source.read()
    lines = text.split("\n")
    code = "\n".join(code_of_lines(text, comment))
    starts = [0]
    for line in lines[:-1]:
        starts.append(starts[-1] + len(line) + 1)
    by_line = {}

    def note(offset, what):
        number = code.count("\n", 0, offset) + 1
        by_line.setdefault(number, []).append(what)

    if kind == "test":
        for pattern in patterns:
            for match in pattern.finditer(code):
                note(match.start(1), re.sub(r"\s+", "", match.group(1)))
    if comment == "//":
        for offset, what, system in times_handed_to_waits(code, relative.endswith(".cs")):
            if kind == "support" or not system:
                note(offset, what)
    return [(number, lines[number - 1].strip(), calls) for number, calls in sorted(by_line.items())]


def check(root, list_path):
    listing = Listing(list_path)
    failures = list(listing.problems)
    used = set()
    for relative in tree_files(root):
        kind = listing.kind_of(relative)
        if kind is None or not os.path.isfile(os.path.join(root, relative)):
            continue
        for number, text, calls in refusals(root, relative, kind):
            accepted = None
            for file, code, reason, list_number in listing.accepted:
                whole = code == "*" and (relative.startswith(file) if file.endswith("/") else relative == file)
                if whole or (file == relative and code == text):
                    accepted = list_number
                    break
            if accepted is None:
                where = "a test" if kind == "test" else "the test support"
                failures.append(f"{relative}:{number}: {', '.join(sorted(set(calls)))} in {where}: {text}")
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
        print(f"{len(failures)} wall-clock wait(s) or read(s), or time(s) handed to a wait, in tests and their support: "
              f"wait for the answer through the test support (its waits take no time and no deadline of their own), "
              f"drive the code's own clock or count its steps, or list the line with its reason in "
              f"{os.path.relpath(list_path, root)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

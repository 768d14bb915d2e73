#!/usr/bin/env python3
"""The check that no test reads the wall clock or waits on it with a time of its own.

  wall-clock-check.py ROOT [LIST]

A test that sleeps for a fixed time, polls with a deadline of its own, or compares the times it
read passes on an idle machine and fails on a crowded one. So in every test file, test script and
test support file of the tree, every call that reads the wall clock, or waits on it with a time, is
refused, by file and line, unless it is the answer wait's own (Tools/Testing/AnswerWait.h,
AnswerWait.cs, answer_wait.py, wait-until.sh, which wait for an answer up to the tree's one answer
time) or stands in a function that the list (Tools/Testing/wall-clock-waits.txt by default) names
with its reason. The engine's game and sound times are the code's own clocks, which a test drives;
they are not the wall clock.

What is a test file is the tree's layout: a file whose name or folder names a test ("...Tests.cpp",
"Testing/", "Tests/", "TestScreenSelector/") or a fuzz target ("...Fuzzer.cpp", "Fuzz/"), every
script a CTest entry runs (Python, shell, and the CMake scripts it runs or hands one), what those
scripts import, source or include, and the folders the list's "scope" lines add.

What is a clock or a wait is what each language offers, by families rather than by a list of names
a helper could step around: in C and C++ the C library's and the kernel's clock reads, sleeps and
timed calls (any call named for a clock, a timer, a sleep, a time-out or a timed wait, the poll,
select and epoll families and recvmmsg given a time, syscall() of any of them, one handed on as an
argument, a wait for a signal where its function sets an alarm), std::chrono's clocks (through
aliases and their objects too), this_thread's sleeps, every wait, lock or acquire "_for" or
"_until", and a socket's time-outs; in Python the time module (all but processor time and
conversions of a time given), datetime's now, threading's timers and timed waits, queue and
multiprocessing time-outs, asyncio's sleeps and time-outs, select, selectors, socket time-outs,
subprocess and futures time-outs (a time-out in a dictionary a call unpacks among them), through
any alias an import or an assignment gives them; in C# Thread.Sleep, Task.Delay, Stopwatch,
DateTime.Now, the tick count, the real time since start-up, timers, and any wait, join or sleep
given a number or a TimeSpan (not a cancellation token, not a query's Join); in shell sleep,
timeout, read -t, date, SECONDS and the epoch variables, and a command's own time-out option; in
CMake a process's TIMEOUT, its sleeps and string(TIMESTAMP). A time that is the tree's answer time
(kAnswerMs, ANSWER_SECONDS and their kin), or a name of the file whose every value is one, is no
time of a wait's own. A wait named as one that the tree does not define (another library's),
handed a time, is taken for a wait of that time.

A function of the tree that does any of that is itself a wait wherever it is called: each call of
it is refused as well, as the call of a product function that reads the clock or waits with a time
itself is (the engine's own sleep). A call reaches the functions it can name: of its own file, or
of one it includes, imports or sources; in C# of its class and the classes it derives from, or of
the class of the object it is made on, in the scripts of its folder.

The list's lines:
  scope PATTERN                 a folder (ending in /) or a glob of files of tests beyond the layout
  FILE | FUNCTION | REASON      accepts the clock uses in FUNCTION's own body (Name, Class::Name or
                                Class.Name, Suite.Case for a test, a class for all its members,
                                "(top level)" for a script's lines outside its functions); its calls
                                stay waits wherever they stand
  FILE | FUNCTION from WHERE, ... | REASON
                                accepts its body and its calls that stand in WHERE: a file, a
                                folder (ending in /) or a glob, FILE:FUNCTION for one function; a
                                call named so does not make its caller a wait
A list line that accepts nothing any more fails too, and so does a WHERE no call stands in, so that
the list stays what the tree holds.
"""

import fnmatch
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIST = os.path.join(HERE, "wall-clock-waits.txt")

# The answer wait of each language: its own reads of the clock bound its patience by the tree's
# answer time, and its calls take no time.
ANSWER_WAIT = ("Tools/Testing/AnswerWait.h", "Tools/Testing/AnswerWait.cs", "Tools/Testing/answer_wait.py",
               "Tools/Testing/wait-until.sh")
# A time that is the tree's answer time, by its names in the programs and the scripts.
ANSWER_TIME = re.compile(r"\b(?:kAnswerMs|kPlayerAnswerMs|kTestAnswerMs|ANSWER_SECONDS|PLAYER_ANSWER_SECONDS|"
                         r"zanth_answer_seconds)\b")

CPP_SUFFIXES = (".cpp", ".h", ".cc", ".hpp", ".c", ".cxx", ".inl")
LANGUAGES = {**{suffix: "cpp" for suffix in CPP_SUFFIXES}, ".py": "python", ".cs": "csharp", ".sh": "shell",
             ".cmake": "cmake"}


def language_of(path):
    return LANGUAGES.get(os.path.splitext(path)[1])


# --- Which files are tests.

# A name that says test: "Tests", "Testing", "Test" as a word of a name in its capitals or its
# underscores ("ScreenSelectorTestLibrary", "test_jobs"), not a word that merely begins so ("Tester");
# and "Fuzz", "Fuzzer": a fuzz target and its seed writer are programs CTest runs, as tests are.
TEST_WORD = re.compile(r"(?:^|(?<=[a-z0-9_]))(?:Test(?:s|ing)?|Fuzz(?:ers?)?)(?=$|[A-Z0-9_])|(?:^|_)tests?(?=$|_)")


def named_as_test(relative):
    parts = relative.split("/")
    return any(TEST_WORD.search(os.path.splitext(part)[0] if i == len(parts) - 1 else part)
               for i, part in enumerate(parts))


def tree_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard"], capture_output=True,
                            text=True)
    if listed.returncode == 0:
        return sorted(f for f in set(listed.stdout.splitlines()) if os.path.isfile(os.path.join(root, f)))
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith((".", "build"))]
        found.extend(os.path.relpath(os.path.join(folder, f), root) for f in files)
    return sorted(found)


def read(root, relative):
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        return source.read()


def balanced(text, open_at):
    """The index just past the bracket that closes the one at open_at (or the text's end)."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for i in range(open_at, len(text)):
        c = text[i]
        if c in pairs:
            stack.append(pairs[c])
        elif stack and c == stack[-1]:
            stack.pop()
            if not stack:
                return i + 1
    return len(text)


def ctest_scripts(root, files):
    """The scripts of the tree that a CTest entry runs, from the add_test calls of its CMake files."""
    found = set()
    known = set(files)
    for relative in files:
        if not (relative.endswith("CMakeLists.txt") or relative.endswith(".cmake")):
            continue
        text = read(root, relative)
        folder = os.path.dirname(relative)
        for call in re.finditer(r"\badd_test\s*\(", text):
            body = text[call.end() - 1:balanced(text, call.end() - 1)]
            for word in re.findall(r"[\w${}./-]+\.(?:py|sh|cmake)\b", body):
                word = re.sub(r"\$\{(?:PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}/?", "", word)
                word = re.sub(r"\$\{CMAKE_CURRENT_SOURCE_DIR\}/?", folder + "/" if folder else "", word)
                candidate = os.path.normpath(word)
                if candidate in known:
                    found.add(candidate)
    return found


PY_IMPORT = re.compile(r"^\s*(?:from\s+([\w.]+)\s+import\b|import\s+([\w.]+(?:\s+as\s+\w+)?(?:\s*,\s*[\w.]+(?:\s+as\s+\w+)?)*))",
                       re.M)
PY_DYNAMIC_IMPORT = re.compile(r"__import__\(\s*[\"']([\w.-]+)[\"']")
CMAKE_INCLUDE = re.compile(r"\binclude\s*\(\s*\"?([^)\s\"]+\.cmake)", re.I)
SHELL_SOURCE = re.compile(r"(?:^|[;&|]|\bthen|\bdo)\s*(?:source|\.)\s+[\"']?(?:\$\{?\w+\}?/)?([\w./-]+\.sh)", re.M)


def scripts_reached(root, relative, by_name):
    """The files of the tree a test script imports or sources."""
    text = read(root, relative)
    reached = set()
    if relative.endswith(".py"):
        names = []
        for match in PY_IMPORT.finditer(text):
            if match.group(1):
                names.append(match.group(1))
            else:
                names.extend(part.split()[0] for part in match.group(2).split(","))
        names.extend(PY_DYNAMIC_IMPORT.findall(text))
        for name in names:
            reached.update(by_name.get(name.split(".")[-1] + ".py", []))
    elif relative.endswith(".sh"):
        for name in SHELL_SOURCE.findall(text):
            reached.update(by_name.get(os.path.basename(name), []))
    elif relative.endswith(".cmake"):
        for name in CMAKE_INCLUDE.findall(text):
            reached.update(by_name.get(os.path.basename(name), []))
    return reached


def test_files(root, listing):
    files = tree_files(root)
    chosen = set()
    for relative in files:
        if language_of(relative) is None:
            continue
        if named_as_test(relative) or listing.in_scope(relative):
            chosen.add(relative)
    chosen |= ctest_scripts(root, files)
    by_name = {}
    for relative in files:
        if relative.endswith((".py", ".sh", ".cmake")):
            by_name.setdefault(os.path.basename(relative), []).append(relative)
    pending = [f for f in chosen if f.endswith((".py", ".sh", ".cmake"))]
    while pending:
        for reached in scripts_reached(root, pending.pop(), by_name):
            if reached not in chosen:
                chosen.add(reached)
                pending.append(reached)
    return sorted(chosen), files


# --- Code without its comments and the insides of its strings, offsets kept.

BLANKED = {
    "cpp": re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|(?<![\w])R"([^()\\ ]{0,16})\(.*?\)\1"|'
                      r'"(?:\\.|[^"\\\n])*"?|(?<![\w])' + r"'(?:\\.|[^'\\\n])*'?", re.S),
    "csharp": re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|(?:\$@|@\$|@)"(?:""|[^"])*"?|\$?"(?:\\.|[^"\\\n])*"?|'
                         r"'(?:\\.|[^'\\\n])*'?", re.S),
    "python": re.compile(r'#[^\n]*|(?<![\w])[rRbBfFuU]{0,2}(?:"""(?:\\.|.)*?(?:"""|\Z)|' + r"'''(?:\\.|.)*?(?:'''|\Z)|" +
                         r'"(?:\\.|[^"\\\n])*"?|' + r"'(?:\\.|[^'\\\n])*'?)", re.S),
    "shell": re.compile(r"(?:(?<=[\s;&|(])|^)#[^\n]*|\\.|'[^']*'?", re.M),
    "cmake": re.compile(r'#\[(=*)\[.*?\]\1\]|#[^\n]*|"(?:\\.|[^"\\])*"?', re.S),
}
QUOTE_HEAD = re.compile(r"""[^"']*("{3}|'{3}|"|')""")


def blank(text, language):
    """The text with comments and the insides of string literals replaced by spaces (line breaks
    kept), so that a comment or a message naming a call is not taken for one. Shell keeps what
    double quotes hold, which its expansions run."""

    def wipe(match):
        token = match.group(0)
        head = tail = 0
        if not token.startswith(("//", "/*", "#", "\\")):
            quote = QUOTE_HEAD.match(token)
            if quote:
                head = quote.end()
                if token.startswith("R\""):
                    head = token.index("(") + 1
                    tail = len(match.group(1) or "") + 2
                elif len(token) > head and token.endswith(quote.group(1)):
                    tail = len(quote.group(1))
        inner = token[head:len(token) - tail]
        return token[:head] + re.sub(r"[^\n]", " ", inner) + token[len(token) - tail:]

    return BLANKED[language].sub(wipe, text)



def arguments(code, open_paren):
    """The top-level arguments of the call whose "(" is at open_paren, and the index past its ")"."""
    close = balanced(code, open_paren)
    inner = code[open_paren + 1:close - 1]
    parts = []
    depth = 0
    start = 0
    for i, c in enumerate(inner):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(inner[start:i])
            start = i + 1
    parts.append(inner[start:])
    parts = [p.strip() for p in parts]
    return ([] if parts == [""] else parts), close


# --- The functions of a file.

class Function:
    def __init__(self, name, start, body, end, parameters):
        self.name = name          # as written: Name, Class::Name, Class.Name, Suite.Case
        self.bare = re.split(r"::|\.", name)[-1].lstrip("~")
        self.start = start        # the offset of its name
        self.body = body          # the offset where its body begins
        self.end = end            # the offset past its body
        self.parameters = parameters
        # A member of a class (defined in its body or as Class::Name): called on an object too.
        self.member = "::" in name
        # The class whose body holds it, for a member written in it.
        self.owner = None
        self.constructor = False
        # Of an engine's wait, the parameters that hold its time: a call that hands them no time
        # (none, 0, the tree's answer time) waits for no time of its own. None: no such wait.
        self.times = None


KEYWORDS = set("if while for switch return sizeof alignof decltype static_cast reinterpret_cast const_cast "
               "dynamic_cast catch new delete throw case do else noexcept using typeof nameof lock fixed foreach "
               "checked unchecked delegate operator when get set default co_return co_await".split())
TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
CPP_HEAD = re.compile(r"(?<![\w~.])(~?[A-Za-z_]\w*(?:\s*::\s*~?[A-Za-z_]\w*)*)\s*(?:<[^<>;(){}]*(?:<[^<>;(){}]*>[^<>;(){}]*)*>\s*)?\(")
CPP_QUALIFIERS = re.compile(r"\s*(?:(?:const|volatile|override|final|noexcept|mutable|&&|&|throw\s*\(\s*\)|"
                            r"noexcept\s*\([^()]*\)|\[\[[^\]]*\]\]|->\s*[\w:<>,*&\s]+?(?=\s*(?:\{|override|final|$)))\s*)*")


def parameter_names(text, language):
    names = []
    for part in arguments("(" + text + ")", 0)[0]:
        part = part.split("=", 1)[0].strip()
        if language == "python":
            part = part.split(":", 1)[0].strip().lstrip("*")
        found = re.findall(r"[A-Za-z_]\w*", part)
        if found:
            names.append(found[-1])
    return names


def cpp_functions(code, language):
    functions = []
    for head in CPP_HEAD.finditer(code):
        name = re.sub(r"\s+", "", head.group(1))
        bare = name.split("::")[-1]
        if bare in KEYWORDS or bare.lstrip("~") in KEYWORDS:
            continue
        before = code[max(0, head.start() - 40):head.start()]
        if re.search(r"\bnew\s*$", before):
            continue
        # A member's initialiser in a constructor's list is no function of its own.
        if re.search(r"(?:(?<!:):|,)\s*$", before) and not re.search(r"\b(?:public|private|protected)\s*:\s*$", before):
            continue
        close = balanced(code, head.end() - 1)
        rest = code[close:close + 400]
        qualifiers = CPP_QUALIFIERS.match(rest)
        after = close + qualifiers.end()
        if language == "csharp":
            where = re.match(r"\s*(?:where\s+[^{;=]+)?", code[after:after + 400])
            after += where.end()
        body = None
        if code.startswith("{", after):
            body = after
        elif code.startswith("=>", after) and language == "csharp":
            end = after
            depth = 0
            while end < len(code) and not (code[end] == ";" and depth == 0):
                depth += code[end] in "([{"
                depth -= code[end] in ")]}"
                end += 1
            functions.append(Function(name, head.start(), after, end, parameter_names(code[head.end():close - 1],
                                                                                        language)))
            continue
        elif code.startswith(":", after) and not code.startswith("::", after):
            # A constructor's initialisers, then its body: what they call is the constructor's.
            k = after + 1
            while k < len(code):
                item = re.match(r"\s*[\w:.<>]+\s*(?=[({])", code[k:k + 200])
                if not item:
                    break
                k = balanced(code, k + item.end())
                following = re.match(r"\s*(,|\{)", code[k:k + 50])
                if not following:
                    break
                k += following.end()
                if following.group(1) == "{":
                    body = k - 1
                    break
        if body is None:
            continue
        end = balanced(code, body)
        if code.startswith(":", after):
            body = after
        if bare in TEST_MACROS:
            parts = arguments(code, head.end() - 1)[0]
            name = ".".join(parts[:2]) if len(parts) >= 2 else name
            parameters = []
        else:
            parameters = parameter_names(code[head.end():close - 1], language)
        functions.append(Function(name, head.start(), body, end, parameters))
    return functions


def python_functions(code):
    functions = []
    lines = code.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)
    classes = []  # (indent, name)
    for number, line in enumerate(lines):
        stripped = line.lstrip()
        if not stripped:
            continue
        indent = len(line) - len(stripped)
        classes = [(i, n) for i, n in classes if i < indent]
        klass = re.match(r"class\s+(\w+)", stripped)
        if klass:
            classes.append((indent, klass.group(1)))
            continue
        define = re.match(r"(?:async\s+)?def\s+(\w+)\s*\(", stripped)
        if not define:
            continue
        open_at = starts[number] + indent + define.end() - 1
        close = balanced(code, open_at)
        end_line = number + 1
        while end_line < len(lines):
            text = lines[end_line]
            if text.strip() and len(text) - len(text.lstrip()) <= indent and starts[end_line] >= close:
                break
            end_line += 1
        name = ".".join([n for _, n in classes] + [define.group(1)])
        functions.append(Function(name, starts[number] + indent, close, starts[end_line] if end_line < len(lines)
                                  else len(code), parameter_names(code[open_at + 1:close - 1], "python")))
    return functions


def cmake_functions(code):
    functions = []
    for define in re.finditer(r"^[ \t]*(function|macro)\s*\(\s*([A-Za-z_][\w-]*)([^)]*)\)", code, re.M | re.I):
        end = re.compile(r"\bend" + define.group(1) + r"\s*\([^)]*\)", re.I).search(code, define.end())
        functions.append(Function(define.group(2), define.start(2), define.end(), end.end() if end else len(code),
                                  define.group(3).split()))
    return functions


def shell_functions(code):
    functions = []
    for define in re.finditer(r"^[ \t]*(?:function[ \t]+)?([A-Za-z_][\w-]*)[ \t]*(?:\([ \t]*\))?[ \t]*\{", code, re.M):
        if not re.search(r"\(\s*\)|function", define.group(0)):
            continue
        body = define.end() - 1
        functions.append(Function(define.group(1), define.start(1), body, balanced(code, body), ["$"]))
    return functions


# --- The clock's uses in each language.

class Use:
    def __init__(self, offset, what, mentions=()):
        self.offset = offset
        self.what = what
        # Of a C# wait called without an object: its name, which a function of the script may bear.
        self.own = None
        # The words of what the wait was handed: a wait that hands on its own parameter takes a time.
        self.mentions = set(mentions)


def words(text):
    return set(re.findall(r"[A-Za-z_]\w*", text))


NO_TIME = {"-1", "0", "nullptr", "NULL", "None"}
# C and the kernel: the waits that take a time among their arguments (by its index), which an
# endless or an immediate time (-1, 0, a null time) leaves no timed wait.
C_TIMED_ARGUMENT = {"poll": 2, "ppoll": 2, "select": 4, "pselect": 4, "epoll_wait": 3, "epoll_pwait": 3,
                    "epoll_pwait2": 3, "recvmmsg": 4, "io_getevents": 4, "aio_suspend": 2, "glClientWaitSync": 2,
                    "eglClientWaitSync": 3, "eglClientWaitSyncKHR": 3, "futex": 3}
# The names of a family of the C library and the kernel: a clock, a timer, a sleep, a timed wait or
# lock, a time-out (clock_gettime, clock_nanosleep, timer_settime, timerfd_create, setitimer, usleep,
# sem_timedwait, pthread_rwlock_timedwrlock, mq_timedreceive, pthread_cond_clockwait, ...).
C_FAMILY = re.compile(r"^[a-z][a-z0-9_]*$")
C_FAMILY_WORD = re.compile(r"clock|timed|sleep|timer|timeout|gettimeofday|timespec_get|^ftime$|^epoll_p?wait|"
                           r"^e?poll$|^ppoll$|^p?select$|^recvmmsg$|^rdtsc|^__rdtsc|^__builtin_ia32_rdtsc")
# The family's names without an underscore, which a function pointer or a macro may name.
C_NAMED = {"usleep", "nanosleep", "gettimeofday", "ppoll", "pselect", "recvmmsg", "setitimer", "getitimer", "ualarm",
           "semtimedop", "sigtimedwait", "ftime"}
# The family's functions by their names, which no variable of the tree's code bears.
C_FUNCTIONS = C_NAMED | {"clock_gettime", "clock_nanosleep", "thrd_sleep", "timer_settime", "timerfd_settime"}
# The standard library's clocks, whose objects read them as their classes do.
STD_CLOCKS = {"steady_clock", "system_clock", "high_resolution_clock", "utc_clock", "tai_clock", "gps_clock", "file_clock"}
# Words of the family that are also plain words of the tree's own code: a call of them counts only
# from the global or the std namespace, or with the arguments the system's takes.
C_COMMON = {"time", "clock", "poll", "select", "sleep", "ftime", "times"}
# The standard library's timed waits, by their member or free name.
STD_TIMED = re.compile(r"\b((?:wait|sleep|try_lock|try_lock_shared|try_acquire|try_wait)_(?:for|until))\b")
SOCKET_TIME_OUTS = re.compile(r"\b(SO_RCVTIMEO|SO_SNDTIMEO|TCP_USER_TIMEOUT)\b")
# A wait named as one, whose body the tree does not hold, handed a time: a fraction or a duration.
WAIT_LIKE = re.compile(r"Wait|Until|Sleep|Delay|Pause|Timeout|TimeOut")
FRACTION = re.compile(r"(?<![\w.])(?:\d+\.\d*|\.\d+|\d+[fF])(?:[eE][+-]?\d+)?[fF]?(?![\w.])")
DURATION = re.compile(r"\b(?:nanoseconds|microseconds|milliseconds|seconds|minutes|hours|duration\s*<[^<>()]*>)\s*\(|"
                      r"(?<![\w.])\d+(?:ms|us|ns|min|h|s)\b|TimeSpan\s*\.\s*From\w+\s*\(")
# A name that holds a time, handed to a wait the tree does not define.
TIME_NAME = re.compile(r"\b(?:seconds|secs|milliseconds|millis|ms|timeout|deadline|delay|"
                       r"\w+(?:Seconds|Secs|Ms|Millis|Milliseconds|Micros|Timeout|TimeOut|Deadline|Delay))\b")
CALL = re.compile(r"(?<![\w~])([A-Za-z_]\w*)\s*(?:<[^<>;(){}]*>\s*)?\(")


def is_answer_time(text, answers=frozenset()):
    """Whether the text names the tree's answer time, or a name of the file that holds nothing else:
    the name itself, not a function, a type or a member that bears it (std::chrono::seconds(1))."""
    if ANSWER_TIME.search(text):
        return True
    return bool(answers) and bool(set(re.findall(r"(?<![\w.:>])([A-Za-z_]\w*)(?!\w|\s*(?:\(|::|\{|\.|<))", text)) & answers)


def no_time(argument, answers=frozenset()):
    return argument.strip() in NO_TIME or is_answer_time(argument, answers)


BINDING = {
    # name = value, name{value}, Type name(value), and a compound assignment (+=), which adds its value.
    "cpp": re.compile(r"(?<![\w.>:~])([A-Za-z_]\w*)\s*(=(?!=)|[-+*/%|&^]=|<<=|>>=|\{|\()"),
    "python": re.compile(r"^[ \t]*([A-Za-z_]\w*)[ \t]*(=(?!=)|[-+*/%|&^@]=|//=|\*\*=|:[^=\n]*=(?!=))", re.M),
    "shell": re.compile(r"(?:^|[;&|\s])(?:local\s+|readonly\s+|export\s+|declare\s+(?:-\w+\s+)*)?([A-Za-z_]\w*)(\+?=)", re.M),
}


def answer_names(code, language, parameters):
    """The names of the file that hold the tree's answer time: every value the file gives one is an
    expression of it (or of another such name), and none is a function's parameter or a loop's. A
    wait handed one of them waits for the answer time."""
    pattern = BINDING.get("cpp" if language == "csharp" else language)
    if pattern is None or not ANSWER_TIME.search(code):
        return frozenset()
    values = {}
    changed = set(parameters)
    if language == "python":
        # Names a loop, a with, an except or an unpacking binds take what those give them.
        for bound in re.finditer(r"\b(?:for|as)\s+([\w\s,()]+?)(?=\s+in\b|\s*[:,)=]|$)|^[ \t]*([\w\s,]+,[\w\s,]*)=(?!=)",
                                 code, re.M):
            changed |= words(bound.group(1) or bound.group(2))
    for binding in pattern.finditer(code):
        name, how = binding.group(1), binding.group(2)
        if name in KEYWORDS:
            continue
        if how in ("{", "("):
            if language not in ("cpp", "csharp") or not declares(code, binding.start(1)):
                continue
            value = code[binding.end(2) - 1:balanced(code, binding.end(2) - 1)]
        else:
            if language in ("python", "shell"):
                end = code.find("\n", binding.end(2))
            else:
                end = min([e for e in (code.find(";", binding.end(2)), code.find("{", binding.end(2))) if e >= 0]
                          or [len(code)])
            value = code[binding.end(2):end if end >= 0 else len(code)]
        values.setdefault(name, []).append(value)
    answers = set()
    grew = True
    while grew:
        grew = False
        for name, given in values.items():
            if name not in answers and name not in changed and all(is_answer_time(v, answers) for v in given):
                answers.add(name)
                grew = True
    return frozenset(answers)


def qualifier_of(code, start):
    """What stands before a name: "." or "->" for a member, "std" or "::" or another namespace."""
    before = code[max(0, start - 120):start]
    member = re.search(r"(\.|->)\s*$", before)
    if member:
        return member.group(1)
    qualified = re.search(r"((?:[A-Za-z_]\w*\s*::\s*)*)::\s*$", before)
    if qualified:
        scope = re.sub(r"\s+", "", qualified.group(1)).rstrip(":")
        return scope or "::"
    return ""


def declares(code, start):
    """Whether the name at start is a variable being declared (ScopedClock clock(1.0f)), no call."""
    statement = re.split(r"[;{}()\n,]", code[max(0, start - 120):start])[-1]
    return bool(re.search(r"(?:[A-Za-z_]\w*|>|[*&])\s+$", statement)) and not re.search(
        r"\b(?:return|else|case|co_return|throw|co_await|and|or|not)\s+$", statement)


def cpp_uses(code, answers=frozenset()):
    uses = []
    aliases = set()
    for alias in re.finditer(r"\busing\s+(\w+)\s*=\s*[^;]*\b\w*clock\b\s*;|\btypedef\s+[^;]*\b\w*clock\s+(\w+)\s*;",
                             code, re.I):
        aliases.add(alias.group(1) or alias.group(2))
    for call in CALL.finditer(code):
        name = call.group(1)
        if name != "syscall" and name not in C_TIMED_ARGUMENT and not (
                C_FAMILY.match(name) and (C_FAMILY_WORD.search(name) or name in C_COMMON)):
            continue
        start = call.start(1)
        qualifier = qualifier_of(code, start)
        if qualifier in (".", "->"):
            continue
        if qualifier not in ("", "::", "std") and not qualifier.startswith("std::"):
            continue
        if name == "syscall":
            parts, _ = arguments(code, call.end() - 1)
            target = re.match(r"(?:SYS_|__NR_)(\w+)$", parts[0]) if parts else None
            if target:
                found = c_use(target.group(1), parts[1:], "", code, start, answers)
                if found:
                    uses.append(Use(start, f"syscall({parts[0]})", words(",".join(parts[1:]))))
            continue
        if declares(code, start):
            continue
        parts, _ = arguments(code, call.end() - 1)
        found = c_use(name, parts, qualifier, code, start, answers)
        if found:
            uses.append(Use(start, found, words(",".join(parts))))
    for timed in STD_TIMED.finditer(code):
        parts = []
        following = re.match(r"\s*(?:<[^<>;(){}]*>\s*)?\(", code[timed.end():timed.end() + 80])
        if following:
            parts, _ = arguments(code, timed.end() + following.end() - 1)
        if any(is_answer_time(part, answers) for part in parts):
            continue
        uses.append(Use(timed.start(1), timed.group(1), words(",".join(parts))))
    for now in re.finditer(r"\b(\w+)\s*::\s*now\b", code):
        if now.group(1).lower().endswith("clock") or now.group(1) in aliases:
            uses.append(Use(now.start(1), re.sub(r"\s+", "", now.group(0))))
    # An object of a clock's type reads it as well as its class does (clock.now()).
    types = "|".join(sorted(t for t in STD_CLOCKS | aliases if t in code))
    objects = set()
    if types:
        declared = r"\b(?:" + types + r")\b(?!\s*::)\s*(?:const\b\s*)?[&*]*\s*([A-Za-z_]\w*)\s*(?=[;{(=,)\[])"
        made = r"\b([A-Za-z_]\w*)\s*=\s*(?:std\s*::\s*)?(?:chrono\s*::\s*)?(?:" + types + r")\s*[({]"
        objects = (set(re.findall(declared, code)) | set(re.findall(made, code))) - KEYWORDS
    if objects:
        for now in re.finditer(r"\b(" + "|".join(sorted(objects)) + r")\s*(?:\.|->)\s*now\s*\(", code):
            uses.append(Use(now.start(1), f"{now.group(1)}.now"))
    for option in SOCKET_TIME_OUTS.finditer(code):
        uses.append(Use(option.start(1), option.group(1)))
    # Named without a call: a function pointer, a macro's body, an alias of a function of the family.
    for named in re.finditer(r"(?<![\w.>])((?:std\s*)?::\s*)?\b([a-z_][a-z0-9_]*)\b(?!\s*[(<])", code):
        name = named.group(2)
        if not (C_FAMILY_WORD.search(name) or name in C_COMMON) or name.endswith("_t") or name.startswith("itimer"):
            continue
        if "_" not in name.strip("_") and name not in C_NAMED and name not in C_COMMON:
            continue
        line = code[code.rfind("\n", 0, named.start()) + 1:named.start()]
        in_define = re.match(r"\s*#\s*define\s+\w+(?:\([^)]*\))?\s", line) is not None
        pointed = re.search(r"(?:&|=|\breturn)\s*$", line) is not None and name not in C_COMMON
        # Handed on to a call as an argument: RunWith(usleep, 1000), std::thread(usleep, 500).
        handed = name in C_FUNCTIONS and re.search(r"[(,]\s*$", line) is not None and re.match(
            r"\s*[,)]", code[named.end():named.end() + 3]) is not None
        if not (named.group(1) or in_define or pointed or handed):
            continue
        if re.match(r"\s*(?:\.|->|::)", code[named.end():named.end() + 3]) or re.search(r"\b(?:struct|enum)\s+$", line):
            continue
        uses.append(Use(named.start(2), name))
    return uses


def alarm_pauses(code, functions, answers=frozenset()):
    """A wait for a signal where the same function (or the file's lines outside every function) sets
    an alarm with a time: alarm(1); pause(); sleeps that second. An alarm alone ends a hang."""
    uses = []
    if "alarm" not in code:
        return uses
    spans = [(f.body, f.end) for f in functions]

    def span_of(offset):
        held = [(start, end) for start, end in spans if start <= offset < end]
        return max(held) if held else None

    armed = set()
    for alarm in re.finditer(r"(?<![\w.>:])(?:::\s*)?(alarm|ualarm)\s*\(", code):
        parts, _ = arguments(code, alarm.end() - 1)
        if parts and not no_time(parts[0], answers):
            armed.add(span_of(alarm.start()))
    if not armed:
        return uses
    for wait in re.finditer(r"(?<![\w.>:])(?:::\s*)?(pause|sigsuspend|sigwait|sigwaitinfo)\s*\(", code):
        if span_of(wait.start()) in armed:
            uses.append(Use(wait.start(1), f"{wait.group(1)} after an alarm with a time"))
    return uses


def c_use(name, parts, qualifier, code, start, answers=frozenset()):
    """What the call of the C library or the kernel is as a clock use, or None."""
    if name in C_TIMED_ARGUMENT or name.startswith("epoll_") and "wait" in name:
        index = C_TIMED_ARGUMENT.get(name, 3)
        if len(parts) > index and no_time(parts[index], answers):
            return None
        if name in ("poll", "select") and qualifier == "" and len(parts) <= index:
            return None
        return f"{name} with a time"
    if name in C_COMMON:
        if name == "time" and not (len(parts) == 1 and re.match(r"(?:nullptr|NULL|0|&.*)$", parts[0])):
            return None
        if name == "clock" and parts:
            return None
        if name == "times" and not (len(parts) == 1 and re.match(r"(?:nullptr|NULL|&.*)$", parts[0])):
            return None
        if name in ("sleep",) and len(parts) != 1:
            return None
        if name == "ftime" and len(parts) != 1:
            return None
        return name
    if C_FAMILY_WORD.search(name):
        if is_answer_time(",".join(parts), answers):
            return None
        return name
    return None


PY_CLOCK_ATTRIBUTES = {
    # The time module: all but processor time, conversions of a time given, and its constants.
    "time": None,
    "datetime.datetime": {"now", "utcnow", "today"},
    "datetime.date": {"today"},
    "threading": {"Timer"},
    "asyncio": {"sleep", "wait_for", "timeout", "timeout_at"},
    "signal": {"setitimer", "sigtimedwait"},
    "os": {"times"},
}
# The modules whose wait() takes what it waits for first and its time second.
PY_MODULE_WAITS = {"concurrent.futures", "asyncio", "multiprocessing.connection"}
PY_TIME_CALM = {"process_time", "process_time_ns", "thread_time", "thread_time_ns", "strptime", "mktime",
                "struct_time", "timezone", "altzone", "daylight", "tzname", "get_clock_info", "clock_getres",
                "localtime", "gmtime", "ctime", "asctime", "strftime"}
PY_TIME_READS_WITHOUT = {"localtime": 1, "gmtime": 1, "ctime": 1, "asctime": 1, "strftime": 2}


def python_aliases(code):
    """{local name: the qualified name it stands for} from the file's imports and assignments."""
    aliases = {}
    for match in re.finditer(r"^\s*import\s+(.+)$", code, re.M):
        for part in match.group(1).split(","):
            words_ = part.split()
            if not words_:
                continue
            if len(words_) == 3 and words_[1] == "as":
                aliases[words_[2]] = words_[0]
            else:
                aliases[words_[0].split(".")[0]] = words_[0].split(".")[0]
    for match in re.finditer(r"^\s*from\s+([\w.]+)\s+import\s+\(?([^)\n]+)\)?", code, re.M):
        module = match.group(1)
        for part in match.group(2).split(","):
            words_ = part.split()
            if not words_:
                continue
            if words_[0] == "*":
                for qualified, names in PY_CLOCK_ATTRIBUTES.items():
                    if qualified == module:
                        for name in names or {"sleep", "time", "time_ns", "monotonic", "monotonic_ns",
                                              "perf_counter", "perf_counter_ns"}:
                            aliases[name] = module + "." + name
                continue
            local = words_[2] if len(words_) == 3 and words_[1] == "as" else words_[0]
            aliases[local] = module + "." + words_[0]
    return aliases


def python_resolve(name, aliases):
    parts = re.sub(r"\s+", "", name).split(".")
    head = aliases.get(parts[0], parts[0])
    return ".".join([head] + parts[1:])


def python_clock_name(qualified):
    """Whether the qualified name is of the clock: a read, a sleep, a timer, a timed wait."""
    for module, names in PY_CLOCK_ATTRIBUTES.items():
        if qualified.startswith(module + "."):
            attribute = qualified[len(module) + 1:].split(".")[0]
            if module == "time":
                return attribute not in PY_TIME_CALM and not attribute.startswith("CLOCK_")
            return attribute in names
    return False


def python_uses(code, text=None, answers=frozenset()):
    uses = []
    aliases = python_aliases(code)
    # Names assigned a clock's name: an alias as good as an import's.
    for assigned in re.finditer(r"^\s*(\w+)\s*=\s*([\w.]+)\s*$", code, re.M):
        qualified = python_resolve(assigned.group(2), aliases)
        if python_clock_name(qualified) or any(module == qualified or module.startswith(qualified + ".")
                                               for module in PY_CLOCK_ATTRIBUTES):
            aliases[assigned.group(1)] = qualified
    threads = set(re.findall(r"^\s*(?:self\.)?(\w+)\s*=\s*(?:[\w.]*\.)?(?:Thread|Process|Popen|Timer)\s*\(", code, re.M))
    queues = set(re.findall(r"^\s*(?:self\.)?(\w+)\s*=\s*(?:[\w.]*\.)?(?:\w*Queue)\s*\(", code, re.M))
    for reference in re.finditer(r"(?<![\w.])([A-Za-z_]\w*(?:\s*\.\s*[A-Za-z_]\w*)*)", code):
        qualified = python_resolve(reference.group(1), aliases)
        if not python_clock_name(qualified):
            continue
        called = re.match(r"\s*\(", code[reference.end():reference.end() + 3])
        parts = arguments(code, reference.end() + called.end() - 1)[0] if called else []
        attribute = qualified.split(".")[-1]
        if qualified.startswith("time.") and attribute in PY_TIME_READS_WITHOUT and called and len(
                parts) >= PY_TIME_READS_WITHOUT[attribute]:
            continue
        if called and any(is_answer_time(part, answers) for part in parts):
            continue
        line_start = code.rfind("\n", 0, reference.start()) + 1
        if re.match(r"\s*import\s", code[line_start:reference.start()]) and "." not in reference.group(1):
            continue
        uses.append(Use(reference.start(1), qualified, words(",".join(parts))))
    for imported in re.finditer(r"^\s*from\s+([\w.]+)\s+import\s+\(?([^)\n]+)\)?", code, re.M):
        for part in imported.group(2).split(","):
            name = part.split()[0] if part.split() else ""
            if name and python_clock_name(imported.group(1) + "." + name):
                uses.append(Use(imported.start(2) + imported.group(2).find(name), f"{imported.group(1)}.{name} imported"))
    strings = set(re.findall(r"^\s*(\w+)\s*=\s*[rRbBuUfF]{0,2}[\"']", code, re.M))
    for call in re.finditer(r"(?:\b(\w+)\s*\.\s*|\.\s*)(\w+)\s*\(", code):
        receiver, method = call.group(1), call.group(2)
        parts, _ = arguments(code, call.end() - 1)
        positional = [p for p in parts if not re.match(r"\w+\s*=(?!=)", p)]
        chain = re.search(r"([A-Za-z_][\w.]*)\s*\.\s*$", code[max(0, call.start(2) - 120):call.start(2)])
        module = python_resolve(chain.group(1), aliases) if chain else ""
        timed = False
        if method in ("settimeout", "setdefaulttimeout"):
            timed = bool(parts) and not no_time(parts[0], answers)
        elif method == "wait" and module in PY_MODULE_WAITS:
            # The module's wait for the first or every one of the things it is handed (futures, tasks,
            # connections): its time is the second, or timeout=.
            timed = len(positional) >= 2 and not no_time(positional[1], answers)
        elif method in ("wait", "result", "exception", "poll") and parts:
            timed = not no_time(parts[0], answers) and not re.match(r"timeout\s*=", parts[0])
        elif method == "select" and parts and (receiver != "select" and len(parts) == 1 or len(positional) >= 4):
            timed = not no_time(positional[-1] if len(positional) >= 4 else parts[0], answers)
        elif method in ("wait_for", "acquire") and len(positional) >= 2:
            timed = not no_time(positional[1], answers)
        elif method == "join" and len(parts) == 1 and receiver not in ("path", "os", "shlex", "posixpath") and not (
                re.search(r"[\"']\s*\.\s*$", code[max(0, call.start(2) - 10):call.start(2)]) or receiver in strings):
            # A string's join (", ".join(delays), separator.join(...)) joins texts.
            timed = (receiver in threads or re.match(r"[\d.]+$", parts[0]) is not None or re.search(
                r"(?i)timeout|seconds|secs|delay|wait|_ms$", parts[0]) is not None) and not no_time(parts[0], answers)
        elif method == "get" and len(positional) >= 2 and (positional[0] in ("True", "False", "block") or receiver in queues):
            timed = not no_time(positional[1], answers)
        elif method == "put" and len(positional) >= 3 and (positional[1] in ("True", "False", "block") or receiver in queues):
            timed = not no_time(positional[2], answers)
        elif method == "communicate" and len(positional) >= 2:
            timed = not no_time(positional[1], answers)
        elif method in ("call_later", "call_at"):
            timed = True
        elif method == "create_connection" and len(positional) >= 2:
            timed = not no_time(positional[1], answers)
        elif method in ("as_completed",) and len(positional) >= 2:
            timed = not no_time(positional[1], answers)
        if timed:
            uses.append(Use(call.start(2), f".{method} with a time", words(",".join(parts))))
    # A module's wait imported by its own name: from concurrent.futures import wait; wait(fs, 5).
    for bare in re.finditer(r"(?<![\w.])(\w+)\s*\(", code):
        if python_resolve(bare.group(1), aliases).rpartition(".")[0] in PY_MODULE_WAITS and \
                python_resolve(bare.group(1), aliases).endswith(".wait"):
            positional = [p for p in arguments(code, bare.end() - 1)[0] if not re.match(r"\w+\s*=(?!=)", p)]
            if len(positional) >= 2 and not no_time(positional[1], answers):
                uses.append(Use(bare.start(1), f"{bare.group(1)} with a time", words(",".join(positional))))
    # A time-out handed in a dictionary a call unpacks: run(command, **{"timeout": 5}), or a name
    # the file gives such a dictionary.
    if text is not None:
        unpacked = [m.end() - 1 for m in re.finditer(r"\*\*\s*\{", code)]
        for name in set(re.findall(r"\*\*\s*([A-Za-z_]\w*)", code)):
            unpacked += [m.end() - 1 for m in re.finditer(r"^\s*" + name + r"\s*=\s*\{", code, re.M)]
        for open_at in unpacked:
            span = text[open_at:balanced(code, open_at)]
            for key in re.finditer(r"([\"'])timeout\1\s*:\s*([^,}]*)", span):
                if not no_time(key.group(2), answers):
                    uses.append(Use(open_at + key.start(), "a time-out a call unpacks", words(key.group(2))))
    # The time module's sleep and clocks called bare, from an import the line does not show.
    defined = set(re.findall(r"^\s*(?:async\s+)?def\s+(\w+)", code, re.M))
    for bare in re.finditer(r"(?<![\w.])(sleep|monotonic|monotonic_ns|perf_counter|perf_counter_ns|time_ns)\s*\(", code):
        if bare.group(1) not in defined and bare.group(1) not in aliases:
            uses.append(Use(bare.start(1), bare.group(1), words(code[bare.end():code.find("\n", bare.end())])))
    for keyword in re.finditer(r"\b(timeout)\s*=(?!=)\s*([^,)\n]*)", code):
        if not no_time(keyword.group(2), answers):
            uses.append(Use(keyword.start(1), "timeout=", words(keyword.group(2))))
    for option in re.finditer(r"\b(SO_RCVTIMEO|SO_SNDTIMEO|TCP_USER_TIMEOUT)\b", code):
        uses.append(Use(option.start(1), option.group(1)))
    return uses


CSHARP_CLOCK = re.compile(r"\b(Thread\s*\.\s*Sleep|Task\s*\.\s*Delay|Stopwatch|DateTime(?:Offset)?\s*\.\s*(?:Now|UtcNow|Today)|"
                          r"Environment\s*\.\s*TickCount(?:64)?|realtimeSinceStartup(?:AsDouble)?|WaitForSecondsRealtime|"
                          r"System\s*\.\s*(?:Threading|Timers)\s*\.\s*Timer|CancelAfter|ReceiveTimeout|SendTimeout|"
                          r"Socket\s*\.\s*(?:Poll|Select)|SpinWait\s*\.\s*SpinUntil)\b")
CSHARP_TIMER = re.compile(r"\bnew\s+(?:System\s*\.\s*(?:Threading|Timers)\s*\.\s*)?(Timer|CancellationTokenSource)\s*\(\s*(?!\))")
# Waits whose every form takes a time (WaitOne(500), Join(500)), and those that take one as their
# second argument (Monitor.Wait(o, 500)): a number, a TimeSpan or a name of either.
CSHARP_WAITS = re.compile(r"(?:\b(\w+)\s*\.\s*)?\b(WaitOne|WaitAll|WaitAny|Wait|Join|TryEnter|SignalAndWait|TryTake|TryAdd|"
                          r"Poll|SpinUntil|Sleep|Delay)\s*\(")
CSHARP_SECOND = {"WaitAll", "WaitAny", "TryEnter", "TryTake", "TryAdd", "SpinUntil", "Poll"}


def csharp_uses(code, answers=frozenset()):
    uses = []
    for match in CSHARP_CLOCK.finditer(code):
        uses.append(Use(match.start(1), re.sub(r"\s+", "", match.group(1))))
    for match in CSHARP_TIMER.finditer(code):
        uses.append(Use(match.start(1), f"new {match.group(1)} with a time"))
    for match in CSHARP_WAITS.finditer(code):
        receiver, method = match.group(1), match.group(2)
        if re.search(r"\bnew\s+$", code[max(0, match.start() - 20):match.start()]):
            continue
        if not receiver and re.search(r"[\w>\]]\s+$", code[max(0, match.start() - 40):match.start()]) and not re.search(
                r"\b(?:return|await|yield)\s+$", code[max(0, match.start() - 40):match.start()]):
            continue
        parts, _ = arguments(code, match.end() - 1)
        if not parts:
            continue
        # A thread's Join takes one argument, its time; a string's, or a query's (a.Join(b, ...)) more.
        if method == "Join" and (receiver in ("string", "String", None) or len(parts) != 1):
            continue
        if method == "Wait" and receiver == "Monitor" or method in CSHARP_SECOND:
            index = 1
        else:
            index = 0
        if len(parts) <= index or no_time(parts[index], answers) or re.match(r"-1$|Timeout\s*\.\s*Infinite", parts[index]):
            continue
        if csharp_token(parts[index], code):
            continue
        if receiver == "AnswerWait":
            continue
        use = Use(match.start(2), f"{method} with a time", words(",".join(parts)))
        # A call of the script's own (or its class's) function of that name is judged by its body.
        use.own = method if receiver in (None, "this", "base") else None
        uses.append(use)
    return uses


def csharp_token(argument, code):
    """Whether the argument is a cancellation token (t.Wait(token)), which is no time."""
    argument = argument.strip()
    if re.fullmatch(r"(?:[\w.]+\s*\.\s*)?Token|CancellationToken\s*\.\s*None|default(?:\s*\(\s*CancellationToken\s*\))?",
                    argument):
        return True
    return re.fullmatch(r"[A-Za-z_]\w*", argument) is not None and re.search(
        r"\bCancellationToken\s+" + argument + r"\b|\bvar\s+" + argument + r"\s*=\s*[\w.]+\s*\.\s*Token\s*;", code) is not None


def shell_uses(code, answers=frozenset()):
    uses = []
    command = r"(?:^|[;&|(`{!]|\$\(|\bthen\b|\bdo\b|\belse\b|\bexec\b|\bcommand\b|\benv\b[^;&|\n]*?)[ \t]*"
    # A sleep or a time-out as a command, or handed as one to another (run NAME timeout 600 ...).
    for match in re.finditer(r"(?<![\w./-])(sleep|timeout)[ \t]+(?:-\S+[ \t]+)*(?=[\d.$\"{])", code):
        uses.append(Use(match.start(1), match.group(1), words(code[match.end():code.find("\n", match.end())])))
    # read -t 5, -rt5, -t0.5: a t among its letters, its time beside it or the next word.
    for match in re.finditer(r"\b(read)\b[^;&|\n]*?[ \t]-[A-Za-z]*t(?![A-Za-z])", code):
        uses.append(Use(match.start(1), "read -t"))
    for match in re.finditer(command + r"\b(date)\b(?![^;&|\n)]*(?:\s-[dfr]\b|--date|--file|--reference))", code, re.M):
        uses.append(Use(match.start(1), "date"))
    for match in re.finditer(command + r"\b(time)\b(?=[ \t]+\S)", code, re.M):
        uses.append(Use(match.start(1), "time"))
    for match in re.finditer(r"\$\{?(SECONDS|EPOCHSECONDS|EPOCHREALTIME)\b", code):
        uses.append(Use(match.start(1), match.group(1)))
    for match in re.finditer(r"(?<![\w-])(-{1,2}[\w-]*time-?out[\w-]*|--max-time)(?=[= \t])", code, re.I):
        rest = code[match.end():match.end() + 40]
        if not is_answer_time(rest, answers):
            uses.append(Use(match.start(1), match.group(1)))
    for match in re.finditer(r"printf\s+[\"']?[^\n]*%\([^)]*\)T", code):
        uses.append(Use(match.start(), "printf %(...)T"))
    return uses


def cmake_uses(code, answers=frozenset()):
    uses = []
    # A process run with a time-out of its own, a sleep of CMake's or the test runner's, the time now.
    for run in re.finditer(r"\bexecute_process\s*\(", code, re.I):
        span = code[run.end() - 1:balanced(code, run.end() - 1)]
        for bound in re.finditer(r"\b(TIMEOUT)\s+([^\s)]+)", span):
            if not no_time(bound.group(2), answers):
                uses.append(Use(run.end() - 1 + bound.start(1), "execute_process TIMEOUT", words(bound.group(2))))
    for match in re.finditer(r"-E\s+(sleep)\b|\b(ctest_sleep)\s*\(|\bstring\s*\(\s*(TIMESTAMP)\b|"
                             r"\bCOMMAND\s+(sleep|timeout)\s", code, re.I):
        group = next(i for i in range(1, 5) if match.group(i))
        uses.append(Use(match.start(group), {1: "cmake -E sleep", 3: "string(TIMESTAMP)"}.get(group, match.group(group))))
    return uses


# --- A file read: its functions, its uses and its calls.

class Source:
    def __init__(self, root, relative):
        self.relative = relative
        self.language = language_of(relative)
        self.text = read(root, relative)
        self.code = blank(self.text, self.language)
        if self.language in ("cpp", "csharp"):
            self.functions = cpp_functions(self.code, self.language)
        elif self.language == "python":
            self.functions = python_functions(self.code)
        elif self.language == "cmake":
            self.functions = cmake_functions(self.code)
        else:
            self.functions = shell_functions(self.code)
        self.answers = answer_names(self.code, self.language, {p for f in self.functions for p in f.parameters})
        if self.language == "cpp":
            self.uses = cpp_uses(self.code, self.answers) + alarm_pauses(self.code, self.functions, self.answers)
        elif self.language == "csharp":
            self.uses = csharp_uses(self.code, self.answers)
        elif self.language == "python":
            self.uses = python_uses(self.code, self.text, self.answers)
        elif self.language == "cmake":
            self.uses = cmake_uses(self.code, self.answers)
        else:
            self.uses = shell_uses(self.code, self.answers)
        self.functions.sort(key=lambda f: f.start)
        self.classes = []
        self.bases = {}
        self.all_bases = self.bases
        if self.language in ("cpp", "csharp"):
            spans = [(k.end() - 1, balanced(self.code, k.end() - 1), k.group(1)) for k in
                     re.finditer(r"\b(?:class|struct|interface)\s+(\w+)[^;{}()=]*\{", self.code)]
            for function in self.functions:
                for start, end, klass in spans:
                    if start < function.start < end and not any(
                            f.body <= function.start < f.end and start < f.body for f in self.functions):
                        function.member = True
                        function.owner = klass
                        if function.bare == klass:
                            function.constructor = True
                if "::" in function.name and function.name.split("::")[-2] == function.bare:
                    function.constructor = True
            self.classes = [Function(klass, start, start, end, []) for start, end, klass in spans]
            # What each class derives from, by name: a call without an object reaches its bases' functions.
            derived = r"\b(?:class|struct|interface)\s+(\w+)(?:\s*<[^<>]*>)?\s*:([^;{}()=]*)\{"
            for head in re.finditer(derived, self.code) if self.language == "csharp" else []:
                self.bases[head.group(1)] = {re.match(r"\s*([\w.]+)", b).group(1).split(".")[-1]
                                             for b in head.group(2).split(",") if re.match(r"\s*[\w.]+", b)}
        self.includes = set()
        if self.language == "cpp":
            for include in re.finditer(r'^\s*#\s*include\s*"([^"]+)"', self.text, re.M):
                self.includes.add(include.group(1))
        self.lines = self.text.split("\n")
        self.named = set(re.findall(r"[A-Za-z_][\w-]*", self.code))
        self.reached = set()

    def line_of(self, offset):
        return self.code.count("\n", 0, offset) + 1

    def enclosing(self, offset):
        """The functions whose body holds the offset, outermost first."""
        return [f for f in self.functions if f.body <= offset < f.end]

    def scopes(self, offset):
        """The functions and the classes that hold the offset: what a list line may name."""
        return [c for c in self.classes if c.body <= offset < c.end] + self.enclosing(offset)

    def calls(self, names):
        """(offset, name, qualifier) of each call of a name among names, not its own definition."""
        found = []
        names = names & self.named
        if not names:
            return found
        heads = [(f.start, f.body) for f in self.functions]
        if self.language in ("cpp", "csharp", "python", "cmake"):
            pattern = re.compile(r"(?<![\w~])(" + "|".join(sorted(map(re.escape, names))) + r")\s*(?:<[^<>;(){}]*>\s*)?\(")
            for call in pattern.finditer(self.code):
                if any(start <= call.start(1) < body for start, body in heads):
                    continue
                if self.language == "python" and re.search(r"\bdef\s+$", self.code[max(0, call.start() - 10):call.start()]):
                    continue
                # A declaration without a body (Watchdog(const Watchdog&) = delete;) calls nothing.
                if self.language == "cpp" and re.match(r"\s*=\s*(?:delete|default)\b", self.code[
                        balanced(self.code, call.end() - 1):balanced(self.code, call.end() - 1) + 30]):
                    continue
                qualifier = qualifier_of(self.code, call.start(1))
                if self.language in ("python", "csharp") and qualifier == ".":
                    receiver = re.search(r"(\w+)\s*\.\s*$", self.code[max(0, call.start(1) - 80):call.start(1)])
                    qualifier = "." + (receiver.group(1) if receiver else "")
                found.append((call.start(1), call.group(1), qualifier))
            if self.language == "cpp":
                # A constructor's call: an object made of the class (TestWatchdog watchdog(...)).
                constructed = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) + r")\s+\w+\s*[({]")
                for call in constructed.finditer(self.code):
                    found.append((call.start(1), call.group(1), "new"))
        else:
            pattern = re.compile(r"(?:^|[;&|(`{!]|\$\(|\bthen\b|\bdo\b|\belse\b|\buntil\b|\bwhile\b|\bif\b)[ \t]*(" +
                                 "|".join(sorted(map(re.escape, names))) + r")\b(?![=(-])", re.M)
            for call in pattern.finditer(self.code):
                if any(start <= call.start(1) < body for start, body in heads):
                    continue
                found.append((call.start(1), call.group(1), ""))
        return found


# --- The list.

# What a list line names for the lines of a script that stand in no function and no class.
TOP_LEVEL = "(top level)"


def path_matches(relative, pattern):
    """Whether the file is the one named, lies below the folder named (ending in /) or fits the glob."""
    if pattern.endswith("/"):
        return relative.startswith(pattern)
    return relative == pattern or fnmatch.fnmatch(relative, pattern)


def names_one_of(name, scopes):
    """Whether the name is one of the functions' or the classes': as written, bare, or a member's
    with its class (Class::Name, Class.Name)."""
    return any(name in (f.name, f.bare) or f.owner and name in (f"{f.owner}::{f.bare}", f"{f.owner}.{f.bare}")
               for f in scopes)


class Listing:
    def __init__(self, path):
        self.path = path
        self.scope = []
        # (file, function, [(caller file, folder or glob, caller function or None)], reason, line number)
        self.accepted = []
        self.problems = []
        with open(path, encoding="utf-8") as listing:
            for number, line in enumerate(listing, 1):
                text = line.strip()
                if not text or text.startswith("#"):
                    continue
                if text.startswith("scope "):
                    self.scope.append(text[len("scope "):].strip())
                    continue
                fields = [field.strip() for field in text.split(" | ")]
                if len(fields) != 3 or not fields[0] or not fields[1]:
                    self.problems.append(f"{path}:{number}: a line is FILE | FUNCTION | REASON: {text}")
                    continue
                file, function, reason = fields
                if not reason:
                    self.problems.append(f"{path}:{number}: {file} is listed without a reason")
                    continue
                if file.endswith("/") or any(c in file for c in "*?[") or function == "*":
                    self.problems.append(f"{path}:{number}: a line names a file and the function it accepts "
                                         f"({TOP_LEVEL} for a script's lines outside its functions), not a whole "
                                         f"file or folder: {text}")
                    continue
                name, has_callers, listed_callers = function.partition(" from ")
                callers = []
                for caller in listed_callers.split(",") if has_callers else []:
                    where, _, caller_function = caller.strip().partition(":")
                    if not where.strip() or where.strip() == "*":
                        self.problems.append(f"{path}:{number}: a call is accepted from a file, a folder or a glob "
                                             f"it names (FILE, FILE:FUNCTION), not from anywhere: {text}")
                        callers = None
                        break
                    callers.append((where.strip(), caller_function.strip() or None))
                if callers is None:
                    continue
                self.accepted.append((file, name.strip(), callers, reason, number))

    def in_scope(self, relative):
        return any(relative.startswith(p) if p.endswith("/") else fnmatch.fnmatch(relative, p) for p in self.scope)

    def accepting(self, relative, scopes):
        """The list line that accepts a use in the file within the functions and classes that hold it
        (outermost first), or outside them all, or None."""
        for file, function, _callers, _reason, number in self.accepted:
            if file == relative and (names_one_of(function, scopes) or function == TOP_LEVEL and not scopes):
                return number
        return None

    def naming_call(self, wait, relative, scopes):
        """(the list line, the index of its caller) that accepts this call of the wait, standing in
        the file within the scopes: a line of the wait (or of its class) that names the call's file,
        or the file and a function that holds the call. None when no line names it."""
        classes = [c for c in wait.source.classes if c.body <= wait.function.start < c.end]
        for file, function, callers, _reason, number in self.accepted:
            if file != wait.source.relative or not names_one_of(function, classes + [wait.function]):
                continue
            for index, (where, caller) in enumerate(callers):
                if path_matches(relative, where) and (caller is None or names_one_of(caller, scopes)):
                    return number, index
        return None


# --- The check.

# A product file is read for the engine's own clock functions only when it names the clock at all.
PRODUCT_HINT = re.compile(r"clock|sleep|timed|timer|poll|select|gettimeofday|\btime\s*\(|_for\b|_until\b|SO_RCVTIMEO|"
                          r"Stopwatch|DateTime|TickCount|realtimeSinceStartup")


class Wait:
    """A function of the tree that reads the clock or waits with a time."""

    def __init__(self, source, function, what, exported):
        self.source = source
        self.function = function
        self.what = what
        # Whether a call from another file reaches it: a product function only when it is free and
        # its header declares it (the engine's own clock functions, ThreadSleep).
        self.exported = exported


def exported(source, function, in_scope, root):
    if source.relative in in_scope:
        return True
    if function.member:
        return True
    if source.relative.endswith((".h", ".hpp", ".inl")):
        return True
    header = os.path.splitext(source.relative)[0] + ".h"
    try:
        return re.search(r"\b" + re.escape(function.bare) + r"\s*\(", read(root, header)) is not None
    except OSError:
        return False


def find_waits(sources, listing, in_scope, root):
    """{bare name: [Wait]} of every function that reads the clock or waits with a time, through the
    functions of the tree they call until nothing changes. A product function counts by its own
    uses and those of its file's functions (the engine's clock functions), not through the
    product's callers, which are what the tests test."""
    waits = {}

    def record(source, function, what):
        found = waits.setdefault(function.bare, [])
        if any(w.source is source and w.function is function for w in found):
            return False
        found.append(Wait(source, function, what, exported(source, function, in_scope, root)))
        return True

    for source in sources.values():
        if source.relative in in_scope:
            if source.relative in ANSWER_WAIT:
                continue
            for use in source.uses:
                for function in source.enclosing(use.offset)[-1:]:
                    record(source, function, use.what)
        else:
            for function, what in product_clock_functions(source):
                record(source, function, what)
    changed = True
    while changed:
        changed = False
        for source in sources.values():
            if source.relative in ANSWER_WAIT or source.relative not in in_scope:
                continue
            for offset, name, qualifier, targets in calls_of_waits(source, waits, in_scope):
                # A call the list names is accepted with its reason: its caller does not wait through it.
                # Any other makes its caller a wait, listed or not: a line accepts a function's own body.
                scopes = source.scopes(offset)
                if all(listing.naming_call(w, source.relative, scopes) is not None for w in targets):
                    continue
                for function in source.enclosing(offset)[-1:]:
                    if function.bare != name and record(source, function, f"calls {name}"):
                        changed = True
    return waits


def statement_at(code, offset):
    start = max(code.rfind(c, 0, offset) for c in ";{}") + 1
    ends = [e for e in (code.find(c, offset) for c in ";{}") if e >= 0]
    return code[start:min(ends) if ends else len(code)]


def derived(body, seeds, through_calls=True):
    """The names of the body that take their value from the seeds, through its assignments (and
    only those that reckon, without a call but a cast, unless through_calls)."""
    found = set(seeds)
    assignments = [(m.group(1), words(m.group(2))) for m in re.finditer(
        r"\b([A-Za-z_]\w*)(?:\s*(?:\.|->)\s*\w+)*\s*(?:\[[^\]]*\]\s*)?(?:[-+*/|&]?=(?!=)|\{)([^;{}]*(?:\{[^{}]*\}[^;{}]*)?)",
        body) if through_calls or not re.search(r"\b(?!static_cast|double|float|int|long|int64_t|uint64_t)\w+\s*(?:<[^<>]*>\s*)?\(",
                                                re.sub(r"\b(?:static_cast|double|float|int|long|int64_t|uint64_t)\s*(?:<[^<>]*>\s*)?\(", "",
                                                       m.group(2)))]
    for _ in range(4):
        for name, used in assignments:
            if used & found:
                found.add(name)
    return found


# The uses that read the clock, as against those that wait on it.
READS = re.compile(r"now|gettime|gettimeofday|^time$|^clock$|ftime|timespec_get|^times$|rdtsc")


def product_clock_functions(source):
    """The engine's own clock functions in a product file: those that return what they read of the
    clock (TimeSinceFirstCall) or hand a time they are given to a wait (ThreadSleep), through the
    file's other such functions. A product function that reads the clock for its own ends (a
    profile, a pace of its own) is what a test tests, not a clock of the test's."""
    found = {}  # function: (what, whether it returns what it read, its time parameters)
    uses = [(use.offset, use.what, bool(READS.search(use.what.split()[0]))) for use in source.uses]
    changed = True
    while changed:
        changed = False
        kinds = {}
        for f, (_what, reads, times) in found.items():
            kinds.setdefault(f.bare, []).extend(([True] if reads else []) + ([False] if times else []))
        spots = uses + [(offset, f"calls {name}", reads) for offset, name, qualifier in source.calls(set(kinds))
                        if qualifier not in (".", "->") for reads in kinds[name]]
        for offset, what, reads in spots:
            for function in source.enclosing(offset)[-1:]:
                if function.bare == what[6:]:
                    continue
                was = found.get(function, (what, False, []))
                body = source.code[function.body:function.end]
                statement = words(statement_at(source.code, offset)) - KEYWORDS - {function.bare}
                returned = set()
                for returning in re.finditer(r"\breturn\b([^;]*);", body):
                    returned |= words(returning.group(1))
                if reads:
                    now = (was[0], was[1] or bool(derived(body, statement, through_calls=False) & returned), was[2])
                else:
                    times = sorted(set(was[2]) | {i for i, p in enumerate(function.parameters)
                                                  if statement & derived(body, [p])})
                    now = (was[0], was[1], times)
                if (now[1] or now[2]) and now != found.get(function):
                    found[function] = now
                    changed = True
    for function, (_what, reads, times) in found.items():
        function.times = None if reads else times
    return [(function, what) for function, (what, _reads, _times) in found.items()]


def calls_of_waits(source, waits, in_scope):
    """(offset, name, qualifier, the waits it may call) of each call in source of a wait it reaches."""
    local = {f.bare for f in source.functions}
    found = []
    for offset, name, qualifier in source.calls(set(waits)):
        targets = [w for w in waits[name] if reaches(w, source, qualifier, local, in_scope, offset)]
        open_at = source.code.find("(", offset)
        parts = arguments(source.code, open_at)[0] if open_at >= 0 and qualifier != "new" else []
        targets = [w for w in targets if w.function.times is None or not all(
            i < len(parts) and no_time(parts[i], source.answers) for i in w.function.times)]
        if targets:
            found.append((offset, name, qualifier, targets))
    if source.language == "python":
        # A module's function imported under another name.
        renamed = {}
        for alias, qualified in python_aliases(source.code).items():
            module, _, name = qualified.rpartition(".")
            if name in waits and alias != name:
                renamed[alias] = (module, name)
        for offset, alias, qualifier in source.calls(set(renamed)):
            module, name = renamed[alias]
            targets = [w for w in waits[name] if w.source.relative in in_scope and "." not in w.function.name and
                       os.path.splitext(os.path.basename(w.source.relative))[0] == module.split(".")[-1]]
            if targets and not qualifier.startswith("."):
                found.append((offset, name, qualifier, targets))
    return found


def reaches(wait, source, qualifier, local, in_scope, offset=None):
    """Whether a call in source may be of the wait: in its own file, or in a file that includes,
    imports or sources the wait's (a function of its own of that name is the one it calls), a
    member's call on an object only of a member; in C# one of its class's own, of a class that
    derives from it, or on the class or an object declared of it."""
    if qualifier in (".", "->") and not wait.function.member and source.language == "cpp":
        return False
    if source.language == "csharp":
        return csharp_reaches(wait, source, qualifier, offset, in_scope)
    if wait.source is source:
        return not (source.language == "python" and "." not in wait.function.name and qualifier not in ("", ".self"))
    if source.relative not in in_scope or not wait.exported or wait.function.bare in local:
        return False
    if source.language != wait.source.language:
        return False
    if source.language == "cpp":
        if wait.source.relative not in in_scope and qualifier in (".", "->") and not wait.function.member:
            return False
        header = wait.source.relative
        if not header.endswith((".h", ".hpp", ".inl")):
            header = os.path.splitext(header)[0] + ".h"
        return header in source.reached
    if source.language == "python":
        module = os.path.splitext(os.path.basename(wait.source.relative))[0]
        if "." in wait.function.name:
            return re.search(r"\b" + re.escape(module) + r"\b", source.text) is not None
        # A module's function: called through the module's name, or imported by its own.
        if qualifier.startswith("."):
            return qualifier[1:] == module or python_aliases(source.code).get(qualifier[1:]) == module
        return python_aliases(source.code).get(wait.function.bare) == module + "." + wait.function.bare
    if source.language in ("shell", "cmake"):
        return os.path.basename(wait.source.relative) in source.text
    return False


def csharp_reaches(wait, source, qualifier, offset, in_scope):
    """A C# call reaches a function of a script of its own folder (the scripts that compile into one
    assembly) when it can name it: without an object (or on this, base) from within its class or a
    class that derives from it, or on the class itself or a variable declared of it (or of a class
    that derives from it). An object the file does not declare tells nothing of its class."""
    if wait.source.language != "csharp" or os.path.dirname(wait.source.relative) != os.path.dirname(source.relative):
        return False
    if wait.source is not source and (source.relative not in in_scope or not wait.exported):
        return False
    owners = [c.name for c in wait.source.classes if c.body <= wait.function.start < c.end]
    if not owners:
        # A function of a script's top-level statements: called from those alone.
        return wait.source is source and qualifier == ""
    owner = owners[-1]

    def derives(name, seen=()):
        return name == owner or name not in seen and any(
            derives(base, seen + (name,)) for base in source.all_bases.get(name, ()))

    receiver = qualifier[1:] if qualifier.startswith(".") else None
    if receiver in (None, "this", "base"):
        if offset is None:
            return True
        return any(derives(c.name) for c in source.classes if c.body <= offset < c.end)
    if derives(receiver):
        return True
    declared = set(re.findall(r"\b([A-Za-z_]\w*)(?:\s*<[^<>;(){}]*>)?\s+" + re.escape(receiver) + r"\s*[=;,)]", source.code))
    declared |= set(re.findall(r"\b" + re.escape(receiver) + r"\s*=\s*new\s+([A-Za-z_]\w*)", source.code))
    return any(derives(name) for name in declared)


def include_closure(root, sources, files):
    """Each C++ source's headers of the tree, those they include too."""
    known = set(files)
    direct = {}

    def includes_of(relative):
        if relative not in direct:
            text = sources[relative].text if relative in sources else read(root, relative)
            found = set()
            for include in re.findall(r'^\s*#\s*include\s*"([^"]+)"', text, re.M):
                for candidate in (include, os.path.normpath(os.path.join(os.path.dirname(relative), include))):
                    if candidate in known:
                        found.add(candidate)
                        break
            direct[relative] = found
        return direct[relative]

    for source in sources.values():
        if source.language != "cpp":
            continue
        reached = set()
        pending = [source.relative]
        while pending:
            for header in includes_of(pending.pop()):
                if header not in reached:
                    reached.add(header)
                    pending.append(header)
        source.reached = reached


WAIT_LIKE_DEFINITION = re.compile(r"\b(\w*(?:Wait|Until|Sleep|Delay|Pause|Timeout|TimeOut)\w*)\s*\([^;{}]*\)\s*(?:const\b\s*)?"
                                  r"(?:override\b\s*)?(?:noexcept\b\s*)?(?:->[^{;]*)?(?::[^;{]*)?\{")


def unknown_waits(source, defined):
    """A time handed to a wait named as one whose body the tree does not hold (another library's):
    a fraction or a duration among its arguments, outside a condition handed to it."""
    uses = []
    if source.language not in ("cpp", "csharp"):
        return uses
    for call in CALL.finditer(source.code):
        name = call.group(1)
        if name in defined or name in KEYWORDS or not WAIT_LIKE.search(name) or re.match(r"(?i)[sg]et", name):
            continue
        if re.search(r"\bnew\s+(?:[\w.]+\.)?$", source.code[max(0, call.start() - 40):call.start()]):
            continue
        parts, _ = arguments(source.code, call.end() - 1)
        # In C# a whole number handed to a wait is its milliseconds.
        whole = re.compile(r"^\d+$") if source.language == "csharp" else None
        if any(not p.startswith(("[", "(")) and not re.search(r"=>|\bdelegate\b", p) and (
                FRACTION.search(p) or DURATION.search(p) or TIME_NAME.search(p) or (whole and whole.match(p)))
               and not no_time(p, source.answers) for p in parts):
            uses.append(Use(call.start(1), f"a time handed to {name}, which the tree does not define"))
    return uses


def check(root, list_path):
    listing = Listing(list_path)
    failures = list(listing.problems)
    scope, files = test_files(root, listing)
    in_scope = set(scope)
    sources = {relative: Source(root, relative) for relative in scope}
    for relative in files:
        if relative in in_scope or language_of(relative) != "cpp":
            continue
        text = read(root, relative)
        if PRODUCT_HINT.search(text):
            sources[relative] = Source(root, relative)
    include_closure(root, sources, files)
    scripts = [source for source in sources.values() if source.language == "csharp"]
    all_bases = {}
    own = {}
    for source in scripts:
        all_bases.update(source.bases)
        own.setdefault(os.path.dirname(source.relative), set()).update(f.bare for f in source.functions)
    for source in scripts:
        source.all_bases = all_bases
        source.uses = [use for use in source.uses if use.own not in own[os.path.dirname(source.relative)]]
    defined = set()
    for relative in files:
        if language_of(relative) in ("cpp", "csharp"):
            defined.update(WAIT_LIKE_DEFINITION.findall(sources[relative].text if relative in sources else read(root, relative)))
    for relative in scope:
        sources[relative].uses.extend(unknown_waits(sources[relative], defined))
    waits = find_waits(sources, listing, in_scope, root)
    used = set()
    callers_used = set()
    refusals = []
    for relative in scope:
        source = sources[relative]
        if relative in ANSWER_WAIT:
            continue
        found = [(use.offset, use.what) for use in source.uses]
        for offset, name, _qualifier, targets in calls_of_waits(source, waits, in_scope):
            inside = source.enclosing(offset)
            if any(w.function in inside for w in targets):
                continue
            named = [listing.naming_call(w, relative, source.scopes(offset)) for w in targets]
            used.update(name[0] for name in named if name is not None)
            callers_used.update(name for name in named if name is not None)
            if all(name is not None for name in named):
                continue
            first = next(w for w, name in zip(targets, named) if name is None)
            found.append((offset, f"{name} ({first.source.relative}:{first.source.line_of(first.function.start)}, "
                                  f"which {describe(first, waits, in_scope)})"))
        for offset, what in found:
            accepted = listing.accepting(relative, source.scopes(offset))
            if accepted is not None:
                used.add(accepted)
                continue
            number = source.line_of(offset)
            refusals.append((relative, number, what, source.lines[number - 1].strip()))
    by_line = {}
    for relative, number, what, text in refusals:
        by_line.setdefault((relative, number, text), []).append(what)
    for (relative, number, text), whats in sorted(by_line.items()):
        failures.append(f"{relative}:{number}: {', '.join(sorted(set(whats)))}: {text}")
    for file, function, callers, _reason, number in listing.accepted:
        if number not in used:
            failures.append(f"{list_path}:{number}: accepts nothing any more ({file} | {function})")
            continue
        for index, (where, caller) in enumerate(callers):
            if (number, index) not in callers_used:
                failures.append(f"{list_path}:{number}: no call of {function} stands in {where}"
                                f"{':' + caller if caller else ''} any more")
    return failures


def describe(wait, waits, in_scope, depth=0):
    """How the wait reaches the clock: the calls down to the use."""
    what = wait.what
    if not what.startswith("calls "):
        return "reads the clock or waits with a time: " + what
    local = {f.bare for f in wait.source.functions}
    inner = [w for w in waits.get(what[6:], []) if w is not wait and reaches(w, wait.source, "", local, in_scope)]
    if inner and depth < 4:
        return f"calls {what[6:]}, which {describe(inner[0], waits, in_scope, depth + 1)}"
    return what


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    root = os.path.realpath(argv[1])
    list_path = argv[2] if len(argv) > 2 else DEFAULT_LIST
    failures = check(root, list_path)
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} read(s) of the wall clock or wait(s) with a time in tests and their support: wait "
              f"for the answer through the answer wait (it takes no time of its own), drive the code's own clock "
              f"or count its steps, or name the file or the function with its reason in "
              f"{os.path.relpath(list_path, root)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

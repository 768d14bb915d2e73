#!/usr/bin/env python3
"""The seam sweep: every function of the player's libraries that no path from the player's entry
reaches, beside the list of those the project accepts.

    Tools/Testing/seam-sweep.py [--build FOLDER] [--jobs N]
    Tools/Testing/seam-sweep.py --removed LINKER-OUTPUT --kept FUNCTIONS [--build FOLDER]

The first form configures FOLDER (build/seams by default) when it holds no build yet, builds the
player there and links it once more to collect what the linker removes, then builds every other
program of the tree (the tests, benchmarks and tools) and reads the functions each one keeps. That
tree compiles every function into a section of its own without optimising (so nothing is inlined
into a caller and vanishes), and links every program with section garbage collection, printing
each section it drops:

    cmake -S . -B build/seams -G Ninja -DCMAKE_BUILD_TYPE=Release \\
      -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG -ffunction-sections -fdata-sections" \\
      -DCMAKE_C_FLAGS_RELEASE="-O0 -DNDEBUG -ffunction-sections -fdata-sections" \\
      -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections -Wl,--print-gc-sections"

It is a full build of the tree, about as long as the release flavour's: run it by hand, not from
the test command. --save FILE keeps the linker's output and --save-kept FILE the other programs'
functions (mangled, one a line); the second form reads such files instead of building (FOLDER
then only serves to shorten the object paths).

A section the linker drops is one nothing kept refers to. Hooks, tables of function pointers,
virtual functions and registered bindings are kept when anything kept refers to them, so a
dropped function is one that nothing calls; the converse does not hold: a virtual function nothing
calls, or a step reached only through a table, is kept and not seen here. What another program
keeps is reached from that program's entry or its tests, so a function the player drops that no
other program keeps either is one that nothing calls, not even a test.

Functions are grouped by library, the folder of the archive (or object) they were compiled into,
and compared with Tools/Testing/seam-sweep-accepted.txt (--accepted FILE for another), one line
each:

    LIBRARY | KIND | FUNCTION | REASON

FUNCTION is the demangled name as c++filt prints it, or "like " and a pattern in which "*" stands
for any text (the rest is literal), for a group such as the writers for the other byte order.
LIBRARY may hold "*" as well. An exact line is matched before any pattern, and patterns in the
file's order. KIND is one of:

    operation        an operation of the library's contract that nothing in the player calls yet;
                     kept, with its tests where it has them
    test-support     a counter, probe or reset only tests call, living in a product library; to move
                     under the library's Testing/ folder
    injection-point  test support that product code must keep, named as an injection point
    remove           code nothing asks for and nothing but its own test calls; to be removed
    unsorted         a library whose functions are not judged yet: reported, not accepted
    duty-unwired     a step the player owes and does not yet perform: reported and failed on,
                     never accepted; its line goes once the step is wired

A duty the player owes is wired, never accepted: there is no kind for it.

Standard library instantiations (namespace std and __gnu_cxx) are left out: they are the
containers and algorithms the project's own functions use, and their callers are listed.

Test support and injection points are there for tests: such a line whose function no other
program keeps accepts what nothing calls, not even a test, which the list's own rule gives as
remove, and is refused. A pattern stands for a group of instantiations that tests reach through a
few of their members: its line is refused only when nothing calls any of them. An operation stays
because the system's contract names it, called or not; the table counts the operations nothing
calls, for the reading that gives each its tests or its removal.

The status is 0 when every dropped function is matched by an accepted line, every exact line
names a dropped function and every test-support and injection-point line's function is called by
some program; 1 when a function is dropped and unlisted, matched by an unsorted or duty-unwired
line, an exact line names a function that is reached again (or gone), or a test-support or
injection-point line accepts what nothing calls; 2 when the list, the linker's output, the other
programs' functions or the build cannot be read. --names KIND prints the functions a kind matches
("unlisted" for those no line matches, "uncalled" for those of operation, test-support and
injection-point lines that no program calls), one "LIBRARY | FUNCTION" a line, for sorting.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_BUILD = os.path.join(ROOT, "build", "seams")
DEFAULT_ACCEPTED = os.path.join(ROOT, "Tools", "Testing", "seam-sweep-accepted.txt")
PLAYER_TARGET = "ZanthPlayer"
SEAM_FLAGS = "-O0 -DNDEBUG -ffunction-sections -fdata-sections"
CONFIGURE = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_CXX_FLAGS_RELEASE=" + SEAM_FLAGS, "-DCMAKE_C_FLAGS_RELEASE=" + SEAM_FLAGS,
             "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--gc-sections -Wl,--print-gc-sections"]

ACCEPTED_KINDS = ("operation", "test-support", "injection-point", "remove")
HELD_KINDS = ("unsorted", "duty-unwired")
KINDS = ACCEPTED_KINDS + HELD_KINDS
# The kinds whose functions are there for tests: a line of them that nothing calls is refused. An
# operation's callers are counted too, but the contract, not a caller, keeps it; a remove line's
# function goes anyway.
CALLER_KINDS = ("test-support", "injection-point")
COUNTED_KINDS = ("operation",) + CALLER_KINDS
# The rules by which ninja links a program; the player's own link is read apart.
PROGRAM_RULE = re.compile(r"^(?:C|CXX)_(?:EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER")
# nm's letters for code: global, local, weak and unique symbols in a text section, and indirect
# functions.
CODE_SYMBOL = frozenset("TtWwiu")

# lld: "removing unused section FILE:(SECTION)"; GNU ld: "removing unused section 'SECTION' in file 'FILE'".
LLD_LINE = re.compile(r"removing unused section (.+):\((\.[^()]*)\)\s*$")
BFD_LINE = re.compile(r"removing unused section '(\.[^']*)' in file '([^']*)'")
# The prefixes a compiler gives a function's own section.
TEXT_SECTION = re.compile(r"^\.text\.(?:(?:unlikely|hot|startup|exit|split)\.)?(.+)$")
# Mangled names in namespace std or __gnu_cxx (and the standard abbreviations), const or not, and
# the local classes of their functions.
STANDARD_LIBRARY = re.compile(r"^_ZZ?(?:N[rVK]*)?(?:St|Sa|Sb|Ss|Si|So|Sd|9__gnu_cxx)")


class SweepError(Exception):
    pass


def library_of(path, build):
    """The source folder of the library an object path belongs to: the archive's folder, or the
    folder above an executable's CMakeFiles; a path outside the build keeps its folder."""
    path = re.sub(r"\([^()]*\)$", "", path)
    if build and os.path.isabs(path):
        relative = os.path.relpath(path, build)
        if not relative.startswith(".."):
            path = relative
    if "/CMakeFiles/" in "/" + path:
        return ("/" + path).split("/CMakeFiles/")[0].lstrip("/") or "."
    return os.path.dirname(path) or "."


def read_removed(text, build=None):
    """(library, mangled name) of every dropped function section, outside the standard library."""
    removed = set()
    for line in text.splitlines():
        match = LLD_LINE.search(line)
        if match:
            path, section = match.group(1), match.group(2)
        else:
            match = BFD_LINE.search(line)
            if not match:
                continue
            section, path = match.group(1), match.group(2)
        function = TEXT_SECTION.match(section)
        if not function or STANDARD_LIBRARY.match(function.group(1)):
            continue
        removed.add((library_of(path, build), function.group(1)))
    return removed


def read_kept(text):
    """The mangled names of a saved list of the other programs' functions, one a line."""
    return {line.strip() for line in text.splitlines() if line.strip()}


def code_symbols(nm_output):
    """The names of the functions an `nm -P --defined-only` listing holds."""
    names = set()
    for line in nm_output.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1] in CODE_SYMBOL:
            names.add(fields[0])
    return names


def demangle(names):
    """Each name as c++filt prints it, in the same order."""
    names = list(names)
    if not names:
        return []
    if not shutil.which("c++filt"):
        raise SweepError("c++filt is not on PATH")
    result = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True,
                            check=False)
    lines = result.stdout.split("\n")[:len(names)]
    if result.returncode != 0 or len(lines) != len(names):
        raise SweepError("c++filt failed: " + result.stderr.strip())
    return lines


def wildcard(text):
    return re.compile("^" + ".*".join(re.escape(piece) for piece in text.split("*")) + "$", re.DOTALL)


class Entry:
    def __init__(self, number, library, kind, function, reason):
        self.number = number
        self.library = library
        self.kind = kind
        self.reason = reason
        self.is_pattern = function.startswith("like ")
        self.function = function[len("like "):].strip() if self.is_pattern else function
        self.library_pattern = wildcard(library) if "*" in library else None
        self.function_pattern = wildcard(self.function) if self.is_pattern else None
        self.matched = 0
        self.called = 0

    def matches(self, library, function):
        if self.library_pattern is not None:
            if not self.library_pattern.match(library):
                return False
        elif library != self.library:
            return False
        return self.function_pattern.match(function) is not None


def read_accepted(text, source="the accepted list"):
    """The exact entries by (library, function) and the pattern entries in order."""
    exact = {}
    patterns = []
    problems = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [field.strip() for field in line.split(" | ")]
        if len(fields) != 4 or not all(fields):
            problems.append(f"{source}:{number}: not LIBRARY | KIND | FUNCTION | REASON: {line.strip()}")
            continue
        library, kind, function, reason = fields
        if kind == "duty":
            problems.append(f"{source}:{number}: a duty is wired, not listed: {function}")
            continue
        if kind not in KINDS:
            problems.append(f"{source}:{number}: unknown kind '{kind}' (one of {', '.join(KINDS)})")
            continue
        entry = Entry(number, library, kind, function, reason)
        if entry.is_pattern:
            patterns.append(entry)
        elif "*" in library:
            problems.append(f"{source}:{number}: an exact function needs an exact library: {library}")
        elif (library, function) in exact:
            problems.append(f"{source}:{number}: listed again (line {exact[(library, function)].number})")
        else:
            exact[(library, function)] = entry
    if problems:
        raise SweepError("\n".join(problems))
    return exact, patterns


def compare(functions, exact, patterns, called=None):
    """Sorts (library, demangled name) pairs by the entry that matches each: a dict from kind (and
    "unlisted", and "uncalled" for those of operation, test-support and injection-point lines that
    no other program keeps) to its pairs, and the exact entries no dropped function matched. called holds the
    demangled names the other programs keep, None when they were not read; by name, a constructor
    or destructor counts as called when any of its variants is (a deleting destructor nothing
    deletes through is dropped beside the variants that run)."""
    sorted_functions = {kind: [] for kind in KINDS + ("unlisted", "uncalled")}
    for library, function in sorted(functions):
        entry = exact.get((library, function))
        if entry is None:
            entry = next((pattern for pattern in patterns if pattern.matches(library, function)), None)
        if entry is None:
            sorted_functions["unlisted"].append((library, function))
            continue
        entry.matched += 1
        sorted_functions[entry.kind].append((library, function))
        if called is None or entry.kind not in COUNTED_KINDS:
            continue
        if function in called:
            entry.called += 1
        else:
            sorted_functions["uncalled"].append((library, function))
    stale = sorted((entry for entry in exact.values() if entry.matched == 0), key=lambda entry: entry.number)
    return sorted_functions, stale


def uncalled_entries(exact, patterns):
    """The test-support and injection-point lines whose dropped functions no other program keeps:
    an exact line's one function, or every function of a pattern."""
    entries = [entry for entry in list(exact.values()) + patterns
               if entry.kind in CALLER_KINDS and entry.matched > 0 and entry.called == 0]
    return sorted(entries, key=lambda entry: entry.number)


def report(sorted_functions, stale, patterns, uncalled, out):
    # "uncalled" counts again functions the operation, test-support and injection-point columns hold.
    columns = KINDS + ("unlisted", "uncalled")
    libraries = sorted({library for pairs in sorted_functions.values() for library, _ in pairs})
    counts = {library: {kind: 0 for kind in columns} for library in libraries}
    for kind, pairs in sorted_functions.items():
        for library, _ in pairs:
            counts[library][kind] += 1
    width = max([len("library")] + [len(library) for library in libraries])
    print(f"{'library':<{width}}  " + "  ".join(f"{kind:>15}" for kind in columns), file=out)
    for library in libraries:
        print(f"{library:<{width}}  " + "  ".join(f"{counts[library][kind]:>15}" for kind in columns), file=out)
    print(f"{'all':<{width}}  " + "  ".join(f"{len(sorted_functions[kind]):>15}" for kind in columns), file=out)
    for library, function in sorted_functions["unlisted"]:
        print(f"unlisted: {library} | {function}", file=out)
    for library, function in sorted_functions["duty-unwired"]:
        print(f"duty not yet wired: {library} | {function}", file=out)
    unsorted = sorted({library for library, _ in sorted_functions["unsorted"]})
    if unsorted:
        print("unsorted libraries: " + ", ".join(unsorted), file=out)
    for entry in stale:
        print(f"reached again or gone, line {entry.number}: {entry.library} | {entry.function}", file=out)
    for entry in uncalled:
        shown = f"like {entry.function}" if entry.is_pattern else entry.function
        print(f"called by nothing, line {entry.number}: {entry.library} | {entry.kind} | {shown}", file=out)
    for entry in patterns:
        if entry.matched == 0:
            print(f"note: line {entry.number} matches nothing: {entry.library} | like {entry.function}", file=out)


def sweep(removed_text, accepted_text, build=None, names=None, out=sys.stdout, kept_text=None):
    """The sweep over a linker's output, an accepted list and the other programs' functions (only
    --names of a kind may go without them); returns the status."""
    exact, patterns = read_accepted(accepted_text)
    if kept_text is None and names not in KINDS + ("unlisted",):
        raise SweepError("the other programs' functions are needed to tell what nothing calls")
    called = set(demangle(sorted(read_kept(kept_text)))) if kept_text is not None else None
    removed = sorted(read_removed(removed_text, build))
    demangled = demangle(name for _, name in removed)
    functions = {(library, function) for (library, _), function in zip(removed, demangled)}
    sorted_functions, stale = compare(functions, exact, patterns, called)
    if names is not None:
        for library, function in sorted_functions.get(names, []):
            print(f"{library} | {function}", file=out)
        return 0
    uncalled = uncalled_entries(exact, patterns)
    report(sorted_functions, stale, patterns, uncalled, out)
    failed = stale or uncalled or any(sorted_functions[kind] for kind in HELD_KINDS + ("unlisted",))
    return 1 if failed else 0


def build_quietly(build, jobs, targets):
    """Builds the targets, passing on what the build prints but the linker's list of dropped
    sections, which every program's link prints and is read from the player's own link."""
    command = ["cmake", "--build", build, "-j", str(jobs)] + [part for target in targets for part in ("--target", target)]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace") as building:
        for line in building.stdout:
            if "removing unused section" not in line:
                sys.stdout.write(line)
    if building.returncode != 0:
        raise subprocess.CalledProcessError(building.returncode, command)


def link_output(build, jobs):
    """Builds the player in the seams tree (configuring it first when new) and links it once more,
    returning what the linker printed."""
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build] + CONFIGURE, check=True)
    build_quietly(build, jobs, [PLAYER_TARGET])
    # The last command of the player's list is its link; an up-to-date player is not linked by the
    # build, so the link runs here again, for its list.
    commands = subprocess.run(["ninja", "-C", build, "-t", "commands", PLAYER_TARGET], capture_output=True,
                              text=True, check=True).stdout.strip().splitlines()
    if not commands or "--print-gc-sections" not in commands[-1]:
        raise SweepError(f"{build} does not link {PLAYER_TARGET} with --print-gc-sections; configure it as "
                         "this script's header says")
    linked = subprocess.run(commands[-1], shell=True, cwd=build, capture_output=True, text=True, check=False)
    if linked.returncode != 0:
        raise SweepError("the player's link failed:\n" + linked.stderr)
    return linked.stdout + linked.stderr


def kept_by_other_programs(build, jobs):
    """Builds every program of the seams tree but the player (the benchmarks too, which the default
    target leaves out) and answers the mangled names of the functions each one keeps, sorted, one
    a line."""
    targets = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    programs = [target.split(": ", 1)[0] for target in targets
                if ": " in target and PROGRAM_RULE.match(target.split(": ", 1)[1])]
    programs = [program for program in programs if os.path.basename(program) != PLAYER_TARGET]
    if not programs:
        raise SweepError(f"{build} links no program beside {PLAYER_TARGET}")
    build_quietly(build, jobs, programs)
    kept = set()
    for program in programs:
        listed = subprocess.run(["nm", "-P", "--defined-only", program], cwd=build, capture_output=True,
                                text=True, errors="replace", check=False)
        if listed.returncode != 0:
            raise SweepError(f"nm cannot read {program}: {listed.stderr.strip()}")
        kept |= code_symbols(listed.stdout)
    return "".join(name + "\n" for name in sorted(kept))


def main(argv):
    parser = argparse.ArgumentParser(description="The seam sweep of the player's unreachable functions.")
    parser.add_argument("--build", default=DEFAULT_BUILD, help="the seams build tree (default build/seams)")
    parser.add_argument("--removed", help="a saved linker output to read instead of building")
    parser.add_argument("--kept", help="a saved list of the other programs' functions, read with --removed")
    parser.add_argument("--save", help="where to keep the linker's output")
    parser.add_argument("--save-kept", help="where to keep the other programs' functions")
    parser.add_argument("--accepted", default=DEFAULT_ACCEPTED, help="the accepted list")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="compiles at once")
    parser.add_argument("--names", choices=KINDS + ("unlisted", "uncalled"), help="print the functions of one kind")
    arguments = parser.parse_args(argv)
    build = os.path.abspath(arguments.build)
    try:
        with open(arguments.accepted, encoding="utf-8") as accepted:
            accepted_text = accepted.read()
        kept_text = None
        if arguments.removed:
            with open(arguments.removed, encoding="utf-8", errors="replace") as removed:
                removed_text = removed.read()
            if arguments.kept:
                with open(arguments.kept, encoding="utf-8") as kept:
                    kept_text = kept.read()
        else:
            removed_text = link_output(build, arguments.jobs)
            kept_text = kept_by_other_programs(build, arguments.jobs)
        if arguments.save:
            with open(arguments.save, "w", encoding="utf-8") as saved:
                saved.write(removed_text)
        if arguments.save_kept and kept_text is not None:
            with open(arguments.save_kept, "w", encoding="utf-8") as saved:
                saved.write(kept_text)
        return sweep(removed_text, accepted_text, build, arguments.names, kept_text=kept_text)
    except (OSError, SweepError, subprocess.CalledProcessError) as error:
        print(f"seam-sweep: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

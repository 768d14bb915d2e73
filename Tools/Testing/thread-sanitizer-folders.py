#!/usr/bin/env python3
"""Which folders of the engine start threads or hand work to them, and whether the thread-sanitizer
command reaches each: its list of folders (tsan_folders in build.sh) must hold every library whose
product code starts a thread, submits jobs or runs on the loading thread, or the sanitizer never sees
that code's tests. Prints each library it finds outside the list, with the lines that made it count,
and answers 1 when there is one.

    thread-sanitizer-folders.py ROOT LAYERS FOLDER...

LAYERS is a configured tree's zanth-layers.txt (name|folder|... a line), which says where each
library lies; a source file belongs to the deepest library folder it lies in, and one in no library
(the managed runtime's own sources) is none of the engine's. A FOLDER holds the
libraries in it and below it, as the command's choice of test programs does.
"""

import os
import re
import sys

# What counts, each with the words the report uses for it.
# - A thread start: Start on an object declared as the engine's Thread somewhere (its names are
#   gathered from the declarations first), with an entry and its data; or a platform thread made
#   straight away.
# - A job submission: the job system's calls that hand work to its workers, or to the main thread
#   from a worker, and the background worker's and the cloud scheduler's.
# - A loading-thread entry point: what the loading thread calls on an object it read, where a class
#   defines it or a loader calls it (the base class's empty one is no code of a thread).
THREAD_DECLARATION = re.compile(r"\bThread\b[ \t]*[*&]*[ \t]+([A-Za-z_]\w*)[ \t]*(?:\[|;|=|\{)")
PLATFORM_THREAD = re.compile(r"\bpthread_create\s*\(|\bstd::(?:j?thread|async)\b")
JOB_SUBMISSION = re.compile(
    r"\b(?:EnqueueJob|EnqueueJobAfter|EnqueueJobArray|EnqueueJobArrayAfter|EnqueueJobForEach|"
    r"EnqueueJobForEachAfter|EnqueueJobForEachIntoFenceArray|EnqueueMainThreadJob|CreateSingleJobGroup|"
    r"ScheduleJobGroup|ScheduleJob|PostJob)\s*\(")
LOADING_THREAD_ENTRY = re.compile(r"(?:\w::|\.|->)\s*AfterLoadThreaded\s*\(")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".inl")
SEARCHED = ("Runtime", "Platform")


def is_product_source(relative):
    """Test programs, benchmarks, their support and test tools are not the engine's threaded code."""
    name = os.path.basename(relative)
    if not name.endswith(SOURCE_SUFFIXES):
        return False
    if re.search(r"(Tests|Benchmarks)\.(cpp|h)$", name):
        return False
    folders = relative.split("/")[:-1]
    return not any(folder == "Testing" or folder.startswith("Test") for folder in folders)


def without_comments(text):
    """The text with its comments blanked, lines kept, so that a comment naming a call is no call."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r"//[^\n]*|/\*.*?\*/", blank, text, flags=re.S)


def read_library_folders(layers_text):
    folders = set()
    for line in layers_text.splitlines():
        fields = line.split("|")
        if len(fields) >= 2 and fields[1]:
            folders.add(fields[1])
    return folders


def library_of(relative, library_folders):
    folder = os.path.dirname(relative)
    while folder:
        if folder in library_folders:
            return folder
        folder = os.path.dirname(folder)
    return None


def product_sources(root):
    for top in SEARCHED:
        for folder, subfolders, names in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(names):
                relative = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if is_product_source(relative):
                    yield relative


def find_threaded_code(root, library_folders):
    """{library folder: [(file:line, what)]} for every library with threaded code."""
    texts = {}
    for relative in product_sources(root):
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
            texts[relative] = without_comments(source.read())
    thread_names = set()
    for text in texts.values():
        thread_names.update(THREAD_DECLARATION.findall(text))
    thread_start = None
    if thread_names:
        names = "|".join(sorted(re.escape(name) for name in thread_names))
        thread_start = re.compile(r"\b(?:" + names + r")\b(?:\[[^\]]*\])?\s*(?:\.|->)\s*Start\s*\(\s*&?[\w:]+\s*,")
    kinds = [(PLATFORM_THREAD, "a thread start"), (JOB_SUBMISSION, "a job submission"),
             (LOADING_THREAD_ENTRY, "a loading-thread entry point")]
    if thread_start is not None:
        kinds.insert(0, (thread_start, "a thread start"))
    found = {}
    for relative, text in texts.items():
        library = library_of(relative, library_folders)
        if library is None:
            continue
        for number, line in enumerate(text.splitlines(), start=1):
            for pattern, what in kinds:
                if pattern.search(line):
                    found.setdefault(library, []).append((f"{relative}:{number}", what))
                    break
    return found


def is_held(library, listed):
    return any(library == folder or library.startswith(folder.rstrip("/") + "/") for folder in listed)


def check(root, layers_text, listed, printed):
    found = find_threaded_code(root, read_library_folders(layers_text))
    missing = sorted(library for library in found if not is_held(library, listed))
    for library in missing:
        print(f"thread-sanitizer folders: {library} has threaded code the command's list does not hold:", file=printed)
        for place, what in found[library]:
            print(f"  {place}: {what}", file=printed)
    return 1 if missing else 0


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, layers = arguments[0], arguments[1]
    with open(layers, encoding="utf-8") as layers_file:
        layers_text = layers_file.read()
    return check(root, layers_text, arguments[2:], sys.stderr)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

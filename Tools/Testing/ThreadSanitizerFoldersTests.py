#!/usr/bin/env python3
"""The search for threaded code outside the thread-sanitizer command's folders, over a small tree
written here, and over this tree with build.sh's own lists (the layers file of the configured tree
whose CTest runs this, given as the first argument)."""

import importlib.util
import io
import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
_SPEC = importlib.util.spec_from_file_location("thread_sanitizer_folders",
                                               os.path.join(HERE, "thread-sanitizer-folders.py"))
folders = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(folders)

LAYERS = "\n".join([
    "Threads|Runtime/Threads||,||",
    "Jobs|Runtime/Jobs|Threads|,||",
    "BaseClasses|Runtime/BaseClasses||,||",
    "Quiet|Runtime/Quiet||,||",
    "Mixer|Runtime/Mixer|Threads|,||",
    "MeshAsset|Runtime/Mesh/Asset|BaseClasses|,||",
    "Loader|Runtime/Loader|BaseClasses|,||",
    "CameraCulling|Runtime/Camera/Culling|Jobs|,||",
    "CameraCullers|Runtime/Camera/Cullers|Jobs|,||",
    "Kit|Platform/Kit||,||",
]) + "\n"

# Each threaded library of the tree, the line that makes it so, and what the report calls it.
THREADED = {
    "Runtime/Threads": ("Runtime/Threads/Thread.cpp", "    int result = pthread_create(&handle, nullptr, &Run, this);\n",
                        "a thread start"),
    "Runtime/Jobs": ("Runtime/Jobs/JobWorkerPool.cpp", "void EnqueueJob(JobToken& token, JobFunction f, void* data)\n",
                     "a job submission"),
    "Runtime/Mixer": ("Runtime/Mixer/MixerThread.cpp", "    if (!m_MixThread.Start(&MixerThread::Run, this))\n",
                      "a thread start"),
    "Runtime/Mesh/Asset": ("Runtime/Mesh/Asset/Mesh.cpp", "void Mesh::AfterLoadThreaded()\n",
                           "a loading-thread entry point"),
    "Runtime/Loader": ("Runtime/Loader/Loader.cpp", "    object->AfterLoadThreaded();\n", "a loading-thread entry point"),
    # A folder of the library's own without a layers line of its own.
    "Runtime/Camera/Culling": ("Runtime/Camera/Culling/Shadows/CasterCulling.cpp",
                               "    EnqueueJobForEach(token, &CullBatch, data, count);\n", "a job submission"),
    "Platform/Kit": ("Platform/Kit/KitWorker.cpp", "    std::thread worker(&Work);\n", "a thread start"),
}

# What is no threaded code of the engine's: a comment naming a call, a Start that takes no entry,
# the base class's empty entry point, tests, benchmarks, test support, a test tool's folder and a
# folder outside the libraries.
QUIET = {
    "Runtime/Mixer/MixerThread.h": "class MixerThread\n{\n    Thread m_MixThread;\n    Recorder m_Recorder;\n};\n",
    # A member of another class that shares a thread's name, started without an entry.
    "Runtime/Quiet/Quiet.cpp": ("// EnqueueJob(token, ...) would split this, but it is cheap\n"
                                "/* pthread_create( */\n"
                                "void Quiet() { m_Recorder.Start(frames); m_Recorder.Start(&Record, this); }\n"
                                "void Go() { m_MixThread.Start(); }\n"),
    "Runtime/BaseClasses/Object.h": "    virtual void AfterLoadThreaded() {}\n",
    "Runtime/Quiet/QuietTests.cpp": "    std::thread other([] {});\n",
    "Runtime/Quiet/QuietBenchmarks.cpp": "    EnqueueJobForEach(token, &Bench, nullptr, 8);\n",
    "Runtime/Quiet/Testing/QuietSupport.h": "    pthread_create(&t, nullptr, &Run, nullptr);\n",
    "Runtime/Quiet/TestProbe/Probe.cpp": "    std::thread probe([] {});\n",
    "Runtime/Camera/Cullers/Cullers.cpp": "void Cull() {}\n",
    # A folder that is no library's (as the managed runtime's own sources are).
    "Platform/Loose/Loose.c": "    pthread_create(&t, 0, &Run, 0);\n",
}


def write_tree(root, leave_out=None):
    for library, (path, line, _) in THREADED.items():
        if library != leave_out:
            write(root, path, "// threaded\n" + line)
    for path, text in QUIET.items():
        write(root, path, text)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as written:
        written.write(text)


def run_check(root, listed):
    printed = io.StringIO()
    return folders.check(root, LAYERS, listed, printed), printed.getvalue()


class SearchTests(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.root = self.temporary.name
        write_tree(self.root)

    def tearDown(self):
        self.temporary.cleanup()

    def test_finds_each_threaded_library_by_its_line_and_nothing_else(self):
        found = folders.find_threaded_code(self.root, folders.read_library_folders(LAYERS))
        expected = {library: [(f"{path}:2", what)] for library, (path, _, what) in THREADED.items()}
        self.assertEqual(found, expected)

    def test_a_list_that_holds_every_threaded_library_passes_silently(self):
        status, printed = run_check(self.root, list(THREADED))
        self.assertEqual((status, printed), (0, ""))

    def test_a_threaded_library_left_out_fails_the_check_naming_it_and_its_line(self):
        for library, (path, _, what) in THREADED.items():
            with self.subTest(library=library):
                status, printed = run_check(self.root, [other for other in THREADED if other != library])
                self.assertEqual(status, 1)
                self.assertEqual(printed.splitlines(), [
                    f"thread-sanitizer folders: {library} has threaded code the command's list does not hold:",
                    f"  {path}:2: {what}"])

    def test_a_library_whose_threaded_code_is_gone_needs_no_place_in_the_list(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, leave_out="Runtime/Mixer")
            status, _ = run_check(root, [other for other in THREADED if other != "Runtime/Mixer"])
            self.assertEqual(status, 0)

    def test_a_folder_holds_the_libraries_below_it_but_not_one_that_only_shares_its_name_start(self):
        held = [other for other in THREADED if other != "Runtime/Camera/Culling"]
        self.assertEqual(run_check(self.root, held + ["Runtime/Camera"])[0], 0)
        self.assertEqual(run_check(self.root, held + ["Runtime/Camera/"])[0], 0)
        self.assertEqual(run_check(self.root, held + ["Runtime/Camera/Cull"])[0], 1)
        self.assertEqual(run_check(self.root, held + ["Runtime/Camera/Culling/Shadows"])[0], 1)


def build_script_list(name):
    """The words of one of build.sh's arrays."""
    with open(os.path.join(ROOT, "build.sh"), encoding="utf-8") as script:
        text = script.read()
    match = re.search(r"^" + name + r"=\(([^)]*)\)", text, flags=re.M)
    return match.group(1).split() if match else []


class ThisTreeTests(unittest.TestCase):
    LAYERS_PATH = None

    def test_the_commands_lists_hold_every_threaded_library_of_this_tree(self):
        if self.LAYERS_PATH is None or not os.path.exists(self.LAYERS_PATH):
            self.skipTest("no configured tree's layers file given")
        listed = build_script_list("tsan_folders") + build_script_list("tsan_played_folders")
        self.assertIn("Runtime/Threads", listed)
        with open(self.LAYERS_PATH, encoding="utf-8") as layers:
            layers_text = layers.read()
        printed = io.StringIO()
        self.assertEqual(folders.check(ROOT, layers_text, listed, printed), 0, printed.getvalue())


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        ThisTreeTests.LAYERS_PATH = sys.argv.pop(1)
    unittest.main()

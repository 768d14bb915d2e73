#!/usr/bin/env python3
"""The thread-sanitizer command's choice of test programs (thread-sanitizer-programs.sh): over a small
build file written here, and over the configured tree whose CTest runs this, given as the first
argument with the ctest program as the second, whose every test program it must take but those
build.sh leaves out."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(HERE, "thread-sanitizer-programs.sh")

# Each build line: its output, its rule, and whether the script takes it.
BUILD_LINES = [
    ("AudioTests", "CXX_EXECUTABLE_LINKER__AudioTests_Debug", True),
    # A test program below a folder of the tree, and its alias at the top.
    ("Tools/Testing/TestShardsTests", "CXX_EXECUTABLE_LINKER__TestShardsTests_Debug", True),
    ("TestShardsTests", "phony", False),
    ("Platform/Kit/KitTests", "C_EXECUTABLE_LINKER__KitTests_Debug", True),
    # Left out by name, at the top and below a folder.
    ("PlayerTests", "CXX_EXECUTABLE_LINKER__PlayerTests_Debug", False),
    ("Runtime/Player/Games/PlayerGamesTests", "CXX_EXECUTABLE_LINKER__PlayerGamesTests_Debug", False),
    # Not a test program: a library, an object, a tool, a name that only holds "Tests".
    ("libAudioTests.a", "CXX_STATIC_LIBRARY_LINKER__AudioTestsSupport_Debug", False),
    ("CMakeFiles/AudioTests.dir/Unity/unity_0_cxx.cxx.o", "CXX_COMPILER__AudioTests_unscanned_Debug", False),
    ("Tools/SampleDataFolder/sample-data-folder", "CXX_EXECUTABLE_LINKER__sample-data-folder_Debug", False),
    ("TestsOfNothing", "CXX_EXECUTABLE_LINKER__TestsOfNothing_Debug", False),
    ("AudioTestsProbe", "CXX_EXECUTABLE_LINKER__AudioTestsProbe_Debug", False),
]
LEFT_OUT = ["PlayerTests", "PlayerGamesTests"]


def programs(tree, left_out):
    run = subprocess.run(["bash", SCRIPT, tree] + left_out, capture_output=True, text=True, check=True)
    return run.stdout.splitlines()


def build_script_list(name):
    """The words of one of build.sh's arrays."""
    with open(os.path.join(ROOT, "build.sh"), encoding="utf-8") as script:
        text = script.read()
    match = re.search(r"^" + name + r"=\(([^)]*)\)", text, flags=re.M)
    return match.group(1).split() if match else []


class BuildFileTests(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.tree = self.temporary.name
        rules = sorted({rule for _, rule, _ in BUILD_LINES if rule != "phony"})
        with open(os.path.join(self.tree, "build.ninja"), "w", encoding="utf-8") as build:
            for rule in rules:
                build.write(f"rule {rule}\n  command = true\n")
            for output, rule, _ in BUILD_LINES:
                build.write(f"build {output}: {rule}\n")

    def tearDown(self):
        self.temporary.cleanup()

    def test_takes_every_test_program_and_nothing_else_leaving_out_the_names_given(self):
        expected = sorted(output for output, _, taken in BUILD_LINES if taken)
        self.assertEqual(programs(self.tree, LEFT_OUT), expected)

    def test_a_program_left_out_is_back_once_no_longer_named(self):
        taken = programs(self.tree, ["PlayerTests"])
        self.assertIn("Runtime/Player/Games/PlayerGamesTests", taken)
        self.assertNotIn("PlayerTests", taken)
        self.assertEqual(len(programs(self.tree, [])), len(programs(self.tree, LEFT_OUT)) + 2)


class ThisTreeTests(unittest.TestCase):
    TREE = None
    CTEST = None

    def test_every_test_program_ctest_runs_is_taken_but_those_build_sh_leaves_out(self):
        if self.TREE is None or self.CTEST is None:
            self.skipTest("no configured tree given")
        left_out = build_script_list("tsan_left_out")
        self.assertEqual(set(left_out), {"PlayerTests", "PlayerGamesTests", "ThreadSanitizerSuppressionsTests"})
        listing = subprocess.run([self.CTEST, "--show-only=json-v1"], cwd=self.TREE, capture_output=True, text=True,
                                 check=True)
        tree = os.path.realpath(self.TREE)
        run_by_ctest = set()
        for test in json.loads(listing.stdout).get("tests", []):
            for word in test.get("command", []):
                path = os.path.realpath(word)
                if path.startswith(tree + os.sep) and re.fullmatch(r"[A-Za-z0-9]+Tests", os.path.basename(path)):
                    run_by_ctest.add(os.path.relpath(path, tree))
        if not run_by_ctest:
            self.skipTest("the tree's programs are not built: CTest names no command")
        self.assertIn("ThreadsTests", run_by_ctest)
        taken = set(programs(self.TREE, left_out))
        missing = {path for path in run_by_ctest - taken if os.path.basename(path) not in left_out}
        self.assertEqual(missing, set())
        self.assertEqual({path for path in taken if os.path.basename(path) in left_out}, set())


if __name__ == "__main__":
    if len(sys.argv) > 2 and not sys.argv[1].startswith("-"):
        ThisTreeTests.TREE = sys.argv.pop(1)
        ThisTreeTests.CTEST = sys.argv.pop(1)
    unittest.main()

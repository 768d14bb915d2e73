#!/usr/bin/env python3
"""The thread-sanitizer command's test programs (thread-sanitizer-tests.py): which programs it takes,
over small CTest files written here and over the configured tree whose CTest runs this (given as
the first argument, with the ctest program as the second); how it runs their entries (arguments,
environment, fixtures), on a small CTest tree of shell programs; and how it lists and judges the
cases they skipped."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(HERE, "thread-sanitizer-tests.py")
sys.path.insert(0, HERE)
tsan_tests = __import__("thread-sanitizer-tests")

# Each entry: its folder below the tree, its name, its command's first word ({tree} for the tree's
# path), and whether the choice takes that program.
ENTRIES = [
    ("", "Audio", "{tree}/AudioTests", True),
    # A program below a folder, whatever its name, and the two shards of one program taken once.
    ("Tools/ArchiveWriter", "ArchiveSampleDataWrite", "{tree}/Tools/ArchiveWriter/archive-writer", True),
    ("", "Kit-1of2", "{tree}/Platform/Kit/KitTests", True),
    ("", "Kit-2of2", "{tree}/Platform/Kit/KitTests", True),
    # Left out by name, at the top and below a folder.
    ("", "Player-1of24", "{tree}/PlayerTests", False),
    ("Tools/Testing/ThreadSanitizerSuppressions", "ThreadSanitizerSuppressions",
     "{tree}/Tools/Testing/ThreadSanitizerSuppressions/ThreadSanitizerSuppressionsTests", False),
    # Not a program of the tree: a script's interpreter, a tool of the system.
    ("", "Layers", "/usr/bin/cmake", False),
    ("Tools/Testing", "BenchmarkGoals", "/usr/bin/python3", False),
]
LEFT_OUT = ["PlayerTests", "ThreadSanitizerSuppressionsTests"]


# The environments of entries: a helper program the build makes, which the choice takes with its
# entry's program, and a data folder a fixture writes, which it does not.
ENVIRONMENTS = {
    "Audio": "ZANTH_CLOSE_WINDOW={tree}/Tools/WindowCloser/close-window;ZANTH_ARCHIVE_SAMPLE_DATA={tree}/archive-data",
    "Player-1of24": "ZANTH_HELPER={tree}/Tools/LeftHelper/left-helper",
}
BUILT = ["AudioTests", "Tools/WindowCloser/close-window", "Tools/LeftHelper/left-helper"]


def write_ctest_tree(tree, entries):
    folders = {}
    for folder, name, program, _ in entries:
        folders.setdefault(folder, []).append((name, program.format(tree=tree)))
    os.makedirs(tree, exist_ok=True)
    with open(os.path.join(tree, "build.ninja"), "w", encoding="utf-8") as build:
        build.write("rule link\n  command = true\n")
        for output in BUILT:
            build.write(f"build {output}: link\n")
    for folder, tests in folders.items():
        os.makedirs(os.path.join(tree, folder), exist_ok=True)
        with open(os.path.join(tree, folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as listing:
            listing.write("# CMake generated Testfile for\n")
            for name, program in tests:
                listing.write(f'add_test([=[{name}]=] "{program}" "--gtest_brief=1")\n')
                environment = ENVIRONMENTS.get(name, "").format(tree=tree)
                if environment:
                    listing.write(f'set_tests_properties([=[{name}]=] PROPERTIES  ENVIRONMENT "{environment}" '
                                  f'TIMEOUT "900")\n')
                else:
                    listing.write(f'set_tests_properties([=[{name}]=] PROPERTIES  TIMEOUT "900")\n')
            if folder == "":
                for sub in sorted(f for f in folders if f):
                    listing.write(f'subdirs("{sub}")\n')


def run_script(*arguments):
    return subprocess.run([sys.executable, SCRIPT] + list(arguments), capture_output=True, text=True)


class ProgramChoiceTests(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.tree = os.path.join(self.temporary.name, "tree")
        self.other = os.path.join(self.temporary.name, "other")
        write_ctest_tree(self.tree, ENTRIES)

    def tearDown(self):
        self.temporary.cleanup()

    def programs(self, *arguments):
        run = run_script("programs", self.tree, *arguments)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout.splitlines()

    def test_takes_every_program_of_the_tree_an_entry_runs_leaving_out_the_names_given(self):
        expected = sorted({program.format(tree=".")[2:] for _, _, program, taken in ENTRIES if taken} |
                          {"Tools/WindowCloser/close-window"})
        self.assertEqual(self.programs("--left-out", *LEFT_OUT), expected)

    def test_a_program_left_out_is_back_once_no_longer_named(self):
        taken = self.programs("--left-out", "ThreadSanitizerSuppressionsTests")
        self.assertIn("PlayerTests", taken)
        self.assertIn("Tools/LeftHelper/left-helper", taken)
        self.assertEqual(len(self.programs()), len(self.programs("--left-out", *LEFT_OUT)) + 3)

    def test_a_program_only_another_tree_runs_stops_the_choice_unless_left_out(self):
        write_ctest_tree(self.other, [(folder, name, program, taken) for folder, name, program, taken in ENTRIES] +
                         [("", "OnlyThere", "{tree}/OnlyThereTests", True)])
        alike = run_script("programs", self.tree, "--against", self.other)
        self.assertEqual(alike.returncode, 1)
        self.assertIn("runs OnlyThereTests, which", alike.stderr)
        self.assertEqual(alike.stdout, "")
        left = run_script("programs", self.tree, "--against", self.other, "--left-out", "OnlyThereTests")
        self.assertEqual(left.returncode, 0, left.stderr)
        # The other way round nothing is missing: the tree builds all the other one runs.
        write_ctest_tree(self.other, ENTRIES[:2])
        self.assertEqual(run_script("programs", self.tree, "--against", self.other).returncode, 0)


# A program of the small tree: a shell script that writes what it was given and where it ran.
PROGRAM = """#!/bin/sh
{{ echo "args $*"; echo "variable ${{ZANTH_PROBE_VARIABLE:-unset}}"; echo "folder $PWD";
  echo "options $TSAN_OPTIONS"; test -e "{fixture}" && echo "fixture there" || echo "fixture missing"; }} >"{out}/$1.seen"
case "$1" in
  setup) touch "{fixture}" ;;
  failing) exit 3 ;;
esac
exit 0
"""


class RunTests(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        base = self.temporary.name
        self.tree = os.path.join(base, "tree")
        self.out = os.path.join(base, "out")
        self.seen = os.path.join(base, "seen")
        os.makedirs(self.tree)
        os.makedirs(self.seen)
        fixture = os.path.join(base, "fixture-data")
        program = os.path.join(self.tree, "ProbeTests")
        with open(program, "w", encoding="utf-8") as script:
            script.write(PROGRAM.format(fixture=fixture, out=self.seen))
        os.chmod(program, 0o755)
        left = os.path.join(self.tree, "LeftTests")
        with open(left, "w", encoding="utf-8") as script:
            script.write(f"#!/bin/sh\ntouch {self.seen}/left.seen\n")
        os.chmod(left, 0o755)
        # The requirer is listed first: only the fixture's order runs the setup before it.
        with open(os.path.join(self.tree, "CTestTestfile.cmake"), "w", encoding="utf-8") as listing:
            listing.write(f"""add_test([=[Requirer]=] "{program}" "requirer" "--gtest_brief=1")
set_tests_properties([=[Requirer]=] PROPERTIES  ENVIRONMENT "ZANTH_PROBE_VARIABLE=from the entry" FIXTURES_REQUIRED "Data" PROCESSORS "3")
add_test([=[Setup]=] "{program}" "setup")
set_tests_properties([=[Setup]=] PROPERTIES  FIXTURES_SETUP "Data")
add_test([=[Failing]=] "{program}" "failing" "--gtest_repeat=1")
add_test([=[Games]=] "{program}" "games" "--gtest_brief=1")
add_test([=[Left]=] "{left}")
add_test([=[Script]=] "/bin/true")
""")

    def tearDown(self):
        self.temporary.cleanup()

    def seen_by(self, name):
        with open(os.path.join(self.seen, name + ".seen"), encoding="utf-8") as seen:
            return dict(line.rstrip("\n").split(" ", 1) for line in seen)

    def test_each_entry_runs_with_its_arguments_environment_and_fixtures_from_a_long_folder(self):
        environment = dict(os.environ, TSAN_OPTIONS="halt_on_error=0")
        run = subprocess.run([sys.executable, SCRIPT, "run", self.tree, self.out, "2", "--left-out", "LeftTests",
                              "--filter", "Games=Networking.*:Particles.*"], capture_output=True, text=True,
                             env=environment)
        self.assertEqual(run.returncode, 0, run.stderr)
        requirer = self.seen_by("requirer")
        self.assertEqual(requirer["args"], "requirer --gtest_brief=1 --gtest_brief=0")
        self.assertEqual(requirer["variable"], "from the entry")
        self.assertEqual(requirer["fixture"], "there")
        self.assertIn(tsan_tests.LONG_FOLDER, requirer["folder"])
        self.assertTrue(requirer["folder"].endswith("/Requirer"))
        self.assertEqual(requirer["options"], "halt_on_error=0:log_path=" + os.path.join(self.out, "reports", "Requirer"))
        # An entry without the variable does not see another entry's.
        self.assertEqual(self.seen_by("setup")["variable"], "unset")
        self.assertEqual(self.seen_by("games")["args"],
                         "games --gtest_brief=1 --gtest_filter=Networking.*:Particles.* --gtest_brief=0")
        self.assertEqual(self.seen_by("failing")["args"], "failing --gtest_repeat=1 --gtest_brief=0")
        # A program that is no test program of the framework takes no switch of it.
        self.assertEqual(self.seen_by("setup")["args"], "setup")
        self.assertFalse(os.path.exists(os.path.join(self.seen, "left.seen")))
        statuses = {}
        for name in os.listdir(os.path.join(self.out, "logs")):
            if name.endswith(".status"):
                with open(os.path.join(self.out, "logs", name), encoding="utf-8") as status:
                    statuses[name[:-len(".status")]] = status.read().strip()
        self.assertEqual(statuses, {"Requirer": "0", "Setup": "0", "Failing": "3", "Games": "0"})

    def test_weights_never_run_more_than_the_jobs_given_and_a_heavy_entry_still_runs(self):
        weights = tsan_tests.Weights(2)
        self.assertEqual(weights.take(3), 2)
        self.assertEqual(weights.free, 0)
        weights.give(2)
        self.assertEqual(weights.take(1), 1)
        self.assertEqual(weights.free, 1)


# Output of a program's full run (--gtest_brief=0), and the skipped cases with their reasons.
SKIP_LOGS = [
    ("[ RUN      ] Suite.Passes\n[       OK ] Suite.Passes (0 ms)\n", []),
    ("[ RUN      ] Window.Closes\nRuntime/Player/WindowTests.cpp:125: Skipped\nZANTH_CLOSE_WINDOW names the close "
     "helper when CTest runs this program\n\n[  SKIPPED ] Window.Closes (1 ms)\n",
     [("Window.Closes", "ZANTH_CLOSE_WINDOW names the close helper when CTest runs this program")]),
    # A reason of two lines, the test's own output before it, and the summary's list, which names the
    # case once more and is not another skip.
    ("[ RUN      ] A.B\nsome output\nA.cpp:1: Skipped\nno display\nsecond line\n\n[  SKIPPED ] A.B (0 ms)\n"
     "[ RUN      ] A.C\n[       OK ] A.C (0 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.B\n",
     [("A.B", "no display second line")]),
    # A skip without a message (the whole suite's set-up skipped it).
    ("[ RUN      ] S.T\n[  SKIPPED ] S.T (0 ms)\n", [("S.T", "(no reason given)")]),
]


class SkipTests(unittest.TestCase):
    def test_each_skipped_case_is_found_with_its_reason(self):
        for log, expected in SKIP_LOGS:
            with self.subTest(log=log):
                self.assertEqual(tsan_tests.skipped_cases(log), expected)

    def test_a_skip_no_line_explains_fails_and_one_explained_passes_both_named(self):
        with tempfile.TemporaryDirectory() as out:
            os.makedirs(os.path.join(out, "logs"))
            with open(os.path.join(out, "logs", "Window"), "w", encoding="utf-8") as log:
                log.write(SKIP_LOGS[1][0] + SKIP_LOGS[3][0])
            with open(os.path.join(out, "logs", "Window.status"), "w", encoding="utf-8") as status:
                status.write("0\n")
            explained = os.path.join(out, "explained.txt")
            with open(explained, "w", encoding="utf-8") as listing:
                listing.write("# comment\n(no reason given) | the suite's set-up skips its cases\n")
            refused = run_script("skips", out, explained)
            self.assertEqual(refused.returncode, 1)
            self.assertIn("Window: Window.Closes: ZANTH_CLOSE_WINDOW names", refused.stdout)
            self.assertIn("NOT EXPLAINED", refused.stdout)
            self.assertIn("Window: S.T: (no reason given) (the suite's set-up skips its cases)", refused.stdout)
            with open(explained, "a", encoding="utf-8") as listing:
                listing.write("ZANTH_CLOSE_WINDOW | a probe\n")
            accepted = run_script("skips", out, explained)
            self.assertEqual(accepted.returncode, 0, accepted.stdout)
            self.assertIn("== skipped cases: 2, 0 not explained", accepted.stdout)

    def test_a_case_skipped_in_one_entry_and_passed_in_another_ran(self):
        with tempfile.TemporaryDirectory() as out:
            os.makedirs(os.path.join(out, "logs"))
            skipped = ("[ RUN      ] Archive.SampleData\nA.cpp:1: Skipped\nZANTH_ARCHIVE_SAMPLE_DATA names no sample data "
                       "folder\n\n[  SKIPPED ] Archive.SampleData (0 ms)\n")
            with open(os.path.join(out, "logs", "Archive"), "w", encoding="utf-8") as log:
                log.write(skipped)
            explained = os.path.join(out, "explained.txt")
            with open(explained, "w", encoding="utf-8") as listing:
                listing.write("the child itself | a child's case\n")
            alone = run_script("skips", out, explained)
            self.assertEqual(alone.returncode, 1, alone.stdout)
            with open(os.path.join(out, "logs", "ArchiveSampleDataRead"), "w", encoding="utf-8") as log:
                log.write("[ RUN      ] Archive.SampleData\n[       OK ] Archive.SampleData (3 ms)\n")
            beside = run_script("skips", out, explained)
            self.assertEqual(beside.returncode, 0, beside.stdout)
            self.assertIn("Archive: Archive.SampleData: ZANTH_ARCHIVE_SAMPLE_DATA names no sample data folder "
                          "(it ran in ArchiveSampleDataRead)", beside.stdout)
            # Passed in the same entry's own log does not count: that entry skipped it.
            os.remove(os.path.join(out, "logs", "ArchiveSampleDataRead"))
            with open(os.path.join(out, "logs", "Archive"), "a", encoding="utf-8") as log:
                log.write("[       OK ] Archive.SampleData (3 ms)\n")
            self.assertEqual(run_script("skips", out, explained).returncode, 1)

    def test_the_tree_s_list_names_no_environment_a_ctest_entry_sets(self):
        # A skip for want of what a CTest entry gives is the command's fault, never the flavour's.
        explained = tsan_tests.read_explained(os.path.join(HERE, "tsan-skips.txt"))
        self.assertTrue(explained)
        for start, _ in explained:
            self.assertNotIn("ZANTH_CLOSE_WINDOW", start)
            self.assertNotIn("ZANTH_ARCHIVE_SAMPLE_DATA", start)
            self.assertFalse("no display".startswith(start), start)

    def test_the_tree_s_list_accepts_no_skip_for_want_of_what_the_install_script_installs(self):
        # Tools/install-dependencies.sh installs the system's ping: a machine without it is not set
        # up for the tests, and the skip that says so fails the command rather than pass for the
        # machine's.
        with open(os.path.join(ROOT, "Tools", "install-dependencies.sh"), encoding="utf-8") as script:
            self.assertTrue("iputils-ping" in script.read(), "the install script installs no iputils-ping")
        for start, _ in tsan_tests.read_explained(os.path.join(HERE, "tsan-skips.txt")):
            self.assertFalse("/bin/ping is not installed here (the iputils-ping package)".startswith(start), start)


def build_script_word(name):
    """The value of one of build.sh's variables: an array's words or a quoted word."""
    with open(os.path.join(ROOT, "build.sh"), encoding="utf-8") as script:
        text = script.read()
    array = re.search(r"^" + name + r"=\(([^)]*)\)", text, flags=re.M)
    if array:
        return array.group(1).split()
    word = re.search(r"^" + name + r"='([^']*)'", text, flags=re.M)
    return word.group(1) if word else None


class ThisTreeTests(unittest.TestCase):
    TREE = None
    CTEST = None

    def test_build_sh_leaves_out_only_the_player_s_shards_and_plays_a_sample_of_the_games(self):
        self.assertEqual(set(build_script_word("tsan_left_out")), {"PlayerTests", "ThreadSanitizerSuppressionsTests"})
        games = build_script_word("tsan_games").split(":")
        declared = set()
        folder = os.path.join(ROOT, "Runtime", "Player", "Games")
        for name in os.listdir(folder):
            if name.endswith("Tests.cpp"):
                with open(os.path.join(folder, name), encoding="utf-8") as source:
                    # The filter names the suites of the games' tests, whatever names their setups.
                    declared.update(re.findall(r'\bTEST(?:_F|_P)?\(\s*([A-Za-z0-9]+)\s*,', source.read()))
        suites = [game[:-2] for game in games]
        self.assertTrue(all(game.endswith(".*") for game in games), games)
        self.assertEqual([suite for suite in suites if suite not in declared], [])
        for needed in ("Networking", "Physics3D", "Particles", "AssetBundleReload"):
            self.assertIn(needed, suites)

    def test_every_program_ctest_runs_is_taken_but_those_build_sh_leaves_out(self):
        if self.TREE is None or self.CTEST is None:
            self.skipTest("no configured tree given")
        left_out = build_script_word("tsan_left_out")
        listing = subprocess.run([self.CTEST, "--show-only=json-v1"], cwd=self.TREE, capture_output=True, text=True,
                                 check=True)
        tree = os.path.realpath(self.TREE)
        run_by_ctest = set()
        for test in json.loads(listing.stdout).get("tests", []):
            command = test.get("command") or []
            if command and os.path.realpath(command[0]).startswith(tree + os.sep):
                run_by_ctest.add(os.path.relpath(os.path.realpath(command[0]), tree))
        if not run_by_ctest:
            self.skipTest("the tree's programs are not built: CTest names no command")
        self.assertIn("ThreadsTests", run_by_ctest)
        taken = set(tsan_tests.taken_programs(self.TREE, left_out))
        missing = {path for path in run_by_ctest - taken if os.path.basename(path) not in left_out}
        self.assertEqual(missing, set())
        self.assertEqual({path for path in taken if os.path.basename(path) in left_out}, set())


if __name__ == "__main__":
    if len(sys.argv) > 2 and not sys.argv[1].startswith("-"):
        ThisTreeTests.TREE = sys.argv.pop(1)
        ThisTreeTests.CTEST = sys.argv.pop(1)
    unittest.main()

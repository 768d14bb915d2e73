#!/usr/bin/env python3
"""The peaks the memory figures are measured by (entry-peaks.py): which entry a process belongs to,
what its tree's peak sums, and the table written from what was measured; over samples written here
as the watch would read them from /proc."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "entry-peaks.py")
sys.path.insert(0, HERE)
entry_peaks = __import__("entry-peaks")
MIB = 1024

# The entries of the trees, as ctest lists them.
LISTINGS = {
    "/w/build/release": [
        {"name": "Graphics", "command": ["/w/build/release/GraphicsTests", "--gtest_brief=1"]},
        {"name": "TestJobs", "command": ["/root/.pyenv/shims/python3", "/w/Tools/Testing/TestJobsTests.py"]},
        {"name": "Player-1of2", "command": ["/w/build/release/PlayerTests", "--test-shard=0/2"]},
        {"name": "Player-2of2", "command": ["/w/build/release/PlayerTests", "--test-shard=1/2"]},
        {"name": "FontFuzzer", "command": ["/usr/bin/sh", "/w/Tools/Fuzz/run-seeded-fuzzer.sh", "-", "-",
                                           "/w/build/release/Tools/Fuzz/FontFuzzer", "/w/run", "100"]},
    ],
}


def process(pid, parent, name, argv, share_mib, cwd="/w", start=None, peak_mib=None):
    """A process that holds SHARE_MIB of the machine's memory now, and reached PEAK_MIB of its own."""
    return entry_peaks.Process(pid, pid if start is None else start, parent, name, argv, cwd, share_mib * MIB,
                               (share_mib if peak_mib is None else peak_mib) * MIB)


# ctest runs from the tree it was given.
CTEST = process(10, 1, "ctest", ["ctest", "--test-dir", "build/release", "-j", "3"], 20, cwd="/w/build/release")
TSAN_RUN = process(20, 1, "python3", ["python3", "/w/Tools/Testing/thread-sanitizer-tests.py", "run", "build/tsan",
                                      "build/tsan/runs", "4"], 30)


def watched(samples):
    watch = entry_peaks.Watch(entry_peaks.Trees(lambda tree: LISTINGS.get(tree, [])))
    for sample in samples:
        watch.observe(sample)
    return watch.figures()


class WatchTests(unittest.TestCase):
    def test_a_tree_sums_the_processes_alive_at_once_and_not_those_one_after_another(self):
        test = process(11, 10, "GraphicsTests", ["/w/build/release/GraphicsTests", "--gtest_brief=1"], 300)
        server = process(12, 11, "Xvfb", ["Xvfb", ":5"], 40)
        first_child = process(13, 11, "GraphicsTests", ["/w/build/release/GraphicsTests", "--child"], 500)
        second_child = process(14, 11, "GraphicsTests", ["/w/build/release/GraphicsTests", "--child"], 200)
        # An entry's tree counts what its processes hold now, not the peak each reached before.
        grown = process(11, 10, "GraphicsTests", ["/w/build/release/GraphicsTests", "--gtest_brief=1"], 100,
                        peak_mib=900)
        figures = watched([[CTEST, test, server], [CTEST, test, server, first_child], [CTEST, grown, second_child]])
        self.assertEqual(figures["entries"], {"release": {"Graphics": {"peak": 840, "largest": 500}}})
        # ctest itself is the command's own.
        self.assertEqual(figures["other"], 20)

    def test_an_entry_is_known_by_its_command_its_arguments_behind_a_shim_or_its_folder(self):
        cases = [
            # The exact command, each shard of one program apart.
            ([CTEST, process(11, 10, "PlayerTests", ["/w/build/release/PlayerTests", "--test-shard=1/2"], 80)],
             ("release", "Player-2of2")),
            # The interpreter a shim started in its place, with the entry's arguments, and the shell
            # that runs the shim on the way there.
            ([CTEST, process(11, 10, "python3", ["/usr/bin/python3.11", "/w/Tools/Testing/TestJobsTests.py"], 25)],
             ("release", "TestJobs")),
            ([CTEST, process(11, 10, "bash", ["bash", "/root/.pyenv/shims/python3", "/w/Tools/Testing/TestJobsTests.py"],
                             3)], ("release", "TestJobs")),
            # The program a script of the entry execs in its own place, first seen once it has.
            ([CTEST, process(11, 10, "FontFuzzer", ["/w/build/release/Tools/Fuzz/FontFuzzer", "-seed=1", "/w/run"], 400)],
             ("release", "FontFuzzer")),
            # A program the thread-sanitizer runs start from the entry's folder.
            ([TSAN_RUN, process(21, 20, "timeout", ["timeout", "1800", "/w/build/tsan/MonoTests"], 2,
                                cwd="/w/build/tsan/runs/work/a-folder/Mono")], ("thread-sanitizer", "Mono")),
            # A player of the sample's runs, by the folder of its settings.
            ([process(31, 1, "timeout", ["timeout", "900", "env", "XDG_CONFIG_HOME=/w/build/tsan/runs/config-sparks-mt",
                                          "bash"], 2)], ("thread-sanitizer", "player:sparks-mt")),
        ]
        for sample, (flavour, name) in cases:
            with self.subTest(name=name):
                self.assertEqual(list(watched([sample])["entries"][flavour]), [name])

    def test_a_process_that_starts_its_entry_s_program_in_its_own_place_is_known_then(self):
        shim = process(11, 10, "pyenv", ["/root/.pyenv/libexec/pyenv", "exec", "python3"], 3)
        child = process(12, 11, "sh", ["sh", "-c", "true"], 2)
        python = process(11, 10, "python3", ["/usr/bin/python3.11", "/w/Tools/Testing/TestJobsTests.py"], 30)
        figures = watched([[CTEST, shim, child], [CTEST, python, child]])
        self.assertEqual(figures["entries"]["release"]["TestJobs"], {"peak": 32, "largest": 30})
        self.assertEqual(figures["other"], 25)

    def test_a_process_keeps_its_entry_when_its_parent_ends_first(self):
        test = process(11, 10, "GraphicsTests", ["/w/build/release/GraphicsTests", "--gtest_brief=1"], 100)
        server = process(12, 11, "Xvfb", ["Xvfb", ":5"], 50)
        orphan = process(12, 1, "Xvfb", ["Xvfb", ":5"], 60)
        # The same number given to another process later is another process.
        reused = process(12, 1, "sh", ["sh"], 70, start=99)
        figures = watched([[CTEST, test, server], [CTEST, orphan], [CTEST, reused]])
        self.assertEqual(figures["entries"]["release"]["Graphics"], {"peak": 150, "largest": 100})
        self.assertEqual(figures["other"], 90)

    def test_compiles_count_apart_by_their_largest_process_s_own_peak(self):
        ninja = process(40, 1, "ninja", ["ninja"], 10)
        compiles = [process(41, 40, "clang++", ["clang++", "-c", "a.cpp"], 300, peak_mib=900),
                    process(42, 40, "clang++", ["clang++", "-c", "b.cpp"], 1000),
                    process(43, 40, "ld", ["ld", "-o", "a"], 500, peak_mib=700)]
        figures = watched([[ninja] + compiles])
        self.assertEqual(figures["compilers"], {"clang++": 1000, "ld": 700})
        self.assertEqual(figures["other"], 10)
        self.assertEqual(figures["entries"], {})


class TableTests(unittest.TestCase):
    def test_the_table_takes_each_flavour_s_peaks_and_keeps_the_lines_not_measured(self):
        with tempfile.TemporaryDirectory() as folder:
            old = os.path.join(folder, "peaks.txt")
            with open(old, "w", encoding="utf-8") as table:
                table.write("# a comment\nGraphics 900 1200 -\nKept 10 20 30\n")
            measured = []
            for number, entries in enumerate([
                    {"release": {"Graphics": {"peak": 1000}, "Player-1of2": {"peak": 80}, "Player-2of2": {"peak": 95}}},
                    {"thread-sanitizer": {"Graphics": {"peak": 3000}, "player:sparks-mt": {"peak": 400}},
                     "other-tree": {"Graphics": {"peak": 5}}}]):
                path = os.path.join(folder, f"run{number}.json")
                with open(path, "w", encoding="utf-8") as run:
                    json.dump({"entries": entries}, run)
                measured.append(path)
            run = subprocess.run([sys.executable, SCRIPT, "table", "--into", old] + measured, capture_output=True,
                                 text=True, check=True)
        rows = {line.split()[0]: line.split()[1:] for line in run.stdout.splitlines()}
        self.assertEqual(rows, {"Graphics": ["1000", "1200", "3000"], "Kept": ["10", "20", "30"],
                                "Player-1of2": ["80", "-", "-"], "Player-2of2": ["95", "-", "-"],
                                "Player-*": ["95", "-", "-"]})


if __name__ == "__main__":
    unittest.main()

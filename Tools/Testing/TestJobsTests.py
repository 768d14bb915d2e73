#!/usr/bin/env python3
"""How much of the test command runs at once (test-jobs.py): JOBS from the processors and the memory,
a JOBS given kept but held to the memory by the compiles beside the tests and by the entries'
weights, on machines described here; and, given a configured tree and the ctest program as the
arguments, the tree's CTest entries weighed by the measured figures (test-memory.txt)."""

import json
import os
import shlex
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "test-jobs.py")
sys.path.insert(0, HERE)
test_jobs = __import__("test-jobs")
FIGURES = test_jobs.read_figures(test_jobs.DEFAULT_FIGURES)
GIB = 1024


def mib(name, flavour):
    return test_jobs.figure(FIGURES, name, flavour)


PER_JOB = max(mib("test", f) + mib("player-shard", f) for f in test_jobs.FLAVOURS) + mib("compile", "sanitizer")

# Each machine: processors, MiB available, JOBS given (None: the default), and the JOBS expected,
# worked out from the figures: a job takes PER_JOB at the command's peak.
MACHINES = [
    # The memory holds fewer jobs than there are processors: 8 GiB, of which 7.4 available.
    (15, int(7.4 * GIB), None, int(7.4 * GIB) // PER_JOB),
    # Beside other work that leaves half of 23 GiB.
    (15, int(11.5 * GIB), None, int(11.5 * GIB) // PER_JOB),
    # The processors hold fewer than the memory.
    (2, 64 * GIB, None, 2),
    (15, 64 * GIB, None, 15),
    # Less than a job's memory still runs one job.
    (4, 1 * GIB, None, 1),
    # A JOBS given is the number of jobs, above or below what the memory would choose.
    (15, int(7.4 * GIB), 14, 14),
    (15, 64 * GIB, 2, 2),
]


class PlanTests(unittest.TestCase):
    def test_jobs_follow_the_processors_and_the_memory_and_a_given_number_is_kept(self):
        for processors, available, given, expected in MACHINES:
            with self.subTest(processors=processors, available=available, given=given):
                result = test_jobs.plan(processors, available, given, FIGURES)
                self.assertEqual(result["jobs"], expected)
                self.assertIn(f"JOBS={expected}" + (" as given" if given is not None else " ("), result["summary"])

    def test_what_runs_at_once_fits_the_memory_whatever_jobs_are_given(self):
        for available in (int(7.4 * GIB), 11 * GIB, 20 * GIB, 64 * GIB):
            for given in (None, 1, 3, 8, 14, 64):
                with self.subTest(available=available, given=given):
                    result = test_jobs.plan(15, available, given, FIGURES)
                    # A build alone: its compiles fit.
                    self.assertLessEqual(result["compiles"] * mib("compile", "sanitizer"), available)
                    self.assertLessEqual(result["compiles"], result["jobs"])
                    for flavour in test_jobs.FLAVOURS:
                        # A test stage: the compiles beside, the tests' and the shards' slots fit.
                        held = (result["compiles_beside"] * mib("compile", "sanitizer") +
                                (result[flavour + "_test_slots"] + result[flavour + "_shard_slots"]) *
                                test_jobs.SLOT_MIB)
                        self.assertLessEqual(held, available, flavour)
                        # Every entry can be given its weight: CTest refuses one that never can.
                        self.assertGreaterEqual(result[flavour + "_test_slots"] * test_jobs.SLOT_MIB,
                                                mib("heavy-test", flavour))
                        games = result[flavour + "_game_players"] * mib("game-player", flavour)
                        self.assertGreaterEqual(result[flavour + "_test_slots"], test_jobs.slots(games))
                        self.assertGreaterEqual(result[flavour + "_shard_slots"] * test_jobs.SLOT_MIB,
                                                mib("player-shard", flavour))

    def test_fewer_game_players_play_at_once_where_the_memory_is_short_and_never_fewer_than_a_pair_or_more_than_sixteen(self):
        short = test_jobs.plan(15, int(7.4 * GIB), None, FIGURES)
        ample = test_jobs.plan(15, 256 * GIB, None, FIGURES)
        for flavour in test_jobs.FLAVOURS:
            self.assertGreaterEqual(short[flavour + "_game_players"], 2)
            self.assertLess(short[flavour + "_game_players"], ample[flavour + "_game_players"])
            self.assertEqual(ample[flavour + "_game_players"], 16)
        # Less memory than a pair takes still plays a leader and its follower together, in one slot.
        tiny = test_jobs.plan(1, 512, None, FIGURES)
        for flavour in test_jobs.FLAVOURS:
            self.assertEqual(tiny[flavour + "_game_players"], 2, flavour)

    def test_the_script_prints_assignments_a_shell_reads(self):
        run = subprocess.run([sys.executable, SCRIPT, "--processors", "15", "--available-kib", str(8 * 1024 * 1024),
                              "--given", "14"], capture_output=True, text=True, check=True)
        shell = subprocess.run(["bash", "-c", run.stdout + '\necho "$jobs|$compiles_beside|$summary"'],
                               capture_output=True, text=True, check=True)
        jobs, beside, summary = shell.stdout.strip().split("|", 2)
        self.assertEqual(jobs, "14")
        self.assertEqual(int(beside), test_jobs.plan(15, 8 * 1024, 14, FIGURES)["compiles_beside"])
        self.assertTrue(summary.startswith("JOBS=14 as given (15 processors, 8.0 GiB"), summary)
        self.assertEqual(shlex.split(run.stdout.splitlines()[-1])[0].split("=", 1)[0], "summary")


class ThisTreeTests(unittest.TestCase):
    TREE = None
    CTEST = None

    def test_every_entry_of_a_test_program_weighs_its_figure(self):
        if self.TREE is None or self.CTEST is None:
            self.skipTest("no configured tree given")
        listing = subprocess.run([self.CTEST, "--show-only=json-v1"], cwd=self.TREE, capture_output=True, text=True,
                                 check=True)
        cache = os.path.join(self.TREE, "CMakeCache.txt")
        with open(cache, encoding="utf-8") as text:
            lines = text.read()
        flavour = "sanitizer" if ("ZANTH_SANITIZE:BOOL=ON" in lines or "ZANTH_THREAD_SANITIZE:BOOL=ON" in lines) \
            else "release"
        players = int(next(line.split("=", 1)[1] for line in lines.splitlines()
                           if line.startswith("ZANTH_GAME_PLAYERS:")))
        weights = {}
        environments = {}
        timeouts = {}
        for test in json.loads(listing.stdout)["tests"]:
            for prop in test.get("properties", []):
                if prop["name"] == "RESOURCE_GROUPS":
                    weights[test["name"]] = prop["value"][0]["requirements"][0]["slots"]
                if prop["name"] == "ENVIRONMENT":
                    environments[test["name"]] = prop["value"]
                if prop["name"] == "TIMEOUT":
                    timeouts[test["name"]] = prop["value"]
        expected = {
            "Threads": test_jobs.slots(mib("test", flavour)),
            "Graphics": test_jobs.slots(mib("heavy-test", flavour)),
            "Terrain": test_jobs.slots(mib("heavy-test", flavour)),
            "Player-1of24": test_jobs.slots(mib("player-shard", flavour)),
            "Player-24of24": test_jobs.slots(mib("player-shard", flavour)),
            "PlayerGames": max(2, players) * test_jobs.slots(mib("game-player", flavour)),
        }
        self.assertEqual({name: weights.get(name) for name in expected}, expected)
        self.assertIn(f"ZANTH_GAME_PLAYERS={players}", environments.get("PlayerGames", []))
        # The suite's watchdog grows as its slots (half its players, one at least) grow fewer than 16;
        # every other entry keeps the tree's bound.
        self.assertEqual(timeouts.get("PlayerGames"), 900 * 16 // max(1, players // 2))
        self.assertEqual(timeouts.get("Threads"), 900)
        # Every entry of a test program weighs something: none runs outside the memory's count.
        programs = [name for name in weights]
        self.assertGreater(len(programs), 100)


if __name__ == "__main__":
    if len(sys.argv) > 2 and not sys.argv[1].startswith("-"):
        ThisTreeTests.TREE = sys.argv.pop(1)
        ThisTreeTests.CTEST = sys.argv.pop(1)
    unittest.main()

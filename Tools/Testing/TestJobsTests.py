#!/usr/bin/env python3
"""How much of the test and thread-sanitizer commands runs at once (test-jobs.py): JOBS from the
processors and the memory, a JOBS given kept but held to the memory by the compiles beside the tests
and by the entries' weights, and bounding the players, on machines described here (among them the
fixture machines of 4.5, 6, 8 and 23 GiB, where what the plan hands out at once never passes the
memory, a flavour's entries go in one CTest run where its two runs cannot hold their heaviest
entries side by side or a JOBS is given, and a machine too small is named with what the command
needs and what takes it); build.sh honouring
that in a tree of its own; the memory read from the cgroup the command runs in, over cgroup trees
written here; and, given a configured tree and the ctest program as the arguments, the tree's CTest
entries weighed by their measured peaks (test-peaks.txt) and the figures (test-memory.txt)."""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(HERE, "test-jobs.py")
sys.path.insert(0, HERE)
test_jobs = __import__("test-jobs")
FIGURES = test_jobs.read_figures(test_jobs.DEFAULT_FIGURES)
PEAKS = test_jobs.read_figures(test_jobs.DEFAULT_PEAKS)
GIB = 1024


def mib(name, flavour):
    return test_jobs.figure(FIGURES, name, flavour)


def kept_back(flavours):
    return max(mib("command", f) for f in flavours)


PER_JOB = max(mib("test", f) + mib("player-shard", f) for f in test_jobs.TEST_FLAVOURS) + mib("compile", "sanitizer")


def stage_mib(result, flavour, compile_mib=None):
    """What a flavour's test stage holds at once by the plan: the compiles beside its tests and the
    slots of its two runs side by side, or of its one run."""
    test, shard = result[flavour + "_test_slots"], result[flavour + "_shard_slots"]
    runs = test if result[flavour + "_one_run"] else test + shard
    compile_mib = mib("compile", "sanitizer") if compile_mib is None else compile_mib
    return result[flavour + "_compiles_beside"] * compile_mib + runs * test_jobs.SLOT_MIB
TSAN = "thread-sanitizer"


def heaviest_mib(flavour, shards):
    """The most an entry of the table weighs in a run, worked out here from the peaks."""
    weights = [-(-peaks[test_jobs.FLAVOURS.index(flavour)] * 5 // 256) * 64 for name, peaks in PEAKS.items()
               if peaks[test_jobs.FLAVOURS.index(flavour)] is not None and name.startswith("Player-") == shards
               and not name.startswith("PlayerGames")]
    return max(weights + [0])


# Each machine: processors, MiB available, JOBS given (None: the default), and the JOBS expected,
# worked out from the figures: a job takes PER_JOB at the command's peak, beside what the command
# keeps back.
MACHINES = [
    # The memory holds fewer jobs than there are processors: 8 GiB, of which 7.4 available.
    (15, int(7.4 * GIB), None, (int(7.4 * GIB) - kept_back(test_jobs.TEST_FLAVOURS)) // PER_JOB),
    # Beside other work that leaves half of 23 GiB.
    (15, int(11.5 * GIB), None, (int(11.5 * GIB) - kept_back(test_jobs.TEST_FLAVOURS)) // PER_JOB),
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
                result = test_jobs.plan(processors, available, given, FIGURES, PEAKS)
                self.assertEqual(result["jobs"], expected)
                self.assertIn(f"JOBS={expected}" + (" as given" if given is not None else " ("), result["summary"])

    def test_what_runs_at_once_fits_the_memory_whatever_jobs_are_given(self):
        for available in (int(7.4 * GIB), 11 * GIB, 20 * GIB, 64 * GIB):
            for given in (None, 1, 3, 8, 14, 64):
                with self.subTest(available=available, given=given):
                    result = test_jobs.plan(15, available, given, FIGURES, PEAKS)
                    budget = available - kept_back(test_jobs.TEST_FLAVOURS)
                    self.assertEqual(result["needs_mib"], 0)
                    # A build alone: its compiles fit.
                    self.assertLessEqual(result["compiles"] * mib("compile", "sanitizer"), budget)
                    self.assertLessEqual(result["compiles"], result["jobs"])
                    for flavour in test_jobs.TEST_FLAVOURS:
                        # A test stage: the compiles beside and the slots of the runs at once fit.
                        beside = result[flavour + "_compiles_beside"]
                        self.assertLessEqual(beside, result["jobs"])
                        self.assertLessEqual(stage_mib(result, flavour), budget, flavour)
                        # Every entry can be given its weight: CTest refuses one that never can.
                        self.assertGreaterEqual(result[flavour + "_test_slots"] * test_jobs.SLOT_MIB,
                                                heaviest_mib(flavour, False))
                        games = mib("game-suite", flavour) + result[flavour + "_game_players"] * mib("game-player", flavour)
                        self.assertGreaterEqual(result[flavour + "_test_slots"], test_jobs.slots(games))
                        self.assertGreaterEqual(result[flavour + "_shard_slots"] * test_jobs.SLOT_MIB,
                                                max(mib("player-shard", flavour), heaviest_mib(flavour, True)))

    def test_the_compiles_beside_the_tests_are_cut_until_the_heaviest_entries_fit_beside_them(self):
        # Figures of its own, so that a job is 2,400 MiB and nothing is kept back.
        figures = {"test": [250, 550, 700], "player-shard": [300, 850, None], "game-suite": [100, 100, 100],
                   "game-player": [200, 400, 500], "compile": [1000, 1000, 1000], "command": [0, 0, 0]}
        light = {"Light": [10, 10, 10]}
        heavy = {"Light": [10, 10, 10], "Heavy": [100, 6000, 100], "Player-3of9": [10, 2400, None]}
        at = 16 * GIB
        roomy = test_jobs.plan(15, at, None, figures, light)
        cut = test_jobs.plan(15, at, None, figures, heavy)
        fit = at // 2400
        self.assertEqual((roomy["release_compiles_beside"], roomy["sanitizer_compiles_beside"]), (fit, fit))
        # Only the sanitizer's entries are heavy: the compiles beside the release tests stay.
        self.assertEqual(cut["release_compiles_beside"], fit)
        self.assertLess(cut["sanitizer_compiles_beside"], fit)
        self.assertEqual(cut["jobs"], roomy["jobs"])
        # As many as still fit beside both runs' heaviest entries, 6,000 and 2,400 MiB and a quarter
        # more; the shards' run takes what the other tests leave of the rest.
        held = 118 * 64 + 47 * 64
        beside = cut["sanitizer_compiles_beside"]
        self.assertEqual(beside, (at - held) // 1000)
        self.assertEqual(cut["sanitizer_test_slots"], 118)
        self.assertEqual(cut["sanitizer_shard_slots"], (at - beside * 1000) // 64 - 118)

    def test_each_run_is_given_its_heaviest_entry_and_a_machine_that_holds_none_beside_a_compile_is_named_short(self):
        peaks = {"Light": [10, 10, 10], "Heavy": [3000, 6000, 9000], "Player-*": [100, 4000, None]}
        # A quarter more than each peak, in slots of 64 MiB: the sanitizer's heaviest run needs 118
        # slots beside a compile and the command's own processes.
        needs = kept_back(test_jobs.TEST_FLAVOURS) + mib("compile", "sanitizer") + 118 * 64
        tsan_needs = mib("command", TSAN) + 176 * 64
        for available, short in ((needs - 1, True), (needs, False)):
            with self.subTest(available=available):
                result = test_jobs.plan(2, available, None, FIGURES, peaks)
                self.assertEqual(result["needs_mib"], needs if short else 0)
                self.assertEqual(result["shortage"].startswith(f"the test command needs {needs / 1024:.1f} GiB of memory, "
                                                               f"and there is {available / 1024:.1f} GiB"), short,
                                 result["shortage"])
                self.assertEqual(result["shortage"] == "", not short)
                # It names the entry that takes the memory, and what still runs there.
                if short:
                    self.assertTrue(result["shortage"].endswith(
                        ": the sanitizer flavour's Heavy (7,552 MiB), a compile beside it (1,050 MiB) and the command's "
                        "own processes (512 MiB) take that much at once; ./build.sh run, which builds the release "
                        "flavour's player and plays the sample, still runs here"), result["shortage"])
                self.assertEqual(result["release_test_slots"], 59 if short else result["release_test_slots"])
                self.assertGreaterEqual(result["release_test_slots"], 59)
                self.assertGreaterEqual(result["sanitizer_test_slots"], 118)
                self.assertGreaterEqual(result["sanitizer_shard_slots"], 79)
                if not short:
                    self.assertEqual(result["sanitizer_one_run"], 1)
                    self.assertLessEqual(stage_mib(result, "sanitizer"), available - kept_back(test_jobs.TEST_FLAVOURS))
        for available, short in ((tsan_needs - 1, True), (tsan_needs, False)):
            with self.subTest(available=available, command="tsan"):
                result = test_jobs.plan(2, available, None, FIGURES, peaks, command="tsan")
                self.assertEqual(result["needs_mib"], tsan_needs if short else 0)
                self.assertEqual(result["tsan_test_slots"], 176)
                self.assertEqual(result["shortage"].startswith("the thread-sanitizer command needs"), short)
                self.assertEqual(": its heaviest program, Heavy (11,264 MiB) and the command's own processes (256 MiB) take "
                                 "that much at once" in result["shortage"], short, result["shortage"])
        # Where the memory holds more, the run's share is what it is given.
        ample = test_jobs.plan(2, 64 * GIB, None, FIGURES, peaks)
        self.assertGreater(ample["release_test_slots"], 59)
        self.assertEqual((ample["release_one_run"], ample["sanitizer_one_run"], ample["needs_mib"]), (0, 0, 0))

    def test_the_two_runs_go_as_one_exactly_where_they_cannot_hold_their_heaviest_entries_together(self):
        figures = {"test": [250, 550, 700], "player-shard": [300, 850, None], "game-suite": [100, 100, 100],
                   "game-player": [200, 400, 500], "compile": [1000, 1000, 1000], "command": [100, 100, 100]}
        # The sanitizer's heaviest entries weigh 40 and 30 slots; the release flavour's are light.
        peaks = {"Light": [10, 10, 10], "Heavy": [100, 2048, 100], "Player-3of9": [10, 1536, None]}
        together = 100 + 1000 + (40 + 30) * 64
        for available, one_run in ((together, 0), (together - 1, 1)):
            with self.subTest(available=available):
                result = test_jobs.plan(15, available, None, figures, peaks)
                self.assertEqual(result["needs_mib"], 0)
                self.assertEqual((result["release_one_run"], result["sanitizer_one_run"]), (0, one_run))
                # Side by side a compile is all that fits beside the runs; as one, as many as leave
                # room for the heavier's 40 slots, the run given all that is left.
                beside = 1 if not one_run else (available - 100 - 40 * 64) // 1000
                self.assertEqual(result["sanitizer_compiles_beside"], beside)
                pool = (available - 100 - beside * 1000) // 64
                self.assertEqual((result["sanitizer_test_slots"], result["sanitizer_shard_slots"]),
                                 (40, 30) if not one_run else (pool, pool))
                self.assertLessEqual(stage_mib(result, "sanitizer", 1000), available - 100)
                self.assertEqual("the sanitizer flavour's tests in one CTest run" in result["summary"], bool(one_run),
                                 result["summary"])
                self.assertEqual("the release flavour's tests in two CTest runs side by side" in result["summary"],
                                 bool(one_run), result["summary"])

    def test_a_jobs_given_runs_each_flavour_s_entries_in_one_run_of_that_many_programs(self):
        # Where the default runs the two runs side by side, each as many at once, a JOBS given, the
        # same number or another, is the bound of them all: one run of each flavour.
        for given in (None, 1, 3, 7):
            with self.subTest(given=given):
                result = test_jobs.plan(15, 23 * GIB, given, FIGURES, PEAKS)
                expected = 1 if given is not None else 0
                self.assertEqual((result["release_one_run"], result["sanitizer_one_run"]), (expected, expected))
                self.assertEqual(result["jobs"], given or 7)
                programs = f"{result['jobs']} program" + ("" if result["jobs"] == 1 else "s")
                ways = ("in one CTest run, {} at once" if given else
                        "in two CTest runs side by side (the player's shards and the others), {} at once in each")
                self.assertIn("; each flavour's tests " + ways.format(programs) + ", each playing one game at a time, "
                              "a server and its client as one;", result["summary"])
                # The one run has the whole share the two would have had, whatever it holds at once.
                if given is not None:
                    for flavour in test_jobs.TEST_FLAVOURS:
                        self.assertEqual(result[flavour + "_test_slots"], result[flavour + "_shard_slots"])
                        self.assertLessEqual(stage_mib(result, flavour), 23 * GIB - kept_back(test_jobs.TEST_FLAVOURS))

    def test_each_entry_of_the_suite_plays_a_pair_and_the_thread_sanitizer_s_one_entry_fewer_where_memory_is_short(self):
        short = test_jobs.plan(15, int(7.4 * GIB), None, FIGURES, PEAKS)
        ample = test_jobs.plan(15, 256 * GIB, None, FIGURES, PEAKS)
        # The test flavours' entries of the suite are its shards, which CTest runs side by side
        # within the memory: each plays a leader and its follower, one slot, whatever the memory.
        for flavour in test_jobs.TEST_FLAVOURS:
            self.assertEqual((short[flavour + "_game_players"], ample[flavour + "_game_players"]), (2, 2))
        # The thread-sanitizer command's one entry plays as many as half its memory holds, two at
        # least and sixteen at most.
        self.assertGreaterEqual(short["tsan_game_players"], 2)
        self.assertLess(short["tsan_game_players"], ample["tsan_game_players"])
        self.assertEqual(ample["tsan_game_players"], 16)
        # Less memory than a pair takes still plays a leader and its follower together, in one slot.
        tiny = test_jobs.plan(1, 512, None, FIGURES, PEAKS)
        for prefix in ("release", "sanitizer", "tsan"):
            self.assertEqual(tiny[prefix + "_game_players"], 2, prefix)

    def test_the_thread_sanitizer_command_plans_its_programs_and_players_by_its_own_figures(self):
        player = mib("game-player", TSAN)
        for available in (int(1.5 * GIB), int(7.4 * GIB), 20 * GIB, 64 * GIB):
            for given in (None, 1, 3, 14):
                with self.subTest(available=available, given=given):
                    result = test_jobs.plan(15, available, given, FIGURES, PEAKS, command="tsan")
                    budget = available - mib("command", TSAN)
                    expected = given if given is not None else max(1, min(15, budget // mib("test", TSAN)))
                    self.assertEqual(result["jobs"], expected)
                    self.assertTrue(result["summary"].startswith(f"JOBS={expected}"), result["summary"])
                    self.assertLessEqual(result["compiles"] * mib("compile", TSAN), max(budget, mib("compile", TSAN)))
                    self.assertLessEqual(result["compiles"], result["jobs"])
                    # The programs' run is given the memory, or its heaviest entry where that is more.
                    self.assertEqual(result["tsan_test_slots"],
                                     max(budget // 64, heaviest_mib(TSAN, False) // 64,
                                         test_jobs.slots(mib("game-suite", TSAN) + result["tsan_game_players"] * player)))
                    # The suite's program with its players takes at most half the memory, with as
                    # many players as that holds, two at least and sixteen and a JOBS given at most.
                    suite = mib("game-suite", TSAN)
                    self.assertEqual(result["tsan_game_players"],
                                     max(2, min(16, given or 16, (budget // 2 - suite) // player)))
                    # The sample's players: as many as the memory holds, at most four and JOBS, at
                    # least a server and its client.
                    self.assertEqual(result["tsan_players"], max(2, min(4, result["jobs"], budget // player)))
        short = test_jobs.plan(15, int(1.5 * GIB), None, FIGURES, PEAKS, command="tsan")
        self.assertEqual(short["tsan_players"], 2)
        self.assertEqual(test_jobs.plan(15, 64 * GIB, None, FIGURES, PEAKS, command="tsan")["tsan_players"], 4)
        # The test command's own figures are not the thread sanitizer's.
        self.assertNotEqual(test_jobs.plan(15, int(7.4 * GIB), None, FIGURES, PEAKS)["jobs"],
                            test_jobs.plan(15, int(7.4 * GIB), None, FIGURES, PEAKS, command="tsan")["jobs"])

    def test_the_script_prints_assignments_a_shell_reads(self):
        for command, beside, gib in (("test", "release_compiles_beside", 8), ("tsan", "tsan_players", 8),
                                     ("test", "sanitizer_one_run", 8), ("test", "needs_mib", 4.5)):
            with self.subTest(command=command, beside=beside):
                kib = int(gib * 1024 * 1024)
                run = subprocess.run([sys.executable, SCRIPT, "--processors", "15", "--available-kib",
                                      str(kib), "--given", "14", "--command", command,
                                      "--system-root", tempfile.gettempdir()],
                                     capture_output=True, text=True, check=True)
                shell = subprocess.run(["bash", "-c", run.stdout + f'\necho "$jobs|${beside}|$shortage|$summary"'],
                                       capture_output=True, text=True, check=True)
                jobs, value, shortage, summary = shell.stdout.strip().split("|", 3)
                expected = test_jobs.plan(15, kib // 1024, 14, FIGURES, PEAKS, command=command)
                self.assertEqual(jobs, "14")
                self.assertEqual(int(value), expected[beside])
                self.assertEqual(shortage, expected["shortage"])
                self.assertEqual(bool(shortage), gib < 5)
                self.assertTrue(summary.startswith(f"JOBS=14 as given (15 processors, {gib:.1f} GiB of memory available"),
                                summary)
                self.assertEqual([shlex.split(line)[0].split("=", 1)[0] for line in run.stdout.splitlines()[-2:]],
                                 ["summary", "shortage"])


# The fixture machines of the test command, with the tree's figures and peaks: the memory available,
# and what the plan must do there with the default JOBS and with JOBS=3 given.
FIXTURE_MACHINES = [(4.5, "short"), (6, "the sanitizer's runs as one"), (8, "every run side by side"),
                    (23, "every run side by side")]


class FixtureMachineTests(unittest.TestCase):
    def plans(self):
        for gib, what in FIXTURE_MACHINES:
            for given in (None, 3):
                for command in ("test", "tsan"):
                    yield gib, what, given, command, test_jobs.plan(10, int(gib * 1024), given, FIGURES, PEAKS,
                                                                    command=command)

    def test_what_the_plan_hands_out_at_once_never_passes_the_memory_and_a_machine_too_small_is_named(self):
        reserve = kept_back(test_jobs.TEST_FLAVOURS)
        compile_mib = mib("compile", "sanitizer")
        for gib, what, given, command, result in self.plans():
            if command != "test":
                continue
            with self.subTest(gib=gib, given=given):
                available = int(gib * 1024)
                least = {f: (max(heaviest_mib(f, False), test_jobs.suite_slots(FIGURES, f, 2) * 64), heaviest_mib(f, True))
                         for f in test_jobs.TEST_FLAVOURS}
                needs = reserve + compile_mib + max(max(pair) for pair in least.values())
                if what == "short":
                    # The sanitizer's suite with its two players, a compile and the command's own
                    # processes do not fit: the command stops, saying what it needs.
                    self.assertGreater(needs, available)
                    self.assertEqual(result["needs_mib"], needs)
                    self.assertIn(f"needs {needs / 1024:.1f} GiB of memory, and there is {gib:.1f} GiB", result["shortage"])
                    self.assertIn(": the sanitizer flavour's ", result["shortage"])
                    self.assertIn("; ./build.sh run, which builds the release flavour's player and plays the sample, still "
                                  "runs here", result["shortage"])
                    continue
                self.assertEqual((result["needs_mib"], result["shortage"]), (0, ""))
                # A build alone, then each flavour's stage: its compiles, its runs' slots and the
                # command's reserve within the memory.
                self.assertLessEqual(result["compiles"] * compile_mib + reserve, available)
                held = result["compiles"] * compile_mib
                for flavour in test_jobs.TEST_FLAVOURS:
                    self.assertLessEqual(stage_mib(result, flavour) + reserve, available, flavour)
                    held = max(held, stage_mib(result, flavour))
                    # Side by side only where both heaviest entries fit beside one compile and no
                    # JOBS is given.
                    together = reserve + compile_mib + sum(least[flavour]) <= available
                    self.assertEqual(result[flavour + "_one_run"], int(given is not None or not together), flavour)
                    self.assertGreaterEqual(result[flavour + "_test_slots"] * 64, least[flavour][0])
                    self.assertGreaterEqual(result[flavour + "_shard_slots"] * 64, least[flavour][1])
                if given is None:
                    self.assertEqual((result["release_one_run"], result["sanitizer_one_run"]),
                                     (0, 1) if what == "the sanitizer's runs as one" else (0, 0))
                # The summary's figure is what the plan hands out at once.
                self.assertIn(f"the tests within {held / 1024:.1f} GiB", result["summary"])

    def test_a_jobs_given_bounds_every_count_of_the_plan(self):
        counts = ["jobs", "compiles", "release_compiles_beside", "sanitizer_compiles_beside", "release_game_players",
                  "sanitizer_game_players", "tsan_game_players", "tsan_players"]
        for gib, what, given, command, result in self.plans():
            with self.subTest(gib=gib, given=given, command=command):
                if given is not None:
                    self.assertEqual(result["jobs"], 3)
                    self.assertEqual({name: result[name] for name in counts if result[name] > 3}, {})
                    # The programs at once: each flavour's in one run of 3.
                    if command == "test" and what != "short":
                        self.assertEqual((result["release_one_run"], result["sanitizer_one_run"]), (1, 1))
        # Where the memory would hold more, it is JOBS that holds them back: the default runs each
        # flavour's two runs side by side, more than 3 programs at once in each.
        ample = test_jobs.plan(10, 23 * 1024, None, FIGURES, PEAKS)
        self.assertGreater(ample["jobs"], 3)
        self.assertEqual((ample["release_one_run"], ample["sanitizer_one_run"]), (0, 0))
        self.assertGreater(test_jobs.plan(10, 23 * 1024, None, FIGURES, PEAKS, command="tsan")["tsan_game_players"], 3)


# A machine's view of its memory cgroups, below a root folder: /proc/self/cgroup, /proc/self/mountinfo
# and the cgroup folders with their files.
# A hybrid machine's: the memory controller is v1's, whatever its v2 hierarchy lists first.
V1_MOUNTS = """27 30 0:24 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw
25 30 0:22 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu
26 30 0:23 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory
"""
V2_MOUNTS = "27 30 0:24 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"
GIB_BYTES = 2**30


def write_machine(root, version, files, membership="/ci/job", mounts=None):
    """files: {folder below the hierarchy: {file: text}}."""
    os.makedirs(os.path.join(root, "proc/self"))
    with open(os.path.join(root, "proc/self/cgroup"), "w", encoding="utf-8") as cgroup:
        if version == 1:
            cgroup.write(f"5:cpu:/\n4:memory:{membership}\n0::/\n")
        else:
            cgroup.write(f"0::{membership}\n")
    with open(os.path.join(root, "proc/self/mountinfo"), "w", encoding="utf-8") as mountinfo:
        mountinfo.write(mounts or (V1_MOUNTS if version == 1 else V2_MOUNTS))
    hierarchy = os.path.join(root, "sys/fs/cgroup/memory" if version == 1 else "sys/fs/cgroup")
    for folder, texts in files.items():
        path = os.path.join(hierarchy, folder.lstrip("/"))
        os.makedirs(path, exist_ok=True)
        for name, text in texts.items():
            if text is None:
                os.makedirs(os.path.join(path, name))
            else:
                with open(os.path.join(path, name), "w", encoding="utf-8") as written:
                    written.write(text)


# A cgroup's memory.stat: the file pages given back are the two lines summed (v1's hierarchical
# totals, v2's active and inactive file pages); every other line holds another figure, so that a
# sum of other lines, or of one of the two, reads another headroom.
def v1(limit, used, cache=0):
    return {"memory.limit_in_bytes": f"{limit}\n", "memory.usage_in_bytes": f"{used}\n",
            "memory.stat": f"cache {cache + 3 * 2**20}\nrss 7340032\nactive_file {cache // 3}\n"
                           f"inactive_file {cache // 5}\ntotal_cache {cache + 2**20}\ntotal_rss 5242880\n"
                           f"total_active_file {cache // 2}\ntotal_inactive_file {cache - cache // 2}\n"
                           f"total_mapped_file {cache // 7}\n"}


def v2(limit, used, cache=0):
    return {"memory.max": f"{limit}\n", "memory.current": f"{used}\n",
            "memory.stat": f"anon 3145728\nfile {cache + 2**20}\nfile_mapped {cache // 3}\nactive_anon 1048576\n"
                           f"inactive_anon 2097152\nactive_file {cache // 4}\ninactive_file {cache - cache // 4}\n"
                           f"total_active_file {cache // 5}\ntotal_inactive_file {cache // 6}\n"}


NO_V1_LIMIT = 9223372036854771712
# Each case: what it shows, the hierarchy's version, its folders, and the MiB the plan may take from
# the cgroup (None: no limit read, the machine's memory holds).
CGROUPS = [
    ("a v1 limit less its use", 1, {"/": v1(NO_V1_LIMIT, 20 * GIB_BYTES), "/ci": v1(NO_V1_LIMIT, 0),
                                     "/ci/job": v1(8 * GIB_BYTES, GIB_BYTES // 2)}, 8 * 1024 - 512),
    # File pages the kernel drops before it fails a charge are not use.
    ("v1 file pages given back", 1, {"/ci/job": v1(8 * GIB_BYTES, 3 * GIB_BYTES, 2 * GIB_BYTES)}, 7 * 1024),
    ("a v1 ancestor's smaller limit", 1, {"/ci": v1(6 * GIB_BYTES, GIB_BYTES),
                                          "/ci/job": v1(8 * GIB_BYTES, GIB_BYTES)}, 5 * 1024),
    # A v1 hierarchy without a limit shows the largest its counter holds, more than any machine has.
    ("no v1 limit", 1, {"/": v1(NO_V1_LIMIT, 20 * GIB_BYTES), "/ci/job": v1(NO_V1_LIMIT, GIB_BYTES)},
     (NO_V1_LIMIT - 20 * GIB_BYTES) // 2**20),
    ("a v2 limit less its use", 2, {"/ci/job": v2(8 * GIB_BYTES, GIB_BYTES, GIB_BYTES // 2)}, 8 * 1024 - 512),
    ("no v2 limit", 2, {"/ci/job": v2("max", GIB_BYTES)}, None),
    ("a v2 hierarchy without the memory controller", 2, {"/ci/job": {"cgroup.procs": "1\n"}}, None),
    # What cannot be read is no limit: a folder in place of the limit's file, words that are no number.
    ("an unreadable v1 limit", 1, {"/ci/job": dict(v1(0, 0), **{"memory.limit_in_bytes": None})}, None),
    ("a v2 limit that is no number", 2, {"/ci/job": dict(v2(0, 0), **{"memory.max": "lots\n"})}, None),
    # A use above the limit leaves nothing, not less than nothing.
    ("a v2 use past its limit", 2, {"/ci/job": v2(GIB_BYTES, 2 * GIB_BYTES)}, 0),
]


class CgroupTests(unittest.TestCase):
    def test_the_memory_the_cgroup_still_holds_is_read_from_its_limit_and_its_ancestors(self):
        for what, version, files, expected in CGROUPS:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                write_machine(root, version, files)
                self.assertEqual(test_jobs.cgroup_headroom_mib(root), expected)

    def test_a_container_s_own_cgroup_at_the_mount_is_read_when_its_path_leads_to_nothing_below_it(self):
        with tempfile.TemporaryDirectory() as root:
            write_machine(root, 1, {"/": v1(4 * GIB_BYTES, 0)}, membership="/docker/0123abcd",
                          mounts="26 30 0:23 /docker/0123abcd /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n")
            self.assertEqual(test_jobs.cgroup_headroom_mib(root), 4 * 1024)
        with tempfile.TemporaryDirectory() as root:
            write_machine(root, 2, {"/": v2(3 * GIB_BYTES, 0)}, membership="/kubepods/pod1/container2")
            self.assertEqual(test_jobs.cgroup_headroom_mib(root), 3 * 1024)

    def test_no_cgroup_files_read_no_limit(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertIsNone(test_jobs.cgroup_headroom_mib(root))

    def test_the_plan_takes_the_smaller_of_the_cgroup_s_and_the_machine_s_memory(self):
        machine = 20 * GIB
        below = test_jobs.plan(15, machine, None, FIGURES, PEAKS, cgroup_mib=8 * GIB)
        self.assertEqual(below, dict(test_jobs.plan(15, 8 * GIB, None, FIGURES, PEAKS),
                                     summary=below["summary"]))
        self.assertIn("8.0 GiB of memory within the memory cgroup's limit", below["summary"])
        above = test_jobs.plan(15, machine, None, FIGURES, PEAKS, cgroup_mib=64 * GIB)
        self.assertEqual(above, test_jobs.plan(15, machine, None, FIGURES, PEAKS))
        self.assertIn("20.0 GiB of memory available", above["summary"])
        self.assertGreater(above["jobs"], below["jobs"])
        tsan = test_jobs.plan(15, machine, None, FIGURES, PEAKS, cgroup_mib=8 * GIB, command="tsan")
        self.assertEqual(tsan["tsan_test_slots"], test_jobs.plan(15, 8 * GIB, None, FIGURES, PEAKS,
                                                                 command="tsan")["tsan_test_slots"])

    def test_the_script_plans_within_the_cgroup_it_runs_in(self):
        with tempfile.TemporaryDirectory() as root:
            write_machine(root, 1, {"/ci/job": v1(8 * GIB_BYTES, 0)})
            run = subprocess.run([sys.executable, SCRIPT, "--processors", "15", "--available-kib",
                                  str(20 * 1024 * 1024), "--system-root", root],
                                 capture_output=True, text=True, check=True)
        values = dict(line.split("=", 1) for line in run.stdout.splitlines())
        self.assertEqual(int(values["jobs"]), test_jobs.plan(15, 8 * GIB, None, FIGURES, PEAKS)["jobs"])
        self.assertIn("within the memory cgroup", values["summary"])


# build.sh in a tree of its own: its scripts of the plan, figures written here, and commands that
# stand in for the dependency script, cmake and ctest, which note what ran.
STUB_CTEST = """#!/bin/bash
dir= kind=all resources= jobs=
while [ $# -gt 0 ]; do
  case $1 in
    --test-dir) dir=$2; shift ;;
    -R) kind=shards ;;
    -E) kind=others ;;
    -j) jobs=$2; shift ;;
    --resource-*-file) resources=$2; shift ;;
  esac
  shift
done
slots=$(sed -E 's/.*"slots": ([0-9]+).*/\\1/' "$resources")
after=""
[ -e "$dir/others.done" ] && after=" after the others"
echo "$dir $kind $slots -j $jobs$after" >>"$STUB_LOG"
[ "$kind" = others ] && [ -e "$dir/shards.started" ] && echo "$dir others beside the shards" >>"$STUB_LOG"
[ "$kind" = shards ] && touch "$dir/shards.started"
[ "$kind" = others ] && touch "$dir/others.done"
echo "  1/1 Test  #1: Entry ..........   Passed    0.01 sec"
"""


class BuildScriptTests(unittest.TestCase):
    def tree(self, root, figures, peaks, dependencies_status=0, available_kib=None):
        for name in ("build.sh", "Tools/Testing/test-jobs.py", "Tools/Testing/stage-priority.py"):
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(ROOT, name), encoding="utf-8") as source, \
                    open(os.path.join(root, name), "w", encoding="utf-8") as copy:
                copy.write(source.read())
        with open(os.path.join(root, "Tools/Testing/test-memory.txt"), "w", encoding="utf-8") as written:
            written.write("".join(f"{name} {' '.join('-' if v is None else str(v) for v in row)}\n"
                                  for name, row in figures.items()))
        with open(os.path.join(root, "Tools/Testing/test-peaks.txt"), "w", encoding="utf-8") as written:
            written.write("".join(f"{name} {' '.join('-' if v is None else str(v) for v in row)}\n"
                                  for name, row in peaks.items()))
        stubs = os.path.join(root, "stubs")
        os.makedirs(stubs)
        for name, text in (("Tools/install-dependencies.sh", f"#!/bin/sh\necho dependencies >>\"$STUB_LOG\"\n"
                                                              f"exit {dependencies_status}\n"),
                           ("stubs/cmake", "#!/bin/sh\necho cmake >>\"$STUB_LOG\"\n"), ("stubs/ctest", STUB_CTEST)):
            with open(os.path.join(root, name), "w", encoding="utf-8") as written:
                written.write(text)
            os.chmod(os.path.join(root, name), 0o755)
        if available_kib is not None:
            # The machine's memory as the command reads it, held still: other programs of a crowded
            # machine would move it between the test's reading and the command's.
            awk = os.path.join(stubs, "awk")
            with open(awk, "w", encoding="utf-8") as written:
                written.write(f"#!/bin/sh\ncase \"$*\" in *MemAvailable*) echo {available_kib} ;; *) exec /usr/bin/awk \"$@\" ;; esac\n")
            os.chmod(awk, 0o755)
        for folder in ("build/release", "build/sanitize"):
            os.makedirs(os.path.join(root, folder))

    def run_build(self, root, command, jobs=None):
        environment = dict(os.environ, PATH=os.path.join(root, "stubs") + os.pathsep + os.environ["PATH"],
                           STUB_LOG=os.path.join(root, "log.txt"))
        environment.pop("JOBS", None)
        if jobs is not None:
            environment["JOBS"] = str(jobs)
        run = subprocess.run(["bash", os.path.join(root, "build.sh"), command], capture_output=True, text=True,
                             env=environment)
        log = os.path.join(root, "log.txt")
        with open(log, encoding="utf-8") if os.path.exists(log) else open(os.devnull) as ran:
            return run, ran.read().splitlines()

    LIGHT = {"test": [1, 1, 1], "player-shard": [1, 1, None], "game-suite": [1, 1, 1], "game-player": [1, 1, 1],
             "compile": [1, 1, 1], "command": [0, 0, 0]}

    def test_a_machine_too_small_stops_the_test_and_thread_sanitizer_commands_before_they_build(self):
        # An entry of a million GiB: no machine holds it.
        peaks = {"Heavy": [2**30, 2**30, 2**30]}
        for command in ("test", "tsan"):
            with self.subTest(command=command), tempfile.TemporaryDirectory() as root:
                self.tree(root, self.LIGHT, peaks)
                run, ran = self.run_build(root, command)
                self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
                # The refusal alone, on one line: no plan of a command that does not run, the entry
                # that takes the memory named, and what still runs there.
                takes = ("the release flavour's Heavy (1,342,177,280 MiB), a compile beside it (1 MiB) and the "
                         "command's own processes (0 MiB)" if command == "test" else
                         "its heaviest program, Heavy (1,342,177,280 MiB) and the command's own processes (0 MiB)")
                self.assertRegex(run.stderr, r"^build.sh: the (test|thread-sanitizer) command needs 1310720.0 GiB of "
                                             r"memory, and there is [0-9.]+ GiB of memory [^:\n]*: " + re.escape(takes) +
                                 re.escape(" take that much at once; ./build.sh run, which builds the release flavour's "
                                           "player and plays the sample, still runs here") + "\n$")
                self.assertEqual(run.stdout, "")
                self.assertEqual(ran, [])
        # The command that builds the player alone goes on; so does the test command where it fits.
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, self.LIGHT, peaks, dependencies_status=1)
            run, ran = self.run_build(root, "run")
            self.assertEqual((run.returncode, ran), (1, ["dependencies"]), run.stderr)
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, self.LIGHT, {"Light": [1, 1, 1]}, dependencies_status=1)
            run, ran = self.run_build(root, "test")
            self.assertEqual((run.returncode, ran), (1, ["dependencies"]), run.stderr)

    def test_a_flavour_whose_runs_cannot_hold_their_heaviest_entries_side_by_side_runs_its_entries_as_one(self):
        # The sanitizer's heaviest entry and shard each weigh six tenths of what this machine has
        # now: one fits, both do not; the release flavour's are light.
        # The command reads the machine as 2 GiB (a memory cgroup with less room left would take
        # its place, which no machine that runs these tests is).
        available = 2048
        if (test_jobs.cgroup_headroom_mib() or available) < available:
            self.skipTest("the memory cgroup holds less than the machine this case describes")
        heavy = int(available * 0.6 / 1.25)
        peaks = {"Light": [1, 1, 1], "Heavy": [1, heavy, 1], "Player-1of2": [1, heavy, None]}
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, self.LIGHT, peaks, available_kib=available * 1024)
            run, ran = self.run_build(root, "test")
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertIn("the sanitizer flavour's tests in one CTest run", run.stdout)
            # A run's own line; the stand-in also marks others that began while the shards ran,
            # which side by side may or may not happen first.
            runs = [line for line in ran if line.startswith("build/") and not line.endswith("beside the shards")]
            sanitizer = [line.split() for line in runs if line.startswith("build/sanitize")]
            # As one, with the whole share, which holds the heavy entries; side by side, each run its own.
            self.assertEqual([words[:2] for words in sanitizer], [["build/sanitize", "all"]], runs)
            self.assertGreaterEqual(int(sanitizer[0][2]) * 64, heavy * 1.25)
            release = sorted(line.split()[1] for line in runs if line.startswith("build/release "))
            self.assertEqual(release, ["others", "shards"])
            # The output lists the shards' lines after the others'.
            self.assertEqual(run.stdout.count("Test  #1: Entry"), 3)

    def test_a_jobs_given_runs_each_flavour_s_entries_in_one_run_of_that_many_and_the_default_two_runs_of_it(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, self.LIGHT, {"Light": [1, 1, 1]}, available_kib=64 * 1024 * 1024)
            run, ran = self.run_build(root, "test", jobs=2)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            runs = [line.split() for line in ran if line.startswith("build/")]
            self.assertEqual(sorted((words[0], words[1], words[3], words[4]) for words in runs),
                             [("build/release", "all", "-j", "2"), ("build/sanitize", "all", "-j", "2")])
            self.assertIn("JOBS=2 as given", run.stdout)
            self.assertIn("each flavour's tests in one CTest run, 2 programs at once", run.stdout)
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, self.LIGHT, {"Light": [1, 1, 1]}, available_kib=64 * 1024 * 1024)
            run, ran = self.run_build(root, "test")
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            jobs = re.match(r"build.sh: JOBS=([0-9]+) \(", run.stdout).group(1)
            runs = [line.split() for line in ran if line.startswith("build/") and not line.endswith("beside the shards")]
            self.assertEqual(sorted((words[0], words[1], words[3], words[4]) for words in runs),
                             [(tree, kind, "-j", jobs) for tree in ("build/release", "build/sanitize")
                              for kind in ("others", "shards")])


class ThisTreeTests(unittest.TestCase):
    TREE = None
    CTEST = None

    def test_every_entry_weighs_its_measured_peak_and_a_fuzzer_is_held_to_its_weight(self):
        if self.TREE is None or self.CTEST is None:
            self.skipTest("no configured tree given")
        listing = subprocess.run([self.CTEST, "--show-only=json-v1"], cwd=self.TREE, capture_output=True, text=True,
                                 check=True)
        cache = os.path.join(self.TREE, "CMakeCache.txt")
        with open(cache, encoding="utf-8") as text:
            lines = text.read()
        flavour = (TSAN if "ZANTH_THREAD_SANITIZE:BOOL=ON" in lines else
                   "sanitizer" if "ZANTH_SANITIZE:BOOL=ON" in lines else "release")
        players = int(next(line.split("=", 1)[1] for line in lines.splitlines()
                           if line.startswith("ZANTH_GAME_PLAYERS:")))
        weights = {}
        environments = {}
        timeouts = {}
        processors = {}
        commands = {}
        tests = json.loads(listing.stdout)["tests"]
        for test in tests:
            commands[test["name"]] = test.get("command") or []
            for prop in test.get("properties", []):
                if prop["name"] == "RESOURCE_GROUPS":
                    weights[test["name"]] = prop["value"][0]["requirements"][0]["slots"]
                if prop["name"] == "ENVIRONMENT":
                    environments[test["name"]] = prop["value"]
                if prop["name"] == "TIMEOUT":
                    timeouts[test["name"]] = prop["value"]
                if prop["name"] == "PROCESSORS":
                    processors[test["name"]] = prop["value"]
        # Every entry weighs something, added by a library's program or by a folder of its own: none
        # runs outside the memory's count.
        self.assertEqual([test["name"] for test in tests if test["name"] not in weights], [])
        self.assertIn("Layers", weights)
        # The suite of games' entries (its shards, or its one entry in the thread sanitizer's tree)
        # weigh its program and their players.
        games = [name for name in weights if test_jobs.program_of(name) == test_jobs.SUITE_PROGRAM]
        self.assertEqual(len(games), 1 if flavour == TSAN else 8, games)
        expected = {name: test_jobs.weight(PEAKS, FIGURES, name, flavour) for name in weights}
        for name in games:
            expected[name] = -(-(mib("game-suite", flavour) + max(2, players) * mib("game-player", flavour)) // 64)
        self.assertEqual({name: weights[name] for name in expected}, expected)
        # Worked out here: a measured entry, a shard of the player's program, one not measured.
        column = test_jobs.FLAVOURS.index(flavour)
        graphics = PEAKS["Graphics"][column]
        self.assertGreaterEqual(weights["Graphics"] * 64, graphics * 1.25)
        self.assertLess((weights["Graphics"] - 1) * 64, graphics * 1.25)
        # A shard without a line of its own weighs the heaviest shard's.
        if PEAKS.get("Player-*", [None] * 3)[column] is not None:
            for shard in (name for name in weights if name.startswith("Player-") and name not in PEAKS):
                self.assertGreaterEqual(weights[shard] * 64, PEAKS["Player-*"][column] * 1.25, shard)
        # Each entry of the suite plays its players, counting as one of CTest's jobs where it plays
        # one slot, as a shard of the player's program does, else as its players (four at most); its
        # watchdog grows as its slots (half its players, one at least) grow fewer than 16,
        # shared among the entries, never below the tree's bound, which every other entry keeps.
        for name in games:
            self.assertIn(f"ZANTH_GAME_PLAYERS={players}", environments.get(name, []), name)
            self.assertEqual(timeouts.get(name), max(900, 900 * 16 // (max(1, players // 2) * len(games))), name)
            self.assertEqual(processors.get(name, 1), 1 if players <= 2 else min(4, players), name)
        self.assertEqual(timeouts.get("Threads"), 900)
        self.assertNotIn("Threads", processors)
        # A fuzzer's own memory limit is what its entry weighs.
        fuzzers = {name: command for name, command in commands.items() if name.endswith("Fuzzer")}
        if flavour == "sanitizer":
            self.assertGreater(len(fuzzers), 10)
        for name, command in fuzzers.items():
            limits = [word for word in command if word.startswith("-rss_limit_mb=")]
            self.assertEqual(limits, [f"-rss_limit_mb={weights[name] * 64}"], name)


if __name__ == "__main__":
    if len(sys.argv) > 2 and not sys.argv[1].startswith("-"):
        ThisTreeTests.TREE = sys.argv.pop(1)
        ThisTreeTests.CTEST = sys.argv.pop(1)
    unittest.main()

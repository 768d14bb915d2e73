#!/usr/bin/env python3
"""How much of the test and thread-sanitizer commands runs at once (test-jobs.py): JOBS from the
processors and the memory, a JOBS given kept but held to the memory by the compiles beside the tests
and by the entries' weights, on machines described here; the memory read from the cgroup the command
runs in, over cgroup trees written here; and, given a configured tree and the ctest program as the
arguments, the tree's CTest entries weighed by their measured peaks (test-peaks.txt) and the
figures (test-memory.txt)."""

import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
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
TSAN = "thread-sanitizer"


def heaviest_mib(flavour, shards):
    """The most an entry of the table weighs in a run, worked out here from the peaks."""
    weights = [-(-peaks[test_jobs.FLAVOURS.index(flavour)] * 5 // 256) * 64 for name, peaks in PEAKS.items()
               if peaks[test_jobs.FLAVOURS.index(flavour)] is not None and name.startswith("Player-") == shards]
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
                    # A build alone: its compiles fit.
                    self.assertLessEqual(result["compiles"] * mib("compile", "sanitizer"), budget)
                    self.assertLessEqual(result["compiles"], result["jobs"])
                    for flavour in test_jobs.TEST_FLAVOURS:
                        # A test stage: the compiles beside, the tests' and the shards' slots fit, or
                        # the compiles are cut to one beside the heaviest entries.
                        beside = result[flavour + "_compiles_beside"]
                        self.assertLessEqual(beside, result["jobs"])
                        held = (beside * mib("compile", "sanitizer") +
                                (result[flavour + "_test_slots"] + result[flavour + "_shard_slots"]) *
                                test_jobs.SLOT_MIB)
                        if beside > 1:
                            self.assertLessEqual(held, budget, flavour)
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

    def test_the_heaviest_entry_of_the_table_is_given_its_slots_however_short_the_memory(self):
        peaks = {"Light": [10, 10, 10], "Heavy": [3000, 6000, 9000], "Player-*": [100, 4000, None]}
        result = test_jobs.plan(2, 2 * GIB, None, FIGURES, peaks)
        # A quarter more than each peak, in slots of 64 MiB.
        self.assertEqual(result["release_test_slots"], 59)
        self.assertEqual(result["sanitizer_test_slots"], 118)
        self.assertEqual(result["sanitizer_shard_slots"], 79)
        self.assertEqual(test_jobs.plan(2, 2 * GIB, None, FIGURES, peaks, command="tsan")["tsan_test_slots"],
                         max(176, test_jobs.slots(mib("game-suite", TSAN) + 2 * mib("game-player", TSAN))))
        # Where the memory holds more, the run's share is what it is given.
        ample = test_jobs.plan(2, 64 * GIB, None, FIGURES, peaks)
        self.assertGreater(ample["release_test_slots"], 59)

    def test_fewer_game_players_play_at_once_where_the_memory_is_short_and_never_fewer_than_a_pair_or_more_than_sixteen(self):
        short = test_jobs.plan(15, int(7.4 * GIB), None, FIGURES, PEAKS)
        ample = test_jobs.plan(15, 256 * GIB, None, FIGURES, PEAKS)
        for flavour in test_jobs.FLAVOURS:
            prefix = "tsan" if flavour == TSAN else flavour
            self.assertGreaterEqual(short[prefix + "_game_players"], 2)
            self.assertLess(short[prefix + "_game_players"], ample[prefix + "_game_players"])
            self.assertEqual(ample[prefix + "_game_players"], 16)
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
                    # many players as that holds, two at least and sixteen at most.
                    players = result["tsan_game_players"]
                    half = budget // 2
                    suite = mib("game-suite", TSAN)
                    self.assertTrue(players == 2 or suite + players * player <= half, players)
                    self.assertTrue(players == 16 or suite + (players + 1) * player > half, players)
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
        for command, beside in (("test", "release_compiles_beside"), ("tsan", "tsan_players")):
            with self.subTest(command=command):
                run = subprocess.run([sys.executable, SCRIPT, "--processors", "15", "--available-kib",
                                      str(8 * 1024 * 1024), "--given", "14", "--command", command,
                                      "--system-root", tempfile.gettempdir()],
                                     capture_output=True, text=True, check=True)
                shell = subprocess.run(["bash", "-c", run.stdout + f'\necho "$jobs|${beside}|$summary"'],
                                       capture_output=True, text=True, check=True)
                jobs, value, summary = shell.stdout.strip().split("|", 2)
                self.assertEqual(jobs, "14")
                self.assertEqual(int(value), test_jobs.plan(15, 8 * 1024, 14, FIGURES, PEAKS, command=command)[beside])
                self.assertTrue(summary.startswith("JOBS=14 as given (15 processors, 8.0 GiB of memory available"),
                                summary)
                self.assertEqual(shlex.split(run.stdout.splitlines()[-1])[0].split("=", 1)[0], "summary")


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


def v1(limit, used, cache=0):
    return {"memory.limit_in_bytes": f"{limit}\n", "memory.usage_in_bytes": f"{used}\n",
            "memory.stat": f"cache {cache}\nrss 1\ntotal_active_file {cache // 2}\ntotal_inactive_file {cache - cache // 2}\n"}


def v2(limit, used, cache=0):
    return {"memory.max": f"{limit}\n", "memory.current": f"{used}\n",
            "memory.stat": f"anon 1\nfile {cache}\nactive_file {cache // 4}\ninactive_file {cache - cache // 4}\n"}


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
        # Every entry weighs something, added by a library's program or by a folder of its own: none
        # runs outside the memory's count.
        self.assertEqual([test["name"] for test in tests if test["name"] not in weights], [])
        self.assertIn("Layers", weights)
        expected = {name: test_jobs.weight(PEAKS, FIGURES, name, flavour) for name in weights}
        expected["PlayerGames"] = -(-(mib("game-suite", flavour) + max(2, players) * mib("game-player", flavour)) // 64)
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
        self.assertIn(f"ZANTH_GAME_PLAYERS={players}", environments.get("PlayerGames", []))
        # The suite's watchdog grows as its slots (half its players, one at least) grow fewer than 16;
        # every other entry keeps the tree's bound.
        self.assertEqual(timeouts.get("PlayerGames"), 900 * 16 // max(1, players // 2))
        self.assertEqual(timeouts.get("Threads"), 900)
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

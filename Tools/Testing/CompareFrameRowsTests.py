#!/usr/bin/env python3
"""The frame-row comparison's list, filter and spread rule, over rounds written here and over rounds
recorded from real comparisons (CompareFrameRowsRecorded.json)."""

import contextlib
import importlib.util
import io
import json
import os
import random
import re
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
_SPEC = importlib.util.spec_from_file_location("compare_frame_rows", os.path.join(HERE, "compare-frame-rows.py"))
compare = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(compare)
RECORDED = os.path.join(HERE, "CompareFrameRowsRecorded.json")
# Of comparisons drawn from rounds of one layout a side, at least this share named the particle
# update for the relink alone.
ONE_LAYOUT_LEAST_SHARE = 0.05


def run(name, real, cpu, unit="us", **extra):
    entry = {"name": name, "run_name": name, "run_type": "iteration", "real_time": real, "cpu_time": cpu,
             "time_unit": unit}
    entry.update(extra)
    return entry


def write_rounds(folder, rounds):
    """rounds: a list of {"base": {program: benchmarks or None}, "work": {...}}; None writes the empty
    report of a side without the program's rows. A program "NAME.pair" is the report of NAME's pair
    rows; a placement {"shared": ...} beside it is given as the program "NAME.pair.placement"."""
    for number, sides in enumerate(rounds, 1):
        for side, programs in sides.items():
            os.makedirs(os.path.join(folder, str(number), side), exist_ok=True)
            for program, benchmarks in programs.items():
                with open(os.path.join(folder, str(number), side, program + ".json"), "w", encoding="utf-8") as stream:
                    if program.endswith(".placement"):
                        json.dump(benchmarks, stream)
                    elif benchmarks is not None:
                        json.dump({"context": {}, "benchmarks": benchmarks}, stream)


class ComparisonTests(unittest.TestCase):
    def table(self, rows_text, rounds):
        """The printed verdict per row, the closing lines and the status of a replay; each row's printed
        resolution is left in self.resolutions."""
        self.resolutions = {}
        with tempfile.TemporaryDirectory() as folder:
            rows = os.path.join(folder, "rows.txt")
            with open(rows, "w", encoding="utf-8") as stream:
                stream.write(rows_text)
            reports = os.path.join(folder, "reports")
            write_rounds(reports, rounds)
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                status = compare.main(["--replay", reports, "--rows", rows])
        lines = printed.getvalue().splitlines()
        verdicts = {}
        for line in lines[2:]:
            fields = re.split(r"\s{2,}", line.strip())
            if len(fields) == 7:
                verdicts[fields[1]] = (fields[4], fields[6])
                self.resolutions[fields[1]] = fields[5]
        closing = [line for line in lines if not line.startswith(("==", "program")) and len(re.split(r"\s{2,}", line.strip())) < 7]
        return verdicts, closing, status

    def rounds_of(self, base, work):
        """Rounds of one program whose row, timed by processor time, took the given times (us)."""
        return [{"base": {"Frames": [run("BM_Row", 5.0, base_time)]}, "work": {"Frames": [run("BM_Row", 5.0, work_time)]}}
                for base_time, work_time in zip(base, work)]

    def test_a_row_is_slower_when_the_signed_rank_test_names_it_and_its_median_ratio_moved_past_the_least_change(self):
        # Each round's ratio is the work tree's time over the base's. The rounds are ranked by the
        # size of their change; over ten rounds the sum of the slower rounds' ranks must reach 54 of
        # 55 (a chance of 2/1024, below 0.2%) and the median ratio pass 1.02 to name a row slower:
        # one faster round is allowed when it is the least change of all. Faster the other way
        # round; nine rounds at least can give so small a chance (all of them, 1/512).
        tens = [100 + i for i in range(10)]
        cases = [
            ("every round 3% slower", tens, [t * 1.03 for t in tens], "1.03x", "slower"),
            ("every round 1% slower: below the least change", tens, [t * 1.01 for t in tens], "1.01x",
             "within its spread"),
            ("one round 1% faster, the least change of all: ranks 54", tens,
             [t * 1.03 for t in tens[:9]] + [tens[9] * 0.99], "1.03x", "slower"),
            ("two rounds 1% and 1.5% faster: ranks 52", tens,
             [t * 1.03 for t in tens[:8]] + [tens[8] * 0.99, tens[9] * 0.985], "1.03x", "within its spread"),
            ("every round 3% faster", [t * 1.03 for t in tens], tens, "0.97x", "faster"),
            ("every round 1% faster: below the least change", [t * 1.01 for t in tens], tens, "0.99x",
             "within its spread"),
            ("two rounds 1% and 1.5% slower of faster ones", [t * 1.03 for t in tens[:8]] + tens[8:],
             tens[:8] + [tens[8] * 1.01, tens[9] * 1.015], "0.97x", "within its spread"),
            ("the same times", tens, tens, "1.00x", "within its spread"),
            ("a slow machine in half the rounds falls on both sides alike",
             [t * (1.3 if i % 2 else 1.0) for i, t in enumerate(tens)],
             [t * 1.05 * (1.3 if i % 2 else 1.0) for i, t in enumerate(tens)], "1.05x", "slower"),
            ("eight rounds can never give so small a chance", tens[:8], [t * 1.5 for t in tens[:8]], "1.50x",
             "not judged: 8 rounds cannot tell"),
            ("nine rounds, every one slower", tens[:9], [t * 1.5 for t in tens[:9]], "1.50x", "slower"),
        ]
        for what, base, work, ratio, expected in cases:
            with self.subTest(what):
                verdicts, closing, status = self.table("Frames BM_Row\n", self.rounds_of(base, work))
                self.assertEqual(verdicts["BM_Row"], (ratio, expected))
                self.assertEqual(status, 1 if expected == "slower" else 3 if expected.startswith("not judged") else 0)
                if expected == "slower":
                    self.assertIn("slower than the base by more than their spread: BM_Row", closing)
                else:
                    self.assertIn("no row got slower than the base by more than its spread", closing)

    def test_a_row_whose_rounds_resolve_no_tenth_is_not_judged(self):
        # The resolution is the least slowdown of the median ratio the test would name with these
        # rounds: every round's change raised by the same factor until the slower rounds' ranks
        # reach 54, never below the least change. Two rounds whose ratio is 9.5% under the rest need
        # a factor of 1/0.905; past 10% a row that is not named is not judged, while a row named
        # slower or faster stays so.
        hundreds = [100.0] * 10
        cases = [
            ("the same times", hundreds, hundreds, "2.0%", "within its spread"),
            ("a base whose slowest two rounds are 9.5% over", hundreds[:8] + [109.5] * 2, hundreds, "9.5%",
             "within its spread"),
            ("a base whose slowest two rounds are 10.5% over", hundreds[:8] + [110.5] * 2, hundreds, "10.5%",
             "not judged: its rounds resolve only 10.5%"),
            ("a work tree whose fastest two rounds are 9.5% under", hundreds, [91.3] * 2 + hundreds[:8], "9.5%",
             "within its spread"),
            ("a work tree whose fastest two rounds are 10.5% under", hundreds, [90.5] * 2 + hundreds[:8], "10.5%",
             "not judged: its rounds resolve only 10.5%"),
            ("rounds 10% over and under in turn", hundreds, [110.0, 90.0] * 5, "11.1%",
             "not judged: its rounds resolve only 11.1%"),
            # Named all the same; the ratios' own spread (1.4 and 1.6 in turn) would resolve 7.1%.
            ("slower beyond a wide spread", hundreds, [140.0, 160.0] * 5, "7.1%", "slower"),
            ("faster beyond a wide spread", [140.0, 160.0] * 5, hundreds, "7.1%", "faster"),
        ]
        for what, base, work, resolves, expected in cases:
            with self.subTest(what):
                verdicts, closing, status = self.table("Frames BM_Row\n", self.rounds_of(base, work))
                self.assertEqual(verdicts["BM_Row"][1], expected)
                self.assertEqual(self.resolutions["BM_Row"], resolves)
                unjudged = "not judged, their rounds resolve no slowdown of 10%: BM_Row"
                if expected.startswith("not judged"):
                    self.assertIn(unjudged, closing)
                else:
                    self.assertNotIn(unjudged, closing)
                self.assertEqual(status, 1 if expected == "slower" else 3 if expected.startswith("not judged") else 0)

    def test_a_row_not_judged_ends_the_command_with_a_status_of_its_own(self):
        # 3 when a row was not judged and none got slower or failed, so that a script reading the
        # status does not pass a change whose rows were not judged; a slower or failed row beside it
        # keeps 1, and rows all judged within their spread give 0.
        tens = [100.0 + i for i in range(10)]
        wide = [100.0] * 8 + [110.5] * 2
        rows = "Frames BM_Judged\nFrames BM_Other\n"
        def rounds(judged_base, judged_work, other_base, other_work, failed=False):
            def entries(judged, other, side):
                listed = [run("BM_Judged", 5.0, judged), run("BM_Other", 5.0, other)]
                if failed and side == "work":
                    listed[0] = run("BM_Judged", 0, 0, error_occurred=True, error_message="drew nothing")
                return {"Frames": listed}
            return [{"base": entries(a, c, "base"), "work": entries(b, d, "work")}
                    for a, b, c, d in zip(judged_base, judged_work, other_base, other_work)]
        cases = [
            ("one row not judged, the other within its spread", rounds(tens, tens, wide, [100.0] * 10), 3),
            ("one row not judged, the other slower", rounds(tens, [t * 1.05 for t in tens], wide, [100.0] * 10), 1),
            ("one row not judged, the other failed", rounds(tens, tens, wide, [100.0] * 10, failed=True), 1),
            ("both within their spread", rounds(tens, tens, tens, tens), 0),
        ]
        for what, recorded, expected in cases:
            with self.subTest(what):
                _, _, status = self.table(rows, recorded)
                self.assertEqual(status, expected)

    def test_a_row_is_timed_by_the_clock_its_goal_compares(self):
        # A row timed by the wall clock or by hand is compared by the wall clock (its processor time,
        # the joining thread's, is left out), a plain row by processor time.
        rounds = []
        for number in range(10):
            rounds.append({
                "base": {"Frames": [run("BM_Threads/real_time", 100 + number, 10), run("BM_Hand/manual_time", 100 + number, 10),
                                    run("BM_Plain", 10, 100 + number)]},
                "work": {"Frames": [run("BM_Threads/real_time", 150 + number, 10), run("BM_Hand/manual_time", 100 + number, 90),
                                    run("BM_Plain", 90, 100 + number)]},
            })
        verdicts, _, status = self.table("Frames BM_Threads\nFrames BM_Hand\nFrames BM_Plain\n", rounds)
        self.assertEqual(verdicts["BM_Threads"], ("1.48x", "slower"))
        self.assertEqual(verdicts["BM_Hand"], ("1.00x", "within its spread"))
        self.assertEqual(verdicts["BM_Plain"], ("1.00x", "within its spread"))
        self.assertEqual(status, 1)

    def test_a_round_takes_the_fastest_of_its_repetitions(self):
        # Each run repeats the row; its report holds the repetitions and their aggregates. The base's
        # rounds are 100-109 at their fastest however slow their other repetitions, the work tree's
        # 10% over: named slower by the fastest ones, whose ratios the medians (120 and 125, 4% over)
        # would not show.
        def repetitions(name, fastest, others):
            return [run(name, 5, fastest)] + [run(name, 5, value) for value in others] + [
                dict(run(name, 5, sorted([fastest] + others)[1]), name=name + "_median", run_type="aggregate",
                     aggregate_name="median")]
        rounds = [{"base": {"Frames": repetitions("BM_Row", base, [120, 190])},
                   "work": {"Frames": repetitions("BM_Row", work, [125, 130])}}
                  for base, work in ((100 + i, 110 + 1.1 * i) for i in range(10))]
        verdicts, _, status = self.table("Frames BM_Row\n", rounds)
        self.assertEqual(verdicts["BM_Row"], ("1.10x", "slower"))
        self.assertEqual(status, 1)

    def test_a_row_a_side_could_not_time_fails(self):
        # A failed run on either side, and a side whose program lacks the row (an empty report:
        # the base had no such row yet), name the row and fail the comparison.
        failed = [{"base": {"Frames": [run("BM_Row", 1, 1)]},
                   "work": {"Frames": [run("BM_Row", 0, 0, error_occurred=True, error_message="the batch drew nothing")]}}] * 2
        verdicts, closing, status = self.table("Frames BM_Row\n", failed)
        self.assertEqual(verdicts["BM_Row"], ("-", "FAILED: work tree: the batch drew nothing"))
        self.assertIn("not timed on both sides: BM_Row", closing)
        self.assertEqual(status, 1)
        missing = [{"base": {"Frames": None}, "work": {"Frames": [run("BM_Row", 1, 1)]}}] * 2
        verdicts, _, status = self.table("Frames BM_Row\n", missing)
        self.assertEqual(verdicts["BM_Row"], ("-", "FAILED: base: not run"))
        self.assertEqual(status, 1)

    def test_a_shared_row_counts_only_the_rounds_whose_processors_shared_a_cache(self):
        # The effects program's shared row runs apart from its plain row; a round whose processors
        # did not share a cache before and after its run, on either side, is left out of the shared
        # row's rounds alone. Kept, the two rounds in which the base met the host's slow placement
        # would read as a work tree faster there, and the work tree's 10% slowdown would not be
        # named; left out, ten rounds name it.
        rounds = []
        for number in range(12):
            apart = number in (2, 5)
            base, work = (160 + number, 110 + 1.1 * number) if apart else (100 + number, 110 + 1.1 * number)
            rounds.append({side: {"Effects": [run("BM_Plain", 5, 100 + number)],
                                  "Effects.shared2": [run("BM_Pair/manual_time", time, 1)],
                                  "Effects.shared2.placement": {"processors": [12, 13], "before_ns": 70.0,
                                                                "after_ns": 310.0 if apart and side == "base" else 72.0,
                                                                "shared": not (apart and side == "base")}}
                           for side, time in (("base", base), ("work", work))})
        rows = "Effects BM_Plain\nEffects BM_Pair shared 2\n"
        verdicts, closing, status = self.table(rows, rounds)
        self.assertEqual(verdicts["BM_Pair"], ("1.10x", "slower (10 of 12 rounds on processors that shared a cache)"))
        self.assertEqual(verdicts["BM_Plain"], ("1.00x", "within its spread"))
        self.assertIn("slower than the base by more than their spread: BM_Pair", closing)
        self.assertEqual(status, 1)
        # Counted whole, the same rounds name nothing: two of twelve rounds faster by most of all
        # leave the row's rounds too wide to judge it.
        for sides in rounds:
            for side in sides.values():
                side["Effects.shared2.placement"]["shared"] = True
        verdicts, _, status = self.table(rows, rounds)
        self.assertTrue(verdicts["BM_Pair"][1].startswith("not judged"), verdicts["BM_Pair"])
        self.assertEqual(status, 3)
        # A side whose processors never shared a cache timed nothing.
        for sides in rounds:
            sides["base"]["Effects.shared2.placement"]["shared"] = False
        verdicts, closing, status = self.table(rows, rounds)
        self.assertEqual(verdicts["BM_Pair"][1], "FAILED: base: no round (its processors were apart in 12)")
        self.assertEqual(status, 1)

    def test_a_shared_run_waits_for_a_shared_set_and_is_made_again_when_it_parted(self):
        # Measurements the host's placement gave, in turn: the first look finds no pair sharing a
        # cache, the second finds 12 and 14; they have parted after the run, so it is made again, on
        # the pair the next look finds, and kept when that pair still shares a cache after its run.
        looks = [{(12, 13): 300.0, (12, 14): 310.0, (13, 14): 305.0},
                 {(12, 13): 300.0, (12, 14): 75.0, (13, 14): 305.0},
                 {(12, 14): 330.0},
                 {(12, 13): 71.0, (12, 14): 320.0, (13, 14): 305.0},
                 {(12, 13): 73.0}]
        measured, ran, slept = [], [], []
        def measure(tool, processors):
            measured.append(tuple(processors))
            return looks[len(measured) - 1]
        saved = (compare.measure_pairs, compare.run_program, compare.time.sleep)
        compare.measure_pairs = measure
        compare.run_program = lambda program, runs, cpus, path: ran.append(cpus)
        compare.time.sleep = slept.append
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "Effects.shared2.json")
                compare.run_on_shared_processors("Effects", "^BM_Pair$", [12, 13, 14], 2, path, "cache-pair", 160.0)
                with open(compare.placement_path(path), encoding="utf-8") as stream:
                    placement = json.load(stream)
        finally:
            compare.measure_pairs, compare.run_program, compare.time.sleep = saved
        self.assertEqual(ran, ["12,14", "12,13"])
        self.assertEqual(measured, [(12, 13, 14), (12, 13, 14), (12, 14), (12, 13, 14), (12, 13)])
        self.assertEqual(len(slept), 1)
        self.assertEqual(placement, {"processors": [12, 13], "before_ns": 71.0, "after_ns": 73.0, "attempt": 2,
                                     "shared_ns": 160.0, "shared": True})

    def test_three_shared_processors_are_the_three_whose_longest_trip_is_shortest(self):
        # 12, 13 and 15 pass a line quickly between each two; 12, 13 and 14 have one slow pair.
        trips = {(12, 13): 70.0, (12, 14): 72.0, (12, 15): 80.0, (13, 14): 300.0, (13, 15): 75.0, (14, 15): 310.0}
        self.assertEqual(compare.closest_set(trips, 3), ((12, 13, 15), 80.0))
        self.assertEqual(compare.closest_set(trips, 2), ((12, 13), 70.0))

    def test_a_shared_run_that_never_finds_its_processors_shared_keeps_its_last_placement_apart(self):
        ran = []
        saved = (compare.measure_pairs, compare.run_program, compare.time.sleep)
        compare.measure_pairs = lambda tool, processors: {(12, 13): 300.0} if len(processors) == 2 else {
            (12, 13): 300.0, (12, 14): 320.0, (13, 14): 305.0}
        compare.run_program = lambda program, runs, cpus, path: ran.append(cpus)
        compare.time.sleep = lambda seconds: None
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "Effects.shared2.json")
                compare.run_on_shared_processors("Effects", "^BM_Pair$", [12, 13, 14], 2, path, "cache-pair", 160.0)
                with open(compare.placement_path(path), encoding="utf-8") as stream:
                    placement = json.load(stream)
        finally:
            compare.measure_pairs, compare.run_program, compare.time.sleep = saved
        self.assertEqual(ran, ["12,13"] * compare.PLACEMENT_ATTEMPTS)
        self.assertEqual(placement["shared"], False)
        self.assertEqual(placement["attempt"], compare.PLACEMENT_ATTEMPTS)

    def test_a_base_of_any_commit_compiles_to_the_same_bytes_in_any_clone_with_each_function_in_its_own_section(self):
        # A base whose own commit set neither flag: a unit keeping __FILE__ and a header's
        # __builtin_FILE(), compiled in the comparison's layout (sources in build/compare/source,
        # the build in build/compare/build) of two clones at paths of other lengths, handed its
        # files by absolute path and by the compiler cache's path from the build folder, is the same
        # bytes every way, names its files from the tree, and holds each function in a section of
        # its own.
        header = "static inline const char* where(const char* file = __builtin_FILE()) { return file; }\n"
        unit = ('#include "Runtime/Frames/where.h"\nconst char* unit_name() { return __FILE__; }\n'
                "const char* caller_name() { return where(); }\n")
        with tempfile.TemporaryDirectory() as folder:
            objects = []
            for clone in ("a", "a-clone-of-another-length"):
                source = os.path.join(folder, clone, "build", "compare", "source")
                tree = os.path.join(folder, clone, "build", "compare", "build")
                os.makedirs(os.path.join(source, "Runtime", "Frames"))
                os.makedirs(tree)
                for name, text in (("where.h", header), ("frames.cpp", unit)):
                    with open(os.path.join(source, "Runtime", "Frames", name), "w", encoding="utf-8") as stream:
                        stream.write(text)
                flags = compare.base_flags(source, tree)
                self.assertEqual(flags[0].split("=", 1)[1], flags[1].split("=", 1)[1])
                options = flags[0].split("=", 1)[1].split()
                for handed in (source, os.path.relpath(source, tree)):
                    output = os.path.join(tree, f"frames-{len(objects)}.o")
                    subprocess.run(["c++", "-O2", *options, "-I" + handed, "-c",
                                    os.path.join(handed, "Runtime", "Frames", "frames.cpp"), "-o", output],
                                   cwd=tree, check=True)
                    with open(output, "rb") as stream:
                        objects.append(stream.read())
            self.assertEqual(len(set(objects)), 1)
            # The name as the tree gives it: no folder before it, whether a clone's or the build's.
            self.assertTrue(re.search(rb"(?<![\w./])Runtime/Frames/frames\.cpp\0", objects[0]), "no name from the tree")
            self.assertFalse(folder.encode() in objects[0], "a clone's folder named")
            sections = subprocess.run(["readelf", "-SW", output], capture_output=True, text=True, check=True).stdout
            self.assertIn(".text._Z9unit_namev", sections)
            self.assertIn(".text._Z11caller_namev", sections)

    def test_each_run_links_its_program_anew_with_its_functions_in_the_order_of_the_rounds_seed(self):
        # A tree of each side whose build links a program of twelve functions, each in a section of
        # its own as the release flavour compiles them, two of them file-local, beside data that
        # stays out of the order. A run's link writes a new file at a path of one length on both
        # sides, beside a link to its tree's data folder; one seed lays the same objects out in the
        # same bytes on either side, another seed in another order, and the program runs as built.
        # A change that adds a function keeps the other twelve in the order each seed drew, where a
        # shuffle of the list of sections would draw another (that left one row's rounds two
        # layouts apart).
        def frames(added):
            functions = "".join(f"{'static __attribute__((noinline)) ' if i in (3, 8) else ''}int f{i}(int x) {{ return x * {i + 2} + {i}; }}\n"
                                for i in range(12))
            if added:
                functions = functions.replace("int f6(", "int added(int x) { return x * 31 + 7; }\nint f6(")
            calls = " + ".join(f"f{i}(argc)" for i in range(12))
            return (functions + "int table[64] = {1};\n"
                    f"int main(int argc, char** argv) {{ (void)argv; return ({calls} + table[0]) % 7; }}\n")
        expected = (sum(i + 2 + i for i in range(12)) + 1) % 7
        with tempfile.TemporaryDirectory() as folder:
            saved = compare.COMPARE_FOLDER
            compare.COMPARE_FOLDER = os.path.join(folder, "compare")
            try:
                trees = {"base": os.path.join(folder, "compare", "build"),
                         "work": os.path.join(folder, "work", "build", "release")}
                def build(tree, added):
                    with open(os.path.join(tree, "frames.c"), "w", encoding="utf-8") as stream:
                        stream.write(frames(added))
                    subprocess.run(["cc", "-O1", "-ffunction-sections", "-c", "frames.c", "-o", "frames.o"],
                                   cwd=tree, check=True)
                for tree in trees.values():
                    os.makedirs(os.path.join(tree, "MonoTestData"))
                    with open(os.path.join(tree, "build.ninja"), "w", encoding="utf-8") as stream:
                        stream.write("rule link\n  command = : && cc frames.o -o $out && :\n"
                                     "build Frames: link frames.o\n")
                    build(tree, False)
                commands = {side: compare.link_command(tree, "Frames") for side, tree in trees.items()}
                self.assertEqual(commands["work"], ["cc", "-fuse-ld=lld", "frames.o", "-o", "Frames"])
                functions = {side: compare.layout_functions(tree, commands[side]) for side, tree in trees.items()}
                self.assertEqual(functions["work"], sorted(["main"] + [f"f{i}" for i in range(12)]))
                def link(side, seed):
                    path = compare.fresh_link(trees[side], side, "Frames", commands[side], functions[side], seed)
                    with open(path, "rb") as stream:
                        linked = stream.read()
                    order = [line.split()[-1] for line in subprocess.run(["nm", "-n", path], capture_output=True,
                                                                         text=True, check=True).stdout.splitlines()
                             if re.fullmatch(r"f\d+|added", line.split()[-1])]
                    return path, linked, order
                base_path, base_bytes, base_order = link("base", 1)
                work_path, work_bytes, work_order = link("work", 1)
                self.assertEqual(len(base_path), len(work_path))
                self.assertNotEqual(base_path, work_path)
                self.assertEqual(base_bytes, work_bytes)
                self.assertEqual(sorted(work_order), sorted(f"f{i}" for i in range(12)))
                for side in trees:
                    beside = os.path.join(os.path.dirname(work_path if side == "work" else base_path), "MonoTestData")
                    self.assertEqual(os.path.realpath(beside), os.path.realpath(os.path.join(trees[side], "MonoTestData")))
                _, again_bytes, _ = link("work", 1)
                self.assertEqual(again_bytes, work_bytes)
                other_path, _, other_order = link("work", 2)
                self.assertEqual(other_path, work_path)
                self.assertNotEqual(other_order, work_order)
                self.assertEqual(subprocess.run([other_path]).returncode, expected)
                # Each link a new file: its pages fall anew in memory.
                with open(work_path, "rb") as previous:
                    relinked = compare.fresh_link(trees["work"], "work", "Frames", commands["work"], functions["work"], 3)
                    self.assertNotEqual(os.stat(relinked).st_ino, os.fstat(previous.fileno()).st_ino)
                # The work tree's change adds a function: at each seed the others keep the base's order.
                build(trees["work"], True)
                functions["work"] = compare.layout_functions(trees["work"], commands["work"])
                self.assertIn("added", functions["work"])
                for seed in range(1, 9):
                    with self.subTest(seed=seed):
                        _, _, base_order = link("base", seed)
                        _, _, work_order = link("work", seed)
                        self.assertIn("added", work_order)
                        self.assertEqual([name for name in work_order if name != "added"], base_order)
                with self.assertRaises(compare.CompareError):
                    compare.link_command(trees["work"], "Missing")
            finally:
                compare.COMPARE_FOLDER = saved

    def test_the_programs_of_the_same_bytes_on_both_sides(self):
        with tempfile.TemporaryDirectory() as folder:
            trees = {side: os.path.join(folder, side) for side in compare.SIDES}
            for side, tree in trees.items():
                os.makedirs(tree)
                for program, text in (("Same", "one"), ("Moved", "code at " + side), ("Longer", "x" * (3 if side == "base" else 4))):
                    with open(os.path.join(tree, program), "w", encoding="utf-8") as stream:
                        stream.write(text)
            self.assertEqual(compare.same_bytes(trees, ["Same", "Moved", "Longer"]), (["Same"], ["Moved", "Longer"]))

    def test_the_processors_of_a_taskset_list(self):
        self.assertEqual(compare.processor_list("12-14"), [12, 13, 14])
        self.assertEqual(compare.processor_list("3,12-13,3"), [3, 12, 13])
        self.assertEqual(compare.processor_list(None), sorted(os.sched_getaffinity(0)))
        for text in ("12-", "a", "1,,2"):
            with self.subTest(text=text), self.assertRaises(compare.CompareError):
                compare.processor_list(text)

    def test_the_list_reads_program_and_row_and_refuses_other_lines(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "rows.txt")
            with open(path, "w", encoding="utf-8") as stream:
                stream.write("# a comment\n\nOne BM_A/0  # why it is listed\nOne BM_B shared 2\nTwo BM_C/real shared 3\n"
                             "One BM_A/0\n")
            self.assertEqual(compare.read_rows(path),
                             ({"One": ["BM_A/0", "BM_B"], "Two": ["BM_C/real"]}, {("One", "BM_B"): 2, ("Two", "BM_C/real"): 3}))
            for text in ("One\n", "One BM_A BM_B\n", "One A\n", "# nothing\n", "One BM_A shared\n",
                         "One BM_A shared 1\n", "One BM_A shared two\n", "One BM_A alone 2\n"):
                with open(path, "w", encoding="utf-8") as stream:
                    stream.write(text)
                with self.subTest(text=text), self.assertRaises(compare.CompareError):
                    compare.read_rows(path)
        printed = io.StringIO()
        with contextlib.redirect_stderr(printed):
            self.assertEqual(compare.main([]), 2)
            self.assertEqual(compare.main(["main", "--rounds", "1"]), 2)
            self.assertEqual(compare.main(["main", "--bogus"]), 2)
            self.assertEqual(compare.main(["main", "--shared-ns", "0"]), 2)

    def test_the_filter_names_exactly_the_listed_rows_runs(self):
        # As --benchmark_list_tests prints them: settings after the arguments, a thread count after
        # the settings; a row is not its prefix's neighbour (BM_Cull/3 beside BM_Cull/30).
        listed = ["BM_Cull/0/real_time", "BM_Cull/3/real_time", "BM_Cull/30/real_time", "BM_Copy/real_time",
                  "BM_Pool/real_time/threads:4", "BM_Pool/real_time/threads:8", "BM_Beside/1/min_time:2.000/manual_time"]
        pattern = re.compile(compare.runs_filter(listed, ["BM_Cull/3", "BM_Pool/threads:4", "BM_Beside/1"]))
        self.assertEqual([name for name in listed if pattern.search(name)],
                         ["BM_Cull/3/real_time", "BM_Pool/real_time/threads:4", "BM_Beside/1/min_time:2.000/manual_time"])
        self.assertIsNone(compare.runs_filter(listed, ["BM_Gone"]))

    def test_a_change_outside_a_rows_code_names_it_in_under_one_comparison_of_a_hundred(self):
        # Real rounds of a change by hand to the culling code, which every program of the rows links
        # and only the culling rows run: comparisons of twenty rounds drawn from them name the two
        # culling rows every time and each other row in under one of a hundred, where each run's
        # program was laid out by its round's seed. From rounds of one layout a side (each run from a
        # copy of the one build: the relink had moved the particle update's code 32 bytes) the same
        # draws name the particle update far more often, by its layout alone.
        with open(RECORDED, encoding="utf-8") as stream:
            recorded = json.load(stream)
        culling = ("BM_CullScene/0", "BM_CullScene/3")
        for name in ("a change outside a row's code, each run laid out by its round's seed",
                     "a change outside the code of six programs' rows, each run laid out by its round's seed"):
            shares = self.named_shares(recorded[name])
            for row, share in shares.items():
                with self.subTest(name, row=row):
                    if row in culling:
                        self.assertEqual(share, 1.0)
                    else:
                        self.assertLess(share, 0.01)
        one_layout = self.named_shares(recorded["a change outside a row's code, one layout a side"])
        for row in culling:
            self.assertEqual(one_layout[row], 1.0, row)
        self.assertGreater(one_layout["BM_UpdateSystem_NoOptionalModules"], ONE_LAYOUT_LEAST_SHARE)

    def named_shares(self, case, comparisons=1000, rounds=20):
        """Row -> the share of comparisons of `rounds` rounds, drawn at a fixed seed from the case's
        recorded rounds, that name it slower or faster."""
        with tempfile.TemporaryDirectory() as folder:
            rows_path = os.path.join(folder, "rows.txt")
            with open(rows_path, "w", encoding="utf-8") as stream:
                stream.write(case["rows"])
            reports = os.path.join(folder, "reports")
            write_rounds(reports, case["rounds"])
            rows, shared = compare.read_rows(rows_path)
            sides, _ = compare.read_rounds(reports, rows, shared)
        numbers = sorted(set.intersection(*(set(side.by_round) for pair in sides.values() for side in pair)))
        self.assertGreaterEqual(len(numbers), 2 * rounds)
        draw = random.Random(298)
        named = {row: 0 for _, row in sides}
        for _ in range(comparisons):
            chosen = set(draw.sample(numbers, rounds))
            for (_, row), pair in sides.items():
                base, work = (compare.SideTimes() for _ in pair)
                for whole, part in zip(pair, (base, work)):
                    part.by_round = {number: time for number, time in whole.by_round.items() if number in chosen}
                if compare.verdict(base, work) in ("slower", "faster"):
                    named[row] += 1
        return {row: count / comparisons for row, count in named.items()}

    def test_recorded_comparisons(self):
        # Real rounds kept from the command (each row's repetitions): the same commit on both sides
        # names no row, on a shared machine as on a quiet one; the build before the culling and
        # effects regressions beside the one with them names the three effects rows, whose batches
        # timed a new buffer's pages every frame, and the culling row beside three workers, whose
        # rounds' ratios hold its slowdown where the rounds themselves spread wider than it; on a
        # quiet machine the culling row on the main thread alone too. On the shared machine every
        # row that is not named is not judged; on the quiet machine (rounds recorded before the rows
        # whose threads meet ran on processors that share a cache) those rows, and the particle
        # update beside the regressions, are not judged. Twenty rounds with those rows on processors
        # that shared a cache judge every row, name nothing between two builds of one commit and
        # name the five regressed rows. A change by hand to the culling code names the two culling
        # rows, whether each run's program was laid out by its round's seed or not, and no other row
        # of the six programs beside; twenty rounds of one commit so laid out name nothing and judge
        # every row. A change that adds a function to a file all seven programs link and slows the
        # culling loop names the two culling rows and no other in each of three comparisons of
        # twenty rounds of their own, with the functions ordered by their names' hashes and the
        # seed; each judges the particle update, the row most sensitive to its code's place, where
        # twenty rounds of the same change with the list of sections shuffled by the seed (the two
        # sides of a round then as far apart as two rounds) did not, twice (on a machine as loaded,
        # the second time more so).
        with open(RECORDED, encoding="utf-8") as stream:
            recorded = json.load(stream)
        effects = ["BM_BillboardBatchBesideOneThreadFilling/1", "BM_HalosBesideOneThreadWriting/1",
                   "BM_LineBatchBesideOneThreadBuilding/4"]
        culling = ["BM_CullScene/0", "BM_CullScene/3"]
        quiet_unjudged = ["BM_Animator_UpdateAnimators", "BM_DrawSpriteNodeBatch/1"]
        shuffled_unjudged = sorted(["BM_LineBatchBesideOneThreadBuilding/4", "BM_BillboardBatchBesideOneThreadFilling/1",
                                    "BM_HalosBesideOneThreadWriting/1", "BM_Animator_UpdateAnimators",
                                    "BM_DrawSpriteNodeBatch/1", "BM_UpdateSystem_NoOptionalModules"])
        cases = (("same commit", [], None),
                 ("same commit on a quiet machine", [], sorted(quiet_unjudged + ["BM_HalosBesideOneThreadWriting/1"])),
                 ("regressions", sorted(effects + culling[1:]), None),
                 ("regressions on a quiet machine", sorted(effects + culling),
                  sorted(quiet_unjudged + ["BM_UpdateSystem_NoOptionalModules"])),
                 ("same commit, the rows whose threads meet on shared caches", [], []),
                 ("regressions, the rows whose threads meet on shared caches", sorted(effects + culling), []),
                 ("a change outside a row's code, each run laid out by its round's seed", culling, []),
                 ("a change outside a row's code, one layout a side", culling, []),
                 ("same commit, each run laid out by its round's seed", [], []),
                 ("a change outside the code of six programs' rows, each run laid out by its round's seed", culling, []),
                 ("a change that adds a function, each run laid out by its round's seed, first of three", culling,
                  ["BM_Animator_UpdateAnimators"]),
                 ("a change that adds a function, each run laid out by its round's seed, second of three", culling,
                  sorted(["BM_LineBatchBesideOneThreadBuilding/4", "BM_BillboardBatchBesideOneThreadFilling/1",
                          "BM_Animator_UpdateAnimators", "BM_DrawSpriteNodeBatch/1"])),
                 ("a change that adds a function, each run laid out by its round's seed, third of three", culling,
                  sorted(["BM_LineBatchBesideOneThreadBuilding/4", "BM_HalosBesideOneThreadWriting/1",
                          "BM_Animator_UpdateAnimators"])),
                 ("a change that adds a function, the sections shuffled by the round's seed, first of two", culling,
                  shuffled_unjudged),
                 ("a change that adds a function, the sections shuffled by the round's seed, second of two", culling,
                  shuffled_unjudged))
        self.assertEqual(sorted(recorded), sorted(name for name, _, _ in cases))
        for name, expected_slower, expected_unjudged in cases:
            with self.subTest(name):
                case = recorded[name]
                self.assertEqual(sorted(case["slower"]), expected_slower, case["note"])
                verdicts, closing, status = self.table(case["rows"], case["rounds"])
                self.assertEqual(len(verdicts), len(case["rows"].splitlines()))
                # A shared row's verdict goes on to say how many of its rounds shared a cache.
                named = sorted(row for row, (_, shown) in verdicts.items() if shown.split(" (")[0] == "slower")
                self.assertEqual(named, expected_slower)
                unjudged = sorted(row for row, (_, shown) in verdicts.items() if shown.startswith("not judged"))
                if expected_unjudged is None:
                    # Every row that is not named.
                    self.assertEqual(unjudged, sorted(set(verdicts) - set(expected_slower)))
                else:
                    self.assertEqual(unjudged, expected_unjudged)
                self.assertFalse([row for row, (_, shown) in verdicts.items() if shown.startswith("FAILED")])
                self.assertEqual(status, 1 if expected_slower else 3 if unjudged else 0)


if __name__ == "__main__":
    unittest.main()

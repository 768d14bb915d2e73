#!/usr/bin/env python3
"""The frame-row comparison's list, filter and spread rule, over rounds written here and over rounds
recorded from real comparisons (CompareFrameRowsRecorded.json)."""

import contextlib
import importlib.util
import io
import json
import os
import re
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
_SPEC = importlib.util.spec_from_file_location("compare_frame_rows", os.path.join(HERE, "compare-frame-rows.py"))
compare = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(compare)
RECORDED = os.path.join(HERE, "CompareFrameRowsRecorded.json")


def run(name, real, cpu, unit="us", **extra):
    entry = {"name": name, "run_name": name, "run_type": "iteration", "real_time": real, "cpu_time": cpu,
             "time_unit": unit}
    entry.update(extra)
    return entry


def write_rounds(folder, rounds):
    """rounds: a list of {"base": {program: benchmarks or None}, "work": {...}}; None writes the empty
    report of a side without the program's rows."""
    for number, sides in enumerate(rounds, 1):
        for side, programs in sides.items():
            os.makedirs(os.path.join(folder, str(number), side), exist_ok=True)
            for program, benchmarks in programs.items():
                with open(os.path.join(folder, str(number), side, program + ".json"), "w", encoding="utf-8") as stream:
                    if benchmarks is not None:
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

    def test_a_row_is_slower_only_beyond_both_spreads_and_the_least_change(self):
        # Named slower when the work tree's fastest round is above the base's slowest and its
        # median more than 2% above the base's; faster the other way round; else within. From eight
        # rounds on one round of each side may fall on the other's side, not two; below, none.
        cases = [
            ("eight rounds, one of each side across", [100, 101, 102, 103, 104, 105, 106, 115],
             [110, 111, 112, 113, 114, 115, 116, 102], "1.09x", "slower"),
            ("eight rounds, two of the work tree's across", [100, 101, 102, 103, 104, 105, 106, 107],
             [108, 109, 110, 111, 112, 113, 103, 102], "1.06x", "within its spread"),
            ("eight rounds, two of the base's across", [100, 101, 102, 103, 104, 105, 111, 112],
             [110, 111, 112, 113, 114, 115, 116, 117], "1.10x", "within its spread"),
            ("eight rounds, one of each side across, faster", [110, 111, 112, 113, 114, 115, 116, 102],
             [100, 101, 102, 103, 104, 105, 106, 115], "0.92x", "faster"),
            ("six rounds, one of each side across: 115 over 102 resolves a slowdown of 22.6% at least",
             [100, 101, 102, 103, 104, 115], [110, 111, 112, 113, 114, 102], "1.09x",
             "not judged: its rounds resolve only 22.6%"),
            ("disjoint, 10% over", [100, 102, 101], [111, 112, 110], "1.10x", "slower"),
            ("one round of the work tree inside the base's range", [100, 106, 101], [111, 105, 110], "1.09x",
             "within its spread"),
            ("disjoint but 1% over", [100, 100.2, 100.1], [101.1, 101.2, 101], "1.01x", "within its spread"),
            ("disjoint, 10% under", [111, 112, 110], [100, 102, 101], "0.91x", "faster"),
            ("the same times", [100, 101, 102], [100, 101, 102], "1.00x", "within its spread"),
        ]
        for what, base, work, ratio, expected in cases:
            with self.subTest(what):
                verdicts, closing, status = self.table("Frames BM_Row\n", self.rounds_of(base, work))
                self.assertEqual(verdicts["BM_Row"], (ratio, expected))
                self.assertEqual(status, 1 if expected == "slower" else 0)
                if expected == "slower":
                    self.assertIn("slower than the base by more than their spread: BM_Row", closing)
                else:
                    self.assertIn("no row got slower than the base by more than its spread", closing)

    def test_a_row_whose_rounds_resolve_no_tenth_is_not_judged(self):
        # The resolution is the least slowdown of the median the rule would name with these spreads:
        # the base's slowest kept round over the work tree's fastest, times the medians' ratio, and
        # never below the least change. Past 10% a row that is not named is not judged; a row named
        # slower or faster stays so, since its rounds fell apart all the same.
        cases = [
            ("the same times", [100, 100, 100], [100, 100, 100], "2.0%", "within its spread"),
            ("the base's slowest round 9.5% over", [100, 100, 109.5], [100, 100, 100], "9.5%", "within its spread"),
            ("the base's slowest round 10.5% over", [100, 100, 110.5], [100, 100, 100], "10.5%",
             "not judged: its rounds resolve only 10.5%"),
            ("the work tree's fastest round 9.5% under", [100, 100, 100], [91.3, 100, 100], "9.5%",
             "within its spread"),
            ("the work tree's fastest round 10.5% under", [100, 100, 100], [90.5, 100, 100], "10.5%",
             "not judged: its rounds resolve only 10.5%"),
            ("slower beyond a wide spread", [100, 101, 150], [160, 161, 162], "49.4%", "slower"),
            ("faster beyond a wide spread", [160, 161, 162], [100, 101, 150], "2.0%", "faster"),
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
                self.assertEqual(status, 1 if expected == "slower" else 0)

    def test_a_row_is_timed_by_the_clock_its_goal_compares(self):
        # A row timed by the wall clock or by hand is compared by the wall clock (its processor time,
        # the joining thread's, is left out), a plain row by processor time.
        rounds = []
        for number in range(3):
            rounds.append({
                "base": {"Frames": [run("BM_Threads/real_time", 100 + number, 10), run("BM_Hand/manual_time", 100 + number, 10),
                                    run("BM_Plain", 10, 100 + number)]},
                "work": {"Frames": [run("BM_Threads/real_time", 150 + number, 10), run("BM_Hand/manual_time", 100 + number, 90),
                                    run("BM_Plain", 90, 100 + number)]},
            })
        verdicts, _, status = self.table("Frames BM_Threads\nFrames BM_Hand\nFrames BM_Plain\n", rounds)
        self.assertEqual(verdicts["BM_Threads"], ("1.50x", "slower"))
        self.assertEqual(verdicts["BM_Hand"], ("1.00x", "within its spread"))
        self.assertEqual(verdicts["BM_Plain"], ("1.00x", "within its spread"))
        self.assertEqual(status, 1)

    def test_a_round_takes_the_fastest_of_its_repetitions(self):
        # Each run repeats the row; its report holds the repetitions and their aggregates. The base's
        # rounds are 100-104 at their fastest however slow their other repetitions, the work tree's
        # 110-112: named slower by the fastest ones, which the medians (120 and 125) would not show.
        def repetitions(name, fastest, others):
            return [run(name, 5, fastest)] + [run(name, 5, value) for value in others] + [
                dict(run(name, 5, sorted([fastest] + others)[1]), name=name + "_median", run_type="aggregate",
                     aggregate_name="median")]
        rounds = [{"base": {"Frames": repetitions("BM_Row", base, [120, 190])},
                   "work": {"Frames": repetitions("BM_Row", work, [125, 130])}}
                  for base, work in ((100, 110), (104, 112), (102, 111))]
        verdicts, _, status = self.table("Frames BM_Row\n", rounds)
        self.assertEqual(verdicts["BM_Row"], ("1.09x", "slower"))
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

    def test_the_list_reads_program_and_row_and_refuses_other_lines(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "rows.txt")
            with open(path, "w", encoding="utf-8") as stream:
                stream.write("# a comment\n\nOne BM_A/0  # why it is listed\nOne BM_B\nTwo BM_C/real\nOne BM_A/0\n")
            self.assertEqual(compare.read_rows(path), {"One": ["BM_A/0", "BM_B"], "Two": ["BM_C/real"]})
            for text in ("One\n", "One BM_A BM_B\n", "One A\n", "# nothing\n"):
                with open(path, "w", encoding="utf-8") as stream:
                    stream.write(text)
                with self.subTest(text=text), self.assertRaises(compare.CompareError):
                    compare.read_rows(path)
        printed = io.StringIO()
        with contextlib.redirect_stderr(printed):
            self.assertEqual(compare.main([]), 2)
            self.assertEqual(compare.main(["main", "--rounds", "1"]), 2)
            self.assertEqual(compare.main(["main", "--bogus"]), 2)

    def test_the_filter_names_exactly_the_listed_rows_runs(self):
        # As --benchmark_list_tests prints them: settings after the arguments, a thread count after
        # the settings; a row is not its prefix's neighbour (BM_Cull/3 beside BM_Cull/30).
        listed = ["BM_Cull/0/real_time", "BM_Cull/3/real_time", "BM_Cull/30/real_time", "BM_Copy/real_time",
                  "BM_Pool/real_time/threads:4", "BM_Pool/real_time/threads:8", "BM_Beside/1/min_time:2.000/manual_time"]
        pattern = re.compile(compare.runs_filter(listed, ["BM_Cull/3", "BM_Pool/threads:4", "BM_Beside/1"]))
        self.assertEqual([name for name in listed if pattern.search(name)],
                         ["BM_Cull/3/real_time", "BM_Pool/real_time/threads:4", "BM_Beside/1/min_time:2.000/manual_time"])
        self.assertIsNone(compare.runs_filter(listed, ["BM_Gone"]))

    def test_recorded_comparisons(self):
        # Real rounds kept from the command (each row's repetitions): the same commit on both sides
        # names no row, on a shared machine as on a quiet one; the build before the culling and
        # effects regressions beside the one with them names the three effects rows, whose batches
        # timed a new buffer's pages every frame, and on a quiet machine the two culling rows too.
        # On the shared machine every row's rounds spread past 10%, the culling rows' wider than
        # their regression: the rows not named there are said to be not judged. On the quiet machine
        # the rows whose threads meet a worker's and the particle update are not judged.
        with open(RECORDED, encoding="utf-8") as stream:
            recorded = json.load(stream)
        effects = ["BM_BillboardBatchBesideOneThreadFilling/1", "BM_HalosBesideOneThreadWriting/1",
                   "BM_LineBatchBesideOneThreadBuilding/4"]
        culling = ["BM_CullScene/0", "BM_CullScene/3"]
        quiet_unjudged = ["BM_Animator_UpdateAnimators", "BM_DrawSpriteNodeBatch/1", "BM_UpdateSystem_NoOptionalModules"]
        cases = (("same commit", [], None), ("same commit on a quiet machine", [],
                                             sorted(quiet_unjudged + effects[:2])),
                 ("regressions", effects, None),
                 ("regressions on a quiet machine", sorted(effects + culling), quiet_unjudged))
        self.assertEqual(sorted(recorded), sorted(name for name, _, _ in cases))
        for name, expected_slower, expected_unjudged in cases:
            with self.subTest(name):
                case = recorded[name]
                self.assertEqual(sorted(case["slower"]), expected_slower, case["note"])
                verdicts, closing, status = self.table(case["rows"], case["rounds"])
                self.assertEqual(len(verdicts), len(case["rows"].splitlines()))
                self.assertEqual(sorted(row for row, (_, shown) in verdicts.items() if shown == "slower"), expected_slower)
                unjudged = sorted(row for row, (_, shown) in verdicts.items() if shown.startswith("not judged"))
                if expected_unjudged is None:
                    # Every row that is not named.
                    self.assertEqual(unjudged, sorted(set(verdicts) - set(expected_slower)))
                else:
                    self.assertEqual(unjudged, expected_unjudged)
                self.assertFalse([row for row, (_, shown) in verdicts.items() if shown.startswith("FAILED")])
                self.assertEqual(status, 1 if expected_slower else 0)


if __name__ == "__main__":
    unittest.main()

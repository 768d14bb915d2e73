#!/usr/bin/env python3
"""The goal table of the benchmark command, over small reports and sources written here."""

import contextlib
import importlib.util
import io
import json
import os
import re
import tempfile
import unittest

_SPEC = importlib.util.spec_from_file_location(
    "benchmark_goals", os.path.join(os.path.dirname(os.path.abspath(__file__)), "benchmark-goals.py"))
goals = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(goals)


def run(name, real, cpu, unit="ns", **extra):
    entry = {"name": name, "run_name": name, "run_type": "iteration", "real_time": real, "cpu_time": cpu,
             "time_unit": unit}
    entry.update(extra)
    return entry


def median(name, real, cpu, unit="ns", repetitions=None):
    entry = run(name, real, cpu, unit)
    entry.update({"name": name + "_median", "run_type": "aggregate", "aggregate_name": "median"})
    if repetitions is not None:
        entry["repetitions"] = repetitions
    return entry


class GoalTableTests(unittest.TestCase):
    def table(self, goal_lines, reports, contexts=None):
        """The printed table's (ratio, verdict) per row, its last line and the status; the clock and
        spread columns and the notes are kept in self.clocks, self.spreads and self.notes."""
        with tempfile.TemporaryDirectory() as folder:
            sources = os.path.join(folder, "src")
            jsons = os.path.join(folder, "json")
            os.makedirs(sources)
            os.makedirs(jsons)
            with open(os.path.join(sources, "PairBenchmarks.cpp"), "w", encoding="utf-8") as source:
                source.write("// The pairs under test; a goal is prose here.\n")
                source.writelines("// goal " + line + "\n" for line in goal_lines)
            for program, benchmarks in reports.items():
                with open(os.path.join(jsons, program + ".json"), "w", encoding="utf-8") as report:
                    if benchmarks is not None:
                        json.dump({"context": (contexts or {}).get(program, {}), "benchmarks": benchmarks}, report)
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                status = goals.main([jsons, sources])
        lines = printed.getvalue().splitlines()
        verdicts = {}
        self.clocks = {}
        self.spreads = {}
        self.notes = [line for line in lines if line.startswith("note: ")]
        for line in lines[2:]:
            # Columns stand two spaces apart at least; a value holds single spaces only.
            fields = re.split(r"\s{2,}", line.strip())
            if len(fields) >= 8 and fields[0] in reports:
                verdicts[fields[1]] = (fields[4], fields[7])
                self.clocks[fields[1]] = fields[3]
                self.spreads[fields[1]] = fields[5]
        return verdicts, lines[-1], status

    def test_ratios_take_the_time_each_row_was_timed_by(self):
        # Processor time for plain rows, wall time where the row was timed by the clock or by hand;
        # settings in the run's name are not part of the row's name.
        verdicts, summary, status = self.table(
            ["BM_Engine <= 1.5 x BM_Anchor", "BM_Gl <= 1.3 x BM_RawGl", "BM_Slow <= 1.2 x BM_Anchor"],
            {"Pairs": [run("BM_Engine", 900, 140), run("BM_Anchor", 100, 100),
                       run("BM_Gl/real_time", 130, 20, "ms"), run("BM_RawGl/min_time:2.000/real_time", 110, 10, "ms"),
                       run("BM_Slow", 100, 125)]})
        self.assertEqual(verdicts["BM_Engine"], ("1.40x", "met"))
        self.assertEqual(verdicts["BM_Gl"], ("1.18x", "met"))
        self.assertEqual(verdicts["BM_Slow"], ("1.25x", "MISSED"))
        self.assertEqual(summary, "2 met, 0 at their goal, 1 missed, 0 failed, 0 skipped, 0 not run")
        self.assertEqual(self.clocks, {"BM_Engine": "cpu, 1 run", "BM_Gl": "wall, 1 run", "BM_Slow": "cpu, 1 run"})
        self.assertEqual(status, 0)

    def test_medians_stand_for_repeated_rows(self):
        # The report's median where it has one, else the repetitions' own.
        verdicts, _, _ = self.table(
            ["BM_Engine/4 <= 2 x BM_Anchor/4", "BM_Bare <= 2 x BM_Anchor/4"],
            {"Pairs": [run("BM_Engine/4", 0, 900), run("BM_Engine/4", 0, 100), median("BM_Engine/4", 0, 300),
                       run("BM_Anchor/4", 0, 150), median("BM_Anchor/4", 0, 200),
                       run("BM_Bare", 0, 900), run("BM_Bare", 0, 100), run("BM_Bare", 0, 500)]})
        self.assertEqual(verdicts["BM_Engine/4"][0], "1.50x")
        self.assertEqual(verdicts["BM_Bare"][0], "2.50x")

    def test_a_verdict_carries_its_spread_over_repetitions(self):
        # The spread runs from the row's fastest over the anchor's slowest to the row's slowest over
        # the anchor's fastest: anchor 99-101 beside rows of 100-104 (0.99-1.05), 115-125 (1.14-1.26)
        # and 130-134 (1.29-1.35), against a goal of 1.2. The row's median stands for its ratio.
        anchor = [run("BM_Anchor", 0, value) for value in (100, 101, 99, 100, 100)]
        def rows(name, values):
            return [run(name, 0, value) for value in values]
        verdicts, summary, status = self.table(
            ["BM_Within <= 1.2 x BM_Anchor", "BM_Across <= 1.2 x BM_Anchor", "BM_Over <= 1.2 x BM_Anchor",
             "BM_Single <= 1.2 x BM_Lone"],
            {"Pairs": anchor + rows("BM_Within", (100, 102, 104, 101, 103)) + rows("BM_Across", (115, 118, 125, 120, 122))
             + rows("BM_Over", (130, 134, 131, 133, 132)) + [run("BM_Single", 0, 119), run("BM_Lone", 0, 100)]})
        self.assertEqual(verdicts["BM_Within"], ("1.02x", "met"))
        self.assertEqual(self.spreads["BM_Within"], "0.99-1.05 (6%)")
        self.assertEqual(verdicts["BM_Across"], ("1.20x", "at its goal"))
        self.assertEqual(self.spreads["BM_Across"], "1.14-1.26 (10%)")
        self.assertEqual(verdicts["BM_Over"], ("1.32x", "MISSED"))
        self.assertEqual(self.spreads["BM_Over"], "1.29-1.35 (5%)")
        self.assertEqual(verdicts["BM_Single"], ("1.19x", "met"), "one run: its ratio decides")
        self.assertEqual(self.spreads["BM_Single"], "-")
        self.assertEqual(self.clocks["BM_Within"], "cpu, median of 5")
        self.assertEqual(summary, "2 met, 1 at their goal, 1 missed, 0 failed, 0 skipped, 0 not run")
        self.assertEqual(status, 0)

    def test_rounds_pair_each_rows_run_with_its_anchors_in_the_same_process(self):
        # Three rounds, a report each, whose load moves the anchor 80-120: a row 1.1 times its anchor
        # in every round is met against 1.2 (across the rounds it would span 0.73-1.65), one 1.3
        # times is missed, and one slow in a single process (1.1, 1.3, 1.1) is at its goal. An
        # anchor run outside the rounds is paired across the repetitions, as one process's are.
        anchor = (100, 120, 80)
        factors = {"BM_Steady": (1.1, 1.1, 1.1), "BM_Slower": (1.3, 1.3, 1.3), "BM_OneSlow": (1.1, 1.3, 1.1)}
        reports = {"Pairs": [run(name, 0, 1) for name in factors] + [run("BM_Anchor", 0, 1), run("BM_Loose", 0, 1),
                                                                       run("BM_Apart", 0, 1)]}
        for number in range(3):
            reports[f"Pairs.repeated-cpu.{number + 1}"] = [run("BM_Anchor", 0, anchor[number])] + [
                run(name, 0, anchor[number] * factor[number]) for name, factor in factors.items()] + [
                run("BM_Loose", 0, (110, 132, 88)[number])]
        reports["Pairs.repeated"] = [run("BM_Apart", 0, value) for value in (99, 101)]
        lines = [name + " <= 1.2 x BM_Anchor" for name in factors] + ["BM_Loose <= 1.2 x BM_Apart"]
        verdicts, summary, status = self.table(lines, reports)
        self.assertEqual(verdicts["BM_Steady"], ("1.10x", "met"))
        self.assertEqual(self.spreads["BM_Steady"], "1.10-1.10 (0%)")
        self.assertEqual(verdicts["BM_Slower"], ("1.30x", "MISSED"))
        self.assertEqual(verdicts["BM_OneSlow"], ("1.10x", "at its goal"))
        self.assertEqual(self.spreads["BM_OneSlow"], "1.10-1.30 (18%)")
        self.assertEqual(verdicts["BM_Loose"], ("1.10x", "at its goal"))
        self.assertEqual(self.spreads["BM_Loose"], "0.87-1.33 (42%)")
        self.assertEqual(self.clocks["BM_Steady"], "cpu, median of 3")
        self.assertEqual(summary, "1 met, 2 at their goal, 1 missed, 0 failed, 0 skipped, 0 not run")
        self.assertEqual(status, 0)

    def test_a_round_of_repetitions_stands_by_its_fastest_of_each_row(self):
        # Three rounds of three repetitions, one repetition of each side disturbed in every round
        # (30-70% slower): the fastest of each round are 100, 100, 99 for the anchor and 110, 110,
        # 109 for the row, 1.10 throughout, met against 1.2 and not noted; every repetition of
        # the rounds paired would span 0.73-1.70. A round with one failed repetition fails its row
        # even where its other repetitions ran.
        anchor = ((100, 130, 101), (102, 100, 140), (99, 150, 100))
        row = ((110, 160, 111), (150, 110, 112), (109, 111, 170))
        reports = {"Pairs": [run("BM_Row/real_time", 1, 1), run("BM_Anchor/real_time", 1, 1),
                             run("BM_Broken/real_time", 1, 1)]}
        for number in range(3):
            reports[f"Pairs.repeated.{number + 1}"] = [
                run(name, value, 1) for name, values in (("BM_Anchor/real_time", anchor[number]),
                                                         ("BM_Row/real_time", row[number]),
                                                         ("BM_Broken/real_time", row[number]))
                for value in values]
        # Timed before its check failed it, and slower than the round's others.
        reports["Pairs.repeated.2"][-2] = run("BM_Broken/real_time", 200, 1, error_occurred=True,
                                              error_message="the batch drew nothing")
        verdicts, _, status = self.table(["BM_Row <= 1.2 x BM_Anchor", "BM_Broken <= 1.2 x BM_Anchor"], reports)
        self.assertEqual(verdicts["BM_Row"], ("1.10x", "met"))
        self.assertEqual(self.spreads["BM_Row"], "1.10-1.10 (0%)")
        self.assertEqual(self.clocks["BM_Row"], "wall, median of 3")
        self.assertEqual(self.notes, [])
        self.assertEqual(verdicts["BM_Broken"][1], "FAILED: the batch drew nothing")
        self.assertEqual(status, 1)

    def test_a_counter_anchors_spread_pairs_each_repetition_with_its_own_counter(self):
        # 2.0 ms beside 1,600 us, 2.1 beside 1,700 and 2.2 beside 1,800: 1.25, 1.24 and 1.22, whose
        # median repetition (2.1 ms) gives the ratio; across the repetitions it would be 1.11-1.38.
        repetitions = [run("BM_Beside/1/manual_time", wall, 9, "ms", anchorUs=counter)
                       for wall, counter in ((2.0, 1600.0), (2.1, 1700.0), (2.2, 1800.0))]
        for goal, verdict in (("1.2", "MISSED"), ("1.23", "at its goal"), ("1.25", "met")):
            with self.subTest(goal=goal):
                verdicts, _, _ = self.table(["BM_Beside/1 <= " + goal + " x :anchorUs[us]"], {"Pairs": repetitions})
                self.assertEqual(verdicts["BM_Beside/1"], ("1.24x", verdict))
                self.assertEqual(self.spreads["BM_Beside/1"], "1.22-1.25 (2%)")

    def test_a_wall_clock_pair_spread_past_a_tenth_is_noted(self):
        # Ratios 0.95-1.15 (20% of 1.00) and 0.98-1.02 (4%).
        wide = [run("BM_Wide/real_time", value, 1) for value in (95, 100, 115)]
        narrow = [run("BM_Narrow/real_time", value, 1) for value in (98, 100, 102)]
        anchor = [run("BM_Anchor/real_time", 100, 1) for _ in range(3)]
        verdicts, _, _ = self.table(["BM_Wide <= 1.5 x BM_Anchor", "BM_Narrow <= 1.5 x BM_Anchor"],
                                    {"Pairs": wide + narrow + anchor})
        self.assertEqual(verdicts["BM_Wide"], ("1.00x", "met"))
        self.assertEqual(self.notes, ["note: BM_Wide (Pairs) spreads 0.95-1.15 (20%) over its repetitions: "
                                      "a pair timed by the wall clock should stay within 10%"])

    def test_a_counter_anchor_is_read_in_its_unit(self):
        # The row's 2 ms beside 1,600 us and beside 2.5 ms.
        verdicts, _, _ = self.table(
            ["BM_Beside/1 <= 1.2 x :anchorUs[us]", "BM_BesideGl <= 1.3 x :rawGLms[ms]"],
            {"Pairs": [run("BM_Beside/1/manual_time", 2, 9, "ms", anchorUs=1600.0),
                       run("BM_BesideGl/manual_time", 2, 9, "ms", rawGLms=2.5)]})
        self.assertEqual(verdicts["BM_Beside/1"], ("1.25x", "MISSED"))
        self.assertEqual(verdicts["BM_BesideGl"], ("0.80x", "met"))

    def test_a_failed_row_a_missing_anchor_and_a_bad_line_fail_the_table(self):
        cases = [
            (["BM_Engine <= 1.5 x BM_Anchor"],
             [run("BM_Engine", 0, 0, error_occurred=True, error_message="the frame drew nothing"), run("BM_Anchor", 1, 1)],
             "FAILED: the frame drew nothing"),
            (["BM_Engine <= 1.5 x BM_Gone"], [run("BM_Engine", 1, 1)], "FAILED: anchor not run"),
            (["BM_Engine <= 1.5 x :anchorUs[us]"], [run("BM_Engine", 1, 1)], "FAILED: no counter anchorUs"),
        ]
        for goal_lines, benchmarks, verdict in cases:
            with self.subTest(verdict=verdict):
                verdicts, _, status = self.table(goal_lines, {"Pairs": benchmarks})
                self.assertEqual(verdicts["BM_Engine"][1], verdict)
                self.assertEqual(status, 1)
        _, _, status = self.table(["BM_Engine <= x BM_Anchor"], {"Pairs": [run("BM_Engine", 1, 1)]})
        self.assertEqual(status, 1)

    def test_rows_a_filter_left_out_are_only_counted(self):
        # An empty report is what a program writes when the filter matched none of its rows.
        verdicts, summary, status = self.table(
            ["BM_Engine <= 1.5 x BM_Anchor", "BM_Other <= 1.5 x BM_Anchor"],
            {"Pairs": [run("BM_Engine", 1, 1), run("BM_Anchor", 1, 1)], "Empty": None})
        self.assertEqual(set(verdicts), {"BM_Engine"})
        self.assertEqual(summary, "1 met, 0 at their goal, 0 missed, 0 failed, 0 skipped, 1 not run")
        self.assertEqual(status, 0)

    def test_a_pair_is_timed_by_the_wall_clock_when_either_side_is(self):
        # The anchor runs on threads of its own, timed by the wall clock: the row's wall time
        # stands beside it, not its processor time (the joining thread's, 100), and the other way
        # round; neither side marked keeps processor time for both.
        verdicts, _, _ = self.table(
            ["BM_Engine <= 1.5 x BM_Threads", "BM_Threaded <= 1.5 x BM_Plain", "BM_Local <= 1.5 x BM_Plain"],
            {"Pairs": [run("BM_Engine", 600, 100), run("BM_Threads/real_time", 300, 20),
                       run("BM_Threaded/real_time", 200, 10), run("BM_Plain", 1000, 150),
                       run("BM_Local", 1000, 180)]})
        self.assertEqual(verdicts["BM_Engine"], ("2.00x", "MISSED"))
        self.assertEqual(verdicts["BM_Threaded"], ("0.20x", "met"))
        self.assertEqual(verdicts["BM_Local"], ("1.20x", "met"))
        self.assertEqual(self.clocks["BM_Engine"], "wall, 1 run")
        self.assertEqual(self.clocks["BM_Threaded"], "wall, 1 run")
        self.assertEqual(self.clocks["BM_Local"], "cpu, 1 run")

    def test_notes_name_pairs_whose_clock_leaves_their_work_out(self):
        # A processor-timed side whose thread was busy for less than half its wall time, and a
        # wall-timed pair from one run, are named; a busy thread and repeated rows are not.
        _, _, status = self.table(
            ["BM_Copy <= 1.5 x BM_Child", "BM_Gl <= 1.5 x BM_RawGl", "BM_Repeated <= 1.5 x BM_RawGl2"],
            {"Pairs": [run("BM_Copy", 100, 60), run("BM_Child", 100, 10),
                       run("BM_Gl/real_time", 10, 1), run("BM_RawGl/real_time", 10, 1),
                       median("BM_Repeated/real_time", 10, 1, repetitions=5),
                       median("BM_RawGl2/real_time", 10, 1, repetitions=5)]})
        self.assertEqual(status, 0)
        self.assertEqual(len(self.notes), 2, self.notes)
        self.assertIn("BM_Child", self.notes[0])
        self.assertIn("busy for 10%", self.notes[0])
        self.assertIn("BM_Gl (Pairs) is timed by the wall clock from one run", self.notes[1])
        self.assertEqual(self.clocks["BM_Repeated"], "wall, median of 5")

    def test_a_goal_on_more_cores_than_the_run_had_is_skipped(self):
        # The run's own core count (its "cores" context) decides before the machine's; with
        # neither the goal stands.
        lines = ["BM_Pool/8 <= 0.6 x BM_Pool/0 on 8 cores", "BM_Pool/2 <= 0.6 x BM_Pool/0 on 2 cores"]
        benchmarks = [run("BM_Pool/8/real_time", 50, 1), run("BM_Pool/2/real_time", 70, 1), run("BM_Pool/0/real_time", 100, 99)]
        cases = [
            ({"cores": "5", "num_cpus": 15}, {"BM_Pool/2": ("0.70x", "MISSED")}, "0 met, 0 at their goal, 1 missed, 0 failed, 1 skipped, 0 not run"),
            ({"num_cpus": 8}, {"BM_Pool/8": ("0.50x", "met"), "BM_Pool/2": ("0.70x", "MISSED")},
             "1 met, 0 at their goal, 1 missed, 0 failed, 0 skipped, 0 not run"),
            ({}, {"BM_Pool/8": ("0.50x", "met"), "BM_Pool/2": ("0.70x", "MISSED")},
             "1 met, 0 at their goal, 1 missed, 0 failed, 0 skipped, 0 not run"),
        ]
        for context, expected, summary in cases:
            with self.subTest(context=context):
                verdicts, last, status = self.table(lines, {"Pairs": benchmarks}, {"Pairs": context})
                self.assertEqual({row: verdict for row, verdict in verdicts.items() if verdict[0] != "-"}, expected)
                self.assertEqual(last, summary)
                self.assertEqual(status, 0)
        verdicts, _, _ = self.table(lines, {"Pairs": benchmarks}, {"Pairs": {"cores": "4"}})
        self.assertEqual(verdicts["BM_Pool/8"], ("-", "skipped: holds on 8 cores, the run had 4"))

    def test_every_pair_repeats_by_its_clock_and_the_medians_stand(self):
        # --repeat names the rows of the pairs timed by the wall clock (a counter anchor is the row's
        # own) on its first line and those timed by processor time on its second, as filters of
        # their run names as the report spells them, settings included; a program's repeated
        # reports then stand for those rows. A threaded row's settings come before its thread
        # count, so its run name is not its row's name with settings appended. A row in pairs of
        # both kinds repeats with the wall clock's.
        lines = ["BM_Pool/4 <= 0.5 x BM_Pool/0", "BM_Plain <= 1.5 x BM_Anchor", "BM_Beside <= 1.2 x :anchorUs[us]",
                 "BM_Stack/threads:4 <= 1.5 x BM_Deque/threads:4", "BM_Other <= 1.5 x BM_Pool/0"]
        first = [run("BM_Pool/4/real_time", 90, 1), run("BM_Pool/0/real_time", 100, 99), run("BM_Plain", 1, 1),
                 run("BM_Anchor", 1, 1), run("BM_Beside/min_time:2.000/manual_time", 3, 9, anchorUs=0.002),
                 run("BM_Stack/real_time/threads:4", 80, 1), run("BM_Deque/real_time/threads:4", 100, 4),
                 run("BM_Stack/real_time/threads:8", 80, 1), run("BM_Deque/real_time/threads:8", 100, 4),
                 run("BM_Other", 1, 1)]
        with tempfile.TemporaryDirectory() as folder:
            sources = os.path.join(folder, "src")
            os.makedirs(sources)
            with open(os.path.join(sources, "PairBenchmarks.cpp"), "w", encoding="utf-8") as source:
                source.writelines("// goal " + line + "\n" for line in lines)
            report = os.path.join(folder, "Pairs.json")
            with open(report, "w", encoding="utf-8") as stream:
                json.dump({"context": {}, "benchmarks": first}, stream)
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                goals.main(["--repeat", report, sources])
            wall, cpu = printed.getvalue().split("\n")[:2]
            names = ["BM_Pool/4/real_time", "BM_Pool/0/real_time", "BM_Beside/min_time:2.000/manual_time",
                     "BM_Stack/real_time/threads:4", "BM_Deque/real_time/threads:4", "BM_Other",
                     "BM_Plain", "BM_Anchor", "BM_Pool/40/real_time", "BM_Stack/real_time/threads:8",
                     "BM_Stack/real_time/threads:40", "BM_Stack/threads:4"]
            self.assertEqual([name for name in names if re.search(wall, name)], names[:6])
            self.assertEqual([name for name in names if re.search(cpu, name)], names[6:8])
            plain = os.path.join(folder, "Plain.json")
            with open(plain, "w", encoding="utf-8") as stream:
                json.dump({"context": {}, "benchmarks": [run("BM_Plain", 1, 1), run("BM_Anchor", 1, 1)]}, stream)
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                goals.main(["--repeat", plain, sources])
            self.assertEqual(printed.getvalue(), "\n^(BM_Anchor|BM_Plain)$\n")

        repeated = [median("BM_Pool/4/real_time", 40, 1, repetitions=5), median("BM_Pool/0/real_time", 100, 99, repetitions=5),
                    median("BM_Stack/real_time/threads:4", 200, 1, repetitions=5),
                    median("BM_Deque/real_time/threads:4", 100, 4, repetitions=5)]
        pairs = [lines[0], lines[3]]
        verdicts, _, _ = self.table(pairs, {"Pairs": first, "Pairs.repeated": repeated})
        self.assertEqual(verdicts["BM_Pool/4"], ("0.40x", "met"))
        self.assertEqual(verdicts["BM_Stack/threads:4"], ("2.00x", "MISSED"))
        self.assertEqual(self.clocks, {"BM_Pool/4": "wall, median of 5", "BM_Stack/threads:4": "wall, median of 5"})
        verdicts, _, _ = self.table(pairs, {"Pairs": first})
        self.assertEqual(verdicts["BM_Pool/4"], ("0.90x", "MISSED"))
        self.assertEqual(verdicts["BM_Stack/threads:4"], ("0.80x", "met"))


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The goal table of the benchmark command, over small reports and sources written here."""

import contextlib
import importlib.util
import io
import json
import os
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


def median(name, real, cpu, unit="ns"):
    entry = run(name, real, cpu, unit)
    entry.update({"name": name + "_median", "run_type": "aggregate", "aggregate_name": "median"})
    return entry


class GoalTableTests(unittest.TestCase):
    def table(self, goal_lines, reports):
        """The printed table's verdict per row, its last line and the status."""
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
                        json.dump({"context": {}, "benchmarks": benchmarks}, report)
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                status = goals.main([jsons, sources])
        lines = printed.getvalue().splitlines()
        verdicts = {}
        for line in lines[2:]:
            fields = line.split()
            if len(fields) >= 6 and fields[0] in reports:
                verdicts[fields[1]] = (fields[3], " ".join(fields[5:]))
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
        self.assertEqual(summary, "2 met, 1 missed, 0 failed, 0 not run")
        self.assertEqual(status, 0)

    def test_medians_stand_for_repeated_rows(self):
        verdicts, _, _ = self.table(
            ["BM_Engine/4 <= 2 x BM_Anchor/4"],
            {"Pairs": [run("BM_Engine/4", 0, 900), run("BM_Engine/4", 0, 100), median("BM_Engine/4", 0, 300),
                       run("BM_Anchor/4", 0, 150), median("BM_Anchor/4", 0, 200)]})
        self.assertEqual(verdicts["BM_Engine/4"], ("1.50x", "met"))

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
        self.assertEqual(summary, "1 met, 0 missed, 0 failed, 1 not run")
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()

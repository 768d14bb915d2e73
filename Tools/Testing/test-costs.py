#!/usr/bin/env python3
"""Writes a test program's table of costs (its TEST_COSTS file) from Google Test JSON reports.

Usage: test-costs.py REPORT.json... > Runtime/<Area>/<Name>TestCosts.txt
Each report comes from a run of the program with --gtest_output=json:REPORT.json (a shard's run
serves as well as the whole program's); a test found in several reports keeps its longest time.
"""

import json
import sys


def main(paths):
    seconds = {}
    for path in paths:
        with open(path) as report:
            for suite in json.load(report).get("testsuites", []):
                for test in suite.get("testsuite", []):
                    if test.get("result") == "SKIPPED" or "time" not in test:
                        continue
                    name = suite["name"] + "." + test["name"]
                    seconds[name] = max(seconds.get(name, 0.0), float(test["time"].rstrip("s")))
    print("# Seconds each test took, from Google Test reports (Tools/Testing/test-costs.py); the shards")
    print("# of the program are balanced by them. A test missing here counts as the median.")
    for name in sorted(seconds):
        print(f"{name} {seconds[name]:.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])

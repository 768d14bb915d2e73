#!/usr/bin/env python3
"""The test command's priority handover (stage-priority.py): a background stage is lowered while a
foreground stage runs beside it and given back the command's priority when that stage ends, over
the stage's whole tree, its threads and what it starts afterwards; on a small stage of processes
started here."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "stage-priority.py")

# A stage as a build is one: a process with a thread of its own and a child that lasts, which starts
# a new child for each line it reads and answers that child's nice value, as ninja starts compilers.
STAGE = r"""
import os, subprocess, sys, threading
waiting = threading.Event()
helper = threading.Thread(target=waiting.wait)
helper.start()
lasting = subprocess.Popen([sys.executable, "-c", "import sys; sys.stdin.read()"], stdin=subprocess.PIPE)
print(lasting.pid, flush=True)
for line in sys.stdin:
    later = subprocess.run([sys.executable, "-c", "import os; print(os.nice(0))"], capture_output=True, text=True)
    print(later.stdout.strip(), flush=True)
lasting.stdin.close()
lasting.wait()
waiting.set()
helper.join()
"""


def nice_of_threads(pid):
    return {os.getpriority(os.PRIO_PROCESS, int(tid)) for tid in os.listdir(f"/proc/{pid}/task")}


class Stage:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, "-c", STAGE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.lasting = int(self.process.stdout.readline())

    def nice_of_a_child_started_now(self):
        self.process.stdin.write("start\n")
        self.process.stdin.flush()
        return int(self.process.stdout.readline())

    def end(self):
        self.process.stdin.close()
        self.process.wait()
        self.process.stdout.close()


def set_priority(nice, *pids):
    return subprocess.run([sys.executable, SCRIPT, str(nice)] + [str(pid) for pid in pids], capture_output=True,
                          text=True)


class HandoverTests(unittest.TestCase):
    def setUp(self):
        self.base = os.nice(0)
        self.stage = Stage()
        self.addCleanup(self.stage.end)

    def test_the_stage_is_lowered_then_given_back_its_priority_with_every_thread_and_later_child(self):
        lowered = set_priority(self.base + 10, self.stage.process.pid)
        self.assertEqual(lowered.returncode, 0, lowered.stderr)
        self.assertEqual(nice_of_threads(self.stage.process.pid), {self.base + 10})
        self.assertEqual(nice_of_threads(self.stage.lasting), {self.base + 10})
        self.assertEqual(self.stage.nice_of_a_child_started_now(), self.base + 10)
        # What is outside the stage keeps its priority: the command itself, here the test.
        self.assertEqual(os.nice(0), self.base)
        given_back = set_priority(self.base, self.stage.process.pid)
        if given_back.returncode != 0 and "Permission denied" in given_back.stderr:
            self.skipTest("this user may not raise a priority: " + given_back.stderr.strip())
        self.assertEqual(given_back.returncode, 0, given_back.stderr)
        self.assertEqual(nice_of_threads(self.stage.process.pid), {self.base})
        self.assertEqual(nice_of_threads(self.stage.lasting), {self.base})
        self.assertEqual(self.stage.nice_of_a_child_started_now(), self.base)

    def test_a_stage_that_has_ended_is_passed_over(self):
        ended = subprocess.Popen([sys.executable, "-c", "pass"])
        ended.wait()
        run = set_priority(self.base + 5, ended.pid, self.stage.process.pid)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(nice_of_threads(self.stage.lasting), {self.base + 5})


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""A kind of line that a stranger's datagrams can cause, added to its list (StrangerLines.h) without
its row in the protocol engine's table of texts, does not compile: the table is sized by its rows
and held to the count of the kinds, where it once took the count as its size and printed "(null)"
for the kind without a row. The engine's own file compiles as it stands.
  StrangerLineTextsTests.py COMPILE_COMMANDS SOURCE_ROOT"""

import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

COMPILE_COMMANDS = None
SOURCE_ROOT = None
ENGINE = os.path.join("Runtime", "Transport", "ProtocolEngine.cpp")
KINDS = os.path.join("Runtime", "Transport", "StrangerLines.h")
MESSAGE = "every kind of line a stranger can cause has its row"


def library_command():
    """The compiler and flags of one of the transport library's units, without its output and its
    source."""
    with open(COMPILE_COMMANDS, encoding="utf-8") as commands:
        for entry in json.load(commands):
            arguments = entry.get("arguments") or shlex.split(entry["command"])
            if any("ZNETTransport.dir" in argument for argument in arguments):
                kept = []
                skip = False
                for argument in arguments:
                    if skip:
                        skip = False
                    elif argument in ("-o", "-c"):
                        skip = True
                    else:
                        kept.append(argument)
                return kept, entry["directory"]
    raise AssertionError("no unit of ZNETTransport in " + COMPILE_COMMANDS)


def compile_engine(first_includes):
    """Parses the engine's file (no code is made) with the folders given searched first."""
    command, directory = library_command()
    extra = ["-I" + folder for folder in first_includes]
    source = os.path.join(SOURCE_ROOT, ENGINE)
    return subprocess.run(command[:1] + extra + command[1:] + ["-fsyntax-only", source], cwd=directory,
                          capture_output=True, text=True, check=False)


class StrangerLineTexts(unittest.TestCase):
    def test_the_engine_compiles_as_it_stands(self):
        run = compile_engine([])
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_a_kind_without_its_row_does_not_compile(self):
        with open(os.path.join(SOURCE_ROOT, KINDS), encoding="utf-8") as original:
            kinds = original.read()
        self.assertEqual(kinds.count("    kStrangerLineCount"), 1)
        with tempfile.TemporaryDirectory() as shadow:
            os.makedirs(os.path.join(shadow, os.path.dirname(KINDS)))
            with open(os.path.join(shadow, KINDS), "w", encoding="utf-8") as added:
                added.write(kinds.replace("    kStrangerLineCount", "    kLineAddedWithoutItsRow,\n    kStrangerLineCount"))
            run = compile_engine([shadow])
        self.assertNotEqual(run.returncode, 0, "a kind without its row compiled")
        self.assertIn(MESSAGE, run.stderr)


if __name__ == "__main__":
    COMPILE_COMMANDS, SOURCE_ROOT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])

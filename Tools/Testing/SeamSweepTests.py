#!/usr/bin/env python3
"""The seam sweep's comparison, over a small linker output and accepted list written here."""

import importlib.util
import io
import os
import unittest

_SPEC = importlib.util.spec_from_file_location(
    "seam_sweep", os.path.join(os.path.dirname(os.path.abspath(__file__)), "seam-sweep.py"))
seam_sweep = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(seam_sweep)

BUILD = "/tmp/build/seams"
# What the linker prints for a player whose web library leaves two functions and a table unreached,
# whose serialization leaves a writer for the other byte order, and whose own object leaves one
# helper; a standard container's member and a data section are not functions of the project.
REMOVED = "\n".join([
    "removing unused section /usr/lib/x86_64-linux-gnu/crti.o:(.text)",
    f"removing unused section {BUILD}/Runtime/Web/Requests/libWebRequests.a(unity_0_cxx.cxx.o):"
    "(.text._ZN9WebStream5ResetEv)",
    f"removing unused section {BUILD}/Runtime/Web/Requests/libWebRequests.a(unity_0_cxx.cxx.o):"
    "(.text._Z16UpdateWebStreamsv)",
    f"removing unused section {BUILD}/Runtime/Web/Requests/libWebRequests.a(unity_0_cxx.cxx.o):"
    "(.rodata._ZL12kStreamTable)",
    f"removing unused section {BUILD}/Runtime/Serialize/libSerialize.a(unity_1_cxx.cxx.o):"
    "(.text._ZN7Vector38TransferI27StreamedBinaryWriterSwappedEEvRT_)",
    f"removing unused section {BUILD}/Runtime/Serialize/libSerialize.a(unity_1_cxx.cxx.o):"
    "(.text._ZNSt6vectorIiSaIiEE9push_backERKi)",
    f"removing unused section {BUILD}/Runtime/Player/CMakeFiles/ZanthPlayer.dir/Main.cpp.o:"
    "(.text.unlikely._Z11SplashDelayv)",
    "/usr/bin/ld: removing unused section '.text._ZN5Probe4PingEv' in file "
    f"'{BUILD}/Runtime/Camera/libCamera.a(Probe.cpp.o)'",
]) + "\n"

WRITER_LINE = "* | operation | like void *::Transfer<StreamedBinaryWriterSwapped>(*) | the other byte order's writer"
MATCHING = "\n".join([
    "# library | kind | function | reason",
    "Runtime/Web/Requests | operation | WebStream::Reset() | offered to callers that reuse a stream",
    "Runtime/Web/Requests | test-support | UpdateWebStreams() | tests pump the streams",
    WRITER_LINE,
    "",
    "Runtime/Player | remove | SplashDelay() | nothing asks for it",
    "Runtime/Camera | injection-point | Probe::Ping() | tests reach the probe through it",
])


def sweep(removed, accepted, names=None):
    printed = io.StringIO()
    status = seam_sweep.sweep(removed, accepted, BUILD, names, printed)
    return status, printed.getvalue()


class RemovedListTests(unittest.TestCase):
    def test_reads_functions_by_library_and_leaves_out_data_and_the_standard_library(self):
        self.assertEqual(seam_sweep.read_removed(REMOVED, BUILD), {
            ("Runtime/Web/Requests", "_ZN9WebStream5ResetEv"),
            ("Runtime/Web/Requests", "_Z16UpdateWebStreamsv"),
            ("Runtime/Serialize", "_ZN7Vector38TransferI27StreamedBinaryWriterSwappedEEvRT_"),
            ("Runtime/Player", "_Z11SplashDelayv"),
            ("Runtime/Camera", "_ZN5Probe4PingEv"),
        })

    def test_standard_library_names_are_told_from_the_project_s(self):
        for mangled, standard in [("_ZNSt6vectorIiSaIiEE9push_backERKi", True),
                                  ("_ZNKSt6vectorIiSaIiEE4sizeEv", True),
                                  ("_ZSt4swapIiEvRT_S1_", True),
                                  ("_ZN9__gnu_cxx13new_allocatorIiE10deallocateEPim", True),
                                  ("_ZZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE12_M_constructIPcEEvT_S7_"
                                   "St20forward_iterator_tagEN6_GuardD2Ev", True),
                                  ("_ZZN9WebStream5ResetEvE5Guard", False),
                                  ("_ZN9WebStream5ResetEv", False),
                                  ("_ZNK6Sprite7GetRectEv", False),
                                  ("_Z11SplashDelayv", False)]:
            with self.subTest(mangled=mangled):
                self.assertEqual(bool(seam_sweep.STANDARD_LIBRARY.match(mangled)), standard)


class ComparisonTests(unittest.TestCase):
    def test_a_list_that_matches_every_function_passes(self):
        status, printed = sweep(REMOVED, MATCHING)
        self.assertEqual(status, 0, printed)
        self.assertNotIn("unlisted:", printed)
        self.assertIn("all", printed.splitlines()[-1])

    def test_an_unreachable_function_not_listed_fails_and_is_named(self):
        accepted = MATCHING.replace("Runtime/Player | remove | SplashDelay() | nothing asks for it\n", "")
        status, printed = sweep(REMOVED, accepted)
        self.assertEqual(status, 1)
        self.assertIn("unlisted: Runtime/Player | SplashDelay()", printed)

    def test_an_exact_line_matches_its_own_library_only(self):
        accepted = MATCHING.replace("Runtime/Camera | injection-point", "Runtime/Screen | injection-point")
        status, printed = sweep(REMOVED, accepted)
        self.assertEqual(status, 1)
        self.assertIn("unlisted: Runtime/Camera | Probe::Ping()", printed)
        self.assertIn("reached again or gone, line 7: Runtime/Screen | Probe::Ping()", printed)

    def test_a_listed_function_reached_again_fails_and_is_named(self):
        reached = "\n".join(line for line in REMOVED.splitlines() if "UpdateWebStreams" not in line)
        status, printed = sweep(reached, MATCHING)
        self.assertEqual(status, 1)
        self.assertIn("reached again or gone, line 3: Runtime/Web/Requests | UpdateWebStreams()", printed)

    def test_a_pattern_matching_nothing_is_noted_but_passes(self):
        unwritten = "\n".join(line for line in REMOVED.splitlines() if "StreamedBinaryWriterSwapped" not in line)
        status, printed = sweep(unwritten, MATCHING)
        self.assertEqual(status, 0, printed)
        self.assertIn("note: line 4 matches nothing", printed)

    def test_a_pattern_s_text_outside_its_stars_is_literal(self):
        accepted = MATCHING.replace(WRITER_LINE, "* | operation | like void *::Transfer<StreamedBinaryWriter>(*) | "
                                    "the writer of the own byte order")
        status, printed = sweep(REMOVED, accepted)
        self.assertEqual(status, 1)
        self.assertIn("unlisted: Runtime/Serialize | void Vector3::Transfer<StreamedBinaryWriterSwapped>", printed)

    def test_an_exact_line_wins_over_a_pattern_before_it(self):
        accepted = "Runtime/Web/Requests | unsorted | like * | not sorted yet\n" + MATCHING
        status, printed = sweep(REMOVED, accepted)
        self.assertEqual(status, 0, printed)

    def test_unsorted_and_duty_unwired_lines_are_reported_not_accepted(self):
        for kind, shown in [("unsorted", "unsorted libraries: Runtime/Web/Requests"),
                            ("duty-unwired", "duty not yet wired: Runtime/Web/Requests | UpdateWebStreams()")]:
            with self.subTest(kind=kind):
                accepted = MATCHING.replace("| test-support | UpdateWebStreams()", f"| {kind} | UpdateWebStreams()")
                status, printed = sweep(REMOVED, accepted)
                self.assertEqual(status, 1)
                self.assertIn(shown, printed)
                self.assertNotIn("unlisted:", printed)

    def test_names_prints_the_functions_of_one_kind(self):
        status, printed = sweep(REMOVED, MATCHING, names="test-support")
        self.assertEqual((status, printed), (0, "Runtime/Web/Requests | UpdateWebStreams()\n"))


class AcceptedListTests(unittest.TestCase):
    def test_lines_that_do_not_read_are_refused_with_their_line(self):
        for line, problem in [("Runtime/Web | duty | UpdateWebStreams() | wired later", "a duty is wired, not listed"),
                              ("Runtime/Web | kept | UpdateWebStreams() | why", "unknown kind 'kept'"),
                              ("Runtime/Web | operation | UpdateWebStreams()", "not LIBRARY | KIND | FUNCTION"),
                              ("Runtime/Web | operation | UpdateWebStreams() | ", "not LIBRARY | KIND | FUNCTION"),
                              ("Runtime/* | operation | UpdateWebStreams() | why", "an exact function needs an exact library"),
                              ("Runtime/Web/Requests | operation | WebStream::Reset() | again", "listed again (line 2)")]:
            with self.subTest(line=line):
                with self.assertRaises(seam_sweep.SweepError) as raised:
                    seam_sweep.read_accepted(MATCHING + "\n" + line, "accepted")
                self.assertIn("accepted:8: " + problem, str(raised.exception))

    def test_the_project_s_own_list_reads(self):
        with open(seam_sweep.DEFAULT_ACCEPTED, encoding="utf-8") as accepted:
            exact, patterns = seam_sweep.read_accepted(accepted.read())
        self.assertTrue(exact or patterns)


if __name__ == "__main__":
    unittest.main()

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

# What the tests, benchmarks and tools keep of those functions: the stream's reset, the pump, the
# probe and the writer; the splash delay, to be removed, is called by nothing.
KEPT = "\n".join(["_ZN9WebStream5ResetEv", "_Z16UpdateWebStreamsv", "_ZN5Probe4PingEv",
                  "_ZN7Vector38TransferI27StreamedBinaryWriterSwappedEEvRT_", "main"]) + "\n"


def sweep(removed, accepted, names=None, kept=KEPT):
    printed = io.StringIO()
    status = seam_sweep.sweep(removed, accepted, BUILD, names, printed, kept)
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
        self.assertNotIn("called by nothing", printed)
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


def kept_without(mangled):
    return "".join(line + "\n" for line in KEPT.splitlines() if line != mangled)


class CallerTests(unittest.TestCase):
    def test_a_test_support_line_fails_while_nothing_calls_its_function_and_passes_once_a_test_does(self):
        status, printed = sweep(REMOVED, MATCHING, kept=kept_without("_Z16UpdateWebStreamsv"))
        self.assertEqual(status, 1)
        self.assertIn("called by nothing, line 3: Runtime/Web/Requests | test-support | UpdateWebStreams()", printed)
        status, printed = sweep(REMOVED, MATCHING, kept=KEPT)
        self.assertEqual(status, 0, printed)

    def test_an_injection_point_needs_a_caller_and_an_operation_or_a_line_to_be_removed_does_not(self):
        status, printed = sweep(REMOVED, MATCHING, kept=kept_without("_ZN5Probe4PingEv"))
        self.assertEqual(status, 1)
        self.assertIn("called by nothing, line 7: Runtime/Camera | injection-point | Probe::Ping()", printed)
        # The operation is only counted; the splash delay, to be removed, is not even counted.
        self.assertNotIn("_Z11SplashDelayv", KEPT)
        status, printed = sweep(REMOVED, MATCHING, kept=kept_without("_ZN9WebStream5ResetEv"))
        self.assertEqual(status, 0, printed)
        self.assertNotIn("called by nothing", printed)
        self.assertEqual(sweep(REMOVED, MATCHING, names="uncalled", kept=kept_without("_ZN9WebStream5ResetEv")),
                         (0, "Runtime/Web/Requests | WebStream::Reset()\n"))
        self.assertEqual(sweep(REMOVED, MATCHING, names="uncalled"), (0, ""))

    def test_a_test_support_pattern_is_refused_only_when_nothing_calls_any_of_its_functions(self):
        quaternion = "_ZN11Quaternionf8TransferI27StreamedBinaryWriterSwappedEEvRT_"
        removed = REMOVED + (f"removing unused section {BUILD}/Runtime/Math/libMath.a(unity_0_cxx.cxx.o):"
                             f"(.text.{quaternion})\n")
        accepted = MATCHING.replace(WRITER_LINE, "* | test-support | like void *::Transfer<StreamedBinaryWriterSwapped>(*) | "
                                    "tests write the other byte order")
        status, printed = sweep(removed, accepted)
        self.assertEqual(status, 0, printed)
        self.assertEqual(sweep(removed, accepted, names="uncalled")[1],
                         "Runtime/Math | void Quaternionf::Transfer<StreamedBinaryWriterSwapped>"
                         "(StreamedBinaryWriterSwapped&)\n")
        status, printed = sweep(removed, accepted,
                                kept=kept_without("_ZN7Vector38TransferI27StreamedBinaryWriterSwappedEEvRT_"))
        self.assertEqual(status, 1)
        self.assertIn("called by nothing, line 4: * | test-support | like void *::Transfer<StreamedBinaryWriterSwapped>(*)",
                      printed)

    def test_a_function_is_called_when_any_of_its_variants_is_kept(self):
        # The complete and base object constructors demangle alike; a test keeps only the first.
        variants = "".join(f"removing unused section {BUILD}/Runtime/Web/Requests/libWebRequests.a(unity_0_cxx.cxx.o):"
                           f"(.text._ZN9WebStreamC{kind}Ev)\n" for kind in (1, 2))
        accepted = MATCHING + "\nRuntime/Web/Requests | test-support | WebStream::WebStream() | tests make streams"
        for kept, status in [(KEPT + "_ZN9WebStreamC1Ev\n", 0), (KEPT + "_ZN9WebStreamC2Ev\n", 0), (KEPT, 1)]:
            with self.subTest(kept=kept.splitlines()[-1]):
                self.assertEqual(sweep(REMOVED + variants, accepted, kept=kept)[0], status)

    def test_the_other_programs_functions_are_needed_but_to_name_a_kind(self):
        with self.assertRaises(seam_sweep.SweepError):
            sweep(REMOVED, MATCHING, kept=None)
        with self.assertRaises(seam_sweep.SweepError):
            sweep(REMOVED, MATCHING, names="uncalled", kept=None)
        self.assertEqual(sweep(REMOVED, MATCHING, names="test-support", kept=None),
                         (0, "Runtime/Web/Requests | UpdateWebStreams()\n"))

    def test_a_program_s_functions_are_its_defined_code_symbols(self):
        listing = "\n".join(["_ZN9WebStream5ResetEv T 0000000000401000 0000000000000010",
                             "_ZN12_GLOBAL__N_14StepEv t 0000000000401010 0000000000000008",
                             "_ZN6VectorIiE4pushEv W 0000000000401020 0000000000000020",
                             "_ZN4Weak4StepEv w 0000000000401040",
                             "_ZN6Unique4OnceEv u 0000000000401060 0000000000000004",
                             "memcpy i 0000000000401080",
                             "_ZTV9WebStream V 0000000000402000 0000000000000020",
                             "g_Streams B 0000000000403000 0000000000000008",
                             "kTable R 0000000000404000 0000000000000010",
                             "_Z5Otherv U",
                             "malformed"])
        self.assertEqual(seam_sweep.code_symbols(listing),
                         {"_ZN9WebStream5ResetEv", "_ZN12_GLOBAL__N_14StepEv", "_ZN6VectorIiE4pushEv", "_ZN4Weak4StepEv",
                          "_ZN6Unique4OnceEv", "memcpy"})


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

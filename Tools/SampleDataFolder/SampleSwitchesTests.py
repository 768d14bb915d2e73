#!/usr/bin/env python3
"""Every switch the README lists does what it says: the player's switches each change what a run of
the sample logs, the sample writer takes each of its switches and refuses an unknown one with its
usage text, and the lists name exactly the switches the writer and the sample script read. The
writer also makes a relative folder in the working folder and names a folder it cannot make.
  SampleSwitchesTests.py PLAYER WRITER"""

import concurrent.futures
import errno
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

import sample_runs

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "Testing"))
import answer_wait  # noqa: E402

PLAYER = None
WRITER = None

# How a run shows that the player took each switch of the README's table: the run with the switch
# (after the base switches) and the run with the base switches alone log the text a different
# number of times. A switch the player does not know changes nothing, so its check fails.
#   switch: (switches, base switches, environment, text)
PLAYER_CHECKS = {
    # The stored resolution the start-up applies is the one the switches gave.
    "-screen-width": (["-screen-width", "800", "-screen-height", "600"], [], {}, "requesting resize 800 x 600"),
    "-screen-fullscreen": (["-screen-fullscreen", "1"], [], {}, "requesting fullscreen"),
    # A window without a forced device says nothing of forcing; the forced one names its type.
    "-force-opengl": (["-force-opengl"], [], {}, "Forcing GfxDevice: OpenGL Core"),
    "-force-glcore33": (["-force-glcore33"], [], {}, "Context level  <OpenGL 3.3>"),
    # With a window and several processors the client runs a render thread unless told not to.
    "-force-gfx-st": (["-force-gfx-st"], [], {}, "GfxDevice: creating device client; threaded=0"),
    # Direct: no client at all, so its line goes.
    "-force-gfx-direct": (["-force-gfx-direct"], [], {}, "GfxDevice: creating device client"),
    # Graphics jobs make a device for the job pool beside the main one.
    "-force-gfx-jobs": (["-force-gfx-jobs", "native"], [], {}, "GfxDevice: creating device client"),
    # Batch mode keeps the window hidden, so the stored resolution is never applied.
    "-batchmode": (["-batchmode"], [], {}, "requesting resize"),
    "-nographics": (["-nographics"], [], {}, "Forcing GfxDevice: Null"),
}


# Every check reads what a run logs at its start and its quit: the sample quits after 30 frames, so
# that its three seconds do not only draw the same picture again.
QUIT_AFTER_SETTLED_FRAMES = ["-sampleFramesBeforeQuit", "30"]


def count(output, text):
    return sum(line.count(text) for line in output.split("\n"))


class PlayerSwitches(unittest.TestCase):
    def test_each_listed_switch_changes_the_run(self):
        listed = [item.split()[0] for items, _ in sample_runs.readme_table("## The player's switches") for item in items]
        self.assertTrue(listed, "the README lists no player switch")
        switches = [name for name in listed if name.startswith("-")]
        environment = [name for name in listed if not name.startswith("-")]
        self.assertEqual(["ZANTH_SOUNDKIT_OUTPUT=wav:PATH"], environment)
        unchecked = sorted(set(switches) - set(PLAYER_CHECKS) - {"-logfile"})
        self.assertEqual([], unchecked, "README switches without a check here")
        unlisted = sorted(set(PLAYER_CHECKS) - set(switches))
        self.assertEqual([], unlisted, "checks of switches the README does not list")

        with sample_runs.private_display() as display, tempfile.TemporaryDirectory() as folder:
            log_file = os.path.join(folder, "player.log")
            wav_file = os.path.join(folder, "sound.wav")
            runs = {}
            quick = QUIT_AFTER_SETTLED_FRAMES
            with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
                runs["base"] = pool.submit(sample_runs.play, PLAYER, ["-logfile", "-"] + quick, display)
                for name in switches:
                    if name == "-logfile":
                        runs[name] = pool.submit(sample_runs.play, PLAYER, ["-logfile", log_file] + quick, display)
                        continue
                    with_switch, base, env, _ = PLAYER_CHECKS[name]
                    runs[name] = pool.submit(sample_runs.play, PLAYER, ["-logfile", "-"] + base + with_switch + quick,
                                             display, env)
                    if base:
                        runs[name + " base"] = pool.submit(sample_runs.play, PLAYER, ["-logfile", "-"] + base + quick,
                                                           display)
                runs["wav"] = pool.submit(sample_runs.play, PLAYER, ["-logfile", "-"] + quick, display,
                                          {"ZANTH_SOUNDKIT_OUTPUT": "wav:" + wav_file})
            results = {key: future.result() for key, future in runs.items()}

            for key, (status, output) in results.items():
                with self.subTest(run=key):
                    self.assertEqual(0, status, output[-3000:])
                    if key != "-logfile":
                        self.assertIn("Sample game: OnApplicationQuit", output)
            for name in switches:
                if name == "-logfile":
                    continue
                with self.subTest(switch=name):
                    _, base, _, text = PLAYER_CHECKS[name]
                    base_output = results[name + " base" if base else "base"][1]
                    self.assertNotEqual(count(base_output, text), count(results[name][1], text),
                                        "%s does not change how often the log says %r" % (name, text))
            # The log file holds the run's log; standard output keeps only what precedes the switch's reading.
            with open(log_file, encoding="utf-8", errors="replace") as log:
                self.assertIn("Sample game: OnApplicationQuit", log.read())
            self.assertNotIn("Sample game:", results["-logfile"][1])
            # The WAV output names itself and writes its file (a RIFF header at least).
            self.assertIn("AudioManager: Using Unknown: SoundKit WAV writer", results["wav"][1])
            self.assertNotIn("SoundKit WAV writer", results["base"][1])
            with open(wav_file, "rb") as sound:
                self.assertEqual(b"RIFF", sound.read(4))

    def test_an_unknown_switch_is_passed_over(self):
        # Every part asks for the switches it knows; any other is nobody's, and the run goes on as
        # without it.
        status, output = sample_runs.play(PLAYER, ["-logfile", "-", "-batchmode", "-nographics", "-noSuchSwitch"] +
                                          QUIT_AFTER_SETTLED_FRAMES)
        self.assertEqual(0, status, output[-3000:])
        self.assertIn("Sample game: OnApplicationQuit", output)
        self.assertNotIn("noSuchSwitch", output)


# Values for the placeholders of the writer's table (ASSEMBLY and --game-script's CLASS below).
PLACEHOLDER_VALUES = {"COUNT": "8", "XxYxZ": "2x2x2", "XxY": "4x2", "VALUE": "0.5", "MODE": "2", "URL": "http://127.0.0.1:9", "NAME": "Switches",
                      "CLASS": "NavMeshProjectSettings", "FLAGS": "1010", "RATE": "48000"}


def built_managed():
    """The built sample's "Managed", beside the player."""
    return os.path.join(os.path.dirname(PLAYER), "ZanthPlayer_Data", "Managed")


def writer_game_types():
    """The --game-script cases' own assembly (Testing/WriterGameTypes.cs), built beside the writer."""
    return os.path.join(os.path.dirname(WRITER), "WriterGameTypes.dll")


def writer_switches_in_source():
    with open(os.path.join(sample_runs.source_root(), "Tools/SampleDataFolder/SampleDataFolderMain.cpp")) as source:
        return set(re.findall(r'strcmp\(argv\[i\], "(--[a-z0-9-]+)"\)', source.read()))


class WriterSwitches(unittest.TestCase):
    def listed(self):
        return [item.split() for items, _ in sample_runs.readme_table("## The sample writer's switches") for item in items]

    def test_the_list_names_every_switch_the_writer_reads(self):
        names = [item[0] for item in self.listed()]
        self.assertEqual(len(names), len(set(names)), "a switch listed twice")
        self.assertEqual(writer_switches_in_source(), set(names))

    def test_each_listed_switch_writes_a_folder(self):
        def write(item):
            with tempfile.TemporaryDirectory() as folder:
                arguments = []
                for word in item:
                    if word == "FILE":
                        arguments.append(os.path.join(folder, "layout.txt"))
                    elif word == "ASSEMBLY":
                        arguments.append(os.path.join(built_managed(), "SampleGame.dll"))
                    elif word == "CLASS" and item[0] == "--game-script":
                        arguments.append("SampleGame")
                    else:
                        arguments.append(PLACEHOLDER_VALUES.get(word, word))
                done = subprocess.run([WRITER, os.path.join(folder, "Game_Data")] + arguments, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, timeout=answer_wait.PLAYER_ANSWER_SECONDS)
                written = os.path.exists(os.path.join(folder, "Game_Data", "globalgamemanagers"))
                return done.returncode, written, done.stdout.decode("utf-8", "replace")

        items = self.listed()
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(write, items))
        for item, (status, written, output) in zip(items, results):
            with self.subTest(switch=" ".join(item)):
                self.assertEqual(0, status, output[-2000:])
                self.assertTrue(written)

    def test_an_unknown_switch_or_a_missing_value_names_it_and_prints_the_usage(self):
        # arguments: the line that names what could not be read
        unknown = "sample-data-folder: cannot read the argument '%s': no such switch\n"
        last = "sample-data-folder: cannot read the argument '%s': no such switch, or a switch without its value\n"
        value = "sample-data-folder: cannot read the value '%s' of %s\n"
        cases = [(["--no-such-switch"], last % "--no-such-switch"),
                 (["--sparks-everywhere", "--shadow-scene"], unknown % "--sparks-everywhere"),
                 (["--shadow-scene", "--sparks-everywhere"], last % "--sparks-everywhere"),
                 (["--cube-grid"], last % "--cube-grid"),
                 (["--cube-grid", "0"], value % ("0", "--cube-grid")),
                 (["--cube-grid", "--shadow-scene"], value % ("--shadow-scene", "--cube-grid")),
                 (["--anisotropic-filtering", "3"], value % ("3", "--anisotropic-filtering")),
                 (["--autorotation", "101"], value % ("101", "--autorotation")),
                 (["--autorotation", "10100"], value % ("10100", "--autorotation")),
                 (["--autorotation", "1021", "--shadow-scene"], value % ("1021", "--autorotation"))]
        for arguments, named in cases:
            with self.subTest(arguments=arguments), tempfile.TemporaryDirectory() as folder:
                done = subprocess.run([WRITER, os.path.join(folder, "Game_Data")] + arguments, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=answer_wait.PLAYER_ANSWER_SECONDS)
                self.assertEqual(2, done.returncode)
                self.assertTrue(done.stderr.startswith((named + "usage: sample-data-folder FOLDER [--graphics-jobs]").encode()),
                                done.stderr[:300])
                self.assertEqual(b"", done.stdout)
                self.assertFalse(os.path.exists(os.path.join(folder, "Game_Data")))

    def test_help_prints_the_usage_and_writes_nothing(self):
        for arguments in (["--help"], ["-h"], ["Game_Data", "--shadow-scene", "--help"], ["Game_Data", "-h"]):
            with self.subTest(arguments=arguments), tempfile.TemporaryDirectory() as working:
                done = subprocess.run([WRITER] + arguments, cwd=working, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=answer_wait.PLAYER_ANSWER_SECONDS)
                self.assertEqual(0, done.returncode, done.stderr[-2000:])
                self.assertTrue(done.stdout.startswith(b"usage: sample-data-folder FOLDER [--graphics-jobs]"),
                                done.stdout[:200])
                self.assertIn(b"--help or -h prints this text", done.stdout)
                self.assertEqual(b"", done.stderr)
                self.assertEqual([], os.listdir(working))


class WriterGameScript(unittest.TestCase):
    def write(self, working, assembly, class_name):
        done = subprocess.run([WRITER, "Game_Data", "--game-script", assembly, class_name], cwd=working,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=answer_wait.PLAYER_ANSWER_SECONDS)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def test_a_class_the_player_finds_in_an_assembly_the_writer_reads_is_taken_by_the_file_name(self):
        # The file by its path, by a name in the working folder, and the fixture's global class.
        cases = [(os.path.join(built_managed(), "SampleGame.dll"), "SampleGame", built_managed(), "SampleGame.dll"),
                 ("SampleGame.dll", "SampleGame", built_managed(), "SampleGame.dll"),
                 (writer_game_types(), "WriterGame", None, "WriterGameTypes.dll")]
        for assembly, class_name, working, stored in cases:
            with self.subTest(assembly=assembly, name=class_name), tempfile.TemporaryDirectory() as place:
                folder = os.path.join(place, "Game_Data")
                done = subprocess.run([WRITER, folder, "--game-script", assembly, class_name], cwd=working or place,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=answer_wait.PLAYER_ANSWER_SECONDS)
                self.assertEqual(0, done.returncode, done.stderr[-2000:])
                self.assertEqual(b"", done.stderr)
                with open(os.path.join(folder, "globalgamemanagers"), "rb") as managers:
                    written = managers.read()
                # The managers list the game's assemblies by the names the player loads them under,
                # not by the paths the writer read them at.
                self.assertIn(stored.encode(), written)
                if os.path.dirname(assembly):
                    self.assertNotIn(os.path.dirname(assembly).encode(), written)

    def test_an_assembly_it_cannot_read_or_a_class_it_lacks_is_refused_naming_both(self):
        unreadable = "sample-data-folder: --game-script %s %s: cannot read the assembly %s: %s (ASSEMBLY is the path " \
                     "of the assembly's file, such as MyGame.dll)\n"
        missing = "sample-data-folder: --game-script %s %s: the assembly %s defines no class %s in the global namespace\n"
        source = os.path.join(sample_runs.source_root(), "Tools/SampleDataFolder/SampleGame.cs")
        no_program = "it is no program file (no MZ and PE headers)"
        #   (assembly, class, the line the writer gives)
        cases = [("SampleGame", "SampleGame", unreadable % ("SampleGame", "SampleGame", "SampleGame", os.strerror(errno.ENOENT))),
                 (".", "SampleGame", unreadable % (".", "SampleGame", ".", os.strerror(errno.EISDIR))),
                 (source, "SampleGame", unreadable % (source, "SampleGame", source, no_program)),
                 ("SampleGame.dll", "SampleGam", missing % ("SampleGame.dll", "SampleGam", "SampleGame.dll", "SampleGam")),
                 ("SampleGame.dll", "samplegame", missing % ("SampleGame.dll", "samplegame", "SampleGame.dll", "samplegame")),
                 # A class of a namespace, given with or without it, and a nested class.
                 ("ZanthEngine.dll", "MonoBehaviour", missing % ("ZanthEngine.dll", "MonoBehaviour", "ZanthEngine.dll", "MonoBehaviour")),
                 (writer_game_types(), "WriterGames.NamespacedWriterGame",
                  missing % ((writer_game_types(), "WriterGames.NamespacedWriterGame") * 2)),
                 (writer_game_types(), "NamespacedWriterGame", missing % ((writer_game_types(), "NamespacedWriterGame") * 2)),
                 (writer_game_types(), "NestedWriterGame", missing % ((writer_game_types(), "NestedWriterGame") * 2))]
        # The assemblies named by their file names lie in the working folder.
        with tempfile.TemporaryDirectory() as working:
            for name in ("SampleGame.dll", "ZanthEngine.dll"):
                shutil.copy(os.path.join(built_managed(), name), working)
            for assembly, class_name, line in cases:
                with self.subTest(assembly=assembly, name=class_name):
                    status, errors = self.write(working, assembly, class_name)
                    self.assertEqual(2, status, errors[-2000:])
                    self.assertEqual(line, errors)
                    self.assertFalse(os.path.exists(os.path.join(working, "Game_Data")))
                    shutil.rmtree(os.path.join(working, "Game_Data"), ignore_errors=True)

    def test_an_assembly_cut_short_anywhere_is_refused_or_read_whole(self):
        # Every cut of the fixture's file, 16 bytes apart: one cut inside the headers or the
        # metadata is refused with its reason, one past them (in the file's padding) still reads
        # the class; none takes the writer down.
        with open(writer_game_types(), "rb") as whole:
            data = whole.read()
        reasons = ("it is no program file (no MZ and PE headers)",
                   "it is a program file without an assembly's metadata (no CLI header)",
                   "its assembly metadata is cut short or points outside the file",
                   "its assembly metadata has no type tables")
        outcomes = set()
        with tempfile.TemporaryDirectory() as working:
            cut = os.path.join(working, "Cut.dll")
            for length in range(0, len(data), 16):
                with open(cut, "wb") as part:
                    part.write(data[:length])
                status, errors = self.write(working, cut, "WriterGame")
                with self.subTest(length=length):
                    self.assertIn(status, (0, 2), errors[-2000:])
                    if status == 2:
                        self.assertTrue(any(errors.endswith(": %s (ASSEMBLY is the path of the assembly's file, such as "
                                                            "MyGame.dll)\n" % reason) for reason in reasons), errors)
                    outcomes.add((status, next((reason for reason in reasons if reason in errors), None)))
                shutil.rmtree(os.path.join(working, "Game_Data"), ignore_errors=True)
        # The cuts reach every refusal but the missing streams, and the whole class past the metadata.
        self.assertEqual({(2, reason) for reason in reasons[:3]} | {(0, None)}, outcomes)


class WriterFolder(unittest.TestCase):
    def test_a_relative_folder_is_made_in_the_working_folder(self):
        for name in ("MyGame_Data", os.path.join("lay", "ZanthPlayer_Data")):
            with self.subTest(folder=name), tempfile.TemporaryDirectory() as working:
                done = subprocess.run([WRITER, name], cwd=working, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      timeout=answer_wait.PLAYER_ANSWER_SECONDS)
                self.assertEqual(0, done.returncode, done.stdout[-2000:])
                for written in ("globalgamemanagers", "level0", "sharedassets0.assets"):
                    self.assertTrue(os.path.isfile(os.path.join(working, name, written)), written)

    def test_a_folder_that_cannot_be_made_fails_naming_it_and_why(self):
        with tempfile.TemporaryDirectory() as working:
            with open(os.path.join(working, "blocker"), "w"):
                pass
            # A file where the folder goes, a file where a parent goes, a parent that cannot hold one.
            cases = [("blocker", os.strerror(errno.EEXIST)),
                     (os.path.join("blocker", "Game_Data"), os.strerror(errno.ENOTDIR)),
                     (os.path.join(working, "blocker", "Game_Data"), os.strerror(errno.ENOTDIR)),
                     ("/proc/zanth-no-folder/Game_Data", os.strerror(errno.ENOENT))]
            for name, reason in cases:
                with self.subTest(folder=name):
                    done = subprocess.run([WRITER, name], cwd=working, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          timeout=answer_wait.PLAYER_ANSWER_SECONDS)
                    self.assertEqual(1, done.returncode, done.stderr[-2000:])
                    self.assertIn(("sample-data-folder: cannot make the folder %s: %s\n" % (name, reason)).encode(),
                                  done.stderr)
                    self.assertTrue(os.path.isfile(os.path.join(working, "blocker")))

    def test_a_layout_file_that_cannot_be_written_fails_naming_it_and_why(self):
        with tempfile.TemporaryDirectory() as working:
            layout = os.path.join(working, "missing", "layout.txt")
            done = subprocess.run([WRITER, "Game_Data", "--layout", layout], cwd=working, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=answer_wait.PLAYER_ANSWER_SECONDS)
            self.assertEqual(1, done.returncode, done.stderr[-2000:])
            self.assertIn(("sample-data-folder: cannot write %s: %s\n" % (layout, os.strerror(errno.ENOENT))).encode(),
                          done.stderr)


class ScriptSwitches(unittest.TestCase):
    def test_the_list_names_every_switch_the_script_reads(self):
        listed = [item.split()[0] for items, _ in sample_runs.readme_table("## The sample script's switches")
                  for item in items]
        self.assertEqual(len(listed), len(set(listed)), "a switch listed twice")
        with open(os.path.join(sample_runs.source_root(), "Tools/SampleDataFolder/SampleGame.cs")) as script:
            read = {"-" + name for name in re.findall(r'ARGV\("(sample[A-Za-z0-9]+)"\)', script.read())}
        self.assertEqual(read, set(listed))


class NetworkSwitches(unittest.TestCase):
    def test_a_networked_sample_that_cannot_play_says_so_and_quits_with_status_1(self):
        # The networked sample stays open until its game is done; a server whose port another
        # program holds, a client whose server never answers (twelve requests half a second
        # apart) and a switch without a port end the run with their lines instead, and with a
        # status that says the run did not do what it was asked. (A game played to its end exits
        # with 0: the window manager tests play one.)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as held:
            held.bind(("", 0))
            port = str(held.getsockname()[1])
            cases = {
                "server on a taken port": (["-sampleNetServer", port], [
                    "Failed to initialize network interface. Is the listen port already in use?",
                    "Sample game: cannot serve the networked cube; quitting"]),
                "client nobody answers": (["-sampleNetClient", port], [
                    "Sample game: joining the networked cube on port %s: NoError" % port,
                    "The connection request to 127.0.0.1:%s failed. Are you sure the server can be connected to?" % port,
                    "Sample game: could not join the networked cube: ConnectionFailed; quitting"]),
                "server without a port": (["-sampleNetServer", "none"], [
                    "Sample game: -sampleNetServer wants a port, not none; quitting"]),
            }
            with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
                runs = {name: pool.submit(sample_runs.play, PLAYER, ["-logfile", "-", "-batchmode", "-nographics"] + switches)
                        for name, (switches, _) in cases.items()}
                results = {name: future.result() for name, future in runs.items()}
        for name, (_, lines) in cases.items():
            with self.subTest(run=name):
                status, output = results[name]
                self.assertEqual(1, status, output[-3000:])
                for line in lines + ["Sample game: OnApplicationQuit"]:
                    self.assertIn(line, output)
                self.assertNotIn("Sample game: quitting the networked game", output)


if __name__ == "__main__":
    PLAYER, WRITER = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])

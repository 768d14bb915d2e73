#!/usr/bin/env python3
"""A normal run's log, as `./build.sh run` prints it, headless and in a window on a private Xvfb:
every line is one of the engine's own texts (kept exactly as the engine words them), one of this
project's lines or one a system library prints, each of those listed below with its reason; the framebuffer configuration is printed at
each choice and only there, and the device's creation line names its context handle as an int. A
copy of the data folder beside a copy of the player plays with the system's Mono hidden.
  SampleRunLogTests.py PLAYER"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

import sample_runs

PLAYER = None

# The engine's texts, with what varies from run to run as patterns.
ENGINE_LINES = [
    r"XOpenIM failed - UTF input will misbehave!",
    r"Set current directory to /.*",
    r"Found path: /.*",
    r"Mono path\[\d+\] = '/.*'",
    r"Mono config path = '/.*'",
    r"displaymanager : xrandr version warning\. \d+\.\d+",
    r"displaymanager : trying \.X11-unix",
    r"client (\S+ )?has \d+ screens",
    r"displaymanager screen \(\d+\)(\(.*\))?: \d+ x \d+",
    r"Using libudev for joystick management",
    r"Importing game controller configs",
    r"PlayerPrefs - Creating folder: /.*",
    r"Selecting FBConfig",
    r"GLX_(FBCONFIG_ID|BUFFER_SIZE|DOUBLEBUFFER|RED_SIZE|GREEN_SIZE|BLUE_SIZE|ALPHA_SIZE|DEPTH_SIZE|STENCIL_SIZE"
    r"|SAMPLES_ARB|SAMPLE_BUFFERS_ARB|STEREO)=-?\d+",
    r"GLX_CONFIG_CAVEAT=(SLOW|NON-CONFORMANT|NONE)",
    r"Desktop is \d+ x \d+ @ \d+ Hz",
    r"Initialize engine version: \S+ \(Linux player\) \[\S+\]",
    r"Forcing GfxDevice: (Null|OpenGL Core|OpenGL ES 2\.0|OpenGL ES 3\.x)",
    r"NullGfxDevice:",
    r"    Version:  NULL 1\.0 \[1\.0\]",
    r"    Renderer: Null Device",
    r"    Vendor:   Zanth Technologies",
    r"GfxDevice: creating device client; threaded=[01]",
    r"OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext",
    r"Setting maxVSyncInterval to \d+",
    r"Renderer: .+",
    r"Vendor:   .+",
    r"Version:  .+",
    r"GLES:     \d+",
    r"OPENGL LOG: Creating OpenGL( | ES )\d+\.\d+ graphics device ; Context level  <[^>]+> ; Context handle -?\d+",
    r"AudioManager: Using (OSS|ALSA|ESD|PulseAudio|Unknown): .+",
    r"Begin MonoManager ReloadAssembly",
    r"Loading /.*\.dll into Zanth Child Domain",
    r"- Completed reload, in [ \d]{2}\d*\.\d{3} seconds",
    r"Default vsync count \d+",
    r"requesting resize \d+ x \d+",
    r"resizing window to \d+ x \d+",
    r"UnloadTime: \d+\.\d{6} ms",
    r"Setting up \d+ worker threads for Enlighten\.",
    r"  Thread -> id: [0-9a-f]+ -> priority: -?\d+ ",
    # A script's Debug.Log: its text, then a blank, the call's place in parentheses and a blank line.
    r" ",
    r"\(Filename: artifacts/generated/common/runtime/DebugBindings\.gen Line: \d+\)",
    r"",
]

# The project's own lines, each with its reason.
OWN_LINES = [
    (r"Sample game: .+", "the sample script says what it found, so that a user and the tests see that each part "
                         "it touches ran; its words are the sample's, not the engine's"),
    (r"displaymanager : \S+ did not answer within a second, skipped",
     "the display scan skips a server under /tmp/.X11-unix that does not answer in time (a stale socket or a "
     "server of a busy machine), so that a start-up never hangs on it"),
    (r"displaymanager : the connection to \S+ broke off, skipped",
     "the display scan skips a server that hangs up during its handshake, as the scan's failure rule asks"),
    (r"displaymanager : \S+ refused the connection, skipped",
     "the display scan skips a listed server whose socket takes no connection (a server that ended and left "
     "its socket behind)"),
    (r"displaymanager : \S+ closed the connection without an answer, skipped",
     "the display scan skips a server that closes the scan's connection before a byte of its answer"),
    (r"displaymanager : \S+ could not be opened, skipped",
     "the display scan skips a listed server that Xlib cannot open (a name that is no server number, or a "
     "server that refuses the user's authority)"),
]

# What the system's libraries print themselves into the same output, each with when.
LIBRARY_LINES = [
    (r"Authorization required, but no authorization protocol specified",
     "libX11, when the display scan opens a server under /tmp/.X11-unix that asks for an authorization the "
     "run does not have; the scan skips that server"),
]

KNOWN = [re.compile(pattern) for pattern in ENGINE_LINES] + \
    [re.compile(pattern) for pattern, _ in OWN_LINES + LIBRARY_LINES]

GLX_BLOCK = ["Selecting FBConfig"] + ["GLX_%s=" % name for name in (
    "FBCONFIG_ID", "BUFFER_SIZE", "DOUBLEBUFFER", "RED_SIZE", "GREEN_SIZE", "BLUE_SIZE", "ALPHA_SIZE", "DEPTH_SIZE",
    "STENCIL_SIZE", "SAMPLES_ARB", "SAMPLE_BUFFERS_ARB", "STEREO")] + ["GLX_CONFIG_CAVEAT="]


def extension_lines(lines):
    """The device's extension list, printed in pieces after its "GLES:" line up to its creation
    line: (first index, last index + 1) of the pieces, or None without a device."""
    for index, line in enumerate(lines):
        if line.startswith("GLES:     "):
            end = index + 1
            while end < len(lines) and not lines[end].startswith("OPENGL LOG: Creating"):
                end += 1
            return index + 1, end
    return None


class NormalRunLog(unittest.TestCase):
    def check_every_line(self, lines):
        pieces = extension_lines(lines)
        skipped = range(*pieces) if pieces else range(0)
        if pieces:
            joined = "".join(lines[pieces[0]:pieces[1]])
            self.assertRegex(joined, r"^( ?GL_[A-Za-z0-9_]+)+ ?$", "the extension list")
        unknown = [line for index, line in enumerate(lines)
                   if index not in skipped and not any(pattern.fullmatch(line) for pattern in KNOWN)]
        self.assertEqual([], unknown, "lines that are neither the engine's texts nor the project's own")

    def test_headless(self):
        status, output = sample_runs.play(PLAYER, ["-logfile", "-", "-batchmode", "-nographics"])
        self.assertEqual(0, status, output[-3000:])
        lines = output.split("\n")
        self.check_every_line(lines)
        self.assertIn("Forcing GfxDevice: Null", lines)
        self.assertIn("Sample game: OnApplicationQuit", lines)
        self.assertNotIn("Selecting FBConfig", lines)

    def test_in_a_window(self):
        with sample_runs.private_display() as display:
            status, output = sample_runs.play(PLAYER, ["-logfile", "-"], display)
        self.assertEqual(0, status, output[-3000:])
        lines = output.split("\n")
        self.check_every_line(lines)
        self.assertIn("Sample game: OnApplicationQuit", lines)

        # The device's creation line names the handle as the int its format reads.
        created = [line for line in lines if line.startswith("OPENGL LOG: Creating")]
        self.assertEqual(1, len(created))
        handle = int(created[0].rsplit(" ", 1)[1])
        self.assertTrue(-2 ** 31 <= handle < 2 ** 31, created[0])

        # The framebuffer configuration is printed whole at each choice: once when the window is
        # made, before the desktop's size is read, and again only where a resolution change must
        # choose again for its sample count, right after its request. The sample's quality level
        # asks for 2 samples, which the device allows only once it exists, so the stored
        # resolution's change chooses again; a second print anywhere else is a choice too many.
        starts = [index for index, line in enumerate(lines) if line == "Selecting FBConfig"]
        self.assertGreaterEqual(len(starts), 1)
        for start in starts:
            block = lines[start:start + len(GLX_BLOCK)]
            self.assertEqual(GLX_BLOCK, [line if line == "Selecting FBConfig" else line.split("=")[0] + "="
                                         for line in block], "a framebuffer configuration printed in part")
            self.assertEqual("", lines[start - 1], "the configuration's blank line before it")
            self.assertEqual("", lines[start + len(GLX_BLOCK)], "the configuration's blank line after it")
        first_desktop = lines.index(next(line for line in lines if line.startswith("Desktop is ")))
        self.assertLess(starts[0], first_desktop)
        self.assertFalse(any(line.startswith("Desktop is ") or line.startswith("Initialize engine version")
                             for line in lines[:starts[0]]))
        for start in starts[1:]:
            self.assertTrue(lines[start - 2].startswith("requesting resize "), lines[start - 3:start + 1])
        # The window's context applies its vsync count before the stored resolution is requested.
        first = {prefix: next(index for index, line in enumerate(lines) if line.startswith(prefix))
                 for prefix in ("Default vsync count ", "requesting resize ")}
        self.assertLess(first["Default vsync count "], first["requesting resize "])


# What the system's Mono installs that a data folder could lean on: its class libraries, its
# configuration and the class libraries' native helper.
SYSTEM_MONO = ["/usr/lib/mono", "/etc/mono", "/usr/lib/libmono-native.so"]


def hidden_system_mono_command(command, empty):
    """The command run in a mount namespace of its own where each path of SYSTEM_MONO that exists
    shows an empty folder or file; None when this process cannot make one and bind a folder in it
    (it is not root, or the machine refuses namespaces)."""
    empty_folder = os.path.join(empty, "folder")
    empty_file = os.path.join(empty, "file")
    os.mkdir(empty_folder)
    open(empty_file, "w").close()
    probe = ["unshare", "-m", "mount", "--bind", empty_folder, empty_folder]
    if subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return None
    mounts = ["mount --bind %s %s" % (shlex.quote(empty_folder if os.path.isdir(path) else empty_file), shlex.quote(path))
              for path in SYSTEM_MONO if os.path.exists(path)]
    return ["unshare", "-m", "sh", "-c", " && ".join(mounts + ['exec "$0" "$@"'])] + command


class CopiedFolder(unittest.TestCase):
    # That the folder holds no link is the player's own test (SampleGameTests.cpp); here its
    # configuration names its native helpers by file name, to be found where the folder lies.
    def test_the_runtimes_configuration_names_no_path(self):
        with open(os.path.join(PLAYER + "_Data", "Mono", "etc", "mono", "config")) as config:
            targets = re.findall(r'target="([^"]*)"', config.read())
        self.assertTrue(targets)
        self.assertEqual([], [target for target in targets if "/" in target])

    def test_a_copy_beside_a_copy_of_the_player_plays_without_the_systems_mono(self):
        with tempfile.TemporaryDirectory(prefix="sample-copy-") as place:
            player = os.path.join(place, "Copied Game")
            shutil.copy2(PLAYER, player)
            # Links stay links, so that one into the system's Mono would break where it is hidden.
            shutil.copytree(PLAYER + "_Data", player + "_Data", symlinks=True)
            command = hidden_system_mono_command([player, "-logfile", "-", "-batchmode", "-nographics"], place)
            if command is None:
                self.skipTest("no mount namespace to hide the system's Mono in (not root)")
            status, output = sample_runs.run(command)
        self.assertEqual(0, status, output[-3000:])
        lines = output.split("\n")
        self.assertIn("Loading %s_Data/Managed/SampleGame.dll into Zanth Child Domain" % player, lines)
        self.assertIn("Sample game: OnApplicationQuit", lines)
        self.assertNotIn("mono: initialization failed", lines)
        self.assertFalse([line for line in lines if "Exception" in line], output[-3000:])


if __name__ == "__main__":
    PLAYER = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])

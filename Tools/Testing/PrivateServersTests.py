#!/usr/bin/env python3
"""The private X servers the project's scripts start keep their state when their last client leaves.

A server that resets then drops the connection of a client that comes just after: the sample's runs
and the frame comparison's come one after another on one server. A client leaves a property on the
root window and goes; once the server has closed its end of the connection (and so reset, if it
resets), a second client reads the property back: a reset clears it.
"""

import contextlib
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "Tools", "SampleDataFolder"))
sys.path.insert(0, os.path.join(ROOT, "Tools", "FrameComparison"))
sys.path.insert(0, os.path.join(ROOT, "Tools", "Testing"))
import answer_wait  # noqa: E402
import compare_frames  # noqa: E402
import sample_runs  # noqa: E402

PROPERTY = b"ZANTH_LEFT_BY_THE_LAST_CLIENT"
VALUE = b"kept"
XA_STRING = 31


def xlib():
    library = ctypes.CDLL(ctypes.util.find_library("X11"))
    library.XOpenDisplay.restype = ctypes.c_void_p
    library.XOpenDisplay.argtypes = [ctypes.c_char_p]
    library.XDefaultRootWindow.restype = ctypes.c_ulong
    library.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    library.XInternAtom.restype = ctypes.c_ulong
    library.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    library.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    library.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                           ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.c_void_p)]
    library.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    library.XFree.argtypes = [ctypes.c_void_p]
    library.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return library


def server_connections(display):
    """The server's ends of the open connections on DISPLAY's local sockets (its listening ones not
    counted: a connected socket's state is 03)."""
    socket_path = "/tmp/.X11-unix/X" + display.lstrip(":").split(".")[0]
    with open("/proc/net/unix", encoding="utf-8") as table:
        rows = [line.split() for line in table]
    return sum(1 for row in rows if len(row) >= 8 and row[5] == "03" and row[-1].lstrip("@") == socket_path)


def wait_for_connections(test, display, count, why):
    test.assertTrue(answer_wait.until(lambda: server_connections(display) == count), why)


def left_property_read_back(test, x, display):
    """What a second client reads of the property a first one left before it went, or None."""
    # A client of the server's start (its readiness check) may not be closed yet on the server's side.
    wait_for_connections(test, display, 0, "the server kept an earlier client's connection open")
    first = x.XOpenDisplay(display.encode())
    test.assertTrue(first, display)
    atom = x.XInternAtom(first, PROPERTY, 0)
    x.XChangeProperty(first, x.XDefaultRootWindow(first), atom, XA_STRING, 8, 0, VALUE, len(VALUE))
    x.XSync(first, 0)
    # The probe sees the first client's connection, so that it can see it closed.
    test.assertEqual(server_connections(display), 1)
    x.XCloseDisplay(first)
    wait_for_connections(test, display, 0, "the server kept the first client's connection open")
    second = x.XOpenDisplay(display.encode())
    test.assertTrue(second, display + ": the second client's connection was refused")
    try:
        kind, unit, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        atom = x.XInternAtom(second, PROPERTY, 0)
        status = x.XGetWindowProperty(second, x.XDefaultRootWindow(second), atom, 0, 64, 0, 0, ctypes.byref(kind),
                                      ctypes.byref(unit), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        test.assertEqual(status, 0)
        value = ctypes.string_at(data, count.value) if data and kind.value == XA_STRING else None
        if data:
            x.XFree(data)
        return value
    finally:
        x.XCloseDisplay(second)


@contextlib.contextmanager
def compare_frames_display():
    server, display = compare_frames.start_display()
    try:
        yield display
    finally:
        server.terminate()
        server.wait()


@contextlib.contextmanager
def resetting_display():
    """A server as the scripts' would be without -noreset."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end, "rb") as answer:
            number = answer.readline().strip()
        yield ":" + number.decode()
    finally:
        server.terminate()
        server.wait()


@unittest.skipIf(shutil.which("Xvfb") is None, "Xvfb is not installed (Tools/install-dependencies.sh installs it)")
class PrivateServerTests(unittest.TestCase):
    def test_the_scripts_servers_keep_their_state_when_their_last_client_leaves(self):
        x = xlib()
        for name, start in (("sample_runs.private_display", sample_runs.private_display),
                            ("compare_frames.start_display", compare_frames_display)):
            with self.subTest(server=name), start() as display:
                self.assertEqual(left_property_read_back(self, x, display), VALUE)

    def test_a_server_that_resets_clears_what_its_last_client_left(self):
        with resetting_display() as display:
            self.assertIsNone(left_property_read_back(self, xlib(), display))


if __name__ == "__main__":
    unittest.main()

"""Plays the built sample as a user does, headless or in a window on a private Xvfb, for the tests of
the README's switches and of a normal run's log."""

import contextlib
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "Testing"))
import answer_wait  # noqa: E402


def source_root():
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@contextlib.contextmanager
def private_display():
    """A private Xvfb as the test suites use (1280 x 800, 24 bits); yields its DISPLAY value."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten",
                               "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = b""
        with os.fdopen(read_end, "rb") as answer:
            while not number.endswith(b"\n"):
                chunk = answer.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb gave no display number")
                number += chunk
        yield ":" + number.decode().strip()
    finally:
        server.terminate()
        server.wait()


def play(player, switches, display=None, environment=None):
    """Runs the player with switches, in its own preference and cache folders so that no run
    changes another's stored screen settings. Returns (exit status, standard output and error)."""
    return run([player] + list(switches), display, environment)


def run(command, display=None, environment=None):
    """play's run of a command that starts the player."""
    with tempfile.TemporaryDirectory(prefix="sample-run-") as home:
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("ZANTH_SOUNDKIT_OUTPUT", None)
        env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                    "XDG_CACHE_HOME": os.path.join(home, "cache")})
        if display is not None:
            env["DISPLAY"] = display
        env.update(environment or {})
        # A run of the sample quits by itself after three seconds; a loaded machine takes longer (a
        # sanitizer run in a window has taken over three minutes beside other work): a whole
        # program's answer time ends only a hang.
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=answer_wait.PLAYER_ANSWER_SECONDS)
        return done.returncode, done.stdout.decode("utf-8", "replace")


def readme_table(heading):
    """The rows of the README table under the heading: each row's first cell as the list of its
    backticked items, with the row's other cell."""
    with open(os.path.join(source_root(), "README.md"), encoding="utf-8") as readme:
        lines = readme.read().split("\n")
    start = lines.index(heading)
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        if not line.startswith("| `"):
            continue
        first, rest = line[1:].split(" | ", 1)
        rows.append((re.findall(r"`([^`]+)`", first), rest))
    return rows

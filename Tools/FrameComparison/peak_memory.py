#!/usr/bin/env python3
"""Shows where the player's resident memory goes at its peak, beside a plain GL program.

Each scene is written and run as compare_frames.py runs it (the same data folder, 1024x768 window,
Xvfb with llvmpipe on LP_NUM_THREADS threads, vsync off). While the player runs, its resident size
is polled and /proc/<pid>/smaps is kept from the poll with the largest size; the table sums that
copy by mapping: each file (a library, the player's code, the managed assemblies), the main heap,
the process's anonymous memory and its largest anonymous mappings. The plain GL
program (anisotropic-ground-freeze with one box, no anisotropy) runs the same way first, so the
"player - plain GL" column is what the engine adds to a window, a context and a drawn frame.

The kernel's own peak (ru_maxrss of the finished child) is printed too: the polled copy can miss a
short spike between two polls.

    Tools/FrameComparison/peak_memory.py [--build build/release] [--scenes sample,1000,10000]
        [--frames 200] [--threads 4] [--rows 25]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Importing the comparison's helpers leaves no compiled copy in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_frames import start_display, write_player_game  # noqa: E402

MAPPING_LINE = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$")


def run_at_peak(arguments, executable, environment, seconds=600):
    """Runs one program to its end. Returns (kernel peak KiB, smaps text at the polled peak)."""
    child = subprocess.Popen(arguments, executable=executable, env=environment, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + seconds
    best, kept = 0, ""
    while True:
        pid, _, usage = os.wait4(child.pid, os.WNOHANG)
        if pid != 0:
            break
        if time.monotonic() > deadline:
            child.kill()
            _, _, usage = os.wait4(child.pid, 0)
            break
        try:
            with open(f"/proc/{child.pid}/status") as status:
                resident = int(re.search(r"^VmRSS:\s+(\d+)", status.read(), re.M).group(1))
            if resident > best:
                with open(f"/proc/{child.pid}/smaps") as smaps:
                    kept = smaps.read()
                best = resident
        except (OSError, AttributeError):
            pass  # the process ended between the wait and the read
        time.sleep(0.01)
    return usage.ru_maxrss, kept


def mappings_of(smaps):
    """(name, size KiB, resident KiB) for every mapping; anonymous ones are named "[anon]"."""
    found = []
    for line in smaps.splitlines():
        match = MAPPING_LINE.match(line)
        if match:
            name = match.group(4) or "[anon]"
            found.append([name, (int(match.group(2), 16) - int(match.group(1), 16)) // 1024, 0])
        elif line.startswith("Rss:") and found:
            found[-1][2] = int(line.split()[1])
    return found


def by_name(mappings):
    totals = {}
    for name, _, resident in mappings:
        key = os.path.basename(name) if name.startswith("/") else name
        totals[key] = totals.get(key, 0) + resident
    return totals


def print_table(title, kernel_peak, mappings, plain, rows):
    totals = by_name(mappings)
    plain_totals = by_name(plain) if plain is not None else {}
    resident = sum(row[2] for row in mappings)
    files = sum(row[2] for row in mappings if row[0].startswith("/"))
    print(f"\n{title}: kernel peak {kernel_peak} KiB, polled peak {resident} KiB "
          f"({files} KiB in files, {resident - files} KiB anonymous and heap)")
    ordered = sorted(totals.items(), key=lambda item: -item[1])[:rows]
    if plain is None:
        print("| mapping | KiB |")
        print("|---|---|")
        for name, value in ordered:
            print(f"| {name} | {value} |")
    else:
        print("| mapping | player KiB | plain GL KiB | player - plain GL |")
        print("|---|---|---|---|")
        for name, value in ordered:
            other = plain_totals.get(name, 0)
            print(f"| {name} | {value} | {other} | {value - other} |")
        # The libraries of the modules, the player's code and the managed assemblies.
        own_files = sum(value for name, value in totals.items()
                        if name not in plain_totals and not name.startswith("["))
        print(f"files the plain GL program does not map: {own_files} KiB")
    anonymous = sorted((row for row in mappings if row[0] == "[anon]"), key=lambda row: -row[2])
    print("largest anonymous mappings (resident / size KiB): " +
          ", ".join(f"{row[2]}/{row[1]}" for row in anonymous[:10]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--scenes", default="sample,1000,10000")
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--threads", default="4")
    parser.add_argument("--rows", type=int, default=25)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    player = os.path.join(build, "Runtime", "Player", "ZanthPlayer")
    plain_program = os.path.join(build, "Tools", "FrameComparison", "anisotropic-ground-freeze")

    server, display = start_display()
    work = tempfile.mkdtemp(prefix="peak-memory-")
    environment = dict(os.environ, DISPLAY=display, LP_NUM_THREADS=options.threads,
                       XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"))
    try:
        plain = None
        if os.path.exists(plain_program):
            peak, smaps = run_at_peak([plain_program, "--boxes", "1", "--frames", str(options.frames),
                                       "--anisotropy", "0"], plain_program, environment)
            plain = mappings_of(smaps)
            print_table("plain GL program, one box", peak, plain, None, options.rows)
        for scene in options.scenes.split(","):
            game = write_player_game(build, os.path.join(work, scene), scene, False)
            arguments = [game, "-logfile", "-", "-screen-fullscreen", "0", "-screen-width", "1024",
                         "-screen-height", "768", "-sampleFrameTimes", str(options.frames)]
            peak, smaps = run_at_peak(arguments, player, environment)
            print_table("sample scene" if scene == "sample" else f"scene {scene}", peak, mappings_of(smaps),
                        plain, options.rows)
            sys.stdout.flush()
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Measures the player's drawn frame beside Godot 3 (Debian's godot3) on the same scenes.

Both programs run one after the other, pair by pair, under one Xvfb (1280x800x24) with Mesa's
llvmpipe on LP_NUM_THREADS threads, vsync off, in a 1024x768 window. Each run times the same
number of frames after its first and says the frame median and 95th percentile, the CPU its
process and its main thread spent per timed frame, and when its first frame came after the
process started; its peak resident memory comes from the kernel's account of the finished child.
The table gives player / Godot for each measure: the median of the pairs' ratios and their range.

Scenes: "sample" is the sample game's own scene (the player's data folder as the build writes it,
with vsync off) beside one lit cube in Godot; a number is the cube grid of that many cubes
(sample-data-folder --cube-grid); XxYxZ is a box of cubes with those sides seen from Z + 35 units
(--cube-grid-box), the geometry of the first frame review: 10x10x10 and 25x20x20; boxesN is N
boxes falling onto a textured ground seen at a grazing angle (--falling-boxes N), and particlesN
one particle system keeping about N alive (--particles N), rigsN N animated rigs (--animated-rigs
N): these simulate. --filtering sample keeps
the quality level's anisotropic filtering as the sample sets it; --filtering matched turns it off,
as Godot's texture has none.

    Tools/FrameComparison/compare_frames.py [--build build/release] [--pairs 3] [--frames 200]
        [--scenes sample,1000,10000,10x10x10,25x20x20,boxes200,boxes1000,particles10000,rigs100]
        [--filtering sample|matched|both] [--threads 4] [--keep]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GODOT_PROJECT = os.path.join(HERE, "godot")

MEASURES = [
    ("frame median", r"frames, median ([\d.]+) ms"),
    ("frame p95", r"95th percentile ([\d.]+) ms"),
    ("process CPU per frame", r"CPU per timed frame ([\d.]+) ms in the process"),
    ("main-thread CPU", r"ms in the process, ([\d.]+) ms on the main thread"),
    ("start-up to first frame", r"first frame ([\d.]+) ms after the process started"),
]


def start_display():
    # The runs come one after another, so the server is left without a client between two of them:
    # one that reset then would drop the next run's connection.
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                               "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("compare_frames: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def run(arguments, executable, environment, log_path, seconds=600):
    """Runs one program to its end; its output goes to log_path. Returns (log text, peak KiB)."""
    with open(log_path, "w") as log:
        child = subprocess.Popen(arguments, executable=executable, env=environment, stdout=log,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + seconds
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() > deadline:
                child.kill()
                pid, status, usage = os.wait4(child.pid, 0)
                break
            time.sleep(0.05)
    with open(log_path) as log:
        text = log.read()
    return text, usage.ru_maxrss


def measures_of(text, peak_kib, program):
    found = {}
    for name, pattern in MEASURES:
        match = re.search(pattern, text)
        if match is None:
            sys.exit(f"compare_frames: {program} printed no '{name}'; its log:\n{text[-3000:]}")
        found[name] = float(match.group(1))
    found["peak memory"] = float(peak_kib)
    return found


def is_box(scene):
    return re.fullmatch(r"[1-9]\d*x[1-9]\d*x[1-9]\d*", scene) is not None


def write_player_game(build, folder, scene, matched):
    data = os.path.join(folder, "Game_Data")
    os.makedirs(data, exist_ok=True)
    switches = ["--vsync-off"]
    if is_box(scene):
        switches += ["--cube-grid-box", scene]
    elif scene.startswith("boxes"):
        switches += ["--falling-boxes", scene[len("boxes"):]]
    elif scene.startswith("particles"):
        switches += ["--particles", scene[len("particles"):]]
    elif scene.startswith("rigs"):
        switches += ["--animated-rigs", scene[len("rigs"):]]
    elif scene != "sample":
        switches += ["--cube-grid", scene]
    if matched:
        switches += ["--anisotropic-filtering", "0"]
    writer = os.path.join(build, "Tools", "SampleDataFolder", "sample-data-folder")
    subprocess.run([writer, data] + switches, check=True)
    built = os.path.join(build, "Runtime", "Player", "ZanthPlayer_Data")
    for scripts in ("Managed", "Mono"):
        os.symlink(os.path.join(built, scripts), os.path.join(data, scripts))
    return os.path.join(folder, "Game")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--scenes", default="sample,1000,10000")
    parser.add_argument("--filtering", choices=["sample", "matched", "both"], default="both")
    parser.add_argument("--threads", default="4")
    parser.add_argument("--keep", action="store_true", help="keep the data folders and logs")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    player = os.path.join(build, "Runtime", "Player", "ZanthPlayer")
    scenes = options.scenes.split(",")
    for scene in scenes:
        if scene != "sample" and not (scene.isdigit() and 1 <= int(scene) <= 100000) and not is_box(scene) and \
                not re.fullmatch(r"(boxes|particles|rigs)[1-9]\d{0,5}", scene):
            sys.exit(f"compare_frames: a scene is 'sample', a cube count of 1 to 100000, a box XxYxZ, boxesN, "
                     f"particlesN or rigsN, not '{scene}'")
    settings = {"sample": [False], "matched": [True], "both": [False, True]}[options.filtering]

    server, display = start_display()
    environment = dict(os.environ, DISPLAY=display, LP_NUM_THREADS=options.threads)
    work = tempfile.mkdtemp(prefix="compare-frames-")
    environment["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    environment["XDG_DATA_HOME"] = os.path.join(work, "data")
    try:
        with open("/proc/loadavg") as load:
            print(f"load average before: {load.read().split()[0:3]}")
        for matched in settings:
            for scene in scenes:
                folder = os.path.join(work, f"{scene}-{'matched' if matched else 'sample'}")
                game = write_player_game(build, folder, scene, matched)
                if is_box(scene):
                    cubes = ["--grid", scene]
                elif scene.startswith("boxes"):
                    cubes = ["--boxes", scene[len("boxes"):]]
                elif scene.startswith("particles"):
                    cubes = ["--particles", scene[len("particles"):]]
                elif scene.startswith("rigs"):
                    cubes = ["--rigs", scene[len("rigs"):]]
                else:
                    cubes = ["--cubes", "1" if scene == "sample" else scene]
                player_arguments = [game, "-logfile", "-", "-screen-fullscreen", "0", "-screen-width", "1024",
                                    "-screen-height", "768", "-sampleFrameTimes", str(options.frames)]
                godot_arguments = ["godot3", "--path", GODOT_PROJECT, "--resolution", "1024x768", "--"] + cubes + [
                                   "--frame-times", str(options.frames)]
                ratios = {}
                absolute = {"player": {}, "godot": {}}
                for pair in range(options.pairs):
                    # Alternating which goes first spreads a drift of the machine's load over both.
                    order = ["player", "godot"] if pair % 2 == 0 else ["godot", "player"]
                    results = {}
                    for program in order:
                        log = os.path.join(folder, f"{program}-{pair}.log")
                        if program == "player":
                            text, peak = run(player_arguments, player, environment, log)
                        else:
                            text, peak = run(godot_arguments, "godot3", environment, log)
                        results[program] = measures_of(text, peak, program)
                    for name, value in results["player"].items():
                        ratios.setdefault(name, []).append(value / results["godot"][name])
                        absolute["player"].setdefault(name, []).append(value)
                        absolute["godot"].setdefault(name, []).append(results["godot"][name])
                if scene == "sample":
                    title = "sample scene"
                elif scene.startswith("boxes"):
                    title = f"{scene[len('boxes'):]} falling boxes"
                elif scene.startswith("particles"):
                    title = f"{scene[len('particles'):]} particles"
                elif scene.startswith("rigs"):
                    title = f"{scene[len('rigs'):]} animated rigs"
                else:
                    title = f"{scene} cubes" + (" (box)" if is_box(scene) else "")
                print(f"\n{title}, {'filtering matched' if matched else 'sample settings'}, {options.pairs} pairs")
                print("| measure | player / Godot (median [range]) | player median | Godot median |")
                print("|---|---|---|---|")
                for name, values in ratios.items():
                    unit = "KiB" if name == "peak memory" else "ms"
                    print(f"| {name} | {statistics.median(values):.2f}x [{min(values):.2f}-{max(values):.2f}] | "
                          f"{statistics.median(absolute['player'][name]):.1f} {unit} | "
                          f"{statistics.median(absolute['godot'][name]):.1f} {unit} |")
                sys.stdout.flush()
        with open("/proc/loadavg") as load:
            print(f"\nload average after: {load.read().split()[0:3]}")
    finally:
        server.terminate()
        server.wait()
        if options.keep:
            print(f"data folders and logs in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

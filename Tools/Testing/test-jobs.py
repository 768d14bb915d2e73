#!/usr/bin/env python3
"""How much of the test command runs at once, from the machine's processors and the memory
available when it starts.

  test-jobs.py --processors N --available-kib KIB [--given JOBS] [--figures FILE]

Prints shell assignments for build.sh: jobs, compiles (a build alone), compiles_beside (a build
beside tests), and for each flavour (release_, sanitizer_) the memory slots of its two CTest runs
(test_slots for the other tests, shard_slots for the player's shards) and game_players (how many
players of the suite's games play at once, a leader's follower counted beside it), then summary, the
sentence the command starts with.

One job of the command at its peak holds a test, a shard of the player's program beside it and a
compile of the build that runs beside the tests (Tools/Testing/test-memory.txt): by default JOBS is
as many jobs as the memory holds, at most one per processor. A JOBS given is kept for the number of
tests and compiles at once where the memory holds them; beside that, the compiles are cut to what
the memory holds and every CTest entry weighs its memory (RESOURCE_GROUPS), so that the tests at
once never ask for more than the memory their run is given, whatever JOBS says.
"""

import math
import os
import shlex
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_FIGURES = os.path.join(HERE, "test-memory.txt")
SLOT_MIB = 64
FLAVOURS = ("release", "sanitizer")
MOST_GAME_PLAYERS = 16
# A leader of the suite (a server, a cluster master) and its follower play together, within one
# player slot: the suite takes half its players' slots, so that the slots and the followers in
# them stay within the players, and two players is the least it can play.
FEWEST_GAME_PLAYERS = 2


def read_figures(path):
    """{figure: (release MiB, sanitizer MiB, [entries])}"""
    figures = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            words = line.split("#", 1)[0].split()
            if words:
                figures[words[0]] = (int(words[1]), int(words[2]), words[3:])
    return figures


def figure(figures, name, flavour):
    return figures[name][FLAVOURS.index(flavour)]


def slots(mib):
    return max(1, math.ceil(mib / SLOT_MIB))


def plan(processors, available_mib, given=None, figures=None):
    figures = figures or read_figures(DEFAULT_FIGURES)
    compile_mib = figure(figures, "compile", "sanitizer")
    per_job = max(figure(figures, "test", f) + figure(figures, "player-shard", f) for f in FLAVOURS) + compile_mib
    fit = max(1, available_mib // per_job)
    jobs = given if given is not None else max(1, min(processors, fit))
    result = {
        "jobs": jobs,
        "compiles": max(1, min(jobs, available_mib // compile_mib)),
        "compiles_beside": max(1, min(jobs, fit)),
    }
    pool = max(0, available_mib - result["compiles_beside"] * compile_mib)
    for flavour in FLAVOURS:
        test = figure(figures, "test", flavour)
        shard = figure(figures, "player-shard", flavour)
        player = figure(figures, "game-player", flavour)
        others = pool * test // (test + shard)
        shards = pool - others
        # The suite's program takes at most half of its run's memory, so that the tests beside it go on.
        players = max(FEWEST_GAME_PLAYERS, min(MOST_GAME_PLAYERS, (others // 2) // player))
        heaviest = max(slots(figure(figures, "heavy-test", flavour)), slots(players * player), slots(test))
        # A run is given at least its heaviest entry's slots: CTest refuses an entry that could
        # never get them, and that entry then runs alone.
        result[flavour + "_test_slots"] = max(others // SLOT_MIB, heaviest)
        result[flavour + "_shard_slots"] = max(shards // SLOT_MIB, slots(shard))
        result[flavour + "_game_players"] = players
    gib = available_mib / 1024
    chosen = f"JOBS={jobs} as given" if given is not None else f"JOBS={jobs}"
    result["summary"] = (
        f"{chosen} ({processors} processors, {gib:.1f} GiB of memory available, {per_job / 1024:.1f} GiB a job "
        f"at the command's peak); {result['compiles_beside']} compiles at once beside the tests; the tests "
        f"within {pool / 1024:.1f} GiB; the suite's games {result['release_game_players']} players at once in the "
        f"release flavour, {result['sanitizer_game_players']} in the sanitizer's")
    return result


def main(argv):
    processors = available_kib = given = None
    figures_path = DEFAULT_FIGURES
    rest = argv[1:]
    while rest:
        word = rest.pop(0)
        value = rest.pop(0) if rest else None
        if word == "--processors":
            processors = int(value)
        elif word == "--available-kib":
            available_kib = int(value)
        elif word == "--given":
            given = int(value)
        elif word == "--figures":
            figures_path = value
        else:
            sys.exit(__doc__)
    if processors is None or available_kib is None:
        sys.exit(__doc__)
    result = plan(processors, available_kib // 1024, given, read_figures(figures_path))
    for name, value in result.items():
        if name == "summary":
            print(f"summary={shlex.quote(value)}")
        else:
            print(f"{name}={value}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""How much of the test or thread-sanitizer command runs at once, from the machine's processors and
the memory available when it starts.

  test-jobs.py --processors N --available-kib KIB [--command test|tsan|run] [--given JOBS]
               [--figures FILE] [--peaks FILE] [--system-root DIR]

Prints shell assignments for build.sh: jobs, compiles (a build alone), for each flavour of the test
command (release_, sanitizer_) compiles_beside (the builds' compiles beside its tests), the memory
slots of its two CTest runs (test_slots for the other tests, shard_slots for the player's shards),
one_run (1 where its entries run in one CTest run with the whole share, test_slots: where a JOBS is
given, and where the two runs cannot hold their heaviest entries side by side) and game_players
(how many players each entry of the suite's games plays at once, a leader's follower counted beside
it), for the thread-sanitizer command's flavour (tsan_) the slots of its programs' runs, its
game_players and players (how many players of its sample runs play at once), then needs_mib (the
memory the test or thread-sanitizer command needs, where it has less; else 0), summary, the
sentence the command starts with (for "run", which stands for the commands that only build and run,
its compiles alone), and shortage, what the command says instead of it before it stops for want of
memory: what it needs, the entry and the rest that take it, and that ./build.sh run still runs
(empty when it has enough).

The memory available is the machine's (KIB, its MemAvailable) or, where less, what the memory
cgroup the command runs in still holds below its limit and every limit above it (v1
memory.limit_in_bytes, v2 memory.max, less what the cgroup uses but its file pages, which the
kernel gives back): a container or a CI job with a limit is not planned past it. Of it the plan
keeps back what the command's own processes take ("command" of Tools/Testing/test-memory.txt).

One job of the test command at its peak holds a test, a shard of the player's program beside it and
a compile of the build that runs beside the tests; one of the thread-sanitizer command a program of
its flavour, whose build runs before its programs. By default JOBS is as many jobs as the memory
holds, at most one per processor, and a test stage runs its other tests and the player's shards in
two CTest runs side by side, JOBS at once in each. A JOBS given is the number of compiles and test
programs at once: a test stage then runs its entries in one CTest run, JOBS at once, each playing
one game at a time, a pair as one (a shard of the suite's games its one slot); it bounds the
thread-sanitizer command's players too. Beside that, the compiles are cut to what the memory holds
and every entry weighs its memory (RESOURCE_GROUPS: its measured peak, Tools/Testing/test-peaks.txt,
and a quarter more; an entry of the suite its program and its players, the game-suite and
game-player figures), so that what runs at once never asks for more than the memory, whatever JOBS
says: the compiles beside a flavour's tests are cut until both its runs hold their heaviest entry
beside them, then the runs go as one, and a machine where even the heaviest entry does not fit
beside one compile is too small for the command. --system-root reads /proc and the cgroup mounts
below DIR (a test's fixture).
"""

import math
import os
import re
import shlex
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_FIGURES = os.path.join(HERE, "test-memory.txt")
DEFAULT_PEAKS = os.path.join(HERE, "test-peaks.txt")
SLOT_MIB = 64
FLAVOURS = ("release", "sanitizer", "thread-sanitizer")
TEST_FLAVOURS = ("release", "sanitizer")
MOST_GAME_PLAYERS = 16
# A leader of the suite (a server, a cluster master) and its follower play together, within one
# player slot: the suite takes half its players' slots, so that the slots and the followers in
# them stay within the players, and two players is the least it can play.
FEWEST_GAME_PLAYERS = 2
# The thread-sanitizer command's sample runs play in groups of at most four; a server and its
# client, a cluster's master and its slave, play at once.
MOST_SAMPLE_PLAYERS = 4
FEWEST_SAMPLE_PLAYERS = 2
# The player's shards run in a CTest run of their own (build.sh, player_shards).
PLAYER_PROGRAM = "Player"
# The suite of games' entries weigh its program and the players they are given (game-suite and
# game-player figures), not a measured peak.
SUITE_PROGRAM = "PlayerGames"
SHARD = re.compile(r"^(.*)-[0-9]+of[0-9]+$")


def read_figures(path):
    """{first word: [MiB or None per flavour]} of a file of figures (test-memory.txt, test-peaks.txt)."""
    table = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            words = line.split("#", 1)[0].split()
            if words:
                table[words[0]] = [None if word == "-" else int(word) for word in words[1:1 + len(FLAVOURS)]]
    return table


def figure(figures, name, flavour):
    return figures[name][FLAVOURS.index(flavour)] or 0


def slots(mib):
    return max(1, math.ceil(mib / SLOT_MIB))


def entry_slots(peak_mib):
    """An entry's weight: its measured peak and a quarter more (cmake/Zanth.cmake)."""
    return max(1, math.ceil(peak_mib * 5 / (4 * SLOT_MIB)))


def program_of(name):
    """The program of a CTest entry's name: a shard's "Name-KofN" or "Name-*", else the name."""
    shard = SHARD.match(name)
    return shard.group(1) if shard else name[:-2] if name.endswith("-*") else name


def weight(peaks, figures, name, flavour):
    """The slots CTest entry NAME weighs in FLAVOUR, as the build gives them (an entry of the suite
    of games weighs suite_slots instead)."""
    shard = SHARD.match(name)
    for key in (name, shard.group(1) + "-*" if shard else None):
        if key in peaks and peaks[key][FLAVOURS.index(flavour)] is not None:
            return entry_slots(peaks[key][FLAVOURS.index(flavour)])
    return slots(figure(figures, "test", flavour))


def player_shard(name):
    """Whether a line of the table is of the player's shards, which run apart (build.sh)."""
    return bool(SHARD.match(name) or name.endswith("-*")) and program_of(name) == PLAYER_PROGRAM


def heaviest(peaks, figures, flavour, shards):
    """The most slots an entry of the table weighs in a run, the player's shards' or the others',
    and the entry (None: the flavour's figure of such an entry, which none of the table passes)."""
    found = [(entry_slots(row[FLAVOURS.index(flavour)]), name) for name, row in peaks.items()
             if row[FLAVOURS.index(flavour)] is not None and player_shard(name) == shards and
             program_of(name) != SUITE_PROGRAM]
    # A shard named before its program's line of the heaviest shard ("Name-*"), which weighs as much.
    return max(found + [(slots(figure(figures, "player-shard" if shards else "test", flavour)), None)],
               key=lambda entry: (entry[0], entry[1] is not None and not entry[1].endswith("-*")))


# --- The memory the command may take.

def read_text(path):
    try:
        with open(path, encoding="utf-8") as text:
            return text.read()
    except (OSError, UnicodeDecodeError):
        return None


def read_number(path):
    """The file's first word as a whole number; None when unreadable or no number ("max")."""
    text = read_text(path)
    words = text.split() if text else []
    return int(words[0]) if words and words[0].isdigit() else None


def file_pages(path, name):
    """A cgroup's file pages from its memory.stat: the cache the kernel gives back before it fails."""
    text = read_text(path) or ""
    found = 0
    for line in text.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] in name and words[1].isdigit():
            found += int(words[1])
    return found


def memory_cgroups(root):
    """The folders of the memory cgroup the command runs in and of its ancestors up to its
    hierarchy's mount, each with its hierarchy's version: [(folder, 1 or 2)], nearest first."""
    memberships = read_text(os.path.join(root, "proc/self/cgroup")) or ""
    mounts = read_text(os.path.join(root, "proc/self/mountinfo")) or ""
    paths = {}
    for line in memberships.splitlines():
        parts = line.split(":", 2)
        if len(parts) != 3:
            continue
        if "memory" in parts[1].split(","):
            paths[1] = parts[2]
        elif parts[0] == "0" and parts[1] == "":
            paths[2] = parts[2]
    for line in mounts.splitlines():
        fields = line.split()
        if " - " not in line or len(fields) < 5:
            continue
        kind, _source, options = (line.split(" - ", 1)[1].split() + ["", "", ""])[:3]
        version = 1 if kind == "cgroup" and "memory" in options.split(",") else 2 if kind == "cgroup2" else None
        if version is None or version not in paths:
            continue
        mount_root, mount_point = fields[3], os.path.join(root, fields[4].lstrip("/"))
        path = paths[version]
        # A container may show its own cgroup at the mount, its path leading to nothing below it:
        # the walk up from where the path leads then reads the mount's own files.
        relative = os.path.relpath(path, mount_root) if (path + "/").startswith(mount_root.rstrip("/") + "/") else "."
        folder = os.path.normpath(os.path.join(mount_point, relative))
        chain = [(folder, version)]
        while folder != os.path.normpath(mount_point) and folder != os.path.dirname(folder):
            folder = os.path.dirname(folder)
            chain.append((folder, version))
        # A v2 hierarchy that holds the memory controller beside a v1 one holds nothing of it.
        if version == 1 or 1 not in paths:
            return chain
    return []


def cgroup_headroom_mib(root="/"):
    """What the command's memory cgroup and those above it still hold below their limits, in MiB:
    the least of each limit less the cgroup's use but its file pages; None where no limit is read."""
    least = None
    for folder, version in memory_cgroups(root):
        if version == 1:
            limit = read_number(os.path.join(folder, "memory.limit_in_bytes"))
            used = read_number(os.path.join(folder, "memory.usage_in_bytes"))
            cache = file_pages(os.path.join(folder, "memory.stat"), ("total_active_file", "total_inactive_file"))
        else:
            limit = read_number(os.path.join(folder, "memory.max"))
            used = read_number(os.path.join(folder, "memory.current"))
            cache = file_pages(os.path.join(folder, "memory.stat"), ("active_file", "inactive_file"))
        if limit is None:
            continue
        headroom = max(0, limit - max(0, (used or 0) - cache)) // 2**20
        least = headroom if least is None else min(least, headroom)
    return least


# --- The plan.

def plan(processors, machine_mib, given=None, figures=None, peaks=None, cgroup_mib=None, command="test"):
    figures = figures or read_figures(DEFAULT_FIGURES)
    peaks = peaks if peaks is not None else read_figures(DEFAULT_PEAKS)
    available = machine_mib if cgroup_mib is None else min(machine_mib, cgroup_mib)
    if cgroup_mib is not None and cgroup_mib < machine_mib:
        where = f"{available / 1024:.1f} GiB of memory within the memory cgroup's limit"
    else:
        where = f"{available / 1024:.1f} GiB of memory available"
    result, per_job, held, test_needs = test_plan(processors, available, given, figures, peaks)
    tsan, tsan_per_job, tsan_needs = tsan_plan(processors, available, given, figures, peaks)
    if command == "tsan":
        result.update(jobs=tsan.pop("jobs"), compiles=tsan.pop("compiles"))
    result.update({name: value for name, value in tsan.items() if name.startswith("tsan_")})
    needs, parts = tsan_needs if command == "tsan" else test_needs
    # The memory the command needs where it has less: it stops before it builds (build.sh).
    result["needs_mib"] = needs if needs > available and command in ("test", "tsan") else 0
    chosen = f"JOBS={result['jobs']} as given" if given is not None else f"JOBS={result['jobs']}"
    if command == "tsan":
        summary = (
            f"{chosen} ({processors} processors, {where}, {tsan_per_job / 1024:.1f} GiB a job); "
            f"{counted(result['compiles'], 'compile')} at once; the programs {result['jobs']} at once within "
            f"{result['tsan_test_slots'] * SLOT_MIB / 1024:.1f} GiB; the suite's games {result['tsan_game_players']} "
            f"players at once, the sample's runs {result['tsan_players']}")
    elif command == "test":
        summary = (
            f"{chosen} ({processors} processors, {where}, {per_job / 1024:.1f} GiB a job at the command's "
            f"peak); {counted(result['release_compiles_beside'], 'compile')} at once beside the release tests, "
            f"{result['sanitizer_compiles_beside']} beside the sanitizer's; "
            + runs_said(result) + f"; the tests within {held / 1024:.1f} GiB")
    else:
        summary = f"{chosen} ({processors} processors, {where}); {counted(result['compiles'], 'compile')} at once"
    result["summary"] = summary
    # What the command says instead, where the memory is short of what it needs: what takes it.
    result["shortage"] = (f"the {'thread-sanitizer' if command == 'tsan' else 'test'} command needs "
                          f"{needs / 1024:.1f} GiB of memory, and there is {where}: " + ", ".join(parts[:-1]) +
                          " and " + parts[-1] + " take that much at once; ./build.sh run, which builds the release flavour's player "
                          "and plays the sample, still runs here" if result["needs_mib"] else "")
    return result


def runs_said(result):
    """What the first line says of the flavours' CTest runs: how many test programs run at once."""
    jobs = result["jobs"]
    ways = {flavour: (f"in one CTest run, {counted(jobs, 'program')} at once" if result[flavour + "_one_run"] else
                      f"in two CTest runs side by side (the player's shards and the others), {counted(jobs, 'program')} "
                      "at once in each") for flavour in TEST_FLAVOURS}
    if len(set(ways.values())) == 1:
        said = "each flavour's tests " + ways[TEST_FLAVOURS[0]]
    else:
        said = "; ".join(f"the {flavour} flavour's tests {ways[flavour]}" for flavour in TEST_FLAVOURS)
    return said + ", each playing one game at a time, a server and its client as one"


def game_players(share_mib, figures, flavour, given=None):
    """The thread-sanitizer command's one entry of the suite takes at most half of its run's memory,
    so that the tests beside it go on; a JOBS given bounds its players as it bounds the tests (a
    leader and its follower, who play as one, the least)."""
    room = share_mib // 2 - figure(figures, "game-suite", flavour)
    most = MOST_GAME_PLAYERS if given is None else min(MOST_GAME_PLAYERS, given)
    return max(FEWEST_GAME_PLAYERS, min(most, room // max(1, figure(figures, "game-player", flavour))))


def suite_slots(figures, flavour, players):
    """What an entry of the suite weighs (Runtime/Player/Games/CMakeLists.txt): its program with the
    games that wait for a slot, and its players."""
    return slots(figure(figures, "game-suite", flavour) + players * figure(figures, "game-player", flavour))


def mib_said(mib):
    return f"{mib:,} MiB"


def counted(number, thing):
    """A count of things as the first line says it: "1 compile", "3 compiles"."""
    return f"{number} {thing}" + ("" if number == 1 else "s")


def test_plan(processors, available, given, figures, peaks):
    """The test command: a build alone, then each flavour's tests with the compiles of a build beside
    them, in two CTest runs side by side (the player's shards and the other tests, each JOBS at
    once) or, where a JOBS is given, in one CTest run, JOBS at once. What runs at once never asks
    for more than the memory: the compiles beside a flavour's tests are cut (to one at least) until
    both runs hold their heaviest entry beside them; where even one compile leaves too little for
    both, the flavour's tests run in one CTest run with the whole share. Answers the plan, a job's
    memory, the most it hands out at once and the memory the command needs with what takes it."""
    compile_mib = figure(figures, "compile", "sanitizer")
    reserve = max(figure(figures, "command", f) for f in TEST_FLAVOURS)
    budget = max(0, available - reserve)
    per_job = max(figure(figures, "test", f) + figure(figures, "player-shard", f) for f in TEST_FLAVOURS) + compile_mib
    fit = max(1, budget // per_job)
    jobs = given if given is not None else max(1, min(processors, fit))
    result = {"jobs": jobs, "compiles": max(1, min(jobs, budget // compile_mib))}
    held = result["compiles"] * compile_mib
    needs = (reserve + compile_mib, [])
    for flavour in TEST_FLAVOURS:
        games = (suite_slots(figures, flavour, FEWEST_GAME_PLAYERS),
                 f"{SUITE_PROGRAM}-KofN, each shard of the suite's games with its {FEWEST_GAME_PLAYERS} players")
        tests_least = max(heaviest(peaks, figures, flavour, False), games, key=lambda entry: entry[0])
        shards_least = heaviest(peaks, figures, flavour, True)
        entry = max(tests_least, shards_least, key=lambda entry: entry[0])
        if reserve + compile_mib + entry[0] * SLOT_MIB > needs[0]:
            what = entry[1] or ("a shard of the player's program" if entry is shards_least else "a test program")
            needs = (reserve + compile_mib + entry[0] * SLOT_MIB,
                     [f"the {flavour} flavour's {what} ({mib_said(entry[0] * SLOT_MIB)})",
                      f"a compile beside it ({mib_said(compile_mib)})",
                      f"the command's own processes ({mib_said(reserve)})"])
        most = max(1, min(jobs, fit))
        shares = None
        for one_run in ((True,) if given is not None else (False, True)):
            for beside in range(most, 0, -1):
                pool = max(0, budget - beside * compile_mib) // SLOT_MIB
                shares = run_shares(pool, figures, flavour, tests_least[0], shards_least[0], one_run)
                if shares:
                    break
            if shares:
                break
        if not shares:
            # Too little for either run's heaviest entry beside a compile: the command stops.
            beside, one_run, pool = 1, True, max(0, budget - compile_mib) // SLOT_MIB
            shares = (max(pool, tests_least[0], shards_least[0]),) * 2
        test, shard = shares
        result[flavour + "_compiles_beside"] = beside
        result[flavour + "_test_slots"] = test
        result[flavour + "_shard_slots"] = shard
        result[flavour + "_game_players"] = FEWEST_GAME_PLAYERS
        result[flavour + "_one_run"] = int(one_run)
        held = max(held, beside * compile_mib + (test if one_run else test + shard) * SLOT_MIB)
    return result, per_job, held, needs


def run_shares(pool, figures, flavour, tests_least, shards_least, one_run):
    """The slots of a flavour's two runs, the other tests' and the player's shards', from a pool of
    slots; None when the pool holds too little. Each run is given at least its heaviest entry's
    slots (CTest refuses an entry that could never get them): side by side the pool is shared by
    the runs' figures; in one run (both the same) it has all of it."""
    if one_run:
        if max(tests_least, shards_least) > pool:
            return None
        return pool, pool
    if tests_least + shards_least > pool:
        return None
    test = figure(figures, "test", flavour)
    shard = figure(figures, "player-shard", flavour)
    tests = min(max(pool * test // (test + shard), tests_least), pool - shards_least)
    return tests, pool - tests


def tsan_plan(processors, available, given, figures, peaks):
    """The thread-sanitizer command builds first, alone, then runs its programs JOBS at a time within
    the memory, then the sample's runs a group at a time. Answers the plan, a job's memory and the
    memory the command needs with what takes it."""
    flavour = "thread-sanitizer"
    reserve = figure(figures, "command", flavour)
    budget = max(0, available - reserve)
    per_job = figure(figures, "test", flavour)
    fit = max(1, budget // per_job)
    jobs = given if given is not None else max(1, min(processors, fit))
    player = figure(figures, "game-player", flavour)
    compile_mib = figure(figures, "compile", flavour)
    least = max(heaviest(peaks, figures, flavour, False),
                (suite_slots(figures, flavour, FEWEST_GAME_PLAYERS), f"{SUITE_PROGRAM} (with its {FEWEST_GAME_PLAYERS} "
                                                                      "players)"), key=lambda entry: entry[0])
    test_slots = max(budget // SLOT_MIB, least[0])
    takes = max((least[0] * SLOT_MIB, f"its heaviest program, {least[1] or 'a test program'}"),
                (FEWEST_SAMPLE_PLAYERS * player, f"a server and its client of the sample's runs"),
                (compile_mib, "a compile of its build"), key=lambda part: part[0])
    needs = (reserve + takes[0], [f"{takes[1]} ({mib_said(takes[0])})", f"the command's own processes ({mib_said(reserve)})"])
    return {
        "jobs": jobs,
        "compiles": max(1, min(jobs, budget // compile_mib)),
        "tsan_test_slots": test_slots,
        "tsan_game_players": game_players(budget, figures, flavour, given),
        "tsan_players": max(FEWEST_SAMPLE_PLAYERS, min(MOST_SAMPLE_PLAYERS, jobs, budget // player)),
    }, per_job, needs


def main(argv):
    processors = available_kib = given = None
    figures_path, peaks_path, root, command = DEFAULT_FIGURES, DEFAULT_PEAKS, "/", "test"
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
        elif word == "--peaks":
            peaks_path = value
        elif word == "--system-root":
            root = value
        elif word == "--command" and value in ("test", "tsan", "run"):
            command = value
        else:
            sys.exit(__doc__)
    if processors is None or available_kib is None:
        sys.exit(__doc__)
    result = plan(processors, available_kib // 1024, given, read_figures(figures_path), read_figures(peaks_path),
                  cgroup_headroom_mib(root), command)
    for name, value in result.items():
        if name in ("summary", "shortage"):
            print(f"{name}={shlex.quote(value)}")
        else:
            print(f"{name}={value}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Every day-one script compiles alone against exactly the assemblies the player ships.

  DayOneScriptsTests.py MCS MANAGED GAME_ASSEMBLY SCRIPTS OUT

Each SCRIPTS/*.cs is compiled by itself with `MCS -noconfig -nostdlib`, referencing every .dll of
the built data folder's MANAGED folder but the sample's own game assembly GAME_ASSEMBLY, into
OUT/<name>.dll: a member the engine assembly lacks, or a class library the folder does not ship,
fails the script that needs it. The compiler's messages of each failure are printed; the status is
1 when any script fails, or when there is none.
"""
import os
import subprocess
import sys


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    mcs, managed, game_assembly, scripts, out = argv[1:]
    references = sorted(name for name in os.listdir(managed) if name.endswith(".dll") and name != game_assembly)
    if "mscorlib.dll" not in references or "ZanthEngine.dll" not in references:
        print(f"{managed} ships no mscorlib.dll or ZanthEngine.dll: {references}")
        return 1
    sources = sorted(name for name in os.listdir(scripts) if name.endswith(".cs"))
    if not sources:
        print(f"no scripts in {scripts}")
        return 1
    os.makedirs(out, exist_ok=True)
    failed = []
    for source in sources:
        command = [mcs, "-nologo", "-noconfig", "-nostdlib", "-target:library",
                   "-out:" + os.path.join(out, source[:-3] + ".dll")]
        command += ["-r:" + os.path.join(managed, name) for name in references]
        command.append(os.path.join(scripts, source))
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            failed.append(source)
            print(f"--- {source} does not compile:\n{result.stdout}{result.stderr}")
    print(f"{len(sources) - len(failed)} of {len(sources)} day-one scripts compile against " + ", ".join(references))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

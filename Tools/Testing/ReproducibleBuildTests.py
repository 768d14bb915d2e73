#!/usr/bin/env python3
"""One commit compiles to the same bytes wherever it is checked out and built: units of the frame-row
comparison's programs, compiled in copies of this tree at paths of other lengths, in build.sh's
layout and in the comparison's layout of a base, with the files handed by absolute path and through
the compiler cache, are the same objects and keep only names relative to the tree; a flavour with
debug information names the folder a unit was compiled in ".", so that the names a sanitizer's
report gives are the tree's."""

import importlib.util
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
_SPEC = importlib.util.spec_from_file_location("compare_frame_rows", os.path.join(HERE, "compare-frame-rows.py"))
compare = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(compare)

# Units of the comparison's programs, by their file under the build folder or the tree, and a name
# each keeps, another way each: a benchmark program's batch, whose files' __builtin_FILE() the cache's key
# does not hold and whose batch file in the build folder includes them by absolute path; a library's
# batch keeping its files' __FILE__ for the allocations' labels; a library file compiled on its own,
# which the cache hands the compiler by its path from the build folder; a benchmark program's batch
# that loads the scripting tests' data, which it finds beside itself rather than by the build
# folder's path.
UNITS = {"CMakeFiles/ParticleSystemBenchmarks.dir/Unity/unity_0_cxx.cxx":
             "Runtime/ParticleSystem/ParticleSystemUpdateBenchmarks.cpp",
         "Runtime/Allocator/Pools/CMakeFiles/AllocatorPools.dir/Unity/unity_0_cxx.cxx": "Runtime/Allocator/Pools/MemoryPool.cpp",
         "Runtime/Compression/LzmaDecompressor.cpp": "Runtime/Compression/LzmaDecompressor.cpp",
         "CMakeFiles/Physics2DBenchmarks.dir/Unity/unity_0_cxx.cxx": "Runtime/BaseClasses/Object.h"}
# What build.sh exports for every compile.
CACHE_SETTINGS = {"CCACHE_NOHASHDIR": "true", "CCACHE_COMPILERCHECK": "content",
                  "CCACHE_SLOPPINESS": "pch_defines,time_macros,include_file_mtime,include_file_ctime"}


def tree_files():
    """The tree's files as a clone of its state would hold them: tracked and new ones, not ignored."""
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, text=True)
    if listed.returncode != 0:
        return None
    return [name for name in listed.stdout.split("\0") if name and os.path.isfile(os.path.join(ROOT, name))]


def copy_tree(files, source):
    for name in files:
        target = os.path.join(source, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(ROOT, name), target)


class ReproducibleBuildTests(unittest.TestCase):
    def test_a_unit_compiles_to_the_same_bytes_in_every_clone_and_layout_with_and_without_the_cache(self):
        files = tree_files()
        if files is None:
            self.skipTest("the tree is no git checkout: its files cannot be listed")
        cache = shutil.which("ccache")
        with tempfile.TemporaryDirectory() as folder:
            # Two clones at paths of other lengths built as build.sh builds, and a base in the
            # comparison's layout, whose build folder lies beside its sources, with its flags.
            layouts = []
            for clone, inner, build in (("a", "", "build/release"), ("a-longer-clone", "", "build/release"),
                                        ("b", "build/compare/source", "build/compare/build")):
                source = os.path.join(folder, clone, inner)
                tree = os.path.join(folder, clone, build)
                copy_tree(files, source)
                flags = compare.base_flags(source, tree) if inner else []
                subprocess.run(["cmake", "-S", source, "-B", tree, *compare.RELEASE_FLAGS, *flags], check=True,
                               stdout=subprocess.DEVNULL)
                with open(os.path.join(tree, "compile_commands.json"), encoding="utf-8") as stream:
                    commands = {os.path.relpath(entry["file"], tree if entry["file"].startswith(tree) else source):
                                entry["command"] for entry in json.load(stream)}
                layouts.append((source, tree, commands))
            settings = dict(os.environ, CCACHE_DIR=os.path.join(folder, "cache"), **CACHE_SETTINGS)
            for unit, name in UNITS.items():
                objects = {}
                for source, tree, commands in layouts:
                    self.assertIn(unit, commands, tree)
                    arguments = shlex.split(commands[unit])
                    output = os.path.join(tree, "unit.o")
                    arguments[arguments.index("-o") + 1] = output
                    # The compiler as the build calls it, and through the cache as the launcher does:
                    # the first clone's compile is the cache's, the others may be handed it.
                    ways = [("compiler", arguments, {"CCACHE_DISABLE": "1"})]
                    if cache is not None:
                        ways.append(("cache", [cache, *arguments], {"CCACHE_BASEDIR": source}))
                    for way, command, variables in ways:
                        subprocess.run(command, cwd=tree, env=dict(settings, **variables), check=True)
                        with open(output, "rb") as stream:
                            objects[(os.path.relpath(tree, folder), way)] = stream.read()
                with self.subTest(unit=unit):
                    first = next(iter(objects.values()))
                    self.assertEqual([key for key, made in objects.items() if made != first], [])
                    self.assertTrue(b"\0" + name.encode() + b"\0" in first, f"{unit} does not name {name}")
                    self.assertFalse(folder.encode() in first, f"{unit} names a clone's folder")
                    # A file named by its path from the build folder, not a path the code itself holds.
                    self.assertIsNone(re.search(rb"\.\./(Runtime|Platform|Tools)/", first),
                                      f"{unit} names a file from the build folder")

    def test_the_debug_information_names_the_folder_compiled_in_so_that_a_report_names_files_from_the_tree(self):
        # A flavour with debug information (the sanitizers' is clang's at -g1), by each compiler: a
        # unit's folder is "." and its file the tree's name, whether the file was handed by its
        # absolute path or by the cache's path from the build folder, so that a report that puts
        # the folder before the name names the file as the tree holds it.
        files = tree_files()
        if files is None:
            self.skipTest("the tree is no git checkout: its files cannot be listed")
        unit = "Runtime/Compression/LzmaDecompressor.cpp"
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "clone")
            copy_tree(files, source)
            for c, cxx in (("cc", "c++"), ("clang", "clang++")):
                if shutil.which(cxx) is None:
                    continue
                tree = os.path.join(source, "build", cxx)
                subprocess.run(["cmake", "-S", source, "-B", tree, "-G", "Ninja", f"-DCMAKE_C_COMPILER={c}",
                                f"-DCMAKE_CXX_COMPILER={cxx}", "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"],
                               check=True, stdout=subprocess.DEVNULL)
                with open(os.path.join(tree, "compile_commands.json"), encoding="utf-8") as stream:
                    command = next(entry["command"] for entry in json.load(stream)
                                   if os.path.relpath(entry["file"], source) == unit)
                arguments = shlex.split(command)
                output = os.path.join(tree, "unit.o")
                arguments[arguments.index("-o") + 1] = output
                for handed in (os.path.join(source, unit), os.path.relpath(os.path.join(source, unit), tree)):
                    arguments[arguments.index("-c") + 1] = handed
                    subprocess.run(arguments, cwd=tree, check=True)
                    info = subprocess.run(["readelf", "--debug-dump=info", output], capture_output=True, text=True,
                                          check=True).stdout
                    # The compile unit's own entry comes first: its name, then its folder.
                    fields = dict(re.findall(r"DW_AT_(name|comp_dir)\s*:(?:\s*\([^)]*\):)?\s*(\S+)", info)[:2])
                    with self.subTest(compiler=cxx, handed=handed):
                        self.assertEqual(fields, {"name": unit, "comp_dir": "."})


if __name__ == "__main__":
    unittest.main()

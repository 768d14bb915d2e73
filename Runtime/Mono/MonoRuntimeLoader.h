#pragma once
// Opens the managed runtime library and resolves, by name, every runtime function the engine will
// ever call into the runtime function table (MonoRuntimeFunctions.h), then starts the scripting
// domain (ScriptingRuntimeHost.h). The player's entry calls it once, on the main thread, before any
// other engine thread exists; on failure it prints "Failed to load mono" and exits.

#include <string>
#include <vector>

// True when the library is open, all entries are resolved and the domain runs. On failure the
// reason has been printed on the console and the library is closed again:
//   "Unable to load mono library from %s (%s)\n"  neither candidate file opened (table untouched)
//   "mono: function %s not found\n"                one line per missing name, in table order, then
//   "mono: function lookup failed\n"
//   "mono: initialization failed\n"                the domain did not start
// The library is "libmono.so" of the runtime folder's "x86" folder when that file opens, else of
// the runtime folder; it is opened with RTLD_NOW alone, so its symbols stay local to the handle.
bool LoadMonoRuntimeLibrary(const std::vector<std::string>& assemblyFolders, const std::string& configurationFolder,
                            const std::string& runtimeFolder, int argumentCount, const char** arguments);
// Clears every entry and closes the library; it does not shut the runtime down.
void UnloadMonoRuntimeLibrary();
// The exit code managed code set (System.Environment.ExitCode); 0 while none is set, without the
// library or when it keeps none. Any thread, at any time the library is open, the domain's cleanup
// included.
int GetScriptingExitCode();

#pragma once
// Native plug-ins that managed code calls into: a plug-in name is resolved to a file once, and a
// file found for it is opened on first use. The least the scripting runtime needs: the name map
// and the open; the plug-in table with its entry points belongs to the player's plug-in manager.
// Any thread; the name map has its own lock.

#include <string>

// The path a plug-in name resolves to: the data folder's "Mono/MonoEmbedRuntime/x86/<name>" when
// that file exists, else the name itself. A path other than the name is opened (RTLD_NOW); a
// failed open logs "Couldn't open %s, error: %s". The handle goes to `library` when given.
std::string FindAndLoadPlugin(const char* name, void** library = nullptr);
// The resolution alone, against a given data folder.
std::string ResolvePluginFile(const std::string& dataFolder, const char* name);

// Hands the player's folder and plug-in lookups to the scripting runtime host; once, at start-up.
void InstallPlayerScriptingHostFunctions();

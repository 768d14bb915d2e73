#pragma once
// The player's side of the scripting runtime's native plug-in calls: the plug-in lookup itself is
// the player application's (Runtime/Player/Application/NativePlugins.h).

#include "Runtime/Player/Application/NativePlugins.h"

// Hands the player's folder and plug-in lookups to the scripting runtime host; once, at start-up.
void InstallPlayerScriptingHostFunctions();

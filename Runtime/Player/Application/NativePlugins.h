#pragma once
// The native plug-ins the build asked to load at start-up (BuildSettings::preloadedPlugins): once
// the global managers have loaded, each name is resolved to a library path by the native plug-in
// search, the library is opened and its entry points are looked up, and it is kept in the list of
// loaded plug-ins. A name the search gives back unchanged, or as an empty path, is passed over.
//
// The search itself belongs to the player shell's plug-in loading and is installed by it; without
// it every name comes back unchanged and nothing is loaded. Main thread, start-up.

#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

// One opened plug-in and the entry points it exports (null where it has none).
struct NativePlugin
{
    InlineString name;
    InlineString path;
    void* library;
    void* setGraphicsDevice;
    void* renderEvent;
    void* getAudioEffectDefinitions;
    void* pluginLoad;
    void* pluginUnload;
};

// Nothing without build settings; otherwise every preloaded plug-in in list order. A library that
// fails to open logs "Couldn't open <path>, error: <loader text>".
void PreloadNativePlugins();

// The library path of a plug-in name, or the name itself when the search knows no better.
typedef InlineString (*NativePluginSearch)(const char* name);
void SetNativePluginSearch(NativePluginSearch search);

// The plug-ins loaded so far, in load order.
const dynamic_array<NativePlugin>& GetPreloadedNativePlugins();
// Forgets them; the libraries stay loaded. The runtime cleanup frees the list.
void ClearPreloadedNativePlugins();

// Makes PreloadNativePlugins the entry the build settings register for the moment the global
// managers have loaded; run by the engine's class registration.
void InstallNativePluginPreloading();

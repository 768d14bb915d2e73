#pragma once
// The game's native plug-ins: a plug-in name is resolved to a library file once (the embedded
// runtime's folder, then the data folder's plug-in folders), the library is opened and its optional
// entry points are looked up, and each distinct library enters the plug-in table once, in load
// order. The table hands graphics-device and render events to the plug-ins and answers the audio
// module's questions about their effects. Two loaders fill it: the scripting runtime's native calls
// (FindAndLoadPlugin) and the build settings' preloaded plug-ins at start-up (PreloadNativePlugins).
// Libraries are never closed. The name map has its own lock; the table is appended to on the
// caller's thread (main thread).

#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <string>

typedef void (*PluginSetGraphicsDeviceFunction)(void* device, int deviceType, int event);
typedef void (*PluginRenderEventFunction)(int eventId);
typedef int (*PluginGetAudioEffectDefinitionsFunction)(void** definitions);
typedef void (*PluginLoadFunction)(void* interfaces);
typedef void (*PluginUnloadFunction)();

// One loaded plug-in and the entry points it exports (null where it has none).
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

// Graphics-device events handed to SetGraphicsDevice.
enum
{
    kPluginDeviceEventInitialize = 0,
    kPluginDeviceEventShutdown = 1
};

// "<dataFolder>/Mono/MonoEmbedRuntime/x86/<name>" when that file exists, else the name itself.
std::string ResolvePluginFile(const std::string& dataFolder, const char* name);
// "<dataFolder>/Plugins[/x86]/<name's folder>/lib<name's last part>.so" when that file exists
// (x86 when that folder exists), else the name itself, which leaves it to the loader's own rules.
std::string ResolvePluginPath(const std::string& dataFolder, const char* name);
std::string ResolvePluginPath(const char* name);
// Both searches in order against the given data folder: the first, and the second when the first
// gives back the name.
std::string ResolvePluginName(const std::string& dataFolder, const char* name);

// The path a plug-in name resolves to (once per name; later requests take the stored path). A path
// other than the name is opened (RTLD_NOW) and registered; a failed open logs "Couldn't open %s,
// error: %s" and is tried again on the next request. The handle goes to `library` when given.
std::string FindAndLoadPlugin(const char* name, void** library = nullptr);

// Nothing without build settings; otherwise every preloaded plug-in in list order, each followed by
// an initialise event with the null device type to every plug-in loaded so far.
void PreloadNativePlugins();

// The plug-in's index in the table; a library already there keeps its record. A new record
// installs SendPluginRenderEvent as the device's render-event dispatcher (the runtime cleanup of the
// table removes it). Calls PluginLoad with the plug-in interface table, and SetGraphicsDevice when a
// graphics device exists.
int RegisterPlugin(void* library, const char* name, const char* path, void* setGraphicsDevice, void* renderEvent,
                   void* getAudioEffectDefinitions, void* pluginLoad, void* pluginUnload);

// Initialise (0) stores the device type for the plug-in interface; then the device-event callbacks
// and every plug-in's SetGraphicsDevice, in table order.
void SendGraphicsDeviceEvent(void* device, int deviceType, int event);
// Every plug-in's RenderEvent, bracketed by the executing device's plug-in render calls; nothing
// without a graphics device. GfxDevice::IssuePluginEvent arrives here.
void SendPluginRenderEvent(int eventId);
int GetPluginCount();
// The plug-in's audio effect definitions; 0 for an index outside the table or without the entry.
int GetPluginAudioEffectDefinitions(int index, void** definitions);

// Replaces the name search of both loaders (both searches when none); installing one forgets the
// names resolved so far.
typedef InlineString (*NativePluginSearch)(const char* name);
void SetNativePluginSearch(NativePluginSearch search);

// The plug-in table, in load order.
const dynamic_array<NativePlugin>& GetPreloadedNativePlugins();
// Forgets the table; the libraries stay loaded. The runtime cleanup frees it.
void ClearPreloadedNativePlugins();

// Makes PreloadNativePlugins the entry the build settings register for the moment the global
// managers have loaded; run by the engine's class registration.
void InstallNativePluginPreloading();

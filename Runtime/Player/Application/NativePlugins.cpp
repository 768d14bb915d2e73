#include "Runtime/Player/Application/NativePlugins.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/DynamicLibraries/DynamicLibrary.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <dlfcn.h>

namespace
{
const char* const kCouldNotOpenPluginFormat = "Couldn't open %s, error: %s";

const char* const kSetGraphicsDeviceEntry = "ZanthSetGraphicsDevice";
const char* const kRenderEventEntry = "ZanthRenderEvent";
const char* const kGetAudioEffectDefinitionsEntry = "ZanthGetAudioEffectDefinitions";
const char* const kPluginLoadEntry = "ZanthPluginLoad";
const char* const kPluginUnloadEntry = "ZanthPluginUnload";

constinit NativePluginSearch g_NativePluginSearch = nullptr;
constinit dynamic_array<NativePlugin>* g_PreloadedNativePlugins = nullptr;

void DestroyPreloadedNativePlugins(void*)
{
    ZANTH_DELETE(g_PreloadedNativePlugins, kMemManager);
    g_PreloadedNativePlugins = nullptr;
}

RuntimeInitCleanupRegistrar g_NativePluginsRegistrar(nullptr, &DestroyPreloadedNativePlugins, 0, nullptr);

dynamic_array<NativePlugin>& PreloadedPlugins()
{
    if (g_PreloadedNativePlugins == nullptr)
        g_PreloadedNativePlugins = ZANTH_NEW(dynamic_array<NativePlugin>, kMemManager)(kMemManager);
    return *g_PreloadedNativePlugins;
}

InlineString SearchPluginPath(const char* name)
{
    return g_NativePluginSearch != nullptr ? g_NativePluginSearch(name) : InlineString(name, kMemString);
}

// The plug-in's own export, not one of a library it depends on that happens to carry the name.
void* EntryPoint(void* library, const char* name)
{
    return dlsym(library, name);
}
}

void PreloadNativePlugins()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    for (const InlineString& name : settings->preloadedPlugins)
    {
        const InlineString path = SearchPluginPath(name.c_str());
        if (path.empty() || path == name)
            continue;
        void* library = LoadDynamicLibrary(path.c_str());
        if (library == nullptr)
        {
            const char* reason = dlerror();
            const std::string message = FormatString(kCouldNotOpenPluginFormat, path.c_str(), reason != nullptr ? reason : "");
            EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
            continue;
        }
        NativePlugin plugin{InlineString(name, kMemString), InlineString(path, kMemString), library,
                            EntryPoint(library, kSetGraphicsDeviceEntry), EntryPoint(library, kRenderEventEntry),
                            EntryPoint(library, kGetAudioEffectDefinitionsEntry), EntryPoint(library, kPluginLoadEntry),
                            EntryPoint(library, kPluginUnloadEntry)};
        PreloadedPlugins().push_back(plugin);
    }
}

void SetNativePluginSearch(NativePluginSearch search)
{
    g_NativePluginSearch = search;
}

const dynamic_array<NativePlugin>& GetPreloadedNativePlugins()
{
    return PreloadedPlugins();
}

void ClearPreloadedNativePlugins()
{
    PreloadedPlugins().clear();
}

void InstallNativePluginPreloading()
{
    SetPreloadNativePluginsFunction(&PreloadNativePlugins);
}

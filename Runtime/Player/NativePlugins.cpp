#include "Runtime/Player/NativePlugins.h"

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Player/Linux/UserFolders.h"
#include "Runtime/Player/PlayerFolders.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <new>

namespace
{
constexpr const char* kOpenFailedFormat = "Couldn't open %s, error: %s";

// The name map: made on first use, kept for the process (a plug-in stays loaded as long).
struct PluginNames
{
    Mutex lock;
    std::map<std::string, std::string> resolved;
};

alignas(PluginNames) unsigned char g_PluginNamesStorage[sizeof(PluginNames)];
constinit PluginNames* g_PluginNames = nullptr;

PluginNames& GetPluginNames()
{
    // The first caller is the main thread at start-up, before plug-ins resolve on other threads.
    if (g_PluginNames == nullptr)
        g_PluginNames = new (g_PluginNamesStorage) PluginNames();
    return *g_PluginNames;
}

std::string MonoFolderForHost()
{
    return GetMonoFolder();
}

std::string FindPluginForHost(const char* name)
{
    return FindAndLoadPlugin(name);
}
}

std::string ResolvePluginFile(const std::string& dataFolder, const char* name)
{
    const std::string candidate = JoinPath(JoinPath(JoinPath(JoinPath(dataFolder, "Mono"), "MonoEmbedRuntime"), "x86"), name);
    if (!candidate.empty() && FileExists(candidate))
        return candidate;
    return name;
}

std::string FindAndLoadPlugin(const char* name, void** library)
{
    if (library != nullptr)
        *library = nullptr;
    if (name == nullptr)
        return std::string();
    std::string path;
    {
        PluginNames& names = GetPluginNames();
        Mutex::AutoLock hold(names.lock);
        auto found = names.resolved.find(name);
        if (found != names.resolved.end())
            path = found->second;
        else
        {
            path = ResolvePluginFile(GetDataFolder(), name);
            names.resolved.emplace(name, path);
        }
    }
    // A name that resolves to itself is left for the runtime to open by name.
    if (path.empty() || path == name)
        return path;
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr)
    {
        char message[2048];
        snprintf(message, sizeof(message), kOpenFailedFormat, path.c_str(), dlerror());
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    if (library != nullptr)
        *library = handle;
    return path;
}

void InstallPlayerScriptingHostFunctions()
{
    SetScriptingHostPlayerFunctions({&MonoFolderForHost, &FindPluginForHost});
}

#include "Runtime/Player/Application/NativePlugins.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/DynamicLibraries/DynamicLibrary.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <dlfcn.h>
#include <map>
#include <new>

namespace
{
const char* const kCouldNotOpenPluginFormat = "Couldn't open %s, error: %s";

const char* const kSetGraphicsDeviceEntry = "ZanthSetGraphicsDevice";
const char* const kRenderEventEntry = "ZanthRenderEvent";
const char* const kGetAudioEffectDefinitionsEntry = "ZanthGetAudioEffectDefinitions";
const char* const kPluginLoadEntry = "ZanthPluginLoad";
const char* const kPluginUnloadEntry = "ZanthPluginUnload";

// Device types whose cached state a plug-in's own GL calls leave stale.
constexpr int kGLES2DeviceType = 8;
constexpr int kGLES3DeviceType = 11;
constexpr int kGLCoreDeviceType = 17;

constinit NativePluginSearch g_NativePluginSearch = nullptr;
constinit dynamic_array<NativePlugin>* g_PluginTable = nullptr;

// The name map: made on first use, kept for the process (a plug-in stays loaded as long).
struct PluginNames
{
    Mutex lock;
    // Nodes under STL, texts under String: the map lives as long as the process.
    std::map<LabelledString, LabelledString, std::less<>,
             StlAllocator<std::pair<const LabelledString, LabelledString>, kMemSTL>>
        resolved;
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

void DestroyPluginTable(void*)
{
    // The device must not reach a table that is gone (nor make a new one during shutdown).
    SetPluginRenderEventDispatcher(nullptr);
    ZANTH_DELETE(g_PluginTable, kMemManager);
    g_PluginTable = nullptr;
}

RuntimeInitCleanupRegistrar g_NativePluginsRegistrar(nullptr, &DestroyPluginTable, 0, nullptr);

dynamic_array<NativePlugin>& PluginTable()
{
    if (g_PluginTable == nullptr)
        g_PluginTable = ZANTH_NEW(dynamic_array<NativePlugin>, kMemManager)(kMemManager);
    return *g_PluginTable;
}

std::string SearchPluginName(const char* name)
{
    if (g_NativePluginSearch != nullptr)
        return std::string(g_NativePluginSearch(name).c_str());
    return ResolvePluginName(GetDataFolder(), name);
}

std::string ResolveOnce(const char* name)
{
    PluginNames& names = GetPluginNames();
    Mutex::AutoLock hold(names.lock);
    auto found = names.resolved.find(name);
    if (found != names.resolved.end())
        return std::string(found->second.c_str(), found->second.size());
    std::string path = SearchPluginName(name);
    names.resolved.emplace(LabelledString(name), LabelledString(path.c_str(), path.size()));
    return path;
}

// Opens and registers a resolved path; null (and the error logged) when it does not open.
void* OpenAndRegister(const char* name, const std::string& path)
{
    void* library = LoadDynamicLibrary(path.c_str());
    if (library == nullptr)
    {
        const char* reason = dlerror();
        const std::string message = FormatString(kCouldNotOpenPluginFormat, path.c_str(), reason != nullptr ? reason : "");
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
        return nullptr;
    }
    RegisterPlugin(library, name, path.c_str(), dlsym(library, kSetGraphicsDeviceEntry), dlsym(library, kRenderEventEntry),
                   dlsym(library, kGetAudioEffectDefinitionsEntry), dlsym(library, kPluginLoadEntry),
                   dlsym(library, kPluginUnloadEntry));
    return library;
}

// Holds the graphics device for the calling thread when the device belongs to another thread.
class DeviceOwnership
{
public:
    explicit DeviceOwnership(GfxDevice* device) : m_Device(device != nullptr && !IsRealGfxDeviceThread() ? device : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~DeviceOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    DeviceOwnership(const DeviceOwnership&) = delete;
    DeviceOwnership& operator=(const DeviceOwnership&) = delete;

private:
    GfxDevice* m_Device;
};

GfxDevice* ExistingDevice()
{
    return IsGfxDeviceCreated() ? GetRealGfxDeviceOrMain() : nullptr;
}
}

std::string ResolvePluginFile(const std::string& dataFolder, const char* name)
{
    const std::string candidate = JoinPath(JoinPath(JoinPath(JoinPath(dataFolder, "Mono"), "MonoEmbedRuntime"), "x86"), name);
    if (!candidate.empty() && FileExists(candidate))
        return candidate;
    return name;
}

std::string ResolvePluginPath(const std::string& dataFolder, const char* name)
{
    std::string folder = JoinPath(dataFolder, "Plugins");
    if (DirectoryExists(folder + "/x86"))
        folder += "/x86";
    folder = JoinPath(folder, GetParentPath(name));
    const std::string file = AddPathExtension(JoinPath(folder, "lib" + GetPathLastComponent(name)), "so");
    if (FileExists(file))
        return file;
    return name;
}

std::string ResolvePluginPath(const char* name)
{
    return ResolvePluginPath(GetDataFolder(), name);
}

std::string ResolvePluginName(const std::string& dataFolder, const char* name)
{
    std::string path = ResolvePluginFile(dataFolder, name);
    if (path == name)
        path = ResolvePluginPath(dataFolder, name);
    return path;
}

std::string FindAndLoadPlugin(const char* name, void** library)
{
    if (library != nullptr)
        *library = nullptr;
    if (name == nullptr)
        return std::string();
    const std::string path = ResolveOnce(name);
    // A name that resolves to itself is left for the runtime to open by name.
    if (path.empty() || path == name)
        return path;
    void* handle = OpenAndRegister(name, path);
    if (library != nullptr)
        *library = handle;
    return path;
}

void PreloadNativePlugins()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    for (const InlineString& name : settings->preloadedPlugins)
    {
        const std::string path = ResolveOnce(name.c_str());
        if (!path.empty() && path != name.c_str())
            OpenAndRegister(name.c_str(), path);
        SendGraphicsDeviceEvent(nullptr, kGfxRendererNull, kPluginDeviceEventInitialize);
    }
}

int RegisterPlugin(void* library, const char* name, const char* path, void* setGraphicsDevice, void* renderEvent,
                   void* getAudioEffectDefinitions, void* pluginLoad, void* pluginUnload)
{
    dynamic_array<NativePlugin>& table = PluginTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].library == library)
            return int(i);
    table.push_back(NativePlugin{InlineString(name, kMemString), InlineString(path, kMemString), library, setGraphicsDevice,
                                 renderEvent, getAudioEffectDefinitions, pluginLoad, pluginUnload});
    const int index = int(table.size() - 1);
    // From the first plug-in on, render events issued on the device reach the table.
    SetPluginRenderEventDispatcher(&SendPluginRenderEvent);
    if (pluginLoad != nullptr)
    {
        GfxDevice* device = ExistingDevice();
        DeviceOwnership hold(device);
        reinterpret_cast<PluginLoadFunction>(pluginLoad)(GetPluginInterfaceTable());
        if (device != nullptr)
        {
            const int type = device->GetRenderer();
            if (type == kGLES2DeviceType || type == kGLES3DeviceType || type == kGLCoreDeviceType)
                device->InvalidateState();
        }
    }
    GfxDevice* device = ExistingDevice();
    if (device != nullptr && setGraphicsDevice != nullptr)
    {
        DeviceOwnership hold(device);
        reinterpret_cast<PluginSetGraphicsDeviceFunction>(setGraphicsDevice)(device->GetNativeGfxDevice(), device->GetRenderer(),
                                                                              kPluginDeviceEventInitialize);
    }
    return index;
}

void SendGraphicsDeviceEvent(void* device, int deviceType, int event)
{
    if (event == kPluginDeviceEventInitialize)
        SetPluginDeviceEventRenderer(deviceType);
    GetEngineCallbackLists().graphicsDeviceEvent.Invoke(event);
    const dynamic_array<NativePlugin>& table = PluginTable();
    // Index loop: a plug-in's callback may load another plug-in.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].setGraphicsDevice != nullptr)
            reinterpret_cast<PluginSetGraphicsDeviceFunction>(table[i].setGraphicsDevice)(device, deviceType, event);
}

void SendPluginRenderEvent(int eventId)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice* device = GetRealGfxDeviceOrMain();
    const dynamic_array<NativePlugin>& table = PluginTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (table[i].renderEvent == nullptr)
            continue;
        device->BeforePluginRender();
        reinterpret_cast<PluginRenderEventFunction>(table[i].renderEvent)(eventId);
        device->AfterPluginRender();
    }
}

int GetPluginCount()
{
    return int(PluginTable().size());
}

int GetPluginAudioEffectDefinitions(int index, void** definitions)
{
    const dynamic_array<NativePlugin>& table = PluginTable();
    if (index < 0 || size_t(index) >= table.size() || table[index].getAudioEffectDefinitions == nullptr)
        return 0;
    return reinterpret_cast<PluginGetAudioEffectDefinitionsFunction>(table[index].getAudioEffectDefinitions)(definitions);
}

void SetNativePluginSearch(NativePluginSearch search)
{
    g_NativePluginSearch = search;
    PluginNames& names = GetPluginNames();
    Mutex::AutoLock hold(names.lock);
    names.resolved.clear();
}

const dynamic_array<NativePlugin>& GetPreloadedNativePlugins()
{
    return PluginTable();
}

void ClearPreloadedNativePlugins()
{
    PluginTable().clear();
}

void InstallNativePluginPreloading()
{
    SetPreloadNativePluginsFunction(&PreloadNativePlugins);
}

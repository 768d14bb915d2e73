#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <new>

namespace
{
struct RegisteredInterface
{
    PluginInterfaceGUID guid;
    void* pointer;
};

// Kept sorted by identifier.
typedef dynamic_array<RegisteredInterface> InterfaceMap;

constinit InterfaceMap* g_Interfaces = nullptr;
constinit PluginInterfaceRegistry g_RegistryTable = {nullptr, nullptr};
constinit GraphicsPluginInterface g_GraphicsInterface = {nullptr, nullptr, nullptr};
constinit int g_PluginDeviceEventRenderer = kGfxRendererNull;
constinit bool g_SupportsInstancingMirror = false;

RegisteredInterface* LowerBound(const PluginInterfaceGUID& guid)
{
    return std::lower_bound(g_Interfaces->begin(), g_Interfaces->end(), guid,
                            [](const RegisteredInterface& entry, const PluginInterfaceGUID& key) { return entry.guid < key; });
}

bool SameGUID(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
{
    return a.first == b.first && a.second == b.second;
}

void* GetInterface(const PluginInterfaceGUID* guid)
{
    if (g_Interfaces == nullptr || guid == nullptr)
        return nullptr;
    RegisteredInterface* found = LowerBound(*guid);
    if (found == g_Interfaces->end() || !SameGUID(found->guid, *guid))
        return nullptr;
    return found->pointer;
}

void RegisterInterface(const PluginInterfaceGUID* guid, void* pointer)
{
    if (g_Interfaces == nullptr || guid == nullptr)
        return;
    RegisteredInterface* found = LowerBound(*guid);
    if (found != g_Interfaces->end() && SameGUID(found->guid, *guid))
        return;
    g_Interfaces->insert(found, RegisteredInterface{*guid, pointer});
}

int GetPluginRenderer()
{
    return g_PluginDeviceEventRenderer;
}

typedef CallbackList<int> DeviceEventList;

void RegisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    DeviceEventList& list = GetEngineCallbackLists().graphicsDeviceEvent;
    // A null callback is kept as an entry with user data and no function; dispatch skips it.
    if (callback == nullptr)
        list.Register(static_cast<DeviceEventList::FunctionWithUserData>(nullptr), nullptr);
    else
        list.Register(callback);
}

void UnregisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    GetEngineCallbackLists().graphicsDeviceEvent.Unregister(callback);
}

void MirrorSupportsInstancing()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    g_SupportsInstancingMirror = caps != nullptr && caps->hasInstancing;
}

void CreateRegistryEntry(void*)
{
    CreatePluginInterfaceRegistry();
}
void DestroyRegistryEntry(void*)
{
    DestroyPluginInterfaceRegistry();
}
void RegisterGraphicsInterfaceEntry(void*)
{
    RegisterGraphicsPluginInterface();
}
void RegisterMirrorEntry(void*)
{
    RegisterCapsFlagCallback();
}
void UnregisterMirrorEntry(void*)
{
    UnregisterCapsFlagCallback();
}

// The registry comes first (order -1) so the order-0 entries can register into it.
RuntimeInitCleanupRegistrar g_RegistryRegistrar(&CreateRegistryEntry, &DestroyRegistryEntry, -1, nullptr);
RuntimeInitCleanupRegistrar g_GraphicsInterfaceRegistrar(&RegisterGraphicsInterfaceEntry, nullptr, 0, nullptr);
RuntimeInitCleanupRegistrar g_InstancingMirrorRegistrar(&RegisterMirrorEntry, &UnregisterMirrorEntry, 0, nullptr);
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceTable()
{
    return &g_RegistryTable;
}

void CreatePluginInterfaceRegistry()
{
    if (g_Interfaces != nullptr)
        return;
    void* storage = AllocateOrEndProcess(sizeof(InterfaceMap), alignof(InterfaceMap), kMemPermanent, __FILE__, __LINE__);
    g_Interfaces = new (storage) InterfaceMap(kMemPermanent);
    g_RegistryTable.GetInterface = &GetInterface;
    g_RegistryTable.RegisterInterface = &RegisterInterface;
}

void DestroyPluginInterfaceRegistry()
{
    InterfaceMap* interfaces = g_Interfaces;
    if (interfaces == nullptr)
        return;
    g_Interfaces = nullptr;
    interfaces->~InterfaceMap();
    FreeWithLabel(interfaces, kMemPermanent);
}

void RegisterGraphicsPluginInterface()
{
    g_GraphicsInterface.GetRenderer = &GetPluginRenderer;
    g_GraphicsInterface.RegisterDeviceEventCallback = &RegisterDeviceEventCallback;
    g_GraphicsInterface.UnregisterDeviceEventCallback = &UnregisterDeviceEventCallback;
    RegisterInterface(&kGraphicsPluginInterfaceGUID, &g_GraphicsInterface);
}

void RegisterCapsFlagCallback()
{
    GetEngineCallbackLists().graphicsCapsReady.Register(&MirrorSupportsInstancing);
}

void UnregisterCapsFlagCallback()
{
    GetEngineCallbackLists().graphicsCapsReady.Unregister(&MirrorSupportsInstancing);
}

void SetPluginDeviceEventRenderer(int type)
{
    g_PluginDeviceEventRenderer = type;
}

bool SupportsInstancingMirror()
{
    return g_SupportsInstancingMirror;
}

namespace
{
// Installed by the global-illumination runtime on the main thread, where the render settings ask.
constinit EnvironmentLightingEvaluator g_EnvironmentLightingEvaluator = nullptr;
} // namespace

void SetEnvironmentLightingEvaluator(EnvironmentLightingEvaluator evaluator)
{
    g_EnvironmentLightingEvaluator = evaluator;
}

int ComputeEnvironmentSH(Material* skybox, float coefficients[27])
{
    for (int i = 0; i < 27; ++i)
        coefficients[i] = 0.0f;
    const EnvironmentLightingEvaluator evaluator = g_EnvironmentLightingEvaluator;
    if (skybox == nullptr || evaluator == nullptr)
        return 0;
    return evaluator(skybox, coefficients);
}

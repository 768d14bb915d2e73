#include "Runtime/Navigation/Settings/NavMeshSettings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/SceneManager/LiveObjectMarking.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <new>

constinit ClassRecord g_NavMeshSettingsClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace NavMeshSettingsDetail
{
// A stored reference under the asset's type name: file index and local id, 12 bytes.
struct NavMeshDataReference
{
    int32_t instanceID;
};

// Additive loads leave the manager slots to the scenes already loaded.
constexpr int kAdditiveLoadModes[] = {1, 5};

bool IsAdditiveLoad(int loadMode)
{
    for (int mode : kAdditiveLoadModes)
    {
        if (mode == loadMode)
            return true;
    }
    return false;
}

// The object of the id in memory, else loaded by it; null for 0 or an id that names nothing.
Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

// The first scene settings among the objects a load created.
NavMeshSettings* FindLoadedSettings(const LoadedObjectQueue& objects)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    objects.CollectInstanceIDs(ids);
    for (int32_t id : ids)
    {
        Object* object = ResolveInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(g_NavMeshSettingsClassRecord))
            return static_cast<NavMeshSettings*>(object);
    }
    return nullptr;
}

void SceneLoadedCallback(int sceneHandle, LoadedObjectQueue* objects, int loadMode)
{
    NavMeshSettingsSceneLoaded(sceneHandle, objects, loadMode);
}

void SceneUnloadedCallback(int sceneHandle)
{
    NavMeshSettingsSceneUnloaded(sceneHandle);
}

void MarkLoadedNavMeshData(LiveObjectMarker& marker)
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr)
        return;
    for (int32_t i = 0; i < runtime->GetSurfaceCount(); ++i)
        MarkLiveInstanceID(runtime->GetSurfaceDataInstanceID(i), marker);
}
} // namespace NavMeshSettingsDetail

using namespace NavMeshSettingsDetail;

template<>
struct SerializeTraits<NavMeshDataReference>
{
    static const char* GetTypeName() { return "PPtr<NavMeshData>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(NavMeshDataReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

NavMeshSettings::NavMeshSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode), m_NavMeshData(0)
{
}

NavMeshSettings::~NavMeshSettings() = default;

Object* NavMeshSettings::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(NavMeshSettings), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) NavMeshSettings(label, mode);
}

const ClassRecord* NavMeshSettings::GetClassRecord() const
{
    return &g_NavMeshSettingsClassRecord;
}

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    NavMeshDataReference data{m_NavMeshData};
    transfer.Transfer(data, "m_NavMeshData");
    if constexpr (TransferFunction::kIsReading)
        m_NavMeshData = data.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings);

void NavMeshSettings::SerializeRemap(PPtrRemapper& transfer)
{
    int32_t data = m_NavMeshData;
    transfer.TransferReference(data);
    if (transfer.IsWritingBack())
        m_NavMeshData = data;
}

bool NavMeshSettings::IsUsed() const
{
    return HasNavMeshData();
}

bool NavMeshSettings::HasNavMeshData() const
{
    return ResolveInstanceID(m_NavMeshData) != nullptr;
}

NavMeshData* NavMeshSettings::GetNavMeshData() const
{
    Object* object = ResolveInstanceID(m_NavMeshData);
    return object != nullptr && object->IsDerivedFrom(g_NavMeshDataClassRecord) ? static_cast<NavMeshData*>(object) : nullptr;
}

void NavMeshSettings::InitializeClass()
{
    CreateNavigationRuntime();
    EngineCallbackLists& lists = GetEngineCallbackLists();
    // Before the scene's objects wake: its agents then find the mesh when they register, instead of
    // warning that there is none and joining the crowd a moment later.
    lists.sceneLoadedBeforeIntegrate.Register(&SceneLoadedCallback);
    lists.sceneUnloaded.Register(&SceneUnloadedCallback);
    lists.unusedAssetRootCallbacks.Register(&MarkLoadedNavMeshData);
}

void NavMeshSettings::CleanupClass()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.sceneLoadedBeforeIntegrate.Unregister(&SceneLoadedCallback);
    lists.sceneUnloaded.Unregister(&SceneUnloadedCallback);
    lists.unusedAssetRootCallbacks.Unregister(&MarkLoadedNavMeshData);
    DestroyNavigationRuntime();
}

NavMeshSettings* GetNavMeshSettingsOrNull()
{
    Object* manager = GetGlobalManagerOrNull(kNavMeshSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_NavMeshSettingsClassRecord) ? static_cast<NavMeshSettings*>(manager)
                                                                                        : nullptr;
}

void NavMeshSettingsSceneLoaded(int32_t sceneHandle, const LoadedObjectQueue* objects, int loadMode)
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr)
        return;
    NavMeshSettings* settings = nullptr;
    if (!IsAdditiveLoad(loadMode))
        settings = GetNavMeshSettingsOrNull();
    else if (objects != nullptr)
        settings = FindLoadedSettings(*objects);
    if (settings == nullptr)
        return;
    runtime->AddNavMeshData(sceneHandle, settings->GetNavMeshData());
}

void NavMeshSettingsSceneUnloaded(int32_t sceneHandle)
{
    if (NavigationRuntime* runtime = GetNavigationRuntime())
        runtime->RemoveNavMeshDataForOwner(sceneHandle);
}

#include "Runtime/Director/AssetReference.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/SceneManager/LiveObjectMarking.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

namespace
{
AssetReferenceStorage* gAssetReferenceStorage = nullptr;

enum : int32_t
{
    // Instance ids are never 0, and run-time ones are even, so -1 names no object.
    kAssetReferenceEmptyKey = 0,
    kAssetReferenceDeletedKey = -1,
};

void AddAssetReference(int32_t instanceID)
{
    if (instanceID != 0 && gAssetReferenceStorage != nullptr)
        gAssetReferenceStorage->AddRef(instanceID);
}

void CreateAssetReferenceStorageEntry(void*)
{
    CreateAssetReferenceStorage();
}

void DestroyAssetReferenceStorageEntry(void*)
{
    DestroyAssetReferenceStorage();
}

// Before any playable can hold a clip.
constexpr int kAssetReferenceStorageInitOrder = 0;
RuntimeInitCleanupRegistrar g_AssetReferenceStorageRegistrar(&CreateAssetReferenceStorageEntry,
                                                             &DestroyAssetReferenceStorageEntry,
                                                             kAssetReferenceStorageInitOrder, nullptr);
} // namespace

AssetReference::AssetReference(const Object* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0)
{
    AddAssetReference(m_InstanceID);
}

AssetReference::AssetReference(const AssetReference& other) : m_InstanceID(other.m_InstanceID)
{
    AddAssetReference(m_InstanceID);
}

void AssetReference::Assign(const AssetReference& other)
{
    if (this == &other || m_InstanceID == other.m_InstanceID)
        return;
    Release();
    m_InstanceID = other.m_InstanceID;
    AddAssetReference(m_InstanceID);
}

void AssetReference::Release()
{
    if (m_InstanceID != 0 && gAssetReferenceStorage != nullptr)
        gAssetReferenceStorage->Release(m_InstanceID);
    m_InstanceID = 0;
}

AssetReferenceStorage::AssetReferenceStorage()
    : m_Counts(kAssetReferenceEmptyKey, kAssetReferenceDeletedKey, kMemAssetReference)
{
    // The buckets exist from the start, so that the first reference never allocates them.
    m_Counts.reserve(1);
}

void AssetReferenceStorage::AddRef(int32_t instanceID)
{
    auto found = m_Counts.find(instanceID);
    if (found != m_Counts.end())
    {
        ++found->second;
        return;
    }
    m_Counts.insert(instanceID, 1);
}

void AssetReferenceStorage::Release(int32_t instanceID)
{
    auto found = m_Counts.find(instanceID);
    if (found == m_Counts.end())
        return;
    if (--found->second <= 0)
        m_Counts.erase(found);
}

int32_t AssetReferenceStorage::GetCount(int32_t instanceID) const
{
    auto found = m_Counts.find(instanceID);
    return found != m_Counts.end() ? found->second : 0;
}

void AssetReferenceStorage::ReportRoots(LiveObjectMarker& marker)
{
    if (gAssetReferenceStorage == nullptr)
        return;
    for (const auto& entry : gAssetReferenceStorage->m_Counts)
        MarkLiveInstanceID(entry.first, marker);
}

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return gAssetReferenceStorage;
}

void CreateAssetReferenceStorage()
{
    if (gAssetReferenceStorage != nullptr)
        return;
    gAssetReferenceStorage = ZANTH_NEW(AssetReferenceStorage, kMemAssetReference)();
    // A full list logs the registration failure itself and leaves the table unregistered.
    GetEngineCallbackLists().unusedAssetRootCallbacks.Register(&AssetReferenceStorage::ReportRoots);
}

void DestroyAssetReferenceStorage()
{
    if (gAssetReferenceStorage == nullptr)
        return;
    GetEngineCallbackLists().unusedAssetRootCallbacks.Unregister(&AssetReferenceStorage::ReportRoots);
    ZANTH_DELETE(gAssetReferenceStorage, kMemAssetReference);
    gAssetReferenceStorage = nullptr;
}

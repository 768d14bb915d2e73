#include "Runtime/SceneManager/ObjectLoadOperation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"


namespace
{
constinit UnloadUnusedAssetsFunction g_UnloadUnusedAssets = nullptr;

// The classes whose objects go to the plain queue as soon as they are read: the main thread can
// integrate them while the rest of the list still loads.
bool IntegratesEarly(const Object& object)
{
    if (object.IsDerivedFrom(g_TextureClassRecord) || object.IsDerivedFrom(g_MeshClassRecord))
        return true;
    const ClassRecord* clip = FindClassByID(74);
    return clip != nullptr && object.IsDerivedFrom(*clip);
}

int64_t ElapsedWholeMilliseconds(int64_t startNs)
{
    return (LoadingClockNanoseconds() - startNs) / 1000000;
}
} // namespace

ObjectLoadOperation::ObjectLoadOperation(MemoryLabel label)
    : AsyncOperation(label), m_InstanceIDs(kMemThread), m_PlainQueue(kPlainQueueChunkBytes),
      m_FencedQueue(kFencedQueueChunkBytes)
{
}

ObjectLoadOperation::~ObjectLoadOperation() = default;

void ObjectLoadOperation::PrepareProgress(LoadProgress& progress, float total)
{
    progress.progress = GetProgressTarget();
    progress.scale = kLoadProgressScale;
    progress.total = total;
    progress.done = 0.0f;
    progress.callbacks.push_back(std::make_pair(&ObjectLoadOperation::OnObjectLoaded, static_cast<void*>(this)));
}

void ObjectLoadOperation::Execute()
{
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    if (hooks.proceduralMaterialsPending != nullptr && hooks.updateProceduralMaterials != nullptr)
        hooks.updateProceduralMaterials(false);

    LoadProgress progress(kMemSerialization);
    PrepareProgress(progress, static_cast<float>(m_InstanceIDs.size()));
    if (PersistentObjectManager* manager = GetPersistentObjectManager())
    {
        manager->LoadObjectsByInstanceID(m_InstanceIDs.data(), static_cast<int32_t>(m_InstanceIDs.size()), progress);
        MoveWaitingObjectsToPlainQueue();
    }
    m_InstanceIDs.free_memory();
    SetProgress(1.0f);
}

void ObjectLoadOperation::OnObjectLoaded(Object* object, void* userData)
{
    if (object == nullptr)
        return;
    ObjectLoadOperation& operation = *static_cast<ObjectLoadOperation*>(userData);
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    uint32_t target = 0;
    uint32_t fence = 0;
    if (hooks.findAsyncUpload != nullptr && hooks.findAsyncUpload(*object, target, fence))
    {
        operation.m_FencedQueue.Push(FencedIntegrationItem{target, fence, object->GetInstanceID()});
        return;
    }
    if (IntegratesEarly(*object))
        operation.m_PlainQueue.Push(object->GetInstanceID());
}

void ObjectLoadOperation::MoveWaitingObjectsToPlainQueue()
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr)
        return;
    dynamic_array<int32_t> waiting(kMemTempAlloc);
    manager->WritePendingInstanceIDs(waiting);
    for (int32_t instanceID : waiting)
        m_PlainQueue.Push(instanceID);
}

bool ObjectLoadOperation::IntegrateItem(int32_t instanceID)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr)
        return true;
    // The loading thread holds the lock while it reads: the main thread does not wait for it.
    if (!manager->GetPendingLock().TryLock())
        return false;
    manager->IntegratePendingObject(instanceID);
    return true;
}

bool ObjectLoadOperation::IntegrateQueues(int32_t budgetMs)
{
    if (m_FencedQueue.IsEmpty() && m_PlainQueue.IsEmpty())
        return true;
    const int64_t start = LoadingClockNanoseconds();
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    while (const FencedIntegrationItem* item = m_FencedQueue.Front())
    {
        if (ElapsedWholeMilliseconds(start) >= budgetMs)
            break;
        if (hooks.getAsyncUploadValue != nullptr && hooks.getAsyncUploadValue(item->target) == item->fence)
            return false;
        if (!IntegrateItem(item->instanceID))
            return false;
        m_FencedQueue.PopFront();
    }
    while (const int32_t* instanceID = m_PlainQueue.Front())
    {
        if (ElapsedWholeMilliseconds(start) >= budgetMs)
            break;
        if (!IntegrateItem(*instanceID))
            return false;
        m_PlainQueue.PopFront();
    }
    return m_FencedQueue.IsEmpty() && m_PlainQueue.IsEmpty();
}

bool ObjectLoadOperation::IntegrateSlice(int32_t budgetMs)
{
    if (!IntegrateQueues(budgetMs))
        return false;
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    return hooks.proceduralMaterialsPending == nullptr || !hooks.proceduralMaterialsPending();
}

void ObjectLoadOperation::FreeQueues()
{
    m_PlainQueue.FreeAll();
    m_FencedQueue.FreeAll();
}

void ObjectLoadOperation::Complete()
{
    FreeQueues();
}

ResourceRequest* LoadResourceAsync(const char* path, MemoryLabel label)
{
    ResourceManager* resources = GetResourceManagerPtr();
    if (resources == nullptr)
        return nullptr;
    std::string key(path != nullptr ? path : "");
    for (char& c : key)
    {
        if (c == '\\')
            c = '/';
    }
    const ResourceManager::range found = key.empty() ? resources->GetAll() : resources->GetPathRange(key);

    ResourceRequest* request = ZANTH_NEW(ResourceRequest, label)(label);
    if (found.first == found.second)
    {
        request->SetProgress(1.0f);
        request->SetState(AsyncOperation::kStateExecuted);
        request->SetState(AsyncOperation::kStateDone);
        return request;
    }

    // Each entry with its dependencies at any depth; the list skips what it holds already.
    dynamic_array<int32_t>& ids = request->GetInstanceIDs();
    for (ResourceManager::const_iterator entry = found.first; entry != found.second; ++entry)
        resources->CollectPreloadList(entry->object.instanceID, ids);
    GetPreloadManager().QueueOperation(request);
    return request;
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemoryLabel label, bool includeScriptReferences)
    : AsyncOperation(label), m_IncludeScriptReferences(includeScriptReferences)
{
    GetPreloadManager().QueueOperation(this);
}

void UnloadUnusedAssetsOperation::Execute()
{
    if (PersistentObjectManager* manager = GetPersistentObjectManager())
        manager->UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::Complete()
{
    if (g_UnloadUnusedAssets != nullptr)
        g_UnloadUnusedAssets(m_IncludeScriptReferences);
    SetProgress(1.0f);
}

void SetUnloadUnusedAssetsFunction(UnloadUnusedAssetsFunction function)
{
    g_UnloadUnusedAssets = function;
}

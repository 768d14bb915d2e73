#include "Runtime/Shaders/Asset/ShaderFixups.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <new>

namespace
{
alignas(Mutex) unsigned char g_QueueMutexStorage[sizeof(Mutex)];
constinit Mutex* g_QueueMutex = nullptr;
constinit dynamic_array<int32_t>* g_RemovalQueue = nullptr;
constinit dynamic_array<int32_t>* g_ErrorQueue = nullptr;
alignas(dynamic_array<int32_t>) unsigned char g_RemovalQueueStorage[sizeof(dynamic_array<int32_t>)];
alignas(dynamic_array<int32_t>) unsigned char g_ErrorQueueStorage[sizeof(dynamic_array<int32_t>)];
// Whether either queue holds an entry, written under the mutex: the apply step after every camera
// render reads it without the lock, since a shader queued after that read is applied next time
// just as if the lock had been taken first.
constinit bool g_AnyQueued = false;

void CreateQueues(void*)
{
    if (g_QueueMutex != nullptr)
        return;
    g_QueueMutex = new (g_QueueMutexStorage) Mutex();
    g_RemovalQueue = new (g_RemovalQueueStorage) dynamic_array<int32_t>(kMemShader);
    g_ErrorQueue = new (g_ErrorQueueStorage) dynamic_array<int32_t>(kMemShader);
}

void DestroyQueues(void*)
{
    if (g_QueueMutex == nullptr)
        return;
    g_RemovalQueue->~dynamic_array();
    g_ErrorQueue->~dynamic_array();
    g_QueueMutex->~Mutex();
    g_RemovalQueue = g_ErrorQueue = nullptr;
    g_QueueMutex = nullptr;
}

const RuntimeInitCleanupRegistrar g_ShaderFixupsRegistrar(&CreateQueues, &DestroyQueues, 0, nullptr);

void Queue(dynamic_array<int32_t>*& queue, Shader* shader)
{
    // Queueing before start-up or after shutdown has no one to apply it.
    if (g_QueueMutex == nullptr)
        return;
    Mutex::AutoLock lock(*g_QueueMutex);
    queue->push_back(shader != nullptr ? shader->GetInstanceID() : 0);
    __atomic_store_n(&g_AnyQueued, true, __ATOMIC_RELEASE);
}

// Only objects in memory: render jobs wait on the mutex this runs under, so nothing is read from disk.
Shader* ResolveQueuedShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}
} // namespace

void QueueShaderForSubShaderRemoval(Shader* shader)
{
    Queue(g_RemovalQueue, shader);
}

void QueueShaderForErrorShader(Shader* shader)
{
    Queue(g_ErrorQueue, shader);
}

int GetQueuedShaderChangeCount()
{
    if (g_QueueMutex == nullptr)
        return 0;
    Mutex::AutoLock lock(*g_QueueMutex);
    return static_cast<int>(g_RemovalQueue->size() + g_ErrorQueue->size());
}

void ApplyQueuedShaderChanges()
{
    if (g_QueueMutex == nullptr || !__atomic_load_n(&g_AnyQueued, __ATOMIC_ACQUIRE))
        return;
    Mutex::AutoLock lock(*g_QueueMutex);
    __atomic_store_n(&g_AnyQueued, false, __ATOMIC_RELAXED);
    if (g_RemovalQueue->empty() && g_ErrorQueue->empty())
        return;
    for (size_t i = 0; i < g_RemovalQueue->size(); ++i)
    {
        const int32_t instanceID = (*g_RemovalQueue)[i];
        Shader* shader = ResolveQueuedShader(instanceID);
        if (shader == nullptr || shader->UsesErrorParsedForm())
            continue;
        if (shader->RemoveUnsupportedSubShaders())
            continue;
        g_ErrorQueue->push_back(instanceID);
    }
    g_RemovalQueue->free_memory();
    for (size_t i = 0; i < g_ErrorQueue->size(); ++i)
    {
        Shader* shader = ResolveQueuedShader((*g_ErrorQueue)[i]);
        if (shader != nullptr)
            shader->SwitchToErrorShader();
    }
    g_ErrorQueue->free_memory();
    ReleaseShaderFromMaterials(nullptr);
}

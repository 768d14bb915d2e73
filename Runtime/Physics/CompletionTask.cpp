#include "Runtime/Physics/CompletionTask.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

namespace CompletionTaskDetail
{
CompletionTask* g_PhysicsSceneTask = nullptr;
CompletionTask* g_ClothSceneTask = nullptr;
CompletionWaitTurn g_WaitTurn = nullptr;

bool RunPendingJob()
{
    return HasJobWorkerPool() && RunOneJobIfAny();
}

void CreateEntry(void*)
{
    CreateCompletionTasks();
}

void DestroyEntry(void*)
{
    DestroyCompletionTasks();
}

const RuntimeInitCleanupRegistrar g_CompletionTaskRegistrar(&CreateEntry, &DestroyEntry, 0, nullptr);
} // namespace CompletionTaskDetail

CompletionTask::CompletionTask()
    : m_TaskManager(nullptr), m_Done(false), m_Scene(nullptr)
{
}

CompletionTask::~CompletionTask()
{
    m_TaskManager = nullptr;
}

void CompletionTask::run()
{
    m_Done.store(true, std::memory_order_release);
}

const char* CompletionTask::getName() const
{
    return "Completion Task";
}

void CompletionTask::addReference()
{
    PhysicsKit::LightCpuTask::addReference();
}

void CompletionTask::removeReference()
{
    // The last reference runs the task on the dropping thread.
    PhysicsKit::LightCpuTask::removeReference();
}

int32_t CompletionTask::getReference() const
{
    return PhysicsKit::LightCpuTask::getReference();
}

void CompletionTask::release()
{
    if (m_Continuation != nullptr)
        PhysicsKit::LightCpuTask::release();
}

void CompletionTask::Prepare(PhysicsKit::KitScene& scene)
{
    m_TaskManager = &scene;
    __atomic_store_n(&m_ReferenceCount, 1, __ATOMIC_RELEASE);
    m_Continuation = nullptr;
    m_Scene = &scene;
    m_Done.store(false, std::memory_order_relaxed);
}

void CompletionTask::Prepare(PhysicsKit::KitClothScene&)
{
    m_TaskManager = nullptr;
    __atomic_store_n(&m_ReferenceCount, 1, __ATOMIC_RELEASE);
    m_Continuation = nullptr;
    m_Scene = nullptr;
    m_Done.store(false, std::memory_order_relaxed);
}

bool CompletionTask::Wait()
{
    const CompletionWaitTurn turn =
        CompletionTaskDetail::g_WaitTurn != nullptr ? CompletionTaskDetail::g_WaitTurn : &CompletionTaskDetail::RunPendingJob;
    while (!m_Done.load(std::memory_order_acquire))
    {
        if (!turn())
            ThreadSleep(0.0);
    }
    return true;
}

bool CompletionTask::IsDone() const
{
    return m_Done.load(std::memory_order_acquire);
}

CompletionTask* GetPhysicsSceneCompletionTask()
{
    return CompletionTaskDetail::g_PhysicsSceneTask;
}

CompletionTask* GetClothSceneCompletionTask()
{
    return CompletionTaskDetail::g_ClothSceneTask;
}

void CreateCompletionTasks()
{
    if (CompletionTaskDetail::g_PhysicsSceneTask != nullptr)
        return;
    CompletionTaskDetail::g_PhysicsSceneTask = ZANTH_NEW(CompletionTask, kMemPhysics)();
    CompletionTaskDetail::g_ClothSceneTask = ZANTH_NEW(CompletionTask, kMemPhysics)();
}

void DestroyCompletionTasks()
{
    ZANTH_DELETE(CompletionTaskDetail::g_ClothSceneTask, kMemPhysics);
    ZANTH_DELETE(CompletionTaskDetail::g_PhysicsSceneTask, kMemPhysics);
    CompletionTaskDetail::g_ClothSceneTask = nullptr;
    CompletionTaskDetail::g_PhysicsSceneTask = nullptr;
}

void SetCompletionWaitTurn(CompletionWaitTurn turn)
{
    CompletionTaskDetail::g_WaitTurn = turn;
}

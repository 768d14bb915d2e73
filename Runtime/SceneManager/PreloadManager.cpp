#include "Runtime/SceneManager/PreloadManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <atomic>
#include <new>

namespace
{
const char* const kLoadingThreadName = "ZanthPreload";
// Between two integration steps while everything is completed at once.
const double kCompleteEverythingSleepSeconds = 0.01;

constinit PreloadManager* g_PreloadManager = nullptr;
constinit PreloadManagerHooks g_Hooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void ProcessTextureUploads()
{
    if (g_Hooks.processAsyncTextureUploads == nullptr)
        return;
    int32_t timeSlice = 2;
    int32_t bufferSize = 4;
    if (QualitySettings* quality = GetQualitySettingsOrNull())
    {
        timeSlice = quality->GetCurrent().asyncUploadTimeSlice;
        bufferSize = quality->GetCurrent().asyncUploadBufferSize;
    }
    g_Hooks.processAsyncTextureUploads(timeSlice, bufferSize);
}

float NanosecondsToMilliseconds(int64_t nanoseconds)
{
    return static_cast<float>(static_cast<double>(nanoseconds) * 1e-9 * 1000.0);
}
} // namespace

void SetPreloadManagerHooks(const PreloadManagerHooks& hooks)
{
    g_Hooks = hooks;
}

const PreloadManagerHooks& GetPreloadManagerHooks()
{
    return g_Hooks;
}

PreloadManager::PreloadManager()
    : m_PendingOperations(kMemDynamicArray), m_IntegrationQueue(kMemDynamicArray), m_ManagedDomain(nullptr)
{
    m_LoadingThread.SetName(kLoadingThreadName);
    m_LoadingThread.SetPriority(kDefaultLoadingPriority);
}

PreloadManager::~PreloadManager()
{
    StopLoadingThread();
}

void PreloadManager::QueueOperation(AsyncOperation* operation)
{
    {
        Mutex::AutoLock guard(m_Lock);
        operation->Retain();
        m_PendingOperations.push_back(operation);
    }
    m_WorkSemaphore.Signal();
}

void PreloadManager::SetLoadingPriority(int32_t priority)
{
    m_LoadingThread.SetPriority(priority);
}

int32_t PreloadManager::GetLoadingPriority() const
{
    return m_LoadingThread.GetPriority();
}

bool PreloadManager::IsLoadingAnything()
{
    Mutex::AutoLock guard(m_Lock);
    return !m_PendingOperations.empty() || !m_IntegrationQueue.empty();
}

int32_t PreloadManager::GetIntegrationBudgetMs(int32_t loadingPriority)
{
    switch (loadingPriority)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 4: return 50;
        default: return 4;
    }
}

void* PreloadManager::LoadingThreadMain(void* self)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(self);
    if (g_Hooks.attachManagedDomain != nullptr)
        g_Hooks.attachManagedDomain(manager.m_ManagedDomain);
    manager.m_ManagedDomain = nullptr;
    for (;;)
    {
        manager.m_WorkSemaphore.WaitForSignal();
        GetEngineCallbackLists().loadingThreadWake.Invoke();
        if (manager.m_LoadingThread.IsQuitRequested())
        {
            if (g_Hooks.detachManagedThread != nullptr)
                g_Hooks.detachManagedThread();
            return nullptr;
        }
        manager.RunNextOperation();
        GetMemoryManager().ThreadFrameMaintenance();
    }
}

AsyncOperation* PreloadManager::TakeNextOperation()
{
    Mutex::AutoLock guard(m_Lock);
    if (m_PendingOperations.empty())
        return nullptr;
    // One look at every priority: a change made meanwhile waits until the choice is made, and the
    // next choice sees it.
    Mutex::AutoLock priorities(AsyncOperation::GetPriorityLock());
    // Strictly greater: among equal priorities the earliest queued wins.
    size_t best = 0;
    int32_t bestPriority = m_PendingOperations[0]->GetPriority();
    for (size_t i = 1; i < m_PendingOperations.size(); ++i)
    {
        const int32_t priority = m_PendingOperations[i]->GetPriority();
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    AsyncOperation* operation = m_PendingOperations[best];
    m_PendingOperations.erase(m_PendingOperations.begin() + best);
    m_IntegrationQueue.push_back(operation);
    return operation;
}

void PreloadManager::RunNextOperation()
{
    AsyncOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    const int64_t start = LoadingClockNanoseconds();
    operation->startTimeNs = start;
    __atomic_store_n(&m_Executing, true, __ATOMIC_RELEASE);
    operation->Execute();
    __atomic_store_n(&m_Executing, false, __ATOMIC_RELEASE);
    operation->executeTimeNs = LoadingClockNanoseconds() - start;
    // Asked before the state is published: once the state is 1 the main thread may complete and
    // release the operation.
    const bool mayContinue = operation->ThreadMayContinue();
    operation->SetState(AsyncOperation::kStateExecuted);
    if (!mayContinue)
        m_IntegratedSemaphore.WaitForSignal();
}

bool PreloadManager::StepIntegration(uint32_t flags, int32_t budgetMs)
{
    if (!m_LoadingThread.IsRunning() && (flags & kStepShutdown) == 0)
    {
        bool pending;
        {
            Mutex::AutoLock guard(m_Lock);
            pending = !m_PendingOperations.empty();
        }
        if (pending)
        {
            m_ManagedDomain = g_Hooks.captureManagedDomain != nullptr ? g_Hooks.captureManagedDomain() : nullptr;
            m_LoadingThread.SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
            m_LoadingThread.Start(&LoadingThreadMain, this, kLoadingThreadStackSize);
        }
    }

    ProcessTextureUploads();
    if (g_Hooks.proceduralMaterialsPending != nullptr && g_Hooks.proceduralMaterialsPending() &&
        g_Hooks.updateProceduralMaterials != nullptr)
        g_Hooks.updateProceduralMaterials((flags & kStepShutdown) != 0);

    AsyncOperation* head;
    {
        Mutex::AutoLock guard(m_Lock);
        if (m_IntegrationQueue.empty())
            return false;
        head = m_IntegrationQueue[0];
    }

    // Read before the slice: an operation whose Execute ends during the slice completes on a later step.
    const int32_t stateBeforeSlice = head->GetState();
    const int64_t sliceStart = LoadingClockNanoseconds();
    const bool integrated = head->IntegrateSlice(budgetMs);
    head->sliceIntegrationTimeNs += LoadingClockNanoseconds() - sliceStart;
    if (!integrated)
        return false;

    const bool activationAllowed =
        head->GetAllowSceneActivation() || (flags & (kStepShutdown | kStepForceActivation)) != 0;
    // The head stays: nothing behind it completes before it.
    if (stateBeforeSlice != AsyncOperation::kStateExecuted || !activationAllowed)
        return false;

    {
        Mutex::AutoLock guard(m_Lock);
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }

    const int64_t completeStart = LoadingClockNanoseconds();
    head->Complete();
    if (!head->ThreadMayContinue())
        m_IntegratedSemaphore.Signal();
    const int64_t now = LoadingClockNanoseconds();
    head->ReportTimings(NanosecondsToMilliseconds(head->executeTimeNs), NanosecondsToMilliseconds(now - completeStart),
                        NanosecondsToMilliseconds(head->sliceIntegrationTimeNs),
                        NanosecondsToMilliseconds(now - head->startTimeNs));

    head->SetState(AsyncOperation::kStateDone);
    head->InvokeCompletionCallback();
    head->Release();
    return true;
}

bool PreloadManager::AnyNeedsImmediateCompletion()
{
    Mutex::AutoLock guard(m_Lock);
    for (AsyncOperation* operation : m_PendingOperations)
    {
        if (operation->NeedsImmediateCompletion())
            return true;
    }
    for (AsyncOperation* operation : m_IntegrationQueue)
    {
        if (operation->NeedsImmediateCompletion())
            return true;
    }
    return false;
}

bool PreloadManager::HasQueuedWork()
{
    Mutex::AutoLock guard(m_Lock);
    return !m_PendingOperations.empty() || !m_IntegrationQueue.empty();
}

void PreloadManager::CompleteEverything()
{
    const int32_t previousPriority = GetLoadingPriority();
    SetLoadingPriority(kImmediateLoadingPriority);
    while (HasQueuedWork())
    {
        StepIntegration(kStepForceActivation, kUnlimitedBudget);
        ThreadSleep(kCompleteEverythingSleepSeconds);
    }
    SetLoadingPriority(previousPriority);
}

void PreloadManager::UpdateLoading()
{
    if (AnyNeedsImmediateCompletion())
    {
        CompleteEverything();
        return;
    }

    const int32_t budget = GetIntegrationBudgetMs(GetLoadingPriority());
    const int64_t start = LoadingClockNanoseconds();
    bool completed = StepIntegration(0, budget);
    while (completed)
    {
        const uint64_t elapsedMs = static_cast<uint64_t>(LoadingClockNanoseconds() - start) / 1000000u;
        const int64_t remaining = static_cast<int64_t>(budget) - static_cast<int64_t>(elapsedMs);
        if (remaining <= 0)
            break;
        completed = StepIntegration(0, static_cast<int32_t>(remaining));
    }
}

void PreloadManager::WaitForAllOperations()
{
    CompleteEverything();
}

void PreloadManager::StopLoadingThread()
{
    m_LoadingThread.RequestQuit();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_WorkSemaphore.Signal();

    for (;;)
    {
        bool headLeft;
        {
            Mutex::AutoLock guard(m_Lock);
            headLeft = !m_IntegrationQueue.empty();
        }
        if (!m_LoadingThread.IsRunning() && !headLeft)
            break;
        StepIntegration(kStepShutdown, kUnlimitedBudget);
        ThreadSleep(kCompleteEverythingSleepSeconds);
    }
    m_LoadingThread.StopAndJoin(true);

    // The posts of operations the thread never took would wake a restarted thread for nothing.
    m_WorkSemaphore.~Semaphore();
    new (&m_WorkSemaphore) Semaphore();

    Mutex::AutoLock guard(m_Lock);
    for (AsyncOperation* operation : m_PendingOperations)
    {
        operation->CleanupCompletionCallback();
        operation->Release();
    }
    m_PendingOperations.free_memory();
    m_ManagedDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    // Background jobs queue their operations too, so the first call may come from any thread: the
    // first manager published wins, and a loser made meanwhile (it has started nothing) goes again.
    PreloadManager* manager = __atomic_load_n(&g_PreloadManager, __ATOMIC_ACQUIRE);
    if (manager != nullptr)
        return *manager;
    PreloadManager* made = ZANTH_NEW(PreloadManager, kMemManager)();
    if (__atomic_compare_exchange_n(&g_PreloadManager, &manager, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return *made;
    ZANTH_DELETE(made, kMemManager);
    return *manager;
}

PreloadManager* GetPreloadManagerIfExists()
{
    return __atomic_load_n(&g_PreloadManager, __ATOMIC_ACQUIRE);
}

void ShutdownLoadingThread()
{
    if (g_PreloadManager != nullptr)
        g_PreloadManager->StopLoadingThread();
}

void DestroyPreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    ZANTH_DELETE(g_PreloadManager, kMemManager);
    __atomic_store_n(&g_PreloadManager, nullptr, __ATOMIC_RELEASE);
}

#include "Runtime/GI/Enlighten/GIWorkerThreads.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GI/Enlighten/GIMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <new>

struct GIThreadGroup::WorkerContext
{
    Thread* thread;
    const GIKit::ThreadGroupTask* task;
    Semaphore start;
    Semaphore done;
};

namespace
{
GIKit::AnsiAllocator* gGIKitAllocator = nullptr;

// A semaphore made anew: the count a finished round left behind must not wake the next.
void ResetSemaphore(Semaphore& semaphore)
{
    semaphore.~Semaphore();
    new (&semaphore) Semaphore();
}

void ForwardKitLog(int level, const char* message)
{
    const uint32_t mode = level == GIKit::kLogError ? kLogModeError : (level == GIKit::kLogWarning ? kLogModeWarning : kLogModeLog);
    EmitLogMessage(message, 0, __FILE__, __LINE__, mode, 0, 0, 0);
}
} // namespace

GIThreadGroup* GIThreadGroup::Create(int threadCount)
{
    void* memory = MallocWithLabel(sizeof(GIThreadGroup), 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return memory == nullptr ? nullptr : new (memory) GIThreadGroup(threadCount);
}

GIThreadGroup::GIThreadGroup(int threadCount)
    : m_ThreadCount(threadCount < 0 ? 0 : threadCount), m_Threads(kMemDynamicArray), m_Contexts(kMemDynamicArray)
{
}

GIThreadGroup::~GIThreadGroup()
{
    Stop();
}

void GIThreadGroup::Release()
{
    this->~GIThreadGroup();
    FreeWithLabel(this, kMemGI);
}

void GIThreadGroup::Start()
{
    Stop();
    m_Threads.resize(static_cast<size_t>(m_ThreadCount), nullptr);
    m_Contexts.resize(static_cast<size_t>(m_ThreadCount), nullptr);
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[static_cast<size_t>(i)] = new (MallocWithLabel(sizeof(Thread), 16, kMemGI, 0, __FILE__, __LINE__)) Thread();
        m_Contexts[static_cast<size_t>(i)] =
            new (MallocWithLabel(sizeof(WorkerContext), 16, kMemGI, 0, __FILE__, __LINE__)) WorkerContext();
    }
    ConsolePrintf(kGIWorkerThreadsFormat, m_ThreadCount);
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        WorkerContext& context = *m_Contexts[static_cast<size_t>(i)];
        context.task = nullptr;
        context.thread = m_Threads[static_cast<size_t>(i)];
        ResetSemaphore(context.start);
        context.thread->SetName(kGIWorkerThreadName);
        context.thread->Start(&GIThreadGroup::WorkerLoop, &context, 0, Thread::kAnyProcessor);
    }
}

void GIThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        thread->RequestQuit();
        if (m_Contexts[i] != nullptr)
            m_Contexts[i]->start.Signal();
        thread->StopAndJoin(false);
    }
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] != nullptr)
        {
            m_Threads[i]->~Thread();
            FreeWithLabel(m_Threads[i], kMemGI);
        }
        if (m_Contexts[i] != nullptr)
        {
            m_Contexts[i]->~WorkerContext();
            FreeWithLabel(m_Contexts[i], kMemGI);
        }
    }
    m_Threads.free_memory();
    m_Contexts.free_memory();
}

void GIThreadGroup::Run(const GIKit::ThreadGroupTask* tasks)
{
    for (size_t i = 0; i < m_Contexts.size(); ++i)
    {
        WorkerContext& context = *m_Contexts[i];
        context.task = tasks + i;
        ResetSemaphore(context.done);
        context.start.Signal();
    }
    // The engine semaphore retries a wait a signal interrupted.
    for (size_t i = 0; i < m_Contexts.size(); ++i)
        m_Contexts[i]->done.WaitForSignal();
}

void* GIThreadGroup::WorkerLoop(void* data)
{
    WorkerContext& context = *static_cast<WorkerContext*>(data);
    context.thread->SetPriority(1);
    ConsolePrintf(kGIWorkerPriorityFormat, static_cast<unsigned long long>(CurrentThreadID()), context.thread->GetPriority());
    while (!context.thread->IsQuitRequested())
    {
        context.start.WaitForSignal();
        if (context.thread->IsQuitRequested())
            break;
        if (const GIKit::ThreadGroupTask* task = context.task)
        {
            while (GIKit::ExecuteTask(task->m_WorkItem, task->m_Argument) &&
                   (task->m_Cancellation == nullptr || !task->m_Cancellation->IsCancelled()))
            {
            }
        }
        context.task = nullptr;
        ResetSemaphore(context.start);
        context.done.Signal();
    }
    return nullptr;
}

void InitializeGIKitServices()
{
    if (gGIKitAllocator != nullptr)
        return;
    gGIKitAllocator = new (MallocWithLabel(sizeof(GIKit::AnsiAllocator), 16, kMemGI, 0, __FILE__, __LINE__))
        GIKit::AnsiAllocator(static_cast<int>(kMemGI));
    GIKit::SetAllocator(gGIKitAllocator);
    GIKit::SetLogHandler(&ForwardKitLog);
}

void CleanupGIKitServices()
{
    if (gGIKitAllocator == nullptr)
        return;
    GIKit::SetLogHandler(nullptr);
    GIKit::SetAllocator(nullptr);
    gGIKitAllocator->~AnsiAllocator();
    FreeWithLabel(gGIKitAllocator, kMemGI);
    gGIKitAllocator = nullptr;
}

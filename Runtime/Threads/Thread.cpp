#include "Runtime/Threads/Thread.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/SignalStack.h"

#include <cstdio>
#include <cstring>
#include <sched.h>

namespace
{
// The texts and line numbers of the thread layer's messages.
const char* const kThreadJoinItselfFormat = "***Thread '%s' tried to join itself!***";
const int kThreadJoinItselfLine = 96;
const char* const kThreadJoinErrorFormat = "Error joining threads: %d";
const int kThreadJoinErrorLine = 103;
const char* const kThreadCreateErrorFormat = "Failed to create thread '%s' (%s)";
const int kThreadCreateErrorLine = 0;

constinit ThreadCreationRefusedHandler g_CreationRefusedHandler = nullptr;

void LogThreadError(const char* message, int line)
{
    EmitLogMessage(message, 0, "", line, kLogModeError, 0, 0, 0);
}

const char* ThreadDisplayName(const char* name)
{
    return name != nullptr ? name : "";
}

// What /proc, top, a debugger and a core call the thread: its name, cut to the kernel's 15 bytes
// (it refuses a longer one whole). A thread without a name keeps the program's.
void NameThisThreadForTheKernel(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    char kernelName[Thread::kKernelNameBytes + 1];
    strncpy(kernelName, name, Thread::kKernelNameBytes);
    kernelName[Thread::kKernelNameBytes] = '\0';
    pthread_setname_np(pthread_self(), kernelName);
}
}

Thread::Thread()
    : m_Thread(0), m_NormalPriority(0), m_ProcessorMask(kAnyProcessor), m_UserData(nullptr), m_Entry(nullptr),
      m_Running(0), m_QuitRequested(0), m_Priority(kNormalPriority), m_TempAllocatorSize(kDefaultTempAllocatorSize),
      m_Name(nullptr)
{
}

bool Thread::Start(EntryFunction entry, void* userData, size_t stackSize, uint64_t processorMask)
{
    // An owner that starts the object again once its entry returned, without a join between, would
    // otherwise lose the ended thread's handle, and with it the thread's stack and its record.
    if (!IsRunning())
        Join();
    m_QuitRequested.store(0, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_UserData = userData;
    m_Entry = entry;
    m_Running.store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    m_NormalPriority = 0;
    m_ProcessorMask = processorMask;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t platformDefault = 0;
    pthread_attr_getstacksize(&attributes, &platformDefault);
    stackSize = ThreadStackSizeToAsk(stackSize, platformDefault);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t handle = 0;
    int result = pthread_create(&handle, &attributes, &Thread::RunThreadWrapper, this);
    pthread_attr_destroy(&attributes);

    if (result != 0)
    {
        // Left running, the owner's wait for the flag to fall would never end.
        m_Thread.store(0);
        m_Running.store(0, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        char message[256];
        char errorText[128];
        snprintf(message, sizeof(message), kThreadCreateErrorFormat, ThreadDisplayName(m_Name),
                 PlatformErrorText(result, errorText, sizeof(errorText)));
        LogThreadError(message, kThreadCreateErrorLine);
        if (g_CreationRefusedHandler != nullptr)
            g_CreationRefusedHandler(ThreadDisplayName(m_Name), result);
        return false;
    }
    m_Thread.store(handle);
    if (m_Priority.load(std::memory_order_relaxed) != kNormalPriority)
        ApplyPriority();
    return true;
}

void Thread::RequestQuit()
{
    m_QuitRequested.store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::StopAndJoin(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        RequestQuit();
    Join();
    m_Running.store(0, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::SetPriority(int priority)
{
    if (m_Priority.exchange(priority, std::memory_order_relaxed) == priority)
        return;
    if (IsRunning() && m_Thread.load() != 0)
        ApplyPriority();
}

void* Thread::RunThreadWrapper(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    // The owner stores the handle once creation returns; the thread needs it to know itself.
    while (thread->m_Thread.load() == 0)
        sched_yield();
    GetMemoryManager().ThreadInitialize(thread->m_TempAllocatorSize);
    NameThisThreadForTheKernel(thread->m_Name);
    // Without it a thread that runs out of stack dies without a crash report.
    InstallThreadSignalStack();
    // Binding to the processor mask has no effect on this platform: the mask is only stored.
    void* result = thread->m_Entry(thread->m_UserData);
    thread->m_Running.store(0, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ReleaseThreadSignalStack();
    GetMemoryManager().ThreadCleanup();
    return result;
}

void Thread::Join()
{
    char message[256];
    pthread_t handle = m_Thread.load();
    if (handle != 0 && pthread_equal(handle, pthread_self()))
    {
        snprintf(message, sizeof(message), kThreadJoinItselfFormat, ThreadDisplayName(m_Name));
        LogThreadError(message, kThreadJoinItselfLine);
    }
    if (handle == 0)
        return;
    // The platform answers a self-join with a deadlock error instead of blocking.
    int result = pthread_join(handle, nullptr);
    if (result != 0)
    {
        snprintf(message, sizeof(message), kThreadJoinErrorFormat, result);
        LogThreadError(message, kThreadJoinErrorLine);
        // Nobody can join a thread that forgot its own handle: detached, it is reaped when it ends.
        if (pthread_equal(handle, pthread_self()))
            pthread_detach(handle);
    }
    m_Thread.store(0);
}

void Thread::ApplyPriority()
{
    pthread_t handle = m_Thread.load();
    int policy = 0;
    sched_param parameter;
    if (handle == 0 || pthread_getschedparam(handle, &policy, &parameter) != 0)
        return;
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    int target = ThreadPriorityToSchedulingPriority(m_Priority.load(std::memory_order_relaxed), minimum, maximum,
                                                    m_NormalPriority);
    if (target == parameter.sched_priority)
        return;
    parameter.sched_priority = target;
    // A refused change is ignored: the thread keeps running at the priority it has.
    pthread_setschedparam(handle, policy, &parameter);
}

size_t ThreadStackSizeToAsk(size_t stackSize, size_t platformDefault)
{
    if (stackSize != 0)
        return stackSize;
    return platformDefault > Thread::kLargestDefaultStackSize ? Thread::kLargestDefaultStackSize : 0;
}

void SetThreadCreationRefusedHandler(ThreadCreationRefusedHandler handler)
{
    g_CreationRefusedHandler = handler;
}

int ThreadPriorityToSchedulingPriority(int priority, int minimum, int maximum, int normal)
{
    switch (priority)
    {
    case kHighPriority:
        return maximum;
    case kNormalPriority:
        return normal;
    case kBelowNormalPriority:
        return minimum + (normal - minimum) / 2;
    default:
        return minimum;
    }
}

uint64_t ProcessorMaskForWorker(int firstProcessor, int index)
{
    if (firstProcessor < 0 || index < 0)
        return Thread::kAnyProcessor;
    int bit = firstProcessor + index;
    if (bit >= 64)
        return Thread::kAnyProcessor;
    return static_cast<uint64_t>(1) << bit;
}

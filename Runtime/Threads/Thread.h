#pragma once
// One platform thread with the engine's per-thread services. Every engine thread (job workers,
// "AsyncReadManager", the render thread, the loading thread) is a `Thread`: its start routine gives
// the thread its temporary allocator, its name in the kernel's thread list and its signal stack
// (SignalStack.h) before the entry runs, and cleans up after it returns. The
// object is owned by one controlling thread, which configures, starts, stops and joins it; only
// the running and quit flags are shared with the thread itself, and the priority, which the thread
// may set on itself as soon as it runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    // Any processor: the mask the thread runs with when none is asked for.
    static constexpr uint64_t kAnyProcessor = ~static_cast<uint64_t>(0);
    static constexpr uint32_t kDefaultTempAllocatorSize = 65536;
    // The most stack a thread started without a size reserves. The platform's default (8 MiB, or
    // 32 MiB without a stack limit) took most of the player's address space once its arenas were
    // bounded; its threads touch a few dozen KiB of it.
    static constexpr size_t kLargestDefaultStackSize = 1024 * 1024;
    // The bytes of its name the kernel keeps for a thread (/proc/PID/task/TID/comm).
    static constexpr size_t kKernelNameBytes = 15;

    Thread();
    // Neither stops nor joins: owners call StopAndJoin first.
    ~Thread() {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the platform thread running entry(userData). A stack size of 0 takes the platform
    // default, at most kLargestDefaultStackSize; another size is taken as it is. False when the platform refuses the thread: that is logged, the thread is then not
    // running and a join returns at once. A thread of an earlier start whose entry has returned is
    // joined first; one still running must be stopped and joined by the owner before.
    bool Start(EntryFunction entry, void* userData, size_t stackSize = 0, uint64_t processorMask = kAnyProcessor);
    void RequestQuit();
    bool IsQuitRequested() const { return m_QuitRequested.load(std::memory_order_acquire) != 0; }
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire) != 0; }
    // Sets the quit flag first when asked (and the thread runs), then joins and clears running.
    void StopAndJoin(bool signalQuit);

    // Stored always; applied at once while the thread runs.
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }

    // Written before Start; the kernel's thread list shows its first kKernelNameBytes bytes.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void SetTempAllocatorSize(uint32_t size) { m_TempAllocatorSize = size; }
    uint32_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    uint64_t GetProcessorMask() const { return m_ProcessorMask; }

private:
    static void* RunThreadWrapper(void* self);
    void Join();
    void ApplyPriority();

    // Platform part: handle 0 means no thread. Written by the owner once creation returns; the new
    // thread waits for it before its entry runs.
    std::atomic<pthread_t> m_Thread;
    int m_NormalPriority;
    uint64_t m_ProcessorMask;

    void* m_UserData;
    EntryFunction m_Entry;
    // Both written with a full fence after the write, read without a lock.
    std::atomic<uint8_t> m_Running;
    std::atomic<uint8_t> m_QuitRequested;
    // The owner sets it before and after Start, the thread itself from its entry on (GI workers do
    // at once); the value alone is shared, nothing is published through it.
    std::atomic<int> m_Priority;
    uint32_t m_TempAllocatorSize;
    const char* m_Name;
};

// The stack size a start asks the platform for: the size given, else (0) nothing when the platform's
// default is at most Thread::kLargestDefaultStackSize, else that bound. 0 asks for the default.
size_t ThreadStackSizeToAsk(size_t stackSize, size_t platformDefault);

// Told of a thread the platform refused to create, after the refusal is logged, on the thread that
// asked for it, with the thread's name (empty without one) and the platform's error. Null, the
// default, for none. Set while no thread starts (the player sets it for its start).
typedef void (*ThreadCreationRefusedHandler)(const char* threadName, int error);
void SetThreadCreationRefusedHandler(ThreadCreationRefusedHandler handler);

// The scheduling priority a thread priority maps to under a policy of [minimum, maximum]: high gives
// the maximum, normal the normal value, below-normal halfway from the minimum (truncated toward
// zero), every other value the minimum.
int ThreadPriorityToSchedulingPriority(int priority, int minimum, int maximum, int normal);

// The mask of worker `index` of a pool whose first processor is given: any processor for -1, and
// also when the bit would lie outside the mask.
uint64_t ProcessorMaskForWorker(int firstProcessor, int index);

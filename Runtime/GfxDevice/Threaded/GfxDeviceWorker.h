#pragma once
// The worker owns the real device of a device client and replays the client's commands on it.
// With a render thread ("ZanthGfxDeviceWorker", 256 KiB temporary allocator) it reads the client's
// ring in a loop until the quit command; without one it serves the client's display lists on the
// calling thread. The signals between the two threads live here: the reply semaphore (one post
// per command that replies, one wait of the client that wrote it), the present semaphore of frame
// pacing, the count of CPU fences passed with the threads waiting on them, and the statistics
// snapshot under its mutex.
//
// RunCommand is generated from the command table: it reads exactly the items the client wrote.

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceCommands.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class GfxCommandStream;
class GfxDevice;
class ThreadableGfxDevice;
class GpuProgram;
class LockFreeQueue;
class Thread;
struct GpuProgramCreateOutput;

// The fence after `last`: both sides count CPU fences alike, from 1, skipping 0 when the count
// wraps (0 is no fence), in unsigned arithmetic.
inline CPUFence NextCPUFence(CPUFence last)
{
    return last + 1u == 0u ? 1u : last + 1u;
}

// A program that the render thread creates for a thread of a threaded client (label TempJobAlloc):
// the caller queues it, sends the creation command, waits on `done` and then reads `*result`.
struct GfxProgramCreationRequest
{
    int32_t programType = 0;
    dynamic_array<uint8_t> source{kMemDynamicArray};
    GpuProgramCreateOutput* output = nullptr;
    GpuProgram** result = nullptr;
    Semaphore done;
};

class GfxDeviceWorker
{
public:
    enum
    {
        kDefaultNestedStreams = 4,
        kRenderThreadTempAllocatorSize = 0x40000,
        kDataChunkSize = 4096,
        kReleaseEveryCommands = 128,
    };

    GfxDeviceWorker(int nestedCount, GfxCommandStream* mainStream);
    // Joins the render thread (the client has sent the quit command first), then destroys the
    // registered real device on the calling thread.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Logs "Gfx command not handled: %d (Last command: %d)"; the next word is read as the next id.
    virtual void CommandNotHandled(uint32_t previousId, uint32_t id, GfxCommandStream& stream);
    virtual int GetThreadStartValue() const { return -1; }
    virtual int GetThreadPriority() const { return 2; }
    // The command loop of the render thread; ends at the quit command.
    virtual void Run();

    // Creates the real device of the type, registers it and the calling thread as its thread, and
    // with startThread starts the render thread, which then owns the device. Null when the device
    // cannot be made.
    GfxDevice* Startup(int deviceType, bool startThread);
    static void* ThreadMain(void* worker);

    // Reads and executes exactly one command of the stream.
    void RunCommand(GfxCommandStream& stream);
    // `size` bytes of the stream's data form: streamed chunks into the scratch block when larger
    // than half the stream outside display lists, else in place.
    const uint8_t* ReadDataBlock(GfxCommandStream& stream, uint32_t size);
    // The streamed-chunk form, always into the scratch block.
    const uint8_t* ReadStreamedBlock(GfxCommandStream& stream, uint32_t size);
    void FreeScratch();
    size_t GetScratchCapacity() const { return m_Scratch.capacity(); }

    void WaitForReply();
    // Takes a posted reply when there is one; false at once otherwise.
    bool TryTakeReply() { return m_ReplySemaphore.TryWaitForSignal(); }
    // Posted once the command is done and the loop's state written (RunCommand's last step).
    void SignalReply(uint32_t commandId);
    // Test seam: called on the replying thread right after each reply is posted, with the
    // command's id, so that a test can hold the render thread where the writer goes on; null for
    // none. Process-wide.
    typedef void (*ReplyObserver)(uint32_t commandId);
    static void SetReplyObserver(ReplyObserver observer);
    // Test seam: called on the render thread each time it is about to sleep waiting for the ring,
    // once it has made the queued programs it may make, with whether programs still wait (they
    // wait while the client holds the device). Null for none. Process-wide.
    typedef void (*SleepObserver)(bool programsWaiting);
    static void SetSleepObserver(SleepObserver observer);
    // Test seam: called on a thread in WaitForCPUFence each time it is about to sleep, with the
    // fence it waits for, so that a test can hold a waiter while fences pass. Null for none.
    // Process-wide.
    typedef void (*FenceSleepObserver)(int32_t fence);
    static void SetFenceSleepObserver(FenceSleepObserver observer);
    // Event 0: the present semaphore, posted once per present that asked for it.
    void WaitForEvent(int event);
    // Blocks until the render thread has passed the fence (at once when it has); any number of
    // threads may wait, each on its own fence.
    void WaitForCPUFence(int32_t fence);
    int32_t GetCompletedFenceCount() const { return m_FenceCounter.load(std::memory_order_acquire); }
    void GetStatsSnapshot(GfxDeviceStats& out);

    // Queues a program for the next creation command the render thread reads; false when the queue
    // could not be had (the caller then gets no program).
    bool QueueProgramCreation(GfxProgramCreationRequest* request);
    // For a thread that may not write the ring: makes the render thread take the queue without a
    // creation command, also when it sleeps waiting for the ring. While the client holds the device
    // the render thread has no context: the programs are made once the device is handed back.
    void WakeForQueuedPrograms();

    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool HasRenderThread() const { return m_RenderThread != nullptr; }
    // The client's ring, which the render thread reads until it is joined.
    const GfxCommandStream* GetMainStream() const { return m_MainStream; }
    uint32_t GetLastCommandId() const { return m_LastCommandId; }
    // The client that the worker serves and whose records it fills; set by the client.
    void SetClient(GfxDeviceClient* client) { m_Client = client; }

    // Replays a display list on the calling thread (a client without render thread, or a thread
    // that has taken the real device over from the render thread), nested lists included.
    // Taken over, the render thread has written its loop state (the current and executing
    // streams, the last command id) before it replied, and reads only the ring until the hand-back
    // (which the ring orders after these writes); the loop state is the main stream's again when
    // the list ends.
    void CallDisplayListNow(GfxDisplayList* list);
    int GetDisplayListDepth() const { return m_DisplayListDepth; }

private:
    friend struct GfxCommandReader;
    template<class Command>
    friend bool RunGfxCommand(GfxDeviceWorker& worker, GfxCommandStream& stream);

#define ZANTH_GFX_WORKER_HANDLER(name, ...) void Execute(const GfxCmd::name&, GfxCmd::name::Values& values);
    ZANTH_GFX_COMMANDS(ZANTH_GFX_WORKER_HANDLER)
#undef ZANTH_GFX_WORKER_HANDLER

    bool GrowScratch(uint32_t size);
    // Creates every queued program and releases its caller (render thread).
    void CreateQueuedPrograms();
    static void CreateQueuedProgramsBeforeSleep(void* worker);
    // Makes the list's commands the stream read next; false (and an error) at the nesting limit.
    bool PushDisplayList(GfxDisplayList* list);

    // Bulk data that arrived in streamed chunks; a texture upload marks it to be freed at the
    // next present.
    dynamic_array<uint8_t> m_Scratch{kMemDynamicArray};
    bool m_ScratchTrimPending = false;

    Semaphore m_PresentSemaphore;
    Semaphore m_ReplySemaphore;

    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsSnapshot;

    uint32_t m_LastCommandId = 0;
    GfxDevice* m_RealDevice = nullptr;
    // The real device seen as threadable, cast once at start-up: the device never changes while the
    // worker runs, and replayed pass bindings reach it on every draw.
    ThreadableGfxDevice* m_ThreadableDevice = nullptr;
    // The open immediate primitive's channel word: the real device keeps the pointer it is given
    // until the primitive ends, past the command that carried the word.
    uint32_t m_ImmediateChannels = 0;
    Thread* m_RenderThread = nullptr;
    GfxDeviceClient* m_Client = nullptr;
    // The real transient-geometry chunk made for each client handle, by the client handle's id;
    // an entry counts for the client frame it was written in.
    struct ClientGeometryChunk
    {
        uint32_t clientFrame;
        bool written;
        DynamicGeometryChunk real;
    };
    dynamic_array<ClientGeometryChunk> m_GeometryChunks{kMemGfxThread};
    ClientGeometryChunk& GeometryChunkFor(int32_t chunkId);
    // Geometry jobs scheduled on the real device for a client's handle, until the client ends them:
    // the real device's own handle and the client chunk the jobs write.
    struct ClientGeometryJob
    {
        uint32_t clientHandle;
        uint32_t realHandle;
        int32_t chunkId;
    };
    dynamic_array<ClientGeometryJob> m_GeometryJobs{kMemGfxThread};
    // Waits for the jobs and ends their chunk, which the client's draws may use from then on.
    void EndClientGeometryJob(uint32_t clientHandle);
    // Programs waiting for the render thread; any client thread adds, the render thread takes.
    LockFreeQueue* m_ProgramQueue = nullptr;

    // The stream the loop reads (switched by display lists and render jobs) and the client's ring.
    GfxCommandStream* m_CurrentStream;
    GfxCommandStream* m_MainStream;
    GfxCommandStream* m_ExecutingStream = nullptr;

    // Display lists being replayed, innermost last, each read through a view of its commands.
    enum { kMaxNestedStreams = 4 };
    int m_NestedCount;
    int m_DisplayListDepth = 0;
    GfxCommandStream* m_NestedStreams[kMaxNestedStreams] = {};
    GfxDisplayList* m_DisplayListStack[kMaxNestedStreams] = {};

    // Written only by the render thread, under the fence mutex; GetCompletedFenceCount reads it
    // without.
    std::atomic<int32_t> m_FenceCounter{0};
    // Threads asleep in WaitForCPUFence, each on its own semaphore, linked from their stacks. The
    // render thread wakes exactly those whose fence has passed: with one semaphore for all, the
    // waiter for a later fence could take the wake-up of an earlier one, and the earlier fence's
    // waiter slept on until a later fence passed.
    struct CPUFenceWaiter;
    Mutex m_FenceMutex;
    CPUFenceWaiter* m_FenceWaiters = nullptr;
    void WakeFenceWaiters(int32_t passed);
    bool m_Quit = false;
    // From the client's taking of the real device to its hand-back (render thread only).
    bool m_DeviceHandedOver = false;
};

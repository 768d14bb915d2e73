#pragma once
// The event queue of one cloud service handler: it collects queued events into four data block
// slots, one of them open at a time, on the handler's worker. A block closes when it is full, when
// an event asks for it, when its events waited longer than the time-out, when the service flushes
// or pauses with a flush, or when the queue stops; closing saves the block to the archive and
// offers it to the block listener (the dispatcher), which sends it when it is idle.
//
// Threads: Initialize, Start, Pause, Stop, Shutdown and Tick on the main thread; QueueEvent and
// Flush from any thread; the add, close and time-out jobs on the worker. The mutex guards only the
// opening of a slot and the header text; the state, the counters and the limits are atomic (a
// resume's Start sets the limits while an add job posted during the pause reads them).

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Web/Services/Cloud/EventDataBlock.h"

#include <atomic>
#include <cstdint>
#include <string>

class CloudJobScheduler;
struct QueuedCloudEvent;

// What the dispatcher hears from the queue, on the worker.
class CloudBlockListener
{
public:
    // A block's folder was written for its first event: the walk must not take that folder.
    virtual void OnBlockSaved(EventDataBlock& block) = 0;
    // A block closed; the listener takes it (sets taken) or leaves it in the archive.
    virtual void OnBlockReady(EventDataBlock& block) = 0;
    virtual ~CloudBlockListener() {}
};

enum CloudComponentState : int32_t
{
    kCloudStateUninitialized = 0,
    kCloudStateRunning = 1,
    kCloudStatePaused = 2,
    kCloudStateStopped = 3,
};

class CloudEventQueue
{
public:
    enum { kBlockCount = 4, kNoOpenBlock = 4 };

    CloudEventQueue() = default;
    CloudEventQueue(const CloudEventQueue&) = delete;
    CloudEventQueue& operator=(const CloudEventQueue&) = delete;

    // Only from state 0; binds the four slots to the archive folder.
    int32_t Initialize(const std::string& archiveFolder, CloudJobScheduler* scheduler);
    // 0 in state 0; nothing while running; else takes the header and limits and runs.
    int32_t Start(const std::string& sessionHeader, int32_t maxEventsPerBlock, int32_t timeoutSec);
    // Only while running; with the flag the open block closes too.
    int32_t Pause(bool flush);
    // From running or paused; closes the open block here when no add job is pending.
    int32_t Stop();
    int32_t Shutdown();
    int32_t Flush();
    // In state 1 or 2: takes a reference for the worker's add job; 0 in other states.
    int32_t QueueEvent(QueuedCloudEvent* event);
    // The time-out check, once per frame.
    void Tick();
    void SetSessionHeader(const std::string& text);

    void SetListener(CloudBlockListener* listener) { m_Listener = listener; }
    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    int32_t GetPendingCount() const { return m_Pending.load(std::memory_order_acquire); }
    int32_t GetOpenSlot() const { return m_Current.load(std::memory_order_acquire); }
    EventDataBlock& GetBlock(int index) { return m_Blocks[index]; }

private:
    // Worker side.
    int32_t AddEvent(QueuedCloudEvent* event, int32_t pendingBefore);
    bool SelectBlock();
    void CloseBlock(EventDataBlock& block);
    void DisarmTimer() { m_TimerArmed.store(0, std::memory_order_release); }
    bool IsRunningOrPaused() const
    {
        const int32_t state = GetState();
        return state == kCloudStateRunning || state == kCloudStatePaused;
    }

    static void AddJob(void* userData);
    static void CloseJob(void* userData);
    static void TimeoutJob(void* userData);

    std::atomic<int32_t> m_State{kCloudStateUninitialized};
    std::atomic<int32_t> m_MaxEventsPerBlock{0};
    std::atomic<int32_t> m_TimeoutSec{0};
    std::string m_SessionHeader;
    Mutex m_Lock;
    CloudJobScheduler* m_Scheduler = nullptr;
    CloudBlockListener* m_Listener = nullptr;
    EventDataBlock m_Blocks[kBlockCount];
    std::atomic<int32_t> m_Current{kNoOpenBlock};
    std::atomic<int32_t> m_Pending{0};
    std::atomic<int32_t> m_TimerArmed{0};

    // The time-out: the key (slot, creationTime) of the block whose time-out runs, written on the
    // worker; the key Tick last saw and when it first saw it, main thread only.
    std::atomic<int32_t> m_PendingKeySlot{0};
    std::atomic<int32_t> m_PendingKeyTime{0};
    int32_t m_LastKeySlot = 0;
    int32_t m_LastKeyTime = 0;
    int32_t m_KeySeenTime = 0;
};

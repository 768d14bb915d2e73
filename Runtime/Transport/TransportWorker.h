#pragma once
// The transport's worker: the thread "ZNET" that does all socket work of one `TransportLibrary`.
// The library hands hosts over and takes them back through two single-producer single-consumer
// queues (requests: library → worker; notifications: worker → library); the worker runs the
// protocol engine of every host it serves in one of three reactor models:
//   0 select: waits in the kernel for datagrams, runs the timer and send half every
//     ThreadAwakeTimeout ms (sooner while datagrams keep coming);
//   1 fixed rate: receive and send every step, then sleeps what is left of ThreadAwakeTimeout;
//   2 poll: no thread; the library's caller runs each step, which never sleeps.
// The thread sleeps on its semaphore whenever it has nothing to serve.
//
// Threads: Push/Pop/Wake/ClearWork/Stop on the library's thread; Step on the worker (or on the
// library's thread under model 2). The work and stop flags are bytes stored behind full fences.

#include "Runtime/Transport/EventQueue.h"
#include "Runtime/Transport/TransportRecords.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class ProtocolEngine;
class TransportHost;
class TransportLibrary;
class WebSocketHost;

// The library's word in every host: what the worker does with a host request.
enum HostLifecycleState : int32_t
{
    kHostParked = 0,
    kHostAdding = 1,
    kHostRemoving = 2,
    kHostActive = 3,
};

class TransportWorker
{
public:
    // Nodes of each host queue set up at construction.
    static constexpr uint32_t kHostQueueNodes = 16;
    // The first wait of the select reactor, before ThreadAwakeTimeout lowers it.
    static constexpr uint32_t kInitialRemainingWait = 10000;

    explicit TransportWorker(TransportLibrary* library);
    // Empties the engine list (links only) and frees both queues' nodes; the thread must have been
    // stopped.
    ~TransportWorker();
    TransportWorker(const TransportWorker&) = delete;
    TransportWorker& operator=(const TransportWorker&) = delete;

    // Starts "ZNET" on ThreadMain; false when the platform refuses the thread (logged).
    bool StartThread();
    // False only when a queue node was needed and could not be allocated.
    bool PushHostRequest(TransportHost* host);
    // The next host the worker is done with, or null.
    TransportHost* PopHostNotification();
    void Wake();
    void ClearWork();
    // Raises both flags, posts the semaphore and joins the thread when it runs.
    void Stop();

    // Hands the web socket host to the worker (null forgets it); the library's thread only.
    void SetWebSocketHost(WebSocketHost* host);
    bool HasWebSocketHost() const { return m_WebSocketHost.load(std::memory_order_acquire) != nullptr; }

    // One step: host requests, the web socket host, then the reactor of the configured model.
    void Step();

    uint8_t GetReactorModel() const { return m_ReactorModel; }
    // Smoothed milliseconds of one reactor step.
    double GetStepTime() const { return m_StepTime.load(std::memory_order_relaxed); }
    uint32_t GetRemainingWait() const { return m_RemainingWait.load(std::memory_order_relaxed); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    // The engines served, in the order their hosts were added.
    ProtocolEngine* GetFirstEngine() const;
    ProtocolEngine* GetNextEngine(const ProtocolEngine* engine) const;

private:
    static void* ThreadMain(void* worker);
    void ProcessHostRequests();
    void SelectReactorStep();
    void FixedRateReactorStep();
    void PollReactorUpdate();
    void UpdateReceiveAll(uint16_t* budget);
    void UpdateSendAll();
    void SmoothStepTime(double start);
    // Waits until a served socket is readable or the time passes; the number of readable sockets
    // (0 on time-out, negative on failure) and the readable flag of each engine in list order.
    int WaitForReadableSockets(uint32_t milliseconds, bool* readable, int capacity);
    bool HasEngines() const;
    void ServeWebSocketHost();

    TransportLibrary* m_Library;
    TimerLink m_Engines; // sentinel of the engine list
    EventQueue<TransportHost> m_Requests;
    EventQueue<TransportHost> m_Notifications;
    std::atomic<uint8_t> m_StopFlag;
    std::atomic<uint8_t> m_WorkFlag;
    Thread m_Thread;
    Semaphore m_Semaphore;
    std::atomic<WebSocketHost*> m_WebSocketHost{nullptr};
    // Written by the worker's steps only; atomic so that the library's thread may read it.
    std::atomic<uint32_t> m_RemainingWait;
    uint32_t m_WaitStart;
    std::atomic<double> m_StepTime;
    uint8_t m_ReactorModel;
};

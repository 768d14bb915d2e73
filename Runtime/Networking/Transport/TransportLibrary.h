#pragma once
// The ZNET transport as its hosts and its worker see it: the GlobalConfig copy, the three buses all
// hosts draw packet buffers from, the worker with its thread "ZNET", and the counters of messages
// in and out. The host table, the hand-over of hosts to the worker and the routing of script calls
// build on this object.
//
// Threads: made, used and destroyed on one caller thread (the scripting main thread, or a cluster
// node's thread for a private instance). The worker only adds to the incoming message amount.

#include "Runtime/Networking/Transport/TransportBuses.h"
#include "Runtime/Networking/Transport/TransportConfig.h"

#include <atomic>
#include <cstdint>

class TransportWorker;

class TransportLibrary
{
public:
    // The given config, or the defaults; builds the buses and the worker, whose thread starts
    // unless ReactorModel is 2.
    explicit TransportLibrary(const GlobalConfig* config = nullptr);
    // Stops and joins the worker (unless ReactorModel is 2) before the buses go. Hosts must have
    // been destroyed first.
    ~TransportLibrary();
    TransportLibrary(const TransportLibrary&) = delete;
    TransportLibrary& operator=(const TransportLibrary&) = delete;

    const GlobalConfig& GetConfig() const { return m_Config; }
    TransportBuses& GetBuses() { return m_Buses; }
    TransportWorker* GetWorker() { return m_Worker; }
    bool IsStartedFlag() const { return m_Started; }

    // Worker thread, for every received data packet: the messages it accepted.
    void AddIncomingMessageAmount(uint32_t count) { m_IncomingMessageAmount.fetch_add(count, std::memory_order_relaxed); }
    // Caller thread, for every message a host accepted for sending.
    void AddOutgoingMessageAmount() { m_OutgoingMessageAmount.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetCurrentIncomingMessageAmount() const { return m_IncomingMessageAmount.load(std::memory_order_relaxed); }
    uint32_t GetCurrentOutgoingMessageAmount() const { return m_OutgoingMessageAmount.load(std::memory_order_relaxed); }

    // The worker's smoothed step time in microseconds, truncated.
    uint32_t GetNetIOTimeuS() const;
    uint32_t GetNetworkTimestamp() const;
    // One worker step on the calling thread: the only driver under ReactorModel 2. Under the other
    // models it logs that it is meant for the poll reactor, and runs the step only while the worker's
    // thread does not (two threads in one engine would corrupt it).
    void PollReactorStep();

private:
    GlobalConfig m_Config;
    TransportBuses m_Buses;
    TransportWorker* m_Worker;
    std::atomic<uint32_t> m_IncomingMessageAmount;
    std::atomic<uint32_t> m_OutgoingMessageAmount;
    bool m_Started;
};

// The config's reactor model, a value above 2 read as 0 (the select reactor).
uint8_t EffectiveReactorModel(const GlobalConfig& config);

#include "Runtime/Transport/TransportWorker.h"

#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TimerWheel.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Runtime/Transport/WebSocketHost.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/select.h>

static_assert(std::atomic<uint8_t>::is_always_lock_free, "the worker's flags must be lock-free");
static_assert(std::atomic<double>::is_always_lock_free, "the worker's step time must be lock-free");

namespace
{
// The poll reactor's time of its last send half: one for the process, set by its first step.
std::atomic<double> g_PollReactorLastUpdate{0.0};
std::atomic<bool> g_PollReactorStarted{false};

// The engines a select set or a poll list can follow in one wait: every host of a library (16) and
// room to spare.
const int kMaxWaitedSockets = 64;

ProtocolEngine* EngineOfLink(TimerLink* link)
{
    return reinterpret_cast<ProtocolEngine*>(link);
}

void StoreFlag(std::atomic<uint8_t>& flag, uint8_t value)
{
    flag.store(value, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int EngineDescriptor(const ProtocolEngine* engine)
{
    const UdpSocket* socket = engine->GetSocket();
    return socket != nullptr ? socket->GetDescriptor() : -1;
}
} // namespace

TransportWorker::TransportWorker(TransportLibrary* library)
    : m_Library(library)
    , m_StopFlag(0)
    , m_WorkFlag(0)
    , m_RemainingWait(kInitialRemainingWait)
    , m_WaitStart(GetTimeMs())
    , m_StepTime(0.0)
    , m_ReactorModel(EffectiveReactorModel(library->GetConfig()))
{
    TimerWheel::InitList(&m_Engines);
    m_Requests.Init(kHostQueueNodes);
    m_Notifications.Init(kHostQueueNodes);
    m_Thread.SetName(TransportMessages::kWorkerThreadName);
}

TransportWorker::~TransportWorker()
{
    while (TimerWheel::PopFront(&m_Engines) != nullptr)
    {
    }
    m_Requests.Release();
    m_Notifications.Release();
}

bool TransportWorker::StartThread()
{
    return m_Thread.Start(&TransportWorker::ThreadMain, this, 0);
}

bool TransportWorker::PushHostRequest(TransportHost* host)
{
    return m_Requests.Push(host);
}

TransportHost* TransportWorker::PopHostNotification()
{
    TransportHost* host = nullptr;
    return m_Notifications.Pop(&host) ? host : nullptr;
}

void TransportWorker::Wake()
{
    StoreFlag(m_WorkFlag, 1);
    m_Semaphore.Signal();
}

void TransportWorker::ClearWork()
{
    StoreFlag(m_WorkFlag, 0);
}

void TransportWorker::Stop()
{
    m_WorkFlag.store(1, std::memory_order_relaxed);
    StoreFlag(m_StopFlag, 1);
    StoreFlag(m_WorkFlag, 1);
    m_Semaphore.Signal();
    if (m_Thread.IsRunning())
        m_Thread.StopAndJoin(true);
}

void* TransportWorker::ThreadMain(void* argument)
{
    TransportWorker* worker = static_cast<TransportWorker*>(argument);
    while (!worker->m_Thread.IsQuitRequested())
    {
        bool stopping = worker->m_StopFlag.load(std::memory_order_acquire) != 0;
        if (worker->m_WorkFlag.load(std::memory_order_acquire) != 0)
        {
            worker->Step();
            stopping = worker->m_StopFlag.load(std::memory_order_acquire) != 0;
            if (!worker->HasEngines() && !worker->HasWebSocketHost() && !stopping)
                worker->m_Semaphore.WaitForSignal();
        }
        else if (!stopping)
        {
            worker->m_Semaphore.WaitForSignal();
        }
    }
    return nullptr;
}

void TransportWorker::Step()
{
    ProcessHostRequests();
    ServeWebSocketHost();
    switch (m_ReactorModel)
    {
    case kFixedRateReactor:
        FixedRateReactorStep();
        break;
    case kPollReactor:
        PollReactorUpdate();
        break;
    default:
        SelectReactorStep();
        break;
    }
    m_Library->SendBroadcasts();
}

void TransportWorker::ProcessHostRequests()
{
    // Requests are taken only while every notification has a node waiting, so that answering
    // never allocates while the library is not draining.
    while (m_Notifications.GetCount() < m_Notifications.GetNodeCount())
    {
        TransportHost* host = nullptr;
        if (!m_Requests.Pop(&host) || host == nullptr)
            return;
        ProtocolEngine* engine = host->GetProtocolEngine();
        int32_t state = host->GetLifecycleState();
        if (state == kHostAdding)
        {
            TimerWheel::Unlink(&engine->m_EngineLinks);
            engine->m_EngineLinks.prev = m_Engines.prev;
            engine->m_EngineLinks.next = &m_Engines;
            m_Engines.prev->next = &engine->m_EngineLinks;
            m_Engines.prev = &engine->m_EngineLinks;
        }
        else if (state == kHostRemoving)
        {
            TimerWheel::Unlink(&engine->m_EngineLinks);
            engine->CloseSocket();
        }
        else
        {
            LogTransportError(TransportMessages::kHostInWrongState, state);
            continue;
        }
        m_Notifications.Push(host);
    }
}

bool TransportWorker::HasEngines() const
{
    return m_Engines.next != &m_Engines;
}

ProtocolEngine* TransportWorker::GetFirstEngine() const
{
    return HasEngines() ? EngineOfLink(m_Engines.next) : nullptr;
}

ProtocolEngine* TransportWorker::GetNextEngine(const ProtocolEngine* engine) const
{
    TimerLink* next = engine->m_EngineLinks.next;
    return next == &m_Engines ? nullptr : EngineOfLink(next);
}

void TransportWorker::UpdateReceiveAll(uint16_t* budget)
{
    for (ProtocolEngine* engine = GetFirstEngine(); engine != nullptr && *budget != 0; engine = GetNextEngine(engine))
        engine->UpdateReceive(budget);
}

void TransportWorker::UpdateSendAll()
{
    for (ProtocolEngine* engine = GetFirstEngine(); engine != nullptr; engine = GetNextEngine(engine))
        engine->UpdateSend();
}

void TransportWorker::SmoothStepTime(double start)
{
    // A clock set back within a step (the tests drive it) counts as a step of no time.
    const double elapsed = std::max(0.0, GetTimeMsPrecise() - start);
    double step = m_StepTime.load(std::memory_order_relaxed) * 0.95 + elapsed * 0.05;
    m_StepTime.store(step, std::memory_order_relaxed);
}

int TransportWorker::WaitForReadableSockets(uint32_t milliseconds, bool* readable, int capacity)
{
    int count = 0;
    int largest = -1;
    for (ProtocolEngine* engine = GetFirstEngine(); engine != nullptr && count < capacity;
         engine = GetNextEngine(engine), ++count)
    {
        int descriptor = EngineDescriptor(engine);
        if (descriptor > largest)
            largest = descriptor;
        readable[count] = false;
    }

    int result;
    if (largest < FD_SETSIZE)
    {
        fd_set set;
        FD_ZERO(&set);
        int index = 0;
        for (ProtocolEngine* engine = GetFirstEngine(); engine != nullptr && index < count;
             engine = GetNextEngine(engine), ++index)
        {
            int descriptor = EngineDescriptor(engine);
            if (descriptor >= 0)
                FD_SET(descriptor, &set);
        }
        timeval timeout;
        timeout.tv_sec = milliseconds / 1000;
        timeout.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
        result = select(largest + 1, &set, nullptr, nullptr, &timeout);
        index = 0;
        for (ProtocolEngine* engine = GetFirstEngine(); result > 0 && engine != nullptr && index < count;
             engine = GetNextEngine(engine), ++index)
        {
            int descriptor = EngineDescriptor(engine);
            readable[index] = descriptor >= 0 && FD_ISSET(descriptor, &set);
        }
        return result;
    }

    // A descriptor past what a select set can hold: the same wait through poll.
    pollfd descriptors[kMaxWaitedSockets];
    int index = 0;
    for (ProtocolEngine* engine = GetFirstEngine(); engine != nullptr && index < count;
         engine = GetNextEngine(engine), ++index)
    {
        descriptors[index].fd = EngineDescriptor(engine);
        descriptors[index].events = POLLIN;
        descriptors[index].revents = 0;
    }
    result = poll(descriptors, static_cast<nfds_t>(count), static_cast<int>(milliseconds));
    for (index = 0; result > 0 && index < count; ++index)
        readable[index] = (descriptors[index].revents & POLLIN) != 0;
    return result;
}

void TransportWorker::SetWebSocketHost(WebSocketHost* host)
{
    m_WebSocketHost.store(host, std::memory_order_seq_cst);
}

void TransportWorker::ServeWebSocketHost()
{
    WebSocketHost* host = m_WebSocketHost.load(std::memory_order_acquire);
    if (host == nullptr)
        return;
    if (host->IsStopRequested())
    {
        m_WebSocketHost.store(nullptr, std::memory_order_seq_cst);
        host->SignalStopped();
        return;
    }
    host->Update();
}

void TransportWorker::SelectReactorStep()
{
    const uint32_t awake = m_Library->GetConfig().m_ThreadAwakeTimeout;
    if (!HasEngines())
    {
        // Only the web socket host is served: its service does not wait, so the step does.
        if (HasWebSocketHost())
            ThreadSleep(awake / 1000.0);
        return;
    }
    uint32_t remainingWait = m_RemainingWait.load(std::memory_order_relaxed);
    if (awake < remainingWait)
    {
        remainingWait = awake;
        m_WaitStart = GetTimeMs();
    }
    bool readable[kMaxWaitedSockets];
    int ready = WaitForReadableSockets(remainingWait, readable, kMaxWaitedSockets);
    double start = GetTimeMsPrecise();
    if (ready <= 0)
    {
        UpdateSendAll();
        remainingWait = awake;
        m_WaitStart = GetTimeMs();
    }
    else
    {
        uint16_t budget = m_Library->GetConfig().m_ReactorMaximumReceivedMessages;
        int left = ready;
        int index = 0;
        for (ProtocolEngine* engine = GetFirstEngine(); engine != nullptr && left > 0 && budget != 0 &&
                                                        index < kMaxWaitedSockets;
             engine = GetNextEngine(engine), ++index)
        {
            if (!readable[index])
                continue;
            --left;
            engine->UpdateReceive(&budget);
        }
        int32_t remaining = static_cast<int32_t>(static_cast<double>(remainingWait) -
                                                 (start - static_cast<double>(m_WaitStart)));
        if (remaining < 0)
        {
            UpdateSendAll();
            remainingWait = awake;
            m_WaitStart = GetTimeMs();
        }
        else
        {
            remainingWait = static_cast<uint32_t>(remaining);
        }
    }
    m_RemainingWait.store(remainingWait, std::memory_order_relaxed);
    SmoothStepTime(start);
}

void TransportWorker::FixedRateReactorStep()
{
    double start = GetTimeMsPrecise();
    uint16_t budget = m_Library->GetConfig().m_ReactorMaximumReceivedMessages;
    UpdateReceiveAll(&budget);
    UpdateSendAll();
    SmoothStepTime(start);
    const uint32_t awake = m_Library->GetConfig().m_ThreadAwakeTimeout;
    int32_t sleep = static_cast<int32_t>(awake - static_cast<uint32_t>(GetStepTime()));
    if (sleep < 0)
        sleep = 0;
    ThreadSleep(sleep / 1000.0);
}

void TransportWorker::PollReactorUpdate()
{
    double start = GetTimeMsPrecise();
    if (!g_PollReactorStarted.exchange(true, std::memory_order_acq_rel))
        g_PollReactorLastUpdate.store(start, std::memory_order_relaxed);
    uint16_t budget = m_Library->GetConfig().m_ReactorMaximumReceivedMessages;
    UpdateReceiveAll(&budget);
    double last = g_PollReactorLastUpdate.load(std::memory_order_relaxed);
    // A clock that was set back (the tests drive it) sends at once rather than converting a negative
    // span; whole milliseconds past the awake time-out send, as before.
    const double since = start - last;
    if (since < 0.0 || since >= static_cast<double>(m_Library->GetConfig().m_ThreadAwakeTimeout) + 1.0)
    {
        UpdateSendAll();
        g_PollReactorLastUpdate.store(GetTimeMsPrecise(), std::memory_order_relaxed);
    }
    SmoothStepTime(start);
}

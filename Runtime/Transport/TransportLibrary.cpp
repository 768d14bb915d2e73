#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Runtime/Transport/TransportWorker.h"
#include "Runtime/Transport/WebSocketHost.h"

namespace
{
GlobalConfig ConfigOrDefaults(const GlobalConfig* config)
{
    return config != nullptr ? *config : GlobalConfig();
}
} // namespace

uint8_t EffectiveReactorModel(const GlobalConfig& config)
{
    return config.m_ReactorModel > kPollReactor ? static_cast<uint8_t>(kSelectReactor) : config.m_ReactorModel;
}

TransportLibrary::TransportLibrary(const GlobalConfig* config)
    : m_Hosts{}
    , m_HostCount(0)
    , m_HostsWithWorker(0)
    , m_PendingAdd{&m_PendingAdd, &m_PendingAdd}
    , m_PendingRemove{&m_PendingRemove, &m_PendingRemove}
    , m_Active{&m_Active, &m_Active}
    , m_ReceiveCursor(nullptr)
    , m_IncomingPacketStats{}
    , m_OutgoingPacketStats{}
    , m_BroadcastAddresses{}
    , m_BroadcastAddressCount(ReadBroadcastAddresses(m_BroadcastAddresses, kMaxBroadcastAddresses))
    , m_Broadcast(nullptr)
    , m_Config(ConfigOrDefaults(config))
    , m_Buses(m_Config)
    , m_Worker(nullptr)
    , m_WebSocketHost(nullptr)
    , m_IncomingMessageAmount(0)
    , m_OutgoingMessageAmount(0)
    , m_Started(false)
{
    m_Started = true;
    m_Worker = ZANTH_NEW(TransportWorker, kMemZnet)(this);
    if (m_Worker != nullptr && EffectiveReactorModel(m_Config) != kPollReactor)
        m_Worker->StartThread();
}

TransportLibrary::~TransportLibrary()
{
    if (m_Worker != nullptr)
    {
        if (EffectiveReactorModel(m_Config) != kPollReactor)
            m_Worker->Stop();
        ZANTH_DELETE(m_Worker, kMemZnet);
        m_Worker = nullptr;
    }
    DestroyBroadcastRecord(m_Broadcast.exchange(nullptr));
    if (m_WebSocketHost != nullptr)
        ZANTH_DELETE(m_WebSocketHost, kMemZnet);
    m_WebSocketHost = nullptr;
    // The worker is gone: every host is ours to free, whatever its state.
    for (TimerLink* list : {&m_PendingAdd, &m_PendingRemove, &m_Active})
    {
        while (list->next != list)
        {
            TimerLink* link = list->next;
            list->next = link->next;
            link->prev = link->next = nullptr;
        }
        list->prev = list;
    }
    for (uint32_t i = 0; i < m_HostCount; ++i)
    {
        if (m_Hosts[i] != nullptr)
            FreeHost(m_Hosts[i]);
        m_Hosts[i] = nullptr;
    }
    m_ReceiveCursor = nullptr;
    m_Started = false;
}

uint32_t TransportLibrary::GetNetIOTimeuS() const
{
    return m_Worker != nullptr ? static_cast<uint32_t>(m_Worker->GetStepTime() * 1000.0) : 0;
}

uint32_t TransportLibrary::GetNetworkTimestamp() const
{
    return GetTimeMs();
}

void TransportLibrary::PollReactorStep()
{
    if (EffectiveReactorModel(m_Config) != kPollReactor)
        LogTransportError("%s", TransportMessages::kPollReactorOnly);
    if (m_Worker == nullptr || m_Worker->IsThreadRunning())
        return;
    m_Worker->Step();
}

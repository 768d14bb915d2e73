// The library's host table: ids handed out lowest first, hosts handed to the worker and taken back
// through its two queues, the three lists a host waits in, and the checks every script call passes
// before it reaches a host.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportStaticUpdate.h"
#include "Runtime/Transport/TransportWorker.h"
#include "Runtime/Transport/WebSocketHost.h"

#include <atomic>
#include <cstring>
#include <sys/socket.h>

namespace TransportHostTable
{
TransportLibrary* g_Library = nullptr;

TimerLink* LinkOf(TransportHost* host)
{
    return &host->m_LibraryLinks;
}

// The links come first in every host, so a link is its host.
TransportHost* HostOf(TimerLink* link)
{
    return reinterpret_cast<TransportHost*>(link);
}

bool IsLinked(TransportHost* host)
{
    return LinkOf(host)->next != nullptr;
}

void Unlink(TransportHost* host)
{
    TimerLink* link = LinkOf(host);
    if (link->next == nullptr)
        return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = nullptr;
}

void Append(TimerLink* list, TransportHost* host)
{
    Unlink(host);
    TimerLink* link = LinkOf(host);
    link->prev = list->prev;
    link->next = list;
    list->prev->next = link;
    list->prev = link;
}

bool IsEmpty(const TimerLink* list)
{
    return list->next == list;
}
} // namespace TransportHostTable

using namespace TransportHostTable;

void TransportLibrary::Init(const GlobalConfig* config)
{
    if (g_Library != nullptr)
        return;
    g_Library = ZANTH_NEW(TransportLibrary, kMemZnet)(config);
    if (g_Library == nullptr)
        return;
    InstallStaticUpdateHook();
    SetZNetTransportInterface(g_Library);
}

void TransportLibrary::Shutdown()
{
    if (g_Library == nullptr)
        return;
    RemoveStaticUpdateHook();
    SetZNetTransportInterface(nullptr);
    TransportLibrary* library = g_Library;
    g_Library = nullptr;
    ZANTH_DELETE(library, kMemZnet);
}

bool TransportLibrary::IsStarted()
{
    return g_Library != nullptr && g_Library->m_Started;
}

TransportLibrary* TransportLibrary::Get()
{
    return g_Library;
}

void TransportLibrary::FreeHost(TransportHost* host)
{
    Unlink(host);
    if (m_ReceiveCursor == host)
        m_ReceiveCursor = nullptr;
    host->Destroy();
    ZANTH_DELETE(host, kMemZnet);
}

bool TransportLibrary::PacketSizesFit(const HostTopology& topology) const
{
    // Peers compare a CRC over the packet size, so a host whose size were shrunk here would never
    // be accepted by a peer that kept the size it asked for: refuse instead.
    const uint16_t limit = m_Config.m_MaxPacketSize;
    bool fits = true;
    if (topology.GetDefaultConfig().m_PacketSize > limit)
    {
        LogTransportWarning(TransportMessages::kDefaultPacketSizeTooBig, topology.GetDefaultConfig().m_PacketSize,
                            limit, limit);
        fits = false;
    }
    for (uint16_t i = 0; i < topology.GetSpecialConnectionConfigCount(); ++i)
    {
        const uint16_t size = topology.GetSpecialConnectionConfig(i).m_PacketSize;
        if (size > limit)
        {
            LogTransportWarning(TransportMessages::kSpecialPacketSizeTooBig, i, size, limit, limit);
            fits = false;
        }
    }
    return fits;
}

void TransportLibrary::PushToWorker(TransportHost* host)
{
    const bool wasIdle = IsEmpty(&m_Active);
    if (HandToWorker(host))
    {
        if (wasIdle)
            m_Worker->Wake();
        return;
    }
    host->SetLifecycleState(kHostParked);
    Append(&m_PendingAdd, host);
}

int TransportLibrary::AddHost(const HostTopology& topology, const char* address, uint16_t port, int minTimeout,
                              int maxTimeout)
{
    const uint32_t connections =
        static_cast<uint32_t>(topology.m_MaxDefaultConnections) + topology.GetSpecialConnectionConfigCount();
    if (connections == 0 || connections > 65534)
    {
        LogTransportError("%s", TransportMessages::kConnectionCountOutOfRange);
        return -1;
    }
    if (!PacketSizesFit(topology))
        return -1;
    ProcessWorkerNotifications();

    uint32_t id = 0;
    while (id < m_HostCount && m_Hosts[id] != nullptr)
        ++id;
    if (id == kMaxTransportHosts)
    {
        LogTransportError(TransportMessages::kMaximumHosts, static_cast<int>(kMaxTransportHosts));
        return -1;
    }

    TransportHost* host = ZANTH_NEW(TransportHost, kMemZnet)(this, topology, &m_Buses);
    if (host == nullptr)
        return -1;
    if (!host->Init(address, port))
    {
        FreeHost(host);
        return -1;
    }
    if (minTimeout != 0 || maxTimeout != 0)
    {
        FreeHost(host);
        LogTransportError("%s", TransportMessages::kSimulationNotAllowed);
        return -1;
    }

    host->SetLifecycleState(kHostAdding);
    if (id == m_HostCount)
        ++m_HostCount;
    m_Hosts[id] = host;
    host->SetHostId(static_cast<int32_t>(id));
    PushToWorker(host);
    ProcessWorkerNotifications();
    return static_cast<int>(id);
}

bool TransportLibrary::RemoveHost(int hostId)
{
    ProcessWorkerNotifications();
    if (hostId == kWebSocketHostId)
    {
        if (m_WebSocketHost != nullptr)
        {
            // Without a worker thread this thread runs the steps, so nothing holds the host.
            if (m_Worker != nullptr && m_Worker->IsThreadRunning() && m_Worker->HasWebSocketHost())
            {
                m_Worker->Wake();
                m_WebSocketHost->RequestStopAndWait();
            }
            else if (m_Worker != nullptr)
            {
                m_Worker->SetWebSocketHost(nullptr);
            }
            ZANTH_DELETE(m_WebSocketHost, kMemZnet);
            m_WebSocketHost = nullptr;
        }
        ProcessWorkerNotifications();
        return true;
    }
    if (m_HostCount == 0)
    {
        LogTransportError(TransportMessages::kRemoveHostNoHost, hostId);
        return false;
    }
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_HostCount)
    {
        LogTransportError(TransportMessages::kRemoveHostOutOfBound, hostId, static_cast<int>(m_HostCount) - 1);
        return false;
    }
    TransportHost* host = m_Hosts[hostId];
    if (host == nullptr)
    {
        LogTransportError(TransportMessages::kHostAlreadyDeleted, hostId);
        return false;
    }

    bool result = true;
    switch (host->GetLifecycleState())
    {
    case kHostParked:
        m_Hosts[hostId] = nullptr;
        FreeHost(host);
        break;
    case kHostAdding:
        host->m_RemovalRequested = true;
        Append(&m_PendingRemove, host);
        break;
    case kHostRemoving:
        host->m_RemovalRequested = true;
        LogTransportWarning(TransportMessages::kHostInRemovedQueue, hostId);
        result = false;
        break;
    case kHostActive:
        host->SetLifecycleState(kHostRemoving);
        if (m_ReceiveCursor == host)
            m_ReceiveCursor = nullptr;
        Unlink(host);
        host->m_RemovalRequested = true;
        if (!HandToWorker(host))
        {
            host->SetLifecycleState(kHostActive);
            Append(&m_PendingRemove, host);
        }
        break;
    default:
        break;
    }
    ProcessWorkerNotifications();
    return result;
}

bool TransportLibrary::CheckHost(int hostId, bool forbidWebSocket)
{
    if (hostId == kWebSocketHostId)
    {
        if (m_WebSocketHost == nullptr)
        {
            LogTransportError("%s", TransportMessages::kWebSocketHostMissing);
            return false;
        }
        if (forbidWebSocket)
        {
            LogTransportError("%s", TransportMessages::kNotSupportedForWebSockets);
            return false;
        }
        return true;
    }
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_HostCount)
    {
        LogTransportError(TransportMessages::kHostIdOutOfBound, hostId, static_cast<int>(m_HostCount));
        return false;
    }
    TransportHost* host = m_Hosts[hostId];
    if (host == nullptr || host->m_RemovalRequested)
    {
        LogTransportError(TransportMessages::kHostAlreadyDeleted, hostId);
        return false;
    }
    return true;
}

bool TransportLibrary::HandToWorker(TransportHost* host)
{
    if (!m_Worker->PushHostRequest(host))
        return false;
    ++m_HostsWithWorker;
    return true;
}

bool TransportLibrary::ProcessWorkerNotifications()
{
    if (TransportHost* host = m_Worker->PopHostNotification())
    {
        if (m_HostsWithWorker != 0)
            --m_HostsWithWorker;
        const int32_t state = host->GetLifecycleState();
        if (state == kHostAdding)
        {
            host->SetLifecycleState(kHostActive);
            if (!IsLinked(host))
                Append(&m_Active, host);
        }
        else if (state == kHostRemoving)
        {
            const int32_t id = host->GetHostId();
            if (id >= 0 && static_cast<uint32_t>(id) < m_HostCount && m_Hosts[id] == host)
                m_Hosts[id] = nullptr;
            FreeHost(host);
        }
    }
    // A host handed over but not yet answered is in no list: the worker still has its request to
    // take, and clearing its work now would leave the host unserved for good.
    if (IsEmpty(&m_Active) && IsEmpty(&m_PendingAdd) && IsEmpty(&m_PendingRemove) && m_HostsWithWorker == 0 &&
        m_WebSocketHost == nullptr)
    {
        m_Worker->ClearWork();
        return false;
    }
    for (TimerLink* link = m_PendingAdd.next; link != &m_PendingAdd;)
    {
        TransportHost* host = HostOf(link);
        link = link->next;
        host->SetLifecycleState(kHostAdding);
        if (HandToWorker(host))
            Unlink(host);
        else
            host->SetLifecycleState(kHostParked);
    }
    for (TimerLink* link = m_PendingRemove.next; link != &m_PendingRemove;)
    {
        TransportHost* host = HostOf(link);
        link = link->next;
        if (host->GetLifecycleState() == kHostAdding)
            continue;
        host->SetLifecycleState(kHostRemoving);
        if (HandToWorker(host))
            Unlink(host);
        else
            host->SetLifecycleState(kHostActive);
    }
    return true;
}

uint16_t TransportLibrary::Connect(int hostId, const char* address, uint16_t port, uint16_t exceptionConnectionId,
                                   uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return 0;
    }
    return m_Hosts[hostId]->Connect(address, port, exceptionConnectionId, error);
}

uint16_t TransportLibrary::ConnectEndPoint(int hostId, const void* address, int addressLength,
                                           uint16_t exceptionConnectionId, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return 0;
    }
    uint16_t family = 0;
    if (address != nullptr && addressLength >= static_cast<int>(sizeof(family)))
        std::memcpy(&family, address, sizeof(family));
    if (family != AF_INET && family != AF_INET6)
    {
        LogTransportWarning("%s", TransportMessages::kInvalidSockaddr);
        *error = 8;
        return 0;
    }
    return m_Hosts[hostId]->ConnectEndPoint(address, addressLength, exceptionConnectionId, error);
}

bool TransportLibrary::Disconnect(int hostId, int connectionId, uint8_t* error)
{
    if (!CheckHost(hostId, false))
    {
        *error = 1;
        return false;
    }
    if (hostId == kWebSocketHostId)
        return m_WebSocketHost->Disconnect(connectionId, error);
    return m_Hosts[hostId]->Disconnect(connectionId, error);
}

bool TransportLibrary::Send(int hostId, int connectionId, int channelId, const void* data, int length, uint8_t* error)
{
    if (!CheckHost(hostId, false))
    {
        *error = 1;
        return false;
    }
    if (length > kMaxTransportMessageLength)
    {
        LogTransportError(TransportMessages::kMaxMessageSize, kMaxTransportMessageLength);
        *error = 7;
        return false;
    }
    if (length <= 0)
    {
        LogTransportError("%s", TransportMessages::kZeroLengthMessage);
        *error = 5;
        return false;
    }
    if (hostId == kWebSocketHostId)
        return m_WebSocketHost->Send(connectionId, channelId, data, length, error);
    return m_Hosts[hostId]->Send(connectionId, channelId, data, length, error);
}

bool TransportLibrary::StartSendMulticast(int hostId, int channelId, const void* data, int length, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return false;
    }
    if (length > kMaxTransportMessageLength)
    {
        LogTransportError(TransportMessages::kMaxMessageSize, kMaxTransportMessageLength);
        *error = 7;
        return false;
    }
    if (length <= 0)
    {
        LogTransportError("%s", TransportMessages::kZeroLengthMessage);
        *error = 5;
        return false;
    }
    return m_Hosts[hostId]->StartSendMulticast(channelId, data, length, error);
}

bool TransportLibrary::SendMulticast(int hostId, int connectionId, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return false;
    }
    return m_Hosts[hostId]->SendMulticast(connectionId, error);
}

bool TransportLibrary::FinishSendMulticast(int hostId, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return false;
    }
    return m_Hosts[hostId]->FinishSendMulticast(error);
}

#define ZNET_FORWARD_STATISTIC(name)                                                                          \
    int32_t TransportLibrary::name(int hostId, int connectionId, uint8_t* error)                                       \
    {                                                                                                                  \
        if (!CheckHost(hostId, true))                                                                                  \
        {                                                                                                              \
            *error = 1;                                                                                                \
            return 0;                                                                                                  \
        }                                                                                                              \
        return m_Hosts[hostId]->name(connectionId, error);                                                             \
    }
ZNET_FORWARD_STATISTIC(GetCurrentRtt)
ZNET_FORWARD_STATISTIC(GetNetworkLostPacketNum)
ZNET_FORWARD_STATISTIC(GetPacketSentRate)
ZNET_FORWARD_STATISTIC(GetPacketReceivedRate)
ZNET_FORWARD_STATISTIC(GetRemotePacketReceivedRate)
#undef ZNET_FORWARD_STATISTIC

int32_t TransportLibrary::GetRemoteDelayTimeMS(int hostId, int connectionId, uint32_t remoteTime, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return 0;
    }
    return m_Hosts[hostId]->GetRemoteDelayTimeMS(connectionId, remoteTime, error);
}

bool TransportLibrary::ConnectAsNetworkHost(int hostId, const char* relayAddress, uint16_t port, uint64_t networkId,
                                            uint64_t sourceId, uint16_t nodeId, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        LogTransportError("%s", TransportMessages::kHostDoesNotExist);
        *error = 3;
        return false;
    }
    return m_Hosts[hostId]->ConnectAsNetworkHost(relayAddress, port, networkId, sourceId, nodeId, error);
}

bool TransportLibrary::DisconnectNetworkHost(int hostId, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return false;
    }
    return m_Hosts[hostId]->DisconnectNetworkHost(error);
}

int TransportLibrary::ReceiveRelayEventFromHost(int hostId, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = 1;
        return kNothingEvent;
    }
    return m_Hosts[hostId]->ReceiveRelayEventFromHost(error);
}

int TransportLibrary::ReceiveFromHost(int hostId, uint16_t* connectionId, uint8_t* channelId, void* buffer,
                                      uint16_t bufferSize, uint16_t* receivedSize, uint8_t* error)
{
    *error = 0;
    if (!ProcessWorkerNotifications())
        return kNothingEvent;
    const bool webSocket = hostId == kWebSocketHostId && m_WebSocketHost != nullptr;
    if (!webSocket && !CheckHost(hostId, true))
    {
        *error = 1;
        return kNothingEvent;
    }
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint16_t size = 0;
    const int type = webSocket ? m_WebSocketHost->Receive(&connection, &channel, buffer, bufferSize, &size, error)
                               : m_Hosts[hostId]->Receive(&connection, &channel, buffer, bufferSize, &size, error);
    if (type != kNothingEvent)
    {
        *connectionId = connection;
        *channelId = channel;
        *receivedSize = size;
    }
    return type;
}

int TransportLibrary::Receive(int* hostId, uint16_t* connectionId, uint8_t* channelId, void* buffer,
                              uint16_t bufferSize, uint16_t* receivedSize, uint8_t* error)
{
    *error = 0;
    if (!ProcessWorkerNotifications())
        return kNothingEvent;
    if (m_WebSocketHost != nullptr)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint16_t size = 0;
        const int type = m_WebSocketHost->Receive(&connection, &channel, buffer, bufferSize, &size, error);
        if (type != kNothingEvent)
        {
            *hostId = kWebSocketHostId;
            *connectionId = connection;
            *channelId = channel;
            *receivedSize = size;
            return type;
        }
    }
    TimerLink* start = m_ReceiveCursor != nullptr ? LinkOf(m_ReceiveCursor) : m_Active.next;
    TimerLink* stop = &m_Active;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (TimerLink* link = start; link != stop; link = link->next)
        {
            TransportHost* host = HostOf(link);
            uint16_t connection = 0;
            uint8_t channel = 0;
            uint16_t size = 0;
            const int type = host->Receive(&connection, &channel, buffer, bufferSize, &size, error);
            if (type == kNothingEvent)
                continue;
            *hostId = host->GetHostId();
            *connectionId = connection;
            *channelId = channel;
            *receivedSize = size;
            m_ReceiveCursor = link->next != &m_Active ? HostOf(link->next) : nullptr;
            return type;
        }
        if (m_ReceiveCursor == nullptr)
            break;
        // Wrap round: from the first active host up to the one the cursor named.
        stop = LinkOf(m_ReceiveCursor);
        start = m_Active.next;
    }
    return kNothingEvent;
}

int TransportLibrary::ConnectWithSimulator()
{
    LogTransportError("%s", TransportMessages::kSimulationNotAllowed);
    return 0;
}

void TransportLibrary::SetPacketStat(int direction, int packetStatId, int messages, int bytes)
{
    (void)bytes;
    if (packetStatId < 0 || packetStatId >= static_cast<int>(kPacketStatCount))
        return;
    if (direction == 0)
        m_IncomingPacketStats[packetStatId] = static_cast<uint32_t>(messages);
    else if (direction == 1)
        m_OutgoingPacketStats[packetStatId] = static_cast<uint32_t>(messages);
}

uint32_t TransportLibrary::GetPacketStat(int direction, int packetStatId) const
{
    if (packetStatId < 0 || packetStatId >= static_cast<int>(kPacketStatCount))
        return 0;
    if (direction == 0)
        return m_IncomingPacketStats[packetStatId];
    if (direction == 1)
        return m_OutgoingPacketStats[packetStatId];
    return 0;
}

void TransportLibrary::ClearPacketStats()
{
    std::memset(m_IncomingPacketStats, 0, sizeof(m_IncomingPacketStats));
    std::memset(m_OutgoingPacketStats, 0, sizeof(m_OutgoingPacketStats));
}

void TransportLibrary::ResetMessageAmounts()
{
    m_IncomingMessageAmount.store(0, std::memory_order_relaxed);
    m_OutgoingMessageAmount.store(0, std::memory_order_relaxed);
}

void TransportLibrary::SetStarted()
{
    m_Started = true;
    ResetMessageAmounts();
}

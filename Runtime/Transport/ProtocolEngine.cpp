#include "Runtime/Transport/ProtocolEngine.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/WireFormat.h"

#include <cstring>

using namespace TransportMessages;

ProtocolEngine::ProtocolEngine(TransportHost* host, TransportLibrary* library, RelayHostRecord* relayHost,
                               const char* address, uint16_t port, const RuntimeHostTopology& topology,
                               MessageBus* receivedEventPool, EventQueue<TransportEvent>* receivedEvents,
                               TransportBuses* buses)
    : m_Library(library)
    , m_Buses(buses)
    , m_Host(host)
    , m_Connections(nullptr)
    , m_ConnectionCount(0)
    , m_LargestPacketSize(topology.m_LargestPacketSize)
    , m_Socket(nullptr)
    , m_SocketFamily(0)
    , m_SpareBuffer(nullptr)
    , m_SpareBufferTaken(false)
    , m_Cursor(0)
    , m_RelayHost(relayHost)
    , m_RelayResendTimeout(topology.m_DefaultConfig.m_RelayResendTimeout)
    , m_RelayKeepAliveTimeout(topology.m_DefaultConfig.m_RelayKeepAliveTimeout)
    , m_MaxConnectionAttempt(topology.m_DefaultConfig.m_MaxConnectionAttempt)
    , m_ReceivedEventPool(receivedEventPool)
    , m_ReceivedEvents(receivedEvents)
    , m_Hooks{nullptr, nullptr, nullptr}
{
    m_EngineLinks.prev = nullptr;
    m_EngineLinks.next = nullptr;
    m_ConnectRequests.count = 0;
    m_Disconnects.count = 0;
    m_Pings.count = 0;
    // An offer outlives the requester's wait for it (its connect time-out) and the few pings of its
    // answer that may be lost.
    const uint32_t answerTime = 4 * topology.m_DefaultConfig.m_ReducedPingTimeout;
    m_Offers.Start(topology.m_DefaultConfig.m_ConnectTimeout > answerTime ? topology.m_DefaultConfig.m_ConnectTimeout
                                                                           : answerTime);
    m_OfferLedger.Start(GetTimeMs());
    m_OfferCount = 0;
    m_TimerWheel.Init(topology.m_SmallestMinUpdateTimeout, topology.m_LargestMaxTimeout);

    int family = 0;
    int descriptor = BindUdpSocket(address, port, &family);
    if (descriptor < 0)
    {
        LogTransportError(kCannotOpenSocket, address != nullptr ? address : "*", port);
        return;
    }
    void* storage = ZANTH_MALLOC(kMemZnet, sizeof(UdpSocket));
    if (storage == nullptr)
    {
        CloseSocketDescriptor(descriptor);
        return;
    }
    m_Socket = AttachNonBlockingSocket(storage, descriptor);
    if (!m_Socket->OwnsDescriptor())
    {
        // The socket could not be made non-blocking; a blocking read would stall the worker.
        CloseSocket();
        return;
    }
    m_Socket->SetFamily(family);
    m_SocketFamily = static_cast<uint8_t>(family);
}

ProtocolEngine::~ProtocolEngine()
{
    CloseSocket();
    ReleasePacketBuffer(m_SpareBuffer, kUserSide);
    m_SpareBuffer = nullptr;
    ReleaseQueuedPackets();
    m_TimerWheel.Release();
}

int ProtocolEngine::GetSocketFamily() const
{
    return m_Socket != nullptr ? m_SocketFamily : 0;
}

int ProtocolEngine::GetLocalPort() const
{
    return m_Socket != nullptr ? GetSocketLocalPort(m_Socket->GetDescriptor()) : -1;
}

void ProtocolEngine::CloseSocket()
{
    if (m_Socket == nullptr)
        return;
    m_Socket->~UdpSocket();
    ZANTH_FREE(kMemZnet, m_Socket);
    m_Socket = nullptr;
}

void ProtocolEngine::SetConnections(ConnectionRecord* records, uint16_t count)
{
    m_Connections = records;
    m_ConnectionCount = count;
    for (uint16_t i = 0; i < count; ++i)
        records[i].m_Packet = nullptr;
}

void ProtocolEngine::UpdateReceive(uint16_t* budget)
{
    ReceivePackets(budget);
    ProcessConnectRequests();
    ProcessDisconnects();
    ProcessPings();
}

void ProtocolEngine::UpdateSend()
{
    ProcessTimers();
    const uint32_t now = GetTimeMs();
    ReportUnansweredOffers(now);
    ReportHeldBackLines(now);
    UpdateRelayHost();
    UpdateConnections();
}

void ProtocolEngine::Update(uint16_t* budget)
{
    if (m_Socket != nullptr &&
        UdpSocketWaitReadable(m_Socket, static_cast<int>(m_Library->GetConfig().m_ThreadAwakeTimeout)))
        UpdateReceive(budget);
    UpdateSend();
}

void ProtocolEngine::UpdateConnections()
{
    uint32_t now = GetTimeMs();
    for (uint32_t visited = 0; visited < m_ConnectionCount; ++visited)
    {
        m_Cursor = static_cast<uint16_t>((m_Cursor + 1u) % m_ConnectionCount);
        ConnectionRecord* record = &m_Connections[m_Cursor];
        switch (record->GetState())
        {
        case kConnectionConnecting:
            // A record waiting in the wheel gets its next attempt from there.
            if (!TimerWheel::IsLinked(&record->m_TimerLinks))
                RetryConnect(record);
            break;
        case kConnectionDisconnectRequested:
            SendDisconnectIfConnected(record);
            CloseConnection(record);
            break;
        case kConnectionConnected:
            SendConnectionData(record, now);
            now = GetTimeMs();
            break;
        default:
            break;
        }
    }
}

void ProtocolEngine::ProcessTimers()
{
    uint32_t now = GetTimeMs();
    TimerLink resends, pings, connections;
    while (m_TimerWheel.TakeDueSlot(now, &resends, &pings, &connections))
    {
        while (TimerLink* link = TimerWheel::PopFront(&connections))
            RetryConnect(reinterpret_cast<ConnectionRecord*>(link));
        while (TimerLink* link = TimerWheel::PopFront(&pings))
            HandlePingTimer(reinterpret_cast<ConnectionRecord*>(link), now);
        while (TimerLink* link = TimerWheel::PopFront(&resends))
            HandleResend(reinterpret_cast<TransportEvent*>(link));
    }
}

void ProtocolEngine::CloseConnection(ConnectionRecord* record)
{
    ReleaseConnectionResources(record);
    DrainSendQueue(record);
    record->Reset(GetTimeMs());
    record->SetState(kConnectionClosed);
    PostSystemEvent(record);
}

void ProtocolEngine::CloseWithError(ConnectionRecord* record, uint8_t error)
{
    *record->m_Error = error;
    CloseConnection(record);
}

void ProtocolEngine::ReleaseConnectionResources(ConnectionRecord* record)
{
    ReleasePacketBuffer(record->m_Packet, kWorkerSide);
    record->m_Packet = nullptr;
    if (record->m_PendingMessage != nullptr)
    {
        ReleaseOutgoingMessage(record->m_PendingMessage);
        record->m_PendingMessage = nullptr;
    }
    TimerWheel::Unlink(&record->m_TimerLinks);

    for (uint32_t behind = 0; behind < record->m_InFlight; ++behind)
        AcknowledgeWindowSlot(record, behind);
    DropAcknowledgedFromOldEnd(record);

    const uint8_t channelCount = record->m_Config != nullptr ? record->m_Config->m_ChannelCount : 0;
    for (uint8_t c = 0; c < channelCount; ++c)
    {
        ChannelState& channel = record->m_Channels[c];
        if (channel.m_LatestOutgoing != nullptr)
        {
            TransportEvent* latest = AtomicExchangePointer<TransportEvent>(channel.m_LatestOutgoing, nullptr);
            if (latest != nullptr)
                ReleaseOutgoingMessage(latest);
        }
        if (channel.m_OrderedRing != nullptr)
        {
            for (TransportEvent*& held : channel.m_OrderedRing->m_Slots)
            {
                if (held != nullptr)
                    ReleaseReceivedEvent(held);
                held = nullptr;
            }
            channel.m_OrderedRing->Reset();
        }
        channel.m_OutgoingSequence = 0;
        channel.m_ReceivedSequence = 0;
        channel.m_FragmentsExpected = 0;
        channel.m_FragmentMessageId = 0;
    }
}

void ProtocolEngine::DrainSendQueue(ConnectionRecord* record)
{
    if (record->m_SendQueue == nullptr)
        return;
    TransportEvent* message = nullptr;
    while (record->m_SendQueue->Pop(&message))
        ReleaseOutgoingMessage(message);
}

void ProtocolEngine::AcknowledgeWindowSlot(ConnectionRecord* record, uint32_t behindNewest)
{
    uint32_t slot = (record->m_WindowSize + record->m_WindowHead - behindNewest) % record->m_WindowSize;
    if (record->m_Acknowledged[slot])
        return;
    record->m_Acknowledged[slot] = 1;
    TransportEvent* message = record->m_Window[slot];
    record->m_Window[slot] = nullptr;
    if (message != nullptr)
    {
        TimerWheel::Unlink(&message->m_Links);
        ReleaseOutgoingMessage(message);
    }
}

void ProtocolEngine::DropAcknowledgedFromOldEnd(ConnectionRecord* record)
{
    while (record->m_InFlight > 0)
    {
        uint32_t oldest = (record->m_WindowHead + record->m_WindowSize - record->m_InFlight + 1u) % record->m_WindowSize;
        if (!record->m_Acknowledged[oldest])
            return;
        record->m_Window[oldest] = nullptr;
        --record->m_InFlight;
    }
}

void ProtocolEngine::ReleaseQueuedPackets()
{
    for (uint32_t i = 0; i < m_ConnectRequests.count; ++i)
        ReleasePacketBuffer(m_ConnectRequests.entries[i].buffer, kUserSide);
    for (uint32_t i = 0; i < m_Disconnects.count; ++i)
        ReleasePacketBuffer(m_Disconnects.entries[i].buffer, kUserSide);
    for (uint32_t i = 0; i < m_Pings.count; ++i)
        ReleasePacketBuffer(m_Pings.entries[i].buffer, kUserSide);
    m_ConnectRequests.count = 0;
    m_Disconnects.count = 0;
    m_Pings.count = 0;
}

namespace
{
// The text of each kind of line a stranger can cause, in the kinds' order, and whether it is a log
// warning rather than a console line.
struct StrangerLineText
{
    const char* text;
    bool logWarning;
};
const StrangerLineText kStrangerLineTexts[] = {
    {kPacketShorterThanHeader, false},
    {kWrongConnectionIdInUserPacket, false},
    {kSystemPacketTooShort, false},
    {kMalformedRelayConnectionPacket, false},
    {kMalformedRelayDisconnectionPacket, false},
    {kUnknownSystemRequest, false},
    {kSystemPacketWrongConnectionId, false},
    {kSystemPacketWrongSession, false},
    {kUserPacketWrongSession, false},
    {kNoFreeSlotForIncoming, false},
    {kWrongBroadcastCredentials, true},
    {kRelayReplyOutOfRange, false},
    {kInsufficientReceiveBuffers, false},
    {kMalformedPing, false},
};
// Sized by its rows: a kind added without its row would print nothing but "(null)" lines.
static_assert(sizeof(kStrangerLineTexts) / sizeof(kStrangerLineTexts[0]) == kStrangerLineCount,
              "every kind of line a stranger can cause has its row");

void PrintStrangerLine(StrangerLine kind, uint32_t heldBack)
{
    const StrangerLineText& line = kStrangerLineTexts[kind];
    if (heldBack != 0 && line.logWarning)
        LogTransportWarning(kEntriesHeldBack, heldBack, line.text);
    else if (heldBack != 0)
        ConsolePrintf(kLinesHeldBack, heldBack, line.text);
    else if (line.logWarning)
        LogTransportWarning("%s", line.text);
    else
        ConsolePrintf("%s", line.text);
}
} // namespace

void ProtocolEngine::TellStrangerLine(StrangerLine kind)
{
    uint32_t heldBack = 0;
    const bool tell = m_StrangerLines.Tell(kind, GetTimeMs(), &heldBack);
    if (heldBack != 0)
        PrintStrangerLine(kind, heldBack);
    if (tell)
        PrintStrangerLine(kind, 0);
}

void ProtocolEngine::ReportHeldBackLines(uint32_t now)
{
    for (uint8_t kind = 0; kind < kStrangerLineCount; ++kind)
    {
        if (const uint32_t heldBack = m_StrangerLines.TakeHeldBack(static_cast<StrangerLine>(kind), now))
            PrintStrangerLine(static_cast<StrangerLine>(kind), heldBack);
    }
}

void ProtocolEngine::PostSystemEvent(ConnectionRecord* record)
{
    // Connect and disconnect events are never dropped: the pool grows past its limit for them.
    TransportEvent* event = TakeTransportEvent(*m_ReceivedEventPool);
    if (event == nullptr)
        return;
    event->m_Token = m_Host->GetToken();
    event->m_HostId = m_Host->GetHostId();
    event->m_ConnectionId = record->m_ConnectionId;
    event->m_ChannelId = kSystemEventChannel;
    PushReceivedEvent(event);
}

bool ProtocolEngine::PushReceivedEvent(TransportEvent* event)
{
    if (m_ReceivedEvents->Push(event))
        return true;
    ReleaseReceivedEvent(event);
    return false;
}

void ProtocolEngine::ReleaseReceivedEvent(TransportEvent* event)
{
    ReleaseTransportEvent(event, *m_ReceivedEventPool, kWorkerSide);
}

void ProtocolEngine::ReleaseOutgoingMessage(TransportEvent* message)
{
    ReleaseTransportEvent(message, m_Host->GetSentEventPool(), kWorkerSide);
}

int ProtocolEngine::SendDatagram(const uint8_t* bytes, int length, const sockaddr_storage& address,
                                 int32_t addressLength)
{
    const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
    if (m_Hooks.send != nullptr)
        return m_Hooks.send(m_Hooks.userData, bytes, length, target, addressLength);
    if (m_Socket == nullptr)
        return -1;
    return UdpSocketSendTo(m_Socket, bytes, length, target, addressLength);
}

int ProtocolEngine::ReceiveDatagram(uint8_t* buffer, int capacity, sockaddr_storage* address, int32_t* addressLength)
{
    int length = static_cast<int>(sizeof(sockaddr_storage));
    int result;
    if (m_Hooks.receive != nullptr)
        result = m_Hooks.receive(m_Hooks.userData, buffer, capacity, reinterpret_cast<sockaddr*>(address), &length);
    else if (m_Socket != nullptr)
        result = UdpSocketRecvFrom(m_Socket, buffer, capacity, reinterpret_cast<sockaddr*>(address), &length);
    else
        result = -1;
    *addressLength = length;
    return result;
}

PacketBuffer* ProtocolEngine::TakeSendBuffer(uint16_t capacity)
{
    return TakePacketBuffer(m_Buses->m_SentPackets, capacity);
}

bool ProtocolEngine::EnsurePacketUnderConstruction(ConnectionRecord* record)
{
    if (record->m_Packet != nullptr)
        return true;
    if (m_Buses->m_SentPackets.IsOverCapacity())
        return false;
    PacketBuffer* packet = TakePacketBuffer(m_Buses->m_SentPackets, record->m_Config->m_PacketSize);
    if (packet == nullptr)
        return false;
    packet->m_Length = record->m_HeaderSize;
    record->m_Packet = packet;
    return true;
}

PacketBuffer* ProtocolEngine::BeginSystemPacket(const ConnectionRecord* record, uint16_t size, uint8_t** packet)
{
    return BeginSystemPacket(record->IsRelayed() ? record->m_RelaySlots : nullptr, size, packet);
}

PacketBuffer* ProtocolEngine::BeginSystemPacket(const uint16_t* relaySlots, uint16_t size, uint8_t** packet)
{
    PacketBuffer* buffer = TakeSendBuffer(static_cast<uint16_t>(size + kRelayPrefixSize));
    if (buffer == nullptr)
        return nullptr;
    *packet = buffer->Data();
    if (relaySlots != nullptr)
    {
        WriteBigEndian16(buffer->Data(), relaySlots[0]);
        WriteBigEndian16(buffer->Data() + 2, relaySlots[1]);
        *packet += kRelayPrefixSize;
    }
    return buffer;
}

void ProtocolEngine::WriteRelayPrefix(uint8_t* at, const ConnectionRecord* record) const
{
    WriteBigEndian16(at, record->m_RelaySlots[0]);
    WriteBigEndian16(at + 2, record->m_RelaySlots[1]);
}

const char* ProtocolEngine::AddressText(const ConnectionRecord* record, char* text, int size) const
{
    LabelledString address = SocketAddressToString(reinterpret_cast<const sockaddr*>(&record->m_PeerAddress),
                                                   record->m_PeerAddressLength);
    snprintf(text, static_cast<size_t>(size), "%s", address.c_str());
    return text;
}

#include "Runtime/Transport/TransportHost.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Runtime/Transport/TransportWorker.h"
#include "Runtime/Transport/WireFormat.h"

#include <cstring>
#include <netinet/in.h>
#include <new>

using namespace TransportMessages;

namespace HostDetail
{
const uint32_t kOutgoingQueueSpareNodes = 255;
const uint32_t kIPv4HeaderSize = 20;
const uint32_t kIPv6HeaderSize = 40;
const uint32_t kMaxConnectionIds = 65534;

template<class T>
T* AllocateArray(uint32_t count)
{
    // The queues keep their two sides on cache lines of their own: such elements need their
    // alignment, the rest the transport's 16.
    const size_t alignment = alignof(T) > 16 ? alignof(T) : 16;
    void* storage = MallocWithLabel(sizeof(T) * (count > 0 ? count : 1), alignment, kMemZnet, 0, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    memset(storage, 0, sizeof(T) * (count > 0 ? count : 1));
    return static_cast<T*>(storage);
}

uint32_t DataRoom(const MessageBus& bus)
{
    return bus.GetElementSize() - static_cast<uint32_t>(sizeof(PacketBuffer));
}

// The length prefix of the messages inside a combined one.
uint32_t CombinedPrefixSize(const RuntimeConnectionConfig& config)
{
    return config.m_MaxCombinedReliableMessageSize < 256 ? 1 : 2;
}
} // namespace HostDetail

TransportHost::TransportHost(TransportLibrary* library, const HostTopology& topology, TransportBuses* buses)
    : m_LibraryLinks{nullptr, nullptr}
    , m_Library(library)
    , m_Buses(buses)
    , m_TopologyBuilt(false)
    , m_Token(RandomU32())
    , m_ConnectionCount(0)
    , m_Slots(nullptr)
    , m_Records(nullptr)
    , m_ChannelSlots(nullptr)
    , m_ChannelStates(nullptr)
    , m_OutgoingQueues(nullptr)
    , m_ChannelCount(0)
    , m_CurrentEvent(nullptr)
    , m_Engine(nullptr)
    , m_HostId(-1)
    , m_LifecycleState(kHostParked)
    , m_MulticastCount(0)
    , m_MulticastChannel(0)
    , m_RelayHost(nullptr)
    , m_ReceivedEventPool(kReceivedEventBus, sizeof(TransportEvent), EventPoolBlockSize(topology.m_ReceivedPoolSize),
                          topology.m_ReceivedPoolSize)
    , m_SentEventPool(kSentEventBus, sizeof(TransportEvent), EventPoolBlockSize(topology.m_SentMessagePoolSize),
                      topology.m_SentMessagePoolSize)
{
    m_TopologyBuilt = BuildRuntimeHostTopology(topology, m_Topology);
    m_ReceivedEvents.Init(1);
    memset(m_Multicast, 0, sizeof(m_Multicast));
    memset(m_BroadcastCredentials, 0, sizeof(m_BroadcastCredentials));
    m_BroadcastRing.SetSize(
        BroadcastEventsHeldAtMost(topology.m_ReceivedPoolSize, buses->m_ReceivedMessages.GetCapacity()));
}

uint32_t BroadcastEventsHeldAtMost(uint32_t receivedEventPoolSize, uint32_t receiveBufferCount)
{
    const uint32_t smaller = receivedEventPoolSize < receiveBufferCount ? receivedEventPoolSize : receiveBufferCount;
    const uint32_t share = smaller / 16;
    return share < 1 ? 1 : (share > BroadcastRing::kMaxSlots ? BroadcastRing::kMaxSlots : share);
}

TransportHost::~TransportHost()
{
    Destroy();
    ReleaseRuntimeHostTopology(m_Topology);
    m_TopologyBuilt = false;
}

void TransportHost::SetLifecycleState(int32_t state)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_LifecycleState.store(state, std::memory_order_release);
}

bool TransportHost::Init(const char* address, uint16_t port)
{
    return AllocateConnections() && Start(address, port);
}

bool TransportHost::AllocateConnections()
{
    if (!m_TopologyBuilt)
        return false;
    const uint32_t count = m_Topology.m_ConnectionRecordCount;
    if (count <= 1)
    {
        LogTransportError("%s", kMaxConnectionsZero);
        return false;
    }
    if (count - 1 > HostDetail::kMaxConnectionIds)
    {
        LogTransportError("%s", kConnectionCountOutOfRange);
        return false;
    }

    m_OutgoingQueues = HostDetail::AllocateArray<EventQueue<TransportEvent>>(count);
    m_Slots = HostDetail::AllocateArray<ConnectionSlot>(count);
    m_Records = HostDetail::AllocateArray<ConnectionRecord>(count);
    m_ChannelSlots = HostDetail::AllocateArray<ChannelSlot>(m_Topology.m_ChannelRecordCount);
    m_ChannelStates = HostDetail::AllocateArray<ChannelState>(m_Topology.m_ChannelRecordCount);
    if (m_OutgoingQueues == nullptr || m_Slots == nullptr || m_Records == nullptr || m_ChannelSlots == nullptr ||
        m_ChannelStates == nullptr)
    {
        ReleaseConnectionTables();
        return false;
    }
    m_ConnectionCount = count;
    m_ChannelCount = m_Topology.m_ChannelRecordCount;
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&m_OutgoingQueues[i]) EventQueue<TransportEvent>();
        m_OutgoingQueues[i].Init(HostDetail::kOutgoingQueueSpareNodes);
        new (&m_Slots[i]) ConnectionSlot();
        m_Slots[i].m_State.store(kConnectionFree, std::memory_order_relaxed);
        m_Records[i].Construct();
    }

    // Slot 0 and the ordinary slots use the default config, slots 1..S the special ones in order.
    uint32_t channelBase = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RuntimeConnectionConfig* config = &m_Topology.GetConfigForConnection(i);
        InitConnectionSlot(i, config, channelBase);
        channelBase += config->m_ChannelCount;
    }
    return true;
}

void TransportHost::InitConnectionSlot(uint32_t index, const RuntimeConnectionConfig* config, uint32_t channelBase)
{
    ConnectionSlot& slot = m_Slots[index];
    slot.m_Id = static_cast<uint16_t>(index);
    slot.m_Error = 0;
    slot.m_Channels = &m_ChannelSlots[channelBase];
    slot.m_Config = config;
    slot.m_OutgoingQueue = &m_OutgoingQueues[index];
    slot.m_SentPool = &m_SentEventPool;

    ConnectionRecord& record = m_Records[index];
    record.m_ConnectionId = static_cast<uint16_t>(index);
    record.m_Config = config;
    record.m_State = &slot.m_State;
    record.m_Error = &slot.m_Error;
    record.m_Channels = &m_ChannelStates[channelBase];
    record.SetHeaderSizes();
    record.m_LastChannelId = static_cast<uint8_t>(config->m_ChannelCount - 1);

    for (uint8_t c = 0; c < config->m_ChannelCount; ++c)
    {
        const QosDescriptor* qos = &GetQosDescriptor(config->m_Qos[c]);
        ChannelSlot& channel = slot.m_Channels[c];
        new (&channel) ChannelSlot();
        channel.m_ChannelId = c;
        channel.m_LatestReceived.store(nullptr, std::memory_order_relaxed);
        channel.m_LatestOutgoing.store(nullptr, std::memory_order_relaxed);
        channel.m_Qos = qos;
        channel.m_Fragments = (qos->flags & kQosFragmented) ? HostDetail::AllocateArray<FragmentAssembly>(1) : nullptr;

        ChannelState& state = record.m_Channels[c];
        state.m_ChannelId = c;
        state.m_LatestReceived = &channel.m_LatestReceived;
        state.m_LatestOutgoing = &channel.m_LatestOutgoing;
        state.m_Qos = qos;
        state.m_OrderedRing = nullptr;
        if ((qos->flags & kQosOrdered) && (qos->flags & kQosReliable))
        {
            state.m_OrderedRing = HostDetail::AllocateArray<OrderedRing>(1);
            if (state.m_OrderedRing != nullptr)
                state.m_OrderedRing->Reset();
        }
        state.m_OutgoingSequence = 0;
        state.m_ReceivedSequence = 0;
        state.m_FragmentsExpected = 0;
        state.m_FragmentMessageId = 0;
    }
}

bool TransportHost::Start(const char* address, uint16_t port)
{
    if (m_Records == nullptr)
        return false;
    const uint32_t now = GetTimeMs();
    for (uint32_t i = 0; i < m_ConnectionCount; ++i)
    {
        m_Records[i].SetQueues(&m_OutgoingQueues[i], &m_SentEventPool, &m_Buses->m_SentMessages);
        // Every connection id starts with its own session and packet ids.
        m_Records[i].Reset(now);
    }
    m_RelayHost = HostDetail::AllocateArray<RelayHostRecord>(1);
    if (m_RelayHost == nullptr)
        return false;
    new (m_RelayHost) RelayHostRecord();
    m_RelayHost->Construct(m_Buses);
    m_RelayHost->m_RelayAddressLength = 0;
    m_Engine = ZANTH_NEW(ProtocolEngine, kMemZnet)(this, m_Library, m_RelayHost, address, port, m_Topology,
                                                   &m_ReceivedEventPool, &m_ReceivedEvents, m_Buses);
    if (m_Engine == nullptr)
        return false;
    m_Engine->SetConnections(m_Records, static_cast<uint16_t>(m_ConnectionCount));
    return m_Engine->GetSocket() != nullptr;
}

void TransportHost::Destroy()
{
    // The engine first: its timer wheel lets go of every message still waiting for a resend.
    if (m_Engine != nullptr)
    {
        ZANTH_DELETE(m_Engine, kMemZnet);
        m_Engine = nullptr;
    }
    DropCurrentEvent();
    TransportEvent* event = nullptr;
    while (m_ReceivedEvents.Pop(&event))
        ReleaseReceived(event);
    while ((event = m_BroadcastRing.TakeOldest()) != nullptr)
        ReleaseReceived(event);

    for (uint32_t i = 0; i < m_ConnectionCount; ++i)
    {
        ConnectionRecord& record = m_Records[i];
        ReleasePacketBuffer(record.m_Packet, kUserSide);
        record.m_Packet = nullptr;
        if (record.m_PendingMessage != nullptr)
            ReleaseSent(record.m_PendingMessage);
        record.m_PendingMessage = nullptr;
        for (uint32_t k = 0; k < record.m_InFlight; ++k)
        {
            uint32_t slot = (record.m_WindowSize + record.m_WindowHead - k) % record.m_WindowSize;
            if (!record.m_Acknowledged[slot] && record.m_Window[slot] != nullptr)
                ReleaseSent(record.m_Window[slot]);
            record.m_Window[slot] = nullptr;
        }
        record.m_InFlight = 0;
        for (uint8_t c = 0; c < record.m_Config->m_ChannelCount; ++c)
        {
            OrderedRing* ring = record.m_Channels[c].m_OrderedRing;
            if (ring == nullptr)
                continue;
            for (TransportEvent* held : ring->m_Slots)
            {
                if (held != nullptr)
                    ReleaseReceived(held);
            }
            ZANTH_FREE(kMemZnet, ring);
            record.m_Channels[c].m_OrderedRing = nullptr;
        }
        ResetConnection(&m_Slots[i]);
        for (uint8_t c = 0; c < m_Slots[i].m_Config->m_ChannelCount; ++c)
        {
            ZANTH_FREE(kMemZnet, m_Slots[i].m_Channels[c].m_Fragments);
            m_Slots[i].m_Channels[c].m_Fragments = nullptr;
        }
    }
    ReleaseConnectionTables();

    if (m_RelayHost != nullptr)
    {
        m_RelayHost->~RelayHostRecord();
        ZANTH_FREE(kMemZnet, m_RelayHost);
        m_RelayHost = nullptr;
    }
    for (uint32_t i = 0; i < m_MulticastCount && i < kMulticastTableSize; ++i)
    {
        ReleasePacketBuffer(m_Multicast[i], kUserSide);
        m_Multicast[i] = nullptr;
    }
    m_MulticastCount = 0;
    m_MulticastChannel = 0;
}

void TransportHost::ReleaseConnectionTables()
{
    if (m_OutgoingQueues != nullptr)
    {
        for (uint32_t i = 0; i < m_ConnectionCount; ++i)
            m_OutgoingQueues[i].~EventQueue<TransportEvent>();
    }
    ZANTH_FREE(kMemZnet, m_OutgoingQueues);
    ZANTH_FREE(kMemZnet, m_Slots);
    ZANTH_FREE(kMemZnet, m_Records);
    ZANTH_FREE(kMemZnet, m_ChannelSlots);
    ZANTH_FREE(kMemZnet, m_ChannelStates);
    m_OutgoingQueues = nullptr;
    m_Slots = nullptr;
    m_Records = nullptr;
    m_ChannelSlots = nullptr;
    m_ChannelStates = nullptr;
    m_ConnectionCount = 0;
    m_ChannelCount = 0;
}

ConnectionRecord* TransportHost::GetConnectionRecord(uint32_t id)
{
    return id < m_ConnectionCount ? &m_Records[id] : nullptr;
}

ChannelSlot* TransportHost::GetChannelSlot(uint32_t connectionId, uint32_t channelId)
{
    if (connectionId >= m_ConnectionCount || channelId >= m_Slots[connectionId].m_Config->m_ChannelCount)
        return nullptr;
    return &m_Slots[connectionId].m_Channels[channelId];
}

void TransportHost::FillOutgoingEvent(TransportEvent* event, PacketBuffer* buffer, uint16_t connectionId,
                                      uint8_t channelId) const
{
    event->m_Buffer = buffer;
    event->m_Length = buffer != nullptr ? buffer->m_Length : 0;
    event->m_Data = buffer != nullptr ? buffer->Data() : nullptr;
    event->m_HostId = m_HostId;
    event->m_ConnectionId = connectionId;
    event->m_ChannelId = channelId;
}

bool TransportHost::IsValidConnectionId(int connectionId) const
{
    return connectionId > 0 && static_cast<uint32_t>(connectionId) < m_ConnectionCount;
}

void TransportHost::ReleaseReceived(TransportEvent* event)
{
    ReleaseTransportEvent(event, m_ReceivedEventPool, kUserSide);
}

void TransportHost::ReleaseSent(TransportEvent* event)
{
    ReleaseTransportEvent(event, m_SentEventPool, kUserSide);
}

void TransportHost::DropCurrentEvent()
{
    if (m_CurrentEvent != nullptr)
        ReleaseReceived(m_CurrentEvent);
    m_CurrentEvent = nullptr;
}

uint16_t TransportHost::ClaimConnectionSlot(uint16_t exceptionConnectionId)
{
    if (m_Slots == nullptr)
        return 0;
    const uint32_t specialCount = m_Topology.m_SpecialCount;
    if (exceptionConnectionId != 0)
    {
        if (exceptionConnectionId > specialCount)
        {
            LogTransportError(kSpecialIdTooLarge, exceptionConnectionId);
            return 0;
        }
        int32_t expected = kConnectionFree;
        if (m_Slots[exceptionConnectionId].m_State.compare_exchange_strong(expected, kConnectionClaimed))
            return exceptionConnectionId;
        LogTransportError(kConnectionAlreadyInUse, exceptionConnectionId);
        return 0;
    }
    for (uint32_t id = specialCount + 1; id < m_ConnectionCount; ++id)
    {
        int32_t expected = kConnectionFree;
        if (m_Slots[id].m_State.compare_exchange_strong(expected, kConnectionClaimed))
            return static_cast<uint16_t>(id);
    }
    return 0;
}

uint16_t TransportHost::Connect(const char* address, uint16_t port, uint16_t exceptionConnectionId, uint8_t* error)
{
    const uint16_t id = ClaimConnectionTo(address, port, exceptionConnectionId, error);
    if (id != 0)
        StoreConnectionState(&m_Slots[id].m_State, kConnectionConnecting);
    return id;
}

uint16_t TransportHost::ClaimConnectionTo(const char* address, uint16_t port, uint16_t exceptionConnectionId,
                                          uint8_t* error)
{
    *error = kTransportOk;
    if (address == nullptr || address[0] == '\0')
    {
        LogTransportError(kWrongAddressEmpty, port);
        *error = kTransportWrongOperation;
        return 0;
    }
    uint16_t id = ClaimConnectionSlot(exceptionConnectionId);
    if (id == 0)
    {
        LogTransportWarning("%s", kNoFreeConnection);
        *error = kTransportNoResources;
        return 0;
    }
    ConnectionRecord& record = m_Records[id];
    const int family = m_Engine != nullptr ? m_Engine->GetSocketFamily() : AF_INET;
    int length = ResolveSocketAddress(address, port, &record.m_PeerAddress, sizeof(record.m_PeerAddress), family);
    if (length < 0)
    {
        StoreConnectionState(&m_Slots[id].m_State, kConnectionFree);
        LogTransportError(kWrongAddress, address, port);
        *error = kTransportWrongOperation;
        return 0;
    }
    record.m_PeerAddressLength = length;
    record.m_PacketOverhead = static_cast<uint16_t>(
        record.m_PacketOverhead + (family == AF_INET ? HostDetail::kIPv4HeaderSize : HostDetail::kIPv6HeaderSize));
    return id;
}

uint16_t TransportHost::ConnectEndPoint(const void* address, int addressLength, uint16_t exceptionConnectionId,
                                        uint8_t* error)
{
    *error = kTransportOk;
    sa_family_t family = 0;
    if (address != nullptr && addressLength >= static_cast<int>(sizeof(family)))
        memcpy(&family, address, sizeof(family));
    if (addressLength <= 0 || addressLength > static_cast<int>(sizeof(sockaddr_storage)) ||
        (family != AF_INET && family != AF_INET6))
    {
        LogTransportError("%s", kInvalidSockaddr);
        *error = kTransportWrongOperation;
        return 0;
    }
    uint16_t id = ClaimConnectionSlot(exceptionConnectionId);
    if (id == 0)
    {
        LogTransportWarning("%s", kNoFreeConnection);
        *error = kTransportNoResources;
        return 0;
    }
    ConnectionRecord& record = m_Records[id];
    memset(&record.m_PeerAddress, 0, sizeof(record.m_PeerAddress));
    memcpy(&record.m_PeerAddress, address, static_cast<size_t>(addressLength));
    record.m_PeerAddressLength = addressLength;
    StoreConnectionState(&m_Slots[id].m_State, kConnectionConnecting);
    return id;
}

uint16_t TransportHost::ConnectToNetworkPeer(const char* relayAddress, uint16_t port, uint16_t exceptionConnectionId,
                                             uint16_t relaySlotId, uint64_t networkId, uint64_t sourceId,
                                             uint16_t nodeId, uint32_t bytesPerSecond, float bucketSizeFactor,
                                             uint8_t* error)
{
    const uint16_t id = ClaimConnectionTo(relayAddress, port, exceptionConnectionId, error);
    if (id == 0)
        return 0;
    // The relay fields and the send budget are written while the slot is only claimed: the engine
    // reads them as soon as it sees the slot connecting, and without the relay fields it would start
    // a direct handshake with the relay.
    ConnectionRecord& record = m_Records[id];
    // Every message the connection accepts leaves in a packet of at most its packet size, message
    // and headers together, which is what the bucket must hold.
    record.m_SendBudget.Init(GetTimeMs(), bytesPerSecond, bucketSizeFactor,
                             record.m_Config != nullptr ? record.m_Config->m_PacketSize : 0);
    record.m_NetworkId = networkId;
    record.m_SourceId = sourceId;
    record.m_NodeId = nodeId;
    record.m_RelaySlots[0] = 0;
    record.m_RelaySlots[1] = relaySlotId;
    record.m_RelayAttemptsLeft = record.m_Config != nullptr ? record.m_Config->m_MaxConnectionAttempt : 0;
    record.m_RelayMode = kRelayRequested;
    StoreConnectionState(&m_Slots[id].m_State, kConnectionConnecting);
    return id;
}

bool TransportHost::Disconnect(int connectionId, uint8_t* error)
{
    *error = kTransportOk;
    if (!IsValidConnectionId(connectionId) || LoadConnectionState(&m_Slots[connectionId].m_State) != kConnectionConnected)
    {
        *error = kTransportWrongConnection;
        return false;
    }
    StoreConnectionState(&m_Slots[connectionId].m_State, kConnectionDisconnectRequested);
    return true;
}

bool TransportHost::Send(int connectionId, int channelId, const void* data, int length, uint8_t* error)
{
    *error = kTransportOk;
    if (data == nullptr)
    {
        LogTransportError("%s", kDataBufferNotInitialized);
        *error = kTransportWrongOperation;
        return false;
    }
    if (!IsValidConnectionId(connectionId))
    {
        *error = kTransportWrongConnection;
        return false;
    }
    ConnectionSlot& slot = m_Slots[connectionId];
    const RuntimeConnectionConfig& config = *slot.m_Config;
    if (channelId < 0 || channelId >= config.m_ChannelCount)
    {
        LogTransportError(kWrongChannelId, channelId, connectionId);
        *error = kTransportWrongChannel;
        return false;
    }
    if (m_MulticastCount != 0)
    {
        LogTransportError("%s", kMulticastNotFinished);
        *error = kTransportWrongOperation;
        return false;
    }
    if (LoadConnectionState(&slot.m_State) != kConnectionConnected)
    {
        *error = kTransportWrongConnection;
        return false;
    }
    const int window = static_cast<int>(config.m_MaxSentMessageQueueSize) - static_cast<int>(slot.m_OutgoingQueue->GetCount());
    if (window <= 0)
    {
        *error = kTransportNoResources;
        return false;
    }
    if (length < 0)
    {
        *error = kTransportMessageTooLong;
        return false;
    }

    ChannelSlot& channel = slot.m_Channels[channelId];
    const uint32_t flags = channel.m_Qos->flags;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (flags & kQosFragmented)
        return SendFragmented(slot, channel, window, bytes, length, error);

    const int headerSize = static_cast<int>(channel.m_Qos->headerSize);
    MessageBus& pool = m_Buses->m_SentMessages;
    // A packet size above the pools' buffers cannot carry its longest messages either.
    int maxLength = static_cast<int>(config.m_PacketSize) - kMinPacketSize;
    const int roomLength = static_cast<int>(HostDetail::DataRoom(pool)) - headerSize;
    if (roomLength < maxLength)
        maxLength = roomLength;
    if (length > maxLength || (length & kCombinedMessageBit) != 0)
    {
        LogTransportWarning(kNotFragmentedChannel, channelId, connectionId, config.m_PacketSize, length, maxLength);
        *error = kTransportMessageTooLong;
        return false;
    }
    if (pool.IsOverCapacity())
    {
        LogTransportError(kNoMemoryForMessage, length);
        *error = kTransportNoResources;
        return false;
    }
    PacketBuffer* buffer = TakePacketBuffer(pool, static_cast<uint16_t>(HostDetail::DataRoom(pool)));
    if (buffer == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    buffer->m_TotalLength = static_cast<uint32_t>(headerSize + length);
    memcpy(buffer->Data() + headerSize, bytes, static_cast<size_t>(length));
    buffer->m_Length = static_cast<uint16_t>(headerSize + length);

    if (m_SentEventPool.IsOverCapacity())
    {
        LogTransportMessage(kNoFreeOutgoingEvents, connectionId, channelId);
        ReleasePacketBuffer(buffer, kUserSide);
        return false;
    }
    TransportEvent* event = TakeTransportEvent(m_SentEventPool);
    if (event == nullptr)
    {
        ReleasePacketBuffer(buffer, kUserSide);
        *error = kTransportNoResources;
        return false;
    }
    FillOutgoingEvent(event, buffer, static_cast<uint16_t>(connectionId), static_cast<uint8_t>(channelId));

    if (flags & kQosLatestOnly)
    {
        TransportEvent* older = AtomicExchangePointer<TransportEvent>(&channel.m_LatestOutgoing, event);
        if (older != nullptr)
        {
            // A placeholder is queued already; it will take this newer state.
            ReleaseSent(older);
        }
        else if (TransportEvent* placeholder = TakeTransportEvent(m_SentEventPool))
        {
            FillOutgoingEvent(placeholder, nullptr, static_cast<uint16_t>(connectionId), static_cast<uint8_t>(channelId));
            if (!slot.m_OutgoingQueue->Push(placeholder))
                ReleaseSent(placeholder);
        }
    }
    else if (!slot.m_OutgoingQueue->Push(event))
    {
        ReleaseSent(event);
    }
    m_Library->AddOutgoingMessageAmount();
    return true;
}

bool TransportHost::SendFragmented(ConnectionSlot& slot, ChannelSlot& channel, int window, const uint8_t* data,
                                   int length, uint8_t* error)
{
    const RuntimeConnectionConfig& config = *slot.m_Config;
    const uint32_t headerSize = channel.m_Qos->headerSize;
    const uint32_t fragmentSize = config.m_FragmentSize;
    MessageBus& pool = m_Buses->m_SentMessages;
    // A fragment must fit a packet of the connection after its data header, and a pool buffer.
    uint32_t packetRoom = config.m_PacketSize;
    if (HostDetail::DataRoom(pool) < packetRoom)
        packetRoom = HostDetail::DataRoom(pool);
    const uint32_t dataHeader = m_Records[slot.m_Id].m_HeaderSize;
    packetRoom = packetRoom > dataHeader ? packetRoom - dataHeader : 0;
    if (fragmentSize == 0 || fragmentSize + headerSize > packetRoom || fragmentSize + headerSize > kMessageLengthMask)
    {
        LogTransportError(kFragmentSizeUnusable, static_cast<int>(fragmentSize), slot.m_Id, config.m_PacketSize);
        *error = kTransportMessageTooLong;
        return false;
    }

    const int count = length == 0 ? 1 : static_cast<int>((static_cast<uint32_t>(length) + fragmentSize - 1) / fragmentSize);
    if (count > window || count > static_cast<int>(kMaxFragmentCount) ||
        count > static_cast<int>(m_SentEventPool.GetFreeCount()))
    {
        *error = kTransportNoResources;
        return false;
    }

    PacketBuffer* buffers[kMaxFragmentCount];
    uint32_t remaining = static_cast<uint32_t>(length);
    for (int i = 0; i < count; ++i)
    {
        buffers[i] = pool.IsOverCapacity() ? nullptr : TakePacketBuffer(pool, static_cast<uint16_t>(HostDetail::DataRoom(pool)));
        if (buffers[i] == nullptr)
        {
            for (int k = 0; k < i; ++k)
                ReleasePacketBuffer(buffers[k], kUserSide);
            LogTransportWarning("%s", kNoMemoryForLongMessage);
            *error = kTransportMessageTooLong;
            return false;
        }
        uint32_t piece = remaining < fragmentSize ? remaining : fragmentSize;
        buffers[i]->m_TotalLength = headerSize + piece;
        buffers[i]->m_Length = static_cast<uint16_t>(headerSize + piece);
        remaining -= piece;
    }

    FragmentAssembly* assembly = channel.m_Fragments;
    assembly->m_OutgoingMessageId = assembly->m_OutgoingMessageId == 255 ? 1 : static_cast<uint8_t>(assembly->m_OutgoingMessageId + 1);
    for (int i = 0; i < count; ++i)
    {
        PacketBuffer* buffer = buffers[i];
        const uint32_t piece = buffer->m_Length - headerSize;
        memcpy(buffer->Data() + headerSize, data + static_cast<size_t>(i) * fragmentSize, piece);
        TransportEvent* event = TakeTransportEvent(m_SentEventPool);
        if (event == nullptr)
        {
            for (int k = i; k < count; ++k)
                ReleasePacketBuffer(buffers[k], kUserSide);
            *error = kTransportNoResources;
            return false;
        }
        FillOutgoingEvent(event, buffer, slot.m_Id, channel.m_ChannelId);
        event->m_FragmentMessageId = assembly->m_OutgoingMessageId;
        event->m_FragmentCount = static_cast<uint8_t>(count);
        event->m_FragmentIndex = static_cast<uint8_t>(i);
        if (!slot.m_OutgoingQueue->Push(event))
            ReleaseSent(event);
    }
    m_Library->AddOutgoingMessageAmount();
    return true;
}

bool TransportHost::StartSendMulticast(int channelId, const void* data, int length, uint8_t* error)
{
    *error = kTransportOk;
    if (m_MulticastCount != 0)
    {
        LogTransportError("%s", kPreviousMulticastNotFinished);
        *error = kTransportWrongOperation;
        return false;
    }
    const RuntimeConnectionConfig& config = m_Topology.m_DefaultConfig;
    if (channelId < 0 || channelId >= config.m_ChannelCount)
    {
        LogTransportError("%s", kChannelNotExist);
        *error = kTransportWrongChannel;
        return false;
    }
    if (data == nullptr)
    {
        LogTransportError("%s", kDataBufferNotInitialized);
        *error = kTransportWrongOperation;
        return false;
    }
    const int maxLength = static_cast<int>(config.m_PacketSize) - kMinPacketSize;
    if (length < 0 || length > maxLength || (length & kCombinedMessageBit) != 0)
    {
        LogTransportError(kMulticastTooLong, maxLength);
        *error = kTransportMessageTooLong;
        return false;
    }

    const QosDescriptor& qos = GetQosDescriptor(config.m_Qos[channelId]);
    const uint32_t headerSize = qos.headerSize;
    MessageBus& pool = m_Buses->m_SentMessages;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const bool fragmented = (qos.flags & kQosFragmented) != 0;
    const uint32_t fragmentSize = fragmented ? config.m_FragmentSize : static_cast<uint32_t>(length);
    uint32_t count = 1;
    if (fragmented && fragmentSize != 0 && length > 0)
        count = (static_cast<uint32_t>(length) + fragmentSize - 1) / fragmentSize;
    if (fragmented && (fragmentSize == 0 || count > kMulticastTableSize))
    {
        // The table holds 32 shared buffers: a message of more fragments cannot be prepared.
        LogTransportWarning("%s", kNoMemoryForLongMessage);
        *error = kTransportNoResources;
        return false;
    }
    uint32_t remaining = static_cast<uint32_t>(length);
    for (uint32_t i = 0; i < count; ++i)
    {
        PacketBuffer* buffer =
            pool.IsOverCapacity() ? nullptr : TakePacketBuffer(pool, static_cast<uint16_t>(HostDetail::DataRoom(pool)));
        if (buffer == nullptr)
        {
            for (uint32_t k = 0; k < i; ++k)
            {
                ReleasePacketBuffer(m_Multicast[k], kUserSide);
                m_Multicast[k] = nullptr;
            }
            if (fragmented)
                LogTransportWarning("%s", kNoMemoryForLongMessage);
            else
                LogTransportWarning(kNoMemoryForMessage, length);
            *error = kTransportNoResources;
            return false;
        }
        const uint32_t piece = remaining < fragmentSize ? remaining : fragmentSize;
        memcpy(buffer->Data() + headerSize, bytes + static_cast<size_t>(i) * fragmentSize, piece);
        buffer->m_TotalLength = headerSize + piece;
        buffer->m_Length = static_cast<uint16_t>(headerSize + piece);
        remaining -= piece;
        m_Multicast[i] = buffer;
    }
    m_MulticastCount = static_cast<uint8_t>(count);
    m_MulticastChannel = static_cast<uint8_t>(channelId);
    return true;
}

bool TransportHost::SendMulticast(int connectionId, uint8_t* error)
{
    *error = kTransportOk;
    if (connectionId <= static_cast<int>(m_Topology.m_SpecialCount))
    {
        LogTransportWarning("%s", kMulticastOnlyDefault);
        *error = kTransportWrongConnection;
        return false;
    }
    if (static_cast<uint32_t>(connectionId) >= m_ConnectionCount)
    {
        LogTransportWarning("%s", kConnectionIdTooLarge);
        *error = kTransportWrongConnection;
        return false;
    }
    if (m_MulticastCount == 0)
    {
        LogTransportError("%s", kNoMulticastInitialized);
        *error = kTransportWrongOperation;
        return false;
    }
    ConnectionSlot& slot = m_Slots[connectionId];
    if (LoadConnectionState(&slot.m_State) != kConnectionConnected)
    {
        *error = kTransportWrongConnection;
        return false;
    }
    ChannelSlot& channel = slot.m_Channels[m_MulticastChannel];
    const uint32_t flags = channel.m_Qos->flags;
    const uint16_t id = static_cast<uint16_t>(connectionId);
    if (flags & kQosFragmented)
    {
        const int window =
            static_cast<int>(slot.m_Config->m_MaxSentMessageQueueSize) - static_cast<int>(slot.m_OutgoingQueue->GetCount());
        if (static_cast<int>(m_MulticastCount) > window || m_MulticastCount > kMaxFragmentCount ||
            m_MulticastCount > m_SentEventPool.GetFreeCount())
        {
            *error = kTransportNoResources;
            return false;
        }
        FragmentAssembly* assembly = channel.m_Fragments;
        assembly->m_OutgoingMessageId =
            assembly->m_OutgoingMessageId == 255 ? 1 : static_cast<uint8_t>(assembly->m_OutgoingMessageId + 1);
        for (uint32_t i = 0; i < m_MulticastCount; ++i)
        {
            TransportEvent* event = TakeTransportEvent(m_SentEventPool);
            if (event == nullptr)
            {
                *error = kTransportNoResources;
                return false;
            }
            RetainPacketBuffer(m_Multicast[i]);
            FillOutgoingEvent(event, m_Multicast[i], id, m_MulticastChannel);
            event->m_FragmentMessageId = assembly->m_OutgoingMessageId;
            event->m_FragmentCount = m_MulticastCount;
            event->m_FragmentIndex = static_cast<uint8_t>(i);
            if (!slot.m_OutgoingQueue->Push(event))
                ReleaseSent(event);
        }
        m_Library->AddOutgoingMessageAmount();
        return true;
    }

    if (m_SentEventPool.IsOverCapacity())
    {
        *error = kTransportNoResources;
        return false;
    }
    TransportEvent* event = TakeTransportEvent(m_SentEventPool);
    if (event == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    RetainPacketBuffer(m_Multicast[0]);
    FillOutgoingEvent(event, m_Multicast[0], id, m_MulticastChannel);
    if (flags & kQosLatestOnly)
    {
        TransportEvent* older = AtomicExchangePointer<TransportEvent>(&channel.m_LatestOutgoing, event);
        if (older != nullptr)
        {
            ReleaseSent(older);
        }
        else if (TransportEvent* placeholder = TakeTransportEvent(m_SentEventPool))
        {
            FillOutgoingEvent(placeholder, nullptr, id, m_MulticastChannel);
            if (!slot.m_OutgoingQueue->Push(placeholder))
                ReleaseSent(placeholder);
        }
    }
    else if (!slot.m_OutgoingQueue->Push(event))
    {
        ReleaseSent(event);
    }
    m_Library->AddOutgoingMessageAmount();
    return true;
}

bool TransportHost::FinishSendMulticast(uint8_t* error)
{
    *error = kTransportOk;
    if (m_MulticastCount == 0)
    {
        LogTransportError("%s", kNoMulticastInvoked);
        *error = kTransportWrongOperation;
        return false;
    }
    for (uint32_t i = 0; i < m_MulticastCount; ++i)
    {
        ReleasePacketBuffer(m_Multicast[i], kUserSide);
        m_Multicast[i] = nullptr;
    }
    m_MulticastCount = 0;
    m_MulticastChannel = 0;
    return true;
}

ConnectionRecord* TransportHost::ConnectedRecord(int connectionId, uint8_t* error)
{
    *error = kTransportOk;
    if (!IsValidConnectionId(connectionId) ||
        LoadConnectionState(&m_Slots[connectionId].m_State) != kConnectionConnected)
    {
        *error = kTransportWrongConnection;
        return nullptr;
    }
    return &m_Records[connectionId];
}

namespace HostDetail
{
// Packets of one ping interval per second.
int32_t PerSecond(uint32_t perInterval, const ConnectionRecord& record)
{
    const uint32_t interval = record.m_Config->m_PingTimeout;
    return interval != 0 ? static_cast<int32_t>(static_cast<uint32_t>(uint64_t(perInterval) * 1000u / interval)) : 0;
}
} // namespace HostDetail

int32_t TransportHost::GetCurrentRtt(int connectionId, uint8_t* error)
{
    const ConnectionRecord* record = ConnectedRecord(connectionId, error);
    return record != nullptr ? static_cast<int32_t>(record->m_RoundTripTime) : 0;
}

int32_t TransportHost::GetNetworkLostPacketNum(int connectionId, uint8_t* error)
{
    const ConnectionRecord* record = ConnectedRecord(connectionId, error);
    return record != nullptr ? static_cast<int32_t>(record->m_PacketsLost) : 0;
}

int32_t TransportHost::GetPacketSentRate(int connectionId, uint8_t* error)
{
    const ConnectionRecord* record = ConnectedRecord(connectionId, error);
    return record != nullptr ? HostDetail::PerSecond(record->m_PacketsSentLastInterval, *record) : 0;
}

int32_t TransportHost::GetRemotePacketReceivedRate(int connectionId, uint8_t* error)
{
    return GetPacketSentRate(connectionId, error);
}

int32_t TransportHost::GetPacketReceivedRate(int connectionId, uint8_t* error)
{
    const ConnectionRecord* record = ConnectedRecord(connectionId, error);
    return record != nullptr ? HostDetail::PerSecond(record->m_PacketsReceivedLastInterval, *record) : 0;
}

int32_t TransportHost::GetRemoteDelayTimeMS(int connectionId, uint32_t remoteTime, uint8_t* error)
{
    const ConnectionRecord* record = ConnectedRecord(connectionId, error);
    if (record == nullptr)
        return 0;
    // No ping answer yet: the peer's clock is unknown.
    if (record->m_MinRoundTripTime == 0 && record->m_ClockOffset == 0)
    {
        *error = kTransportWrongOperation;
        return 0;
    }
    const uint32_t now = GetTimeMs();
    const uint32_t stamp = remoteTime + record->m_ClockOffset;
    const int32_t behind = static_cast<int32_t>(now - stamp);
    return behind > 0 ? behind : 0;
}

bool TransportHost::ConnectAsNetworkHost(const char* relayAddress, uint16_t port, uint64_t networkId,
                                         uint64_t sourceId, uint16_t nodeId, uint8_t* error)
{
    *error = kTransportOk;
    RelayHostRecord* relay = m_RelayHost;
    if (relay == nullptr)
    {
        *error = kTransportWrongOperation;
        return false;
    }
    const int32_t state = relay->m_State.load(std::memory_order_acquire);
    if (state != kRelayHostIdle)
    {
        LogTransportWarning(kNetworkHostExists, state);
        *error = kTransportNoResources;
        return false;
    }
    const RuntimeConnectionConfig& config = m_Topology.m_DefaultConfig;
    relay->Reset(config.m_MaxConnectionAttempt);
    const int family = m_Engine != nullptr ? m_Engine->GetSocketFamily() : AF_INET;
    const int length = relayAddress != nullptr
                           ? ResolveSocketAddress(relayAddress, port, &relay->m_RelayAddress,
                                                  sizeof(relay->m_RelayAddress), family)
                           : -1;
    if (length < 0)
    {
        *error = kTransportWrongOperation;
        return false;
    }
    relay->m_RelayAddressLength = length;
    relay->m_NetworkId = networkId;
    relay->m_SourceId = sourceId;
    relay->m_NodeId = nodeId;
    // Backdated, so that the engine's first request goes out at once.
    relay->m_LastSendTime = GetTimeMs() - config.m_RelayResendTimeout - 1;
    relay->m_AttemptsLeft = config.m_MaxConnectionAttempt;
    relay->m_State.store(kRelayHostRegistering, std::memory_order_release);
    return true;
}

bool TransportHost::DisconnectNetworkHost(uint8_t* error)
{
    *error = kTransportOk;
    if (m_RelayHost == nullptr)
    {
        *error = kTransportWrongOperation;
        return false;
    }
    const int32_t state = m_RelayHost->m_State.load(std::memory_order_acquire);
    if (state != kRelayHostConnected)
    {
        LogTransportWarning(kHostWrongStateBraced, state);
        *error = kTransportWrongOperation;
    }
    m_RelayHost->m_State.store(kRelayHostDisconnectRequested, std::memory_order_release);
    return *error == kTransportOk;
}

int TransportHost::ReceiveRelayEventFromHost(uint8_t* error)
{
    *error = kTransportOk;
    if (m_RelayHost == nullptr)
        return kNothingEvent;
    const int32_t state = m_RelayHost->m_State.load(std::memory_order_acquire);
    if (state == kRelayHostConnectPending)
    {
        m_RelayHost->m_State.store(kRelayHostConnected, std::memory_order_release);
        return kConnectEvent;
    }
    if (state == kRelayHostClosed)
    {
        m_RelayHost->Reset(m_Topology.m_DefaultConfig.m_MaxConnectionAttempt);
        return kDisconnectEvent;
    }
    return kNothingEvent;
}

int TransportHost::Receive(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                           uint16_t* receivedSize, uint8_t* error)
{
    if (*error != kTransportOk)
    {
        LogTransportWarning("%s", kReceiveErrorNotClear);
        *error = kTransportOk;
    }
    *receivedSize = 0;
    if (m_MulticastCount != 0)
    {
        LogTransportError("%s", kPreviousMulticastNotFinished);
        *error = kTransportWrongOperation;
        return kNothingEvent;
    }

    if (m_CurrentEvent != nullptr)
    {
        if (m_CurrentEvent->m_Token != m_Token || m_CurrentEvent->m_ConnectionId == 0)
        {
            DropCurrentEvent();
        }
        else
        {
            ChannelSlot& channel = m_Slots[m_CurrentEvent->m_ConnectionId].m_Channels[m_CurrentEvent->m_ChannelId];
            if (channel.m_Qos->flags & kQosLatestOnly)
            {
                TransportEvent* newer = AtomicExchangePointer<TransportEvent>(&channel.m_LatestReceived, nullptr);
                if (newer != nullptr)
                {
                    DropCurrentEvent();
                    m_CurrentEvent = newer;
                }
            }
            int result;
            if (m_CurrentEvent->m_Combined)
                result = ReadCombinedMessage(connectionId, channelId, buffer, bufferSize, receivedSize, error);
            else if (channel.m_Qos->flags & kQosFragmented)
                result = ReadFragmentedMessage(channel.m_Fragments, connectionId, channelId, buffer, bufferSize,
                                               receivedSize, error);
            else
                result = ReadMessage(connectionId, channelId, buffer, bufferSize, receivedSize, error);
            if (result != kNothingEvent)
                return result;
        }
    }

    for (;;)
    {
        TransportEvent* event = nullptr;
        if (!m_ReceivedEvents.Pop(&event))
        {
            m_CurrentEvent = nullptr;
            return kNothingEvent;
        }
        m_CurrentEvent = event;
        if (event->m_Token != m_Token || event->m_ConnectionId >= m_ConnectionCount)
        {
            DropCurrentEvent();
            continue;
        }
        bool retry = false;
        int result = DispatchCurrentEvent(connectionId, channelId, buffer, bufferSize, receivedSize, error, &retry);
        if (!retry)
            return result;
    }
}

int TransportHost::DispatchCurrentEvent(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                                        uint16_t* receivedSize, uint8_t* error, bool* retry)
{
    TransportEvent* event = m_CurrentEvent;
    if (event->m_ConnectionId == 0)
    {
        // A notice of a broadcast held in the ring: the oldest held is the current event. A
        // notice finds none only when the worker could not queue the notice of an earlier one.
        TransportEvent* broadcast = m_BroadcastRing.TakeOldest();
        DropCurrentEvent();
        if (broadcast == nullptr)
        {
            *retry = true;
            return kNothingEvent;
        }
        m_CurrentEvent = broadcast;
        return kBroadcastEvent;
    }
    ConnectionSlot& slot = m_Slots[event->m_ConnectionId];

    if (event->m_ChannelId == kSystemEventChannel)
    {
        int32_t state = LoadConnectionState(&slot.m_State);
        if (state == kConnectionConnectPending)
        {
            *connectionId = slot.m_Id;
            *channelId = 0;
            *receivedSize = 0;
            StoreConnectionState(&slot.m_State, kConnectionConnected);
            DropCurrentEvent();
            return kConnectEvent;
        }
        if (state == kConnectionClosed)
        {
            ResetConnection(&slot);
            *connectionId = slot.m_Id;
            *channelId = 0;
            *receivedSize = 0;
            *error = slot.m_Error;
            slot.m_Error = 0;
            StoreConnectionState(&slot.m_State, kConnectionFree);
            DropCurrentEvent();
            return kDisconnectEvent;
        }
        DropCurrentEvent();
        *retry = true;
        return kNothingEvent;
    }

    if (event->m_ChannelId >= slot.m_Config->m_ChannelCount)
    {
        DropCurrentEvent();
        *retry = true;
        return kNothingEvent;
    }
    ChannelSlot& channel = slot.m_Channels[event->m_ChannelId];
    if (event->m_Buffer == nullptr)
    {
        TransportEvent* latest = AtomicExchangePointer<TransportEvent>(&channel.m_LatestReceived, nullptr);
        DropCurrentEvent();
        if (latest == nullptr)
        {
            *retry = true;
            return kNothingEvent;
        }
        m_CurrentEvent = latest;
    }

    if (m_CurrentEvent->m_Combined)
        return ReadCombinedMessage(connectionId, channelId, buffer, bufferSize, receivedSize, error);
    if ((channel.m_Qos->flags & kQosFragmented) == 0)
        return ReadMessage(connectionId, channelId, buffer, bufferSize, receivedSize, error);
    if (AddFragment(m_CurrentEvent, channel.m_Fragments))
    {
        int result = ReadFragmentedMessage(channel.m_Fragments, connectionId, channelId, buffer, bufferSize,
                                           receivedSize, error);
        if (result != kNothingEvent)
            return result;
    }
    DropCurrentEvent();
    *retry = true;
    return kNothingEvent;
}

int TransportHost::ReadMessage(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                               uint16_t* receivedSize, uint8_t* error)
{
    TransportEvent* event = m_CurrentEvent;
    *receivedSize = event->m_Length;
    if (bufferSize < event->m_Length)
    {
        *error = kTransportMessageTooLong;
        return kDataEvent;
    }
    *connectionId = event->m_ConnectionId;
    *channelId = event->m_ChannelId;
    memcpy(buffer, event->m_Data, event->m_Length);
    DropCurrentEvent();
    return kDataEvent;
}

int TransportHost::ReadCombinedMessage(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                                       uint16_t* receivedSize, uint8_t* error)
{
    TransportEvent* event = m_CurrentEvent;
    ConnectionSlot& slot = m_Slots[event->m_ConnectionId];
    const uint32_t prefixSize = HostDetail::CombinedPrefixSize(*slot.m_Config);
    // The prefix and the length it announces must lie within what the event still holds.
    auto announced = [&](uint32_t* messageLength) {
        if (event->m_Length < prefixSize)
            return false;
        *messageLength = prefixSize == 1 ? event->m_Data[0] : ReadBigEndian16(event->m_Data);
        return event->m_Length >= prefixSize + *messageLength;
    };
    uint32_t messageLength = 0;
    if (!announced(&messageLength))
    {
        DropCurrentEvent();
        return kNothingEvent;
    }
    if (slot.m_Channels[event->m_ChannelId].m_Qos->flags & kQosLatestOnly)
    {
        while (event->m_Length > prefixSize + messageLength)
        {
            event->m_Data += prefixSize + messageLength;
            event->m_Length = static_cast<uint16_t>(event->m_Length - prefixSize - messageLength);
            if (!announced(&messageLength))
            {
                DropCurrentEvent();
                return kNothingEvent;
            }
        }
    }
    *receivedSize = static_cast<uint16_t>(messageLength);
    if (bufferSize < messageLength)
    {
        *error = kTransportMessageTooLong;
        return kDataEvent;
    }
    *connectionId = event->m_ConnectionId;
    *channelId = event->m_ChannelId;
    memcpy(buffer, event->m_Data + prefixSize, messageLength);
    event->m_Data += prefixSize + messageLength;
    event->m_Length = static_cast<uint16_t>(event->m_Length - prefixSize - messageLength);
    if (event->m_Length == 0)
        DropCurrentEvent();
    return kDataEvent;
}

bool TransportHost::AddFragment(TransportEvent* event, FragmentAssembly* assembly)
{
    const uint8_t id = event->m_FragmentMessageId;
    const uint8_t count = event->m_FragmentCount;
    const uint8_t index = event->m_FragmentIndex;
    if (assembly == nullptr || count == 0 || count > kMaxFragmentCount || index >= count)
        return false;
    auto take = [&]() {
        assembly->m_Entries[index] = FragmentEntry{event->m_Buffer, event->m_Data, event->m_Length};
        event->m_Buffer = nullptr;
    };
    // Message ids run 1..255 and wrap to 1: compared as 8-bit serial numbers, so that the message
    // after 255 is newer than it.
    const uint8_t current = assembly->m_IncomingMessageId;
    if (current == 0 || SequenceNewer8(id, current))
    {
        ReleaseFragments(assembly);
        assembly->m_IncomingMessageId = id;
        assembly->m_Expected = count;
        take();
        assembly->m_Received = 1;
        return count == 1;
    }
    if (id != current)
        return false;
    // A fragment of the message in assembly must agree with its count and fill an empty entry.
    if (count != assembly->m_Expected || assembly->m_Entries[index].buffer != nullptr)
        return false;
    take();
    ++assembly->m_Received;
    return assembly->m_Received == assembly->m_Expected;
}

int TransportHost::ReadFragmentedMessage(FragmentAssembly* assembly, uint16_t* connectionId, uint8_t* channelId,
                                         void* buffer, uint16_t bufferSize, uint16_t* receivedSize, uint8_t* error)
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < assembly->m_Expected; ++i)
        total += assembly->m_Entries[i].length;
    if (total > 0xFFFF)
    {
        // No message the transport sends is this long: a peer's fragments that cannot be handed out.
        ReleaseFragments(assembly);
        return kNothingEvent;
    }
    *receivedSize = static_cast<uint16_t>(total);
    if (bufferSize < total)
    {
        *error = kTransportMessageTooLong;
        return kDataEvent;
    }
    *connectionId = m_CurrentEvent->m_ConnectionId;
    *channelId = m_CurrentEvent->m_ChannelId;
    uint8_t* at = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < assembly->m_Expected; ++i)
    {
        FragmentEntry& entry = assembly->m_Entries[i];
        memcpy(at, entry.data, entry.length);
        at += entry.length;
    }
    ReleaseFragments(assembly);
    DropCurrentEvent();
    return kDataEvent;
}

void TransportHost::ReleaseFragments(FragmentAssembly* assembly)
{
    if (assembly == nullptr)
        return;
    for (FragmentEntry& entry : assembly->m_Entries)
    {
        ReleasePacketBuffer(entry.buffer, kUserSide);
        entry = FragmentEntry{nullptr, nullptr, 0};
    }
    assembly->m_IncomingMessageId = 0;
    assembly->m_Received = 0;
    assembly->m_Expected = 0;
}

void TransportHost::ResetConnection(ConnectionSlot* slot)
{
    TransportEvent* event = nullptr;
    while (slot->m_OutgoingQueue->Pop(&event))
        ReleaseSent(event);
    for (uint8_t c = 0; c < slot->m_Config->m_ChannelCount; ++c)
    {
        ChannelSlot& channel = slot->m_Channels[c];
        if (TransportEvent* received = AtomicExchangePointer<TransportEvent>(&channel.m_LatestReceived, nullptr))
            ReleaseReceived(received);
        if (TransportEvent* outgoing = AtomicExchangePointer<TransportEvent>(&channel.m_LatestOutgoing, nullptr))
            ReleaseSent(outgoing);
        if (channel.m_Fragments != nullptr)
        {
            ReleaseFragments(channel.m_Fragments);
            channel.m_Fragments->m_OutgoingMessageId = 0;
        }
    }
}

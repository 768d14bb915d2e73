#include "Platform/RakNetKit/RakPeer.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/KeyedHash.h"
#include "Platform/RakNetKit/KitProtocol.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/PluginInterface.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RakNetKit
{
using namespace KitProtocol;

namespace
{
const char kKitThreadName[] = "RakNetKit";
const char kProtocolViolationFormat[] =
    "RakNetKit: %s broke the limits of the kit's protocol; its connection is closed";
constexpr uint32_t kReadBatch = 64;
// One byte more than any datagram of the protocol, so that a longer one shows as cut.
constexpr uint32_t kReadBufferSize = kMaximumDatagramSize + 1;
constexpr uint32_t kOccasionalPingMs = 5000;
constexpr uint32_t kMinimumTimeoutMs = 500;
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
constexpr uint32_t kTimestampedLength = 9;
// A peer's clock counts milliseconds from its start: past this (about 285,000 years) a time it
// sends is not one.
constexpr uint64_t kLatestPeerTimeMs = 1ull << 53;
// Batches read from the socket in one go, so that a flood cannot hold the lock for long.
constexpr uint32_t kReadPassesPerCall = 16;
// Sets the keys of request stamps apart from the handshake tokens made under the same secret: it
// has bits above the 48 of an address and a port, which a token's first word never has.
constexpr uint64_t kRequestStampDomain = 0x5354414D50000000ull;


sockaddr_in ToSocketAddress(const SystemAddress& address)
{
    sockaddr_in result;
    memset(&result, 0, sizeof(result));
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address.address;
    result.sin_port = htons(address.port);
    return result;
}

uint64_t RandomValue()
{
    uint64_t value = 0;
    if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value)))
        value = (GetTimeMS() << 20) ^ static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&value);
    return value;
}

uint64_t RandomGuidValue()
{
    const uint64_t value = RandomValue();
    return value == UNASSIGNED_RAKNET_GUID.value ? 1 : value;
}

// The first IPv4 address of the machine that is not loopback, in network order; 127.0.0.1 when
// there is none.
uint32_t FirstLocalAddress()
{
    uint32_t found = htonl(INADDR_LOOPBACK);
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return found;
    for (ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(address) >> 24) == 127)
            continue;
        found = address;
        break;
    }
    freeifaddrs(interfaces);
    return found;
}

// The address of a host text; a ":port" after the host is dropped, the caller gives the port.
bool ResolveHost(const char* host, uint16_t port, SystemAddress& address)
{
    if (host == nullptr)
        return false;
    char hostOnly[256];
    size_t length = strlen(host);
    const char* colon = strchr(host, ':');
    if (colon != nullptr)
        length = static_cast<size_t>(colon - host);
    if (length == 0 || length >= sizeof(hostOnly))
        return false;
    memcpy(hostOnly, host, length);
    hostOnly[length] = '\0';
    SystemAddress resolved = UNASSIGNED_SYSTEM_ADDRESS;
    if (!resolved.FromString(hostOnly))
        return false;
    resolved.port = port;
    resolved.systemIndex = 0xFFFF;
    address = resolved;
    return true;
}

// The fields an accept and a confirmation share: the sender's GUID, the echoed time of what it
// answers, its own time, the address it sees the receiver at, and the accept's token.
struct HandshakeAnswer
{
    uint64_t guid = 0;
    uint64_t echoedTime = 0;
    uint64_t senderTime = 0;
    uint32_t seenAddress = 0;
    uint16_t seenPort = 0;
    uint64_t token = 0;
};

bool ReadHandshakeAnswer(ByteReader& reader, HandshakeAnswer& answer)
{
    reader.U64(answer.guid);
    reader.U64(answer.echoedTime);
    reader.U64(answer.senderTime);
    reader.U32(answer.seenAddress);
    reader.U16(answer.seenPort);
    reader.U64(answer.token);
    return !reader.Failed();
}

bool StartsWithLocalEvent(const uint8_t* data, uint32_t length)
{
    if (IsLocalEventIdentifier(data[0]))
        return true;
    return data[0] == ID_TIMESTAMP && length > kTimestampedLength && IsLocalEventIdentifier(data[kTimestampedLength]);
}
} // namespace

struct RakPeer::ReceivedDatagram
{
    uint8_t bytes[kReadBufferSize];
    sockaddr_in from;
    iovec vector;
};

struct RakPeer::Connection
{
    ConnectionState state;
    SystemAddress address;
    RakNetGUID guid;
    bool incoming;
    // This side closed it: it hears of the end itself, with ID_DISCONNECTION_NOTIFICATION.
    bool reportCloseLocally;
    // The other side's notice arrived; the connection goes once the datagram is handled.
    bool remoteClosed;
    // A data datagram came from the other side: an outgoing connection's accept is settled.
    bool heardData;
    // An outgoing connection's latest accept: its token and time, echoed by each confirmation, and
    // when it came. Until the other side's data comes, the confirmation goes again every attempt
    // interval within the confirm window, for one may be lost.
    uint64_t acceptToken;
    uint64_t acceptTime;
    uint64_t acceptReceivedMs;
    uint64_t nextConfirmMs;
    // An outgoing connection's requests carry their send time plus this key, and an accept is this
    // side's only when it echoes such a stamp of a time between the first request and now.
    uint64_t requestStampKey;
    uint64_t firstRequestMs;

    uint32_t attemptsLeft;
    uint32_t attemptIntervalMs;
    uint64_t nextAttemptMs;
    uint8_t password[kMaximumPasswordLength];
    uint32_t passwordLength;

    uint32_t timeoutMs;
    uint64_t lastReceiveMs;
    uint64_t disconnectDeadlineMs;

    // The other side's clock minus this one's, from the exchange with the shortest round trip.
    int64_t clockOffset;
    uint32_t bestRoundTrip;
    int lastPing;
    uint64_t nextPingMs;
    SystemAddress externalAddress;

    ReliabilityLayer reliability;
};

// Sends a connection's datagrams to its address and hands its arrived messages to the peer.
class RakPeer::ConnectionOutput final : public ReliabilityLayer::Output
{
public:
    ConnectionOutput(RakPeer& peer, Connection& connection, uint64_t now)
        : m_Peer(peer), m_Connection(connection), m_Now(now)
    {
    }
    void SendDatagram(const uint8_t* data, uint32_t length) override
    {
        m_Peer.SendDatagram(data, length, m_Connection.address);
    }
    void DeliverMessage(const uint8_t* data, uint32_t length, bool control) override
    {
        if (control)
            m_Peer.HandleControl(m_Connection, data, length, m_Now);
        else
            m_Peer.DeliverUserMessage(m_Connection, data, length);
    }

private:
    RakPeer& m_Peer;
    Connection& m_Connection;
    uint64_t m_Now;
};

RakPeer::RakPeer()
    : m_MaximumIncoming(0), m_Password(), m_PasswordLength(0), m_Security(false), m_OccasionalPing(false),
      m_DefaultTimeoutMs(kDefaultTimeoutMs), m_Guid{RandomGuidValue(), 0xFFFF}, m_Active(false), m_Socket(-1),
      m_ThreadSleepMs(1), m_InternalAddress(UNASSIGNED_SYSTEM_ADDRESS), m_Slots(nullptr), m_SlotCount(0),
      m_TokenKey{0, 0}, m_ReadBuffers(nullptr),
      m_LastReadCount(0), m_PacketCount(0), m_RPC(this), m_Filter(nullptr), m_FilterUserData(nullptr)
{
    m_Thread.SetName(kKitThreadName);
}

RakPeer::~RakPeer()
{
    Shutdown(0, 0, LOW_PRIORITY);
    // Plug-ins outlive the peer they were attached to: they hear that it is gone.
    while (!m_Plugins.empty())
    {
        PluginInterface* plugin = m_Plugins.back();
        m_Plugins.pop_back();
        plugin->OnDetach(this);
    }
}

bool RakPeer::Startup(uint16_t maximumConnections, uint16_t listenPort, uint32_t threadSleepMs, const char* bindAddress)
{
    if (m_Active.load(std::memory_order_acquire))
        return true;

    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(listenPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bindAddress != nullptr && bindAddress[0] != '\0' && inet_pton(AF_INET, bindAddress, &local.sin_addr) != 1)
        return false;

    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (descriptor < 0)
        return false;
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
    {
        close(descriptor);
        return false;
    }
    // Larger buffers ride out bursts; the system caps them without failing.
    setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof(kSocketBufferBytes));
    setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof(kSocketBufferBytes));
    sockaddr_in bound;
    socklen_t boundLength = sizeof(bound);
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &boundLength);

    if (!OpenSlots(maximumConnections))
    {
        close(descriptor);
        return false;
    }
    m_Socket = descriptor;
    m_ThreadSleepMs = threadSleepMs > 0 ? threadSleepMs : 1;
    m_InternalAddress.address =
        local.sin_addr.s_addr != htonl(INADDR_ANY) ? local.sin_addr.s_addr : FirstLocalAddress();
    m_InternalAddress.port = ntohs(bound.sin_port);
    m_InternalAddress.systemIndex = 0xFFFF;
    m_Active.store(true, std::memory_order_release);
    if (!m_Thread.Start(KitThreadEntry, this))
    {
        m_Active.store(false, std::memory_order_release);
        CloseSocketAndSlots();
        return false;
    }
    return true;
}

bool RakPeer::OpenSlots(uint16_t maximumConnections)
{
    m_ReadBuffers = static_cast<ReceivedDatagram*>(
        MallocWithLabel(sizeof(ReceivedDatagram) * kReadBatch, 16, kMemNetwork, 0, __FILE__, __LINE__));
    m_Slots = static_cast<Connection**>(CallocWithLabel(maximumConnections > 0 ? maximumConnections : 1,
                                                        sizeof(Connection*), 16, kMemNetwork, 0, __FILE__, __LINE__));
    if (m_ReadBuffers == nullptr || m_Slots == nullptr)
    {
        FreeWithLabel(m_ReadBuffers, kMemNetwork);
        FreeWithLabel(m_Slots, kMemNetwork);
        m_ReadBuffers = nullptr;
        m_Slots = nullptr;
        return false;
    }
    m_SlotCount = maximumConnections;
    m_TokenKey[0] = RandomValue();
    m_TokenKey[1] = RandomValue();
    m_StrangerRefusals.Reset(RandomValue(), RandomValue());
    return true;
}

bool RakPeer::StartDetachedForTests(uint16_t maximumConnections, uint64_t keyLow, uint64_t keyHigh)
{
    if (m_Active.load(std::memory_order_acquire) || !OpenSlots(maximumConnections))
        return false;
    m_TokenKey[0] = keyLow;
    m_TokenKey[1] = keyHigh;
    m_StrangerRefusals.Reset(keyHigh, keyLow);
    m_InternalAddress = {htonl(INADDR_LOOPBACK), 0, 0xFFFF};
    m_Active.store(true, std::memory_order_release);
    return true;
}

void RakPeer::HandleDatagramForTests(const uint8_t* data, uint32_t length, const SystemAddress& from, uint64_t now)
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Slots != nullptr)
        HandleDatagram(data, length, from, now);
}

void RakPeer::UpdateForTests(uint64_t now)
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Slots != nullptr)
        UpdateConnections(now);
}

bool RakPeer::ConnectForTests(const SystemAddress& target, uint64_t now)
{
    Mutex::AutoLock lock(m_Lock);
    const int slot = m_Slots != nullptr && Find(target) == nullptr ? FindFreeSlot() : -1;
    Connection* connection = slot >= 0 ? NewConnection(slot, target, now) : nullptr;
    if (connection == nullptr)
        return false;
    connection->state = kConnecting;
    connection->incoming = false;
    connection->attemptsLeft = kDefaultConnectionAttempts;
    connection->attemptIntervalMs = kDefaultAttemptIntervalMs;
    SendRequest(*connection, now);
    return true;
}

void RakPeer::Shutdown(uint32_t waitMs, uint8_t orderingChannel, PacketPriority noticePriority)
{
    if (!m_Active.load(std::memory_order_acquire))
        return;
    for (PluginInterface* plugin : m_Plugins)
        plugin->OnShutdown(this);

    const uint64_t start = GetTimeMS();
    {
        Mutex::AutoLock lock(m_Lock);
        const uint8_t notice = kDisconnectNotice;
        for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
        {
            Connection* connection = m_Slots[slot];
            if (connection == nullptr || connection->state != kConnected)
                continue;
            QueueControl(*connection, &notice, 1, RELIABLE_ORDERED, orderingChannel, noticePriority, start);
            connection->state = kDisconnecting;
            connection->reportCloseLocally = false;
            connection->disconnectDeadlineMs = start + waitMs;
        }
    }
    // The kit thread resends the notices and takes their acknowledgements meanwhile.
    while (waitMs > 0 && GetTimeMS() - start < waitMs)
    {
        bool pending = false;
        {
            Mutex::AutoLock lock(m_Lock);
            for (uint16_t slot = 0; slot < m_SlotCount && !pending; ++slot)
                pending = m_Slots[slot] != nullptr && m_Slots[slot]->state == kDisconnecting &&
                          m_Slots[slot]->reliability.HasUnacknowledged();
        }
        if (!pending)
            break;
        SleepMilliseconds(1);
    }

    m_Active.store(false, std::memory_order_release);
    m_Thread.StopAndJoin(true);
    CloseSocketAndSlots();
    ClearPackets();
}

void RakPeer::CloseSocketAndSlots()
{
    Mutex::AutoLock lock(m_Lock);
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        if (m_Slots[slot] != nullptr)
            ZANTH_DELETE(m_Slots[slot], kMemNetwork);
    }
    FreeWithLabel(m_Slots, kMemNetwork);
    FreeWithLabel(m_ReadBuffers, kMemNetwork);
    m_Slots = nullptr;
    m_ReadBuffers = nullptr;
    m_SlotCount = 0;
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
    m_InternalAddress = UNASSIGNED_SYSTEM_ADDRESS;
}

bool RakPeer::IsActive() const
{
    return m_Active.load(std::memory_order_acquire);
}

void RakPeer::SetMaximumIncomingConnections(uint16_t count)
{
    Mutex::AutoLock lock(m_Lock);
    m_MaximumIncoming = count;
}

uint16_t RakPeer::GetMaximumIncomingConnections() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_MaximumIncoming;
}

void RakPeer::SetIncomingPassword(const char* data, uint32_t length)
{
    Mutex::AutoLock lock(m_Lock);
    if (data == nullptr)
        length = 0;
    m_PasswordLength = length < kMaximumPasswordLength ? length : kMaximumPasswordLength;
    if (m_PasswordLength > 0)
        memcpy(m_Password, data, m_PasswordLength);
}

uint32_t RakPeer::GetIncomingPassword(char* buffer, uint32_t capacity) const
{
    Mutex::AutoLock lock(m_Lock);
    if (buffer != nullptr && capacity > 0)
        memcpy(buffer, m_Password, m_PasswordLength < capacity ? m_PasswordLength : capacity);
    return m_PasswordLength;
}

void RakPeer::SetSecurity(bool enabled)
{
    Mutex::AutoLock lock(m_Lock);
    m_Security = enabled;
}

bool RakPeer::IsSecurityEnabled() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Security;
}

void RakPeer::SetOccasionalPing(bool enabled)
{
    m_OccasionalPing.store(enabled, std::memory_order_release);
}

void RakPeer::SetTimeoutTime(uint32_t milliseconds, const SystemAddress& target)
{
    if (milliseconds < kMinimumTimeoutMs)
        milliseconds = kMinimumTimeoutMs;
    Mutex::AutoLock lock(m_Lock);
    if (target != UNASSIGNED_SYSTEM_ADDRESS)
    {
        if (Connection* connection = Find(target))
            connection->timeoutMs = milliseconds;
        return;
    }
    m_DefaultTimeoutMs = milliseconds;
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        if (m_Slots[slot] != nullptr)
            m_Slots[slot]->timeoutMs = milliseconds;
    }
}

bool RakPeer::Connect(const char* host, uint16_t port, const char* password, uint32_t passwordLength, uint32_t attempts,
                      uint32_t intervalMs, uint32_t timeoutMs)
{
    if (!m_Active.load(std::memory_order_acquire))
        return false;
    SystemAddress target;
    if (!ResolveHost(host, port, target) || passwordLength > kMaximumPasswordLength ||
        (password == nullptr && passwordLength > 0))
        return false;

    Mutex::AutoLock lock(m_Lock);
    if (Find(target) != nullptr)
        return false;
    const int slot = FindFreeSlot();
    if (slot < 0)
        return false;
    const uint64_t now = GetTimeMS();
    Connection* connection = NewConnection(slot, target, now);
    if (connection == nullptr)
        return false;
    connection->state = kConnecting;
    connection->incoming = false;
    connection->attemptsLeft = attempts > 0 ? attempts : 1;
    connection->attemptIntervalMs = intervalMs > 0 ? intervalMs : 1;
    connection->passwordLength = passwordLength;
    if (passwordLength > 0)
        memcpy(connection->password, password, passwordLength);
    if (timeoutMs > 0)
        connection->timeoutMs = timeoutMs < kMinimumTimeoutMs ? kMinimumTimeoutMs : timeoutMs;
    SendRequest(*connection, now);
    return true;
}

void RakPeer::CloseConnection(const SystemAddress& target, bool sendNotice, uint8_t orderingChannel,
                              PacketPriority noticePriority)
{
    Mutex::AutoLock lock(m_Lock);
    Connection* connection = Find(target);
    if (connection == nullptr || connection->state == kDisconnecting)
        return;
    const int slot = connection->address.systemIndex;
    if (connection->state != kConnected)
    {
        RemoveConnection(slot);
        return;
    }
    if (!sendNotice)
    {
        QueueEvent(ID_DISCONNECTION_NOTIFICATION, *connection);
        RemoveConnection(slot);
        return;
    }
    const uint64_t now = GetTimeMS();
    const uint8_t notice = kDisconnectNotice;
    QueueControl(*connection, &notice, 1, RELIABLE_ORDERED, orderingChannel, noticePriority, now);
    connection->state = kDisconnecting;
    connection->reportCloseLocally = true;
    connection->disconnectDeadlineMs = now + connection->timeoutMs;
}

bool RakPeer::IsConnected(const SystemAddress& target, bool includeInProgress, bool includeDisconnecting) const
{
    Mutex::AutoLock lock(m_Lock);
    const Connection* connection = Find(target);
    if (connection == nullptr)
        return false;
    switch (connection->state)
    {
    case kConnected: return true;
    case kDisconnecting: return includeDisconnecting;
    default: return includeInProgress;
    }
}

uint16_t RakPeer::NumberOfConnections() const
{
    Mutex::AutoLock lock(m_Lock);
    uint16_t count = 0;
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
        count += m_Slots[slot] != nullptr && m_Slots[slot]->state == kConnected ? 1 : 0;
    return count;
}

bool RakPeer::Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections)
{
    if (!m_Active.load(std::memory_order_acquire))
        return false;
    SystemAddress target;
    if (!ResolveHost(host, port, target))
        return false;
    uint8_t buffer[32];
    ByteWriter writer(buffer, sizeof(buffer));
    writer.Header(kUnconnectedPing);
    writer.U64(GetTimeMS());
    writer.U8(onlyReplyOnAcceptingConnections ? 1 : 0);
    SendDatagram(buffer, writer.Size(), target);
    return true;
}

Packet* RakPeer::Receive()
{
    return ReceiveAt(nullptr);
}

Packet* RakPeer::ReceiveForTests(uint64_t now)
{
    return ReceiveAt(&now);
}

Packet* RakPeer::ReceiveAt(const uint64_t* givenNow)
{
    for (PluginInterface* plugin : m_Plugins)
        plugin->Update(this);
    if (m_PacketCount.load(std::memory_order_acquire) == 0 && m_Active.load(std::memory_order_acquire))
    {
        Mutex::AutoLock lock(m_Lock);
        // The clock is read once the lock is held: the kit thread may have accepted a request
        // while this thread waited, and a confirmation of that accept measured on a clock read
        // before it would come from the future and be refused.
        const uint64_t now = givenNow != nullptr ? *givenNow : GetTimeMS();
        ReadAndHandleDatagrams(now);
        // What arrived is acknowledged now rather than at the kit thread's next pass.
        for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
        {
            Connection* connection = m_Slots[slot];
            if (connection == nullptr || (connection->state != kConnected && connection->state != kDisconnecting))
                continue;
            ConnectionOutput output(*this, *connection, now);
            connection->reliability.Flush(now, output);
        }
    }
    for (;;)
    {
        if (m_PacketCount.load(std::memory_order_acquire) == 0)
            return nullptr;
        Packet* packet = nullptr;
        {
            Mutex::AutoLock lock(m_PacketLock);
            if (m_Packets.empty())
                return nullptr;
            packet = m_Packets.front();
            m_Packets.pop_front();
            m_PacketCount.fetch_sub(1, std::memory_order_acq_rel);
        }
        // An unconnected message is marked by a cleared bit size: it has no bits for the caller.
        const bool unconnected = packet->bitSize == 0;
        bool consumed = false;
        for (PluginInterface* plugin : m_Plugins)
        {
            if (plugin->OnReceive(this, packet, unconnected) == RR_STOP_PROCESSING_AND_DEALLOCATE)
            {
                consumed = true;
                break;
            }
        }
        if (consumed || unconnected)
        {
            DeallocatePacket(packet);
            continue;
        }
        return packet;
    }
}

void RakPeer::DeallocatePacket(Packet* packet)
{
    if (packet != nullptr)
        FreeWithLabel(packet, kMemNetwork);
}

bool RakPeer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                   uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, orderingChannel, target,
                broadcast);
}

bool RakPeer::Send(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability,
                   uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (!m_Active.load(std::memory_order_acquire) || data == nullptr || length == 0 || length > kMaximumMessageLength ||
        StartsWithLocalEvent(data, length))
        return false;
    Mutex::AutoLock lock(m_Lock);
    const uint64_t now = GetTimeMS();
    bool sent = false;
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        Connection* connection = m_Slots[slot];
        if (connection == nullptr || connection->state != kConnected)
            continue;
        if (broadcast ? connection->address == target : connection->address != target)
            continue;
        if (!connection->reliability.Queue(data, length, priority, reliability, orderingChannel, false, now))
            continue;
        ConnectionOutput output(*this, *connection, now);
        connection->reliability.Flush(now, output);
        sent = true;
        if (!broadcast)
            break;
    }
    return sent;
}

bool RakPeer::SendUnconnectedMessage(const uint8_t* data, uint32_t length, const SystemAddress& target)
{
    if (!m_Active.load(std::memory_order_acquire) || data == nullptr || length == 0 ||
        length > kMaximumDatagramSize - kHeaderSize)
        return false;
    uint8_t buffer[kMaximumDatagramSize];
    ByteWriter writer(buffer, sizeof(buffer));
    writer.Header(kUnconnectedMessage);
    writer.Bytes(data, length);
    SendDatagram(buffer, writer.Size(), target);
    return true;
}

SystemAddress RakPeer::GetInternalID() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_InternalAddress;
}

SystemAddress RakPeer::GetExternalID(const SystemAddress& target) const
{
    Mutex::AutoLock lock(m_Lock);
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        const Connection* connection = m_Slots[slot];
        if (connection == nullptr || connection->state == kConnecting ||
            connection->externalAddress == UNASSIGNED_SYSTEM_ADDRESS)
            continue;
        if (target == UNASSIGNED_SYSTEM_ADDRESS || connection->address == target)
            return connection->externalAddress;
    }
    return UNASSIGNED_SYSTEM_ADDRESS;
}

RakNetGUID RakPeer::GetGuidFromSystemAddress(const SystemAddress& target) const
{
    if (target == UNASSIGNED_SYSTEM_ADDRESS)
        return m_Guid;
    Mutex::AutoLock lock(m_Lock);
    const Connection* connection = Find(target);
    if (connection == nullptr || connection->state == kConnecting)
        return UNASSIGNED_RAKNET_GUID;
    return connection->guid;
}

SystemAddress RakPeer::GetSystemAddressFromGuid(const RakNetGUID& guid) const
{
    Mutex::AutoLock lock(m_Lock);
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        const Connection* connection = m_Slots[slot];
        if (connection != nullptr && connection->state != kConnecting && connection->guid == guid)
            return connection->address;
    }
    return UNASSIGNED_SYSTEM_ADDRESS;
}

int RakPeer::GetLastPing(const SystemAddress& target) const
{
    Mutex::AutoLock lock(m_Lock);
    const Connection* connection = Find(target);
    return connection != nullptr ? connection->lastPing : -1;
}

void RakPeer::AttachPlugin(PluginInterface* plugin)
{
    if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
        return;
    m_Plugins.push_back(plugin);
    plugin->OnAttach(this);
}

void RakPeer::DetachPlugin(PluginInterface* plugin)
{
    auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (found == m_Plugins.end())
        return;
    m_Plugins.erase(found);
    plugin->OnDetach(this);
}

void RakPeer::PushPluginPacket(const uint8_t* data, uint32_t length, const SystemAddress& from, const RakNetGUID& guid)
{
    if (data == nullptr || length == 0 || length > kMaximumMessageLength)
        return;
    PushPacket(MakePacket(data, length, from, guid, false));
}

void RakPeer::SetDatagramFilter(DatagramFilter filter, void* userData)
{
    Mutex::AutoLock lock(m_Lock);
    m_Filter = filter;
    m_FilterUserData = userData;
}

void* RakPeer::KitThreadEntry(void* peer)
{
    static_cast<RakPeer*>(peer)->RunKitThread();
    return nullptr;
}

void RakPeer::RunKitThread()
{
    // The thread sleeps on a timer, not on the socket: a datagram never has to wake it, so a burst
    // costs the sender no wake-ups. Receive reads the socket too, so the owner sees traffic at once.
    while (!m_Thread.IsQuitRequested())
    {
        SleepMilliseconds(m_ThreadSleepMs);
        Mutex::AutoLock lock(m_Lock);
        const uint64_t now = GetTimeMS();
        ReadAndHandleDatagrams(now);
        UpdateConnections(now);
    }
}

void RakPeer::ReadAndHandleDatagrams(uint64_t now)
{
    if (m_Socket < 0 || m_ReadBuffers == nullptr)
        return;
    for (uint32_t pass = 0; pass < kReadPassesPerCall; ++pass)
    {
        const uint32_t count = ReadDatagrams();
        for (uint32_t i = 0; i < count; ++i)
        {
            ReceivedDatagram& datagram = m_ReadBuffers[i];
            SystemAddress from;
            from.address = datagram.from.sin_addr.s_addr;
            from.port = ntohs(datagram.from.sin_port);
            from.systemIndex = 0xFFFF;
            HandleDatagram(datagram.bytes, static_cast<uint32_t>(datagram.vector.iov_len), from, now);
        }
        if (count < kReadBatch && m_LastReadCount < kReadBatch)
            break;
    }
}

uint32_t RakPeer::ReadDatagrams()
{
    mmsghdr headers[kReadBatch];
    memset(headers, 0, sizeof(headers));
    for (uint32_t i = 0; i < kReadBatch; ++i)
    {
        ReceivedDatagram& datagram = m_ReadBuffers[i];
        datagram.vector.iov_base = datagram.bytes;
        datagram.vector.iov_len = sizeof(datagram.bytes);
        headers[i].msg_hdr.msg_iov = &datagram.vector;
        headers[i].msg_hdr.msg_iovlen = 1;
        headers[i].msg_hdr.msg_name = &datagram.from;
        headers[i].msg_hdr.msg_namelen = sizeof(datagram.from);
    }
    int count = recvmmsg(m_Socket, headers, kReadBatch, MSG_DONTWAIT, nullptr);
    m_LastReadCount = count > 0 ? static_cast<uint32_t>(count) : 0;
    if (count <= 0)
        return 0;
    uint32_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        // Cut datagrams (longer than any of the protocol) and other families are dropped.
        if ((headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || headers[i].msg_len >= kReadBufferSize ||
            headers[i].msg_hdr.msg_namelen != sizeof(sockaddr_in) || m_ReadBuffers[i].from.sin_family != AF_INET)
            continue;
        if (kept != static_cast<uint32_t>(i))
        {
            memcpy(m_ReadBuffers[kept].bytes, m_ReadBuffers[i].bytes, headers[i].msg_len);
            m_ReadBuffers[kept].from = m_ReadBuffers[i].from;
        }
        m_ReadBuffers[kept].vector.iov_len = headers[i].msg_len;
        ++kept;
    }
    return kept;
}

void RakPeer::HandleDatagram(const uint8_t* data, uint32_t length, const SystemAddress& from, uint64_t now)
{
    if (length < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1)
        return;
    ByteReader reader(data + kHeaderSize, length - kHeaderSize);
    switch (data[2])
    {
    case kConnectionRequest: HandleConnectionRequest(reader, from, now); break;
    case kConnectionAccepted: HandleConnectionAccepted(reader, from, now); break;
    case kConnectionConfirmed: HandleConnectionConfirmed(reader, from, now); break;
    case kConnectionRefused: HandleConnectionRefused(reader, from, now); break;
    case kUnconnectedPing: HandleUnconnectedPing(reader, from); break;
    case kUnconnectedPong: HandleUnconnectedPong(reader, from); break;
    case kUnconnectedMessage:
        if (length > kHeaderSize)
            PushPacket(MakePacket(data + kHeaderSize, length - kHeaderSize, from, UNASSIGNED_RAKNET_GUID, true));
        break;
    case kData: HandleData(data + kHeaderSize, length - kHeaderSize, from, now); break;
    default: break;
    }
}

void RakPeer::HandleConnectionRequest(ByteReader& reader, const SystemAddress& from, uint64_t now)
{
    uint8_t version = 0;
    uint64_t guid = 0;
    uint64_t requestTime = 0;
    uint8_t passwordLength = 0;
    reader.U8(version);
    reader.U64(guid);
    reader.U64(requestTime);
    reader.U8(passwordLength);
    const uint8_t* password = reader.Bytes(passwordLength);
    if (reader.Failed() || version != kVersion)
        return;

    if (Connection* existing = Find(from))
    {
        if ((existing->state == kConnected || existing->state == kDisconnecting) && existing->guid.value != guid)
            SendRefusal(from, ID_ALREADY_CONNECTED);
        // A request crossing this side's own attempt, or repeated after the accept, needs nothing.
        return;
    }
    if (passwordLength != m_PasswordLength || (passwordLength > 0 && memcmp(password, m_Password, passwordLength) != 0))
    {
        SendRefusal(from, ID_INVALID_PASSWORD);
        return;
    }
    if (IncomingCount() >= m_MaximumIncoming || FindFreeSlot() < 0)
    {
        SendRefusal(from, ID_NO_FREE_INCOMING_CONNECTIONS);
        return;
    }
    // A repeated request (its accept was lost) is answered again, with a token of its own time.
    SendHandshakeAnswer(kConnectionAccepted, from, requestTime, now, HandshakeToken(from, guid, now));
}

void RakPeer::HandleConnectionAccepted(ByteReader& reader, const SystemAddress& from, uint64_t now)
{
    HandshakeAnswer answer;
    Connection* connection = Find(from);
    if (!ReadHandshakeAnswer(reader, answer) || connection == nullptr)
        return;
    // The accepting side answers whatever request came from this address and port, and a socket
    // that had the port a moment before may have sent one still waiting there: its accept carries a
    // token of that request's GUID, whose confirmation the accepting side refuses, and the attempt
    // would fail though this side's own accept was on its way.
    const uint64_t requestMs = answer.echoedTime - connection->requestStampKey;
    if (requestMs < connection->firstRequestMs || requestMs > now)
        return;
    const bool justConnected = connection->state == kConnecting;
    if (justConnected)
    {
        connection->state = kConnected;
        connection->guid = {answer.guid, connection->address.systemIndex};
        connection->externalAddress = {htonl(answer.seenAddress), answer.seenPort, 0xFFFF};
        MeasureClock(*connection, requestMs, answer.senderTime, now);
        connection->lastReceiveMs = now;
        connection->nextPingMs = now + kOccasionalPingMs;
    }
    else if (connection->state != kConnected || connection->incoming || connection->guid.value != answer.guid)
        return;

    // Confirmed for every accept, with its own token, so that a lost confirmation is made good by
    // the next one.
    connection->acceptToken = answer.token;
    connection->acceptTime = answer.senderTime;
    connection->acceptReceivedMs = now;
    SendConfirmation(*connection, now);
    if (justConnected)
    {
        BitStream external;
        external.Write(static_cast<uint8_t>(ID_CONNECTION_REQUEST_ACCEPTED));
        external.Write(connection->externalAddress);
        PushPacket(MakePacket(external.GetData(), external.GetNumberOfBytesUsed(), connection->address,
                              connection->guid, false));
    }
}

void RakPeer::HandleConnectionConfirmed(ByteReader& reader, const SystemAddress& from, uint64_t now)
{
    HandshakeAnswer answer;
    if (!ReadHandshakeAnswer(reader, answer) || Find(from) != nullptr)
        return;
    // Only the reader of a recent accept to this address and GUID knows its token. A requester
    // whose confirmation fails hears so, within the rate of refusals to strangers, and stops.
    if (answer.echoedTime > now || now - answer.echoedTime > kConfirmWindowMs ||
        answer.token != HandshakeToken(from, answer.guid, answer.echoedTime))
    {
        RefuseStranger(from, ID_CONNECTION_ATTEMPT_FAILED, now);
        return;
    }
    Connection* connection = AdmitConfirmed(from, answer.guid, now);
    if (connection == nullptr)
        return;
    connection->externalAddress = {htonl(answer.seenAddress), answer.seenPort, 0xFFFF};
    MeasureClock(*connection, answer.echoedTime, answer.senderTime, now);
}

uint64_t RakPeer::HandshakeToken(const SystemAddress& requester, uint64_t guid, uint64_t acceptMs) const
{
    const uint64_t words[3] = {(static_cast<uint64_t>(requester.address) << 16) | requester.port, guid, acceptMs};
    return KeyedHash(m_TokenKey, words, 3);
}

uint64_t RakPeer::RequestStampKey(const SystemAddress& target, uint64_t now) const
{
    // Three words as a token's, the first of them no address a token names: no stamp key tells
    // anything of the tokens made under the same secret. A detached peer of the same keys and clock
    // (the fuzzer's, replaying a recorded session) makes the same stamps.
    const uint64_t words[3] = {kRequestStampDomain, (static_cast<uint64_t>(target.address) << 16) | target.port, now};
    return KeyedHash(m_TokenKey, words, 3);
}

RakPeer::Connection* RakPeer::AdmitConfirmed(const SystemAddress& from, uint64_t guid, uint64_t now)
{
    // Two requests accepted side by side may both confirm when one slot is left: the later one is
    // turned away now, the limits stay what they are.
    const int slot = FindFreeSlot();
    if (IncomingCount() >= m_MaximumIncoming || slot < 0)
    {
        SendRefusal(from, ID_NO_FREE_INCOMING_CONNECTIONS);
        return nullptr;
    }
    Connection* connection = NewConnection(slot, from, now);
    if (connection == nullptr)
        return nullptr;
    connection->incoming = true;
    connection->guid = {guid, static_cast<uint16_t>(slot)};
    PromoteToConnected(*connection);
    // The first data (a ping) goes out at once: the requester stops confirming once it comes, and
    // it is on its way before this side's owner can close the connection again, so that a
    // confirmation still under way cannot bring the requester back.
    SendConnectedPing(*connection, now);
    return connection;
}

void RakPeer::PromoteToConnected(Connection& connection)
{
    connection.state = kConnected;
    connection.nextPingMs = GetTimeMS() + kOccasionalPingMs;
    QueueEvent(ID_NEW_INCOMING_CONNECTION, connection);
}

void RakPeer::HandleConnectionRefused(ByteReader& reader, const SystemAddress& from, uint64_t now)
{
    uint8_t reason = 0;
    uint64_t guid = 0;
    reader.U8(reason);
    reader.U64(guid);
    Connection* connection = Find(from);
    if (reader.Failed() || connection == nullptr)
        return;
    const int slot = connection->address.systemIndex;
    const bool notYetIn = connection->state == kConnected && !connection->incoming && !connection->heardData;
    switch (reason)
    {
    case ID_ALREADY_CONNECTED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_CONNECTION_BANNED:
    case ID_INVALID_PASSWORD:
        if (connection->state == kConnecting)
        {
            connection->guid = {guid, connection->address.systemIndex};
            QueueEvent(reason, *connection);
            RemoveConnection(slot);
        }
        // The accepting side took the last slot for another requester between its accept and this
        // side's confirmation: this side never got in, though its accept was reported.
        else if (notYetIn && reason == ID_NO_FREE_INCOMING_CONNECTIONS && connection->guid.value == guid)
        {
            QueueEvent(reason, *connection);
            RemoveConnection(slot);
        }
        return;
    case ID_CONNECTION_ATTEMPT_FAILED:
        // This side's confirmation came too late, or to a peer started again since its accept. Its
        // GUID is not checked here nor below: a peer started again has a new one.
        if (notYetIn)
        {
            QueueEvent(reason, *connection);
            RemoveConnection(slot);
        }
        return;
    case ID_CONNECTION_LOST: break;
    default: return;
    }

    // The other side has no connection with this one.
    if (connection->state == kConnecting)
        return;
    if (connection->state == kDisconnecting)
    {
        if (connection->reportCloseLocally)
            QueueEvent(ID_DISCONNECTION_NOTIFICATION, *connection);
        RemoveConnection(slot);
        return;
    }
    // Before the other side's first data this side may not have got in yet (its confirmation lost,
    // or overtaken by its data): it confirms again, and the answer to that settles it.
    if (notYetIn)
    {
        if (now - connection->acceptReceivedMs <= kConfirmWindowMs)
        {
            SendConfirmation(*connection, now);
            return;
        }
        QueueEvent(ID_CONNECTION_ATTEMPT_FAILED, *connection);
        RemoveConnection(slot);
        return;
    }
    QueueEvent(ID_CONNECTION_LOST, *connection);
    RemoveConnection(slot);
}

void RakPeer::HandleUnconnectedPing(ByteReader& reader, const SystemAddress& from)
{
    uint64_t pingTime = 0;
    uint8_t onlyWhileAccepting = 0;
    reader.U64(pingTime);
    reader.U8(onlyWhileAccepting);
    if (reader.Failed())
        return;
    if (onlyWhileAccepting != 0 && (IncomingCount() >= m_MaximumIncoming || FindFreeSlot() < 0))
        return;
    uint8_t buffer[32];
    ByteWriter writer(buffer, sizeof(buffer));
    writer.Header(kUnconnectedPong);
    writer.U64(pingTime);
    writer.U64(m_Guid.value);
    SendDatagram(buffer, writer.Size(), from);
}

void RakPeer::HandleUnconnectedPong(ByteReader& reader, const SystemAddress& from)
{
    uint64_t pingTime = 0;
    uint64_t guid = 0;
    reader.U64(pingTime);
    reader.U64(guid);
    if (reader.Failed())
        return;
    uint8_t packet[1 + 8];
    packet[0] = ID_PONG;
    WriteBigEndian64(packet + 1, pingTime);
    PushPacket(MakePacket(packet, sizeof(packet), from, {guid, 0xFFFF}, false));
}

void RakPeer::HandleData(const uint8_t* body, uint32_t length, const SystemAddress& from, uint64_t now)
{
    Connection* connection = Find(from);
    if (connection == nullptr)
    {
        // Only a confirmation admits; a requester whose confirmation was lost confirms again.
        RefuseStranger(from, ID_CONNECTION_LOST, now);
        return;
    }
    if (connection->state == kConnecting)
        return;
    connection->heardData = true;
    connection->lastReceiveMs = now;
    ConnectionOutput output(*this, *connection, now);
    const bool ok = connection->reliability.HandleDatagram(body, length, now, output);
    const int slot = connection->address.systemIndex;
    if (!ok)
    {
        char text[128];
        char address[32];
        from.ToString(true, address, sizeof(address));
        snprintf(text, sizeof(text), kProtocolViolationFormat, address);
        EmitLogMessage(text, 0, "", 0, kLogModeWarning, 0, 0, 0);
        QueueEvent(ID_CONNECTION_LOST, *connection);
        RemoveConnection(slot);
        return;
    }
    if (connection->remoteClosed)
    {
        // The acknowledgement of the notice leaves before the connection goes.
        connection->reliability.Flush(now, output);
        QueueEvent(ID_DISCONNECTION_NOTIFICATION, *connection);
        RemoveConnection(slot);
    }
}

void RakPeer::HandleControl(Connection& connection, const uint8_t* data, uint32_t length, uint64_t now)
{
    ByteReader reader(data, length);
    uint8_t kind = 0;
    reader.U8(kind);
    switch (kind)
    {
    case kConnectedPing:
    {
        uint64_t pingTime = 0;
        if (!reader.U64(pingTime))
            return;
        uint8_t pong[17];
        pong[0] = kConnectedPong;
        WriteBigEndian64(pong + 1, pingTime);
        WriteBigEndian64(pong + 9, now);
        QueueControl(connection, pong, sizeof(pong), UNRELIABLE, 0, IMMEDIATE_PRIORITY, now);
        return;
    }
    case kConnectedPong:
    {
        uint64_t pingTime = 0;
        uint64_t remoteTime = 0;
        if (!reader.U64(pingTime) || !reader.U64(remoteTime))
            return;
        MeasureClock(connection, pingTime, remoteTime, now);
        return;
    }
    case kDisconnectNotice:
        connection.remoteClosed = true;
        return;
    default: return;
    }
}

void RakPeer::MeasureClock(Connection& connection, uint64_t sentMs, uint64_t remoteMs, uint64_t now)
{
    // An echoed time from the future is not this side's, and a remote time past what any peer's
    // clock shows is no time at all: no measurement.
    if (sentMs > now || remoteMs > kLatestPeerTimeMs)
        return;
    const uint64_t roundTrip = now - sentMs;
    if (roundTrip > 0xFFFFFFFFull)
        return;
    connection.lastPing = static_cast<int>(roundTrip > 0x7FFFFFFF ? 0x7FFFFFFF : roundTrip);
    connection.reliability.RecordRoundTrip(static_cast<uint32_t>(roundTrip));
    if (roundTrip <= connection.bestRoundTrip)
    {
        connection.bestRoundTrip = static_cast<uint32_t>(roundTrip);
        const int64_t midpoint = static_cast<int64_t>(sentMs + roundTrip / 2);
        connection.clockOffset = static_cast<int64_t>(remoteMs) - midpoint;
    }
}

void RakPeer::DeliverUserMessage(Connection& connection, const uint8_t* data, uint32_t length)
{
    // Connection events are this side's to make; a remote system may not fake them.
    if (StartsWithLocalEvent(data, length))
        return;
    Packet* packet = MakePacket(data, length, connection.address, connection.guid, false);
    if (packet == nullptr)
        return;
    if (data[0] == ID_TIMESTAMP && length >= kTimestampedLength)
    {
        // The time is the sender's to write: one the offset would carry past either end of this
        // side's clock stops there.
        const int64_t remote = static_cast<int64_t>(ReadBigEndian64(packet->data + 1));
        int64_t local = 0;
        if (__builtin_sub_overflow(remote, connection.clockOffset, &local))
            local = remote < 0 ? 0 : INT64_MAX;
        if (local < 0)
            local = 0;
        WriteBigEndian64(packet->data + 1, static_cast<uint64_t>(local));
    }
    PushPacket(packet);
}

void RakPeer::UpdateConnections(uint64_t now)
{
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        if (m_Slots[slot] != nullptr)
            UpdateConnection(slot, now);
    }
}

void RakPeer::UpdateConnection(int slot, uint64_t now)
{
    Connection& connection = *m_Slots[slot];
    if (connection.state == kConnecting)
    {
        if (now < connection.nextAttemptMs)
            return;
        if (connection.attemptsLeft > 0)
        {
            SendRequest(connection, now);
            return;
        }
        QueueEvent(ID_CONNECTION_ATTEMPT_FAILED, connection);
        RemoveConnection(slot);
        return;
    }
    if (connection.state == kConnected && !connection.incoming && !connection.heardData &&
        now >= connection.nextConfirmMs && now - connection.acceptReceivedMs <= kConfirmWindowMs)
        SendConfirmation(connection, now);
    ConnectionOutput output(*this, connection, now);
    if (connection.state == kConnected && m_OccasionalPing.load(std::memory_order_acquire) &&
        now >= connection.nextPingMs)
    {
        SendConnectedPing(connection, now);
        connection.nextPingMs = now + kOccasionalPingMs;
    }
    connection.reliability.Update(now, output);

    if (connection.state == kDisconnecting &&
        (!connection.reliability.HasUnacknowledged() || now >= connection.disconnectDeadlineMs))
    {
        if (connection.reportCloseLocally)
            QueueEvent(ID_DISCONNECTION_NOTIFICATION, connection);
        RemoveConnection(slot);
        return;
    }
    const uint64_t oldest = connection.reliability.OldestUnacknowledgedSendTime();
    const bool silent = now - connection.lastReceiveMs > connection.timeoutMs;
    const bool unanswered = oldest != 0 && now - oldest > connection.timeoutMs;
    if (silent || unanswered)
    {
        QueueEvent(connection.state == kDisconnecting && connection.reportCloseLocally ? ID_DISCONNECTION_NOTIFICATION
                                                                                       : ID_CONNECTION_LOST,
                   connection);
        RemoveConnection(slot);
    }
}

void RakPeer::SendRequest(Connection& connection, uint64_t now)
{
    uint8_t buffer[kHeaderSize + 1 + 8 + 8 + 1 + kMaximumPasswordLength];
    ByteWriter writer(buffer, sizeof(buffer));
    writer.Header(kConnectionRequest);
    writer.U8(kVersion);
    writer.U64(m_Guid.value);
    writer.U64(now + connection.requestStampKey);
    writer.U8(static_cast<uint8_t>(connection.passwordLength));
    writer.Bytes(connection.password, connection.passwordLength);
    SendDatagram(buffer, writer.Size(), connection.address);
    --connection.attemptsLeft;
    connection.nextAttemptMs = now + connection.attemptIntervalMs;
}

void RakPeer::SendHandshakeAnswer(uint8_t kind, const SystemAddress& to, uint64_t echoedTime, uint64_t now,
                                  uint64_t token)
{
    uint8_t buffer[64];
    ByteWriter writer(buffer, sizeof(buffer));
    writer.Header(static_cast<DatagramKind>(kind));
    writer.U64(m_Guid.value);
    writer.U64(echoedTime);
    writer.U64(now);
    writer.U32(ntohl(to.address));
    writer.U16(to.port);
    writer.U64(token);
    SendDatagram(buffer, writer.Size(), to);
}

void RakPeer::SendConfirmation(Connection& connection, uint64_t now)
{
    SendHandshakeAnswer(kConnectionConfirmed, connection.address, connection.acceptTime, now, connection.acceptToken);
    connection.nextConfirmMs = now + connection.attemptIntervalMs;
}

void RakPeer::RefuseStranger(const SystemAddress& to, uint8_t reason, uint64_t now)
{
    if (m_StrangerRefusals.Take(to.address, to.port, now))
        SendRefusal(to, reason);
}

void RakPeer::SendConnectedPing(Connection& connection, uint64_t now)
{
    uint8_t ping[9];
    ping[0] = kConnectedPing;
    WriteBigEndian64(ping + 1, now);
    QueueControl(connection, ping, sizeof(ping), UNRELIABLE, 0, IMMEDIATE_PRIORITY, now);
}

void RakPeer::SendRefusal(const SystemAddress& to, uint8_t reason)
{
    uint8_t buffer[16];
    ByteWriter writer(buffer, sizeof(buffer));
    writer.Header(kConnectionRefused);
    writer.U8(reason);
    writer.U64(m_Guid.value);
    SendDatagram(buffer, writer.Size(), to);
}

void RakPeer::SendDatagram(const uint8_t* data, uint32_t length, const SystemAddress& to)
{
    uint32_t copies = 1;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Filter != nullptr)
            copies = m_Filter(data, length, to, m_FilterUserData);
    }
    if (m_Socket < 0)
        return;
    const sockaddr_in target = ToSocketAddress(to);
    for (uint32_t i = 0; i < copies; ++i)
        sendto(m_Socket, data, length, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
               sizeof(target));
}

void RakPeer::QueueControl(Connection& connection, const uint8_t* data, uint32_t length, PacketReliability reliability,
                           uint8_t channel, PacketPriority priority, uint64_t now)
{
    if (!connection.reliability.Queue(data, length, priority, reliability, channel, true, now))
        return;
    ConnectionOutput output(*this, connection, now);
    connection.reliability.Flush(now, output);
}

Packet* RakPeer::MakePacket(const uint8_t* data, uint32_t length, const SystemAddress& from, const RakNetGUID& guid,
                            bool unconnected)
{
    Packet* packet =
        static_cast<Packet*>(MallocWithLabel(sizeof(Packet) + length, 16, kMemNetwork, 0, __FILE__, __LINE__));
    if (packet == nullptr)
        return nullptr;
    packet->systemAddress = from;
    packet->guid = guid;
    packet->length = length;
    packet->bitSize = unconnected ? 0 : length * 8u;
    packet->data = reinterpret_cast<uint8_t*>(packet + 1);
    memcpy(packet->data, data, length);
    return packet;
}

void RakPeer::PushPacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    Mutex::AutoLock lock(m_PacketLock);
    m_Packets.push_back(packet);
    m_PacketCount.fetch_add(1, std::memory_order_acq_rel);
}

void RakPeer::QueueEvent(uint8_t identifier, const Connection& connection)
{
    PushPacket(MakePacket(&identifier, 1, connection.address, connection.guid, false));
}

void RakPeer::ClearPackets()
{
    Mutex::AutoLock lock(m_PacketLock);
    for (Packet* packet : m_Packets)
        FreeWithLabel(packet, kMemNetwork);
    m_Packets.clear();
    m_PacketCount.store(0, std::memory_order_release);
}

RakPeer::Connection* RakPeer::Find(const SystemAddress& address) const
{
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        Connection* connection = m_Slots[slot];
        if (connection != nullptr && connection->address == address)
            return connection;
    }
    return nullptr;
}

int RakPeer::FindFreeSlot() const
{
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
    {
        if (m_Slots[slot] == nullptr)
            return slot;
    }
    return -1;
}

uint32_t RakPeer::IncomingCount() const
{
    uint32_t count = 0;
    for (uint16_t slot = 0; slot < m_SlotCount; ++slot)
        count += m_Slots[slot] != nullptr && m_Slots[slot]->incoming ? 1 : 0;
    return count;
}

RakPeer::Connection* RakPeer::NewConnection(int slot, const SystemAddress& address, uint64_t now)
{
    Connection* connection = ZANTH_NEW(Connection, kMemNetwork)();
    if (connection == nullptr)
        return nullptr;
    connection->state = kConnecting;
    connection->address = address;
    connection->address.systemIndex = static_cast<uint16_t>(slot);
    connection->guid = UNASSIGNED_RAKNET_GUID;
    connection->incoming = false;
    connection->reportCloseLocally = false;
    connection->remoteClosed = false;
    connection->heardData = false;
    connection->acceptToken = 0;
    connection->acceptTime = 0;
    connection->acceptReceivedMs = 0;
    connection->nextConfirmMs = 0;
    connection->requestStampKey = RequestStampKey(address, now);
    connection->firstRequestMs = now;
    connection->attemptsLeft = 0;
    connection->attemptIntervalMs = kDefaultAttemptIntervalMs;
    connection->nextAttemptMs = 0;
    connection->passwordLength = 0;
    connection->timeoutMs = m_DefaultTimeoutMs;
    connection->lastReceiveMs = now;
    connection->disconnectDeadlineMs = 0;
    connection->clockOffset = 0;
    connection->bestRoundTrip = 0xFFFFFFFFu;
    connection->lastPing = -1;
    connection->nextPingMs = 0;
    connection->externalAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_Slots[slot] = connection;
    return connection;
}

void RakPeer::RemoveConnection(int slot)
{
    if (slot < 0 || slot >= m_SlotCount || m_Slots[slot] == nullptr)
        return;
    ZANTH_DELETE(m_Slots[slot], kMemNetwork);
    m_Slots[slot] = nullptr;
}

RakPeerInterface* CreateRakPeer()
{
    return ZANTH_NEW(RakPeer, kMemNetwork)();
}

void DestroyRakPeer(RakPeerInterface* peer)
{
    ZANTH_DELETE(peer, kMemNetwork);
}
} // namespace RakNetKit

// Broadcast discovery and the library's routing of the host accessors that go with it, the relay
// peer connection and the connection information.

#include "Runtime/Transport/TransportDiscovery.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Runtime/Transport/TransportWorker.h"
#include "Runtime/Transport/WebSocketHost.h"
#include "Runtime/Transport/WireFormat.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace TransportDiscoveryDetail
{
constinit BroadcastAddressSource g_AddressSource = nullptr;

const int kMaxBroadcastPort = 0xFFFE;
const uint8_t kBroadcastPacketType = 9;
const uint32_t kKeyOffset = 5;
const uint32_t kVersionOffset = 41;
const uint32_t kSubversionOffset = 45;

void FreeSocket(BroadcastDiscoveryRecord& record)
{
    if (record.m_Socket == nullptr)
        return;
    record.m_Socket->~UdpSocket();
    ZANTH_FREE(kMemZnet, record.m_Socket);
    record.m_Socket = nullptr;
}

void FreePacket(BroadcastDiscoveryRecord& record)
{
    if (record.m_Packet != nullptr)
        ZANTH_FREE(kMemZnet, record.m_Packet);
    record.m_Packet = nullptr;
}
} // namespace TransportDiscoveryDetail

using namespace TransportDiscoveryDetail;

void SetBroadcastAddressSourceForTests(BroadcastAddressSource source)
{
    g_AddressSource = source;
}

int ReadBroadcastAddresses(uint32_t* addresses, int maximum)
{
    return g_AddressSource != nullptr ? g_AddressSource(addresses, maximum) : GetBroadcastAddresses(addresses, maximum);
}

void SendBroadcastRound(BroadcastDiscoveryRecord& record, const uint32_t* addresses, int count)
{
    const uint32_t state = record.m_State.load(std::memory_order_acquire);
    if (state == kBroadcastStopRequested)
    {
        record.m_State.store(kBroadcastStopped, std::memory_order_release);
        return;
    }
    if (state != kBroadcastRunning || count <= 0 || record.m_Packet == nullptr || record.m_Socket == nullptr)
        return;
    const uint32_t now = GetTimeMs();
    if (now - record.m_LastSendTime < record.m_Interval)
        return;
    for (int i = 0; i < count; ++i)
    {
        sockaddr_in target = {};
        target.sin_family = AF_INET;
        target.sin_port = record.m_Port;
        target.sin_addr.s_addr = addresses[i];
        UdpSocketSendTo(record.m_Socket, record.m_Packet, record.m_PacketLength, reinterpret_cast<sockaddr*>(&target),
                        sizeof(target));
    }
    record.m_LastSendTime = now;
}

void DestroyBroadcastRecord(BroadcastDiscoveryRecord* record)
{
    if (record == nullptr)
        return;
    FreeSocket(*record);
    FreePacket(*record);
    ZANTH_DELETE(record, kMemZnet);
}

void TransportLibrary::SendBroadcasts()
{
    if (BroadcastDiscoveryRecord* record = m_Broadcast.load(std::memory_order_acquire))
        SendBroadcastRound(*record, m_BroadcastAddresses, m_BroadcastAddressCount);
}

bool TransportLibrary::StartBroadcastDiscovery(int hostId, int broadcastPort, int32_t key, int32_t version,
                                               int32_t subversion, const void* payload, int payloadSize,
                                               uint32_t interval, uint8_t* error)
{
    *error = kTransportOk;
    if (broadcastPort <= 0 || broadcastPort > kMaxBroadcastPort || key < 0 || version < 0 || subversion < 0)
    {
        LogTransportError("%s", TransportMessages::kBroadcastParameters);
        *error = kTransportWrongOperation;
        return false;
    }
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return false;
    }
    if (m_BroadcastAddressCount <= 0)
    {
        LogTransportError("%s", TransportMessages::kNoBroadcastAddresses);
        *error = kTransportWrongOperation;
        return false;
    }
    if (payload == nullptr || payloadSize < 0)
        payloadSize = 0;
    if (payloadSize > static_cast<int>(m_Config.m_MaxPacketSize) - static_cast<int>(kBroadcastHeaderSize))
    {
        LogTransportError("%s", TransportMessages::kBroadcastTooLong);
        *error = kTransportMessageTooLong;
        return false;
    }
    BroadcastDiscoveryRecord* record = m_Broadcast.load(std::memory_order_acquire);
    if (record == nullptr)
    {
        record = ZANTH_NEW(BroadcastDiscoveryRecord, kMemZnet)();
        void* storage = record != nullptr ? ZANTH_MALLOC_ALIGNED(kMemZnet, sizeof(UdpSocket), 16) : nullptr;
        if (storage != nullptr)
            record->m_Socket = CreateUdpSocket(storage);
        const bool opened = record != nullptr && record->m_Socket != nullptr && record->m_Socket->GetDescriptor() >= 0;
        if (!opened || !EnableSocketBroadcast(record->m_Socket))
        {
            LogTransportError("%s", opened ? TransportMessages::kCannotSetBroadcastOption
                                           : TransportMessages::kCannotOpenBroadcastSocket);
            if (record != nullptr && record->m_Socket == nullptr && storage != nullptr)
                ZANTH_FREE(kMemZnet, storage);
            DestroyBroadcastRecord(record);
            *error = kTransportNoResources;
            return false;
        }
        m_Broadcast.store(record, std::memory_order_release);
    }
    else if (record->m_State.load(std::memory_order_acquire) != kBroadcastStopped)
    {
        LogTransportError("%s", TransportMessages::kBroadcastAlreadyRunning);
        *error = kTransportWrongOperation;
        return false;
    }

    const uint16_t length = static_cast<uint16_t>(payloadSize + static_cast<int>(kBroadcastHeaderSize));
    uint8_t* packet = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemZnet, length, 16));
    if (packet == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    memset(packet, 0, length);
    packet[kSystemTypeOffset] = kBroadcastPacketType;
    ProtocolEngine* engine = m_Hosts[hostId]->GetProtocolEngine();
    const int localPort = engine != nullptr ? engine->GetLocalPort() : -1;
    WriteBigEndian16(packet + 3, static_cast<uint16_t>(localPort > 0 ? localPort : 0));
    WriteBigEndian32(packet + kKeyOffset, static_cast<uint32_t>(key));
    WriteBigEndian32(packet + kVersionOffset, static_cast<uint32_t>(version));
    WriteBigEndian32(packet + kSubversionOffset, static_cast<uint32_t>(subversion));
    if (payloadSize != 0)
        memcpy(packet + kBroadcastHeaderSize, payload, static_cast<size_t>(payloadSize));

    FreePacket(*record);
    record->m_Packet = packet;
    record->m_PacketLength = length;
    record->m_Port = htons(static_cast<uint16_t>(broadcastPort));
    record->m_Interval = interval;
    record->m_LastSendTime = GetTimeMs();
    record->m_State.store(kBroadcastRunning, std::memory_order_seq_cst);
    if (m_Worker != nullptr)
        m_Worker->Wake();
    return true;
}

void TransportLibrary::StopBroadcastDiscovery()
{
    BroadcastDiscoveryRecord* record = m_Broadcast.load(std::memory_order_acquire);
    if (record == nullptr)
    {
        LogTransportError("%s", TransportMessages::kBroadcastSocketMissing);
        return;
    }
    uint32_t running = kBroadcastRunning;
    record->m_State.compare_exchange_strong(running, kBroadcastStopRequested, std::memory_order_seq_cst);
}

bool TransportLibrary::IsBroadcastDiscoveryRunning() const
{
    const BroadcastDiscoveryRecord* record = m_Broadcast.load(std::memory_order_acquire);
    return record != nullptr && record->m_State.load(std::memory_order_acquire) != kBroadcastStopped;
}

void TransportLibrary::SetBroadcastCredentials(int hostId, int32_t key, int32_t version, int32_t subversion,
                                               uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return;
    }
    m_Hosts[hostId]->SetBroadcastCredentials(key, version, subversion, error);
}

bool TransportLibrary::GetBroadcastConnectionInfo(int hostId, char* address, int addressSize, int* port,
                                                  uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return false;
    }
    return m_Hosts[hostId]->GetBroadcastConnectionInfo(address, addressSize, port, error);
}

bool TransportLibrary::GetBroadcastConnectionMessage(int hostId, void* buffer, int bufferSize, int* receivedSize,
                                                     uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return false;
    }
    return m_Hosts[hostId]->GetBroadcastConnectionMessage(buffer, bufferSize, receivedSize, error);
}

uint16_t TransportLibrary::ConnectToNetworkPeer(int hostId, const char* relayAddress, uint16_t port,
                                                uint16_t exceptionConnectionId, uint16_t relaySlotId,
                                                uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                                uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t* error)
{
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return 0;
    }
    return m_Hosts[hostId]->ConnectToNetworkPeer(relayAddress, port, exceptionConnectionId, relaySlotId, networkId,
                                                 sourceId, nodeId, bytesPerSecond, bucketSizeFactor, error);
}

bool TransportLibrary::GetConnectionInfo(int hostId, int connectionId, char* address, int addressSize, int* port,
                                         uint64_t* networkId, uint16_t* relaySlotId, uint8_t* error)
{
    if (addressSize > 0)
        address[0] = '\0';
    if (hostId == kWebSocketHostId)
    {
        *error = kTransportWrongOperation;
        return false;
    }
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return false;
    }
    return m_Hosts[hostId]->GetConnectionInfo(connectionId, address, addressSize, port, networkId, relaySlotId, error);
}

int TransportLibrary::AddWebSocketHost(const HostTopology& topology, const char* address, uint16_t port)
{
    if (m_WebSocketHost != nullptr)
    {
        LogTransportError("%s", TransportMessages::kWebSocketHostExists);
        return -1;
    }
    if (!PacketSizesFit(topology))
        return -1;
    WebSocketHost* host = ZANTH_NEW(WebSocketHost, kMemZnet)(topology, m_Config.m_MaxPacketSize);
    if (host == nullptr || !host->Init(address, port))
    {
        if (host != nullptr)
            ZANTH_DELETE(host, kMemZnet);
        LogTransportError("%s", TransportMessages::kCannotInitializeWebSocketServer);
        return -1;
    }
    host->SetHostId(kWebSocketHostId);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_WebSocketHost = host;
    if (m_Worker != nullptr)
    {
        m_Worker->SetWebSocketHost(host);
        m_Worker->Wake();
    }
    return kWebSocketHostId;
}

#include "Runtime/Cluster/ClusterTransport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Cluster/ClusterMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportRecords.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint8_t kStartMessage = 'S';
constexpr uint8_t kAckMessage = 1;
constexpr uint32_t kClusterDisconnectTimeoutMs = 100000;
constexpr uint32_t kClusterMinUpdateTimeoutMs = 1;
constexpr double kPollSleepSeconds = 0.001;
constexpr int kMaxPortTextLength = 5;
constexpr float kReceiveGrowth = 1.1f;
// The QoS numbers of the channel table: reliable, and reliable fragmented for the sync block,
// which may span packets.
constexpr uint8_t kQosNumberReliable = 3;
constexpr uint8_t kQosNumberReliableFragmented = 4;

void LogClusterError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

template<class... Args>
void LogClusterErrorFormat(const char* format, Args... arguments)
{
    char message[256];
    snprintf(message, sizeof(message), format, arguments...);
    LogClusterError(message);
}

bool IsAddressCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '*' || c == '.';
}

uint16_t ClampToU16(int value)
{
    return static_cast<uint16_t>(std::clamp(value, 0, 65535));
}

int32_t ElapsedSince(uint32_t start)
{
    return static_cast<int32_t>(GetTimeMs() - start);
}
} // namespace

bool ParseClusterAddress(const char* text, std::string& host, uint16_t& port)
{
    const size_t length = strlen(text);
    const char* colon = strrchr(text, ':');
    if (colon == nullptr)
    {
        LogClusterError(ClusterMessages::kInvalidIpFormat);
        return false;
    }
    // A slave keeps its server's address in a field of 128 bytes; a longer text never names a
    // host this parser would accept anyway.
    if (length > kClusterMaxAddressLength)
    {
        LogClusterError(ClusterMessages::kInvalidIpOrPort);
        return false;
    }
    const char* hostBegin = text;
    for (const char* c = text; c < colon; ++c)
    {
        if (*c == '/')
            hostBegin = c + 1;
    }
    const std::string hostText(hostBegin, colon);
    const std::string portText(colon + 1);
    const bool valid = std::all_of(hostText.begin(), hostText.end(), IsAddressCharacter) &&
                       std::all_of(portText.begin(), portText.end(), IsAddressCharacter) &&
                       portText.size() <= kMaxPortTextLength;
    if (!valid)
    {
        LogClusterError(ClusterMessages::kInvalidIpOrPort);
        return false;
    }
    port = (portText.empty() || portText[0] == '*') ? 0 : ClampToU16(atoi(portText.c_str()));
    host = (!hostText.empty() && hostText[0] == '*') ? std::string() : hostText;
    return true;
}

void ClusterTransport::PollSleep()
{
    m_PollSleeps.fetch_add(1, std::memory_order_relaxed);
    ThreadSleep(kPollSleepSeconds);
}

int ClusterTransport::ReadHost(int hostId, uint16_t* connectionId, uint8_t* channelId, void* buffer,
                               uint16_t bufferSize, uint16_t* receivedSize, uint8_t* error)
{
    m_HostReads.fetch_add(1, std::memory_order_relaxed);
    return m_Transport->ReceiveFromHost(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

void LogClusterTransportError(const char* step, uint8_t error)
{
    if (error != kTransportOk)
        LogClusterErrorFormat(ClusterMessages::kZnetErrorFormat, step, static_cast<int>(error));
}

ClusterTransport::ClusterTransport(int packetSize)
{
    GlobalConfig config;
    config.m_ThreadAwakeTimeout = 1;
    config.m_MaxPacketSize = ClampToU16(packetSize);
    void* storage = NewWithLabel(sizeof(TransportLibrary), kMemClusterRenderer, 16, __FILE__, __LINE__);
    m_Transport = storage != nullptr ? new (storage) TransportLibrary(&config) : nullptr;
}

ClusterTransport::~ClusterTransport()
{
    if (m_Transport != nullptr)
    {
        DeleteWithLabel(m_Transport, kMemClusterRenderer);
    }
    m_Transport = nullptr;
}

int ClusterTransport::OpenHost(const char* address, int connectionCount, int packetSize, int fragmentSize)
{
    std::string host;
    uint16_t port = 0;
    if (m_Transport == nullptr || !ParseClusterAddress(address, host, port))
        return -1;
    ConnectionConfig config;
    config.SetPacketSize(ClampToU16(packetSize));
    config.m_FragmentSize = ClampToU16(fragmentSize);
    config.m_DisconnectTimeout = kClusterDisconnectTimeoutMs;
    config.SetIsAcksLong(true);
    config.m_MinUpdateTimeout = kClusterMinUpdateTimeoutMs;
    config.AddChannel(kQosNumberReliable);
    config.AddChannel(kQosNumberReliable);
    config.AddChannel(kQosNumberReliableFragmented);
    HostTopology topology(config, ClampToU16(connectionCount));
    return m_Transport->AddHost(topology, host.empty() ? nullptr : host.c_str(), port, 0, 0);
}

// --- Master ---

ClusterMasterTransport::ClusterMasterTransport(const char* address, int slaveCount, int packetSize, int fragmentSize)
    : ClusterTransport(packetSize), m_HostId(-1), m_Clients(kMemDynamicArray)
{
    m_HostId = OpenHost(address, slaveCount, packetSize, fragmentSize);
    if (m_HostId == -1)
        LogClusterError(ClusterMessages::kMasterOpenFailed);
}

void ClusterMasterTransport::WaitForSubscribers(int count)
{
    if (m_HostId == -1 || m_Transport == nullptr)
        return;
    for (;;)
    {
        uint8_t buffer[3];
        uint16_t connectionId = 0, received = 0;
        uint8_t channel = 0, error = 0;
        const int event = ReadHost(m_HostId, &connectionId, &channel, buffer, sizeof(buffer),
                                                       &received, &error);
        LogClusterTransportError(ClusterMessages::kFailedToWaitForSubscriber, error);
        if (event == kConnectEvent)
        {
            m_Clients.push_back(connectionId);
            if (static_cast<int>(m_Clients.size()) >= count)
                return;
        }
        else if (event == kDisconnectEvent)
            return;
        else if (event == kNothingEvent)
            PollSleep();
    }
}

void ClusterMasterTransport::SendStart()
{
    for (int32_t client : m_Clients)
    {
        uint8_t error = 0;
        m_Transport->Send(m_HostId, client, kClusterStartChannel, &kStartMessage, 1, &error);
        LogClusterTransportError(ClusterMessages::kFailedToSendStart, error);
    }
}

void ClusterMasterTransport::Publish(const dynamic_array<uint8_t>& block)
{
    for (int32_t client : m_Clients)
    {
        uint8_t error = 0;
        m_Transport->Send(m_HostId, client, kClusterSyncChannel, block.data(), static_cast<int>(block.size()), &error);
        LogClusterTransportError(ClusterMessages::kFailedToPublish, error);
    }
}

void ClusterMasterTransport::WaitForAcks(int timeoutMs)
{
    const uint32_t start = GetTimeMs();
    if (m_Clients.empty())
        return;
    dynamic_array<int32_t> acknowledged(kMemTempAlloc);
    for (;;)
    {
        uint8_t buffer[1];
        uint16_t connectionId = 0, received = 0;
        uint8_t channel = 0, error = 0;
        const int event = ReadHost(m_HostId, &connectionId, &channel, buffer, sizeof(buffer),
                                                       &received, &error);
        LogClusterTransportError(ClusterMessages::kFailedToReadAck, error);
        if (event == kDataEvent && channel == kClusterAckChannel && received == 1 && buffer[0] == kAckMessage)
            acknowledged.push_back(connectionId);
        else if (event == kDisconnectEvent)
        {
            int32_t* found = std::find(m_Clients.begin(), m_Clients.end(), static_cast<int32_t>(connectionId));
            if (found != m_Clients.end())
            {
                LogClusterErrorFormat(ClusterMessages::kClientDisconnected, static_cast<int>(connectionId));
                m_Clients.erase(found);
            }
        }
        const int32_t elapsed = ElapsedSince(start);
        if (elapsed > timeoutMs)
        {
            LogClusterErrorFormat(ClusterMessages::kAckTimeout, static_cast<int>(elapsed),
                                  static_cast<int>(acknowledged.size()));
            m_Clients.assign(acknowledged.begin(), acknowledged.end());
        }
        if (acknowledged.size() >= m_Clients.size())
            return;
        if (event == kNothingEvent)
            PollSleep();
    }
}

// --- Slave ---

ClusterSlaveTransport::ClusterSlaveTransport(const char* serverAddress, const char* localAddress, int packetSize,
                                             int fragmentSize)
    : ClusterTransport(packetSize), m_ReceiveSize(kClusterInitialReceiveSize), m_ConnectionId(0), m_HostId(-1),
      m_Subscribed(false)
{
    m_HostId = OpenHost(localAddress, 1, packetSize, fragmentSize);
    if (m_HostId == -1)
        LogClusterError(ClusterMessages::kSlaveOpenFailed);
    m_ServerAddress = serverAddress;
}

ClusterSlaveTransport::~ClusterSlaveTransport()
{
    Unsubscribe();
}

void ClusterSlaveTransport::Subscribe()
{
    std::string host;
    uint16_t port = 0;
    if (m_Transport == nullptr || !ParseClusterAddress(m_ServerAddress.c_str(), host, port))
        return;
    uint8_t error = 0;
    m_ConnectionId = m_Transport->Connect(m_HostId, host.c_str(), port, 0, &error);
    LogClusterTransportError(ClusterMessages::kFailedToSubscribe, error);
    m_Subscribed = error == kTransportOk && m_ConnectionId != 0;
}

bool ClusterSlaveTransport::ListenForStart()
{
    // Without a connection no start can come; the first sync's time-out then ends the node.
    if (!m_Subscribed)
        return true;
    for (;;)
    {
        uint8_t buffer[1];
        uint16_t connectionId = 0, received = 0;
        uint8_t channel = 0, error = 0;
        const int event =
            ReadHost(m_HostId, &connectionId, &channel, buffer, sizeof(buffer), &received, &error);
        if (event == kDisconnectEvent && connectionId == m_ConnectionId)
        {
            // The connection to the master is gone (refused, never answered, or closed by the
            // master), and with it every start that could come: the node ends here, and says why
            // even when the master left without an error.
            LogClusterErrorFormat(ClusterMessages::kZnetErrorFormat, ClusterMessages::kFailedToListenToStart,
                                  static_cast<int>(error));
            m_Subscribed = false;
            return false;
        }
        LogClusterTransportError(ClusterMessages::kFailedToListenToStart, error);
        if (event == kDataEvent && channel == kClusterStartChannel && received == 1 && buffer[0] == kStartMessage)
            return true;
        if (event == kNothingEvent)
            PollSleep();
    }
}

bool ClusterSlaveTransport::ReceiveSyncData(dynamic_array<uint8_t>& buffer, int timeoutMs)
{
    buffer.resize_uninitialized(static_cast<size_t>(m_ReceiveSize));
    const uint32_t start = GetTimeMs();
    for (;;)
    {
        uint16_t connectionId = 0, received = 0;
        uint8_t channel = 0, error = 0;
        const uint16_t room = ClampToU16(static_cast<int>(buffer.size()));
        const int event = m_Transport != nullptr
                              ? ReadHost(m_HostId, &connectionId, &channel, buffer.data(), room,
                                                             &received, &error)
                              : static_cast<int>(kNothingEvent);
        if (error == kTransportMessageTooLong && received > room)
        {
            m_ReceiveSize = static_cast<int>(static_cast<float>(received) * kReceiveGrowth);
            buffer.resize_uninitialized(static_cast<size_t>(m_ReceiveSize));
            continue;
        }
        LogClusterTransportError(ClusterMessages::kFailedToGetSyncData, error);
        if (event == kDataEvent && channel == kClusterSyncChannel)
        {
            buffer.resize_uninitialized(received);
            return true;
        }
        const int32_t elapsed = ElapsedSince(start);
        if (elapsed > timeoutMs)
        {
            LogClusterErrorFormat(ClusterMessages::kSyncDataTimeout, static_cast<int>(elapsed));
            return false;
        }
        if (event == kNothingEvent)
            PollSleep();
    }
}

void ClusterSlaveTransport::SendAck()
{
    uint8_t error = 0;
    m_Transport->Send(m_HostId, m_ConnectionId, kClusterAckChannel, &kAckMessage, 1, &error);
    LogClusterTransportError(ClusterMessages::kFailedToSendAck, error);
}

void ClusterSlaveTransport::Unsubscribe()
{
    if (m_Transport == nullptr || !m_Subscribed)
        return;
    uint8_t error = 0;
    m_Transport->Disconnect(m_HostId, m_ConnectionId, &error);
    LogClusterTransportError(ClusterMessages::kFailedToUnsubscribe, error);
    m_Subscribed = false;
}

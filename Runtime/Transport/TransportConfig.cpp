#include "Runtime/Transport/TransportConfig.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>
#include <new>

using namespace TransportMessages;

namespace
{
const QosDescriptor kQosTable[kQosTypeCount] = {
    {0, 3},
    {kQosFragmented, 6},
    {kQosOrdered, 4},
    {kQosReliable, 5},
    {kQosReliable | kQosFragmented, 8},
    {kQosReliable | kQosOrdered, 6},
    {kQosLatestOnly, 4},
    {kQosReliable | kQosLatestOnly, 6},
    {kQosReliable | kQosAllCost, 5},
};

const uint32_t kDefaultMinUpdateTimeout = 10;

void AppendBigEndian16(uint8_t*& at, uint16_t value)
{
    *at++ = static_cast<uint8_t>(value >> 8);
    *at++ = static_cast<uint8_t>(value);
}

void AppendBigEndian32(uint8_t*& at, uint32_t value)
{
    *at++ = static_cast<uint8_t>(value >> 24);
    *at++ = static_cast<uint8_t>(value >> 16);
    *at++ = static_cast<uint8_t>(value >> 8);
    *at++ = static_cast<uint8_t>(value);
}

uint32_t LargerOf(uint32_t a, uint32_t b)
{
    return a > b ? a : b;
}
} // namespace

const QosDescriptor& GetQosDescriptor(uint8_t qos)
{
    if (qos >= kQosTypeCount)
    {
        ConsolePrintf(kWrongQosType, qos);
        return kQosTable[0];
    }
    return kQosTable[qos];
}

uint16_t GetMinPacketSize()
{
    return kMinPacketSize;
}

void ConnectionConfigValues::CopyValuesFrom(const ConnectionConfigValues& source)
{
    *this = source;
    if (m_MinUpdateTimeout == 0)
    {
        m_MinUpdateTimeout = kDefaultMinUpdateTimeout;
        LogTransportError("%s", kMinUpdateTimeoutZero);
    }
}

ConnectionConfig::ConnectionConfig(const ConnectionConfig& other)
{
    *this = other;
}

ConnectionConfig& ConnectionConfig::operator=(const ConnectionConfig& other)
{
    if (this == &other)
        return *this;
    CopyValuesFrom(other);
    m_ChannelCount = other.m_ChannelCount;
    memcpy(m_Channels, other.m_Channels, sizeof(m_Channels));
    if (m_IsAcksLong && HasReliableChannel())
        m_AcksType = kAcksLong;
    return *this;
}

bool ConnectionConfig::SetPacketSize(uint16_t size)
{
    if (size < kMinPacketSize)
    {
        LogTransportError(kPacketSizeTooSmall, size, kMinPacketSize);
        return false;
    }
    m_PacketSize = size;
    return true;
}

uint8_t ConnectionConfig::AddChannel(uint8_t qos)
{
    if (m_ChannelCount >= kMaxChannelCount)
    {
        LogTransportError("%s", kChannelLimitExceeded);
        return 0;
    }
    m_Channels[m_ChannelCount] = qos;
    if (GetQosDescriptor(qos).flags & kQosReliable)
        m_AcksType = m_IsAcksLong ? kAcksLong : kAcksShort;
    return m_ChannelCount++;
}

uint8_t ConnectionConfig::GetChannel(uint8_t channelId) const
{
    if (channelId >= m_ChannelCount)
    {
        LogTransportError(kChannelOutOfRange, static_cast<size_t>(m_ChannelCount) - 1, channelId);
        return 0;
    }
    return m_Channels[channelId];
}

void ConnectionConfig::SetIsAcksLong(bool isLong)
{
    m_IsAcksLong = isLong ? 1 : 0;
    if (isLong && HasReliableChannel())
        m_AcksType = kAcksLong;
}

bool ConnectionConfig::HasReliableChannel() const
{
    for (uint8_t i = 0; i < m_ChannelCount; ++i)
    {
        if (m_Channels[i] < kQosTypeCount && (kQosTable[m_Channels[i]].flags & kQosReliable))
            return true;
    }
    return false;
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
    : m_MaxDefaultConnections(maxDefaultConnections), m_DefaultConfig(defaultConfig), m_SpecialConfigs(kMemZnet)
{
}

HostTopology::HostTopology(const HostTopology& other)
    : m_MaxDefaultConnections(other.m_MaxDefaultConnections)
    , m_ReceivedPoolSize(other.m_ReceivedPoolSize)
    , m_SentMessagePoolSize(other.m_SentMessagePoolSize)
    , m_MessagePoolSizeGrowthFactor(other.m_MessagePoolSizeGrowthFactor)
    , m_DefaultConfig(other.m_DefaultConfig)
    , m_SpecialConfigs(kMemZnet)
{
    for (const ConnectionConfig* config : other.m_SpecialConfigs)
        AddSpecialConnectionConfig(*config);
}

HostTopology::~HostTopology()
{
    for (ConnectionConfig* config : m_SpecialConfigs)
        ZANTH_DELETE(config, kMemZnet);
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    // The id of a special config is its 1-based index in a 16-bit word, so the list ends at 65535.
    if (m_SpecialConfigs.size() >= kMaxSpecialConnectionConfigs)
    {
        LogTransportError("%s", kSpecialConfigLimitExceeded);
        return 0;
    }
    ConnectionConfig* copy = ZANTH_NEW(ConnectionConfig, kMemZnet)(config);
    if (copy == nullptr)
        return 0;
    size_t before = m_SpecialConfigs.size();
    m_SpecialConfigs.push_back(copy);
    if (m_SpecialConfigs.size() == before)
    {
        ZANTH_DELETE(copy, kMemZnet);
        return 0;
    }
    return static_cast<uint16_t>(m_SpecialConfigs.size());
}

uint32_t ComputeConfigCrc(const ConnectionConfigValues& values, const uint8_t* qos, uint8_t channelCount)
{
    uint32_t crc = Crc32Init();
    crc = Crc32Update(crc, qos, channelCount);
    uint8_t fields[2 * 2 + 8 * 4 + 3];
    uint8_t* at = fields;
    AppendBigEndian16(at, values.m_PacketSize);
    AppendBigEndian16(at, values.m_FragmentSize);
    AppendBigEndian32(at, values.m_ResendTimeout);
    AppendBigEndian32(at, values.m_DisconnectTimeout);
    AppendBigEndian32(at, values.m_ConnectTimeout);
    AppendBigEndian32(at, values.m_PingTimeout);
    AppendBigEndian32(at, values.m_ReducedPingTimeout);
    AppendBigEndian32(at, values.m_RelayResendTimeout);
    AppendBigEndian32(at, values.m_RelayKeepAliveTimeout);
    AppendBigEndian32(at, values.m_AllCostTimeout);
    *at++ = static_cast<uint8_t>(values.m_AcksType);
    *at++ = values.m_IsAcksLong;
    *at++ = values.m_UsePlatformSpecificProtocols;
    crc = Crc32Update(crc, fields, sizeof(fields));
    return Crc32Finish(crc);
}

uint32_t ComputeMaxTimeout(const ConnectionConfigValues& values)
{
    uint32_t largest = values.m_ConnectTimeout;
    largest = LargerOf(largest, values.m_ResendTimeout);
    largest = LargerOf(largest, values.m_PingTimeout);
    largest = LargerOf(largest, values.m_ReducedPingTimeout);
    largest = LargerOf(largest, values.m_RelayResendTimeout);
    largest = LargerOf(largest, values.m_RelayKeepAliveTimeout);
    largest = LargerOf(largest, values.m_AllCostTimeout);
    largest = LargerOf(largest, values.m_DisconnectTimeout);
    return largest + values.m_MinUpdateTimeout;
}

bool RuntimeConnectionConfig::Build(const ConnectionConfig& config)
{
    CopyValuesFrom(config);
    m_ChannelCount = config.GetChannelCount();
    // One byte more than the channels, so that a configuration without channels still owns an array.
    m_Qos = static_cast<uint8_t*>(ZANTH_MALLOC(kMemZnet, static_cast<size_t>(m_ChannelCount) + 1));
    if (m_Qos == nullptr)
        return false;
    memcpy(m_Qos, config.GetChannels(), m_ChannelCount);
    m_ConfigCrc = __builtin_bswap32(ComputeConfigCrc(*this, m_Qos, m_ChannelCount));
    m_MaxTimeout = ComputeMaxTimeout(*this);
    return true;
}

void RuntimeConnectionConfig::Release()
{
    ZANTH_FREE(kMemZnet, m_Qos);
    m_Qos = nullptr;
    m_ChannelCount = 0;
}

const RuntimeConnectionConfig& RuntimeHostTopology::GetConfigForConnection(uint32_t connectionId) const
{
    if (connectionId >= 1 && connectionId <= m_SpecialCount)
        return m_SpecialConfigs[connectionId - 1];
    return m_DefaultConfig;
}

bool BuildRuntimeHostTopology(const HostTopology& topology, RuntimeHostTopology& runtime)
{
    runtime.m_MaxDefaultConnections = topology.m_MaxDefaultConnections;
    runtime.m_ReceivedPoolSize = topology.m_ReceivedPoolSize;
    runtime.m_SentMessagePoolSize = topology.m_SentMessagePoolSize;
    runtime.m_MessagePoolSizeGrowthFactor = topology.m_MessagePoolSizeGrowthFactor;
    if (!runtime.m_DefaultConfig.Build(topology.GetDefaultConfig()))
    {
        ReleaseRuntimeHostTopology(runtime);
        return false;
    }

    uint16_t specialCount = topology.GetSpecialConnectionConfigCount();
    if (specialCount > 0)
    {
        void* storage = MallocWithLabel(sizeof(RuntimeConnectionConfig) * specialCount, 16, kMemZnet, 0, __FILE__,
                                        __LINE__);
        if (storage == nullptr)
        {
            ReleaseRuntimeHostTopology(runtime);
            return false;
        }
        runtime.m_SpecialConfigs = static_cast<RuntimeConnectionConfig*>(storage);
        for (uint16_t i = 0; i < specialCount; ++i)
            new (&runtime.m_SpecialConfigs[i]) RuntimeConnectionConfig();
        runtime.m_SpecialCount = specialCount;
        for (uint16_t i = 0; i < specialCount; ++i)
        {
            if (!runtime.m_SpecialConfigs[i].Build(topology.GetSpecialConnectionConfig(i)))
            {
                ReleaseRuntimeHostTopology(runtime);
                return false;
            }
        }
    }

    const RuntimeConnectionConfig& first = runtime.m_DefaultConfig;
    runtime.m_LargestMaxTimeout = first.m_MaxTimeout;
    runtime.m_LargestPacketSize = first.m_PacketSize;
    runtime.m_SmallestMinUpdateTimeout = first.m_MinUpdateTimeout;
    runtime.m_ChannelRecordCount =
        static_cast<uint32_t>(first.m_ChannelCount) * (static_cast<uint32_t>(runtime.m_MaxDefaultConnections) + 1);
    for (uint16_t i = 0; i < runtime.m_SpecialCount; ++i)
    {
        const RuntimeConnectionConfig& special = runtime.m_SpecialConfigs[i];
        runtime.m_LargestMaxTimeout = LargerOf(runtime.m_LargestMaxTimeout, special.m_MaxTimeout);
        if (special.m_PacketSize > runtime.m_LargestPacketSize)
            runtime.m_LargestPacketSize = special.m_PacketSize;
        if (special.m_MinUpdateTimeout < runtime.m_SmallestMinUpdateTimeout)
            runtime.m_SmallestMinUpdateTimeout = special.m_MinUpdateTimeout;
        runtime.m_ChannelRecordCount += special.m_ChannelCount;
    }
    runtime.m_ConnectionRecordCount =
        static_cast<uint32_t>(runtime.m_SpecialCount) + runtime.m_MaxDefaultConnections + 1;
    return true;
}

void ReleaseRuntimeHostTopology(RuntimeHostTopology& runtime)
{
    runtime.m_DefaultConfig.Release();
    if (runtime.m_SpecialConfigs != nullptr)
    {
        for (uint16_t i = 0; i < runtime.m_SpecialCount; ++i)
            runtime.m_SpecialConfigs[i].Release();
        FreeWithLabel(runtime.m_SpecialConfigs, kMemZnet);
    }
    runtime.m_SpecialConfigs = nullptr;
    runtime.m_SpecialCount = 0;
}

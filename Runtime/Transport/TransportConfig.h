#pragma once
// The tunables of the ZNET transport: the library-wide `GlobalConfig`, the per-connection-kind
// `ConnectionConfig` with its channel list, the `HostTopology` that a host is built from, the table
// of channel qualities of service, and the run-time forms a host keeps (`RuntimeHostTopology`,
// `RuntimeConnectionConfig` with the configuration CRC that peers compare).
//
// The script side fills the plain records; a host copies what it needs when it is created, so later
// edits never reach a running host. Validation problems are logged as errors. Any thread, one user
// of a record at a time.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// Flag bits of a channel's quality of service.
enum QosFlags : uint32_t
{
    kQosReliable = 0x01,
    kQosFragmented = 0x02,
    kQosLatestOnly = 0x04,
    kQosOrdered = 0x08,
    kQosAllCost = 0x10,
};

// One row of the QoS table: the flags (low byte used) and the bytes of the message header on the
// wire (3, plus 2 reliable, plus 3 fragmented, plus 1 latest-only or ordered).
struct QosDescriptor
{
    uint32_t flags;
    uint32_t headerSize;
};

constexpr uint8_t kQosTypeCount = 9;
// Message header bytes every QoS has: channel id and the 16-bit length word.
constexpr uint32_t kMessageBaseHeaderSize = 3;

// The descriptor of a QoS number; above 8 the console gets the wrong-type line (every time) and the
// channel behaves as QoS 0.
const QosDescriptor& GetQosDescriptor(uint8_t qos);

// The largest per-datagram overhead (16-byte data header with long acknowledgements, 4-byte relay
// prefix, 8-byte message header): the smallest packet size a connection may have.
constexpr uint16_t kMinPacketSize = 28;
uint16_t GetMinPacketSize();

// Reactor models of the worker.
enum ReactorModel : uint8_t
{
    kSelectReactor = 0,
    kFixedRateReactor = 1,
    kPollReactor = 2,
};

struct GlobalConfig
{
    uint32_t m_ThreadAwakeTimeout = 10;
    uint8_t m_ReactorModel = kSelectReactor;
    uint16_t m_ReactorMaximumReceivedMessages = 1024;
    uint16_t m_ReactorMaximumSentMessages = 1024;
    uint16_t m_MaxPacketSize = 2000;
};

// Acknowledgement kinds, derived from the channels and `m_IsAcksLong`.
enum AcksType : uint32_t
{
    kAcksNone = 0,  // no reliable channel
    kAcksShort = 1, // 32-message window, 32-bit mask on the wire
    kAcksLong = 2,  // 64-message window, 64-bit mask
};

// The scalar fields of a connection configuration, in the order of the record. Shared by the script
// record and the run-time form a host keeps.
struct ConnectionConfigValues
{
    uint16_t m_PacketSize = 1500;
    uint16_t m_FragmentSize = 500;
    uint32_t m_ResendTimeout = 1200;
    uint32_t m_DisconnectTimeout = 2000;
    uint32_t m_ConnectTimeout = 2000;
    uint32_t m_PingTimeout = 500;
    uint32_t m_ReducedPingTimeout = 100;
    uint32_t m_RelayResendTimeout = 5000;
    uint32_t m_RelayKeepAliveTimeout = 5000;
    uint32_t m_AllCostTimeout = 20;
    uint32_t m_AcksType = kAcksNone;
    uint8_t m_IsAcksLong = 0;
    uint8_t m_UsePlatformSpecificProtocols = 0;
    uint8_t m_NetworkDropThreshold = 5;
    uint8_t m_OverflowDropThreshold = 5;
    uint8_t m_MaxConnectionAttempt = 10;
    uint32_t m_AckDelay = 33;
    uint32_t m_MinUpdateTimeout = 10;
    uint16_t m_MaxCombinedReliableMessageSize = 100;
    uint16_t m_MaxCombinedReliableMessageCount = 10;
    uint16_t m_MaxSentMessageQueueSize = 1024;
    uint16_t m_WebSocketReceiveBufferMaxSize = 0;

    // Copies the scalars; a MinUpdateTimeout of 0 becomes 10 and is logged.
    void CopyValuesFrom(const ConnectionConfigValues& source);
};

// The most channels a connection may have: 254 (ids 0..253), although the refusal speaks of 255.
constexpr size_t kMaxChannelCount = 254;

class ConnectionConfig : public ConnectionConfigValues
{
public:
    ConnectionConfig() = default;
    // Copies the scalars (with the MinUpdateTimeout check) and the channels, then raises the
    // acknowledgement type to long when `m_IsAcksLong` is set and a channel is reliable.
    ConnectionConfig(const ConnectionConfig& other);
    ConnectionConfig& operator=(const ConnectionConfig& other);

    // False (logged, field unchanged) below the minimum packet size of 28.
    bool SetPacketSize(uint16_t size);
    // The new channel's id; 0 (logged, nothing added) when 254 channels exist already. A reliable
    // QoS sets the acknowledgement type (long when `m_IsAcksLong`).
    uint8_t AddChannel(uint8_t qos);
    // The QoS number of a channel; out of range it logs and gives 0.
    uint8_t GetChannel(uint8_t channelId) const;
    uint8_t GetChannelCount() const { return m_ChannelCount; }
    const uint8_t* GetChannels() const { return m_Channels; }
    // True turns a reliable configuration's acknowledgements long; false changes nothing else.
    void SetIsAcksLong(bool isLong);
    bool HasReliableChannel() const;

private:
    uint8_t m_ChannelCount = 0;
    uint8_t m_Channels[kMaxChannelCount] = {};
};

constexpr size_t kMaxSpecialConnectionConfigs = 65535;

class HostTopology
{
public:
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);
    HostTopology(const HostTopology& other);
    HostTopology& operator=(const HostTopology&) = delete;
    ~HostTopology();

    // Appends a copy; the new count, which is the special config's 1-based id, or 0 (logged) when
    // the list is full.
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);
    uint16_t GetSpecialConnectionConfigCount() const { return static_cast<uint16_t>(m_SpecialConfigs.size()); }
    // Index 0 is the first special config (connection id 1).
    const ConnectionConfig& GetSpecialConnectionConfig(size_t index) const { return *m_SpecialConfigs[index]; }
    const ConnectionConfig& GetDefaultConfig() const { return m_DefaultConfig; }
    ConnectionConfig& GetDefaultConfig() { return m_DefaultConfig; }

    uint16_t m_MaxDefaultConnections;
    uint16_t m_ReceivedPoolSize = 1024;
    uint16_t m_SentMessagePoolSize = 1024;
    float m_MessagePoolSizeGrowthFactor = 0.75f;

private:
    ConnectionConfig m_DefaultConfig;
    dynamic_array<ConnectionConfig*> m_SpecialConfigs;
};

// The run-time form of one configuration: its scalars, its own copy of the QoS numbers, the CRC peers
// compare and the largest time-out.
struct RuntimeConnectionConfig : ConnectionConfigValues
{
    uint8_t* m_Qos = nullptr; // one byte per channel, label Znet
    uint8_t m_ChannelCount = 0;
    // Held byte-swapped: written to the wire as a big-endian field it travels least significant
    // byte first.
    uint32_t m_ConfigCrc = 0;
    uint32_t m_MaxTimeout = 0;

    // False when the QoS array cannot be had.
    bool Build(const ConnectionConfig& config);
    void Release();
};

// CRC-32 over the channels' QoS numbers, the two sizes and the eight time-outs big-endian, and the
// acknowledgement bytes, as the plain (not byte-swapped) value.
uint32_t ComputeConfigCrc(const ConnectionConfigValues& values, const uint8_t* qos, uint8_t channelCount);
// The largest of the eight time-outs plus MinUpdateTimeout.
uint32_t ComputeMaxTimeout(const ConnectionConfigValues& values);

struct RuntimeHostTopology
{
    uint16_t m_MaxDefaultConnections = 0;
    uint16_t m_ReceivedPoolSize = 0;
    uint16_t m_SentMessagePoolSize = 0;
    float m_MessagePoolSizeGrowthFactor = 0;
    RuntimeConnectionConfig m_DefaultConfig;
    uint16_t m_SpecialCount = 0;
    RuntimeConnectionConfig* m_SpecialConfigs = nullptr; // label Znet, alignment 16

    uint32_t m_LargestMaxTimeout = 0;
    uint16_t m_LargestPacketSize = 0;
    // max default connections + special count + 1: connection id 0 is never a connection. Wider than
    // the record's u16 so that a topology of 65535 connections cannot wrap to a tiny table.
    uint32_t m_ConnectionRecordCount = 0;
    uint32_t m_ChannelRecordCount = 0;
    uint32_t m_SmallestMinUpdateTimeout = 0;

    // The configuration of a connection id: ids 1..special count use the special configs in order,
    // every other id the default.
    const RuntimeConnectionConfig& GetConfigForConnection(uint32_t connectionId) const;
};

// Builds the run-time forms and the totals; false (everything built so far released) when an
// allocation fails.
bool BuildRuntimeHostTopology(const HostTopology& topology, RuntimeHostTopology& runtime);
void ReleaseRuntimeHostTopology(RuntimeHostTopology& runtime);

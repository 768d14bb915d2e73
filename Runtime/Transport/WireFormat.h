#pragma once
// The byte layouts of ZNET datagrams: the data packet header with its acknowledgement fields, the
// message header of each QoS, the system packet header and the system packet types, and the
// fixed sizes and constants they hold. Multi-byte numbers are big-endian unless a field says
// otherwise; the readers and writers here never look past the length they are given.

#include <cstddef>
#include <cstdint>

// Protocol version 1.1, as a 32-bit value; travels big-endian (00 01 00 01).
constexpr uint32_t kTransportProtocolVersion = 0x00010001;

enum SystemPacketType : uint8_t
{
    kConnectRequestPacket = 1,
    kRelayConnectRequestPacket = 2,
    kDisconnectPacket = 3,
    kPingPacket = 4,
    kRelayRequestPacket = 5,   // to a relay; a relay's reply has the same type
    kRelayDeregisterPacket = 6, // to a relay; a relay's host disconnect has the same type
    kRelayKeepAlivePacket = 7,
    kBroadcastPacket = 9,
};

// Sizes of the layouts.
constexpr uint32_t kDataHeaderSize = 6;              // receiver's connection id, packet id, session
constexpr uint32_t kShortAcksHeaderSize = 12;        // + newest reliable id + 32-bit mask
constexpr uint32_t kLongAcksHeaderSize = 16;         // + newest reliable id + 64-bit mask
constexpr uint32_t kRelayPrefixSize = 4;
constexpr uint32_t kSystemHeaderSize = 11;
constexpr uint32_t kMinSystemPacketSize = 10;        // what every system packet but a broadcast holds
constexpr uint32_t kConnectRequestSize = 19;
constexpr uint32_t kRelayConnectRequestSize = 31;
constexpr uint32_t kDisconnectSize = 16;
constexpr uint32_t kPingSize = 27;
constexpr uint32_t kRelayRequestSize = 27;
constexpr uint32_t kRelayReplySize = 10;
constexpr uint32_t kRelayShortPacketSize = 5;        // deregistration, keep-alive
constexpr uint32_t kRelayHostDisconnectSize = 11;
constexpr uint32_t kBroadcastHeaderSize = 49;
constexpr uint32_t kBroadcastCredentialsSize = 44;   // key block 36, version 4, subversion 4
// Bit 15 of a message's length word marks a combined message.
constexpr uint16_t kCombinedMessageBit = 0x8000;
constexpr uint16_t kMessageLengthMask = 0x7FFF;

// Offsets of the system header fields.
constexpr uint32_t kSystemTypeOffset = 2;
constexpr uint32_t kSystemPacketIdOffset = 3;
constexpr uint32_t kSystemSessionOffset = 5;
constexpr uint32_t kSystemSenderIdOffset = 7;
constexpr uint32_t kSystemReceiverIdOffset = 9;
// Of the connection request, the ping and the disconnect.
constexpr uint32_t kRequestVersionOffset = 11;
constexpr uint32_t kRequestCrcOffset = 15;
constexpr uint32_t kRelayRequestSlotsOffset = 19;
constexpr uint32_t kRelayRequestNetworkIdOffset = 23;
constexpr uint32_t kPingSendTimeOffset = 11;
constexpr uint32_t kPingEchoOffset = 15;
constexpr uint32_t kPingHoldOffset = 19;
constexpr uint32_t kPingOverflowOffset = 23;
constexpr uint32_t kPingLossOffset = 24;
constexpr uint32_t kPingEchoSessionOffset = 25;
constexpr uint32_t kDisconnectReasonOffset = 15;

// The shortest datagram of each system packet type that its handlers may read; 0 for types the
// length rules of their own govern (broadcasts, relay packets) and unknown types.
uint32_t GetSystemPacketMinimumSize(uint8_t type);

inline uint16_t ReadBigEndian16(const uint8_t* at)
{
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

inline uint32_t ReadBigEndian32(const uint8_t* at)
{
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

inline uint64_t ReadLittleEndian64(const uint8_t* at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

inline void WriteBigEndian16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

inline void WriteBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

inline void WriteLittleEndian64(uint8_t* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 32-bit field that may arrive in either byte order matches the expected value read as stored
// or byte-reversed.
inline bool MatchesEitherByteOrder(uint32_t field, uint32_t expected)
{
    return field == expected || __builtin_bswap32(field) == expected;
}

// The header of a system packet of types 1 to 4: 0, type, packet id, session (as given, 2 bytes),
// sender's connection id, receiver's connection id.
void WriteSystemHeader(uint8_t* at, uint8_t type, uint16_t packetId, const uint8_t* session, uint16_t senderId,
                       uint16_t receiverId);

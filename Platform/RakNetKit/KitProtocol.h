#pragma once
// The kit's own wire protocol, kit-internal. Every datagram starts with the 3-byte header
// 'Z', 'K', kind; a datagram shorter than its kind's fixed fields, or of an unknown kind, is
// dropped. Numbers are big-endian.
//
//   ConnectionRequest    u8 version, u64 GUID, u64 stamp (the sender time plus a key of the
//                        requester's connection), u8 password length, password
//   ConnectionAccepted   u64 GUID, u64 echoed request stamp, u64 sender time, u32 address and u16
//                        port of the requester as the accepting side sees it, u64 token
//   ConnectionConfirmed  u64 GUID, u64 echoed accept time, u64 sender time, u32 address, u16 port,
//                        u64 echoed token
//   ConnectionRefused    u8 reason, u64 GUID. The reason is the message identifier the requester
//                        gets; ID_CONNECTION_LOST answers a Data datagram from a system that has no
//                        connection here, ID_CONNECTION_ATTEMPT_FAILED a confirmation that fails.
//   UnconnectedPing      u64 sender time, u8 answer only while accepting connections
//   UnconnectedPong      u64 echoed ping time, u64 GUID
//   UnconnectedMessage   the bytes, for the plug-ins of the receiving peer
//   Data                 u8 acknowledgement range count, that many (u32 first, u32 last), then
//                        messages up to the datagram's end, each:
//                          u8 flags: bits 0-1 reliability, bit 2 split, bit 3 kit control
//                          u32 message number          reliable or split
//                          u8 channel, u32 index       sequenced or ordered
//                          u16 split id, u32 split count, u32 split index,
//                          u32 whole length, u32 offset  split
//                          u16 length, the bytes
// Data datagrams are only accepted from systems with a connection.
//
// The token is a keyed hash of the requester's address, its GUID and the accept's time, under a
// secret of the accepting peer: only a requester that read the accept can echo it. The accepting
// side keeps nothing between accept and confirmation, so that requests from any number of
// addresses neither hold nor push out anything; a confirmation with a token that does not match,
// or whose accept is older than the confirm window, admits nobody. The accepting side answers any
// request from an address and port, so a requester takes only an accept that echoes the stamp of
// one of its own requests: no other system knows the key, and an answer to a request that a socket
// which had the port before left waiting is passed over. The accepting side only echoes the stamp.

#include <cstdint>
#include <cstring>

namespace RakNetKit
{
namespace KitProtocol
{
constexpr uint8_t kMagic0 = 'Z';
constexpr uint8_t kMagic1 = 'K';
constexpr uint32_t kHeaderSize = 3;
// Raised with every change of the handshake: peers of other versions drop each other's requests.
constexpr uint8_t kVersion = 2;

enum DatagramKind : uint8_t
{
    kConnectionRequest = 1,
    kConnectionAccepted = 2,
    kConnectionConfirmed = 3,
    kConnectionRefused = 4,
    kUnconnectedPing = 5,
    kUnconnectedPong = 6,
    kUnconnectedMessage = 7,
    kData = 8,
};

// Kit control messages inside a connection (the first byte of a control message).
enum ControlKind : uint8_t
{
    kConnectedPing = 1, // u64 sender time
    kConnectedPong = 2, // u64 echoed ping time, u64 sender time
    kDisconnectNotice = 3,
};

enum MessageFlags : uint8_t
{
    kReliabilityMask = 0x03,
    kSplitFlag = 0x04,
    kControlFlag = 0x08,
    kUnknownFlags = 0xF0,
};

// Datagrams never grow past this, so that they cross ordinary links unfragmented.
constexpr uint32_t kMaximumDatagramSize = 1400;
// Messages above this travel in pieces of this size.
constexpr uint32_t kFragmentSize = 1200;
// The largest message a peer sends or assembles.
constexpr uint32_t kMaximumMessageLength = 4u * 1024u * 1024u;
// Worst-case bytes of a message's header in a Data datagram.
constexpr uint32_t kMaximumMessageHeaderSize = 1 + 4 + 5 + 18 + 2;

class ByteWriter
{
public:
    ByteWriter(uint8_t* buffer, uint32_t capacity) : m_Buffer(buffer), m_Capacity(capacity), m_Size(0) {}

    void U8(uint8_t value)
    {
        if (m_Size < m_Capacity)
            m_Buffer[m_Size] = value;
        ++m_Size;
    }
    void U16(uint16_t value)
    {
        U8(static_cast<uint8_t>(value >> 8));
        U8(static_cast<uint8_t>(value));
    }
    void U32(uint32_t value)
    {
        U16(static_cast<uint16_t>(value >> 16));
        U16(static_cast<uint16_t>(value));
    }
    void U64(uint64_t value)
    {
        U32(static_cast<uint32_t>(value >> 32));
        U32(static_cast<uint32_t>(value));
    }
    void Bytes(const void* data, uint32_t count)
    {
        if (m_Size + count <= m_Capacity)
            memcpy(m_Buffer + m_Size, data, count);
        m_Size += count;
    }
    void Header(DatagramKind kind)
    {
        U8(kMagic0);
        U8(kMagic1);
        U8(kind);
    }

    // False when something did not fit: the datagram must not be sent.
    bool Fits() const { return m_Size <= m_Capacity; }
    uint32_t Size() const { return m_Size; }
    uint8_t* Data() const { return m_Buffer; }

private:
    uint8_t* m_Buffer;
    uint32_t m_Capacity;
    uint32_t m_Size;
};

// Reads past the end fail and leave the value unchanged; `Failed` tells afterwards.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, uint32_t length) : m_Data(data), m_Length(length), m_Offset(0), m_Failed(false) {}

    bool U8(uint8_t& value)
    {
        if (!Has(1))
            return false;
        value = m_Data[m_Offset++];
        return true;
    }
    bool U16(uint16_t& value)
    {
        if (!Has(2))
            return false;
        value = static_cast<uint16_t>((m_Data[m_Offset] << 8) | m_Data[m_Offset + 1]);
        m_Offset += 2;
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (!Has(4))
            return false;
        value = (static_cast<uint32_t>(m_Data[m_Offset]) << 24) | (static_cast<uint32_t>(m_Data[m_Offset + 1]) << 16) |
                (static_cast<uint32_t>(m_Data[m_Offset + 2]) << 8) | m_Data[m_Offset + 3];
        m_Offset += 4;
        return true;
    }
    bool U64(uint64_t& value)
    {
        uint32_t high = 0;
        uint32_t low = 0;
        if (!Has(8))
            return false;
        U32(high);
        U32(low);
        value = (static_cast<uint64_t>(high) << 32) | low;
        return true;
    }
    // A pointer to the next `count` bytes, or null past the end.
    const uint8_t* Bytes(uint32_t count)
    {
        if (!Has(count))
            return nullptr;
        const uint8_t* bytes = m_Data + m_Offset;
        m_Offset += count;
        return bytes;
    }

    uint32_t Remaining() const { return m_Length - m_Offset; }
    bool Failed() const { return m_Failed; }

private:
    bool Has(uint32_t count)
    {
        if (m_Failed || count > m_Length - m_Offset)
        {
            m_Failed = true;
            return false;
        }
        return true;
    }

    const uint8_t* m_Data;
    uint32_t m_Length;
    uint32_t m_Offset;
    bool m_Failed;
};

inline uint64_t ReadBigEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

inline void WriteBigEndian64(uint8_t* bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}
} // namespace KitProtocol
} // namespace RakNetKit

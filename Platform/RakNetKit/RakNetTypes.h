#pragma once
// The kit's plain values: system addresses, GUIDs, packets, send priorities and reliabilities, and
// the kit's clock. The engine keeps these in its own records and puts them on the wire, so every
// field is fixed-width.
//
// Threads: plain values, any thread. `SystemAddress::FromString` may block on a name lookup.

#include <cstddef>
#include <cstdint>

namespace RakNetKit
{
// A connected system's address: IPv4 in network order, port in host order, and the index of the
// peer's connection slot (informational). Two addresses are equal when address and port are.
struct SystemAddress
{
    uint32_t address;
    uint16_t port;
    uint16_t systemIndex;

    bool operator==(const SystemAddress& other) const { return address == other.address && port == other.port; }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }

    // Dotted address, followed by ":" and the port when asked, or "UNASSIGNED_SYSTEM_ADDRESS" for the
    // unassigned address; the buffer takes at least 26 bytes.
    void ToString(bool writePort, char* buffer, size_t size) const;
    // A dotted address or a host name (looked up), optionally followed by ":" and a port, which
    // then replaces the port. False, with the address unchanged, when the text does not resolve.
    bool FromString(const char* text);
    // Sets the address from text and the port from the argument.
    bool FromStringAndPort(const char* text, uint16_t port);
};

// IP 0xFFFFFFFF, port 0xFFFF: no system.
constexpr SystemAddress UNASSIGNED_SYSTEM_ADDRESS = {0xFFFFFFFFu, 0xFFFFu, 0xFFFFu};

// A peer's identity, chosen at random when the peer is created; its text form is the decimal value.
struct RakNetGUID
{
    uint64_t value;
    uint16_t systemIndex;

    bool operator==(const RakNetGUID& other) const { return value == other.value; }
    bool operator!=(const RakNetGUID& other) const { return value != other.value; }

    // The decimal text; the buffer takes at least 21 bytes.
    void ToString(char* buffer, size_t size) const;
};

constexpr RakNetGUID UNASSIGNED_RAKNET_GUID = {0xFFFFFFFFFFFFFFFFull, 0xFFFFu};

// One message taken from the peer: its sender, its bytes (the first byte is the message
// identifier) and their count. Owned by the peer; given back with DeallocatePacket.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length;
    uint32_t bitSize;
    uint8_t* data;
};

// Send order among queued messages: immediate ones first, low ones last.
enum PacketPriority : uint8_t
{
    IMMEDIATE_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
    NUMBER_OF_PRIORITIES = 4,
};

// Reliable messages arrive once; reliable-ordered ones in send order per ordering channel;
// unreliable-sequenced ones at most once and never older than one already delivered.
enum PacketReliability : uint8_t
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
};

constexpr uint8_t kOrderingChannelCount = 32;

// Milliseconds since the first call in this process (the first call answers 0). Any thread.
uint64_t GetTimeMS();
// Sleeps; 0 yields the processor.
void SleepMilliseconds(uint32_t milliseconds);
// The dotted IPv4 text of a host name or dotted address into a buffer of at least 16 bytes;
// false when it does not resolve to IPv4.
bool ResolveHostToIPv4(const char* host, char* buffer, size_t size);
} // namespace RakNetKit

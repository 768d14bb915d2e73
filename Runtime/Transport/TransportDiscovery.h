#pragma once
// Broadcast discovery: the one announcement a library sends, at a fixed interval, to every
// broadcast address of the machine. The library's thread fills the record and starts or asks to
// stop it; the worker sends the rounds and completes a stop.

#include <atomic>
#include <cstdint>

class UdpSocket;

enum BroadcastDiscoveryState : uint32_t
{
    kBroadcastStopped = 0,
    kBroadcastRunning = 1,
    kBroadcastStopRequested = 2,
};

struct BroadcastDiscoveryRecord
{
    uint32_t m_LastSendTime = 0;
    uint32_t m_Interval = 0;
    uint16_t m_Port = 0; // network byte order
    uint16_t m_PacketLength = 0;
    UdpSocket* m_Socket = nullptr;
    std::atomic<uint32_t> m_State{kBroadcastStopped};
    uint8_t* m_Packet = nullptr;
};

constexpr int kMaxBroadcastAddresses = 16;

// Where the library reads the broadcast addresses from (the machine's interfaces unless a test
// put another source in); the count, or -1 when the interfaces cannot be read.
typedef int (*BroadcastAddressSource)(uint32_t* addresses, int maximum);
void SetBroadcastAddressSourceForTests(BroadcastAddressSource source);
int ReadBroadcastAddresses(uint32_t* addresses, int maximum);

// Worker thread, once per step: completes a requested stop, or sends a due round.
void SendBroadcastRound(BroadcastDiscoveryRecord& record, const uint32_t* addresses, int count);
// Library thread: the socket and packet freed, then the record.
void DestroyBroadcastRecord(BroadcastDiscoveryRecord* record);

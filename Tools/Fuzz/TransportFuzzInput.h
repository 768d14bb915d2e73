#pragma once
// What the transport receive fuzzer and its seed maker agree on: the layout of one fuzz input and
// the host the datagrams arrive at.
//
// Byte 0 chooses the host: bits 0-1 the acknowledgement kind (0 none: only unreliable channels; 1
// short; 2 or 3 long: every QoS), bit 2 a received-event pool of four events (so that messages
// overflow it, and the host holds one broadcast at most), bit 3 2-byte prefixes in combined
// messages, bit 4 broadcast credentials set (key, version and subversion below; without, the host
// hears no broadcast). Then come datagrams, each a big-endian
// 16-bit length and that many bytes; the last takes what is left. Every datagram comes from
// 127.0.0.1:9, which is also the peer of every connection and the host's relay, so that the
// checks of the sender pass and the fuzzer reaches what lies behind them.
//
// The host has four default connections: 1 connected (the peer's session 12 35, packet ids from
// 0), 2 accepting a request (peer id 5, session 56 79), 3 connecting, 4 free; its registration at
// the relay is in progress.

#include "Runtime/Transport/TransportConfig.h"

#include <cstdint>

constexpr uint8_t kTransportFuzzSession[2] = {0x12, 0x35};
constexpr uint8_t kTransportFuzzAcceptingSession[2] = {0x56, 0x79};
constexpr uint16_t kTransportFuzzAcceptingPeer = 5;
constexpr uint16_t kTransportFuzzPeerPort = 9;
constexpr uint8_t kTransportFuzzLongPrefixes = 0x08;
constexpr uint8_t kTransportFuzzSmallEventPool = 0x04;
constexpr uint8_t kTransportFuzzBroadcastCredentials = 0x10;
constexpr uint32_t kTransportFuzzBroadcastKey = 0x01020304;
constexpr uint32_t kTransportFuzzBroadcastVersion = 5;
constexpr uint32_t kTransportFuzzBroadcastSubversion = 6;

constexpr uint16_t kTransportFuzzPacketSize = 512;
constexpr uint16_t kTransportFuzzMaxPacketSize = 600;

// The connection configuration of the host for a set-up byte.
inline ConnectionConfig MakeTransportFuzzConfig(uint8_t setup)
{
    ConnectionConfig config;
    config.m_PacketSize = kTransportFuzzPacketSize;
    config.m_FragmentSize = 100;
    const uint8_t acks = setup & 3;
    if (acks == 0)
    {
        for (uint8_t qos : {0, 1, 2, 6})
            config.AddChannel(qos);
    }
    else
    {
        for (uint8_t qos = 0; qos < kQosTypeCount; ++qos)
            config.AddChannel(qos);
        config.SetIsAcksLong(acks >= 2);
    }
    config.m_MaxCombinedReliableMessageSize = (setup & kTransportFuzzLongPrefixes) ? 300 : 100;
    return config;
}

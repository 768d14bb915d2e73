#pragma once
// What the multiplayer kit's datagram fuzzer and its seed writer agree on: the layout of one fuzz
// input, the peer the datagrams arrive at and the clock they arrive by.
//
// Byte 0 chooses the peer: bit 0 a client that asks to connect to 127.0.0.1:9 before the first
// datagram (else a server that takes up to four connections), bit 1 the server's password "p",
// bit 2 occasional pings. Then come datagrams, each a step byte (the clock moves on by that many
// times kKitFuzzStepMs before the datagram), a big-endian 16-bit length and that many bytes; the
// last takes what is left. Every datagram comes from 127.0.0.1:9. The peer starts detached under
// the handshake key below at kKitFuzzStartMs, so that a recorded session, tokens and all, is taken
// up again by every run: after each datagram the peer's pass over its connections runs and the
// packets it made are taken, calls by name dispatched.

#include "Platform/RakNetKit/RakNetTypes.h"

#include <arpa/inet.h>
#include <cstdint>

constexpr uint8_t kKitFuzzClient = 0x01;
constexpr uint8_t kKitFuzzPassword = 0x02;
constexpr uint8_t kKitFuzzOccasionalPing = 0x04;

constexpr uint64_t kKitFuzzKey[2] = {0x5EED5EED00000001ull, 0x5EED5EED00000002ull};
constexpr uint64_t kKitFuzzStartMs = 1000000;
constexpr uint64_t kKitFuzzStepMs = 8;
constexpr uint16_t kKitFuzzMaximumConnections = 4;
constexpr uint16_t kKitFuzzPeerPort = 9;
constexpr char kKitFuzzPasswordText[] = "p";
constexpr char kKitFuzzFunction[] = "__RPCFuzz";

inline RakNetKit::SystemAddress KitFuzzPeerAddress()
{
    RakNetKit::SystemAddress address = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    address.address = htonl(INADDR_LOOPBACK);
    address.port = kKitFuzzPeerPort;
    address.systemIndex = 0xFFFF;
    return address;
}

#pragma once
// Test support of the ZNET transport: socket addresses written field by field, for the tests of
// what the engine makes of an address (offers, peers).

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

namespace TransportTest
{
// An IPv4 address (host order) and port.
inline sockaddr_storage SocketAddress4(uint32_t address, uint16_t port)
{
    sockaddr_storage storage{};
    sockaddr_in& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(address);
    in.sin_port = htons(port);
    return storage;
}

// An IPv6 address of the unique local range fd00::/8 told by its last byte, a port and a flow
// label.
inline sockaddr_storage SocketAddress6(uint8_t lastByte, uint16_t port, uint32_t flowLabel)
{
    sockaddr_storage storage{};
    sockaddr_in6& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr.s6_addr[0] = 0xFD;
    in6.sin6_addr.s6_addr[15] = lastByte;
    in6.sin6_port = htons(port);
    in6.sin6_flowinfo = htonl(flowLabel);
    return storage;
}
} // namespace TransportTest

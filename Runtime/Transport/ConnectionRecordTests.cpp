#include "Runtime/Transport/ConnectionRecord.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace
{
sockaddr_storage PeerAddress4(uint32_t address, uint16_t port)
{
    sockaddr_storage storage{};
    sockaddr_in& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(address);
    in.sin_port = htons(port);
    return storage;
}

sockaddr_storage PeerAddress6(uint8_t lastByte, uint16_t port, uint32_t flowLabel)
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

// A peer is its family, address and port: an IPv6 datagram's flow label may change from one
// datagram to the next of the same peer and says nothing of who sent it. Any other difference, or
// an address of no length, is another peer.
TEST(SameSocketAddress, APeerIsItsFamilyAddressAndPortWhateverItsFlowLabel)
{
    const int32_t v4 = sizeof(sockaddr_in);
    const int32_t v6 = sizeof(sockaddr_in6);
    struct Case
    {
        const char* what;
        sockaddr_storage a;
        int32_t aLength;
        sockaddr_storage b;
        int32_t bLength;
        bool same;
    };
    const Case cases[] = {
        {"the same IPv4 peer", PeerAddress4(0x7F000001u, 4000), v4, PeerAddress4(0x7F000001u, 4000), v4, true},
        {"another IPv4 port", PeerAddress4(0x7F000001u, 4000), v4, PeerAddress4(0x7F000001u, 4001), v4, false},
        {"another IPv4 address", PeerAddress4(0x7F000001u, 4000), v4, PeerAddress4(0x7F000002u, 4000), v4, false},
        {"the same IPv6 peer", PeerAddress6(1, 4000, 0), v6, PeerAddress6(1, 4000, 0), v6, true},
        {"IPv6 flow labels apart", PeerAddress6(1, 4000, 0x12345), v6, PeerAddress6(1, 4000, 0x54321), v6, true},
        {"a flow label and none", PeerAddress6(1, 4000, 0), v6, PeerAddress6(1, 4000, 0xFFFFF), v6, true},
        {"another IPv6 port", PeerAddress6(1, 4000, 7), v6, PeerAddress6(1, 4001, 7), v6, false},
        {"another IPv6 address", PeerAddress6(1, 4000, 7), v6, PeerAddress6(2, 4000, 7), v6, false},
        {"another family", PeerAddress4(0x7F000001u, 4000), v4, PeerAddress6(1, 4000, 0), v6, false},
        {"an address of no length", PeerAddress4(0x7F000001u, 4000), 0, PeerAddress4(0x7F000001u, 4000), v4, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SameSocketAddress(c.a, c.aLength, c.b, c.bLength), c.same) << c.what;
        EXPECT_EQ(SameSocketAddress(c.b, c.bLength, c.a, c.aLength), c.same) << c.what << ", the other way round";
    }
}
} // namespace

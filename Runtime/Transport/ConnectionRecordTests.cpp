#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/Testing/SocketAddresses.h"

#include <gtest/gtest.h>

namespace
{
using TransportTest::SocketAddress4;
using TransportTest::SocketAddress6;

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
        {"the same IPv4 peer", SocketAddress4(0x7F000001u, 4000), v4, SocketAddress4(0x7F000001u, 4000), v4, true},
        {"another IPv4 port", SocketAddress4(0x7F000001u, 4000), v4, SocketAddress4(0x7F000001u, 4001), v4, false},
        {"another IPv4 address", SocketAddress4(0x7F000001u, 4000), v4, SocketAddress4(0x7F000002u, 4000), v4, false},
        {"the same IPv6 peer", SocketAddress6(1, 4000, 0), v6, SocketAddress6(1, 4000, 0), v6, true},
        {"IPv6 flow labels apart", SocketAddress6(1, 4000, 0x12345), v6, SocketAddress6(1, 4000, 0x54321), v6, true},
        {"a flow label and none", SocketAddress6(1, 4000, 0), v6, SocketAddress6(1, 4000, 0xFFFFF), v6, true},
        {"another IPv6 port", SocketAddress6(1, 4000, 7), v6, SocketAddress6(1, 4001, 7), v6, false},
        {"another IPv6 address", SocketAddress6(1, 4000, 7), v6, SocketAddress6(2, 4000, 7), v6, false},
        {"another family", SocketAddress4(0x7F000001u, 4000), v4, SocketAddress6(1, 4000, 0), v6, false},
        {"an address of no length", SocketAddress4(0x7F000001u, 4000), 0, SocketAddress4(0x7F000001u, 4000), v4, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SameSocketAddress(c.a, c.aLength, c.b, c.bLength), c.same) << c.what;
        EXPECT_EQ(SameSocketAddress(c.b, c.bLength, c.a, c.aLength), c.same) << c.what << ", the other way round";
    }
}
} // namespace

#include "Tools/Testing/FreeUdpPort.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A socket that holds the port on every address, as a player's does.
struct HeldPort
{
    explicit HeldPort(int port) : descriptor(freeudpport::BoundUdpSocket(port)), held(descriptor >= 0) {}
    ~HeldPort()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    int descriptor;
    bool held;
};
} // namespace

// A socket that asks the system for any port can never be given the test's port: the system's
// range for those lies above every port handed out here.
TEST(FreeUdpPort, IsFreeAndBelowTheRangeTheSystemHandsToAnyPortRequests)
{
    const int anyFirst = freeudpport::AnyPortRangeStart();
    for (int i = 0; i < 8; ++i)
    {
        const int port = FreeUdpPortForTest();
        ASSERT_NE(0, port);
        EXPECT_GE(port, freeudpport::kLowestPort);
        EXPECT_LT(port, anyFirst);
        EXPECT_TRUE(HeldPort(port).held) << port;
    }
}

// Each port is taken for the process once: a second choice from the same place moves on, as a
// second test process's would, and so does a choice whose first port a socket holds. A free port
// at the place is taken as it stands, and the choice wraps round its range.
TEST(FreeUdpPort, SkipsPortsLockedOrHeldAndWrapsRoundItsRange)
{
    const int anyFirst = freeudpport::AnyPortRangeStart();
    const int first = freeudpport::kLowestPort;
    const int start = first + 997 + static_cast<int>(getpid() % 1000) * 16;
    ASSERT_LT(start + 64, anyFirst);

    const int taken = freeudpport::ChoosePort(first, anyFirst, start);
    ASSERT_NE(0, taken);
    EXPECT_GE(taken, start);
    const int next = freeudpport::ChoosePort(first, anyFirst, start);
    EXPECT_GT(next, taken);

    const int candidate = next + 1;
    HeldPort holder(candidate);
    ASSERT_TRUE(holder.held) << "nothing of the machine's holds " << candidate;
    EXPECT_GT(freeudpport::ChoosePort(first, anyFirst, candidate), candidate);

    const int wrapFirst = candidate + 8;
    std::set<int> wrapped;
    for (int i = 0; i < 3; ++i)
        wrapped.insert(freeudpport::ChoosePort(wrapFirst, wrapFirst + 3, wrapFirst + 2));
    EXPECT_EQ((std::set<int>{wrapFirst, wrapFirst + 1, wrapFirst + 2}), wrapped)
        << "three ports of a three-port range, from its last one round";
    EXPECT_EQ(0, freeudpport::ChoosePort(wrapFirst, wrapFirst + 3, wrapFirst)) << "all three are this process's now";
}

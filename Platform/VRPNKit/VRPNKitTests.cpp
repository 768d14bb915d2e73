// The tracker-client layer against the test server on 127.0.0.1: what it does with report lines
// the server gets wrong.

#include "Platform/VRPNKit/VRPNKit.h"
#include "Tools/Testing/VRPNServer/VRPNServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

TEST(VRPNKitLayer, DamagedAndOverlongLinesAreDroppedAndTheNextLineStillArrives)
{
    VRPNServer server;
    ASSERT_TRUE(server.Start());
    struct Seen
    {
        int reports = 0;
        double first = 0;
    } seen;
    vrpn_Analog_Remote remote(("Dev@" + server.Address()).c_str());
    remote.register_change_handler(&seen, [](void* user, const vrpn_ANALOGCB report) {
        auto* s = static_cast<Seen*>(user);
        ++s->reports;
        s->first = report.channel[0];
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Subscriptions("Dev") == 0 && std::chrono::steady_clock::now() < end)
    {
        remote.mainloop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(1, server.Subscriptions("Dev"));
    server.SendRaw("Dev", "A Dev 200 1");
    server.SendRaw("Dev", "A Dev 2 1");
    server.SendRaw("Dev", "A Dev 1 x");
    server.SendRaw("Dev", "A Dev 1 " + std::string(kVrpnMaxLine + 10, '1'));
    server.SendAnalog("Dev", {4.5});
    while (seen.reports == 0 && std::chrono::steady_clock::now() < end)
    {
        remote.mainloop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(1, seen.reports);
    EXPECT_EQ(4.5, seen.first);
    server.Stop();
}

// The tracker-client layer against the test server on 127.0.0.1: the names it accepts, what it
// does with report lines the server gets wrong, which sensors reach a tracker's handler, and the
// connection's subscriptions across a connect and a drop, and its close with its last remote.

#include "Platform/VRPNKit/VRPNKit.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/VRPNServer/VRPNServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Services the remotes until the condition holds; false when the server never answered.
bool PumpUntil(const std::vector<vrpn_BaseRemote*>& remotes, const std::function<bool()>& done)
{
    return testwait::Until([&] {
        if (done())
            return true;
        for (vrpn_BaseRemote* remote : remotes)
            remote->mainloop();
        return false;
    });
}

TEST(VRPNKitLayer, APortIsTakenFromOneTo65535AndAnyOtherLeavesTheRemoteUnconnected)
{
    const std::pair<const char*, bool> cases[] = {
        {"Dev@127.0.0.1:1", true},      {"Dev@127.0.0.1:65535", true}, {"Dev@127.0.0.1:0", false},
        {"Dev@127.0.0.1:65536", false}, {"Dev@127.0.0.1:", false},     {"Dev@127.0.0.1:80x", false},
        {"Dev127.0.0.1:80", false},     {"@127.0.0.1:80", false},
    };
    for (const auto& [name, connected] : cases)
    {
        vrpn_Button_Remote remote(name);
        EXPECT_EQ(connected, remote.connectionPtr() != nullptr) << name;
    }
}

TEST(VRPNKitLayer, ButtonIndicesAreTakenUpToTwoToTheTwentiethEitherSide)
{
    VRPNServer server;
    ASSERT_TRUE(server.Start());
    std::vector<std::pair<int, int>> seen;
    vrpn_Button_Remote remote(("Dev@" + server.Address()).c_str());
    remote.register_change_handler(&seen, [](void* user, const vrpn_BUTTONCB report) {
        static_cast<std::vector<std::pair<int, int>>*>(user)->push_back({report.button, report.state});
    });
    ASSERT_TRUE(PumpUntil({&remote}, [&] { return server.Subscriptions("Dev") == 1; }));
    server.SendRaw("Dev", "B Dev -1048577 1");
    server.SendRaw("Dev", "B Dev 1048577 1");
    server.SendRaw("Dev", "B Dev -1048576 1");
    server.SendRaw("Dev", "B Dev 1048576 0");
    server.SendButton("Dev", 7, 1);
    ASSERT_TRUE(PumpUntil({&remote}, [&] { return !seen.empty() && seen.back().first == 7; }));
    const std::vector<std::pair<int, int>> expected = {{-1048576, 1}, {1048576, 0}, {7, 1}};
    EXPECT_EQ(expected, seen);
    server.Stop();
}

TEST(VRPNKitLayer, ATrackerHandlerForOneSensorGetsOnlyThatSensorsReports)
{
    VRPNServer server;
    ASSERT_TRUE(server.Start());
    std::vector<int> all;
    std::vector<int> three;
    auto record = [](void* user, const vrpn_TRACKERCB report) {
        static_cast<std::vector<int>*>(user)->push_back(report.sensor);
    };
    vrpn_Tracker_Remote every(("All@" + server.Address()).c_str());
    vrpn_Tracker_Remote one(("Three@" + server.Address()).c_str());
    every.register_change_handler(&all, record);
    one.register_change_handler(&three, record, 3);
    ASSERT_TRUE(PumpUntil({&every, &one},
                          [&] { return server.Subscriptions("All") == 1 && server.Subscriptions("Three") == 1; }));
    const double position[3] = {1, 2, 3};
    const double rotation[4] = {0, 0, 0, 1};
    for (const char* device : {"All", "Three"})
    {
        server.SendTracker(device, 0, position, rotation);
        server.SendTracker(device, 3, position, rotation);
        server.SendTracker(device, -1, position, rotation);
        server.SendTracker(device, 3, position, rotation);
    }
    // The last report of each device is sensor 3, which both handlers take.
    ASSERT_TRUE(PumpUntil({&every, &one}, [&] { return all.size() == 4 && three.size() == 2; }));
    EXPECT_EQ((std::vector<int>{0, 3, -1, 3}), all);
    EXPECT_EQ((std::vector<int>{3, 3}), three);
    server.Stop();
}

TEST(VRPNKitLayer, ConnectingSubscribesEachRemoteOnceAndADroppedConnectionIsMadeAgain)
{
    VRPNServer server;
    ASSERT_TRUE(server.Start());
    int presses = 0;
    vrpn_Button_Remote first(("Dev@" + server.Address()).c_str());
    first.register_change_handler(&presses, [](void* user, const vrpn_BUTTONCB) { ++*static_cast<int*>(user); });
    ASSERT_TRUE(PumpUntil({&first}, [&] { return first.connectionPtr()->connected() != 0; }));
    // Passes after the connect is made must not subscribe again.
    for (int pass = 0; pass < 3; ++pass)
        first.mainloop();
    // The server reads in order, so once it has the later remote's line it has every earlier one.
    vrpn_Button_Remote later(("Other@" + server.Address()).c_str());
    ASSERT_TRUE(PumpUntil({&first, &later}, [&] { return server.Subscriptions("Other") == 1; }));
    EXPECT_EQ(1, server.Subscriptions("Dev"));

    server.DropClients();
    ASSERT_TRUE(PumpUntil({&first, &later},
                          [&] { return server.Subscriptions("Dev") == 1 && server.Subscriptions("Other") == 1; }));
    server.SendButton("Dev", 2, 1);
    ASSERT_TRUE(PumpUntil({&first, &later}, [&] { return presses == 1; }));
    EXPECT_NE(0, first.connectionPtr()->connected());
    server.Stop();
}

TEST(VRPNKitLayer, TheLastRemoteOfAConnectionClosesItAndTheServerSeesTheClientGo)
{
    VRPNServer server;
    ASSERT_TRUE(server.Start());
    {
        vrpn_Button_Remote first(("Dev@" + server.Address()).c_str());
        {
            vrpn_Button_Remote second(("Other@" + server.Address()).c_str());
            ASSERT_TRUE(PumpUntil({&first, &second}, [&] {
                return server.Subscriptions("Dev") == 1 && server.Subscriptions("Other") == 1;
            }));
        }
        // Another remote still uses the connection: the server keeps the client.
        int presses = 0;
        first.register_change_handler(&presses, [](void* user, const vrpn_BUTTONCB) { ++*static_cast<int*>(user); });
        server.SendButton("Dev", 1, 1);
        ASSERT_TRUE(PumpUntil({&first}, [&] { return presses == 1 || server.Subscriptions("Dev") == 0; }));
        EXPECT_EQ(1, server.Subscriptions("Dev"));
    }
    EXPECT_TRUE(PumpUntil({}, [&] { return server.Subscriptions("Dev") == 0; }));
    server.Stop();
}
} // namespace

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
    ASSERT_TRUE(PumpUntil({&remote}, [&] { return server.Subscriptions("Dev") != 0; }));
    ASSERT_EQ(1, server.Subscriptions("Dev"));
    server.SendRaw("Dev", "A Dev 200 1");
    server.SendRaw("Dev", "A Dev 2 1");
    server.SendRaw("Dev", "A Dev 1 x");
    server.SendRaw("Dev", "A Dev 1 " + std::string(kVrpnMaxLine + 10, '1'));
    server.SendAnalog("Dev", {4.5});
    // The four bad lines come before the good one: once it is seen, they were read and dropped.
    ASSERT_TRUE(PumpUntil({&remote}, [&] { return seen.reports != 0; }));
    EXPECT_EQ(1, seen.reports);
    EXPECT_EQ(4.5, seen.first);
    server.Stop();
}

// The library's host table and the checks in front of its hosts. Libraries under test run the poll
// reactor, so the test decides when the worker answers a hand-over.

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace TransportTest;

namespace
{
std::string WithId(const char* format, int id)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, id);
    return text;
}

struct LibraryTable : ::testing::Test
{
    LibraryTable() : global(MakeGlobalConfig(kPollReactor, 0)), config(MakeConfig({0, 4})), topology(config, 2) {}

    int Add() { return library->AddHost(topology, "127.0.0.1", 0); }
    // Steps the worker until it has answered every hand-over and the library has taken the answers
    // (one per pump).
    void Settle()
    {
        for (uint32_t i = 0; i < 2 * kMaxTransportHosts + 2; ++i)
        {
            library->PollReactorStep();
            library->ProcessWorkerNotifications();
        }
    }
    uint16_t Port(int hostId)
    {
        return static_cast<uint16_t>(library->GetHost(hostId)->GetProtocolEngine()->GetLocalPort());
    }

    GlobalConfig global;
    ConnectionConfig config;
    HostTopology topology;
    QuietConsole quiet;
    std::unique_ptr<TransportLibrary> library = std::make_unique<TransportLibrary>(&global);
};

TEST(TransportLibraryInstance, InitKeepsTheFirstLibraryAndShutdownForgetsIt)
{
    EXPECT_FALSE(TransportLibrary::IsStarted());
    EXPECT_EQ(TransportLibrary::Get(), nullptr);
    GlobalConfig first = MakeGlobalConfig(kPollReactor, 0);
    first.m_MaxPacketSize = 1800;
    TransportLibrary::Init(&first);
    TransportLibrary* made = TransportLibrary::Get();
    ASSERT_NE(made, nullptr);
    TransportLibrary::Init(nullptr);
    EXPECT_EQ(TransportLibrary::Get(), made);
    EXPECT_EQ(TransportLibrary::Get()->GetConfig().m_MaxPacketSize, 1800);
    EXPECT_TRUE(TransportLibrary::IsStarted());
    TransportLibrary::Shutdown();
    EXPECT_EQ(TransportLibrary::Get(), nullptr);
    EXPECT_FALSE(TransportLibrary::IsStarted());
    TransportLibrary::Shutdown();
    TransportLibrary::Init(nullptr);
    EXPECT_EQ(TransportLibrary::Get()->GetConfig().m_MaxPacketSize, 2000);
    TransportLibrary::Shutdown();
}

TEST_F(LibraryTable, ConnectionCountsOutsideTheIdRangeAreRefused)
{
    for (uint16_t connections : {uint16_t(0), uint16_t(65535)})
    {
        HostTopology bad(config, connections);
        LogCapture log;
        EXPECT_EQ(library->AddHost(bad, "127.0.0.1", 0), -1) << connections;
        EXPECT_TRUE(log.Contains(TransportMessages::kConnectionCountOutOfRange)) << connections;
    }
    EXPECT_EQ(library->GetHostTableSize(), 0u);
}

// Connection ids are 16-bit and 65535 stays unused: default and special connections together may
// number 65534, and one more is refused.
TEST_F(LibraryTable, DefaultAndSpecialConnectionsTogetherMayNumber65534)
{
    for (uint16_t defaults : {uint16_t(65533), uint16_t(65534)})
    {
        HostTopology mixed(config, defaults);
        mixed.AddSpecialConnectionConfig(config);
        LogCapture log;
        const int id = library->AddHost(mixed, "127.0.0.1", 0);
        const bool fits = defaults == 65533;
        EXPECT_EQ(fits, id >= 0) << defaults;
        EXPECT_EQ(!fits, log.Contains(TransportMessages::kConnectionCountOutOfRange)) << defaults;
    }
}

TEST_F(LibraryTable, PacketSizeAboveTheGlobalLimitIsRefusedNotShrunk)
{
    ConnectionConfig big = config;
    big.m_PacketSize = 2001;
    HostTopology bigDefault(big, 1);
    HostTopology bigSpecial(config, 1);
    bigSpecial.AddSpecialConnectionConfig(big);
    LogCapture log;
    EXPECT_EQ(library->AddHost(bigDefault, "127.0.0.1", 0), -1);
    EXPECT_TRUE(log.Contains("Topology default config PacketSize {2001} is greater than global config MaxPacketSize "
                             "{2000} and will be decreased to {2000}"));
    EXPECT_EQ(library->AddHost(bigSpecial, "127.0.0.1", 0), -1);
    EXPECT_TRUE(log.Contains("Topology exception config {0} PacketSize {2001} is greater than global config "
                             "MaxPacketSize {2000} and will be decreased to {2000}"));
    EXPECT_EQ(library->GetHostTableSize(), 0u);
}

TEST_F(LibraryTable, SimulatorDelaysAreRefusedWithoutUsingAnId)
{
    LogCapture log;
    EXPECT_EQ(library->AddHost(topology, "127.0.0.1", 0, 10, 20), -1);
    EXPECT_TRUE(log.Contains(TransportMessages::kSimulationNotAllowed));
    EXPECT_EQ(Add(), 0);
}

TEST_F(LibraryTable, SixteenHostsFillTheTableAndAFreedIdIsReusedAfterItsNotification)
{
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(Add(), i);
    {
        LogCapture log;
        EXPECT_EQ(Add(), -1);
        EXPECT_TRUE(log.Contains("maximum hosts cannot exceed {16}"));
    }
    Settle();
    EXPECT_TRUE(library->RemoveHost(5));
    // Before the worker lets go of it the id stays taken.
    EXPECT_EQ(Add(), -1);
    Settle();
    EXPECT_EQ(library->GetHost(5), nullptr);
    EXPECT_EQ(Add(), 5);
}

TEST_F(LibraryTable, RemovingTwiceWarnsUntilTheNotificationThenTheIdIsDeleted)
{
    ASSERT_EQ(Add(), 0);
    Settle();
    ASSERT_EQ(library->GetHost(0)->GetLifecycleState(), kHostActive);
    EXPECT_TRUE(library->RemoveHost(0));
    {
        LogCapture log;
        EXPECT_FALSE(library->RemoveHost(0));
        EXPECT_TRUE(log.Contains(WithId(TransportMessages::kHostInRemovedQueue, 0)));
    }
    Settle();
    LogCapture log;
    EXPECT_FALSE(library->RemoveHost(0));
    EXPECT_TRUE(log.Contains(WithId(TransportMessages::kHostAlreadyDeleted, 0)));
    uint8_t error = 0;
    EXPECT_FALSE(library->Send(0, 1, 0, "x", 1, &error));
    EXPECT_EQ(error, 1);
}

// With hosts 0 and 1 in the table an id below 0 or from 2 on names none: it is refused with the
// table's bound, as is one past the sixteen places, while the last id within the table is removed.
TEST_F(LibraryTable, AnIdOutsideTheTableIsRefusedWithTheTablesBound)
{
    ASSERT_EQ(Add(), 0);
    ASSERT_EQ(Add(), 1);
    Settle();
    for (const int id : {-1, 2, static_cast<int>(kMaxTransportHosts)})
    {
        LogCapture log;
        EXPECT_FALSE(library->RemoveHost(id)) << id;
        char line[256];
        std::snprintf(line, sizeof(line), TransportMessages::kRemoveHostOutOfBound, id, 1);
        EXPECT_TRUE(log.Contains(line)) << id;
    }
    EXPECT_TRUE(library->RemoveHost(1));
}

// The table's own look-up answers the hosts it holds and nothing for an id below 0 or at or past
// the end of the table, however large the table's storage.
TEST_F(LibraryTable, TheTableAnswersItsHostsAndNothingOutsideIt)
{
    ASSERT_EQ(Add(), 0);
    ASSERT_EQ(Add(), 1);
    Settle();
    const int size = static_cast<int>(library->GetHostTableSize());
    ASSERT_EQ(size, 2);
    EXPECT_NE(library->GetHost(0), nullptr);
    EXPECT_NE(library->GetHost(1), nullptr);
    EXPECT_NE(library->GetHost(0), library->GetHost(1));
    for (const int id : {-1, size, static_cast<int>(kMaxTransportHosts) - 1, static_cast<int>(kMaxTransportHosts)})
        EXPECT_EQ(library->GetHost(id), nullptr) << id;
}

TEST_F(LibraryTable, RemovingAHostTheWorkerHasNotTakenYetWaitsForTheAddNotification)
{
    ASSERT_EQ(Add(), 0);
    EXPECT_TRUE(library->RemoveHost(0));
    EXPECT_NE(library->GetHost(0), nullptr);
    Settle();
    EXPECT_EQ(library->GetHost(0), nullptr);
    EXPECT_FALSE(library->ProcessWorkerNotifications());
}

TEST_F(LibraryTable, HostChecksAndMessageLengths)
{
    ASSERT_EQ(Add(), 0);
    Settle();
    const std::vector<uint8_t> data(65528, 7);
    struct Case
    {
        int host;
        int length;
        uint8_t error;
        std::string logged;
    } cases[] = {
        {0, 65528, 7, "Max message size cannot be greater than 65527"},
        {0, 0, 5, TransportMessages::kZeroLengthMessage},
        {3, 10, 1, "host id out of bound id {3} max id should be greater 0 and less than {1}"},
        {kWebSocketHostId, 10, 1, TransportMessages::kWebSocketHostMissing},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(library->Send(c.host, 1, 0, data.data(), c.length, &error)) << c.logged;
        EXPECT_EQ(error, c.error) << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    // The longest message reaches the host, which refuses it for its own reason: no connection.
    uint8_t error = 0;
    EXPECT_FALSE(library->Send(0, 1, 1, data.data(), 65527, &error));
    EXPECT_NE(error, 7);
    EXPECT_NE(error, 0);
    LogCapture log;
    const uint16_t unixFamily[8] = {AF_UNIX};
    error = 0;
    EXPECT_EQ(library->ConnectEndPoint(0, unixFamily, sizeof(unixFamily), 0, &error), 0);
    EXPECT_EQ(error, 8);
    EXPECT_TRUE(log.Contains(TransportMessages::kInvalidSockaddr));
    // No address, or one too short to hold its family, names no family either.
    sockaddr_in endPoint{};
    endPoint.sin_family = AF_INET;
    for (const void* address : {static_cast<const void*>(nullptr), static_cast<const void*>(&endPoint)})
    {
        log.Clear();
        error = 0;
        const int length = address == nullptr ? static_cast<int>(sizeof(endPoint)) : 1;
        EXPECT_EQ(library->ConnectEndPoint(0, address, length, 0, &error), 0) << length;
        EXPECT_EQ(error, 8) << length;
        EXPECT_TRUE(log.Contains(TransportMessages::kInvalidSockaddr)) << length;
    }
    // Multicast and statistics pass the same gate; the web socket host is refused by name.
    error = 0;
    EXPECT_FALSE(library->StartSendMulticast(0, 0, data.data(), 0, &error));
    EXPECT_EQ(error, 5);
    EXPECT_FALSE(library->StartSendMulticast(0, 0, data.data(), 65528, &error));
    EXPECT_EQ(error, 7);
    EXPECT_FALSE(library->SendMulticast(2, 1, &error));
    EXPECT_EQ(error, 1);
    EXPECT_EQ(library->GetCurrentRtt(kWebSocketHostId, 1, &error), 0);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(library->GetRemoteDelayTimeMS(0, 1, 0, &error), 0);
    EXPECT_EQ(error, 2);
    error = 0;
    EXPECT_FALSE(library->ConnectAsNetworkHost(6, "127.0.0.1", 9000, 1, 2, 7, &error));
    EXPECT_EQ(error, 3);
    EXPECT_TRUE(log.Contains(TransportMessages::kHostDoesNotExist));
    EXPECT_EQ(library->ReceiveRelayEventFromHost(6, &error), kNothingEvent);
    EXPECT_EQ(error, 1);
    EXPECT_TRUE(library->RemoveHost(kWebSocketHostId));
}

TEST_F(LibraryTable, ReceiveWithoutHostsWritesNothing)
{
    int host = 77;
    uint16_t connection = 77, size = 77;
    uint8_t channel = 77, error = 9;
    uint8_t buffer[16];
    EXPECT_EQ(library->Receive(&host, &connection, &channel, buffer, sizeof(buffer), &size, &error), kNothingEvent);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(host, 77);
    EXPECT_EQ(connection, 77);
    EXPECT_EQ(channel, 77);
}

TEST_F(LibraryTable, PacketStatisticsIgnoreUnknownDirectionsAndIds)
{
    library->SetPacketStat(0, 4, 9, 100);
    library->SetPacketStat(1, 254, 3, 100);
    library->SetPacketStat(2, 4, 5, 100);
    library->SetPacketStat(0, 255, 5, 100);
    EXPECT_EQ(library->GetPacketStat(0, 4), 9u);
    EXPECT_EQ(library->GetPacketStat(1, 254), 3u);
    EXPECT_EQ(library->GetPacketStat(1, 4), 0u);
    library->ClearPacketStats();
    EXPECT_EQ(library->GetPacketStat(0, 4), 0u);
}

TEST_F(LibraryTable, ThreeBusyHostsAnswerReceiveRoundRobin)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add(), i);
    Settle();
    // A peer of its own library connects to each host, so that each holds one connect event.
    GlobalConfig peerGlobal = MakeGlobalConfig(kSelectReactor, 1);
    HostTopology peerTopology(config, 4);
    TestHost peer(peerGlobal, peerTopology);
    ASSERT_TRUE(peer.IsReady());
    for (int i = 0; i < 3; ++i)
    {
        uint8_t error = 0;
        ASSERT_NE(peer.Host().Connect("127.0.0.1", Port(i), 0, &error), 0);
    }
    int connected = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            ReceivedEvent event = EventNow(peer.Host());
            connected += event.type == kConnectEvent ? 1 : 0;
            return connected == 3;
        }, [&] { library->PollReactorStep(); }));
    // The peer counts a connection once the host's answer arrives; the host posts its connect event
    // only when its own record turns connected, which may take another step on a loaded machine.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int i = 0; i < 3; ++i)
                if (library->GetHost(i)->GetConnectionRecord(1)->GetState() != kConnectionConnectPending)
                    return false;
            return true;
        }, [&] { library->PollReactorStep(); }));
    std::vector<int> order;
    uint8_t buffer[64];
    for (int call = 0; call < 4; ++call)
    {
        int host = -1;
        uint16_t connection = 0, size = 0;
        uint8_t channel = 0, error = 0;
        const int type = library->Receive(&host, &connection, &channel, buffer, sizeof(buffer), &size, &error);
        order.push_back(type == kConnectEvent ? host : -type);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, -kNothingEvent}));
}
// Scripts connect right after AddHost, before the worker thread has answered the hand-over: the
// worker must keep its work for the host in flight, or the host is never served.
TEST(TransportLibraryThreaded, HostsHandedOverButNotYetAnsweredStillGetServed)
{
    QuietConsole quiet;
    for (int round = 0; round < 5; ++round)
    {
        GlobalConfig global = MakeGlobalConfig(kSelectReactor, 1);
        TransportLibrary library(&global);
        HostTopology topology(MakeConfig({3}), 2);
        const int a = library.AddHost(topology, "127.0.0.1", 0);
        const int b = library.AddHost(topology, "127.0.0.1", 0);
        ASSERT_EQ(a, 0);
        ASSERT_EQ(b, 1);
        const uint16_t port = static_cast<uint16_t>(library.GetHost(b)->GetProtocolEngine()->GetLocalPort());
        uint8_t error = 0;
        ASSERT_NE(library.Connect(a, "127.0.0.1", port, 0, &error), 0);
        uint8_t buffer[16];
        uint16_t connection = 0, size = 0;
        uint8_t channel = 0;
        int type = kNothingEvent;
        WaitUntil(
            [&] {
                type = library.ReceiveFromHost(a, &connection, &channel, buffer, sizeof(buffer), &size, &error);
                return type != kNothingEvent;
            });
        ASSERT_EQ(type, kConnectEvent) << "round " << round;
        EXPECT_EQ(library.GetHost(a)->GetLifecycleState(), kHostActive);
        // Hosts go back to the worker before the library goes.
        library.RemoveHost(a);
        library.RemoveHost(b);
        WaitUntil([&] { return !library.ProcessWorkerNotifications(); });
    }
}
} // namespace

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/select.h>
#include <unistd.h>

using namespace TransportTest;

namespace
{
TEST(TransportWorker, ReactorModelsStartTheirThreadOrNone)
{
    struct Case
    {
        uint8_t configured;
        uint8_t effective;
        bool thread;
    };
    for (Case c : {Case{0, 0, true}, Case{1, 1, true}, Case{2, 2, false}, Case{3, 0, true}, Case{200, 0, true}})
    {
        GlobalConfig config = MakeGlobalConfig(c.configured, 10);
        TransportLibrary library(&config);
        EXPECT_EQ(library.GetWorker()->GetReactorModel(), c.effective) << int(c.configured);
        EXPECT_EQ(library.GetWorker()->IsThreadRunning(), c.thread) << int(c.configured);
    }
}

TEST(TransportWorker, PollStepOutsideThePollReactorIsLoggedAndLeavesTheThreadAlone)
{
    LogCapture log;
    GlobalConfig selecting = MakeGlobalConfig(kSelectReactor, 10);
    TransportLibrary threaded(&selecting);
    threaded.PollReactorStep();
    EXPECT_EQ(log.Count(TransportMessages::kPollReactorOnly), 1);
    GlobalConfig polling = MakeGlobalConfig(kPollReactor, 10);
    TransportLibrary polled(&polling);
    polled.PollReactorStep();
    EXPECT_EQ(log.Count(TransportMessages::kPollReactorOnly), 1);
}

TEST(TransportWorker, SelectWaitStartsLongAndShrinksToTheAwakeTimeout)
{
    HostTopology topology(MakeConfig({0}), 1);
    GlobalConfig config = MakeGlobalConfig(kSelectReactor, 10);
    TransportLibrary library(&config);
    EXPECT_EQ(library.GetWorker()->GetRemainingWait(), TransportWorker::kInitialRemainingWait);
    TransportHost* host = ZANTH_NEW(TransportHost, kMemZnet)(&library, topology, &library.GetBuses());
    ASSERT_TRUE(host->Init("127.0.0.1", 0));
    ASSERT_TRUE(HandHostToWorker(library, *host));
    EXPECT_TRUE(WaitUntil([&] { return library.GetWorker()->GetRemainingWait() <= 10; }));
    EXPECT_EQ(library.GetWorker()->GetFirstEngine(), host->GetProtocolEngine());
    ASSERT_TRUE(TakeHostFromWorker(library, *host));
    // Leaving the worker closes the host's socket.
    EXPECT_EQ(host->GetProtocolEngine()->GetSocket(), nullptr);
    EXPECT_EQ(library.GetWorker()->GetFirstEngine(), nullptr);
    ZANTH_DELETE(host, kMemZnet);
}

TEST(TransportWorker, HostInAnotherStateIsLoggedAndNotAnswered)
{
    LogCapture log;
    HostTopology topology(MakeConfig({0}), 1);
    GlobalConfig config = MakeGlobalConfig(kPollReactor, 10);
    TransportLibrary library(&config);
    TransportHost* host = ZANTH_NEW(TransportHost, kMemZnet)(&library, topology, &library.GetBuses());
    ASSERT_TRUE(host->Init("127.0.0.1", 0));
    host->SetLifecycleState(kHostActive);
    ASSERT_TRUE(library.GetWorker()->PushHostRequest(host));
    library.PollReactorStep();
    EXPECT_TRUE(log.Contains("Host is in the wrong state 3"));
    EXPECT_EQ(library.GetWorker()->PopHostNotification(), nullptr);
    EXPECT_EQ(library.GetWorker()->GetFirstEngine(), nullptr);
    ZANTH_DELETE(host, kMemZnet);
}

struct EveryReactor : ::testing::TestWithParam<uint8_t>
{
};

TEST_P(EveryReactor, CarriesAConnectionAndItsMessages)
{
    TestWatchdog watchdog("reactor model", std::chrono::minutes(5));
    GlobalConfig config = MakeGlobalConfig(GetParam(), 2);
    HostTopology topology(MakeConfig({3, 0}), 2);
    TestHost a(config, topology), b(config, topology);
    ASSERT_TRUE(a.IsReady());
    ASSERT_TRUE(b.IsReady());
    std::function<void()> step;
    if (GetParam() == kPollReactor)
        step = [&] {
            a.Library().PollReactorStep();
            b.Library().PollReactorStep();
        };
    uint8_t error = 0;
    uint16_t id = a.Host().Connect("127.0.0.1", b.Port(), 0, &error);
    ASSERT_NE(id, 0);
    ReceivedEvent accepted = NextEvent(b.Host(), step);
    ASSERT_EQ(accepted.type, kConnectEvent);
    ASSERT_EQ(NextEvent(a.Host(), step).type, kConnectEvent);
    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(a.Host().Send(id, 0, hello, 5, &error));
    ReceivedEvent received = NextEvent(b.Host(), step);
    ASSERT_EQ(received.type, kDataEvent);
    EXPECT_EQ(received.connection, accepted.connection);
    EXPECT_EQ(received.bytes, std::vector<uint8_t>(hello, hello + 5));
    EXPECT_GE(b.Library().GetCurrentIncomingMessageAmount(), 1u);
    EXPECT_EQ(a.Library().GetCurrentOutgoingMessageAmount(), 1u);
}

// A socket numbered past what a select set holds is waited on through poll: a host whose socket
// lands above FD_SETSIZE (every lower number is held open while it binds) is served by its
// thread's wait like any other, accepting a connection from a host of ordinary numbers and taking
// its message; each of them then sends to the other.
TEST(TransportWorker, AHostWhoseSocketIsNumberedPastASelectSetIsWaitedOnThroughPoll)
{
    TestWatchdog watchdog("high descriptor", std::chrono::minutes(5));
    const GlobalConfig config = MakeGlobalConfig(kSelectReactor, 2);
    const HostTopology topology(MakeConfig({3, 0}), 2);
    std::vector<int> fillers;
    for (;;)
    {
        const int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0) << "the descriptor limit is too low for the test";
        fillers.push_back(descriptor);
        if (descriptor >= FD_SETSIZE + 16)
            break;
    }
    auto high = std::make_unique<TestHost>(config, topology);
    for (int descriptor : fillers)
        close(descriptor);
    ASSERT_TRUE(high->IsReady());
    ASSERT_GE(high->Engine().GetSocket()->GetDescriptor(), FD_SETSIZE);
    TestHost low(config, topology);
    ASSERT_TRUE(low.IsReady());
    ASSERT_LT(low.Engine().GetSocket()->GetDescriptor(), FD_SETSIZE);

    const ConnectedPair pair = ConnectHosts(low, *high);
    ASSERT_NE(pair.fromId, 0);
    ASSERT_NE(pair.toId, 0);
    uint8_t error = 0;
    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(low.Host().Send(pair.fromId, 0, hello, 5, &error));
    EXPECT_EQ(NextEvent(high->Host()).bytes, std::vector<uint8_t>(hello, hello + 5));
    ASSERT_TRUE(high->Host().Send(pair.toId, 0, hello, 3, &error));
    EXPECT_EQ(NextEvent(low.Host()).bytes, std::vector<uint8_t>(hello, hello + 3));
}

INSTANTIATE_TEST_SUITE_P(ReactorModels, EveryReactor, ::testing::Values(kSelectReactor, kFixedRateReactor, kPollReactor));
} // namespace

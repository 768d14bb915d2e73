#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <memory>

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
    EXPECT_TRUE(WaitUntil([&] { return library.GetWorker()->GetRemainingWait() <= 10; }, 2000));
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
    TestWatchdog watchdog("reactor model", std::chrono::seconds(30));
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
    ReceivedEvent accepted = NextEvent(b.Host(), 3000, step);
    ASSERT_EQ(accepted.type, kConnectEvent);
    ASSERT_EQ(NextEvent(a.Host(), 3000, step).type, kConnectEvent);
    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(a.Host().Send(id, 0, hello, 5, &error));
    ReceivedEvent received = NextEvent(b.Host(), 3000, step);
    ASSERT_EQ(received.type, kDataEvent);
    EXPECT_EQ(received.connection, accepted.connection);
    EXPECT_EQ(received.bytes, std::vector<uint8_t>(hello, hello + 5));
    EXPECT_GE(b.Library().GetCurrentIncomingMessageAmount(), 1u);
    EXPECT_EQ(a.Library().GetCurrentOutgoingMessageAmount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ReactorModels, EveryReactor, ::testing::Values(kSelectReactor, kFixedRateReactor, kPollReactor));
} // namespace

// The cluster transports on 127.0.0.1: the address parser, the start handshake, the sync block
// with the slave's growing buffer, acknowledgements and both time-outs; the nodes over the same
// transports, the slave node in a process of its own.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Cluster/ClusterMessages.h"
#include "Runtime/Cluster/ClusterNode.h"
#include "Runtime/Cluster/ClusterTransport.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportRecords.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The time-out of a wait for a block or an acknowledgement that comes: it only ends a hang, with
// room for a crowded machine.
using TransportTest::kAnswerMs;

std::string Formatted(const char* format, int a)
{
    char text[256];
    snprintf(text, sizeof(text), format, a);
    return text;
}

bool HasEntryStartingWith(const LogCapture& log, const std::string& prefix)
{
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

int LocalPort(ClusterTransport& transport, int hostId)
{
    return transport.GetLibrary()->GetHost(hostId)->GetProtocolEngine()->GetLocalPort();
}

template<class Transport>
TransportHost& HostOf(Transport& transport)
{
    return *transport.GetLibrary()->GetHost(transport.GetHostId());
}

// Whether the host can no longer send its peer an answer: a connection of it has closed with its
// event not yet read, or it holds no connection open or opening (its connect was refused at once,
// or never made).
bool CanNoLongerAnswer(TransportHost& host)
{
    bool open = false;
    for (uint32_t id = 0; id < host.GetConnectionCount(); ++id)
    {
        const int32_t state = LoadConnectionState(&host.GetSlot(id)->m_State);
        if (state == kConnectionClosed)
            return true;
        open = open || (state != kConnectionFree && state != kConnectionDisconnectRequested);
    }
    return !open;
}

// Waits until the host holds `events` events that its transport's waits have not read. Nothing
// reads them meanwhile, so a count past them never comes back: false at once then, and when the
// host of the peer that would answer can no longer answer; false too after an answer time.
bool UntilQueued(TransportHost& host, uint32_t events, TransportHost* peer = nullptr)
{
    return testwait::Until([&] { return host.GetReceivedEvents().GetCount() == events; },
                           [&] {
                               return host.GetReceivedEvents().GetCount() > events ||
                                      (peer != nullptr && CanNoLongerAnswer(*peer));
                           });
}

// Runs one of the transport's waits whose answer its host already holds, behind `events` events in
// all. Each wait reads every event its host has before it sleeps, and each at most twice (once more
// to grow its buffer): one that sleeps has passed over its answer, and one that reads more spins on
// what it cannot take, and either would wait for ever, or out its time-out. The watchdog then ends
// the program at once, naming the case; the two reads spare are for events that came meanwhile.
template<class Wait>
void WaitWithItsAnswerQueued(ClusterTransport& waiting, const char* what, uint32_t events, Wait wait)
{
    const uint32_t sleeps = waiting.GetPollSleeps();
    const uint32_t reads = waiting.GetHostReads() + 2 * events + 2;
    TestWatchdog watchdog(what, std::chrono::minutes(5), [&waiting, sleeps, reads] {
        return waiting.GetPollSleeps() != sleeps || waiting.GetHostReads() > reads;
    });
    wait();
}

// The start handshake of a master and its slave, each wait called once what it waits for has come:
// the slave's connect at the master, then the slave's own connect event and the start at the slave.
// The workers of both transports answer each other by themselves meanwhile.
::testing::AssertionResult StartSlave(ClusterMasterTransport& master, ClusterSlaveTransport& slave)
{
    slave.Subscribe();
    if (!UntilQueued(HostOf(master), 1, &HostOf(slave)))
        return ::testing::AssertionFailure() << "the master did not hear its slave's connect";
    WaitWithItsAnswerQueued(master, "the master's wait for its slave", 1, [&] { master.WaitForSubscribers(1); });
    // A start goes only to the clients the wait took: without its slave none would come.
    if (master.GetClients().size() != 1)
        return ::testing::AssertionFailure() << "the master's wait ended with " << master.GetClients().size()
                                             << " clients";
    master.SendStart();
    if (!UntilQueued(HostOf(slave), 2, &HostOf(master)))
        return ::testing::AssertionFailure() << "the slave did not hear its connect and its start";
    bool started = false;
    WaitWithItsAnswerQueued(slave, "the slave's wait for its start", 2, [&] { started = slave.ListenForStart(); });
    if (!started)
        return ::testing::AssertionFailure() << "the slave did not start";
    return ::testing::AssertionSuccess();
}

// A master for one slave and its slave, connected and started.
struct ConnectedCluster
{
    ConnectedCluster()
    {
        master = std::make_unique<ClusterMasterTransport>("127.0.0.1:*", 1, 3500, 3000);
        EXPECT_NE(master->GetHostId(), -1);
        const std::string address = "127.0.0.1:" + std::to_string(LocalPort(*master, master->GetHostId()));
        slave = std::make_unique<ClusterSlaveTransport>(address.c_str(), "127.0.0.1:*", 3500, 3000);
        EXPECT_NE(slave->GetHostId(), -1);
        const ::testing::AssertionResult handshake = StartSlave(*master, *slave);
        EXPECT_TRUE(handshake);
        started = handshake;
    }

    // The next sync block, once its host holds it among `events` events.
    bool ReceiveBlock(dynamic_array<uint8_t>& received, uint32_t events = 1)
    {
        if (!UntilQueued(HostOf(*slave), events, &HostOf(*master)))
            return false;
        bool got = false;
        WaitWithItsAnswerQueued(*slave, "the slave's wait for a sync block", events,
                                [&] { got = slave->ReceiveSyncData(received, kAnswerMs); });
        return got;
    }

    // The master's wait for its acknowledgements, once its host holds the one event it waits for.
    void WaitForAcks()
    {
        ASSERT_TRUE(UntilQueued(HostOf(*master), 1));
        WaitWithItsAnswerQueued(*master, "the master's wait for its acknowledgement", 1,
                                [&] { master->WaitForAcks(kAnswerMs); });
    }

    std::unique_ptr<ClusterMasterTransport> master;
    std::unique_ptr<ClusterSlaveTransport> slave;
    bool started = false;
};

// A master and its slave run in processes of their own, as in a cluster: a frame's sync block
// carries the state of the master's random generator, which the slave's node sets into the
// engine's one generator; in one process the slave would write it while the master reads it. The
// slave side runs in a fresh run of this program (RunChecksInFreshProcess) that finds the master's
// address and the path of the master's mark in these variables. The master's side makes the mark
// when the slave may go on past a step of the master's.
const char* const kMasterAddressVariable = "ZANTH_CLUSTER_TEST_MASTER_ADDRESS";
const char* const kMasterMarkVariable = "ZANTH_CLUSTER_TEST_MASTER_MARK";

// The test's slave side, in a thread that holds its fresh run until it ends; mark is the path of
// the master's mark. `ended` is set once the run is over: a master still waiting on its slave then
// waits on a peer that has gone.
template<class SlaveSide>
std::thread StartSlaveInFreshProcess(ClusterMasterTransport& master, const std::string& mark, SlaveSide slaveSide,
                                     std::atomic<bool>& ended)
{
    const std::string address = "127.0.0.1:" + std::to_string(LocalPort(master, master.GetHostId()));
    return std::thread([address, mark, slaveSide, &ended] {
        RunChecksInFreshProcess("slave", [&] { slaveSide(address.c_str()); },
                                {{kMasterAddressVariable, address}, {kMasterMarkVariable, mark}});
        ended = true;
    });
}

// In the slave's fresh run, runs the slave side and answers true: the test ends there.
template<class SlaveSide>
bool RanAsSlave(SlaveSide slaveSide)
{
    if (getenv(kFreshProcessCaseVariable) == nullptr)
        return false;
    const char* address = getenv(kMasterAddressVariable);
    RunChecksInFreshProcess("slave", [&] {
        ASSERT_NE(nullptr, address);
        slaveSide(address);
    });
    return true;
}

// The slave's run: false when the master's mark did not come within an answer time, and at once
// once a check of the run has failed: the case has failed by the run's status whatever the master
// does next, and a master that waits for this slave (its frames never reach the mark) ends its wait
// when the run's end closes the slave's connection.
bool WaitForMasterMark()
{
    const char* mark = getenv(kMasterMarkVariable);
    return mark != nullptr && testwait::Until([&] { return FileExistsForTest(mark); },
                                              [] { return ::testing::Test::HasFailure(); });
}

// A connect request of the master's own configuration from elsewhere, as a slave of the same build
// sends it (a request of another configuration would be refused at once).
std::vector<uint8_t> RequestOfTheCluster(ClusterMasterTransport& master)
{
    const uint32_t crc = master.GetLibrary()->GetHost(master.GetHostId())->GetTopology().m_DefaultConfig.m_ConfigCrc;
    const uint8_t session[2] = {0x21, 0x43};
    return TransportTest::ConnectRequest(1, session, 5, kTransportProtocolVersion, crc);
}

// A slave of the master subscribes and waits for its start: it starts, is the master's one client,
// and no step logs a transport error.
::testing::AssertionResult ASlaveStartsWith(ClusterMasterTransport& master)
{
    const std::string address = "127.0.0.1:" + std::to_string(LocalPort(master, master.GetHostId()));
    ClusterSlaveTransport slave(address.c_str(), "127.0.0.1:*", 3500, 3000);
    LogCapture log;
    const ::testing::AssertionResult started = StartSlave(master, slave);
    if (!started)
        return started;
    if (master.GetClients().size() != 1)
        return ::testing::AssertionFailure() << "the master has " << master.GetClients().size() << " clients";
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message.find("ZNET Error code") != std::string::npos)
            return ::testing::AssertionFailure() << entry.message;
    return ::testing::AssertionSuccess();
}

void MakeMasterMark(const std::string& mark)
{
    FILE* file = fopen(mark.c_str(), "w");
    ASSERT_NE(nullptr, file) << mark;
    fclose(file);
}
} // namespace

TEST(ClusterAddress, ParsesHostAndPortAndRefusesBadTexts)
{
    struct Case
    {
        std::string text;
        bool parses;
        std::string host;
        uint16_t port;
        const char* error;
    };
    const Case cases[] = {
        {"*:7777", true, "", 7777, nullptr},
        {"10.0.0.5:*", true, "10.0.0.5", 0, nullptr},
        {"10.0.0.5:7777", true, "10.0.0.5", 7777, nullptr},
        {"udp://10.0.0.5:7777", true, "10.0.0.5", 7777, nullptr},
        {"10.0.0.5", false, "", 0, ClusterMessages::kInvalidIpFormat},
        {"abc:80", false, "", 0, ClusterMessages::kInvalidIpOrPort},
        {"10.0.0.5:12345678", false, "", 0, ClusterMessages::kInvalidIpOrPort},
        {"10.0.0.5:80a", false, "", 0, ClusterMessages::kInvalidIpOrPort},
        {std::string(123, '1') + ":7777", false, "", 0, ClusterMessages::kInvalidIpOrPort},
        {std::string(122, '1') + ":7777", true, std::string(122, '1'), 7777, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        std::string host = "untouched";
        uint16_t port = 1;
        EXPECT_EQ(c.parses, ParseClusterAddress(c.text.c_str(), host, port)) << c.text;
        if (c.parses)
        {
            EXPECT_EQ(c.host, host) << c.text;
            EXPECT_EQ(c.port, port) << c.text;
            EXPECT_TRUE(log.Entries().empty()) << c.text;
        }
        else
            EXPECT_EQ(1, log.Count(c.error)) << c.text;
    }
}

TEST(ClusterAddress, AHostThatCannotOpenLogsTheRoleAndGivesNoHost)
{
    LogCapture log;
    ClusterMasterTransport master("10.0.0.5", 1, 3500, 3000);
    EXPECT_EQ(-1, master.GetHostId());
    EXPECT_EQ(1, log.Count(ClusterMessages::kInvalidIpFormat));
    EXPECT_EQ(1, log.Count(ClusterMessages::kMasterOpenFailed));
    ClusterSlaveTransport slave("127.0.0.1:7777", "abc:1", 3500, 3000);
    EXPECT_EQ(-1, slave.GetHostId());
    EXPECT_EQ(1, log.Count(ClusterMessages::kSlaveOpenFailed));
    // With no host nothing can arrive: the handshake returns instead of waiting for ever. A wait
    // that sleeps there waits for what cannot come.
    {
        TestWatchdog watchdog("a master without a host waiting for its slaves", std::chrono::minutes(5),
                              [&master] { return master.GetPollSleeps() != 0; });
        master.WaitForSubscribers(1);
    }
    EXPECT_TRUE(master.GetClients().empty());
}

TEST(ClusterTransports, StartThenA2000ByteBlockGrowsTheSlaveBufferTo2200AndIsAcknowledged)
{
    ConnectedCluster cluster;
    ASSERT_TRUE(cluster.started);
    ASSERT_EQ(1u, cluster.master->GetClients().size());
    EXPECT_EQ(kClusterInitialReceiveSize, cluster.slave->GetReceiveSize());

    dynamic_array<uint8_t> block(kMemTest);
    for (int i = 0; i < 2000; ++i)
        block.push_back(static_cast<uint8_t>(i * 7));
    LogCapture log;
    cluster.master->Publish(block);
    dynamic_array<uint8_t> received(kMemTest);
    ASSERT_TRUE(cluster.ReceiveBlock(received));
    EXPECT_EQ(2200, cluster.slave->GetReceiveSize());
    ASSERT_EQ(block.size(), received.size());
    EXPECT_EQ(0, memcmp(block.data(), received.data(), block.size()));
    cluster.slave->SendAck();
    cluster.WaitForAcks();
    EXPECT_EQ(1u, cluster.master->GetClients().size());
    EXPECT_TRUE(log.Entries().empty());

    // The grown buffer stays: a second block of the same size fits at once.
    cluster.master->Publish(block);
    ASSERT_TRUE(cluster.ReceiveBlock(received));
    EXPECT_EQ(2200, cluster.slave->GetReceiveSize());
}

TEST(ClusterTransports, AMessageOnAnotherChannelIsNoSyncBlock)
{
    ConnectedCluster cluster;
    ASSERT_TRUE(cluster.started);
    // A second start message, sent before the block, reaches the slave first on its own channel.
    cluster.master->SendStart();
    dynamic_array<uint8_t> block(kMemTest);
    for (uint8_t value : {10, 20, 30, 40, 50})
        block.push_back(value);
    cluster.master->Publish(block);
    dynamic_array<uint8_t> received(kMemTest);
    ASSERT_TRUE(cluster.ReceiveBlock(received, 2));
    ASSERT_EQ(block.size(), received.size());
    EXPECT_EQ(0, memcmp(block.data(), received.data(), block.size()));
}

// Each wait reads every event its host has before it sleeps, and passes over those it does not
// use: with a host's share of broadcasts (32, of credentials the test gave the host, as a game on
// the same port might) queued before the event a wait is for, the master's wait for its slave and
// for the acknowledgement and the slave's for the start and the block each take theirs without
// one sleep, and leave nothing queued. Before, each read one event (the master's acknowledgement
// wait two) and slept 1 ms, so that every event came 1 ms behind the one before it.
TEST(ClusterTransports, EveryWaitReadsAllItsHostHasBeforeItSleeps)
{
    using namespace TransportTest;
    auto master = std::make_unique<ClusterMasterTransport>("127.0.0.1:*", 1, 3500, 3000);
    ASSERT_NE(master->GetHostId(), -1);
    const int masterPort = LocalPort(*master, master->GetHostId());
    const std::string address = "127.0.0.1:" + std::to_string(masterPort);
    auto slave = std::make_unique<ClusterSlaveTransport>(address.c_str(), "127.0.0.1:*", 3500, 3000);
    ASSERT_NE(slave->GetHostId(), -1);
    const int slavePort = LocalPort(*slave, slave->GetHostId());
    TransportHost& masterHost = *master->GetLibrary()->GetHost(master->GetHostId());
    TransportHost& slaveHost = *slave->GetLibrary()->GetHost(slave->GetHostId());
    uint8_t error = 0;
    masterHost.SetBroadcastCredentials(9, 1, 1, &error);
    slaveHost.SetBroadcastCredentials(9, 1, 1, &error);
    const uint32_t held = masterHost.GetBroadcastRing().GetSize();
    ASSERT_EQ(held, slaveHost.GetBroadcastRing().GetSize());
    RawPeer stranger;
    std::vector<uint8_t> broadcast(kBroadcastHeaderSize + 2, 0);
    broadcast[kSystemTypeOffset] = kBroadcastPacket;
    WriteBigEndian32(broadcast.data() + 5, 9);
    WriteBigEndian32(broadcast.data() + 41, 1);
    WriteBigEndian32(broadcast.data() + 45, 1);
    // The host's share of broadcasts, then the event the wait is for, which the other host sends:
    // `queued` events in all.
    auto queueAhead = [&](TransportHost& host, int port, const std::function<void()>& send, uint32_t queued) {
        TransportHost& sender = &host == &masterHost ? slaveHost : masterHost;
        for (uint32_t i = 0; i < held; ++i)
            stranger.SendTo(static_cast<uint16_t>(port), broadcast);
        EXPECT_TRUE(UntilQueued(host, queued - 1));
        send();
        return UntilQueued(host, queued, &sender);
    };

    ASSERT_TRUE(queueAhead(masterHost, masterPort, [&] { slave->Subscribe(); }, held + 1));
    uint32_t sleeps = master->GetPollSleeps();
    WaitWithItsAnswerQueued(*master, "the master's wait for its slave", held + 1, [&] { master->WaitForSubscribers(1); });
    EXPECT_EQ(master->GetPollSleeps(), sleeps);
    // The start below goes only to the clients the wait took.
    ASSERT_EQ(master->GetClients().size(), 1u);
    EXPECT_EQ(masterHost.GetReceivedEvents().GetCount(), 0u);

    // Behind the slave's own connect event.
    ASSERT_TRUE(queueAhead(slaveHost, slavePort, [&] { master->SendStart(); }, held + 2));
    sleeps = slave->GetPollSleeps();
    WaitWithItsAnswerQueued(*slave, "the slave's wait for its start", held + 2, [&] { EXPECT_TRUE(slave->ListenForStart()); });
    EXPECT_EQ(slave->GetPollSleeps(), sleeps);
    EXPECT_EQ(slaveHost.GetReceivedEvents().GetCount(), 0u);

    dynamic_array<uint8_t> block(10, uint8_t(7), kMemTest);
    ASSERT_TRUE(queueAhead(slaveHost, slavePort, [&] { master->Publish(block); }, held + 1));
    dynamic_array<uint8_t> received(kMemTest);
    sleeps = slave->GetPollSleeps();
    WaitWithItsAnswerQueued(*slave, "the slave's wait for a sync block", held + 1,
                            [&] { EXPECT_TRUE(slave->ReceiveSyncData(received, kAnswerMs)); });
    EXPECT_EQ(slave->GetPollSleeps(), sleeps);
    EXPECT_EQ(received.size(), block.size());
    EXPECT_EQ(slaveHost.GetReceivedEvents().GetCount(), 0u);

    ASSERT_TRUE(queueAhead(masterHost, masterPort, [&] { slave->SendAck(); }, held + 1));
    sleeps = master->GetPollSleeps();
    WaitWithItsAnswerQueued(*master, "the master's wait for its acknowledgement", held + 1, [&] { master->WaitForAcks(kAnswerMs); });
    EXPECT_EQ(master->GetPollSleeps(), sleeps);
    EXPECT_EQ(master->GetClients().size(), 1u);
    EXPECT_EQ(masterHost.GetReceivedEvents().GetCount(), 0u);
}

// One connect request from elsewhere, never followed up, comes just before the real slave asks.
// It takes no slot (the master's ping that answers it offers one, which only an answer takes), so
// that the slave is the master's one client and starts at once. Before, the stray held the slot
// for the cluster's 100 s of silence and the slave was refused for good.
TEST(ClusterTransports, ASlaveBesideAStrayConnectRequestStartsWithItsMaster)
{
    using namespace TransportTest;
    TestWatchdog watchdog("a slave beside a stray connect request", std::chrono::minutes(5));
    ClusterMasterTransport master("127.0.0.1:*", 1, 3500, 3000);
    ASSERT_NE(master.GetHostId(), -1);
    RawPeer stray;
    stray.SendTo(static_cast<uint16_t>(LocalPort(master, master.GetHostId())), RequestOfTheCluster(master));

    // The master's ping (its transport's worker answers by itself) offers the stray the slot.
    const std::vector<uint8_t> ping = stray.Receive();
    ASSERT_EQ(ping.size(), kPingSize);
    EXPECT_TRUE(ASlaveStartsWith(master));
}

// A stray sends a slave's connect request every 50 ms, each time from a fresh socket, and never
// answers the master's ping. Its requests take no slot and push out no request still within its
// requester's connect time-out, so that the real slave, asking among them, is answered, becomes the
// master's one client and starts. Before, each stray request took the slot for 2 s and a stray was
// always first to take it again: the slave was never answered and ran out of attempts.
TEST(ClusterTransports, ASlaveBesideAStrayEveryFiftyMillisecondsStartsWithItsMaster)
{
    using namespace TransportTest;
    TestWatchdog watchdog("a slave beside a stray every 50 ms", std::chrono::minutes(5));
    ClusterMasterTransport master("127.0.0.1:*", 1, 3500, 3000);
    ASSERT_NE(master.GetHostId(), -1);
    const uint16_t port = static_cast<uint16_t>(LocalPort(master, master.GetHostId()));
    const std::vector<uint8_t> request = RequestOfTheCluster(master);
    std::atomic<bool> straying{true};
    std::atomic<int> strayRequests{0};
    std::thread stray([&] {
        while (straying)
        {
            RawPeer fresh;
            fresh.SendTo(port, request);
            ++strayRequests;
            SleepMs(50);
        }
    });
    // The strays are on offer before the slave asks.
    WaitUntil([&] { return strayRequests >= 10; });
    const ::testing::AssertionResult started = ASlaveStartsWith(master);
    straying = false;
    stray.join();
    EXPECT_TRUE(started);
}

// A master that answers the slave's request with a refusal, or leaves, ends the slave's wait for
// its start: the node says why ("Failed to listen to start." with the connection's error, 0 for a
// master that left without one), is disconnected for good and never waits for a sync block. Before,
// it waited for a start that could no longer come, for ever.
TEST(ClusterNodes, ASlaveWhoseConnectionClosesBeforeItsStartEndsWithItsLine)
{
    using namespace TransportTest;
    TestWatchdog watchdog("slaves refused before their start", std::chrono::minutes(5));
    for (const uint8_t reason : {uint8_t(kTransportNoResources), uint8_t(kTransportVersionMismatch),
                                 uint8_t(kTransportCRCMismatch), uint8_t(0)})
    {
        SCOPED_TRACE(static_cast<int>(reason));
        RawPeer refusingMaster;
        const std::string address = "127.0.0.1:" + std::to_string(refusingMaster.Port());
        auto* transport = new (NewWithLabel(sizeof(ClusterSlaveTransport), kMemClusterRenderer, 16, __FILE__, __LINE__))
            ClusterSlaveTransport(address.c_str(), "127.0.0.1:*", 3500, 3000);
        const int slavePort = LocalPort(*transport, transport->GetHostId());
        refusingMaster.TalkTo(static_cast<uint16_t>(slavePort));
        // A node that went on to wait for a block would log the client's time-out line, which the
        // case refuses; with a sync time-out of a millisecond it does so at once.
        ClusterSlaveNode node(transport, 3, 1);
        // The slave's sync ends only on the refusal, or at once when it sent no request: a request
        // that has not come by then never comes.
        std::atomic<bool> synced{false};
        std::thread master([&] {
            const std::vector<uint8_t> request = refusingMaster.Receive([&] { return synced.load(); });
            if (request.size() != kConnectRequestSize)
                return;
            // A refusal as a host sends it: from id 0, to the requester's id, in session 0.
            const uint16_t requesterId = ReadBigEndian16(request.data() + kSystemSenderIdOffset);
            const uint8_t noSession[2] = {0, 0};
            std::vector<uint8_t> refusal = SystemPacket(kDisconnectPacket, 0, noSession, 0, requesterId, kDisconnectSize);
            refusal[kDisconnectReasonOffset] = reason;
            refusingMaster.SendTo(static_cast<uint16_t>(slavePort), refusal);
        });
        LogCapture log;
        {
            // Once the slave has held a connection and holds none, its wait reads the close at its
            // next look: a sleep may already have begun when this thread first saw the close (this
            // thread looks only now and then, the more seldom the busier the machine), but a second
            // one after it passed over the close.
            bool held = false;
            bool closeSeen = false;
            uint32_t sleepsAtClose = 0;
            TestWatchdog closed("the slave's wait for its start", std::chrono::minutes(5), [&] {
                bool open = false;
                TransportHost& host = HostOf(*transport);
                for (uint32_t id = 0; id < host.GetConnectionCount(); ++id)
                    open = open || LoadConnectionState(&host.GetSlot(id)->m_State) != kConnectionFree;
                held = held || open;
                if (open || !held)
                    return false;
                if (!closeSeen)
                {
                    closeSeen = true;
                    sleepsAtClose = transport->GetPollSleeps();
                    return false;
                }
                return transport->GetPollSleeps() - sleepsAtClose > 1;
            });
            node.Sync();
        }
        synced = true;
        master.join();
        EXPECT_TRUE(node.IsDisconnected());
        EXPECT_EQ(1, log.Count(std::string(ClusterMessages::kFailedToListenToStart) + " ZNET Error code: " +
                               std::to_string(reason)));
        EXPECT_FALSE(HasEntryStartingWith(log, "Client timed out waiting for server's data."));
        log.Clear();
        node.Sync();
        EXPECT_TRUE(log.Entries().empty()) << "a slave that could not start never waits again";
    }
}

TEST(ClusterTransports, ASlaveThatDoesNotAcknowledgeIsDroppedAfterTheTimeOut)
{
    ConnectedCluster cluster;
    ASSERT_TRUE(cluster.started);
    dynamic_array<uint8_t> block(10, uint8_t(1), kMemTest);
    LogCapture log;
    cluster.master->Publish(block);
    cluster.master->WaitForAcks(200);
    EXPECT_TRUE(cluster.master->GetClients().empty());
    EXPECT_TRUE(HasEntryStartingWith(log, "Server timed out waiting for client's acknowledgement. Waited : "));
    bool leftNone = false;
    for (const CapturedLogEntry& entry : log.Entries())
        leftNone |= entry.message.find("milliseconds and left : 0 clients") != std::string::npos;
    EXPECT_TRUE(leftNone);
    // The next frame no longer waits for it.
    log.Clear();
    cluster.master->WaitForAcks(200);
    EXPECT_TRUE(log.Entries().empty());
}

// Each wait's time-out counts from the start of that wait: a block and an acknowledgement that come
// a millisecond short of the time-out after the other side began to wait are taken, with nothing
// logged, although the transport's clock has run for longer than the time-out. The clock is the
// test's from the start of the waits on: it stands still but for the advance of the time-out less
// a millisecond that goes before each answer.
TEST(ClusterTransports, AnswersThatComeWhileTheOtherSideWaitsAreTakenWithinTheTimeOut)
{
    using namespace TransportTest;
    ConnectedCluster cluster;
    ASSERT_TRUE(cluster.started);
    const uint32_t timeoutMs = 3000;
    DrivenClock clock(std::max(GetTimeMs(), timeoutMs) + 1);
    LogCapture log;
    dynamic_array<uint8_t> block(10, uint8_t(7), kMemTest);
    std::atomic<bool> waiting{false};
    std::thread master([&] {
        WaitUntil([&] { return waiting.load(); });
        clock.Advance(timeoutMs - 1);
        cluster.master->Publish(block);
    });
    dynamic_array<uint8_t> received(kMemTest);
    waiting = true;
    EXPECT_TRUE(cluster.slave->ReceiveSyncData(received, static_cast<int>(timeoutMs)));
    master.join();
    EXPECT_EQ(block.size(), received.size());

    waiting = false;
    std::thread slave([&] {
        WaitUntil([&] { return waiting.load(); });
        clock.Advance(timeoutMs - 1);
        cluster.slave->SendAck();
    });
    waiting = true;
    cluster.master->WaitForAcks(static_cast<int>(timeoutMs));
    slave.join();
    EXPECT_EQ(1u, cluster.master->GetClients().size());
    EXPECT_TRUE(log.Entries().empty());
}

TEST(ClusterTransports, ASlaveWithoutDataTimesOutWithTheClientMessage)
{
    ConnectedCluster cluster;
    ASSERT_TRUE(cluster.started);
    LogCapture log;
    dynamic_array<uint8_t> received(kMemTest);
    EXPECT_FALSE(cluster.slave->ReceiveSyncData(received, 100));
    EXPECT_TRUE(HasEntryStartingWith(log, "Client timed out waiting for server's data. Waited : "));
}

TEST(ClusterTransports, ADisconnectingSlaveLeavesTheMastersClientList)
{
    ConnectedCluster cluster;
    ASSERT_TRUE(cluster.started);
    const int client = cluster.master->GetClients()[0];
    cluster.slave.reset();
    LogCapture log;
    cluster.WaitForAcks();
    EXPECT_TRUE(cluster.master->GetClients().empty());
    EXPECT_EQ(1, log.Count(Formatted(ClusterMessages::kClientDisconnected, client)));
}

TEST(ClusterTransports, AnUnsubscribedSlaveDisconnectsOnceAndItsDestructionSendsNothingMore)
{
    ConnectedCluster cluster;
    ASSERT_TRUE(cluster.started);
    LogCapture log;
    cluster.slave->Unsubscribe();
    cluster.WaitForAcks();
    EXPECT_TRUE(cluster.master->GetClients().empty());
    cluster.slave->Unsubscribe();
    cluster.slave.reset();
    EXPECT_FALSE(HasEntryStartingWith(log, ClusterMessages::kFailedToUnsubscribe));
}

TEST(ClusterSyncBlock, RandomStateRoundTripsAndAShortBlockLeavesTheGenerator)
{
    uint32_t written[4] = {11, 22, 33, 44};
    GetGlobalRandom().SetState(written);
    dynamic_array<uint8_t> block(kMemTest);
    WriteClusterSyncData(block);
    ASSERT_GE(block.size(), 16u);
    GetGlobalRandom().Get();
    ReadClusterSyncData(block);
    uint32_t state[4];
    GetGlobalRandom().GetState(state);
    EXPECT_EQ(0, memcmp(written, state, sizeof(state)));

    GetGlobalRandom().Get();
    GetGlobalRandom().GetState(written);
    dynamic_array<uint8_t> shortBlock(5, uint8_t(0xFF), kMemTest);
    ReadClusterSyncData(shortBlock);
    GetGlobalRandom().GetState(state);
    EXPECT_EQ(0, memcmp(written, state, sizeof(state)));
}

TEST(ClusterNodes, MasterAndSlaveSyncFramesAndTheSlaveDisconnectsWhenTheMasterStops)
{
    const auto slaveSide = [](const char* masterAddress) {
        auto* slaveTransport = new (NewWithLabel(sizeof(ClusterSlaveTransport), kMemClusterRenderer, 16, __FILE__, __LINE__))
            ClusterSlaveTransport(masterAddress, "127.0.0.1:*", 3500, 3000);
        auto slave = std::make_unique<ClusterSlaveNode>(slaveTransport, 3, 300);
        EXPECT_FALSE(slave->IsMaster());
        EXPECT_EQ(3, slave->GetNodeIndex());
        TestWatchdog watchdog("three cluster frames on the slave", std::chrono::minutes(5));
        for (int frame = 0; frame < 3; ++frame)
            slave->Sync();
        EXPECT_FALSE(slave->IsDisconnected());

        // The master stops after its third frame.
        ASSERT_TRUE(WaitForMasterMark());
        LogCapture log;
        slave->Sync();
        EXPECT_TRUE(slave->IsDisconnected());
        EXPECT_TRUE(HasEntryStartingWith(log, "Client timed out waiting for server's data. Waited : "));
        log.Clear();
        slave->Sync();
        EXPECT_TRUE(log.Entries().empty()) << "a disconnected slave never waits again";
    };
    if (RanAsSlave(slaveSide))
        return;
    auto* masterTransport = new (NewWithLabel(sizeof(ClusterMasterTransport), kMemClusterRenderer, 16, __FILE__, __LINE__))
        ClusterMasterTransport("127.0.0.1:*", 1, 3500, 3000);
    auto master = std::make_unique<ClusterMasterNode>(masterTransport, 1, 10000);
    EXPECT_TRUE(master->IsMaster());
    EXPECT_EQ(-1, master->GetNodeIndex());

    const std::string mark = MakeTemporaryFolderForTest() + "/master-stopped";
    std::atomic<bool> slaveEnded{false};
    std::thread slaveRun = StartSlaveInFreshProcess(*masterTransport, mark, slaveSide, slaveEnded);
    {
        // The slave's run ends only after the mark: one that ended first left frames waiting on it.
        TestWatchdog watchdog("three cluster frames", std::chrono::minutes(5), [&] { return slaveEnded.load(); });
        for (int frame = 0; frame < 3; ++frame)
            master->Sync();
    }
    EXPECT_FALSE(master->IsDisconnected());
    master.reset();
    MakeMasterMark(mark);
    slaveRun.join();
}

TEST(ClusterNodes, ADestroyedSlaveNodeDisconnectsFromItsMaster)
{
    const auto slaveSide = [](const char* masterAddress) {
        auto* slaveTransport = new (NewWithLabel(sizeof(ClusterSlaveTransport), kMemClusterRenderer, 16, __FILE__, __LINE__))
            ClusterSlaveTransport(masterAddress, "127.0.0.1:*", 3500, 3000);
        auto slave = std::make_unique<ClusterSlaveNode>(slaveTransport, 0, 20000);
        TestWatchdog watchdog("a cluster frame on the slave", std::chrono::minutes(5));
        slave->Sync();
        EXPECT_FALSE(slave->IsDisconnected());
        // Once the master's frame is over, the run ends with the node destroyed: its transport
        // tells the master before the next frame's acknowledgement is due.
        EXPECT_TRUE(WaitForMasterMark());
    };
    if (RanAsSlave(slaveSide))
        return;
    auto* masterTransport = new (NewWithLabel(sizeof(ClusterMasterTransport), kMemClusterRenderer, 16, __FILE__, __LINE__))
        ClusterMasterTransport("127.0.0.1:*", 1, 3500, 3000);
    auto master = std::make_unique<ClusterMasterNode>(masterTransport, 1, 20000);

    TestWatchdog watchdog("a cluster frame and a slave leaving", std::chrono::minutes(5));
    const std::string mark = MakeTemporaryFolderForTest() + "/frame-over";
    std::atomic<bool> slaveEnded{false};
    std::thread slaveRun = StartSlaveInFreshProcess(*masterTransport, mark, slaveSide, slaveEnded);
    {
        // The slave's run ends only after the mark: one that ended first left the frame waiting on it.
        TestWatchdog frameWatchdog("a cluster frame", std::chrono::minutes(5), [&] { return slaveEnded.load(); });
        master->Sync();
    }
    const size_t clients = masterTransport->GetClients().size();
    const int client = clients == 1 ? masterTransport->GetClients()[0] : -1;
    // A slave the frame did not take waits for a start that cannot come, until its master leaves.
    if (clients != 1)
        master.reset();
    MakeMasterMark(mark);
    slaveRun.join();
    ASSERT_EQ(1u, clients);

    LogCapture log;
    master->Sync();
    EXPECT_TRUE(masterTransport->GetClients().empty());
    EXPECT_EQ(1, log.Count(Formatted(ClusterMessages::kClientDisconnected, client)));
    EXPECT_FALSE(HasEntryStartingWith(log, "Server timed out waiting for client's acknowledgement."));
}

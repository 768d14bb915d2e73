// Broadcast discovery of a library: the checks in front of a start, the announcement each round
// sends to every broadcast address, the interval between rounds and the stop the worker completes.
// The broadcast addresses come from a source that answers 127.0.0.1, so a plain socket hears them.

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace TransportTest;

namespace
{
int LoopbackAddress(uint32_t* addresses, int maximum)
{
    if (maximum < 1)
        return 0;
    addresses[0] = htonl(INADDR_LOOPBACK);
    return 1;
}

int NoAddresses(uint32_t*, int)
{
    return 0;
}

struct Discovery : ::testing::Test
{
    explicit Discovery(BroadcastAddressSource source = &LoopbackAddress, uint8_t reactor = kPollReactor)
    {
        SetBroadcastAddressSourceForTests(source);
        global = MakeGlobalConfig(reactor, reactor == kPollReactor ? 0 : 1);
        library = std::make_unique<TransportLibrary>(&global);
        host = library->AddHost(topology, "127.0.0.1", 0);
    }
    ~Discovery() override
    {
        library.reset();
        SetBroadcastAddressSourceForTests(nullptr);
    }
    bool Start(int port, const void* payload = nullptr, int size = 0, uint32_t interval = 1000)
    {
        return library->StartBroadcastDiscovery(host, port, 1, 1, 1, payload, size, interval, &error);
    }

    QuietConsole quiet;
    LogCapture log;
    GlobalConfig global;
    HostTopology topology{MakeConfig({0}), 1};
    std::unique_ptr<TransportLibrary> library;
    int host = -1;
    uint8_t error = 0;
};

TEST_F(Discovery, ParametersAreCheckedBeforeTheHostThenAddressesAndPayloadLength)
{
    struct Case
    {
        int hostId, port, key, version, subversion, size;
        uint8_t error;
    };
    std::vector<uint8_t> payload(2000, 7);
    const Case cases[] = {
        {99, 0, 1, 1, 1, 0, kTransportWrongOperation},     {99, 65535, 1, 1, 1, 0, kTransportWrongOperation},
        {99, 4000, -1, 1, 1, 0, kTransportWrongOperation}, {99, 4000, 1, -1, 1, 0, kTransportWrongOperation},
        {99, 4000, 1, 1, -1, 0, kTransportWrongOperation}, {99, 4000, 1, 1, 1, 0, kTransportWrongHost},
        // The lowest and highest ports pass the parameter check and reach the host's.
        {99, 1, 1, 1, 1, 0, kTransportWrongHost},          {99, 65534, 1, 1, 1, 0, kTransportWrongHost},
        {0, 4000, 1, 1, 1, 1952, kTransportMessageTooLong},
    };
    for (const Case& c : cases)
    {
        error = 0;
        EXPECT_FALSE(library->StartBroadcastDiscovery(c.hostId, c.port, c.key, c.version, c.subversion, payload.data(),
                                                      c.size, 1000, &error));
        EXPECT_EQ(error, c.error) << c.hostId << " " << c.port << " " << c.size;
    }
    EXPECT_TRUE(log.Contains(TransportMessages::kBroadcastParameters));
    EXPECT_TRUE(log.Contains(TransportMessages::kBroadcastTooLong));
    EXPECT_FALSE(library->IsBroadcastDiscoveryRunning());
    // MaxPacketSize 2000 leaves 1951 bytes of payload.
    EXPECT_TRUE(Start(4000, payload.data(), 1951));
    EXPECT_EQ(library->GetBroadcastRecord()->m_PacketLength, 2000);
}

TEST_F(Discovery, StopIsCompletedByTheWorkerAndARestartBeforeThatIsRefused)
{
    library->StopBroadcastDiscovery();
    EXPECT_TRUE(log.Contains(TransportMessages::kBroadcastSocketMissing));
    ASSERT_TRUE(Start(4000));
    EXPECT_TRUE(library->IsBroadcastDiscoveryRunning());
    library->StopBroadcastDiscovery();
    EXPECT_TRUE(library->IsBroadcastDiscoveryRunning()) << "until the worker's next step";
    EXPECT_FALSE(Start(4000));
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_TRUE(log.Contains(TransportMessages::kBroadcastAlreadyRunning));
    library->PollReactorStep();
    EXPECT_FALSE(library->IsBroadcastDiscoveryRunning());
    EXPECT_TRUE(Start(4000)) << "a stopped discovery starts again with its socket";
}

struct DiscoveryWithoutAddresses : Discovery
{
    DiscoveryWithoutAddresses() : Discovery(&NoAddresses) {}
};

TEST_F(DiscoveryWithoutAddresses, AMachineWithoutBroadcastAddressesCannotAnnounce)
{
    EXPECT_FALSE(Start(4000));
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_TRUE(log.Contains(TransportMessages::kNoBroadcastAddresses));
}

struct ThreadedDiscovery : Discovery
{
    ThreadedDiscovery() : Discovery(&LoopbackAddress, kSelectReactor) {}
};

TEST_F(ThreadedDiscovery, EachRoundSendsTheFortyNineByteAnnouncementOneIntervalApart)
{
    RawPeer listener;
    const uint16_t hostPort = static_cast<uint16_t>(library->GetHost(host)->GetProtocolEngine()->GetLocalPort());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Start(listener.Port()));
    std::chrono::steady_clock::time_point first, second;
    const std::vector<uint8_t> announcement = listener.Receive(3000, &first);
    const std::vector<uint8_t> next = listener.Receive(3000, &second);

    std::vector<uint8_t> expected(kBroadcastHeaderSize, 0);
    expected[2] = 9;
    expected[3] = static_cast<uint8_t>(hostPort >> 8);
    expected[4] = static_cast<uint8_t>(hostPort);
    expected[8] = 1;  // key
    expected[44] = 1; // version
    expected[48] = 1; // subversion
    EXPECT_EQ(announcement, expected);
    EXPECT_EQ(next, expected);
    using std::chrono::milliseconds;
    // The first round leaves one interval after the start, not at once; later rounds as often.
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(first - start).count(), 900);
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(second - first).count(), 900);
    EXPECT_LE(std::chrono::duration_cast<milliseconds>(second - first).count(), 2000);
}
} // namespace

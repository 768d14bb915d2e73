// Broadcast discovery of a library: the checks in front of a start, the announcement each round
// sends to every broadcast address, the interval between rounds and the stop the worker completes.
// The broadcast addresses come from a source that answers 127.0.0.1, so a plain socket hears them.

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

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

// A payload that is not there, or a length below 0, is an announcement without payload: 49 bytes.
TEST_F(Discovery, NoPayloadOrANegativeLengthAnnouncesWithoutPayload)
{
    const std::vector<uint8_t> payload(16, 7);
    struct Case
    {
        const void* payload;
        int size;
    };
    const Case cases[] = {{nullptr, 16}, {payload.data(), -5}, {payload.data(), 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        error = 0;
        ASSERT_TRUE(Start(4000, c.payload, c.size));
        EXPECT_EQ(error, kTransportOk);
        const int expected = c.payload != nullptr && c.size > 0 ? 49 + c.size : 49;
        EXPECT_EQ(library->GetBroadcastRecord()->m_PacketLength, expected);
        library->StopBroadcastDiscovery();
        ASSERT_TRUE(WaitUntil([&] { return !library->IsBroadcastDiscoveryRunning(); },
                              [&] { library->PollReactorStep(); }));
    }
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

// The announcements' source: the discovery's own socket.
uint16_t DiscoveryPort(const TransportLibrary& library)
{
    const BroadcastDiscoveryRecord* record = library.GetBroadcastRecord();
    return record != nullptr && record->m_Socket != nullptr
               ? static_cast<uint16_t>(GetSocketLocalPort(record->m_Socket->GetDescriptor()))
               : 0;
}

std::vector<uint8_t> ExpectedAnnouncement(uint16_t hostPort)
{
    std::vector<uint8_t> expected(kBroadcastHeaderSize, 0);
    expected[2] = 9;
    expected[3] = static_cast<uint8_t>(hostPort >> 8);
    expected[4] = static_cast<uint8_t>(hostPort);
    expected[8] = 1;  // key
    expected[44] = 1; // version
    expected[48] = 1; // subversion
    return expected;
}

// On the host's clock, driven a millisecond at a time with a step after each: the first round
// leaves one interval after the start, not at once, and the next one interval after it.
TEST_F(Discovery, EachRoundSendsTheFortyNineByteAnnouncementOneIntervalApart)
{
    library.reset();
    DrivenClock clock;
    library = std::make_unique<TransportLibrary>(&global);
    host = library->AddHost(topology, "127.0.0.1", 0);
    RawPeer listener;
    const uint16_t hostPort = static_cast<uint16_t>(library->GetHost(host)->GetProtocolEngine()->GetLocalPort());
    const uint32_t start = clock.Time();
    ASSERT_TRUE(Start(listener.Port()));
    std::vector<uint32_t> sent;
    for (uint32_t waited = 0; waited < 2500 && sent.size() < 2; ++waited)
    {
        clock.Advance(1);
        library->PollReactorStep();
        // The discovery's socket has its port from its first send on.
        listener.TalkTo(DiscoveryPort(*library));
        for (std::vector<uint8_t> announcement = listener.ReceiveNow(); !announcement.empty();
             announcement = listener.ReceiveNow())
        {
            EXPECT_EQ(announcement, ExpectedAnnouncement(hostPort));
            sent.push_back(clock.Time() - start);
        }
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], 1000u);
    EXPECT_EQ(sent[1], 2000u);
}

struct ThreadedDiscovery : Discovery
{
    ThreadedDiscovery() : Discovery(&LoopbackAddress, kSelectReactor) {}
};

// The worker sends the rounds itself. The announcements are counted on the transport's clock
// when the test gets to them, which may be late but never early: n rounds take at least n
// intervals.
TEST_F(ThreadedDiscovery, TheWorkerSendsARoundNoSoonerThanEachInterval)
{
    RawPeer listener;
    const uint16_t hostPort = static_cast<uint16_t>(library->GetHost(host)->GetProtocolEngine()->GetLocalPort());
    const uint32_t start = GetTimeMs();
    ASSERT_TRUE(Start(listener.Port()));
    // The discovery's socket has its port from its first send on; what it sent waits in the
    // listener's socket until it is read.
    ASSERT_TRUE(WaitUntil([&] { return DiscoveryPort(*library) != 0; }));
    listener.TalkTo(DiscoveryPort(*library));
    const std::vector<uint8_t> announcement = listener.Receive();
    const uint32_t first = GetTimeMs() - start;
    const std::vector<uint8_t> next = listener.Receive();
    const uint32_t second = GetTimeMs() - start;
    EXPECT_EQ(announcement, ExpectedAnnouncement(hostPort));
    EXPECT_EQ(next, ExpectedAnnouncement(hostPort));
    EXPECT_GE(first, 1000u);
    EXPECT_GE(second, 2000u);
}
} // namespace

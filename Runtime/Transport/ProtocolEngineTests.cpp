#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace TransportTest;
using namespace TransportMessages;

namespace
{
// A polled host whose connection was accepted from a raw peer: channel 0 unreliable, 1 reliable,
// 2 reliable ordered, 3 unreliable fragmented, 4 reliable fragmented, 5 unreliable ordered.
struct RawPeerHost : ::testing::Test
{
    void SetUp() override
    {
        HostTopology topology(MakeConfig({0, 3, 5, 1, 4, 2}), 3);
        host = std::make_unique<TestHost>(MakeGlobalConfig(kPollReactor, 0), topology);
        ASSERT_TRUE(host->IsReady());
        ASSERT_TRUE(AcceptRawConnection(*host, peer, connection));
    }
    void Send(const std::vector<uint8_t>& afterHeader)
    {
        peer.SendTo(host->Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session, afterHeader));
    }
    // Short acknowledgements that acknowledge nothing the host sent.
    std::vector<uint8_t> Acks() const { return std::vector<uint8_t>{0, 0, 0, 0, 0, 0}; }
    ReceivedEvent Next() { return NextEvent(host->Host(), [&] { host->Step(); }); }
    // What the host made of the datagrams it has: type 3 when nothing came of them.
    ReceivedEvent AfterSteps() { return EventAfterSteps(host->Host(), [&] { host->Step(); }); }
    void Settle() { RunSteps([&] { host->Step(); }); }
    std::vector<uint8_t> Reliable(uint16_t id) const
    {
        return std::vector<uint8_t>{static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
    }

    std::unique_ptr<TestHost> host;
    RawPeer peer;
    RawConnection connection;
};

TEST_F(RawPeerHost, MalformedDatagramsPrintTheirLineAndCloseWhereTheyMust)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> datagram;
        const char* line;
        bool closes;
    };
    const uint8_t* s = connection.session;
    const uint16_t id = connection.hostId;
    auto data = [&](const std::vector<uint8_t>& afterHeader) {
        return DataPacket(id, connection.nextPacketId++, s, afterHeader);
    };
    const std::vector<Case> cases = {
        {"five bytes", {0, 1, 0, 0, 0}, kPacketShorterThanHeader, false},
        {"connection id past the records", DataPacket(4, 1, s, Acks()), kWrongConnectionIdInUserPacket, false},
        {"ping of ten bytes", SystemPacket(4, 1, s, 7, id, 10), kSystemPacketTooShort, false},
        {"request of eighteen bytes", SystemPacket(1, 1, s, 7, 0, 18), kSystemPacketTooShort, false},
        {"relayed request of thirty bytes", SystemPacket(2, 1, s, 7, 0, 30), kSystemPacketTooShort, false},
        {"disconnect of fifteen bytes", SystemPacket(3, 1, s, 7, id, 15), kSystemPacketTooShort, false},
        {"ping of twenty bytes", SystemPacket(4, connection.nextPacketId++, s, 7, id, 20), kMalformedPing, false},
        {"relay reply of eleven bytes", SystemPacket(5, 1, s, 7, 0, 11), kMalformedRelayConnectionPacket, false},
        {"relay disconnect of ten bytes", SystemPacket(6, 1, s, 7, 0, 10), kMalformedRelayDisconnectionPacket, false},
        {"type 0", SystemPacket(0, 1, s, 7, 0, 20), kUnknownSystemRequest, false},
        {"type 8", SystemPacket(8, 1, s, 7, 0, 20), kUnknownSystemRequest, false},
        {"type 10", SystemPacket(10, 1, s, 7, 0, 20), kUnknownSystemRequest, false},
        {"receiver past the records", SystemPacket(4, 1, s, 7, 4, 27), kSystemPacketWrongConnectionId, false},
        {"system packet of another session", SystemPacket(4, 1, connection.hostSession, 7, id, 27),
         kSystemPacketWrongSession, false},
        {"data of another session", DataPacket(id, 500, connection.hostSession, Acks()), kUserPacketWrongSession, false},
        {"acks cut short", data({0, 0, 0}), "Warning: received packet too short to hold regular acks, connection {1} "
                                            "will be closed\n",
         true},
        {"message shorter than its header", data(Concat({Acks(), {1, 0, 4, 0, 0, 0}})),
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {1}\n",
         true},
        {"length word of zero", data(Concat({Acks(), {0, 0, 0, 9, 9}})),
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {1}\n",
         true},
        {"length past the packet", data(Concat({Acks(), Message(0, {}, {1, 2, 3}), {0, 0, 40, 1}})),
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {1}\n",
         true},
        {"two bytes left over", data(Concat({Acks(), Message(0, {}, {1}), {0, 0}})),
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {1}\n",
         true},
        {"channel past the config", data(Concat({Acks(), Message(6, {}, {1})})),
         "Warning: Received packet contains message for non-existing channel. Possible hack attack, connection will "
         "be closed. Connection {1}, channel {6}\n",
         true},
        {"disconnect with an unknown reason",
         [&] {
             std::vector<uint8_t> bytes = SystemPacket(3, 0, s, 7, id, kDisconnectSize);
             bytes[kDisconnectReasonOffset] = 77;
             return bytes;
         }(),
         kHackAttackInDisconnect, true},
    };
    // Each case comes a second of the host's clock after the one before: lines a stranger can cause
    // are told once a second.
    DrivenClock clock(GetTimeMs());
    for (const Case& c : cases)
    {
        clock.Advance(1000);
        // An acknowledgement-only packet first keeps the connection heard from.
        Send(Acks());
        Settle();
        ConsoleCapture console;
        peer.SendTo(host->Port(), c.datagram);
        Settle();
        std::string output = console.Output();
        EXPECT_NE(output.find(c.line), std::string::npos) << c.what << ": " << output;
        ReceivedEvent event = c.closes ? Next() : AfterSteps();
        // Messages before the malformed one are still delivered.
        while (c.closes && event.type == kDataEvent)
            event = Next();
        if (c.closes)
        {
            EXPECT_EQ(event.type, kDisconnectEvent) << c.what;
            EXPECT_EQ(event.error, kTransportBadMessage) << c.what;
            connection = RawConnection();
            ASSERT_TRUE(AcceptRawConnection(*host, peer, connection)) << c.what;
        }
        else
        {
            EXPECT_EQ(event.type, kNothingEvent) << c.what;
            EXPECT_EQ(host->State(connection.hostId), kConnectionConnected) << c.what;
        }
    }
}

TEST_F(RawPeerHost, DuplicatesOrderingAndFragmentsFollowTheirChannels)
{
    ConsoleCapture console;
    std::vector<uint8_t> first = DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                            Concat({Acks(), Message(0, {}, {42})}));
    peer.SendTo(host->Port(), first);
    peer.SendTo(host->Port(), first);
    ReceivedEvent event = Next();
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.bytes, std::vector<uint8_t>{42});
    Settle();
    EXPECT_NE(console.Output().find("Warning: Packet has been already received, connection {1}\n"), std::string::npos);
    EXPECT_EQ(AfterSteps().type, kNothingEvent);

    // Reliable ordered: a message ahead of the next expected waits in the ring until the gap fills.
    uint16_t reliable = 1;
    Send(Concat({Acks(), Message(2, Concat({Reliable(reliable++), {66}}), {66})}));
    Settle();
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
    for (uint8_t sequence = 1; sequence <= 65; ++sequence)
        Send(Concat({Acks(), Message(2, Concat({Reliable(reliable++), {sequence}}), {sequence})}));
    std::vector<uint8_t> inOrder;
    for (int i = 0; i < 66; ++i)
    {
        event = Next();
        if (event.type != kDataEvent)
            break;
        inOrder.push_back(event.bytes[0]);
    }
    ASSERT_EQ(inOrder.size(), 66u);
    for (uint8_t i = 0; i < 66; ++i)
        EXPECT_EQ(inOrder[i], i + 1);
    // 66 ahead would land in the head's own slot: dropped and left unrecorded, so that it comes
    // again; 65 ahead is held.
    ConnectionRecord& record = host->Record(connection.hostId);
    const uint16_t dropped = reliable++;
    Send(Concat({Acks(), Message(2, Concat({Reliable(dropped), {67 + 66}}), {1})}));
    const uint16_t held = reliable++;
    Send(Concat({Acks(), Message(2, Concat({Reliable(held), {67 + 65}}), {2})}));
    Settle();
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
    EXPECT_EQ(record.m_NewestReliableIdReceived, held);
    EXPECT_EQ(record.m_ReceiveMask & 3u, 1u);

    // Fragments with an index not below the count, a count of 0 or above 128 are dropped.
    for (std::vector<uint8_t> fields : {std::vector<uint8_t>{1, 2, 2}, {1, 0, 0}, {1, 0, 129}})
        Send(Concat({Acks(), Message(3, fields, {9})}));
    Settle();
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
    EXPECT_EQ(host->State(connection.hostId), kConnectionConnected);

    // A fragment of the message in assembly that disagrees with its count is dropped.
    Send(Concat({Acks(), Message(3, {5, 0, 2}, {1})}));
    Send(Concat({Acks(), Message(3, {5, 4, 5}, {2})}));
    Send(Concat({Acks(), Message(3, {5, 1, 2}, {3})}));
    event = Next();
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.bytes, (std::vector<uint8_t>{1, 3}));

    // Unreliable fragments of message 255, one lost, do not hold back message 1 that follows.
    Send(Concat({Acks(), Message(3, {255, 0, 2}, {1})}));
    Send(Concat({Acks(), Message(3, {1, 0, 2}, {5})}));
    Send(Concat({Acks(), Message(3, {1, 1, 2}, {6})}));
    event = Next();
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.bytes, (std::vector<uint8_t>{5, 6}));

    // After reliable fragmented message 255 only message 1 may come: id 2 is dropped.
    record.m_Channels[4].m_FragmentMessageId = 255;
    Send(Concat({Acks(), Message(4, Concat({Reliable(reliable++), {2, 0, 1}}), {3})}));
    Settle();
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
    Send(Concat({Acks(), Message(4, Concat({Reliable(reliable++), {1, 0, 1}}), {4})}));
    event = Next();
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.bytes, std::vector<uint8_t>{4});
}

TEST_F(RawPeerHost, ReliableIdsOutsideTheReceiveWindowAreRefused)
{
    ConsoleCapture console;
    Send(Concat({Acks(), Message(1, Reliable(33), {1})}));
    Settle();
    EXPECT_NE(console.Output().find("Warning: receive reliable message younger than window size last was {0} incoming "
                                    "is {33}\n"),
              std::string::npos);
    Send(Concat({Acks(), Message(1, Reliable(1), {1})}));
    EXPECT_EQ(Next().type, kDataEvent);
    // Three ahead while the oldest three bits are not all set: 2 never came after 1 made room.
    ConnectionRecord& record = host->Record(connection.hostId);
    record.m_ReceiveMask &= ~(static_cast<uint64_t>(1) << 31);
    Send(Concat({Acks(), Message(1, Reliable(4), {1})}));
    Settle();
    EXPECT_NE(console.Output().find(kOldMessagesNotAcknowledged), std::string::npos);
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
}

TEST_F(RawPeerHost, AcknowledgementsFarOutsideTheWindowStillDeliverTheMessages)
{
    ConsoleCapture console;
    // The host's counter is 0: an acknowledged id 600 behind it wraps far outside the window.
    std::vector<uint8_t> acks = {static_cast<uint8_t>((65536 - 600) >> 8), static_cast<uint8_t>(65536 - 600), 0xFF,
                                 0xFF, 0xFF, 0xFF};
    Send(Concat({acks, Message(0, {}, {8})}));
    ReceivedEvent event = Next();
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_NE(console.Output().find("Warning: Incoming message has out of window acknowledged id; connection {1} ack Id "
                                    "{64936} out Id {0}\n"),
              std::string::npos);
}

// Short acknowledgements keep a window of 32 reliable ids. Each edge is tried on both sides: 32
// ahead is taken and 33 ahead refused; 32 behind is a silent duplicate (its bit is the newest's,
// modulo the window) and 33 behind is refused as too old.
TEST_F(RawPeerHost, ReliableIdsAtTheReceiveWindowsEdgesAreTakenOrRefused)
{
    ConsoleCapture console;
    ConnectionRecord& record = host->Record(connection.hostId);
    ASSERT_EQ(record.m_NewestReliableIdReceived, 0);
    Send(Concat({Acks(), Message(1, Reliable(32), {1})}));
    ReceivedEvent event = Next();
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(record.m_NewestReliableIdReceived, 32);
    EXPECT_EQ(console.Output().find("younger than window size"), std::string::npos);

    Send(Concat({Acks(), Message(1, Reliable(32 + 33), {2})}));
    Settle();
    EXPECT_NE(console.Output().find("Warning: receive reliable message younger than window size last was {32} incoming "
                                    "is {65}\n"),
              std::string::npos);
    EXPECT_EQ(AfterSteps().type, kNothingEvent);

    Send(Concat({Acks(), Message(1, Reliable(0), {3})}));
    Settle();
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
    EXPECT_EQ(console.Output().find(kReliableTooOld), std::string::npos);
    Send(Concat({Acks(), Message(1, Reliable(65535), {4})}));
    Settle();
    EXPECT_NE(console.Output().find(kReliableTooOld), std::string::npos);
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
    // 31 behind lies inside the window and never came: it is delivered.
    Send(Concat({Acks(), Message(1, Reliable(1), {5})}));
    event = Next();
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.bytes, std::vector<uint8_t>{5});
}

// An acknowledged id up to 512 behind the host's own counter is read as acknowledgements; one more
// is out of the window.
TEST_F(RawPeerHost, AcknowledgedIdsUpTo512BehindAreInsideTheAckWindow)
{
    for (uint32_t behind : {512u, 513u})
    {
        ConsoleCapture console;
        const uint16_t acknowledged = static_cast<uint16_t>(65536 - behind);
        Send(Concat({{static_cast<uint8_t>(acknowledged >> 8), static_cast<uint8_t>(acknowledged), 0xFF, 0xFF, 0xFF, 0xFF},
                     Message(0, {}, {8})}));
        ReceivedEvent event = Next();
        ASSERT_EQ(event.type, kDataEvent);
        EXPECT_EQ(console.Output().find("out of window acknowledged id") != std::string::npos, behind > 512) << behind;
    }
}

// A requester that asks again before it answers is answered again, and still takes no slot: the
// host keeps nothing of a request.
TEST_F(RawPeerHost, ARepeatedRequestIsAnsweredAgainAndTakesNoSlot)
{
    RawPeer other;
    RawConnection second;
    second.peerId = 9;
    const uint32_t crc = host->Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    auto request = ConnectRequest(1, second.session, second.peerId, kTransportProtocolVersion, crc);
    for (int i = 0; i < 2; ++i)
    {
        other.SendTo(host->Port(), request);
        std::vector<uint8_t> ping;
        ASSERT_TRUE(WaitUntil([&] { return (ping = other.ReceiveNow()).size() == kPingSize; }, [&] { host->Step(); }));
        EXPECT_EQ(ping[kSystemTypeOffset], kPingPacket);
        EXPECT_EQ(ReadBigEndian16(ping.data() + kSystemReceiverIdOffset), second.peerId);
    }
    for (uint32_t i = 1; i < host->Host().GetConnectionCount(); ++i)
        EXPECT_EQ(host->State(i), i == connection.hostId ? kConnectionConnected : kConnectionFree) << i;
}

// A relayed request names the relay's two slots, requester's first; the host's answer goes back
// through the relay with them the other way round, whether it offers a slot or refuses.
TEST_F(RawPeerHost, TheAnswersToARelayedRequestCarryItsSlotsTheOtherWayRound)
{
    const uint32_t crc = host->Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    struct Case
    {
        const char* what;
        uint32_t version;
        uint32_t answerSize;
        uint8_t answerType;
    };
    const Case cases[] = {{"offered", kTransportProtocolVersion, kPingSize, kPingPacket},
                          {"refused", kTransportProtocolVersion + 1, kDisconnectSize, kDisconnectPacket}};
    uint16_t peerId = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPeer relay;
        RawConnection requester;
        std::vector<uint8_t> request =
            SystemPacket(kRelayConnectRequestPacket, 1, requester.session, ++peerId, 0, kRelayConnectRequestSize);
        WriteBigEndian32(request.data() + kRequestVersionOffset, c.version);
        WriteBigEndian32(request.data() + kRequestCrcOffset, crc);
        WriteBigEndian16(request.data() + kRelayRequestSlotsOffset, 0x0102);
        WriteBigEndian16(request.data() + kRelayRequestSlotsOffset + 2, 0x0304);
        relay.SendTo(host->Port(), request);
        std::vector<uint8_t> answer;
        ASSERT_TRUE(WaitUntil([&] { return !(answer = relay.ReceiveNow()).empty(); }, [&] { host->Step(); }));
        ASSERT_EQ(answer.size(), kRelayPrefixSize + c.answerSize);
        EXPECT_EQ(ReadBigEndian16(answer.data()), 0x0304);
        EXPECT_EQ(ReadBigEndian16(answer.data() + 2), 0x0102);
        EXPECT_EQ(answer[kRelayPrefixSize + kSystemTypeOffset], c.answerType);
        EXPECT_EQ(ReadBigEndian16(answer.data() + kRelayPrefixSize + kSystemReceiverIdOffset), peerId);
    }
}

// One receive pass queues at most fifty connect requests; the rest of that pass's requests are
// An engine ended between its receive pass and the handling of what the pass queued gives every
// queued connect request's buffer back to the received messages' pool, and the spare buffer it
// took: the pool's count of buffers in use is what it was before the host was made.
TEST(ProtocolEngineQueues, AnEngineEndedWithQueuedDatagramsGivesTheirBuffersBack)
{
    QuietConsole quiet;
    GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
    TransportLibrary library(&global);
    MessageBus& pool = library.GetBuses().m_ReceivedMessages;
    const int32_t before = pool.GetInUse();
    HostTopology topology(MakeConfig({0}), 2);
    TransportHost* host = ZANTH_NEW(TransportHost, kMemZnet)(&library, topology, &library.GetBuses());
    ASSERT_TRUE(host->Init("127.0.0.1", 0));
    ProtocolEngine& engine = *host->GetProtocolEngine();
    const uint16_t port = static_cast<uint16_t>(engine.GetLocalPort());
    const uint32_t crc = host->GetTopology().m_DefaultConfig.m_ConfigCrc;
    RawPeer peer;
    const uint8_t session[2] = {0x12, 0x35};
    for (uint16_t id = 7; id < 10; ++id)
        peer.SendTo(port, ConnectRequest(id, session, id, kTransportProtocolVersion, crc));
    uint16_t budget = 100;
    engine.ReceivePackets(&budget);
    // Three requests queued, and the spare buffer.
    EXPECT_EQ(pool.GetInUse(), before + 4);
    ZANTH_DELETE(host, kMemZnet);
    EXPECT_EQ(pool.GetInUse(), before);
}

// dropped, not answered.
TEST(ProtocolEngineQueues, AReceivePassQueuesFiftyConnectRequestsAndDropsTheRest)
{
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 60));
    ASSERT_TRUE(host.IsReady());
    const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    const size_t kPeers = 52;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (size_t i = 0; i < kPeers; ++i)
    {
        peers.push_back(std::make_unique<RawPeer>());
        RawConnection connection;
        connection.peerId = static_cast<uint16_t>(10 + i);
        peers.back()->SendTo(host.Port(), ConnectRequest(1, connection.session, connection.peerId,
                                                         kTransportProtocolVersion, crc));
    }
    // Every request is in the socket before the host's first pass, which takes them all.
    host.Step();
    std::vector<bool> answered(kPeers, false);
    size_t answers = 0;
    WaitUntil(
        [&] {
            for (size_t i = 0; i < kPeers; ++i)
            {
                if (!answered[i] && !peers[i]->ReceiveNow().empty())
                {
                    answered[i] = true;
                    ++answers;
                }
            }
            return answers >= 50;
        }, [&] { host.Step(); });
    EXPECT_EQ(50u, answers);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_TRUE(answered[i]) << i;
    // The two dropped requests stay unanswered however long the host runs.
    for (int pass = 0; pass < 5; ++pass)
        host.Step();
    for (size_t i = 50; i < kPeers; ++i)
        EXPECT_TRUE(peers[i]->ReceiveNow().empty()) << i;
}

// Connection ids run from 0 to the count less one: those name their records, the count and beyond
// name none.
TEST(ProtocolEngineQueues, ConnectionIdsFromZeroToTheCountLessOneNameTheirRecordsAndNoneBeyond)
{
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 3));
    ASSERT_TRUE(host.IsReady());
    ProtocolEngine& engine = host.Engine();
    const uint16_t count = engine.GetConnectionCount();
    ASSERT_EQ(count, 4);
    for (uint16_t id = 0; id < count; ++id)
        EXPECT_EQ(engine.GetConnection(id), &host.Record(id)) << id;
    for (uint16_t id : {count, static_cast<uint16_t>(count + 1), static_cast<uint16_t>(0xFFFF)})
        EXPECT_EQ(engine.GetConnection(id), nullptr) << id;
}

// Data never admits a requester, for a data packet carries nothing of the host's offer: the
// requester's data before its answer are dropped, its first ping (sent before it had the offer's
// send time to echo) admits nothing either, and the next one, echoing the whole offer, confirms the
// connection; data after it are delivered. A requester of this build whose first ping is lost is
// thus admitted by its next, a reduced ping time-out later.
TEST_F(RawPeerHost, DataBeforeTheAnswerThatEchoesTheOfferIsDroppedAndDataAfterItDelivered)
{
    RawPeer other;
    RawConnection second;
    second.peerId = 11;
    const uint32_t crc = host->Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    other.SendTo(host->Port(), ConnectRequest(50, second.session, second.peerId, kTransportProtocolVersion, crc));
    std::vector<uint8_t> ping;
    ASSERT_TRUE(WaitUntil([&] { return !(ping = other.ReceiveNow()).empty(); }, [&] { host->Step(); }));
    uint16_t slot = ReadBigEndian16(ping.data() + kSystemSenderIdOffset);
    other.SendTo(host->Port(), DataPacket(slot, 61, second.session, Concat({Acks(), Message(0, {}, {76})})));
    std::vector<uint8_t> firstPing = PingAnswering(ping, 62, second.session, second.peerId, 1);
    WriteBigEndian32(firstPing.data() + kPingEchoOffset, 0);
    other.SendTo(host->Port(), firstPing);
    EXPECT_EQ(AfterSteps().type, kNothingEvent);
    EXPECT_EQ(host->State(slot), kConnectionFree);
    other.SendTo(host->Port(), PingAnswering(ping, 63, second.session, second.peerId, 1));
    ReceivedEvent connected = Next();
    EXPECT_EQ(connected.type, kConnectEvent);
    EXPECT_EQ(connected.connection, slot);
    other.SendTo(host->Port(), DataPacket(slot, 64, second.session, Concat({Acks(), Message(0, {}, {77})})));
    ReceivedEvent data = Next();
    ASSERT_EQ(data.type, kDataEvent);
    EXPECT_EQ(data.bytes, std::vector<uint8_t>{77});
}

// A raw requester: its socket, its side of the connection (its own id and session) and the
// host's latest ping to it.
struct Requester
{
    explicit Requester(uint16_t id = 7, uint8_t sessionLow = 0x35, uint32_t address = INADDR_LOOPBACK)
        : peer(address), address(address)
    {
        connection.peerId = id;
        connection.session[1] = sessionLow;
    }
    RawPeer peer;
    uint32_t address;
    RawConnection connection;
    std::vector<uint8_t> ping;
};

// A host of one slot that keeps silent connections for 100 s (as a cluster's do) and waits the
// connect time-out (2 s by default) for a connection attempt's answer.
struct OneSlotHost
{
    static ConnectionConfig Config(uint32_t connectTimeout)
    {
        ConnectionConfig config = MakeConfig({0});
        config.m_DisconnectTimeout = 100000;
        config.m_ConnectTimeout = connectTimeout;
        return config;
    }
    explicit OneSlotHost(uint32_t connectTimeout = ConnectionConfig().m_ConnectTimeout)
        : host(MakeGlobalConfig(kPollReactor, 0), HostTopology(Config(connectTimeout), 1))
    {
    }
    uint32_t ConnectTimeout() { return host.Host().GetTopology().m_DefaultConfig.m_ConnectTimeout; }
    void Ask(Requester& requester)
    {
        const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
        requester.peer.SendTo(host.Port(), ConnectRequest(requester.connection.nextPacketId++, requester.connection.session,
                                                          requester.connection.peerId, kTransportProtocolVersion, crc));
    }
    // Sends the request and waits for the host's ping; its sender id is the slot offered (0: no
    // ping came).
    uint16_t Accept(Requester& requester)
    {
        Ask(requester);
        std::vector<uint8_t> received;
        if (!WaitUntil([&] { return (received = requester.peer.ReceiveNow()).size() == kPingSize; }, [&] { host.Step(); }))
            return 0;
        requester.ping = received;
        return ReadBigEndian16(received.data() + kSystemSenderIdOffset);
    }
    // Requesters from as many fresh sockets, each of them offered the slot: false when one was not.
    bool AcceptStrays(uint32_t count, uint16_t slot, std::vector<std::unique_ptr<Requester>>& strays)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            strays.push_back(std::make_unique<Requester>());
            if (Accept(*strays.back()) != slot)
                return false;
        }
        return true;
    }
    void Answer(Requester& requester)
    {
        requester.peer.SendTo(host.Port(), PingAnswering(requester.ping, requester.connection.nextPacketId++,
                                                         requester.connection.session, requester.connection.peerId, 1));
    }
    // The requester answers the host's ping: success when the connect event of the slot follows.
    ::testing::AssertionResult AnswerConnects(Requester& requester, uint16_t slot)
    {
        Answer(requester);
        const ReceivedEvent event = Next();
        if (event.type == kConnectEvent && event.connection == slot)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "event " << event.type << " on connection " << event.connection;
    }
    // Success when the slot stays free and the user side hears nothing of what the host received.
    ::testing::AssertionResult StaysFree(uint16_t slot)
    {
        const ReceivedEvent event = AfterSteps();
        const int32_t state = host.State(slot);
        if (event.type == kNothingEvent && state == kConnectionFree)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "event " << event.type << ", slot state " << state;
    }
    void TakeBack(Requester& requester, const uint8_t session[2], uint16_t slot)
    {
        requester.peer.SendTo(host.Port(), SystemPacket(kDisconnectPacket, requester.connection.nextPacketId++, session,
                                                        requester.connection.peerId, slot, kDisconnectSize));
    }
    // The next disconnect packet the requester receives (the host's pings on offer are passed
    // over); empty when none came within an answer time.
    std::vector<uint8_t> NextDisconnect(Requester& requester)
    {
        std::vector<uint8_t> received;
        WaitUntil(
            [&] {
                received = requester.peer.ReceiveNow();
                return received.size() == kDisconnectSize && received[2] == kDisconnectPacket;
            },
            [&] { host.Step(); });
        return received.size() == kDisconnectSize ? received : std::vector<uint8_t>{};
    }
    ReceivedEvent Next() { return NextEvent(host.Host(), [&] { host.Step(); }); }
    ReceivedEvent AfterSteps() { return EventAfterSteps(host.Host(), [&] { host.Step(); }); }
    TestHost host;
};

// A request that is never answered takes no slot: the host's ping offers the one slot, which stays
// free, and the user side hears nothing. A second requester is offered the same slot; the first of
// them to answer takes it, and the other, answering after, is refused for lack of a free slot (in
// the session of its offer, so that its host takes the refusal), as is a newcomer from then on.
TEST(HalfOpenConnections, OnlyARequesterThatAnswersTakesTheSlot)
{
    OneSlotHost one;
    ASSERT_TRUE(one.host.IsReady());
    QuietConsole quiet;
    Requester stray(8, 0x37), real(9), late(10);
    const uint16_t slot = one.Accept(stray);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(one.host.State(slot), kConnectionFree);
    ASSERT_EQ(one.Accept(real), slot);
    EXPECT_EQ(one.host.State(slot), kConnectionFree);
    EXPECT_EQ(one.AfterSteps().type, kNothingEvent);

    ASSERT_TRUE(one.AnswerConnects(real, slot));

    one.Answer(stray);
    const std::vector<uint8_t> refusal = one.NextDisconnect(stray);
    ASSERT_FALSE(refusal.empty());
    EXPECT_EQ(refusal[kDisconnectReasonOffset], kTransportNoResources);
    EXPECT_EQ(ReadBigEndian16(refusal.data() + kSystemReceiverIdOffset), stray.connection.peerId);
    EXPECT_EQ(refusal[kSystemSessionOffset], stray.ping[kSystemSessionOffset]);
    EXPECT_EQ(refusal[kSystemSessionOffset + 1], stray.ping[kSystemSessionOffset + 1]);

    one.Ask(late);
    const std::vector<uint8_t> lateRefusal = one.NextDisconnect(late);
    ASSERT_FALSE(lateRefusal.empty());
    EXPECT_EQ(lateRefusal[kDisconnectReasonOffset], kTransportNoResources);
    EXPECT_EQ(one.host.State(slot), kConnectionConnected);
    EXPECT_EQ(one.AfterSteps().type, kNothingEvent);
}

// The ping that takes up an offer echoes the offer's proof, not a time of the host's. Data the
// requester sends right behind it, handled in the same step before the ping, confirms the
// connection first; the ping is still no round trip, so the connection measures none from it and
// is not closed for a round trip past its disconnect time-out.
TEST(HalfOpenConnections, DataRightBehindTheAdmittingPingMeasuresNoRoundTripFromTheProof)
{
    OneSlotHost one;
    ASSERT_TRUE(one.host.IsReady());
    QuietConsole quiet;
    Requester real(9);
    const uint16_t slot = one.Accept(real);
    ASSERT_NE(slot, 0);
    one.Answer(real);
    // The one-slot host's channel is unreliable: a data packet without messages carries nothing else.
    real.peer.SendTo(one.host.Port(), DataPacket(slot, real.connection.nextPacketId++, real.connection.session, {}));
    const ReceivedEvent event = one.Next();
    ASSERT_EQ(event.type, kConnectEvent);
    ASSERT_EQ(event.connection, slot);
    uint8_t error = 0;
    EXPECT_EQ(one.host.Host().GetCurrentRtt(slot, &error), 0);
    EXPECT_EQ(one.host.State(slot), kConnectionConnected);
}

// Requesters asking at once are offered different slots while enough are free, and each of them
// that answers has the slot it was offered; beyond the free slots a requester is offered the one
// offered longest ago.
TEST(HalfOpenConnections, RequestersAskingAtOnceAreOfferedDifferentSlotsWhileThereAreEnough)
{
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 3));
    ASSERT_TRUE(host.IsReady());
    QuietConsole quiet;
    const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    Requester requesters[5] = {Requester(20), Requester(21), Requester(22), Requester(23), Requester(24)};
    for (Requester& requester : requesters)
    {
        requester.peer.SendTo(host.Port(), ConnectRequest(1, requester.connection.session, requester.connection.peerId,
                                                          kTransportProtocolVersion, crc));
        ASSERT_TRUE(WaitUntil([&] { return (requester.ping = requester.peer.ReceiveNow()).size() == kPingSize; }, [&] { host.Step(); }));
    }
    const uint16_t expected[5] = {1, 2, 3, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadBigEndian16(requesters[i].ping.data() + kSystemSenderIdOffset), expected[i]) << i;
    for (int i = 0; i < 3; ++i)
    {
        Requester& requester = requesters[i];
        requester.peer.SendTo(host.Port(), PingAnswering(requester.ping, 2, requester.connection.session,
                                                         requester.connection.peerId, 1));
        const ReceivedEvent connected = NextEvent(host.Host(), [&] { host.Step(); });
        EXPECT_EQ(connected.type, kConnectEvent) << i;
        EXPECT_EQ(connected.connection, expected[i]) << i;
    }
}

// However many requests arrive from however many addresses, none costs the host a slot or pushes
// a requester out: 1,000 strangers on loopback addresses 127.0.0.2 to 127.0.0.251, each asking
// twice, are each answered with one ping a request and nothing more (a 41-byte datagram another
// socket sends to each of them is not the host's), and the real requester, who asked first and
// answers after them all, takes the one slot; a stranger that answers its offer after that is
// refused for lack of a free slot.
TEST(HalfOpenConnections, NoNumberOfStrangersKeepsARequesterOut)
{
    // The real offer outlives what goes before its answer on a crowded machine.
    OneSlotHost one(120000);
    ASSERT_TRUE(one.host.IsReady());
    QuietConsole quiet;
    Requester real;
    const uint16_t slot = one.Accept(real);
    ASSERT_NE(slot, 0);
    const uint32_t kStrangers = 1000;
    std::vector<std::unique_ptr<Requester>> strangers;
    for (uint32_t i = 0; i < kStrangers; ++i)
    {
        strangers.push_back(
            std::make_unique<Requester>(static_cast<uint16_t>(100 + i % 50), 0x37, 0x7F000002u + i % 250));
        one.Ask(*strangers.back());
        one.Ask(*strangers.back());
        // The host's socket holds what the loopback sends it until its next pass: a pass every few
        // requests keeps it from overflowing.
        if (i % 20 == 19)
            one.host.Step();
    }
    // Another program on the loopback sends to the requesters' ports too: its datagrams are none of
    // the host's answers.
    RawPeer other;
    const std::vector<uint8_t> foreign(41, 0x5A);
    other.SendTo(real.peer.Port(), foreign);
    for (const std::unique_ptr<Requester>& stranger : strangers)
        other.SendTo(stranger->peer.Port(), foreign, stranger->address);
    uint32_t answers = 0;
    WaitUntil(
        [&] {
            for (const std::unique_ptr<Requester>& stranger : strangers)
            {
                std::vector<uint8_t> ping;
                while (!(ping = stranger->peer.ReceiveNow()).empty())
                {
                    EXPECT_EQ(ping.size(), kPingSize);
                    EXPECT_EQ(ReadBigEndian16(ping.data() + kSystemSenderIdOffset), slot);
                    stranger->ping = ping;
                    ++answers;
                }
            }
            return answers >= 2 * kStrangers;
        }, [&] { one.host.Step(); });
    EXPECT_EQ(answers, 2 * kStrangers);
    EXPECT_TRUE(one.StaysFree(slot));
    for (const std::unique_ptr<Requester>& stranger : strangers)
        EXPECT_TRUE(stranger->peer.ReceiveNow().empty()) << "more than one ping a request";
    EXPECT_TRUE(real.peer.ReceiveNow().empty()) << "a second ping to the real requester";

    EXPECT_TRUE(one.AnswerConnects(real, slot));
    Requester& stranger = *strangers.front();
    one.Answer(stranger);
    const std::vector<uint8_t> refusal = one.NextDisconnect(stranger);
    ASSERT_FALSE(refusal.empty());
    EXPECT_EQ(refusal[kDisconnectReasonOffset], kTransportNoResources);
}

// A requester whose answer and take-back reach the host in one receive pass leaves as quietly as
// one that never answered: the answer takes the slot, but the take-back is handled before the
// answer's ping, so the user side hears of no connection, neither its coming nor its going, and
// the slot is free for the next requester, whose answer takes it.
TEST(HalfOpenConnections, ARequestTakenBackAsItIsAnsweredLeavesUnannounced)
{
    OneSlotHost one;
    ASSERT_TRUE(one.host.IsReady());
    QuietConsole quiet;
    Requester leaving(70), next(71);
    const uint16_t slot = one.Accept(leaving);
    ASSERT_NE(slot, 0);
    // Datagrams on the loopback are in the host's socket once sent: its next pass takes both.
    one.Answer(leaving);
    one.TakeBack(leaving, leaving.connection.session, slot);
    EXPECT_TRUE(one.StaysFree(slot));

    ASSERT_EQ(one.Accept(next), slot);
    EXPECT_TRUE(one.AnswerConnects(next, slot));
}

// The other side: a peer that answers the host's ping within the connect time-out is connected,
// and stays so past that time-out, whose bound is for the handshake alone: the host's clock goes
// on to just before the time-out before the answer, and twice the time-out after it.
TEST(HalfOpenConnections, ARequestAnsweredWithinTheConnectTimeOutConnectsAndOutlivesIt)
{
    DrivenClock clock;
    OneSlotHost one;
    ASSERT_TRUE(one.host.IsReady());
    Requester requester;
    const uint16_t slot = one.Accept(requester);
    ASSERT_NE(slot, 0);
    const uint32_t timeout = one.ConnectTimeout();
    for (uint32_t waited = 0; waited + 10 < timeout; waited += 10)
    {
        clock.Advance(10);
        one.host.Step();
    }
    ASSERT_TRUE(one.AnswerConnects(requester, slot));
    for (uint32_t waited = 0; waited < 2 * timeout; waited += 10)
    {
        clock.Advance(10);
        one.host.Step();
    }
    EXPECT_EQ(one.AfterSteps().type, kNothingEvent);
    EXPECT_EQ(one.host.State(slot), kConnectionConnected);
}

// One socket may ask for two connections under two ids (a host connecting twice to the same
// peer): they are two requesters, offered two slots, and each answer takes its own.
TEST(HalfOpenConnections, RequestsFromOneSocketUnderTwoIdsAreTwoRequesters)
{
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 2));
    ASSERT_TRUE(host.IsReady());
    const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    RawPeer peer;
    RawConnection connections[2];
    connections[0].peerId = 7;
    connections[1].peerId = 8;
    connections[1].session[1] = 0x37;
    std::vector<uint8_t> pings[2];
    for (int i = 0; i < 2; ++i)
    {
        RawConnection& connection = connections[i];
        peer.SendTo(host.Port(), ConnectRequest(connection.nextPacketId++, connection.session, connection.peerId,
                                                kTransportProtocolVersion, crc));
        ASSERT_TRUE(WaitUntil(
            [&] {
                pings[i] = peer.ReceiveNow();
                return pings[i].size() == kPingSize &&
                       ReadBigEndian16(pings[i].data() + kSystemReceiverIdOffset) == connection.peerId;
            }, [&] { host.Step(); }))
            << i;
    }
    const uint16_t offered[2] = {ReadBigEndian16(pings[0].data() + kSystemSenderIdOffset),
                                 ReadBigEndian16(pings[1].data() + kSystemSenderIdOffset)};
    EXPECT_EQ(offered[0], 1);
    EXPECT_EQ(offered[1], 2);
    for (int i = 0; i < 2; ++i)
    {
        RawConnection& connection = connections[i];
        peer.SendTo(host.Port(), PingAnswering(pings[i], connection.nextPacketId++, connection.session, connection.peerId, 1));
        const ReceivedEvent connected = NextEvent(host.Host(), [&] { host.Step(); });
        EXPECT_EQ(connected.type, kConnectEvent) << i;
        EXPECT_EQ(connected.connection, offered[i]) << i;
    }
}

// An offer is taken up only by a whole ping from the socket it was made to, under the requester's
// id and in its whole session, that echoes both the offer's session and its send time: each of
// these cases leaves the slot free and the user side unaware; the requester's own answer then
// takes it.
TEST(HalfOpenConnections, OnlyTheRequestersWholePingEchoingTheWholeOfferTakesTheSlot)
{
    // The real offer outlives what goes before its answer on a crowded machine.
    OneSlotHost one(120000);
    ASSERT_TRUE(one.host.IsReady());
    QuietConsole quiet;
    Requester requester;
    RawPeer otherSocket;
    const uint16_t slot = one.Accept(requester);
    ASSERT_NE(slot, 0);
    struct Case
    {
        const char* what;
        uint16_t idDelta;
        uint8_t ownSessionFlip[2];
        uint8_t echoFlip[2];
        uint32_t sendTimeFlip;
        bool zeroSendTime;
        int sizeDelta;
        bool fromOtherSocket;
    };
    const Case cases[] = {{"another id", 1, {0, 0}, {0, 0}, 0, false, 0, false},
                          {"the session's high byte another", 0, {0x40, 0}, {0, 0}, 0, false, 0, false},
                          {"the session's low byte another", 0, {0, 0x40}, {0, 0}, 0, false, 0, false},
                          {"the offer's session echoed with its first byte another", 0, {0, 0}, {0x01, 0}, 0, false, 0, false},
                          {"the offer's session echoed with its second byte another", 0, {0, 0}, {0, 0x01}, 0, false, 0, false},
                          {"the offer's send time one off", 0, {0, 0}, {0, 0}, 1, false, 0, false},
                          {"the offer's send time in its top bit another", 0, {0, 0}, {0, 0}, 0x80000000u, false, 0, false},
                          {"no send time echoed (a first ping)", 0, {0, 0}, {0, 0}, 0, true, 0, false},
                          {"a ping one byte long", 0, {0, 0}, {0, 0}, 0, false, 1, false},
                          {"a ping one byte short", 0, {0, 0}, {0, 0}, 0, false, -1, false},
                          {"the whole answer from another socket", 0, {0, 0}, {0, 0}, 0, false, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        uint8_t session[2] = {static_cast<uint8_t>(requester.connection.session[0] ^ c.ownSessionFlip[0]),
                              static_cast<uint8_t>(requester.connection.session[1] ^ c.ownSessionFlip[1])};
        std::vector<uint8_t> answer =
            PingAnswering(requester.ping, requester.connection.nextPacketId++, session,
                          static_cast<uint16_t>(requester.connection.peerId + c.idDelta), 1);
        answer[kPingEchoSessionOffset] ^= c.echoFlip[0];
        answer[kPingEchoSessionOffset + 1] ^= c.echoFlip[1];
        const uint32_t echo = ReadBigEndian32(answer.data() + kPingEchoOffset);
        WriteBigEndian32(answer.data() + kPingEchoOffset, c.zeroSendTime ? 0 : echo ^ c.sendTimeFlip);
        answer.resize(static_cast<size_t>(static_cast<int>(answer.size()) + c.sizeDelta));
        (c.fromOtherSocket ? otherSocket : requester.peer).SendTo(one.host.Port(), answer);
        EXPECT_TRUE(one.StaysFree(slot));
    }
    EXPECT_TRUE(one.AnswerConnects(requester, slot));
}

// Every session a stranger could echo, with a send time it did not hear, admits nobody: the
// offer's session alone (16 bits) proves nothing. A requester that never heard the offer but
// knows everything else of it (its slot, its own id and session, its socket) sends all 65,536
// echoes; the slot stays free, and the requester's true answer afterwards still takes it.
TEST(HalfOpenConnections, EverySessionEchoedWithoutTheOffersSendTimeAdmitsNoOne)
{
    // The offer lives a period or two of the connect time-out: long enough here for the 65,536
    // echoes to go out on a crowded machine before the true answer.
    OneSlotHost one(120000);
    ASSERT_TRUE(one.host.IsReady());
    QuietConsole quiet;
    Requester requester;
    const uint16_t slot = one.Accept(requester);
    ASSERT_NE(slot, 0);
    const uint32_t sendTime = ReadBigEndian32(requester.ping.data() + kPingSendTimeOffset);
    for (uint32_t session = 0; session < 65536; ++session)
    {
        std::vector<uint8_t> guess =
            PingAnswering(requester.ping, requester.connection.nextPacketId++, requester.connection.session,
                          requester.connection.peerId, 1);
        guess[kPingEchoSessionOffset] = static_cast<uint8_t>(session);
        guess[kPingEchoSessionOffset + 1] = static_cast<uint8_t>(session >> 8);
        // A guess of the send time: none (a first ping's), or a wrong one.
        WriteBigEndian32(guess.data() + kPingEchoOffset, (session & 1) != 0 ? 0 : sendTime + 1);
        requester.peer.SendTo(one.host.Port(), guess);
        // A pass every few guesses keeps the host's socket from overflowing.
        if (session % 32 == 31)
        {
            one.host.Step();
            ASSERT_EQ(one.host.State(slot), kConnectionFree) << session;
        }
    }
    EXPECT_TRUE(one.StaysFree(slot));
    EXPECT_TRUE(one.AnswerConnects(requester, slot));
}

// Data never takes a slot: a requester that heard the offer but sends data in place of its answer
// (receiver id the slot offered, its own session, as one that heard nothing could as well: the slot
// offered is the lowest free one), a second a packet for several seconds of packet ids, leaves the
// slot free, and a real requester asking after it takes the slot at its first answer.
TEST(HalfOpenConnections, DataFromARequesterThatNeverAnsweredTakesNoSlot)
{
    OneSlotHost one;
    ASSERT_TRUE(one.host.IsReady());
    QuietConsole quiet;
    Requester blind(8, 0x37), real(9);
    const uint16_t slot = one.Accept(blind);
    ASSERT_NE(slot, 0);
    const std::vector<uint8_t> acks(one.host.Record(slot).m_HeaderSize - kDataHeaderSize, 0);
    for (int i = 0; i < 20; ++i)
    {
        blind.peer.SendTo(one.host.Port(),
                          DataPacket(slot, blind.connection.nextPacketId++, blind.connection.session,
                                     Concat({acks, Message(0, {}, {static_cast<uint8_t>(i), 1, 2, 3, 4, 5, 6})})));
        one.Ask(blind);
    }
    EXPECT_TRUE(one.StaysFree(slot));
    ASSERT_EQ(one.Accept(real), slot);
    EXPECT_TRUE(one.AnswerConnects(real, slot));
    EXPECT_EQ(one.AfterSteps().type, kNothingEvent) << "the blind requester's data reached the user side";
}

// A recorded session (request, answer and data) replayed unchanged admits no one when it comes from
// another socket, reading nothing, or to another run of the host: the offer is bound to the
// requester's address and port and to the key the host drew when it started, and data admit no
// one. Played from the socket it was recorded on, to the host it was recorded at, the answer
// connects and the data are delivered (the other side of the rule).
TEST(HalfOpenConnections, ARecordedSessionReplayedFromAnotherSocketOrToAnotherRunAdmitsNoOne)
{
    QuietConsole quiet;
    Requester recorded;
    std::vector<std::vector<uint8_t>> session;
    std::vector<uint8_t> answer;
    uint16_t slot = 0;
    std::vector<uint8_t> acks;
    auto record = [&](uint32_t crc) {
        session.push_back(ConnectRequest(recorded.connection.nextPacketId - 1, recorded.connection.session,
                                         recorded.connection.peerId, kTransportProtocolVersion, crc));
        answer = PingAnswering(recorded.ping, recorded.connection.nextPacketId++, recorded.connection.session,
                               recorded.connection.peerId, 1);
        session.push_back(answer);
        for (uint8_t i = 0; i < 5; ++i)
            session.push_back(DataPacket(slot, recorded.connection.nextPacketId++, recorded.connection.session,
                                         Concat({acks, Message(0, {}, {i})})));
    };
    auto replay = [&](RawPeer& from, uint16_t port, bool withAnswer) {
        for (const std::vector<uint8_t>& datagram : session)
        {
            if (withAnswer || datagram != answer)
                from.SendTo(port, datagram);
        }
    };
    {
        OneSlotHost first;
        ASSERT_TRUE(first.host.IsReady());
        slot = first.Accept(recorded);
        ASSERT_NE(slot, 0);
        // Acknowledgement fields of the host's kind, that acknowledge nothing.
        acks.assign(first.host.Record(slot).m_HeaderSize - kDataHeaderSize, 0);
        record(first.host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc);
        // From another socket, to the host the session was recorded at; its request is answered
        // afresh, to the other socket.
        RawPeer other;
        replay(other, first.host.Port(), true);
        EXPECT_TRUE(first.StaysFree(slot));
        // The recording itself, from its own socket, without its answer and then with it.
        replay(recorded.peer, first.host.Port(), false);
        EXPECT_TRUE(first.StaysFree(slot));
        replay(recorded.peer, first.host.Port(), true);
        EXPECT_EQ(first.Next().type, kConnectEvent);
        EXPECT_EQ(first.Next().type, kDataEvent);
    }
    OneSlotHost second;
    ASSERT_TRUE(second.host.IsReady());
    replay(recorded.peer, second.host.Port(), true);
    EXPECT_TRUE(second.StaysFree(slot));
}

// Requesters behind one relay share its address and may share their own id: each relayed request
// is answered through the relay, its slots the other way round, and a requester's answer, which
// the relay passes on without its slots, connects it through the slots and network of its own
// request, whether another relayed request was offered the slot after it or before it. An answer
// in another session than the request's, echoing its offer, takes nothing.
TEST(HalfOpenConnections, ARelayedAnswerConnectsThroughTheSlotsOfItsOwnRequest)
{
    struct Asked
    {
        uint16_t slots[2];
        uint64_t network;
    };
    const Asked asked[2] = {{{0x0102, 0x0304}, 0x0102030405060708ull}, {{0x0102, 0x0305}, 0x1112131415161718ull}};
    for (int answering = 0; answering < 2; ++answering)
    {
        SCOPED_TRACE(answering == 0 ? "the earlier request answers" : "the latest request answers");
        TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 1));
        ASSERT_TRUE(host.IsReady());
        QuietConsole quiet;
        const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
        RawPeer relay;
        const uint16_t requesterId = 20;
        const uint8_t session[2] = {0x12, 0x35};
        uint16_t packetId = 1;
        auto ask = [&](const Asked& request) {
            relay.SendTo(host.Port(),
                         RelayedConnectRequest(packetId++, session, requesterId, crc, request.slots, request.network));
            std::vector<uint8_t> ping;
            WaitUntil([&] { return (ping = relay.ReceiveNow()).size() == kRelayPrefixSize + kPingSize; },
                      [&] { host.Step(); });
            EXPECT_EQ(ping.size(), kRelayPrefixSize + kPingSize);
            if (ping.size() != kRelayPrefixSize + kPingSize)
                return ping;
            EXPECT_EQ(ReadBigEndian16(ping.data()), request.slots[1]);
            EXPECT_EQ(ReadBigEndian16(ping.data() + 2), request.slots[0]);
            // What the relay passes on: the packet without its prefix.
            return std::vector<uint8_t>(ping.begin() + kRelayPrefixSize, ping.end());
        };
        const std::vector<uint8_t> offers[2] = {ask(asked[0]), ask(asked[1])};
        ASSERT_EQ(offers[0].size(), kPingSize);
        ASSERT_EQ(offers[1].size(), kPingSize);
        const uint8_t otherSession[2] = {0x12, 0x36};
        relay.SendTo(host.Port(), PingAnswering(offers[answering], packetId++, otherSession, requesterId, 1));
        EXPECT_EQ(EventAfterSteps(host.Host(), [&] { host.Step(); }).type, kNothingEvent);
        EXPECT_EQ(host.State(1), kConnectionFree);
        relay.SendTo(host.Port(), PingAnswering(offers[answering], packetId++, session, requesterId, 1));
        const ReceivedEvent connected = NextEvent(host.Host(), [&] { host.Step(); });
        EXPECT_EQ(connected.type, kConnectEvent);
        const ConnectionRecord& record = host.Record(1);
        EXPECT_TRUE(record.IsRelayed());
        EXPECT_EQ(record.m_RelaySlots[0], asked[answering].slots[1]);
        EXPECT_EQ(record.m_RelaySlots[1], asked[answering].slots[0]);
        EXPECT_EQ(record.m_NetworkId, asked[answering].network);
    }
}

// A relayed requester asks once through its relay; before its answer comes, a stranger on another
// address (127.0.0.2) sends relayed requests at 50,000 or 100,000 a second of the host's clock for
// half a second, each under an id, session, relay slots and network no request before had, and each
// offered one of the host's 2 slots: 25,000 or 50,000 requests, some 49 or 98 in each of the book's
// 512 sets of 8 entries, where the requester's set once gave up its oldest entry to each newcomer.
// The relay's one entry now outlives them all, for the stranger's requests push out only each
// other, and the requester's answer half a second after its request (well within its offer's
// period of the connect time-out, 2 s) takes the slot it was offered, through the slots and network
// of its own request.
TEST(HalfOpenConnections, ARelayedRequesterIsAdmittedBesideAStrangersRelayedRequestsUnderNewKeys)
{
    for (uint32_t perSecond : {50000u, 100000u})
    {
        SCOPED_TRACE(perSecond);
        DrivenClock clock;
        TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 2));
        ASSERT_TRUE(host.IsReady());
        QuietConsole quiet;
        const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
        RawPeer relay, stranger(0x7F000002u);
        const uint8_t session[2] = {0x12, 0x35};
        const uint16_t requesterId = 20;
        const uint16_t slots[2] = {7, 1000};
        const uint64_t network = 11;
        relay.SendTo(host.Port(), RelayedConnectRequest(1, session, requesterId, crc, slots, network));
        std::vector<uint8_t> offer;
        ASSERT_TRUE(WaitUntil([&] { return (offer = relay.ReceiveNow()).size() == kRelayPrefixSize + kPingSize; },
                              [&] { host.Step(); }));
        offer.erase(offer.begin(), offer.begin() + kRelayPrefixSize);
        const uint16_t offered = ReadBigEndian16(offer.data() + kSystemSenderIdOffset);

        const uint32_t kMs = 500;
        const uint32_t eachMs = perSecond / 1000;
        uint32_t sent = 0, answers = 0;
        for (uint32_t ms = 0; ms < kMs; ++ms)
        {
            for (uint32_t i = 0; i < eachMs; ++i, ++sent)
            {
                const uint8_t key[2] = {static_cast<uint8_t>(sent >> 8), static_cast<uint8_t>(sent | 1)};
                const uint16_t strangerSlots[2] = {7, static_cast<uint16_t>(sent >> 16)};
                stranger.SendTo(host.Port(), RelayedConnectRequest(1, key, static_cast<uint16_t>(1 + sent % 60000), crc,
                                                                   strangerSlots, sent));
                // A pass every 40 requests keeps the host's socket and its queue of 50 requests
                // from overflowing, and the stranger reads its answers.
                if (i % 40 == 39 || i + 1 == eachMs)
                {
                    host.Step();
                    while (!stranger.ReceiveNow().empty())
                        ++answers;
                }
            }
            clock.Advance(1);
        }
        RunSteps([&] { host.Step(); });
        while (!stranger.ReceiveNow().empty())
            ++answers;
        // Every request of the stranger's was offered a slot.
        EXPECT_EQ(answers, sent);
        EXPECT_EQ(host.State(offered), kConnectionFree);

        relay.SendTo(host.Port(), PingAnswering(offer, 2, session, requesterId, 1));
        const ReceivedEvent connected = EventAfterSteps(host.Host(), [&] { host.Step(); });
        ASSERT_EQ(connected.type, kConnectEvent);
        EXPECT_EQ(connected.connection, offered);
        const ConnectionRecord& record = host.Record(offered);
        EXPECT_TRUE(record.IsRelayed());
        EXPECT_EQ(record.m_RelaySlots[0], slots[1]);
        EXPECT_EQ(record.m_RelaySlots[1], slots[0]);
        EXPECT_EQ(record.m_NetworkId, network);
    }
}

// Registers a polled host at a relay the test plays: the host's request, the relay's reply with the
// node, the relay event that says the host is registered.
::testing::AssertionResult RegisterAtRawRelay(TestHost& host, RawPeer& relay, DrivenClock& clock, uint16_t node)
{
    uint8_t error = 0;
    if (!host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), 11, 22, node, &error))
        return ::testing::AssertionFailure() << "ConnectAsNetworkHost, error " << static_cast<int>(error);
    relay.TalkTo(host.Port());
    std::vector<uint8_t> request;
    if (!WaitUntil([&] { return (request = relay.ReceiveNow()).size() == kRelayRequestSize; },
                   [&] {
                       clock.Advance(1);
                       host.Step();
                   }))
        return ::testing::AssertionFailure() << "no registration came";
    const std::vector<uint8_t> reply = {0, 0, kRelayRequestPacket, 0, 0, 0, static_cast<uint8_t>(node >> 8),
                                        static_cast<uint8_t>(node), static_cast<uint8_t>(node >> 8),
                                        static_cast<uint8_t>(node)};
    relay.SendTo(host.Port(), reply);
    RunSteps([&] { host.Step(); });
    if (host.Host().ReceiveRelayEventFromHost(&error) != kConnectEvent)
        return ::testing::AssertionFailure() << "the registration was not answered";
    return ::testing::AssertionSuccess();
}

// A relayed peer asks once through the relay the host is registered at; before its answer comes,
// strangers on 64 or 240 addresses of their own (127.0.0.2 and on) send relayed requests at 50,000
// or 100,000 a second of the host's clock for half a second, round the addresses, each under an id,
// session, relay slots and network no request before had, to a host of 2 or 8 slots: 25,000 or
// 50,000 requests, some 49 or 98 in each of the book's 512 sets of 8 entries. Each address holds
// at most one entry of a set, as the relay does, so that a rule that counts only what each sender
// holds gave up the set's oldest to each newcomer: the peer's entry went within the first 8
// requests of its set (some 80 or 40 ms), long before its answer. The relay's requests are pushed
// out by no stranger's, and the peer's answer half a second after its request takes the slot it was
// offered, through the slots and network of its own request: admitted within a second of the
// host's clock. Every stranger's request was offered a slot too.
TEST(HalfOpenConnections, ARelayedPeerIsAdmittedWithinASecondBesideStrangersOnManyAddresses)
{
    struct Case
    {
        uint32_t addresses;
        uint32_t perSecond;
        uint16_t slots;
    };
    const Case cases[] = {{64, 50000, 2}, {240, 50000, 8}, {240, 100000, 2}, {240, 100000, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.addresses << " addresses, " << c.perSecond << " a second, "
                                          << c.slots << " slots");
        DrivenClock clock;
        TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), c.slots));
        ASSERT_TRUE(host.IsReady());
        QuietConsole quiet;
        const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
        RawPeer relay;
        const uint16_t node = 7;
        ASSERT_TRUE(RegisterAtRawRelay(host, relay, clock, node));
        std::vector<std::unique_ptr<RawPeer>> strangers;
        for (uint32_t i = 0; i < c.addresses; ++i)
            strangers.push_back(std::make_unique<RawPeer>(0x7F000002u + i));

        const uint8_t session[2] = {0x12, 0x35};
        const uint16_t requesterId = 20;
        const uint16_t slots[2] = {node, 1000};
        const uint64_t network = 11;
        relay.SendTo(host.Port(), RelayedConnectRequest(1, session, requesterId, crc, slots, network));
        std::vector<uint8_t> offer;
        ASSERT_TRUE(WaitUntil([&] { return (offer = relay.ReceiveNow()).size() == kRelayPrefixSize + kPingSize; },
                              [&] { host.Step(); }));
        offer.erase(offer.begin(), offer.begin() + kRelayPrefixSize);
        const uint16_t offered = ReadBigEndian16(offer.data() + kSystemSenderIdOffset);

        const uint32_t kMs = 500;
        const uint32_t eachMs = c.perSecond / 1000;
        uint32_t sent = 0, answers = 0;
        for (uint32_t ms = 0; ms < kMs; ++ms)
        {
            for (uint32_t i = 0; i < eachMs; ++i, ++sent)
            {
                const uint8_t key[2] = {static_cast<uint8_t>(sent >> 8), static_cast<uint8_t>(sent | 1)};
                const uint16_t strangerSlots[2] = {node, static_cast<uint16_t>(sent >> 16)};
                strangers[sent % c.addresses]->SendTo(
                    host.Port(),
                    RelayedConnectRequest(1, key, static_cast<uint16_t>(1 + sent % 60000), crc, strangerSlots, sent));
                // A pass every 40 requests keeps the host's socket and its queue of 50 requests
                // from overflowing; then the strangers that asked since the last pass read their
                // answers.
                if (i % 40 == 39 || i + 1 == eachMs)
                {
                    host.Step();
                    for (uint32_t back = 0; back <= i % 40; ++back)
                    {
                        while (!strangers[(sent - back) % c.addresses]->ReceiveNow().empty())
                            ++answers;
                    }
                }
            }
            clock.Advance(1);
        }
        EXPECT_EQ(answers, sent);
        EXPECT_EQ(host.State(offered), kConnectionFree);

        relay.SendTo(host.Port(), PingAnswering(offer, 2, session, requesterId, 1));
        const ReceivedEvent connected = EventAfterSteps(host.Host(), [&] { host.Step(); });
        ASSERT_EQ(connected.type, kConnectEvent);
        EXPECT_EQ(connected.connection, offered);
        const ConnectionRecord& record = host.Record(offered);
        EXPECT_TRUE(record.IsRelayed());
        EXPECT_EQ(record.m_RelaySlots[0], slots[1]);
        EXPECT_EQ(record.m_RelaySlots[1], slots[0]);
        EXPECT_EQ(record.m_NetworkId, network);
    }
}

// The lines of the ledger's kinds that a host writes, console lines and log entries alike, read
// since the last look: each kind's text told, and its count lines with what they counted. Any other
// line but the once-a-second line of unanswered offers is a stranger's line no ledger holds.
class LedgerLines
{
public:
    struct Kind
    {
        const char* text;
        bool logEntry;
    };
    explicit LedgerLines(std::vector<Kind> kinds)
        : told(kinds.size(), 0), countLines(kinds.size(), 0), counted(kinds.size(), 0), m_Kinds(std::move(kinds))
    {
    }

    // What came since the last look; false when a kind had more than `most` lines in it, or a line
    // came that is no kind's.
    bool Look(size_t most)
    {
        std::vector<size_t> lines(m_Kinds.size(), 0);
        bool known = true;
        const std::string output = m_Console.Output();
        for (size_t at = m_ConsoleRead, end; at < output.size(); at = end)
        {
            end = output.find('\n', at);
            end = end == std::string::npos ? output.size() : end + 1;
            known &= Take(output.substr(at, end - at), false, lines);
        }
        m_ConsoleRead = output.size();
        const std::vector<CapturedLogEntry> entries = m_Log.Entries();
        for (size_t i = m_LogRead; i < entries.size(); ++i)
            known &= Take(entries[i].message, true, lines);
        m_LogRead = entries.size();
        bool withinMost = true;
        for (size_t k = 0; k < m_Kinds.size(); ++k)
        {
            withinMost &= lines[k] <= most;
            EXPECT_LE(lines[k], most) << m_Kinds[k].text;
        }
        return withinMost && known;
    }

    std::vector<size_t> told;
    std::vector<size_t> countLines;
    std::vector<uint64_t> counted;

private:
    bool Take(const std::string& line, bool logEntry, std::vector<size_t>& lines)
    {
        for (size_t k = 0; k < m_Kinds.size(); ++k)
        {
            if (m_Kinds[k].logEntry != logEntry)
                continue;
            const std::string text = m_Kinds[k].text;
            const std::string countPrefix = logEntry ? "" : "Log: ";
            const std::string countInfix = " more times in the last second: " + text;
            if (line == text)
            {
                ++told[k];
                ++lines[k];
                return true;
            }
            if (line.size() > countPrefix.size() + countInfix.size() &&
                line.compare(0, countPrefix.size(), countPrefix) == 0 &&
                line.compare(line.size() - countInfix.size(), countInfix.size(), countInfix) == 0)
            {
                counted[k] += std::stoull(line.substr(countPrefix.size()));
                ++countLines[k];
                ++lines[k];
                return true;
            }
        }
        const bool offers = !logEntry && line.find("connection requests were offered a slot") != std::string::npos;
        EXPECT_TRUE(offers) << "a line of no kind: " << line;
        return offers;
    }

    std::vector<Kind> m_Kinds;
    ConsoleCapture m_Console;
    LogCapture m_Log;
    size_t m_ConsoleRead = 0;
    size_t m_LogRead = 0;
};

// A host whose one slot is taken, beside a stranger that sends 30,000 datagrams a second of every
// kind it can for 10 s of the host's clock (which the test drives in steps of 100 ms): 3,000 a
// step, 200 of each of the twelve kinds that cause a line (short, for no connection, malformed, of
// an unknown type, of a wrong session, a request with no slot free, a broadcast with wrong
// credentials, a relay reply for a connection past the records) and of three that cause none (relay
// replies for the host's registration and for the peer's connection, a relay's host disconnect),
// none of which comes from the relay or the peer. A kind's text is told once, the first time, and
// from then on each second's are counted into one line once the second is over: no second holds
// more than its count line (the first also the text), and a kind's text told plus its counts are
// the 2,000 a second for 10 s it was sent (or more, with another program's datagrams). Nothing
// else is written but, once a second, the line of answers that proved no offer (the pings of a
// wrong session). Of all that, the stranger hears one refusal (16 bytes) for each of its 20,000
// requests and nothing else, and the peer stays connected.
TEST(StrangerLines, ThirtyThousandStrangerDatagramsASecondWriteTheirKindOnceAndThenACountASecond)
{
    DrivenClock clock;
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 1));
    ASSERT_TRUE(host.IsReady());
    RawPeer peer, stranger;
    RawConnection connection;
    {
        QuietConsole quiet;
        ASSERT_TRUE(AcceptRawConnection(host, peer, connection));
    }
    const uint32_t crc = host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    const uint8_t own[2] = {0x44, 0x45};
    const std::vector<uint8_t> acks(host.Record(connection.hostId).m_HeaderSize - kDataHeaderSize, 0);
    std::vector<uint8_t> broadcast(kBroadcastHeaderSize + 4, 0);
    broadcast[kSystemTypeOffset] = kBroadcastPacket;
    broadcast[8] = 1;
    const uint8_t peerId = static_cast<uint8_t>(connection.hostId);
    struct Kind
    {
        LedgerLines::Kind line;
        std::vector<uint8_t> datagram;
    };
    const Kind kinds[] = {
        {{kPacketShorterThanHeader, false}, {0, 1, 0, 0, 0}},
        {{kWrongConnectionIdInUserPacket, false}, DataPacket(0xFFFF, 1, own, acks)},
        {{kSystemPacketTooShort, false}, SystemPacket(kPingPacket, 1, own, 7, connection.hostId, 10)},
        {{kMalformedRelayConnectionPacket, false}, SystemPacket(kRelayRequestPacket, 1, own, 7, 0, 11)},
        {{kMalformedRelayDisconnectionPacket, false}, SystemPacket(kRelayDeregisterPacket, 1, own, 7, 0, 10)},
        {{kUnknownSystemRequest, false}, SystemPacket(8, 1, own, 7, 0, 20)},
        {{kSystemPacketWrongConnectionId, false}, SystemPacket(kPingPacket, 1, own, 7, 0xFFFF, kPingSize)},
        {{kSystemPacketWrongSession, false}, SystemPacket(kPingPacket, 1, own, 7, connection.hostId, kPingSize)},
        {{kUserPacketWrongSession, false}, DataPacket(connection.hostId, 500, own, acks)},
        {{kNoFreeSlotForIncoming, false}, ConnectRequest(1, own, 9, kTransportProtocolVersion, crc)},
        {{kWrongBroadcastCredentials, true}, broadcast},
        {{kRelayReplyOutOfRange, false}, {0, 0, kRelayRequestPacket, 0, 0xFF, 0xFF, 0, 7, 0, 7}},
        {{nullptr, false}, {0, 0, kRelayRequestPacket, 0, 0, 0, 0, 7, 0, 7}},
        {{nullptr, false}, {0, 0, kRelayRequestPacket, 3, 0, peerId, 0, 7, 0, 7}},
        {{nullptr, false}, {0, 0, kRelayDeregisterPacket, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    std::vector<LedgerLines::Kind> lineKinds;
    for (const Kind& kind : kinds)
    {
        if (kind.line.text != nullptr)
            lineKinds.push_back(kind.line);
    }
    const uint32_t kEachAStep = 200;
    const uint32_t kSteps = 100;
    LedgerLines lines(lineKinds);
    uint32_t answers = 0;
    uint64_t answeredBytes = 0;
    bool withinOne = true;
    for (uint32_t step = 0; step < kSteps && withinOne; ++step)
    {
        peer.SendTo(host.Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session, acks));
        auto takeAnswers = [&] {
            for (std::vector<uint8_t> answer = stranger.ReceiveNow(); !answer.empty(); answer = stranger.ReceiveNow())
            {
                ++answers;
                answeredBytes += answer.size();
                EXPECT_EQ(answer.size(), kDisconnectSize);
                EXPECT_EQ(answer[kDisconnectReasonOffset], kTransportNoResources);
            }
        };
        for (uint32_t round = 0; round < kEachAStep; ++round)
        {
            for (const Kind& kind : kinds)
                stranger.SendTo(host.Port(), kind.datagram);
            // A pass every round, and the stranger's reading of its answers, keep both sockets
            // from overflowing.
            host.Step();
            takeAnswers();
        }
        RunSteps([&] { host.Step(); });
        takeAnswers();
        peer.Drain();
        clock.Advance(100);
        // Each second: its count line, and the first second also the text.
        if (step % 10 == 9)
            withinOne = lines.Look(step == 9 ? 2 : 1);
    }
    // The last second's counts are told once it is over.
    clock.Advance(1000);
    RunSteps([&] { host.Step(); });
    lines.Look(1);
    for (size_t k = 0; k < lineKinds.size(); ++k)
    {
        SCOPED_TRACE(lineKinds[k].text);
        EXPECT_EQ(lines.told[k], 1u);
        EXPECT_GE(lines.countLines[k], 10u);
        // Another program on the loopback may send to the host's port as well: it can only add.
        EXPECT_GE(lines.told[k] + lines.counted[k], uint64_t(kEachAStep) * kSteps);
    }
    EXPECT_EQ(host.State(connection.hostId), kConnectionConnected);
    EXPECT_EQ(answers, kEachAStep * kSteps);
    EXPECT_EQ(answeredBytes, uint64_t(kEachAStep) * kSteps * kDisconnectSize);
}

// The two lines a stranger can cause only in some state of the host, flooded 20,000 a second for
// 5 s of the host's clock, are written as the others: the text once, then a count line a second.
//   - A malformed ping to a connection that waits for its host's first answer (which knows no peer
//     session yet, so that anyone's ping comes as far as its length check).
//   - A datagram while the host's receive buffers are exhausted: a connected peer's messages
//     become events that the game does not read, each holding its datagram's buffer, until the
//     buffers (64 here, with the spare one more) are all held; each datagram after that, the
//     stranger's, is read into the spare buffer and dropped.
TEST(StrangerLines, ALinkThatWaitsForItsAnswerAndAHostOutOfBuffersWriteTheirLinesOnceASecond)
{
    struct Case
    {
        const char* what;
        LedgerLines::Kind line;
    };
    const Case cases[] = {{"a connection waiting for its answer", {kMalformedPing, false}},
                          {"a host out of receive buffers", {kInsufficientReceiveBuffers, false}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool buffers = c.line.text == kInsufficientReceiveBuffers;
        DrivenClock clock;
        GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
        global.m_ReactorMaximumReceivedMessages = 64;
        // The peer whose messages hold the buffers never answers a ping: it outlives the test.
        ConnectionConfig config = MakeConfig({0});
        config.m_DisconnectTimeout = 60000;
        HostTopology topology(config, 2);
        topology.m_ReceivedPoolSize = 1000;
        TestHost host(global, topology);
        ASSERT_TRUE(host.IsReady());
        RawPeer silent, stranger;
        std::vector<uint8_t> datagram;
        uint16_t connecting = 0;
        LedgerLines lines({c.line});
        if (buffers)
        {
            RawConnection connection;
            {
                QuietConsole quiet;
                ASSERT_TRUE(AcceptRawConnection(host, silent, connection));
            }
            const std::vector<uint8_t> acks(host.Record(connection.hostId).m_HeaderSize - kDataHeaderSize, 0);
            const std::vector<uint8_t> message = Message(0, {}, {1, 2, 3});
            for (uint32_t i = 0; i < global.m_ReactorMaximumReceivedMessages; ++i)
            {
                silent.SendTo(host.Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                                      Concat({acks, message})));
                host.Step();
            }
            ASSERT_TRUE(host.Library().GetBuses().m_ReceivedMessages.IsOverCapacity());
            datagram = {0, 1, 0, 0, 0};
        }
        else
        {
            uint8_t error = 0;
            connecting = host.Host().Connect("127.0.0.1", silent.Port(), 0, &error);
            ASSERT_NE(connecting, 0);
            const uint8_t session[2] = {0x44, 0x45};
            datagram = SystemPacket(kPingPacket, 1, session, 7, connecting, kPingSize + 1);
        }
        const uint32_t kEachAStep = 2000;
        const uint32_t kSteps = 50;
        bool withinOne = true;
        for (uint32_t step = 0; step < kSteps && withinOne; ++step)
        {
            for (uint32_t round = 0; round < kEachAStep / 20; ++round)
            {
                for (int i = 0; i < 20; ++i)
                    stranger.SendTo(host.Port(), datagram);
                host.Step();
            }
            RunSteps([&] { host.Step(); });
            silent.Drain();
            clock.Advance(100);
            if (step % 10 == 9)
                withinOne = lines.Look(step == 9 ? 2 : 1);
        }
        // A second more of the host's steps tells the last count. A host out of buffers goes on
        // telling its line at every step, for its buffers stay held: still once a second.
        for (int i = 0; i < 10; ++i)
        {
            clock.Advance(100);
            host.Step();
        }
        lines.Look(1);
        EXPECT_EQ(lines.told[0], 1u);
        EXPECT_GE(lines.countLines[0], 5u);
        EXPECT_GE(lines.told[0] + lines.counted[0], uint64_t(kEachAStep) * kSteps);
        if (!buffers)
        {
            EXPECT_EQ(host.State(connecting), kConnectionConnecting);
        }
    }
}

namespace
{
// A broadcast of the credentials given, as an announcement carries them (big-endian), from the
// sending host's port, with the payload.
std::vector<uint8_t> Broadcast(uint32_t key, uint32_t version, uint32_t subversion, uint16_t port,
                               const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(kBroadcastHeaderSize, 0);
    bytes[kSystemTypeOffset] = kBroadcastPacket;
    WriteBigEndian16(bytes.data() + 3, port);
    WriteBigEndian32(bytes.data() + 5, key);
    WriteBigEndian32(bytes.data() + 41, version);
    WriteBigEndian32(bytes.data() + 45, subversion);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A broadcast whose payload is its number, two bytes big-endian.
std::vector<uint8_t> NumberedBroadcast(uint32_t key, uint16_t number)
{
    return Broadcast(key, 1, 1, 4321, {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)});
}

// The payloads of the broadcast events the host has now, in the order Receive gives them, until it
// has nothing; any other event fails the test.
std::vector<std::vector<uint8_t>> BroadcastsNow(TransportHost& host)
{
    std::vector<std::vector<uint8_t>> payloads;
    for (;;)
    {
        const ReceivedEvent event = EventNow(host);
        if (event.type == kNothingEvent)
            return payloads;
        EXPECT_EQ(event.type, kBroadcastEvent);
        std::vector<uint8_t> payload(100);
        int size = 0;
        uint8_t error = 0;
        EXPECT_TRUE(
            host.GetBroadcastConnectionMessage(payload.data(), static_cast<int>(payload.size()), &size, &error));
        payload.resize(static_cast<size_t>(size));
        payloads.push_back(payload);
    }
}
} // namespace

// A host hears a broadcast only once its credentials were set, and then only one of its
// credentials. Before, a host that never set them (all zero) took anyone's broadcast of zero
// credentials for its own. Whichever way a broadcast is refused, its line is the stranger's line of
// wrong credentials; a heard one gives its payload and the sending host's port it carries.
TEST(Broadcasts, AHostHearsBroadcastsOnlyOnceItsCredentialsAreSetAndOnlyItsOwn)
{
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 1));
    ASSERT_TRUE(host.IsReady());
    RawPeer sender;
    LogCapture log;
    const std::vector<uint8_t> zero = Broadcast(0, 0, 0, 4321, {'z', 'e', 'r', 'o'});
    const std::vector<uint8_t> own = Broadcast(5, 1, 2, 4321, {'o', 'w', 'n'});
    const std::vector<uint8_t> otherVersion = Broadcast(5, 1, 3, 4321, {'o', 't', 'h', 'e', 'r'});
    auto heard = [&](const std::vector<uint8_t>& broadcast) {
        sender.SendTo(host.Port(), broadcast);
        RunSteps([&] { host.Step(); });
        return BroadcastsNow(host.Host());
    };
    using Payloads = std::vector<std::vector<uint8_t>>;
    EXPECT_EQ(heard(zero), Payloads{}) << "credentials never set";
    EXPECT_EQ(log.Count(TransportMessages::kWrongBroadcastCredentials), 1);

    uint8_t error = 0;
    host.Host().SetBroadcastCredentials(0, 0, 0, &error);
    sender.SendTo(host.Port(), zero);
    RunSteps([&] { host.Step(); });
    ASSERT_EQ(EventNow(host.Host()).type, kBroadcastEvent);
    char address[64] = {};
    int port = 0;
    ASSERT_TRUE(host.Host().GetBroadcastConnectionInfo(address, sizeof(address), &port, &error));
    EXPECT_EQ(std::string(address), "127.0.0.1");
    EXPECT_EQ(port, 4321);
    EXPECT_EQ(BroadcastsNow(host.Host()), Payloads{}) << "one broadcast, one event";

    host.Host().SetBroadcastCredentials(5, 1, 2, &error);
    EXPECT_EQ(heard(zero), Payloads{});
    EXPECT_EQ(heard(otherVersion), Payloads{});
    EXPECT_EQ(heard(own), (Payloads{{'o', 'w', 'n'}}));
    // Within the second the line was told in, the ledger counts the later refusals.
    EXPECT_EQ(log.Count(TransportMessages::kWrongBroadcastCredentials), 1);
}

// Each broadcast event held takes an event and a buffer and its notice one more event: a sixteenth
// of the smaller of the host's event pool and the library's receive buffers is held at most, 1 to
// 32 (with the default 1,024 of each, 32: a thirty-second of the buffers, a sixteenth of the events).
TEST(Broadcasts, TheEventsHeldAreASixteenthOfTheSmallerPoolFromOneToThirtyTwo)
{
    struct Case
    {
        uint32_t events, buffers, held;
    };
    const Case cases[] = {{1024, 1024, 32}, {100, 1024, 6}, {1024, 64, 4}, {31, 1024, 1}, {32, 1024, 2},
                          {1024, 15, 1},    {0, 0, 1},      {512, 1024, 32}, {511, 1024, 31}, {65535, 65535, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(BroadcastEventsHeldAtMost(c.events, c.buffers), c.held) << c.events << " " << c.buffers;
}

// Broadcasts of a host's credentials that nobody reads hold at most the host's share: 100 of them
// to a host that holds 32 leave 32 events, each with its buffer, and one notice each (64 events of
// the pool, 32 buffers of the bus besides its spare), and Receive gives the newest 32, oldest
// first: the oldest gave way. Before, each held an event and a buffer until the pools ran out and
// the connections' messages were dropped. Fewer than the share are all kept, in order; and once
// everything was read, nothing is held.
TEST(Broadcasts, BroadcastsNobodyReadsHoldTheirShareAndTheNewestAreKept)
{
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 1));
    ASSERT_TRUE(host.IsReady());
    const uint32_t held = host.Host().GetBroadcastRing().GetSize();
    ASSERT_EQ(held, 32u);
    uint8_t error = 0;
    host.Host().SetBroadcastCredentials(7, 1, 1, &error);
    RawPeer sender;
    MessageBus& buffers = host.Library().GetBuses().m_ReceivedMessages;
    MessageBus& events = host.Host().GetReceivedEventPool();
    for (uint16_t count : {uint16_t(10), uint16_t(100)})
    {
        SCOPED_TRACE(count);
        for (uint16_t i = 0; i < count; ++i)
        {
            sender.SendTo(host.Port(), NumberedBroadcast(7, i));
            if (i % 20 == 19)
                host.Step();
        }
        RunSteps([&] { host.Step(); });
        const uint32_t kept = count < held ? count : held;
        EXPECT_EQ(events.GetInUse(), static_cast<int32_t>(2 * kept));
        EXPECT_EQ(buffers.GetInUse(), static_cast<int32_t>(kept + 1));
        std::vector<std::vector<uint8_t>> expected;
        for (uint16_t i = static_cast<uint16_t>(count - kept); i < count; ++i)
            expected.push_back({static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
        EXPECT_EQ(BroadcastsNow(host.Host()), expected);
        EXPECT_EQ(events.GetInUse(), 0);
        EXPECT_EQ(buffers.GetInUse(), 1);
    }
}

// The worker holds broadcasts while the user side takes them: each broadcast comes out once at
// most, one sent after the burst comes (the newest are kept), and what was taken comes back to the
// pools. The kernel may drop datagrams of the burst when the worker falls behind, as on a crowded
// machine, so the one after it is sent again, under a number of its own each time, until one of
// them comes out.
TEST(Broadcasts, BroadcastsTakenWhileTheWorkerHoldsMoreComeOutOnceEach)
{
    TestHost host(MakeGlobalConfig(kSelectReactor, 1), HostTopology(MakeConfig({0}), 1));
    ASSERT_TRUE(host.IsReady());
    uint8_t error = 0;
    host.Host().SetBroadcastCredentials(7, 1, 1, &error);
    RawPeer sender;
    const uint16_t kBurst = 3000;
    const uint32_t kNumbers = 65536;
    std::vector<int> seen(kNumbers, 0);
    bool cameAfter = false;
    auto take = [&] {
        for (const std::vector<uint8_t>& payload : BroadcastsNow(host.Host()))
        {
            ASSERT_EQ(payload.size(), 2u);
            const uint16_t number = ReadBigEndian16(payload.data());
            ++seen[number];
            cameAfter = cameAfter || number >= kBurst;
        }
    };
    for (uint16_t i = 0; i < kBurst; ++i)
    {
        sender.SendTo(host.Port(), NumberedBroadcast(7, i));
        if (i % 8 == 0)
            take();
    }
    uint32_t after = kBurst;
    ASSERT_TRUE(WaitUntil([&] {
        take();
        if (cameAfter)
            return true;
        if (after < kNumbers)
            sender.SendTo(host.Port(), NumberedBroadcast(7, static_cast<uint16_t>(after++)));
        return false;
    }));
    for (uint32_t i = 0; i < kNumbers; ++i)
        ASSERT_LE(seen[i], 1) << i;
}

// Credentials rewritten between two settings while broadcasts of both and of every mixture of
// them arrive let no mixture through: the worker compares each broadcast with one whole setting.
// The settings differ in key, version and subversion; the mixtures are the other ten blocks of a
// key (either setting's, or none: a block cleared before its key is written), a version and a
// subversion each of either setting. Before, the credentials were cleared and written in place
// while the worker compared them, and broadcasts of mixtures were heard. Once the rewriting has
// stopped, a broadcast of the setting left is heard (sent again under a number of its own until
// one comes out, since the kernel may drop datagrams of the burst).
TEST(Broadcasts, CredentialsRewrittenBesideBroadcastsLetNoMixtureThrough)
{
    TestHost host(MakeGlobalConfig(kSelectReactor, 1), HostTopology(MakeConfig({0}), 1));
    ASSERT_TRUE(host.IsReady());
    struct Credentials
    {
        uint32_t key, version, subversion;
    };
    const Credentials settings[2] = {{0x0A0A0A0A, 0x1A1A1A1A, 0x2A2A2A2A}, {0x0B0B0B0B, 0x1B1B1B1B, 0x2B2B2B2B}};
    // Blocks 0 and 1 are the settings, the rest their mixtures.
    std::vector<Credentials> blocks = {settings[0], settings[1]};
    for (uint32_t key : {0u, settings[0].key, settings[1].key})
    {
        for (const Credentials& version : settings)
        {
            for (const Credentials& subversion : settings)
            {
                const Credentials mixed{key, version.version, subversion.subversion};
                const bool whole = (key == version.key && version.version == subversion.version);
                if (!whole)
                    blocks.push_back(mixed);
            }
        }
    }
    ASSERT_EQ(blocks.size(), 12u);
    // Payload: the block's index and a number of the broadcast's own.
    auto broadcast = [&](size_t block, uint16_t number) {
        const Credentials& c = blocks[block];
        return Broadcast(c.key, c.version, c.subversion, 4321,
                         {static_cast<uint8_t>(block), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)});
    };
    uint8_t error = 0;
    host.Host().SetBroadcastCredentials(static_cast<int32_t>(settings[0].key), static_cast<int32_t>(settings[0].version),
                                        static_cast<int32_t>(settings[0].subversion), &error);
    LogCapture log;
    RawPeer sender;
    std::vector<int> heardOfBlock(blocks.size(), 0);
    uint16_t lastNumber = 0;
    auto take = [&] {
        for (const std::vector<uint8_t>& payload : BroadcastsNow(host.Host()))
        {
            ASSERT_EQ(payload.size(), 3u);
            ASSERT_LT(payload[0], blocks.size());
            ++heardOfBlock[payload[0]];
            lastNumber = ReadBigEndian16(payload.data() + 1);
        }
    };
    std::atomic<bool> rewriting{true};
    std::atomic<uint64_t> rewrites{0};
    // Only the credentials are the rewriter's: every other call on the host stays on this thread.
    std::thread rewriter([&] {
        uint8_t rewriteError = 0;
        for (uint64_t i = 0; rewriting.load(std::memory_order_relaxed); ++i)
        {
            const Credentials& c = settings[i % 2];
            host.Host().SetBroadcastCredentials(static_cast<int32_t>(c.key), static_cast<int32_t>(c.version),
                                                static_cast<int32_t>(c.subversion), &rewriteError);
            rewrites.store(i + 1, std::memory_order_relaxed);
        }
    });
    const uint16_t kRounds = 10000;
    for (uint16_t round = 0; round < kRounds; ++round)
    {
        for (size_t block = 0; block < blocks.size(); ++block)
            sender.SendTo(host.Port(), broadcast(block, round));
        if (round % 4 == 3)
            take();
    }
    rewriting.store(false);
    rewriter.join();
    EXPECT_GT(rewrites.load(), 2u);
    host.Host().SetBroadcastCredentials(static_cast<int32_t>(settings[1].key), static_cast<int32_t>(settings[1].version),
                                        static_cast<int32_t>(settings[1].subversion), &error);
    const int heardBefore = heardOfBlock[1];
    uint32_t after = kRounds;
    ASSERT_TRUE(WaitUntil([&] {
        take();
        if (heardOfBlock[1] > heardBefore && lastNumber >= kRounds)
            return true;
        if (after < 65536)
            sender.SendTo(host.Port(), broadcast(1, static_cast<uint16_t>(after++)));
        return false;
    }));
    for (size_t block = 2; block < blocks.size(); ++block)
        EXPECT_EQ(heardOfBlock[block], 0) << "mixture " << block << ": " << std::hex << blocks[block].key << " "
                                          << blocks[block].version << " " << blocks[block].subversion;
}

// A connection tells its peer's system packets by the peer's session, one with a zero byte too
// (only both bytes 0 mean a session not known yet): a disconnect from the peer's address in
// another session is refused with its line and the connection stays; the peer's own ends it.
TEST(PeerSessions, ASessionWithAZeroByteStillTellsThePeersSystemPacketsFromAStrangers)
{
    const uint8_t sessions[][2] = {{0x00, 0x35}, {0x35, 0x00}};
    for (const auto& session : sessions)
    {
        SCOPED_TRACE(static_cast<int>(session[0]));
        TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 1));
        ASSERT_TRUE(host.IsReady());
        RawPeer peer;
        RawConnection connection;
        connection.session[0] = session[0];
        connection.session[1] = session[1];
        ASSERT_TRUE(AcceptRawConnection(host, peer, connection));
        auto step = [&] { host.Step(); };
        auto disconnect = [&](const uint8_t* from) {
            peer.SendTo(host.Port(), SystemPacket(kDisconnectPacket, connection.nextPacketId++, from, connection.peerId,
                                                  connection.hostId, kDisconnectSize));
        };
        ConsoleCapture console;
        const uint8_t stranger[2] = {0x44, 0x45};
        disconnect(stranger);
        EXPECT_EQ(EventAfterSteps(host.Host(), step).type, kNothingEvent);
        EXPECT_EQ(host.State(connection.hostId), kConnectionConnected);
        EXPECT_NE(console.Output().find(kSystemPacketWrongSession), std::string::npos) << console.Output();
        disconnect(connection.session);
        EXPECT_EQ(NextEvent(host.Host(), step).type, kDisconnectEvent);
    }
}

// The host's clock stands still from here on: a ping is read at the time it was written for.
TEST_F(RawPeerHost, PingsMeasureTheRoundTripAndSteerTheSendInterval)
{
    DrivenClock clock(GetTimeMs());
    ConnectionRecord& record = host->Record(connection.hostId);
    auto ping = [&](uint32_t echoAgo, uint32_t hold, uint8_t overflow, uint8_t loss, bool ownSession = true) {
        // An echo of 0 says the peer echoes no time of ours: a host that came up just `echoAgo`
        // before the case (a busy machine's) moves on a millisecond rather than make one.
        if (GetTimeMs() == echoAgo)
            clock.Advance(1);
        std::vector<uint8_t> bytes = SystemPacket(kPingPacket, connection.nextPacketId++, connection.session,
                                                  connection.peerId, connection.hostId, kPingSize);
        WriteBigEndian32(bytes.data() + kPingSendTimeOffset, 5000);
        WriteBigEndian32(bytes.data() + kPingEchoOffset, GetTimeMs() - echoAgo);
        WriteBigEndian32(bytes.data() + kPingHoldOffset, hold);
        bytes[kPingOverflowOffset] = overflow;
        bytes[kPingLossOffset] = loss;
        // The host's session is random: any fixed byte would be its own one run in 256.
        const uint8_t otherSession = static_cast<uint8_t>(~connection.hostSession[1]);
        bytes[kPingEchoSessionOffset] = ownSession ? connection.hostSession[1] : otherSession;
        bytes[kPingEchoSessionOffset + 1] = connection.hostSession[0];
        uint32_t before = record.m_PeerPingSendTime + record.m_PacketsExpected;
        peer.SendTo(host->Port(), bytes);
        // Each ping must be taken before the next is judged.
        ASSERT_TRUE(WaitUntil([&] { return record.m_PeerPingSendTime + record.m_PacketsExpected != before; },
                              [&] { host->Step(); }));
    };

    // A round trip of 100 and a sample of 180 (1180 since the echo, 1000 held) give 110.
    record.m_RoundTripTime = 100;
    record.m_MinRoundTripTime = 0;
    ping(1180, 1000, 0, 0);
    EXPECT_EQ(record.m_RoundTripTime, 110u);
    EXPECT_EQ(record.m_MinRoundTripTime, 180u);
    EXPECT_EQ(record.m_ClockOffset, record.m_PeerPingReceiveTime - 5000 - record.m_MinRoundTripTime / 2);
    EXPECT_EQ(record.m_PeerPingSendTime, 5000u);

    // A ping that does not echo the host's own session changes nothing.
    record.m_RoundTripTime = 100;
    record.m_SendInterval = 10;
    ping(1180, 1000, 50, 50, false);
    EXPECT_EQ(record.m_RoundTripTime, 100u);
    EXPECT_EQ(record.m_SendInterval, 10u);

    // Drops the peer reports above its thresholds stretch the interval; none let it shrink back.
    for (uint32_t expected : {11u, 12u})
    {
        ping(10, 0, 0, 50);
        EXPECT_EQ(record.m_SendInterval, expected);
    }
    record.m_SendInterval = 1;
    ping(10, 0, 50, 0);
    EXPECT_EQ(record.m_SendInterval, 2u);
    record.m_SendInterval = 12;
    ping(10, 0, 0, 0);
    EXPECT_EQ(record.m_SendInterval, 10u);
    EXPECT_EQ(record.m_PeerNetworkLossPercent, 0);
}

// The ping timer keeps a connection whose smoothed round trip is the disconnect time-out, ping
// after ping, and ends it with a time-out once the round trip is one millisecond longer. The peer
// counts as heard from all along, so that only the round trip can end it.
TEST_F(RawPeerHost, ARoundTripUpToTheDisconnectTimeOutKeepsTheConnectionAndOneMoreEndsIt)
{
    ConnectionRecord& record = host->Record(connection.hostId);
    const uint32_t limit = record.m_Config->m_DisconnectTimeout;
    auto heardFrom = [&] {
        record.m_LastReceiveTime = GetTimeMs();
        host->Step();
    };
    while (!peer.ReceiveNow().empty())
    {
    }
    record.m_RoundTripTime = limit;
    int pings = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (peer.ReceiveNow().size() == kPingSize)
                ++pings;
            return pings == 3 || host->State(connection.hostId) != kConnectionConnected;
        },
        heardFrom));
    EXPECT_EQ(host->State(connection.hostId), kConnectionConnected) << "after " << pings << " pings";
    EXPECT_EQ(EventAfterSteps(host->Host(), heardFrom).type, kNothingEvent);

    record.m_RoundTripTime = limit + 1;
    const ReceivedEvent closed = NextEvent(host->Host(), heardFrom);
    EXPECT_EQ(closed.type, kDisconnectEvent);
    EXPECT_EQ(closed.connection, connection.hostId);
    EXPECT_EQ(closed.error, kTransportTimeout);
}

TEST_F(RawPeerHost, PingsCarryTheDropRatesMeasuredSinceTheLastOne)
{
    ConnectionRecord& record = host->Record(connection.hostId);
    record.m_ReceivedMessageBytes = 1000;
    record.m_OverflowDroppedBytes = 250;
    record.m_PacketsExpected = 200;
    record.m_PacketsLost = 50;
    while (!peer.ReceiveNow().empty())
    {
    }
    host->Engine().SendPing(&record);
    std::vector<uint8_t> ping = peer.Receive();
    ASSERT_EQ(ping.size(), kPingSize);
    EXPECT_EQ(ping[kPingOverflowOffset], 25);
    EXPECT_EQ(ping[kPingLossOffset], 25);
    EXPECT_EQ(record.m_ReceivedMessageBytes, 0u);
    EXPECT_EQ(record.m_PacketsExpected, 0u);
    // Nothing received since: no overflow, and the loss stays what it was.
    host->Engine().SendPing(&record);
    ping = peer.Receive();
    ASSERT_EQ(ping.size(), kPingSize);
    EXPECT_EQ(ping[kPingOverflowOffset], 0);
    EXPECT_EQ(ping[kPingLossOffset], 25);
}

// A ping reports the losses of its own interval: once reported, they are not counted again.
TEST_F(RawPeerHost, AnIntervalsLossesAreNotReportedAgainInTheNext)
{
    ConnectionRecord& record = host->Record(connection.hostId);
    while (!peer.ReceiveNow().empty())
    {
    }
    struct Interval
    {
        uint32_t expected, lost;
        uint8_t reported;
    };
    // 50 of 200, then none of 101: 25 %, then 0 %, not 50 of 301.
    for (const Interval& interval : {Interval{200, 50, 25}, Interval{101, 0, 0}})
    {
        record.m_ReceivedMessageBytes = 100;
        record.m_OverflowDroppedBytes = 0;
        record.m_PacketsExpected = interval.expected;
        record.m_PacketsLost += interval.lost;
        host->Engine().SendPing(&record);
        std::vector<uint8_t> ping = peer.Receive();
        ASSERT_EQ(ping.size(), kPingSize);
        EXPECT_EQ(ping[kPingLossOffset], interval.reported) << interval.expected;
        EXPECT_EQ(record.m_PacketsLost, 0u) << interval.expected;
    }
}

TEST_F(RawPeerHost, RelayAnswersAreObeyedOnlyFromTheRelay)
{
    RawPeer relay, stranger;
    // The host's registration in progress, as the user side starts it: no request is due yet.
    RelayHostRecord& registration = *host->Host().GetRelayHostRecord();
    sockaddr_in address = RawPeer::Address(relay.Port());
    memcpy(&registration.m_RelayAddress, &address, sizeof(address));
    registration.m_RelayAddressLength = sizeof(address);
    registration.m_LastSendTime = GetTimeMs();
    registration.m_NetworkId = 0x1122334455667788ull;
    registration.m_State.store(kRelayHostRegistering);

    const std::vector<uint8_t> reply = {0, 0, 5, 0, 0, 0, 0, 7, 0, 7};
    stranger.SendTo(host->Port(), reply);
    Settle();
    EXPECT_EQ(registration.m_State.load(), kRelayHostRegistering);
    relay.SendTo(host->Port(), reply);
    Settle();
    EXPECT_EQ(registration.m_State.load(), kRelayHostConnectPending);
    EXPECT_EQ(registration.m_AssignedNodeId, 7);

    const std::vector<uint8_t> hostDisconnect = {0, 0, 6, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    stranger.SendTo(host->Port(), hostDisconnect);
    Settle();
    EXPECT_EQ(registration.m_State.load(), kRelayHostConnectPending);
    relay.SendTo(host->Port(), hostDisconnect);
    Settle();
    EXPECT_EQ(registration.m_State.load(), kRelayHostClosed);

    // A failing reply for the connection: ignored from a stranger; from the connection's peer
    // address (a relayed connection's relay) it closes the connection.
    const std::vector<uint8_t> failing = {0, 0, 5, 3, 0, static_cast<uint8_t>(connection.hostId), 0, 7, 0, 7};
    stranger.SendTo(host->Port(), failing);
    Settle();
    EXPECT_EQ(host->State(connection.hostId), kConnectionConnected);
    ConsoleCapture console;
    peer.SendTo(host->Port(), failing);
    ReceivedEvent event = Next();
    EXPECT_EQ(event.type, kDisconnectEvent);
    EXPECT_NE(console.Output().find("Error: relay connection request for connection {1} failed with error code {3}\n"),
              std::string::npos);
}
} // namespace

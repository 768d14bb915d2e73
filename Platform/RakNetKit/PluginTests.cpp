// The kit's plug-ins against the test services on 127.0.0.1: punch-through through the facilitator,
// NAT type detection at the connection tester, the lightweight database at the master server; and
// the database's wire forms on their own.
#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/KitProtocol.h"
#include "Platform/RakNetKit/LightweightDatabaseClient.h"
#include "Platform/RakNetKit/NatPunchthroughClient.h"
#include "Platform/RakNetKit/NatTypeDetectionClient.h"
#include "Platform/RakNetKit/StringCompressor.h"
#include "Platform/RakNetKit/Testing/PeerTestSupport.h"
#include "Tools/Testing/NetworkServices/NetworkServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace RakNetKit;
using namespace RakNetKitTesting;

namespace
{
// A started peer on 127.0.0.1, destroyed with the test.
struct TestPeer
{
    RakPeerInterface* peer = CreateRakPeer();
    TestPeer(uint16_t incoming = 0)
    {
        peer->Startup(static_cast<uint16_t>(incoming + 2), 0, 1, "127.0.0.1");
        peer->SetMaximumIncomingConnections(incoming);
    }
    ~TestPeer() { DestroyRakPeer(peer); }
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    RakNetGUID Guid() const { return peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS); }
    bool ConnectTo(NetworkServices::Service& service)
    {
        return peer->Connect("127.0.0.1", service.GetPort(), nullptr, 0) &&
               WaitForPacket(*peer, ID_CONNECTION_REQUEST_ACCEPTED);
    }
};

// Takes packets from both peers (plug-ins run only inside a peer's Receive) until each has yielded
// one with the identifier, or the answer time has passed.
bool WaitForBoth(RakPeerInterface& first, RakPeerInterface& second, uint8_t identifier, ReceivedPacket& firstFound,
                 ReceivedPacket& secondFound)
{
    bool got[2] = {false, false};
    ReceivedPacket* found[2] = {&firstFound, &secondFound};
    RakPeerInterface* peers[2] = {&first, &second};
    return WaitUntil([&] {
        for (int i = 0; i < 2; ++i)
        {
            for (ReceivedPacket& packet : TakeQueued(*peers[i]))
            {
                if (packet.Identifier() == identifier && !got[i])
                {
                    *found[i] = packet;
                    got[i] = true;
                }
            }
        }
        return got[0] && got[1];
    });
}

// Counts the punches a peer sends, through its socket seam. The filter runs on the peer's kit thread
// and on the thread that calls its Receive (where the plug-in punches); read the count through
// `Count`.
struct PunchCounter
{
    std::mutex mutex;
    int punches = 0;

    static uint32_t Filter(const uint8_t* data, uint32_t length, const SystemAddress&, void* userData)
    {
        PunchCounter& counter = *static_cast<PunchCounter*>(userData);
        std::lock_guard<std::mutex> lock(counter.mutex);
        if (length > KitProtocol::kHeaderSize && data[2] == KitProtocol::kUnconnectedMessage &&
            data[KitProtocol::kHeaderSize] == ID_NAT_PUNCH)
            ++counter.punches;
        return 1;
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return punches;
    }
};

// The plug-ins' clock in the punch tests: the test moves it.
struct TestClock
{
    uint64_t now = 1000000;
    static uint64_t Read(void* clock) { return static_cast<TestClock*>(clock)->now; }
};

class PunchthroughTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Facilitator.Start());
        m_Services.Add(m_Facilitator);
        ASSERT_TRUE(m_Services.Start());
        m_ServerPlugin.SetClockForTests(TestClock::Read, &m_Clock);
        m_ClientPlugin.SetClockForTests(TestClock::Read, &m_Clock);
        m_Server.peer->AttachPlugin(&m_ServerPlugin);
        m_Client.peer->AttachPlugin(&m_ClientPlugin);
        ASSERT_TRUE(m_Server.ConnectTo(m_Facilitator));
        ASSERT_TRUE(m_Client.ConnectTo(m_Facilitator));
        m_ServerPlugin.SetFacilitatorAddress(m_Facilitator.GetAddress());
    }
    void TearDown() override
    {
        m_Server.peer->DetachPlugin(&m_ServerPlugin);
        m_Client.peer->DetachPlugin(&m_ClientPlugin);
        m_Services.Stop();
    }

    NetworkServices::NatFacilitator m_Facilitator;
    NetworkServices::ServiceThread m_Services;
    // Before the peers, so that they outlive the filters that count into them.
    PunchCounter m_ClientPunches;
    PunchCounter m_ServerPunches;
    TestPeer m_Server{4};
    TestPeer m_Client;
    NatPunchthroughClient m_ServerPlugin;
    NatPunchthroughClient m_ClientPlugin;
    TestClock m_Clock;

    // The test clock moves on by `ms`, one millisecond at a time, both peers' plug-ins running at
    // each (they run only inside their peer's Receive); what the client holds for its owner is
    // kept in `clientHeard` when it is given.
    void Advance(uint64_t ms, std::vector<ReceivedPacket>* clientHeard = nullptr)
    {
        for (uint64_t i = 0; i < ms; ++i)
        {
            ++m_Clock.now;
            for (ReceivedPacket& packet : TakeQueued(*m_Client.peer))
            {
                if (clientHeard != nullptr)
                    clientHeard->push_back(packet);
            }
            TakeQueued(*m_Server.peer);
        }
    }
};

TEST_F(PunchthroughTest, ATargetKnownByItsGuidIsReachedAndBothSidesHearWhoAsked)
{
    ASSERT_TRUE(m_ClientPlugin.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    ReceivedPacket asked;
    ReceivedPacket answered;
    ASSERT_TRUE(WaitForBoth(*m_Client.peer, *m_Server.peer, ID_NAT_PUNCHTHROUGH_SUCCEEDED, asked, answered));
    ASSERT_EQ(2u, asked.bytes.size());
    EXPECT_EQ(1, asked.bytes[1]);
    EXPECT_EQ(m_Server.peer->GetInternalID(), asked.sender);
    EXPECT_EQ(m_Server.Guid(), asked.guid);
    EXPECT_EQ(0, answered.bytes[1]);
    EXPECT_EQ(m_Client.peer->GetInternalID(), answered.sender);

    // The opened path carries an ordinary connection.
    EXPECT_TRUE(m_Client.peer->Connect("127.0.0.1", asked.sender.port, nullptr, 0));
    EXPECT_TRUE(WaitForPacket(*m_Client.peer, ID_CONNECTION_REQUEST_ACCEPTED));
}

TEST_F(PunchthroughTest, AnUnknownTargetIsAnsweredWithItsGuid)
{
    ASSERT_TRUE(m_ClientPlugin.OpenNAT(RakNetGUID{12345, 0xFFFF}, m_Facilitator.GetAddress()));
    ReceivedPacket answer;
    ASSERT_TRUE(WaitForPacket(*m_Client.peer, ID_NAT_TARGET_NOT_CONNECTED, &answer));
    BitStream stream(answer.bytes.data(), static_cast<uint32_t>(answer.bytes.size()), false);
    uint64_t guid = 0;
    stream.IgnoreBits(8);
    ASSERT_TRUE(stream.Read(guid));
    EXPECT_EQ(12345u, guid);
}

// An attempt of 400 ms on the plug-ins' clock that no punch answers ends at its deadline, not a
// millisecond before, with the asking side's bit and the target's GUID.
TEST_F(PunchthroughTest, UnansweredPunchesEndInFailureWithTheAskingSidesBit)
{
    // The server's plug-in is gone: its peer never answers a punch.
    m_Server.peer->DetachPlugin(&m_ServerPlugin);
    m_Client.peer->SetDatagramFilter(PunchCounter::Filter, &m_ClientPunches);
    m_ClientPlugin.SetAttemptDuration(400);
    ASSERT_TRUE(m_ClientPlugin.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    // The attempt starts with the introduction, while the clock stands still.
    ASSERT_TRUE(WaitUntil([this] {
        TakeQueued(*m_Client.peer);
        return m_ClientPunches.Count() > 0;
    }));
    std::vector<ReceivedPacket> heard;
    Advance(399, &heard);
    EXPECT_TRUE(heard.empty()) << "first: " << int(heard.empty() ? 0 : heard[0].Identifier());
    Advance(1, &heard);
    ASSERT_EQ(heard.size(), 1u);
    const ReceivedPacket& failed = heard[0];
    EXPECT_EQ(failed.Identifier(), ID_NAT_PUNCHTHROUGH_FAILED);
    ASSERT_EQ(2u, failed.bytes.size());
    EXPECT_EQ(0x80, failed.bytes[1]);
    EXPECT_EQ(m_Server.Guid(), failed.guid);
    EXPECT_EQ(0u, m_ClientPlugin.GetAttemptCount());
    m_Client.peer->SetDatagramFilter(nullptr, nullptr);
}

// Both sides stop punching once they heard an answer; an attempt asked again for the same target
// punches anew, one punch a punch interval, until its time is up. On the plug-ins' clock, which
// stands still while the first attempt succeeds: each side punched once, with the introduction.
TEST_F(PunchthroughTest, PunchesGoOnceAnIntervalUntilAnsweredOrTimedOut)
{
    PunchCounter& asking = m_ClientPunches;
    PunchCounter& answering = m_ServerPunches;
    m_Client.peer->SetDatagramFilter(PunchCounter::Filter, &asking);
    m_Server.peer->SetDatagramFilter(PunchCounter::Filter, &answering);
    ASSERT_TRUE(m_ClientPlugin.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    ReceivedPacket asked;
    ReceivedPacket answered;
    ASSERT_TRUE(WaitForBoth(*m_Client.peer, *m_Server.peer, ID_NAT_PUNCHTHROUGH_SUCCEEDED, asked, answered));
    EXPECT_EQ(asking.Count(), 1);
    EXPECT_EQ(answering.Count(), 1);
    // Six punch intervals after both succeeded, within the attempts' time.
    Advance(6 * NatPunchthroughClient::kPunchIntervalMs);
    EXPECT_EQ(asking.Count(), 1) << "the asking side punched after its answer";
    EXPECT_EQ(answering.Count(), 1) << "the answering side punched after its answer";

    // Unanswered now: the first punch goes with the introduction, then one each interval while the
    // attempt lasts: at 0, 50, ... 350 ms of its 400, so 1 + (400 - 1) / 50 = 8.
    m_Server.peer->DetachPlugin(&m_ServerPlugin);
    constexpr uint32_t kAttemptMs = 400;
    m_ClientPlugin.SetAttemptDuration(kAttemptMs);
    ASSERT_TRUE(m_ClientPlugin.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    ASSERT_TRUE(WaitUntil([&] {
        TakeQueued(*m_Client.peer);
        return asking.Count() > 1;
    }));
    std::vector<ReceivedPacket> heard;
    Advance(kAttemptMs, &heard);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.empty() ? 0 : heard[0].Identifier(), ID_NAT_PUNCHTHROUGH_FAILED);
    EXPECT_EQ(asking.Count() - 1, static_cast<int>(1 + (kAttemptMs - 1) / NatPunchthroughClient::kPunchIntervalMs));
}

// A plug-in asks only through the peer it is attached to: never attached, or detached (which drops
// its attempts), it refuses; attached again, it reaches its target as before.
TEST_F(PunchthroughTest, OpenNATAsksOnlyWhileAttached)
{
    NatPunchthroughClient never;
    EXPECT_FALSE(never.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    ASSERT_TRUE(m_ClientPlugin.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    ReceivedPacket asked;
    ReceivedPacket answered;
    ASSERT_TRUE(WaitForBoth(*m_Client.peer, *m_Server.peer, ID_NAT_PUNCHTHROUGH_SUCCEEDED, asked, answered));
    EXPECT_EQ(1u, m_ClientPlugin.GetAttemptCount());

    m_Client.peer->DetachPlugin(&m_ClientPlugin);
    EXPECT_EQ(0u, m_ClientPlugin.GetAttemptCount());
    EXPECT_FALSE(m_ClientPlugin.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    // Nothing went to the facilitator: the answer to a request for an unknown GUID, sent after it
    // in the same order, comes with no introduction before it (without the plug-in the client's
    // owner would hear one).
    BitStream unknown;
    unknown.Write(static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_REQUEST));
    unknown.Write(static_cast<uint64_t>(12345));
    ASSERT_TRUE(m_Client.peer->Send(unknown, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Facilitator.GetAddress(), false));
    std::vector<ReceivedPacket> before;
    ASSERT_TRUE(WaitForPacket(*m_Client.peer, ID_NAT_TARGET_NOT_CONNECTED, nullptr, &before));
    for (const ReceivedPacket& packet : before)
        EXPECT_NE(packet.Identifier(), ID_NAT_CONNECT_AT_TIME);

    m_Client.peer->AttachPlugin(&m_ClientPlugin);
    ASSERT_TRUE(m_ClientPlugin.OpenNAT(m_Server.Guid(), m_Facilitator.GetAddress()));
    EXPECT_TRUE(WaitForBoth(*m_Client.peer, *m_Server.peer, ID_NAT_PUNCHTHROUGH_SUCCEEDED, asked, answered));
}

TEST(NatPunchthroughClient, OnlyItsFacilitatorMayIntroduceItAndNoSystemMayFakeTheOutcome)
{
    PeerPair pair;
    NatPunchthroughClient plugin;
    pair.server->AttachPlugin(&plugin);
    ASSERT_TRUE(pair.Connect());
    // The connected client is not the facilitator: its introduction is dropped.
    BitStream introduction;
    introduction.Write(static_cast<uint8_t>(ID_NAT_CONNECT_AT_TIME));
    introduction.Write(static_cast<uint64_t>(99));
    introduction.Write(LoopbackAddress(9));
    introduction.Write(static_cast<uint8_t>(0));
    ASSERT_TRUE(pair.client->Send(introduction, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.ServerAddress(), false));
    // A message after it in the same order arrives, and nothing before it.
    const uint8_t after[2] = {130, 7};
    ASSERT_TRUE(pair.client->Send(after, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.ServerAddress(), false));
    std::vector<ReceivedPacket> others;
    ASSERT_TRUE(WaitForPacket(*pair.server, 130, nullptr, &others));
    EXPECT_EQ(0u, plugin.GetAttemptCount());
    EXPECT_TRUE(others.empty()) << "first: " << int(others.empty() ? 0 : others[0].Identifier());
    // Outcomes are the plug-in's to make.
    const uint8_t faked[2] = {ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1};
    EXPECT_FALSE(pair.client->Send(faked, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.ServerAddress(), false));
    pair.server->DetachPlugin(&plugin);
}

// A message of the owner's own, of the first identifier past the kit's.
constexpr uint8_t kOwnersMessage = ID_USER_PACKET_ENUM + 4;

// What a plug-in attached after another hears of the unconnected messages, whole.
struct UnconnectedRecorder final : PluginInterface
{
    std::vector<std::vector<uint8_t>> heard;
    PluginReceiveResult OnReceive(RakPeerInterface*, Packet* packet, bool unconnected) override
    {
        if (unconnected)
            heard.emplace_back(packet->data, packet->data + packet->length);
        return RR_CONTINUE_PROCESSING;
    }
};

// The punch-through plug-in keeps the punches and their answers, of a GUID's length (an identifier
// and 8 bytes) or longer, even from a system no facilitator introduced, which it does not answer,
// and passes on every other unconnected message: a message of another kind of that length or
// longer, and a punch too short to carry a GUID. A last message, sent after them, shows that all
// have come.
TEST(NatPunchthroughClient, KeepsPunchesOfAGuidsLengthAndPassesOnEveryOtherUnconnectedMessage)
{
    PeerPair pair;
    NatPunchthroughClient plugin;
    UnconnectedRecorder after;
    pair.server->AttachPlugin(&plugin);
    pair.server->AttachPlugin(&after);
    typedef std::vector<uint8_t> Message;
    const Message kept[] = {
        {ID_NAT_PUNCH, 0, 0, 0, 0, 0, 0, 0, 99},
        {ID_NAT_PUNCH, 0, 0, 0, 0, 0, 0, 0, 99, 7},
        {ID_NAT_PUNCH_ANSWER, 0, 0, 0, 0, 0, 0, 0, 99},
        {ID_NAT_PUNCH_ANSWER, 0, 0, 0, 0, 0, 0, 0, 99, 7},
    };
    const Message passed[] = {
        {kOwnersMessage, 1, 2, 3, 4, 5, 6, 7, 8},
        {kOwnersMessage, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {ID_NAT_PUNCH, 0, 0, 0, 0, 0, 0, 99},
        {ID_NAT_PUNCH_ANSWER},
    };
    for (const Message& message : kept)
        ASSERT_TRUE(pair.client->SendUnconnectedMessage(message.data(), static_cast<uint32_t>(message.size()), pair.ServerAddress()));
    for (const Message& message : passed)
        ASSERT_TRUE(pair.client->SendUnconnectedMessage(message.data(), static_cast<uint32_t>(message.size()), pair.ServerAddress()));
    const Message last = {kOwnersMessage, 0xFF};
    ASSERT_TRUE(pair.client->SendUnconnectedMessage(last.data(), static_cast<uint32_t>(last.size()), pair.ServerAddress()));
    ASSERT_TRUE(WaitUntil([&] {
        TakeQueued(*pair.server);
        return !after.heard.empty() && after.heard.back() == last;
    }));
    std::vector<Message> expected(std::begin(passed), std::end(passed));
    expected.push_back(last);
    EXPECT_EQ(expected, after.heard);
    EXPECT_EQ(0u, plugin.GetAttemptCount());
    pair.server->DetachPlugin(&after);
    pair.server->DetachPlugin(&plugin);
}

TEST(NatTypeDetectionClient, TheTesterAnswersNoneForAPeerSeenWhereItIsBoundAndItsFixedAnswerOtherwise)
{
    NetworkServices::ConnectionTester tester;
    ASSERT_TRUE(tester.Start());
    NetworkServices::ServiceThread services;
    services.Add(tester);
    ASSERT_TRUE(services.Start());
    TestPeer client;
    NatTypeDetectionClient detection;
    EXPECT_FALSE(detection.DetectNATType(tester.GetAddress()));
    client.peer->AttachPlugin(&detection);
    ASSERT_TRUE(client.ConnectTo(tester));

    ASSERT_TRUE(detection.DetectNATType(tester.GetAddress()));
    ReceivedPacket result;
    ASSERT_TRUE(WaitForPacket(*client.peer, ID_NAT_TYPE_DETECTION_RESULT, &result));
    ASSERT_EQ(2u, result.bytes.size());
    EXPECT_EQ(NAT_TYPE_NONE, result.bytes[1]);

    tester.SetAnswer(NetworkServices::ConnectionTester::kAnswerNatType, NAT_TYPE_PORT_RESTRICTED);
    ASSERT_TRUE(detection.DetectNATType(tester.GetAddress()));
    ASSERT_TRUE(WaitForPacket(*client.peer, ID_NAT_TYPE_DETECTION_RESULT, &result));
    EXPECT_EQ(NAT_TYPE_PORT_RESTRICTED, result.bytes[1]);
    EXPECT_STREQ("Port restricted", NATTypeDetectionResultToString(result.bytes[1]));
    EXPECT_STREQ("Unknown", NATTypeDetectionResultToString(5));
    client.peer->DetachPlugin(&detection);
    EXPECT_FALSE(detection.DetectNATType(tester.GetAddress())) << "a detached plug-in has no peer to send with";
    services.Stop();
}

// ---------------------------------------------------------------------------------------------
// The lightweight database

DatabaseCellUpdate Cell(const char* name, uint8_t type)
{
    DatabaseCellUpdate cell;
    cell.SetColumnName(name);
    cell.columnType = type;
    return cell;
}

TEST(LightweightDatabase, CellsKeepTheirTextLengthsAndATableRoundTripsRowByRow)
{
    // A column name of the longest length a table accepts travels whole; a longer one is cut to it.
    const std::string longest(kDatabaseColumnNameLength, 'c');
    EXPECT_EQ(longest, Cell(longest.c_str(), kDatabaseNumber).columnName);
    EXPECT_EQ(longest, Cell((longest + "d").c_str(), kDatabaseNumber).columnName);
    DatabaseCell text;
    text.SetText("game");
    EXPECT_EQ(5.0, text.number);
    EXPECT_STREQ("game", text.GetText());
    DatabaseCell bytes;
    const uint8_t raw[3] = {'a', 'b', 'c'};
    bytes.SetBytes(raw, 3);
    EXPECT_EQ(nullptr, bytes.GetText());

    DatabaseTable table;
    EXPECT_EQ(0, table.AddColumn("n", kDatabaseNumber));
    EXPECT_EQ(1, table.AddColumn("t", kDatabaseText));
    EXPECT_EQ(2, table.AddColumn("b", kDatabaseBytes));
    EXPECT_EQ(-1, table.AddColumn("t", kDatabaseText));
    // So does a table's column name, found by it; a longer one is refused.
    EXPECT_EQ(3, table.AddColumn(longest.c_str(), kDatabaseNumber));
    EXPECT_EQ(-1, table.AddColumn((longest + "d").c_str(), kDatabaseNumber));
    EXPECT_EQ(3, table.FindColumn(longest.c_str()));
    DatabaseRow& first = table.AddRow(7);
    first.cells[0].SetNumber(2.5);
    first.cells[1] = text;
    first.cells[2] = bytes;
    table.AddRow(9);

    BitStream stream;
    table.Serialize(stream);
    DatabaseTable read;
    ASSERT_TRUE(read.Deserialize(stream));
    ASSERT_EQ(4u, read.GetColumnCount());
    EXPECT_STREQ("b", read.GetColumn(2).name);
    EXPECT_EQ(kDatabaseBytes, read.GetColumn(2).type);
    EXPECT_EQ(longest, read.GetColumn(3).name);
    ASSERT_EQ(2u, read.GetRowCount());
    EXPECT_EQ(7u, read.GetRow(0).rowID);
    EXPECT_EQ(2.5, read.GetRow(0).cells[0].number);
    EXPECT_STREQ("game", read.GetRow(0).cells[1].GetText());
    EXPECT_EQ(bytes, read.GetRow(0).cells[2]);
    EXPECT_TRUE(read.GetRow(1).cells[1].isEmpty);

    // A row goes by its own id alone, whichever place it has; an id no row has removes nothing,
    // nor does the id of the row just removed from the end (which its place still holds).
    table.AddRow(11);
    table.AddRow(13);
    EXPECT_FALSE(table.RemoveRow(8));
    EXPECT_TRUE(table.RemoveRow(9));
    EXPECT_TRUE(table.RemoveRow(13));
    EXPECT_FALSE(table.RemoveRow(13));
    EXPECT_FALSE(table.RemoveRow(9));
    ASSERT_EQ(2u, table.GetRowCount());
    EXPECT_EQ(7u, table.GetRow(0).rowID);
    EXPECT_EQ(2.5, table.GetRow(0).cells[0].number);
    EXPECT_EQ(11u, table.GetRow(1).rowID);
    EXPECT_TRUE(table.RemoveRow(7));
    ASSERT_EQ(1u, table.GetRowCount());
    EXPECT_EQ(11u, table.GetRow(0).rowID);
}

// Cells of no, one and more bytes, and texts of one byte (the empty text, its zero alone) and more,
// come back as they went and leave the cells after them where they were.
TEST(LightweightDatabase, CellsOfEveryShortLengthRoundTripAndKeepTheNextCellInPlace)
{
    const uint8_t raw[3] = {0xA5, 0x5A, 0x3C};
    const char* texts[] = {"", "a", "ab"};
    DatabaseTable table;
    ASSERT_EQ(0, table.AddColumn("b", kDatabaseBytes));
    ASSERT_EQ(1, table.AddColumn("t", kDatabaseText));
    ASSERT_EQ(2, table.AddColumn("n", kDatabaseNumber));
    for (uint32_t count = 0; count < 3; ++count)
    {
        DatabaseRow& row = table.AddRow(count + 1);
        row.cells[0].SetBytes(raw, count);
        row.cells[1].SetText(texts[count]);
        row.cells[2].SetNumber(count + 0.5);
    }
    BitStream stream;
    table.Serialize(stream);
    DatabaseTable read;
    ASSERT_TRUE(read.Deserialize(stream));
    ASSERT_EQ(3u, read.GetRowCount());
    for (uint32_t count = 0; count < 3; ++count)
    {
        SCOPED_TRACE(count);
        const DatabaseRow& row = read.GetRow(count);
        EXPECT_EQ(count + 1, row.rowID);
        EXPECT_EQ(DatabaseBytes(raw, raw + count), row.cells[0].bytes);
        EXPECT_FALSE(row.cells[0].isEmpty);
        EXPECT_STREQ(texts[count], row.cells[1].GetText());
        EXPECT_EQ(count + 1.0, row.cells[1].number) << "a text's length counts its zero";
        EXPECT_EQ(count + 0.5, row.cells[2].number);
    }
    EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
}

// A cell emptied, by Clear or by reading an empty cell, holds nothing of what it held: no number,
// no bytes, no text, and it equals a fresh cell; one filled again holds the new value alone.
TEST(LightweightDatabase, AnEmptiedCellHoldsNothingOfItsValue)
{
    BitStream emptyCell;
    DatabaseCell().Write(emptyCell, kDatabaseNumber);
    struct Case
    {
        const char* what;
        std::function<void(DatabaseCell&)> fill;
    };
    const Case cases[] = {
        {"a number", [](DatabaseCell& cell) { cell.SetNumber(2.5); }},
        {"a text", [](DatabaseCell& cell) { cell.SetText("game"); }},
    };
    for (const Case& c : cases)
    {
        for (const bool byReading : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (byReading ? ", read over" : ", cleared"));
            DatabaseCell cell;
            c.fill(cell);
            ASSERT_FALSE(cell.isEmpty);
            ASSERT_NE(0.0, cell.number);
            if (byReading)
            {
                emptyCell.ResetReadPointer();
                ASSERT_TRUE(cell.Read(emptyCell, kDatabaseNumber));
            }
            else
                cell.Clear();
            EXPECT_TRUE(cell.isEmpty);
            EXPECT_EQ(0.0, cell.number);
            EXPECT_TRUE(cell.bytes.empty());
            EXPECT_EQ(nullptr, cell.GetText());
            EXPECT_FALSE(cell.HasBytes());
            EXPECT_EQ(DatabaseCell(), cell);
            cell.SetNumber(7.0);
            EXPECT_EQ(7.0, cell.number);
            EXPECT_TRUE(cell.bytes.empty());
        }
    }
}

// Cells differ by emptiness, number and bytes, both ways round; empty cells are alike whatever else
// they hold, and a cell marked empty answers no text, though its bytes are still there.
TEST(LightweightDatabase, CellsCompareByWhatTheyHoldAndAnEmptyOneHasNoText)
{
    DatabaseCell number;
    number.SetNumber(4.0);
    DatabaseCell text;
    text.SetText("abc");
    DatabaseCell sameText;
    sameText.SetText("abc");
    DatabaseCell otherText;
    otherText.SetText("abd");
    const DatabaseCell empty;
    struct Case
    {
        const char* what;
        const DatabaseCell& a;
        const DatabaseCell& b;
        bool equal;
    };
    const Case cases[] = {
        {"the same text", text, sameText, true},
        {"another text of the same length", text, otherText, false},
        {"a number and a text of its length", number, text, false},
        {"a value and an empty cell", number, empty, false},
        {"two empty cells", empty, DatabaseCell(), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
        EXPECT_EQ(c.b != c.a, !c.equal) << c.what;
    }
    EXPECT_STREQ("abc", text.GetText());
    text.isEmpty = true;
    EXPECT_EQ(nullptr, text.GetText());
    EXPECT_FALSE(text.HasBytes());
    EXPECT_EQ(empty, text) << "an empty cell is alike whatever bytes it kept";
}

TEST(LightweightDatabase, CountsBeyondTheStreamFailTheReadBeforeAnythingIsKept)
{
    struct Case
    {
        const char* what;
        std::function<void(BitStream&)> write;
    };
    const Case cases[] = {
        {"columns", [](BitStream& s) { s.Write(static_cast<uint16_t>(60000)); }},
        {"rows",
         [](BitStream& s) {
             s.Write(static_cast<uint16_t>(0));
             s.Write(static_cast<uint32_t>(0xFFFFFFF0u));
         }},
        {"bytes of a cell",
         [](BitStream& s) {
             s.Write(static_cast<uint16_t>(1));
             StringCompressor::EncodeString("b", kDatabaseColumnNameLength + 1, s);
             s.Write(static_cast<uint8_t>(kDatabaseBytes));
             s.Write(static_cast<uint32_t>(1));
             s.Write(static_cast<uint32_t>(1));
             s.Write0();
             s.Write(static_cast<uint32_t>(1000000));
         }},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        c.write(stream);
        DatabaseTable table;
        EXPECT_FALSE(table.Deserialize(stream)) << c.what;
        EXPECT_EQ(0u, table.GetRowCount()) << c.what;
        EXPECT_EQ(0u, table.GetColumnCount()) << c.what;
    }
}

// Rows as short as rows can be (an id and an empty bit a cell) read back whole at any number of
// columns, as many as their bits hold; a row count one past that fails the read, which keeps nothing.
TEST(LightweightDatabase, RowsOfEmptyCellsReadWholeAtAnyColumnCountAndOneRowMoreFails)
{
    constexpr uint32_t kRows = 5;
    for (uint16_t columns : {0, 3, 32, 40, 100})
    {
        for (uint32_t announced : {kRows, kRows + 1})
        {
            SCOPED_TRACE(testing::Message() << columns << " columns, " << announced << " rows announced");
            BitStream stream;
            stream.Write(columns);
            for (uint16_t c = 0; c < columns; ++c)
            {
                StringCompressor::EncodeString(("c" + std::to_string(c)).c_str(), kDatabaseColumnNameLength + 1, stream);
                stream.Write(static_cast<uint8_t>(kDatabaseNumber));
            }
            stream.Write(announced);
            for (uint32_t r = 0; r < kRows; ++r)
            {
                stream.Write(100 + r);
                for (uint16_t c = 0; c < columns; ++c)
                    stream.Write1();
            }
            DatabaseTable table;
            const bool whole = announced == kRows;
            EXPECT_EQ(whole, table.Deserialize(stream));
            EXPECT_EQ(whole ? columns : 0u, table.GetColumnCount());
            ASSERT_EQ(whole ? kRows : 0u, table.GetRowCount());
            for (uint32_t r = 0; r < table.GetRowCount(); ++r)
                EXPECT_EQ(100 + r, table.GetRow(r).rowID);
        }
    }
}

TEST(LightweightDatabaseClient, RowsAreAddedUpdatedListedAndRemovedAtTheMasterServer)
{
    NetworkServices::MasterServer master;
    ASSERT_TRUE(master.Start());
    NetworkServices::ServiceThread services;
    services.Add(master);
    ASSERT_TRUE(services.Start());
    TestPeer host;
    LightweightDatabaseClient client;
    host.peer->AttachPlugin(&client);
    ASSERT_TRUE(host.ConnectTo(master));
    const uint8_t prefix[3] = {2, 0, 0};

    ASSERT_TRUE(client.QueryTable(prefix, "Racing", nullptr, master.GetAddress()));
    EXPECT_TRUE(WaitForPacket(*host.peer, ID_DATABASE_UNKNOWN_TABLE));

    DatabaseCellUpdate cells[2] = {Cell("Game name", kDatabaseText), Cell("Port", kDatabaseNumber)};
    cells[0].cell.SetText("First");
    cells[1].cell.SetNumber(4000);
    ASSERT_TRUE(client.UpdateRow(prefix, "Racing", nullptr, kDatabaseUpdateOrAdd, false, 0, cells, 2,
                                 master.GetAddress()));
    ReceivedPacket accepted;
    ASSERT_TRUE(WaitForPacket(*host.peer, NetworkServices::MasterServer::kRowIDMessage, &accepted));
    BitStream acceptance(accepted.bytes.data(), static_cast<uint32_t>(accepted.bytes.size()), false);
    uint32_t rowID = 0;
    acceptance.IgnoreBits(8);
    ASSERT_TRUE(acceptance.Read(rowID));

    cells[0].cell.SetText("Renamed");
    ASSERT_TRUE(client.UpdateRow(prefix, "Racing", nullptr, kDatabaseUpdateOrAdd, true, rowID, cells, 2,
                                 master.GetAddress()));
    ASSERT_TRUE(client.QueryTable(prefix, "Racing", nullptr, master.GetAddress()));
    ReceivedPacket reply;
    ASSERT_TRUE(WaitForPacket(*host.peer, ID_DATABASE_QUERY_REPLY, &reply));
    BitStream replyStream(reply.bytes.data(), static_cast<uint32_t>(reply.bytes.size()), false);
    replyStream.IgnoreBits(8);
    DatabaseTable table;
    ASSERT_TRUE(table.Deserialize(replyStream));
    ASSERT_EQ(13u, table.GetColumnCount());
    ASSERT_EQ(1u, table.GetRowCount());
    EXPECT_STREQ("Renamed", table.GetRow(0).cells[5].GetText());
    EXPECT_EQ(4000.0, table.GetRow(0).cells[10].number);
    char guid[24];
    host.Guid().ToString(guid, sizeof(guid));
    EXPECT_STREQ(guid, table.GetRow(0).cells[12].GetText());

    ASSERT_TRUE(client.RemoveRow("Racing", nullptr, rowID, master.GetAddress()));
    EXPECT_TRUE(WaitUntil([&master] { return master.CountRows("Racing") == 0; }));
    host.peer->DetachPlugin(&client);
    EXPECT_FALSE(client.IsAttached());
    EXPECT_FALSE(client.RemoveRow("Racing", nullptr, rowID, master.GetAddress()));
    services.Stop();
}
} // namespace

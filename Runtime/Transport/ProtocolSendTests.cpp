// The send step of one connection under a send budget, driven pass by pass on the test's own clock:
// a message the budget cannot take yet waits until the rate has refilled its length, and nothing
// is sent in its stead but what is due (acknowledgements).

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace TransportTest;

namespace
{
// A polled host that accepted a raw peer's connection on one reliable channel (short
// acknowledgements: a 12-byte data header), its datagrams captured once the handshake is done.
struct BudgetedConnection : ::testing::Test
{
    static constexpr uint32_t kPass = 10;
    static constexpr uint32_t kHeader = 12;
    // A message of 1000 bytes with its 5-byte reliable header.
    static constexpr uint32_t kMessage = 1005;

    void SetUp() override
    {
        host = std::make_unique<TestHost>(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({3}), 2), true);
        ASSERT_TRUE(host->IsReady());
        ASSERT_TRUE(AcceptRawConnection(*host, peer, connection));
        host->Seam().SetMode(SeamMode::Capture);
        record = &host->Record(connection.hostId);
        ASSERT_EQ(kHeader, record->m_HeaderSize);
        start = record->m_NextSendTime;
        record->m_SendInterval = kPass;
    }
    void Queue(int messages)
    {
        const std::vector<uint8_t> payload(kMessage - GetQosDescriptor(3).headerSize, 'm');
        uint8_t error = 0;
        for (int i = 0; i < messages; ++i)
            ASSERT_TRUE(host->Host().Send(connection.hostId, 0, payload.data(), static_cast<int>(payload.size()), &error));
    }
    // The passes from `first` to `last`, and at each the lengths of the datagrams it sent.
    std::vector<std::vector<size_t>> Passes(uint32_t first, uint32_t last)
    {
        std::vector<std::vector<size_t>> sent;
        for (uint32_t pass = first; pass <= last; ++pass)
        {
            const size_t before = host->Seam().CapturedCount();
            host->Engine().SendConnectionData(record, start + pass * kPass);
            const std::vector<std::vector<uint8_t>> captured = host->Seam().Captured();
            sent.emplace_back();
            for (size_t i = before; i < captured.size(); ++i)
                sent.back().push_back(captured[i].size());
        }
        return sent;
    }

    QuietConsole quiet;
    std::unique_ptr<TestHost> host;
    RawPeer peer;
    RawConnection connection;
    ConnectionRecord* record = nullptr;
    uint32_t start = 0;
};

// The passes at which packets left, with their lengths.
std::vector<std::pair<uint32_t, std::vector<size_t>>> Departures(const std::vector<std::vector<size_t>>& passes)
{
    std::vector<std::pair<uint32_t, std::vector<size_t>>> departures;
    for (uint32_t pass = 0; pass < passes.size(); ++pass)
    {
        if (!passes[pass].empty())
            departures.emplace_back(pass, passes[pass]);
    }
    return departures;
}

using Departure = std::pair<uint32_t, std::vector<size_t>>;
const size_t kPacket = BudgetedConnection::kHeader + BudgetedConnection::kMessage;

// 1000 bytes a second refill 10 bytes a pass, less than a header: the bucket of 1500 lets the first
// message go at once (leaving 1500 - 1005 - 12 = 483 tokens), the second once 483 + 10 k reaches
// 1005 (pass 53, leaving 1013 - 1005 - 12 = 0 after its header) and the third 101 passes later.
// 1650 bytes a second refill 16 a pass (16.5, truncated, the clock moving at every take): the bucket
// of 1650 leaves 633 after the first, the second goes once 633 + 16 k reaches 1005 (pass 24, 1017),
// the third once 16 k reaches 1005 again (pass 24 + 63). In between, nothing leaves. A factor of 1
// at 1000 bytes a second would make a bucket of 1000, which a message of 1005 never fits: the bucket
// holds the largest packet (1500) instead, and the messages leave as with the factor 1.5.
TEST_F(BudgetedConnection, AWaitingMessageLeavesOnceTheRateHasRefilledItsLengthAndNothingGoesBefore)
{
    struct Case
    {
        uint32_t rate;
        float factor;
        std::vector<Departure> departures;
    };
    const Case cases[] = {
        {1000, 1.5f, {{0, {kPacket}}, {53, {kPacket}}, {154, {kPacket}}}},
        {1000, 1.0f, {{0, {kPacket}}, {53, {kPacket}}, {154, {kPacket}}}},
        {1650, 1.0f, {{0, {kPacket}}, {24, {kPacket}}, {87, {kPacket}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        record->m_SendBudget.Init(start, c.rate, c.factor, record->m_Config->m_PacketSize);
        Queue(3);
        const uint32_t last = c.departures.back().first;
        EXPECT_EQ(c.departures, Departures(Passes(0, last + 20)));
        start += (last + 21) * kPass;
        record->m_NextSendTime = start;
    }
}

// Acknowledgements fall due while a message waits: each still leaves as a header-only packet once
// more than the acknowledgement delay (33 ms) has passed since the last reliable write, at passes 4,
// 8 and 12, and each spends its header. With the bucket of 1500 at 1000 bytes a second the second
// message then goes once 483 + 10 k - 36 reaches 1005: pass 56 instead of 53.
TEST_F(BudgetedConnection, DueAcknowledgementsStillLeaveWhileAMessageWaitsAndCostTheirHeaders)
{
    record->m_SendBudget.Init(start, 1000, 1.5f, record->m_Config->m_PacketSize);
    Queue(2);
    host->Engine().RequestAck(record);
    const std::vector<Departure> expected = {
        {0, {kPacket}}, {4, {kHeader}}, {8, {kHeader}}, {12, {kHeader}}, {56, {kPacket}}};
    EXPECT_EQ(expected, Departures(Passes(0, 80)));
}
// Two reliable messages sent at once and never acknowledged come again when their resend time is
// up, into one packet while they fit it. With lengths that fill the packet's 1488 bytes after its
// header exactly, they leave in one datagram of 1500 bytes, and both come again in one such
// datagram in the step their resend time is up. One byte longer, they never share a packet: the
// second leaves in a packet of its own a send interval after the first, and each comes again alone.
TEST(Resends, AResendThatExactlyFillsAPacketLeavesInTheSameStep)
{
    const size_t kHeader = BudgetedConnection::kHeader;
    const uint32_t kFree = 1500 - kHeader;
    const uint32_t kFirst = 700;
    struct Case
    {
        uint32_t second;
        std::vector<std::vector<size_t>> stepsWithData;
    };
    const Case cases[] = {
        {kFree - kFirst, {{1500}, {1500}}},
        {kFree - kFirst + 1, {{kHeader + kFirst}, {kHeader + kFree - kFirst + 1}, {kHeader + kFirst},
                              {kHeader + kFree - kFirst + 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.second);
        DrivenClock clock;
        QuietConsole quiet;
        TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({3}), 1), true);
        ASSERT_TRUE(host.IsReady());
        RawPeer peer;
        RawConnection connection;
        ASSERT_TRUE(AcceptRawConnection(host, peer, connection));
        host.Seam().SetMode(SeamMode::Capture);
        uint8_t error = 0;
        for (uint32_t length : {kFirst, c.second})
        {
            const std::vector<uint8_t> payload(length - GetQosDescriptor(3).headerSize, static_cast<uint8_t>(length));
            ASSERT_TRUE(host.Host().Send(connection.hostId, 0, payload.data(), static_cast<int>(payload.size()), &error));
        }
        // The host's steps, 1 ms of its clock apart, that sent data packets, and their lengths.
        std::vector<std::vector<size_t>> stepsWithData;
        for (uint32_t waited = 0; waited < 5000 && stepsWithData.size() < c.stepsWithData.size(); ++waited)
        {
            const size_t before = host.Seam().CapturedCount();
            host.Step();
            const std::vector<std::vector<uint8_t>> captured = host.Seam().Captured();
            const std::vector<std::vector<uint8_t>> sent(captured.begin() + static_cast<long>(before), captured.end());
            std::vector<size_t> lengths;
            for (const std::vector<uint8_t>& packet : DataPackets(sent, kHeader))
                lengths.push_back(packet.size());
            if (!lengths.empty())
                stepsWithData.push_back(lengths);
            clock.Advance(1);
        }
        EXPECT_EQ(stepsWithData, c.stepsWithData);
    }
}
} // namespace

#include "Platform/RakNetKit/KitProtocol.h"
#include "Platform/RakNetKit/ReliabilityLayer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace RakNetKit;

namespace
{
// One side of an in-memory link: the datagrams a layer sent (their bodies, after the header) and
// the messages it delivered.
struct Side : ReliabilityLayer::Output
{
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<std::vector<uint8_t>> delivered;

    void SendDatagram(const uint8_t* data, uint32_t length) override
    {
        EXPECT_GE(length, KitProtocol::kHeaderSize);
        EXPECT_LE(length, KitProtocol::kMaximumDatagramSize);
        EXPECT_EQ(data[2], KitProtocol::kData);
        datagrams.emplace_back(data + KitProtocol::kHeaderSize, data + length);
    }
    void DeliverMessage(const uint8_t* data, uint32_t length, bool) override
    {
        delivered.emplace_back(data, data + length);
    }
    std::vector<std::vector<uint8_t>> TakeDatagrams()
    {
        std::vector<std::vector<uint8_t>> taken;
        taken.swap(datagrams);
        return taken;
    }
};

bool Feed(ReliabilityLayer& layer, Side& side, const std::vector<uint8_t>& body, uint64_t now)
{
    return layer.HandleDatagram(body.data(), static_cast<uint32_t>(body.size()), now, side);
}

void QueueByte(ReliabilityLayer& layer, uint8_t value, PacketReliability reliability, uint64_t now)
{
    ASSERT_TRUE(layer.Queue(&value, 1, HIGH_PRIORITY, reliability, 0, false, now));
}

std::vector<uint8_t> FirstBytes(const std::vector<std::vector<uint8_t>>& messages)
{
    std::vector<uint8_t> firsts;
    for (const std::vector<uint8_t>& message : messages)
        firsts.push_back(message.empty() ? 0 : message[0]);
    return firsts;
}

// A Data body of one message, written by hand.
std::vector<uint8_t> OrderedMessage(uint32_t number, uint32_t index, uint8_t value)
{
    uint8_t buffer[64];
    KitProtocol::ByteWriter writer(buffer, sizeof(buffer));
    writer.U8(0);
    writer.U8(RELIABLE_ORDERED);
    writer.U32(number);
    writer.U8(0);
    writer.U32(index);
    writer.U16(1);
    writer.U8(value);
    return std::vector<uint8_t>(buffer, buffer + writer.Size());
}

TEST(ReliabilityLayer, OrderedMessagesAreHeldUntilTheirPredecessorsArrive)
{
    ReliabilityLayer sender;
    ReliabilityLayer receiver;
    Side sent;
    Side received;
    for (uint8_t value = 1; value <= 3; ++value)
    {
        QueueByte(sender, value, RELIABLE_ORDERED, 0);
        sender.Flush(0, sent);
    }
    std::vector<std::vector<uint8_t>> datagrams = sent.TakeDatagrams();
    ASSERT_EQ(datagrams.size(), 3u);
    ASSERT_TRUE(Feed(receiver, received, datagrams[1], 1));
    ASSERT_TRUE(Feed(receiver, received, datagrams[2], 1));
    EXPECT_TRUE(received.delivered.empty());
    ASSERT_TRUE(Feed(receiver, received, datagrams[0], 1));
    EXPECT_EQ(FirstBytes(received.delivered), (std::vector<uint8_t>{1, 2, 3}));
    // A duplicate is acknowledged again but not delivered again.
    ASSERT_TRUE(Feed(receiver, received, datagrams[0], 1));
    EXPECT_EQ(received.delivered.size(), 3u);
}

TEST(ReliabilityLayer, SequencedMessagesOlderThanTheNewestDeliveredAreDropped)
{
    ReliabilityLayer sender;
    ReliabilityLayer receiver;
    Side sent;
    Side received;
    for (uint8_t value = 0; value < 4; ++value)
    {
        QueueByte(sender, value, UNRELIABLE_SEQUENCED, 0);
        sender.Flush(0, sent);
    }
    std::vector<std::vector<uint8_t>> datagrams = sent.TakeDatagrams();
    ASSERT_EQ(datagrams.size(), 4u);
    for (int order : {2, 0, 1, 3, 3})
        ASSERT_TRUE(Feed(receiver, received, datagrams[order], 1));
    EXPECT_EQ(FirstBytes(received.delivered), (std::vector<uint8_t>{2, 3}));
    EXPECT_FALSE(sender.HasUnacknowledged());
}

// The resend time is the smoothed round trip plus four times its smoothed variation (the first
// sample seeds the variation at half its value; each later one moves the round trip by an eighth
// and the variation by a quarter of the difference), between its limits; without a measurement it
// is the initial 300 ms. Rising and falling samples both widen it.
TEST(ReliabilityLayer, ResendTimeFollowsTheRoundTripAndItsVariationWithinItsLimits)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> samples;
        uint32_t expected;
    };
    const Case cases[] = {
        {"no measurement", {}, 300},
        {"one sample", {100}, 100 + 4 * 50},
        {"a steady second", {100, 100}, 100 + 150},
        // 112.5 + 4 * (37.5 + 25)
        {"a rise", {100, 200}, 362},
        // 187.5 + 4 * (75 + 25)
        {"a fall", {200, 100}, 587},
        {"below the lower limit", {4}, ReliabilityLayer::kMinimumResendMs},
        {"at the lower limit", {10}, 30},
        {"above it", {12}, 36},
        {"below the upper limit", {600}, 1800},
        {"above the upper limit", {1000}, ReliabilityLayer::kMaximumResendMs},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReliabilityLayer layer;
        for (uint32_t sample : c.samples)
            layer.RecordRoundTrip(sample);
        EXPECT_EQ(layer.GetResendTimeMs(), c.expected);
    }
}

TEST(ReliabilityLayer, LostMessageIsResentUntilAcknowledged)
{
    ReliabilityLayer sender;
    ReliabilityLayer receiver;
    Side sent;
    Side received;
    QueueByte(sender, 42, RELIABLE, 0);
    sender.Flush(0, sent);
    ASSERT_EQ(sent.TakeDatagrams().size(), 1u); // lost
    EXPECT_TRUE(sender.HasUnacknowledged());
    EXPECT_EQ(sender.OldestUnacknowledgedSendTime(), 0u);

    ASSERT_GT(sender.GetResendTimeMs(), 200u);
    sender.Update(200, sent);
    EXPECT_TRUE(sent.TakeDatagrams().empty()) << "not due yet, and not idle long enough for a keep-alive";
    sender.Update(sender.GetResendTimeMs(), sent);
    std::vector<std::vector<uint8_t>> resent = sent.TakeDatagrams();
    ASSERT_EQ(resent.size(), 1u);
    ASSERT_TRUE(Feed(receiver, received, resent[0], 400));
    EXPECT_EQ(FirstBytes(received.delivered), (std::vector<uint8_t>{42}));

    receiver.Flush(400, received);
    std::vector<std::vector<uint8_t>> acks = received.TakeDatagrams();
    ASSERT_EQ(acks.size(), 1u);
    ASSERT_TRUE(Feed(sender, sent, acks[0], 401));
    EXPECT_FALSE(sender.HasUnacknowledged());
}

TEST(ReliabilityLayer, WindowLimitsUnacknowledgedBytesAndAcknowledgementsOpenIt)
{
    ReliabilityLayer sender;
    ReliabilityLayer receiver;
    Side sent;
    Side received;
    std::vector<uint8_t> message(1000);
    for (int i = 0; i < 200; ++i)
    {
        message[0] = static_cast<uint8_t>(i);
        ASSERT_TRUE(sender.Queue(message.data(), 1000, HIGH_PRIORITY, RELIABLE_ORDERED, 0, false, 0));
    }
    sender.Flush(0, sent);
    for (const std::vector<uint8_t>& datagram : sent.TakeDatagrams())
        ASSERT_TRUE(Feed(receiver, received, datagram, 1));
    const size_t firstWindow = received.delivered.size();
    EXPECT_GT(firstWindow, 0u);
    EXPECT_LE(firstWindow * 1000, ReliabilityLayer::kInitialWindow);
    EXPECT_GT((firstWindow + 1) * 1010, ReliabilityLayer::kInitialWindow) << "the window is used up";

    receiver.Flush(1, received);
    for (const std::vector<uint8_t>& ack : received.TakeDatagrams())
        ASSERT_TRUE(Feed(sender, sent, ack, 2));
    EXPECT_GT(sender.GetWindow(), ReliabilityLayer::kInitialWindow);
    sender.Flush(2, sent);
    for (const std::vector<uint8_t>& datagram : sent.TakeDatagrams())
        ASSERT_TRUE(Feed(receiver, received, datagram, 3));
    EXPECT_GT(received.delivered.size(), 2 * firstWindow) << "the window grew with the acknowledgements";
    for (size_t i = 0; i < received.delivered.size(); ++i)
        ASSERT_EQ(received.delivered[i][0], static_cast<uint8_t>(i));
}

TEST(ReliabilityLayer, AcknowledgementOfEveryNumberTouchesOnlyWhatIsOut)
{
    ReliabilityLayer sender;
    Side sent;
    for (int i = 0; i < 3; ++i)
        QueueByte(sender, 1, RELIABLE, 0);
    sender.Flush(0, sent);
    // The widest range the wrap-around comparison still reads forwards: two billion numbers.
    const std::vector<uint8_t> everything = {1, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
    // What it costs is measured in the kit's benchmarks.
    ASSERT_TRUE(Feed(sender, sent, everything, 1));
    EXPECT_FALSE(sender.HasUnacknowledged());
    // A reversed range acknowledges nothing.
    QueueByte(sender, 1, RELIABLE, 1);
    sender.Flush(1, sent);
    ASSERT_TRUE(Feed(sender, sent, {1, 0, 0, 0, 4, 0, 0, 0, 2}, 2));
    EXPECT_TRUE(sender.HasUnacknowledged());
}

TEST(ReliabilityLayer, NumbersOutsideTheReceiveWindowAreNeitherDeliveredNorAcknowledged)
{
    ReliabilityLayer receiver;
    Side received;
    ASSERT_TRUE(Feed(receiver, received, OrderedMessage(ReliabilityLayer::kReceiveWindow, 0, 7), 0));
    EXPECT_TRUE(received.delivered.empty());
    receiver.Flush(0, received);
    EXPECT_TRUE(received.TakeDatagrams().empty());
    ASSERT_TRUE(Feed(receiver, received, OrderedMessage(ReliabilityLayer::kReceiveWindow - 1, 0, 8), 0));
    EXPECT_EQ(FirstBytes(received.delivered), (std::vector<uint8_t>{8}));
}

TEST(ReliabilityLayer, OrderedMessagesHeldPastTheBudgetAreAViolation)
{
    ReliabilityLayer receiver;
    Side received;
    bool violated = false;
    // Index 0 never comes: every message is held, each under a new number inside the window.
    for (uint32_t i = 1; i <= ReliabilityLayer::kMaximumHeldMessages + 1 && !violated; ++i)
        violated = !Feed(receiver, received, OrderedMessage(i - 1, i, 1), 0);
    EXPECT_TRUE(violated);
    EXPECT_TRUE(received.delivered.empty());
}

TEST(ReliabilityLayer, LargeMessageTravelsInPiecesThatFitDatagrams)
{
    ReliabilityLayer sender;
    ReliabilityLayer receiver;
    Side sent;
    Side received;
    std::vector<uint8_t> large(10 * KitProtocol::kFragmentSize + 17);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(sender.Queue(large.data(), static_cast<uint32_t>(large.size()), HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 3,
                             false, 0));
    sender.Flush(0, sent);
    std::vector<std::vector<uint8_t>> datagrams = sent.TakeDatagrams();
    EXPECT_GE(datagrams.size(), 10u);
    // Backwards, duplicated: the message is assembled once.
    for (auto datagram = datagrams.rbegin(); datagram != datagrams.rend(); ++datagram)
    {
        ASSERT_TRUE(Feed(receiver, received, *datagram, 1));
        ASSERT_TRUE(Feed(receiver, received, *datagram, 1));
    }
    ASSERT_EQ(received.delivered.size(), 1u);
    EXPECT_EQ(received.delivered[0], large);
    EXPECT_FALSE(sender.Queue(large.data(), 0, HIGH_PRIORITY, RELIABLE, 0, false, 0));
    EXPECT_FALSE(sender.Queue(large.data(), 1, HIGH_PRIORITY, RELIABLE, kOrderingChannelCount, false, 0));
}
} // namespace

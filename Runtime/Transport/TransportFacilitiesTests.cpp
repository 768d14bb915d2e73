#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/EventQueue.h"
#include "Runtime/Transport/Testing/TimerLists.h"
#include "Runtime/Transport/TimerWheel.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
TEST(TransportFacilities, SerialNumbersCompareWithWrapAround)
{
    struct Case
    {
        bool (*compare)(uint32_t, uint32_t);
        uint32_t a, b;
        bool newer;
    };
    const Case cases[] = {
        {SequenceNewer16, 1, 65535, true},   {SequenceNewer16, 65535, 1, false}, {SequenceNewer16, 32768, 0, false},
        {SequenceNewer16, 0, 32768, true},   {SequenceNewer16, 5, 5, false},     {SequenceNewer16, 70000, 4463, true},
        {SequenceNewer8, 1, 255, true},      {SequenceNewer8, 2, 255, true},     {SequenceNewer8, 128, 0, false},
        {SequenceNewer8, 0, 128, true},      {SequenceNewer8, 127, 0, true},     {SequenceNewer8, 9, 9, false},
        {SequenceNewer32, 1, 0xFFFFFFFFu, true}, {SequenceNewer32, 0x80000000u, 0, false}, {SequenceNewer32, 0, 0x80000000u, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.compare(c.a, c.b), c.newer) << c.a << " vs " << c.b;
    EXPECT_TRUE(TimeIsAfter(5, 0xFFFFFFF0u));
    EXPECT_FALSE(TimeIsAfter(7, 7));
}

TEST(TransportFacilities, OddRandomNumbersAreOdd)
{
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(RandomOddU32() & 1u, 1u);
    EXPECT_NE(RandomU32(), RandomU32());
}

TEST(TransportFacilities, BandwidthBucketRefillsByTimeAndNeverGoesNegative)
{
    BandwidthBucket bucket;
    bucket.Clear();
    EXPECT_TRUE(bucket.TryConsume(100, 1000000));

    bucket.Init(1000, 0, 3.0f, 1500);
    EXPECT_EQ(bucket.m_BucketSize, 0u);
    EXPECT_TRUE(bucket.TryConsume(1000, 5000));

    bucket.Init(1000, 2000, 0.5f, 1500);
    EXPECT_EQ(bucket.m_BucketSize, 2000u);
    EXPECT_EQ(bucket.m_Tokens, 2000u);
    EXPECT_TRUE(bucket.TryConsume(1000, 1500));
    EXPECT_FALSE(bucket.TryConsume(1000, 600));
    EXPECT_EQ(bucket.m_Tokens, 500u);
    // 250 ms at 2000 bytes per second: 500 more.
    EXPECT_TRUE(bucket.TryConsume(1250, 1000));
    EXPECT_EQ(bucket.m_Tokens, 0u);
    EXPECT_TRUE(bucket.TryConsume(100000, 0));
    EXPECT_EQ(bucket.m_Tokens, 2000u);
    bucket.Deduct(5000);
    EXPECT_EQ(bucket.m_Tokens, 0u);

    bucket.Init(0, 1000, 2.5f, 1500);
    EXPECT_EQ(bucket.m_BucketSize, 2500u);
    // Never smaller than the largest packet, which it could otherwise never send; a rate's bucket
    // above that is left as it is.
    bucket.Init(0, 1000, 1.0f, 1500);
    EXPECT_EQ(bucket.m_BucketSize, 1500u);
    EXPECT_EQ(bucket.m_Tokens, 1500u);
    bucket.Init(0, 1501, 1.0f, 1500);
    EXPECT_EQ(bucket.m_BucketSize, 1501u);
}

TEST(TransportFacilities, EventQueueKeepsOrderAndRecyclesItsNodes)
{
    EventQueue<int> queue;
    ASSERT_TRUE(queue.Init(16));
    EXPECT_EQ(queue.GetNodeCount(), 17u);
    int values[64];
    for (int round = 0; round < 100; ++round)
    {
        for (int i = 0; i < 16; ++i)
        {
            values[i] = round * 100 + i;
            ASSERT_TRUE(queue.Push(&values[i]));
        }
        EXPECT_EQ(queue.GetCount(), 16u);
        for (int i = 0; i < 16; ++i)
        {
            int* taken = nullptr;
            ASSERT_TRUE(queue.Pop(&taken));
            EXPECT_EQ(*taken, round * 100 + i);
        }
        int* none = nullptr;
        EXPECT_FALSE(queue.Pop(&none));
    }
    // Sixteen in flight at most: the nodes set up at the start were enough for every round.
    EXPECT_EQ(queue.GetNodeCount(), 17u);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(queue.Push(&values[i]));
    EXPECT_GT(queue.GetNodeCount(), 17u);
    int* nullValue = nullptr;
    EXPECT_TRUE(queue.Push(nullValue));
    EXPECT_EQ(queue.GetCount(), 41u);
    // Released, the queue has no node left (the worker takes requests only while each answer has
    // one); set up again it has its new ones alone.
    queue.Release();
    EXPECT_EQ(queue.GetNodeCount(), 0u);
    ASSERT_TRUE(queue.Init(4));
    EXPECT_EQ(queue.GetNodeCount(), 5u);
    ASSERT_TRUE(queue.Push(&values[0]));
    int* taken = nullptr;
    ASSERT_TRUE(queue.Pop(&taken));
    EXPECT_EQ(taken, &values[0]);
}

TEST(TransportFacilities, EventQueueHandsEveryValueAcrossThreadsInOrder)
{
    EventQueue<void> queue;
    ASSERT_TRUE(queue.Init(16));
    const uintptr_t count = 200000;
    std::atomic<bool> failed{false};
    std::thread producer([&] {
        for (uintptr_t i = 1; i <= count; ++i)
        {
            while (!queue.Push(reinterpret_cast<void*>(i)))
                failed = true;
        }
    });
    uintptr_t expected = 1;
    while (expected <= count)
    {
        void* value = nullptr;
        if (!queue.Pop(&value))
            continue;
        if (reinterpret_cast<uintptr_t>(value) != expected)
            failed = true;
        ++expected;
    }
    producer.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(queue.GetCount(), 0u);
}

struct WheelFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(wheel.Init(10, 5010));
        for (uint16_t i = 0; i < 3; ++i)
        {
            records[i].Construct();
            records[i].m_ConnectionId = i;
        }
    }
    TimerWheel wheel;
    ConnectionRecord records[3];
};

TEST_F(WheelFixture, FilingFollowsTheTickAndClampsBeyondTheSpan)
{
    LogCapture log;
    EXPECT_EQ(wheel.GetSlotCount(), 502u);
    EXPECT_TRUE(wheel.AddPing(&records[0], 5010));
    EXPECT_EQ(wheel.FindSlotOf(&records[0].m_TimerLinks), 501);
    EXPECT_FALSE(wheel.AddConnection(&records[1], 5020));
    EXPECT_EQ(wheel.FindSlotOf(&records[1].m_TimerLinks), 501);
    EXPECT_TRUE(log.Contains("Requested timeout for connecting request is to big: {5020}"));
    EXPECT_TRUE(wheel.AddPing(&records[2], 3));
    EXPECT_EQ(wheel.FindSlotOf(&records[2].m_TimerLinks), 1);
    uint32_t before = GetTimeMs();
    EXPECT_GE(records[2].m_TimerDeadline, before + 3 - 1);

    const uint32_t deadlines[] = {records[0].m_TimerDeadline, records[2].m_TimerDeadline};
    EXPECT_FALSE(wheel.AddConnection(&records[0], 10));
    EXPECT_TRUE(log.Contains("AddConnection: Connection {0} has already in the list"));
    EXPECT_FALSE(wheel.AddPing(&records[2], 10));
    EXPECT_TRUE(log.Contains("AddPing: Connection {2} has already in the list"));
    EXPECT_EQ(wheel.FindSlotOf(&records[0].m_TimerLinks), 501);
    // A refused filing changes nothing, the deadline included.
    EXPECT_EQ(records[0].m_TimerDeadline, deadlines[0]);
    EXPECT_EQ(records[2].m_TimerDeadline, deadlines[1]);

    TransportEvent message;
    memset(&message, 0, sizeof(message));
    EXPECT_TRUE(wheel.AddResendTimer(&message, 183));
    EXPECT_EQ(wheel.FindSlotOf(&message.m_Links), 18);
    EXPECT_FALSE(wheel.AddResendTimer(&message, 20));
    EXPECT_TRUE(log.Contains(TransportMessages::kEventAlreadyListed));
    TimerWheel::Unlink(&message.m_Links);
    EXPECT_FALSE(wheel.AddResendTimer(&message, 6000));
    EXPECT_TRUE(log.Contains("Requested timeout for RTO timer is too big: {6000}"));
    TimerWheel::Unlink(&message.m_Links);
    wheel.Release();
    EXPECT_FALSE(TimerWheel::IsLinked(&records[0].m_TimerLinks));
}

// A tick of 0 ms (a topology whose smallest MinUpdateTimeout is 0) is taken as one of 1 ms: the
// wheel holds a slot for each tick of its span and one more, as with any other tick.
TEST(TimerWheelTicks, ATickOfNoMillisecondsIsTakenAsOneOfOne)
{
    struct Case
    {
        uint32_t width;
        uint32_t effectiveWidth;
        uint32_t slots;
    };
    const Case cases[] = {{0, 1, 101}, {1, 1, 101}, {2, 2, 51}};
    for (const Case& c : cases)
    {
        TimerWheel wheel;
        ASSERT_TRUE(wheel.Init(c.width, 100)) << c.width;
        EXPECT_EQ(wheel.GetWidth(), c.effectiveWidth) << c.width;
        EXPECT_EQ(wheel.GetSlotCount(), c.slots) << c.width;
        wheel.Release();
    }
}

TEST_F(WheelFixture, DueSlotsComeOneTickAtATimeAndLeaveNewFilingsAlone)
{
    EXPECT_TRUE(wheel.AddPing(&records[0], 10));
    TimerLink resends, pings, connections;
    uint32_t start = wheel.GetNextTickTime();
    EXPECT_FALSE(wheel.TakeDueSlot(start, &resends, &pings, &connections));
    ASSERT_TRUE(wheel.TakeDueSlot(start + 1, &resends, &pings, &connections));
    EXPECT_EQ(wheel.GetCurrent(), 1u);
    EXPECT_TRUE(IsTimerListEmpty(&pings));
    ASSERT_TRUE(wheel.TakeDueSlot(start + 11, &resends, &pings, &connections));
    EXPECT_EQ(TimerWheel::PopFront(&pings), &records[0].m_TimerLinks);
    EXPECT_FALSE(TimerWheel::IsLinked(&records[0].m_TimerLinks));
    // Filed too far while its slot is handled: it lands in the slot just left behind, not in the
    // one being handled.
    EXPECT_FALSE(wheel.AddPing(&records[0], 99999));
    EXPECT_TRUE(IsTimerListEmpty(&pings));
    EXPECT_EQ(wheel.FindSlotOf(&records[0].m_TimerLinks), 1);
    TimerWheel::Unlink(&records[0].m_TimerLinks);
}

// A time-out is filed by whole ticks from the current slot, and never in the slot being handled:
// under one tick and one tick both wait for the next tick, two ticks less a millisecond still one.
TEST_F(WheelFixture, TimeOutsAreFiledByWholeTicksFromTheCurrentSlot)
{
    const struct
    {
        uint32_t timeout;
        int slot;
    } cases[] = {{0, 1}, {9, 1}, {10, 1}, {19, 1}, {20, 2}, {29, 2}, {30, 3}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(wheel.AddPing(&records[0], c.timeout));
        EXPECT_EQ(wheel.FindSlotOf(&records[0].m_TimerLinks), c.slot) << c.timeout;
        TimerWheel::Unlink(&records[0].m_TimerLinks);
    }
    // From a slot past the start the steps count from there.
    TimerLink resends, pings, connections;
    ASSERT_TRUE(wheel.TakeDueSlot(wheel.GetNextTickTime() + 1, &resends, &pings, &connections));
    EXPECT_TRUE(wheel.AddPing(&records[0], 10));
    EXPECT_EQ(wheel.FindSlotOf(&records[0].m_TimerLinks), 2);
    TimerWheel::Unlink(&records[0].m_TimerLinks);
}

TEST(TransportFacilities, PacketWindowTellsDuplicatesAndLosses)
{
    PacketWindow window;
    window.Clear();
    uint32_t lost = 7;
    EXPECT_FALSE(window.TestAndRecord(100, &lost));
    EXPECT_EQ(lost, 0u);
    window.Start(100);
    EXPECT_TRUE(window.TestAndRecord(100, &lost));
    EXPECT_FALSE(window.TestAndRecord(101, &lost));
    EXPECT_EQ(lost, 0u);
    EXPECT_TRUE(window.TestAndRecord(101, &lost));
    // 102 and 103 lost.
    EXPECT_FALSE(window.TestAndRecord(104, &lost));
    EXPECT_EQ(lost, 2u);
    // Two behind the last, received: a duplicate; one that was lost is taken, and taken again later.
    EXPECT_TRUE(window.TestAndRecord(101, &lost));
    EXPECT_FALSE(window.TestAndRecord(103, &lost));
    EXPECT_FALSE(window.TestAndRecord(103, &lost));
    EXPECT_FALSE(window.TestAndRecord(104 + 32, &lost));
    EXPECT_EQ(lost, 31u);
    // Far ahead: taken without moving the window.
    EXPECT_FALSE(window.TestAndRecord(136 + 40, &lost));
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(window.m_Last, 136);
    EXPECT_FALSE(window.TestAndRecord(65535, &lost));
    EXPECT_FALSE(window.TestAndRecord(136 - 40, &lost));
}

// A record is reused for the next connection on its id: a reset leaves nothing of the last one,
// neither what it measured (the drop rates the next connection's first ping would report, and the
// bytes they are computed from) nor what it still owed the peer (acknowledgement packets, the
// windows).
TEST(TransportFacilities, AConnectionRecordResetForgetsTheConnectionBefore)
{
    ConnectionConfig config;
    config.AddChannel(3);
    RuntimeConnectionConfig runtime;
    ASSERT_TRUE(runtime.Build(config));
    ConnectionRecord record;
    record.Construct();
    record.m_Config = &runtime;
    for (uint32_t now : {1000u, 90000u})
    {
        record.m_AckPacketsDue = 3;
        record.m_RoundTripTime = 80;
        record.m_PacketsLost = 4;
        record.m_TotalPacketsLost = 9;
        record.m_NewestReliableIdReceived = 77;
        record.m_ReliableIdCounter = 66;
        record.m_ReceiveMask = 0x5;
        record.m_InFlight = 2;
        record.m_Acknowledged[1] = 1;
        record.m_PeerSession[0] = 0x12;
        record.m_PeerConnectionId = 5;
        record.m_ReducedPingsLeft = 0;
        record.m_PacketWindow.Start(40);
        record.m_ReceivedMessageBytes = 500;
        record.m_OverflowDroppedBytes = 300;
        record.m_OverflowDropPercent = 60;
        record.m_NetworkLossPercent = 7;
        record.m_PacketsExpected = 120;
        record.Reset(now);
        EXPECT_EQ(record.m_ReceivedMessageBytes, 0u);
        EXPECT_EQ(record.m_OverflowDroppedBytes, 0u);
        EXPECT_EQ(record.m_OverflowDropPercent, 0);
        EXPECT_EQ(record.m_NetworkLossPercent, 0);
        EXPECT_EQ(record.m_PacketsExpected, 0u);
        EXPECT_EQ(record.m_AckPacketsDue, 0) << now;
        EXPECT_EQ(record.m_RoundTripTime, 0u);
        EXPECT_EQ(record.m_PacketsLost, 0u);
        EXPECT_EQ(record.m_TotalPacketsLost, 0u);
        EXPECT_EQ(record.m_NewestReliableIdReceived, 0);
        EXPECT_EQ(record.m_ReliableIdCounter, 0);
        EXPECT_EQ(record.m_ReceiveMask, ~static_cast<uint64_t>(0));
        EXPECT_EQ(record.m_InFlight, 0);
        EXPECT_EQ(record.m_Acknowledged[1], 0);
        EXPECT_EQ(record.m_PeerSession[0], 0);
        EXPECT_EQ(record.m_PeerConnectionId, 0);
        EXPECT_EQ(record.m_ReducedPingsLeft, 32u);
        EXPECT_EQ(record.m_PacketWindow.m_Valid, 0);
        EXPECT_EQ(record.m_LastReceiveTime, now - 1500);
        EXPECT_EQ(record.m_NextSendTime, now);
        EXPECT_EQ(record.m_SendInterval, runtime.m_MinUpdateTimeout);
        EXPECT_EQ(record.m_OwnSession[1] & 1, 1);
    }
    runtime.Release();
}

TEST(TransportFacilities, MessageBusCountsElementsAndReturnsThemFromEitherSide)
{
    MessageBus bus("TestBus", PacketBufferElementSize(2000), PacketBusBlockSize(4, PacketBufferElementSize(2000)), 2);
    EXPECT_EQ(PacketBufferElementSize(2000) % 16, 0u);
    EXPECT_GE(PacketBufferElementSize(2000), sizeof(PacketBuffer) + 2000);
    EXPECT_EQ(PacketBusBlockSize(4, 2176), 1024u * 2176 / 4096 * 4096 + 4096);
    EXPECT_EQ(EventPoolBlockSize(1024), 10u * 4096);
    EXPECT_EQ(EventPoolBlockSize(5000), ((5000u * 9 >> 10) + 1) * 4096);

    PacketBuffer* a = TakePacketBuffer(bus, 1500);
    PacketBuffer* b = TakePacketBuffer(bus, 60000);
    PacketBuffer* c = TakePacketBuffer(bus, 100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a->m_Capacity, 1500);
    // Never more room than the element has.
    EXPECT_EQ(b->m_Capacity, PacketBufferElementSize(2000) - sizeof(PacketBuffer));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_TRUE(bus.IsOverCapacity());
    EXPECT_EQ(bus.GetFreeCount(), 0u);
    RetainPacketBuffer(a);
    ReleasePacketBuffer(a, kWorkerSide);
    EXPECT_EQ(bus.GetInUse(), 3);
    ReleasePacketBuffer(a, kWorkerSide);
    ReleasePacketBuffer(b, kUserSide);
    EXPECT_EQ(bus.GetInUse(), 1);
    EXPECT_EQ(bus.GetFreeCount(), 1u);
    // Returned elements come back before new ones are carved.
    PacketBuffer* again = TakePacketBuffer(bus, 10);
    PacketBuffer* again2 = TakePacketBuffer(bus, 10);
    EXPECT_TRUE((again == a && again2 == b) || (again == b && again2 == a));
    ReleasePacketBuffer(again, kUserSide);
    ReleasePacketBuffer(again2, kUserSide);
    ReleasePacketBuffer(c, kUserSide);
    EXPECT_EQ(bus.GetInUse(), 0);
}
} // namespace

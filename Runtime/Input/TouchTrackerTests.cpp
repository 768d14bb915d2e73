#include "Runtime/Input/TouchTracker.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// 100 dots per inch: a tap radius of about 15.7 dots.
const float kDpi = 100.0f;

Touch TouchAt(const TouchTracker& tracker, int index)
{
    Touch touch = {};
    EXPECT_TRUE(tracker.GetTouch(index, touch));
    return touch;
}
} // namespace

TEST(TouchTracker, ATapEndedInABeginFrameShowsBeganThenEnded)
{
    TouchTracker tracker(kDpi, false);
    tracker.NextFrame();
    tracker.UpdateTouch(0, 10.0f, 20.0f, kTouchBegan, 1000, tracker.GetFrame());
    tracker.UpdateTouch(0, 10.0f, 20.0f, kTouchEnded, 2000, tracker.GetFrame());
    ASSERT_EQ(1, tracker.GetTouchCount());
    Touch touch = TouchAt(tracker, 0);
    EXPECT_EQ(kTouchBegan, touch.phase);
    EXPECT_EQ(0, touch.fingerId);
    EXPECT_EQ(1u, touch.tapCount);
    EXPECT_EQ(kTouchEnded, tracker.GetSlot(0).pendingPhase);
    EXPECT_FLOAT_EQ(0.001f, touch.deltaTime);
    EXPECT_EQ(1.0f, touch.extraFloats[0]);
    EXPECT_EQ(0.0f, touch.extraFloats[2]);
    tracker.NextFrame();
    touch = TouchAt(tracker, 0);
    EXPECT_EQ(kTouchEnded, touch.phase);
    EXPECT_EQ(0, tracker.GetSlot(0).pendingPhase);
    EXPECT_FALSE(tracker.GetTouch(1, touch));
}

TEST(TouchTracker, AQuickSecondTapReusesTheSlotAndALateOneStartsAfresh)
{
    // A reused slot keeps the time delta of its last sample (1 ms); a fresh one starts at 0.
    const struct
    {
        uint64_t gap;
        uint32_t tapCount;
        float deltaTime;
    } cases[] = {{100000, 2, 0.001f}, {149999, 2, 0.001f}, {150001, 1, 0.0f}, {200000, 1, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gap);
        TouchTracker tracker(kDpi, false);
        // Another source holds finger id 0.
        tracker.UpdateTouch(7, 500.0f, 500.0f, kTouchBegan, 10, tracker.GetFrame());
        tracker.NextFrame();
        tracker.UpdateTouch(0, 10.0f, 10.0f, kTouchBegan, 1000, tracker.GetFrame());
        tracker.NextFrame();
        tracker.UpdateTouch(0, 10.0f, 10.0f, kTouchEnded, 2000, tracker.GetFrame());
        tracker.NextFrame();
        LogCapture log;
        tracker.UpdateTouch(0, 11.0f, 10.0f, kTouchBegan, 2000 + c.gap, tracker.GetFrame());
        EXPECT_TRUE(log.Entries().empty());
        ASSERT_EQ(2, tracker.GetTouchCount());
        const Touch touch = TouchAt(tracker, 1);
        EXPECT_EQ(kTouchBegan, touch.phase);
        EXPECT_EQ(c.tapCount, touch.tapCount);
        EXPECT_EQ(1, touch.fingerId);
        EXPECT_EQ(11.0f, touch.rawPosition[0]);
        EXPECT_FLOAT_EQ(c.deltaTime, touch.deltaTime);
        EXPECT_EQ(0x3u, tracker.GetUsedFingerIds());
    }
}

TEST(TouchTracker, MovesAreCountedFromHalfAUnit)
{
    TouchTracker tracker(kDpi, false);
    tracker.UpdateTouch(0, 5.0f, 5.0f, kTouchBegan, 100, tracker.GetFrame());
    tracker.NextFrame();
    ASSERT_EQ(kTouchStationary, TouchAt(tracker, 0).phase);
    tracker.UpdateTouch(0, 5.4f, 5.0f, kTouchMoved, 200, tracker.GetFrame());
    Touch touch = TouchAt(tracker, 0);
    EXPECT_EQ(kTouchStationary, touch.phase);
    EXPECT_NEAR(0.4f, touch.deltaPosition[0], 1e-6f);
    tracker.UpdateTouch(0, 5.9f, 5.0f, kTouchMoved, 300, tracker.GetFrame());
    touch = TouchAt(tracker, 0);
    EXPECT_EQ(kTouchMoved, touch.phase);
    EXPECT_NEAR(0.5f, touch.deltaPosition[0], 1e-6f);
    EXPECT_FLOAT_EQ(0.0001f, touch.deltaTime);
    tracker.NextFrame();
    touch = TouchAt(tracker, 0);
    EXPECT_EQ(kTouchStationary, touch.phase);
    EXPECT_EQ(0.0f, touch.deltaPosition[0]);
}

TEST(TouchTracker, ATouchAtTheOriginGetsNoDeltaFromItsNextSample)
{
    TouchTracker tracker(kDpi, false);
    tracker.UpdateTouch(0, 0.0f, 0.0f, kTouchBegan, 100, tracker.GetFrame());
    tracker.UpdateTouch(0, 3.0f, 4.0f, kTouchMoved, 200, tracker.GetFrame());
    const Touch touch = TouchAt(tracker, 0);
    EXPECT_EQ(0.0f, touch.deltaPosition[0]);
    EXPECT_EQ(3.0f, touch.position[0]);
}

TEST(TouchTracker, ACancelEndsEveryOtherTouchAtTheNextFrame)
{
    TouchTracker tracker(kDpi, false);
    tracker.UpdateTouch(0, 1.0f, 1.0f, kTouchBegan, 100, tracker.GetFrame());
    tracker.UpdateTouch(1, 100.0f, 1.0f, kTouchBegan, 100, tracker.GetFrame());
    tracker.UpdateTouch(2, 200.0f, 1.0f, kTouchBegan, 100, tracker.GetFrame());
    tracker.NextFrame();
    tracker.UpdateTouch(1, 100.0f, 1.0f, kTouchCanceled, 200, tracker.GetFrame());
    EXPECT_EQ(kTouchCanceled, TouchAt(tracker, 1).phase);
    EXPECT_EQ(kTouchStationary, TouchAt(tracker, 0).phase);
    tracker.NextFrame();
    ASSERT_EQ(2, tracker.GetTouchCount());
    EXPECT_EQ(kTouchCanceled, TouchAt(tracker, 0).phase);
    EXPECT_EQ(kTouchCanceled, TouchAt(tracker, 1).phase);
    EXPECT_EQ(0, tracker.GetActiveTouchCount());
}

TEST(TouchTracker, FingerIdsAreTakenLowestFirstAndCompacted)
{
    TouchTracker tracker(kDpi, false);
    for (int32_t source : {0, 1, 2})
        tracker.UpdateTouch(source, 40.0f * source, 0.0f, kTouchBegan, 100, tracker.GetFrame());
    tracker.NextFrame();
    // Free id 1 (source 1 ends and expires), then a fresh touch takes it.
    tracker.UpdateTouch(1, 40.0f, 0.0f, kTouchEnded, 200, tracker.GetFrame());
    tracker.NextFrame();
    tracker.UpdateTouch(5, 300.0f, 0.0f, kTouchBegan, 1000000, tracker.GetFrame());
    EXPECT_EQ(1, tracker.GetSlot(1).fingerId);
    EXPECT_EQ(5, tracker.GetSlot(1).sourceId);

    // Ids 0 and 2 in use, 1 free: the finished touch of id 2 taken over by its source moves to 1.
    TouchTracker second(kDpi, false);
    for (int32_t source : {0, 1, 2})
        second.UpdateTouch(source, 40.0f * source, 0.0f, kTouchBegan, 100, second.GetFrame());
    second.NextFrame();
    second.UpdateTouch(1, 40.0f, 0.0f, kTouchEnded, 200, second.GetFrame());
    second.UpdateTouch(2, 80.0f, 0.0f, kTouchEnded, 200, second.GetFrame());
    second.NextFrame();
    second.ExpireTouchSlot(const_cast<TouchSlot&>(second.GetSlot(1)));
    EXPECT_EQ(0x5u, second.GetUsedFingerIds());
    second.UpdateTouch(2, 80.0f, 0.0f, kTouchBegan, 300, second.GetFrame());
    EXPECT_EQ(1, second.GetSlot(2).fingerId);
    EXPECT_EQ(2u, second.GetSlot(2).tapCount);
    EXPECT_EQ(0x3u, second.GetUsedFingerIds());
}

// The lowest free id replaces a higher one, whose bit is freed; an id below it, or any id when all
// 32 are taken, comes back as it was. The lowest bit is marked before the given id's is cleared, so
// an id that is itself the lowest free one stays free.
TEST(TouchTracker, CompactingAFingerIdTakesTheLowestFreeOneOnlyWhenItIsLower)
{
    struct Case
    {
        int allocated;
        int expired;
        int32_t fingerId;
        int32_t compacted;
        uint32_t usedAfter;
    };
    const Case cases[] = {
        {3, 1, 2, 1, 0x3u},
        {3, 1, 0, 0, 0x5u},
        {3, 1, -1, -1, 0x5u},
        {1, -1, 40, 1, 0x3u},
        {0, -1, 0, 0, 0x0u},
        {32, -1, 7, 7, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.allocated << " allocated, id " << c.fingerId);
        TouchTracker tracker(kDpi, false);
        TouchSlot* slots[32] = {};
        for (int i = 0; i < c.allocated; ++i)
            ASSERT_NE(nullptr, slots[i] = tracker.AllocateTouchSlot());
        if (c.expired >= 0)
            tracker.ExpireTouchSlot(*slots[c.expired]);
        EXPECT_EQ(c.compacted, tracker.CompactFingerId(c.fingerId));
        EXPECT_EQ(c.usedAfter, tracker.GetUsedFingerIds());
    }
}

TEST(TouchTracker, TicksBecomeMicrosecondsAndSingleTouchDropsOtherSources)
{
    const struct
    {
        int64_t ticks;
        int rate;
        uint64_t microseconds;
    } cases[] = {{3, 1000, 3000}, {7, 1000000, 7}, {5000, 10000000, 500}, {9, 3, 2999997}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        TouchTracker tracker(kDpi, false);
        tracker.UpdateTouchFromTicks(0, 1.0f, 1.0f, kTouchBegan, c.ticks, c.rate);
        EXPECT_EQ(c.microseconds, tracker.GetSlot(0).timestamp);
    }
    TouchTracker single(kDpi, true);
    EXPECT_FALSE(single.GetMultiTouchEnabled());
    single.SetMultiTouchEnabled(true);
    EXPECT_FALSE(single.GetMultiTouchEnabled());
    // A tracker that takes several touches turns them off and on again as asked.
    TouchTracker several(kDpi, false);
    several.SetMultiTouchEnabled(false);
    EXPECT_FALSE(several.GetMultiTouchEnabled());
    several.SetMultiTouchEnabled(true);
    EXPECT_TRUE(several.GetMultiTouchEnabled());
    single.UpdateTouchFromTicks(1, 1.0f, 1.0f, kTouchBegan, 1, 1000);
    EXPECT_FALSE(single.HasTouchesFromSource(1));
    single.UpdateTouchFromTicks(0, 1.0f, 1.0f, kTouchBegan, 1, 1000);
    single.UpdateTouchFromTicks(-3, 100.0f, 1.0f, kTouchBegan, 1, 1000);
    EXPECT_TRUE(single.HasTouchesFromSource(0));
    EXPECT_TRUE(single.HasTouchesFromSource(-3));
    // A rate below one tick per second has no microseconds: the sample is dropped.
    single.UpdateTouchFromTicks(0, 1.0f, 1.0f, kTouchMoved, 5, 0);
    EXPECT_EQ(1000u, single.GetSlot(0).timestamp);
}

TEST(TouchTracker, ExpiringAnEmptySlotIsLoggedAndChangesNothing)
{
    TouchTracker tracker(kDpi, false);
    LogCapture log;
    tracker.ExpireTouchSlot(const_cast<TouchSlot&>(tracker.GetSlot(3)));
    EXPECT_EQ(1, log.Count("Trying to expire empty touch slot!"));
    EXPECT_EQ(-1, tracker.GetSlot(3).fingerId);
    EXPECT_EQ(0u, tracker.GetUsedFingerIds());
    // Samples other than a begin for a source without a touch are dropped.
    tracker.UpdateTouch(4, 1.0f, 1.0f, kTouchMoved, 10, tracker.GetFrame());
    EXPECT_FALSE(tracker.HasTouchesFromSource(4));
    EXPECT_EQ(0, tracker.GetTouchCount());
}

TEST(TouchTracker, QuickTapsOfOneFrameMergeIntoTheLaterOne)
{
    TouchTracker tracker(kDpi, false);
    tracker.NextFrame();
    const uint32_t frame = tracker.GetFrame();
    tracker.UpdateTouch(0, 10.0f, 10.0f, kTouchBegan, 1000, frame);
    tracker.UpdateTouch(0, 10.0f, 10.0f, kTouchEnded, 1100, frame);
    tracker.UpdateTouch(0, 12.0f, 10.0f, kTouchBegan, 1200, frame);
    ASSERT_EQ(2, tracker.GetTouchCount());
    EXPECT_EQ(2u, tracker.GetSlot(1).tapCount);
    EXPECT_EQ(1, tracker.GetSlot(1).fingerId);
    tracker.MergeQuickTaps();
    ASSERT_EQ(1, tracker.GetTouchCount());
    const Touch touch = TouchAt(tracker, 0);
    EXPECT_EQ(2u, touch.tapCount);
    EXPECT_EQ(0, touch.fingerId);
    EXPECT_EQ(12.0f, touch.position[0]);
    EXPECT_EQ(2u, tracker.GetMaxTapCountNear(1250, 12.0f, 11.0f));
    EXPECT_EQ(0u, tracker.GetMaxTapCountNear(1250, 100.0f, 11.0f));
    EXPECT_EQ(0u, tracker.GetMaxTapCountNear(200000, 12.0f, 11.0f));
}

TEST(TouchTracker, ASourceNumberedMinusOneIsNotConfusedWithEmptySlots)
{
    // Empty slots carry source -1 too; only the source's real touch may take its samples.
    TouchTracker tracker(kDpi, false);
    LogCapture log;
    tracker.UpdateTouch(-1, 10.0f, 10.0f, kTouchBegan, 100, tracker.GetFrame());
    tracker.UpdateTouch(-1, 30.0f, 10.0f, kTouchMoved, 200, tracker.GetFrame());
    ASSERT_EQ(1, tracker.GetTouchCount());
    const Touch touch = TouchAt(tracker, 0);
    EXPECT_EQ(30.0f, touch.position[0]);
    EXPECT_EQ(20.0f, touch.deltaPosition[0]);
    EXPECT_EQ(0, log.Count("Trying to expire empty touch slot!"));
    EXPECT_EQ(1, tracker.GetActiveTouchCount());
    TouchSlot* slots[TouchTracker::kMaxTouches];
    EXPECT_EQ(1, tracker.GetTouchesFromSource(-1, slots));
}

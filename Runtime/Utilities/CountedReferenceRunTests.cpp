#include "Runtime/Utilities/CountedReferenceRun.h"

#include <gtest/gtest.h>

namespace
{
// A counted object that records what reached it: its count and whether a drop brought it to zero.
struct Counted
{
    int count = 1;
    int destroyed = 0;
    void AddRef() { ++count; }
    void AddReferences(int n) { count += n; }
    void ReleaseReferences(int n)
    {
        count -= n;
        destroyed += count == 0 ? 1 : 0;
    }
};

TEST(CountedReferenceRun, ATakeRunHoldsOneReferenceAtOnceAndAddsTheRestWhenItMovesOn)
{
    Counted a;
    Counted b;
    {
        CountedReferenceTakeRun<Counted> run;
        EXPECT_EQ(nullptr, run.Take(nullptr));
        EXPECT_EQ(&a, run.Take(&a));
        EXPECT_EQ(2, a.count) << "the first holder's reference is there while the run is open";
        run.Take(&a);
        run.Take(&a);
        EXPECT_EQ(2, a.count);
        run.Take(&b);
        EXPECT_EQ(4, a.count) << "moving to another object adds the run's references";
        EXPECT_EQ(2, b.count);
        run.Take(&a);
        EXPECT_EQ(5, a.count) << "a new run on an earlier object starts with its own reference";
        run.Flush();
        EXPECT_EQ(2, b.count);
        run.Take(&b);
        EXPECT_EQ(3, b.count) << "after a flush the next take adds at once";
    }
    EXPECT_EQ(5, a.count);
    EXPECT_EQ(3, b.count) << "the run ends with its owner";
}

// A holder that lets go before the run ends gives its reference back to the run while the run has
// more than the one it added; the last one the caller releases, and the run then no longer counts
// on it: the next holder's reference is added at once, so the object is never held by holders
// whose references are not in its count.
TEST(CountedReferenceRun, AReturnedReferenceLeavesTheCountAsTheHoldersHoldIt)
{
    Counted a;
    CountedReferenceTakeRun<Counted> run;
    run.Take(&a);
    run.Take(&a);
    EXPECT_TRUE(run.Return(&a));
    EXPECT_EQ(2, a.count);
    EXPECT_FALSE(run.Return(&a)) << "the run's last reference is the caller's to release";
    a.ReleaseReferences(1);
    EXPECT_EQ(1, a.count);
    run.Take(&a);
    EXPECT_EQ(2, a.count) << "the next holder's reference is in the count at once";
    Counted other;
    EXPECT_FALSE(run.Return(&other)) << "an object outside the run";
    EXPECT_FALSE(run.Return(nullptr));
    run.Flush();
    EXPECT_EQ(2, a.count);
    EXPECT_EQ(1, other.count);
}

TEST(CountedReferenceRun, AReleaseRunDropsEachRunInOneStepAndTheLastStepDestroys)
{
    Counted a;
    Counted b;
    a.count = 4;
    b.count = 2;
    {
        CountedReferenceReleaseRun<Counted> run;
        run.Release(&a);
        run.Release(nullptr);
        run.Release(&a);
        EXPECT_EQ(4, a.count) << "held until the run moves on";
        run.Release(&b);
        EXPECT_EQ(2, a.count);
        run.Release(&b);
        run.Flush();
        EXPECT_EQ(0, b.count);
        EXPECT_EQ(1, b.destroyed);
        run.Release(&a);
        run.Release(&a);
    }
    EXPECT_EQ(0, a.count);
    EXPECT_EQ(1, a.destroyed);
}
} // namespace

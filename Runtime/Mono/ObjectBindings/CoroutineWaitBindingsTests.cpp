// The managed waits a coroutine yields (WaitForSecondsRealtime, WaitWhile, WaitUntil), stepped
// frame by frame through the behaviours' update passes, with the real clock the time bindings read
// moved by the test.
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
double g_WaitTestClock = 0.0;
double ReadWaitTestClock()
{
    return g_WaitTestClock;
}

class CoroutineWaitBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        g_WaitTestClock = 0.0;
        m_Frames.GetTime().SetRealClock(&ReadWaitTestClock);
        ScriptingClassPtr klass = TestClass("CoroutineWaiter");
        ASSERT_NE(nullptr, klass);
        m_Waiter = BehaviourTestSupport::AddBehaviourOfClass(*MakeGameObject("Waiter"), klass);
        ASSERT_NE(nullptr, m_Waiter);
        TakeLog();
    }
    void TearDown() override
    {
        // The clock stands still again, as the stepper's own does.
        g_WaitTestClock = 0.0;
        ObjectBindingTest::TearDown();
    }

    void Call(const char* method, int count, const BehaviourTestSupport::AddArguments& add)
    {
        BehaviourTestSupport::CallManagedMethod(TestClass("CoroutineWaiter"), m_Waiter->GetInstance(), method, count, add,
                                                nullptr);
    }
    static std::string TakeLog() { return CallTestString("CoroutineWaiter", "TakeLog", 0, [](ManagedArgumentList&) {}); }

    // Frames with the real clock `seconds` further on at the start of each.
    void StepFrames(int count, double seconds)
    {
        for (int i = 0; i < count; ++i)
        {
            g_WaitTestClock += seconds;
            m_Frames.StepFrame();
        }
    }

    MonoBehaviour* m_Waiter = nullptr;
};

// Frames of 0.125 s of real time (0.02 s of game time) and a wait of 0.3 s: yielded at 0, it goes on
// in the first frame at 0.3 or later, the third (0.375); yielded again there it counts afresh to
// 0.675 and goes on in the sixth (0.75). An instance that kept its first deadline would let the
// second yield go at once, in the fourth frame.
TEST_F(CoroutineWaitBindingsTest, AWaitForSecondsRealtimeYieldedAgainWaitsItsTimeAgain)
{
    Call("StartRealtimeTwice", 1, [](ManagedArgumentList& arguments) { arguments.AddFloat(0.3f); });
    EXPECT_EQ("first@0", TakeLog());
    StepFrames(2, 0.125);
    EXPECT_EQ("", TakeLog());
    StepFrames(1, 0.125);
    EXPECT_EQ("second@3", TakeLog());
    StepFrames(2, 0.125);
    EXPECT_EQ("", TakeLog());
    StepFrames(1, 0.125);
    EXPECT_EQ("done@6", TakeLog());
}

// Game time does not count: at 0.02 s a frame and a still real clock, the wait never ends.
TEST_F(CoroutineWaitBindingsTest, AWaitForSecondsRealtimeWaitsOnRealTimeAlone)
{
    Call("StartRealtimeTwice", 1, [](ManagedArgumentList& arguments) { arguments.AddFloat(0.3f); });
    EXPECT_EQ("first@0", TakeLog());
    StepFrames(30, 0.0);
    EXPECT_EQ("", TakeLog());
    StepFrames(1, 0.3);
    EXPECT_EQ("second@31", TakeLog());
}

// The predicate is asked once at the yield and once a frame after it; the coroutine goes on in the
// frame whose call ends the wait (true for WaitWhile's predicate, false for WaitUntil's, for the
// first `calls` calls). One that ends the wait at the yield itself leaves the coroutine a frame's wait.
TEST_F(CoroutineWaitBindingsTest, APredicateWaitGoesOnInTheFrameItsPredicateLetsItGo)
{
    struct Case
    {
        bool until;
        int calls;
        const char* log;
    };
    const Case cases[] = {
        {false, 0, "resumed after 1 calls@1"}, {false, 1, "resumed after 2 calls@1"},
        {false, 3, "resumed after 4 calls@3"}, {true, 0, "resumed after 1 calls@1"},
        {true, 1, "resumed after 2 calls@1"},  {true, 3, "resumed after 4 calls@3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.until ? "WaitUntil" : "WaitWhile") + " " + std::to_string(c.calls));
        Call("StartPredicateWait", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddBoolean(c.until);
            arguments.AddInt(c.calls);
        });
        EXPECT_EQ("", TakeLog());
        StepFrames(5, 0.0);
        EXPECT_EQ(c.log, TakeLog());
    }
}
} // namespace

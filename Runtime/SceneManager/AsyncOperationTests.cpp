#include "Runtime/SceneManager/AsyncOperation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/CountingLabelAllocator.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class PlainOperation : public AsyncOperation
{
public:
    explicit PlainOperation(MemoryLabel label = kMemTest) : AsyncOperation(label) {}
    void Execute() override {}
};

using AsyncOperationMemoryTest = CountingLabelTest;

// An operation lives while any reference does and goes back to its label with the last release: the
// creator's reference and two retained ones, released one by one.
TEST_F(AsyncOperationMemoryTest, TheLastReleaseGivesTheOperationsMemoryBackToItsLabel)
{
    PlainOperation* operation = ZANTH_NEW(PlainOperation, m_Label)(m_Label);
    ASSERT_EQ(1u, m_Counter.LiveBlocks());
    operation->Retain();
    operation->Retain();
    for (int32_t left = 2; left >= 1; --left)
    {
        operation->Release();
        ASSERT_EQ(1u, m_Counter.LiveBlocks()) << left << " references left";
        EXPECT_EQ(left, operation->GetReferenceCount());
    }
    operation->Release();
    EXPECT_EQ(0u, m_Counter.LiveBlocks());
}

// A bundle load's download thread reads the priority as it feeds the load, while a script sets it
// on the main thread: each read gives a value that was set, and never one older than a value read
// before it.
TEST(AsyncOperation, ThePriorityReadOnOneThreadWhileAnotherSetsItGoesOnlyForward)
{
    constexpr int32_t kLast = 20000;
    PlainOperation* operation = ZANTH_NEW(PlainOperation, kMemTest)();
    std::thread setter([operation] {
        for (int32_t priority = 1; priority <= kLast; ++priority)
            operation->SetPriority(priority);
    });
    int32_t previous = 0;
    bool forward = true;
    // Many reads to each ask, so that most of them fall among the sets.
    EXPECT_TRUE(testwait::Until([&] {
        for (int read = 0; read < 1000 && previous != kLast; ++read)
        {
            const int32_t seen = operation->GetPriority();
            forward = forward && seen >= previous && seen <= kLast;
            previous = seen;
        }
        return previous == kLast;
    }));
    setter.join();
    EXPECT_TRUE(forward) << "last seen " << previous;
    EXPECT_EQ(kLast, operation->GetPriority());
    operation->Release();
}
} // namespace

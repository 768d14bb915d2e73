#include "Runtime/Threads/Thread.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{
// The size of the stack the thread runs on, as the platform made it.
void* ReadOwnStackSize(void* userData)
{
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    *static_cast<size_t*>(userData) = size;
    return nullptr;
}

size_t StackSizeOfAThreadStartedWith(size_t stackSize)
{
    size_t size = 0;
    Thread thread;
    if (!thread.Start(&ReadOwnStackSize, &size, stackSize))
        return 0;
    thread.StopAndJoin(false);
    return size;
}

// The platform's default for threads made without a stack size, put back when the case ends.
class PlatformDefaultStack
{
public:
    explicit PlatformDefaultStack(size_t size)
    {
        pthread_getattr_default_np(&m_Previous);
        pthread_attr_t changed;
        pthread_getattr_default_np(&changed);
        pthread_attr_setstacksize(&changed, size);
        pthread_setattr_default_np(&changed);
        pthread_attr_destroy(&changed);
    }
    ~PlatformDefaultStack()
    {
        pthread_setattr_default_np(&m_Previous);
        pthread_attr_destroy(&m_Previous);
    }

private:
    pthread_attr_t m_Previous;
};

constexpr size_t kMiB = 1024 * 1024;

// A start asked for no size takes the platform's default, unless that is larger than the bound; a
// size asked for is taken as it is, also above the bound.
TEST(ThreadStart, AThreadWithoutAStackSizeReservesAtMostTheBound)
{
    static_assert(Thread::kLargestDefaultStackSize == kMiB, "the cases below are written for a bound of 1 MiB");
    struct Case
    {
        const char* what;
        size_t asked;
        size_t platformDefault;
        size_t expected;
    };
    const Case cases[] = {
        {"a platform default above the bound", 0, 8 * kMiB, kMiB},
        {"a platform default one byte above the bound", 0, kMiB + 1, kMiB},
        {"a platform default at the bound", 0, kMiB, 0},
        {"a platform default below the bound", 0, 512 * 1024, 0},
        {"a size asked for above the bound", 3 * kMiB, 8 * kMiB, 3 * kMiB},
        {"a size asked for below the bound", 256 * 1024, 8 * kMiB, 256 * 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, ThreadStackSizeToAsk(c.asked, c.platformDefault));
    }

    // On a real thread, under a platform default of 64 MiB. The platform hands a new thread a
    // stack it keeps from an ended one when that one is at least as large as asked and at most four
    // times as large, so the bound shows as at most 4 MiB; its cache holds no stack of 64 MiB.
    PlatformDefaultStack platform(64 * kMiB);
    const size_t bounded = StackSizeOfAThreadStartedWith(0);
    EXPECT_GT(bounded, 0u);
    EXPECT_LE(bounded, 4 * Thread::kLargestDefaultStackSize);
    EXPECT_GE(StackSizeOfAThreadStartedWith(48 * kMiB), 48 * kMiB);
}

std::vector<std::string> g_RefusedNames;
std::vector<int> g_RefusedErrors;

void RecordRefusal(const char* threadName, int error)
{
    g_RefusedNames.push_back(threadName);
    g_RefusedErrors.push_back(error);
}

void* ReturnAtOnce(void*)
{
    return nullptr;
}

// The handler hears of a refused thread, after its log line, and of nothing else.
TEST(ThreadStart, ARefusedThreadIsToldToTheHandlerAfterItsLogLine)
{
    g_RefusedNames.clear();
    g_RefusedErrors.clear();
    SetThreadCreationRefusedHandler(&RecordRefusal);
    LogCapture log;
    Thread started;
    started.SetName("Ordinary");
    EXPECT_TRUE(started.Start(&ReturnAtOnce, nullptr));
    started.StopAndJoin(false);
    EXPECT_TRUE(g_RefusedNames.empty());

    Thread refused;
    refused.SetName("Enormous");
    // No machine maps a stack of 64 TiB.
    EXPECT_FALSE(refused.Start(&ReturnAtOnce, nullptr, static_cast<size_t>(1) << 46));
    Thread unnamed;
    EXPECT_FALSE(unnamed.Start(&ReturnAtOnce, nullptr, static_cast<size_t>(1) << 46));
    SetThreadCreationRefusedHandler(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Enormous", ""}), g_RefusedNames);
    ASSERT_EQ(2u, g_RefusedErrors.size());
    EXPECT_EQ(1, log.Count("Failed to create thread 'Enormous' (" + std::string(strerror(g_RefusedErrors[0])) + ")"));
    EXPECT_EQ(1, log.Count("Failed to create thread '' (" + std::string(strerror(g_RefusedErrors[1])) + ")"));

    // Without a handler a refusal is only logged.
    Thread again;
    EXPECT_FALSE(again.Start(&ReturnAtOnce, nullptr, static_cast<size_t>(1) << 46));
    EXPECT_EQ(2u, g_RefusedNames.size());
}
} // namespace

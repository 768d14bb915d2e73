#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/AtomicOps.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Testing/HeapMutex.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
void* SetFlagEntry(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->store(42);
    return nullptr;
}

struct QuitLoopState
{
    Thread* thread;
    std::atomic<int> iterations{0};
};

void* LoopUntilQuitEntry(void* userData)
{
    QuitLoopState* state = static_cast<QuitLoopState*>(userData);
    while (!state->thread->IsQuitRequested())
    {
        state->iterations.fetch_add(1);
        ThreadSleep(0.001);
    }
    return nullptr;
}

void* JoinItselfEntry(void* userData)
{
    static_cast<Thread*>(userData)->StopAndJoin(false);
    return nullptr;
}

bool WaitUntil(const std::function<bool()>& condition)
{
    return testwait::Until(condition);
}

// A thread stack larger than the platform keeps for reuse (40 MiB) is unmapped as soon as its
// thread is joined, and stays mapped while a thread that ended is not: the mappings of about its
// size (the guard page apart) count the threads started with it that were not joined yet.
constexpr size_t kCountedStackSize = (size_t(72) << 20) + 3 * 4096;

int CountCountedStackMappings()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line))
    {
        std::istringstream fields(line);
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        fields >> std::hex >> start >> dash >> end;
        const size_t size = end - start;
        if (size + 2 * 4096 >= kCountedStackSize && size <= kCountedStackSize + 2 * 4096)
            ++count;
    }
    return count;
}
}

TEST(Thread, RunsEntryOnItsOwnThreadAndClearsRunningWhenItReturns)
{
    std::atomic<int> flag{0};
    Thread thread;
    thread.SetName("Flagger");
    ASSERT_TRUE(thread.Start(&SetFlagEntry, &flag));
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(flag.load(), 42);
    thread.StopAndJoin(false);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, StopAndJoinOnNeverStartedThreadReturnsAtOnce)
{
    LogCapture capture;
    Thread thread;
    thread.StopAndJoin(false);
    thread.StopAndJoin(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitRequested());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(Thread, StopAndJoinWithQuitEndsAPollingLoopAndCanStartAgain)
{
    QuitLoopState state;
    Thread thread;
    state.thread = &thread;
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(thread.Start(&LoopUntilQuitEntry, &state));
        EXPECT_FALSE(thread.IsQuitRequested());
        ASSERT_TRUE(WaitUntil([&] { return state.iterations.load() > 0; }));
        thread.StopAndJoin(true);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_TRUE(thread.IsQuitRequested());
        state.iterations = 0;
    }
}

// An owner that starts the object again once the entry returned, with no join between: the ended
// thread is joined by the new start, so that only the running one's stack is left, and none once
// that one is joined.
TEST(Thread, StartingAgainAfterTheEntryReturnedJoinsTheEndedThread)
{
    const int before = CountCountedStackMappings();
    std::atomic<int> flag{0};
    Thread thread;
    for (int round = 1; round <= 3; ++round)
    {
        flag = 0;
        ASSERT_TRUE(thread.Start(&SetFlagEntry, &flag, kCountedStackSize));
        ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
        EXPECT_EQ(flag.load(), 42) << "round " << round;
        EXPECT_EQ(CountCountedStackMappings(), before + 1) << "round " << round;
    }
    thread.StopAndJoin(false);
    EXPECT_EQ(CountCountedStackMappings(), before);
}

TEST(Thread, FailedStartIsLoggedAndLeavesNothingToWaitFor)
{
    LogCapture capture;
    std::atomic<int> flag{0};
    Thread thread;
    thread.SetName("Enormous");
    // No machine maps a stack of 64 TiB.
    EXPECT_FALSE(thread.Start(&SetFlagEntry, &flag, static_cast<size_t>(1) << 46));
    EXPECT_FALSE(thread.IsRunning());
    thread.StopAndJoin(true);
    EXPECT_EQ(flag.load(), 0);
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message.rfind("Failed to create thread 'Enormous' (", 0), 0u) << entries[0].message;
    EXPECT_EQ(entries[0].mode, kLogModeError);
}

TEST(ThreadDeathTest, JoiningItselfLogsTheSelfJoinAndTheJoinErrorThenReturns)
{
#if ZANTH_THREAD_SANITIZER
    GTEST_SKIP() << "the thread sanitizer's join interceptor cannot follow a thread that joins itself";
#endif
    EXPECT_EXIT(
        {
            LogCapture capture;
            Thread thread;
            thread.SetName("Selfish");
            thread.Start(&JoinItselfEntry, &thread);
            WaitUntil([&] { return capture.Entries().size() >= 2; });
            std::vector<CapturedLogEntry> entries = capture.Entries();
            bool ok = entries.size() == 2 && entries[0].message == "***Thread 'Selfish' tried to join itself!***" &&
                      entries[0].line == 96 && entries[0].file.empty() && entries[0].mode == kLogModeError &&
                      entries[1].message == "Error joining threads: " + std::to_string(EDEADLK) &&
                      entries[1].line == 103 && entries[1].mode == kLogModeError;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Thread, SetPriorityStoresBeforeStartAndIgnoresTheSameValue)
{
    Thread thread;
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    thread.SetPriority(kNormalPriority);
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    thread.SetPriority(kLowPriority);
    EXPECT_EQ(thread.GetPriority(), kLowPriority);
    EXPECT_FALSE(thread.IsRunning());

    // A started low-priority thread under the default policy keeps running normally.
    std::atomic<int> flag{0};
    ASSERT_TRUE(thread.Start(&SetFlagEntry, &flag));
    thread.StopAndJoin(false);
    EXPECT_EQ(flag.load(), 42);
}

// A thread that sets its own priority at once, as the GI workers do, while its owner is still in
// Start, which looks at the priority once the platform thread exists: the thread sanitizer flavour
// fails here when the two meet on a plain field. Whatever the two orders, the thread's own value
// is the one that stays, since the owner only reads.
namespace
{
void* LowerOwnPriorityEntry(void* userData)
{
    static_cast<Thread*>(userData)->SetPriority(kBelowNormalPriority);
    return nullptr;
}
} // namespace

TEST(Thread, AThreadThatSetsItsOwnPriorityAtOnceKeepsIt)
{
    for (int startPriority : {kNormalPriority, kLowPriority})
    {
        for (int round = 0; round < 8; ++round)
        {
            Thread thread;
            thread.SetPriority(startPriority);
            ASSERT_TRUE(thread.Start(&LowerOwnPriorityEntry, &thread));
            thread.StopAndJoin(false);
            EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority) << "started at " << startPriority;
        }
    }
}

TEST(Thread, PriorityMapsOntoThePolicyRange)
{
    struct Case
    {
        int priority, minimum, maximum, normal, expected;
    };
    const Case cases[] = {
        // The default policy: every priority is 0.
        {kLowPriority, 0, 0, 0, 0},
        {kBelowNormalPriority, 0, 0, 0, 0},
        {kNormalPriority, 0, 0, 0, 0},
        {kHighPriority, 0, 0, 0, 0},
        // A real-time range of 1 .. 99 around a normal value of 0.
        {kHighPriority, 1, 99, 0, 99},
        {kNormalPriority, 1, 99, 0, 0},
        {kBelowNormalPriority, 1, 99, 0, 1},
        {kLowPriority, 1, 99, 0, 1},
        {3, 1, 99, 0, 1},
        {7, 1, 99, 0, 1},
        // Halfway from the minimum, truncated toward zero.
        {kBelowNormalPriority, -20, 19, 0, -10},
        {kBelowNormalPriority, -19, 19, 0, -10},
        {kBelowNormalPriority, 2, 99, 50, 26},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadPriorityToSchedulingPriority(c.priority, c.minimum, c.maximum, c.normal), c.expected)
            << "priority " << c.priority << " in [" << c.minimum << ", " << c.maximum << "] normal " << c.normal;
}

TEST(Thread, WorkerProcessorMasks)
{
    EXPECT_EQ(ProcessorMaskForWorker(-1, 0), Thread::kAnyProcessor);
    EXPECT_EQ(ProcessorMaskForWorker(-1, 5), Thread::kAnyProcessor);
    EXPECT_EQ(ProcessorMaskForWorker(0, 0), 0x1u);
    EXPECT_EQ(ProcessorMaskForWorker(2, 3), 0x20u);
    EXPECT_EQ(ProcessorMaskForWorker(0, 63), 0x8000000000000000ull);
    // A bit beyond the mask cannot be asked for: the worker runs anywhere.
    EXPECT_EQ(ProcessorMaskForWorker(1, 63), Thread::kAnyProcessor);
}

TEST(Mutex, IsLockedReportsOnlyAnotherThreadsHold)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_FALSE(mutex.IsLocked());
    mutex.Unlock();

    std::atomic<int> stage{0};
    std::thread holder([&] {
        mutex.Lock();
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        mutex.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return stage.load() == 1; }));
    EXPECT_TRUE(mutex.IsLocked());
    EXPECT_FALSE(mutex.TryLock());
    stage = 2;
    holder.join();
    EXPECT_FALSE(mutex.IsLocked());
}

TEST(Mutex, ContendedAndNestedHoldsLoseNoIncrement)
{
    // Enough threads and rounds that holders meet waiters in the kernel, not only in the spin.
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    Mutex mutex;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                Mutex::AutoLock outer(mutex);
                const int64_t seen = counter;
                {
                    Mutex::AutoLock inner(mutex);
                    counter = seen + 1;
                }
                if (i % 64 == 0)
                    std::this_thread::yield();
                EXPECT_EQ(counter, seen + 1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

namespace
{
// Asked from another thread, which the calling thread's own holds do not answer for.
bool HeldForAnotherThread(Mutex& mutex)
{
    bool held = false;
    std::thread other([&] { held = mutex.IsLocked(); });
    other.join();
    return held;
}
} // namespace

// A successful try is a take like a lock, by the holder too: every take, of either kind and in
// either order, needs its own release, and only the last one frees the mutex for other threads.
TEST(Mutex, EveryTakeByLockOrTryNeedsItsOwnRelease)
{
    struct Case
    {
        bool firstByTry, secondByTry;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    Mutex mutex;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first by try " << c.firstByTry << ", second by try " << c.secondByTry);
        for (bool byTry : {c.firstByTry, c.secondByTry})
        {
            if (byTry)
                EXPECT_TRUE(mutex.TryLock());
            else
                mutex.Lock();
        }
        EXPECT_TRUE(HeldForAnotherThread(mutex));
        mutex.Unlock();
        EXPECT_TRUE(HeldForAnotherThread(mutex));
        mutex.Unlock();
        EXPECT_FALSE(HeldForAnotherThread(mutex));
    }
}

TEST(Mutex, HeapFormHoldsAZeroWordBeforeARecursiveMutex)
{
    HeapMutex* heapMutex = CreateHeapMutex();
    ASSERT_NE(heapMutex, nullptr);
    EXPECT_EQ(heapMutex->zero, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heapMutex) % 16, 0u);
    heapMutex->mutex.Lock();
    heapMutex->mutex.Lock();
    heapMutex->mutex.Unlock();
    heapMutex->mutex.Unlock();
    DestroyHeapMutex(heapMutex);
    DestroyHeapMutex(nullptr);
}

namespace
{
// Constant-initialised, as every static mutex of the engine is: never constructed at run time.
Mutex g_StaticMutex;

int CountOccurrences(const std::string& text, const char* part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Two threads, one after the other, take the static and a made mutex in opposite orders: no
// deadlock happens, but it could.
void TakeTwoMutexesInBothOrders()
{
    Mutex made;
    std::thread first([&] {
        Mutex::AutoLock a(g_StaticMutex);
        Mutex::AutoLock b(made);
    });
    first.join();
    std::thread second([&] {
        Mutex::AutoLock b(made);
        Mutex::AutoLock a(g_StaticMutex);
    });
    second.join();
}

// The same two always in one order, each taken again by its holder, and a try refused while
// another thread holds one: nothing to report.
void TakeTwoMutexesInOneOrderRecursivelyAndTryOneHeld()
{
    Mutex made;
    std::thread first([&] {
        g_StaticMutex.Lock();
        g_StaticMutex.Lock();
        made.Lock();
        EXPECT_TRUE(made.TryLock());
        made.Unlock();
        made.Unlock();
        g_StaticMutex.Unlock();
        g_StaticMutex.Unlock();
    });
    first.join();
    std::atomic<int> stage{0};
    std::thread holder([&] {
        Mutex::AutoLock a(g_StaticMutex);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    EXPECT_FALSE(g_StaticMutex.TryLock());
    stage = 2;
    holder.join();
    std::thread second([&] {
        Mutex::AutoLock a(g_StaticMutex);
        Mutex::AutoLock b(made);
    });
    second.join();
}

// A value written under a mutex on one thread and read without it on another. The writer holds on
// until the read: the sanitizer drops a race whose earlier side it can no longer trace back, as
// happens once that side's thread has ended. The value and the flag both threads spin on lie on
// lines of their own: the sanitizer keeps a few accesses of each eight bytes only, and spins on a
// flag in the value's eight bytes push the write out before the read can meet it (which access a
// new one replaces follows how much the process did before, down to the length of the folder it
// runs from).
void RaceWithOneSideHoldingAMutex()
{
    Mutex made;
    alignas(64) int shared = 0;
    alignas(64) std::atomic<int> stage{0};
    std::thread writer([&] {
        Mutex::AutoLock a(made);
        shared = 1;
        stage.store(1, std::memory_order_relaxed);
        while (stage.load(std::memory_order_relaxed) != 2)
            std::this_thread::yield();
    });
    while (stage.load(std::memory_order_relaxed) != 1)
        std::this_thread::yield();
    const int seen = shared;
    stage.store(2, std::memory_order_relaxed);
    writer.join();
    EXPECT_EQ(seen, 1);
}
} // namespace

// The thread-sanitizer flavour tells the sanitizer of every take and release of the engine's mutex:
// its lock-order detector sees two mutexes taken in both orders, its race reports say which mutex a
// side held, and recursive takes and refused tries read as neither a double lock nor a misuse. Each
// case runs in a run of its own, with the detector on and its reports on standard error.
TEST(Mutex, TheThreadSanitizerSeesTheEngineMutexesTakesAndReleases)
{
#if !ZANTH_THREAD_SANITIZER
    GTEST_SKIP() << "only the thread-sanitizer flavour has a lock-order detector to tell";
#endif
    const char* inherited = getenv("TSAN_OPTIONS");
    const std::string options = std::string(inherited != nullptr ? inherited : "") +
                                ":detect_deadlocks=1:halt_on_error=0:exitcode=0:log_path=stderr";
    struct SanitizerCase
    {
        const char* key;
        void (*body)();
        const char* report;
    };
    const SanitizerCase cases[] = {
        {"inversion", &TakeTwoMutexesInBothOrders, "WARNING: ThreadSanitizer: lock-order-inversion"},
        {"one-order", &TakeTwoMutexesInOneOrderRecursivelyAndTryOneHeld, nullptr},
        {"held-race", &RaceWithOneSideHoldingAMutex, "(mutexes: write M"},
    };
    for (const SanitizerCase& c : cases)
    {
        const ChildProcessResult run = RunInFreshProcess(c.key, c.body, {{"TSAN_OPTIONS", options}});
        if (IsFreshProcessRunForTest())
            continue;
        ASSERT_TRUE(run.exited) << c.key << "\n" << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << c.key << "\n" << run.standardOutput << run.standardError;
        // One report of the case's kind, or none at all.
        EXPECT_EQ(c.report != nullptr ? 1 : 0, CountOccurrences(run.standardError, "WARNING: ThreadSanitizer"))
            << c.key << "\n" << run.standardError;
        if (c.report != nullptr)
        {
            EXPECT_EQ(1, CountOccurrences(run.standardError, c.report)) << c.key << "\n" << run.standardError;
        }
    }
}

TEST(Semaphore, SignalsBeforeTheWaitAreCounted)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    std::atomic<bool> woke{false};
    std::atomic<pid_t> waiterThread{0};
    std::thread waiter([&] {
        waiterThread = testwait::KernelThreadID();
        semaphore.WaitForSignal();
        woke = true;
    });
    // Asleep in the kernel, the waiter has found no signal to take.
    ASSERT_TRUE(WaitUntil([&] { return waiterThread.load() != 0; }));
    ASSERT_TRUE(testwait::UntilBlocked(waiterThread.load()));
    EXPECT_FALSE(woke.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(Semaphore, TryWaitTakesOnlySignalsAlreadyPosted)
{
    // Finding no signal is an answer, not a failure: nothing is logged.
    LogCapture capture;
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(Semaphore, FailedPostIsLoggedWithTheVerbAndTheSystemText)
{
    // The semaphore is put at its largest count, where one more post must fail.
    static_assert(sizeof(Semaphore) == sizeof(sem_t), "the semaphore is its platform semaphore");
    Semaphore semaphore;
    sem_t* platform = reinterpret_cast<sem_t*>(&semaphore);
    sem_destroy(platform);
    ASSERT_EQ(sem_init(platform, 0, SEM_VALUE_MAX), 0);

    LogCapture capture;
    semaphore.Signal();
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    std::string expected = std::string("Failed to post to a semaphore (") + strerror(EOVERFLOW) + ")";
    EXPECT_EQ(entries[0].message.substr(0, expected.size()), expected);
    EXPECT_EQ(entries[0].line, 49);
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].mode, kLogModeError);
}

namespace
{
std::atomic<int> g_InterruptionsHandled{0};

void IgnoreInterruption(int)
{
    g_InterruptionsHandled.fetch_add(1);
}
}

TEST(SemaphoreDeathTest, WaitInterruptedBySignalsGoesOnWaiting)
{
    EXPECT_EXIT(
        {
            struct sigaction action;
            memset(&action, 0, sizeof(action));
            action.sa_handler = &IgnoreInterruption;
            // Without SA_RESTART the wait returns EINTR on every signal.
            sigaction(SIGUSR1, &action, nullptr);
            LogCapture capture;
            Semaphore semaphore;
            std::atomic<bool> woke{false};
            std::atomic<pid_t> waiterThread{0};
            std::thread waiter([&] {
                waiterThread = testwait::KernelThreadID();
                semaphore.WaitForSignal();
                woke = true;
            });
            bool waited = WaitUntil([&] { return waiterThread.load() != 0; });
            // Each signal is handled on the waiter, which then waits again: blocked once more,
            // with the handler's count up, it went back to its wait rather than out of it.
            for (int i = 0; waited && i < 10; ++i)
            {
                waited = testwait::UntilBlocked(waiterThread.load());
                pthread_kill(waiter.native_handle(), SIGUSR1);
                waited = waited && WaitUntil([&] {
                    return g_InterruptionsHandled.load() == i + 1 && testwait::ThreadIsBlocked(waiterThread.load());
                });
            }
            bool stillWaiting = waited && !woke.load();
            semaphore.Signal();
            waiter.join();
            _exit(stillWaiting && woke.load() && capture.Entries().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A signal during a sleep (the managed runtime's collector signals every thread attached to it)
// does not cut the sleep short: the remaining time is slept again.
TEST(ThreadSleepDeathTest, SignalsDoNotShortenTheSleep)
{
    EXPECT_EXIT(
        {
            struct sigaction action;
            memset(&action, 0, sizeof(action));
            action.sa_handler = [](int) {};
            sigemptyset(&action.sa_mask);
            sigaction(SIGUSR1, &action, nullptr);
            std::atomic<bool> slept{false};
            std::atomic<pid_t> sleeperThread{0};
            const auto start = std::chrono::steady_clock::now();
            std::chrono::steady_clock::duration sleptFor{};
            std::thread sleeper([&] {
                sleeperThread = testwait::KernelThreadID();
                ThreadSleep(0.2);
                sleptFor = std::chrono::steady_clock::now() - start;
                slept = true;
            });
            // Each time the sleeper sleeps (again), a signal cuts that sleep.
            bool answered = WaitUntil([&] { return sleeperThread.load() != 0; });
            while (answered && !slept.load())
            {
                answered = WaitUntil([&] { return slept.load() || testwait::ThreadIsBlocked(sleeperThread.load()); });
                if (!slept.load())
                    pthread_kill(sleeper.native_handle(), SIGUSR1);
            }
            sleeper.join();
            // A lower bound only: a sleep can take longer, never less.
            _exit(sleptFor >= std::chrono::milliseconds(200) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ThreadIdentity, EachThreadKnowsItselfAndWhetherItIsTheMainThread)
{
    const ThreadID previousMain = MainThreadID();
    SetMainThreadID();
    const ThreadID self = CurrentThreadID();
    EXPECT_EQ(self, static_cast<ThreadID>(pthread_self()));
    EXPECT_TRUE(CurrentThreadIsMainThread());

    // Another thread asks twice (its second answer comes from what the first looked up), then this
    // thread hands it the main-thread role and both answer again.
    ThreadID other = 0;
    bool otherWasMain = true;
    bool otherAgainWasMain = true;
    std::atomic<int> stage{0};
    bool otherBecameMain = false;
    std::thread thread([&] {
        other = CurrentThreadID();
        otherWasMain = CurrentThreadIsMainThread();
        otherAgainWasMain = CurrentThreadIsMainThread();
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        otherBecameMain = CurrentThreadIsMainThread();
    });
    ASSERT_TRUE(WaitUntil([&] { return stage.load() == 1; }));
    EXPECT_NE(other, self);
    EXPECT_FALSE(otherWasMain);
    EXPECT_FALSE(otherAgainWasMain);
    SetMainThreadID(other);
    EXPECT_FALSE(CurrentThreadIsMainThread());
    stage = 2;
    thread.join();
    EXPECT_TRUE(otherBecameMain);
    // No thread is the main thread while none is recorded.
    SetMainThreadID(0);
    EXPECT_FALSE(CurrentThreadIsMainThread());
    SetMainThreadID(previousMain);
}

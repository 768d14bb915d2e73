#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
TEST(ReadWriteSpinLock, WordCountsReadersAndMarksTheWriter)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(0, lock.GetWord());
    lock.ReadLock();
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(3, lock.GetWord());
    lock.ReadUnlock();
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(0, lock.GetWord());
    {
        ReadWriteSpinLock::AutoWriteLock writer(lock);
        EXPECT_EQ(-15, lock.GetWord());
    }
    EXPECT_EQ(0, lock.GetWord());
}

TEST(ReadWriteSpinLock, WriterWaitsForTheLastReaderAndReadersWaitForTheWriter)
{
    ReadWriteSpinLock lock;
    lock.ReadLock();
    const pid_t readerThread = testwait::KernelThreadID();
    std::atomic<bool> writerIn{false};
    std::atomic<bool> readerTrying{false};
    std::atomic<pid_t> writerThread{0};
    std::thread writer([&] {
        writerThread = testwait::KernelThreadID();
        lock.WriteLock();
        writerIn = true;
        // The reader spins on the held word for two ticks of its own before the writer lets go.
        testwait::Until([&] { return readerTrying.load(); });
        testwait::UntilSpun(readerThread, 2);
        lock.WriteUnlock();
    });
    // The writer has spun two ticks of its own on the word the reader holds, and is still out.
    ASSERT_TRUE(testwait::Until([&] { return writerThread.load() != 0; }));
    ASSERT_TRUE(testwait::UntilSpun(writerThread.load(), 2));
    EXPECT_FALSE(writerIn.load()) << "a writer entered while a reader held the lock";
    lock.ReadUnlock();
    ASSERT_TRUE(testwait::Until([&] { return writerIn.load(); }));
    readerTrying = true;
    lock.ReadLock();
    // The reader could only enter after the writer released the word.
    EXPECT_EQ(1, lock.GetWord());
    lock.ReadUnlock();
    writer.join();
    EXPECT_EQ(0, lock.GetWord());
}

// Writers increment a pair of counters that readers must always see equal: a reader inside a
// writer's update, or two writers at once, would break the pair.
TEST(ReadWriteSpinLock, ReadersNeverSeeAHalfWrittenUpdateUnderContention)
{
    ReadWriteSpinLock lock;
    int first = 0;
    int second = 0;
    std::atomic<int> tornReads{0};
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
            {
                if ((i + t) % 4 == 0)
                {
                    ReadWriteSpinLock::AutoWriteLock writer(lock);
                    ++first;
                    ++second;
                }
                else
                {
                    ReadWriteSpinLock::AutoReadLock reader(lock);
                    if (first != second)
                        ++tornReads;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, tornReads.load());
    EXPECT_EQ(kThreads * kRounds / 4, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(0, lock.GetWord());
}
}

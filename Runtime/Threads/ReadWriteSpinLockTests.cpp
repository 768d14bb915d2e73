#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"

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
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock.WriteLock();
        writerIn = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lock.WriteUnlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load()) << "a writer entered while a reader held the lock";
    lock.ReadUnlock();
    while (!writerIn.load())
        std::this_thread::yield();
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

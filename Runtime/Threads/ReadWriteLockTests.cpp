#include "Runtime/Threads/ReadWriteLock.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
uint32_t ActiveReaders(const ReadWriteLock& lock)
{
    return (static_cast<uint32_t>(lock.GetStateForTesting()) >> ReadWriteLock::kActiveReaderShift) &
           ReadWriteLock::kReaderFieldMask;
}

uint32_t WaitingReaders(const ReadWriteLock& lock)
{
    return (static_cast<uint32_t>(lock.GetStateForTesting()) >> ReadWriteLock::kWaitingReaderShift) &
           ReadWriteLock::kReaderFieldMask;
}

uint32_t Writers(const ReadWriteLock& lock)
{
    return (static_cast<uint32_t>(lock.GetStateForTesting()) >> ReadWriteLock::kWriterShift) &
           ReadWriteLock::kWriterFieldMask;
}

template<class Condition>
bool WaitForState(Condition condition)
{
    return testwait::Until(condition);
}

// Waits until the thread under test, which names itself first, is asleep in the kernel: blocked on
// the lock, where it stays until the test lets it in.
bool WaitUntilBlocked(const std::atomic<pid_t>& thread)
{
    return WaitForState([&] { return thread.load() != 0; }) && testwait::UntilBlocked(thread.load());
}
}

TEST(ReadWriteLock, UncontendedSidesLeaveTheStateAtZero)
{
    ReadWriteLock lock;
    lock.ReadLock();
    EXPECT_EQ(ActiveReaders(lock), 1u);
    lock.ReadUnlock();
    lock.WriteLock();
    EXPECT_EQ(Writers(lock), 1u);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetStateForTesting(), 0);
}

TEST(ReadWriteLock, WriterWaitsForBothReadersAndTheLastUnlockWakesIt)
{
    ReadWriteLock lock;
    std::atomic<int> stage{0};
    std::thread secondReader([&] {
        lock.ReadLock();
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        lock.ReadUnlock();
    });
    lock.ReadLock();
    ASSERT_TRUE(WaitForState([&] { return stage.load() == 1; }));
    EXPECT_EQ(ActiveReaders(lock), 2u);

    std::atomic<bool> written{false};
    std::atomic<pid_t> writerThread{0};
    std::thread writer([&] {
        writerThread = testwait::KernelThreadID();
        lock.WriteLock();
        written = true;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(WaitForState([&] { return Writers(lock) == 1; }));
    ASSERT_TRUE(WaitUntilBlocked(writerThread));
    EXPECT_FALSE(written.load());

    // The first reader's unlock leaves one active reader: the writer sleeps on.
    lock.ReadUnlock();
    ASSERT_TRUE(WaitForState([&] { return ActiveReaders(lock) == 1; }));
    ASSERT_TRUE(WaitUntilBlocked(writerThread));
    EXPECT_FALSE(written.load());

    stage = 2;
    secondReader.join();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.GetStateForTesting(), 0);
}

TEST(ReadWriteLock, ReadersArrivingBehindAWriterBecomeActiveTogether)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<int> reading{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> readers;
    std::atomic<pid_t> readerThreads[3] = {};
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&, i] {
            readerThreads[i] = testwait::KernelThreadID();
            lock.ReadLock();
            reading.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
            lock.ReadUnlock();
        });
    ASSERT_TRUE(WaitForState([&] { return WaitingReaders(lock) == 3; }));
    for (const std::atomic<pid_t>& reader : readerThreads)
        ASSERT_TRUE(WaitUntilBlocked(reader));
    EXPECT_EQ(reading.load(), 0);

    lock.WriteUnlock();
    ASSERT_TRUE(WaitForState([&] { return reading.load() == 3; }));
    EXPECT_EQ(ActiveReaders(lock), 3u);
    EXPECT_EQ(WaitingReaders(lock), 0u);
    EXPECT_EQ(Writers(lock), 0u);
    release = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(lock.GetStateForTesting(), 0);
}

TEST(ReadWriteLock, ReaderQueuesBehindAWaitingWriter)
{
    ReadWriteLock lock;
    lock.ReadLock();
    std::atomic<bool> written{false};
    std::atomic<bool> read{false};
    std::thread writer([&] {
        lock.WriteLock();
        written = true;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(WaitForState([&] { return Writers(lock) == 1; }));
    std::atomic<pid_t> readerThread{0};
    std::thread lateReader([&] {
        readerThread = testwait::KernelThreadID();
        lock.ReadLock();
        // Writers have priority: the writer announced first, so it has written by now.
        EXPECT_TRUE(written.load());
        read = true;
        lock.ReadUnlock();
    });
    ASSERT_TRUE(WaitForState([&] { return WaitingReaders(lock) == 1; }));
    ASSERT_TRUE(WaitUntilBlocked(readerThread));
    EXPECT_FALSE(read.load());
    lock.ReadUnlock();
    writer.join();
    lateReader.join();
    EXPECT_TRUE(read.load());
    EXPECT_EQ(lock.GetStateForTesting(), 0);
}

TEST(ReadWriteLock, SecondWriterWaitsUntilTheFirstUnlocks)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> written{false};
    std::atomic<pid_t> secondThread{0};
    std::thread second([&] {
        secondThread = testwait::KernelThreadID();
        lock.WriteLock();
        written = true;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(WaitForState([&] { return Writers(lock) == 2; }));
    ASSERT_TRUE(WaitUntilBlocked(secondThread));
    EXPECT_FALSE(written.load());
    lock.WriteUnlock();
    second.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.GetStateForTesting(), 0);
}

TEST(ReadWriteLock, ReadersAndWritersNeverOverlapUnderContention)
{
    ReadWriteLock lock;
    std::atomic<int> activeReaders{0};
    std::atomic<int> activeWriters{0};
    std::atomic<int> violations{0};
    long long protectedValue = 0;
    const int kIterations = 20000;
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i)
            {
                ReadWriteLock::AutoWriteLock guard(lock);
                if (activeWriters.fetch_add(1) != 0 || activeReaders.load() != 0)
                    violations.fetch_add(1);
                ++protectedValue;
                activeWriters.fetch_sub(1);
            }
        });
    for (int r = 0; r < 4; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i)
            {
                ReadWriteLock::AutoReadLock guard(lock);
                activeReaders.fetch_add(1);
                if (activeWriters.load() != 0)
                    violations.fetch_add(1);
                volatile long long seen = protectedValue;
                (void)seen;
                activeReaders.fetch_sub(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(protectedValue, 2LL * kIterations);
    EXPECT_EQ(lock.GetStateForTesting(), 0);
}

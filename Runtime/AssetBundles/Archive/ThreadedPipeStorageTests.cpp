#include "Runtime/AssetBundles/Archive/ThreadedPipeStorage.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The byte at a stream position: a shifted or dropped byte shows.
uint8_t PipeByte(uint64_t position)
{
    return static_cast<uint8_t>((position * 7) ^ (position >> 11));
}

std::vector<uint8_t> PipeBytes(uint64_t first, uint64_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = PipeByte(first + i);
    return bytes;
}

// The bytes repeat every 2^19 positions (position * 7 wraps its low byte every 256, position >> 11
// every 2^19), so runs of many megabytes are copied and compared from one period.
constexpr uint64_t kPipePeriod = 1u << 19;

class PipePattern
{
public:
    PipePattern() : m_Period(PipeBytes(0, kPipePeriod)) {}
    void Copy(uint64_t first, uint64_t count, uint8_t* out) const
    {
        ForEachPiece(first, count, [&](uint64_t done, const uint8_t* from, size_t piece) {
            std::memcpy(out + done, from, piece);
            return true;
        });
    }
    bool Matches(uint64_t first, uint64_t count, const uint8_t* bytes) const
    {
        return ForEachPiece(first, count, [&](uint64_t done, const uint8_t* from, size_t piece) {
            return std::memcmp(bytes + done, from, piece) == 0;
        });
    }

private:
    template <typename Piece>
    bool ForEachPiece(uint64_t first, uint64_t count, Piece&& piece) const
    {
        for (uint64_t done = 0; done < count;)
        {
            const uint64_t at = (first + done) % kPipePeriod;
            const size_t length = static_cast<size_t>(std::min(count - done, kPipePeriod - at));
            if (!piece(done, m_Period.data() + at, length))
                return false;
            done += length;
        }
        return true;
    }
    std::vector<uint8_t> m_Period;
};

ThreadedPipeStorage* NewBoundedPipe()
{
    ThreadedPipeStorage* pipe = ZANTH_NEW(ThreadedPipeStorage, kMemFile)(kMemFile);
    pipe->SetUnlimited(false);
    pipe->Reset(true);
    return pipe;
}

// Waits for a condition another thread brings about; the tree's answer time only keeps a broken
// pipe from hanging the test program, it is no measure of speed.
template<class Condition>
bool EventuallyHolds(Condition condition)
{
    return testwait::Until(condition);
}
} // namespace

TEST(ThreadedPipeStorage, WritesFillBlocksAndOnlyFullOnesAreVisibleUntilTheEnd)
{
    ThreadedPipeStorage* pipe = NewBoundedPipe();
    std::vector<uint8_t> bytes = PipeBytes(0, 100000);
    EXPECT_EQ(pipe->Write(0, bytes.size(), bytes.data()), 100000u);
    EXPECT_EQ(pipe->GetAllocatedBlockCount(), 4u);
    EXPECT_EQ(pipe->GetSize(), 98304u);
    pipe->FinishWriting();
    EXPECT_EQ(pipe->GetSize(), 100000u);
    EXPECT_EQ(pipe->Write(0, 1, "x"), 0u);

    std::vector<uint8_t> back(100000);
    EXPECT_EQ(pipe->Read(0, back.size(), back.data()), 100000u);
    EXPECT_EQ(back, bytes);
    pipe->Release();
}

// The end of the writing shows the last block whatever it holds: nothing when the writes ended on a
// block's end, one byte when they went one past it.
TEST(ThreadedPipeStorage, FinishingShowsExactlyWhatWasWrittenAtAndJustPastABlocksEnd)
{
    for (const size_t size : {size_t(65536), size_t(32769), size_t(1), size_t(32767)})
    {
        SCOPED_TRACE(size);
        ThreadedPipeStorage* pipe = NewBoundedPipe();
        const std::vector<uint8_t> bytes = PipeBytes(0, size);
        ASSERT_EQ(size, pipe->Write(0, bytes.size(), bytes.data()));
        pipe->FinishWriting();
        EXPECT_EQ(size, pipe->GetSize());
        std::vector<uint8_t> back(size);
        EXPECT_EQ(size, pipe->Read(0, back.size(), back.data()));
        EXPECT_EQ(bytes, back);
        pipe->Release();
    }
}

TEST(ThreadedPipeStorage, SetUpOperationsFollowTheirRules)
{
    struct Case
    {
        const char* name;
        uint32_t raiseLimitTo;
        uint32_t blockSizeBefore;
        uint32_t blockSizeAfterFirstWrite;
        uint32_t expectedLimit;
        uint64_t expectedVisibleAfter40000;
    };
    const Case cases[] = {
        {"a smaller limit is ignored", 2, 0, 0, 4, 32768},
        {"a larger limit holds", 9, 0, 0, 9, 32768},
        {"the block size before the first write holds", 0, 10000, 0, 4, 40000},
        {"the block size after the first write is ignored", 0, 0, 10000, 4, 32768},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ThreadedPipeStorage* pipe = NewBoundedPipe();
        if (c.raiseLimitTo != 0)
            pipe->SetBlockLimit(c.raiseLimitTo);
        if (c.blockSizeBefore != 0)
            pipe->SetBlockSize(c.blockSizeBefore);
        std::vector<uint8_t> bytes = PipeBytes(0, 40000);
        EXPECT_EQ(pipe->Write(0, 10, bytes.data()), 10u);
        if (c.blockSizeAfterFirstWrite != 0)
            pipe->SetBlockSize(c.blockSizeAfterFirstWrite);
        EXPECT_EQ(pipe->Write(0, 39990, bytes.data() + 10), 39990u);
        EXPECT_EQ(pipe->GetBlockLimit(), c.expectedLimit);
        EXPECT_EQ(pipe->GetSize(), c.expectedVisibleAfter40000);
        pipe->Reset(false);
        pipe->Release();
    }
}

TEST(ThreadedPipeStorage, ReleasingGivesBackOnlyWholeBlocksBehindThePosition)
{
    ThreadedPipeStorage* pipe = NewBoundedPipe();
    std::vector<uint8_t> bytes = PipeBytes(0, 100000);
    pipe->Write(0, bytes.size(), bytes.data());
    struct Step
    {
        uint64_t releaseTo;
        uint64_t released;
    };
    const Step steps[] = {{32767, 0}, {40000, 32768}, {40000, 32768}, {98304, 98304}};
    for (const Step& step : steps)
    {
        pipe->ReleaseUpTo(step.releaseTo);
        EXPECT_EQ(pipe->GetReleasedBytes(), step.released) << step.releaseTo;
    }
    // The visible size stays; bytes before the released position read as nothing.
    EXPECT_EQ(pipe->GetSize(), 98304u);
    char buffer[10];
    EXPECT_EQ(pipe->Read(1000, 10, buffer), 0u);
    pipe->FinishWriting();
    // The partly filled last block is never released: its end counts as a whole block.
    pipe->ReleaseUpTo(100000);
    EXPECT_EQ(pipe->GetReleasedBytes(), 98304u);
    EXPECT_EQ(pipe->Read(99990, 10, buffer), 10u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), PipeBytes(99990, 10));
    pipe->Release();
}

TEST(ThreadedPipeStorage, AWriteAtTheLimitWaitsUntilStopped)
{
    ThreadedPipeStorage* pipe = NewBoundedPipe();
    std::vector<uint8_t> bytes = PipeBytes(0, 200000);
    std::atomic<uint64_t> written{0};
    std::thread producer([&] { written.store(pipe->Write(0, bytes.size(), bytes.data())); });
    // Four full blocks are queued, then the writer waits for a fifth.
    EXPECT_TRUE(EventuallyHolds([&] { return pipe->GetSize() == 131072; }));
    EXPECT_EQ(written.load(), 0u);
    pipe->Reset(false);
    producer.join();
    EXPECT_EQ(written.load(), 131072u);
    pipe->Release();
}

TEST(ThreadedPipeStorage, AWriteAtTheLimitGoesOnWhenABlockIsReleased)
{
    ThreadedPipeStorage* pipe = NewBoundedPipe();
    std::vector<uint8_t> bytes = PipeBytes(0, 150000);
    std::atomic<uint64_t> written{0};
    std::thread producer([&] { written.store(pipe->Write(0, bytes.size(), bytes.data())); });
    EXPECT_TRUE(EventuallyHolds([&] { return pipe->GetSize() == 131072; }));
    pipe->ReleaseUpTo(32768);
    producer.join();
    EXPECT_EQ(written.load(), 150000u);
    EXPECT_EQ(pipe->GetAllocatedBlockCount(), 4u);
    pipe->Release();
}

TEST(ThreadedPipeStorage, AReadWaitsForItsBytesUntilStopped)
{
    struct Case
    {
        const char* name;
        uint64_t written;
        bool finish;
        uint64_t readAt;
        uint64_t readSize;
        uint64_t expected;
    };
    const Case cases[] = {
        {"an empty pipe", 0, false, 0, 10, 0},
        {"past the end after the end of writing", 40000, true, 39990, 100, 10},
        {"the block still being written", 40000, false, 32760, 100, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ThreadedPipeStorage* pipe = NewBoundedPipe();
        std::vector<uint8_t> bytes = PipeBytes(0, c.written);
        pipe->Write(0, bytes.size(), bytes.data());
        if (c.finish)
            pipe->FinishWriting();
        std::atomic<bool> done{false};
        std::atomic<uint64_t> got{99};
        std::vector<uint8_t> out(static_cast<size_t>(c.readSize));
        std::thread consumer([&] {
            got.store(pipe->Read(c.readAt, c.readSize, out.data()));
            done.store(true);
        });
        // The reader is still waiting for bytes that never come; the stop lets it go.
        std::this_thread::yield();
        EXPECT_FALSE(done.load());
        pipe->Reset(false);
        consumer.join();
        EXPECT_EQ(got.load(), c.expected);
        out.resize(static_cast<size_t>(got.load()));
        EXPECT_EQ(out, PipeBytes(c.readAt, got.load()));
        // Stopped, it no longer waits at all.
        EXPECT_EQ(pipe->Read(c.readAt, c.readSize, out.data()), c.expected);
        pipe->Release();
    }
}

TEST(ThreadedPipeStorage, AReadWaitingOnAnEmptyPipeGetsTheFirstBlock)
{
    ThreadedPipeStorage* pipe = NewBoundedPipe();
    std::vector<uint8_t> out(10);
    std::atomic<uint64_t> got{0};
    std::thread consumer([&] { got.store(pipe->Read(0, 10, out.data())); });
    std::vector<uint8_t> bytes = PipeBytes(0, 32768);
    pipe->Write(0, bytes.size(), bytes.data());
    consumer.join();
    EXPECT_EQ(got.load(), 10u);
    EXPECT_EQ(out, PipeBytes(0, 10));
    pipe->Reset(false);
    pipe->Release();
}

TEST(ThreadedPipeStorage, OtherStorageOperationsAreRefused)
{
    ThreadedPipeStorage* pipe = NewBoundedPipe();
    void* memory = &memory;
    EXPECT_FALSE(pipe->LockContiguous(&memory));
    EXPECT_EQ(pipe->Clone(), nullptr);
    pipe->SetSize(100);
    EXPECT_EQ(pipe->GetSize(), 0u);
    pipe->Release();
}

TEST(ThreadedPipeStorage, TwoThreadsCarry64MiBAtLimitFourWithoutLosingAByte)
{
    const uint64_t total = 64ull << 20;
    const PipePattern pattern;
    ASSERT_EQ(PipeBytes(kPipePeriod, kPipePeriod), PipeBytes(0, kPipePeriod)) << "the pattern repeats";
    ThreadedPipeStorage* pipe = NewBoundedPipe();
    std::atomic<uint32_t> mostBlocks{0};
    std::atomic<bool> mismatch{false};
    std::thread producer([&] {
        std::vector<uint8_t> chunk;
        uint64_t position = 0;
        uint32_t state = 12345;
        while (position < total)
        {
            state = state * 1103515245u + 12345u;
            uint64_t size = 1 + (state >> 8) % 70000;
            if (size > total - position)
                size = total - position;
            chunk.resize(static_cast<size_t>(size));
            pattern.Copy(position, size, chunk.data());
            if (pipe->Write(position, size, chunk.data()) != size)
                break;
            position += size;
            uint32_t blocks = pipe->GetAllocatedBlockCount();
            if (blocks > mostBlocks.load())
                mostBlocks.store(blocks);
        }
        pipe->FinishWriting();
    });
    std::thread consumer([&] {
        std::vector<uint8_t> buffer(50000);
        uint64_t position = 0;
        uint32_t state = 999;
        while (position < total)
        {
            state = state * 1664525u + 1013904223u;
            uint64_t size = 1 + (state >> 8) % buffer.size();
            if (size > total - position)
                size = total - position;
            uint64_t got = pipe->Read(position, size, buffer.data());
            if (!pattern.Matches(position, got, buffer.data()))
                mismatch.store(true);
            if (got != size)
                break;
            position += got;
            pipe->ReleaseUpTo(position);
        }
        pipe->ReleaseUpTo(pipe->GetSize());
        EXPECT_EQ(position, total);
    });
    producer.join();
    consumer.join();
    pipe->Reset(false);
    EXPECT_FALSE(mismatch.load());
    EXPECT_LE(mostBlocks.load(), 4u);
    EXPECT_LE(pipe->GetAllocatedBlockCount(), 4u);
    pipe->Release();
}

TEST(ThreadedPipeStorage, AConsumerReadsThroughAMemoryFileStream)
{
    ThreadedPipeStorage* pipe = ZANTH_NEW(ThreadedPipeStorage, kMemFile)(kMemFile);
    pipe->Reset(false);
    std::vector<uint8_t> bytes = PipeBytes(0, 40000);
    pipe->Write(0, bytes.size(), bytes.data());
    MemoryFileStream stream(pipe, kFileOpenRead, kMemFile);
    std::vector<uint8_t> out(20000);
    uint64_t got = 0;
    // Past the visible size the stream answers at once without asking the pipe.
    EXPECT_TRUE(stream.ReadAt(32768, 100, out.data(), &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(stream.ReadAt(20000, 20000, out.data(), &got));
    EXPECT_EQ(got, 12768u);
    pipe->FinishWriting();
    EXPECT_EQ(stream.GetSize(), 40000u);
    EXPECT_TRUE(stream.ReadAt(32768, 20000, out.data(), &got));
    EXPECT_EQ(got, 7232u);
    out.resize(7232);
    EXPECT_EQ(out, PipeBytes(32768, 7232));
}

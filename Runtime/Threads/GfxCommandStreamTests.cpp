#include "Runtime/Threads/GfxCommandStream.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
uint32_t ReadWordAt(const uint8_t* buffer, uint32_t offset)
{
    uint32_t value;
    memcpy(&value, buffer + offset, sizeof(value));
    return value;
}

uint8_t PatternByte(uint32_t record, uint32_t index)
{
    return static_cast<uint8_t>(record * 31 + index * 7 + 1);
}

uint32_t RecordSize(uint32_t record)
{
    return 4 + (record * 37) % 201;
}
}

TEST(GfxCommandStream, ConstructedStreamIsAnEmptyView)
{
    GfxCommandStream stream;
    EXPECT_EQ(stream.GetMode(), GfxCommandStream::kModeView);
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_FALSE(stream.HasDataToRead());
}

TEST(GfxCommandStream, ReservationCrossingTheEndStartsAtOffsetZeroOnBothSides)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 64));
    uint8_t* base = stream.GetBuffer();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 64, 0u);

    ASSERT_EQ(stream.GetWriteDataPointer(40), base);
    stream.FlushWrite();
    ASSERT_EQ(stream.GetReadDataPointer(40), base);
    stream.FlushRead();

    // 40 + 40 passes 64: the block goes to the start and bytes 40..63 are skipped.
    uint8_t* wrapped = static_cast<uint8_t*>(stream.GetWriteDataPointer(40));
    ASSERT_EQ(wrapped, base);
    memset(wrapped, 0xAB, 40);
    stream.FlushWrite();
    EXPECT_EQ(stream.GetPublishedWritePosition(), 64u + 40u);
    const uint8_t* read = static_cast<const uint8_t*>(stream.GetReadDataPointer(40));
    ASSERT_EQ(read, base);
    EXPECT_EQ(read[39], 0xAB);
    stream.FlushRead();
    EXPECT_EQ(stream.GetPublishedReadPosition(), 64u + 40u);
    EXPECT_FALSE(stream.HasDataToRead());
}

TEST(GfxCommandStream, WriterMayFillUpToTheReaderAndBlocksOneByteBeyond)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 256));
    ASSERT_NE(stream.GetWriteDataPointer(256), nullptr);
    stream.FlushWrite();

    // The reader frees the ring only once the writer has gone to sleep on it, however slowly the
    // writer thread gets going on a loaded machine.
    static std::atomic<bool> writerBlocked;
    writerBlocked = false;
    stream.SetWriterNotify([](int blocking) {
        if (blocking != 0)
            writerBlocked = true;
    });
    std::atomic<bool> reserved{false};
    std::atomic<pid_t> writerThread{0};
    std::thread writer([&] {
        writerThread = testwait::KernelThreadID();
        void* block = stream.GetWriteDataPointer(1);
        reserved = block == stream.GetBuffer();
        stream.FlushWrite();
    });
    // Told it blocks, and asleep in the kernel: the writer waits for room and has reserved none.
    ASSERT_TRUE(testwait::Until([&] { return writerBlocked.load(); }));
    ASSERT_TRUE(testwait::UntilBlocked(writerThread.load()));
    EXPECT_FALSE(reserved.load());

    ASSERT_NE(stream.GetReadDataPointer(256), nullptr);
    stream.FlushRead();
    writer.join();
    EXPECT_TRUE(reserved.load());
    EXPECT_GT(stream.GetWriterWaitTime(), 0.0);
    ASSERT_NE(stream.GetReadDataPointer(1), nullptr);
}

TEST(GfxCommandStream, ReservationLargerThanTheRingFailsInsteadOfWaiting)
{
    LogCapture capture;
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 256));
    EXPECT_EQ(stream.GetWriteDataPointer(257), nullptr);
    EXPECT_EQ(stream.GetReadDataPointer(257), nullptr);
    EXPECT_EQ(stream.GetWriteDataPointer(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(capture.Count("A command stream reservation of 257 bytes is larger than the ring of 256 bytes"), 2);
    // The stream still works after the refusals.
    EXPECT_EQ(stream.GetWriteDataPointer(16), stream.GetBuffer());
    // Past 16 bytes a reservation of nearly 4 GiB ends, counted in 32 bits, before where it starts:
    // refused whole, of either kind, rather than taken as a small one.
    EXPECT_EQ(stream.GetWriteDataPointer(0xFFFFFFF8u), nullptr);
    EXPECT_EQ(stream.GetWriteCommandPointer(0xFFFFFFF8u), nullptr);
    EXPECT_EQ(stream.GetWriteCommandPointer(8), static_cast<uint8_t*>(stream.GetBuffer()) + 16);
}

TEST(GfxCommandStream, RingCarriesVariedRecordsAcrossManyWrapsWithoutLoss)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 4096));
    const uint32_t kRecords = 100000;
    std::thread writer([&] {
        for (uint32_t record = 0; record < kRecords; ++record)
        {
            uint32_t size = RecordSize(record);
            stream.WriteValueType<uint32_t>(record);
            uint8_t* bytes = static_cast<uint8_t*>(stream.GetWriteDataPointer(size));
            for (uint32_t i = 0; i < size; ++i)
                bytes[i] = PatternByte(record, i);
            if (record % 3 == 0)
                stream.FlushWrite();
        }
        stream.FlushWrite();
    });
    uint32_t wrong = 0;
    for (uint32_t record = 0; record < kRecords; ++record)
    {
        uint32_t seen = 0;
        ASSERT_TRUE(stream.ReadValueType<uint32_t>(seen));
        if (seen != record)
            ++wrong;
        uint32_t size = RecordSize(record);
        const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadDataPointer(size));
        ASSERT_NE(bytes, nullptr);
        for (uint32_t i = 0; i < size; ++i)
            if (bytes[i] != PatternByte(record, i))
                ++wrong;
        if (record % 5 == 0)
            stream.FlushRead();
    }
    stream.FlushRead();
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(stream.HasDataToRead());
    // Far more bytes went through than the ring holds.
    EXPECT_GT(stream.GetPublishedWritePosition(), 100u * 4096u);
}

// A command's first group is one reservation on the writer's side and two on the reader's (its
// first word, then the rest): where the group does not fit before the ring's end, both sides
// still meet at the start of the next lap, whatever room the tail had (none, a word, more), and
// groups mixed with plain reservations of odd sizes stay in step.
TEST(GfxCommandStream, CommandGroupsMeetAtTheNextLapWhereverTheRingEnds)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 256));
    const uint32_t kCommands = 60000;
    auto groupSize = [](uint32_t command) { return 4 + 4 * ((command * 7) % 13); };
    auto dataSize = [](uint32_t command) { return (command * 5) % 11; };
    std::thread writer([&] {
        for (uint32_t command = 0; command < kCommands; ++command)
        {
            const uint32_t size = groupSize(command);
            uint8_t* group = static_cast<uint8_t*>(stream.GetWriteCommandPointer(size));
            ASSERT_NE(group, nullptr);
            for (uint32_t word = 0; word < size / 4; ++word)
            {
                const uint32_t value = command * 16 + word;
                memcpy(group + word * 4, &value, 4);
            }
            const uint32_t extra = dataSize(command);
            if (extra != 0)
            {
                uint8_t* bytes = static_cast<uint8_t*>(stream.GetWriteDataPointer(extra));
                ASSERT_NE(bytes, nullptr);
                memset(bytes, static_cast<int>(command & 0xFF), extra);
            }
            if (command % 4 == 0)
                stream.FlushWrite();
        }
        stream.FlushWrite();
    });
    uint32_t wrong = 0;
    for (uint32_t command = 0; command < kCommands; ++command)
    {
        uint32_t first = 0;
        ASSERT_TRUE(stream.ReadCommandWord(first));
        if (first != command * 16)
            ++wrong;
        const uint32_t size = groupSize(command);
        if (size > 4)
        {
            const uint8_t* rest = static_cast<const uint8_t*>(stream.GetReadDataPointer(size - 4));
            ASSERT_NE(rest, nullptr);
            for (uint32_t word = 1; word < size / 4; ++word)
            {
                if (ReadWordAt(rest, (word - 1) * 4) != command * 16 + word)
                    ++wrong;
            }
        }
        const uint32_t extra = dataSize(command);
        if (extra != 0)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadDataPointer(extra));
            ASSERT_NE(bytes, nullptr);
            for (uint32_t i = 0; i < extra; ++i)
            {
                if (bytes[i] != static_cast<uint8_t>(command & 0xFF))
                    ++wrong;
            }
        }
        if (command % 3 == 0)
            stream.FlushRead();
    }
    stream.FlushRead();
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(stream.HasDataToRead());
    EXPECT_GT(stream.GetPublishedWritePosition(), 1000u * 256u);
}

// Recordings never wrap: a group goes on where the last ended, and its first word reads back as is,
// also a word that looks like the ring's wrap marker.
TEST(GfxCommandStream, CommandGroupsOfARecordingFollowEachOtherWithoutMarkers)
{
    GfxCommandStream recording;
    ASSERT_TRUE(recording.Create(GfxCommandStream::kModeGrowable, 0));
    const uint32_t words[] = {10027, 0xFFFFFFFFu, 7};
    for (uint32_t word : words)
    {
        void* group = recording.GetWriteCommandPointer(8);
        ASSERT_NE(group, nullptr);
        memcpy(group, &word, 4);
        memcpy(static_cast<uint8_t*>(group) + 4, &word, 4);
    }
    ASSERT_EQ(recording.GetSize(), 24u);
    GfxCommandStream view;
    view.CreateFromBuffer(recording.GetBuffer(), recording.GetSize());
    for (uint32_t word : words)
    {
        uint32_t first = 0;
        ASSERT_TRUE(view.ReadCommandWord(first));
        EXPECT_EQ(first, word);
        uint32_t second = 0;
        ASSERT_TRUE(view.ReadValueType(second));
        EXPECT_EQ(second, word);
    }
}

TEST(GfxCommandStream, AbsolutePositionsWrapPastFourGigabytes)
{
    GfxCommandStream stream;
    const uint32_t kRing = 1u << 20;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, kRing));
    // 5 GiB pass through in half-ring blocks, so the 32-bit positions wrap once.
    const uint32_t kBlocks = 5u * 2u * 1024u;
    for (uint32_t block = 0; block < kBlocks; ++block)
    {
        uint8_t* written = static_cast<uint8_t*>(stream.GetWriteDataPointer(kRing / 2));
        ASSERT_NE(written, nullptr) << block;
        written[0] = static_cast<uint8_t>(block);
        stream.FlushWrite();
        ASSERT_TRUE(stream.HasDataToRead()) << block;
        const uint8_t* read = static_cast<const uint8_t*>(stream.GetReadDataPointer(kRing / 2));
        ASSERT_EQ(read, written) << block;
        ASSERT_EQ(read[0], static_cast<uint8_t>(block));
        stream.FlushRead();
        ASSERT_FALSE(stream.HasDataToRead()) << block;
    }
    EXPECT_EQ(stream.GetPublishedWritePosition(), static_cast<uint32_t>(uint64_t(kBlocks) * (kRing / 2)));
}

TEST(GfxCommandStream, StreamedBlockIsChunkedAlignedAndFollowedBySentinels)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeGrowable, 0));
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13);
    ASSERT_TRUE(stream.WriteStreamingData(data.data(), 10000, 16, 4096));

    // Count word at 0; chunks start on 16-byte boundaries: 16, 4128, 8240; sentinels after each.
    const uint8_t* buffer = stream.GetBuffer();
    EXPECT_EQ(ReadWordAt(buffer, 0), 10000u);
    const uint32_t chunkStarts[] = {16, 4128, 8240};
    const uint32_t chunkSizes[] = {4096, 4096, 1808};
    uint32_t copied = 0;
    for (int chunk = 0; chunk < 3; ++chunk)
    {
        EXPECT_EQ(memcmp(buffer + chunkStarts[chunk], data.data() + copied, chunkSizes[chunk]), 0) << chunk;
        EXPECT_EQ(ReadWordAt(buffer, chunkStarts[chunk] + chunkSizes[chunk]), 1234u) << chunk;
        copied += chunkSizes[chunk];
    }
    EXPECT_EQ(stream.GetSize(), 8240u + 1808u + 4u);
    EXPECT_EQ(stream.GetPublishedWritePosition(), stream.GetSize());

    GfxCommandStream view;
    view.CreateFromBuffer(stream.GetBuffer(), stream.GetSize());
    std::vector<uint8_t> back(10000);
    ASSERT_TRUE(view.ReadStreamingData(back.data(), 10000, 16, 4096));
    EXPECT_EQ(back, data);
    EXPECT_EQ(view.GetReadOffset(), stream.GetSize());
}

TEST(GfxCommandStream, EmptyStreamedBlockIsOnlyItsCountWord)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 256));
    ASSERT_TRUE(stream.WriteStreamingData(nullptr, 0, 16, 128));
    EXPECT_EQ(stream.GetWriteOffset(), 4u);
    EXPECT_EQ(stream.GetPublishedWritePosition(), 4u);
    ASSERT_TRUE(stream.ReadStreamingData(nullptr, 0, 16, 128));
    EXPECT_EQ(stream.GetReadOffset(), 4u);
    // The reader publishes nothing for it.
    EXPECT_EQ(stream.GetPublishedReadPosition(), 0u);
}

TEST(GfxCommandStream, StreamedBlockLargerThanTheRingCrossesBetweenThreads)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 64 * 1024));
    const uint32_t kLength = 3 * 1024 * 1024 + 123;
    std::vector<uint8_t> data(kLength);
    for (uint32_t i = 0; i < kLength; ++i)
        data[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    const uint32_t chunk = stream.GetMaxChunkSize();
    EXPECT_EQ(chunk, 32u * 1024u);
    std::thread writer([&] {
        stream.WriteValueType<uint32_t>(77);
        stream.WriteStreamingData(data.data(), kLength, 32, chunk);
        stream.WriteValueType<uint32_t>(88);
        stream.FlushWrite();
    });
    std::vector<uint8_t> back(kLength);
    uint32_t before = 0, after = 0;
    ASSERT_TRUE(stream.ReadValueType(before));
    ASSERT_TRUE(stream.ReadStreamingData(back.data(), kLength, 32, chunk));
    ASSERT_TRUE(stream.ReadValueType(after));
    writer.join();
    EXPECT_EQ(before, 77u);
    EXPECT_EQ(after, 88u);
    EXPECT_TRUE(back == data);
}

namespace
{
uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// Sleeps announced by each side, counted through the notify hooks (which take no user data).
std::atomic<int> g_WriterSleeps;
std::atomic<int> g_ReaderSleeps;

struct StreamingCase
{
    uint32_t ringSize;
    uint32_t chunkSize;
    uint32_t alignment;
    uint32_t spinCount;
};
} // namespace

// Blocks of odd lengths in odd chunk sizes between a writer and a reader thread, with a ring small
// enough and spins short enough that both sides go to sleep over and over: no publish and no wake-up
// may be lost (a lost one hangs the test) and no byte may be torn (the checksums differ).
TEST(GfxCommandStream, StreamedBlocksSurviveBothSidesSleepingAndWaking)
{
    const StreamingCase cases[] = {
        {16 * 1024, 1000, 4, 0},
        {16 * 1024, 4093, 16, 0},
        {32 * 1024, 7777, 32, 50},
        {64 * 1024, 4096, 16, GfxCommandStream::kDefaultSpinCount},
    };
    const uint32_t kBlocks = 6;
    const uint32_t kLongestBlock = (1u << 20) + 6 * 4093 + 7;
    std::vector<uint8_t> source(kLongestBlock);
    uint32_t state = 0x9E3779B9u;
    for (uint8_t& byte : source)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
    for (const StreamingCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chunk " << c.chunkSize << ", alignment " << c.alignment << ", spins "
                                        << c.spinCount);
        GfxCommandStream stream;
        ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, c.ringSize));
        stream.SetSpinCount(c.spinCount);
        g_WriterSleeps = 0;
        g_ReaderSleeps = 0;
        stream.SetWriterNotify([](int blocking) { g_WriterSleeps += blocking; });
        stream.SetReaderNotify([](int blocking) { g_ReaderSleeps += blocking; });

        uint64_t sent = 0xCBF29CE484222325ull;
        std::thread writer([&] {
            for (uint32_t block = 0; block < kBlocks; ++block)
            {
                const uint32_t length = kLongestBlock - block * 4093;
                stream.WriteValueType<uint32_t>(block);
                stream.WriteStreamingData(source.data(), length, c.alignment, c.chunkSize);
                sent = Fnv1a(sent, source.data(), length);
            }
            stream.WriteValueType<uint32_t>(kBlocks);
            stream.FlushWrite();
        });
        std::vector<uint8_t> destination(kLongestBlock);
        uint64_t received = 0xCBF29CE484222325ull;
        uint32_t wrongHeaders = 0;
        for (uint32_t block = 0; block < kBlocks; ++block)
        {
            const uint32_t length = kLongestBlock - block * 4093;
            uint32_t header = 0;
            ASSERT_TRUE(stream.ReadValueType(header));
            wrongHeaders += header != block ? 1 : 0;
            ASSERT_TRUE(stream.ReadStreamingData(destination.data(), length, c.alignment, c.chunkSize));
            received = Fnv1a(received, destination.data(), length);
        }
        uint32_t last = 0;
        ASSERT_TRUE(stream.ReadValueType(last));
        stream.FlushRead();
        writer.join();

        EXPECT_EQ(wrongHeaders, 0u);
        EXPECT_EQ(last, kBlocks);
        EXPECT_EQ(received, sent);
        EXPECT_FALSE(stream.HasDataToRead());
        if (c.spinCount == 0)
        {
            // Without spins a side sleeps as soon as it finds the ring empty (the reader) or full
            // (the writer, which outruns the reader's checksum).
            EXPECT_GT(g_ReaderSleeps.load(), 0);
            EXPECT_GT(g_WriterSleeps.load(), 0);
        }
    }
}

namespace
{
struct ProducerState
{
    uint32_t chunksLeft;
    uint32_t produced;
};

bool ProduceChunk(void* destination, uint32_t capacity, uint32_t& written, void* userData)
{
    ProducerState* state = static_cast<ProducerState*>(userData);
    written = state->chunksLeft == 1 ? capacity / 2 : capacity;
    memset(destination, static_cast<int>(state->chunksLeft), written);
    state->produced += written;
    return --state->chunksLeft > 0;
}

struct ConsumerState
{
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> firstBytes;
};

void ConsumeChunk(const void* data, uint32_t size, void* userData)
{
    ConsumerState* state = static_cast<ConsumerState*>(userData);
    state->sizes.push_back(size);
    state->firstBytes.push_back(static_cast<const uint8_t*>(data)[0]);
}
}

TEST(GfxCommandStream, CallbackFramingCarriesEveryChunkAndItsSize)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeGrowable, 0));
    ProducerState producer = {3, 0};
    EXPECT_EQ(stream.WriteStreamingDataCallback(&ProduceChunk, &producer, 16, 1000), 2500u);

    GfxCommandStream view;
    view.CreateFromBuffer(stream.GetBuffer(), stream.GetSize());
    ConsumerState consumer;
    EXPECT_EQ(view.ReadStreamingDataCallback(&ConsumeChunk, &consumer, 16, 1000), 2500u);
    EXPECT_EQ(consumer.sizes, (std::vector<uint32_t>{1000, 1000, 500}));
    EXPECT_EQ(consumer.firstBytes, (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(view.GetReadOffset(), stream.GetSize());
}

TEST(GfxCommandStream, GrowableBufferGrowsByAtLeastTheStepAndNeverBlocks)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeGrowable, 0));
    ASSERT_NE(stream.GetWriteDataPointer(10), nullptr);
    EXPECT_EQ(stream.GetSize(), 10u);
    EXPECT_EQ(stream.GetMaxChunkSize(), 8192u / 2);
    // A reservation larger than the step grows by its own size.
    uint8_t* block = static_cast<uint8_t*>(stream.GetWriteDataPointer(20000));
    ASSERT_NE(block, nullptr);
    memset(block, 1, 20000);
    EXPECT_EQ(stream.GetMaxChunkSize(), (8192u + 20000u) / 2);
    EXPECT_EQ(stream.GetSize(), 20010u);
}

TEST(GfxCommandStream, ViewRefusesWritesAndReadsPastItsEnd)
{
    LogCapture capture;
    const uint32_t words[2] = {5, 6};
    GfxCommandStream view;
    view.CreateFromBuffer(words, sizeof(words));
    EXPECT_TRUE(view.HasDataToRead());
    EXPECT_EQ(view.GetWriteDataPointer(4), nullptr);
    uint32_t value = 0;
    ASSERT_TRUE(view.ReadValueType(value));
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(view.ReadValueType(value));
    EXPECT_EQ(value, 6u);
    EXPECT_FALSE(view.ReadValueType(value));
    EXPECT_EQ(capture.Count("A read-only command stream cannot be written"), 1);
    EXPECT_EQ(capture.Count("A read of 4 bytes passes the end of a command stream of 8 bytes"), 1);
    view.Destroy();
    EXPECT_EQ(view.GetBuffer(), nullptr);
}

TEST(GfxCommandStream, DestroyReturnsToTheConstructedState)
{
    GfxCommandStream stream;
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 1024));
    stream.GetWriteDataPointer(100);
    stream.FlushWrite();
    stream.Destroy();
    EXPECT_EQ(stream.GetMode(), GfxCommandStream::kModeView);
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetPublishedWritePosition(), 0u);
    EXPECT_EQ(stream.GetWriteOffset(), 0u);
    // And it can be created again.
    ASSERT_TRUE(stream.Create(GfxCommandStream::kModeThreaded, 512));
    EXPECT_EQ(stream.GetWriteDataPointer(512), stream.GetBuffer());
}

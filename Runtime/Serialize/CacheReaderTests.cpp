#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const char kRecordedCorruption[] =
    "The file 'recorded' is corrupted! Remove it and launch zanth again!\n[Position out of bounds!]";

std::vector<uint8_t> ReadAll(CachedReader& reader, uint32_t count)
{
    std::vector<uint8_t> bytes(count);
    reader.ReadLarge(bytes.data(), count);
    return bytes;
}

TEST(CachedReader, ReadSpanningTwoBlocksReturnsTheBytesInOrder)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    CachedReader reader;
    reader.InitRead(cache, 0, 64);
    reader.SetAbsolutePosition(10);
    uint8_t bytes[12];
    reader.Read(bytes, sizeof(bytes));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(10 + i, bytes[i]) << i;
    EXPECT_EQ(22u, reader.GetPosition());
    EXPECT_EQ((std::vector<int>{0, 1}), cache.m_Locks);
    EXPECT_EQ(22u, reader.End());
    EXPECT_EQ(0, cache.m_LockedCount);
}

TEST(CachedReader, BytesAShortBlockLacksReadAsZeroAndNothingPastTheReadIsWritten)
{
    // Blocks of 16; each case gives blocks 0 and 1 with the lengths named, the contents going on to
    // 48 bytes. A read that crosses the end of what a block gives takes zeros for the rest of that
    // block, then the next block's bytes, and leaves the cursor where the read ends, so that one more
    // byte reads as the next position's byte (or zero where a block lacks it).
    const struct
    {
        size_t firstLength;
        size_t secondLength;
        uint32_t position;
        uint32_t size;
    } cases[] = {
        {10, 16, 6, 12}, // zeros to the boundary, then the next block
        {10, 16, 6, 8},  // ends before the boundary: zeros only
        {10, 16, 6, 10}, // ends at the boundary
        {16, 5, 12, 12}, // a full block, then the short one runs out
        {10, 5, 8, 16},  // both short
        {16, 16, 12, 8}, // full blocks: no zeros at all
        {16, 0, 14, 4},  // into an absent block
        {0, 16, 2, 4},   // inside an absent block
        {0, 16, 10, 12}, // out of an absent block into the next
    };
    const std::vector<uint8_t> pattern = PatternBytes(48);
    constexpr uint32_t kGuard = 8;
    for (const auto& c : cases)
    {
        const size_t lengths[] = {c.firstLength, c.secondLength, 16};
        auto expectedAt = [&](uint32_t position) -> uint8_t {
            return position % 16 < lengths[position / 16] ? pattern[position] : 0;
        };
        RecordingCacheReader cache(pattern, 16);
        cache.m_ShortBlocks = {{0, c.firstLength}, {1, c.secondLength}};
        LogCapture log;
        CachedReader reader;
        reader.InitRead(cache, 0, 48);
        reader.SetAbsolutePosition(c.position);
        std::vector<uint8_t> buffer(c.size + 2 * kGuard, 0xEE);
        reader.Read(buffer.data() + kGuard, c.size);
        for (uint32_t i = 0; i < c.size; ++i)
            EXPECT_EQ(expectedAt(c.position + i), buffer[kGuard + i]) << "at " << c.position + i << ", read at " << c.position;
        for (uint32_t i = 0; i < kGuard; ++i)
        {
            EXPECT_EQ(0xEE, buffer[i]) << "before the read at " << c.position;
            EXPECT_EQ(0xEE, buffer[kGuard + c.size + i]) << "after the read at " << c.position;
        }
        EXPECT_EQ(c.position + c.size, reader.GetPosition()) << c.position;
        uint8_t next = 0xEE;
        reader.Read(&next, 1);
        EXPECT_EQ(expectedAt(c.position + c.size), next) << "after the read at " << c.position;
        EXPECT_EQ(0u, log.Entries().size());
        EXPECT_EQ(c.position + c.size + 1, reader.End());
        EXPECT_EQ(0, cache.m_LockedCount);
    }
}

TEST(CachedReader, WindowEndingAtABlockBoundaryReadsItsLastByteAndReportsOneMore)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 0, 16);
    uint8_t byte = 0xFF;
    for (int i = 0; i < 16; ++i)
    {
        reader.Read(&byte, 1);
        EXPECT_EQ(i, byte);
    }
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_FALSE(reader.IsOutOfBounds());

    byte = 0xFF;
    reader.Read(&byte, 1);
    EXPECT_EQ(0, byte);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kRecordedCorruption, log.Entries()[0].message);
    EXPECT_EQ(0x8011u, log.Entries()[0].mode);
    EXPECT_TRUE(reader.IsOutOfBounds());

    // Once out of bounds every read yields zeros and nothing more is reported.
    uint32_t word = 0xFFFFFFFFu;
    reader.SetAbsolutePosition(4);
    reader.Read(&word, 4);
    EXPECT_EQ(0u, word);
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(16u, reader.End());
}

TEST(CachedReader, AfterAFailedReadEvenReadsInsideTheBlockYieldZeros)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 0, 10);
    uint32_t word = 0;
    reader.Read(&word, 4);
    EXPECT_EQ(0x03020100u, word);
    uint64_t wide = ~uint64_t(0);
    reader.Read(&wide, 8);
    EXPECT_EQ(0u, wide);
    // The failed read did not move the position; bytes 4 and 5 lie in the window and the block, but
    // they belong to the field that could not be read.
    uint16_t next = 0xFFFF;
    reader.Read(&next, 2);
    EXPECT_EQ(0u, next);
    EXPECT_EQ(1, log.Count(kRecordedCorruption));
    EXPECT_EQ(4u, reader.End());
}

TEST(CachedReader, EachViolatedBoundOfOneCheckIsReported)
{
    // The cache ends at 40 and the window at 38: a read of 8 at 36 passes both ends.
    RecordingCacheReader cache(PatternBytes(40), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 0, 38);
    reader.SetAbsolutePosition(36);
    uint8_t bytes[8];
    memset(bytes, 0xFF, sizeof(bytes));
    reader.Read(bytes, sizeof(bytes));
    EXPECT_EQ(2, log.Count(kRecordedCorruption));
    for (uint8_t byte : bytes)
        EXPECT_EQ(0, byte);
    reader.End();
}

TEST(CachedReader, ZeroSizedReadAtTheWindowEndIsLegalButAPositionBelowTheStartIsNot)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 8, 8);
    reader.SetAbsolutePosition(16);
    uint8_t none = 0;
    reader.Read(&none, 0);
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_EQ(16u, reader.GetPosition());

    reader.SetAbsolutePosition(7);
    EXPECT_EQ(1, log.Count(kRecordedCorruption));
    EXPECT_EQ(16u, reader.GetPosition());
    reader.End();
}

// The window holds the positions from its start to its end, both included, and no other: a range
// that begins one below the start or ends one past the end is outside it.
TEST(CachedReader, TheWindowHoldsExactlyThePositionsFromItsStartToItsEnd)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    CachedReader reader;
    reader.InitRead(cache, 8, 8);
    const struct
    {
        uint32_t start;
        uint64_t end;
        bool inside;
    } cases[] = {{8, 16, true}, {12, 12, true}, {16, 16, true}, {7, 16, false}, {8, 17, false}, {0, 8, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, reader.IsInsideWindow(c.start, c.end)) << c.start << " to " << c.end;
    reader.End();
}

TEST(CachedReader, FirstBlockIsClampedToTheWindow)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 2, 4);
    uint32_t word = 0;
    reader.Read(&word, 4);
    EXPECT_EQ(0x05040302u, word);
    EXPECT_EQ(0u, log.Entries().size());
    // The block holds more bytes, but the window ends here.
    reader.Read(&word, 1);
    EXPECT_EQ(1, log.Count(kRecordedCorruption));
    reader.End();
}

TEST(CachedReader, ReadEndingAtTheBlockEndStaysInTheBlock)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    CachedReader reader;
    reader.InitRead(cache, 0, 64);
    uint8_t bytes[16];
    reader.Read(bytes, 16);
    EXPECT_EQ((std::vector<int>{0}), cache.m_Locks);
    EXPECT_EQ(16u, reader.GetPosition());
    reader.Read(bytes, 1);
    EXPECT_EQ(16, bytes[0]);
    EXPECT_EQ((std::vector<int>{0, 1}), cache.m_Locks);
    reader.End();
}

TEST(CachedReader, LargeReadFromMidBlockCopiesWholeBlocksDirectlyThenTheTail)
{
    RecordingCacheReader cache(PatternBytes(96), 16);
    CachedReader reader;
    reader.InitRead(cache, 0, 96);
    reader.SetAbsolutePosition(6);
    // The ten bytes to the block's end from the locked block, three whole blocks straight from the
    // cache.
    std::vector<uint8_t> bytes = ReadAll(reader, 58);
    for (int i = 0; i < 58; ++i)
        ASSERT_EQ(6 + i, bytes[i]) << i;
    ASSERT_EQ(1u, cache.m_DirectReads.size());
    EXPECT_EQ(16u, cache.m_DirectReads[0].position);
    EXPECT_EQ(48u, cache.m_DirectReads[0].size);
    EXPECT_EQ(64u, reader.GetPosition());

    // The next small read comes from the block after the directly read ones.
    uint8_t next[4];
    reader.Read(next, 4);
    EXPECT_EQ(64, next[0]);
    EXPECT_EQ(67, next[3]);
    EXPECT_EQ(4, cache.m_Locks.back());

    // A large read with a partial tail: one direct block and 5 bytes through the cache.
    reader.SetAbsolutePosition(64);
    bytes = ReadAll(reader, 21);
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(64 + i, bytes[i]) << i;
    EXPECT_EQ(2u, cache.m_DirectReads.size());
    EXPECT_EQ(85u, reader.End());
    EXPECT_EQ(0, cache.m_LockedCount);
}

TEST(CachedReader, LargeReadPastTheWindowYieldsZerosAndReadsNothing)
{
    RecordingCacheReader cache(PatternBytes(96), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 0, 40);
    reader.SetAbsolutePosition(4);
    std::vector<uint8_t> bytes = ReadAll(reader, 40);
    EXPECT_EQ(std::vector<uint8_t>(40, 0), bytes);
    EXPECT_EQ(1, log.Count(kRecordedCorruption));
    EXPECT_TRUE(cache.m_DirectReads.empty());
    reader.End();
}

TEST(CachedReader, AlignMovesToTheNextMultipleOfFourOfTheAbsolutePosition)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    CachedReader reader;
    // The window starts at 6, but alignment follows positions in the cache.
    reader.InitRead(cache, 6, 40);
    reader.Align();
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Align();
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Skip(1);
    reader.Align();
    EXPECT_EQ(12u, reader.GetPosition());
    reader.End();
}

TEST(CachedReader, SkipPastTheWindowIsReportedAndDoesNotMove)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    LogCapture log;
    CachedReader reader;
    // The window reaches past the cache, so only the cache's end is violated.
    reader.InitRead(cache, 0, 100);
    reader.Skip(40);
    EXPECT_EQ(40u, reader.GetPosition());
    reader.Skip(25);
    EXPECT_EQ(1, log.Count(kRecordedCorruption));
    EXPECT_EQ(40u, reader.GetPosition());
    reader.End();
}

TEST(CachedReader, WindowStartingOutsideTheCacheIsReportedAndStillHoldsABlock)
{
    RecordingCacheReader cache(PatternBytes(20), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 24, 4);
    EXPECT_EQ(1, log.Count(kRecordedCorruption));
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(1, cache.m_LockedCount);
    uint32_t word = 0xFFFFFFFFu;
    reader.Read(&word, 4);
    EXPECT_EQ(0u, word);
    reader.End();
    EXPECT_EQ(0, cache.m_LockedCount);
}

TEST(CachedReader, RequireBytesBoundsCountsByWhatRemains)
{
    RecordingCacheReader cache(PatternBytes(64), 16);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 0, 48);
    reader.Skip(40);
    EXPECT_EQ(8u, reader.GetBytesRemaining());
    EXPECT_TRUE(reader.RequireBytes(8));
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_FALSE(reader.RequireBytes(uint64_t(1) << 40));
    // Past the cache's end and the window's end: two reports.
    EXPECT_EQ(2, log.Count(kRecordedCorruption));
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(0u, reader.GetBytesRemaining());
    reader.End();
}

TEST(CacheReaderBase, AddressOfMemoryIsUnsupportedByDefault)
{
    RecordingCacheReader cache(PatternBytes(4), 16);
    LogCapture log;
    EXPECT_EQ(nullptr, cache.GetAddressOfMemory());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("GetAddressOfMemory called on CacheReaderBase which does not support it", log.Entries()[0].message);
    EXPECT_EQ(1u, log.Entries()[0].mode);
}

TEST(MemoryCacheReader, PresentsTheArrayAsShortLastBlock)
{
    dynamic_array<uint8_t> bytes(600, kMemTest);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    MemoryCacheReader cache(bytes);
    EXPECT_EQ("MemoryStream", cache.GetPathName());
    EXPECT_EQ(600u, cache.GetFileLength());
    EXPECT_EQ(256, cache.GetCacheBlockSize());
    EXPECT_EQ(bytes.data(), cache.GetAddressOfMemory());

    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    cache.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(bytes.data() + 512, begin);
    EXPECT_EQ(88, end - begin);
    cache.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(nullptr, begin);
    EXPECT_EQ(nullptr, end);
    EXPECT_EQ(2, cache.GetLockCount());
    cache.UnlockCacheBlock(2);
    cache.UnlockCacheBlock(3);
    EXPECT_EQ(0, cache.GetLockCount());

    // Reading to the very end, across the short block, then exactly one byte more.
    LogCapture log;
    CachedReader reader;
    reader.InitRead(cache, 0, 600);
    std::vector<uint8_t> all = ReadAll(reader, 600);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), all);
    EXPECT_EQ(0u, log.Entries().size());
    uint8_t extra = 0xFF;
    reader.Read(&extra, 1);
    EXPECT_EQ(0, extra);
    EXPECT_EQ(2, log.Count("The file 'MemoryStream' is corrupted! Remove it and launch zanth again!\n[Position out of bounds!]"));
    EXPECT_EQ(600u, reader.End());
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CachedWriter, WriteEndingAtTheBlockEndHasLockedTheNextBlock)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    CachedWriter writer;
    writer.InitWrite(cache);
    EXPECT_EQ(256u, bytes.size());
    std::vector<uint8_t> data = PatternBytes(256);
    writer.Write(data.data(), 256);
    // The writer's fast path uses <, so the full block moved it on and created block 1.
    EXPECT_EQ(512u, bytes.size());
    EXPECT_EQ(256u, writer.GetPosition());
    EXPECT_EQ(1, cache.GetLockCount());
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(0, cache.GetLockCount());
    ASSERT_EQ(256u, bytes.size());
    EXPECT_EQ(256u, bytes.capacity());
    EXPECT_EQ(0, memcmp(data.data(), bytes.data(), 256));
}

// A cache of 16-byte blocks that gives no memory from a chosen block on, and answers completion
// as told.
class RefusingCacheWriter : public CacheWriterBase
{
public:
    RefusingCacheWriter(int firstRefusedBlock, bool verdict) : m_FirstRefusedBlock(firstRefusedBlock), m_Verdict(verdict) {}

    bool CompleteWriting(uint32_t size) override
    {
        m_CompletedSize = size;
        return m_Verdict;
    }
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override
    {
        if (block >= m_FirstRefusedBlock)
        {
            *begin = *end = nullptr;
            return;
        }
        if (m_Bytes.size() < size_t(block + 1) * 16)
            m_Bytes.resize(size_t(block + 1) * 16);
        *begin = m_Bytes.data() + block * 16;
        *end = *begin + 16;
    }
    void UnlockCacheBlock(int) override {}
    int GetCacheBlockSize() const override { return 16; }
    std::string GetPathName() const override { return "refusing"; }

    std::vector<uint8_t> m_Bytes;
    uint32_t m_CompletedSize = 0;

private:
    int m_FirstRefusedBlock;
    bool m_Verdict;
};

// Completion succeeds only when the cache says so and every block the writer needed was given;
// after a refused block the writes go nowhere and the bytes before it stay.
TEST(CachedWriter, CompletionFailsWhenTheCacheSaysSoOrABlockWasRefused)
{
    const struct
    {
        int firstRefusedBlock;
        bool verdict;
        bool completed;
    } cases[] = {{4, true, true}, {4, false, false}, {1, true, false}, {1, false, false}, {0, true, false}};
    const std::vector<uint8_t> data = PatternBytes(40);
    for (const auto& c : cases)
    {
        RefusingCacheWriter cache(c.firstRefusedBlock, c.verdict);
        CachedWriter writer;
        writer.InitWrite(cache);
        writer.WriteLarge(data.data(), 40);
        EXPECT_EQ(c.completed, writer.CompleteWriting()) << c.firstRefusedBlock << " " << c.verdict;
        const size_t kept = std::min<size_t>(40, size_t(c.firstRefusedBlock) * 16);
        ASSERT_LE(kept, cache.m_Bytes.size()) << c.firstRefusedBlock;
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + kept),
                  std::vector<uint8_t>(cache.m_Bytes.begin(), cache.m_Bytes.begin() + kept))
            << c.firstRefusedBlock;
    }
}

TEST(CachedWriter, ValueStraddlingABlockBoundaryLandsContiguously)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    CachedWriter writer;
    writer.InitWrite(cache);
    std::vector<uint8_t> head(254, 0x11);
    writer.Write(head.data(), 254);
    const uint8_t word[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    writer.Write(word, 4);
    EXPECT_EQ(258u, writer.GetPosition());
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(258u, bytes.size());
    EXPECT_EQ(0, memcmp(word, bytes.data() + 254, 4));
    EXPECT_EQ(0x11, bytes[253]);
}

TEST(CachedWriter, AlignWritesZerosAndNothingWhenAligned)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    CachedWriter writer;
    writer.InitWrite(cache);
    // Fill the array's future bytes with garbage first, so that zeros can only come from Align.
    memset(bytes.data(), 0xEE, bytes.size());
    writer.Align();
    EXPECT_EQ(0u, writer.GetPosition());
    const uint8_t marker = 0xFF;
    writer.Write(&marker, 1);
    writer.Align();
    EXPECT_EQ(4u, writer.GetPosition());
    // Padding that reaches the block's end writes its last byte through the slow path.
    std::vector<uint8_t> fill(249, 0x22);
    writer.Write(fill.data(), 249);
    writer.Align();
    EXPECT_EQ(256u, writer.GetPosition());
    EXPECT_EQ(512u, bytes.size());
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(256u, bytes.size());
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0, bytes[1]);
    EXPECT_EQ(0, bytes[2]);
    EXPECT_EQ(0, bytes[3]);
    EXPECT_EQ(0x22, bytes[252]);
    for (size_t i = 253; i < 256; ++i)
        EXPECT_EQ(0, bytes[i]) << i;
}

// After one byte, every size lands whole: pieces of a block and a last piece of any length, down
// to a single byte, or none.
TEST(CachedWriter, LargeWriteGoesBlockByBlock)
{
    for (const uint32_t size : {1000u, 257u, 256u, 513u, 512u})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        MemoryCacheWriter cache(bytes);
        CachedWriter writer;
        writer.InitWrite(cache);
        const uint8_t one = 1;
        writer.Write(&one, 1);
        std::vector<uint8_t> data = PatternBytes(size);
        writer.WriteLarge(data.data(), size);
        EXPECT_EQ(size + 1, writer.GetPosition()) << size;
        EXPECT_TRUE(writer.CompleteWriting()) << size;
        ASSERT_EQ(size + 1, bytes.size()) << size;
        EXPECT_EQ(1, bytes[0]) << size;
        EXPECT_EQ(0, memcmp(data.data(), bytes.data() + 1, size)) << size;
    }
}

// An empty raw block arrives as zero bytes from no buffer at all, anywhere in a block: at its
// start, unaligned, and one byte before its end (where any write takes the slow path).
TEST(CachedWriter, EmptyLargeWriteFromNoBufferWritesNothing)
{
    for (uint32_t before : {0u, 3u, 255u})
    {
        SCOPED_TRACE(before);
        dynamic_array<uint8_t> bytes(kMemTest);
        MemoryCacheWriter cache(bytes);
        CachedWriter writer;
        writer.InitWrite(cache);
        std::vector<uint8_t> head(before, 0x33);
        writer.WriteLarge(head.data(), before);
        writer.WriteLarge(nullptr, 0);
        EXPECT_EQ(before, writer.GetPosition());
        const uint8_t marker = 0x7E;
        writer.Write(&marker, 1);
        EXPECT_TRUE(writer.CompleteWriting());
        std::vector<uint8_t> expected(before, 0x33);
        expected.push_back(0x7E);
        EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(0, cache.GetLockCount());
    }
}

TEST(MemoryCacheWriter, NamesItselfAfterTheStreamAndCannotGiveItsMemory)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    EXPECT_EQ("MemoryStream", cache.GetPathName());
    EXPECT_EQ(256, cache.GetCacheBlockSize());
    EXPECT_EQ(0, cache.ReservedQuery());
    LogCapture log;
    EXPECT_EQ(nullptr, cache.GetAddressOfMemory());
    EXPECT_EQ(1, log.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

TEST(MemoryCacheWriter, CompletionKeepsAWrappedBufferAndOnlySetsTheSize)
{
    uint8_t external[512];
    dynamic_array<uint8_t> bytes(kMemTest);
    bytes.assign_external(external, 0, sizeof(external));
    MemoryCacheWriter cache(bytes);
    CachedWriter writer;
    writer.InitWrite(cache);
    const uint8_t data[3] = {1, 2, 3};
    writer.Write(data, 3);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(3u, bytes.size());
    EXPECT_FALSE(bytes.owns_data());
    EXPECT_EQ(external, bytes.data());
}
} // namespace

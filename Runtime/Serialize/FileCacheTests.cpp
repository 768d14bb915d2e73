#include "Runtime/Serialize/FileCache.h"

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace SerializeFileFixtures;

namespace
{
// Bytes whose value tells their position, so that any misplaced copy shows.
std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A cache over a string that records every lock and unlock.
class RecordingCache : public CacheReaderBase
{
public:
    RecordingCache(const std::string& bytes, int blockSize) : m_Bytes(bytes), m_BlockSize(blockSize) {}

    void DirectRead(void*, uint32_t, uint32_t) override {}
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override
    {
        events.push_back("lock " + std::to_string(block));
        size_t start = size_t(block) * size_t(m_BlockSize);
        if (start >= m_Bytes.size())
        {
            *begin = *end = nullptr;
            return;
        }
        size_t length = std::min(size_t(m_BlockSize), m_Bytes.size() - start);
        *begin = reinterpret_cast<const uint8_t*>(m_Bytes.data()) + start;
        *end = *begin + length;
    }
    void UnlockCacheBlock(int block) override { events.push_back("unlock " + std::to_string(block)); }
    int GetCacheBlockSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "recording"; }
    uint32_t GetFileLength() const override { return static_cast<uint32_t>(m_Bytes.size()); }

    std::vector<std::string> events;

private:
    std::string m_Bytes;
    int m_BlockSize;
};

TEST(FileCacheReader, LockingBlocksInTurnReadsEachIntoTheOtherSlotAhead)
{
    ScratchFolder folder;
    std::string path = folder.File("blocks.bin");
    ASSERT_TRUE(WriteBytes(path, PatternBytes(64 * 5)));
    FileCacheReader cache(path.c_str(), 64);
    ASSERT_EQ(320u, cache.GetFileLength());
    EXPECT_EQ(-1, cache.GetSlotBlock(0));
    EXPECT_EQ(-1, cache.GetSlotBlock(1));

    const uint8_t* begin;
    const uint8_t* end;
    cache.LockCacheBlock(0, &begin, &end);
    // Block 0 lands in slot 1 and block 1 is read ahead into slot 0.
    EXPECT_EQ(0, cache.GetSlotBlock(1));
    EXPECT_EQ(1, cache.GetSlotBlock(0));
    EXPECT_TRUE(cache.IsSlotLocked(1));
    cache.UnlockCacheBlock(0);
    EXPECT_FALSE(cache.IsSlotLocked(1));

    cache.LockCacheBlock(1, &begin, &end);
    EXPECT_EQ(1, cache.GetSlotBlock(0));
    EXPECT_EQ(2, cache.GetSlotBlock(1));
    EXPECT_TRUE(cache.IsSlotLocked(0));
    cache.UnlockCacheBlock(1);

    cache.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(2, cache.GetSlotBlock(1));
    EXPECT_EQ(3, cache.GetSlotBlock(0));
    std::string expected = PatternBytes(320).substr(128, 64);
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(begin), size_t(end - begin)));
    cache.UnlockCacheBlock(2);
}

TEST(FileCacheReader, LastBlockIsShortAndBlocksPastTheEndStartNoRead)
{
    ScratchFolder folder;
    std::string path = folder.File("short.bin");
    std::string bytes = PatternBytes(64 * 2 + 10);
    ASSERT_TRUE(WriteBytes(path, bytes));
    FileCacheReader cache(path.c_str(), 64);

    const uint8_t* begin;
    const uint8_t* end;
    cache.LockCacheBlock(2, &begin, &end);
    ASSERT_NE(nullptr, begin);
    EXPECT_EQ(10, end - begin);
    EXPECT_EQ(bytes.substr(128), std::string(reinterpret_cast<const char*>(begin), 10));
    // Nothing follows the last block, so nothing was read ahead.
    EXPECT_EQ(-1, cache.GetSlotBlock(0));
    cache.UnlockCacheBlock(2);

    for (int block : {3, 4, 1000, -1})
    {
        cache.LockCacheBlock(block, &begin, &end);
        EXPECT_EQ(nullptr, begin) << block;
        EXPECT_EQ(nullptr, end) << block;
        EXPECT_EQ(-1, cache.GetSlotBlock(0)) << block;
        EXPECT_EQ(2, cache.GetSlotBlock(1)) << block;
        cache.UnlockCacheBlock(block);
    }
}

TEST(FileCacheReader, CachedReaderSeesTheFileAtEveryPositionAndLength)
{
    ScratchFolder folder;
    std::string path = folder.File("random.bin");
    std::string bytes = PatternBytes(7168 * 3 + 100);
    ASSERT_TRUE(WriteBytes(path, bytes));
    FileCacheReader cache(path.c_str(), 7168);

    // Reads inside a block, across a boundary, and larger than two blocks (through DirectRead).
    const uint32_t cases[][2] = {{0, 4}, {7166, 4}, {7000, 600}, {10, 7168 * 2 + 50}, {7168 * 3, 100}, {21500, 4}};
    for (const auto& c : cases)
    {
        CachedReader reader;
        reader.InitRead(cache, c[0], c[1]);
        std::string read(c[1], '\0');
        reader.ReadLarge(&read[0], c[1]);
        EXPECT_EQ(c[0] + c[1], reader.End()) << c[0];
        EXPECT_FALSE(reader.IsOutOfBounds()) << c[0];
        EXPECT_EQ(bytes.substr(c[0], c[1]), read) << c[0] << " " << c[1];
    }
}

TEST(FileCacheReader, DirectReadPastTheEndReportsAndZeroFills)
{
    QuietConsole quiet;
    ScratchFolder folder;
    std::string path = folder.File("direct.bin");
    std::string bytes = PatternBytes(100);
    ASSERT_TRUE(WriteBytes(path, bytes));
    FileCacheReader cache(path.c_str(), 64);

    LogCapture capture;
    char inside[40];
    cache.DirectRead(inside, 60, 40);
    EXPECT_EQ(bytes.substr(60, 40), std::string(inside, 40));
    EXPECT_TRUE(capture.Entries().empty());

    char beyond[50];
    memset(beyond, 0x5A, sizeof(beyond));
    cache.DirectRead(beyond, 80, 50);
    ASSERT_GE(capture.Entries().size(), 1u);
    EXPECT_EQ(kFileCacheDirectReadPastEnd, capture.Entries()[0].message);
    EXPECT_EQ(0x8011u, capture.Entries()[0].mode);
    EXPECT_EQ(std::string(50, '\0'), std::string(beyond, 50));
}

TEST(FileCacheReader, ADirectRangeReadsUpToTheLastByteAndNoFurther)
{
    ScratchFolder folder;
    std::string path = folder.File("range.bin");
    std::string bytes = PatternBytes(100);
    ASSERT_TRUE(WriteBytes(path, bytes));
    FileCacheReader cache(path.c_str(), 64);
    struct Case
    {
        uint32_t position, size;
        bool read;
    };
    const Case cases[] = {{0, 100, true}, {0, 101, false}, {99, 1, true}, {99, 2, false},
                          {100, 0, true},  {101, 0, false}, {0xFFFFFFFFu, 2, false}};
    for (const Case& c : cases)
    {
        std::string read(c.size, '\x5A');
        EXPECT_EQ(c.read, cache.ReadRangeDirect(read.data(), c.position, c.size)) << c.position << " " << c.size;
        if (c.read)
        {
            EXPECT_EQ(bytes.substr(c.position, c.size), read) << c.position;
        }
    }
}

TEST(MemoryBlockCacheReader, BlockSizesRoundUpToWholeWordsWithinTheirLimits)
{
    const uint32_t cases[][2] = {{0, 4},          {1, 4},          {3, 4},          {4, 4},
                                 {5, 8},          {7, 8},          {8, 8},          {0xFFFFFFF9u, 0xFFFFFFFCu},
                                 {0xFFFFFFFCu, 0xFFFFFFFCu}, {0xFFFFFFFDu, 0xFFFFFFFCu}, {0xFFFFFFFFu, 0xFFFFFFFCu}};
    for (const auto& c : cases)
    {
        MemoryBlockCacheReader cache(nullptr, 0, c[0]);
        EXPECT_EQ(c[1], static_cast<uint32_t>(cache.GetCacheBlockSize())) << c[0];
    }
}

TEST(FileCacheReader, FileThatShrankAfterOpeningReadsAsZerosWithAReport)
{
    QuietConsole quiet;
    ScratchFolder folder;
    std::string path = folder.File("shrinking.bin");
    ASSERT_TRUE(WriteBytes(path, PatternBytes(256)));
    FileCacheReader cache(path.c_str(), 64);
    ASSERT_TRUE(WriteBytes(path, PatternBytes(16)));
    // The read manager keeps its handle; close it so that the truncated file is reopened.
    GetAsyncReadManager()->CloseFileSync(cache.GetPathName().c_str());

    LogCapture capture;
    const uint8_t* begin;
    const uint8_t* end;
    cache.LockCacheBlock(2, &begin, &end);
    ASSERT_NE(nullptr, begin);
    EXPECT_EQ(64, end - begin);
    EXPECT_EQ(std::string(64, '\0'), std::string(reinterpret_cast<const char*>(begin), 64));
    EXPECT_EQ(1, capture.Count(FormatString(kFileCacheReadFailedFormat, 64u, 128u, cache.GetPathName().c_str())));
    cache.UnlockCacheBlock(2);
}

// In a new run of the program, whose read thread is its own to stop: a forked child has no read
// thread, and its stop would join one of the parent's.
TEST(FileCacheReader, AReadWithoutTheReadThreadSaysSo)
{
    ScratchFolder folder;
    std::string path = folder.File("early.bin");
    ASSERT_TRUE(WriteBytes(path, PatternBytes(100)));
    RunChecksInFreshProcess("no-read-thread", [&] {
        ASSERT_NE(nullptr, GetAsyncReadManager()) << "the program's environment starts the read thread";
        DestroyAsyncReadManager();
        FileCacheReader cache(path.c_str(), 64);
        LogCapture capture;
        char bytes[40];
        cache.DirectRead(bytes, 10, 40);
        EXPECT_EQ(1, capture.Count(FormatString(kFileCacheNoReadThreadFormat, 40u, 10u, cache.GetPathName().c_str())));
    });
}

TEST(FileCacheReader, MissingFileIsEmpty)
{
    FileCacheReader cache("/tmp/zanth-sfile-no-such-file/none.bin", 7168);
    EXPECT_EQ(0u, cache.GetFileLength());
    const uint8_t* begin;
    const uint8_t* end;
    cache.LockCacheBlock(0, &begin, &end);
    EXPECT_EQ(nullptr, begin);
    EXPECT_EQ(7168, cache.GetCacheBlockSize());
}

TEST(MemoryBlockCacheReader, BlocksCoverTheLengthAndTheLastIsShort)
{
    std::string bytes = PatternBytes(256 * 2 + 17);
    uint8_t* blocks[3] = {reinterpret_cast<uint8_t*>(&bytes[0]), reinterpret_cast<uint8_t*>(&bytes[256]),
                          reinterpret_cast<uint8_t*>(&bytes[512])};
    MemoryBlockCacheReader cache(blocks, static_cast<uint32_t>(bytes.size()), 256);
    EXPECT_EQ("none", cache.GetPathName());
    EXPECT_EQ(529u, cache.GetFileLength());
    EXPECT_EQ(256, cache.GetCacheBlockSize());
    EXPECT_EQ(blocks[0], cache.GetAddressOfMemory());

    const uint8_t* begin;
    const uint8_t* end;
    cache.LockCacheBlock(1, &begin, &end);
    EXPECT_EQ(blocks[1], begin);
    EXPECT_EQ(256, end - begin);
    cache.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(blocks[2], begin);
    EXPECT_EQ(17, end - begin);
    cache.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(nullptr, begin);

    std::string read(300, '\0');
    cache.DirectRead(&read[0], 200, 300);
    EXPECT_EQ(bytes.substr(200, 300), read);
}

TEST(ReadThroughBlocks, LocksEachTouchedBlockOnceInOrder)
{
    std::string bytes = PatternBytes(64 * 3);
    struct Case
    {
        uint32_t position;
        uint32_t size;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {4, 20, {"lock 0", "unlock 0"}},
        {60, 8, {"lock 0", "unlock 0", "lock 1", "unlock 1"}},
        {64, 64, {"lock 1", "unlock 1"}},
        {10, 150, {"lock 0", "unlock 0", "lock 1", "unlock 1", "lock 2", "unlock 2"}},
        {30, 0, {}},
    };
    for (const Case& c : cases)
    {
        RecordingCache cache(bytes, 64);
        std::string read(c.size, '\0');
        EXPECT_TRUE(ReadThroughBlocks(cache, &read[0], c.position, c.size));
        EXPECT_EQ(c.events, cache.events) << c.position;
        EXPECT_EQ(bytes.substr(c.position, c.size), read);
    }
}

TEST(ReadThroughBlocks, BytesBeyondTheCacheAreZero)
{
    std::string bytes = PatternBytes(100);
    RecordingCache cache(bytes, 64);
    std::string read(60, 'x');
    EXPECT_FALSE(ReadThroughBlocks(cache, &read[0], 80, 60));
    EXPECT_EQ(bytes.substr(80) + std::string(40, '\0'), read);
}

TEST(ResourceImage, LoadsTheWholeFile)
{
    ScratchFolder folder;
    std::string path = folder.File("data.resS");
    std::string bytes = PatternBytes(5000);
    ASSERT_TRUE(WriteBytes(path, bytes));
    ResourceImage* image = LoadResourceImage(path.c_str());
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(5000u, image->GetSize());
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(image->GetData()), image->GetSize()));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image->GetData()) % 16);
    DestroyResourceImage(image);

    EXPECT_EQ(nullptr, LoadResourceImage(folder.File("missing.res").c_str()));
}

TEST(ResourceImage, FailedLoadReportsAndKeepsAnEmptyImage)
{
    QuietConsole quiet;
    LogCapture capture;
    ResourceImage image;
    EXPECT_FALSE(image.Load("/tmp/zanth-sfile-no-such-folder/missing.res"));
    EXPECT_EQ(1, capture.Count(kResourceImageNotLoadedCompletely));
    EXPECT_EQ(0u, image.GetSize());
}

TEST(CachedReaderResourceImages, HandsOutRangesOfTheActiveImages)
{
    QuietConsole quiet;
    ScratchFolder folder;
    std::string imagePath = folder.File("images.res");
    std::string bytes = PatternBytes(64);
    ASSERT_TRUE(WriteBytes(imagePath, bytes));
    ResourceImageGroup group;
    group.resourceImages[kResourceImageResource] = LoadResourceImage(imagePath.c_str());

    RecordingCache cache(bytes, 64);
    CachedReader reader;
    reader.InitRead(cache, 0, 64);
    LogCapture capture;
    // Before the images are set, every slot is absent.
    EXPECT_EQ(nullptr, reader.GetResourceImageData(1, 0, 4));
    EXPECT_EQ(1, capture.Count("Resource image for 'recording' couldn't be loaded!"));

    reader.SetActiveResourceImages(group);
    const uint8_t* data = reader.GetResourceImageData(1, 10, 20);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(bytes.substr(10, 20), std::string(reinterpret_cast<const char*>(data), 20));
    EXPECT_NE(nullptr, reader.GetResourceImageData(1, 64, 0));

    capture.Clear();
    EXPECT_EQ(nullptr, reader.GetResourceImageData(0, 0, 1));
    EXPECT_EQ(nullptr, reader.GetResourceImageData(2, 0, 1));
    EXPECT_EQ(2, capture.Count("Resource image for 'recording' couldn't be loaded!"));
    EXPECT_EQ(nullptr, reader.GetResourceImageData(1, 60, 5));
    EXPECT_EQ(nullptr, reader.GetResourceImageData(1, 0xFFFFFFF0u, 0x20));
    EXPECT_EQ(2, capture.Count(std::string(kCorruptedFilePrefix) + "recording" + kCorruptedFileSuffix));
    reader.End();
    DestroyResourceImage(group.resourceImages[kResourceImageResource]);
}
}

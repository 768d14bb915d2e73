#include "Runtime/Files/DataStorage.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A small block size shows the block boundaries with few bytes.
const uint32_t kTestBlockSize = 16;

BlockMemoryStorage* NewBlockData(uint32_t blockSize = kTestBlockSize)
{
    return ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile, blockSize);
}

std::string ReadAll(DataStorage& data)
{
    std::string bytes(static_cast<size_t>(data.GetSize()), '?');
    uint64_t got = data.Read(0, bytes.size(), bytes.data());
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}
} // namespace

TEST(DataStorage, WritesAcrossBlockBoundariesReadBackInOrder)
{
    BlockMemoryStorage* data = NewBlockData();
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz"; // 36 bytes: three blocks of 16
    EXPECT_EQ(data->Write(0, text.size(), text.data()), text.size());
    EXPECT_EQ(data->GetSize(), 36u);
    EXPECT_EQ(ReadAll(*data), text);

    char middle[8] = {};
    EXPECT_EQ(data->Read(12, 8, middle), 8u);
    EXPECT_EQ(std::string(middle, 8), "cdefghij");
    data->Release();
}

TEST(DataStorage, BlocksNeverWrittenReadAsZeros)
{
    BlockMemoryStorage* data = NewBlockData();
    // Blocks 0 and 1 are skipped; the write lands in the middle of block 2.
    EXPECT_EQ(data->Write(40, 4, "WXYZ"), 4u);
    EXPECT_EQ(data->GetSize(), 44u);

    std::string bytes(44, '?');
    EXPECT_EQ(data->Read(0, bytes.size(), bytes.data()), 44u);
    EXPECT_EQ(bytes, std::string(40, '\0') + "WXYZ");
    data->Release();
}

TEST(DataStorage, ReadsStopAtTheSize)
{
    BlockMemoryStorage* data = NewBlockData();
    data->Write(0, 10, "abcdefghij");
    char buffer[16] = {};
    struct Case
    {
        uint64_t position;
        uint64_t length;
        uint64_t expected;
    };
    const Case cases[] = {{8, 100, 2}, {10, 5, 0}, {11, 1, 0}, {0, 0, 0}, {UINT64_MAX, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(data->Read(c.position, c.length, buffer), c.expected) << "at " << c.position;
    data->Release();
}

TEST(DataStorage, ShrunkBytesReadAsZerosWhenTheFileGrowsAgain)
{
    BlockMemoryStorage* data = NewBlockData();
    const std::string text(40, 'x');
    data->Write(0, text.size(), text.data());
    data->SetSize(5);
    EXPECT_EQ(data->GetSize(), 5u);
    data->SetSize(40);
    std::string expected = std::string(5, 'x') + std::string(35, '\0');
    EXPECT_EQ(ReadAll(*data), expected);
    data->Release();
}

TEST(DataStorage, CloneIsAnIndependentCopy)
{
    BlockMemoryStorage* original = NewBlockData();
    original->Write(0, 20, "first version, block");
    DataStorage* copy = original->Clone();
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(ReadAll(*copy), "first version, block");

    original->Write(0, 5, "FIRST");
    copy->Write(15, 5, "BLOCK");
    EXPECT_EQ(ReadAll(*original), "FIRST version, block");
    EXPECT_EQ(ReadAll(*copy), "first version, BLOCK");
    copy->Release();
    original->Release();
}

TEST(DataStorage, CloneOfContiguousContentsCanGrow)
{
    char buffer[4] = {'a', 'b', 'c', 'd'};
    ContiguousMemoryStorage* contiguous = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, buffer, 4, false);
    DataStorage* copy = contiguous->Clone();
    EXPECT_EQ(copy->Write(4, 3, "efg"), 3u);
    EXPECT_EQ(ReadAll(*copy), "abcdefg");
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    copy->Release();
    contiguous->Release();
}

TEST(DataStorage, ContiguousContentsAreTheCallersBuffer)
{
    char buffer[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    ContiguousMemoryStorage* data = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, buffer, 8, false);
    EXPECT_EQ(ReadAll(*data), "12345678");
    EXPECT_EQ(data->Write(2, 2, "ab"), 2u);
    EXPECT_EQ(std::string(buffer, 8), "12ab5678");
    // The caller's buffer has no room beyond its size: the write is cut there.
    EXPECT_EQ(data->Write(6, 4, "WXYZ"), 2u);
    EXPECT_EQ(std::string(buffer, 8), "12ab56WX");
    EXPECT_EQ(data->Write(8, 1, "!"), 0u);
    EXPECT_EQ(data->GetSize(), 8u);

    void* memory = nullptr;
    EXPECT_TRUE(data->LockContiguous(&memory));
    EXPECT_EQ(memory, static_cast<void*>(buffer));
    data->UnlockContiguous(memory);
    // Not owned: freeing this stack buffer here would be reported by the sanitizer build.
    data->Release();
}

TEST(DataStorage, OwnedContiguousBufferGoesWithTheContents)
{
    char* buffer = static_cast<char*>(ZANTH_MALLOC(kMemFile, 3));
    memcpy(buffer, "abc", 3);
    ContiguousMemoryStorage* data = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, buffer, 3, true);
    EXPECT_EQ(ReadAll(*data), "abc");
    // The sanitizer build reports the buffer as leaked if the release does not free it.
    data->Release();
}

TEST(DataStorage, LockMemoryGivesTheWholeContentsAsOneBlock)
{
    BlockMemoryStorage* single = NewBlockData();
    single->Write(0, 6, "inside");
    void* memory = nullptr;
    EXPECT_TRUE(single->LockContiguous(&memory));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(memory), 6), "inside");
    single->UnlockContiguous(memory);
    single->Release();

    BlockMemoryStorage* spread = NewBlockData();
    const std::string text = "spread over three blocks of sixteen bytes";
    spread->Write(0, text.size(), text.data());
    EXPECT_TRUE(spread->LockContiguous(&memory));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(memory), text.size()), text);
    spread->UnlockContiguous(memory);
    spread->Release();

    BlockMemoryStorage* empty = NewBlockData();
    EXPECT_TRUE(empty->LockContiguous(&memory));
    EXPECT_EQ(memory, nullptr);
    empty->UnlockContiguous(memory);
    empty->Release();
}

TEST(DataStorage, LastReleaseDestroysTheContents)
{
    BlockMemoryStorage* data = NewBlockData();
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Retain();
    data->Retain();
    EXPECT_EQ(data->GetRefCount(), 3);
    data->Release();
    data->Release();
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Write(0, 1, "x");
    // The sanitizer build reports a use after free above, or a leak here, if the count is wrong.
    data->Release();
}

TEST(BlockMemoryStorage, AWriteFarInLeavesTheBlocksBeforeItUnallocated)
{
    BlockMemoryStorage* storage = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile);
    EXPECT_EQ(storage->GetBlockSize(), 8192u);
    EXPECT_EQ(storage->Write(10000, 5, "abcde"), 5u);
    EXPECT_EQ(storage->GetSize(), 10005u);
    EXPECT_EQ(storage->GetBlockTableLength(), 2u);

    std::string bytes(10005, '?');
    EXPECT_EQ(storage->Read(0, bytes.size(), bytes.data()), 10005u);
    EXPECT_EQ(bytes, std::string(10000, '\0') + "abcde");

    char tail[100];
    EXPECT_EQ(storage->Read(10005, 100, tail), 0u);
    EXPECT_EQ(storage->Read(10002, 100, tail), 3u);
    EXPECT_EQ(std::string(tail, 3), "cde");
    storage->Release();
}

TEST(BlockMemoryStorage, ShrinkingFreesTheBlocksPastTheNewSize)
{
    BlockMemoryStorage* storage = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile);
    std::string written(20000, '\0');
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<char>('a' + i % 23);
    ASSERT_EQ(storage->Write(0, written.size(), written.data()), 20000u);
    ASSERT_EQ(storage->GetBlockTableLength(), 3u);

    storage->SetSize(10000);
    EXPECT_EQ(storage->GetBlockTableLength(), 2u);
    std::string kept(1808, '?');
    EXPECT_EQ(storage->Read(8192, kept.size(), kept.data()), 1808u);
    EXPECT_EQ(kept, written.substr(8192, 1808));

    storage->SetSize(8192);
    EXPECT_EQ(storage->GetBlockTableLength(), 1u);
    EXPECT_EQ(storage->GetSize(), 8192u);
    storage->Release();
}

TEST(BlockMemoryStorage, LockContiguousCopiesOnlyContentSpreadOverBlocks)
{
    struct Case
    {
        uint64_t size;
        bool firstBlockItself;
    };
    const Case cases[] = {{8192, true}, {8193, false}, {100, true}};
    for (const Case& c : cases)
    {
        BlockMemoryStorage* storage = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile);
        std::string bytes(static_cast<size_t>(c.size), 'q');
        bytes[static_cast<size_t>(c.size - 1)] = 'z';
        storage->Write(0, bytes.size(), bytes.data());

        void* first = nullptr;
        void* second = nullptr;
        ASSERT_TRUE(storage->LockContiguous(&first));
        EXPECT_EQ(std::string(static_cast<char*>(first), bytes.size()), bytes) << c.size;
        // The first block itself comes back at the same address each time; a copy never outlives
        // its unlock, and the sanitizer build reports a leak if the unlock does not free it.
        ASSERT_TRUE(storage->LockContiguous(&second));
        EXPECT_EQ(first == second, c.firstBlockItself) << c.size;
        storage->UnlockContiguous(second);
        storage->UnlockContiguous(first);
        storage->Release();
    }
}

TEST(BlockMemoryStorage, AFileWrittenPieceByPieceDoublesItsTableOnlyWhenTheTableIsFull)
{
    // 64 entries are there from the start; past them the table doubles: 128, 256, 512. A table
    // that doubled at every growth would reach thousands of entries within a few writes.
    BlockMemoryStorage* storage = NewBlockData();
    std::string written;
    for (int piece = 0; piece < 300; ++piece)
    {
        const std::string bytes(kTestBlockSize, static_cast<char>('a' + piece % 26));
        ASSERT_EQ(storage->Write(written.size(), bytes.size(), bytes.data()), bytes.size());
        written += bytes;
        const size_t length = storage->GetBlockTableLength();
        ASSERT_GE(length, static_cast<size_t>(piece) + 1);
        const size_t expected = length <= 64 ? 64 : length <= 128 ? 128 : length <= 256 ? 256 : 512;
        ASSERT_EQ(storage->GetBlockTableCapacity(), expected) << "after piece " << piece << ", " << length << " entries";
    }
    EXPECT_EQ(ReadAll(*storage), written);
    storage->Release();
}

TEST(BlockMemoryStorage, SizesAndPositionsPastFourGibibytesDoNotWrap)
{
    const uint64_t fourGiB = uint64_t(1) << 32;
    BlockMemoryStorage* storage = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile);
    EXPECT_EQ(storage->Write(fourGiB + 1, 3, "xyz"), 3u);
    EXPECT_EQ(storage->GetSize(), fourGiB + 4);
    char bytes[8] = {};
    EXPECT_EQ(storage->Read(fourGiB, 8, bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), std::string("\0xyz", 4));
    // Nothing was written at the low positions a 32-bit size would have wrapped to.
    EXPECT_EQ(storage->Read(0, 8, bytes), 8u);
    EXPECT_EQ(std::string(bytes, 8), std::string(8, '\0'));
    storage->Release();
}

TEST(ContiguousMemoryStorage, AWrappedBufferTakesOnlyWhatFitsAndStaysTheCallers)
{
    char buffer[100];
    memset(buffer, '.', sizeof(buffer));
    ContiguousMemoryStorage* storage = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, buffer, 100, false);
    struct Case
    {
        uint64_t position;
        uint64_t size;
        uint64_t stored;
    };
    const Case cases[] = {{90, 20, 10}, {100, 1, 0}, {0, 0, 0}, {UINT64_MAX, 2, 0}};
    const char source[20] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    for (const Case& c : cases)
        EXPECT_EQ(storage->Write(c.position, c.size, source), c.stored) << c.position;
    EXPECT_EQ(std::string(buffer + 90, 10), "0123456789");
    EXPECT_EQ(storage->GetSize(), 100u);
    EXPECT_FALSE(storage->IsOwned());
    // Freeing the caller's stack buffer would be reported by the sanitizer build.
    storage->Release();
}

TEST(ContiguousMemoryStorage, AnOwnedBufferGrowsToTheLargerOfTheEndAndTwiceItsCapacity)
{
    ContiguousMemoryStorage* storage = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, nullptr, 16, true);
    EXPECT_EQ(storage->GetSize(), 0u);
    EXPECT_EQ(storage->GetCapacity(), 16u);
    struct Step
    {
        uint64_t position;
        uint64_t size;
        uint64_t capacity;
    };
    const Step steps[] = {{0, 10, 16}, {10, 10, 32}, {0, 100, 100}, {150, 1, 200}};
    std::string content(200, 'w');
    for (const Step& step : steps)
    {
        EXPECT_EQ(storage->Write(step.position, step.size, content.data()), step.size);
        EXPECT_EQ(storage->GetCapacity(), step.capacity) << step.position;
    }
    EXPECT_EQ(storage->GetSize(), 151u);
    // The gap between the old end and a write beyond it reads as zeros.
    std::string bytes(151, '?');
    ASSERT_EQ(storage->Read(0, bytes.size(), bytes.data()), 151u);
    EXPECT_EQ(bytes, std::string(100, 'w') + std::string(50, '\0') + "w");
    storage->Release();
}

TEST(ContiguousMemoryStorage, GrowingAWrappedBufferMovesItsContentIntoAnOwnedOne)
{
    char buffer[4] = {'a', 'b', 'c', 'd'};
    ContiguousMemoryStorage* storage = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, buffer, 4, false);
    storage->SetSize(6);
    EXPECT_TRUE(storage->IsOwned());
    EXPECT_EQ(storage->GetCapacity(), 6u);
    EXPECT_EQ(storage->Write(0, 1, "A"), 1u);
    std::string bytes(6, '?');
    EXPECT_EQ(storage->Read(0, 6, bytes.data()), 6u);
    EXPECT_EQ(bytes, std::string("Abcd\0\0", 6));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Shrinking keeps the capacity.
    storage->SetSize(2);
    EXPECT_EQ(storage->GetCapacity(), 6u);
    EXPECT_EQ(storage->GetSize(), 2u);
    storage->Release();
}

TEST(ContiguousMemoryStorage, CloneIsAContiguousCopyUnderTheFileLabel)
{
    char buffer[5] = {'h', 'e', 'l', 'l', 'o'};
    ContiguousMemoryStorage* storage = ZANTH_NEW(ContiguousMemoryStorage, kMemTest)(kMemTest, buffer, 5, false);
    DataStorage* copy = storage->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<ContiguousMemoryStorage*>(copy), nullptr);
    EXPECT_EQ(copy->GetMemoryLabel(), kMemFile);
    EXPECT_EQ(copy->Write(0, 1, "J"), 1u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    std::string bytes(5, '?');
    copy->Read(0, 5, bytes.data());
    EXPECT_EQ(bytes, "Jello");
    copy->Release();
    storage->Release();
}

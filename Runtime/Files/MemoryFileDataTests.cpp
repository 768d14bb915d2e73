#include "Runtime/Files/MemoryFileData.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A small block size shows the block boundaries with few bytes.
const uint32_t kTestBlockSize = 16;

BlockMemoryFileData* NewBlockData(uint32_t blockSize = kTestBlockSize)
{
    return ZANTH_NEW(BlockMemoryFileData, kMemFile)(kMemFile, blockSize);
}

std::string ReadAll(MemoryFileData& data)
{
    std::string bytes(static_cast<size_t>(data.Size()), '?');
    uint64_t got = data.ReadAt(0, bytes.size(), bytes.data());
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}
} // namespace

TEST(MemoryFileData, WritesAcrossBlockBoundariesReadBackInOrder)
{
    BlockMemoryFileData* data = NewBlockData();
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz"; // 36 bytes: three blocks of 16
    EXPECT_EQ(data->WriteAt(0, text.size(), text.data()), text.size());
    EXPECT_EQ(data->Size(), 36u);
    EXPECT_EQ(ReadAll(*data), text);

    char middle[8] = {};
    EXPECT_EQ(data->ReadAt(12, 8, middle), 8u);
    EXPECT_EQ(std::string(middle, 8), "cdefghij");
    data->Release(kMemFile);
}

TEST(MemoryFileData, BlocksNeverWrittenReadAsZeros)
{
    BlockMemoryFileData* data = NewBlockData();
    // Blocks 0 and 1 are skipped; the write lands in the middle of block 2.
    EXPECT_EQ(data->WriteAt(40, 4, "WXYZ"), 4u);
    EXPECT_EQ(data->Size(), 44u);

    std::string bytes(44, '?');
    EXPECT_EQ(data->ReadAt(0, bytes.size(), bytes.data()), 44u);
    EXPECT_EQ(bytes, std::string(40, '\0') + "WXYZ");
    data->Release(kMemFile);
}

TEST(MemoryFileData, ReadsStopAtTheSize)
{
    BlockMemoryFileData* data = NewBlockData();
    data->WriteAt(0, 10, "abcdefghij");
    char buffer[16] = {};
    struct Case
    {
        uint64_t position;
        uint64_t length;
        uint64_t expected;
    };
    const Case cases[] = {{8, 100, 2}, {10, 5, 0}, {11, 1, 0}, {0, 0, 0}, {UINT64_MAX, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(data->ReadAt(c.position, c.length, buffer), c.expected) << "at " << c.position;
    data->Release(kMemFile);
}

TEST(MemoryFileData, ShrunkBytesReadAsZerosWhenTheFileGrowsAgain)
{
    BlockMemoryFileData* data = NewBlockData();
    const std::string text(40, 'x');
    data->WriteAt(0, text.size(), text.data());
    data->SetSize(5);
    EXPECT_EQ(data->Size(), 5u);
    data->SetSize(40);
    std::string expected = std::string(5, 'x') + std::string(35, '\0');
    EXPECT_EQ(ReadAll(*data), expected);
    data->Release(kMemFile);
}

TEST(MemoryFileData, CloneIsAnIndependentCopy)
{
    BlockMemoryFileData* original = NewBlockData();
    original->WriteAt(0, 20, "first version, block");
    MemoryFileData* copy = original->Clone();
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(ReadAll(*copy), "first version, block");

    original->WriteAt(0, 5, "FIRST");
    copy->WriteAt(15, 5, "BLOCK");
    EXPECT_EQ(ReadAll(*original), "FIRST version, block");
    EXPECT_EQ(ReadAll(*copy), "first version, BLOCK");
    copy->Release(kMemFile);
    original->Release(kMemFile);
}

TEST(MemoryFileData, CloneOfContiguousContentsCanGrow)
{
    char buffer[4] = {'a', 'b', 'c', 'd'};
    ContiguousMemoryFileData* contiguous = ZANTH_NEW(ContiguousMemoryFileData, kMemFile)(kMemFile, buffer, 4, false);
    MemoryFileData* copy = contiguous->Clone();
    EXPECT_EQ(copy->WriteAt(4, 3, "efg"), 3u);
    EXPECT_EQ(ReadAll(*copy), "abcdefg");
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    copy->Release(kMemFile);
    contiguous->Release(kMemFile);
}

TEST(MemoryFileData, ContiguousContentsAreTheCallersBuffer)
{
    char buffer[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    ContiguousMemoryFileData* data = ZANTH_NEW(ContiguousMemoryFileData, kMemFile)(kMemFile, buffer, 8, false);
    EXPECT_EQ(ReadAll(*data), "12345678");
    EXPECT_EQ(data->WriteAt(2, 2, "ab"), 2u);
    EXPECT_EQ(std::string(buffer, 8), "12ab5678");
    // The caller's buffer has no room beyond its size: the write is cut there.
    EXPECT_EQ(data->WriteAt(6, 4, "WXYZ"), 2u);
    EXPECT_EQ(std::string(buffer, 8), "12ab56WX");
    EXPECT_EQ(data->WriteAt(8, 1, "!"), 0u);
    EXPECT_EQ(data->Size(), 8u);

    void* memory = nullptr;
    EXPECT_TRUE(data->LockMemory(&memory));
    EXPECT_EQ(memory, static_cast<void*>(buffer));
    data->UnlockMemory(memory);
    // Not owned: freeing this stack buffer here would be reported by the sanitizer build.
    data->Release(kMemFile);
}

TEST(MemoryFileData, OwnedContiguousBufferGoesWithTheContents)
{
    char* buffer = static_cast<char*>(ZANTH_MALLOC(kMemFile, 3));
    memcpy(buffer, "abc", 3);
    ContiguousMemoryFileData* data = ZANTH_NEW(ContiguousMemoryFileData, kMemFile)(kMemFile, buffer, 3, true);
    EXPECT_EQ(ReadAll(*data), "abc");
    // The sanitizer build reports the buffer as leaked if the release does not free it.
    data->Release(kMemFile);
}

TEST(MemoryFileData, LockMemoryGivesTheWholeContentsAsOneBlock)
{
    BlockMemoryFileData* single = NewBlockData();
    single->WriteAt(0, 6, "inside");
    void* memory = nullptr;
    EXPECT_TRUE(single->LockMemory(&memory));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(memory), 6), "inside");
    single->UnlockMemory(memory);
    single->Release(kMemFile);

    BlockMemoryFileData* spread = NewBlockData();
    const std::string text = "spread over three blocks of sixteen bytes";
    spread->WriteAt(0, text.size(), text.data());
    EXPECT_TRUE(spread->LockMemory(&memory));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(memory), text.size()), text);
    spread->UnlockMemory(memory);
    spread->Release(kMemFile);

    BlockMemoryFileData* empty = NewBlockData();
    EXPECT_TRUE(empty->LockMemory(&memory));
    EXPECT_EQ(memory, nullptr);
    empty->UnlockMemory(memory);
    empty->Release(kMemFile);
}

TEST(MemoryFileData, LastReleaseDestroysTheContents)
{
    BlockMemoryFileData* data = NewBlockData();
    EXPECT_EQ(data->GetRefCount(), 1);
    data->AddRef();
    data->AddRef();
    EXPECT_EQ(data->GetRefCount(), 3);
    data->Release(kMemFile);
    data->Release(kMemFile);
    EXPECT_EQ(data->GetRefCount(), 1);
    data->WriteAt(0, 1, "x");
    // The sanitizer build reports a use after free above, or a leak here, if the count is wrong.
    data->Release(kMemFile);
}

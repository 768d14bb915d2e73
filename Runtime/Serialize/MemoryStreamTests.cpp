#include "Runtime/Serialize/MemoryStream.h"

#include "Runtime/Logging/Log.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t*> MemoryStreamBlocksOf(const MemoryStream& stream)
{
    return std::vector<uint8_t*>(stream.GetBlocks(), stream.GetBlocks() + stream.GetBlockCount());
}

TEST(MemoryStream, SetLengthKeepsOneBlockMoreThanWholeBlocksOfTheLength)
{
    struct LengthCase
    {
        uint32_t length;
        size_t blocks;
    };
    const LengthCase cases[] = {{0, 1}, {255, 1}, {256, 2}, {1000, 4}, {1023, 4}, {1024, 5}};
    MemoryStream stream(kMemTempAlloc, kMemTempAlloc, 256);
    EXPECT_EQ(0u, stream.GetFileLength());
    EXPECT_EQ(0u, stream.GetBlockCount());
    for (const LengthCase& c : cases)
    {
        EXPECT_TRUE(stream.SetLength(c.length));
        EXPECT_EQ(c.blocks, stream.GetBlockCount()) << c.length;
        EXPECT_EQ(c.length, stream.GetFileLength());
    }
}

TEST(MemoryStream, LockBlockCreatesEveryBlockUpToTheIndex)
{
    MemoryStream stream(kMemTempAlloc, kMemTempAlloc, 256);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    stream.LockBlock(5, &begin, &end);
    ASSERT_EQ(6u, stream.GetBlockCount());
    EXPECT_EQ(stream.GetBlocks()[5], begin);
    EXPECT_EQ(256, end - begin);
    EXPECT_EQ(1, stream.GetLockCount());
    for (uint8_t* block : MemoryStreamBlocksOf(stream))
    {
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    }
    // Every block is writable over its whole size.
    memset(begin, 0x5A, 256);

    // A lower index keeps the higher blocks.
    std::vector<uint8_t*> before = MemoryStreamBlocksOf(stream);
    stream.LockBlock(1, &begin, &end);
    EXPECT_EQ(before, MemoryStreamBlocksOf(stream));
    EXPECT_EQ(before[1], begin);
    EXPECT_EQ(2, stream.GetLockCount());

    // Shrinking to 300 bytes frees blocks 2..5 and keeps the first two where they were.
    stream.UnlockCacheBlock(5);
    stream.UnlockCacheBlock(1);
    EXPECT_EQ(0, stream.GetLockCount());
    EXPECT_TRUE(stream.SetLength(300));
    ASSERT_EQ(2u, stream.GetBlockCount());
    EXPECT_EQ(before[0], stream.GetBlocks()[0]);
    EXPECT_EQ(before[1], stream.GetBlocks()[1]);
}

TEST(MemoryStream, LockCountDoesNotProtectBlocksFromSetLength)
{
    MemoryStream stream(kMemTempAlloc, kMemTempAlloc, 256);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    stream.LockBlock(3, &begin, &end);
    stream.LockBlock(3, &begin, &end);
    stream.UnlockCacheBlock(3);
    EXPECT_EQ(1, stream.GetLockCount());
    stream.SetLength(0);
    EXPECT_EQ(1u, stream.GetBlockCount());
    EXPECT_EQ(1, stream.GetLockCount());
}

TEST(MemoryStream, BlockTableGrowsByDoublingOrToExactlyWhatIsNeeded)
{
    MemoryStream stream(kMemDefault, kMemDefault, 2);
    EXPECT_EQ(2u, stream.GetBlockTableCapacity());
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    stream.LockBlock(2, &begin, &end);
    EXPECT_EQ(4u, stream.GetBlockTableCapacity());
    stream.LockBlock(9, &begin, &end);
    EXPECT_EQ(10u, stream.GetBlockTableCapacity());
    stream.SetLength(10 * 256);
    EXPECT_EQ(11u, stream.GetBlockCount());
    EXPECT_EQ(20u, stream.GetBlockTableCapacity());
}

TEST(MemoryStream, TableBufferOfTheCallerIsUsedButNeverFreed)
{
    uint8_t* table[4];
    for (uint8_t*& slot : table)
        slot = reinterpret_cast<uint8_t*>(uintptr_t(0xDEAD));
    {
        MemoryStream stream(kMemTempAlloc, kMemTempAlloc, table, 4);
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        stream.LockBlock(2, &begin, &end);
        EXPECT_FALSE(stream.OwnsBlockTable());
        EXPECT_EQ(table, stream.GetBlocks());
        EXPECT_EQ(table[2], begin);
        stream.UnlockCacheBlock(2);
    }
    // The destructor freed the blocks, not the table: the caller's slots still hold what was written.
    EXPECT_NE(reinterpret_cast<uint8_t*>(uintptr_t(0xDEAD)), table[0]);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(uintptr_t(0xDEAD)), table[3]);

    uint8_t* small[2];
    MemoryStream outgrown(kMemTempAlloc, kMemTempAlloc, small, 2);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    outgrown.LockBlock(4, &begin, &end);
    EXPECT_TRUE(outgrown.OwnsBlockTable());
    EXPECT_NE(small, outgrown.GetBlocks());
    EXPECT_EQ(5u, outgrown.GetBlockCount());
    EXPECT_EQ(begin, outgrown.GetBlocks()[4]);
}

TEST(MemoryStream, BaseInterfaceReachesTheStreamsOperations)
{
    CacheWriterBase* cache = new MemoryStream(kMemTempAlloc, kMemTempAlloc, 256);
    EXPECT_EQ(256, cache->GetCacheBlockSize());
    EXPECT_EQ("MemoryStream", cache->GetPathName());
    EXPECT_EQ(0, cache->ReservedQuery());
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    cache->LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(3u, static_cast<MemoryStream*>(cache)->GetBlockCount());
    cache->UnlockCacheBlock(0);
    EXPECT_EQ(0, static_cast<MemoryStream*>(cache)->GetLockCount());
    EXPECT_TRUE(cache->CompleteWriting(1000));
    EXPECT_EQ(1000u, static_cast<MemoryStream*>(cache)->GetFileLength());
    EXPECT_EQ(4u, static_cast<MemoryStream*>(cache)->GetBlockCount());

    {
        LogCapture capture;
        EXPECT_EQ(nullptr, cache->GetAddressOfMemory());
        std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("GetAddressOfMemory called on CacheWriterBase which does not support it", entries[0].message);
        EXPECT_NE(0u, entries[0].mode & kLogModeError);
    }
    // The deleting destructor through the base frees the blocks, the table and the stream.
    delete cache;
}

#if defined(__GXX_ABI_VERSION)
// Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset of its
// slot in the virtual table; the two destructors take slots 0 and 1.
template<class MemberFunction>
ptrdiff_t CacheWriterVirtualSlotOf(MemberFunction function)
{
    struct Representation
    {
        ptrdiff_t pointer;
        ptrdiff_t adjustment;
    };
    static_assert(sizeof(MemberFunction) == sizeof(Representation), "Itanium member function pointer");
    Representation representation;
    memcpy(&representation, &function, sizeof(representation));
    return (representation.pointer - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

TEST(MemoryStream, VirtualOperationsTakeTheSlotsOfTheCacheWriterInterface)
{
    EXPECT_EQ(2, CacheWriterVirtualSlotOf(&CacheWriterBase::CompleteWriting));
    EXPECT_EQ(3, CacheWriterVirtualSlotOf(&CacheWriterBase::ReservedQuery));
    EXPECT_EQ(4, CacheWriterVirtualSlotOf(&CacheWriterBase::LockCacheBlock));
    EXPECT_EQ(5, CacheWriterVirtualSlotOf(&CacheWriterBase::UnlockCacheBlock));
    EXPECT_EQ(6, CacheWriterVirtualSlotOf(&CacheWriterBase::GetCacheBlockSize));
    EXPECT_EQ(7, CacheWriterVirtualSlotOf(&CacheWriterBase::GetPathName));
    EXPECT_EQ(8, CacheWriterVirtualSlotOf(&CacheWriterBase::GetAddressOfMemory));
    EXPECT_EQ(2, CacheWriterVirtualSlotOf(&MemoryStream::CompleteWriting));
    EXPECT_EQ(4, CacheWriterVirtualSlotOf(&MemoryStream::LockCacheBlock));
    EXPECT_EQ(9, CacheWriterVirtualSlotOf(&MemoryStream::GetFileLength));
}
#endif

TEST(MemoryStream, CachedWriterWritesAcrossBlocksAndEndsTheContents)
{
    MemoryStream stream(kMemTempAlloc, kMemTempAlloc, 256);
    CachedWriter writer;
    writer.InitWrite(stream);
    EXPECT_EQ(1u, stream.GetBlockCount());
    EXPECT_EQ(1, stream.GetLockCount());

    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    writer.Write(data.data(), 100);
    writer.Write(data.data() + 100, 256);
    writer.Write(data.data() + 356, 244);
    EXPECT_EQ(600u, writer.GetPosition());
    EXPECT_EQ(1, stream.GetLockCount());

    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(0, stream.GetLockCount());
    EXPECT_EQ(600u, stream.GetFileLength());
    ASSERT_EQ(3u, stream.GetBlockCount());
    std::vector<uint8_t> read;
    for (size_t offset = 0; offset < 600; offset += 256)
    {
        size_t count = 600 - offset < 256 ? 600 - offset : 256;
        const uint8_t* block = stream.GetBlocks()[offset / 256];
        read.insert(read.end(), block, block + count);
    }
    EXPECT_EQ(data, read);
}

TEST(MemoryStream, WriteEndingAtABlockBoundaryHasLockedTheNextBlock)
{
    MemoryStream stream(kMemTempAlloc, kMemTempAlloc, 256);
    CachedWriter writer;
    writer.InitWrite(stream);
    uint8_t bytes[256] = {};
    writer.Write(bytes, 256);
    writer.Write(bytes, 256);
    EXPECT_EQ(3u, stream.GetBlockCount());
    EXPECT_EQ(512u, writer.GetPosition());
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(512u, stream.GetFileLength());
    EXPECT_EQ(3u, stream.GetBlockCount());
    EXPECT_EQ(0, stream.GetLockCount());
}
} // namespace

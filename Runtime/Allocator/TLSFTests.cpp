#include "Runtime/Allocator/TLSF.h"

#include "Runtime/Logging/Core/LogCore.h"

#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace
{
// A 16-byte aligned buffer from the system, as the heap gives its pools.
class TLSFTestPoolMemory
{
public:
    explicit TLSFTestPoolMemory(size_t size) : m_Size(size)
    {
        if (posix_memalign(&m_Memory, 16, size) != 0)
            m_Memory = nullptr;
    }
    ~TLSFTestPoolMemory() { free(m_Memory); }
    void* Get() const { return m_Memory; }
    size_t Size() const { return m_Size; }

private:
    void* m_Memory = nullptr;
    size_t m_Size;
};

struct TLSFTestBlock
{
    void* ptr;
    size_t size;
    int used;
};

void TLSFTestCollectWalker(void* ptr, size_t size, int used, void* user)
{
    static_cast<std::vector<TLSFTestBlock>*>(user)->push_back({ptr, size, used});
}

std::vector<TLSFTestBlock> TLSFTestBlocks(tlsf_pointer tlsf)
{
    std::vector<TLSFTestBlock> blocks;
    tlsf_walk_heap(tlsf, TLSFTestCollectWalker, &blocks);
    return blocks;
}

// The header of a block starts this far below its pointer: the previous-physical word and the
// size word.
constexpr size_t kTLSFTestHeaderOffset = 2 * sizeof(void*);

bool TLSFTestIs64Bit()
{
    return sizeof(void*) == 8;
}
}

TEST(TLSF, LayoutNumbersFollowTheHostWordSizeAndTheSixteenByteGranularity)
{
    // Blocks are 16-byte aligned on every host: 32 second-level classes of 16-byte steps below
    // 512 bytes, then 22 first-level classes up to 2^30. A used block costs its size word padded
    // to 16 bytes.
    if (TLSFTestIs64Bit())
    {
        // Control structure: null block (4 words), first-level bitmap, 22 second-level bitmaps
        // (124 bytes, padded to 128) and 22 x 32 list heads of 8 bytes = 5760; plus the first
        // block's and the sentinel's 16-byte headers.
        EXPECT_EQ(5792u, tlsf_overhead());
        // The two free-list links.
        EXPECT_EQ(16u, tlsf_block_size_min());
        EXPECT_EQ(5792u + 16u, tlsf_pool_size_min());
        EXPECT_EQ(5792u + (1u << 30) - 16u, tlsf_pool_size_max());
    }
    else
    {
        // 16 + 4 + 88 + 22 x 32 x 4 = 2924, padded to 2928, plus two 16-byte headers.
        EXPECT_EQ(2960u, tlsf_overhead());
        EXPECT_EQ(16u, tlsf_block_size_min());
        EXPECT_EQ(2976u, tlsf_pool_size_min());
        EXPECT_EQ(2960u + (1u << 30) - 16u, tlsf_pool_size_max());
    }
    EXPECT_EQ(16u, tlsf_align_size());
    EXPECT_EQ(size_t(1) << 30, tlsf_block_size_max());
}

TEST(TLSF, CreateRefusesPoolsOutsideTheBoundsAndPrintsThem)
{
    TLSFTestPoolMemory memory(tlsf_pool_size_min() + 64);
    char expected[128];
    snprintf(expected, sizeof(expected), "tlsf_create: Pool size must be between %u and %u bytes.\n",
             static_cast<unsigned>(tlsf_pool_size_min()), static_cast<unsigned>(tlsf_pool_size_max()));

    const size_t refused[] = {0, 16, tlsf_overhead(), tlsf_pool_size_min() - 1};
    for (size_t bytes : refused)
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, tlsf_create(memory.Get(), bytes)) << bytes;
        EXPECT_EQ(expected, console.Output()) << bytes;
    }

    ConsoleCapture console;
    tlsf_pointer tlsf = tlsf_create(memory.Get(), tlsf_pool_size_min());
    ASSERT_EQ(memory.Get(), tlsf);
    EXPECT_EQ("", console.Output());
    // The smallest pool holds exactly one smallest block.
    void* p = tlsf_memalign(tlsf, tlsf_align_size(), 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(tlsf_block_size_min(), tlsf_block_size(p));
    EXPECT_EQ(nullptr, tlsf_memalign(tlsf, tlsf_align_size(), 1));
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
}

TEST(TLSF, LargestPoolIsAcceptedAndOneByteMoreIsNot)
{
    // Address space only: the pool writes its control structure, a block in the middle and the
    // sentinel at the end.
    const size_t mappedSize = tlsf_pool_size_max() + 4096;
    void* memory = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(MAP_FAILED, memory);
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, tlsf_create(memory, tlsf_pool_size_max() + tlsf_align_size()));
        EXPECT_NE("", console.Output());
    }
    tlsf_pointer tlsf = tlsf_create(memory, tlsf_pool_size_max());
    ASSERT_NE(nullptr, tlsf);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    std::vector<TLSFTestBlock> blocks = TLSFTestBlocks(tlsf);
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(tlsf_block_size_max() - tlsf_align_size(), blocks[0].size);

    void* half = tlsf_memalign(tlsf, 16, size_t(1) << 29);
    ASSERT_NE(nullptr, half);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    tlsf_free(tlsf, half);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    blocks = TLSFTestBlocks(tlsf);
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(tlsf_block_size_max() - tlsf_align_size(), blocks[0].size);
    munmap(memory, mappedSize);
}

TEST(TLSF, AlignedBlocksHonourTheAlignmentAndGapsBecomeFreeBlocks)
{
    TLSFTestPoolMemory memory(256 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);

    const size_t alignments[] = {8, 16, 32, 64, 128, 4096};
    std::vector<void*> blocks;
    for (size_t alignment : alignments)
    {
        for (size_t size : {1, 24, 100, 1000})
        {
            void* p = tlsf_memalign(tlsf, alignment, size);
            ASSERT_NE(nullptr, p) << alignment << " " << size;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment) << alignment << " " << size;
            EXPECT_GE(tlsf_block_size(p), size);
            memset(p, 0x5C, size);
            blocks.push_back(p);
        }
    }
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    // Every free block in the pool, alignment gaps included, can hold the free-list links.
    for (const TLSFTestBlock& block : TLSFTestBlocks(tlsf))
    {
        if (!block.used)
        {
            EXPECT_GE(block.size, tlsf_block_size_min()) << block.ptr;
        }
    }
    for (void* p : blocks)
        tlsf_free(tlsf, p);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    EXPECT_EQ(1u, TLSFTestBlocks(tlsf).size());
}

TEST(TLSF, RequestsAtTheGranularityLeaveNoAlignmentGaps)
{
    TLSFTestPoolMemory memory(64 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    struct Case
    {
        size_t size;
        size_t alignment;
        size_t blockSize;
    };
    const Case cases[] = {
        {1, 1, 16}, {16, 16, 16}, {17, 8, 32}, {24, 16, 32}, {100, 4, 112}, {256, 16, 256}, {1000, 16, 1008},
    };
    std::vector<void*> blocks;
    char* expected = nullptr;
    for (const Case& c : cases)
    {
        void* p = tlsf_memalign(tlsf, c.alignment, c.size);
        ASSERT_NE(nullptr, p) << c.size;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16) << c.size;
        EXPECT_EQ(c.blockSize, tlsf_block_size(p)) << c.size;
        // Each block follows the one before after a 16-byte header, with no gap block between.
        if (expected != nullptr)
        {
            EXPECT_EQ(expected, p) << c.size;
        }
        expected = static_cast<char*>(p) + c.blockSize + 16;
        blocks.push_back(p);
    }
    std::vector<TLSFTestBlock> walk = TLSFTestBlocks(tlsf);
    ASSERT_EQ(blocks.size() + 1, walk.size());
    EXPECT_EQ(0, walk.back().used);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    for (void* p : blocks)
        tlsf_free(tlsf, p);
    EXPECT_EQ(1u, TLSFTestBlocks(tlsf).size());
}

TEST(TLSF, RequestsThatCanNeverFitFailAndLeaveThePoolIntact)
{
    TLSFTestPoolMemory memory(64 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    const size_t sizes[] = {0, 64 * 1024, size_t(1) << 30, (size_t(1) << 30) - 8, SIZE_MAX, SIZE_MAX - 64};
    for (size_t size : sizes)
    {
        for (size_t alignment : {8, 16, 64})
        {
            EXPECT_EQ(nullptr, tlsf_memalign(tlsf, alignment, size)) << size << " " << alignment;
            EXPECT_EQ(0, tlsf_check_heap(tlsf));
        }
    }
    // Not a power of two.
    EXPECT_EQ(nullptr, tlsf_memalign(tlsf, 48, 16));
    std::vector<TLSFTestBlock> blocks = TLSFTestBlocks(tlsf);
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(0, blocks[0].used);
}

namespace
{
// Every request of a size that rounds up to a class past the last one fails, on a pool whose
// memory held other bytes before.
bool TLSFTestRefusesRequestsPastTheLastClass()
{
    TLSFTestPoolMemory memory(64 * 1024);
    memset(memory.Get(), 0xFF, memory.Size());
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    if (tlsf == nullptr)
        return false;
    // Blocks below 2^30 fall in classes of steps of 2^24 at the top. The first size only lacks room;
    // the others survive rounding to the granularity but round up to a class past the last one.
    // Alignments up to the granularity search once, larger ones search with room for a gap.
    const size_t sizes[] = {(size_t(1) << 30) - (size_t(1) << 24), (size_t(1) << 30) - (size_t(1) << 24) + 16,
                            (size_t(1) << 30) - 4096, (size_t(1) << 30) - 16};
    const size_t alignments[] = {8, 16, 64, 4096};
    for (size_t size : sizes)
        for (size_t alignment : alignments)
            if (tlsf_memalign(tlsf, alignment, size) != nullptr || tlsf_check_heap(tlsf) != 0)
                return false;
    return TLSFTestBlocks(tlsf).size() == 1;
}
}

// Runs in a child process: a search that ran past the last class would read beyond the class
// tables into what the memory held, and could crash the test program.
TEST(TLSF, RequestsThatRoundUpPastTheLastClassFailOnAPoolOfUnclearedMemory)
{
    EXPECT_EXIT(_exit(TLSFTestRefusesRequestsPastTheLastClass() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(TLSF, FreeCoalescesWithBothNeighbours)
{
    TLSFTestPoolMemory memory(64 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    void* a = tlsf_memalign(tlsf, 8, 200);
    void* b = tlsf_memalign(tlsf, 8, 200);
    void* c = tlsf_memalign(tlsf, 8, 200);
    void* d = tlsf_memalign(tlsf, 8, 200);
    ASSERT_TRUE(a && b && c && d);
    // 200 bytes become 208, and the blocks follow each other with one 16-byte header between them.
    EXPECT_EQ(208u, tlsf_block_size(a));
    EXPECT_EQ(static_cast<char*>(a) + 208 + 16, b);

    tlsf_free(tlsf, a);
    tlsf_free(tlsf, c);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    EXPECT_EQ(5u, TLSFTestBlocks(tlsf).size());  // a free, b, c free, d, tail free
    tlsf_free(tlsf, b);                          // joins a and c
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    std::vector<TLSFTestBlock> blocks = TLSFTestBlocks(tlsf);
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(a, blocks[0].ptr);
    EXPECT_EQ(3u * 208 + 2 * 16, blocks[0].size);
    EXPECT_EQ(0, blocks[0].used);
    tlsf_free(tlsf, d);
    EXPECT_EQ(1u, TLSFTestBlocks(tlsf).size());
}

TEST(TLSF, AlignedReallocationGrowsInPlaceShrinksAndMoves)
{
    TLSFTestPoolMemory memory(64 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);

    void* a = tlsf_memalign(tlsf, 16, 100);
    ASSERT_NE(nullptr, a);
    memset(a, 0x11, 100);

    // The successor is the free tail: the block grows in place.
    void* grown = tlsf_realloc_aligned(tlsf, a, 16, 400);
    EXPECT_EQ(a, grown);
    EXPECT_EQ(400u, tlsf_block_size(grown));
    EXPECT_EQ(0x11, static_cast<unsigned char*>(grown)[99]);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));

    // Shrinking splits the remainder off and merges it with the free tail.
    void* shrunk = tlsf_realloc_aligned(tlsf, grown, 16, 64);
    EXPECT_EQ(a, shrunk);
    EXPECT_EQ(64u, tlsf_block_size(shrunk));
    EXPECT_EQ(0, tlsf_check_heap(tlsf));

    // A used successor forces a move; the contents come along.
    void* neighbour = tlsf_memalign(tlsf, 16, 32);
    ASSERT_NE(nullptr, neighbour);
    void* moved = tlsf_realloc_aligned(tlsf, shrunk, 16, 2000);
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(a, moved);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(moved) % 16);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0x11, static_cast<unsigned char*>(moved)[i]) << i;
    EXPECT_EQ(0, tlsf_check_heap(tlsf));

    // A pointer that is not aligned to the new alignment moves to one that is.
    void* realigned = tlsf_realloc_aligned(tlsf, moved, 4096, 2000);
    ASSERT_NE(nullptr, realigned);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(realigned) % 4096);
    EXPECT_EQ(0x11, static_cast<unsigned char*>(realigned)[63]);

    // No room: null, and the old block stays as it was.
    EXPECT_EQ(nullptr, tlsf_realloc_aligned(tlsf, realigned, 16, 1 << 20));
    EXPECT_EQ(nullptr, tlsf_realloc_aligned(tlsf, realigned, 16, SIZE_MAX));
    EXPECT_EQ(2000u, tlsf_block_size(realigned));
    EXPECT_EQ(0x11, static_cast<unsigned char*>(realigned)[0]);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));

    // Null allocates, size 0 frees.
    void* fresh = tlsf_realloc_aligned(tlsf, nullptr, 16, 48);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(nullptr, tlsf_realloc_aligned(tlsf, fresh, 16, 0));
    tlsf_free(tlsf, realigned);
    tlsf_free(tlsf, neighbour);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    EXPECT_EQ(1u, TLSFTestBlocks(tlsf).size());
}

TEST(TLSF, RandomAllocReallocFreeMatchesAModel)
{
    TLSFTestPoolMemory memory(1024 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    const size_t poolBlock = TLSFTestBlocks(tlsf)[0].size;

    struct Live
    {
        size_t size;
        size_t alignment;
        unsigned char fill;
    };
    std::map<uintptr_t, Live> live;
    std::mt19937 random(1234);
    const size_t alignments[] = {8, 16, 32, 64, 256};

    auto holdsFill = [](uintptr_t address, const Live& block) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(address);
        for (size_t i = 0; i < block.size; ++i)
            if (bytes[i] != block.fill)
                return false;
        return true;
    };

    for (int step = 0; step < 20000; ++step)
    {
        const unsigned choice = random() % 10;
        if (choice < 4 || live.empty())
        {
            size_t size = 1 + random() % (random() % 8 == 0 ? 16384 : 512);
            size_t alignment = alignments[random() % 5];
            void* p = tlsf_memalign(tlsf, alignment, size);
            if (p == nullptr)
                continue;
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment);
            ASSERT_GE(tlsf_block_size(p), size);
            Live block = {size, alignment, static_cast<unsigned char>(random())};
            memset(p, block.fill, size);
            ASSERT_TRUE(live.emplace(reinterpret_cast<uintptr_t>(p), block).second) << "block handed out twice";
        }
        else
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            ASSERT_TRUE(holdsFill(it->first, it->second)) << "block overwritten";
            if (choice < 7)
            {
                Live block = it->second;
                size_t newSize = 1 + random() % 4096;
                void* q = tlsf_realloc_aligned(tlsf, reinterpret_cast<void*>(it->first), block.alignment, newSize);
                if (q == nullptr)
                    continue;  // no room: the old block stays
                live.erase(it);
                ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(q) % block.alignment);
                ASSERT_GE(tlsf_block_size(q), newSize);
                const unsigned char* bytes = static_cast<const unsigned char*>(q);
                for (size_t i = 0; i < std::min(block.size, newSize); ++i)
                    ASSERT_EQ(block.fill, bytes[i]) << "contents lost by realloc";
                block.size = newSize;
                block.fill = static_cast<unsigned char>(random());
                memset(q, block.fill, newSize);
                ASSERT_TRUE(live.emplace(reinterpret_cast<uintptr_t>(q), block).second);
            }
            else
            {
                tlsf_free(tlsf, reinterpret_cast<void*>(it->first));
                live.erase(it);
            }
        }

        if (step % 500 == 0)
        {
            ASSERT_EQ(0, tlsf_check_heap(tlsf)) << step;
            // The walk sees exactly the model's blocks as used, with no overlap.
            size_t used = 0;
            uintptr_t previousEnd = 0;
            for (const TLSFTestBlock& block : TLSFTestBlocks(tlsf))
            {
                const uintptr_t address = reinterpret_cast<uintptr_t>(block.ptr);
                ASSERT_GE(address, previousEnd);
                previousEnd = address + block.size;
                if (!block.used)
                    continue;
                ++used;
                auto it = live.find(address);
                ASSERT_NE(live.end(), it) << "used block unknown to the model";
                ASSERT_GE(block.size, it->second.size);
            }
            ASSERT_EQ(live.size(), used);
        }
    }

    for (const auto& entry : live)
    {
        ASSERT_TRUE(holdsFill(entry.first, entry.second));
        tlsf_free(tlsf, reinterpret_cast<void*>(entry.first));
    }
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    std::vector<TLSFTestBlock> blocks = TLSFTestBlocks(tlsf);
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(poolBlock, blocks[0].size);
}

TEST(TLSF, TheLastFreedBlockOfAClassIsServedFirst)
{
    TLSFTestPoolMemory memory(64 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    // Two 96-byte holes kept apart by used blocks, both in the 96-byte class.
    void* first = tlsf_memalign(tlsf, 16, 96);
    void* keepFirst = tlsf_memalign(tlsf, 16, 32);
    void* second = tlsf_memalign(tlsf, 16, 96);
    void* keepSecond = tlsf_memalign(tlsf, 16, 32);
    ASSERT_TRUE(first && keepFirst && second && keepSecond);
    tlsf_free(tlsf, first);
    tlsf_free(tlsf, second);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    EXPECT_EQ(second, tlsf_memalign(tlsf, 16, 96));
    EXPECT_EQ(first, tlsf_memalign(tlsf, 16, 96));
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
}

TEST(TLSF, FreeMergesWithNeighboursWhetherOrNotTheyHeadTheirLists)
{
    // Blocks 0-4, 6 and 8 hold 96 bytes, 5 and 7 hold 8192; the pool's free tail follows 8. Free
    // blocks of a class are listed newest first, so the order of the frees decides whether the
    // neighbours of the last block freed head their lists, and a merge with an 8192-byte block
    // stays in that block's class (8192 to 8447 bytes).
    const size_t sizes[] = {96, 96, 96, 96, 96, 8192, 96, 8192, 96};
    constexpr int kBlockCount = sizeof(sizes) / sizeof(sizes[0]);
    struct Case
    {
        const char* name;
        std::vector<int> freeOrder;
    };
    const Case cases[] = {
        {"next heads its list", {3, 2}},
        {"next is behind another block", {3, 0, 2}},
        {"previous heads its list", {1, 2}},
        {"previous is behind another block", {1, 4, 2}},
        {"both neighbours, previous heads", {3, 1, 2}},
        {"both neighbours, next heads", {1, 3, 2}},
        {"both neighbours behind others", {1, 3, 0, 2}},
        {"previous keeps its place in its class", {5, 6}},
        {"the merged block takes the next's place in its class", {7, 6}},
        {"both large neighbours leave their class", {5, 7, 6}},
        {"merges into the free tail", {8}},
        {"everything, in a scattered order", {0, 8, 2, 6, 4, 1, 7, 5, 3}},
    };
    for (const Case& c : cases)
    {
        TLSFTestPoolMemory memory(64 * 1024);
        tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
        ASSERT_NE(nullptr, tlsf);
        const size_t poolBlock = TLSFTestBlocks(tlsf)[0].size;
        std::vector<void*> blocks;
        for (size_t size : sizes)
            blocks.push_back(tlsf_memalign(tlsf, 16, size));
        std::vector<bool> freed(kBlockCount, false);
        for (int index : c.freeOrder)
        {
            tlsf_free(tlsf, blocks[index]);
            freed[index] = true;
            ASSERT_EQ(0, tlsf_check_heap(tlsf)) << c.name << ", after freeing " << index;
        }

        // The used blocks are exactly the ones not freed, no two free blocks are neighbours, and
        // every byte of the pool is still accounted for, headers included.
        std::vector<TLSFTestBlock> walk = TLSFTestBlocks(tlsf);
        std::vector<void*> used;
        size_t total = 0;
        for (size_t i = 0; i < walk.size(); ++i)
        {
            total += walk[i].size + 16;
            if (walk[i].used)
            {
                used.push_back(walk[i].ptr);
            }
            else if (i > 0)
            {
                EXPECT_TRUE(walk[i - 1].used) << c.name << ", block " << i;
            }
        }
        EXPECT_EQ(poolBlock + 16, total) << c.name;
        std::vector<void*> expectedUsed;
        for (int i = 0; i < kBlockCount; ++i)
            if (!freed[i])
                expectedUsed.push_back(blocks[i]);
        EXPECT_EQ(expectedUsed, used) << c.name;

        for (void* p : expectedUsed)
            tlsf_free(tlsf, p);
        EXPECT_EQ(0, tlsf_check_heap(tlsf)) << c.name;
        walk = TLSFTestBlocks(tlsf);
        ASSERT_EQ(1u, walk.size()) << c.name;
        EXPECT_EQ(poolBlock, walk[0].size) << c.name;
    }
}

TEST(TLSF, ABlockTakingTheHeadOfAListKeepsTheBlocksBehindItLinked)
{
    // Two free 8320-byte blocks A and B of the class 8192-8447, A heading the list, each between
    // used guards. The remainder of a small request cut from A, or A merged with its freed
    // predecessor, stays in that class and takes A's place at the head; B, behind it, must then
    // link back to the new head, or B's later removal from the middle of the list corrupts it.
    struct Case
    {
        const char* name;
        bool mergeIntoA;
    };
    const Case cases[] = {{"a request cut from the head", false}, {"the head merged with its predecessor", true}};
    for (const Case& c : cases)
    {
        TLSFTestPoolMemory memory(64 * 1024);
        tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
        ASSERT_NE(nullptr, tlsf);
        void* beforeA = tlsf_memalign(tlsf, 16, 64);
        void* a = tlsf_memalign(tlsf, 16, 8320);
        void* guard = tlsf_memalign(tlsf, 16, 32);
        void* b = tlsf_memalign(tlsf, 16, 8320);
        void* afterB = tlsf_memalign(tlsf, 16, 32);
        void* end = tlsf_memalign(tlsf, 16, 32);
        ASSERT_TRUE(beforeA && a && guard && b && afterB && end);
        tlsf_free(tlsf, b);
        tlsf_free(tlsf, a);
        ASSERT_EQ(0, tlsf_check_heap(tlsf)) << c.name;

        void* taken = nullptr;
        if (c.mergeIntoA)
        {
            tlsf_free(tlsf, beforeA);
            beforeA = nullptr;
        }
        else
        {
            // The lowest class with a free block of 48 bytes or more is A's.
            taken = tlsf_memalign(tlsf, 16, 48);
            ASSERT_EQ(a, taken) << c.name;
            memset(taken, 0x6B, 48);
        }
        EXPECT_EQ(0, tlsf_check_heap(tlsf)) << c.name;

        // B leaves the middle of the list when its successor is freed and merges with it.
        tlsf_free(tlsf, afterB);
        EXPECT_EQ(0, tlsf_check_heap(tlsf)) << c.name;
        if (taken != nullptr)
        {
            for (int i = 0; i < 48; ++i)
                ASSERT_EQ(0x6B, static_cast<unsigned char*>(taken)[i]) << c.name;
        }

        for (void* p : {beforeA, taken, guard, end})
            tlsf_free(tlsf, p);
        EXPECT_EQ(0, tlsf_check_heap(tlsf)) << c.name;
        EXPECT_EQ(1u, TLSFTestBlocks(tlsf).size()) << c.name;
    }
}

TEST(TLSF, RandomSmallBlocksKeepTheListsConsistentAtEveryStep)
{
    TLSFTestPoolMemory memory(32 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    std::mt19937 random(77);
    std::vector<void*> live;
    for (int step = 0; step < 4000; ++step)
    {
        if (live.empty() || random() % 2 == 0)
        {
            // Few distinct sizes, so that many free blocks share a class.
            void* p = tlsf_memalign(tlsf, 16, 16 * (1 + random() % 6));
            if (p != nullptr)
                live.push_back(p);
        }
        else
        {
            size_t index = random() % live.size();
            tlsf_free(tlsf, live[index]);
            live[index] = live.back();
            live.pop_back();
        }
        ASSERT_EQ(0, tlsf_check_heap(tlsf)) << step;
    }
    for (void* p : live)
        tlsf_free(tlsf, p);
    EXPECT_EQ(1u, TLSFTestBlocks(tlsf).size());
}

TEST(TLSF, ConsistencyCheckFindsCorruptedHeaders)
{
    TLSFTestPoolMemory memory(64 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    void* a = tlsf_memalign(tlsf, 8, 64);
    void* b = tlsf_memalign(tlsf, 8, 64);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(0, tlsf_check_heap(tlsf));

    // Claim that b's predecessor is free although a is in use.
    size_t* sizeWord = reinterpret_cast<size_t*>(static_cast<char*>(b) - sizeof(size_t));
    const size_t saved = *sizeWord;
    *sizeWord |= 2;
    EXPECT_LT(tlsf_check_heap(tlsf), 0);
    *sizeWord = saved;

    // A free-list bit with no block behind it.
    tlsf_free(tlsf, a);
    ASSERT_EQ(0, tlsf_check_heap(tlsf));
    *sizeWord |= 1;  // b marked free but not in any list, and its neighbours not merged
    EXPECT_LT(tlsf_check_heap(tlsf), 0);
    *sizeWord = saved | 2;
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
}

TEST(TLSF, DefaultWalkerPrintsOneLinePerBlock)
{
    TLSFTestPoolMemory memory(16 * 1024);
    tlsf_pointer tlsf = tlsf_create(memory.Get(), memory.Size());
    ASSERT_NE(nullptr, tlsf);
    void* p = tlsf_memalign(tlsf, 8, 40);
    ASSERT_NE(nullptr, p);
    std::vector<TLSFTestBlock> blocks = TLSFTestBlocks(tlsf);
    ASSERT_EQ(2u, blocks.size());

    std::string expected;
    for (const TLSFTestBlock& block : blocks)
    {
        char line[128];
        snprintf(line, sizeof(line), "\t%p %s size: %x (%p)\n", block.ptr, block.used ? "used" : "free",
                 static_cast<unsigned>(block.size), static_cast<void*>(static_cast<char*>(block.ptr) - kTLSFTestHeaderOffset));
        expected += line;
    }
    ConsoleCapture console;
    tlsf_walk_heap(tlsf, nullptr, nullptr);
    EXPECT_EQ(expected, console.Output());
    // 40 bytes become 48.
    EXPECT_NE(std::string::npos, console.Output().find(" used size: 30 ("));
}

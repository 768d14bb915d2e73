#include "Runtime/Utilities/BitArray.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// The plain model every range operation is checked against.
std::vector<bool> BitArrayToModel(const uint32_t* words, size_t bitCount)
{
    std::vector<bool> bits(bitCount);
    for (size_t i = 0; i < bitCount; ++i)
        bits[i] = (words[i / 32] >> (i % 32)) & 1u;
    return bits;
}

void FillBitArrayRandomly(uint32_t* words, size_t wordCount, uint32_t seed)
{
    std::mt19937 random(seed);
    for (size_t i = 0; i < wordCount; ++i)
        words[i] = random();
}

TEST(BitArray, WordCountRoundsUpToWholeWords)
{
    const size_t cases[][2] = {{0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {1000, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], BitArrayWordCount(c[0])) << c[0] << " bits";
}

TEST(BitArray, AllocateGivesZeroedAlignedWordsAndFreeNullsThePointer)
{
    uint32_t* words = AllocateBitArray(100, kMemUtility);
    ASSERT_NE(nullptr, words);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(words) % 16);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(0u, words[i]);
    words[3] = 0xFFFFFFFFu;
    ClearBitArray(words, 100);
    EXPECT_EQ(0u, words[3]);
    FreeBitArray(words, kMemUtility);
    EXPECT_EQ(nullptr, words);
}

TEST(BitArray, SetBitRangeAcrossAWordBoundary)
{
    uint32_t words[2] = {0, 0};
    SetBitRange(words, 30, 4, true);
    EXPECT_EQ(0xC0000000u, words[0]);
    EXPECT_EQ(0x00000003u, words[1]);
    SetBitRange(words, 31, 2, false);
    EXPECT_EQ(0x40000000u, words[0]);
    EXPECT_EQ(0x00000002u, words[1]);
    SetBitRange(words, 0, 0, true);
    EXPECT_EQ(0x40000000u, words[0]);
}

TEST(BitArray, CopyBitRangeEqualsBitByBitCopyOnBothPaths)
{
    struct CopyCase
    {
        size_t sourceFirst;
        size_t count;
        size_t destinationFirst;
    };
    // Same position in the word (the word-copying path) and different positions, short and long.
    const CopyCase cases[] = {{5, 100, 37}, {5, 100, 6}, {0, 64, 0}, {32, 128, 64}, {31, 65, 63},
                              {0, 63, 32},  {7, 200, 7}, {3, 10, 60}, {40, 0, 2}};
    for (const CopyCase& c : cases)
    {
        uint32_t source[10], destination[10];
        FillBitArrayRandomly(source, 10, 1);
        FillBitArrayRandomly(destination, 10, 2);
        std::vector<bool> expected = BitArrayToModel(destination, 320);
        const std::vector<bool> sourceBits = BitArrayToModel(source, 320);
        for (size_t i = 0; i < c.count; ++i)
            expected[c.destinationFirst + i] = sourceBits[c.sourceFirst + i];

        CopyBitRange(source, c.sourceFirst, c.count, destination, c.destinationFirst);
        EXPECT_EQ(expected, BitArrayToModel(destination, 320))
            << c.sourceFirst << " -> " << c.destinationFirst << ", " << c.count << " bits";
        EXPECT_EQ(sourceBits, BitArrayToModel(source, 320));
    }
}

TEST(BitArray, MoveBitRangeHandlesOverlapInBothDirections)
{
    struct MoveCase
    {
        size_t from;
        size_t count;
        size_t to;
    };
    const MoveCase cases[] = {{0, 40, 8}, {8, 40, 0}, {1, 90, 33}, {33, 90, 1}, {5, 50, 5}, {60, 3, 61}};
    for (const MoveCase& c : cases)
    {
        uint32_t words[5];
        FillBitArrayRandomly(words, 5, 3);
        const std::vector<bool> before = BitArrayToModel(words, 160);
        std::vector<bool> expected = before;
        for (size_t i = 0; i < c.count; ++i)
            expected[c.to + i] = before[c.from + i];

        MoveBitRange(words, c.from, c.count, c.to);
        EXPECT_EQ(expected, BitArrayToModel(words, 160)) << c.from << " -> " << c.to << ", " << c.count << " bits";
    }
}
}

#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
uint32_t Crc32Of(const void* data, size_t length)
{
    return Crc32Finish(Crc32Update(Crc32Init(), data, length));
}

uint32_t ZlibCrc32Of(const void* data, size_t length)
{
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

TEST(Crc32, EmptyInputGivesZero)
{
    EXPECT_EQ(0u, Crc32Of(nullptr, 0));
    EXPECT_EQ(0xFFFFFFFFu, Crc32Init());
}

TEST(Crc32, MatchesTheStandardCheckValues)
{
    EXPECT_EQ(0xCBF43926u, Crc32Of("123456789", 9));
    EXPECT_EQ(0x414FA339u, Crc32Of("The quick brown fox jumps over the lazy dog", 43));
    const uint8_t zero = 0;
    EXPECT_EQ(0xD202EF8Du, Crc32Of(&zero, 1));
}

TEST(Crc32, EqualsZlibOnRandomBuffersOfManyLengths)
{
    std::mt19937 random(1234);
    std::vector<uint8_t> buffer(70000);
    for (uint8_t& byte : buffer)
        byte = static_cast<uint8_t>(random());

    const size_t lengths[] = {1, 2, 3, 4, 7, 8, 15, 16, 31, 63, 255, 256, 1000, 4095, 4096, 65536, 70000};
    for (size_t length : lengths)
    {
        const size_t offset = random() % (buffer.size() - length + 1);
        EXPECT_EQ(ZlibCrc32Of(buffer.data() + offset, length), Crc32Of(buffer.data() + offset, length))
            << "length " << length << " at offset " << offset;
    }
}

TEST(Crc32, ChainedUpdatesEqualOneUpdateOverTheWhole)
{
    const char text[] = "abcdefghi";
    uint32_t crc = Crc32Init();
    crc = Crc32Update(crc, text, 3);
    crc = Crc32Update(crc, text + 3, 6);
    EXPECT_EQ(Crc32Of(text, 9), Crc32Finish(crc));

    std::mt19937 random(99);
    std::vector<uint8_t> buffer(5000);
    for (uint8_t& byte : buffer)
        byte = static_cast<uint8_t>(random());
    uint32_t pieces = Crc32Init();
    for (size_t done = 0; done < buffer.size();)
    {
        const size_t piece = std::min<size_t>(random() % 300, buffer.size() - done);
        pieces = Crc32Update(pieces, buffer.data() + done, piece);
        done += piece;
    }
    EXPECT_EQ(ZlibCrc32Of(buffer.data(), buffer.size()), Crc32Finish(pieces));
}

// The CRC by its definition, one bit at a time, to hold every path of Crc32Update against.
uint32_t BitwiseCrc32Of(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

// Long inputs are folded sixteen bytes at a time and their tail goes through the byte table, so
// every length around the folding's threshold and its 16- and 64-byte steps, at every start
// alignment, must give the definition's value.
TEST(Crc32, EveryLengthAndAlignmentAroundTheWideStepsMatchesTheDefinition)
{
    std::mt19937 random(77);
    std::vector<uint8_t> buffer(600);
    for (uint8_t& byte : buffer)
        byte = static_cast<uint8_t>(random());
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length = 0; length <= 300; ++length)
            ASSERT_EQ(BitwiseCrc32Of(buffer.data() + offset, length), Crc32Of(buffer.data() + offset, length))
                << "length " << length << " at offset " << offset;
}

// A running value handed from one update to the next is the same whichever path produced it.
TEST(Crc32, PiecesOnBothSidesOfTheWideStepChainLikeTheWhole)
{
    std::mt19937 random(5);
    std::vector<uint8_t> buffer(4096 + 77);
    for (uint8_t& byte : buffer)
        byte = static_cast<uint8_t>(random());
    const size_t cuts[] = {1, 15, 63, 64, 65, 127, 128, 1000, 4095};
    for (size_t cut : cuts)
    {
        uint32_t crc = Crc32Update(Crc32Init(), buffer.data(), cut);
        crc = Crc32Update(crc, buffer.data() + cut, buffer.size() - cut);
        EXPECT_EQ(BitwiseCrc32Of(buffer.data(), buffer.size()), Crc32Finish(crc)) << "cut at " << cut;
    }
}

TEST(Crc32, SharedTableEqualsZlibTable)
{
    const uint32_t* table = BuildCrcTable();
    ASSERT_NE(nullptr, table);
    const z_crc_t* zlibTable = get_crc_table();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<uint32_t>(zlibTable[i]), table[i]) << "entry " << i;
    EXPECT_EQ(table, BuildCrcTable());
}
}

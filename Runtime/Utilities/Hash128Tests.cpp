#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Hash128TestGuard
{
    Hash128 hash;
    uint32_t after = 0x5A5A5A5Au;
};

Hash128 CountingHash128()
{
    Hash128 hash;
    for (int k = 0; k < 16; ++k)
        hash.hashData.bytes[k] = static_cast<uint8_t>(k);
    return hash;
}

TEST(Hash128, DefaultValueIsAllZeroAndPrintsAsZeroDigits)
{
    const Hash128 zero;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(0, zero.hashData.bytes[k]);
    EXPECT_EQ(std::string(32, '0'), BytesToHexStringPrintf(zero));
    EXPECT_EQ(0u, zero.Fold32());
}

TEST(Hash128, TextRoundTripsInBothLetterCases)
{
    const Hash128 counting = CountingHash128();
    EXPECT_EQ("000102030405060708090a0b0c0d0e0f", BytesToHexStringPrintf(counting));
    EXPECT_EQ(counting, HexStringToHash128("000102030405060708090a0b0c0d0e0f"));

    Hash128 high;
    for (int k = 0; k < 16; ++k)
        high.hashData.bytes[k] = static_cast<uint8_t>(0xF0 + k);
    const std::string text = BytesToHexStringPrintf(high);
    EXPECT_EQ("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", text);
    EXPECT_EQ(high, HexStringToHash128("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"));
}

TEST(Hash128, ViewsShareTheSameLittleEndianBytes)
{
    const Hash128 counting = CountingHash128();
    EXPECT_EQ(0x0706050403020100ull, counting.hashData.u64[0]);
    EXPECT_EQ(0x0F0E0D0C0B0A0908ull, counting.hashData.u64[1]);
    EXPECT_EQ(0x03020100u, counting.hashData.u32[0]);
    EXPECT_EQ(0x03020100u ^ 0x07060504u ^ 0x0B0A0908u ^ 0x0F0E0D0Cu, counting.Fold32());
    EXPECT_EQ(BytesToHexStringPrintf(counting),
              Hash128WordsToString(0x03020100u, 0x07060504u, 0x0B0A0908u, 0x0F0E0D0Cu));
}

TEST(Hash128, ParsingShortLongOddAndInvalidTexts)
{
    struct ParseCase
    {
        const char* text;
        uint8_t firstBytes[3];
    };
    const ParseCase cases[] = {
        {"", {0, 0, 0}},          {"a", {0, 0, 0}},       {"abc", {0xAB, 0, 0}},
        {"zz", {0, 0, 0}},        {"1z", {0x10, 0, 0}},   {"z1", {0x01, 0, 0}},
        {"ABcd", {0xAB, 0xCD, 0}}, {"0102g3", {0x01, 0x02, 0x03}},
    };
    for (const ParseCase& c : cases)
    {
        const Hash128 hash = HexStringToHash128(c.text);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.firstBytes[k], hash.hashData.bytes[k]) << "'" << c.text << "' byte " << k;
        for (int k = 3; k < 16; ++k)
            EXPECT_EQ(0, hash.hashData.bytes[k]) << "'" << c.text << "' byte " << k;
    }

    // A 33rd character is not read.
    EXPECT_EQ(CountingHash128(), HexStringToHash128("000102030405060708090a0b0c0d0e0fff"));
    EXPECT_EQ(CountingHash128(), HexStringToHash128("000102030405060708090a0b0c0d0e0f7"));
}

TEST(Hash128, ParsingNeverReadsPastTheGivenLength)
{
    // The length cuts the text inside a byte and inside the buffer: what lies beyond is not read.
    const char text[] = "0102030405";
    const Hash128 hash = HexStringToHash128(text, 5);
    EXPECT_EQ(0x01, hash.hashData.bytes[0]);
    EXPECT_EQ(0x02, hash.hashData.bytes[1]);
    EXPECT_EQ(0x00, hash.hashData.bytes[2]);
    EXPECT_EQ(Hash128(), HexStringToHash128(nullptr, 40));
}

TEST(Hash128, CopyBytesClampsToSixteenBytes)
{
    uint8_t source[20];
    for (int i = 0; i < 20; ++i)
        source[i] = static_cast<uint8_t>(0xA0 + i);
    Hash128 hash;
    Hash128::CopyBytes(hash, source, 4);
    EXPECT_EQ(0xA3A2A1A0u, hash.hashData.u32[0]);
    EXPECT_EQ(0u, hash.hashData.u32[1]);

    Hash128TestGuard guard;
    Hash128::CopyBytes(guard.hash, source, 20);
    EXPECT_EQ(0xAF, guard.hash.hashData.bytes[15]);
    EXPECT_EQ(0x5A5A5A5Au, guard.after);
}

TEST(Hash128, OrdersByFirstHalfThenSecondHalf)
{
    const Hash128 a(1, 0xFFFFFFFFFFFFFFFFull);
    const Hash128 b(2, 0);
    const Hash128 c(2, 1);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(c < c);
    // Byte 7 is the most significant byte of the first half.
    Hash128 highByte;
    highByte.hashData.bytes[7] = 1;
    Hash128 lowByte;
    lowByte.hashData.bytes[0] = 0xFF;
    EXPECT_TRUE(lowByte < highByte);
}

TEST(Hash128, SpookyHashIntoTheHalvesGivesTheDigest)
{
    const char data[] = "hash me";
    Hash128 hash;
    SpookyHash128(data, sizeof(data) - 1, hash.hashData.u64[0], hash.hashData.u64[1]);
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(data, sizeof(data) - 1, h1, h2);
    EXPECT_EQ(Hash128(h1, h2), hash);
    EXPECT_NE(Hash128(), hash);
}
}

#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
typedef void (*SpookyVerificationHash)(const void* key, int length, uint32_t seed, void* out);

// The published verification procedure of the hash test suites: hash the keys {}, {0}, {0, 1}, ...,
// {0..254} with seeds 256 down to 1, hash the concatenated results with seed 0, and read the first
// four bytes of that as a little-endian word.
uint32_t SpookyVerificationValue(SpookyVerificationHash hash, int hashBytes)
{
    uint8_t key[256] = {};
    std::vector<uint8_t> hashes(hashBytes * 256, 0);
    uint8_t final[16] = {};
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<uint8_t>(i);
        hash(key, i, 256 - i, &hashes[i * hashBytes]);
    }
    hash(hashes.data(), hashBytes * 256, 0, final);
    return final[0] | (final[1] << 8) | (final[2] << 16) | (static_cast<uint32_t>(final[3]) << 24);
}

void Spooky128ForVerification(const void* key, int length, uint32_t seed, void* out)
{
    uint64_t h[2] = {seed, seed};
    SpookyHash128(key, length, h[0], h[1]);
    memcpy(out, h, 16);
}

void Spooky64ForVerification(const void* key, int length, uint32_t seed, void* out)
{
    uint64_t h1 = seed, h2 = seed;
    SpookyHash128(key, length, h1, h2);
    memcpy(out, &h1, 8);
}

void Spooky32ForVerification(const void* key, int length, uint32_t seed, void* out)
{
    uint64_t h1 = seed, h2 = seed;
    SpookyHash128(key, length, h1, h2);
    const uint32_t low = static_cast<uint32_t>(h1);
    memcpy(out, &low, 4);
}

std::vector<uint8_t> SpookyRandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

TEST(SpookyHash, MatchesThePublishedV2VerificationValues)
{
    // Lengths 0 to 255 cover the short form and the block form; the final 4096-byte input covers
    // many whole blocks.
    EXPECT_EQ(0x893CFCBEu, SpookyVerificationValue(Spooky128ForVerification, 16));
    EXPECT_EQ(0x972C4BDCu, SpookyVerificationValue(Spooky64ForVerification, 8));
    EXPECT_EQ(0xA48BE265u, SpookyVerificationValue(Spooky32ForVerification, 4));
}

TEST(SpookyHash, MatchesThePublishedV2ShortResults)
{
    // The reference test's first results: bytes i + 128, length i, seeds 0, low 32 bits of hash1.
    const uint32_t expected[16] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e,
                                   0x53fe88a1, 0xf9f1a233, 0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886,
                                   0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9};
    uint8_t buffer[16];
    for (int i = 0; i < 16; ++i)
        buffer[i] = static_cast<uint8_t>(i + 128);
    for (int length = 0; length < 16; ++length)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash128(buffer, length, h1, h2);
        EXPECT_EQ(expected[length], static_cast<uint32_t>(h1)) << "length " << length;
    }
}

TEST(SpookyHash, ShortFormEndsAt191Bytes)
{
    const std::vector<uint8_t> data = SpookyRandomBytes(193, 5);
    for (size_t length : {0, 15, 16, 31, 32, 95, 96, 191})
    {
        uint64_t a1 = 3, a2 = 4, b1 = 3, b2 = 4;
        SpookyHash128(data.data(), length, a1, a2);
        SpookyHashShort(data.data(), length, b1, b2);
        EXPECT_EQ(b1, a1) << "length " << length;
        EXPECT_EQ(b2, a2) << "length " << length;
    }
    for (size_t length : {192, 193})
    {
        uint64_t a1 = 3, a2 = 4, b1 = 3, b2 = 4;
        SpookyHash128(data.data(), length, a1, a2);
        SpookyHashShort(data.data(), length, b1, b2);
        EXPECT_FALSE(a1 == b1 && a2 == b2) << "length " << length;
    }
}

TEST(SpookyHash, ChainingFoldsEachValueIntoThePreviousResult)
{
    const uint32_t first = 17, second = 42;
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(&first, sizeof(first), h1, h2);
    const uint64_t afterFirst1 = h1, afterFirst2 = h2;
    SpookyHash128(&second, sizeof(second), h1, h2);

    uint64_t direct1 = afterFirst1, direct2 = afterFirst2;
    SpookyHash128(&second, sizeof(second), direct1, direct2);
    EXPECT_EQ(direct1, h1);
    EXPECT_EQ(direct2, h2);

    uint64_t fromZero1 = 0, fromZero2 = 0;
    SpookyHash128(&second, sizeof(second), fromZero1, fromZero2);
    EXPECT_FALSE(fromZero1 == h1 && fromZero2 == h2);
}

TEST(SpookyHash, IncrementalEqualsOneShotForEveryLengthAndPieceSize)
{
    const std::vector<uint8_t> data = SpookyRandomBytes(700, 11);
    const size_t pieceSizes[] = {1, 3, 7, 64, 95, 96, 97, 191, 192, 193, 700};
    for (size_t length = 0; length <= data.size(); length += (length < 400 ? 1 : 37))
    {
        uint64_t expected1 = 0x0123456789ABCDEFull, expected2 = 0xFEDCBA9876543210ull;
        SpookyHash128(data.data(), length, expected1, expected2);
        for (size_t piece : pieceSizes)
        {
            SpookyHash hash;
            hash.Init(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
            for (size_t done = 0; done < length; done += piece)
                hash.Update(data.data() + done, std::min(piece, length - done));
            uint64_t h1 = 0, h2 = 0;
            hash.Final(h1, h2);
            ASSERT_EQ(expected1, h1) << "length " << length << " in pieces of " << piece;
            ASSERT_EQ(expected2, h2) << "length " << length << " in pieces of " << piece;
        }
    }
}

TEST(SpookyHash, IncrementalInRandomPiecesAndRepeatedFinal)
{
    const std::vector<uint8_t> data = SpookyRandomBytes(5000, 12);
    std::mt19937 random(13);
    SpookyHash hash;
    hash.Init(0, 0);
    size_t done = 0;
    while (done < data.size())
    {
        const size_t piece = std::min<size_t>(random() % 250, data.size() - done);
        hash.Update(data.data() + done, piece);
        done += piece;
        uint64_t expected1 = 0, expected2 = 0, h1 = 0, h2 = 0;
        SpookyHash128(data.data(), done, expected1, expected2);
        hash.Final(h1, h2);
        ASSERT_EQ(expected1, h1) << "after " << done << " bytes";
        ASSERT_EQ(expected2, h2) << "after " << done << " bytes";
    }
}
}

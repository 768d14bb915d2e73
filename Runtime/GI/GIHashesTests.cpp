#include "Runtime/GI/GIHashes.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The chaining written out by hand from SpookyHash128 alone.
Hash128 HandChain(Hash128 h, const void* data, size_t length)
{
    uint64_t a = h.hashData.u64[0], b = h.hashData.u64[1];
    SpookyHash128(data, length, a, b);
    return Hash128(a, b);
}

TEST(GIHashes, QuantizationTruncatesInSinglePrecision)
{
    const struct
    {
        float x;
        int32_t q;
    } cases[] = {{1.2344f, 1234}, {1.2346f, 1235}, {-1.2345f, -1234}, {0.0f, 0}, {0.0004f, 0}, {0.0005f, 1}, {-0.0007f, 0},
                   {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.q, QuantizeForHash(c.x)) << c.x;
}

TEST(GIHashes, VectorAndMatrixHashesChainTheQuantizedWords)
{
    const Vector3f v(1.2344f, -2.0f, 0.5f);
    // Truncation toward zero after adding the half: q(-2) is -1999.
    const int32_t words[3] = {1234, -1999, 500};
    EXPECT_EQ(HandChain(Hash128(), words, sizeof(words)), QuantizedVector3Hash(v));
    // A move below half a step may leave the hash; a move of a step changes it.
    EXPECT_EQ(QuantizedVector3Hash(v), QuantizedVector3Hash(Vector3f(1.2342f, -2.0f, 0.5f)));
    EXPECT_NE(QuantizedVector3Hash(v), QuantizedVector3Hash(Vector3f(1.2354f, -2.0f, 0.5f)));

    float elements[16];
    int32_t quantized[16];
    for (int i = 0; i < 16; ++i)
    {
        elements[i] = static_cast<float>(i) * 0.25f - 1.0f;
        quantized[i] = static_cast<int32_t>(elements[i] * 1000.0f + 0.5f);
    }
    EXPECT_EQ(HandChain(Hash128(), quantized, sizeof(quantized)), QuantizedMatrixHash(Matrix4x4f(elements)));
}

TEST(GIHashes, CombineHashesOfTwoToFiveEqualsTheHandChain)
{
    Hash128 seed(0x1234, 0x5678);
    Hash128 h[5] = {Hash128(1, 2), Hash128(3, 4), Hash128(5, 6), Hash128(7, 8), Hash128(9, 10)};
    Hash128 expected[6];
    expected[0] = seed;
    for (int i = 0; i < 5; ++i)
        expected[i + 1] = HandChain(expected[i], h[i].hashData.bytes, 16);
    EXPECT_EQ(expected[2], CombineHashes(seed, h[0], h[1]));
    EXPECT_EQ(expected[3], CombineHashes(seed, h[0], h[1], h[2]));
    EXPECT_EQ(expected[4], CombineHashes(seed, h[0], h[1], h[2], h[3]));
    EXPECT_EQ(expected[5], CombineHashes(seed, h[0], h[1], h[2], h[3], h[4]));
    // The order matters.
    EXPECT_NE(CombineHashes(seed, h[0], h[1]), CombineHashes(seed, h[1], h[0]));

    dynamic_array<Hash128> array(kMemTempAlloc);
    for (const Hash128& x : h)
        array.push_back(x);
    Hash128 chained;
    for (const Hash128& x : h)
        chained = HandChain(chained, x.hashData.bytes, 16);
    EXPECT_EQ(chained, HashHash128Array(array));
    EXPECT_EQ(Hash128(), HashHash128Array(dynamic_array<Hash128>(kMemTempAlloc)));
}

TEST(GIHashes, SortOrdersByTheLowWordFirst)
{
    Hash128 hashes[4] = {Hash128(2, 0), Hash128(1, 9), Hash128(1, 3), Hash128(0, 100)};
    SortHash128s(hashes, 4);
    const Hash128 expected[4] = {Hash128(0, 100), Hash128(1, 3), Hash128(1, 9), Hash128(2, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], hashes[i]) << i;
}

TEST(GIHashes, LinearConversionOfEachRange)
{
    EXPECT_FLOAT_EQ(0.04f / 12.92f, GIGammaToLinear(0.04f));
    EXPECT_FLOAT_EQ(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), GIGammaToLinear(0.5f));
    EXPECT_EQ(1.0f, GIGammaToLinear(1.0f));
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), GIGammaToLinear(2.0f));
    EXPECT_TRUE(std::isnan(GIGammaToLinear(std::nanf(""))));
}
} // namespace

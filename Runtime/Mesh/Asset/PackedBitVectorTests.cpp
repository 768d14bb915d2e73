#include "Runtime/Mesh/Asset/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The codes as stored: item k at bits [k * size, k * size + size).
std::vector<uint32_t> StoredCodes(const dynamic_array<uint8_t>& data, uint32_t count, uint32_t bitSize)
{
    std::vector<uint32_t> codes;
    for (uint32_t k = 0; k < count; ++k)
    {
        uint32_t code = 0;
        for (uint32_t b = 0; b < bitSize; ++b)
        {
            const uint64_t bit = uint64_t(k) * bitSize + b;
            code |= uint32_t((data[bit / 8] >> (bit % 8)) & 1) << b;
        }
        codes.push_back(code);
    }
    return codes;
}

TEST(PackedBitVectorFloatTest, QuantisationRoundsHalfUp)
{
    const float values[4] = {0.0f, 0.49f, 0.51f, 1.0f};
    PackedBitVectorFloat vector;
    vector.Encode(values, 1, sizeof(float), 4, 1, false);
    EXPECT_EQ(1, vector.m_BitSize);
    ASSERT_EQ(1u, vector.m_Data.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 1}), StoredCodes(vector.m_Data, 4, 1));
    EXPECT_EQ(0, vector.m_Data[0] & 0xF0) << "unused high bits stay 0";
}

TEST(PackedBitVectorFloatTest, EqualValuesTakeNoBitsAndDecodeToTheStart)
{
    const float values[5] = {2.5f, 2.5f, 2.5f, 2.5f, 2.5f};
    PackedBitVectorFloat vector;
    vector.Encode(values, 1, sizeof(float), 5, 16, false);
    EXPECT_EQ(0, vector.m_BitSize);
    EXPECT_TRUE(vector.m_Data.empty());
    EXPECT_EQ(0.0f, vector.m_Range);
    float out[5] = {};
    vector.Decode(out, 1, sizeof(float), 0);
    for (float value : out)
        EXPECT_EQ(2.5f, value);
}

TEST(PackedBitVectorFloatTest, ZeroItemsGiveAnInfiniteStart)
{
    PackedBitVectorFloat vector;
    vector.Encode(nullptr, 3, 12, 0, 10, false);
    EXPECT_EQ(0u, vector.m_NumItems);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), vector.m_Start);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), vector.m_Range);
    EXPECT_EQ(10, vector.m_BitSize);
    EXPECT_TRUE(vector.m_Data.empty());
}

TEST(PackedBitVectorFloatTest, AdjustedSizesFollowTheRange)
{
    struct Case
    {
        float range;
        int bits;
        int expected;
    };
    // Ranges below 2^-bits would leave no bits at all: they keep one.
    const Case cases[] = {{4.0f, 16, 18}, {0.5f, 16, 15}, {1.0f, 16, 16}, {3.0f, 10, 12}, {1e-6f, 8, 1}, {1e6f, 16, 32}};
    for (const Case& c : cases)
    {
        const float values[3] = {-1.0f, -1.0f + c.range, -1.0f + 0.5f * c.range};
        PackedBitVectorFloat vector;
        vector.Encode(values, 3, 0, 1, c.bits, true);
        EXPECT_EQ(c.expected, vector.m_BitSize) << c.range;
        EXPECT_EQ((uint64_t(3) * c.expected + 7) / 8, vector.m_Data.size()) << c.range;
        float out[3] = {};
        vector.Decode(out, 3, 0, 0, 1);
        EXPECT_EQ(values[0], out[0]) << c.range;
        EXPECT_EQ(values[1], out[1]) << c.range;
    }
}

TEST(PackedBitVectorFloatTest, StridedChunksRoundTripWithinAStep)
{
    // Three values a vertex in a 20-byte vertex; the stream in between is left alone.
    struct Vertex
    {
        float position[3];
        float other[2];
    };
    std::vector<Vertex> vertices(37);
    for (size_t v = 0; v < vertices.size(); ++v)
        vertices[v] = {{float(v) * 0.25f, -float(v), std::sin(float(v))}, {7, 7}};
    for (int bits : {6, 13, 20, 31, 32})
    {
        PackedBitVectorFloat vector;
        vector.Encode(vertices[0].position, 3, sizeof(Vertex), 37, bits, false);
        ASSERT_TRUE(vector.HoldsItems());
        std::vector<Vertex> out(37, Vertex{{0, 0, 0}, {9, 9}});
        vector.Decode(out[0].position, 3, sizeof(Vertex), 0);
        const double step = double(vector.m_Range) / (std::pow(2.0, bits) - 1);
        for (size_t v = 0; v < out.size(); ++v)
        {
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(vertices[v].position[i], out[v].position[i], step * 0.5 + 1e-5) << bits << " " << v;
            EXPECT_EQ(9.0f, out[v].other[0]);
        }
        // The top value keeps the largest code, also where float codes round past it.
        EXPECT_EQ(36.0f * 0.25f, [&] {
            float last[3];
            vector.Decode(last, 3, 12, 36 * 3, 1);
            return last[0];
        }());
    }
}

TEST(PackedBitVectorFloatTest, NaNQuantisesToTheStart)
{
    const float values[3] = {1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f};
    PackedBitVectorFloat vector;
    vector.Encode(values, 1, sizeof(float), 3, 8, false);
    EXPECT_EQ(1.0f, vector.m_Start);
    EXPECT_EQ(2.0f, vector.m_Range);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 255}), StoredCodes(vector.m_Data, 3, 8));
}

TEST(PackedBitVectorFloatTest, ShortBytesAreNotHeldAndDecodeNothingPastThem)
{
    const float values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    PackedBitVectorFloat vector;
    vector.Encode(values, 1, sizeof(float), 8, 7, false);
    EXPECT_TRUE(vector.HoldsItems());
    vector.m_Data.resize(6);
    EXPECT_FALSE(vector.HoldsItems());
    vector.m_Data.resize(7);
    vector.m_BitSize = 33;
    EXPECT_FALSE(vector.HoldsItems());
    vector.m_BitSize = 7;
    // Counts far past the bytes: 64-bit sizes, not a wrapped 32-bit product.
    vector.m_NumItems = 0x80000000u;
    vector.m_BitSize = 32;
    EXPECT_FALSE(vector.HoldsItems());
}

TEST(PackedBitVectorIntTest, BitLengthOfTheLargestValue)
{
    struct Case
    {
        std::vector<uint32_t> values;
        uint8_t bits;
    };
    const Case cases[] = {{{0, 1, 2, 3}, 2},       {{1}, 1},           {{31, 0}, 5},
                          {{65535}, 16},           {{0x80000000u}, 32}, {{0xFFFFFFFFu, 5}, 32},
                          {{0, 0, 0}, 0},          {{}, 0}};
    for (const Case& c : cases)
    {
        PackedBitVectorInt vector;
        vector.Encode(c.values.data(), static_cast<uint32_t>(c.values.size()));
        EXPECT_EQ(c.bits, vector.m_BitSize);
        EXPECT_EQ((c.values.size() * c.bits + 7) / 8, vector.m_Data.size());
        std::vector<uint32_t> out(c.values.size(), 99);
        vector.Decode(out.data());
        EXPECT_EQ(c.values, out);
    }
    const uint32_t values[4] = {0, 1, 2, 3};
    PackedBitVectorInt vector;
    vector.Encode(values, 4);
    ASSERT_EQ(1u, vector.m_Data.size());
    EXPECT_EQ(0xE4, vector.m_Data[0]);
}

TEST(PackedBitVectorIntTest, SixteenBitValuesRoundTrip)
{
    std::vector<uint16_t> values;
    for (uint32_t i = 0; i < 300; ++i)
        values.push_back(static_cast<uint16_t>(i * 211 % 4096));
    values[17] = 4096; // the one value that needs the 13th bit
    PackedBitVectorInt vector;
    vector.Encode(values.data(), 300);
    EXPECT_EQ(13, vector.m_BitSize);
    std::vector<uint16_t> out(300);
    vector.Decode(out.data());
    EXPECT_EQ(values, out);
}

TEST(PackedBitVectorQuatTest, IdentityStoresItsHeaderAndTruncatedCodes)
{
    const float identity[4] = {0, 0, 0, 1};
    PackedBitVectorQuat vector;
    vector.Encode(identity, 1);
    ASSERT_EQ(4u, vector.m_Data.size());
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= uint32_t(vector.m_Data[i]) << (8 * i);
    EXPECT_EQ(3u, word & 7);
    EXPECT_EQ(255u, (word >> 3) & 511);
    EXPECT_EQ(511u, (word >> 12) & 1023);
    EXPECT_EQ(511u, (word >> 22) & 1023);
    float out[4];
    vector.Decode(out);
    EXPECT_NEAR(-0.001957f, out[0], 1e-6);
    EXPECT_NEAR(-0.000978f, out[1], 1e-6);
    EXPECT_NEAR(-0.000978f, out[2], 1e-6);
    EXPECT_NEAR(0.999997f, out[3], 1e-6);
}

TEST(PackedBitVectorQuatTest, LargestComponentAndItsSignComeBack)
{
    const float half = std::sqrt(0.5f);
    // Ties go to the earlier component; the largest one is rebuilt with its sign.
    const float quaternions[][4] = {{-0.9f, 0.3f, 0.3f, 0.1f}, {0.1f, -0.2f, 0.9f, -0.37f}, {half, 0, 0, half},
                                    {0.5f, -0.5f, 0.5f, -0.5f}, {0, -1, 0, 0}};
    const int count = sizeof(quaternions) / sizeof(quaternions[0]);
    PackedBitVectorQuat vector;
    vector.Encode(&quaternions[0][0], count);
    std::vector<float> out(4 * count);
    vector.Decode(out.data());
    const uint32_t headers[] = {4, 2, 0, 0, 5};
    for (int q = 0; q < count; ++q)
    {
        uint32_t header = (vector.m_Data[4 * q] & 7);
        EXPECT_EQ(headers[q], header) << q;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(quaternions[q][i], out[4 * q + i], 0.005) << q << " " << i;
    }
}
} // namespace

#include "Runtime/Geometry/VertexWelding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
std::vector<float> Flatten(const dynamic_array<Vector3f>& positions)
{
    std::vector<float> values;
    for (const Vector3f& p : positions)
    {
        values.push_back(p.x);
        values.push_back(p.y);
        values.push_back(p.z);
    }
    return values;
}

template<class T>
std::vector<T> ToVector(const dynamic_array<T>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

TEST(VertexWelding, DuplicatesMergeIntoTheFirstAndIndicesFollow)
{
    const Vector3f a(1, 2, 3), b(4, 5, 6), c(-1, 0.5f, 9);
    dynamic_array<Vector3f> positions({a, b, a, c, b, a}, kMemTest);
    dynamic_array<uint16_t> indices({0, 1, 2, 2, 3, 4, 5, 4, 0}, kMemTest);
    dynamic_array<uint16_t> remap(kMemTest);
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, -1, 0.5f, 9}), Flatten(positions));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 2, 1, 0}), ToVector(remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 0, 2, 1, 0, 1, 0}), ToVector(indices));
}

TEST(VertexWelding, NothingToMergeChangesNothingAndRemapsToItself)
{
    dynamic_array<Vector3f> none(kMemTest);
    dynamic_array<uint16_t> indices(kMemTest);
    dynamic_array<uint16_t> remap({7}, kMemTest);
    EXPECT_FALSE(WeldVertices(none, indices, remap));
    EXPECT_EQ(0u, none.size());
    EXPECT_EQ(0u, remap.size());

    dynamic_array<Vector3f> distinct({Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)}, kMemTest);
    dynamic_array<uint16_t> triangle({2, 1, 0}, kMemTest);
    EXPECT_FALSE(WeldVertices(distinct, triangle, remap));
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 1, 0, 1, 0, 0}), Flatten(distinct));
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), ToVector(triangle));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), ToVector(remap));
}

TEST(VertexWelding, SignedZerosAndNaNsAreNeverMerged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair would compare equal as floats (the zeros) or has the very same bits (the NaNs).
    const Vector3f cases[][2] = {
        {Vector3f(0.0f, 1, 2), Vector3f(-0.0f, 1, 2)},
        {Vector3f(1, 0.0f, 2), Vector3f(1, -0.0f, 2)},
        {Vector3f(1, 2, 0.0f), Vector3f(1, 2, -0.0f)},
        {Vector3f(nan, 1, 2), Vector3f(nan, 1, 2)},
        {Vector3f(1, 2, nan), Vector3f(1, 2, nan)},
    };
    for (const auto& pair : cases)
    {
        dynamic_array<Vector3f> positions({pair[0], pair[1]}, kMemTest);
        dynamic_array<uint16_t> indices({1, 0}, kMemTest);
        dynamic_array<uint16_t> remap(kMemTest);
        EXPECT_FALSE(WeldVertices(positions, indices, remap)) << pair[0].x << " " << pair[1].x;
        EXPECT_EQ(2u, positions.size());
        EXPECT_EQ((std::vector<uint16_t>{1, 0}), ToVector(indices));
        EXPECT_TRUE(std::signbit(positions[1].x) == std::signbit(pair[1].x));
    }
    // Equal zeros of the same sign do merge.
    dynamic_array<Vector3f> zeros({Vector3f(-0.0f, 0, 0), Vector3f(-0.0f, 0, 0)}, kMemTest);
    dynamic_array<uint16_t> indices({1}, kMemTest);
    dynamic_array<uint16_t> remap(kMemTest);
    EXPECT_TRUE(WeldVertices(zeros, indices, remap));
    EXPECT_EQ(0, indices[0]);
}

TEST(VertexWelding, TooManyVerticesForSixteenBitsAreRefusedUntouched)
{
    dynamic_array<Vector3f> positions(kMemTest);
    positions.resize_uninitialized(65537);
    for (Vector3f& p : positions)
        p = Vector3f(1, 1, 1);
    dynamic_array<uint16_t> indices({0, 65535}, kMemTest);
    dynamic_array<uint16_t> remap({9, 9}, kMemTest);
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(65537u, positions.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 65535}), ToVector(indices));
    EXPECT_EQ((std::vector<uint16_t>{9, 9}), ToVector(remap));

    // 65536 is still addressable: all of them collapse into one.
    positions.resize_uninitialized(65536);
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(1u, positions.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 0}), ToVector(indices));
}

TEST(VertexWelding, IndicesThatNameNoVertexAreLeftAlone)
{
    dynamic_array<Vector3f> positions({Vector3f(1, 1, 1), Vector3f(1, 1, 1)}, kMemTest);
    dynamic_array<uint16_t> indices({1, 2, 500}, kMemTest);
    dynamic_array<uint16_t> remap(kMemTest);
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 500}), ToVector(indices));
}

BoneInfluence Skin(float w0, int32_t b0, float w1 = 0, int32_t b1 = 0)
{
    return BoneInfluence{{w0, w1, 0, 0}, {b0, b1, 0, 0}};
}

TEST(VertexWelding, SkinnedVerticesMergeOnlyWithEqualBonesAndWeightsWithinOneMillionth)
{
    const Vector3f p(3, 3, 3);
    const struct
    {
        BoneInfluence other;
        bool merges;
    } cases[] = {
        {Skin(0.5f, 1, 0.5f, 2), true},
        {Skin(0.5f + 5e-7f, 1, 0.5f - 5e-7f, 2), true},
        {Skin(0.5f + 2e-6f, 1, 0.5f, 2), false},
        {Skin(0.5f, 1, 0.5f - 2e-6f, 2), false},
        {Skin(0.5f, 1, 0.5f, 3), false},
    };
    for (const auto& c : cases)
    {
        dynamic_array<Vector3f> positions({p, Vector3f(0, 0, 0), p}, kMemTest);
        dynamic_array<BoneInfluence> skin({Skin(0.5f, 1, 0.5f, 2), Skin(1, 7), c.other}, kMemTest);
        dynamic_array<uint16_t> indices({2, 1, 0}, kMemTest);
        dynamic_array<uint16_t> remap(kMemTest);
        EXPECT_EQ(c.merges, WeldVerticesWithBoneWeights(positions, skin, indices, remap)) << c.other.weight[0];
        if (c.merges)
        {
            EXPECT_EQ(2u, positions.size());
            ASSERT_EQ(2u, skin.size());
            EXPECT_EQ(7, skin[1].boneIndex[0]);
            EXPECT_EQ((std::vector<uint16_t>{0, 1, 0}), ToVector(indices));
        }
        else
        {
            EXPECT_EQ(3u, positions.size());
            EXPECT_EQ(3u, skin.size());
            EXPECT_EQ(c.other.weight[1], skin[2].weight[1]);
            EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), ToVector(indices));
        }
    }
}

TEST(VertexWelding, SkinnedWeldMovesSkinWithTheKeptVertices)
{
    const Vector3f a(1, 0, 0), b(2, 0, 0), c(3, 0, 0);
    dynamic_array<Vector3f> positions({a, a, b, c}, kMemTest);
    dynamic_array<BoneInfluence> skin({Skin(1, 10), Skin(1, 10), Skin(1, 20), Skin(1, 30)}, kMemTest);
    dynamic_array<uint16_t> indices({3, 2, 1}, kMemTest);
    dynamic_array<uint16_t> remap(kMemTest);
    EXPECT_TRUE(WeldVerticesWithBoneWeights(positions, skin, indices, remap));
    ASSERT_EQ(3u, skin.size());
    EXPECT_EQ(10, skin[0].boneIndex[0]);
    EXPECT_EQ(20, skin[1].boneIndex[0]);
    EXPECT_EQ(30, skin[2].boneIndex[0]);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 2, 0, 0, 3, 0, 0}), Flatten(positions));
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), ToVector(indices));

    // No skin data: positions alone decide.
    dynamic_array<Vector3f> plain({a, a}, kMemTest);
    dynamic_array<BoneInfluence> noSkin(kMemTest);
    EXPECT_TRUE(WeldVerticesWithBoneWeights(plain, noSkin, indices, remap));
    EXPECT_EQ(0u, noSkin.size());

    // A skin array of another length is refused.
    dynamic_array<Vector3f> three({a, a, b}, kMemTest);
    dynamic_array<BoneInfluence> two({Skin(1, 1), Skin(1, 1)}, kMemTest);
    dynamic_array<uint16_t> triangle({0, 1, 2}, kMemTest);
    EXPECT_FALSE(WeldVerticesWithBoneWeights(three, two, triangle, remap));
    EXPECT_EQ(3u, three.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), ToVector(triangle));
}
} // namespace

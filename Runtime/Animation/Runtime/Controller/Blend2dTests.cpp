#include "Runtime/Animation/Runtime/Controller/Blend2d.h"

#include "Runtime/Animation/Runtime/Controller/BlendTree.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const float kHalfPi = 1.5707964f;

// A 2D node of the type over the positions, built (and precomputed) by the builder.
struct Node2d
{
    RecordingRuntimeAllocator allocator;
    BlendTreeNodeConstant* node = nullptr;

    Node2d(uint32_t type, const std::vector<float2>& positions)
    {
        std::vector<uint32_t> children;
        for (uint32_t i = 0; i < positions.size(); ++i)
            children.push_back(i + 1);
        node = CreateBlendTreeNode2d(1, 2, type, uint32_t(positions.size()), children.data(), positions.data(), allocator);
    }
    ~Node2d() { DestroyBlendTreeNode(node, allocator); }

    Blend2dDataConstant& Data() { return *node->m_Blend2dData; }
    std::vector<uint32_t> Neighbors(uint32_t child)
    {
        const MotionNeighborList& list = Data().m_ChildNeighborListArray[child];
        return std::vector<uint32_t>(list.m_NeighborArray.Get(), list.m_NeighborArray.Get() + list.m_NeighborCount);
    }
    std::vector<float> Weights(float x, float y)
    {
        const uint32_t n = Data().m_ChildPositionCount;
        std::vector<float> weights(n, 9.0f);
        std::vector<int32_t> neighbors(n);
        std::vector<float2> points(n);
        if (node->m_BlendType == kBlendSimpleDirectional2d)
            ComputeSimpleDirectional2dWeights(Data(), weights.data(), x, y);
        else if (node->m_BlendType == kBlendFreeformDirectional2d)
            ComputeFreeformDirectional2dWeights(Data(), weights.data(), neighbors.data(), points.data(), x, y, kBlend2dWeights);
        else
            ComputeFreeformCartesian2dWeights(Data(), weights.data(), neighbors.data(), points.data(), x, y, kBlend2dWeights);
        return weights;
    }
};

void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-6f) << what << " child " << i;
}
}

TEST(Blend2dWeights, SimpleDirectionalWeighsTheTwoNearestDirectionsAndTheCentre)
{
    const std::vector<float2> withCentre = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const std::vector<float2> withoutCentre = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    struct Case
    {
        const char* what;
        std::vector<float2> positions;
        float x, y;
        std::vector<float> expected;
    } cases[] = {
        {"between two sides", withCentre, 0.5f, 0.5f, {0, 0.5f, 0.5f, 0, 0}},
        {"towards one side", withCentre, 0.25f, 0.0f, {0.75f, 0.25f, 0, 0, 0}},
        {"no centre spreads the rest", withoutCentre, 0.5f, 0.0f, {0.625f, 0.125f, 0.125f, 0.125f}},
        {"two centres weigh nothing", {{0, 0}, {0, 0}, {1, 0}}, 0.5f, 0.0f, {0, 0, 0}},
        {"one child", {{3, 4}}, -2.0f, 7.0f, {1}},
        {"at the centre", withCentre, 0.0f, 0.0f, {1, 0, 0, 0, 0}},
        {"at the origin without centre", withoutCentre, 0.0f, 0.0f, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"past the outer ring", withCentre, 2.0f, 0.0f, {0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Node2d node(kBlendSimpleDirectional2d, c.positions);
        ExpectWeights(c.expected, node.Weights(c.x, c.y), c.what);
    }
}

TEST(Blend2dWeights, PrecomputedPolarPairData)
{
    Node2d node(kBlendFreeformDirectional2d, {{1, 0}, {0, 2}});
    const Blend2dDataConstant& data = node.Data();
    EXPECT_FLOAT_EQ(1.0f, data.m_ChildMagnitudeArray[0]);
    EXPECT_FLOAT_EQ(2.0f, data.m_ChildMagnitudeArray[1]);
    // Pair (0, 1) at 0 + 1 × 2: a quarter turn counter-clockwise, magnitudes 1 to 2.
    EXPECT_FLOAT_EQ(kHalfPi, data.m_ChildPairVectorArray[2].x);
    EXPECT_FLOAT_EQ(2.0f / 3.0f, data.m_ChildPairVectorArray[2].y);
    EXPECT_FLOAT_EQ(2.0f / 3.0f, data.m_ChildPairAvgMagInvArray[2]);
    EXPECT_FLOAT_EQ(-kHalfPi, data.m_ChildPairVectorArray[1].x);
    EXPECT_FLOAT_EQ(-2.0f / 3.0f, data.m_ChildPairVectorArray[1].y);
    EXPECT_FLOAT_EQ(0.0f, data.m_ChildPairVectorArray[0].x);
    EXPECT_FLOAT_EQ(1.0f, data.m_ChildPairAvgMagInvArray[0]);
}

TEST(Blend2dWeights, PrecomputedCartesianDataAndNeighbourLists)
{
    // On a line: the outer children are limited by the middle one, the middle one by both.
    Node2d node(kBlendFreeformCartesian2d, {{0, 0}, {1, 0}, {2, 0}});
    const Blend2dDataConstant& data = node.Data();
    EXPECT_FLOAT_EQ(2.0f, data.m_ChildPairVectorArray[0 + 2 * 3].x);
    EXPECT_FLOAT_EQ(0.25f, data.m_ChildPairAvgMagInvArray[0 + 2 * 3]);
    EXPECT_FLOAT_EQ(-1.0f, data.m_ChildPairVectorArray[1 + 0 * 3].x);
    EXPECT_EQ((std::vector<uint32_t>{1}), node.Neighbors(0));
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), node.Neighbors(1));
    EXPECT_EQ((std::vector<uint32_t>{1}), node.Neighbors(2));
    ExpectWeights({0.5f, 0.5f, 0.0f}, node.Weights(0.5f, 0.0f), "between the first two");
    ExpectWeights({0.0f, 0.25f, 0.75f}, node.Weights(1.75f, 0.0f), "between the last two");
}

TEST(Blend2dWeights, CartesianNeighbourListsDoNotMoveWithTheLayout)
{
    // Cartesian weights depend only on the children's differences, so the lists found over the
    // sampled area around them must not change when the whole layout moves off the origin.
    const std::vector<std::vector<float2>> layouts = {
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}},
        {{-1, -1}, {1, -1}, {0, 1}, {0, -0.5f}},
        {{0, 0}, {2, 0.5f}, {0.5f, 2}, {-1, 1}, {1, -1.5f}, {1.5f, 1.5f}},
    };
    const float2 offsets[] = {{0, 16}, {-16, 0}, {8, -8}};
    for (size_t layout = 0; layout < layouts.size(); ++layout)
    {
        Node2d atOrigin(kBlendFreeformCartesian2d, layouts[layout]);
        for (const float2& offset : offsets)
        {
            std::vector<float2> moved = layouts[layout];
            for (float2& position : moved)
                position = float2{position.x + offset.x, position.y + offset.y};
            Node2d away(kBlendFreeformCartesian2d, moved);
            for (uint32_t child = 0; child < moved.size(); ++child)
                EXPECT_EQ(atOrigin.Neighbors(child), away.Neighbors(child))
                    << "layout " << layout << " by " << offset.x << ", " << offset.y << " child " << child;
        }
    }
}

TEST(Blend2dWeights, FreeformDirectionalGivesEachDirectionItsChild)
{
    Node2d node(kBlendFreeformDirectional2d, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    ExpectWeights({1, 0, 0, 0}, node.Weights(1.0f, 0.0f), "right");
    ExpectWeights({0, 0, 1, 0}, node.Weights(-1.0f, 0.0f), "left");
    ExpectWeights({0.5f, 0.5f, 0, 0}, node.Weights(0.70710677f, 0.70710677f), "diagonal");
    std::vector<float> at = node.Weights(0.3f, -0.8f);
    float sum = 0.0f;
    for (float weight : at)
    {
        EXPECT_GE(weight, 0.0f);
        sum += weight;
    }
    EXPECT_NEAR(1.0f, sum, 1e-6f);
}

TEST(Blend2dWeights, FreeformDirectionalSignsEachAngleByItsSideOfTheChild)
{
    // 30 degrees from the first child and 60 from the second, above and below the x axis: the first
    // keeps 1 - (pi / 6) / (pi / 2) and the second's band leaves it 1 - (pi / 3) / (pi / 2).
    struct Case
    {
        const char* what;
        std::vector<float2> positions;
        float x, y;
    } cases[] = {
        {"counter-clockwise", {{1, 0}, {0, 1}}, 0.8660254f, 0.5f},
        {"clockwise", {{1, 0}, {0, -1}}, 0.8660254f, -0.5f},
    };
    for (const Case& c : cases)
    {
        Node2d node(kBlendFreeformDirectional2d, c.positions);
        ExpectWeights({2.0f / 3.0f, 1.0f / 3.0f}, node.Weights(c.x, c.y), c.what);
    }
}

TEST(Blend2dWeights, DirectionalBandAtTheOriginUsesThePairAngle)
{
    Node2d node(kBlendFreeformDirectional2d, {{1, 0}, {0, 1}});
    std::vector<float2> points(2);
    std::vector<int32_t> neighbors(2);
    std::vector<float> weights(2);
    ComputeFreeformDirectional2dWeights(node.Data(), weights.data(), neighbors.data(), points.data(), 0.0f, 0.0f,
                                        kBlend2dWeights);
    EXPECT_EQ(0.0f, points[0].x);
    EXPECT_EQ(0.0f, points[1].x);
    // With the point's own angle 0 the band would be 1; the pair's quarter turn takes its place.
    EXPECT_NEAR(0.0f, ComputeDirectionalBandWeight(node.Data(), points.data(), 0, 1, 0.0f, 0.0f), 1e-6f);
}

TEST(Blend2dWeights, CartesianWeightsThatAllVanishAreSharedEqually)
{
    Node2d single(kBlendFreeformCartesian2d, {{0.5f, -2.0f}});
    ExpectWeights({1}, single.Weights(3.0f, 3.0f), "one child");

    // Pair data from a damaged file that puts both children outside their bands at (0.5, 0).
    Node2d node(kBlendFreeformCartesian2d, {{0, 0}, {1, 0}});
    Blend2dDataConstant& data = node.Data();
    data.m_ChildPairAvgMagInvArray[1] = 10.0f;
    data.m_ChildPairAvgMagInvArray[2] = 10.0f;
    ExpectWeights({0.5f, 0.5f}, node.Weights(0.5f, 0.0f), "no weight left");
}

TEST(Blend2dWeights, ManyChildrenTakeTheirScratchFromTheHeap)
{
    // 48 children: the n × n pair flags exceed the stack scratch.
    std::vector<float2> positions;
    for (int i = 0; i < 48; ++i)
    {
        const float angle = 6.2831855f * float(i) / 48.0f;
        positions.push_back(float2{cosf(angle), sinf(angle)});
    }
    Node2d node(kBlendFreeformCartesian2d, positions);
    ASSERT_NE(nullptr, node.node);
    const std::vector<float> weights = node.Weights(positions[5].x, positions[5].y);
    EXPECT_NEAR(1.0f, weights[5], 1e-5f);
    // Next to each other on the circle, neighbours limit each other.
    for (uint32_t i = 0; i < 48; ++i)
    {
        const std::vector<uint32_t> neighbors = node.Neighbors(i);
        for (uint32_t adjacent : {(i + 1) % 48, (i + 47) % 48})
            EXPECT_NE(neighbors.end(), std::find(neighbors.begin(), neighbors.end(), adjacent)) << i << " " << adjacent;
    }
}

TEST(Blend2dWeights, DirectNodeClearsItsChildWeights)
{
    RecordingRuntimeAllocator allocator;
    const uint32_t children[] = {1, 2, 3};
    const uint32_t parameters[] = {5, 6, 7};
    BlendTreeNodeConstant* node = CreateBlendTreeNodeDirect(3, children, parameters, false, allocator);
    float weights[4] = {4, 4, 4, 4};
    Compute2dChildWeights(*node, BlendTreeWorkspace{}, weights, 1.0f, 1.0f);
    EXPECT_EQ(0.0f, weights[0]);
    EXPECT_EQ(0.0f, weights[2]);
    EXPECT_EQ(4.0f, weights[3]);
    DestroyBlendTreeNode(node, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

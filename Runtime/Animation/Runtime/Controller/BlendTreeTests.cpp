#include "Runtime/Animation/Runtime/Controller/BlendTree.h"

#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const uint32_t kA = 201, kB = 202, kC = 203, kMissing = 299;

// Float parameters A, B and C, a scratch for trees of up to 8 nodes and clips of 2 s and 4 s.
struct BlendTreeFixture
{
    RecordingRuntimeAllocator allocator;
    FakePlayableGraph graph;
    ControllerConstantBuilder build{allocator};
    ValueArrayConstant* constant = build.Values({{kA, kFloatType}, {kB, kFloatType}, {kC, kFloatType}, {kMissing + 1, kIntType}});
    ValueArray* values = build.Defaults(*constant);
    BlendTreeOutput* output = AllocBlendTreeOutput(8, allocator);
    BlendTreeWorkspace* workspace = AllocBlendTreeWorkspace(8, allocator);
    std::vector<Object*> clips = {AsObject(&graph.AddClip(2.0f)), AsObject(&graph.AddClip(4.0f)), nullptr};

    ~BlendTreeFixture()
    {
        FreeBlendTreeWorkspace(workspace, allocator);
        FreeBlendTreeOutput(output, allocator);
    }
    void Set(float a, float b, float c)
    {
        values->m_FloatValues[0] = a;
        values->m_FloatValues[1] = b;
        values->m_FloatValues[2] = c;
    }
    void Evaluate(const BlendTreeConstant& tree)
    {
        EvaluateBlendTree(tree, BlendTreeValueContext{constant, values}, *output, *workspace, clips.data());
    }
    std::vector<int32_t> ClipIndices() const
    {
        std::vector<int32_t> indices;
        for (uint32_t i = 0; i < output->m_Capacity && output->m_Entries[i].m_ClipIndex != -1; ++i)
            indices.push_back(output->m_Entries[i].m_ClipIndex);
        return indices;
    }
};
}

TEST(BlendTreeWeights, OneDimensionalWeightsBetweenNeighbouringThresholds)
{
    struct Case
    {
        std::vector<float> thresholds;
        float value;
        std::vector<float> expected;
    } cases[] = {
        {{0, 1, 2}, 1.5f, {0, 0.5f, 0.5f}},
        {{0, 1, 2}, -3.0f, {1, 0, 0}},
        {{0, 1, 2}, 7.0f, {0, 0, 1}},
        {{0, 1, 2}, 1.0f, {0, 1, 0}},
        {{1, 1}, 1.0f, {1, 1}},
        {{-1, 3}, 0.0f, {0.75f, 0.25f}},
    };
    for (const Case& c : cases)
    {
        Blend1dDataConstant data;
        data.m_ChildThresholdCount = uint32_t(c.thresholds.size());
        data.m_ChildThresholdArray.Set(const_cast<float*>(c.thresholds.data()));
        std::vector<float> weights(c.thresholds.size(), 9.0f);
        Compute1dChildWeights(data, weights.data(), c.value);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_FLOAT_EQ(c.expected[i], weights[i]) << c.value << " child " << i;
    }
}

TEST(BlendTreeWeights, DirectNodeNormalisesOnlyTotalsAboveOne)
{
    BlendTreeFixture fixture;
    BlendTreeConstant* tree = fixture.build.Tree({fixture.build.NodeDirect({1, 2, 3}, {kA, kB, kC}, true),
                                                  fixture.build.Leaf(0), fixture.build.Leaf(0), fixture.build.Leaf(0)});
    fixture.Set(0.5f, 0.8f, 0.0f);
    fixture.Evaluate(*tree);
    ASSERT_EQ(2u, fixture.ClipIndices().size());
    EXPECT_FLOAT_EQ(0.5f / 1.3f, fixture.output->m_Entries[0].m_Weight);
    EXPECT_FLOAT_EQ(0.8f / 1.3f, fixture.output->m_Entries[1].m_Weight);
    EXPECT_EQ(1, fixture.output->m_Entries[1].m_LeafIndex);

    // The negative value counts in the total, 0.9, which is not above 1.
    fixture.Set(0.5f, -0.4f, 0.8f);
    fixture.Evaluate(*tree);
    ASSERT_EQ(2u, fixture.ClipIndices().size());
    EXPECT_FLOAT_EQ(0.5f, fixture.output->m_Entries[0].m_Weight);
    EXPECT_FLOAT_EQ(0.8f, fixture.output->m_Entries[1].m_Weight);
    EXPECT_EQ(2, fixture.output->m_Entries[1].m_LeafIndex);
}

TEST(BlendTreeWeights, DurationIsTheWeightedLengthOverTheWeightSum)
{
    BlendTreeFixture fixture;
    // Leaves on clips of 2 s and 4 s at 0.25 each: (0.5 + 1.0) / 0.5 = 3 s.
    BlendTreeConstant* direct = fixture.build.Tree(
        {fixture.build.NodeDirect({1, 2}, {kA, kB}, false), fixture.build.Leaf(0), fixture.build.Leaf(1)});
    fixture.Set(0.25f, 0.25f, 0.0f);
    fixture.Evaluate(*direct);
    EXPECT_FLOAT_EQ(3.0f, fixture.output->m_Duration);

    // A leaf of duration 2 plays at half speed and lasts twice its clip.
    BlendTreeConstant* slow = fixture.build.Tree({fixture.build.Leaf(1, 2.0f, true, 0.3f)});
    fixture.Evaluate(*slow);
    const BlendTreeOutputEntry& entry = fixture.output->m_Entries[0];
    EXPECT_FLOAT_EQ(0.5f, entry.m_TimeScale);
    EXPECT_EQ(1, entry.m_Mirror);
    EXPECT_FLOAT_EQ(0.3f, entry.m_CycleOffset);
    EXPECT_FLOAT_EQ(8.0f, fixture.output->m_Duration);

    // A missing clip adds length 0 but keeps its weight.
    BlendTreeConstant* missing = fixture.build.Tree(
        {fixture.build.NodeDirect({1, 2}, {kA, kB}, false), fixture.build.Leaf(0), fixture.build.Leaf(2)});
    fixture.Set(1.0f, 1.0f, 0.0f);
    fixture.Evaluate(*missing);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), fixture.ClipIndices());
    EXPECT_FLOAT_EQ(2.0f, fixture.output->m_Duration);

    BlendTreeConstant empty;
    fixture.Evaluate(empty);
    EXPECT_FLOAT_EQ(1.0f, fixture.output->m_Duration);
}

TEST(BlendTreeWeights, UnweightedTreeLastsOneSecondAndListsNothing)
{
    BlendTreeFixture fixture;
    BlendTreeConstant* tree = fixture.build.Tree(
        {fixture.build.NodeDirect({1, 2}, {kA, kB}, false), fixture.build.Leaf(0), fixture.build.Leaf(1)});
    fixture.Set(0.0f, -1.0f, 0.0f);
    fixture.Evaluate(*tree);
    EXPECT_EQ(-1, fixture.output->m_Entries[0].m_ClipIndex);
    EXPECT_FLOAT_EQ(1.0f, fixture.output->m_Duration);
}

TEST(BlendTreeWeights, LeafIndicesCountUnweightedLeaves)
{
    BlendTreeFixture fixture;
    BlendTreeConstant* tree = fixture.build.Tree({fixture.build.NodeDirect({1, 2, 3}, {kA, kB, kC}, false),
                                                  fixture.build.Leaf(0), fixture.build.Leaf(0), fixture.build.Leaf(1)});
    fixture.Set(0.0f, 0.0f, 1.0f);
    fixture.Evaluate(*tree);
    ASSERT_EQ((std::vector<int32_t>{1}), fixture.ClipIndices());
    EXPECT_EQ(2, fixture.output->m_Entries[0].m_LeafIndex);
    EXPECT_FLOAT_EQ(4.0f, fixture.output->m_Duration);
}

TEST(BlendTreeWeights, NodeWithoutItsParameterBlendsAtZero)
{
    BlendTreeFixture fixture;
    // Root over A = 0.5 splits evenly between a 1D node over a parameter the values lack and a leaf.
    // The inner node blends at 0 (all to its first leaf) rather than with the root's child weights.
    BlendTreeConstant* tree = fixture.build.Tree({fixture.build.Node1d(kA, {1, 4}, {0.0f, 1.0f}),
                                                  fixture.build.Node1d(kMissing, {2, 3}, {0.0f, 1.0f}),
                                                  fixture.build.Leaf(0), fixture.build.Leaf(1), fixture.build.Leaf(0)});
    fixture.Set(0.5f, 0.0f, 0.0f);
    fixture.Evaluate(*tree);
    ASSERT_EQ(2u, fixture.ClipIndices().size());
    EXPECT_EQ(0, fixture.output->m_Entries[0].m_LeafIndex);
    EXPECT_FLOAT_EQ(0.5f, fixture.output->m_Entries[0].m_Weight);
    EXPECT_EQ(2, fixture.output->m_Entries[1].m_LeafIndex);
    EXPECT_FLOAT_EQ(0.5f, fixture.output->m_Entries[1].m_Weight);

    // A parameter of another kind than float is not read as one.
    BlendTreeConstant* wrongKind = fixture.build.Tree(
        {fixture.build.Node1d(kMissing + 1, {1, 2}, {0.0f, 1.0f}), fixture.build.Leaf(0), fixture.build.Leaf(1)});
    fixture.values->m_IntValues[0] = 1;
    fixture.Evaluate(*wrongKind);
    EXPECT_EQ((std::vector<int32_t>{0}), fixture.ClipIndices());

    // A node of a kind this runtime does not know gives its children nothing, not the weights the
    // node before it left.
    BlendTreeConstant* unknown = fixture.build.Tree({fixture.build.NodeDirect({1, 2}, {kA, kA}, false),
                                                     fixture.build.NodeDirect({3}, {kA}, false), fixture.build.Leaf(0),
                                                     fixture.build.Leaf(1)});
    GetLinkedRecord(unknown->m_NodeArray, 1)->m_BlendType = 9;
    fixture.Evaluate(*unknown);
    ASSERT_EQ((std::vector<int32_t>{0}), fixture.ClipIndices());
    EXPECT_FLOAT_EQ(0.5f, fixture.output->m_Entries[0].m_Weight);
}

TEST(BlendTreeQueries, MaxActiveLeaves)
{
    BlendTreeFixture fixture;
    ControllerConstantBuilder& build = fixture.build;
    BlendTreeConstant* line = build.Tree({build.Node1d(kA, {1, 2, 3}, {0, 1, 2}), build.Leaf(0), build.Leaf(0), build.Leaf(0)});
    BlendTreeConstant* plane = build.Tree({build.Node2d(kA, kB, kBlendSimpleDirectional2d, {1, 2, 3}, {{1, 0}, {0, 1}, {-1, 0}}),
                                           build.Leaf(0), build.Leaf(0), build.Leaf(0)});
    BlendTreeConstant* nested = build.Tree({build.Node1d(kA, {1, 5}, {0, 1}),
                                            build.Node2d(kA, kB, kBlendSimpleDirectional2d, {2, 3, 4}, {{1, 0}, {0, 1}, {-1, 0}}),
                                            build.Leaf(0), build.Leaf(0), build.Leaf(0), build.Leaf(0)});
    BlendTreeConstant empty;
    EXPECT_EQ(2u, GetBlendTreeMaxActiveLeaves(*line));
    EXPECT_EQ(3u, GetBlendTreeMaxActiveLeaves(*plane));
    EXPECT_EQ(4u, GetBlendTreeMaxActiveLeaves(*nested));
    EXPECT_EQ(0u, GetBlendTreeMaxActiveLeaves(empty));
    EXPECT_EQ(1u, CountNodeMaxActiveLeaves(*nested, 5));
}

TEST(BlendTreeQueries, CollectedParametersAreUniqueAndDepthFirst)
{
    BlendTreeFixture fixture;
    ControllerConstantBuilder& build = fixture.build;
    // Root 1D over C; a direct child without a parameter whose own 2D child is not visited; a 2D
    // child over B and A.
    BlendTreeConstant* tree = build.Tree({build.Node1d(kC, {1, 3}, {0, 1}), build.NodeDirect({2}, {kNoBlendParameter}, false),
                                          build.Node2d(kC, kMissing, kBlendSimpleDirectional2d, {4}, {{1, 0}}),
                                          build.Node2d(kB, kA, kBlendSimpleDirectional2d, {5}, {{1, 0}}), build.Leaf(0),
                                          build.Leaf(0)});
    dynamic_array<uint32_t> parameters(kMemTest);
    CollectBlendTreeParameters(*tree, parameters);
    EXPECT_EQ((std::vector<uint32_t>{kC, kB, kA}), std::vector<uint32_t>(parameters.begin(), parameters.end()));
}

// The depth and replacement passes over hand-made render nodes on a recording device: which slots
// become sort records (queues, shadows-only renderers, the replacement's tag match), the sort
// orders, the split into render jobs, and the draws a depth pass makes.
#include "Runtime/Camera/Rendering/CameraDepthRenderJobs.h"
#include "Runtime/Camera/Rendering/Testing/CameraDepthRenderJobsTestFixtures.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace CameraDepthRenderJobsTesting;
using namespace ParsedShaderTesting;

TEST_F(CameraDepthRenderJobsTest, AListOfThreeEntriesOverANodeOfThreeSlotsGivesThreeDepthItems)
{
    Shader* shader = CasterShader("Opaque");
    AddNode(shader, {-1, -1, -1});
    LinkMaterials();
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    for (int slot = 0; slot < 3; ++slot)
        objects.push_back(ObjectOf(0, slot, 5.0f));
    DepthRenderSet* set = NewDepthSet();
    FillDepthSetFromList(*set, objects, ShaderReplacement{nullptr, -1}, false);
    ASSERT_EQ(set->items.size(), 3u);
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(set->items[slot].nodeIndex, 0);
        EXPECT_EQ(set->items[slot].materialSlot, slot);
        EXPECT_EQ(set->items[slot].shader, shader);
    }
    set->Release();
}

TEST_F(CameraDepthRenderJobsTest, SlotsAboveQueue2500OrWithoutACasterPassGiveNoDepthItem)
{
    Shader* opaque = CasterShader("Opaque");
    Shader* transparent = CasterShader("Transparent", true, "geometry+501");
    Shader* lastOpaque = CasterShader("LastOpaque", true, "geometry+500");
    Shader* noCaster = CasterShader("NoCaster", false);
    struct Case
    {
        Shader* shader;
        int32_t customQueue;
        size_t items;
    } cases[] = {
        {opaque, 2500, 1},
        {opaque, 2501, 0},
        {opaque, -1, 1},
        {transparent, -1, 0},
        {transparent, 2500, 1},
        {lastOpaque, -1, 1},
        {noCaster, -1, 0},
    };
    for (const Case& c : cases)
        AddNode(c.shader, {c.customQueue});
    LinkMaterials();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        dynamic_array<RenderObject> objects(kMemTempAlloc);
        objects.push_back(ObjectOf(static_cast<int>(i), 0, 5.0f));
        DepthRenderSet* set = NewDepthSet();
        FillDepthSetFromList(*set, objects, ShaderReplacement{nullptr, -1}, false);
        EXPECT_EQ(set->items.size(), cases[i].items);
        set->Release();
    }
}

TEST_F(CameraDepthRenderJobsTest, ShadowsOnlyRenderersReachTheReplacementPassButNotTheDepthPass)
{
    Shader* shader = CasterShader("Opaque");
    AddNode(shader);
    const int shadowsOnly = AddNode(shader);
    shared->queues[0].GetNode(shadowsOnly).block.castShadows = 3;
    LinkMaterials();
    Shader* replacement = OpaqueReplacement();

    DepthRenderSet* depth = NewDepthSet();
    FillDepthSetFromQueue(*depth, ShaderReplacement{nullptr, -1}, false);
    ASSERT_EQ(depth->items.size(), 1u);
    EXPECT_EQ(depth->items[0].nodeIndex, 0);
    depth->Release();

    ReplacementRenderSet* normals = NewReplacementSet();
    FillReplacementSetFromQueue(*normals, ShaderReplacement{replacement, ShaderTagNameToID("RenderType")});
    ASSERT_EQ(normals->items.size(), 2u);
    EXPECT_EQ(normals->items[1].nodeIndex, shadowsOnly);
    EXPECT_EQ(normals->items[1].shader, replacement);
    normals->Release();
}

TEST_F(CameraDepthRenderJobsTest, AnObjectWhoseRenderTypeTheReplacementLacksIsLeftOut)
{
    AddNode(CasterShader("Opaque"));
    AddNode(CasterShader("Transparent"));
    AddNode(CasterShader(nullptr));
    LinkMaterials();
    ReplacementRenderSet* set = NewReplacementSet();
    FillReplacementSetFromQueue(*set, ShaderReplacement{OpaqueReplacement(), ShaderTagNameToID("RenderType")});
    ASSERT_EQ(set->items.size(), 1u);
    EXPECT_EQ(set->items[0].nodeIndex, 0);
    set->Release();
}

// A replacement left without a parsed form (nothing to parse, no error shader to stand in) draws no
// slot, with a tag or without; one with sub-shaders draws its first for an untagged replacement and
// its matching one for a tagged one.
TEST_F(CameraDepthRenderJobsTest, TheReplacementSubShaderIsItsFirstWithoutATagAndNoneWithoutAParsedForm)
{
    Shader* opaque = CasterShader("Opaque");
    Shader* transparent = CasterShader("Transparent");
    AddNode(opaque);
    AddNode(transparent);
    // The nodes hold the references AddNode took, and the queue's release gives them back.
    LinkMaterials();
    const SharedMaterialData* opaqueMaterial = m_NodeMaterials[0][0].sharedMaterialData;
    const SharedMaterialData* transparentMaterial = m_NodeMaterials[1][0].sharedMaterialData;
    Shader* empty = LoadShader("EmptyReplacement", {});
    Shader* replacement = OpaqueReplacement();
    ASSERT_EQ(nullptr, empty->GetParsedShader());
    const int32_t renderType = ShaderTagNameToID("RenderType");
    struct Case
    {
        Shader* replacement;
        int32_t tag;
        const SharedMaterialData* material;
        Shader* shader;
        int subShader;
    } cases[] = {
        {empty, -1, opaqueMaterial, opaque, -1},
        {empty, renderType, opaqueMaterial, opaque, -1},
        {replacement, -1, opaqueMaterial, opaque, 0},
        {replacement, -1, transparentMaterial, transparent, 0},
        {replacement, renderType, opaqueMaterial, opaque, 0},
        {replacement, renderType, transparentMaterial, transparent, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(c.subShader, FindReplacementSubShader(*c.replacement, c.tag, c.material, c.shader));
    }
}

TEST(CameraDepthRenderItems, KeysPackSubShaderStaticBatchAndTheTopOfTheDepthPattern)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.kindData = 0x12345u;
    node.block.staticBatchFirstSubMesh = 0x1AB;
    uint32_t low = 0;
    uint32_t high = 0;
    // -2.0f is 0xC0000000: its top ten bits are 0x300.
    ComputeRenderItemKeys(node, 0, 3, -2.0f, low, high);
    EXPECT_EQ(low, (0xABu << 16) | 0x2345u);
    EXPECT_EQ(high, (3u << 24) | (0x3FFFu << 10) | 0x300u);
    node.block.staticBatchSubMeshCount = 2;
    ComputeRenderItemKeys(node, 0, 3, -2.0f, low, high);
    EXPECT_EQ(high, (3u << 24) | ((0x12345u & 0x3FFFu) << 10) | 0x300u);
}

TEST(CameraDepthRenderItems, ReplacementItemsSortByLayerThenKeysThenLargerSecondaryFirst)
{
    ReplacementRenderItem base;
    std::memset(static_cast<void*>(&base), 0, sizeof(base));
    ReplacementRenderItem a = base, b = base;
    // Equal layer and keys: the larger secondary order first.
    a.secondaryOrder = 2;
    b.secondaryOrder = 1;
    EXPECT_TRUE(ReplacementRenderItemLess(a, b));
    EXPECT_FALSE(ReplacementRenderItemLess(b, a));
    // The layer decides before the keys; keyHigh before keyLow, both unsigned.
    a = base;
    b = base;
    a.sortingKey = 1;
    b.keyHigh = 0xFFFFFFFFu;
    EXPECT_TRUE(ReplacementRenderItemLess(b, a));
    a = base;
    b = base;
    a.keyLow = 0xFFFFFFFFu;
    b.keyHigh = 1;
    EXPECT_TRUE(ReplacementRenderItemLess(a, b));

    DepthRenderItem d1{0xFFFFFFFFu, 0, 0, 0, nullptr, 0};
    DepthRenderItem d2{0, 1, 0, 0, nullptr, 0};
    EXPECT_TRUE(DepthRenderItemLess(d1, d2));
    EXPECT_FALSE(DepthRenderItemLess(d2, d1));
}

TEST(CameraDepthRenderItems, JobSplitsTakeAboutTwoHundredFiftySixItemsAndNoMoreJobsThanWorkers)
{
    struct Case
    {
        int items;
        bool graphicsJobs;
        int workers;
        std::vector<int> shares;
    } cases[] = {
        {600, true, 8, {200, 200, 200}},
        {601, true, 8, {200, 200, 201}},
        {600, false, 8, {600}},
        {600, true, 0, {600}},
        {0, true, 8, {0}},
        {10000, true, 8, {1250, 1250, 1250, 1250, 1250, 1250, 1250, 1250}},
        {255, true, 8, {255}},
        {256, true, 8, {128, 128}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.workers << " workers");
        const int count = ComputeDepthRenderJobCount(c.items, c.graphicsJobs, c.workers);
        ASSERT_EQ(count, static_cast<int>(c.shares.size()));
        int expectedFirst = 0;
        for (int j = 0; j < count; ++j)
        {
            int32_t first = -1;
            int32_t share = -1;
            ComputeDepthRenderJobRange(c.items, count, j, first, share);
            EXPECT_EQ(first, expectedFirst);
            EXPECT_EQ(share, c.shares[static_cast<size_t>(j)]);
            expectedFirst += share;
        }
    }
}

TEST_F(CameraDepthRenderJobsTest, TheDepthPassDrawsEachCasterOnceWithShadowsDepthNearestFirst)
{
    // SHADOWS_DEPTH variants for the caster pass so the bound variant tells the keyword.
    SerializedPass caster = StoredPass("caster", "SHADOWCASTER");
    for (int stage : {1, 2})
    {
        caster.m_Programs[stage].m_SubPrograms.clear();
        caster.m_Programs[stage].m_SubPrograms.push_back(StoredVariant("plain"));
        caster.m_Programs[stage].m_SubPrograms.push_back(StoredVariant("depth", {kKeywordShadowsDepth}));
    }
    Shader* shader = LoadShader("Caster", {StoredSubShader({StoredPass("base", "FORWARDBASE"), caster})});
    AddNode(shader, {-1}, Vector3f(0, 0, -9));
    AddNode(shader, {-1}, Vector3f(0, 0, -3));
    AddNode(shader, {2501}, Vector3f(0, 0, -5));
    LinkMaterials();

    RenderQueueDepth(*shared, ShaderReplacement{nullptr, -1}, false, *GetDefaultShaderPassContext());
    // Looking down -z without a current camera: the nearer centre has the smaller depth pattern.
    EXPECT_EQ(g_DepthDraws, (std::vector<int>{1, 0}));
    ASSERT_FALSE(recording.shadowsDepth.empty());
    for (bool depth : recording.shadowsDepth)
        EXPECT_TRUE(depth);
    // The global state is the caller's: the jobs switched keywords in their own copies.
    EXPECT_FALSE(GetDefaultShaderPassContext()->globalKeywords.IsEnabled(kKeywordShadowsDepth));
}

TEST_F(CameraDepthRenderJobsTest, AnEmptyQueueDrawsNothingAndTheReplacementPassDrawsEveryPass)
{
    RenderQueueDepth(*shared, ShaderReplacement{nullptr, -1}, false, *GetDefaultShaderPassContext());
    EXPECT_TRUE(recording.shadowsDepth.empty());

    AddNode(CasterShader("Opaque"));
    LinkMaterials();
    SerializedSubShader twoPasses = StoredSubShader({StoredPass("first", nullptr), StoredPass("second", nullptr)});
    twoPasses.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    Shader* replacement = LoadShader("TwoPasses", {twoPasses});
    RenderQueueWithReplacement(*shared, replacement, "RenderType", *GetDefaultShaderPassContext());
    EXPECT_EQ(g_DepthDraws, (std::vector<int>{0, 0}));
}

} // namespace

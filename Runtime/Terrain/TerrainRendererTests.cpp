// The heightmap renderer: level selection by pixel error and maximum LOD, balancing to one level
// across the patch grid and linked neighbours, stitch masks, which material each drawn patch takes,
// buffer hand-back when the selection changes, FIFO vertex buffer reuse that never overwrites a
// buffer a queued draw holds, and a patch draw that outlives its node's buffers.
#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/Testing/ThreadedClientTestSupport.h"
#include "Runtime/Mesh/Asset/SharedGfxBuffer.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/PatchStripCache.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

Material* NewMaterial()
{
    return static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

// A camera far above the terrain: every finite-error patch is drawn where selection stops.
TerrainLODView FarView()
{
    return TerrainLODView{Vector3f(64.0f, 100000.0f, 64.0f), 0.3f, 60.0f, 600.0f};
}

class TerrainRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        m_List.Clear();
        for (TerrainData* data : m_Data)
            DestroyObjectNow(data);
        SetGfxDevice(nullptr);
    }
    // Flat data of (16 x 2^levels + 1) samples, one world unit apart: level 3 gives 8 x 8 finest
    // patches of 16 units.
    TerrainData* NewFlatData(int levels)
    {
        TerrainData* data = NewTerrainData();
        HeightmapSetResolution(data->m_Heightmap, 16 * (1 << levels) + 1);
        data->m_Heightmap.m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
        m_Data.push_back(data);
        return data;
    }
    // Errors 0 everywhere except an infinite one on the listed nodes (and the root), so selection
    // splits exactly those.
    static void SplitOnly(TerrainRenderer& renderer, const std::vector<std::array<int, 3>>& split)
    {
        for (size_t i = 0; i < renderer.GetNodeCount(); ++i)
            renderer.m_PatchNodes[i].m_MaxError = 0.0f;
        renderer.GetRoot().m_MaxError = kInfinity;
        for (const std::array<int, 3>& node : split)
            renderer.GetNode(node[0], node[1], node[2]).m_MaxError = kInfinity;
    }
    // The level of the drawn patch covering finest cell (x, y), looking across links; -1 when the
    // cell lies outside every linked grid or nothing covers it.
    static int DrawnLevelAt(TerrainRenderer& renderer, int x, int y)
    {
        TerrainRenderer* owner = nullptr;
        PatchNode* cell = renderer.FindNode(x, y, 0, &owner);
        if (cell == nullptr)
            return -1;
        for (int level = 0; level <= owner->m_LevelCount; ++level)
        {
            const PatchNode& node = owner->GetNode(cell->x >> level, cell->y >> level, level);
            if (node.m_LODState == kPatchDrawn)
                return level;
        }
        return -1;
    }
    // The largest level step between edge-adjacent finest cells, looked at from this renderer.
    static int LargestStep(TerrainRenderer& renderer)
    {
        const int n = 1 << renderer.m_LevelCount;
        int largest = 0;
        for (int y = 0; y < n; ++y)
        {
            for (int x = 0; x < n; ++x)
            {
                const int here = DrawnLevelAt(renderer, x, y);
                const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
                for (const auto& offset : offsets)
                {
                    const int there = DrawnLevelAt(renderer, x + offset[0], y + offset[1]);
                    if (there >= 0)
                        largest = std::max(largest, std::abs(here - there));
                }
            }
        }
        return largest;
    }
    static int CountInState(const TerrainRenderer& renderer, int state)
    {
        int count = 0;
        for (const PatchNode& node : renderer.m_PatchNodes)
            count += node.m_LODState == state ? 1 : 0;
        return count;
    }
    std::vector<QuadTreeNodeRenderer*> Patches() const
    {
        std::vector<QuadTreeNodeRenderer*> patches;
        for (size_t i = 0; i < m_List.GetCount(); ++i)
            patches.push_back(static_cast<QuadTreeNodeRenderer*>(m_List.GetNodes()[i].renderer));
        return patches;
    }
    TerrainPatchSubmission Submission(Material* const* splats, size_t count, Material* baseMap)
    {
        return TerrainPatchSubmission{&m_List, 5, true, 1, nullptr, splats, count, baseMap, Matrix4x4f::kIdentity, 0u};
    }

    DrawRecordingDevice m_Device;
    IntermediateRendererList m_List;
    std::vector<TerrainData*> m_Data;
};

TEST_F(TerrainRendererTest, NodesAreStoredFinestFirstWithTheHeightmapsBoundsMovedByThePosition)
{
    TerrainData* data = NewFlatData(3);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(100.0f, 5.0f, -50.0f));
    ASSERT_EQ(3, renderer.m_LevelCount);
    ASSERT_EQ(size_t(64 + 16 + 4 + 1), renderer.GetNodeCount());
    EXPECT_EQ(32, renderer.m_VertexStride) << "position, normal and uv as floats";
    const PatchNode& node = renderer.m_PatchNodes[64 + 4 * 2 + 3];
    EXPECT_EQ(3, node.x);
    EXPECT_EQ(2, node.y);
    EXPECT_EQ(1, node.level);
    EXPECT_FLOAT_EQ(100.0f + 3.5f * 32.0f, node.m_WorldBounds.m_Center.x);
    EXPECT_FLOAT_EQ(-50.0f + 2.5f * 32.0f, node.m_WorldBounds.m_Center.z);
    EXPECT_FLOAT_EQ(16.0f, node.m_WorldBounds.m_Extent.x);
    EXPECT_EQ(-1, node.m_StitchMask);
    EXPECT_EQ(3, renderer.GetRoot().level);
}

TEST_F(TerrainRendererTest, MaximumLODBoundsHowFarACameraInsideTheTerrainSplits)
{
    TerrainData* data = NewFlatData(3);
    struct Case
    {
        int maximumLOD;
        int levelAtCamera;
        int drawnPatches;
    };
    // The camera stands in finest cell (1, 1); flat patches elsewhere stop at once.
    const Case cases[] = {{-1, 0, 10}, {0, 0, 10}, {1, 1, 7}, {2, 2, 4}, {3, 3, 1}, {9, 3, 1}};
    for (const Case& c : cases)
    {
        TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        renderer.ComputeLOD(TerrainLODView{Vector3f(20.0f, 0.0f, 20.0f), 0.3f, 60.0f, 600.0f}, c.maximumLOD, 5.0f, 1000.0f);
        EXPECT_EQ(c.levelAtCamera, DrawnLevelAt(renderer, 1, 1)) << c.maximumLOD;
        EXPECT_EQ(c.drawnPatches, CountInState(renderer, kPatchDrawn)) << c.maximumLOD;
        EXPECT_EQ(c.maximumLOD < 0 ? 0 : std::min(c.maximumLOD, 3), renderer.m_FinestLevel);
    }
}

TEST_F(TerrainRendererTest, APatchIsDrawnOnceItsProjectedErrorIsWithinThePixelError)
{
    TerrainData* data = NewFlatData(1);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < renderer.GetNodeCount(); ++i)
        renderer.m_PatchNodes[i].m_MaxError = 0.0f;
    renderer.GetRoot().m_MaxError = 1.0f;
    // 600 pixels over 60 degrees at 5 pixels of error: a world unit of error is within it beyond
    // 600 / (2 x 5 x tan 30) = 103.92 units.
    const float top = renderer.GetRoot().m_WorldBounds.GetMax().y;
    struct Case
    {
        float distance;
        int rootState;
    };
    const Case cases[] = {{103.0f, kPatchSplit}, {105.0f, kPatchDrawn}, {300.0f, kPatchDrawn}, {0.0f, kPatchSplit}};
    for (const Case& c : cases)
    {
        renderer.ComputeLOD(TerrainLODView{Vector3f(16.0f, top + c.distance, 16.0f), 0.3f, 60.0f, 600.0f}, 0, 5.0f, 1000.0f);
        EXPECT_NEAR(103.923f, renderer.m_LODScale, 0.01f);
        EXPECT_EQ(c.rootState, renderer.GetRoot().m_LODState) << c.distance;
    }
}

TEST_F(TerrainRendererTest, ANeighbourTwoLevelsCoarserIsSplitAndTheEdgeBesideACoarserOneIsStitched)
{
    TerrainData* data = NewFlatData(3);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    // Level-2 (0, 0) split to level 1, whose (0, 0) and (1, 1) split to level 0: finest cell (3, 2)
    // touches (4, 2), which lies under the level-2 patch (1, 0).
    SplitOnly(renderer, {{0, 0, 2}, {0, 0, 1}, {1, 1, 1}});
    renderer.ComputeLOD(FarView(), 0, 5.0f, 0.0f);
    ASSERT_EQ(kPatchDrawn, renderer.GetNode(1, 0, 2).m_LODState);
    EXPECT_EQ(2, LargestStep(renderer));

    renderer.BalanceLevels();
    EXPECT_EQ(kPatchSplit, renderer.GetNode(1, 0, 2).m_LODState);
    EXPECT_EQ(kPatchDrawn, renderer.GetNode(2, 1, 1).m_LODState);
    EXPECT_EQ(1, LargestStep(renderer));

    struct Case
    {
        int x, y, level, mask;
    };
    // Bits: 1 left, 2 right, 4 top, 8 bottom; set for a full edge.
    const Case cases[] = {
        {3, 2, 0, 1 | 4},   // right and below are level-1 patches
        {0, 0, 0, 15},      // terrain borders and level-0 neighbours
        {1, 1, 0, 15 & ~6}, // above and right are level-1 patches
        {2, 1, 1, 15 & ~4}, // above it lies the level-2 patch (1, 1)
        {1, 1, 2, 15},      // top-right level-2 patch, beside split level-2 patches and borders
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mask, renderer.GetStitchMask(renderer.GetNode(c.x, c.y, c.level))) << c.x << "," << c.y << "," << c.level;
}

TEST_F(TerrainRendererTest, BalancingReachesIntoALinkedNeighbourOfTheSameLevelCount)
{
    TerrainData* data = NewFlatData(3);
    TerrainRenderer left(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    TerrainRenderer right(data->GetInstanceID(), Vector3f(128.0f, 0.0f, 0.0f));
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    // The left terrain is finest along its right edge; the right one is drawn as its root.
    SplitOnly(left, {{1, 0, 2}, {1, 1, 2}, {2, 0, 1}, {3, 0, 1}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}});
    SplitOnly(right, {});
    right.GetRoot().m_MaxError = 0.0f;
    left.ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
    right.ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
    ASSERT_EQ(kPatchDrawn, right.GetRoot().m_LODState);
    EXPECT_EQ(3, LargestStep(left));

    left.BalanceLevels();
    right.BalanceLevels();
    EXPECT_EQ(kPatchSplit, right.GetRoot().m_LODState) << "the left terrain's edge split the right root";
    EXPECT_EQ(1, LargestStep(left));
    EXPECT_EQ(1, LargestStep(right));
    EXPECT_EQ(1, DrawnLevelAt(right, 0, 3)) << "one level coarser than the left edge";
}

TEST_F(TerrainRendererTest, AfterBalancingNoDrawnPatchesDifferByMoreThanOneLevel)
{
    TerrainData* data = NewFlatData(4);
    std::mt19937 random(185);
    int unbalancedBefore = 0;
    for (int round = 0; round < 40; ++round)
    {
        TerrainRenderer a(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        TerrainRenderer b(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 256.0f));
        a.SetNeighbors(nullptr, &b, nullptr, nullptr);
        b.SetNeighbors(nullptr, nullptr, nullptr, &a);
        for (TerrainRenderer* renderer : {&a, &b})
        {
            for (size_t i = 0; i < renderer->GetNodeCount(); ++i)
                renderer->m_PatchNodes[i].m_MaxError = (random() % 3 == 0) ? kInfinity : 0.0f;
            renderer->GetRoot().m_MaxError = kInfinity;
            renderer->ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
        }
        unbalancedBefore += std::max(LargestStep(a), LargestStep(b)) > 1 ? 1 : 0;
        a.BalanceLevels();
        b.BalanceLevels();
        EXPECT_LE(LargestStep(a), 1) << round;
        EXPECT_LE(LargestStep(b), 1) << round;
    }
    EXPECT_GT(unbalancedBefore, 10) << "the random selections must need balancing";
}

// Five terrains in a plus, the centre linked on all four sides and each arm only to the centre,
// under random selections. The expected levels come from a map of world cells filled from every
// renderer's drawn patches, never from the renderers' own neighbour lookups: after balancing no
// two edge-adjacent cells differ by more than one level, and every drawn patch's stitch mask has
// a side's bit set exactly where that side has no terrain or the patch beside it is no coarser.
TEST_F(TerrainRendererTest, BalancingAndStitchMasksFollowTheDrawnLevelsInsideTheGridAndAcrossEveryLink)
{
    const int levels = 3;
    const int cellsPerTile = 1 << levels;
    const int worldCells = 3 * cellsPerTile;
    TerrainData* data = NewFlatData(levels);
    struct Tile
    {
        int tx, ty;
    };
    // Centre, left, right, top (+z), bottom.
    const Tile tiles[5] = {{1, 1}, {0, 1}, {2, 1}, {1, 2}, {1, 0}};
    std::mt19937 random(4181);
    int unbalancedBefore = 0;
    int borderBitsChecked = 0;
    for (int round = 0; round < 30; ++round)
    {
        std::vector<std::unique_ptr<TerrainRenderer>> renderers;
        for (const Tile& tile : tiles)
            renderers.push_back(std::make_unique<TerrainRenderer>(
                data->GetInstanceID(), Vector3f(float(tile.tx * 16 * cellsPerTile), 0.0f, float(tile.ty * 16 * cellsPerTile))));
        TerrainRenderer& centre = *renderers[0];
        centre.SetNeighbors(renderers[1].get(), renderers[3].get(), renderers[2].get(), renderers[4].get());
        renderers[1]->SetNeighbors(nullptr, nullptr, &centre, nullptr);
        renderers[2]->SetNeighbors(&centre, nullptr, nullptr, nullptr);
        renderers[3]->SetNeighbors(nullptr, nullptr, nullptr, &centre);
        renderers[4]->SetNeighbors(nullptr, &centre, nullptr, nullptr);
        for (const std::unique_ptr<TerrainRenderer>& renderer : renderers)
        {
            for (size_t i = 0; i < renderer->GetNodeCount(); ++i)
                renderer->m_PatchNodes[i].m_MaxError = (random() % 3 == 0) ? kInfinity : 0.0f;
            renderer->GetRoot().m_MaxError = kInfinity;
            renderer->ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
        }
        // The drawn level of every world cell; -1 where no terrain lies.
        auto levelMap = [&]() {
            std::vector<int> map(size_t(worldCells) * size_t(worldCells), -1);
            for (size_t r = 0; r < renderers.size(); ++r)
            {
                for (const PatchNode& node : renderers[r]->m_PatchNodes)
                {
                    if (node.m_LODState != kPatchDrawn)
                        continue;
                    for (int cy = node.y << node.level; cy < (node.y + 1) << node.level; ++cy)
                        for (int cx = node.x << node.level; cx < (node.x + 1) << node.level; ++cx)
                            map[size_t(tiles[r].ty * cellsPerTile + cy) * size_t(worldCells) + size_t(tiles[r].tx * cellsPerTile + cx)] =
                                node.level;
                }
            }
            return map;
        };
        auto levelAt = [&](const std::vector<int>& map, int x, int y) {
            return x < 0 || y < 0 || x >= worldCells || y >= worldCells ? -1 : map[size_t(y) * size_t(worldCells) + size_t(x)];
        };
        auto largestStep = [&](const std::vector<int>& map) {
            int largest = 0;
            for (int y = 0; y < worldCells; ++y)
                for (int x = 0; x < worldCells; ++x)
                    for (const auto& offset : {std::array<int, 2>{1, 0}, std::array<int, 2>{0, 1}})
                    {
                        const int here = levelAt(map, x, y);
                        const int there = levelAt(map, x + offset[0], y + offset[1]);
                        if (here >= 0 && there >= 0)
                            largest = std::max(largest, std::abs(here - there));
                    }
            return largest;
        };
        unbalancedBefore += largestStep(levelMap()) > 1 ? 1 : 0;
        for (const std::unique_ptr<TerrainRenderer>& renderer : renderers)
            renderer->BalanceLevels();
        const std::vector<int> map = levelMap();
        ASSERT_LE(largestStep(map), 1) << round;

        for (size_t r = 0; r < renderers.size(); ++r)
        {
            for (const PatchNode& node : renderers[r]->m_PatchNodes)
            {
                if (node.m_LODState != kPatchDrawn)
                    continue;
                // One world cell just outside each side: left, right, top, bottom.
                const int x0 = tiles[r].tx * cellsPerTile + (node.x << node.level);
                const int y0 = tiles[r].ty * cellsPerTile + (node.y << node.level);
                const int size = 1 << node.level;
                const int beside[4][2] = {{x0 - 1, y0}, {x0 + size, y0}, {x0, y0 + size}, {x0, y0 - 1}};
                int expected = 0;
                for (int direction = 0; direction < 4; ++direction)
                {
                    const int there = levelAt(map, beside[direction][0], beside[direction][1]);
                    if (there < 0 || there <= node.level)
                        expected |= 1 << direction;
                    const bool leavesTile = beside[direction][0] < tiles[r].tx * cellsPerTile ||
                                            beside[direction][0] >= (tiles[r].tx + 1) * cellsPerTile ||
                                            beside[direction][1] < tiles[r].ty * cellsPerTile ||
                                            beside[direction][1] >= (tiles[r].ty + 1) * cellsPerTile;
                    borderBitsChecked += leavesTile && there >= 0 && there > node.level ? 1 : 0;
                }
                EXPECT_EQ(expected, renderers[r]->GetStitchMask(node))
                    << "round " << round << " terrain " << r << " node " << node.x << "," << node.y << "," << node.level;
            }
        }
    }
    EXPECT_GT(unbalancedBefore, 10) << "the random selections must need balancing";
    EXPECT_GT(borderBitsChecked, 10) << "some edges must meet a coarser patch of a linked terrain";
}

TEST_F(TerrainRendererTest, NearPatchesTakeEverySplatMaterialAndFarOnesTheBaseMap)
{
    TerrainData* data = NewFlatData(1);
    Material* splats[2] = {NewMaterial(), NewMaterial()};
    Material* baseMap = NewMaterial();
    struct Case
    {
        float basemapDistance;
        std::vector<int32_t> materials;
    };
    const Case cases[] = {
        {0.0f, {baseMap->GetInstanceID()}},
        {3.4028235e38f, {splats[0]->GetInstanceID(), splats[1]->GetInstanceID()}},
    };
    for (const Case& c : cases)
    {
        TerrainRenderer renderer(data->GetInstanceID(), Vector3f(1.0f, 2.0f, 3.0f));
        renderer.m_BakedLightmapIndex = 4;
        renderer.m_RealtimeLightmapScaleOffset = Vector4f(2.0f, 2.0f, 0.5f, 0.25f);
        renderer.ComputeLOD(FarView(), 9, 5.0f, c.basemapDistance);
        renderer.Render(Submission(splats, 2, baseMap));
        const std::vector<QuadTreeNodeRenderer*> patches = Patches();
        ASSERT_EQ(c.materials.size(), patches.size());
        for (size_t i = 0; i < patches.size(); ++i)
        {
            QuadTreeNodeRenderer& patch = *patches[i];
            EXPECT_EQ(c.materials[i], patch.GetMaterial(0));
            EXPECT_EQ(&renderer.GetRoot(), patch.GetPatchNode());
            EXPECT_EQ(5, patch.GetLayer());
            EXPECT_EQ(2, patch.GetRendererData().castShadows);
            EXPECT_EQ(1, patch.GetRendererData().reflectionProbeUsage);
            EXPECT_EQ(4, patch.GetLightmapIndex(0));
            EXPECT_EQ(-1, patch.GetLightmapIndex(1));
            EXPECT_FLOAT_EQ(0.25f, patch.GetLightmapST(1).w);
            EXPECT_FLOAT_EQ(2.0f, patch.GetWorldMatrix().Get(1, 3)) << "moved by the terrain position";
            EXPECT_FLOAT_EQ(16.0f, patch.GetLocalAABB().m_Center.x) << "bounds in terrain space";
        }
        m_List.Clear();
    }
    for (Material* material : {splats[0], splats[1], baseMap})
        DestroyObjectNow(material);
}

TEST_F(TerrainRendererTest, EachSelectionSetsOrClearsTheNearFlagByTheBasemapDistance)
{
    // One renderer, selected again and again: the root drawn whole, 100 units above its top. A patch
    // is near only while it lies strictly inside the basemap distance.
    TerrainData* data = NewFlatData(1);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    const float top = renderer.GetRoot().m_WorldBounds.GetMax().y;
    const TerrainLODView above{Vector3f(16.0f, top + 100.0f, 16.0f), 0.3f, 60.0f, 600.0f};
    struct Case
    {
        float basemapDistance;
        bool near;
    };
    const Case cases[] = {{100.5f, true}, {100.0f, false}, {200.0f, true}, {0.0f, false}, {std::nextafter(100.0f, 200.0f), true}};
    for (const Case& c : cases)
    {
        renderer.ComputeLOD(above, 9, 5.0f, c.basemapDistance);
        ASSERT_EQ(kPatchDrawn, renderer.GetRoot().m_LODState);
        EXPECT_EQ(c.near, (renderer.GetRoot().flags & kPatchNear) != 0) << c.basemapDistance;
    }
}

TEST_F(TerrainRendererTest, BuffersGoBackWhenTheSelectionMovesAndComeBackOldestFirst)
{
    TerrainData* data = NewFlatData(1);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    SplitOnly(renderer, {});
    Material* splat = NewMaterial();
    Material* const splats[1] = {splat};
    const auto frame = [&](bool split) {
        renderer.GetRoot().m_MaxError = split ? kInfinity : 0.0f;
        renderer.ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
        renderer.BalanceLevels();
        renderer.Render(Submission(splats, 1, nullptr));
        // What the camera's draw would do: the drawn patches get their buffers.
        for (QuadTreeNodeRenderer* patch : Patches())
            patch->GetPatchNode()->EnsureBuffers(renderer);
        m_List.Clear();
    };
    frame(true);
    std::vector<SharedGfxBuffer*> children;
    for (int i = 0; i < 4; ++i)
    {
        PatchNode& child = renderer.GetNode(i & 1, i >> 1, 0);
        ASSERT_NE(nullptr, child.m_PatchVertexBuffer);
        EXPECT_EQ(renderer.GetIndexBuffer(15), child.m_PatchIndexBuffer) << "same-level neighbours: full edges";
        children.push_back(child.m_PatchVertexBuffer);
    }
    EXPECT_TRUE(renderer.m_FreeVertexBuffers.empty());

    frame(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nullptr, renderer.GetNode(i & 1, i >> 1, 0).m_PatchVertexBuffer);
    // The root took the oldest given-back buffer; the other three wait in the order given back.
    EXPECT_EQ(children[0], renderer.GetRoot().m_PatchVertexBuffer);
    EXPECT_EQ((std::vector<SharedGfxBuffer*>{children[1], children[2], children[3]}),
              std::vector<SharedGfxBuffer*>(renderer.m_FreeVertexBuffers.begin(), renderer.m_FreeVertexBuffers.end()));

    // A node that stays drawn with the same mask and a finite error is not refilled (a refill
    // would give its buffer back and take the oldest free one).
    const SharedGfxBuffer* kept = renderer.GetRoot().m_PatchVertexBuffer;
    frame(false);
    EXPECT_EQ(kept, renderer.GetRoot().m_PatchVertexBuffer);
    EXPECT_EQ(3u, renderer.m_FreeVertexBuffers.size());

    // Dirty vertices refill a node that has a buffer: its own goes back, the oldest free one comes.
    renderer.GetRoot().flags |= kPatchVerticesDirty;
    renderer.GetRoot().EnsureBuffers(renderer);
    EXPECT_EQ(children[1], renderer.GetRoot().m_PatchVertexBuffer);
    EXPECT_EQ(0, renderer.GetRoot().flags & kPatchVerticesDirty);
    // A node without a buffer gets one although nothing marked it dirty.
    PatchNode& bare = renderer.GetNode(0, 0, 0);
    ASSERT_EQ(nullptr, bare.m_PatchVertexBuffer);
    bare.flags &= static_cast<uint8_t>(~kPatchVerticesDirty);
    bare.EnsureBuffers(renderer);
    EXPECT_NE(nullptr, bare.m_PatchVertexBuffer);
    DestroyObjectNow(splat);
}

TEST_F(TerrainRendererTest, AFreeBufferAQueuedDrawStillHoldsIsReplacedNotOverwritten)
{
    TerrainData* data = NewFlatData(1);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    SharedGfxBuffer* first = nullptr;
    renderer.BuildVertexBuffer(0, 0, 0, first);
    ASSERT_NE(nullptr, first);
    first->AddRef(); // a queued draw's reference
    renderer.ReturnVertexBuffer(first);
    SharedGfxBuffer* second = nullptr;
    renderer.BuildVertexBuffer(1, 0, 0, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(1, first->GetRefCount()) << "the renderer dropped its reference, the draw keeps the buffer";
    EXPECT_EQ(SharedGfxBuffer::kVertexBuffer, second->GetKind());
    EXPECT_EQ(32 * 289, second->GetSize());
    first->Release();

    renderer.ReturnVertexBuffer(second);
    SharedGfxBuffer* third = nullptr;
    renderer.BuildVertexBuffer(0, 1, 0, third);
    EXPECT_EQ(second, third) << "a buffer nobody else holds is reused";
    third->Release();
}

TEST_F(TerrainRendererTest, AQueuedPatchDrawUsesTheBuffersItsRecordHoldsAfterTheNodeGaveThemBack)
{
    TerrainData* data = NewFlatData(1);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    SplitOnly(renderer, {});
    renderer.GetRoot().m_MaxError = 0.0f;
    Material* splat = NewMaterial();
    Material* const splats[1] = {splat};
    renderer.ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
    renderer.Render(Submission(splats, 1, nullptr));
    ASSERT_EQ(1u, m_List.GetCount());

    RenderNodeQueue queue(kMemTest);
    const int slot = queue.AddNode();
    RenderNodeRequest request{Patches()[0], 1.0f, slot, &queue.GetScratch()};
    const int index = Patches()[0]->AddAsRenderNode(queue, request);
    ASSERT_GE(index, 0);
    SharedGfxBuffer* vertices = renderer.GetRoot().m_PatchVertexBuffer;
    SharedGfxBuffer* indices = renderer.GetRoot().m_PatchIndexBuffer;
    ASSERT_NE(nullptr, vertices);
    EXPECT_EQ(2, vertices->GetRefCount());

    // The next frame splits the root: its buffer goes back, and another patch build takes a fresh
    // one, since the queued draw still holds it.
    m_List.Clear();
    renderer.GetRoot().m_MaxError = kInfinity;
    renderer.ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
    renderer.Render(Submission(splats, 1, nullptr));
    EXPECT_EQ(nullptr, renderer.GetRoot().m_PatchVertexBuffer);
    renderer.GetNode(0, 0, 0).EnsureBuffers(renderer);
    EXPECT_NE(vertices, renderer.GetNode(0, 0, 0).m_PatchVertexBuffer);

    const RenderNode& node = queue.GetNode(index);
    const uint32_t channels = 27;
    reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(queue, index, &channels, 0);
    ASSERT_EQ(1u, m_Device.draws.size());
    const RecordedDraw& draw = m_Device.draws[0];
    EXPECT_EQ(indices->GetBuffer(), draw.indexBuffer);
    ASSERT_FALSE(draw.streams.empty());
    EXPECT_EQ(vertices->GetBuffer(), draw.streams[0].buffer);
    EXPECT_EQ(32u, draw.streams[0].stride);
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(512u * 3u, draw.ranges[0].indexCount);
    EXPECT_EQ(289u, draw.ranges[0].vertexCount);
    EXPECT_EQ(1, vertices->GetRefCount()) << "only the record holds the old buffer now";
    EXPECT_EQ(2, indices->GetRefCount());

    queue.ReleaseNodes();
    EXPECT_EQ(1, indices->GetRefCount()) << "the record's references are gone";
    queue.Cleanup();
    m_List.Clear();
    DestroyObjectNow(splat);
}

// What a device saw of queued patch draws whose renderer went on without them: the root is queued,
// the next frame splits it (its buffer goes back while the root's draw still holds it) and queues the
// four children, which build buffers of their own; then the renderer is destroyed as a moved
// terrain's is, and only then are the five nodes drawn and released. The buffer lines of the
// device's log, in order.
class QueuedPatchDrawTest : public TerrainRendererTest
{
protected:
    std::vector<std::string> QueuedDrawsAfterTheirRendererWentAway(TerrainData& data, RecordingGfxDevice& recording,
                                                                   GfxDevice& device)
    {
        device.SetCurrentGfxDevice();
        TerrainRenderer* renderer =
            ZANTH_NEW(TerrainRenderer, kMemTerrain)(data.GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        SplitOnly(*renderer, {});
        renderer->GetRoot().m_MaxError = 0.0f;
        Material* splat = NewMaterial();
        Material* const splats[1] = {splat};
        RenderNodeQueue queue(kMemTest);
        std::vector<int> nodes;
        for (float rootError : {0.0f, kInfinity})
        {
            renderer->GetRoot().m_MaxError = rootError;
            renderer->ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
            renderer->Render(Submission(splats, 1, nullptr));
            for (QuadTreeNodeRenderer* patch : Patches())
            {
                const int slot = queue.AddNode();
                RenderNodeRequest request{patch, 1.0f, slot, &queue.GetScratch()};
                nodes.push_back(patch->AddAsRenderNode(queue, request));
            }
            m_List.Clear();
        }
        renderer->Cleanup();
        ZANTH_DELETE(renderer, kMemTerrain);
        const uint32_t channels = 27;
        for (int index : nodes)
        {
            if (index < 0)
                continue;
            const RenderNode& node = queue.GetNode(index);
            reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(queue, index, &channels, 0);
        }
        queue.ReleaseNodes();
        queue.Cleanup();
        device.FinishRendering();
        DestroyObjectNow(splat);
        std::vector<std::string> lines;
        for (const std::string& line : recording.Lines())
            for (const char* kind : {"CreateVertexBuffer", "CreateIndexBuffer", "UpdateBuffer", "EndBufferWrite",
                                     "DeleteBuffer", "DrawBuffers"})
                if (line.rfind(kind, 0) == 0)
                    lines.push_back(line);
        return lines;
    }
};

std::string Word(const std::string& line, size_t n)
{
    std::istringstream words(line);
    std::string word;
    for (size_t i = 0; i <= n && (words >> word); ++i)
    {
    }
    return word;
}

// On a render thread the draws run long after the main thread let their nodes, and then the whole
// renderer, go: each must still draw from the buffers its record holds, written once before it and
// deleted only after it, and the log must be the one of the device taking the calls directly.
TEST_F(QueuedPatchDrawTest, QueuedPatchDrawsOutliveTheirRendererDirectlyAndOnARenderThread)
{
    TerrainData* data = NewFlatData(1);
    RecordingGfxDevice direct;
    const std::vector<std::string> directLines = QueuedDrawsAfterTheirRendererWentAway(*data, direct, direct);
    ThreadedClientTestSupport::InstallRecordingDevice();
    GfxDeviceClient* client = ThreadedClientTestSupport::CreateClient(true);
    ASSERT_NE(nullptr, client);
    const std::vector<std::string> threadedLines =
        QueuedDrawsAfterTheirRendererWentAway(*data, *ThreadedClientTestSupport::LastRecordingDevice(), *client);
    SetGfxDevice(&m_Device);
    ThreadedClientTestSupport::DestroyClient(client);
    ThreadedClientTestSupport::RemoveRecordingDevice();

    for (const std::vector<std::string>* lines : {&directLines, &threadedLines})
    {
        SCOPED_TRACE(lines == &directLines ? "direct" : "render thread");
        std::vector<std::string> drawn;
        for (size_t draw = 0; draw < lines->size(); ++draw)
        {
            if ((*lines)[draw].rfind("DrawBuffers", 0) != 0)
                continue;
            // "DrawBuffers <index buffer> <vertex buffer>/32 <ranges> ...".
            const std::string vertices = Word((*lines)[draw], 2);
            ASSERT_EQ(vertices.size() - 3, vertices.find("/32")) << (*lines)[draw];
            const std::string buffer = vertices.substr(0, vertices.size() - 3);
            drawn.push_back(buffer);
            int writes = 0;
            size_t deleted = lines->size();
            for (size_t i = 0; i < lines->size(); ++i)
            {
                const std::string& line = (*lines)[i];
                if (Word(line, 1) != buffer)
                    continue;
                if (line.rfind("DeleteBuffer", 0) == 0)
                    deleted = i;
                else if (line.rfind("UpdateBuffer", 0) == 0 || line.rfind("EndBufferWrite", 0) == 0)
                {
                    ++writes;
                    EXPECT_LT(i, draw) << buffer << " written after its draw was queued: " << line;
                }
            }
            EXPECT_EQ(1, writes) << buffer << ": one patch's vertices, written once";
            EXPECT_GT(deleted, draw) << buffer << " deleted before its draw";
            EXPECT_LT(deleted, lines->size()) << buffer << ": the record's reference was the last";
        }
        ASSERT_EQ(5u, drawn.size()) << "the root, then its four children";
        EXPECT_EQ(5u, std::set<std::string>(drawn.begin(), drawn.end()).size())
            << "the children took fresh buffers while the root's draw held its own";
    }
    EXPECT_EQ(directLines, threadedLines);
}

TEST_F(TerrainRendererTest, DataWhoseHeightmapWasNeverSizedHasNoPatchesAndDrawsNothing)
{
    TerrainData* data = NewTerrainData();
    m_Data.push_back(data);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(0u, renderer.GetNodeCount());
    Material* const splats[1] = {nullptr};
    renderer.ComputeLOD(FarView(), 0, 5.0f, 1000.0f);
    renderer.BalanceLevels();
    renderer.Render(Submission(splats, 1, nullptr));
    EXPECT_EQ(0u, m_List.GetCount());
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    renderer.CreatePatchMeshes(meshes);
    EXPECT_TRUE(meshes.empty());
}

TEST_F(TerrainRendererTest, APatchRendererWithoutAPatchMakesNoNode)
{
    QuadTreeNodeRenderer* patch = new QuadTreeNodeRenderer();
    ASSERT_NE(nullptr, patch);
    RenderNodeQueue queue(kMemTest);
    RenderNodeRequest request{patch, 1.0f, queue.AddNode(), &queue.GetScratch()};
    EXPECT_EQ(-1, patch->AddAsRenderNode(queue, request));
    queue.Cleanup();
    delete patch;
}

TEST_F(TerrainRendererTest, PatchMeshesCoverEveryFinestPatchNamedByPosition)
{
    TerrainData* data = NewFlatData(2);
    data->SetName("Hill");
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    renderer.CreatePatchMeshes(meshes);
    ASSERT_EQ(16u, meshes.size());
    EXPECT_STREQ("Hill[1][0]", meshes[1]->GetName()) << "x runs fastest";
    EXPECT_STREQ("Hill[0][1]", meshes[4]->GetName());
    EXPECT_EQ(289u, meshes[5]->GetVertexCount());
    EXPECT_FLOAT_EQ(24.0f, meshes[5]->GetLocalAABB().m_Center.x) << "terrain space";
    for (Mesh* mesh : meshes)
        DestroyObjectNow(mesh);
}
TEST_F(TerrainRendererTest, PatchGeometryIsCollectedForPatchesThatOverlapTheBoxOnly)
{
    TerrainData* data = NewFlatData(2);
    TerrainRenderer renderer(data->GetInstanceID(), Vector3f(100.0f, 0.0f, 0.0f));
    struct Case
    {
        AABB box;
        size_t patches;
    };
    // Finest patches are 16 units wide from x = 100 on; the flat ground has a thin box at y = 0.
    const Case cases[] = {
        {AABB(Vector3f(108.0f, 0.0f, 8.0f), Vector3f(1.0f, 1.0f, 1.0f)), 1},
        {AABB(Vector3f(116.0f, 0.0f, 16.0f), Vector3f(1.0f, 1.0f, 1.0f)), 4},  // on a corner shared by four
        {AABB(Vector3f(98.0f, 0.0f, 8.0f), Vector3f(2.0f, 1.0f, 1.0f)), 0},    // touches the first patch's face
        {AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 0},     // misses the terrain
        {AABB(Vector3f(132.0f, 0.0f, 32.0f), Vector3f(100.0f, 1.0f, 100.0f)), 16},
    };
    for (const Case& c : cases)
    {
        dynamic_array<SharedMeshData*> geometry(kMemTempAlloc);
        renderer.CollectPatchGeometry(geometry, c.box);
        EXPECT_EQ(c.patches, geometry.size()) << c.box.m_Center.x;
        for (SharedMeshData* patch : geometry)
        {
            EXPECT_EQ(289u, patch->vertexData.GetVertexCount());
            EXPECT_EQ(kTopologyTriangleStrip, patch->m_SubMeshes[0].topology);
            EXPECT_EQ(GetPatchIndexStrip(15).count, patch->m_SubMeshes[0].indexCount);
            patch->Release();
        }
    }
}
} // namespace

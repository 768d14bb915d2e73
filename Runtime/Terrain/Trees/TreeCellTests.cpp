// The tree partition and its billboard batches over a store of mesh-tree records made by hand: how
// leaves split and refuse insertions, the far-to-near walk of one camera with its three outcomes,
// the billboard vertices, colours and bounds, the quad order per direction class and batches past
// one mesh's 16-bit indices.
#include "Runtime/Terrain/Trees/TreeCell.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class TreeCellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A mesh tree 10 high (its top at 8), 4 wide, and an LOD tree.
        m_Trees.m_Prototypes.resize(2);
        TreeDatabase::Prototype& mesh = m_Trees.m_Prototypes[0];
        mesh.type = kTreeTypeMesh;
        mesh.boundsCenter = Vector3f(0, 3, 0);
        mesh.boundsExtent = Vector3f(1, 5, 1);
        mesh.treeHeight = 10.0f;
        mesh.treeVisibleHeight = 8.0f;
        mesh.treeWidth = 4.0f;
        m_Trees.m_Prototypes[1].type = kTreeTypeLODGroup;
        m_Source.database = &m_Trees;
        m_Source.terrainPosition = Vector3f(100, 0, 200);
        m_Source.terrainSize = Vector3f(1000, 50, 1000);
        m_Source.atlasRects = m_Rects;
        m_Source.atlasRectCount = 2;
        for (Plane& plane : m_OpenFrustum)
            plane = Plane(0, 0, 0, 1);
    }
    void TearDown() override { TreeCell::Destroy(m_Root); }

    // A tree at normalised (x, z), scale 1 unless given.
    void AddTree(float x, float z, int prototype = 0, float widthScale = 1.0f, float heightScale = 1.0f)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.widthScale = widthScale;
        tree.heightScale = heightScale;
        tree.index = prototype;
        tree.color = ColorRGBA32(255, 255, 255, 255);
        tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        m_Trees.m_TreeInstances.push_back(tree);
    }
    static void Leaves(const TreeCell* cell, std::vector<const TreeCell*>& out)
    {
        if (cell == nullptr)
            return;
        if (cell->IsLeaf())
            out.push_back(cell);
        Leaves(cell->first, out);
        Leaves(cell->second, out);
    }
    std::vector<const TreeCell*> Leaves() const
    {
        std::vector<const TreeCell*> out;
        Leaves(m_Root, out);
        return out;
    }
    TreeCullParameters Camera(const Vector3f& position, float billboard, float maximum, const Plane* frustum = nullptr)
    {
        TreeCullParameters parameters;
        parameters.frustum = frustum != nullptr ? frustum : m_OpenFrustum;
        parameters.billboardSqr = billboard * billboard;
        parameters.maxSqr = maximum * maximum;
        parameters.cameraPosition = position;
        return parameters;
    }
    static const TreeBillboardVertex* Vertices(const Mesh& mesh)
    {
        EXPECT_EQ(32u, mesh.GetVertexData().GetStream(0).stride);
        return reinterpret_cast<const TreeBillboardVertex*>(mesh.GetVertexData().GetData());
    }
    // The trees of a batch in drawing order, from the first vertex of each quad.
    static std::vector<uint32_t> QuadOrder(const Mesh& mesh)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh.GetIndices(indices, 0);
        std::vector<uint32_t> order;
        for (size_t i = 0; i + 5 < indices.size(); i += 6)
            order.push_back(indices[i] / 4);
        return order;
    }

    TreeDatabase m_Trees{nullptr};
    TreeBillboardSource m_Source;
    Rectf m_Rects[2] = {Rectf(0.25f, 0.0f, 0.5f, 1.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f)};
    Plane m_OpenFrustum[6];
    TreeCell* m_Root = nullptr;
};

TEST_F(TreeCellTest, LeavesSplitAboveFiveHundredTreesThroughTheCentreOfTheirPositions)
{
    struct Case
    {
        const char* what;
        int trees;
        bool oneSpot;
        size_t leaves;
    };
    for (const Case& c : {Case{"500 spread", 500, false, 1}, Case{"501 spread", 501, false, 2},
                          Case{"600 on one spot", 600, true, 1}, Case{"2000 spread", 2000, false, 4}})
    {
        SCOPED_TRACE(c.what);
        TreeCell::Destroy(m_Root);
        m_Trees.m_TreeInstances.clear();
        for (int i = 0; i < c.trees; ++i)
            AddTree(c.oneSpot ? 0.5f : float(i) / float(c.trees), 0.5f);
        AddTree(0.25f, 0.25f, 1); // an LOD tree, never in the partition
        m_Root = TreeCell::Build(m_Source);
        ASSERT_NE(nullptr, m_Root);
        const std::vector<const TreeCell*> leaves = Leaves();
        EXPECT_EQ(c.leaves, leaves.size());
        size_t total = 0;
        for (const TreeCell* leaf : leaves)
        {
            total += leaf->instances.size();
            if (!c.oneSpot)
            {
                EXPECT_LE(leaf->instances.size(), TreeCell::kSplitThreshold);
            }
        }
        EXPECT_EQ(size_t(c.trees), total);
        // The root's box holds every tree's box: positions plus the scaled bounds.
        EXPECT_EQ(-2.0f, m_Root->boundsMin.y);
        EXPECT_EQ(8.0f, m_Root->boundsMax.y);
        EXPECT_EQ(701.0f, m_Root->boundsMax.z);
    }
    // 501 along x: the plane is x = the middle of the positions, its front the larger x.
    ASSERT_FALSE(m_Root->IsLeaf());
    EXPECT_EQ(Vector3f(1, 0, 0), m_Root->planeNormal);

    TreeCell::Destroy(m_Root);
    m_Trees.m_TreeInstances.clear();
    AddTree(0.5f, 0.5f, 1);
    m_Root = TreeCell::Build(m_Source);
    EXPECT_EQ(nullptr, m_Root) << "no mesh trees, no partition";
}

TEST_F(TreeCellTest, AFullLeafRefusesTheThousandAndFirstInsertionAndTheRebuildSplitsIt)
{
    AddTree(0.5f, 0.5f);
    m_Root = TreeCell::Build(m_Source);
    ASSERT_NE(nullptr, m_Root);
    for (int i = 1; i < 1000; ++i)
    {
        AddTree(0.5f + float(i) * 0.0001f, 0.5f);
        ASSERT_TRUE(TreeCell::Insert(*m_Root, m_Source)) << i;
    }
    EXPECT_EQ(1000u, m_Root->instances.size());
    AddTree(0.9f, 0.9f);
    EXPECT_FALSE(TreeCell::Insert(*m_Root, m_Source));
    EXPECT_EQ(1000u, m_Root->instances.size());
    EXPECT_EQ(101.0f + 900.0f, m_Root->boundsMax.x) << "the box grew all the same";

    TreeCell::Destroy(m_Root);
    m_Root = TreeCell::Build(m_Source);
    size_t total = 0;
    for (const TreeCell* leaf : Leaves())
    {
        EXPECT_LE(leaf->instances.size(), TreeCell::kSplitThreshold);
        total += leaf->instances.size();
    }
    EXPECT_EQ(1001u, total);

    // An insertion into a drawn batch drops it: rebuilt when next seen.
    TreeCullLists lists(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(-5000, 0, 700), 10, 1e6f), lists);
    ASSERT_FALSE(lists.visibleCells.empty());
    const TreeCell* drawn = lists.visibleCells[0];
    EXPECT_FALSE(drawn->billboardMeshes.empty());
    AddTree(drawn->instances.size() > 0 ? m_Trees.m_TreeInstances[drawn->instances[0]].position.x : 0.5f, 0.5f);
    ASSERT_TRUE(TreeCell::Insert(*m_Root, m_Source));
    size_t cellsWithMeshes = 0;
    for (const TreeCell* leaf : Leaves())
    {
        cellsWithMeshes += leaf->billboardMeshes.empty() ? 0 : 1;
        // A leaf without meshes says so to the renderer, which ages and frees batches by state.
        EXPECT_EQ(leaf->billboardMeshes.empty(), leaf->state == 0);
    }
    EXPECT_EQ(lists.visibleCells.size() - 1, cellsWithMeshes);
}

TEST_F(TreeCellTest, TheWalkBatchesFarLeavesFirstAndSortsPartlyNearTreesByDistance)
{
    // Two leaves: x in 0.1..0.3 and 0.7..0.9 at z = 0.5 (world x 200..400 and 800..1000, z 700).
    for (int i = 0; i < 300; ++i)
        AddTree(0.1f + 0.2f * float(i) / 299.0f, 0.5f);
    for (int i = 0; i < 300; ++i)
        AddTree(0.7f + 0.2f * float(i) / 299.0f, 0.5f);
    m_Root = TreeCell::Build(m_Source);
    ASSERT_EQ(2u, Leaves().size());

    // A camera west of both: the far (east) leaf is a batch, drawn first; the near one is opened.
    TreeCullLists lists(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(150, 500, 700), 100, 10000), lists);
    ASSERT_EQ(1u, lists.visibleCells.size());
    const TreeCell& batch = *lists.visibleCells[0];
    EXPECT_EQ(800.0f, std::round(batch.boundsMin.x + 1.0f));
    EXPECT_EQ(1, batch.state);
    EXPECT_EQ(3, batch.wantedDirection) << "camera west of the cell, inside its z range";
    EXPECT_EQ(3, batch.builtDirection);
    ASSERT_EQ(1u, batch.billboardMeshes.size());
    EXPECT_STREQ("tree billboard", batch.billboardMeshes[0]->GetName());
    EXPECT_EQ(61u, batch.billboardMeshes[0]->GetHideFlags());
    // Distances are horizontal: the camera 500 above still has the trees within 100 as meshes.
    size_t nearMeshes = 0;
    for (int32_t index : lists.meshTrees)
    {
        EXPECT_LT(m_Trees.m_TreeInstances[index].cameraDistanceSqr, 100.0f * 100.0f);
        ++nearMeshes;
    }
    EXPECT_GT(nearMeshes, 0u);
    EXPECT_EQ(300u, lists.meshTrees.size() + lists.nearBillboards.size());

    // Beyond the tree distance nothing; a view that sees nothing turns the far ones into
    // mesh-tree candidates that the renderer drops for their distance.
    Plane blind[6];
    for (Plane& plane : blind)
        plane = Plane(0, 0, 0, 1);
    blind[0] = Plane(1, 0, 0, -100000);
    TreeCullLists hidden(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(150, 500, 700), 100, 10000, blind), hidden);
    EXPECT_TRUE(hidden.visibleCells.empty());
    EXPECT_TRUE(hidden.nearBillboards.empty());
    EXPECT_EQ(300u, hidden.meshTrees.size());
    TreeCullLists outOfRange(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(-100000, 0, 700), 100, 10000), outOfRange);
    EXPECT_TRUE(outOfRange.visibleCells.empty() && outOfRange.meshTrees.empty() && outOfRange.nearBillboards.empty());

    // A camera inside a leaf's x-z rectangle never gets it as a batch.
    TreeCullLists inside(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(900, 0, 700), 0, 10000), inside);
    for (const TreeCell* cell : inside.visibleCells)
        EXPECT_LT(cell->boundsMax.x, 800.0f);
    // A fade end at the tree distance leaves every tree a mesh.
    TreeCullLists noBillboards(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(150, 0, 700), 10000, 10000), noBillboards);
    EXPECT_TRUE(noBillboards.visibleCells.empty());
    EXPECT_EQ(600u, noBillboards.meshTrees.size());
}

TEST_F(TreeCellTest, BillboardCornersColoursAndBoundsFollowTheTreeAndItsAtlasStrip)
{
    AddTree(0.5f, 0.25f, 0, 2.0f, 3.0f);
    m_Trees.m_TreeInstances[0].color = ColorRGBA32(255, 128, 64, 200);
    m_Trees.m_TreeInstances[0].lightmapColor = ColorRGBA32(255, 255, 128, 255);
    AddTree(0.5f, 0.5f, 0, 0.0f, 1.0f); // width scale 0: a degenerate quad that keeps its vertices
    Mesh* mesh = CreateTreeBillboardMesh();
    const int32_t trees[2] = {0, 1};
    BuildTreeBillboardMesh(m_Source, *mesh, trees, 2, true);
    ASSERT_EQ(8u, mesh->GetVertexCount());
    const TreeBillboardVertex* v = Vertices(*mesh);
    // Square side max(10, 4) = 10, no padding: half square 2 x 10 / 2, half tree 2 x 4 / 2,
    // bottom -(10 - 8) x 3, top 8 x 3.
    const float expected[4][4] = {{0.25f, -10, -4, -6}, {0.75f, -10, 4, -6}, {0.25f, 10, -4, 24}, {0.75f, 10, 4, 24}};
    for (int corner = 0; corner < 4; ++corner)
    {
        SCOPED_TRACE(corner);
        EXPECT_EQ(Vector3f(600, 0, 450), v[corner].position);
        EXPECT_EQ(expected[corner][0], v[corner].atlasU);
        EXPECT_EQ(expected[corner][1], v[corner].halfSquare);
        EXPECT_EQ(expected[corner][2], v[corner].halfTree);
        EXPECT_EQ(expected[corner][3], v[corner].height);
    }
    // (c / 255) x (l / 255) x 255 + 0.5: 255, 128, 32 (64 x 128 / 255 = 32.1), 200.
    const uint8_t gamma[4] = {255, 128, 32, 200};
    EXPECT_EQ(0, memcmp(gamma, v[0].color, 4));
    EXPECT_EQ(0.0f, v[4].halfSquare);
    EXPECT_EQ(0.0f, v[7].halfTree);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), QuadOrder(*mesh));
    // Bounds: centre y 0 + (8 - 5) x hs, half height 10 x hs / 2, half width the tree's.
    const AABB& box = mesh->GetLocalAABB();
    EXPECT_EQ(24.0f, box.GetMax().y);
    EXPECT_EQ(-6.0f, box.GetMin().y);
    EXPECT_EQ(596.0f, box.GetMin().x);

    // Linear space converts the colour channels, not alpha; a swapped mesh stores B, G, R, A.
    m_Source.linearColorSpace = true;
    GetGraphicsCaps()->hasBGRAVertexColors = true;
    BuildTreeBillboardMesh(m_Source, *mesh, trees, 1, false);
    GetGraphicsCaps()->hasBGRAVertexColors = false;
    v = Vertices(*mesh);
    // 128/255 = 0.50196 -> 0.2158 -> 55; 32.1/255 = 0.12593 -> 0.01444 -> 4.
    const uint8_t swappedLinear[4] = {4, 55, 255, 200};
    EXPECT_EQ(0, memcmp(swappedLinear, v[0].color, 4));
    EXPECT_EQ(4u, mesh->GetVertexCount());

    struct Channel
    {
        uint8_t color, lightmap;
        bool linear, alpha;
        uint8_t expected;
    };
    for (const Channel& c : {Channel{255, 255, true, false, 255}, Channel{10, 255, true, false, 1},
                             Channel{10, 255, false, false, 10}, Channel{128, 255, true, true, 128}, Channel{0, 255, true, false, 0}})
        EXPECT_EQ(c.expected, TreeBillboardColorChannel(c.color, c.lightmap, c.linear, c.alpha)) << int(c.color);
    DestroyObjectNow(mesh);
}

TEST_F(TreeCellTest, AWideTreeGetsASquarePaddedAboveAndBelow)
{
    m_Trees.m_Prototypes[0].treeWidth = 14.0f;
    AddTree(0.5f, 0.5f);
    Mesh* mesh = CreateTreeBillboardMesh();
    const int32_t tree = 0;
    BuildTreeBillboardMesh(m_Source, *mesh, &tree, 1, true);
    const TreeBillboardVertex* v = Vertices(*mesh);
    // Side 14, pad 2: bottom -(2 + 2), top 8 + 2.
    EXPECT_EQ(7.0f, v[3].halfSquare);
    EXPECT_EQ(7.0f, v[3].halfTree);
    EXPECT_EQ(-4.0f, v[0].height);
    EXPECT_EQ(10.0f, v[3].height);
    DestroyObjectNow(mesh);
}

TEST_F(TreeCellTest, CrossingACellReversesItsQuadOrderAndTheCameraOverItKeepsListOrder)
{
    // One leaf of five trees along z.
    for (int i = 0; i < 5; ++i)
        AddTree(0.5f, 0.1f * float(i + 1));
    m_Root = TreeCell::Build(m_Source);
    ASSERT_TRUE(m_Root->IsLeaf());
    TreeCullLists north(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(600, 0, 5000), 10, 1e6f), north);
    ASSERT_EQ(1u, north.visibleCells.size());
    EXPECT_EQ(1, m_Root->builtDirection);
    // Class 1 looks along +z: the smallest z, farthest from the camera, first.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4}), QuadOrder(*m_Root->billboardMeshes[0]));
    const Mesh* built = m_Root->billboardMeshes[0];

    m_Root->state = -1; // the renderer marks last frame's cells stale before the next walk
    TreeCullLists south(kMemTempAlloc);
    CullTreeCells(m_Source, m_Root, Camera(Vector3f(600, 0, -5000), 10, 1e6f), south);
    EXPECT_EQ(7, m_Root->builtDirection);
    EXPECT_EQ(built, m_Root->billboardMeshes[0]) << "the vertices stay; only the order changes";
    EXPECT_EQ((std::vector<uint32_t>{4, 3, 2, 1, 0}), QuadOrder(*m_Root->billboardMeshes[0]));

    SortTreeBillboardQuads(m_Source, *m_Root, 4);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4}), QuadOrder(*m_Root->billboardMeshes[0]));
}

TEST_F(TreeCellTest, AListPastOneMeshsSixteenBitIndicesIsDrawnInSeveralMeshes)
{
    const size_t count = kMaxTreesPerBillboardMesh + 10;
    std::vector<int32_t> trees;
    for (size_t i = 0; i < count; ++i)
    {
        AddTree(0.5f, 0.5f);
        trees.push_back(static_cast<int32_t>(i));
    }
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    BuildTreeBillboardMeshes(m_Source, meshes, trees.data(), count, true, nullptr);
    ASSERT_EQ(2u, meshes.size());
    EXPECT_EQ(4 * kMaxTreesPerBillboardMesh, meshes[0]->GetVertexCount());
    EXPECT_EQ(40u, meshes[1]->GetVertexCount());
    EXPECT_EQ(kMaxTreesPerBillboardMesh, QuadOrder(*meshes[0]).size());
    EXPECT_EQ(65531u, QuadOrder(*meshes[0]).back() * 4 + 3) << "the last quad's vertices stay within 16 bits";
    EXPECT_EQ(10u, QuadOrder(*meshes[1]).size());
    BuildTreeBillboardMeshes(m_Source, meshes, trees.data(), 5, true, nullptr);
    EXPECT_EQ(1u, meshes.size());
    DestroyTreeBillboardMeshes(meshes);
}
} // namespace

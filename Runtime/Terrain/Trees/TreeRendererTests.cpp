// The tree renderer of one terrain and camera: which trees draw as meshes, batches or near
// billboards for the distances and the cross-fade, the per-tree fade, colour and shadow values,
// the renderer objects with their pool, entries and boxes, instance edits, and the terrain's and
// the culling's wiring to it.
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Terrain/ActiveTerrainList.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include "Runtime/Terrain/Testing/WindTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
const bool g_TreeLODTestClasses =
    (AddCoreClassHookInstallerForTests(&LODGroup::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&BillboardAsset::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&BillboardRenderer::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&LightProbes::InstallClassHooks), true);

int g_ColorSpace = 0;
int TestColorSpace()
{
    return g_ColorSpace;
}

class TreeRendererTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        (void)g_TreeLODTestClasses;
        CameraTest::SetUp();
        SetGfxDevice(&m_Device);
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsContext = true;
        }
        if (!IntermediateRendererPoolsExist())
        {
            CreateIntermediateRendererPools(nullptr);
            m_OwnsPools = true;
        }
        g_ColorSpace = 0;
        SetActiveColorSpaceQuery(&TestColorSpace);
        m_Data = NewTerrainData();
        HeightmapSetResolution(m_Data->m_Heightmap, 33);
        HeightmapSetSize(m_Data->m_Heightmap, Vector3f(1000.0f, 100.0f, 1000.0f));
        m_Mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Mesh->ResetToDefaults();
        m_Mesh->AfterLoad(kAfterLoadCreatedByCode);
        // A 1 x 2 x 1 box tree standing on its origin.
        TreeDatabase& trees = Trees();
        // The record is written here, not refreshed from a prefab.
        trees.m_TreePrototypes.resize(1);
        trees.m_Prototypes.resize(1);
        TreeDatabase::Prototype& record = trees.m_Prototypes[0];
        record.type = kTreeTypeMesh;
        record.mesh = m_Mesh->GetInstanceID();
        record.boundsCenter = Vector3f(0.0f, 1.0f, 0.0f);
        record.boundsExtent = Vector3f(0.5f, 1.0f, 0.5f);
        record.scale = Vector3f(1.0f, 1.0f, 1.0f);
        record.materials.push_back(0);
        record.treeWidth = 1.0f;
        record.treeHeight = 2.0f;
        record.treeVisibleHeight = 2.0f;
        record.treeAspectRatio = 0.5f;
        record.bendFactor = 1.0f;
        m_Camera = NewCamera(Vector3f(500.0f, 2.0f, 495.0f));
        m_Squash.Init("_SquashAmount");
        m_Color.Init("_TreeInstanceColor");
        m_Scale.Init("_TreeInstanceScale");
    }
    void TearDown() override
    {
        m_Renderer.reset();
        GetCameraManager()->SetCurrentCamera(nullptr);
        DestroyObjectNow(m_Mesh);
        DestroyObjectNow(m_Data);
        SetActiveColorSpaceQuery(nullptr);
        CameraTest::TearDown();
        if (m_OwnsPools)
            DestroyIntermediateRendererPools(nullptr);
        if (m_OwnsContext)
            DestroyShaderPassContext();
        SetGfxDevice(nullptr);
    }
    TreeDatabase& Trees() { return m_Data->m_TreeDatabase; }
    // A tree at world (x, z) of the 1000-unit terrain at the origin.
    void AddTree(float x, float z, float widthScale = 1.0f, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        TreeInstance tree;
        tree.position = Vector3f(x / 1000.0f, 0.0f, z / 1000.0f);
        tree.widthScale = widthScale;
        tree.heightScale = 1.0f;
        tree.color = color;
        tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        Trees().m_TreeInstances.push_back(tree);
    }
    // 250 trees near the camera and 251 far ahead: the split puts them in two leaves.
    void AddNearAndFarForests()
    {
        for (int i = 0; i < 250; ++i)
            AddTree(495.0f + float(i % 10), 500.0f + float(i / 10) * 0.1f);
        for (int i = 0; i < 251; ++i)
            AddTree(495.0f + float(i % 10), 700.0f + float(i / 10) * 0.1f);
    }
    TreeRenderer& Make()
    {
        m_Renderer.reset(new TreeRenderer(Trees(), Vector3f(0.0f, 0.0f, 0.0f)));
        return *m_Renderer;
    }
    void Render(float treeDistance, float billboardDistance, float crossFade, int32_t layer = 0)
    {
        m_Camera->GetIntermediateRenderers().Clear();
        // Trees are drawn inside the camera's rendering: the atlas pass hands the device back to it.
        GetCameraManager()->SetCurrentCamera(m_Camera);
        m_Renderer->Render(*m_Camera, m_NoLights, treeDistance, billboardDistance, crossFade, 50, layer);
    }
    const TreeMeshIntermediateRenderer& ObjectOf(int instance) const
    {
        const int32_t slot = m_Renderer->GetInstanceSlots()[static_cast<size_t>(instance)];
        return *static_cast<const TreeMeshIntermediateRenderer*>(m_Renderer->GetClassicEntries()[static_cast<size_t>(slot)].renderer);
    }
    static float Float(const TreeMeshIntermediateRenderer& object, const FastPropertyName& name)
    {
        const ShaderPropertySheet* sheet = object.GetOwnProperties();
        const int index = sheet != nullptr ? sheet->Find(kShaderPropertyFloat, name.index) : -1;
        return index >= 0 ? sheet->GetFloatAt(index) : -1.0f;
    }
    static Vector4f Vector(const TreeMeshIntermediateRenderer& object, const FastPropertyName& name)
    {
        float value[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        const ShaderPropertySheet* sheet = object.GetOwnProperties();
        const int index = sheet != nullptr ? sheet->Find(kShaderPropertyVector, name.index) : -1;
        if (index >= 0)
            sheet->GetVectorAt(index, value);
        return Vector4f(value[0], value[1], value[2], value[3]);
    }

    // An LOD tree prefab on prototype 0: level 0 a trunk (at local (0, 1, 0)) and leaves, level 1
    // the trunk alone, level 2 a billboard when asked. The trunk has no mesh unless given one.
    struct LODTree
    {
        MeshRenderer* trunk;
        MeshRenderer* leaves;
        BillboardRenderer* billboard;
        LODGroup* group;
    };
    LODTree MakeLODPrototype(bool withBillboard, Mesh* trunkMesh = nullptr)
    {
        LODTree tree = {};
        GameObject* root = NewGameObject();
        tree.group = static_cast<LODGroup*>(AddComponentTo(*root, g_LODGroupClassRecord));
        tree.trunk = static_cast<MeshRenderer*>(AddComponentTo(*NewGameObject(Vector3f(0.0f, 1.0f, 0.0f)), g_MeshRendererClassRecord));
        tree.leaves = static_cast<MeshRenderer*>(AddComponentTo(*NewGameObject(), g_MeshRendererClassRecord));
        if (trunkMesh != nullptr)
            tree.trunk->SetCachedMesh(trunkMesh->GetInstanceID());
        tree.leaves->SetCachedMesh(m_Mesh->GetInstanceID());
        for (MeshRenderer* part : {tree.trunk, tree.leaves})
        {
            Material* material = static_cast<Material*>(Material::CreateMaterial(nullptr, 0));
            m_Objects.push_back(material);
            part->SetMaterialCount(1);
            part->SetMaterialAt(material->GetInstanceID(), 0);
        }
        std::vector<LOD> levels(withBillboard ? 3 : 2);
        levels[0].renderers.push_back(LODRenderer{tree.trunk->GetInstanceID()});
        levels[0].renderers.push_back(LODRenderer{tree.leaves->GetInstanceID()});
        levels[1].renderers.push_back(LODRenderer{tree.trunk->GetInstanceID()});
        TreeDatabase::Prototype& record = Trees().m_Prototypes[0];
        record.type = kTreeTypeLODGroup;
        record.mesh = 0;
        record.billboardRenderer = 0;
        if (withBillboard)
        {
            tree.billboard = static_cast<BillboardRenderer*>(AddComponentTo(*NewGameObject(), g_BillboardRendererClassRecord));
            BillboardAsset* asset = static_cast<BillboardAsset*>(NewObjectOf(g_BillboardAssetClassRecord));
            Material* material = static_cast<Material*>(Material::CreateMaterial(nullptr, 0));
            m_Objects.push_back(material);
            asset->SetMaterialID(material->GetInstanceID());
            tree.billboard->SetBillboard(asset->GetInstanceID());
            levels[2].renderers.push_back(LODRenderer{tree.billboard->GetInstanceID()});
            record.billboardRenderer = tree.billboard->GetInstanceID();
        }
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i].screenRelativeHeight = 0.5f / float(i + 1);
        tree.group->SetLODs(levels.data(), static_cast<int>(levels.size()));
        record.lodGroup = tree.group->GetInstanceID();
        record.scale = Vector3f(2.0f, 3.0f, 2.0f);
        return tree;
    }
    const TreeIntermediateRenderer& LODObject(size_t entry) const
    {
        return *static_cast<const TreeIntermediateRenderer*>(m_Renderer->GetLODEntries()[entry].renderer);
    }

    NullGfxDevice m_Device;
    bool m_OwnsContext = false;
    bool m_OwnsPools = false;
    TerrainData* m_Data = nullptr;
    Mesh* m_Mesh = nullptr;
    Camera* m_Camera = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
    dynamic_array<Light*> m_NoLights{kMemTempAlloc};
    FastPropertyName m_Squash;
    FastPropertyName m_Color;
    FastPropertyName m_Scale;
};

TEST_F(TreeRendererTest, WithoutAUsablePrototypeTheRendererDoesNothing)
{
    Trees().m_Prototypes[0].type = kTreeTypeNone;
    AddTree(500.0f, 500.0f);
    TreeRenderer& renderer = Make();
    EXPECT_TRUE(renderer.IsInert());
    AddTree(500.0f, 510.0f);
    renderer.AddTreeInstance();
    renderer.UpdateTreeInstance(0);
    Render(200.0f, 50.0f, 5.0f);
    EXPECT_TRUE(renderer.GetInstanceSlots().empty());
    EXPECT_TRUE(renderer.GetMeshTrees().empty());
    EXPECT_EQ(nullptr, renderer.GetRootCell());
    EXPECT_EQ(0u, m_Camera->GetIntermediateRenderers().GetCount());
}

TEST_F(TreeRendererTest, ANearTreeIsAMeshAndAFarOneANearBillboardInItsPartlyNearCell)
{
    AddTree(500.0f, 500.0f);
    AddTree(500.0f, 575.0f);
    TreeRenderer& renderer = Make();
    ASSERT_FALSE(renderer.IsInert());
    ASSERT_EQ(2u, renderer.GetClassicEntries().size());
    Render(200.0f, 50.0f, 5.0f);
    ASSERT_EQ(1u, renderer.GetMeshTrees().size());
    EXPECT_EQ(0, renderer.GetMeshTrees()[0]);
    EXPECT_TRUE(renderer.GetVisibleCells().empty()) << "the camera stands in the only cell";
    ASSERT_EQ(1u, renderer.GetNearBillboardMeshes().size());
    EXPECT_EQ(4u, renderer.GetNearBillboardMeshes()[0]->GetVertexCount());
    EXPECT_EQ(1u, m_Camera->GetIntermediateRenderers().GetCount()) << "one draw of the near-billboard batch";

    const TreeMeshIntermediateRenderer& near = ObjectOf(0);
    EXPECT_EQ(1.0f, Float(near, m_Squash)) << "5 units away is fully a mesh";
    EXPECT_EQ(1u, near.GetRendererData().castShadows);
    EXPECT_EQ(1u, near.GetRendererData().receiveShadows);
    const Vector3f centre = near.GetRendererData().worldMatrix.GetPosition();
    EXPECT_EQ(Vector3f(500.0f, 0.0f, 500.0f), centre) << "a translation only: the shader scales";
}

TEST_F(TreeRendererTest, DistancesAndCrossFadeDecideWhatIsDrawn)
{
    // Trees 5, 52 and 75 units ahead; the fade band of 50 to 55 holds the second.
    AddTree(500.0f, 500.0f);
    AddTree(500.0f, 547.0f);
    AddTree(500.0f, 570.0f);
    struct Case
    {
        const char* what;
        float treeDistance, billboardDistance, crossFade;
        size_t meshTrees, nearBillboards;
    };
    for (const Case& c : {Case{"the fade band keeps the middle tree a mesh", 200.0f, 50.0f, 5.0f, 2, 1},
                          Case{"a negative cross-fade acts as 0", 200.0f, 50.0f, -1.0f, 1, 2},
                          Case{"billboards past the tree distance: trees end there", 60.0f, 100.0f, 5.0f, 2, 0},
                          Case{"everything beyond the tree distance goes", 4.0f, 2.0f, 0.0f, 0, 0}})
    {
        Make();
        Render(c.treeDistance, c.billboardDistance, c.crossFade);
        EXPECT_EQ(c.meshTrees, m_Renderer->GetMeshTrees().size()) << c.what;
        const size_t billboards = m_Renderer->GetNearBillboardMeshes().empty() ? 0 : m_Renderer->GetNearBillboardMeshes()[0]->GetVertexCount() / 4;
        EXPECT_EQ(c.nearBillboards, billboards) << c.what;
        EXPECT_TRUE(m_Renderer->GetVisibleCells().empty()) << c.what;
    }
}

TEST_F(TreeRendererTest, TheFadeBandSquashesAndDropsShadowsAndANegativeCrossFadeNeverFades)
{
    AddTree(500.0f, 547.0f);
    Make();
    Render(200.0f, 50.0f, 5.0f);
    ASSERT_EQ(1u, m_Renderer->GetMeshTrees().size());
    // 52 units: x = (55 - 52) / 5 = 0.6, f = 3 x^2 - 2 x^3 = 0.648, squash 0.04 + 0.96 f.
    const double distance = std::sqrt(double(Trees().m_TreeInstances[0].cameraDistanceSqr));
    EXPECT_NEAR(52.0, distance, 1e-4);
    const double x = (55.0 - distance) / 5.0;
    const double f = 3.0 * x * x - 2.0 * x * x * x;
    EXPECT_NEAR(0.04 + 0.96 * f, Float(ObjectOf(0), m_Squash), 1e-5);
    EXPECT_EQ(0u, ObjectOf(0).GetRendererData().castShadows) << "a squashed tree casts no shadow";
    EXPECT_EQ(0u, ObjectOf(0).GetRendererData().receiveShadows);

    Render(200.0f, 52.5f, -1.0f);
    ASSERT_EQ(1u, m_Renderer->GetMeshTrees().size());
    EXPECT_EQ(1.0f, Float(ObjectOf(0), m_Squash));
    EXPECT_EQ(1u, ObjectOf(0).GetRendererData().castShadows);
}

TEST_F(TreeRendererTest, DistancesAreHorizontalAndTheColourTakesTheLightmapColourInIntegers)
{
    AddTree(500.0f, 500.0f, 2.0f, ColorRGBA32(200, 100, 0, 255));
    Trees().m_TreeInstances[0].lightmapColor = ColorRGBA32(127, 255, 0, 255);
    Make();
    TransformOf(*m_Camera).SetPosition(Vector3f(500.0f, 90.0f, 500.5f));
    Render(20.0f, 10.0f, 0.0f);
    ASSERT_EQ(1u, m_Renderer->GetMeshTrees().size()) << "a tree 90 units below is half a unit away";
    const Vector4f color = Vector(ObjectOf(0), m_Color);
    EXPECT_FLOAT_EQ(100.0f / 255.0f, color.x) << "(200 x 128) >> 8";
    EXPECT_FLOAT_EQ(100.0f / 255.0f, color.y) << "(100 x 256) >> 8";
    EXPECT_EQ(0.0f, color.z);
    EXPECT_FLOAT_EQ(1.0f, color.w);
    EXPECT_EQ(Vector4f(2.0f, 1.0f, 2.0f, 1.0f), Vector(ObjectOf(0), m_Scale));
}

TEST_F(TreeRendererTest, FarCellsDrawAsBatchesThatLastUntilTheyLeaveTheView)
{
    AddNearAndFarForests();
    Make();
    Render(400.0f, 50.0f, 5.0f);
    ASSERT_EQ(1u, m_Renderer->GetVisibleCells().size());
    TreeCell* far = m_Renderer->GetVisibleCells()[0];
    EXPECT_EQ(251u, far->instances.size());
    EXPECT_EQ(1, far->state);
    ASSERT_EQ(1u, far->billboardMeshes.size());
    EXPECT_EQ(4u * 251u, far->billboardMeshes[0]->GetVertexCount());
    EXPECT_EQ(250u, m_Renderer->GetMeshTrees().size());
    EXPECT_EQ(1u, m_Camera->GetIntermediateRenderers().GetCount()) << "one draw for the batch";

    Mesh* batch = far->billboardMeshes[0];
    Render(400.0f, 50.0f, 5.0f);
    ASSERT_EQ(1u, m_Renderer->GetVisibleCells().size());
    EXPECT_EQ(batch, far->billboardMeshes[0]) << "a cell seen again keeps its mesh";

    // Turned away: the cell is stale for one frame and loses its mesh in the next.
    TransformOf(*m_Camera).SetRotation(EulerToQuaternion(Vector3f(0.0f, 3.14159265f, 0.0f), kOrderZXY));
    Render(400.0f, 50.0f, 5.0f);
    EXPECT_TRUE(m_Renderer->GetVisibleCells().empty());
    EXPECT_EQ(0, far->state);
    EXPECT_TRUE(far->billboardMeshes.empty());
}

TEST_F(TreeRendererTest, AColourSpaceChangeRebuildsTheBatches)
{
    AddNearAndFarForests();
    Make();
    Render(400.0f, 50.0f, 5.0f);
    ASSERT_EQ(1u, m_Renderer->GetVisibleCells().size());
    TreeCell* far = m_Renderer->GetVisibleCells()[0];
    const uint32_t gammaId = far->billboardMeshes[0]->GetInstanceID();
    g_ColorSpace = 1;
    Render(400.0f, 50.0f, 5.0f);
    ASSERT_EQ(1u, far->billboardMeshes.size());
    EXPECT_NE(gammaId, uint32_t(far->billboardMeshes[0]->GetInstanceID())) << "a new mesh with linear colours";
}

TEST_F(TreeRendererTest, EntriesFollowTheDrawnMeshTreesWithTheirBoxesAndHiddenFlags)
{
    AddTree(500.0f, 500.0f);
    AddTree(502.0f, 500.0f, 0.0f);
    AddTree(500.0f, 800.0f);
    Make();
    Render(200.0f, 50.0f, 5.0f, 3);
    dynamic_array<TreeRendererEntry> entries(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    m_Renderer->CollectRenderers(entries, bounds);
    ASSERT_EQ(2u, entries.size()) << "the tree 300 units away is beyond the tree distance";
    ASSERT_EQ(2u, bounds.size());
    EXPECT_EQ(&ObjectOf(0), entries[0].renderer);
    EXPECT_EQ(3, entries[0].layer);
    EXPECT_EQ(-1, entries[0].staticIndex);
    EXPECT_EQ(0, entries[0].flags);
    EXPECT_EQ(kTreeEntryHidden, entries[1].flags) << "width scale 0";
    EXPECT_EQ(Vector3f(500.0f, 1.0f, 500.0f), bounds[0].m_Center);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.5f), bounds[0].m_Extent);
    EXPECT_EQ(3, ObjectOf(0).GetLayer()) << "objects report the renderer's layer";

    // The culling callback marks each visible entry once.
    uint8_t done[2] = {0, 0};
    const int32_t visible[2] = {1, 7};
    TreeRenderer::PrepareRenderers(visible, 2, entries.data(), entries.size(), done);
    EXPECT_EQ(0, done[0]);
    EXPECT_EQ(1, done[1]);
}

TEST_F(TreeRendererTest, ObjectsComeFromBlocksOf8192BytesAtTheirAlignment)
{
    for (int i = 0; i < 200; ++i)
        AddTree(100.0f + float(i), 100.0f);
    Make();
    const size_t perBlock = TreeRendererPool::kBlockSize / sizeof(TreeMeshIntermediateRenderer);
    EXPECT_EQ((200 + perBlock - 1) / perBlock, m_Renderer->GetPool().GetBlockCount());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&ObjectOf(i)) % alignof(TreeMeshIntermediateRenderer));

    TreeRendererPool pool;
    void* big = pool.Allocate(20000, 16);
    ASSERT_NE(nullptr, big);
    EXPECT_NE(nullptr, pool.Allocate(8, 8));
    EXPECT_EQ(2u, pool.GetBlockCount()) << "the 20000-byte block is full";
    pool.Reset();
    EXPECT_EQ(1u, pool.GetBlockCount());
    EXPECT_EQ(big, pool.Allocate(64, 16)) << "the first block is rewound";
}

TEST_F(TreeRendererTest, AddedUpdatedAndRemovedTreesReachTheObjects)
{
    AddTree(500.0f, 500.0f);
    Make();
    AddTree(501.0f, 500.0f);
    m_Renderer->AddTreeInstance();
    ASSERT_EQ(2u, m_Renderer->GetInstanceSlots().size());
    EXPECT_EQ(1, m_Renderer->GetInstanceSlots()[1]);
    ASSERT_NE(nullptr, m_Renderer->GetRootCell());
    EXPECT_EQ(2u, m_Renderer->GetRootCell()->instances.size()) << "inserted into the partition";

    Trees().m_TreeInstances[1].heightScale = 3.0f;
    m_Renderer->UpdateTreeInstance(1);
    EXPECT_EQ(Vector3f(0.5f, 3.0f, 0.5f), m_Renderer->GetClassicBounds()[1].m_Extent);
    EXPECT_EQ(Vector3f(501.0f, 3.0f, 500.0f), m_Renderer->GetClassicBounds()[1].m_Center);
    Trees().m_TreeInstances[1].widthScale = 0.0f;
    m_Renderer->UpdateTreeInstance(1);
    EXPECT_EQ(kTreeEntryHidden, m_Renderer->GetClassicEntries()[1].flags);
    m_Renderer->UpdateTreeInstance(7);

    Trees().m_TreeInstances.resize(1);
    m_Renderer->ReloadTrees();
    EXPECT_EQ(1u, m_Renderer->GetRootCell()->instances.size()) << "the partition is rebuilt at once";
    Render(200.0f, 50.0f, 5.0f);
    EXPECT_EQ(1u, m_Renderer->GetClassicEntries().size()) << "the objects at the next render";
    EXPECT_EQ(1u, m_Renderer->GetMeshTrees().size());
}

TEST_F(TreeRendererTest, TheTerrainHandsItsTreeEditsToItsSetsAndTheCullingFindsTheirRegistries)
{
    Terrain* terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    terrain->SetTerrainData(m_Data->GetInstanceID());
    m_Camera->SetCullingMask(~0u);
    TerrainRendererSet* set = terrain->GetRenderersForCamera(*m_Camera, true);
    ASSERT_NE(nullptr, set);
    ASSERT_NE(nullptr, set->treeRenderer);
    EXPECT_TRUE(set->treeRenderer->GetInstanceSlots().empty());

    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.0f, 0.5f);
    tree.widthScale = tree.heightScale = 1.0f;
    terrain->AddTreeInstance(tree);
    ASSERT_NE(nullptr, set->treeRenderer);
    EXPECT_EQ(1u, set->treeRenderer->GetClassicEntries().size()) << "the first tree makes a new renderer";
    terrain->AddTreeInstance(tree);
    EXPECT_EQ(2u, set->treeRenderer->GetClassicEntries().size());
    tree.index = 4;
    terrain->AddTreeInstance(tree);
    EXPECT_EQ(2u, set->treeRenderer->GetClassicEntries().size()) << "a refused tree reaches no renderer";

    Trees().m_TreeInstances[1].widthScale = 0.0f;
    terrain->OnTreeInstanceChanged(1);
    EXPECT_EQ(kTreeEntryHidden, set->treeRenderer->GetClassicEntries()[1].flags);

    terrain->RemoveTrees(Vector2f(0.5f, 0.5f), 0.01f, -1);
    EXPECT_TRUE(Trees().m_TreeInstances.empty());
    EXPECT_EQ(nullptr, set->treeRenderer->GetRootCell());

    // The LOD registries of the camera's sets stand at their own set numbers.
    ActiveTerrainList list;
    list.AddTerrain(*terrain);
    terrain->m_EditorRenderFlags = 7;
    terrain->m_DrawTreesAndFoliage = true;
    terrain->m_TreeDistance = 200.0f;
    std::vector<void*> registries(GetLODSetNumberEntryCount(), nullptr);
    list.CollectTreeLODRegistries(*m_Camera, registries.data());
    const int32_t setIndex = set->treeRenderer->GetLODRegistry().GetSetIndex();
    ASSERT_LT(size_t(setIndex), registries.size());
    EXPECT_EQ(&set->treeRenderer->GetLODRegistry(), registries[size_t(setIndex)]);
    list.RemoveTerrain(*terrain);
    DestroyObjectNow(terrain);
}
TEST_F(TreeRendererTest, AnLODTreeReplicatesItsPrefabsRenderersWithOneLODGroupEach)
{
    const LODTree prefab = MakeLODPrototype(true);
    AddTree(500.0f, 500.0f);
    AddTree(510.0f, 500.0f);
    Trees().m_TreeInstances[1].rotation = 1.5707964f;
    Make();
    ASSERT_EQ(6u, m_Renderer->GetLODEntries().size()) << "trunk, leaves and billboard per tree";
    EXPECT_TRUE(m_Renderer->GetClassicEntries().empty());
    EXPECT_EQ(0, m_Renderer->GetInstanceSlots()[0]);
    EXPECT_EQ(3, m_Renderer->GetInstanceSlots()[1]);
    EXPECT_EQ(3u, m_Renderer->GetLODRegistry().GetRecordCount()) << "the empty record and one group per tree";

    struct Expected
    {
        TreeIntermediateRenderer::ObjectKind kind;
        uint32_t lodMask;
        uint16_t lodGroup;
    };
    const Expected expected[6] = {{TreeIntermediateRenderer::kTreeObjectLODMesh, 3u, 1}, {TreeIntermediateRenderer::kTreeObjectLODMesh, 1u, 1},
                                  {TreeIntermediateRenderer::kTreeObjectLODBillboard, 4u, 1}, {TreeIntermediateRenderer::kTreeObjectLODMesh, 3u, 2},
                                  {TreeIntermediateRenderer::kTreeObjectLODMesh, 1u, 2}, {TreeIntermediateRenderer::kTreeObjectLODBillboard, 4u, 2}};
    for (size_t e = 0; e < 6; ++e)
    {
        const TreeRendererEntry& entry = m_Renderer->GetLODEntries()[e];
        EXPECT_EQ(expected[e].kind, LODObject(e).objectKind) << e;
        EXPECT_EQ(expected[e].lodMask, entry.lodMask) << "a renderer in two levels is one object with both bits, " << e;
        EXPECT_EQ(expected[e].lodGroup, entry.lodGroup) << e;
        EXPECT_EQ(m_Renderer->GetLODRegistry().GetSetIndex(), int32_t(entry.lodSet)) << e;
        EXPECT_EQ(-1, entry.staticIndex) << e;
        EXPECT_EQ(int32_t(e / 3), LODObject(e).instanceIndex) << e;
    }
    // The turned tree's trunk: the instance's rotation and scale (2, 3, 2) applied to its place
    // in the prefab, one unit up.
    const Vector3f trunk = static_cast<const TreeLODMeshIntermediateRenderer&>(LODObject(3)).GetRendererData().worldMatrix.GetPosition();
    EXPECT_NEAR(510.0f, trunk.x, 1e-4f);
    EXPECT_NEAR(3.0f, trunk.y, 1e-4f);
    EXPECT_NEAR(500.0f, trunk.z, 1e-4f);
    const Matrix4x4f& leaves = LODObject(4).GetRendererData().worldMatrix;
    EXPECT_NEAR(0.0f, leaves.Get(0, 0), 1e-5f) << "turned a quarter about +y";
    const TreeBillboardIntermediateRenderer& billboard = static_cast<const TreeBillboardIntermediateRenderer&>(LODObject(5));
    EXPECT_EQ(prefab.billboard->GetBillboard(), billboard.billboard);
    EXPECT_EQ(2.0f, billboard.width);
    EXPECT_EQ(3.0f, billboard.height);
    EXPECT_EQ(1.5707964f, billboard.rotation) << "the shader turns billboards";
    EXPECT_EQ(2.0f, billboard.GetRendererData().worldMatrix.Get(0, 0)) << "upright: scale without the rotation";
    EXPECT_EQ(prefab.billboard->GetBillboard()->GetMaterialID(), billboard.GetMaterial(0));

    dynamic_array<TreeRendererEntry> entries(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    m_Renderer->CollectRenderers(entries, bounds);
    EXPECT_EQ(6u, entries.size()) << "every LOD object goes to the culling";
    EXPECT_EQ(6u, bounds.size());
}

TEST_F(TreeRendererTest, AnLODTreeWithoutABillboardLevelGetsOnlyMeshObjects)
{
    MakeLODPrototype(false);
    AddTree(500.0f, 500.0f);
    Make();
    ASSERT_EQ(2u, m_Renderer->GetLODEntries().size());
    EXPECT_EQ(TreeIntermediateRenderer::kTreeObjectLODMesh, LODObject(0).objectKind);
    EXPECT_EQ(TreeIntermediateRenderer::kTreeObjectLODMesh, LODObject(1).objectKind);
    EXPECT_TRUE(m_Renderer->GetWindRecords().empty()) << "no Tree component names a wind asset";
    EXPECT_EQ(-1, static_cast<const TreeLODMeshIntermediateRenderer&>(LODObject(0)).windIndex);

    AddTree(520.0f, 500.0f);
    m_Renderer->AddTreeInstance();
    EXPECT_EQ(4u, m_Renderer->GetLODEntries().size()) << "an added LOD tree gets its objects at once";
    EXPECT_EQ(2, m_Renderer->GetInstanceSlots()[1]);
}

TEST_F(TreeRendererTest, AnUpdatedLODTreeKeepsItsPartsInPlaceAndHidesWhenScaledToNothing)
{
    MakeLODPrototype(true);
    AddTree(500.0f, 500.0f);
    Make();
    Trees().m_TreeInstances[0].position = Vector3f(0.6f, 0.0f, 0.5f);
    Trees().m_TreeInstances[0].heightScale = 2.0f;
    m_Renderer->UpdateTreeInstance(0);
    const Vector3f trunk = LODObject(0).GetRendererData().worldMatrix.GetPosition();
    EXPECT_EQ(Vector3f(600.0f, 6.0f, 500.0f), trunk) << "the trunk stays one prefab unit up, scaled by 3 x 2";
    EXPECT_EQ(Vector3f(600.0f, 0.0f, 500.0f), LODObject(1).GetRendererData().worldMatrix.GetPosition());
    EXPECT_EQ(6.0f, static_cast<const TreeBillboardIntermediateRenderer&>(LODObject(2)).height);
    EXPECT_EQ(Vector3f(600.0f, 0.0f, 500.0f), m_Renderer->GetLODBounds()[0].m_Center) << "an empty box where the meshless trunk's tree is";
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Renderer->GetLODBounds()[0].m_Extent);
    EXPECT_EQ(Vector3f(600.0f, 0.0f, 500.0f), m_Renderer->GetLODRegistry().GetRecord(1).worldReferencePoint);
    for (size_t e = 0; e < 3; ++e)
        EXPECT_EQ(0, m_Renderer->GetLODEntries()[e].flags) << e;

    Trees().m_TreeInstances[0].widthScale = 0.0f;
    m_Renderer->UpdateTreeInstance(0);
    for (size_t e = 0; e < 3; ++e)
        EXPECT_EQ(kTreeEntryHidden, m_Renderer->GetLODEntries()[e].flags) << "hidden, not removed, " << e;
}

TEST_F(TreeRendererTest, LODTreeObjectsTakeTheTerrainsProbesByInstance)
{
    const LODTree prefab = MakeLODPrototype(false);
    prefab.trunk->GetRendererData().lightProbeUsage = kLightProbeUsageOff;
    prefab.leaves->GetRendererData().lightProbeUsage = kLightProbeUsageBlendProbes;
    for (int i = 0; i < 4; ++i)
        AddTree(500.0f + float(i), 500.0f);
    Make();
    m_Renderer->SetLightProbeRange(5, 3);
    // Entries alternate trunk (no probes) and leaves.
    const int32_t expected[4] = {5, 6, 7, -1};
    for (size_t i = 0; i < 4; ++i)
    {
        const RendererBlock& leaves = LODObject(2 * i + 1).GetRendererData();
        EXPECT_EQ(expected[i], leaves.lightProbeIndex) << i;
        EXPECT_EQ(expected[i] >= 0 ? 1u : 0u, leaves.presetLightProbe) << i;
        EXPECT_EQ(0u, LODObject(2 * i).GetRendererData().presetLightProbe) << "objects without probes are left alone";
    }
    m_Renderer->SetLightProbeRange(-1, 0);
    EXPECT_EQ(-1, LODObject(1).GetRendererData().lightProbeIndex);
    EXPECT_EQ(0u, LODObject(1).GetRendererData().presetLightProbe);
}

TEST_F(TreeRendererTest, ALayerChangeRewritesTheLODEntries)
{
    MakeLODPrototype(true);
    AddTree(500.0f, 500.0f);
    Make();
    for (int32_t layer : {3, 3, 9})
    {
        Render(200.0f, 50.0f, 5.0f, layer);
        for (size_t e = 0; e < m_Renderer->GetLODEntries().size(); ++e)
        {
            EXPECT_EQ(layer, m_Renderer->GetLODEntries()[e].layer) << e;
            EXPECT_EQ(layer, LODObject(e).GetLayer()) << e;
            EXPECT_EQ(1u << layer, LODObject(e).GetLayerMask()) << e;
        }
    }
}

int32_t g_TrunkWindAsset = 0;
bool TrunkHasWind(const GameObject& gameObject, int32_t& windAsset)
{
    if (std::string(gameObject.GetName()) != "Trunk")
        return false;
    windAsset = g_TrunkWindAsset;
    return true;
}

class TreeRendererWindTest : public TreeRendererTest
{
protected:
    // The LOD prefab whose trunk names the wind asset and takes wind ("_WindQuality" 3), at two
    // trees 5 units apart.
    void MakeTwoWindyTrees(int32_t windAsset)
    {
        const LODTree prefab = MakeLODPrototype(true, m_Mesh);
        prefab.trunk->GetGameObject()->SetName("Trunk");
        Material* windy = static_cast<Material*>(Object::FindByInstanceID(prefab.trunk->GetMaterial(0)));
        FastPropertyName quality;
        quality.Init("_WindQuality");
        windy->GetSavedProperties().m_Floats.Insert(quality.index, 3.0f);
        g_TrunkWindAsset = windAsset;
        SetTreeWindAssetFinder(&TrunkHasWind);
        AddTree(500.0f, 500.0f);
        AddTree(505.0f, 500.0f);
        Make();
        SetTreeWindAssetFinder(nullptr);
    }
};

TEST_F(TreeRendererWindTest, ATreeComponentsWindAssetGivesEachInstanceAWindRecord)
{
    MakeTwoWindyTrees(4242);

    ASSERT_EQ(2u, m_Renderer->GetWindRecords().size());
    EXPECT_EQ(4242, m_Renderer->GetPrototypeInfo()[0].windAssetId);
    const TreeWindRecord& record = m_Renderer->GetWindRecords()[1];
    EXPECT_NE(nullptr, record.meshSheet);
    EXPECT_NE(nullptr, record.billboardSheet);
    EXPECT_EQ(Vector3f(505.0f, 1.0f, 500.0f), record.boundsCenter) << "the prototype box scaled by the tree, at the tree";
    EXPECT_EQ(1, static_cast<const TreeLODMeshIntermediateRenderer&>(LODObject(3)).windIndex);
    EXPECT_FALSE(static_cast<const TreeLODMeshIntermediateRenderer&>(LODObject(3)).noWind);
    EXPECT_TRUE(static_cast<const TreeLODMeshIntermediateRenderer&>(LODObject(4)).noWind) << "the leaves' material has no wind quality";

    // Without the wind manager every fetch answers no wind over the record's neutral sheet, and
    // each visible entry fetches once.
    const TreeWindProperties none = m_Renderer->GetWindPropertySheet(0, false);
    EXPECT_EQ(m_Renderer->GetWindRecords()[0].meshSheet, none.sheet);
    EXPECT_EQ(GetNeutralWindHash(false), none.sheet->GetHash());
    EXPECT_FALSE(none.hasWind);
    EXPECT_EQ(0.0f, none.windWord);
    EXPECT_EQ(nullptr, m_Renderer->GetWindPropertySheet(-1, true).sheet);
    dynamic_array<TreeRendererEntry> entries(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    m_Renderer->CollectRenderers(entries, bounds);
    std::vector<uint8_t> done(entries.size(), 0);
    const int32_t visible[3] = {0, 2, 2};
    TreeRenderer::PrepareRenderers(visible, 3, entries.data(), entries.size(), done.data());
    EXPECT_EQ(1, done[0]);
    EXPECT_EQ(0, done[1]);
    EXPECT_EQ(1, done[2]);
}
TEST_F(TreeRendererTest, LODObjectsFillNodesWithTheirFlagWordsAndTheBillboardCarriesItsWindWord)
{
    MakeLODPrototype(true, m_Mesh);
    AddTree(500.0f, 500.0f);
    Make();
    // The entries are the renderer's own objects; the culling hands them out as mutable renderers.
    auto& trunk = *static_cast<TreeLODMeshIntermediateRenderer*>(m_Renderer->GetLODEntries()[0].renderer);
    auto& billboard = *static_cast<TreeBillboardIntermediateRenderer*>(m_Renderer->GetLODEntries()[2].renderer);
    RenderNodeQueue queue(kMemTempAlloc);
    const auto flagsOfNewNode = [&](RendererBase& object) -> uintptr_t {
        RenderNodeRequest request = {&object, 0.0f, queue.AddNode(), &queue.GetScratch()};
        const int index = object.AddAsRenderNode(queue, request);
        EXPECT_EQ(request.nodeIndex, index);
        return index < 0 ? ~uintptr_t(0) : queue.GetNode(index).kindWords[kRenderNodeBatchFlagsKindWord];
    };

    trunk.hasWind = false;
    EXPECT_EQ(3u, flagsOfNewNode(trunk)) << "a LOD tree's mesh without wind";
    trunk.hasWind = true;
    EXPECT_EQ(2u, flagsOfNewNode(trunk)) << "a LOD tree's mesh with wind";

    billboard.windWord = -2.5f;
    const int billboardNode = queue.GetNodeCount();
    EXPECT_EQ(1u, flagsOfNewNode(billboard));
    const auto* data =
        reinterpret_cast<const BillboardRenderData*>(queue.GetNode(billboardNode).kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0xC0200000u, data->fourthValue) << "the wind word's bits: -2.5f";
    EXPECT_EQ(2.0f, data->widthScale);
    EXPECT_EQ(3.0f, data->heightScale);
    queue.Cleanup();
}

TEST_F(TreeRendererWindTest, WithTheWindManagerLODTreesDrawWithTheirAssetsWindAndGiveBackTheirLocalWinds)
{
    WindTestScene scene;
    scene.NewZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    scene.NewZone(kWindZoneModeSpherical, Vector3f(505, 0, 500), 1.0f, 3.0f);
    SpeedTreeWindAsset* asset = scene.NewAsset();
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    MakeTwoWindyTrees(asset->GetInstanceID());
    ASSERT_EQ(2u, m_Renderer->GetWindRecords().size());

    const size_t localBefore = manager.GetLocalWindCount();
    const TreeWindProperties shared = m_Renderer->GetWindPropertySheet(0, false);
    ASSERT_NE(nullptr, shared.sheet);
    EXPECT_TRUE(shared.hasWind) << "the directional zone blows";
    EXPECT_EQ(1.0f, shared.sheet->GetFloatAt(0)) << "_WindEnabled";
    EXPECT_EQ(nullptr, m_Renderer->GetWindRecords()[0].localWind);
    const TreeWindProperties billboard = m_Renderer->GetWindPropertySheet(1, true);
    EXPECT_EQ(m_Renderer->GetWindRecords()[1].billboardSheet, billboard.sheet);
    EXPECT_EQ(4, billboard.sheet->GetPropertyCount()) << "the reduced set";
    EXPECT_NE(nullptr, m_Renderer->GetWindRecords()[1].localWind) << "the second tree stands in the spherical zone";
    EXPECT_EQ(localBefore + 1, manager.GetLocalWindCount());
    EXPECT_EQ(m_Renderer->GetWindRecords()[1].windState.values[1], billboard.windWord);

    m_Renderer.reset();
    EXPECT_EQ(localBefore, manager.GetLocalWindCount()) << "clearing the renderers gives the local wind back";
}

TEST_F(TreeRendererTest, TheTreesProbeRangeIsTheSetTheLightingSettingsKeepUnderTheTerrainsKey)
{
    Terrain* terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    terrain->SetTerrainData(m_Data->GetInstanceID());
    terrain->m_BakeLightProbesForTrees = true;
    EXPECT_EQ(std::make_pair(-1, 0), GetTreeLightProbeRange(*terrain)) << "no lighting settings";

    Object* previous = GetGlobalManagerOrNull(kLightmapSettingsSlot);
    LightmapSettings* settings = static_cast<LightmapSettings*>(NewObjectOf(g_LightmapSettingsClassRecord));
    SetGlobalManager(kLightmapSettingsSlot, settings);
    EXPECT_EQ(std::make_pair(-1, 0), GetTreeLightProbeRange(*terrain)) << "no probes";
    LightProbes* probes = static_cast<LightProbes*>(NewObjectOf(g_LightProbesClassRecord));
    probes->m_Data.m_ProbeSets.push_back(ProbeSetIndex{Hash128(9, 1), 0, 4});
    probes->m_Data.m_ProbeSets.push_back(ProbeSetIndex{Hash128(3, 2), 5, 3});
    probes->m_Data.m_NonTetrahedralizedProbeSetIndexMap.push_back(std::make_pair(Hash128(5, 5), 1));
    settings->SetLightProbes(probes);
    EXPECT_EQ(std::make_pair(-1, 0), GetTreeLightProbeRange(*terrain)) << "no key for the terrain";

    EnlightenRendererInformation entry = {};
    entry.renderer = terrain->GetInstanceID();
    entry.instanceHash = Hash128(5, 5);
    settings->GetEnlightenSceneMapping().m_Renderers.push_back(entry);
    settings->GetEnlightenSceneMapping().BuildRendererLookup();
    EXPECT_EQ(std::make_pair(5, 3), GetTreeLightProbeRange(*terrain));
    terrain->m_BakeLightProbesForTrees = false;
    EXPECT_EQ(std::make_pair(-1, 0), GetTreeLightProbeRange(*terrain)) << "the terrain bakes no tree probes";

    SetGlobalManager(kLightmapSettingsSlot, previous);
    DestroyObjectNow(terrain);
}
} // namespace

// The Tree component: the wind-zone vector in the tree's own space, SpeedTree wind through the wind
// manager, the group owner's shared sheet, the failure path, clean-up, and the stored reference.
#include "Runtime/Terrain/Trees/Tree.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Terrain/Testing/WindTestSupport.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
const bool g_TreeTestClasses = (AddCoreClassHookInstallerForTests(&LODGroup::InstallClassHooks),
                                AddCoreClassHookInstallerForTests(&BillboardAsset::InstallClassHooks),
                                AddCoreClassHookInstallerForTests(&BillboardRenderer::InstallClassHooks), true);

class TreeTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        (void)g_TreeTestClasses;
        CameraTest::SetUp();
        m_Scene.emplace();
        m_Wind.Init("_Wind");
        m_WindQuality.Init("_WindQuality");
    }
    void InitializeClasses() override
    {
        CameraTest::InitializeClasses();
        Tree::RegisterMessages();
    }
    void TearDown() override
    {
        DestroyObjects();
        m_Scene.reset();
        // The program's start brought the wind module up for the whole program, and a test that
        // steps the manager moves its clock: the module starts again, once the test's winds are
        // gone, as the program's start left it.
        if (GetSpeedTreeWindManager() != nullptr)
        {
            CleanupSpeedTreeWind();
            InitializeSpeedTreeWind();
        }
        CameraTest::TearDown();
    }
    struct TreeObject
    {
        Tree* tree;
        Renderer* renderer;
    };
    // A tree game object with a renderer of the class whose one material has the wind quality.
    TreeObject NewTree(const ClassRecord& rendererClass, float windQuality, int32_t asset,
                       const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        GameObject* gameObject = NewGameObject(Vector3f(10.0f, 0.0f, 0.0f), rotation);
        Renderer* renderer = static_cast<Renderer*>(AddComponentTo(*gameObject, rendererClass));
        Material* material = static_cast<Material*>(Material::CreateMaterial(nullptr, 0));
        m_Objects.push_back(material);
        material->GetSavedProperties().m_Floats.Insert(m_WindQuality.index, windQuality);
        if (&rendererClass == &g_BillboardRendererClassRecord)
        {
            // A billboard's material is its asset's.
            BillboardAsset* billboard = static_cast<BillboardAsset*>(NewObjectOf(g_BillboardAssetClassRecord));
            billboard->SetMaterialID(material->GetInstanceID());
            static_cast<BillboardRenderer*>(renderer)->SetBillboard(billboard->GetInstanceID());
        }
        else
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
        }
        Tree* tree = static_cast<Tree*>(AddComponentTo(*gameObject, g_TreeClassRecord));
        tree->m_SpeedTreeWindAsset = asset;
        return TreeObject{tree, renderer};
    }
    Vector4f WindVectorOf(const Renderer& renderer) const
    {
        const ShaderPropertySheet* sheet = renderer.GetCustomProperties();
        EXPECT_NE(nullptr, sheet);
        if (sheet == nullptr)
            return Vector4f(NAN, NAN, NAN, NAN);
        const int index = sheet->Find(kShaderPropertyVector, m_Wind.index);
        EXPECT_GE(index, 0);
        float value[4] = {NAN, NAN, NAN, NAN};
        if (index >= 0)
            sheet->GetVectorAt(index, value);
        return Vector4f(value[0], value[1], value[2], value[3]);
    }
    // A directional zone along +z with main strength 1, turbulence 1 and no pulse.
    void SteadyBreeze()
    {
        WindZone* zone = m_Scene->NewZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
        zone->m_WindTurbulence = 1.0f;
        zone->m_WindPulseMagnitude = 0.0f;
    }
    static bool IsWindActive(const Renderer& renderer)
    {
        return static_cast<const MeshRenderer&>(renderer).GetTreeWindActive();
    }

    std::optional<WindTestScene> m_Scene;
    FastPropertyName m_Wind;
    FastPropertyName m_WindQuality;
};

TEST_F(TreeTest, WithoutAssetOrZonesTheTreeWritesAStillWindAndAsksForEveryRender)
{
    const TreeObject tree = NewTree(g_MeshRendererClassRecord, 0.0f, 0);
    EXPECT_EQ(16u, tree.tree->GetMessageInterest());
    static_cast<MeshRenderer*>(tree.renderer)->SetTreeWindActive(true);
    MessageData data;
    tree.tree->GetGameObject()->DeliverMessage(kOnWillRenderObject, data);
    const Vector4f wind = WindVectorOf(*tree.renderer);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), wind);
    EXPECT_FALSE(IsWindActive(*tree.renderer));
}

TEST_F(TreeTest, TheZonesForceIsWrittenInTheTreesOwnSpace)
{
    SteadyBreeze();
    const float half = std::sqrt(0.5f);
    const struct
    {
        Quaternionf rotation;
        Vector4f expected;
    } cases[] = {
        {Quaternionf(0, 0, 0, 1), Vector4f(0, 0, 1, 1)},
        {Quaternionf(0, half, 0, half), Vector4f(-1, 0, 0, 1)},
    };
    for (const auto& c : cases)
    {
        const TreeObject tree = NewTree(g_MeshRendererClassRecord, 0.0f, 0, c.rotation);
        EXPECT_FALSE(tree.tree->OnWillRenderObject());
        const Vector4f wind = WindVectorOf(*tree.renderer);
        EXPECT_NEAR(c.expected.x, wind.x, 1e-6f);
        EXPECT_NEAR(c.expected.y, wind.y, 1e-6f);
        EXPECT_NEAR(c.expected.z, wind.z, 1e-6f);
        EXPECT_NEAR(c.expected.w, wind.w, 1e-6f);
    }
}

TEST_F(TreeTest, AnAssetWithAWindyMaterialTakesTheManagersWindAndAStillMaterialDropsTheBlock)
{
    SteadyBreeze();
    SpeedTreeWindAsset* asset = m_Scene->NewAsset();
    const TreeObject windy = NewTree(g_MeshRendererClassRecord, 3.0f, asset->GetInstanceID());
    EXPECT_TRUE(windy.tree->OnWillRenderObject());
    const ShaderPropertySheet* sheet = windy.renderer->GetCustomProperties();
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(16, sheet->GetPropertyCount()) << "the full wind set";
    EXPECT_EQ(1.0f, sheet->GetFloatAt(0)) << "_WindEnabled";
    EXPECT_TRUE(IsWindActive(*windy.renderer));
    EXPECT_EQ(0.0f, windy.tree->lastWindUpdateTime) << "the time manager's time (none here: 0)";

    const TreeObject still = NewTree(g_MeshRendererClassRecord, 0.0f, asset->GetInstanceID());
    still.renderer->GetOrCreateCustomProperties();
    EXPECT_FALSE(still.tree->OnWillRenderObject());
    EXPECT_EQ(nullptr, still.renderer->GetCustomProperties());
    EXPECT_EQ(-1.0f, still.tree->lastWindUpdateTime);
    EXPECT_FALSE(IsWindActive(*still.renderer));

    // A reference that resolves to nothing falls back to the zones' vector.
    const TreeObject lost = NewTree(g_MeshRendererClassRecord, 3.0f, 987654);
    EXPECT_FALSE(lost.tree->OnWillRenderObject());
    EXPECT_NEAR(1.0f, WindVectorOf(*lost.renderer).z, 1e-6f);
}

TEST_F(TreeTest, TreesOfOneLODGroupShareTheFirstTreesWindOncePerFrameTime)
{
    SteadyBreeze();
    SpeedTreeWindAsset* asset = m_Scene->NewAsset();
    const TreeObject first = NewTree(g_MeshRendererClassRecord, 3.0f, asset->GetInstanceID());
    const TreeObject second = NewTree(g_MeshRendererClassRecord, 3.0f, asset->GetInstanceID());
    const TreeObject billboard = NewTree(g_BillboardRendererClassRecord, 3.0f, asset->GetInstanceID());
    LODGroup* group = static_cast<LODGroup*>(AddComponentTo(*NewGameObject(), g_LODGroupClassRecord));
    LOD levels[3];
    levels[0].renderers.push_back(LODRenderer{first.renderer->GetInstanceID()});
    levels[1].renderers.push_back(LODRenderer{second.renderer->GetInstanceID()});
    levels[2].renderers.push_back(LODRenderer{billboard.renderer->GetInstanceID()});
    for (int i = 0; i < 3; ++i)
        levels[i].screenRelativeHeight = 0.5f / float(i + 1);
    group->SetLODs(levels, 3);
    group->AfterLoad(0);
    for (const TreeObject& tree : {first, second, billboard})
        ASSERT_EQ(group, tree.renderer->GetLODGroup());

    // The second asks first: the first tree owns the wind and its renderer's sheet is filled.
    EXPECT_TRUE(second.tree->OnWillRenderObject());
    EXPECT_EQ(-1.0f, second.tree->lastWindUpdateTime);
    EXPECT_EQ(0.0f, first.tree->lastWindUpdateTime);
    ASSERT_NE(nullptr, first.renderer->GetCustomProperties());
    EXPECT_EQ(first.renderer->GetCustomProperties()->GetHash(), second.renderer->GetCustomProperties()->GetHash());

    // At the same time nobody recomputes: a mark in the owner's sheet reaches the others as it is.
    ShaderPropertySheet& owned = first.renderer->GetOrCreateCustomProperties();
    const float mark = 1.0f;
    const int branch = owned.GetKindBegin(kShaderPropertyVector) + SpeedTreeWind::kWindBranch;
    std::memcpy(owned.GetValueAddress(branch), &mark, sizeof(mark));
    owned.ComputeHash();
    EXPECT_TRUE(first.tree->OnWillRenderObject());
    EXPECT_TRUE(second.tree->OnWillRenderObject());
    float copied[4];
    second.renderer->GetCustomProperties()->GetVectorAt(branch, copied);
    EXPECT_EQ(mark, copied[0]);

    // The billboard takes the reduced set and the owner's first clock as its wind word.
    EXPECT_TRUE(billboard.tree->OnWillRenderObject());
    ASSERT_NE(nullptr, billboard.renderer->GetCustomProperties());
    EXPECT_EQ(4, billboard.renderer->GetCustomProperties()->GetPropertyCount());
    uint32_t word;
    std::memcpy(&word, &first.tree->windState.values[1], sizeof(word));
    EXPECT_EQ(word, static_cast<BillboardRenderer*>(billboard.renderer)->GetWindWord());

    // A new frame time: whoever asks first, the owner takes the wind's new clocks once, the mark
    // is gone, and the second tree copies the refilled sheet.
    TimeManager* time =
        static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, time);
    Object* previousTime = GetGlobalManagerOrNull(kTimeManagerSlot);
    time->Reset();
    time->AfterLoad(kAfterLoadCreatedByCode);
    time->SetCaptureFramerate(10);
    SetGlobalManager(kTimeManagerSlot, time);
    time->Update();
    const float now = static_cast<float>(time->GetCurTime());
    EXPECT_EQ(0.1f, now);
    GetSpeedTreeWindManager()->Update(now);
    EXPECT_TRUE(second.tree->OnWillRenderObject());
    EXPECT_EQ(now, first.tree->lastWindUpdateTime);
    EXPECT_EQ(-1.0f, second.tree->lastWindUpdateTime);
    // Clock 1 runs at 2 a second in the test asset: 0.2 after the first tenth of a second.
    const float clock = first.tree->windState.values[2];
    EXPECT_FLOAT_EQ(0.2f, clock);
    first.renderer->GetCustomProperties()->GetVectorAt(branch, copied);
    EXPECT_EQ(clock, copied[0]);
    second.renderer->GetCustomProperties()->GetVectorAt(branch, copied);
    EXPECT_EQ(clock, copied[0]);
    EXPECT_TRUE(first.tree->OnWillRenderObject());
    EXPECT_EQ(clock, first.tree->windState.values[2]) << "the same time adds nothing";
    SetGlobalManager(kTimeManagerSlot, previousTime);
    DestroyObjectNow(time);
}

// A tree of a LOD group takes its wind over the box around the group's renderers: a billboard 10
// wide at (10, 0, 0) spans z from -5 to 5, so a spherical zone of radius 10 reaches it from z = 12
// or -12 (7 from a face) but not from z = 16 (11 away).
TEST_F(TreeTest, AGroupsTreeTakesItsWindOverTheBoxAroundTheGroupsRenderers)
{
    SpeedTreeWindAsset* asset = m_Scene->NewAsset();
    const TreeObject tree = NewTree(g_BillboardRendererClassRecord, 3.0f, asset->GetInstanceID());
    BillboardAsset* billboard = static_cast<BillboardRenderer*>(tree.renderer)->GetBillboard();
    ASSERT_NE(nullptr, billboard);
    billboard->SetWidth(10.0f);
    billboard->SetHeight(4.0f);
    tree.renderer->SetTransformInfoDirty();
    LODGroup* group = static_cast<LODGroup*>(AddComponentTo(*NewGameObject(), g_LODGroupClassRecord));
    LOD level;
    level.renderers.push_back(LODRenderer{tree.renderer->GetInstanceID()});
    level.screenRelativeHeight = 0.5f;
    group->SetLODs(&level, 1);
    group->AfterLoad(0);
    ASSERT_EQ(group, tree.renderer->GetLODGroup());
    ASSERT_FLOAT_EQ(5.0f, tree.renderer->GetWorldAABB().m_Extent.z);

    WindZone* zone = m_Scene->NewZone(kWindZoneModeSpherical, Vector3f(10.0f, 0.0f, 16.0f), 1.0f, 10.0f);
    Transform& zoneTransform = *static_cast<Transform*>(zone->GetGameObject()->GetTransformComponent());
    struct Case
    {
        float zoneZ;
        bool reached;
    };
    // Out of reach first: a local wind, once taken, is kept until it settles; the tree lets go of
    // it before the zone moves to the other face.
    const Case cases[] = {{16.0f, false}, {-16.0f, false}, {12.0f, true}, {-12.0f, true}};
    for (const Case& c : cases)
    {
        if (tree.tree->localWind != nullptr)
            tree.tree->WillDestroyComponent();
        zoneTransform.SetPosition(Vector3f(10.0f, 0.0f, c.zoneZ));
        tree.tree->lastWindUpdateTime = -1.0f;
        EXPECT_EQ(c.reached, tree.tree->OnWillRenderObject()) << "wind only where the zone reaches, " << c.zoneZ;
        EXPECT_EQ(c.reached, tree.tree->localWind != nullptr) << c.zoneZ;
    }
}

TEST_F(TreeTest, DestroyingTheTreeClearsItsRendererAndGivesTheLocalWindBack)
{
    m_Scene->NewZone(kWindZoneModeSpherical, Vector3f(0, 0, 0), 1.0f, 20.0f);
    SpeedTreeWindAsset* asset = m_Scene->NewAsset();
    const TreeObject tree = NewTree(g_MeshRendererClassRecord, 3.0f, asset->GetInstanceID());
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    const size_t before = manager.GetLocalWindCount();
    EXPECT_TRUE(tree.tree->OnWillRenderObject());
    ASSERT_NE(nullptr, tree.tree->localWind) << "the spherical zone reaches the tree";
    EXPECT_EQ(before + 1, manager.GetLocalWindCount());
    tree.tree->WillDestroyComponent();
    EXPECT_EQ(nullptr, tree.tree->localWind);
    EXPECT_EQ(before, manager.GetLocalWindCount());
    EXPECT_EQ(nullptr, tree.renderer->GetCustomProperties());
    EXPECT_FALSE(IsWindActive(*tree.renderer));
}

TEST_F(TreeTest, TheStoredFormIsTheComponentThenTheWindAssetReferenceAndTheFinderNamesIt)
{
    const TreeObject tree = NewTree(g_MeshRendererClassRecord, 0.0f, 0);
    TypeTree typeTree(kMemTypeTree);
    GenerateTypeTree(*tree.tree, typeTree, 0);
    const TypeTreeIterator root = typeTree.Root();
    EXPECT_STREQ("Tree", root.Type());
    TypeTreeIterator last = root.FirstChild();
    for (TypeTreeIterator child = last; !child.IsNull(); child = child.NextSibling())
        last = child;
    EXPECT_STREQ("m_SpeedTreeWindAsset", last.Name());
    EXPECT_STREQ("PPtr<SpeedTreeWindAsset>", last.Type());

    int32_t found = -1;
    tree.tree->m_SpeedTreeWindAsset = 77;
    EXPECT_TRUE(FindTreeWindAsset(*tree.tree->GetGameObject(), found));
    EXPECT_EQ(77, found);
    EXPECT_FALSE(FindTreeWindAsset(*NewGameObject(), found));
}
} // namespace

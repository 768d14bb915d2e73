// The active terrain list: list order as terrains are enabled and disabled, the per-camera pass
// (layers, moves, the heightmap-only base-map distance, neighbour links and their resolution
// warnings, each terrain's own splat passes), height samples at the terrain's edge, lightmap index
// shifts and offsets, and new terrain game objects.
#include "Runtime/Terrain/ActiveTerrainList.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
const bool g_ActiveListCameraClass = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

class ActiveTerrainListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        CreateLogMessageOnceSet();
        ClearLogMessagesOnce();
        SetTerrainInterface(&m_List);
        m_Camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Camera);
        m_Camera->SetCullingMask(~0u);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, false);
        for (TerrainData* data : m_Data)
            DestroyObjectNow(data);
        m_Camera->ClearIntermediateRenderers();
        DestroyObjectNow(m_Camera);
        SetTerrainInterface(nullptr);
    }
    TerrainData* NewData(int resolution)
    {
        TerrainData* data = NewTerrainData();
        HeightmapSetResolution(data->m_Heightmap, resolution);
        data->m_Heightmap.m_Scale = Vector3f(1.0f, 10.0f, 1.0f);
        m_Data.push_back(data);
        return data;
    }
    // An active game object with a Transform at the position and a Terrain showing the data.
    Terrain* NewTerrain(TerrainData* data, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = static_cast<GameObject*>(m_List.CreateTerrainGameObject(data));
        EXPECT_NE(nullptr, gameObject);
        m_Objects.push_back(gameObject);
        static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))->SetPosition(position);
        return FindTerrainComponent(*gameObject);
    }
    std::vector<Object*> Listed()
    {
        dynamic_array<Object*> terrains(kMemTempAlloc);
        m_List.GetActiveTerrains(terrains);
        return std::vector<Object*>(terrains.begin(), terrains.end());
    }
    TerrainRenderer* RendererOf(Terrain& terrain)
    {
        TerrainRendererSet* set = terrain.GetRenderersForCamera(*m_Camera, false);
        return set != nullptr ? set->terrainRenderer : nullptr;
    }

    ActiveTerrainList m_List;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<TerrainData*> m_Data;
};

TEST_F(ActiveTerrainListTest, TerrainsAreListedInTheOrderTheyBecameActive)
{
    EXPECT_EQ(nullptr, m_List.GetActiveTerrain());
    Terrain* first = NewTerrain(nullptr);
    Terrain* second = NewTerrain(nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->m_IsInManager);
    EXPECT_EQ((std::vector<Object*>{first, second}), Listed());
    m_List.AddTerrain(*first);
    EXPECT_EQ(2u, Listed().size()) << "no duplicates";
    EXPECT_EQ(first, m_List.GetActiveTerrain());

    first->SetEnabled(false);
    EXPECT_EQ(second, m_List.GetActiveTerrain());
    m_List.RemoveTerrain(*first);
    EXPECT_EQ((std::vector<Object*>{second}), Listed()) << "removing an absent terrain does nothing";
    first->SetEnabled(true);
    EXPECT_EQ((std::vector<Object*>{second, first}), Listed());
}

TEST_F(ActiveTerrainListTest, ANewTerrainGameObjectShowsTheDataOrNone)
{
    TerrainData* data = NewData(33);
    Terrain* withData = NewTerrain(data);
    Terrain* withoutData = NewTerrain(nullptr);
    ASSERT_NE(nullptr, withData);
    EXPECT_STREQ("Terrain", withData->GetGameObject()->GetName());
    EXPECT_NE(nullptr, withData->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    EXPECT_EQ(data->GetInstanceID(), withData->m_TerrainData);
    EXPECT_EQ(data, m_List.GetTerrainData(*withData));
    EXPECT_EQ(0, withoutData->m_TerrainData);
    EXPECT_EQ(nullptr, m_List.GetTerrainData(*withoutData));
    EXPECT_EQ(nullptr, m_List.GetTerrainData(*data)) << "an object that is no terrain has no data";
}

TEST_F(ActiveTerrainListTest, HeightsAreSampledUpToTheFarCornerAndNotBeyond)
{
    TerrainData* data = NewData(33);
    const Vector3f corner(10.0f, 100.0f, 20.0f);
    struct Case
    {
        float x, z;
        bool inside;
    };
    const Case cases[] = {{10.0f, 20.0f, true}, {42.0f, 52.0f, true}, {42.01f, 52.0f, false}, {9.99f, 30.0f, false}, {26.0f, 52.1f, false}};
    for (const Case& c : cases)
    {
        float height = -7.0f;
        EXPECT_EQ(c.inside, m_List.SampleHeightAt(data, corner, Vector3f(c.x, 0.0f, c.z), &height)) << c.x << "," << c.z;
        EXPECT_FLOAT_EQ(c.inside ? 100.0f : -7.0f, height) << "outside leaves the height alone";
    }
    float height = 0.0f;
    EXPECT_FALSE(m_List.SampleHeightAt(m_Camera, corner, corner, &height)) << "an object of another class";
    EXPECT_FALSE(m_List.SampleHeightAt(nullptr, corner, corner, &height));
}

TEST_F(ActiveTerrainListTest, LightmapIndicesShiftAndOffsetOutsideTheReservedValues)
{
    struct Case
    {
        uint16_t baked, realtime;
        uint16_t shiftedBaked, shiftedRealtime;
        uint16_t offsetBaked, offsetRealtime;
    };
    // Shift (3, -2, 0, 0), then offset by (10, 1).
    const Case cases[] = {
        {5, 7, 3, 7, 13, 8},
        {1, 0, 1, 0, 11, 1},
        {0xFFFF, 0xFFFE, 0xFFFF, 0xFFFE, 0xFFFF, 0xFFFE},
        {0xFFFD, 3, 0xFFFB, 3, 5, 4},
        {3, 2, 1, 2, 11, 3}, // the start itself shifts
        {2, 1, 2, 1, 12, 2}, // just below it does not
    };
    std::vector<Terrain*> terrains;
    dynamic_array<int32_t> scene(kMemTempAlloc);
    for (const Case& c : cases)
    {
        terrains.push_back(NewTerrain(nullptr));
        terrains.back()->SetLightmapIndices(uint32_t(c.baked) | (uint32_t(c.realtime) << 16));
        scene.push_back(terrains.back()->GetInstanceID());
    }
    scene.push_back(m_Camera->GetInstanceID());
    m_List.ShiftTerrainLightmaps(3, -2, 0, 0);
    for (size_t i = 0; i < terrains.size(); ++i)
    {
        EXPECT_EQ(cases[i].shiftedBaked, terrains[i]->m_LightmapIndex) << i;
        EXPECT_EQ(cases[i].shiftedRealtime, terrains[i]->m_LightmapIndexDynamic) << i;
    }
    m_List.OffsetLoadedTerrainLightmaps(scene, 10, 1);
    for (size_t i = 0; i < terrains.size(); ++i)
    {
        EXPECT_EQ(cases[i].offsetBaked, terrains[i]->m_LightmapIndex) << i;
        EXPECT_EQ(cases[i].offsetRealtime, terrains[i]->m_LightmapIndexDynamic) << i;
    }
    m_List.ResetAllTerrainLightmaps();
    EXPECT_EQ(0xFFFFFFFFu, terrains[0]->GetLightmapIndices());
}

TEST_F(ActiveTerrainListTest, TheCameraPassSkipsOtherLayersAndRebuildsMovedTerrains)
{
    TerrainData* data = NewData(33);
    Terrain* terrain = NewTerrain(data, Vector3f(1.0f, 2.0f, 3.0f));
    terrain->GetGameObject()->SetLayer(4);
    m_List.CullTerrains(*m_Camera, ~(1u << 4));
    EXPECT_TRUE(terrain->m_RendererSets.empty());
    EXPECT_NE(Vector3f(1.0f, 2.0f, 3.0f), terrain->m_LastPosition) << "skipped before its position is looked at";

    m_List.CullTerrains(*m_Camera, 1u << 4);
    ASSERT_NE(nullptr, RendererOf(*terrain));
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), RendererOf(*terrain)->m_TerrainPosition);
    EXPECT_EQ(kPatchDrawn, RendererOf(*terrain)->GetRoot().m_DrawnState) << "selected and drawn in one pass";

    static_cast<Transform*>(terrain->GetGameObject()->FindComponentOfType(g_TransformClassRecord))->SetPosition(Vector3f(5.0f, 2.0f, 3.0f));
    m_List.CullTerrains(*m_Camera, ~0u);
    ASSERT_NE(nullptr, RendererOf(*terrain));
    EXPECT_EQ(Vector3f(5.0f, 2.0f, 3.0f), RendererOf(*terrain)->m_TerrainPosition) << "rebuilt at the new place";
    EXPECT_FLOAT_EQ(1000.0f * 1000.0f, RendererOf(*terrain)->m_BasemapDistanceSqr);

    terrain->m_EditorRenderFlags = 1;
    m_List.CullTerrains(*m_Camera, ~0u);
    EXPECT_TRUE(std::isinf(RendererOf(*terrain)->m_BasemapDistanceSqr)) << "heightmap only: never the base map";

    // The pass asks for the layer but the camera's own mask leaves it out: the terrain gets no set
    // from that camera and the pass goes on without it.
    m_Camera->SetCullingMask(~(1u << 4));
    EXPECT_EQ(nullptr, terrain->GetRenderersForCamera(*m_Camera, true));
    m_List.CullTerrains(*m_Camera, ~0u);
    m_Camera->SetCullingMask(~0u);
    EXPECT_EQ(1u, terrain->m_RendererSets.size()) << "the earlier set is kept for the camera's next pass";
}

TEST_F(ActiveTerrainListTest, NeighboursStitchOnlyWithTheSameResolutionAndWarnOncePerSide)
{
    TerrainData* fine = NewData(513);
    TerrainData* coarse = NewData(257);
    Terrain* left = NewTerrain(fine);
    Terrain* right = NewTerrain(coarse, Vector3f(512.0f, 0.0f, 0.0f));
    left->SetNeighbors(nullptr, nullptr, right, nullptr);
    right->SetNeighbors(left, nullptr, nullptr, nullptr);
    LogCapture log;
    for (int pass = 0; pass < 3; ++pass)
        m_List.CullTerrains(*m_Camera, ~0u);
    EXPECT_EQ(1, log.Count(TerrainMessages::kRightNeighborResolution));
    EXPECT_EQ(1, log.Count(TerrainMessages::kLeftNeighborResolution));
    EXPECT_EQ(nullptr, RendererOf(*left)->GetNeighbor(kPatchRight));
    EXPECT_EQ(nullptr, RendererOf(*right)->GetNeighbor(kPatchLeft));

    right->SetTerrainData(NewData(513)->GetInstanceID());
    m_List.CullTerrains(*m_Camera, ~0u);
    EXPECT_EQ(RendererOf(*right), RendererOf(*left)->GetNeighbor(kPatchRight));
    EXPECT_EQ(RendererOf(*left), RendererOf(*right)->GetNeighbor(kPatchLeft));
    EXPECT_EQ(1, log.Count(TerrainMessages::kRightNeighborResolution)) << "no further warning";

    // A neighbour reference naming an object of another class is no neighbour.
    left->m_RightNeighbor = coarse->GetInstanceID();
    m_List.CullTerrains(*m_Camera, ~0u);
    EXPECT_EQ(nullptr, RendererOf(*left)->GetNeighbor(kPatchRight));
}
// The list with the standard splat shaders mapped, as the player has them, so that each terrain makes
// a pass material for each four of its layers when it becomes active.
class ActiveTerrainListSplatTest : public ActiveTerrainListTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        SetGfxDevice(&m_Device);
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Mapper);
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        for (const char* name : {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"})
            m_Shaders.push_back(NewOnePassShader(*m_Mapper, name, {{"_MainTex", kSerializedPropertyTexture}}));
        ActiveTerrainListTest::SetUp();
    }
    void TearDown() override
    {
        ActiveTerrainListTest::TearDown();
        for (TerrainData* data : m_LayeredData)
            DestroyTerrainDataAndAlphamaps(data);
        if (m_LayerTexture != nullptr)
            DestroyObjectNow(m_LayerTexture);
        for (Shader* shader : m_Shaders)
            DestroyObjectNow(shader);
        SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
        DestroyObjectNow(m_Mapper);
        SetGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
    }
    // Data 32 units square with that many layers of one texture, one alphamap for each four.
    TerrainData* NewLayeredData(int layers)
    {
        TerrainData* data = NewTerrainData();
        HeightmapSetResolution(data->m_Heightmap, 33);
        data->m_Heightmap.m_Scale = Vector3f(1.0f, 10.0f, 1.0f);
        if (m_LayerTexture == nullptr)
            m_LayerTexture = NewSolidTexture(4, ColorRGBA32(10, 20, 30, 255));
        dynamic_array<SplatPrototype> prototypes(kMemTempAlloc);
        prototypes.resize(static_cast<size_t>(layers));
        for (SplatPrototype& prototype : prototypes)
            prototype.texture.instanceID = m_LayerTexture->GetInstanceID();
        SplatDatabaseSetSplatPrototypes(data->m_SplatDatabase, prototypes);
        m_LayeredData.push_back(data);
        return data;
    }
    static std::set<int32_t> PassesOf(const Terrain& terrain)
    {
        dynamic_array<Material*> passes(kMemTempAlloc);
        terrain.GetSplatMaterials(passes);
        std::set<int32_t> ids;
        for (Material* material : passes)
            ids.insert(material->GetInstanceID());
        return ids;
    }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<TerrainData*> m_LayeredData;
    Texture2D* m_LayerTexture = nullptr;
};

// Two terrains in one camera's pass, of one and of two splat passes: every patch drawn carries the
// passes of its own terrain and no other's, the later terrain's as the first's.
TEST_F(ActiveTerrainListSplatTest, EachTerrainInViewDrawsOnlyItsOwnSplatPasses)
{
    Terrain* one = NewTerrain(NewLayeredData(4), Vector3f(0.0f, 0.0f, 0.0f));
    Terrain* two = NewTerrain(NewLayeredData(8), Vector3f(100.0f, 0.0f, 0.0f));
    const std::set<int32_t> passes[2] = {PassesOf(*one), PassesOf(*two)};
    ASSERT_EQ(1u, passes[0].size());
    ASSERT_EQ(2u, passes[1].size());
    m_List.CullTerrains(*m_Camera, ~0u);
    const IntermediateRendererList& drawn = m_Camera->GetIntermediateRenderers();
    std::set<int32_t> seen[2];
    size_t patches[2] = {};
    for (size_t i = 0; i < drawn.GetCount(); ++i)
    {
        QuadTreeNodeRenderer& patch = *static_cast<QuadTreeNodeRenderer*>(drawn.GetNodes()[i].renderer);
        // The second terrain's patches are moved 100 along x.
        const int terrain = patch.GetWorldMatrix().Get(0, 3) < 50.0f ? 0 : 1;
        seen[terrain].insert(patch.GetMaterial(0));
        ++patches[terrain];
    }
    for (int terrain = 0; terrain < 2; ++terrain)
    {
        EXPECT_EQ(passes[terrain], seen[terrain]) << "terrain " << terrain;
        EXPECT_GT(patches[terrain], 0u) << "terrain " << terrain;
        EXPECT_EQ(0u, patches[terrain] % passes[terrain].size()) << "every patch draws each of its passes";
    }
}
} // namespace

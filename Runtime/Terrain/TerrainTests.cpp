// The Terrain component's settings: the checks its setters make, the lightmap indices and
// scale-offsets the renderers receive, neighbours, and the height and bounds queries.
#include "Runtime/Terrain/Terrain.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
class TerrainSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Terrain);
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectWithRules(m_GameObject, false);
        else
            DestroyObjectNow(m_Terrain);
        DestroyObjectNow(m_Data);
    }
    // The terrain on a game object whose Transform sits at the position.
    void PlaceAt(const Vector3f& position)
    {
        m_GameObject = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        Transform* transform =
            static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_GameObject->AddComponentInternal(*transform);
        m_GameObject->AddComponentInternal(*m_Terrain);
        transform->SetPosition(position);
    }
    // Flat 33 x 33 data at height 0.5 of a 10 x 8 x 20 box, rising to 1 on its last row.
    void GiveData()
    {
        m_Data = NewTerrainData();
        Heightmap& heightmap = m_Data->m_Heightmap;
        HeightmapSetResolution(heightmap, 33);
        heightmap.m_Scale = Vector3f(10.0f / 32.0f, 8.0f, 20.0f / 32.0f);
        std::vector<float> heights(33 * 33, 0.5f);
        for (int x = 0; x < 33; ++x)
            heights[32 * 33 + x] = 1.0f;
        HeightmapSetHeights(heightmap, 0, 0, 33, 33, heights.data(), false);
        m_Terrain->SetTerrainData(m_Data->GetInstanceID());
    }

    Terrain* m_Terrain = nullptr;
    GameObject* m_GameObject = nullptr;
    TerrainData* m_Data = nullptr;
};

TEST_F(TerrainSettingsTest, LightmapIndicesOutsideTheRangeAreRefusedWithOneError)
{
    struct Case
    {
        int index;
        int which;
        uint16_t stored;
        bool error;
    };
    const Case cases[] = {
        {65535, 0, 0xFFFF, false}, {65536, 0, 0xFFFF, true}, {-2, 1, 0xFFFF, true},
        {-1, 0, 0xFFFF, false},    {12, 1, 12, false},       {0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        m_Terrain->SetLightmapIndices(0x00070009u);
        LogCapture log;
        m_Terrain->SetLightmapIndex(c.index, c.which);
        const uint16_t other = c.which == 0 ? m_Terrain->m_LightmapIndexDynamic : m_Terrain->m_LightmapIndex;
        EXPECT_EQ(c.stored, c.which == 0 ? m_Terrain->m_LightmapIndex : m_Terrain->m_LightmapIndexDynamic) << c.index;
        EXPECT_EQ(c.which == 0 ? 7u : 9u, other) << c.index << ": the other index is kept";
        EXPECT_EQ(c.error ? 1 : 0, log.Count("Lightmap index must be less than 65535")) << c.index;
    }
}

TEST_F(TerrainSettingsTest, TheRealtimeScaleOffsetCarriesTheDynamicUVTransform)
{
    m_Terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), 1);
    m_Terrain->m_DynamicUVST = Vector4f(2.0f, 2.0f, 0.1f, 0.1f);
    const Vector4f realtime = m_Terrain->GetRendererLightmapScaleOffset(1);
    EXPECT_FLOAT_EQ(1.0f, realtime.x);
    EXPECT_FLOAT_EQ(1.0f, realtime.y);
    EXPECT_FLOAT_EQ(0.3f, realtime.z);
    EXPECT_FLOAT_EQ(0.05f, realtime.w);
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), m_Terrain->m_LightmapTilingOffsetDynamic) << "stored as given";

    m_Terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.0f, 1.0f), 0);
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.0f, 1.0f), m_Terrain->GetRendererLightmapScaleOffset(0)) << "the baked one as stored";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_Terrain->SetLightmapScaleOffset(Vector4f(nan, 0.25f, 0.0f, 1.0f), 0);
    EXPECT_TRUE(std::isnan(m_Terrain->m_LightmapTilingOffset.x)) << "a NaN differs";
}

TEST_F(TerrainSettingsTest, SettersHoldTheDensityAndStoreOnlyChangedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float given;
        float stored;
    };
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-3.0f, 0.0f}, Case{0.25f, 0.25f}})
    {
        m_Terrain->SetDetailObjectDensity(c.given);
        EXPECT_EQ(c.stored, m_Terrain->m_DetailObjectDensity) << c.given;
    }
    m_Terrain->SetDetailObjectDensity(nan);
    EXPECT_TRUE(std::isnan(m_Terrain->m_DetailObjectDensity));

    m_Terrain->SetLegacySpecular(ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), m_Terrain->m_LegacySpecular);
    m_Terrain->SetLegacyShininess(0.5f);
    EXPECT_EQ(0.5f, m_Terrain->m_LegacyShininess);
    m_Terrain->SetMaterialType(kTerrainMaterialCustom);
    m_Terrain->SetMaterialTemplate(77);
    EXPECT_EQ(kTerrainMaterialCustom, m_Terrain->m_MaterialType);
    EXPECT_EQ(77, m_Terrain->m_MaterialTemplate);
    m_Terrain->SetTreeLODBiasMultiplier(2.5f);
    EXPECT_EQ(2.5f, m_Terrain->GetTreeLODBiasMultiplier());

    // Reset leaves the references alone.
    m_Terrain->m_LeftNeighbor = 5;
    m_Terrain->ResetToDefaults();
    EXPECT_EQ(1.0f, m_Terrain->m_DetailObjectDensity);
    EXPECT_EQ(kTerrainMaterialStandard, m_Terrain->m_MaterialType);
    EXPECT_EQ(77, m_Terrain->m_MaterialTemplate);
    EXPECT_EQ(0, m_Terrain->m_LeftNeighbor);
}

TEST_F(TerrainSettingsTest, NeighboursAreStoredByInstanceIdInTheirSides)
{
    Terrain* left = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Terrain* bottom = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Terrain->m_TopNeighbor = 99;
    m_Terrain->SetNeighbors(left, nullptr, nullptr, bottom);
    EXPECT_EQ(left->GetInstanceID(), m_Terrain->m_LeftNeighbor);
    EXPECT_EQ(0, m_Terrain->m_TopNeighbor);
    EXPECT_EQ(0, m_Terrain->m_RightNeighbor);
    EXPECT_EQ(bottom->GetInstanceID(), m_Terrain->m_BottomNeighbor);
    DestroyObjectNow(left);
    DestroyObjectNow(bottom);
}

TEST_F(TerrainSettingsTest, SampledHeightsLeaveOutTheTerrainsOwnHeight)
{
    PlaceAt(Vector3f(100.0f, 100.0f, 200.0f));
    {
        LogCapture log;
        EXPECT_EQ(0.0f, m_Terrain->SampleHeight(Vector3f(105.0f, 0.0f, 210.0f)));
        ASSERT_EQ(1, log.Count(TerrainMessages::kNoValidTerrainData));
        EXPECT_EQ(m_Terrain->GetInstanceID(), log.Entries()[0].instanceID) << "the terrain is the context";
    }
    GiveData();
    EXPECT_FLOAT_EQ(4.0f, m_Terrain->SampleHeight(Vector3f(105.0f, -50.0f, 210.0f))) << "whatever the point's y";
    EXPECT_FLOAT_EQ(8.0f, m_Terrain->SampleHeight(Vector3f(105.0f, 0.0f, 220.0f))) << "v = 1, the last row";
}

TEST_F(TerrainSettingsTest, WorldBoundsAreTheHeightmapsMovedByThePositionOrTheCallersBoxMoved)
{
    PlaceAt(Vector3f(100.0f, 1.0f, 200.0f));
    AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    m_Terrain->GetWorldBounds(bounds);
    EXPECT_EQ(Vector3f(101.0f, 3.0f, 203.0f), bounds.m_Center) << "without data";
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), bounds.m_Extent);

    GiveData();
    m_Terrain->GetWorldBounds(bounds);
    const Vector3f min = bounds.GetMin();
    const Vector3f max = bounds.GetMax();
    EXPECT_FLOAT_EQ(100.0f, min.x);
    EXPECT_FLOAT_EQ(110.0f, max.x);
    EXPECT_FLOAT_EQ(200.0f, min.z);
    EXPECT_FLOAT_EQ(220.0f, max.z);
    EXPECT_NEAR(5.0f, min.y, 0.01f);
    EXPECT_NEAR(9.0f, max.y, 0.01f);
}
TEST_F(TerrainSettingsTest, TheUnitQuadIsMadeOnceAndGoesWithTheTerrain)
{
    Mesh* quad = m_Terrain->GetUnitQuadMesh();
    ASSERT_NE(nullptr, quad);
    EXPECT_EQ(quad, m_Terrain->GetUnitQuadMesh());
    EXPECT_EQ(61u, quad->GetHideFlags());
    std::vector<Vector3f> positions(quad->GetVertexCount());
    ASSERT_EQ(4u, positions.size());
    quad->GetVertices(positions.data());
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)}), positions);
    std::vector<float> uvs(8);
    quad->GetUVs(0, uvs.data(), 2);
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}), uvs);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    quad->GetTriangles(triangles, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), std::vector<uint32_t>(triangles.begin(), triangles.end()));

    const int32_t quadID = quad->GetInstanceID();
    DestroyObjectNow(m_Terrain);
    m_Terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(quadID)) << "destroyed with its terrain";
}
} // namespace

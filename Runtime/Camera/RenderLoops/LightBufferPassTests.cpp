// The light list and layer stencil table the deferred loops share: layers excluded by culling
// masks, the four stencil bits given to the lowest of them, the bits a light's mask rules out, the
// entries of visible lights with their cached shadows, and the cookie a light's material samples.
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
ActiveLights LightsWithMasks(std::initializer_list<uint32_t> masks)
{
    ActiveLights lights;
    for (uint32_t mask : masks)
    {
        ActiveLight light = {};
        light.cullingMask = mask;
        lights.lights.push_back(light);
    }
    return lights;
}

TEST(LayerStencilTable, ExcludedLayersAreTheComplementOfTheNonZeroMasksTogether)
{
    struct Case
    {
        std::initializer_list<uint32_t> masks;
        uint32_t excluded;
    };
    const Case cases[] = {
        {{}, 0u},
        {{0xFFFFFFFFu}, 0u},
        {{0u}, 0u},
        {{~1u, 0u}, 1u},
        {{~3u, ~6u}, 7u},
        {{0xFFFFFFFFu, ~(1u << 31)}, 1u << 31},
    };
    for (const Case& c : cases)
    {
        ActiveLights lights = LightsWithMasks(c.masks);
        EXPECT_EQ(c.excluded, LayersExcludedByLights(lights)) << c.masks.size() << " masks";
    }
}

TEST(LayerStencilTable, TheFourLowestExcludedLayersGetBitsThreeToZeroAndLaterOnesAreOnlyCounted)
{
    const uint32_t layers[] = {2, 5, 6, 9, 30};
    uint32_t excluded = 0;
    for (uint32_t layer : layers)
        excluded |= 1u << layer;
    LayerStencilTable table;
    FillLayerStencilTable(excluded, table);

    EXPECT_EQ(excluded, table.excludedLayers);
    EXPECT_EQ(5, table.excludedLayerCount);
    std::vector<int32_t> expected(32, -1);
    expected[2] = 3;
    expected[5] = 2;
    expected[6] = 1;
    expected[9] = 0;
    EXPECT_EQ(expected, std::vector<int32_t>(table.layerStencilBit, table.layerStencilBit + 32));
    EXPECT_EQ(2, GetLayerStencilBit(table, 5));
    EXPECT_EQ(-1, GetLayerStencilBit(table, 30));
    EXPECT_EQ(-1, GetLayerStencilBit(table, 32)) << "a stored layer past 31 has no bit";
    EXPECT_EQ(-1, GetLayerStencilBit(table, 0xFFFFFFFFu));
}

TEST(LayerStencilTable, ALightRulesOutTheBitsOfTheLayersItsMaskLeavesOut)
{
    LayerStencilTable table;
    FillLayerStencilTable((1u << 2) | (1u << 5) | (1u << 6) | (1u << 9) | (1u << 30), table);
    struct Case
    {
        uint32_t mask;
        uint8_t bits;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0},                     // every layer lit: no bits at all
        {~(1u << 5), 4},                      // the layer with bit 2
        {~(1u << 30), 0},                     // excluded, but without a bit
        {~((1u << 2) | (1u << 9)), 8 | 1},    //
        {~(1u << 7), 0},                      // a layer no light excludes has no bit
        {0u, 15},                             // nothing lit: all four
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bits, LightCullingStencilBits(c.mask, table)) << std::hex << c.mask;
}

class PrePassLightListTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (SharedLightData* data : m_Data)
            data->Release();
    }
    ActiveLight& AddLight(int32_t instanceID, bool visible)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_LightInstanceID = instanceID;
        m_Data.push_back(data);
        ActiveLight light = {};
        light.lightData = data;
        light.isVisible = visible;
        light.shadowCullIndex = -1;
        light.cullingMask = 0xFFFFFFFFu;
        m_Lights.lights.push_back(light);
        return m_Lights.lights.back();
    }

    ActiveLights m_Lights;
    std::vector<SharedLightData*> m_Data;
    CameraCullData m_Cull = {};
};

TEST_F(PrePassLightListTest, VisibleLightsGetEntriesInOrderWithTheMainLightApartAndTheirCachedShadows)
{
    AddLight(100, true); // the main light
    AddLight(101, true);
    AddLight(102, false);
    AddLight(103, true).shadowCullIndex = 0;
    m_Lights.hasMainLight = true;
    m_Lights.directionalCount = 1;
    m_Lights.pointCount = 3;
    ShadowMapCache cache;
    CachedShadowMap record = {};
    record.cascadeCount = 2;
    cache.Insert(record, 103);
    cache.Insert(record, 100);
    const CachedShadowMap* stored = cache.Find(103);
    const CachedShadowMap* mainStored = cache.Find(100);
    MinMaxAABB receivers;

    PrePassLightList list;
    BuildPrePassLightList(list, m_Lights, m_Cull, &cache, receivers);

    ASSERT_EQ(2u, list.entries.size()) << "the invisible light and the main light have none";
    EXPECT_EQ(&m_Lights.lights[1], list.entries[0].light);
    EXPECT_EQ(nullptr, list.entries[0].cachedShadow);
    EXPECT_EQ(nullptr, list.entries[0].shadowJob) << "no shadow cull record";
    EXPECT_EQ(&m_Lights.lights[3], list.entries[1].light);
    EXPECT_EQ(stored, list.entries[1].cachedShadow);
    EXPECT_EQ(nullptr, list.entries[1].shadowJob) << "a cached map needs no job";
    EXPECT_EQ(&m_Lights.lights[0], list.mainLight.light);
    EXPECT_EQ(mainStored, list.mainLight.cachedShadow);

    ReleasePrePassLightList(list);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(nullptr, list.mainLight.light);
}

TEST_F(PrePassLightListTest, WithoutAMainLightTheFirstVisibleLightIsAnEntryAndNoShadowsStartWithoutQualitySettings)
{
    AddLight(200, true).shadowCullIndex = 0;
    AddLight(201, true);
    m_Lights.pointCount = 2;
    MinMaxAABB receivers;
    PrePassLightList list;
    BuildPrePassLightList(list, m_Lights, m_Cull, nullptr, receivers);

    ASSERT_EQ(2u, list.entries.size());
    EXPECT_EQ(&m_Lights.lights[0], list.entries[0].light);
    EXPECT_EQ(nullptr, list.entries[0].shadowJob) << "no quality level draws no shadows";
    EXPECT_EQ(nullptr, list.mainLight.light);
    ReleasePrePassLightList(list);
}

TEST(LightCookie, TheLightsCookieOrElseNothingIsSetOnTheMaterial)
{
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    Material* material = Material::CreateMaterial(nullptr, 0);
    Texture2D* cookie = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, cookie);
    const int32_t name = PropertyNameToIndex("_LightTexture0");
    // A material without a shader keeps textures only in the slots it saves.
    material->GetSavedProperties().m_TexEnvs.Insert(name, ZanthTexEnv());

    data->m_Cookie = cookie->GetInstanceID();
    EXPECT_EQ(cookie, SetLightCookieOnMaterial(*data, *material));
    EXPECT_EQ(cookie, material->GetTexture(name));

    // No render settings here, so no spot cookie stands in.
    data->m_Cookie = 0;
    EXPECT_EQ(nullptr, SetLightCookieOnMaterial(*data, *material));
    EXPECT_EQ(nullptr, material->GetTexture(name));

    DestroyObjectNow(cookie);
    DestroyObjectNow(material);
    data->Release();
}
} // namespace

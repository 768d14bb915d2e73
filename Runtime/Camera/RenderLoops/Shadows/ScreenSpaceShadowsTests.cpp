// The screen-space collection: which filter pass the shader's "ShadowmapFilter" tags choose, and a
// collection without the feature's material, which says so once and hands the cascaded map back.
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace ParsedShaderTesting;

namespace
{
class ScreenSpaceShadowsTest : public ParsedShaderFixture
{
};

SerializedPass FilterPass(const char* name, const char* value)
{
    SerializedPass pass = StoredPass(name, "Always");
    if (value != nullptr)
        pass.m_State.m_Tags.tags[ShaderTagNameToID("ShadowmapFilter")] = ShaderTagNameToID(value);
    return pass;
}

// The hard pass first, then the three filters in an order other than the choice's.
TEST_F(ScreenSpaceShadowsTest, TheFilterPassIsChosenByTagValueAndAMissingOneMeansPassZero)
{
    Shader* full = LoadShader("Tested/ScreenSpaceShadows",
                              {StoredSubShader({FilterPass("hard", nullptr),
                                                FilterPass("hard inverse", "HardShadow_FORCE_INV_PROJECTION_IN_PS"),
                                                FilterPass("pcf", "PCF_5x5"),
                                                FilterPass("pcf inverse", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS")})});
    Shader* pcfOnly = LoadShader("Tested/PCFOnly", {StoredSubShader({FilterPass("hard", nullptr),
                                                                     FilterPass("pcf", "PCF_5x5")})});
    ASSERT_TRUE(full->IsSupported());
    ASSERT_TRUE(pcfOnly->IsSupported());
    const struct
    {
        Shader* shader;
        bool usePCF;
        bool forceInverse;
        int expected;
    } cases[] = {
        {full, false, false, -1}, {full, false, true, 1}, {full, true, false, 2}, {full, true, true, 3},
        // Without the inverse PCF pass the plain one serves; without an inverse hard pass, pass 0.
        {pcfOnly, true, true, 1}, {pcfOnly, false, true, -1}, {pcfOnly, true, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ChooseScreenSpaceShadowPass(*c.shader, c.usePCF, c.forceInverse))
            << c.shader->GetName() << " pcf " << c.usePCF << " inverse " << c.forceInverse;
}

// Graphics settings whose screen-space shadow feature is off: no texture, the message once over two
// collections, each cascaded map back in the pool, and the keywords left as they were.
TEST_F(ScreenSpaceShadowsTest, WithoutTheFeaturesMaterialTheMessageComesOnceAndTheMapGoesBack)
{
    InitRenderSurfaceOwnerMap();
    CreateTempRenderTexturePool();
    CreateLogMessageOnceSet();
    Object* previousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(settings, nullptr);
    settings->GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows) = BuiltinShaderSettings{0, 0};
    SetGlobalManager(kGraphicsSettingsSlot, settings);
    Camera* camera =
        static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(camera, nullptr);
    SharedLightData* light = SharedLightData::Create(kMemRenderer);

    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    ShaderPassContext state(false);
    SetShadowCollectKeywords(state.globalKeywords, kShadowsHard, kShadowProjectionStableFit, false, false);
    const ShaderKeywordSet before = state.globalKeywords;
    LogCapture log;
    for (int round = 0; round < 2; ++round)
    {
        RenderTexture* cascaded = pool.Get(256, 256, 16, 0, 0, 1, 0, 1);
        ASSERT_NE(cascaded, nullptr);
        EXPECT_EQ(pool.GetInUseCount(), 1);
        RenderTexture* screenSpace =
            RenderScreenSpaceShadowMap(*camera, *light, cascaded, kShadowsHard, kShadowProjectionStableFit, state);
        EXPECT_EQ(screenSpace, nullptr);
        EXPECT_EQ(pool.GetInUseCount(), 0) << "round " << round;
    }
    EXPECT_EQ(log.Count(kScreenSpaceShadowsDisabledMessage), 1);
    EXPECT_TRUE(state.globalKeywords == before);

    light->Release();
    DestroyObjectNow(camera);
    SetGlobalManager(kGraphicsSettingsSlot, previousSettings);
    DestroyObjectNow(settings);
    DestroyLogMessageOnceSet();
    pool.DestroyAll();
    DestroyTempRenderTexturePool();
    CleanupRenderSurfaceOwnerMap();
}

// The collection asks the pool for a screen-sized texture; without a current camera to size it the
// pool has none to give: no texture, the cascaded map back in the pool, nothing drawn.
TEST_F(ScreenSpaceShadowsTest, WhenThePoolGivesNoScreenSizedTextureNothingIsCollected)
{
    InitRenderSurfaceOwnerMap();
    CreateTempRenderTexturePool();
    CreateLogMessageOnceSet();
    RecordingPassDevice device;
    GfxDevice* previousDevice = GetGfxDevice();
    SetGfxDevice(&device);
    Shader* shader = LoadShader("Tested/Collect", {StoredSubShader({FilterPass("hard", nullptr)})});
    ASSERT_TRUE(shader->IsSupported());
    Object* previousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(settings, nullptr);
    settings->GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows) = BuiltinShaderSettings{shader->GetInstanceID(), 1};
    SetGlobalManager(kGraphicsSettingsSlot, settings);
    Camera* camera =
        static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(camera, nullptr);
    SharedLightData* light = SharedLightData::Create(kMemRenderer);

    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    ShaderPassContext state(false);
    RenderTexture* cascaded = pool.Get(256, 256, 16, 0, 0, 1, 0, 1);
    ASSERT_NE(cascaded, nullptr);
    LogCapture log;
    RenderTexture* screenSpace =
        RenderScreenSpaceShadowMap(*camera, *light, cascaded, kShadowsHard, kShadowProjectionStableFit, state);
    EXPECT_EQ(screenSpace, nullptr);
    EXPECT_EQ(pool.GetInUseCount(), 0);
    EXPECT_EQ(log.Count(kScreenSpaceShadowsDisabledMessage), 0) << "the feature is on";

    light->Release();
    DestroyObjectNow(camera);
    SetGlobalManager(kGraphicsSettingsSlot, previousSettings);
    DestroyObjectNow(settings);
    SetGfxDevice(previousDevice);
    DestroyLogMessageOnceSet();
    pool.DestroyAll();
    DestroyTempRenderTexturePool();
    CleanupRenderSurfaceOwnerMap();
}
} // namespace

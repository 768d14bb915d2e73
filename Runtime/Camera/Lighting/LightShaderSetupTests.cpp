// Light set-up for scripts: the vertex lights a script hands over, with the sky colour as ambient.
#include "Runtime/Camera/Lighting/LightShaderSetup.h"

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

namespace
{
int g_ScriptLightsColorSpace = 0;
int ScriptLightsColorSpace()
{
    return g_ScriptLightsColorSpace;
}

class LightShaderSetupTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        Light::InitializeClass();
        GetMessageTable().ResolveHandlers();
        SetActiveColorSpaceQuery(&ScriptLightsColorSpace);
        g_ScriptLightsColorSpace = 0;
    }
    void TearDown() override
    {
        LightingTest::TearDown();
        SetActiveColorSpaceQuery(nullptr);
        EXPECT_TRUE(GetLightList().IsEmpty());
    }

    // A reset light on a new game object, added the way a fresh component is.
    Light* NewLight()
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Light", true);
        Light* light = static_cast<Light*>(Object::CreateByFactory(&g_LightClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        light->ResetToDefaults();
        gameObject->AppendComponentPair(*light);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        light->AfterLoad(0);
        m_GameObjects.push_back(gameObject);
        return light;
    }
};

TEST_F(LightShaderSetupTest, ScriptVertexLightsTakeHalfTheSkyColourAndTheFirstEightLights)
{
    RenderSettings* settings = static_cast<RenderSettings*>(NewObjectOf(g_RenderSettingsClassRecord));
    ASSERT_NE(nullptr, settings);
    settings->ResetToDefaults();
    SetGlobalManager(kRenderSettingsSlot, settings);
    settings->SetAmbientSkyColor(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    Light* point = NewLight();
    point->SetIntensity(0.5f);
    Light* sun = NewLight();
    sun->SetType(kLightDirectional);
    const Light* list[] = {nullptr, point, nullptr, sun};
    NullGfxDevice device;
    ShaderKeywordSet keywords{};
    SetupVertexLightsForScript(list, 4, keywords, device);
    EXPECT_EQ(Vector4f(0.25f, 0.125f, 0.5f, 0.5f), device.GetBuiltinVector(kBuiltinVectorLightModelAmbient));
    EXPECT_EQ(Vector4f(2, 0, 1, 0), device.GetBuiltinVector(kBuiltinVectorVertexLightParams));
    // The shader colour as it is: unlike active lights, nothing fades it or resets its alpha.
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), device.GetBuiltinVector(kBuiltinVectorLightColorFirst));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordPoint));

    // A linear project converts the sky colour before halving it.
    g_ScriptLightsColorSpace = 1;
    SetupVertexLightsForScript(list, 4, keywords, device);
    EXPECT_FLOAT_EQ(0.5f * GammaToLinearSpace(0.25f), device.GetBuiltinVector(kBuiltinVectorLightModelAmbient).y);
    SetGlobalManager(kRenderSettingsSlot, nullptr);
}
} // namespace

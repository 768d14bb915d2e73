// The scene's render settings: reset and consistency, fog on the device and in the keywords, the
// ambient probe and built-ins, the reflection defaults, the sun, the stored form and its upgrades;
// and the built-in slots lighting writes, by their names.
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cmath>

namespace
{
const bool g_RenderSettingsClassForTests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);

int g_SettingsColorSpace = 0;
int SettingsColorSpace()
{
    return g_SettingsColorSpace;
}

class RenderSettingsTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        InitBuiltinShaderParamRegistry();
        SetActiveColorSpaceQuery(&SettingsColorSpace);
        g_SettingsColorSpace = 0;
        SetGfxDevice(&device);
        context = CreateShaderPassContext(false);
        CreateReflectionProbeRegistry();
    }
    void TearDown() override
    {
        SetGlobalManager(kRenderSettingsSlot, nullptr);
        DestroyReflectionProbeRegistry();
        DestroyShaderPassContext();
        SetGfxDevice(nullptr);
        SetActiveColorSpaceQuery(nullptr);
        LightingTest::TearDown();
    }
    RenderSettings* NewSettings()
    {
        RenderSettings* settings = static_cast<RenderSettings*>(NewObjectOf(g_RenderSettingsClassRecord));
        EXPECT_NE(nullptr, settings);
        settings->ResetToDefaults();
        return settings;
    }
    Vector4f Builtin(int slot) const { return device.GetBuiltinVector(slot); }
    bool Keyword(int keyword) const { return context->globalKeywords.IsEnabled(keyword); }

    NullGfxDevice device;
    ShaderPassContext* context = nullptr;
};

// The class's callback after graphics start makes the built-in textures the settings hand out.
TEST_F(RenderSettingsTest, TheClassMakesTheBuiltinTexturesOnceGraphicsStart)
{
    ResetBuiltinTexturesForTests();
    ASSERT_EQ(nullptr, GetWhiteTexture());
    GetTypeRegistry()->CallPostInitializeClassCallbacks();
    ASSERT_NE(nullptr, GetWhiteTexture());
    EXPECT_STREQ("ZanthWhite", GetWhiteTexture()->GetName());
    ResetBuiltinTexturesForTests();
}

TEST_F(RenderSettingsTest, FogReachesTheDeviceAndTheKeywords)
{
    RenderSettings* settings = NewSettings();
    // On in mode 0: the values of no fog and no keyword.
    settings->m_FogMode = 0;
    settings->SetUseFog(true);
    EXPECT_EQ(Vector4f(10000, 10000, 10000, 10000), Builtin(kBuiltinVectorFogStart));
    EXPECT_EQ(Vector4f(20000, 20000, 20000, 20000), Builtin(kBuiltinVectorFogEnd));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin(kBuiltinVectorFogDensity));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin(kBuiltinVectorFogParams));
    EXPECT_FALSE(Keyword(kKeywordFogLinear) || Keyword(kKeywordFogExp) || Keyword(kKeywordFogExp2));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 1.0f), Builtin(kBuiltinVectorFogColor));

    // Linear with start equal to end: no division.
    settings->m_LinearFogStart = 5.0f;
    settings->m_LinearFogEnd = 5.0f;
    settings->m_FogDensity = 0.5f;
    settings->SetFogMode(kFogModeLinear);
    EXPECT_EQ(Vector4f(1.2011224f * 0.5f, 1.442695f * 0.5f, 0, 0), Builtin(kBuiltinVectorFogParams));
    EXPECT_TRUE(Keyword(kKeywordFogLinear));
    settings->SetLinearFogEnd(15.0f);
    EXPECT_FLOAT_EQ(-0.1f, Builtin(kBuiltinVectorFogParams).z);
    EXPECT_FLOAT_EQ(1.5f, Builtin(kBuiltinVectorFogParams).w);
    settings->SetFogMode(kFogModeExponentialSquared);
    EXPECT_TRUE(Keyword(kKeywordFogExp2));
    EXPECT_FALSE(Keyword(kKeywordFogLinear));
    // A script's density of 2 stays 2 until the check clamps it and fog is applied again.
    settings->SetFogDensity(2.0f);
    EXPECT_EQ(2.0f, Builtin(kBuiltinVectorFogDensity).x);
    settings->CheckConsistency();
    EXPECT_EQ(2.0f, Builtin(kBuiltinVectorFogDensity).x);
    settings->ApplyFog();
    EXPECT_EQ(1.0f, Builtin(kBuiltinVectorFogDensity).x);
    settings->SetUseFog(false);
    EXPECT_FALSE(Keyword(kKeywordFogExp2));
    EXPECT_EQ(0.0f, settings->GetFogAmount(100.0f));
    // Linear colour space converts the fog colour.
    g_SettingsColorSpace = 1;
    settings->ApplyFog();
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), Builtin(kBuiltinVectorFogColor).x);
}

TEST_F(RenderSettingsTest, TheConsistencyCheckAndTheReflectionSetters)
{
    RenderSettings* settings = NewSettings();
    settings->SetReflectionBounces(9);
    EXPECT_EQ(5, settings->m_ReflectionBounces);
    settings->SetReflectionBounces(0);
    EXPECT_EQ(1, settings->m_ReflectionBounces);
    settings->m_LinearFogStart = 50.0f;
    settings->m_LinearFogEnd = 10.0f;
    settings->m_HaloStrength = -1.0f;
    settings->SetDefaultReflectionResolution(1);
    EXPECT_EQ(2, settings->m_DefaultReflectionResolution);
    EXPECT_FLOAT_EQ(50.01f, settings->m_LinearFogEnd);
    EXPECT_EQ(0.0f, settings->m_HaloStrength);

    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    const int before = registry.setDefaultReflectionCalls;
    settings->SetReflectionIntensity(1.0f);
    EXPECT_EQ(before, registry.setDefaultReflectionCalls);
    settings->SetReflectionIntensity(0.5f);
    EXPECT_EQ(before + 1, registry.setDefaultReflectionCalls);
    EXPECT_EQ(0.5f, registry.m_DefaultIntensity);
    settings->m_CustomReflection = 17;
    settings->SetDefaultReflectionMode(1);
    EXPECT_EQ(17, registry.m_DefaultTexture);
    settings->SetDefaultReflectionMode(0);
    EXPECT_EQ(0, registry.m_DefaultTexture);
}

TEST_F(RenderSettingsTest, ResetAppliesOnlyTheInstalledManager)
{
    RenderSettings* settings = NewSettings();
    settings->m_Fog = true;
    settings->m_FogMode = kFogModeExponential;
    settings->AfterLoad(0);
    EXPECT_FALSE(Keyword(kKeywordFogExp));
    SetGlobalManager(kRenderSettingsSlot, settings);
    EXPECT_EQ(settings, GetRenderSettings());
    settings->AfterLoad(3);
    EXPECT_FALSE(Keyword(kKeywordFogExp));
    settings->AfterLoad(0);
    EXPECT_TRUE(Keyword(kKeywordFogExp));
    // The script's Reset: defaults, then applied again.
    settings->m_Sun = 5;
    settings->m_AmbientProbe.sh[4] = 1.0f;
    settings->ResetToDefaults();
    settings->AfterLoad(0);
    EXPECT_FALSE(Keyword(kKeywordFogExp));
    EXPECT_EQ(5, settings->m_Sun);
    EXPECT_EQ(1.0f, settings->m_AmbientProbe.sh[4]);
    EXPECT_EQ(0.01f, settings->m_FogDensity);
}

TEST_F(RenderSettingsTest, TheAmbientProbeFollowsTheModeAndColours)
{
    RenderSettings* settings = NewSettings();
    settings->UpdateAmbientProbe();
    const SphericalHarmonicsL2& probe = settings->GetEffectiveAmbientProbe();
    // Mode 0 without a skybox: the linear default sky colour as a constant term.
    EXPECT_NEAR(0.036968f, probe.sh[0], 1e-6f);
    EXPECT_NEAR(0.042149f, probe.sh[9], 1e-6f);
    EXPECT_NEAR(0.054554f, probe.sh[18], 1e-6f);
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        if (i != 0 && i != 9 && i != 18)
        {
            EXPECT_NEAR(0.0f, probe.sh[i], 1e-7f) << i;
        }
    }
    const SphericalHarmonicsL2 skyOnly = probe;
    settings->SetAmbientMode(kAmbientModeFlat);
    EXPECT_EQ(0, std::memcmp(&skyOnly, &settings->GetEffectiveAmbientProbe(), sizeof(skyOnly)));
    // Mode 2 is mode 1; three equal colours give the flat probe too.
    settings->SetAmbientMode(2);
    settings->SetAmbientColors(ColorRGBA(0.212f, 0.227f, 0.259f, 1.0f));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(skyOnly.sh[i], settings->GetEffectiveAmbientProbe().sh[i], 1e-7f) << i;
    // Mode 4 copies the stored probe whatever the intensity.
    SphericalHarmonicsL2 custom;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        custom.sh[i] = 0.01f * static_cast<float>(i);
    settings->SetAmbientIntensity(3.0f);
    settings->SetAmbientProbe(custom);
    settings->SetAmbientMode(kAmbientModeCustom);
    EXPECT_EQ(0, std::memcmp(&custom, &settings->GetEffectiveAmbientProbe(), sizeof(custom)));
    // A change within the tolerance is none.
    SphericalHarmonicsL2 nearly = custom;
    nearly.sh[3] += 0.000005f;
    settings->SetAmbientProbe(nearly);
    EXPECT_EQ(custom.sh[3], settings->GetAmbientProbe().sh[3]);

    // The device: unconverted in gamma space, the light-model ambient halved with its alpha.
    settings->SetAmbientSkyColor(ColorRGBA(0.25f, 0.25f, 0.25f, 1.0f));
    settings->SetupAmbient(device);
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.25f, 1.0f), Builtin(kBuiltinVectorAmbientSky));
    EXPECT_EQ(Vector4f(0.125f, 0.125f, 0.125f, 0.5f), Builtin(kBuiltinVectorLightModelAmbient));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Builtin(kBuiltinVectorIndirectSpecColor));
    g_SettingsColorSpace = 1;
    settings->SetupAmbient(device);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.25f), Builtin(kBuiltinVectorAmbientSky).x);
}

TEST_F(RenderSettingsTest, TheSunIsTheStoredLightOnlyWhenItIsALight)
{
    RenderSettings* settings = NewSettings();
    Object* texture = NewObjectOf(g_Texture2DClassRecord);
    settings->m_Sun = texture->GetInstanceID();
    EXPECT_EQ(nullptr, settings->GetSun());
    settings->m_Sun = 0;
    EXPECT_EQ(nullptr, settings->GetSun());
}

void FillSettings(RenderSettings& s)
{
    s.m_Fog = true;
    s.m_FogColor = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    s.m_FogMode = 1;
    s.m_FogDensity = 0.25f;
    s.m_LinearFogStart = 2.0f;
    s.m_LinearFogEnd = 40.0f;
    s.m_AmbientSkyColor = ColorRGBA(0.25f, 0.25f, 0.25f, 1.0f);
    s.m_AmbientMode = 3;
    s.m_AmbientIntensity = 0.75f;
    s.m_SkyboxMaterial = 0;
    s.m_HaloStrength = 0.3f;
    s.m_DefaultReflectionMode = 1;
    s.m_ReflectionBounces = 3;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        s.m_AmbientProbe.sh[i] = static_cast<float>(i);
    s.m_IndirectSpecularColor = ColorRGBA(0.5f, 0.6f, 0.7f, 0.8f);
}

TEST_F(RenderSettingsTest, TheStoredFormIs316BytesInBothByteOrders)
{
    for (bool swapped : {false, true})
    {
        RenderSettings* source = NewSettings();
        FillSettings(*source);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        EXPECT_EQ(316u, bytes.size());
        RenderSettings* target = NewSettings();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest));
        EXPECT_EQ(0, std::memcmp(&source->m_FogColor, &target->m_FogColor, sizeof(ColorRGBA)));
        EXPECT_EQ(source->m_LinearFogEnd, target->m_LinearFogEnd);
        EXPECT_EQ(source->m_AmbientMode, target->m_AmbientMode);
        EXPECT_EQ(source->m_ReflectionBounces, target->m_ReflectionBounces);
        EXPECT_EQ(0, std::memcmp(&source->m_AmbientProbe, &target->m_AmbientProbe, sizeof(SphericalHarmonicsL2)));
        EXPECT_EQ(0, std::memcmp(&source->m_IndirectSpecularColor, &target->m_IndirectSpecularColor, sizeof(ColorRGBA)));
    }
    RenderSettings* settings = NewSettings();
    TypeTree tree(kMemTest);
    GenerateTypeTree(*settings, tree, 0);
    EXPECT_EQ(7, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("sh[ 0]", tree.Root().FindChildByPath("m_AmbientProbe").FirstChild().Name());
    EXPECT_FALSE(tree.Root().FindChildByPath("m_AmbientProbe.sh[26]").IsNull());
    EXPECT_STREQ("PPtr<Light>", tree.Root().FindChildByPath("m_Sun").Type());
}

// An older layout: its version and the ambient fields it had.
StoredObject StoreOlderSettings(int version, int mode, const ColorRGBA& equator, float intensity, float reflection,
                                const char* oldColorName)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "RenderSettings");
    stored.tree.GetNode(0).m_Version = static_cast<int16_t>(version);
    ByteWriter data;
    auto color = [&](const char* name, const ColorRGBA& c) {
        const int node = tree.Add(0, name, "ColorRGBA", 16);
        for (const char* channel : {"r", "g", "b", "a"})
            tree.Add(node, channel, "float", 4);
        data.Put(c.r).Put(c.g).Put(c.b).Put(c.a);
    };
    if (oldColorName != nullptr)
        color(oldColorName, equator);
    else
    {
        color("m_AmbientEquatorColor", equator);
        tree.Add(0, "m_AmbientIntensity", "float", 4);
        data.Put(intensity);
        tree.Add(0, "m_AmbientMode", "int", 4);
        data.Put<int32_t>(mode);
        tree.Add(0, "m_ReflectionIntensity", "float", 4);
        data.Put(reflection);
    }
    data.Into(stored);
    return stored;
}

TEST_F(RenderSettingsTest, OlderStoredVersionsUpgradeInOrder)
{
    struct Case
    {
        const char* what;
        int version;
        int colorSpace;
        int mode;
        float intensity;
        float reflection;
        const char* oldName;
        float expectedSky;
        float expectedEquator;
        float expectedIntensity;
        float expectedReflection;
        int expectedMode;
    };
    const float g = LinearToGammaSpace(0.5f);
    const Case cases[] = {
        {"v1 old colour", 1, 0, 0, 1.0f, 1.0f, "m_Ambient", 0.2f, 0.2f, 1.0f, 1.0f, 3},
        {"v4 flat", 4, 0, 3, 1.0f, 1.0f, nullptr, 0.2f, 0.2f, 1.0f, 1.0f, 3},
        {"v5 linear", 5, 1, 0, 0.5f, 0.5f, nullptr, 0.212f * g, 0.2f * g, g, g, 0},
        {"v5 trilight", 5, 1, 1, 0.5f, 0.5f, nullptr, 0.212f * 0.5f, 0.2f * 0.5f, 0.5f, g, 1},
        {"v6", 6, 0, 1, 0.5f, 0.5f, nullptr, 0.212f * 0.5f, 0.2f * 0.5f, 0.5f, 0.5f, 1},
    };
    for (const Case& c : cases)
    {
        g_SettingsColorSpace = c.colorSpace;
        const StoredObject stored = StoreOlderSettings(c.version, c.mode, ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f), c.intensity,
                                                       c.reflection, c.oldName);
        RenderSettings* settings = NewSettings();
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*settings, stored.tree.Root(), cache, stored.start, stored.size, 0)) << c.what;
        EXPECT_FLOAT_EQ(c.expectedSky, settings->m_AmbientSkyColor.r) << c.what;
        EXPECT_FLOAT_EQ(c.expectedEquator, settings->m_AmbientEquatorColor.r) << c.what;
        EXPECT_FLOAT_EQ(c.expectedIntensity, settings->m_AmbientIntensity) << c.what;
        EXPECT_FLOAT_EQ(c.expectedReflection, settings->m_ReflectionIntensity) << c.what;
        EXPECT_EQ(c.expectedMode, settings->m_AmbientMode) << c.what;
    }
}
} // namespace

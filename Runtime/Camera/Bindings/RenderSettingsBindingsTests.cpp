// RenderSettings and Skybox through the real runtime: the registered names, the sky colour under
// its second name, fog flags from any byte, values stored as given until a consistency check, the
// probe's tolerance, the reset values, an empty settings slot, and the skybox component's checks.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_RenderSettingsClassForBindingTests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);
const bool g_SkyboxClassForBindingTests = AddCoreClassHookInstallerForTests(&Skybox::InstallClassHooks);
const bool g_ShaderClassesForSettingsBindingTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

class RenderSettingsBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_Previous = GetGlobalManagerOrNull(kRenderSettingsSlot);
        m_Settings = static_cast<RenderSettings*>(
            Object::CreateByFactory(&g_RenderSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->ResetToDefaults();
        SetGlobalManager(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        SetGlobalManager(kRenderSettingsSlot, m_Previous);
        if (m_Settings != nullptr)
            DestroyObjectNow(m_Settings);
        TransformBindingTest::TearDown();
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("RenderSettingsCalls", method, values...));
    }

    Object* m_Previous = nullptr;
    RenderSettings* m_Settings = nullptr;
};

const char* const kRenderSettingsNames[] = {
    "GetRenderSettings", "Reset", "INTERNAL_get_ambientSkyColor", "INTERNAL_get_ambientLight",
    "INTERNAL_set_ambientSkyColor", "INTERNAL_set_ambientLight", "INTERNAL_get_ambientEquatorColor",
    "INTERNAL_set_ambientEquatorColor", "INTERNAL_get_ambientGroundColor", "INTERNAL_set_ambientGroundColor",
    "get_ambientIntensity", "set_ambientIntensity", "get_ambientMode", "set_ambientMode", "INTERNAL_get_ambientProbe",
    "INTERNAL_set_ambientProbe", "get_defaultReflectionMode", "set_defaultReflectionMode",
    "get_defaultReflectionResolution", "set_defaultReflectionResolution", "get_reflectionIntensity",
    "set_reflectionIntensity", "get_reflectionBounces", "set_reflectionBounces", "get_customReflection",
    "set_customReflection", "INTERNAL_get_fogColor", "INTERNAL_set_fogColor", "get_fog", "set_fog", "get_fogMode",
    "set_fogMode", "get_fogDensity", "set_fogDensity", "get_fogStartDistance", "set_fogStartDistance",
    "get_fogEndDistance", "set_fogEndDistance", "get_haloStrength", "set_haloStrength", "get_flareStrength",
    "set_flareStrength", "get_flareFadeSpeed", "set_flareFadeSpeed", "get_skybox", "set_skybox", "get_sun", "set_sun",
};

// The registered names of area 11 from the first one of the class on, as many as expected.
std::vector<std::string> AreaNamesFrom(const std::string& first, size_t count)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    EXPECT_NE(nullptr, area);
    std::vector<std::string> names;
    if (area == nullptr)
        return names;
    int start = 0;
    while (area->names[start] != nullptr && first != area->names[start])
        ++start;
    for (int i = start; area->names[i] != nullptr && names.size() < count; ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
    }
    return names;
}

TEST_F(RenderSettingsBindingsTest, TheAreaRegistersTheFortyEightSettingsNamesAfterThePortalAndTheSkyboxPair)
{
    std::vector<std::string> expected = {"ZanthEngine.OcclusionPortal::set_open"};
    for (const char* name : kRenderSettingsNames)
        expected.push_back(std::string("ZanthEngine.RenderSettings::") + name);
    expected.push_back("ZanthEngine.QualitySettings::get_names");
    EXPECT_EQ(50u, expected.size());
    EXPECT_EQ(expected, AreaNamesFrom(expected[0], expected.size()));

    const std::vector<std::string> skybox = {"ZanthEngine.Skybox::get_material", "ZanthEngine.Skybox::set_material"};
    EXPECT_EQ(skybox, AreaNamesFrom(skybox[0], 2));
    EXPECT_EQ(GetManagedWrapper(m_Settings), CallScript("RenderSettingsCalls", "TheSettings"));
}

TEST_F(RenderSettingsBindingsTest, AmbientLightAndAmbientSkyColorAreOneSetting)
{
    EXPECT_EQ("0.25,0.5,0.75,1|1,0,0.5,0.25", Call("AmbientLightMirrorsSkyColor"));
    EXPECT_EQ(ColorRGBA(1.0f, 0.0f, 0.5f, 0.25f), m_Settings->m_AmbientSkyColor);
}

TEST_F(RenderSettingsBindingsTest, AnyNonzeroFogByteStoresTrue)
{
    EXPECT_EQ("1", Call("SetFogByte", 2));
    EXPECT_TRUE(m_Settings->m_Fog);
    EXPECT_EQ("0", Call("SetFogByte", 0));
    EXPECT_FALSE(m_Settings->m_Fog);
    EXPECT_EQ("1", Call("SetFogByte", 255));
}

TEST_F(RenderSettingsBindingsTest, ValuesAreStoredAsGivenUntilTheConsistencyCheckOfTwoSetters)
{
    EXPECT_EQ("5|1", Call("FogDensityUntilChecked", 5.0f, 2));
    EXPECT_EQ("10|20.01", Call("FogEnd", 20.0f, 10.0f));

    struct Case
    {
        const char* method;
        int given;
        const char* read;
    };
    const Case cases[] = {
        {"Resolution", 1, "2"},  {"Resolution", 0, "2"}, {"Resolution", -8, "2"}, {"Resolution", 100, "100"},
        {"Bounces", 0, "1"},     {"Bounces", 9, "5"},    {"Bounces", 3, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read, Call(c.method, c.given)) << c.method << " " << c.given;
}

TEST_F(RenderSettingsBindingsTest, AProbeWithinTheToleranceKeepsTheStoredBits)
{
    ASSERT_EQ("27", Call("ProbeFieldCount"));
    float* stored = m_Settings->m_AmbientProbe.sh;
    std::string bits;
    for (int i = 0; i < 27; ++i)
    {
        stored[i] = 0.1f * static_cast<float>(i + 1);
        int32_t raw;
        memcpy(&raw, &stored[i], sizeof(raw));
        bits += (i == 0 ? "" : ",") + std::to_string(raw);
    }
    EXPECT_EQ(bits, Call("NudgeProbe", 0.000005f));
    EXPECT_FLOAT_EQ(0.1f, stored[0]);

    // A larger step stores all 27, unchanged by the copy.
    const std::string moved = Call("NudgeProbe", 0.001f);
    EXPECT_NE(bits, moved);
    EXPECT_FLOAT_EQ(0.101f, stored[0]);
    EXPECT_FLOAT_EQ(2.701f, stored[26]);
}

TEST_F(RenderSettingsBindingsTest, ResetRestoresTheDefaultsButKeepsSkyboxSunAndProbe)
{
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, material);
    Call("ScrambleAll");
    Call("SetObjects", static_cast<Object*>(material), nullptr, nullptr);
    m_Settings->m_Sun = 987654;
    m_Settings->m_AmbientProbe.sh[4] = 0.5f;
    EXPECT_NE(std::string::npos, Call("ReadAll").find("True|1|0.5|7|70|"));

    Call("Reset");
    EXPECT_EQ("False|3|0.01|0|300|0.5,0.5,0.5,1|0.5|1|3|128|1|1|0|0|1|0.212,0.227,0.259,1|0.114,0.125,0.133,1|"
              "0.047,0.043,0.035,1|null|skybox|null",
              Call("ReadAll"));
    EXPECT_EQ(material->GetInstanceID(), m_Settings->m_SkyboxMaterial);
    EXPECT_EQ(987654, m_Settings->m_Sun);
    EXPECT_EQ(0.5f, m_Settings->m_AmbientProbe.sh[4]);
    m_Settings->m_Sun = 0;
    DestroyObjectNow(material);
    EXPECT_NE(std::string::npos, Call("ReadAll").find("|null|null|null"));
}

TEST_F(RenderSettingsBindingsTest, WithTheSlotEmptyEveryMemberIsHarmlessAndReadsTheResetValues)
{
    SetGlobalManager(kRenderSettingsSlot, nullptr);
    EXPECT_EQ("48 ", Call("EveryInternalCall"));
    Call("ScrambleAll");
    Call("Reset");
    EXPECT_EQ("False|3|0.01|0|300|0.5,0.5,0.5,1|0.5|1|3|128|1|1|0|0|1|0.212,0.227,0.259,1|0.114,0.125,0.133,1|"
              "0.047,0.043,0.035,1|null|null|null",
              Call("ReadAll"));
    EXPECT_EQ("<null>", StringOf(CallScript("RenderSettingsCalls", "TheSettings")));
    SetGlobalManager(kRenderSettingsSlot, m_Settings);
    // The settings themselves were never touched.
    EXPECT_FALSE(m_Settings->m_Fog);
    EXPECT_EQ(kFogModeExponentialSquared, m_Settings->m_FogMode);
}

TEST_F(RenderSettingsBindingsTest, SkyboxMembersRaiseOnADestroyedComponentAndNeverOnTheMaterial)
{
    Transform* transform = MakeTransform("Sky");
    ASSERT_NE(nullptr, transform);
    std::string error;
    Skybox* skybox = static_cast<Skybox*>(
        AddComponent(*transform->GetGameObject(), g_SkyboxClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, skybox) << error;
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, material);

    EXPECT_EQ("set", Call("SetSkyboxMaterial", static_cast<Object*>(skybox), static_cast<Object*>(material)));
    EXPECT_EQ("material", Call("SkyboxMaterial", static_cast<Object*>(skybox)));
    EXPECT_EQ("set", Call("SetSkyboxMaterial", static_cast<Object*>(skybox), nullptr));
    EXPECT_EQ("null", Call("SkyboxMaterial", static_cast<Object*>(skybox)));

    ScriptingObjectPtr wrapper = GetManagedWrapper(skybox);
    DestroyObjectWithRules(skybox, false);
    EXPECT_EQ("NullReferenceException:", Call("SkyboxMaterial", wrapper));
    EXPECT_EQ("NullReferenceException:", Call("SetSkyboxMaterial", wrapper, static_cast<Object*>(material)));
    DestroyObjectNow(material);
}
} // namespace

// LightmapSettings and LightProbes through the real runtime: the registered names, lightmap lists
// both ways (null elements refused whole, null textures stored as none, new objects per read), the
// mode's range, the probe asset's counts and baked probes, the probe query without probes, and an
// empty settings slot.
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Camera/Bindings/Testing/LightmapSettingsSlotTest.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_LightmapSettingsClassForBindingTests = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);
const bool g_LightProbesClassForBindingTests = AddCoreClassHookInstallerForTests(&LightProbes::InstallClassHooks);
const bool g_RenderSettingsClassForLightmapTests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);

class LightmapSettingsBindingsTest : public LightmapSettingsSlotTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        LightmapSettingsSlotTest::TearDown();
    }
    template<class T>
    T* Make(ClassRecord& record, const char* name)
    {
        T* object = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, object);
        if (object != nullptr)
        {
            object->SetName(name);
            m_Objects.push_back(object);
        }
        return object;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("LightmapSettingsCalls", method, values...));
    }
    static std::string BitsOf(const SphericalHarmonicsL2& probe)
    {
        std::string bits;
        for (int i = 0; i < 27; ++i)
        {
            int32_t raw;
            memcpy(&raw, &probe.sh[i], sizeof(raw));
            bits += (i == 0 ? "" : ",") + std::to_string(raw);
        }
        return bits;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(LightmapSettingsBindingsTest, TheAreaRegistersTheProbeAndLightmapNamesAfterGraphics)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    ASSERT_NE(nullptr, area);
    const std::vector<std::string> expected = {
        "ZanthEngine.LightProbes::get_count",
        "ZanthEngine.LightProbes::get_cellCount",
        "ZanthEngine.LightProbes::get_positions",
        "ZanthEngine.LightProbes::get_bakedProbes",
        "ZanthEngine.LightProbes::set_bakedProbes",
        "ZanthEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe",
        "ZanthEngine.LightmapSettings::get_lightmaps",
        "ZanthEngine.LightmapSettings::set_lightmaps",
        "ZanthEngine.LightmapSettings::get_lightmapsMode",
        "ZanthEngine.LightmapSettings::set_lightmapsMode",
        "ZanthEngine.LightmapSettings::get_lightmapsModeLegacy",
        "ZanthEngine.LightmapSettings::set_lightmapsModeLegacy",
        "ZanthEngine.LightmapSettings::get_lightProbes",
        "ZanthEngine.LightmapSettings::set_lightProbes",
        "ZanthEngine.LightmapSettings::Reset",
    };
    int start = 0;
    while (area->names[start] != nullptr && expected[0] != area->names[start])
        ++start;
    ASSERT_NE(nullptr, area->names[start]);
    ASSERT_GT(start, 0);
    EXPECT_EQ(0, std::string(area->names[start - 1]).find("ZanthEngine.Graphics::"));
    std::vector<std::string> names;
    int i = start;
    for (; area->names[i] != nullptr && names.size() < expected.size(); ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
    }
    EXPECT_EQ(expected, names);
    ASSERT_NE(nullptr, area->names[i]);
    EXPECT_EQ(0, std::string(area->names[i]).find("ZanthEngine.GeometryUtility::"));
}

TEST_F(LightmapSettingsBindingsTest, ListsAreReplacedWholeAndANullElementKeepsTheOldList)
{
    Texture2D* a = Make<Texture2D>(g_Texture2DClassRecord, "A");
    Texture2D* b = Make<Texture2D>(g_Texture2DClassRecord, "B");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ("0:", Call("Read"));
    EXPECT_EQ("3:A/B,null/null,A/B", Call("Write", static_cast<Object*>(a), static_cast<Object*>(b), false));
    ASSERT_EQ(3u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(a->GetInstanceID(), m_Settings->GetLightmaps()[2].m_Lightmap);
    EXPECT_EQ(0, m_Settings->GetLightmaps()[1].m_IndirectLightmap);
    EXPECT_EQ("distinct,same", Call("TwoReads"));

    EXPECT_EQ("NullReferenceException:Element 2 is null", Call("Write", static_cast<Object*>(b), nullptr, true));
    EXPECT_EQ("3:A/B,null/null,A/B", Call("Read"));

    // Textures destroyed since store nothing: their wrappers have no object.
    ScriptingObjectPtr wrapperA = GetManagedWrapper(a);
    DestroyObjectNow(a);
    m_Objects.erase(m_Objects.begin());
    EXPECT_EQ("3:null/B,null/null,null/B", Call("Write", wrapperA, static_cast<Object*>(b), false));
    EXPECT_EQ(0, m_Settings->GetLightmaps()[0].m_Lightmap);

    EXPECT_EQ("0:", Call("WriteNull"));
    EXPECT_TRUE(m_Settings->GetLightmaps().empty());
}

TEST_F(LightmapSettingsBindingsTest, ModesOutsideZeroToTwoRaiseAndChangeNothing)
{
    EXPECT_EQ("1", std::to_string(m_Settings->GetLightmapsMode()));
    struct Case
    {
        int given;
        const char* answer;
    };
    const Case cases[] = {
        {0, "0|0"},
        {3, "ArgumentException:Invalid value for lightmaps mode|0"},
        {2, "2|0"},
        {-1, "ArgumentException:Invalid value for lightmaps mode|2"},
        {1, "1|0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, Call("Mode", c.given)) << c.given;
    EXPECT_EQ(1, m_Settings->GetLightmapsMode());
}

TEST_F(LightmapSettingsBindingsTest, ResetKeepsLightmapsModeAndProbes)
{
    Texture2D* a = Make<Texture2D>(g_Texture2DClassRecord, "A");
    LightProbes* probes = Make<LightProbes>(g_LightProbesClassRecord, "Probes");
    ASSERT_NE(nullptr, probes);
    Call("Write", static_cast<Object*>(a), static_cast<Object*>(a), false);
    Call("Mode", 2);
    EXPECT_EQ("same", Call("SetProbes", static_cast<Object*>(probes)));
    Call("Reset");
    EXPECT_EQ("3:A/A,null/null,A/A", Call("Read"));
    EXPECT_EQ(2, m_Settings->GetLightmapsMode());
    EXPECT_EQ(probes, m_Settings->GetLightProbes());
    EXPECT_EQ(25, m_Settings->GetRuntimeCPUUsage());
}

TEST_F(LightmapSettingsBindingsTest, BakedProbesMustMatchTheProbeCount)
{
    LightProbes* probes = Make<LightProbes>(g_LightProbesClassRecord, "Probes");
    ASSERT_NE(nullptr, probes);
    EXPECT_EQ("0|0|0|0", Call("Counts", static_cast<Object*>(probes)));

    LightProbeData data;
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    data.m_Positions.push_back(Vector3f(1, 2, 3));
    probes->SetData(data);
    EXPECT_EQ("2|0|2|2", Call("Counts", static_cast<Object*>(probes)));
    EXPECT_EQ("ArgumentException:Coefficients array must have the same amount of elements as the probe count.",
              Call("WriteBaked", static_cast<Object*>(probes), 3));
    EXPECT_EQ(0.0f, probes->GetBakedCoefficients()[0].sh[0]);
    EXPECT_EQ("2:0.5,1.5", Call("WriteBaked", static_cast<Object*>(probes), 2));
    EXPECT_EQ(1.5f, probes->GetBakedCoefficients()[1].sh[0]);

    ScriptingObjectPtr wrapper = GetManagedWrapper(probes);
    DestroyObjectNow(probes);
    m_Objects.pop_back();
    EXPECT_EQ("NullReferenceException:", Call("OnDestroyed", wrapper));
}

TEST_F(LightmapSettingsBindingsTest, WithoutProbesTheQueryAnswersTheRenderAmbientProbe)
{
    RenderSettings* render = static_cast<RenderSettings*>(
        Object::CreateByFactory(&g_RenderSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, render);
    m_Objects.push_back(render);
    render->ResetToDefaults();
    SetGlobalManager(kRenderSettingsSlot, render);
    render->SetAmbientMode(kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBA(0.25f, 0.5f, 1.0f, 1.0f));
    const std::string ambient = BitsOf(render->GetEffectiveAmbientProbe());
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    ASSERT_NE(BitsOf(zero), ambient);

    EXPECT_EQ("null", Call("SetProbes", nullptr));
    EXPECT_EQ(ambient, Call("Query", 1.0f, 2.0f, 3.0f, nullptr));
    EXPECT_EQ(ambient, Call("Query", -100.0f, 0.0f, 7.0f, nullptr));
    SetGlobalManager(kRenderSettingsSlot, nullptr);
    EXPECT_EQ(BitsOf(zero), Call("Query", 1.0f, 2.0f, 3.0f, nullptr));
}

TEST_F(LightmapSettingsBindingsTest, WithTheSlotEmptyTheMembersAnswerANewSettingsObjectsValues)
{
    SetGlobalManager(kLightmapSettingsSlot, nullptr);
    EXPECT_EQ("0:", Call("Read"));
    EXPECT_EQ("0:", Call("WriteNull"));
    EXPECT_EQ("1|0", Call("Mode", 3));
    EXPECT_EQ("null", Call("SetProbes", nullptr));
    Call("Reset");
    SetGlobalManager(kLightmapSettingsSlot, m_Settings);
}
} // namespace

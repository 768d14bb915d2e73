#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Lighting/LightProbeGroup.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_LightProbeClassesForBindingTests =
    (AddCoreClassHookInstallerForTests(&LightProbeProxyVolume::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&LightProbeGroup::InstallClassHooks), true);

class LightProbeBindingsTest : public TransformBindingTest
{
protected:
    template<class T>
    T* MakeComponent(const ClassRecord& record, const char* name)
    {
        Transform* transform = MakeTransform(name, nullptr, true);
        if (transform == nullptr)
            return nullptr;
        std::string error;
        T* component = static_cast<T*>(AddComponent(*transform->GetGameObject(), record.classID, nullptr, &error));
        EXPECT_NE(nullptr, component) << error;
        return component;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("LightProbeCalls", method, values...));
    }
};

void ExpectAreaNames(int area, const char* const* expected, int count)
{
    const ScriptingBindingArea* installed = FindInstalledScriptingBindingArea(area);
    ASSERT_NE(nullptr, installed) << area;
    for (int i = 0; i < count; ++i)
    {
        ASSERT_NE(nullptr, installed->names[i]) << area << " " << i;
        EXPECT_STREQ(expected[i], installed->names[i]);
        EXPECT_NE(nullptr, installed->functions[i]) << expected[i];
    }
    EXPECT_EQ(nullptr, installed->names[count]) << area;
}

TEST_F(LightProbeBindingsTest, TheAreasHoldTheirNamesInRegistrationOrderAndADestroyedVolumeRaises)
{
    const char* const volume[] = {
        "ZanthEngine.LightProbeProxyVolume::INTERNAL_get_boundsGlobal",
        "ZanthEngine.LightProbeProxyVolume::INTERNAL_get_sizeCustom",
        "ZanthEngine.LightProbeProxyVolume::INTERNAL_set_sizeCustom",
        "ZanthEngine.LightProbeProxyVolume::INTERNAL_get_originCustom",
        "ZanthEngine.LightProbeProxyVolume::INTERNAL_set_originCustom",
        "ZanthEngine.LightProbeProxyVolume::get_boundingBoxMode",
        "ZanthEngine.LightProbeProxyVolume::set_boundingBoxMode",
        "ZanthEngine.LightProbeProxyVolume::get_resolutionMode",
        "ZanthEngine.LightProbeProxyVolume::set_resolutionMode",
        "ZanthEngine.LightProbeProxyVolume::get_probePositionMode",
        "ZanthEngine.LightProbeProxyVolume::set_probePositionMode",
        "ZanthEngine.LightProbeProxyVolume::get_refreshMode",
        "ZanthEngine.LightProbeProxyVolume::set_refreshMode",
        "ZanthEngine.LightProbeProxyVolume::get_probeDensity",
        "ZanthEngine.LightProbeProxyVolume::set_probeDensity",
        "ZanthEngine.LightProbeProxyVolume::get_gridResolutionX",
        "ZanthEngine.LightProbeProxyVolume::set_gridResolutionX",
        "ZanthEngine.LightProbeProxyVolume::get_gridResolutionY",
        "ZanthEngine.LightProbeProxyVolume::set_gridResolutionY",
        "ZanthEngine.LightProbeProxyVolume::get_gridResolutionZ",
        "ZanthEngine.LightProbeProxyVolume::set_gridResolutionZ",
        "ZanthEngine.LightProbeProxyVolume::Update",
        "ZanthEngine.LightProbeProxyVolume::get_isFeatureSupported",
    };
    ExpectAreaNames(44, volume, 23);
    const char* const group[] = {"ZanthEngine.LightProbeGroup::get_probePositions",
                                 "ZanthEngine.LightProbeGroup::set_probePositions"};
    ExpectAreaNames(43, group, 2);
    const char* const harmonics[] = {"ZanthEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal",
                                     "ZanthEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal",
                                     "ZanthEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal"};
    ExpectAreaNames(52, harmonics, 3);

    LightProbeProxyVolume* proxy = MakeComponent<LightProbeProxyVolume>(g_LightProbeProxyVolumeClassRecord, "Volume");
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ("0", Call("EveryInternalCall", static_cast<Object*>(proxy), "LightProbeProxyVolume"));
    ScriptingObjectPtr wrapper = GetManagedWrapper(proxy);
    DestroyObjectWithRules(proxy, false);
    // The 22 instance calls, sorted: the first is INTERNAL_get_boundsGlobal.
    EXPECT_EQ("22 INTERNAL_get_boundsGlobal=NullReferenceException:",
              Call("EveryInternalCall", wrapper, "LightProbeProxyVolume"));
}

TEST_F(LightProbeBindingsTest, SettersFlagOnChangeAndTheGroupKeepsNoPositions)
{
    LightProbeProxyVolume* volume = MakeComponent<LightProbeProxyVolume>(g_LightProbeProxyVolumeClassRecord, "Volume");
    ASSERT_NE(nullptr, volume);
    volume->ClearDirty();
    EXPECT_EQ("0.25", Call("SetDensity", static_cast<Object*>(volume), 0.25f));
    EXPECT_FALSE(volume->IsDirty());
    EXPECT_EQ("NaN", Call("SetDensity", static_cast<Object*>(volume), std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(volume->IsDirty());
    volume->ClearDirty();
    EXPECT_EQ("0,0,2", Call("SetOrigin", static_cast<Object*>(volume), 0.0f, 0.0f, 2.0f));
    EXPECT_TRUE(volume->IsDirty());
    volume->ClearDirty();
    // No range checks: a negative resolution is stored as its bits.
    EXPECT_EQ("2,-3,2,0", Call("Settings", static_cast<Object*>(volume)));
    EXPECT_EQ(0xFFFFFFFDu, volume->GetGridResolution(0));
    EXPECT_TRUE(volume->IsDirty());
    volume->ClearDirty();
    EXPECT_EQ("", Call("RequestUpdate", static_cast<Object*>(volume)));
    EXPECT_TRUE(volume->IsDirty());

    LightProbeGroup* group = MakeComponent<LightProbeGroup>(g_LightProbeGroupClassRecord, "Group");
    ASSERT_NE(nullptr, group);
    EXPECT_EQ("0", Call("Positions", static_cast<Object*>(group)));
}

TEST_F(LightProbeBindingsTest, SphericalHarmonicsOperationsReachTheProbeByAddress)
{
    // Three dumps of the 27 floats: after the ambient, after the directional light, after the clear.
    const std::string result = Call("Harmonics", 0.0f, 1.0f, 0.0f);
    std::vector<float> values;
    std::string number;
    for (char c : result + ",")
    {
        if (c == ',' || c == '|')
        {
            values.push_back(std::strtof(number.c_str(), nullptr));
            number.clear();
        }
        else
            number += c;
    }
    ASSERT_EQ(81u, values.size()) << result;
    SphericalHarmonicsL2 expected[3];
    expected[0].SetZero();
    const ColorRGBA color(1.0f, 2.0f, 3.0f, 4.0f);
    expected[0].AddAmbient(color);
    expected[1] = expected[0];
    expected[1].AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), color);
    expected[2].SetZero();
    EXPECT_EQ(2.0f, values[9]);
    for (int stage = 0; stage < 3; ++stage)
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_FLOAT_EQ(expected[stage].sh[i], values[stage * 27 + i]) << stage << " " << i;
}
} // namespace

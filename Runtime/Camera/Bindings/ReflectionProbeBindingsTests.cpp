// The ReflectionProbe bindings under the real runtime: the area's 47 names in order, the settings
// stored as given, the importance's low 16 bits, renders from script, the resolution limits and the
// clamped factor of a scripted cubemap blend.
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Rendering/CubemapFiltering.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_ReflectionProbeClassForBindingTests = AddCoreClassHookInstallerForTests(&ReflectionProbe::InstallClassHooks);
const bool g_ShaderClassesForProbeBindingTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
constexpr int kCubeTextureDimension = 4;

class ReflectionProbeBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        if (GetReflectionProbeRegistry() == nullptr)
        {
            CreateReflectionProbeRegistry();
            m_OwnsRegistry = true;
        }
    }
    void TearDown() override
    {
        TransformBindingTest::TearDown();
        if (m_OwnsRegistry)
            DestroyReflectionProbeRegistry();
    }
    ReflectionProbe* MakeProbe(const char* name)
    {
        Transform* transform = MakeTransform(name);
        if (transform == nullptr)
            return nullptr;
        std::string error;
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            AddComponent(*transform->GetGameObject(), g_ReflectionProbeClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, probe) << error;
        return probe;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("ReflectionProbeCalls", method, values...));
    }
    bool m_OwnsRegistry = false;
};

const char* const kExpectedNames[] = {
    "get_type", "set_type", "get_hdr", "set_hdr", "INTERNAL_get_size", "INTERNAL_set_size", "INTERNAL_get_center",
    "INTERNAL_set_center", "get_nearClipPlane", "set_nearClipPlane", "get_farClipPlane", "set_farClipPlane",
    "get_shadowDistance", "set_shadowDistance", "get_resolution", "set_resolution", "get_cullingMask",
    "set_cullingMask", "get_clearFlags", "set_clearFlags", "INTERNAL_get_backgroundColor",
    "INTERNAL_set_backgroundColor", "get_intensity", "set_intensity", "get_blendDistance", "set_blendDistance",
    "get_boxProjection", "set_boxProjection", "INTERNAL_get_bounds", "get_mode", "set_mode", "get_importance",
    "set_importance", "get_refreshMode", "set_refreshMode", "get_timeSlicingMode", "set_timeSlicingMode",
    "get_bakedTexture", "set_bakedTexture", "get_customBakedTexture", "set_customBakedTexture", "get_texture",
    "RenderProbe", "IsFinishedRendering", "BlendCubemap", "get_minBakedCubemapResolution",
    "get_maxBakedCubemapResolution",
};

TEST_F(ReflectionProbeBindingsTest, TheAreaRegistersItsFortySevenNamesInOrderAndEveryExternIsBound)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(14);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
    }
    std::vector<std::string> expected;
    for (const char* name : kExpectedNames)
        expected.push_back(std::string("ZanthEngine.ReflectionProbe::") + name);
    EXPECT_EQ(47u, expected.size());
    EXPECT_EQ(expected, names);

    ReflectionProbe* probe = MakeProbe("Probe");
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ("0 ", Call("EveryInternalCall", static_cast<Object*>(probe)));
    ScriptingObjectPtr wrapper = GetManagedWrapper(probe);
    DestroyObjectWithRules(probe, false);
    const std::string destroyed = Call("EveryInternalCall", wrapper);
    // The 18 getters, the 7 by-address calls and IsFinishedRendering.
    EXPECT_EQ(0u, destroyed.find("26 ")) << destroyed.substr(0, 300);
    EXPECT_NE(std::string::npos, destroyed.find("get_type=NullReferenceException:"));
}

TEST_F(ReflectionProbeBindingsTest, ImportanceKeepsTheLowSixteenBits)
{
    ReflectionProbe* probe = MakeProbe("Probe");
    ASSERT_NE(nullptr, probe);
    LogCapture log;
    EXPECT_EQ("4464", Call("SetImportance", static_cast<Object*>(probe), 70000));
    EXPECT_FALSE(log.Contains(kNegativeProbeImportanceMessage));
    EXPECT_EQ("0", Call("SetImportance", static_cast<Object*>(probe), 40000));
    EXPECT_TRUE(log.Contains(kNegativeProbeImportanceMessage));
    EXPECT_EQ(0, probe->m_Importance);
}

TEST_F(ReflectionProbeBindingsTest, SettingsAreStoredAsGivenAndTheLimitsAreFixed)
{
    ReflectionProbe* probe = MakeProbe("Probe");
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ("0|4096|-4,2,6|2,1,3|0,1,0|2|True", Call("StoreAsGiven", static_cast<Object*>(probe)));
    EXPECT_EQ(0.0f, probe->m_NearClip);
    EXPECT_EQ(kReflectionProbeModeCustom, probe->m_Mode);
    EXPECT_EQ("16,2048", Call("Limits"));
}

TEST_F(ReflectionProbeBindingsTest, ASecondRenderRequestReturnsThePendingID)
{
    ReflectionProbe* probe = MakeProbe("Probe");
    ASSERT_NE(nullptr, probe);
    probe->m_Mode = kReflectionProbeModeRealtime;
    probe->m_RefreshMode = kReflectionProbeRefreshOnRequest;
    const std::string frame = std::to_string(GetTimeManager() != nullptr ? GetTimeManager()->GetFrameCount() : 0);
    EXPECT_EQ(frame + "," + frame + ",False", Call("RenderTwice", static_cast<Object*>(probe)));
    EXPECT_TRUE(probe->m_RenderPending);
    EXPECT_EQ(3u, GetReflectionProbeRegistry()->GetSlicedSteps().size());
}

// The factor a script hands over is clamped into 0..1 on the blend material, made once from the
// hidden blend shader. No device draws here: only the material's state is looked at.
TEST_F(ReflectionProbeBindingsTest, AScriptedBlendOfTwoBlendsOne)
{
    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Shader* shader = static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    shader->SetName("Hidden/CubeBlend");
    mapper->GetShaders().Add(*shader);
    SetGlobalManager(kScriptMapperSlot, mapper);
    RenderTexture* cube = static_cast<RenderTexture*>(
        Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    cube->SetWidth(16);
    cube->SetHeight(16);
    cube->SetDimension(kCubeTextureDimension);
    GfxDevice* device = GetGfxDevice();
    SetGfxDevice(nullptr);

    const std::string blended = Call("Blend", static_cast<Object*>(cube), 2.0f);
    SetGfxDevice(device);
    EXPECT_EQ("True", blended);
    Material* material = GetCubeBlendMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(shader, material->GetShader());
    FastPropertyName value;
    value.Init("_value");
    EXPECT_EQ(1.0f, material->GetFloat(value.index));

    // The blend keeps its material for the process: it goes with this test's shader, so that the
    // next blend makes its own from the shader of its time.
    ForgetCubemapFilterMaterials(true);
    SetGlobalManager(kScriptMapperSlot, nullptr);
    DestroyObjectNow(cube);
    DestroyObjectNow(mapper);
    DestroyObjectNow(shader);
}
} // namespace

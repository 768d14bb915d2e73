// The Light bindings under the managed runtime, driven by the scripts of
// Testing/LightBindingScripts.cs: the registered names, a destroyed light, the checks that come
// before the light, the shadow strength warning, the setters' limits, the command buffers and the
// lights of one type on a layer.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/Testing/BindingManifestRows.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_LightClassForBindingTests = AddCoreClassHookInstallerForTests(&Light::InstallClassHooks);
const bool g_QualitySettingsClassForLightBindingTests =
    AddCoreClassHookInstallerForTests(&QualitySettings::InstallClassHooks);

std::vector<BindingManifestRow> LightManifestRows()
{
    return ReadBindingManifestRows(ZANTH_LIGHT_BINDINGS_MANIFEST);
}

std::size_t InstanceRowCount(const std::vector<BindingManifestRow>& rows)
{
    std::size_t count = 0;
    for (const BindingManifestRow& row : rows)
        count += row.isStatic ? 0 : 1;
    return count;
}

class LightBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        Light::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }
    void TearDown() override
    {
        for (RenderingCommandBuffer* buffer : m_Buffers)
            buffer->Release();
        TransformBindingTest::TearDown();
    }

    Light* MakeLight(const char* name, int32_t type = kLightPoint, bool active = true)
    {
        Transform* transform = MakeTransform(name, nullptr, active);
        if (transform == nullptr)
            return nullptr;
        std::string error;
        Light* light = static_cast<Light*>(AddComponent(*transform->GetGameObject(), g_LightClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, light) << error;
        if (light != nullptr)
            light->SetType(type);
        return light;
    }

    // A managed command buffer over a new native one; the test keeps the native's first reference,
    // the wrapper a second one of its own, which its finalizer gives back.
    ScriptingObjectPtr MakeBuffer(RenderingCommandBuffer*& native)
    {
        native = RenderingCommandBuffer::Create(kMemRenderer);
        m_Buffers.push_back(native);
        ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreManagedClasses().commandBuffer);
        native->AddRef();
        SetScriptingRecordPointer(wrapper, native);
        return wrapper;
    }

    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("LightCalls", method, values...));
    }

    std::vector<RenderingCommandBuffer*> m_Buffers;
};

TEST_F(LightBindingsTest, TheManifestsRowsRegisterInItsOrderAndEachExternIsCalledOnce)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(36);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        names.push_back(area->names[i]);
    }
    const std::vector<std::string> expected = ReadBindingManifestNames(ZANTH_LIGHT_BINDINGS_MANIFEST);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ("ZanthEngine.Light::get_type", expected.front());
    EXPECT_EQ(expected, names);

    Light* light = MakeLight("Live");
    ASSERT_NE(nullptr, light);
    LogCapture log;
    EXPECT_EQ(":" + std::to_string(expected.size()), Call("EveryExternOnALiveLight", static_cast<Object*>(light)));
}

TEST_F(LightBindingsTest, ADestroyedLightRaisesTheEmptyNullReferenceAfterTheArgumentChecks)
{
    Light* light = MakeLight("Doomed");
    ASSERT_NE(nullptr, light);
    ScriptingObjectPtr wrapper = GetManagedWrapper(light);
    DestroyObjectWithRules(light, false);
    LogCapture log;
    // The sweep passes zeros: the buffer bindings test their null buffer first, the soft-shadow
    // members touch no light; every other instance extern refuses the destroyed light.
    const std::size_t accepting = 6;
    EXPECT_EQ("AddCommandBuffer NullReferenceException:GetRef\n"
              "RemoveCommandBuffer NullReferenceException:GetRef\n"
              "get_shadowSoftness \n"
              "get_shadowSoftnessFade \n"
              "set_shadowSoftness \n"
              "set_shadowSoftnessFade \n"
              ":" + std::to_string(InstanceRowCount(LightManifestRows()) - accepting),
              Call("EveryExternOnADestroyedLight", wrapper));
    // Values out of range are refused before the light is looked at.
    EXPECT_EQ("ArgumentException:Invalid value for shadowResolution", Call("SetShadowResolution", wrapper, 4).substr(0, 52));
    EXPECT_EQ("ArgumentException:Invalid value for shadowResolution", Call("SetShadowResolution", wrapper, -2).substr(0, 52));
    EXPECT_EQ("ArgumentException:Invalid value for renderMode|ArgumentException:Invalid value for shadows",
              Call("SetRenderModeAndShadows", wrapper, 3, -1));
    // The strength warns with no light to name, then the light is missed.
    EXPECT_EQ("NullReferenceException:-1", Call("SetShadowStrength", wrapper, 1.5f));
    ASSERT_EQ(1, log.Count("Shadow strength 1.500000 was clamped to 0..1 range."));
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message == "Shadow strength 1.500000 was clamped to 0..1 range.")
        {
            EXPECT_EQ(0, entry.instanceID);
        }
    }
}

TEST_F(LightBindingsTest, ShadowStrengthClampsAndWarnsWithTheLightAsContext)
{
    Light* light = MakeLight("Strong");
    ASSERT_NE(nullptr, light);
    struct Case
    {
        float value;
        const char* read;
        const char* warning;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{1.5f, "1", "Shadow strength 1.500000 was clamped to 0..1 range."},
                          {0.5f, "0.5", nullptr},
                          {-0.25f, "0", "Shadow strength -0.250000 was clamped to 0..1 range."},
                          {nan, "1", "Shadow strength nan was clamped to 0..1 range."}};
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.read, Call("SetShadowStrength", static_cast<Object*>(light), c.value)) << c.value;
        ASSERT_EQ(c.warning != nullptr ? 1u : 0u, log.Entries().size()) << c.value;
        if (c.warning == nullptr)
            continue;
        const CapturedLogEntry entry = log.Entries()[0];
        EXPECT_EQ(c.warning, entry.message);
        EXPECT_EQ(light->GetInstanceID(), entry.instanceID);
        EXPECT_EQ(166, entry.line);
    }
    // Accepted values are stored as they are; -1 reads back as -1.
    EXPECT_EQ(" -1", Call("SetShadowResolution", static_cast<Object*>(light), -1));
    EXPECT_EQ(" 3", Call("SetShadowResolution", static_cast<Object*>(light), 3));
}

TEST_F(LightBindingsTest, SettersStoreClampAndCheckAsEachMemberDoes)
{
    Light* light = MakeLight("Set", kLightSpot);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ("0 179 8 -1 20 -1 False False 4 1", Call("Setters", static_cast<Object*>(light)));
    EXPECT_EQ(0.0f, light->GetLightData().m_Range);
    EXPECT_EQ(20.0f, light->GetLightData().m_Shadows.m_Bias);
    EXPECT_EQ("0.25,0.5,0.75,1", Call("Colour", static_cast<Object*>(light), 0.25f, 0.5f, 0.75f, 1.0f));

    // An area light reads its derived range, not the stored one.
    Light* area = MakeLight("Area", kLightArea);
    ASSERT_NE(nullptr, area);
    area->GetWritableLightData().m_AreaSize = Vector2f(2.0f, 3.0f);
    area->RefreshAfterChange();
    const float derived = area->GetLightData().m_AreaLightRange;
    ASSERT_NE(derived, area->GetLightData().m_Range);
    EXPECT_FLOAT_EQ(derived, std::stof(Call("Range", static_cast<Object*>(area))));
}

TEST_F(LightBindingsTest, CommandBuffersCountEveryEntryAndHandOutFreshWrappers)
{
    Light* light = MakeLight("Buffers");
    ASSERT_NE(nullptr, light);
    RenderingCommandBuffer* native = nullptr;
    ScriptingObjectPtr buffer = MakeBuffer(native);
    // A record held elsewhere is copied before the light writes.
    SharedLightData* held = light->GetSharedLightData();
    held->AddRef();
    EXPECT_EQ("2 2 fresh 0", Call("Buffers", static_cast<Object*>(light), buffer, 1));
    EXPECT_NE(held, light->GetSharedLightData());
    // Lists may be made only with their first buffer, so the copy left behind may have none at all.
    const CommandBufferEventLists::List* heldList = held->m_CommandBuffers.GetList(1);
    EXPECT_TRUE(heldList == nullptr || heldList->size() == 0);
    held->Release();
    // The test's reference, the test wrapper's and one for each of the four wrappers handed out; the
    // light holds none. Disposing the four gives theirs back.
    EXPECT_EQ(6, native->GetRefCount());
    Call("DisposeListed");
    EXPECT_EQ(2, native->GetRefCount());

    EXPECT_EQ("NullReferenceException:GetRef|NullReferenceException:GetRef", Call("NullBuffer", static_cast<Object*>(light)));
    EXPECT_EQ("0 0 1 0", Call("OutsideEvent", static_cast<Object*>(light), buffer));
    EXPECT_EQ("1 0", Call("ClearBuffers", static_cast<Object*>(light), buffer));
    EXPECT_EQ(2, native->GetRefCount());
    Call("Dispose", buffer);
    EXPECT_EQ(1, native->GetRefCount());
}

TEST_F(LightBindingsTest, GetLightsTestsTheLayersBitAndSkipsDisabledLights)
{
    Light* first = MakeLight("First");
    Light* second = MakeLight("Second");
    Light* off = MakeLight("Off");
    Light* sun = MakeLight("Sun", kLightDirectional);
    ASSERT_TRUE(first != nullptr && second != nullptr && off != nullptr && sun != nullptr);
    first->GetWritableLightData().m_CullingMask = 1u << 1;
    second->GetWritableLightData().m_CullingMask = (1u << 1) | (1u << 5);
    off->GetWritableLightData().m_CullingMask = 0xFFFFFFFFu;
    off->SetEnabled(false);
    struct Case
    {
        int type;
        int layer;
        const char* names;
    };
    const Case cases[] = {{kLightPoint, 1, "First;Second;"}, {kLightPoint, 33, "First;Second;"},
                          {kLightPoint, 5, "Second;"},       {kLightPoint, -27, "Second;"},
                          {kLightPoint, 7, ""},              {kLightDirectional, 0, "Sun;"},
                          {kLightSpot, 1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(c.names, Call("Lights", c.type, c.layer)) << c.type << " " << c.layer;
}

TEST_F(LightBindingsTest, ThePixelLightCountIsTheCurrentQualityLevels)
{
    // Without quality settings the count reads 0 and setting it does nothing.
    ASSERT_EQ(nullptr, GetQualitySettingsOrNull());
    EXPECT_EQ("0 0", Call("PixelLightCount", 7));

    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::CreateByFactory(&g_QualitySettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, quality);
    quality->ResetToDefaults();
    SetGlobalManager(kQualitySettingsSlot, quality);
    const int before = quality->GetCurrent().pixelLightCount;
    EXPECT_EQ(std::to_string(before) + " 7", Call("PixelLightCount", 7));
    EXPECT_EQ(7, quality->GetCurrent().pixelLightCount);
    SetGlobalManager(kQualitySettingsSlot, nullptr);
    DestroyObjectNow(quality);
}
} // namespace

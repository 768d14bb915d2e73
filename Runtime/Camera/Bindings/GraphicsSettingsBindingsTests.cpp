// Rendering.GraphicsSettings through the real runtime: the registered names, the modes and shaders
// of every type (out-of-range and negative types reach the deferred setting), null and destroyed
// shaders, the manager's one wrapper, and no manager at all.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
const bool g_GraphicsSettingsClassForBindingTests = AddCoreClassHookInstallerForTests(&GraphicsSettings::InstallClassHooks);

class GraphicsSettingsBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Previous = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
        m_Settings = static_cast<GraphicsSettings*>(
            Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Settings);
        SetGlobalManager(kGraphicsSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        SetGlobalManager(kGraphicsSettingsSlot, m_Previous);
        if (m_Settings != nullptr)
            DestroyObjectNow(m_Settings);
        ObjectBindingTest::TearDown();
    }
    static std::string SetAndReadMode(int32_t type, int32_t mode)
    {
        return CallTestString("GraphicsSettingsBindingChecks", "SetAndReadMode", 2, [&](ManagedArgumentList& a) {
            a.AddInt(type);
            a.AddInt(mode);
        });
    }
    static int32_t ReadMode(int32_t type)
    {
        return std::stoi(CallTestString("GraphicsSettingsBindingChecks", "ReadMode", 1,
                                        [&](ManagedArgumentList& a) { a.AddInt(type); }));
    }
    static void SetShader(int32_t type, ScriptingObjectPtr shader)
    {
        CallTestStatic("GraphicsSettingsBindingChecks", "SetShader", 2, [&](ManagedArgumentList& a) {
            a.AddInt(type);
            a.AddObject(shader);
        });
    }
    static std::string ReadShader(int32_t type, ScriptingObjectPtr expected)
    {
        return CallTestString("GraphicsSettingsBindingChecks", "ReadShader", 2, [&](ManagedArgumentList& a) {
            a.AddInt(type);
            a.AddObject(expected);
        });
    }
    Object* NewShader()
    {
        return Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    }

    Object* m_Previous = nullptr;
    GraphicsSettings* m_Settings = nullptr;
};

TEST_F(GraphicsSettingsBindingsTest, TheAreaRegistersItsFiveNames)
{
    const char* const expected[] = {
        "ZanthEngine.Rendering.GraphicsSettings::SetShaderMode",
        "ZanthEngine.Rendering.GraphicsSettings::GetShaderMode",
        "ZanthEngine.Rendering.GraphicsSettings::SetCustomShader",
        "ZanthEngine.Rendering.GraphicsSettings::GetCustomShader",
        "ZanthEngine.Rendering.GraphicsSettings::GetGraphicsSettings",
    };
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(15);
    ASSERT_NE(nullptr, area);
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(nullptr, area->names[i]) << i;
        EXPECT_STREQ(expected[i], area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << expected[i];
    }
    EXPECT_EQ(nullptr, area->names[5]);
}

TEST_F(GraphicsSettingsBindingsTest, ModesAreStoredUncheckedAndTypesOutsideTheTableReachTheDeferredSetting)
{
    struct Case
    {
        int32_t type;
        uint32_t selected;
        int32_t mode;
    };
    const Case cases[] = {
        {0, kBuiltinShaderDeferred, 5},          {1, kBuiltinShaderDeferredReflections, 0},
        {2, kBuiltinShaderLegacyDeferred, 2},    {3, kBuiltinShaderScreenSpaceShadows, -7},
        {4, kBuiltinShaderDepthNormals, 0},      {5, kBuiltinShaderMotionVectors, 3},
        {6, kBuiltinShaderLightHalo, 4},         {7, kBuiltinShaderLensFlare, 0},
        {8, kBuiltinShaderDeferred, 8},          {-1, kBuiltinShaderDeferred, 9},
        {2147483647, kBuiltinShaderDeferred, 11},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::to_string(c.mode), SetAndReadMode(c.type, c.mode)) << c.type;
        EXPECT_EQ(c.mode, m_Settings->GetBuiltinShaderSetting(c.selected).m_Mode) << c.type;
    }
    // The legacy deferred setting kept its own value: 8 and -1 wrote the deferred one.
    EXPECT_EQ(2, ReadMode(2));
    EXPECT_EQ(11, ReadMode(0));
}

TEST_F(GraphicsSettingsBindingsTest, ShadersAreStoredByInstanceIdAndResolvedOnEachRead)
{
    Object* shader = NewShader();
    ASSERT_NE(nullptr, shader);
    ScriptingObjectPtr wrapper = GetManagedWrapper(shader);
    ASSERT_NE(nullptr, wrapper);

    for (int32_t type : {8, -1})
    {
        SetShader(type, wrapper);
        EXPECT_EQ(shader->GetInstanceID(), m_Settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Shader) << type;
        EXPECT_EQ("same", ReadShader(0, wrapper)) << type;
        SetShader(0, nullptr);
        EXPECT_EQ(0, m_Settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Shader) << type;
    }

    SetShader(7, wrapper);
    EXPECT_EQ(shader->GetInstanceID(), m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader);
    EXPECT_EQ("same", ReadShader(7, wrapper));
    EXPECT_EQ("null", ReadShader(6, wrapper)) << "no shader set";

    // Destroyed and not loadable again: the stored id stays, the read answers null, and a wrapper
    // whose object is gone stores 0.
    const int32_t id = shader->GetInstanceID();
    DestroyObjectNow(shader);
    EXPECT_EQ(id, m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader);
    EXPECT_EQ("null", ReadShader(7, nullptr));
    SetShader(7, wrapper);
    EXPECT_EQ(0, m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader);
}

TEST_F(GraphicsSettingsBindingsTest, TheManagerHasOneWrapperAndWithoutItGettersAnswerTheDefaults)
{
    EXPECT_EQ("same", CallTestString("GraphicsSettingsBindingChecks", "TheManagerTwice", 0, [](ManagedArgumentList&) {}));
    EXPECT_EQ(GetManagedWrapper(m_Settings), GetManagedWrapper(m_Settings));

    Object* shader = NewShader();
    ASSERT_NE(nullptr, shader);
    ScriptingObjectPtr wrapper = GetManagedWrapper(shader);
    m_Settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Mode = 0;
    m_Settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Shader = shader->GetInstanceID();

    SetGlobalManager(kGraphicsSettingsSlot, nullptr);
    EXPECT_EQ("null", CallTestString("GraphicsSettingsBindingChecks", "TheManagerTwice", 0, [](ManagedArgumentList&) {}));
    EXPECT_EQ(1, ReadMode(0));
    EXPECT_EQ("null", ReadShader(0, wrapper));
    EXPECT_EQ("1", SetAndReadMode(0, 4));
    SetShader(0, nullptr);
    // The unloaded manager kept its values.
    EXPECT_EQ(0, m_Settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Mode);
    EXPECT_EQ(shader->GetInstanceID(), m_Settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Shader);
    DestroyObjectNow(shader);
}
} // namespace

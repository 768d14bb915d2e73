// A render feature's material following its built-in shader setting: unset or unresolvable shaders
// leave the slot alone, a shader with too few passes is refused with its message on every call, and
// a new shader switches the existing material instead of making a second.
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"

#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParsedShaderTesting;

namespace
{
class BuiltinShaderMaterialTest : public ParsedShaderFixture
{
protected:
    void TearDown() override
    {
        for (Material* material : m_Materials)
            if (material != nullptr)
                DestroyObjectNow(material);
        ParsedShaderFixture::TearDown();
    }
    Shader* ShaderWithPasses(const char* name, int passes)
    {
        SerializedSubShader subShader;
        for (int i = 0; i < passes; ++i)
            subShader.m_Passes.push_back(StoredPass(i == 0 ? "First" : "Next", nullptr));
        return LoadShader(name, {subShader});
    }
    std::vector<Material*> m_Materials;
};

// The passes errors among the entries; other subsystems may log (a missing error shader).
std::vector<CapturedLogEntry> PassesErrors(const LogCapture& log)
{
    std::vector<CapturedLogEntry> errors;
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message.rfind("This custom render path shader", 0) == 0)
            errors.push_back(entry);
    return errors;
}

TEST_F(BuiltinShaderMaterialTest, TooFewPassesAreRefusedWithTheMinimumOnEveryCall)
{
    Shader* onePass = ShaderWithPasses("Custom/OnePass", 1);
    ASSERT_TRUE(onePass->IsSupported());
    // Deferred shading needs 2; lens flares need 1 and take the same shader.
    struct Case
    {
        int32_t minimum;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {2, false, "This custom render path shader needs to have at least 2 passes."},
        {3, false, "This custom render path shader needs to have at least 3 passes."},
        {1, true, ""},
    };
    for (const Case& c : cases)
    {
        Material* slot = nullptr;
        LogCapture log;
        UpdateBuiltinShaderMaterial(onePass->GetInstanceID(), slot, c.minimum);
        UpdateBuiltinShaderMaterial(onePass->GetInstanceID(), slot, c.minimum);
        m_Materials.push_back(slot);
        if (c.accepted)
        {
            ASSERT_NE(nullptr, slot) << c.minimum;
            EXPECT_EQ(onePass, slot->GetShaderOrErrorShader());
            EXPECT_EQ(61u, slot->GetHideFlags());
            EXPECT_TRUE(PassesErrors(log).empty());
            continue;
        }
        EXPECT_EQ(nullptr, slot) << c.minimum;
        const std::vector<CapturedLogEntry> entries = PassesErrors(log);
        ASSERT_EQ(2u, entries.size()) << c.minimum;
        for (const CapturedLogEntry& entry : entries)
        {
            EXPECT_EQ(c.message, entry.message);
            EXPECT_EQ(kLogModeError, entry.mode & kLogModeError);
            EXPECT_EQ(onePass->GetInstanceID(), entry.instanceID);
        }
    }
}

TEST_F(BuiltinShaderMaterialTest, TheSlotFollowsANewShaderAndKeepsItsMaterialWhenTheShaderGoes)
{
    Shader* first = ShaderWithPasses("Custom/First", 2);
    Shader* second = ShaderWithPasses("Custom/Second", 3);
    Material* slot = nullptr;
    LogCapture log;

    // No shader set: the slot stays empty.
    UpdateBuiltinShaderMaterial(0, slot, 1);
    EXPECT_EQ(nullptr, slot);

    UpdateBuiltinShaderMaterial(first->GetInstanceID(), slot, 2);
    ASSERT_NE(nullptr, slot);
    m_Materials.push_back(slot);
    Material* made = slot;
    UpdateBuiltinShaderMaterial(first->GetInstanceID(), slot, 2);
    EXPECT_EQ(made, slot);

    // Another valid shader switches the material made before.
    UpdateBuiltinShaderMaterial(second->GetInstanceID(), slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShaderOrErrorShader());

    // The setting cleared, or naming what no longer resolves: the material stays as it is.
    UpdateBuiltinShaderMaterial(0, slot, 2);
    EXPECT_EQ(made, slot);
    const int32_t goneID = first->GetInstanceID();
    Forget(first);
    DestroyObjectNow(first);
    UpdateBuiltinShaderMaterial(goneID, slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShaderOrErrorShader());

    // A material's id is no shader.
    Material* other = nullptr;
    UpdateBuiltinShaderMaterial(made->GetInstanceID(), other, 1);
    EXPECT_EQ(nullptr, other);
    EXPECT_TRUE(PassesErrors(log).empty());
}
} // namespace

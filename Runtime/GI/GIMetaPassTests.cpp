// The meta pass's shader globals: the lightmap UVs chosen by flag, what the fragment outputs per
// kind and flags, the inverse albedo boost of the GI settings, the output ceiling and the colour
// space, set in a fixed order on the global sheet.
#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <gtest/gtest.h>

namespace
{
const bool g_MetaPassLightmapSettingsClass = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);

int g_MetaPassColorSpace = 0;
int MetaPassColorSpace()
{
    return g_MetaPassColorSpace;
}

class GIMetaPassGlobalsTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        InitializeFastPropertyNames();
        CreateShaderPassContext(false);
        SetActiveColorSpaceQuery(&MetaPassColorSpace);
    }
    void TearDown() override
    {
        SetGlobalManager(kLightmapSettingsSlot, nullptr);
        SetActiveColorSpaceQuery(nullptr);
        DestroyShaderPassContext();
        LightingTest::TearDown();
    }
    static ShaderPropertySheet& Globals() { return *GetGlobalShaderPropertySheet(); }
    static int Index(ShaderPropertyKind kind, const char* name) { return Globals().Find(kind, PropertyNameToIndex(name)); }
    static void Vector(const char* name, float out[4])
    {
        const int index = Index(kShaderPropertyVector, name);
        ASSERT_GE(index, 0) << name;
        Globals().GetVectorAt(index, out);
    }
    static float Float(const char* name)
    {
        const int index = Index(kShaderPropertyFloat, name);
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? Globals().GetFloatAt(index) : -1.0f;
    }
};

TEST_F(GIMetaPassGlobalsTest, FlagsAndKindChooseTheControlsAndTheSettingsTheScales)
{
    ASSERT_NE(nullptr, GetGlobalShaderPropertySheet());
    const struct
    {
        int flags, kind;
        float vertex[2];
        float fragment[2];
    } cases[] = {
        {kMetaPassAlbedo | kMetaPassStaticLightmapUVs, kMetaPassKindAlbedo, {1, 0}, {1, 0}},
        // Albedo rendering outputs albedo even without its flag.
        {0, kMetaPassKindAlbedo, {0, 1}, {1, 0}},
        {kMetaPassRealtimeEmission, kMetaPassKindEmission, {0, 1}, {0, 1}},
        {kMetaPassBakedEmission, kMetaPassKindEmission, {0, 1}, {0, 1}},
        {0, kMetaPassKindEmission, {0, 1}, {0, 0}},
    };
    for (const auto& c : cases)
    {
        SetMetaPassShaderGlobals(c.flags, c.kind);
        float vertex[4], fragment[4];
        Vector("zanth_MetaVertexControl", vertex);
        Vector("zanth_MetaFragmentControl", fragment);
        EXPECT_EQ(c.vertex[0], vertex[0]) << c.flags;
        EXPECT_EQ(c.vertex[1], vertex[1]) << c.flags;
        EXPECT_EQ(0.0f, vertex[2]);
        EXPECT_EQ(c.fragment[0], fragment[0]) << c.flags << " " << c.kind;
        EXPECT_EQ(c.fragment[1], fragment[1]) << c.flags << " " << c.kind;
        EXPECT_EQ(0.0f, fragment[3]);
    }
    EXPECT_EQ(1.0f, Float("zanth_OneOverOutputBoost"));
    EXPECT_FLOAT_EQ(0.97f, Float("zanth_MaxOutputValue"));
    EXPECT_EQ(0.0f, Float("zanth_UseLinearSpace"));

    LightmapSettings* settings = static_cast<LightmapSettings*>(NewObjectOf(g_LightmapSettingsClassRecord));
    SetGlobalManager(kLightmapSettingsSlot, settings);
    settings->GetGISettings().m_AlbedoBoost = 2.0f;
    g_MetaPassColorSpace = 1;
    SetMetaPassShaderGlobals(kMetaPassAlbedo, kMetaPassKindAlbedo);
    EXPECT_EQ(0.5f, Float("zanth_OneOverOutputBoost"));
    EXPECT_EQ(1.0f, Float("zanth_UseLinearSpace"));
    g_MetaPassColorSpace = 0;

    // Set in the documented order: each kind's entries follow one another.
    EXPECT_LT(Index(kShaderPropertyVector, "zanth_MetaVertexControl"), Index(kShaderPropertyVector, "zanth_MetaFragmentControl"));
    EXPECT_LT(Index(kShaderPropertyFloat, "zanth_OneOverOutputBoost"), Index(kShaderPropertyFloat, "zanth_MaxOutputValue"));
    EXPECT_LT(Index(kShaderPropertyFloat, "zanth_MaxOutputValue"), Index(kShaderPropertyFloat, "zanth_UseLinearSpace"));
}
} // namespace

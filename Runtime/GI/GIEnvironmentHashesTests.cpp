// The material and environment change hashes over real materials and render settings.
#include "Runtime/GI/GIHashes.h"
#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/SavedMaterialProperties.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
const bool g_GIHashMaterialClassesForTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
const bool g_GIHashSettingsClassForTests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);

Hash128 Chain(Hash128 h, const void* data, size_t length)
{
    uint64_t a = h.hashData.u64[0], b = h.hashData.u64[1];
    SpookyHash128(data, length, a, b);
    return Hash128(a, b);
}

Hash128 ChainFloat(Hash128 h, float value)
{
    return Chain(h, &value, 4);
}

Hash128 EnvironmentTail(Hash128 h, int mode)
{
    const uint32_t word = 0x0C02D526u;
    h = ChainFloat(h, static_cast<float>(mode));
    return Chain(h, &word, 4);
}

class GIEnvironmentHashTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        settings = static_cast<RenderSettings*>(NewObjectOf(g_RenderSettingsClassRecord));
        settings->ResetToDefaults();
        SetGlobalManager(kRenderSettingsSlot, settings);
    }
    void TearDown() override
    {
        SetGlobalManager(kRenderSettingsSlot, nullptr);
        LightingTest::TearDown();
    }
    Material* NewMaterial()
    {
        Material* material = static_cast<Material*>(NewObjectOf(g_MaterialClassRecord));
        material->ResetToDefaults();
        material->AfterLoad(kAfterLoadCreatedByCode);
        return material;
    }
    RenderSettings* settings = nullptr;
};

TEST_F(GIEnvironmentHashTest, MaterialHashCoversValuesFlagsAndKeywordsButNotTextureReferences)
{
    EXPECT_EQ(Hash128(), ComputeMaterialHash(nullptr));
    Material* empty = NewMaterial();
    empty->SetLightmapFlags(2);
    const uint32_t flags = 2;
    const std::string keywords(empty->GetShaderKeywordString().c_str(), empty->GetShaderKeywordString().size());
    Hash128 expected = Chain(Hash128(), "", 0);
    expected = Chain(expected, &flags, 4);
    expected = Chain(expected, keywords.data(), keywords.size());
    EXPECT_EQ(expected, ComputeMaterialHash(empty));

    const auto fill = [](Material& m, bool reversed) {
        SavedMaterialProperties& saved = m.GetSavedProperties();
        const std::function<void()> steps[] = {
            [&] { saved.m_Floats.Insert(PropertyNameToIndex("_Glossiness"), 0.5f); },
            [&] { saved.m_Colors.Insert(PropertyNameToIndex("_Color"), ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f)); },
            [&] { saved.m_TexEnvs.Insert(PropertyNameToIndex("_MainTex"), ZanthTexEnv()); },
            [&] { saved.m_Floats.Insert(PropertyNameToIndex("_Metallic"), 0.1f); },
        };
        for (int i = 0; i < 4; ++i)
            steps[reversed ? 3 - i : i]();
    };
    Material* a = NewMaterial();
    Material* b = NewMaterial();
    fill(*a, false);
    fill(*b, true);
    const Hash128 base = ComputeMaterialHash(a);
    EXPECT_EQ(base, ComputeMaterialHash(b));

    struct Change
    {
        const char* name;
        std::function<void(Material&)> apply;
        bool changes;
    };
    const Change changes[] = {
        {"texture reference", [](Material& m) { m.GetSavedProperties().m_TexEnvs.Find(PropertyNameToIndex("_MainTex"))->m_Texture.instanceID = 4242; }, false},
        {"texture scale", [](Material& m) { m.GetSavedProperties().m_TexEnvs.Find(PropertyNameToIndex("_MainTex"))->m_Scale.x = 2.0f; }, true},
        {"texture offset", [](Material& m) { m.GetSavedProperties().m_TexEnvs.Find(PropertyNameToIndex("_MainTex"))->m_Offset.y = 0.5f; }, true},
        {"float", [](Material& m) { *m.GetSavedProperties().m_Floats.Find(PropertyNameToIndex("_Metallic")) = 0.2f; }, true},
        {"colour", [](Material& m) { m.GetSavedProperties().m_Colors.Find(PropertyNameToIndex("_Color"))->a = 0.5f; }, true},
        {"lightmap flags", [](Material& m) { m.SetLightmapFlags(4); }, true},
        {"keywords", [](Material& m) { m.SetShaderKeywordString("_EMISSION"); }, true},
    };
    for (const Change& c : changes)
    {
        Material* changed = NewMaterial();
        fill(*changed, false);
        c.apply(*changed);
        EXPECT_EQ(c.changes, ComputeMaterialHash(changed) != base) << c.name;
    }
}

TEST_F(GIEnvironmentHashTest, EnvironmentHashFollowsTheAmbientMode)
{
    // Flat ambient with a black sky: the mode and the fixed word alone, whatever the alpha.
    settings->m_AmbientMode = 3;
    settings->m_AmbientSkyColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    const Hash128 black = EnvironmentTail(Hash128(), 3);
    EXPECT_EQ(black, ComputeEnvironmentHash());
    settings->m_AmbientSkyColor.a = 0.25f;
    EXPECT_EQ(black, ComputeEnvironmentHash());

    // A sky colour enters in linear space with its alpha unconverted.
    settings->m_AmbientSkyColor = ColorRGBA(0.5f, 1.0f, 0.04f, 0.75f);
    const float linear[4] = {GIGammaToLinear(0.5f), 1.0f, 0.04f / 12.92f, 0.75f};
    const Hash128 flatSky = Chain(Hash128(), linear, sizeof(linear));
    EXPECT_EQ(EnvironmentTail(flatSky, 3), ComputeEnvironmentHash());
    // Skybox mode without a skybox material: the same colour, another mode.
    settings->m_AmbientMode = 0;
    EXPECT_EQ(EnvironmentTail(flatSky, 0), ComputeEnvironmentHash());

    // Trilight: the three colours; the intensity does not enter.
    settings->m_AmbientMode = 1;
    const Hash128 trilight = ComputeEnvironmentHash();
    settings->m_AmbientIntensity = 3.0f;
    EXPECT_EQ(trilight, ComputeEnvironmentHash());
    settings->m_AmbientGroundColor.r = 0.9f;
    EXPECT_NE(trilight, ComputeEnvironmentHash());

    // Skybox mode with a material: the sun (none: straight down the z axis) and material hash,
    // then the intensity.
    Material* sky = NewMaterial();
    settings->SetSkyboxMaterial(sky);
    settings->m_AmbientMode = 0;
    settings->m_AmbientIntensity = 1.5f;
    const Hash128 sun = QuantizedVector3Hash(Vector3f(0.0f, 0.0f, -1.0f));
    Hash128 expected = Chain(ComputeMaterialHash(sky), sun.hashData.bytes, 16);
    EXPECT_EQ(expected, ComputeSunAndMaterialHash(sky));
    expected = ChainFloat(expected, 1.5f);
    EXPECT_EQ(expected, ComputeSkyboxAmbientHash());
    EXPECT_EQ(EnvironmentTail(expected, 0), ComputeEnvironmentHash());
    settings->m_AmbientIntensity = 1.0f;
    EXPECT_NE(EnvironmentTail(expected, 0), ComputeEnvironmentHash());

    // The reflection variant: zero without a skybox, else the resolution's own hash chained in.
    const int32_t resolution = settings->m_DefaultReflectionResolution;
    const Hash128 resolutionHash = Chain(Hash128(), &resolution, 4);
    EXPECT_EQ(Chain(ComputeSunAndMaterialHash(sky), resolutionHash.hashData.bytes, 16), ComputeSkyboxReflectionHash());
    settings->SetSkyboxMaterial(nullptr);
    EXPECT_EQ(Hash128(), ComputeSkyboxReflectionHash());
}

// The shader fixture's set-up and clean-up, run inside the lighting fixture.
class MetaShaders : public ParsedShaderTesting::ParsedShaderFixture
{
public:
    void Begin() { SetUp(); }
    void End() { TearDown(); }
    using ParsedShaderFixture::LoadShader;
    void TestBody() override {}
};

TEST_F(GIEnvironmentHashTest, MetaPassHashCoversOnlyWhatTheLastMetaPassReads)
{
    using ParsedShaderTesting::StoredPass;
    using ParsedShaderTesting::StoredSubShader;
    MetaShaders shaders;
    shaders.Begin();
    Shader* lit = shaders.LoadShader("Lit", {StoredSubShader({StoredPass("forward", "FORWARDBASE"), StoredPass("first", "META"),
                                                               StoredPass("last", "Meta"), StoredPass("shadow", "SHADOWCASTER")})});
    Shader* unlit = shaders.LoadShader("Unlit", {StoredSubShader({StoredPass("forward", "FORWARDBASE")})});
    Material* material = NewMaterial();
    material->SetShader(lit);
    EXPECT_EQ(2, FindMetaPassIndex(material)) << "the last of two meta passes, whatever the tag's case";
    int index = 0;
    Pass* pass = FindMetaPass(material, &index);
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(2, index);
    EXPECT_EQ(-1, FindMetaPassIndex(nullptr));
    Material* plain = NewMaterial();
    plain->SetShader(unlit);
    EXPECT_EQ(nullptr, FindMetaPass(plain, &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(Hash128(), ComputeMetaPassMaterialHash(plain));
    EXPECT_EQ(Hash128(), ComputeMetaPassMaterialHash(nullptr));

    SavedMaterialProperties& saved = material->GetSavedProperties();
    saved.m_Colors.Insert(PropertyNameToIndex("_Color"), ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    saved.m_Floats.Insert(PropertyNameToIndex("_Metallic"), 0.1f);
    saved.m_Floats.Insert(PropertyNameToIndex("_Glossiness"), 0.5f);
    pass->usedNames.Insert(PropertyNameToIndex("_Glossiness"));
    pass->usedNames.Insert(PropertyNameToIndex("_Color"));
    // By hand: the two read properties' own hashes sorted, the flags, the keywords, the pass's serial.
    const float rgba[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const float glossiness = 0.5f;
    Hash128 properties[2] = {Chain(Chain(Hash128(), "_Color", 6), rgba, 16),
                             Chain(Chain(Hash128(), "_Glossiness", 11), &glossiness, 4)};
    if (properties[1] < properties[0])
        std::swap(properties[0], properties[1]);
    const uint32_t flags = material->GetLightmapFlags();
    const std::string keywords(material->GetShaderKeywordString().c_str(), material->GetShaderKeywordString().size());
    Hash128 expected = Chain(Hash128(), properties, sizeof(properties));
    expected = Chain(expected, &flags, 4);
    expected = Chain(expected, keywords.data(), keywords.size());
    expected = Chain(expected, &pass->serial, 4);
    const Hash128 base = ComputeMetaPassMaterialHash(material);
    EXPECT_EQ(expected, base);
    EXPECT_NE(ComputeMaterialHash(material), base);

    *saved.m_Floats.Find(PropertyNameToIndex("_Metallic")) = 0.9f;
    EXPECT_EQ(base, ComputeMetaPassMaterialHash(material)) << "a property the meta pass does not read";
    *saved.m_Floats.Find(PropertyNameToIndex("_Glossiness")) = 0.6f;
    EXPECT_NE(base, ComputeMetaPassMaterialHash(material));
    shaders.End();
}
} // namespace

// GraphicsSettings: the built-in shader settings with their selection index (which follows neither
// memory nor file order), the lists, the sprite material and the tiers, the reset, the stored form
// in both byte orders and by name, and the warm-up of the preloaded collections.
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
TEST(GraphicsSettingsBuiltinShaders, EachIndexSelectsItsOwnSettingAndLargerOnesTheDeferredOne)
{
    GraphicsSettings* settings = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    for (uint32_t type = 0; type < 8; ++type)
    {
        EXPECT_EQ(0, settings->GetBuiltinShaderSetting(type).m_Shader) << type;
        EXPECT_EQ(1, settings->GetBuiltinShaderSetting(type).m_Mode) << type;
    }
    // Mark each index's setting with its own shader id; the eight must be distinct records.
    for (uint32_t type = 0; type < 8; ++type)
        settings->GetBuiltinShaderSetting(type).m_Shader = 100 + static_cast<int32_t>(type);
    for (uint32_t type = 0; type < 8; ++type)
        EXPECT_EQ(100 + static_cast<int32_t>(type), settings->GetBuiltinShaderSetting(type).m_Shader) << type;
    const uint32_t beyond[] = {8, 9, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t type : beyond)
        EXPECT_EQ(&settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred), &settings->GetBuiltinShaderSetting(type)) << type;

    for (uint32_t type = 0; type < 8; ++type)
        settings->GetBuiltinShaderSetting(type).m_Mode = 0;
    settings->Reset();
    for (uint32_t type = 0; type < 8; ++type)
    {
        EXPECT_EQ(1, settings->GetBuiltinShaderSetting(type).m_Mode) << type;
        EXPECT_EQ(100 + static_cast<int32_t>(type), settings->GetBuiltinShaderSetting(type).m_Shader) << type;
    }
    DestroyObjectNow(settings);
}
// Distinct values in every stored field, so that a field read into the wrong place shows.
void FillDistinctly(GraphicsSettings& settings)
{
    for (uint32_t type = 0; type < 8; ++type)
    {
        settings.GetBuiltinShaderSetting(type).m_Shader = 100 + static_cast<int32_t>(type);
        settings.GetBuiltinShaderSetting(type).m_Mode = 10 + static_cast<int32_t>(type);
    }
    settings.GetAlwaysIncludedShaders().push_back(201);
    settings.GetAlwaysIncludedShaders().push_back(0);
    settings.GetAlwaysIncludedShaders().push_back(203);
    settings.GetPreloadedShaders().push_back(301);
    settings.SetSpritesDefaultMaterial(401);
    for (int tier = 0; tier < 3; ++tier)
    {
        settings.GetTierSettings(tier).renderingPath = 1 + tier;
        settings.GetTierSettings(tier).useCascadedShadowMaps = tier != 1;
    }
}

int32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t word;
    memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

TEST(GraphicsSettingsDefaults, ANewManagerHoldsNoReferencesAndResetKeepsThem)
{
    GraphicsSettings* settings = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    EXPECT_TRUE(settings->GetAlwaysIncludedShaders().empty());
    EXPECT_TRUE(settings->GetPreloadedShaders().empty());
    EXPECT_EQ(kMemRenderer, settings->GetAlwaysIncludedShaders().get_memory_label());
    EXPECT_EQ(kMemRenderer, settings->GetPreloadedShaders().get_memory_label());
    EXPECT_EQ(0, settings->GetSpritesDefaultMaterial(0));
    for (int tier = 0; tier < 3; ++tier)
    {
        EXPECT_EQ(0, settings->GetTierSettings(tier).renderingPath) << tier;
        EXPECT_FALSE(settings->GetTierSettings(tier).useCascadedShadowMaps) << tier;
    }

    FillDistinctly(*settings);
    // Only kind 0 is the sprites' default.
    EXPECT_EQ(401, settings->GetSpritesDefaultMaterial(0));
    EXPECT_EQ(0, settings->GetSpritesDefaultMaterial(1));
    EXPECT_EQ(0, settings->GetSpritesDefaultMaterial(-1));

    settings->Reset();
    for (int tier = 0; tier < 3; ++tier)
    {
        EXPECT_EQ(0, settings->GetTierSettings(tier).renderingPath) << tier;
        EXPECT_FALSE(settings->GetTierSettings(tier).useCascadedShadowMaps) << tier;
    }
    EXPECT_EQ(1, settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Mode);
    EXPECT_EQ(107, settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader);
    EXPECT_EQ(3u, settings->GetAlwaysIncludedShaders().size());
    EXPECT_EQ(1u, settings->GetPreloadedShaders().size());
    EXPECT_EQ(401, settings->GetSpritesDefaultMaterial(0));
    DestroyObjectNow(settings);
}

TEST(GraphicsSettingsTiers, EveryTierTheDeviceMayHoldReadsOneOfTheThree)
{
    GraphicsSettings* settings = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    FillDistinctly(*settings);
    const struct
    {
        int tier;
        int32_t path;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {-1, 1}, {-2147483647 - 1, 1}, {3, 3}, {7, 3}, {2147483647, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c.path, settings->GetTierSettings(c.tier).renderingPath) << c.tier;
    DestroyObjectNow(settings);
}

TEST(GraphicsSettingsStoredForm, BothByteOrdersRoundTripAndTheFileOrderDiffersFromMemory)
{
    GraphicsSettings* source = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, source);
    FillDistinctly(*source);

    // Eight settings of 16 bytes, two lists (count plus 12 per entry), the sprite material and
    // three tiers of 8 bytes.
    const dynamic_array<uint8_t> bytes = WrittenBytesOf(*source);
    ASSERT_EQ(8u * 16 + (4 + 3 * 12) + (4 + 12) + 12 + 3 * 8, bytes.size());
    // Mode before shader, in file order: deferred, reflections, screen-space shadows, legacy
    // deferred, depth-normals, motion vectors, halo, flare.
    const uint32_t fileOrder[] = {kBuiltinShaderDeferred,     kBuiltinShaderDeferredReflections,
                                  kBuiltinShaderScreenSpaceShadows, kBuiltinShaderLegacyDeferred,
                                  kBuiltinShaderDepthNormals, kBuiltinShaderMotionVectors,
                                  kBuiltinShaderLightHalo,    kBuiltinShaderLensFlare};
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(10 + static_cast<int32_t>(fileOrder[i]), WordAt(bytes, 16 * i)) << i;
        EXPECT_EQ(100 + static_cast<int32_t>(fileOrder[i]), WordAt(bytes, 16 * i + 4)) << i;
    }
    EXPECT_EQ(3, WordAt(bytes, 128));
    const size_t tiers = bytes.size() - 24;
    EXPECT_EQ(401, WordAt(bytes, tiers - 12));
    for (int tier = 0; tier < 3; ++tier)
    {
        EXPECT_EQ(1 + tier, WordAt(bytes, tiers + 8 * tier)) << tier;
        EXPECT_EQ(tier != 1 ? 1 : 0, WordAt(bytes, tiers + 8 * tier + 4)) << "the bool and its padding";
    }

    for (bool swapped : {false, true})
    {
        GraphicsSettings* read = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
        ASSERT_NE(nullptr, read);
        read->GetPreloadedShaders().push_back(999);
        ASSERT_TRUE(RoundTripThroughMemory(*source, *read, swapped)) << swapped;
        for (uint32_t type = 0; type < 8; ++type)
        {
            EXPECT_EQ(100 + static_cast<int32_t>(type), read->GetBuiltinShaderSetting(type).m_Shader) << type;
            EXPECT_EQ(10 + static_cast<int32_t>(type), read->GetBuiltinShaderSetting(type).m_Mode) << type;
        }
        const std::vector<int32_t> included(read->GetAlwaysIncludedShaders().begin(), read->GetAlwaysIncludedShaders().end());
        EXPECT_EQ((std::vector<int32_t>{201, 0, 203}), included) << swapped;
        const std::vector<int32_t> preloaded(read->GetPreloadedShaders().begin(), read->GetPreloadedShaders().end());
        EXPECT_EQ((std::vector<int32_t>{301}), preloaded) << "the stored count replaces the old list";
        EXPECT_EQ(401, read->GetSpritesDefaultMaterial(0));
        for (int tier = 0; tier < 3; ++tier)
        {
            EXPECT_EQ(1 + tier, read->GetTierSettings(tier).renderingPath) << tier;
            EXPECT_EQ(tier != 1, read->GetTierSettings(tier).useCascadedShadowMaps) << tier;
        }
        DestroyObjectNow(read);
    }
    DestroyObjectNow(source);
}

TEST(GraphicsSettingsStoredForm, AnOverstatedListCountReadsNothingPastTheData)
{
    GraphicsSettings* source = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, source);
    FillDistinctly(*source);
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*source);
    ASSERT_TRUE(OverstateCountBefore(bytes, {201, 0, 0}));
    GraphicsSettings* read = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, read);
    ReadStreamedFrom(*read, bytes);
    EXPECT_LT(read->GetAlwaysIncludedShaders().size(), 4u);
    DestroyObjectNow(read);
    DestroyObjectNow(source);
}

TEST(GraphicsSettingsStoredForm, TheTypeTreeIsVersion9WithModeBeforeShaderAndAlignedTiers)
{
    GraphicsSettings* settings = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    ExpectedTree expected;
    expected.Row(0, "Base", "GraphicsSettings", -1, 0x8000, 9);
    const char* const settingNames[] = {"m_Deferred",     "m_DeferredReflections", "m_ScreenSpaceShadows",
                                        "m_LegacyDeferred", "m_DepthNormals",      "m_MotionVectors",
                                        "m_LightHalo",    "m_LensFlare"};
    for (const char* name : settingNames)
    {
        expected.Row(1, name, "BuiltinShaderSettings", 16);
        expected.Row(2, "m_Mode", "int", 4);
        expected.Reference(2, "m_Shader", "PPtr<Shader>");
    }
    expected.Row(1, "m_AlwaysIncludedShaders", "vector", -1);
    expected.ArrayOf(2);
    expected.Reference(3, "data", "PPtr<Shader>");
    expected.Row(1, "m_PreloadedShaders", "vector", -1);
    expected.ArrayOf(2);
    expected.Reference(3, "data", "PPtr<ShaderVariantCollection>");
    expected.Reference(1, "m_SpritesDefaultMaterial", "PPtr<Material>");
    for (const char* name : {"m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"})
    {
        // The node's size is its parts' (4 + 1); the padding after the bool makes 8 in the stream.
        expected.Row(1, name, "TierGraphicsSettings", 5, 0x8000);
        expected.Row(2, "renderingPath", "int", 4);
        expected.Row(2, "useCascadedShadowMaps", "bool", 1, 0x4000);
    }
    const std::vector<TreeRow> generated = GeneratedRowsOf(*settings);
    ASSERT_EQ(expected.rows.size(), generated.size());
    for (size_t i = 0; i < generated.size(); ++i)
        EXPECT_EQ(expected.rows[i], generated[i]) << i;
    DestroyObjectNow(settings);
}

// An older layout without the sprite material and the tiers.
struct StoredModeOnlySetting
{
    int32_t m_Mode = 0;
    static const char* GetTypeName() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
    }
};

struct GraphicsSettingsWithoutTiers
{
    StoredModeOnlySetting m_Deferred;
    StoredModeOnlySetting m_LensFlare;
    static const char* GetTypeName() { return "GraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(9);
        transfer.Transfer(m_Deferred, "m_Deferred");
        transfer.Transfer(m_LensFlare, "m_LensFlare");
    }
};

TEST(GraphicsSettingsStoredForm, ACheckedReadKeepsWhatTheStoredDataLacks)
{
    GraphicsSettingsWithoutTiers stored;
    stored.m_Deferred.m_Mode = 0;
    stored.m_LensFlare.m_Mode = 5;
    for (bool swapped : {false, true})
    {
        GraphicsSettings* read = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
        ASSERT_NE(nullptr, read);
        FillDistinctly(*read);
        ASSERT_TRUE(ReadByNameFrom(stored, *read, swapped));
        EXPECT_EQ(0, read->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Mode);
        EXPECT_EQ(5, read->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Mode);
        EXPECT_EQ(100, read->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Shader) << "no shader was stored";
        EXPECT_EQ(11, read->GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections).m_Mode);
        EXPECT_EQ(3u, read->GetAlwaysIncludedShaders().size());
        EXPECT_EQ(401, read->GetSpritesDefaultMaterial(0));
        for (int tier = 0; tier < 3; ++tier)
            EXPECT_EQ(1 + tier, read->GetTierSettings(tier).renderingPath) << tier;
        DestroyObjectNow(read);
    }
}

std::vector<int32_t> g_WarmedIDs;
void RecordWarmUp(const int32_t* ids, size_t count)
{
    g_WarmedIDs.insert(g_WarmedIDs.end(), ids, ids + count);
}

TEST(GraphicsSettingsWarmUp, ResolvingPreloadedEntriesReachTheHookOneByOneAndOthersAreSkipped)
{
    GraphicsSettings* settings = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    GraphicsSettings* live = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    ASSERT_NE(nullptr, live);
    const PreloadedShaderWarmupFunction previous = GetPreloadedShaderWarmupFunction();
    g_WarmedIDs.clear();

    // Unset hook: nothing happens.
    SetPreloadedShaderWarmupFunction(nullptr);
    settings->GetPreloadedShaders().push_back(live->GetInstanceID());
    settings->WarmUpPreloadedShaders();
    EXPECT_TRUE(g_WarmedIDs.empty());

    // 0 and an id that names nothing are skipped; the hook decides what a resolved object is. The
    // stored object of id 1 lies just past the skipped 0.
    Object* first = Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 1, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, first);
    SetPreloadedShaderWarmupFunction(&RecordWarmUp);
    settings->GetPreloadedShaders().clear();
    for (int32_t id : {0, live->GetInstanceID(), 0x7FFFFFF0, 1, settings->GetInstanceID()})
        settings->GetPreloadedShaders().push_back(id);
    LogCapture log;
    settings->WarmUpPreloadedShaders();
    EXPECT_EQ((std::vector<int32_t>{live->GetInstanceID(), 1, settings->GetInstanceID()}), g_WarmedIDs);
    EXPECT_TRUE(log.Entries().empty());

    SetPreloadedShaderWarmupFunction(previous);
    DestroyObjectNow(first);
    DestroyObjectNow(live);
    DestroyObjectNow(settings);
}
} // namespace

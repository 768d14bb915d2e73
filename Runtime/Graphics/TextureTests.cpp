#include "Runtime/Graphics/Texture.h"

#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The settings are process-wide: every test puts the initial ones back.
class TextureSettingsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
        Texture::ApplyAnisotropicFiltering(1, true);
        Texture::SetMasterTextureLimit(0, false);
    }

    static std::pair<int32_t, int32_t> Limits()
    {
        int32_t minimum = 0;
        int32_t maximum = 0;
        GetGlobalAnisoLimits(minimum, maximum);
        return {minimum, maximum};
    }
};

TEST_F(TextureSettingsTest, EachFilteringModeSetsItsLimits)
{
    struct Case
    {
        int32_t mode;
        int32_t minimum;
        int32_t maximum;
    };
    const Case cases[] = {{0, 1, 1}, {2, 9, 16}, {1, 1, 16}, {2, 9, 16}, {5, 1, 16}};
    for (const Case& c : cases)
    {
        Texture::SetAnisotropicFiltering(c.mode);
        EXPECT_EQ(c.mode, Texture::GetAnisotropicFiltering());
        EXPECT_EQ(std::make_pair(c.minimum, c.maximum), Limits()) << "mode " << c.mode;
    }
}

TEST_F(TextureSettingsTest, TheModeInForceChangesNothingUnlessForced)
{
    Texture::SetAnisotropicFiltering(0);
    // Limits changed behind the mode's back stay until the mode changes or is forced.
    SetGlobalAnisoLimits(3, 4);
    Texture::SetAnisotropicFiltering(0);
    EXPECT_EQ(std::make_pair(3, 4), Limits());
    Texture::ApplyAnisotropicFiltering(0, true);
    EXPECT_EQ(std::make_pair(1, 1), Limits());
}

TEST_F(TextureSettingsTest, NewConfiguredLimitsApplyToTheForcedMode)
{
    Texture::SetAnisotropicFiltering(2);
    Texture::SetGlobalAnisotropicFilteringLimits(4, 8);
    EXPECT_EQ(std::make_pair(4, 8), Limits());
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    EXPECT_EQ(std::make_pair(9, 16), Limits());
}

TEST_F(TextureSettingsTest, OutOfRangeLimitsAreStoredAndReported)
{
    LogCapture log;
    SetGlobalAnisoLimits(0, 17);
    EXPECT_EQ(std::make_pair(0, 17), Limits());
    EXPECT_EQ(1, log.Count("gUserMinAniso < 1"));
    EXPECT_EQ(1, log.Count("gUserMaxAniso > 16"));
    SetGlobalAnisoLimits(1, 16);
    EXPECT_EQ(2u, log.Entries().size());
}

TEST_F(TextureSettingsTest, TheMasterTextureLimitIsStored)
{
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
    Texture::SetMasterTextureLimit(2, false);
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
}
}

namespace
{
using TextureTestFixtures::NewProceduralStandIn;
using TextureTestFixtures::NewTestTexture;
using TextureTestFixtures::TestTexture;

int LinearColorSpace()
{
    return 1;
}

int GammaColorSpace()
{
    return 0;
}

// Every test gets a recording device with full capabilities, its own textures (destroyed at the
// end) and the initial process-wide settings back.
class TextureObjectTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (TestTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        SetActiveColorSpaceQuery(nullptr);
        SetTextureReloadHooks(TextureReloadHooks{nullptr, nullptr, nullptr});
        Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
        Texture::ApplyAnisotropicFiltering(1, true);
        Texture::SetMasterTextureLimit(0, false);
    }

    TestTexture* Make()
    {
        TestTexture* texture = NewTestTexture();
        m_Textures.push_back(texture);
        return texture;
    }
    TestTexture* MakeProcedural()
    {
        TestTexture* texture = NewProceduralStandIn();
        m_Textures.push_back(texture);
        return texture;
    }
    // Ids of the textures whose sampler state reached the device, in order.
    std::vector<TextureID> AppliedIDs() const
    {
        std::vector<TextureID> ids;
        for (const RecordedTextureParams& params : device.params)
            ids.push_back(params.textureID);
        return ids;
    }

    RecordingTextureDevice device;
    std::vector<TestTexture*> m_Textures;
};

TEST_F(TextureObjectTest, ATextureOwnsADeviceIdFromBirthAndGivesItBackAtDestruction)
{
    TestTexture* texture = NewTestTexture();
    const TextureID id = texture->GetTextureID();
    EXPECT_EQ(1001u, id);
    EXPECT_EQ(1, texture->GetMipmapCount());
    EXPECT_EQ(1.0f, texture->GetTexelSize().x);
    EXPECT_EQ(1.0f, texture->GetTexelSize().y);
    EXPECT_EQ(1, texture->GetFilterMode());
    Texture::RegisterTextureID(id, texture);
    EXPECT_EQ(texture, Texture::FindTextureByID(id));
    DestroyObjectNow(texture);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
    EXPECT_EQ(std::vector<TextureID>{id}, device.freedIDs);
}

TEST_F(TextureObjectTest, TheIdMapInsertsOnlyWhenAbsentAndRemovesEveryEntryOfAnId)
{
    TestTexture* first = Make();
    TestTexture* second = Make();
    EXPECT_EQ(nullptr, Texture::FindTextureByID(0));
    Texture::RegisterTextureID(0xFFFFFFF0u, first);
    Texture::RegisterTextureID(5, first);
    Texture::RegisterTextureID(5, second);
    Texture::RegisterTextureID(7, second);
    EXPECT_EQ(first, Texture::FindTextureByID(5));
    EXPECT_EQ(second, Texture::FindTextureByID(7));
    EXPECT_EQ(first, Texture::FindTextureByID(0xFFFFFFF0u));
    EXPECT_EQ(nullptr, Texture::FindTextureByID(6));
    Texture::UnregisterTextureIDFromMap(5);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(5));
    EXPECT_EQ(second, Texture::FindTextureByID(7));
    Texture::UnregisterTextureIDFromMap(7);
    Texture::UnregisterTextureIDFromMap(0xFFFFFFF0u);
}

TEST_F(TextureObjectTest, SettersApplyOnlyWhenTheValueChanges)
{
    struct Case
    {
        const char* name;
        void (*set)(Texture&, int);
        int current;
        int changed;
    };
    const Case cases[] = {
        {"filter", [](Texture& t, int v) { t.SetFilterMode(v); }, 1, 2},
        {"aniso", [](Texture& t, int v) { t.SetAnisoLevel(v); }, 1, 4},
        {"wrap", [](Texture& t, int v) { t.SetWrapMode(v); }, 0, 1},
        {"bias", [](Texture& t, int v) { t.SetMipMapBias(static_cast<float>(v)); }, 0, 2},
        {"usage", [](Texture& t, int v) { t.SetLightmapFormat(v); }, 0, 6},
        {"colour space", [](Texture& t, int v) { t.SetColorSpace(v); }, 0, 1},
    };
    for (const Case& c : cases)
    {
        TestTexture* texture = Make();
        device.params.clear();
        c.set(*texture, c.current);
        EXPECT_TRUE(device.params.empty()) << c.name;
        c.set(*texture, c.changed);
        ASSERT_EQ(1u, device.params.size()) << c.name;
        EXPECT_EQ(texture->GetTextureID(), device.params[0].textureID);
        c.set(*texture, c.changed);
        EXPECT_EQ(1u, device.params.size()) << c.name;
    }
}

TEST_F(TextureObjectTest, ANaNBiasAppliesOnEveryCall)
{
    TestTexture* texture = Make();
    const float nan = std::nanf("");
    texture->SetMipMapBias(nan);
    texture->SetMipMapBias(nan);
    texture->SetMipMapBias(nan);
    EXPECT_EQ(3u, device.params.size());
}

TEST_F(TextureObjectTest, TheAppliedStateCarriesTheTexturesShapeAndActiveColorSpace)
{
    TextureCapsPreset preset;
    preset.npotSupport = 1;
    RecordingTextureDevice restricted(preset);
    struct Case
    {
        int width, height, mipCount;
        ActiveColorSpaceQuery colorSpace;
        int expectedWrap, expectedColorSpace;
        bool expectedMips;
    };
    const Case cases[] = {
        {100, 64, 1, &LinearColorSpace, 1, 1, false}, {128, 64, 3, &GammaColorSpace, 0, 0, true},
        {0, 64, 1, &LinearColorSpace, 0, 1, false},   {64, 0, 1, nullptr, 0, 0, false},
        {64, 60, 2, &LinearColorSpace, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        TestTexture* texture = Make();
        texture->width = c.width;
        texture->height = c.height;
        texture->SetMipCount(c.mipCount);
        texture->SetStoredColorSpace(1);
        SetActiveColorSpaceQuery(c.colorSpace);
        restricted.params.clear();
        texture->ApplySettings();
        ASSERT_EQ(1u, restricted.params.size());
        EXPECT_EQ(c.expectedWrap, restricted.params[0].wrapMode) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedColorSpace, restricted.params[0].colorSpace) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedMips, restricted.params[0].hasMipMaps);
        EXPECT_EQ(kTexDim2D, restricted.params[0].dimension);
        EXPECT_EQ(2, restricted.params[0].compareMode);
    }
}

TEST_F(TextureObjectTest, NewAnisotropyLimitsReapplyEveryTexture)
{
    TestTexture* first = Make();
    TestTexture* second = Make();
    first->SetAnisoLevel(16);
    second->SetAnisoLevel(3);
    device.params.clear();

    // The defaults already hold: nothing happens.
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    Texture::SetGlobalAnisotropicFilteringLimits(9, 16);
    EXPECT_TRUE(device.params.empty());

    Texture::SetGlobalAnisotropicFilteringLimits(2, 4);
    std::vector<TextureID> applied = AppliedIDs();
    std::sort(applied.begin(), applied.end());
    EXPECT_EQ((std::vector<TextureID>{first->GetTextureID(), second->GetTextureID()}), applied);
    for (const RecordedTextureParams& params : device.params)
        EXPECT_EQ(params.textureID == first->GetTextureID() ? 4 : 3, params.anisoLevel);

    device.params.clear();
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    EXPECT_EQ(2u, device.params.size());
    for (const RecordedTextureParams& params : device.params)
        EXPECT_EQ(params.textureID == first->GetTextureID() ? 16 : 3, params.anisoLevel);
}

TEST_F(TextureObjectTest, FilteringModesReapplyEveryTextureOnlyWhenTheyChange)
{
    TestTexture* texture = Make();
    texture->SetAnisoLevel(8);
    device.params.clear();
    Texture::SetAnisotropicFiltering(1);
    EXPECT_TRUE(device.params.empty());
    Texture::SetAnisotropicFiltering(0);
    ASSERT_EQ(1u, device.params.size());
    EXPECT_EQ(1, device.params[0].anisoLevel);
    Texture::SetAnisotropicFiltering(2);
    ASSERT_EQ(2u, device.params.size());
    EXPECT_EQ(9, device.params[1].anisoLevel);
}

TEST_F(TextureObjectTest, AMasterLimitChangeReuploadsWhatCanBeReuploaded)
{
    static int s_ProceduralRefreshes;
    static int s_SpriteRefreshes;
    s_ProceduralRefreshes = 0;
    s_SpriteRefreshes = 0;
    SetTextureReloadHooks(TextureReloadHooks{nullptr, [](bool unload, bool load) { s_ProceduralRefreshes += unload && load; },
                                             [] { ++s_SpriteRefreshes; }});
    TestTexture* plain = Make();
    TestTexture* fixed = Make();
    fixed->reuploadable = false;
    TestTexture* procedural = MakeProcedural();

    Texture::SetMasterTextureLimit(0, true);
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_EQ(0, plain->unloads + plain->uploads);
    EXPECT_EQ(0, s_SpriteRefreshes);

    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(0, plain->uploads);
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(1, plain->unloads);
    EXPECT_EQ(1, plain->uploads);
    EXPECT_FALSE(plain->lastForceUnloadAll);
    EXPECT_EQ(0, fixed->unloads + fixed->uploads);
    EXPECT_EQ(0, procedural->unloads + procedural->uploads);
    EXPECT_EQ(1, s_ProceduralRefreshes);
    EXPECT_EQ(1, s_SpriteRefreshes);
}

TEST_F(TextureObjectTest, ReloadingAllTexturesPassesItsFlagsAndSkipsProceduralOnes)
{
    TestTexture* first = Make();
    TestTexture* procedural = MakeProcedural();
    TestTexture* second = Make();
    second->reuploadable = false;
    Texture::ReloadAllTextures(true, false, true);
    EXPECT_EQ(1, first->unloads);
    EXPECT_TRUE(first->lastForceUnloadAll);
    EXPECT_EQ(0, first->uploads);
    // Reloading ignores whether a texture can be re-uploaded.
    EXPECT_EQ(1, second->unloads);
    EXPECT_EQ(0, procedural->unloads);
    Texture::ReloadAllTextures(false, true, false);
    EXPECT_EQ(1, first->unloads);
    EXPECT_EQ(1, first->uploads);
    EXPECT_EQ(1, second->uploads);
    EXPECT_EQ(0, procedural->uploads);
}

TEST_F(TextureObjectTest, TheLastReleaseDestroysTheTextureAtOnce)
{
    TestTexture* texture = NewTestTexture();
    const int32_t instanceID = texture->GetInstanceID();
    texture->Retain();
    texture->Retain();
    texture->Release();
    EXPECT_EQ(texture, Object::FindByInstanceID(instanceID));
    texture->Release();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(instanceID));
}

TEST_F(TextureObjectTest, AReloadFromDiskKeepsTheRunTimeSamplerSettings)
{
    static int s_Reloads;
    s_Reloads = 0;
    SetTextureReloadHooks(TextureReloadHooks{[](Object& object) {
                                                 ++s_Reloads;
                                                 static_cast<Texture&>(object).GetSettings().Reset();
                                                 return true;
                                             },
                                             nullptr, nullptr});
    TestTexture* texture = Make();
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    device.params.clear();
    const uint8_t pixels[4] = {};

    EXPECT_FALSE(texture->ReloadFromDiskIfNeeded(pixels, false));
    EXPECT_FALSE(texture->ReloadFromDiskIfNeeded(nullptr, true));
    EXPECT_TRUE(device.params.empty());

    // Created at run time: nothing to read again, but the settings are applied.
    EXPECT_TRUE(texture->ReloadFromDiskIfNeeded(nullptr, false));
    EXPECT_EQ(0, s_Reloads);
    ASSERT_EQ(1u, device.params.size());
    EXPECT_EQ(0, device.params[0].filterMode);

    texture->SetIsPersistent(true);
    EXPECT_TRUE(texture->ReloadFromDiskIfNeeded(nullptr, false));
    texture->SetIsPersistent(false);
    EXPECT_EQ(1, s_Reloads);
    EXPECT_EQ(0, texture->GetFilterMode());
    EXPECT_EQ(1, texture->GetWrapMode());
    EXPECT_FALSE(texture->CanReloadFromDisk());
}

TEST_F(TextureObjectTest, ConsistencyAndResetTouchTheirOwnFields)
{
    TestTexture* texture = Make();
    texture->GetSettings().m_FilterMode = 7;
    texture->GetSettings().m_WrapMode = -3;
    texture->GetSettings().m_Aniso = 50;
    texture->CheckConsistency();
    EXPECT_EQ(2, texture->GetFilterMode());
    EXPECT_EQ(0, texture->GetWrapMode());
    EXPECT_EQ(50, texture->GetAnisoLevel());
    texture->SetLightmapFormat(6);
    texture->SetStoredColorSpace(1);
    texture->ResetToDefaults();
    EXPECT_EQ(0, texture->GetLightmapFormat());
    EXPECT_EQ(0, texture->GetStoredColorSpace());
    EXPECT_EQ(2, texture->GetFilterMode());
}

TEST_F(TextureObjectTest, TheNativeTextureComesFromTheDevice)
{
    TestTexture* texture = Make();
    EXPECT_EQ(static_cast<intptr_t>(texture->GetTextureID()) * 16, texture->GetNativeTexture());
}
}

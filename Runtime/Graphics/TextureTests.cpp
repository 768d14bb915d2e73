#include "Runtime/Graphics/Texture.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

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

#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace ProjectSettingsTestFixtures;

namespace
{
class PlayerSettingsRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Settings->ResetToDefaults();
        for (int logType = 0; logType < 6; ++logType)
            m_Saved[logType] = GetStackTraceLogType(logType);
    }
    void TearDown() override
    {
        for (int logType = 0; logType < 6; ++logType)
            SetStackTraceLogType(logType, m_Saved[logType]);
        DestroyObjectNow(m_Settings);
    }

    PlayerSettings* m_Settings = nullptr;
    int m_Saved[6] = {};
    ObjectTestFixtures::SilencedConsole m_Quiet;
};

TEST_F(PlayerSettingsRulesTest, AutorotationFlagsAreReadByOrientationAndOthersAreRefused)
{
    m_Settings->allowedAutorotateToPortraitUpsideDown = false;
    m_Settings->allowedAutorotateToLandscapeLeft = false;
    LogCapture log;
    EXPECT_TRUE(m_Settings->GetAutorotation(0));
    EXPECT_FALSE(m_Settings->GetAutorotation(1));
    EXPECT_TRUE(m_Settings->GetAutorotation(2));
    EXPECT_FALSE(m_Settings->GetAutorotation(3));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(m_Settings->GetAutorotation(4));
    EXPECT_FALSE(m_Settings->GetAutorotation(-1));
    EXPECT_EQ(2, log.Count("orientation out of range"));
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
}

TEST_F(PlayerSettingsRulesTest, ClearingEveryOrientationUnderAutoRotationBringsPortraitBack)
{
    LogCapture log;
    m_Settings->SetAutorotation(0, false);
    m_Settings->SetAutorotation(1, false);
    m_Settings->SetAutorotation(2, false);
    EXPECT_TRUE(log.Entries().empty());
    m_Settings->SetAutorotation(3, false);
    EXPECT_EQ(1, log.Count("all orientations are disabled for auto-rotation. Enabling Portrait"));
    EXPECT_TRUE(m_Settings->allowedAutorotateToPortrait);
    EXPECT_FALSE(m_Settings->allowedAutorotateToLandscapeLeft);

    // An orientation out of range stores nothing, but the rule still runs.
    m_Settings->SetAutorotation(0, false);
    EXPECT_EQ(2, log.Count("all orientations are disabled for auto-rotation. Enabling Portrait"));
    m_Settings->allowedAutorotateToPortrait = false;
    m_Settings->SetAutorotation(7, true);
    EXPECT_EQ(1, log.Count("orientation out of range, ignoring"));
    EXPECT_TRUE(m_Settings->allowedAutorotateToPortrait);

    // Without auto-rotation all four may be cleared.
    m_Settings->defaultScreenOrientation = 1;
    m_Settings->SetAutorotation(0, false);
    EXPECT_FALSE(m_Settings->allowedAutorotateToPortrait);
    EXPECT_EQ(3, log.Count("all orientations are disabled for auto-rotation. Enabling Portrait"));
}

TEST_F(PlayerSettingsRulesTest, AspectRatiosAreMatchedInOrderWithinATolerance)
{
    struct Case
    {
        const char* what;
        bool ratio4x3, ratio5x4, ratio16x10, ratio16x9, others;
        int width, height;
        bool supported;
    };
    const Case cases[] = {
        {"defaults 4:3", true, true, true, true, true, 1024, 768, true},
        {"defaults 5:4", true, true, true, true, true, 1280, 1024, true},
        {"defaults other", true, true, true, true, true, 2560, 1080, true},
        {"no 4:3", false, true, true, true, true, 1024, 768, false},
        {"no 4:3, 16:9", false, true, true, true, true, 1600, 900, true},
        {"no 4:3, other", false, true, true, true, true, 2560, 1080, true},
        {"no 16:9", true, true, true, false, true, 1920, 1080, false},
        {"no 16:9 nor others", true, true, true, false, false, 1920, 1080, false},
        {"no others", true, true, true, true, false, 2560, 1080, false},
        {"zero width", false, false, false, false, true, 0, 768, true},
        {"zero height", true, true, true, true, false, 1024, 0, false},
        // 1.29 is within 0.05 of both 4:3 and 5:4: either flag will do.
        {"near both, 5:4 only", false, true, false, false, false, 1290, 1000, true},
        {"near both, 4:3 only", true, false, false, false, false, 1290, 1000, true},
        {"near both, neither", false, false, false, false, true, 1290, 1000, false},
        // 0.06 away from 16:10 is no match, 0.04 away is.
        {"16:10 outside", false, false, false, false, true, 1660, 1000, true},
        {"16:10 inside", false, false, false, false, true, 1640, 1000, false},
    };
    for (const Case& c : cases)
    {
        SupportedAspectRatios& ratios = m_Settings->m_SupportedAspectRatios;
        ratios.ratio4x3 = c.ratio4x3;
        ratios.ratio5x4 = c.ratio5x4;
        ratios.ratio16x10 = c.ratio16x10;
        ratios.ratio16x9 = c.ratio16x9;
        ratios.others = c.others;
        EXPECT_EQ(c.supported, m_Settings->IsAspectRatioSupported(c.width, c.height)) << c.what;
    }
}

TEST_F(PlayerSettingsRulesTest, StackTraceTypesGoToTheLogFirstAndOutOfRangeLogTypesAreIgnored)
{
    m_Settings->SetStackTraceType(2, 0);
    EXPECT_EQ(0, GetStackTraceLogType(2));
    EXPECT_EQ(0, m_Settings->GetStackTraceType(2));
    m_Settings->SetStackTraceType(5, 2);
    EXPECT_EQ(2, m_Settings->GetStackTraceType(5));
    EXPECT_EQ(2, GetStackTraceLogType(5));

    // Log types outside 0-5 name no entry: nothing is stored and nothing is read.
    m_Settings->SetStackTraceType(6, 2);
    m_Settings->SetStackTraceType(-1, 2);
    EXPECT_EQ(6u, m_Settings->m_StackTraceTypes.size());
    EXPECT_EQ(0, m_Settings->GetStackTraceType(6));
    EXPECT_EQ(0, m_Settings->GetStackTraceType(-100));
    EXPECT_EQ(1, m_Settings->GetStackTraceType(0));
    EXPECT_EQ(0, m_Settings->GetStackTraceType(2));
}

TEST_F(PlayerSettingsRulesTest, TheSmallSettersStoreTheirValues)
{
    m_Settings->SetColorSpace(1);
    EXPECT_EQ(1, m_Settings->GetColorSpace());
    m_Settings->SetMTRendering(false);
    EXPECT_FALSE(m_Settings->GetMTRendering());
    m_Settings->SetSubmitAnalytics(false);
    EXPECT_FALSE(m_Settings->GetSubmitAnalytics());
    m_Settings->SetWiiUTVResolution(3);
    EXPECT_EQ(3, m_Settings->wiiUTVResolution);

    LogCapture log;
    m_Settings->SetMacFullscreenMode(0);
    EXPECT_EQ(1, m_Settings->macFullscreenMode);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use "
              "MacFullscreenMode.FullscreenWindow instead.",
              log.Entries()[0].message);
    EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode);
    m_Settings->SetMacFullscreenMode(2);
    EXPECT_EQ(2, m_Settings->macFullscreenMode);
    EXPECT_EQ(1u, log.Entries().size());
}
}

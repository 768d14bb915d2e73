#include "Runtime/Player/SplashScreen.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/EngineClasses/Testing/EngineClassesTestFixtures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Sprites/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

namespace SplashScreenTesting
{
double g_Now = 0.0;
Sprite* g_EngineLogo = nullptr;

double ReadTestClock()
{
    return g_Now;
}

Sprite* FindTestEngineLogo()
{
    return g_EngineLogo;
}
} // namespace SplashScreenTesting

using namespace SplashScreenTesting;

// The player settings in slot 0, the clock the test moves and an engine logo of its own (64 x 32).
class SplashScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetSplashScreen();
        g_Now = 100.0;
        SetSplashScreenClock(&ReadTestClock);
        m_Previous = GetGlobalManagerOrNull(kPlayerSettingsSlot);
        m_Settings = static_cast<PlayerSettings*>(
            Object::CreateByFactory(&g_PlayerSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->ResetToDefaults();
        SetGlobalManager(kPlayerSettingsSlot, m_Settings);
        g_EngineLogo = NewLogo(64, 32);
        SetSplashEngineLogoLookup(&FindTestEngineLogo);
        Splash().m_ShowZanthSplashScreen = true;
        Splash().m_ShowZanthSplashLogo = true;
        Splash().m_SplashScreenLogos.clear();
    }
    void TearDown() override
    {
        SetSplashEngineLogoLookup(nullptr);
        SetSplashScreenClock(nullptr);
        ResetSplashScreen();
        SetGlobalManager(kPlayerSettingsSlot, m_Previous);
        DestroyObjectNow(m_Settings);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        g_EngineLogo = nullptr;
    }

    SplashScreenSettings& Splash() { return m_Settings->m_SplashScreen; }

    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->ResetToDefaults();
        texture->Resize(width, height, kTexFormatRGBA32, false);
        m_Objects.push_back(texture);
        return texture;
    }
    Sprite* NewLogo(int width, int height)
    {
        Texture2D* texture = NewTexture(width, height);
        Sprite* sprite = static_cast<Sprite*>(Object::CreateByFactory(&g_SpriteClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        sprite->ResetToDefaults();
        sprite->Initialize(*texture, Rectf(0, 0, static_cast<float>(width), static_cast<float>(height)), Vector2f(0.5f, 0.5f),
                           100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1, false, nullptr);
        m_Objects.push_back(sprite);
        return sprite;
    }
    void AddLogo(Sprite* sprite, float duration)
    {
        SplashScreenLogo logo;
        logo.logo.instanceID = sprite != nullptr ? sprite->GetInstanceID() : 0;
        logo.duration = duration;
        Splash().m_SplashScreenLogos.push_back(logo);
    }
    // The state after the clock has moved to `seconds` past the start.
    int StateAt(double seconds)
    {
        g_Now = 100.0 + seconds;
        IsSplashScreenFinished();
        return GetSplashScreenStatus().state;
    }

    PlayerSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(SplashScreenTest, TheEngineLogoAloneShowsTwoSecondsThenTheBackgroundFadesForHalfASecond)
{
    EXPECT_FALSE(IsSplashScreenFinished()) << "enabled and not begun";
    BeginSplashScreen();
    const SplashScreenStatus status = GetSplashScreenStatus();
    EXPECT_EQ(kSplashShowingLogos, status.state);
    EXPECT_DOUBLE_EQ(2.0, status.phaseDuration);
    EXPECT_FLOAT_EQ(2.0f, status.totalDuration);
    EXPECT_FALSE(status.engineLogoBelow);
    EXPECT_NE(nullptr, status.currentTexture);

    EXPECT_EQ(kSplashShowingLogos, StateAt(1.99));
    EXPECT_FALSE(HasSplashLogosEnded());
    EXPECT_EQ(kSplashFadingOut, StateAt(2.0));
    EXPECT_TRUE(HasSplashLogosEnded());
    EXPECT_EQ(kSplashFadingOut, StateAt(2.49));
    EXPECT_EQ(kSplashFinished, StateAt(2.5));
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, LogoPhasesLastAtLeastTwoSecondsAndTheEngineLogoStripRunsUnderThem)
{
    Sprite* first = NewLogo(32, 32);
    Sprite* second = NewLogo(16, 32);
    AddLogo(first, 0.5f);
    AddLogo(second, 3.0f);
    // A stored negative duration counts as two seconds as well.
    AddLogo(nullptr, -4.0f);
    BeginSplashScreen();
    SplashScreenStatus status = GetSplashScreenStatus();
    EXPECT_TRUE(status.engineLogoBelow) << "the engine logo is not listed";
    EXPECT_FLOAT_EQ(7.0f, status.totalDuration);
    EXPECT_DOUBLE_EQ(2.0, status.phaseDuration);

    EXPECT_EQ(kSplashShowingLogos, StateAt(2.0));
    status = GetSplashScreenStatus();
    EXPECT_EQ(1, status.logoIndex);
    EXPECT_DOUBLE_EQ(3.0, status.phaseDuration);
    // The entry without a sprite is a blank phase of its full length.
    EXPECT_EQ(kSplashShowingLogos, StateAt(5.0));
    status = GetSplashScreenStatus();
    EXPECT_EQ(2, status.logoIndex);
    EXPECT_EQ(nullptr, status.currentTexture);
    EXPECT_DOUBLE_EQ(2.0, status.phaseDuration);
    EXPECT_EQ(kSplashShowingLogos, StateAt(6.9));
    EXPECT_EQ(kSplashFadingOut, StateAt(7.0));
}

TEST_F(SplashScreenTest, TheListedEngineLogoShowsInItsPlaceWithoutTheStrip)
{
    AddLogo(NewLogo(32, 32), 1.0f);
    AddLogo(g_EngineLogo, 2.5f);
    BeginSplashScreen();
    EXPECT_FALSE(GetSplashScreenStatus().engineLogoBelow);
    EXPECT_FLOAT_EQ(4.5f, GetSplashScreenStatus().totalDuration);
    EXPECT_EQ(kSplashShowingLogos, StateAt(2.0));
    EXPECT_DOUBLE_EQ(2.5, GetSplashScreenStatus().phaseDuration);
    EXPECT_NE(nullptr, GetSplashScreenStatus().currentTexture);
}

TEST_F(SplashScreenTest, WithoutAnyLogoTheLogoPhaseEndsAtTheFirstUpdate)
{
    Splash().m_ShowZanthSplashLogo = false;
    BeginSplashScreen();
    EXPECT_DOUBLE_EQ(0.0, GetSplashScreenStatus().phaseDuration) << "kept from the fresh state";
    EXPECT_EQ(kSplashFadingOut, StateAt(0.0));
    EXPECT_EQ(kSplashFinished, StateAt(0.5));
}

TEST_F(SplashScreenTest, AMissingEngineLogoStopsThePreparationAfterTheZoom)
{
    g_EngineLogo = nullptr;
    AddLogo(NewLogo(32, 32), 3.0f);
    BeginSplashScreen();
    const SplashScreenStatus status = GetSplashScreenStatus();
    EXPECT_FLOAT_EQ(0.0f, status.totalDuration);
    EXPECT_EQ(nullptr, status.currentTexture);
}

TEST_F(SplashScreenTest, PauseHoldsTheClockAndFadingOutWorksFromAnyState)
{
    BeginSplashScreen();
    g_Now = 101.0;
    SetSplashScreenPaused(true);
    EXPECT_EQ(kSplashShowingLogos, StateAt(10.0)) << "paused: no state change";
    g_Now = 110.0;
    SetSplashScreenPaused(false);
    // One second of the phase had passed before the pause.
    EXPECT_EQ(kSplashShowingLogos, StateAt(10.99));
    EXPECT_EQ(kSplashFadingOut, StateAt(11.0));

    for (int start : {kSplashNotStarted, kSplashShowingLogos, kSplashFinished})
    {
        ResetSplashScreen();
        g_Now = 200.0;
        if (start != kSplashNotStarted)
            BeginSplashScreen();
        if (start == kSplashFinished)
        {
            FadeOutSplashScreen();
            g_Now = 201.0;
            IsSplashScreenFinished();
        }
        g_Now = 300.0;
        FadeOutSplashScreen();
        EXPECT_EQ(kSplashFadingOut, GetSplashScreenStatus().state) << start;
        EXPECT_DOUBLE_EQ(0.5, GetSplashScreenStatus().phaseDuration) << start;
    }
}

TEST_F(SplashScreenTest, BeforeABeginTheSplashIsFinishedOnlyWhenDisabled)
{
    EXPECT_FALSE(IsSplashScreenFinished());
    Splash().m_ShowZanthSplashScreen = false;
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_EQ(kSplashNotStarted, GetSplashScreenStatus().state) << "asking begins nothing";
    // Begun by hand, the sequence runs whatever the setting says.
    BeginSplashScreen();
    EXPECT_FALSE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, TheContrastPushMovesTheBackgroundAwayFromTheLogosColour)
{
    struct Case
    {
        int style;
        ColorRGBA color;
        float opacity;
        ColorRGBA expected;
    };
    const Case cases[] = {
        // The white logo: a bright background is darkened towards opaque black, f = (1 - 0.5 / 0.8) * 1.
        {1, ColorRGBA(0.8f, 0.4f, 0.2f, 0.5f), 1.0f, ColorRGBA(0.5f, 0.25f, 0.125f, 0.6875f)},
        {1, ColorRGBA(0.5f, 0.4f, 0.2f, 1.0f), 1.0f, ColorRGBA(0.5f, 0.4f, 0.2f, 1.0f)},
        // The dark logo: a dark background is lightened towards opaque white, f = (1 - 0.5 / 0.8) / 2.
        {0, ColorRGBA(0.4f, 0.2f, 0.6f, 0.0f), 0.5f, ColorRGBA(0.5125f, 0.35f, 0.675f, 0.1875f)},
        {0, ColorRGBA(0.5f, 0.6f, 0.7f, 1.0f), 1.0f, ColorRGBA(0.5f, 0.6f, 0.7f, 1.0f)},
        // No push below an opacity of zero.
        {0, ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f), -2.0f, ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        Splash().m_SplashScreenLogoStyle = c.style;
        Splash().m_SplashScreenBackgroundColor = c.color;
        Splash().m_SplashScreenOverlayOpacity = c.opacity;
        const ColorRGBA pushed = GetSplashBackgroundColor();
        EXPECT_NEAR(c.expected.r, pushed.r, 1e-6f) << c.style << " " << c.opacity;
        EXPECT_NEAR(c.expected.g, pushed.g, 1e-6f) << c.style << " " << c.opacity;
        EXPECT_NEAR(c.expected.b, pushed.b, 1e-6f) << c.style << " " << c.opacity;
        EXPECT_NEAR(c.expected.a, pushed.a, 1e-6f) << c.style << " " << c.opacity;
    }
    // Over a background image the tint is white.
    Splash().m_SplashScreenBackgroundLandscape.instanceID = NewTexture(8, 8)->GetInstanceID();
    EXPECT_FLOAT_EQ(1.0f, GetSplashBackgroundColor().g);
}

TEST_F(SplashScreenTest, APortraitImageIsTakenOnlyOnAScreenTallerThanWide)
{
    Texture2D* landscape = NewTexture(16, 9);
    Texture2D* portrait = NewTexture(9, 16);
    Splash().m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 0.5f);
    Splash().m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.5f, 0.5f, 0.5f);
    Splash().m_SplashScreenBackgroundPortrait.instanceID = portrait->GetInstanceID();
    const Rectf wide(0.0f, 0.0f, 1920.0f, 1080.0f);
    const Rectf tall(0.0f, 0.0f, 1080.0f, 1920.0f);
    // Without a landscape image there is no image at all.
    EXPECT_EQ(nullptr, GetSplashBackgroundTexture(tall));
    Splash().m_SplashScreenBackgroundLandscape.instanceID = landscape->GetInstanceID();
    EXPECT_EQ(landscape, GetSplashBackgroundTexture(wide));
    EXPECT_FLOAT_EQ(0.5f, GetSplashBackgroundUVs(wide).height);
    EXPECT_EQ(portrait, GetSplashBackgroundTexture(tall));
    EXPECT_FLOAT_EQ(0.5f, GetSplashBackgroundUVs(tall).y);
    // A square screen is not taller than wide.
    EXPECT_EQ(landscape, GetSplashBackgroundTexture(Rectf(0.0f, 0.0f, 100.0f, 100.0f)));
}

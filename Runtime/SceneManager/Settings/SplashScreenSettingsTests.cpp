#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
class SplashScreenSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Settings->ResetToDefaults();
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Settings);
        for (Object* made : m_Made)
            DestroyObjectNow(made);
    }

    PlayerSettings* ReadBack(bool swapped)
    {
        PlayerSettings* read = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Made.push_back(read);
        EXPECT_TRUE(RoundTripThroughMemory(*m_Settings, *read, swapped));
        return read;
    }

    // Where the logo list's count lies in the written stream: after the GUID (16), five values with
    // their padding (20), two empty strings (8), the cursor (12 + 8), the colour (16), the two flags
    // with padding (4), four values (16), four floats (16) and two rectangles (32).
    static constexpr size_t kLogoCountPosition = 16 + 20 + 8 + 20 + 16 + 4 + 16 + 16 + 32;

    SplashScreenSettings& Splash() { return m_Settings->m_SplashScreen; }

    PlayerSettings* m_Settings = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(SplashScreenSettingsTest, AResetGivesTheDefaultsAndKeepsTheLogos)
{
    SplashScreenLogo logo;
    logo.duration = 2.5f;
    Splash().m_SplashScreenLogos.push_back(logo);
    // Every field away from its default first, so that the reset is seen writing each one.
    Splash().m_ShowZanthSplashScreen = false;
    Splash().m_ShowZanthSplashLogo = false;
    Splash().m_SplashScreenLogoStyle = 3;
    Splash().m_SplashScreenAnimation = 2;
    Splash().m_SplashScreenDrawMode = 1;
    Splash().m_SplashScreenOverlayOpacity = 0.25f;
    Splash().m_SplashScreenBackgroundAnimationZoom = 4.0f;
    Splash().m_SplashScreenLogoAnimationZoom = 4.0f;
    Splash().m_SplashScreenBackgroundLandscapeAspect = 4.0f;
    Splash().m_SplashScreenBackgroundPortraitAspect = 4.0f;
    Splash().m_SplashScreenBackgroundColor = ColorRGBA(1.0f, 1.0f, 1.0f, 0.5f);
    Splash().m_SplashScreenBackgroundLandscapeUvs = Rectf(0.5f, 0.5f, 2.0f, 2.0f);
    Splash().m_SplashScreenBackgroundPortraitUvs = Rectf(0.5f, 0.5f, 2.0f, 2.0f);
    Splash().Reset();
    EXPECT_EQ(m_Settings, Splash().m_Owner);
    EXPECT_TRUE(Splash().m_ShowZanthSplashScreen);
    EXPECT_TRUE(Splash().m_ShowZanthSplashLogo);
    EXPECT_EQ(1, Splash().m_SplashScreenLogoStyle);
    EXPECT_EQ(1, Splash().m_SplashScreenAnimation);
    EXPECT_EQ(0, Splash().m_SplashScreenDrawMode);
    EXPECT_EQ(1.0f, Splash().m_SplashScreenOverlayOpacity);
    EXPECT_EQ(1.0f, Splash().m_SplashScreenBackgroundAnimationZoom);
    EXPECT_EQ(1.0f, Splash().m_SplashScreenLogoAnimationZoom);
    EXPECT_EQ(1.0f, Splash().m_SplashScreenBackgroundLandscapeAspect);
    EXPECT_EQ(1.0f, Splash().m_SplashScreenBackgroundPortraitAspect);
    const ColorRGBA& color = Splash().m_SplashScreenBackgroundColor;
    EXPECT_EQ(0.13333334f, color.r);
    EXPECT_EQ(0.17254902f, color.g);
    EXPECT_EQ(0.21176471f, color.b);
    EXPECT_EQ(1.0f, color.a);
    for (const Rectf* uvs : {&Splash().m_SplashScreenBackgroundLandscapeUvs, &Splash().m_SplashScreenBackgroundPortraitUvs})
    {
        EXPECT_EQ(0.0f, uvs->x);
        EXPECT_EQ(0.0f, uvs->y);
        EXPECT_EQ(1.0f, uvs->width);
        EXPECT_EQ(1.0f, uvs->height);
    }
    ASSERT_EQ(1u, Splash().m_SplashScreenLogos.size());
    EXPECT_EQ(2.5f, Splash().m_SplashScreenLogos[0].duration);
}

TEST_F(SplashScreenSettingsTest, ANegativeBackgroundAspectReadsAsZero)
{
    struct Case
    {
        float stored;
        float read;
    };
    // The limit is zero itself: the smallest negative value is clamped, a zero of either sign is kept
    // as it was stored.
    const float kSmallestNegative = -std::numeric_limits<float>::denorm_min();
    for (Case c : {Case{-2.5f, 0.0f}, Case{kSmallestNegative, 0.0f}, Case{0.0f, 0.0f}, Case{-0.0f, -0.0f},
                   Case{1.75f, 1.75f}})
    {
        for (bool swapped : {false, true})
        {
            // Written through memory without the clamp: the writer clamps its own object as it writes.
            Splash().m_SplashScreenBackgroundLandscapeAspect = c.stored;
            Splash().m_SplashScreenBackgroundPortraitAspect = c.stored;
            dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
            EXPECT_EQ(c.read, Splash().m_SplashScreenBackgroundLandscapeAspect);
            PlayerSettings* read = ReadBack(swapped);
            EXPECT_EQ(c.read, read->m_SplashScreen.m_SplashScreenBackgroundLandscapeAspect) << c.stored;
            EXPECT_EQ(c.read, read->m_SplashScreen.m_SplashScreenBackgroundPortraitAspect) << c.stored;
            EXPECT_EQ(std::signbit(c.read), std::signbit(read->m_SplashScreen.m_SplashScreenBackgroundPortraitAspect))
                << c.stored;
        }
    }
}

TEST_F(SplashScreenSettingsTest, TheLogoListStreamsAsACountAndEachLogosReferenceAndDuration)
{
    dynamic_array<uint8_t> empty = WrittenBytesOf(*m_Settings);
    int32_t count = -1;
    memcpy(&count, empty.data() + kLogoCountPosition, 4);
    EXPECT_EQ(0, count);

    SplashScreenLogo first;
    first.logo.instanceID = 40;
    first.duration = 1.5f;
    SplashScreenLogo second;
    second.logo.instanceID = 42;
    second.duration = 3.0f;
    Splash().m_SplashScreenLogos.push_back(first);
    Splash().m_SplashScreenLogos.push_back(second);
    dynamic_array<uint8_t> two = WrittenBytesOf(*m_Settings);
    ASSERT_EQ(empty.size() + 2 * 16, two.size());
    const uint8_t* at = two.data() + kLogoCountPosition;
    memcpy(&count, at, 4);
    EXPECT_EQ(2, count);
    for (int i = 0; i < 2; ++i)
    {
        int32_t id;
        int64_t path;
        float duration;
        memcpy(&id, at + 4 + i * 16, 4);
        memcpy(&path, at + 8 + i * 16, 8);
        memcpy(&duration, at + 16 + i * 16, 4);
        EXPECT_EQ(i == 0 ? 40 : 42, id);
        EXPECT_EQ(0, path);
        EXPECT_EQ(i == 0 ? 1.5f : 3.0f, duration);
    }
    for (bool swapped : {false, true})
    {
        PlayerSettings* read = ReadBack(swapped);
        ASSERT_EQ(2u, read->m_SplashScreen.m_SplashScreenLogos.size());
        EXPECT_EQ(42, read->m_SplashScreen.m_SplashScreenLogos[1].logo.instanceID);
        EXPECT_EQ(3.0f, read->m_SplashScreen.m_SplashScreenLogos[1].duration);
    }
}

TEST_F(SplashScreenSettingsTest, AStoredLogoCountBeyondTheDataReadsNoLogos)
{
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
    const int32_t hugeCount = 0x10000000;
    memcpy(bytes.data() + kLogoCountPosition, &hugeCount, 4);
    PlayerSettings* read = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
    m_Made.push_back(read);
    ObjectTestFixtures::SilencedConsole quiet;
    ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, 0, kMemTest);
    EXPECT_TRUE(read->m_SplashScreen.m_SplashScreenLogos.empty());
    // Whatever followed is read from the wrong place, but the object stays usable.
    EXPECT_EQ(6u, read->m_StackTraceTypes.size());
}

// A logo takes at least its reference (12 bytes) and its duration (4): the largest count the bytes
// after it could hold is taken, one more is refused.
TEST_F(SplashScreenSettingsTest, AStoredLogoCountIsHeldAgainstSixteenBytesALogo)
{
    const dynamic_array<uint8_t> written = WrittenBytesOf(*m_Settings);
    const size_t left = written.size() - (kLogoCountPosition + 4);
    ASSERT_GT(left, 32u);
    for (const bool fits : {true, false})
    {
        SCOPED_TRACE(fits);
        dynamic_array<uint8_t> bytes(written);
        const int32_t count = static_cast<int32_t>(left / 16) + (fits ? 0 : 1);
        memcpy(bytes.data() + kLogoCountPosition, &count, 4);
        PlayerSettings* read = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Made.push_back(read);
        ObjectTestFixtures::SilencedConsole quiet;
        ReadSerializedDataFromVector(
            read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            bytes, 0, kMemTest);
        EXPECT_EQ(fits ? size_t(count) : 0u, read->m_SplashScreen.m_SplashScreenLogos.size());
    }
}
}

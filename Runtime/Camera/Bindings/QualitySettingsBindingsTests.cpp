// The QualitySettings bindings under the managed runtime, driven by Testing/QualityBindingScripts.cs:
// the clamps as scripts read them, the remembered level and the screen requests a switch makes.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_QualityClassForBindingTests = (AddCoreClassHookInstallerForTests(&QualitySettings::InstallClassHooks), true);

// Counts the resolution requests a level switch or a display setter makes; records them as the base does.
class CountingScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    void ReapplyResolution() override
    {
        ++reapplied;
        ScreenManager::ReapplyResolution();
    }
    int reapplied = 0;
};

QualitySettings* NewQualitySettings()
{
    return static_cast<QualitySettings*>(
        Object::CreateByFactory(&g_QualitySettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

class QualitySettingsBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        (void)g_QualityClassForBindingTests;
        ObjectBindingTest::SetUp();
        DestroyPlayerPrefsStore(nullptr);
        m_SavedQuality = GetGlobalManager(kQualitySettingsSlot);
        m_Quality = NewQualitySettings();
        ASSERT_NE(nullptr, m_Quality);
        // The six standard levels, "Fantastic" in force.
        m_Quality->ResetToDefaults();
        SetGlobalManager(kQualitySettingsSlot, m_Quality);
        m_SavedScreen = GetScreenManagerIfAny();
        SetScreenManager(&m_Screen);
        m_SavedDevice = GetGfxDevice();
        SetThreadGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetThreadGfxDevice(m_SavedDevice);
        SetScreenManager(m_SavedScreen);
        SetGlobalManager(kQualitySettingsSlot, m_SavedQuality);
        if (m_Quality != nullptr)
            DestroyObjectNow(m_Quality);
        DestroyPlayerPrefsStore(nullptr);
        ObjectBindingTest::TearDown();
    }

    static std::string Call(const char* method) { return StringOf(CallScript("QualityCalls", method)); }
    template<class... Arguments>
    static int CallInt(const char* method, Arguments... values)
    {
        return ValueOf<int>(CallScript("QualityCalls", method, values...));
    }
    std::string Pending() const
    {
        return std::to_string(m_Screen.GetPendingWidth()) + "x" + std::to_string(m_Screen.GetPendingHeight());
    }

    QualitySettings* m_Quality = nullptr;
    Object* m_SavedQuality = nullptr;
    CountingScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
};

TEST_F(QualitySettingsBindingsTest, TheAreaHoldsEveryQualityBindingAfterThePortalsAndTheRenderSettings)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    ASSERT_NE(nullptr, area);
    // The occlusion area and portal (6) and the render settings (48) come first.
    ASSERT_NE(nullptr, area->names[6 + 48]);
    EXPECT_STREQ("ZanthEngine.QualitySettings::get_names", area->names[6 + 48]);
    int count = 0;
    for (int i = 0; area->names[i] != nullptr; ++i)
        if (std::string(area->names[i]).rfind("ZanthEngine.QualitySettings::", 0) == 0)
        {
            EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
            ++count;
        }
    EXPECT_EQ(57, count);
}

TEST_F(QualitySettingsBindingsTest, ScriptsReadEachSettingAsTheManagersClampLeftIt)
{
    EXPECT_EQ("cascades=1,2,4 aa=0,2,4,8 frames=10,-1,0 blend=1,2,4 upload=1,33,2,512 shadows=2 resolution=0 vsync=2 "
              "textures=10 aniso=2 bias=0.01 maxlod=7 budget=-3 distance=0 split2=1",
              Call("Clamps"));
    // The queued frames are the calling thread's device's, never the level's.
    EXPECT_EQ(0, m_Device.GetMaxBufferedFrames());
    // Any nonzero byte is true, and false clears all four.
    EXPECT_EQ("1111", StringOf(CallScript("QualityCalls", "Bools", 2)));
    EXPECT_EQ("0000", StringOf(CallScript("QualityCalls", "Bools", 0)));
}

TEST_F(QualitySettingsBindingsTest, TheFourSplitStoresItsClampAndLeavesTheCallersVector)
{
    EXPECT_EQ("0,0.5,1|-0.5,0.5,2", StringOf(CallScript("QualityCalls", "Split4", -0.5f, 0.5f, 2.0f)));
    EXPECT_EQ(Vector3f(0.0f, 0.5f, 1.0f), m_Quality->GetCurrent().shadowCascade4Split);
}

TEST_F(QualitySettingsBindingsTest, ANegativePixelLightCountStaysUntilATextureSetterChecksTheLevels)
{
    EXPECT_EQ("-4 0", Call("PixelLightsUntilAConsistencyCheck"));
}

TEST_F(QualitySettingsBindingsTest, EverySwitchIsRememberedAndAReloadedManagerComesUpAtThatLevel)
{
    EXPECT_EQ(0, CallInt("SetCurrentLevel", -5));
    EXPECT_EQ(0, PlayerPrefs::GetInt(kGraphicsQualityPreference, -1));
    EXPECT_EQ(5, CallInt("SetQualityLevel", 1000, false));
    EXPECT_EQ(5, PlayerPrefs::GetInt(kGraphicsQualityPreference, -1));
    // The unchanged index is written too, and the ends hold.
    PlayerPrefs::SetInt(kGraphicsQualityPreference, 99);
    EXPECT_EQ(5, CallInt("Increase"));
    EXPECT_EQ(5, PlayerPrefs::GetInt(kGraphicsQualityPreference, -1));
    EXPECT_EQ(0, CallInt("SetCurrentLevel", 0));
    PlayerPrefs::SetInt(kGraphicsQualityPreference, 99);
    EXPECT_EQ(0, CallInt("Decrease"));
    EXPECT_EQ(0, PlayerPrefs::GetInt(kGraphicsQualityPreference, -1));

    EXPECT_EQ(2, CallInt("SetCurrentLevel", 2));
    QualitySettings* reloaded = NewQualitySettings();
    ASSERT_NE(nullptr, reloaded);
    reloaded->ResetToDefaults();
    reloaded->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(2, reloaded->GetCurrentIndex());
    DestroyObjectNow(reloaded);
}

TEST_F(QualitySettingsBindingsTest, OnlyAnExpensiveSwitchOntoOtherAntiAliasingRequestsTheResolution)
{
    // The standard levels: "Fastest" without anti-aliasing, "Fantastic" with 8 samples.
    ASSERT_NE(m_Quality->GetLevel(0).antiAliasing, m_Quality->GetLevel(5).antiAliasing);
    EXPECT_EQ(0, CallInt("SetQualityLevel", 0, false));
    EXPECT_EQ(0, m_Screen.reapplied);
    EXPECT_EQ("-1x-1", Pending());
    EXPECT_EQ(5, CallInt("SetCurrentLevel", 5));
    EXPECT_EQ(1, m_Screen.reapplied);
    EXPECT_EQ("640x480", Pending());
}

TEST_F(QualitySettingsBindingsTest, NamesKeepTheirStoredLengthAndBothColourSpacesAreThePlayerSettings)
{
    EXPECT_EQ("Fastest:7;Fast:4;Simple:6;Good:4;Beautiful:9;Fantastic:9", Call("Names"));
    const_cast<QualitySetting&>(m_Quality->GetLevel(1)).name.assign("Fa\0st", 5);
    EXPECT_EQ("Fastest:7;Fa\\0st:5;Simple:6;Good:4;Beautiful:9;Fantastic:9", Call("Names"));
    const std::string colour = Call("ColorSpaces");
    EXPECT_EQ(colour.substr(0, colour.find(',')), colour.substr(colour.find(',') + 1));
}

// Without a manager, or with one that has no level, scripts read zeros and nothing is written.
TEST_F(QualitySettingsBindingsTest, WithoutLevelsTheGettersAnswerZeroAndTheSettersChangeNothing)
{
    SetGlobalManager(kQualitySettingsSlot, nullptr);
    // The queued frames are the device's, with or without levels.
    m_Device.SetMaxBufferedFrames(3);
    EXPECT_EQ("0 lights=0 distance=0 aa=0 frames=3", Call("Describe"));
    EXPECT_EQ(0, CallInt("SetCurrentLevel", 3));
    EXPECT_EQ("", Call("Names"));
    QualitySettings* empty = NewQualitySettings();
    ASSERT_NE(nullptr, empty);
    SetGlobalManager(kQualitySettingsSlot, empty);
    EXPECT_EQ(0, CallInt("SetCurrentLevel", 3));
    EXPECT_EQ("0,0,0|-0.5,0.5,2", StringOf(CallScript("QualityCalls", "Split4", -0.5f, 0.5f, 2.0f)));
    EXPECT_EQ("0 lights=0 distance=0 aa=0 frames=3", Call("Describe"));
    EXPECT_EQ(-1, PlayerPrefs::GetInt(kGraphicsQualityPreference, -1));
    SetGlobalManager(kQualitySettingsSlot, m_Quality);
    DestroyObjectNow(empty);
}
} // namespace

// GoogleTest and the settings fixtures come before Xlib, whose macros (None, Bool) would break them.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"

#include "Runtime/Screen/Linux/DisplayManager.h"
#include "Runtime/Screen/Linux/ScreenSelector.h"

#include "Runtime/Screen/Linux/Testing/ScreenSelectorTestFolder.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <string>
#include <sys/stat.h>

class ScreenSelectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SharedXvfbEnvironment::Server().Available())
            GTEST_SKIP() << kXvfbMissingMessage;
        m_Settings = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->ResetToDefaults();
        m_Settings->productName = "Selector Product";
        m_Settings->defaultScreenWidth = 1000;
        m_Settings->defaultScreenHeight = 700;
        m_Settings->defaultIsFullScreen = false;
        // Console text stays on standard output, where the test reads it, instead of a player log.
        m_Settings->usePlayerLog = false;
        SetGlobalManager(kPlayerSettingsSlot, m_Settings);

        m_Folder = MakeTemporaryFolderForTest();
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_TRUE(ScreenSelectorTestFolder::ShipTestLibrary(m_Folder));
    }

    void TearDown() override
    {
        if (m_Settings == nullptr)
            return;
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DestroyObjectNow(m_Settings);
        ScreenSelectorTestFolder::Remove(m_Folder);
    }

    // The selector runs in a child: it opens the default display and writes preferences. With two
    // displays, the display table holds "DP-1" and "HDMI-1" first.
    ChildProcessResult Show(const std::string& folder, bool withTwoDisplays = false)
    {
        const std::string display = SharedXvfbEnvironment::Server().Name();
        return RunInChildProcess([&display, &folder, withTwoDisplays] {
            if (withTwoDisplays)
            {
                const DisplayScanOutput first[] = {{true, true, "DP-1"}};
                const DisplayScanOutput second[] = {{true, true, "HDMI-1"}};
                const DisplayScanCrtc crtcs[] = {{1920, 1080, first, 1}, {1280, 1024, second, 1}};
                QuietConsole quiet;
                RecordDisplaysFromCrtcs(crtcs, 2);
            }
            setenv("DISPLAY", display.c_str(), 1);
            const bool answered = ShowScreenSelectorInDataFolder(folder.c_str());
            printf("answered %d\n", answered ? 1 : 0);
        });
    }

    PlayerSettings* m_Settings = nullptr;
    std::string m_Folder;
};

TEST_F(ScreenSelectorTest, DialogLibraryReceivesTheElevenCallbacks)
{
    m_Settings->displayResolutionDialog = 1;
    const ChildProcessResult result = Show(m_Folder, true);
    ASSERT_TRUE(result.exited);
    const std::string& out = result.standardOutput;
    const std::string expected[] = {
        "setup 1 callbacks 11 handle 1\n",
        "title [Selector Product Configuration]\n",
        "icon [" + m_Folder + "/Resources/ZanthPlayer.png]\n",
        "banner [" + m_Folder + "/Plugins/x86/ScreenSelector.png]\n",
        // The stored size is the nearest listed one: 960 x 720 is 60 away from 1000 x 700.
        "stored 960 x 720 windowed 1\n",
        "chosen 1280 x 720 windowed 1\n",
        "quality names 0 level 0\n",
        "quality level 3\n",
        "displays 2 monitor 0\n",
        // Each display once, however often the dialog asks.
        "display names [DP-1] [HDMI-1]\n",
        "monitor 1\n",
        "row 0 [] [] [] configured 0\n",
        "answered 1\n",
    };
    for (const std::string& line : expected)
        EXPECT_NE(std::string::npos, out.find(line)) << line << "in:\n" << out;
    EXPECT_NE(std::string::npos, out.find(" last 1920 x 1080\n")) << out;
}

TEST_F(ScreenSelectorTest, AskOnlyWithTheSwitchDoesNotLoadTheLibrary)
{
    m_Settings->displayResolutionDialog = 2;
    const ChildProcessResult result = Show(m_Folder);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ("answered 1\n", result.standardOutput);

    m_Settings->displayResolutionDialog = 0;
    EXPECT_EQ("answered 1\n", Show(m_Folder).standardOutput);
}

TEST_F(ScreenSelectorTest, MissingLibraryIsLoggedAndStartUpGoesOn)
{
    m_Settings->displayResolutionDialog = 1;
    const std::string missing = m_Folder + "/nowhere";
    const ChildProcessResult result = Show(missing);
    ASSERT_TRUE(result.exited) << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardError;
    EXPECT_EQ(0u, result.standardOutput.find("Error loading " + missing + "/Plugins/x86/ScreenSelector.so: "))
        << result.standardOutput;
    EXPECT_NE(std::string::npos, result.standardOutput.find("answered 1\n")) << "[" << result.standardOutput << "]";
}

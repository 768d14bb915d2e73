#include "Runtime/Player/ApplicationServices.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/EngineClasses/Testing/EngineClassesTestFixtures.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"
#include "Runtime/Player/PlayerFolders.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Screenshots.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ApplicationServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetApplicationServiceFunctions();
        InstallApplicationServices();
        m_Services = GetApplicationServiceFunctions();
        ASSERT_NE(nullptr, m_Services);
    }
    void TearDown() override
    {
        ClearScreenshotRequest();
        SetApplicationServiceFunctions(m_Previous);
    }

    const ApplicationServiceFunctions* m_Previous = nullptr;
    const ApplicationServiceFunctions* m_Services = nullptr;
};

TEST_F(ApplicationServicesTest, TheFoldersAreThePlayersOwnEachInItsPlace)
{
    EXPECT_EQ(&GetPersistentDataPath, m_Services->getPersistentDataPath);
    EXPECT_EQ(&GetTemporaryCachePath, m_Services->getTemporaryCachePath);
}

TEST_F(ApplicationServicesTest, TheFrameRateTargetIsThePlayerLoopsAndStoredUnchanged)
{
    const int saved = GetTargetFrameRate();
    for (int rate : {144, -3, 100000})
    {
        m_Services->setTargetFrameRate(rate);
        EXPECT_EQ(rate, GetTargetFrameRate());
        EXPECT_EQ(rate, m_Services->getTargetFrameRate());
    }
    SetTargetFrameRate(saved);
}

TEST_F(ApplicationServicesTest, RunningInTheBackgroundIsThePlayerSettingsFlag)
{
    Object* previous = GetGlobalManagerOrNull(kPlayerSettingsSlot);
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    m_Services->setRunInBackground(true);
    EXPECT_FALSE(m_Services->getRunInBackground()) << "no settings: nothing to store";
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::CreateByFactory(&g_PlayerSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    settings->runInBackground = false;
    SetGlobalManager(kPlayerSettingsSlot, settings);
    m_Services->setRunInBackground(true);
    EXPECT_TRUE(settings->runInBackground);
    EXPECT_TRUE(m_Services->getRunInBackground());
    m_Services->setRunInBackground(false);
    EXPECT_FALSE(settings->runInBackground);
    SetGlobalManager(kPlayerSettingsSlot, previous);
    DestroyObjectNow(settings);
}

TEST_F(ApplicationServicesTest, QuitAndCancelQuitSetAndClearTheInputManagersRequest)
{
    Object* previous = GetGlobalManagerOrNull(kInputManagerSlot);
    Object* input = Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, input);
    SetGlobalManager(kInputManagerSlot, input);
    EXPECT_FALSE(IsQuitRequested());
    m_Services->requestQuit();
    EXPECT_TRUE(IsQuitRequested());
    m_Services->cancelQuit();
    EXPECT_FALSE(IsQuitRequested());
    SetGlobalManager(kInputManagerSlot, previous);
    DestroyObjectNow(input);
}

// Relative names are taken from the file layer's current folder, as every path a script gives.
TEST_F(ApplicationServicesTest, AScreenshotRequestIsRecordedAbsoluteWithItsFactorClamped)
{
    const bool ownsFileSystem = !HasFileSystem();
    if (ownsFileSystem)
        CreateFileSystem();
    const std::string previousFolder = GetFileSystem()->GetCurrentDirectory();
    GetFileSystem()->SetCurrentDirectory("/tmp");
    EXPECT_FALSE(IsScreenshotRequested());
    struct Case
    {
        int superSize;
        int recorded;
    };
    const Case cases[] = {{40, 16}, {-5, 0}, {0, 0}, {1, 1}, {2, 2}, {16, 16}, {17, 16}};
    for (const Case& c : cases)
    {
        m_Services->requestScreenshot("shots/first.png", c.superSize);
        EXPECT_TRUE(IsScreenshotRequested());
        EXPECT_EQ(c.recorded, GetRequestedScreenshotSuperSize()) << c.superSize;
    }
    EXPECT_EQ("/tmp/shots/first.png", GetRequestedScreenshotPath());
    // A second request replaces the first; an absolute path stays as it is.
    m_Services->requestScreenshot("/tmp/second.png", 3);
    EXPECT_EQ("/tmp/second.png", GetRequestedScreenshotPath());
    EXPECT_EQ(3, GetRequestedScreenshotSuperSize());
    ClearScreenshotRequest();
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_EQ("", GetRequestedScreenshotPath());
    EXPECT_EQ(0, GetRequestedScreenshotSuperSize());
    GetFileSystem()->SetCurrentDirectory(previousFolder.c_str());
    if (ownsFileSystem)
        DestroyFileSystem();
}
} // namespace

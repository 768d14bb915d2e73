#include "Runtime/Player/Application/NativePlugins.h"

#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

using namespace ProjectSettingsTestFixtures;

namespace
{
// The search of these tests: "test plugin" is the test library, "missing" a path that does not
// exist, "empty" nothing; every other name comes back unchanged.
InlineString SearchForTests(const char* name)
{
    const std::string query(name);
    if (query == "test plugin")
        return InlineString(ZANTH_NATIVE_TEST_PLUGIN_PATH);
    if (query == "missing")
        return InlineString("/nonexistent/folder/libmissing.so");
    if (query == "empty")
        return InlineString("");
    return InlineString(name);
}

class NativePluginsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        ClearPreloadedNativePlugins();
        SetNativePluginSearch(&SearchForTests);
    }
    void TearDown() override
    {
        SetGlobalManager(kBuildSettingsSlot, nullptr);
        DestroyObjectNow(m_Settings);
        ForgetPreloadingEntries();
        SetNativePluginSearch(nullptr);
        SetPreloadNativePluginsFunction(nullptr);
        ClearPreloadedNativePlugins();
    }

    void Preload(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_Settings->preloadedPlugins.push_back(InlineString(name));
        SetGlobalManager(kBuildSettingsSlot, m_Settings);
    }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(NativePluginsTest, NothingIsLoadedWithoutBuildSettings)
{
    m_Settings->preloadedPlugins.push_back(InlineString("test plugin"));
    PreloadNativePlugins();
    EXPECT_TRUE(GetPreloadedNativePlugins().empty());
}

TEST_F(NativePluginsTest, EachFoundPluginIsOpenedWithItsEntryPointsAndTheOthersArePassedOver)
{
    Preload({"unchanged", "test plugin", "empty", "missing"});
    ObjectTestFixtures::SilencedConsole quiet;
    LogCapture log;
    PreloadNativePlugins();
    const dynamic_array<NativePlugin>& plugins = GetPreloadedNativePlugins();
    ASSERT_EQ(1u, plugins.size());
    const NativePlugin& plugin = plugins[0];
    EXPECT_STREQ("test plugin", plugin.name.c_str());
    EXPECT_STREQ(ZANTH_NATIVE_TEST_PLUGIN_PATH, plugin.path.c_str());
    ASSERT_NE(nullptr, plugin.library);
    EXPECT_EQ(dlsym(plugin.library, "ZanthPluginLoad"), plugin.pluginLoad);
    EXPECT_NE(nullptr, plugin.pluginLoad);
    EXPECT_NE(nullptr, plugin.pluginUnload);
    EXPECT_NE(nullptr, plugin.renderEvent);
    EXPECT_EQ(nullptr, plugin.setGraphicsDevice);
    EXPECT_EQ(nullptr, plugin.getAudioEffectDefinitions);
    // Only the library that does not open is reported, with the loader's own words.
    ASSERT_EQ(1u, log.Entries().size());
    const std::string expectedStart = "Couldn't open /nonexistent/folder/libmissing.so, error: ";
    EXPECT_EQ(expectedStart, log.Entries()[0].message.substr(0, expectedStart.size()));
    EXPECT_GT(log.Entries()[0].message.size(), expectedStart.size());
}

TEST_F(NativePluginsTest, WithoutASearchEveryNameComesBackUnchangedAndNothingLoads)
{
    SetNativePluginSearch(nullptr);
    Preload({"test plugin", ZANTH_NATIVE_TEST_PLUGIN_PATH});
    PreloadNativePlugins();
    EXPECT_TRUE(GetPreloadedNativePlugins().empty());
}

TEST_F(NativePluginsTest, TheBuildSettingsEntryPreloadsOnceTheManagersHaveLoaded)
{
    Preload({"test plugin"});
    ForgetPreloadingEntries();
    BuildSettings* loaded = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
    CallbackList<>& list = GetEngineCallbackLists().initializedEngineNoGraphics;
    ASSERT_EQ(1u, list.GetCount());
    list.Invoke();
    EXPECT_TRUE(GetPreloadedNativePlugins().empty());
    InstallNativePluginPreloading();
    list.Invoke();
    EXPECT_EQ(1u, GetPreloadedNativePlugins().size());
    DestroyObjectNow(loaded);
}
}

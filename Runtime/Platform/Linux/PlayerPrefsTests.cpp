#include "Runtime/Platform/Linux/PlayerPrefs.h"

#include "Runtime/Platform/Linux/PrefsStore.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override { DestroyPlayerPrefsStore(nullptr); }
    void TearDown() override { DestroyPlayerPrefsStore(nullptr); }
};

TEST_F(PlayerPrefsTest, IntsLiveInTheOneProcessWideStore)
{
    EXPECT_EQ(7, PlayerPrefs::GetInt("ZanthGraphicsQuality", 7));
    PlayerPrefs::SetInt("ZanthGraphicsQuality", 3);
    EXPECT_EQ(3, PlayerPrefs::GetInt("ZanthGraphicsQuality", 7));
    // The shell loads and saves the same store the accessors read.
    EXPECT_EQ(3, GetPlayerPrefsStore().GetInt("ZanthGraphicsQuality", -1));
    GetPlayerPrefsStore().SetInt("Other", -12);
    EXPECT_EQ(-12, PlayerPrefs::GetInt("Other"));
    EXPECT_TRUE(PlayerPrefs::HasKey("Other"));
    PlayerPrefs::DeleteKey("Other");
    EXPECT_FALSE(PlayerPrefs::HasKey("Other"));
}

TEST_F(PlayerPrefsTest, AKeyOfAnotherTypeGivesTheDefault)
{
    GetPlayerPrefsStore().SetString("ZanthGraphicsQuality", "5");
    EXPECT_EQ(2, PlayerPrefs::GetInt("ZanthGraphicsQuality", 2));
}

TEST_F(PlayerPrefsTest, TheCleanupFreesTheStoreAndTheNextUseStartsEmpty)
{
    PlayerPrefs::SetInt("Kept", 1);
    DestroyPlayerPrefsStore(nullptr);
    EXPECT_FALSE(PlayerPrefs::HasKey("Kept"));
}
}

namespace
{
std::string g_SyncFolder;
std::string SyncFolderForTest()
{
    return g_SyncFolder;
}
}

TEST(PlayerPrefsSync, ACleanStoreReadsTheFileAndADirtyOneOverwritesHandEdits)
{
    // Each case in its own process: the store's dirty flag is never cleared.
    const std::string folder = MakeTemporaryFolderForTest();
    ASSERT_FALSE(folder.empty());
    const std::string file = folder + "/prefs";

    ChildProcessResult noFile = RunInChildProcess([&] {
        g_SyncFolder = folder;
        SetPreferencesFolderQuery(&SyncFolderForTest);
        PlayerPrefs::Sync();
        printf("%d %d\n", PlayerPrefs::HasKey("a") ? 1 : 0, FileExistsForTest(file) ? 1 : 0);
    });
    EXPECT_EQ("0 0\n", noFile.standardOutput);

    ChildProcessResult writes = RunInChildProcess([&] {
        g_SyncFolder = folder;
        SetPreferencesFolderQuery(&SyncFolderForTest);
        PlayerPrefs::SetInt("a", 5);
        PlayerPrefs::SetString("s", "text");
        PlayerPrefs::Sync();
        // A hand edit after the write is overwritten by the next sync: the store stays dirty.
        FILE* edit = fopen(file.c_str(), "w");
        fputs("<zanth_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"a\" type=\"int\">9</pref></zanth_prefs>", edit);
        fclose(edit);
        PlayerPrefs::Sync();
        printf("%d\n", PlayerPrefs::GetInt("a"));
    });
    EXPECT_EQ("5\n", writes.standardOutput);

    ChildProcessResult reads = RunInChildProcess([&] {
        g_SyncFolder = folder;
        SetPreferencesFolderQuery(&SyncFolderForTest);
        PlayerPrefs::Sync();
        printf("%d %s %g\n", PlayerPrefs::GetInt("a"), PlayerPrefs::GetString("s").c_str(),
               PlayerPrefs::GetFloat("s", 2.5f));
    });
    EXPECT_EQ("5 text 2.5\n", reads.standardOutput);
    unlink(file.c_str());
    rmdir(folder.c_str());
}

TEST(PlayerPrefsSync, WithoutAPreferencesFolderNothingIsReadOrWritten)
{
    ChildProcessResult result = RunInChildProcess([] {
        SetPreferencesFolderQuery(nullptr);
        PlayerPrefs::SetInt("a", 1);
        PlayerPrefs::Sync();
    });
    EXPECT_EQ("Unable to synchronize player prefs\n", result.standardOutput);
}

#include "Runtime/Player/PlayerFolders.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void EnsureFileSystemForFolderTests()
{
    if (!HasFileSystem())
        CreateFileSystem();
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}

TEST(ApplicationFolders, AFolderUnderTheLegacyNameIsReusedBeforeAnyVariant)
{
    EnsureFileSystemForFolderTests();
    const std::string base = MakeTemporaryFolderForTest();
    ASSERT_FALSE(base.empty());
    ASSERT_TRUE(MakeDirectoryTree(base + "/A._/x"));
    ASSERT_TRUE(MakeDirectoryTree(base + "/A_B/x"));
    EXPECT_EQ(base + "/A._/x", MakeApplicationFolder(base, "A.B", "x"));

    // Without the legacy folder the first existing variant wins and nothing new is made.
    std::string path;
    EXPECT_FALSE(FindExistingDataFolderVariant(base, "Ab:c", "My Game!", path));
    EXPECT_EQ(base + "/Ab_c/My Game!", path);
    ASSERT_TRUE(MakeDirectoryTree(base + "/Ab_c/My Game_"));
    EXPECT_EQ(base + "/Ab_c/My Game_", MakeApplicationFolder(base, "Ab:c", "My Game!"));
    EXPECT_FALSE(IsFolder(base + "/Ab_c/My Game!"));
}

TEST(ApplicationFolders, WithoutAnyFolderTheVariantThreeFolderIsCreated)
{
    EnsureFileSystemForFolderTests();
    const std::string base = MakeTemporaryFolderForTest();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base + "/Ab_c/My Game!", MakeApplicationFolder(base, "Ab:c", "My Game!"));
    EXPECT_TRUE(IsFolder(base + "/Ab_c/My Game!"));
    EXPECT_EQ("", MakeApplicationFolder("", "Ab:c", "My Game!"));
}

TEST(ApplicationFolders, PreferencesFolderWithoutSettingsIsUnknownTwiceAndNotKept)
{
    const std::string config = MakeTemporaryFolderForTest();
    ASSERT_FALSE(config.empty());
    ChildProcessResult result = RunInChildProcess([&] {
        EnsureFileSystemForFolderTests();
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const std::string first = GetPreferencesFolder();
        // Not kept without settings: a removed folder is made again by the next call.
        rmdir(first.c_str());
        const std::string second = GetPreferencesFolder();
        printf("%s|%s|%d\n", first.c_str(), second.c_str(), IsFolder(first) ? 1 : 0);
    });
    const std::string folder = config + "/zanth3d/unknown/unknown";
    EXPECT_EQ("PlayerPrefs - Creating folder: " + config + "/zanth3d/unknown\n" +
                  "PlayerPrefs - Creating folder: " + folder + "\n" + "PlayerPrefs - Creating folder: " + folder +
                  "\n" + folder + "|" + folder + "|1\n",
              result.standardOutput);
}

TEST(ApplicationFolders, AConfigurationHomeThatIsAFileIsReportedAndSavingPreferencesThereFails)
{
    const std::string config = MakeTemporaryFolderForTest();
    ASSERT_FALSE(config.empty());
    const std::string home = config + "/file";
    FILE* file = fopen(home.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fclose(file);
    ChildProcessResult result = RunInChildProcess([&] {
        EnsureFileSystemForFolderTests();
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        SetPreferencesFolderQuery(&GetPreferencesFolder);
        PlayerPrefs::SetInt("a", 1);
        LogCapture capture;
        PlayerPrefs::Sync();
        for (const CapturedLogEntry& entry : capture.Entries())
            printf("error: %s\n", entry.message.c_str());
    });
    // The log prints the entries too; the captured ones are the lines marked by the child.
    std::string reported;
    size_t start = 0;
    while (start < result.standardOutput.size())
    {
        size_t end = result.standardOutput.find('\n', start);
        end = end == std::string::npos ? result.standardOutput.size() : end + 1;
        const std::string line = result.standardOutput.substr(start, end - start);
        if (line.rfind("error: ", 0) == 0)
            reported += line;
        start = end;
    }
    const std::string company = home + "/zanth3d/unknown";
    EXPECT_EQ("error: PlayerPrefs - Unable to create folder " + company + ": Not a directory\n" +
                  "error: Unable to save preferences to " + company + "/unknown/prefs: Not a directory\n",
              reported);
    unlink(home.c_str());
    rmdir(config.c_str());
}

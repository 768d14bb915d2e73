// The test programs' children: one started without a display still keeps its settings to itself.
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const kSettingsChildVariable = "ZANTH_TEST_CHILD_SETTINGS_CHILD";

// Runs only in the child the next test starts.
TEST(TestProgramChildChild, ReportTheSettingsFolder)
{
    if (getenv(kSettingsChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside TestProgramChild.AChildWithoutADisplayGetsASettingsFolderOfItsOwn";
    const char* folder = getenv("XDG_CONFIG_HOME");
    printf("settings|%s\n", folder != nullptr ? folder : "");
    fflush(stdout);
    _exit(0);
}

TEST(TestProgramChild, AChildWithoutADisplayGetsASettingsFolderOfItsOwn)
{
    if (getenv(kSettingsChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    const ChildProcessResult result =
        RunThisTestProgramInChild(kSettingsChildVariable, "TestProgramChildChild.ReportTheSettingsFolder");
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    std::string folder = LinesMarkedWith(result.standardOutput, "settings|");
    ASSERT_FALSE(folder.empty()) << result.standardOutput;
    folder.pop_back();
    ASSERT_FALSE(folder.empty()) << "a player the child runs would write into the user's settings";
    const char* own = getenv("XDG_CONFIG_HOME");
    EXPECT_NE(own != nullptr ? std::string(own) : std::string(), folder);
    struct stat info = {};
    EXPECT_EQ(0, stat(folder.c_str(), &info)) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
}
} // namespace

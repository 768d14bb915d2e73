#include "Runtime/Platform/Linux/GlobalPreferences.h"

#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
const char kGlobalPrefsHeader[] = "<zanth_prefs version_major=\"1\" version_minor=\"1\">\n";
const char kGlobalPrefsFooter[] = "</zanth_prefs>";

// A temporary home for one test, removed with everything in it; the configuration folder is made
// in advance where a test asks for it.
class GlobalPrefsHome
{
public:
    GlobalPrefsHome() : m_Path(MakeTemporaryFolderForTest()) {}
    ~GlobalPrefsHome()
    {
        if (!m_Path.empty())
            std::system(("rm -rf '" + m_Path + "'").c_str());
    }
    const std::string& Path() const { return m_Path; }
    std::string MakeFolder(const std::string& relative) const
    {
        std::string path = m_Path;
        size_t start = 0;
        while (start < relative.size())
        {
            size_t slash = relative.find('/', start);
            if (slash == std::string::npos)
                slash = relative.size();
            path += "/" + relative.substr(start, slash - start);
            mkdir(path.c_str(), 0700);
            start = slash + 1;
        }
        return path;
    }

private:
    std::string m_Path;
};

void WriteGlobalPrefsTestFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// The environment of a child: null leaves a variable unset. The user configuration folder is
// looked up and kept by the first call, so every case starts in a fresh process.
void SetGlobalPrefsEnvironment(const char* home, const char* xdgConfigHome)
{
    if (home != nullptr)
        setenv("HOME", home, 1);
    else
        unsetenv("HOME");
    if (xdgConfigHome != nullptr)
        setenv("XDG_CONFIG_HOME", xdgConfigHome, 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(GlobalPreferencesTest, ReadGlobalPrefYesNoWithAMissingFileReturnsTheDefault)
{
    GlobalPrefsHome home;
    const std::string config = home.Path() + "/config";
    ChildProcessResult child = RunInChildProcess([&] {
        SetGlobalPrefsEnvironment(home.Path().c_str(), config.c_str());
        printf("true=%d false=%d text=[%s]\n", int(ReadGlobalPrefYesNo("StandaloneStatsDone", true)),
               int(ReadGlobalPrefYesNo("StandaloneStatsDone", false)), ReadGlobalPref("StandaloneStatsDone").c_str());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.standardOutput, "true=1 false=0 text=[]\n");
    EXPECT_FALSE(FileExistsForTest(config + "/zanth3d/global.prefs"));
}

TEST(GlobalPreferencesTest, YesNoFlagIsStoredAsStringEntryInTheConfigurationFolder)
{
    GlobalPrefsHome home;
    const std::string folder = home.MakeFolder("config/zanth3d");
    const std::string config = home.Path() + "/config";
    ChildProcessResult child = RunInChildProcess([&] {
        SetGlobalPrefsEnvironment("/nonexistent-home", config.c_str());
        WriteGlobalPrefYesNo("StandaloneStatsDone", true);
        printf("after yes: %d %d\n", int(ReadGlobalPrefYesNo("StandaloneStatsDone", false)),
               int(ReadGlobalPrefYesNo("Other", false)));
        WriteGlobalPrefYesNo("Other", false);
        printf("after no: %d %d\n", int(ReadGlobalPrefYesNo("StandaloneStatsDone", false)),
               int(ReadGlobalPrefYesNo("Other", true)));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.standardOutput, "after yes: 1 0\nafter no: 1 0\n");
    // "yes" and "no" in base64 are "eWVz" and "bm8=".
    EXPECT_EQ(ReadWholeFileForTest(folder + "/global.prefs"),
              std::string(kGlobalPrefsHeader) + "\t<pref name=\"Other\" type=\"string\">bm8=</pref>\n" +
                  "\t<pref name=\"StandaloneStatsDone\" type=\"string\">eWVz</pref>\n" + kGlobalPrefsFooter);
}

TEST(GlobalPreferencesTest, HomeConfigFolderIsUsedWithoutXdgConfigHome)
{
    GlobalPrefsHome home;
    const std::string folder = home.MakeFolder(".config/zanth3d");
    ChildProcessResult child = RunInChildProcess([&] {
        SetGlobalPrefsEnvironment(home.Path().c_str(), nullptr);
        WriteGlobalPref("key", "value");
        printf("[%s]\n", ReadGlobalPref("key").c_str());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.standardOutput, "[value]\n");
    EXPECT_TRUE(FileExistsForTest(folder + "/global.prefs"));
}

TEST(GlobalPreferencesTest, OnlyExactYesAndNoAreFlags)
{
    GlobalPrefsHome home;
    const std::string folder = home.MakeFolder("zanth3d");
    // Hand-written entries: upper case, empty, numbers, and a "yes" that is stored as an int.
    WriteGlobalPrefsTestFile(folder + "/global.prefs",
                             std::string(kGlobalPrefsHeader) +
                                 "\t<pref name=\"upper\" type=\"string\">WUVT</pref>\n"
                                 "\t<pref name=\"one\" type=\"string\">MQ==</pref>\n"
                                 "\t<pref name=\"spaced\" type=\"string\">IHllcw==</pref>\n"
                                 "\t<pref name=\"typed\" type=\"int\">1</pref>\n"
                                 "\t<pref name=\"yes\" type=\"string\">eWVz</pref>\n"
                                 "\t<pref name=\"no\" type=\"string\">bm8=</pref>\n" +
                                 kGlobalPrefsFooter);
    ChildProcessResult child = RunInChildProcess([&] {
        SetGlobalPrefsEnvironment(nullptr, home.Path().c_str());
        const char* const names[] = {"upper", "one", "spaced", "typed", "missing", "yes", "no"};
        for (const char* name : names)
            printf("%s=%d%d ", name, int(ReadGlobalPrefYesNo(name, false)), int(ReadGlobalPrefYesNo(name, true)));
        printf("typed=[%s]\n", ReadGlobalPref("typed").c_str());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.standardOutput, "upper=01 one=01 spaced=01 typed=01 missing=01 yes=11 no=00 typed=[]\n");
}

TEST(GlobalPreferencesTest, WriteKeepsOtherEntriesOfTheFile)
{
    GlobalPrefsHome home;
    const std::string folder = home.MakeFolder("zanth3d");
    const std::string path = folder + "/global.prefs";
    WriteGlobalPrefsTestFile(path, std::string(kGlobalPrefsHeader) +
                                       "\t<pref name=\"count\" type=\"int\">3</pref>\n"
                                       "\t<pref name=\"z\" type=\"string\">aGk=</pref>\n" +
                                       kGlobalPrefsFooter);
    ChildProcessResult child = RunInChildProcess([&] {
        SetGlobalPrefsEnvironment(nullptr, home.Path().c_str());
        WriteGlobalPref("a", "");
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(ReadWholeFileForTest(path), std::string(kGlobalPrefsHeader) +
                                              "\t<pref name=\"a\" type=\"string\"></pref>\n"
                                              "\t<pref name=\"count\" type=\"int\">3</pref>\n"
                                              "\t<pref name=\"z\" type=\"string\">aGk=</pref>\n" +
                                              kGlobalPrefsFooter);
}

TEST(GlobalPreferencesTest, UnreadableFileReadsAsEmptyAndIsReplacedOnWrite)
{
    GlobalPrefsHome home;
    const std::string folder = home.MakeFolder("zanth3d");
    const std::string path = folder + "/global.prefs";
    WriteGlobalPrefsTestFile(path, "<zanth_prefs><pref name=\"k\" type=\"string\">eWVz");
    ChildProcessResult child = RunInChildProcess([&] {
        SetGlobalPrefsEnvironment(nullptr, home.Path().c_str());
        printf("before=[%s] %d\n", ReadGlobalPref("k").c_str(), int(ReadGlobalPrefYesNo("k", false)));
        WriteGlobalPrefYesNo("flag", true);
        printf("after=[%s] [%s]\n", ReadGlobalPref("k").c_str(), ReadGlobalPref("flag").c_str());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.standardOutput, "before=[] 0\nafter=[] [yes]\n");
    EXPECT_EQ(ReadWholeFileForTest(path), std::string(kGlobalPrefsHeader) +
                                              "\t<pref name=\"flag\" type=\"string\">eWVz</pref>\n" +
                                              kGlobalPrefsFooter);
}

TEST(GlobalPreferencesTest, MissingConfigurationFolderWritesNothingAndSaysSo)
{
    GlobalPrefsHome home;
    const std::string config = home.Path() + "/config";
    const std::string work = home.MakeFolder("work");
    ChildProcessResult child = RunInChildProcess([&] {
        // Not created by the write: the folder is missing.
        SetGlobalPrefsEnvironment(nullptr, config.c_str());
        WriteGlobalPrefYesNo("flag", true);
        printf("config=%d\n", int(ReadGlobalPrefYesNo("flag", false)));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.standardOutput,
              "Unable to save preferences to " + config + "/zanth3d/global.prefs: No such file or directory\nconfig=0\n");
    EXPECT_FALSE(FileExistsForTest(config));

    ChildProcessResult homeless = RunInChildProcess([&] {
        // Without HOME and XDG_CONFIG_HOME there is no folder; nothing lands in the current one.
        SetGlobalPrefsEnvironment(nullptr, nullptr);
        if (chdir(work.c_str()) != 0)
            return;
        LogCapture log;
        WriteGlobalPrefYesNo("flag", true);
        const bool read = ReadGlobalPrefYesNo("flag", false);
        printf("read=%d logged=%d\n", int(read), log.Count("Can't get home directory!"));
    });
    ASSERT_TRUE(homeless.exited);
    EXPECT_EQ(homeless.standardOutput.substr(homeless.standardOutput.find("read=")), "read=0 logged=2\n")
        << homeless.standardOutput;
    EXPECT_FALSE(FileExistsForTest(work + "/global.prefs"));
    EXPECT_FALSE(FileExistsForTest(work + "/zanth3d"));
}
} // namespace

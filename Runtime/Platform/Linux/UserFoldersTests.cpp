#include "Runtime/Platform/Linux/UserFolders.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

TEST(FolderNameSanitisers, EachVariantTreatsCompanyAndProductByItsRule)
{
    struct Case
    {
        const char* company;
        const char* product;
        const char* variants[4];
    };
    const Case cases[] = {
        {"A.B", "x", {"A._/x", "A_B/x", "A_B/x", "A_B/x"}},
        {"Ab:c", "My Game!", {"Ab:_/My Game!", "Ab_c/My Game_", "Ab_c/My Game!", "Ab_c/My Game!"}},
        {"Co", "a.b:c|d", {"Co/a._:_|_", "Co/a_b_c_d", "Co/a.b:c|d", "Co/a_b_c_d"}},
        {"\xC3\xA9t\xC3\xA9", "p", {"\xC3__\xC3_", "__t__/p", "\xC3\xA9t\xC3\xA9/p", "\xC3\xA9t\xC3\xA9/p"}},
        {"%*?<>\"\\", "q", {"%______", "_______/q", "_______/q", "_______/q"}},
    };
    for (const Case& c : cases)
    {
        for (int variant = 0; variant < 4; ++variant)
        {
            std::string expected = c.variants[variant];
            // The legacy rows of the last two cases name only the company; add the product.
            if (expected.find('/') == std::string::npos)
                expected += std::string("/") + c.product;
            EXPECT_EQ(expected, MakeCompanyProductPath(c.company, c.product, variant))
                << c.company << " " << c.product << " variant " << variant;
            std::string folderName = expected;
            folderName[folderName.find('/')] = '_';
            EXPECT_EQ(folderName, MakeCompanyProductFolderName(c.company, c.product, variant))
                << c.company << " " << c.product << " variant " << variant;
        }
    }
}

TEST(FolderNameSanitisers, InvalidFileNameCharactersIncludeTheZeroByte)
{
    std::string name("a\0b", 3);
    ReplaceInvalidFileNameChars(name);
    EXPECT_EQ("a_b", name);
    std::string spaced = "two words\there";
    ReplaceNonAlnumChars(spaced);
    EXPECT_EQ("two words\there", spaced);
}

TEST(UserFolders, ConfigurationFolderFollowsTheEnvironment)
{
    struct Case
    {
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/tmp/cfg", "/home/u", "/tmp/cfg/zanth3d"},
        {nullptr, "/home/u", "/home/u/.config/zanth3d"},
        {"", "/home/u", "zanth3d"},
    };
    for (const Case& c : cases)
    {
        ChildProcessResult result = RunInChildProcess([&] {
            if (c.xdgConfigHome != nullptr)
                setenv("XDG_CONFIG_HOME", c.xdgConfigHome, 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            setenv("HOME", c.home, 1);
            printf("%s|%s", GetUserConfigFolder().c_str(), GetUserConfigFolder().c_str());
        });
        EXPECT_EQ(std::string(c.expected) + "|" + c.expected, result.standardOutput);
    }
}

TEST(DataFolder, TheFirstCandidateHoldingPlayerDataWinsAndIsKept)
{
    // Each case: the candidate folders made beside the executable "Game.x86_64" and the file each
    // holds (empty: the folder stays empty), then the folder found.
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> folders;
        const char* expected; // relative to the executable's folder; empty: none
    };
    const Case cases[] = {
        {{{"Game_Data", "globalgamemanagers"}, {"Data", "globalgamemanagers"}}, "Game_Data"},
        {{{"Game_Data", "data.zanth3d"}, {"Data", "globalgamemanagers"}}, "Game_Data"},
        {{{"Game_Data", ""}, {"DataSource", "data.zanth3d"}, {"Data", "globalgamemanagers"}}, "DataSource"},
        {{{"Game_Data", "level0"}, {"Data", "data.zanth3d"}}, "Data"},
        {{{"Game_Data", ""}, {"Data", ""}}, ""},
    };
    for (const Case& c : cases)
    {
        const std::string folder = MakeTemporaryFolderForTest();
        ASSERT_FALSE(folder.empty());
        std::vector<std::string> made;
        for (const auto& [name, file] : c.folders)
        {
            const std::string path = folder + "/" + name;
            ASSERT_EQ(0, mkdir(path.c_str(), 0700));
            made.push_back(path);
            if (*file != 0)
            {
                FILE* written = fopen((path + "/" + file).c_str(), "wb");
                ASSERT_NE(nullptr, written);
                fclose(written);
                made.push_back(path + "/" + file);
            }
        }
        // The search runs once per process: a child each.
        ChildProcessResult result = RunInChildProcess([&] {
            SetPlayerExecutablePath(folder + "/Game.x86_64");
            const std::string found = GetDataFolder();
            // Kept: once the player data is gone the answer stays.
            for (const auto& [name, file] : c.folders)
            {
                if (*file != 0)
                    unlink((folder + "/" + name + "/" + file).c_str());
            }
            printf("%s|%s", found.c_str(), GetDataFolder().c_str());
        });
        const std::string expected = *c.expected != 0 ? folder + "/" + c.expected : std::string();
        EXPECT_EQ(expected + "|" + expected, result.standardOutput) << c.expected;
        // What the case made, deepest first.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            remove(it->c_str());
        rmdir(folder.c_str());
    }
}

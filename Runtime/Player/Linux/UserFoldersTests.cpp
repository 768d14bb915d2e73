#include "Runtime/Player/Linux/UserFolders.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>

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

#include "Runtime/Utilities/PlatformIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(PlatformIdentity, ThisPlayerIsTheLinuxStandalonePlayer)
{
    EXPECT_EQ(13, GetPlatformId());
    EXPECT_TRUE(IsStandalonePlayerPlatform(GetPlatformId()));
    EXPECT_FALSE(IsWebPlayerPlatform(GetPlatformId()));
    EXPECT_EQ(3, GetOperatingSystemFamily());
    EXPECT_EQ(3, GetOperatingSystemFamily());
    EXPECT_STREQ("LinuxPlayer", GetPlatformName());
    EXPECT_FALSE(SupportsVibration());
    EXPECT_FALSE(SupportsLocationService());
    EXPECT_FALSE(SupportsAccelerometer());

    for (int platform = -1; platform <= 32; ++platform)
    {
        EXPECT_EQ(platform == 1 || platform == 2 || platform == 13, IsStandalonePlayerPlatform(platform)) << platform;
        EXPECT_EQ(platform >= 3 && platform <= 5, IsWebPlayerPlatform(platform)) << platform;
    }
}

TEST(PlatformIdentity, LanguageTableGivesCodesAndNames)
{
    struct LanguageCase
    {
        int language;
        const char* code;
        const char* name;
    };
    const LanguageCase cases[] = {
        {0, "af", "Afrikaans"},  {6, "zh", "Chinese"},   {10, "en", "English"},     {17, "he", "Hebrew"},
        {20, "id", "Indonesian"}, {26, "no", "Norwegian"}, {31, "hr", "SerboCroatian"}, {39, "vi", "Vietnamese"},
        {40, "", ""},            {41, "", ""},          {42, "", ""},              {-1, "", ""},
        {1000, "", ""},
    };
    for (const LanguageCase& c : cases)
    {
        EXPECT_STREQ(c.code, SystemLanguageToCode(c.language)) << c.language;
        EXPECT_STREQ(c.name, SystemLanguageToName(c.language)) << c.language;
    }
    // Every code of the table is two lower-case letters, and the codes are distinct.
    for (int a = 0; a < 40; ++a)
    {
        std::string code = SystemLanguageToCode(a);
        ASSERT_EQ(2u, code.size()) << a;
        EXPECT_TRUE(code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z') << a;
        for (int b = a + 1; b < 40; ++b)
            EXPECT_NE(code, SystemLanguageToCode(b)) << a << " " << b;
    }
}

TEST(PlatformIdentity, LocaleTextIsSearchedForCodesInTableOrder)
{
    struct LocaleCase
    {
        const char* text;
        SystemLanguage expected;
    };
    const LocaleCase cases[] = {
        {"de_DE.UTF-8", kSystemLanguageGerman},
        {"en_US", kSystemLanguageEnglish},
        {"sr_RS", kSystemLanguageSerboCroatian},
        {"hr_HR", kSystemLanguageUnknown},
        {"zh-hant", kSystemLanguageChineseTraditional},
        {"zh-hans", kSystemLanguageChineseSimplified},
        {"zh_CN", kSystemLanguageChinese},
        {"hant zh", kSystemLanguageChineseTraditional},
        {"", kSystemLanguageUnknown},
        {"C.UTF-8", kSystemLanguageUnknown},
        // The first code in table order decides, wherever it stands in the text: "ar" before "fr".
        {"fr_ar", kSystemLanguageArabic},
        {"vi", kSystemLanguageVietnamese},
        {"xxsvxx", kSystemLanguageSwedish},
    };
    for (const LocaleCase& c : cases)
        EXPECT_EQ(c.expected, SystemLanguageFromLocaleText(c.text)) << "'" << c.text << "'";
}
} // namespace

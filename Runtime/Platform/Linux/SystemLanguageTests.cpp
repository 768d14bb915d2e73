#include "Runtime/Platform/Linux/SystemLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct LocaleEnvironment
{
    // Null leaves the variable unset.
    const char* messages;
    const char* all;
    const char* lang;
};

// Runs in a child process: the environment is the child's own and the language cache starts empty.
[[noreturn]] void ExitWithSystemLanguage(const LocaleEnvironment& environment)
{
    const char* const names[] = {"LC_MESSAGES", "LC_ALL", "LANG"};
    const char* const values[] = {environment.messages, environment.all, environment.lang};
    for (int i = 0; i < 3; ++i)
    {
        if (values[i] != nullptr)
            setenv(names[i], values[i], 1);
        else
            unsetenv(names[i]);
    }
    std::exit(GetSystemLanguage());
}

TEST(SystemLanguageDeathTest, FirstSetLocaleVariableDecidesTheLanguage)
{
    struct LanguageCase
    {
        LocaleEnvironment environment;
        int expected;
    };
    const LanguageCase cases[] = {
        {{"de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"}, kSystemLanguageGerman},
        {{nullptr, "fr_FR.UTF-8", "ja_JP.UTF-8"}, kSystemLanguageFrench},
        {{nullptr, nullptr, "ja_JP.UTF-8"}, kSystemLanguageJapanese},
        {{nullptr, nullptr, nullptr}, kSystemLanguageEnglish},
        // A set but empty or one-character value is not skipped: it gives "en".
        {{"", "fr_FR", nullptr}, kSystemLanguageEnglish},
        {{nullptr, "x", "fr_FR"}, kSystemLanguageEnglish},
        {{nullptr, nullptr, "iw_IL"}, kSystemLanguageHebrew},
        {{nullptr, nullptr, "he_IL"}, kSystemLanguageHebrew},
        {{nullptr, nullptr, "in_ID"}, kSystemLanguageIndonesian},
        {{nullptr, nullptr, "sr_RS"}, kSystemLanguageSerboCroatian},
        {{nullptr, nullptr, "hr_HR"}, kSystemLanguageSerboCroatian},
        {{nullptr, nullptr, "zh_TW"}, kSystemLanguageChinese},
        {{nullptr, nullptr, "C.UTF-8"}, kSystemLanguageUnknown},
        {{nullptr, nullptr, "POSIX"}, kSystemLanguageUnknown},
        // Codes compare exactly: upper case is no code.
        {{nullptr, nullptr, "DE_de"}, kSystemLanguageUnknown},
        {{nullptr, nullptr, "xde"}, kSystemLanguageUnknown},
    };
    for (const LanguageCase& c : cases)
    {
        EXPECT_EXIT(ExitWithSystemLanguage(c.environment), testing::ExitedWithCode(c.expected), "")
            << (c.environment.messages ? c.environment.messages : "-") << " "
            << (c.environment.all ? c.environment.all : "-") << " " << (c.environment.lang ? c.environment.lang : "-");
    }
}

TEST(SystemLanguageDeathTest, LanguageIsDeterminedOnceAndKept)
{
    EXPECT_EXIT(
        {
            unsetenv("LC_MESSAGES");
            unsetenv("LC_ALL");
            setenv("LANG", "pl_PL", 1);
            SystemLanguage first = GetSystemLanguage();
            setenv("LANG", "ru_RU", 1);
            std::exit(first == kSystemLanguagePolish && GetSystemLanguage() == kSystemLanguagePolish ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace

namespace
{
struct LanguageCodeCase
{
    const char* messages;
    const char* lang;
    const char* code;
};

// Runs in a child process: exits with the number of cases whose code differs.
[[noreturn]] void ExitWithLanguageCodeFailures()
{
    const LanguageCodeCase cases[] = {
        {nullptr, "fr_CA.UTF-8", "fr"},
        {"C", "de_DE", "en"},
        {"", "de_DE", "en"},
        {"POSIX", nullptr, "PO"},
        {nullptr, nullptr, "en"},
    };
    unsetenv("LC_ALL");
    int failures = 0;
    for (const LanguageCodeCase& c : cases)
    {
        if (c.messages != nullptr)
            setenv("LC_MESSAGES", c.messages, 1);
        else
            unsetenv("LC_MESSAGES");
        if (c.lang != nullptr)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        failures += GetSystemLanguageCode() == c.code ? 0 : 1;
    }
    std::exit(failures);
}

TEST(SystemLanguageDeathTest, LanguageCodeFollowsTheSameVariableRule)
{
    EXPECT_EXIT(ExitWithLanguageCodeFailures(), testing::ExitedWithCode(0), "");
}
} // namespace

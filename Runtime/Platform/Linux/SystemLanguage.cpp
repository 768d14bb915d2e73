#include "Runtime/Platform/Linux/SystemLanguage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const kLocaleVariables[] = {"LC_MESSAGES", "LC_ALL", "LANG"};
const char kDefaultLanguageCode[] = "en";

struct LanguageCodeAlias
{
    const char code[3];
    SystemLanguage language;
};

// Codes that locales use besides the language table's own.
const LanguageCodeAlias kLanguageCodeAliases[] = {
    {"iw", kSystemLanguageHebrew},
    {"in", kSystemLanguageIndonesian},
    {"sr", kSystemLanguageSerboCroatian},
};

// -1 until the first call.
std::atomic<int> s_SystemLanguage{-1};

SystemLanguage LanguageFromCode(const char* code)
{
    for (int language = 0; language < kSystemLanguageChineseSimplified; ++language)
        if (strcmp(SystemLanguageToCode(language), code) == 0)
            return static_cast<SystemLanguage>(language);
    for (const LanguageCodeAlias& alias : kLanguageCodeAliases)
        if (strcmp(alias.code, code) == 0)
            return alias.language;
    return kSystemLanguageUnknown;
}

void ReadLanguageCode(char (&code)[3])
{
    const char* value = nullptr;
    for (const char* variable : kLocaleVariables)
    {
        value = getenv(variable);
        if (value != nullptr)
            break;
    }
    code[0] = kDefaultLanguageCode[0];
    code[1] = kDefaultLanguageCode[1];
    code[2] = '\0';
    if (value != nullptr && value[0] != '\0' && value[1] != '\0')
    {
        code[0] = value[0];
        code[1] = value[1];
    }
}

SystemLanguage DetectSystemLanguage()
{
    char code[3];
    ReadLanguageCode(code);
    return LanguageFromCode(code);
}
} // namespace

SystemLanguage GetSystemLanguage()
{
    int cached = s_SystemLanguage.load(std::memory_order_acquire);
    if (cached < 0)
    {
        cached = DetectSystemLanguage();
        s_SystemLanguage.store(cached, std::memory_order_release);
    }
    return static_cast<SystemLanguage>(cached);
}

std::string GetSystemLanguageCode()
{
    char code[3];
    ReadLanguageCode(code);
    return code;
}

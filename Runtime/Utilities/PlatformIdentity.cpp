#include "Runtime/Utilities/PlatformIdentity.h"

#include <atomic>
#include <cstring>

namespace
{
const int kLinuxPlayerPlatform = 13;
const int kLinuxOperatingSystemFamily = 3;
const char kLinuxPlayerPlatformName[] = "LinuxPlayer";

struct SystemLanguageRecord
{
    const char* code;
    const char* name;
};

const int kSystemLanguageTableSize = 40;
const SystemLanguageRecord kSystemLanguages[kSystemLanguageTableSize] = {
    {"af", "Afrikaans"},  {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"},    {"bg", "Bulgarian"},
    {"ca", "Catalan"},    {"zh", "Chinese"},    {"cs", "Czech"},      {"da", "Danish"},        {"nl", "Dutch"},
    {"en", "English"},    {"et", "Estonian"},   {"fo", "Faroese"},    {"fi", "Finnish"},       {"fr", "French"},
    {"de", "German"},     {"el", "Greek"},      {"he", "Hebrew"},     {"hu", "Hungarian"},     {"is", "Icelandic"},
    {"id", "Indonesian"}, {"it", "Italian"},    {"ja", "Japanese"},   {"ko", "Korean"},        {"lv", "Latvian"},
    {"lt", "Lithuanian"}, {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"},    {"ro", "Romanian"},
    {"ru", "Russian"},    {"hr", "SerboCroatian"}, {"sk", "Slovak"},  {"sl", "Slovenian"},     {"es", "Spanish"},
    {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},     {"vi", "Vietnamese"},
};

// Starts at -1 and takes the family on the first call.
std::atomic<int> s_OperatingSystemFamily{-1};
} // namespace

int GetPlatformId()
{
    return kLinuxPlayerPlatform;
}

bool IsWebPlayerPlatform(int platform)
{
    return platform == 3 || platform == 4 || platform == 5;
}

bool IsStandalonePlayerPlatform(int platform)
{
    return platform == 1 || platform == 2 || platform == 13;
}

int GetOperatingSystemFamily()
{
    if (s_OperatingSystemFamily.load(std::memory_order_relaxed) == -1)
        s_OperatingSystemFamily.store(kLinuxOperatingSystemFamily, std::memory_order_relaxed);
    return s_OperatingSystemFamily.load(std::memory_order_relaxed);
}

const char* GetPlatformName()
{
    return kLinuxPlayerPlatformName;
}

bool SupportsVibration()
{
    return false;
}

bool SupportsLocationService()
{
    return false;
}

bool SupportsAccelerometer()
{
    return false;
}

const char* SystemLanguageToCode(int language)
{
    if (language < 0 || language >= kSystemLanguageTableSize)
        return "";
    return kSystemLanguages[language].code;
}

const char* SystemLanguageToName(int language)
{
    if (language < 0 || language >= kSystemLanguageTableSize)
        return "";
    return kSystemLanguages[language].name;
}

SystemLanguage SystemLanguageFromLocaleText(const char* text)
{
    for (int language = 0; language < kSystemLanguageTableSize; ++language)
    {
        // Serbian locales report "sr"; they share the number of the table's "hr".
        const char* code = language == kSystemLanguageSerboCroatian ? "sr" : kSystemLanguages[language].code;
        if (strstr(text, code) == nullptr)
            continue;
        if (language == kSystemLanguageChinese)
        {
            if (strstr(text, "hans") != nullptr)
                return kSystemLanguageChineseSimplified;
            if (strstr(text, "hant") != nullptr)
                return kSystemLanguageChineseTraditional;
        }
        return static_cast<SystemLanguage>(language);
    }
    return kSystemLanguageUnknown;
}

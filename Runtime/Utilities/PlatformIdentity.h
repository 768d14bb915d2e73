#pragma once
// Fixed answers about which platform this player is and what the device offers, and the numbering
// of system languages with their two-letter codes and English names. Read by the scripting bindings
// of the application and system-information classes and by the analytics events. Any thread.

#include <cstdint>

// This player's runtime platform number.
int GetPlatformId();
// 3, 4 and 5.
bool IsWebPlayerPlatform(int platform);
// 1, 2 and 13.
bool IsStandalonePlayerPlatform(int platform);
// 3 (Linux).
int GetOperatingSystemFamily();
// "LinuxPlayer".
const char* GetPlatformName();

bool SupportsVibration();
bool SupportsLocationService();
bool SupportsAccelerometer();

enum SystemLanguage : int32_t
{
    kSystemLanguageAfrikaans = 0,
    kSystemLanguageArabic,
    kSystemLanguageBasque,
    kSystemLanguageBelarusian,
    kSystemLanguageBulgarian,
    kSystemLanguageCatalan,
    kSystemLanguageChinese,
    kSystemLanguageCzech,
    kSystemLanguageDanish,
    kSystemLanguageDutch,
    kSystemLanguageEnglish,
    kSystemLanguageEstonian,
    kSystemLanguageFaroese,
    kSystemLanguageFinnish,
    kSystemLanguageFrench,
    kSystemLanguageGerman,
    kSystemLanguageGreek,
    kSystemLanguageHebrew,
    kSystemLanguageHungarian,
    kSystemLanguageIcelandic,
    kSystemLanguageIndonesian,
    kSystemLanguageItalian,
    kSystemLanguageJapanese,
    kSystemLanguageKorean,
    kSystemLanguageLatvian,
    kSystemLanguageLithuanian,
    kSystemLanguageNorwegian,
    kSystemLanguagePolish,
    kSystemLanguagePortuguese,
    kSystemLanguageRomanian,
    kSystemLanguageRussian,
    kSystemLanguageSerboCroatian,
    kSystemLanguageSlovak,
    kSystemLanguageSlovenian,
    kSystemLanguageSpanish,
    kSystemLanguageSwedish,
    kSystemLanguageThai,
    kSystemLanguageTurkish,
    kSystemLanguageUkrainian,
    kSystemLanguageVietnamese,
    kSystemLanguageChineseSimplified = 40,
    kSystemLanguageChineseTraditional = 41,
    kSystemLanguageUnknown = 42,
};

// The two-letter code of languages 0 to 39 ("hr" for 31); the empty text for any other value.
const char* SystemLanguageToCode(int language);
// The English name of languages 0 to 39; the empty text for any other value.
const char* SystemLanguageToName(int language);
// The first code (in table order, with "sr" in place of "hr") found anywhere in the text; "zh" is
// refined by "hans" or "hant". kSystemLanguageUnknown when none is found.
SystemLanguage SystemLanguageFromLocaleText(const char* text);

#pragma once
// The player preferences: the game's own named values (its quality level "ZanthGraphicsQuality"
// among them), kept in one process-wide preferences store. The store is made on first use and freed
// by the runtime cleanup table; the player shell reads it from and writes it to the preferences file
// of the company and product. Main thread only, like the store itself.

#include <cstdint>
#include <string>
#include <string_view>

class PrefsStore;

class PlayerPrefs
{
public:
    // The stored int; the default when the key is missing or holds another type.
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = std::string_view());
    // The setters always answer true.
    static bool SetInt(std::string_view key, int32_t value);
    static bool SetFloat(std::string_view key, float value);
    static bool SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // The file "prefs" of the preferences folder: written when the store is dirty (which it stays
    // after the first change), else read and merged (a missing file changes nothing). Without a
    // preferences folder it prints "Unable to synchronize player prefs\n" and does nothing.
    static void Sync();
};

// The preferences folder comes from the player shell, which knows the game's names; empty (the
// start value) until it installs its query.
typedef std::string (*PreferencesFolderQuery)();
void SetPreferencesFolderQuery(PreferencesFolderQuery query);

// The process-wide store behind PlayerPrefs, made on the first call (label Manager).
PrefsStore& GetPlayerPrefsStore();
// The runtime cleanup of the store; the next GetPlayerPrefsStore makes an empty one.
void DestroyPlayerPrefsStore(void* userData);

#pragma once
// The player preferences: the game's own named values (its quality level "ZanthGraphicsQuality"
// among them), kept in one process-wide preferences store. The store is made on first use and freed
// by the runtime cleanup table; the player shell reads it from and writes it to the preferences file
// of the company and product. Main thread only, like the store itself.

#include <cstdint>
#include <string_view>

class PrefsStore;

class PlayerPrefs
{
public:
    // The stored int; the default when the key is missing or holds another type.
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static void SetInt(std::string_view key, int32_t value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
};

// The process-wide store behind PlayerPrefs, made on the first call (label Manager).
PrefsStore& GetPlayerPrefsStore();
// The runtime cleanup of the store; the next GetPlayerPrefsStore makes an empty one.
void DestroyPlayerPrefsStore(void* userData);

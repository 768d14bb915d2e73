// The natives of the managed class PlayerPrefs: the player's preferences store, key by key. Keys
// and string values arrive as managed strings (null reads as the empty text); only Save touches the
// preferences file.
//
// Main thread, like every script and the store itself.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"

#include <cstdint>
#include <string>

bool PlayerPrefs_CUSTOM_TrySetInt(ScriptingObject* key, int32_t value)
{
    return PlayerPrefs::SetInt(ScriptingStringToUtf8(key), value);
}

bool PlayerPrefs_CUSTOM_TrySetFloat(ScriptingObject* key, float value)
{
    return PlayerPrefs::SetFloat(ScriptingStringToUtf8(key), value);
}

bool PlayerPrefs_CUSTOM_TrySetSetString(ScriptingObject* key, ScriptingObject* value)
{
    return PlayerPrefs::SetString(ScriptingStringToUtf8(key), ScriptingStringToUtf8(value));
}

int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingObject* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ScriptingStringToUtf8(key), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(ScriptingObject* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ScriptingStringToUtf8(key), defaultValue);
}

ScriptingObject* PlayerPrefs_CUSTOM_GetString(ScriptingObject* key, ScriptingObject* defaultValue)
{
    const std::string value = PlayerPrefs::GetString(ScriptingStringToUtf8(key), ScriptingStringToUtf8(defaultValue));
    return ScriptingStringNewLength(value.data(), value.size());
}

bool PlayerPrefs_CUSTOM_HasKey(ScriptingObject* key)
{
    return PlayerPrefs::HasKey(ScriptingStringToUtf8(key));
}

void PlayerPrefs_CUSTOM_DeleteKey(ScriptingObject* key)
{
    PlayerPrefs::DeleteKey(ScriptingStringToUtf8(key));
}

void PlayerPrefs_CUSTOM_DeleteAll()
{
    PlayerPrefs::DeleteAll();
}

void PlayerPrefs_CUSTOM_Save()
{
    PlayerPrefs::Sync();
}

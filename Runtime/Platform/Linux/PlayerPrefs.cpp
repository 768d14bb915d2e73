#include "Runtime/Platform/Linux/PlayerPrefs.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/PrefsStore.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/PathUtilities.h"

namespace
{
PrefsStore* g_PlayerPrefsStore = nullptr;

const char* const kPrefsFileName = "prefs";
const char* const kUnableToSyncMessage = "Unable to synchronize player prefs\n";

constinit PreferencesFolderQuery g_PreferencesFolderQuery = nullptr;

RuntimeInitCleanupRegistrar g_PlayerPrefsStoreRegistrar(nullptr, &DestroyPlayerPrefsStore, 0, nullptr);
}

PrefsStore& GetPlayerPrefsStore()
{
    if (g_PlayerPrefsStore == nullptr)
        g_PlayerPrefsStore = ZANTH_NEW(PrefsStore, kMemManager)();
    return *g_PlayerPrefsStore;
}

void DestroyPlayerPrefsStore(void*)
{
    if (g_PlayerPrefsStore == nullptr)
        return;
    ZANTH_DELETE(g_PlayerPrefsStore, kMemManager);
    g_PlayerPrefsStore = nullptr;
}

int32_t PlayerPrefs::GetInt(std::string_view key, int32_t defaultValue)
{
    return GetPlayerPrefsStore().GetInt(key, defaultValue);
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue)
{
    return GetPlayerPrefsStore().GetFloat(key, defaultValue);
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue)
{
    return GetPlayerPrefsStore().GetString(key, defaultValue);
}

bool PlayerPrefs::SetInt(std::string_view key, int32_t value)
{
    GetPlayerPrefsStore().SetInt(key, value);
    return true;
}

bool PlayerPrefs::SetFloat(std::string_view key, float value)
{
    GetPlayerPrefsStore().SetFloat(key, value);
    return true;
}

bool PlayerPrefs::SetString(std::string_view key, std::string_view value)
{
    GetPlayerPrefsStore().SetString(key, value);
    return true;
}

bool PlayerPrefs::HasKey(std::string_view key)
{
    return GetPlayerPrefsStore().HasKey(key);
}

void PlayerPrefs::DeleteKey(std::string_view key)
{
    GetPlayerPrefsStore().DeleteKey(key);
}

void PlayerPrefs::DeleteAll()
{
    GetPlayerPrefsStore().DeleteAll();
}

void PlayerPrefs::Sync()
{
    const std::string folder = g_PreferencesFolderQuery != nullptr ? g_PreferencesFolderQuery() : std::string();
    if (folder.empty())
    {
        ConsolePrintf("%s", kUnableToSyncMessage);
        return;
    }
    const std::string path = JoinPath(folder, kPrefsFileName);
    PrefsStore& store = GetPlayerPrefsStore();
    if (store.IsDirty())
        store.WriteFile(path.c_str());
    else
        store.ReadFile(path.c_str());
}

void SetPreferencesFolderQuery(PreferencesFolderQuery query)
{
    g_PreferencesFolderQuery = query;
}

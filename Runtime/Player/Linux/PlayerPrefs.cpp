#include "Runtime/Player/Linux/PlayerPrefs.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Player/Linux/PrefsStore.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

namespace
{
PrefsStore* g_PlayerPrefsStore = nullptr;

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

void PlayerPrefs::SetInt(std::string_view key, int32_t value)
{
    GetPlayerPrefsStore().SetInt(key, value);
}

bool PlayerPrefs::HasKey(std::string_view key)
{
    return GetPlayerPrefsStore().HasKey(key);
}

void PlayerPrefs::DeleteKey(std::string_view key)
{
    GetPlayerPrefsStore().DeleteKey(key);
}

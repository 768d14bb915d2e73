#include "Runtime/Player/Linux/UserFolders.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstdlib>
#include <limits.h>
#include <unistd.h>

namespace
{
const char* const kProductFolderName = "zanth3d";
const char* const kNoHomeFolderMessage = "Can't get home directory!";

// Kept texts live on the heap for the rest of the run; null until a non-empty value is known.
std::string* g_UserConfigFolder = nullptr;
std::string* g_UserCacheFolder = nullptr;
std::string* g_DataFolder = nullptr;

std::string KeepNonEmpty(std::string*& kept, const std::string& value)
{
    if (!value.empty() && kept == nullptr)
        kept = ZANTH_NEW(std::string, kMemUtility)(value);
    return value;
}

bool DataFolderHasPlayerData(const std::string& folder)
{
    return access(JoinPath(folder, "globalgamemanagers").c_str(), F_OK) == 0 ||
           access(JoinPath(folder, "data.zanth3d").c_str(), F_OK) == 0;
}

std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, size_t(length));
}

std::string FindDataFolder()
{
    std::string executable = ExecutablePath();
    if (executable.empty())
        return std::string();
    std::string folder = GetParentPath(executable);
    const std::string candidates[] = {
        StripPathExtension(executable) + "_Data",
        JoinPath(folder, "DataSource"),
        JoinPath(folder, "Data"),
    };
    for (const std::string& candidate : candidates)
    {
        if (DataFolderHasPlayerData(candidate))
            return candidate;
    }
    return std::string();
}
} // namespace

std::string GetXdgUserFolderEx(const char* variableName, const char* fallbackFolder, bool appendProductFolder)
{
    const char* value = getenv(variableName);
    if (value != nullptr)
        return JoinPath(value, kProductFolderName);
    const char* home = getenv("HOME");
    if (home == nullptr)
    {
        EmitLogMessage(kNoHomeFolderMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return std::string();
    }
    std::string folder = JoinPath(home, fallbackFolder);
    return appendProductFolder ? JoinPath(folder, kProductFolderName) : folder;
}

std::string GetXdgUserFolder(const char* variableName, const char* fallbackFolder)
{
    return GetXdgUserFolderEx(variableName, fallbackFolder, true);
}

std::string GetUserConfigFolder()
{
    if (g_UserConfigFolder != nullptr)
        return *g_UserConfigFolder;
    return KeepNonEmpty(g_UserConfigFolder, GetXdgUserFolder("XDG_CONFIG_HOME", ".config"));
}

std::string GetUserCacheFolder()
{
    if (g_UserCacheFolder != nullptr)
        return *g_UserCacheFolder;
    return KeepNonEmpty(g_UserCacheFolder, GetXdgUserFolder("XDG_CACHE_HOME", ".cache"));
}

std::string GetDataFolder()
{
    if (g_DataFolder != nullptr)
        return *g_DataFolder;
    return KeepNonEmpty(g_DataFolder, FindDataFolder());
}

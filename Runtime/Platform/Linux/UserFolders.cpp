#include "Runtime/Platform/Linux/UserFolders.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstdlib>
#include <limits.h>
#include <ctype.h>
#include <unistd.h>

namespace
{
const char* const kProductFolderName = "zanth3d";
const char* const kNoHomeFolderMessage = "Can't get home directory!";

// Kept texts live on the heap for the rest of the run; null until a non-empty value is known.
std::string* g_UserConfigFolder = nullptr;
std::string* g_UserCacheFolder = nullptr;
std::string* g_DataFolder = nullptr;
std::string* g_PlayerExecutablePath = nullptr;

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
    if (g_PlayerExecutablePath != nullptr)
        return *g_PlayerExecutablePath;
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
bool FailsAlnumTest(unsigned char c)
{
    if (c == 0 || c >= 0x80)
        return true;
    return !isalnum(c) && !isspace(c);
}

void SanitiseName(std::string& name, int variant, bool isProduct)
{
    switch (variant)
    {
        case 0:
            ReplaceNonAlnumCharsLegacy(name);
            break;
        case 1:
            ReplaceNonAlnumChars(name);
            break;
        case 2:
            if (!isProduct)
                ReplaceInvalidFileNameChars(name);
            break;
        default:
            ReplaceInvalidFileNameChars(name);
            break;
    }
}
} // namespace

void SetPlayerExecutablePath(const std::string& path)
{
    if (g_PlayerExecutablePath == nullptr)
        g_PlayerExecutablePath = ZANTH_NEW(std::string, kMemUtility)(path);
    else
        *g_PlayerExecutablePath = path;
}

void ReplaceInvalidFileNameChars(std::string& name)
{
    for (char& c : name)
    {
        switch (c)
        {
            case '\0':
            case '"':
            case '%':
            case '*':
            case '.':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
}

void ReplaceNonAlnumChars(std::string& name)
{
    for (char& c : name)
    {
        if (FailsAlnumTest(static_cast<unsigned char>(c)))
            c = '_';
    }
}

void ReplaceNonAlnumCharsLegacy(std::string& name)
{
    // Decided on the input text: each '_' lands one past the character that failed.
    bool previousFailed = false;
    for (char& c : name)
    {
        const bool failed = FailsAlnumTest(static_cast<unsigned char>(c));
        if (previousFailed)
            c = '_';
        previousFailed = failed;
    }
}

std::string MakeCompanyProductFolderName(const std::string& company, const std::string& product, int variant)
{
    std::string companyName = company;
    std::string productName = product;
    SanitiseName(companyName, variant, false);
    SanitiseName(productName, variant, true);
    return companyName + "_" + productName;
}

std::string MakeCompanyProductPath(const std::string& company, const std::string& product, int variant)
{
    std::string companyName = company;
    std::string productName = product;
    SanitiseName(companyName, variant, false);
    SanitiseName(productName, variant, true);
    return JoinPath(companyName, productName);
}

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

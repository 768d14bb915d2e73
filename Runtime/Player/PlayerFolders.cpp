#include "Runtime/Player/PlayerFolders.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

std::string GetMonoFolder()
{
    return GetMonoFolderOf(GetDataFolder());
}

std::string GetMonoFolderOf(const std::string& dataFolder)
{
    const std::string mono = JoinPath(dataFolder, "Mono");
    const std::string architecture = JoinPath(mono, "x86");
    return DirectoryExists(architecture) ? architecture : mono;
}

namespace
{
const char* const kUnknownName = "unknown";
const char* const kCreatingPrefsFolderFormat = "PlayerPrefs - Creating folder: %s\n";
const char* const kPrefsFolderFailedFormat = "PlayerPrefs - Unable to create folder %s: %s";

// Kept once PlayerSettings is loaded; label Utility.
std::string* g_PreferencesFolder = nullptr;

std::string CompanyName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? std::string(settings->companyName.c_str()) : std::string(kUnknownName);
}

std::string ProductName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? std::string(settings->productName.c_str()) : std::string(kUnknownName);
}


// False, after the report, when the folder is still missing.
bool EnsurePrefsFolder(const std::string& path)
{
    if (DirectoryExists(path))
        return true;
    ConsolePrintf(kCreatingPrefsFolderFormat, path.c_str());
    if (MakeDirectoryTree(path) && DirectoryExists(path))
        return true;
    // A file where a folder of the path should be is the usual cause, and what stat names.
    struct stat status;
    const char* reason = stat(path.c_str(), &status) != 0 ? strerror(errno) : strerror(ENOTDIR);
    const std::string message = FormatString(kPrefsFolderFailedFormat, path.c_str(), reason);
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
    return false;
}
}

bool FindExistingDataFolderVariant(const std::string& base, std::string& path)
{
    return FindExistingDataFolderVariant(base, CompanyName(), ProductName(), path);
}

bool FindExistingDataFolderVariant(const std::string& base, const std::string& company, const std::string& product,
                                   std::string& path)
{
    for (int variant = 1; variant <= 3; ++variant)
    {
        path = JoinPath(base, MakeCompanyProductPath(company, product, variant));
        if (DirectoryExists(path))
            return true;
    }
    return false;
}

std::string MakeApplicationFolder(const std::string& base, const std::string& company, const std::string& product)
{
    if (base.empty())
        return std::string();
    std::string path = JoinPath(base, MakeCompanyProductPath(company, product, 0));
    if (DirectoryExists(path))
        return path;
    if (FindExistingDataFolderVariant(base, company, product, path))
        return path;
    return MakeDirectoryTree(path) ? path : std::string();
}

std::string GetPersistentDataPath()
{
    return MakeApplicationFolder(GetUserConfigFolder(), CompanyName(), ProductName());
}

std::string GetTemporaryCachePath()
{
    return MakeApplicationFolder(GetUserCacheFolder(), CompanyName(), ProductName());
}

std::string GetApplicationDataPath()
{
    return GetDataFolder();
}

std::string GetPreferencesFolder()
{
    if (g_PreferencesFolder != nullptr)
        return *g_PreferencesFolder;
    const std::string base = GetUserConfigFolder();
    const bool haveSettings = GetPlayerSettingsPtr() != nullptr;
    if (base.empty())
        return std::string();
    // The names reach the path only in their file-name-safe form: no separator, no "..".
    // A folder that cannot be made is reported here; what is then saved into it fails with its own
    // report.
    const std::string company = JoinPath(base, MakeValidFileName(CompanyName()));
    const std::string path = JoinPath(company, MakeValidFileName(ProductName()));
    if (EnsurePrefsFolder(company))
        EnsurePrefsFolder(path);
    if (haveSettings)
        g_PreferencesFolder = ZANTH_NEW(std::string, kMemUtility)(path);
    return path;
}

#include "Runtime/Player/PlayerFolders.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Player/Linux/UserFolders.h"
#include "Runtime/Utilities/PathUtilities.h"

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


std::string EnsurePrefsFolder(const std::string& path)
{
    if (!DirectoryExists(path))
    {
        ConsolePrintf(kCreatingPrefsFolderFormat, path.c_str());
        MakeDirectoryTree(path);
    }
    return path;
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
    std::string path = EnsurePrefsFolder(JoinPath(base, MakeValidFileName(CompanyName())));
    path = EnsurePrefsFolder(JoinPath(path, MakeValidFileName(ProductName())));
    if (haveSettings)
        g_PreferencesFolder = ZANTH_NEW(std::string, kMemUtility)(path);
    return path;
}

void ResetPreferencesFolder()
{
    if (g_PreferencesFolder != nullptr)
        ZANTH_DELETE(g_PreferencesFolder, kMemUtility);
    g_PreferencesFolder = nullptr;
}

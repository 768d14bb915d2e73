#include "Runtime/Platform/Linux/GlobalPreferences.h"

#include "Runtime/Platform/Linux/PrefsStore.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/Utilities/PathUtilities.h"

namespace
{
const char kGlobalPrefsFileName[] = "global.prefs";
const char kGlobalPrefYes[] = "yes";
const char kGlobalPrefNo[] = "no";

// Empty without a configuration folder (the folder query has logged why): a bare file name would
// land in whatever the current folder happens to be.
std::string GlobalPrefsPath()
{
    std::string folder = GetUserConfigFolder();
    if (folder.empty())
        return folder;
    return JoinPath(folder, kGlobalPrefsFileName);
}
} // namespace

std::string ReadGlobalPref(const char* name)
{
    const std::string path = GlobalPrefsPath();
    PrefsDocument document;
    if (path.empty() || !document.Load(path.c_str()))
        return std::string();
    return document.GetString(name, "");
}

void WriteGlobalPref(const char* name, const char* value)
{
    const std::string path = GlobalPrefsPath();
    if (path.empty())
        return;
    PrefsDocument document;
    document.Load(path.c_str());
    document.SetString(name, value);
    document.Save(path.c_str());
}

bool ReadGlobalPrefYesNo(const char* name, bool defaultValue)
{
    const std::string value = ReadGlobalPref(name);
    if (value == kGlobalPrefYes)
        return true;
    if (value == kGlobalPrefNo)
        return false;
    return defaultValue;
}

void WriteGlobalPrefYesNo(const char* name, bool value)
{
    WriteGlobalPref(name, value ? kGlobalPrefYes : kGlobalPrefNo);
}

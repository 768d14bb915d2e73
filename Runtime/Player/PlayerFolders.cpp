#include "Runtime/Player/PlayerFolders.h"

#include "Runtime/Files/FileUtilities.h"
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

#pragma once
// Folders of the player's data folder that the player shell hands to other layers. Main thread.

#include <string>

// The folder that holds the managed runtime library: the data folder's "Mono/x86" when that
// folder exists, else its "Mono".
std::string GetMonoFolder();
std::string GetMonoFolderOf(const std::string& dataFolder);

// The game's folders for this user, named after its company and product (PlayerSettings, "unknown"
// for both while it is not loaded).

// The first of the variants 1, 2, 3 whose two-level folder exists under base; false with path set
// to the variant-3 folder when none does.
bool FindExistingDataFolderVariant(const std::string& base, std::string& path);
bool FindExistingDataFolderVariant(const std::string& base, const std::string& company, const std::string& product,
                                   std::string& path);
// Application.persistentDataPath below the configuration folder, and temporaryCachePath below the
// cache folder: a folder under the legacy name when one exists, else the first existing variant,
// else the variant-3 folder, created. Empty when there is no base folder or creation failed. Not
// kept: a folder deleted meanwhile is made again.
std::string GetPersistentDataPath();
// The same rule below any base folder for the given names.
std::string MakeApplicationFolder(const std::string& base, const std::string& company, const std::string& product);
std::string GetTemporaryCachePath();
// Application.dataPath.
std::string GetApplicationDataPath();
// The configuration folder, then the file-name-safe company and product folders, each created with
// "PlayerPrefs - Creating folder: %s\n" when missing. Kept once PlayerSettings is loaded.
std::string GetPreferencesFolder();

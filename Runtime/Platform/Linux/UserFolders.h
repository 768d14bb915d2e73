#pragma once
// Where the player keeps files for this user on Linux: the per-user base folders after the XDG
// conventions (configuration, cache, data), each with the product folder "zanth3d" inside, and the
// game's data folder beside the executable. The folders are only named here, never created.
//
// The configuration and cache folders and the data folder are computed on first use and kept for
// the rest of the run; an empty result (no home folder) is computed again on the next call. Call
// on the main thread during start-up before other threads ask.

#include <string>

// The variable's value joined with "zanth3d" when it is set (even when empty); else HOME joined with
// the fallback and "zanth3d". Without HOME the error "Can't get home directory!" is logged and the
// result is empty.
std::string GetXdgUserFolder(const char* variableName, const char* fallbackFolder);
// As GetXdgUserFolder, except that under HOME "zanth3d" is appended only when appendProductFolder
// is set; a set variable always gets it. The data home is ("XDG_DATA_HOME", ".local/share", true).
std::string GetXdgUserFolderEx(const char* variableName, const char* fallbackFolder, bool appendProductFolder);

// GetXdgUserFolder ("XDG_CONFIG_HOME", ".config"), kept.
std::string GetUserConfigFolder();
// GetXdgUserFolder ("XDG_CACHE_HOME", ".cache"), kept.
std::string GetUserCacheFolder();

// The executable path that the process entry resolved (before the first GetDataFolder); without
// one the data folder search starts from /proc/self/exe.
void SetPlayerExecutablePath(const std::string& path);

// The game's data folder, kept: the executable path without its extension followed by "_Data",
// else "DataSource" beside the executable, else "Data" beside it, the first that holds the player
// data ("globalgamemanagers" or "data.zanth3d"); empty when none does.
std::string GetDataFolder();

// Folder names made from the game's company and product names. In place:
// NUL " % * . / : < > ? \ and | become '_'.
void ReplaceInvalidFileNameChars(std::string& name);
// Every byte that is neither a letter, a digit nor white space (and every zero byte or byte with
// the top bit set) becomes '_'.
void ReplaceNonAlnumChars(std::string& name);
// The test of ReplaceNonAlnumChars, with the '_' written after the failing character: position i
// (i >= 1) becomes '_' when the input at i - 1 fails. Only ever looked up: earlier builds made
// folders under these names.
void ReplaceNonAlnumCharsLegacy(std::string& name);
// The sanitiser variants of the company and product names: 0 legacy (both), 1 non-alphanumeric
// (both), 2 invalid file-name characters (company only), 3 invalid file-name characters (both).
// Company "_" product, one folder level.
std::string MakeCompanyProductFolderName(const std::string& company, const std::string& product, int variant);
// Company joined with product, two folder levels.
std::string MakeCompanyProductPath(const std::string& company, const std::string& product, int variant);

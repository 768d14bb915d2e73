#pragma once
// One-call file operations on paths, over the virtual file system: queries and actions, directory
// creation with missing parents, listings collected into sorted sets, unique temporary names and
// folders, the current directory and the local folder queries. Stateless; any thread (they share
// only the file system, whose dispatch is thread-safe).
//
// Paths are made absolute through the file system first (a path a mounted backend claims stays as
// it is; other relative paths are joined to the current directory), except where a function is
// marked unresolved.

#include "Runtime/Files/FileSystem.h"

#include <cstdint>
#include <set>
#include <string>

typedef std::set<std::string> PathSet;

// Queries.
// Exists and is not a directory.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// False for the empty path; a file or a directory.
bool PathExists(const std::string& path);
// True when the absolute path has no parent, else whether the parent is an existing directory.
bool ParentDirectoryExists(const std::string& path);
// 0 for a missing path on the local disk.
uint64_t QueryFileSize(const std::string& path);
TimeStamp GetFileModificationTime(const std::string& path); // unresolved
bool IsFileLocked(const std::string& path);                 // unresolved
bool PathIsSymbolicLink(const std::string& path);           // unresolved
bool PathHasAttributeBit2(const std::string& path);
bool IsAbsoluteFilePath(const std::string& path);
std::string ResolveAbsolutePath(const std::string& path);
// The resolved target, else the path unchanged. Unresolved.
std::string ResolveSymbolicLink(const std::string& path);
// The part of the path below the current directory (compared ignoring ASCII case, returned in the
// path's own case); empty when the path is not below it.
std::string GetPathRelativeToCurrentDirectory(const std::string& path);
// Also true for a missing directory.
bool IsDirectoryEmpty(const std::string& path);

// Actions.
// An existing path answers whether it is a directory; a failure is printed on the console.
bool CreateSingleDirectory(const std::string& path);
// Creates the directory and its missing parents; true when it is a directory afterwards, or when
// nothing can be created because the current directory is not an existing directory.
bool MakeDirectoryTree(const std::string& path);
bool CreateDirectoryAt(const char* path, bool recursive);
// An existing path answers whether it is not a directory; else an empty file.
bool CreateFileAt(const char* path);
// Unresolved; only when the parent is an existing directory.
bool CreateFileIfParentExists(const std::string& path);
bool DeletePath(const std::string& path);
bool DeletePathRecursive(const std::string& path);
// False for a missing path.
bool DeletePathAt(const char* path, bool recursive);
bool SetFileFlags(const std::string& path, uint32_t mask, uint32_t value);
bool TouchFile(const std::string& path); // unresolved
// Refuses a directory source with the error "Path %s is a directory".
bool MoveFile(const std::string& source, const std::string& destination);
// False when the destination's parent is missing, or when the destination is an existing directory
// (unless the move only changes letter case). An existing destination is kept as a backup until the
// move has succeeded.
bool MovePath(const std::string& source, const std::string& destination);

// Listings add to the set and answer true; a failed enumeration adds nothing.
enum ListPathMode
{
    // Relative to the current directory.
    kListPathRelativeToCurrentDirectory = 0,
    // Relative to the given prefix (paths that do not begin with it stay whole).
    kListPathRelativeToPrefix = 1,
    kListPathFull = 2,
};
bool ListDirectory(const std::string& path, PathSet& paths, int pathMode, const std::string& prefix);
bool ListDirectoryFiltered(const std::string& path, uint32_t filter, PathSet& paths, int pathMode,
                           const std::string& prefix);
bool ListDirectoryRecursive(const std::string& path, PathSet& paths, int pathMode, const std::string& prefix);

// Temporary names and folders.
// The prefix (verbatim) followed by the 32-character text of a new random GUID, drawn again until
// nothing of that name exists.
std::string MakeUniqueTempFileName(const std::string& prefix);
// "Temp/ZanthTempFile-" and a GUID text, relative to the current directory.
std::string GetTempFileName();
// Creates (exclusively) and deletes a temporary file in the folder; whether the creation worked.
bool IsDirectoryWritable(const std::string& folder);
// base + a GUID text, created as a new folder; empty after attemptCount failed tries.
std::string CreateTemporaryCacheFolder(const std::string& base, int attemptCount);

// The current directory and the application path.
void ChangeCurrentDirectory(const std::string& path);
void ResetCurrentDirectory();
std::string GetCurrentDirectoryPath();
void RegisterApplicationPath(const std::string& path);

// The local backend's folders. The data and configuration folders are the player's own
// `GetDataFolder` and `GetUserConfigFolder` (Runtime/Platform/Linux/UserFolders.h), which the local
// backend answers with.
std::string GetApplicationPath();
std::string GetApplicationFolder();
std::string GetManagedFolder();
std::string GetCachesFolder();
std::string GetUserDataFolder();

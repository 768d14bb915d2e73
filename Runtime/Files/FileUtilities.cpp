#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
const char* const kCreateDirectoryFailedMessage = "CreateDirectory '%s' failed: %s (current dir: %s)\n";
const char* const kPathIsDirectoryMessage = "Path %s is a directory";
const char* const kTempCacheFolderExistsMessage = "Temporary cache directory '%s' exists";
const char* const kTempCacheFolderFailedMessage = "Failed to create temporary cache directory '%s'";
const char* const kTempFilePrefix = "Temp/ZanthTempFile-";
const char* const kTempFileName = "ZanthTempFile-";

// Options of FileEntry::Move: keep an existing destination as a backup.
constexpr uint32_t kMovePathKeepBackup = 2;

std::string Resolve(const std::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->ToAbsolutePath(path.c_str()) : path;
}

std::string FoldToLower(const std::string& text)
{
    std::string folded(text);
    for (char& c : folded)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return folded;
}

std::string NewGUIDText()
{
    GUID guid;
    CreateRandomGUID(guid);
    return GUIDToString(guid);
}

bool ListInto(const std::string& path, bool recursive, uint32_t filter, PathSet& paths, int pathMode,
              const std::string& prefix)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return true;
    FileEntry entry(Resolve(path).c_str());
    FileInfoList listing(kMemDynamicArray);
    fileSystem->Enumerate(entry.path, listing, recursive, filter);

    std::string currentDirectory = fileSystem->GetCurrentDirectory();
    for (const FileInfo& record : listing)
    {
        switch (pathMode)
        {
            case kListPathFull: paths.insert(record.path); break;
            case kListPathRelativeToPrefix:
                paths.insert(SkipPathPrefix(record.path, prefix.c_str(), prefix.size(), true));
                break;
            case kListPathRelativeToCurrentDirectory:
                paths.insert(SkipPathPrefix(record.path, currentDirectory.c_str(), currentDirectory.size(), true));
                break;
            default: break;
        }
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Queries

bool FileExists(const std::string& path)
{
    FileEntry entry(Resolve(path).c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool DirectoryExists(const std::string& path)
{
    FileEntry entry(Resolve(path).c_str());
    return entry.DirectoryExists();
}

bool PathExists(const std::string& path)
{
    if (path.empty())
        return false;
    FileEntry entry(Resolve(path).c_str());
    return entry.Exists();
}

bool ParentDirectoryExists(const std::string& path)
{
    std::string parent = GetParentPathAnySeparator(Resolve(path));
    return parent.empty() || DirectoryExists(parent);
}

uint64_t QueryFileSize(const std::string& path)
{
    FileEntry entry(Resolve(path).c_str());
    return entry.Size();
}

TimeStamp GetFileModificationTime(const std::string& path)
{
    FileEntry entry(path.c_str());
    return entry.GetLastModified();
}

bool IsFileLocked(const std::string& path)
{
    FileEntry entry(path.c_str());
    return entry.IsLocked();
}

bool PathIsSymbolicLink(const std::string& path)
{
    FileEntry entry(path.c_str());
    return entry.IsSymbolicLink();
}

bool PathHasAttributeBit2(const std::string& path)
{
    FileEntry entry(Resolve(path).c_str());
    return entry.HasAttributeBit2();
}

bool IsAbsoluteFilePath(const std::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->IsAbsolutePath(path.c_str());
}

std::string ResolveAbsolutePath(const std::string& path)
{
    return Resolve(path);
}

std::string ResolveSymbolicLink(const std::string& path)
{
    if (path.empty())
        return path;
    FileEntry entry(path.c_str());
    FileEntry resolved;
    if (entry.Canonicalize(resolved))
        return std::string(resolved.path);
    return path;
}

std::string GetPathRelativeToCurrentDirectory(const std::string& path)
{
    std::string folded = FoldToLower(path);
    std::string currentDirectory = GetCurrentDirectoryPath();
    std::string foldedDirectory = FoldToLower(currentDirectory) + "/";
    if (folded.compare(0, foldedDirectory.size(), foldedDirectory) != 0)
        return std::string();
    return StripLeadingSlash(std::string_view(path).substr(currentDirectory.size() + 1));
}

bool IsDirectoryEmpty(const std::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return true;
    FileInfoList listing(kMemDynamicArray);
    fileSystem->Enumerate(path.c_str(), listing, false, 0);
    return listing.empty();
}

// ---------------------------------------------------------------------------------------------
// Actions

bool CreateSingleDirectory(const std::string& path)
{
    std::string absolute = Resolve(path);
    FileEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    FileSystem* fileSystem = GetFileSystem();
    std::string errorText = fileSystem != nullptr ? fileSystem->GetLastErrorText() : std::string();
    std::string currentDirectory = GetCurrentDirectoryPath();
    ConsolePrintf(kCreateDirectoryFailedMessage, absolute.c_str(), errorText.c_str(), currentDirectory.c_str());
    return false;
}

bool MakeDirectoryTree(const std::string& path)
{
    if (path.empty())
        return CreateSingleDirectory(path);
    if (DirectoryExists(path))
        return true;
    std::string parent = GetParentPath(path);
    if (DirectoryExists(parent))
    {
        if (PathExists(path))
            return false;
        return CreateSingleDirectory(path);
    }
    if (parent.empty())
        return true;
    // A parent that is still missing after its own creation answered true (nothing could be made
    // below an unusable current directory) would send this round for ever.
    if (!MakeDirectoryTree(parent) || !DirectoryExists(parent))
        return false;
    return MakeDirectoryTree(path);
}

bool CreateDirectoryAt(const char* path, bool recursive)
{
    FileEntry entry(Resolve(path).c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (recursive)
        return MakeDirectoryTree(path);
    return entry.CreateDirectory();
}

bool CreateFileAt(const char* path)
{
    FileEntry entry(Resolve(path).c_str());
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

bool CreateFileIfParentExists(const std::string& path)
{
    if (!DirectoryExists(GetParentPath(path)))
        return false;
    FileEntry entry(path.c_str());
    return entry.CreateFile();
}

bool DeletePath(const std::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->Delete(Resolve(path).c_str(), false);
}

bool DeletePathRecursive(const std::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->Delete(Resolve(path).c_str(), true);
}

bool DeletePathAt(const char* path, bool recursive)
{
    FileEntry entry(Resolve(path).c_str());
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool SetFileFlags(const std::string& path, uint32_t mask, uint32_t value)
{
    FileEntry entry(Resolve(path).c_str());
    return entry.SetFlags(mask, value);
}

bool TouchFile(const std::string& path)
{
    FileEntry entry(path.c_str());
    return entry.Touch();
}

bool MoveFile(const std::string& source, const std::string& destination)
{
    FileEntry from(Resolve(source).c_str());
    if (from.IsDirectory())
    {
        EmitLogMessage(FormatString(kPathIsDirectoryMessage, source.c_str()).c_str(), 0, __FILE__, __LINE__,
                       kLogModeError, 0, 0, 0);
        return false;
    }
    FileEntry to(Resolve(destination).c_str());
    return from.Move(to, kMovePathKeepBackup);
}

bool MovePath(const std::string& source, const std::string& destination)
{
    if (!ParentDirectoryExists(destination))
        return false;
    if (FoldToLower(source) != FoldToLower(destination) && DirectoryExists(destination))
        return false;
    FileEntry from(Resolve(source).c_str());
    FileEntry to(Resolve(destination).c_str());
    return from.Move(to, kMovePathKeepBackup);
}

// ---------------------------------------------------------------------------------------------
// Listings

bool ListDirectory(const std::string& path, PathSet& paths, int pathMode, const std::string& prefix)
{
    return ListInto(path, false, 0, paths, pathMode, prefix);
}

bool ListDirectoryFiltered(const std::string& path, uint32_t filter, PathSet& paths, int pathMode,
                           const std::string& prefix)
{
    return ListInto(path, false, filter, paths, pathMode, prefix);
}

bool ListDirectoryRecursive(const std::string& path, PathSet& paths, int pathMode, const std::string& prefix)
{
    return ListInto(path, true, 0, paths, pathMode, prefix);
}

// ---------------------------------------------------------------------------------------------
// Temporary names and folders

std::string MakeUniqueTempFileName(const std::string& prefix)
{
    for (;;)
    {
        std::string name = prefix + NewGUIDText();
        if (!PathExists(name))
            return name;
    }
}

std::string GetTempFileName()
{
    return MakeUniqueTempFileName(kTempFilePrefix);
}

bool IsDirectoryWritable(const std::string& folder)
{
    std::string name = MakeUniqueTempFileName(JoinPath(folder, kTempFileName));
    FileEntry entry(Resolve(name).c_str());
    // Only what this call created is deleted again.
    if (!entry.CreateFile())
        return false;
    entry.Delete(false);
    return true;
}

std::string CreateTemporaryCacheFolder(const std::string& base, int attemptCount)
{
    for (int attempt = 0; attempt < attemptCount; ++attempt)
    {
        std::string name = base + NewGUIDText();
        FileEntry entry(name.c_str());
        if (entry.Exists())
        {
            EmitLogMessage(FormatString(kTempCacheFolderExistsMessage, name.c_str()).c_str(), 0, __FILE__, __LINE__,
                           kLogModeWarning, 0, 0, 0);
            continue;
        }
        if (entry.CreateDirectory())
            return name;
        EmitLogMessage(FormatString(kTempCacheFolderFailedMessage, name.c_str()).c_str(), 0, __FILE__, __LINE__,
                       kLogModeWarning, 0, 0, 0);
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------------
// Current directory, application path and folders

void ChangeCurrentDirectory(const std::string& path)
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory(path.c_str());
}

void ResetCurrentDirectory()
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory("");
}

std::string GetCurrentDirectoryPath()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : std::string();
}

void RegisterApplicationPath(const std::string& path)
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetApplicationPath(path.c_str());
}

std::string GetApplicationPath()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetApplicationPath() : std::string();
}

std::string GetApplicationFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetApplicationFolder() : std::string();
}

std::string GetManagedFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetManagedFolder() : std::string();
}

std::string GetCachesFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetCachesFolder() : std::string();
}

std::string GetUserDataFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetUserDataFolder() : std::string();
}

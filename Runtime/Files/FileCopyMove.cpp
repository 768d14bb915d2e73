// Copy and move between any two backends: a backend's own Copy and Move serve entries of that
// backend only; otherwise the bytes stream through two open files, and a move that had to copy
// undoes what it can when a later step fails.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <string>

namespace
{
const char* const kCleanupFailedMessage =
    "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";
const char* const kRollbackFailedMessage =
    "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'";
const char* const kBackupDeleteFailedMessage = "Unable to delete backup after file move operation from '%s' to '%s'.";
const char* const kOverlappingCopyMessage =
    "Cannot copy or move '%s' to '%s': one path is the other or lies inside it.";
const char* const kCopyCycleMessage = "Not copying '%s' again: a symbolic link leads back into a folder being copied.";

// Options of Copy and Move.
enum : uint32_t
{
    kCopyReplaceDestination = 1,
    kMoveKeepBackup = 2,
    kCopyOnlyMissing = 4,
};

constexpr uint32_t kRollbackLogMode = 17;

enum CopyResult
{
    kCopyDone,
    kCopyFailed,
    // Nothing was touched: source and destination overlap.
    kCopyRefused,
};

// The directories of the current descent of a copy, by identity, so that a link back into one of
// them is not copied round in a circle.
struct CopyAncestor
{
    std::string identity;
    const CopyAncestor* parent;
};

void LogFileError(const std::string& message, uint32_t mode = kLogModeError)
{
    EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, mode, 0, 0, 0);
}

bool SameBackendAndIO(const FileEntry& a, const FileEntry& b)
{
    return a.backend == b.backend && a.io == b.io;
}

const char* LastComponent(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last != nullptr ? last + 1 : path;
}

// The path under which the entry's backend really keeps it: its resolved form where the backend can
// resolve it (or resolve its parent, for a path that does not exist yet), else its normalised text.
// The entry's error is left as it was.
std::string IdentityPath(FileEntry& file)
{
    FileSystemError keptError = file.error;
    std::string identity;
    FileEntry resolved;
    if (file.Canonicalize(resolved))
        identity = resolved.path;
    else
    {
        FileEntry parent;
        FileEntry resolvedParent;
        if (file.GetParentDirectory(parent) && parent.Canonicalize(resolvedParent))
            identity = JoinPath(resolvedParent.path, LastComponent(file.path));
        else
            identity = NormalizePath(file.path, false);
    }
    file.error = keptError;
    while (identity.size() > 1 && identity.back() == '/')
        identity.pop_back();
    return identity;
}

bool IsInside(const std::string& inner, const std::string& outer)
{
    if (outer == "/")
        return inner.size() > 1 && inner[0] == '/';
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// True when copying one onto the other would read what it writes or delete what it reads.
bool PathsOverlap(const std::string& source, const std::string& destination)
{
    return source == destination || IsInside(destination, source) || IsInside(source, destination);
}

bool RefuseOverlap(FileEntry& source, FileEntry& destination, const std::string& sourceIdentity,
                   const std::string& destinationIdentity)
{
    if (!PathsOverlap(sourceIdentity, destinationIdentity))
        return false;
    source.error = kFileSystemErrorFailed;
    LogFileError(FormatString(kOverlappingCopyMessage, source.path, destination.path));
    return true;
}

bool StreamFileCopy(FileEntry& source, FileEntry& destination)
{
    FileHandle input;
    FileHandle output;
    if (!input.Open(source, kFileOpenRead, 0) || !output.Open(destination, kFileOpenWrite, 0))
        return false;
    return CopyOpenFileContents(input, output);
}

CopyResult CopyEntry(FileEntry& source, FileEntry& destination, uint32_t options, const CopyAncestor* ancestors);

CopyResult CopyDirectory(FileEntry& source, FileEntry& destination, uint32_t options, const CopyAncestor* ancestors)
{
    std::string sourceIdentity = IdentityPath(source);
    for (const CopyAncestor* at = ancestors; at != nullptr; at = at->parent)
    {
        if (at->identity == sourceIdentity)
        {
            LogFileError(FormatString(kCopyCycleMessage, source.path), kLogModeWarning);
            return kCopyDone;
        }
    }
    if (RefuseOverlap(source, destination, sourceIdentity, IdentityPath(destination)))
        return kCopyRefused;

    if ((options & kCopyReplaceDestination) != 0)
        destination.backend->Delete(destination, true);

    FileInfoList listing(kMemDynamicArray);
    source.backend->Enumerate(source, listing, false, 0);
    destination.backend->CreateDirectory(destination);

    // Children replace what is in the way, except in a restore, which never overwrites.
    uint32_t childOptions = (options & kCopyOnlyMissing) != 0 ? kCopyOnlyMissing : kCopyReplaceDestination;
    CopyAncestor level = {sourceIdentity, ancestors};
    for (const FileInfo& record : listing)
    {
        FileEntry child(record.path);
        std::string childDestinationPath = std::string(destination.path) + "/" + LastComponent(record.path);
        FileEntry childDestination(childDestinationPath.c_str());
        if (CopyEntry(child, childDestination, childOptions, &level) != kCopyDone)
            return kCopyFailed;
    }
    return kCopyDone;
}

CopyResult CopyEntry(FileEntry& source, FileEntry& destination, uint32_t options, const CopyAncestor* ancestors)
{
    if (source.backend == nullptr || destination.backend == nullptr)
        return kCopyFailed;
    if (source.backend->IsDirectory(source))
        return CopyDirectory(source, destination, options, ancestors);

    // Inside a directory copy the folders have been checked already.
    if (ancestors == nullptr && RefuseOverlap(source, destination, IdentityPath(source), IdentityPath(destination)))
        return kCopyRefused;
    if ((options & kCopyReplaceDestination) != 0)
        destination.backend->Delete(destination, true);
    if ((options & kCopyOnlyMissing) != 0 && destination.backend->Exists(destination))
        return kCopyDone;

    bool copied = SameBackendAndIO(source, destination) ? source.backend->Copy(source, destination)
                                                         : StreamFileCopy(source, destination);
    return copied ? kCopyDone : kCopyFailed;
}

CopyResult MoveEntryByCopy(FileEntry& source, FileEntry& destination, uint32_t options)
{
    CopyResult copied = CopyEntry(source, destination, options, nullptr);
    if (copied == kCopyRefused)
        return kCopyRefused;
    if (copied == kCopyFailed)
    {
        if (!destination.backend->Delete(destination, true))
            LogFileError(FormatString(kCleanupFailedMessage, source.path, destination.path));
        return kCopyFailed;
    }

    if (!source.backend->IsDirectory(source))
    {
        if (source.backend->Delete(source, false))
            return kCopyDone;
        if (!destination.backend->Delete(destination, false))
            LogFileError(FormatString(kCleanupFailedMessage, source.path, destination.path));
        return kCopyFailed;
    }

    // The source folder is first moved aside, so that a failed delete can be rolled back onto an
    // empty source path.
    std::string tempPath = AddPathExtension(source.path, "tmp");
    FileEntry temp(tempPath.c_str());
    bool movedAside = false;
    if (SameBackendAndIO(temp, source))
        movedAside = source.backend->Move(source, temp);
    else
        source.error = kFileSystemErrorDifferentBackend;

    if (!movedAside)
    {
        if (source.error != kFileSystemErrorNotSupported && source.error != kFileSystemErrorDifferentBackend)
        {
            if (!destination.backend->Delete(destination, true))
                LogFileError(FormatString(kCleanupFailedMessage, source.path, destination.path));
            return kCopyFailed;
        }
        temp = source;
    }

    if (temp.backend != nullptr && temp.backend->Delete(temp, true))
        return kCopyDone;

    source.error = temp.error;
    // Only what is missing at the source path is restored: whatever the failed delete left there
    // is never overwritten.
    FileEntry restoreTarget(source.path);
    if (CopyEntry(destination, restoreTarget, kCopyOnlyMissing, nullptr) != kCopyDone)
        LogFileError(FormatString(kRollbackFailedMessage, source.path, destination.path, destination.path),
                     kRollbackLogMode);
    return kCopyFailed;
}
} // namespace

bool FileEntry::Copy(FileEntry& destination, uint32_t options)
{
    return CopyEntry(*this, destination, options, nullptr) == kCopyDone;
}

bool FileEntry::MoveByCopy(FileEntry& destination, uint32_t options)
{
    if (backend == nullptr || destination.backend == nullptr)
        return false;
    return MoveEntryByCopy(*this, destination, options) == kCopyDone;
}

bool FileEntry::Move(FileEntry& destination, uint32_t options)
{
    if (backend == nullptr || destination.backend == nullptr)
        return false;
    if (SameBackendAndIO(*this, destination))
    {
        if (backend->Move(*this, destination))
            return true;
    }
    else
        error = kFileSystemErrorDifferentBackend;
    if (error != kFileSystemErrorNotSupported && error != kFileSystemErrorDifferentBackend)
        return false;

    // The backup below would move the source itself aside when the two overlap.
    if (RefuseOverlap(*this, destination, IdentityPath(*this), IdentityPath(destination)))
        return false;

    bool keepBackup = (options & kMoveKeepBackup) != 0 && (options & kCopyReplaceDestination) == 0 &&
                      destination.backend->Exists(destination);
    std::string backupPath;
    FileEntry backup;
    if (keepBackup)
    {
        backupPath = AddPathExtension(destination.path, "bak");
        backup.SetPath(backupPath.c_str());
        if (!SameBackendAndIO(backup, destination))
        {
            destination.error = kFileSystemErrorDifferentBackend;
            return false;
        }
        if (!destination.backend->Move(destination, backup))
            return false;
        backup.backend->SetFlags(backup, 11, 3);
    }

    if (MoveEntryByCopy(*this, destination, options) == kCopyDone)
    {
        if (keepBackup && !backup.backend->Delete(backup, true))
            LogFileError(FormatString(kBackupDeleteFailedMessage, path, destination.path));
        return true;
    }

    if (keepBackup)
    {
        if (SameBackendAndIO(backup, destination))
        {
            if (backup.backend->Move(backup, destination))
                return false;
        }
        else
            backup.error = kFileSystemErrorDifferentBackend;
        LogFileError(FormatString(kRollbackFailedMessage, path, destination.path, backup.path), kRollbackLogMode);
    }
    return false;
}

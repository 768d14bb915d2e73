#include "Runtime/Files/LinuxFileSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

namespace
{
const char* const kCreatingUserConfigFolderMessage = "Creating user config folder: %s\n";
const char* const kStatvfsFailedMessage = "statvfs failed with errno=%d; path was %s\n";
const char* const kListedPathTooLongMessage = "Listed path is longer than %d characters and is left out: %s/%s";

// The stream's position type is 64 bits wide here; a position beyond it cannot be reached.
static_assert(sizeof(off64_t) == 8, "stream positions are 64-bit");
constexpr uint64_t kMaxStreamPosition = uint64_t(INT64_MAX);

// The copy streams in pieces of this size, or of the whole file when it is smaller.

FILE* StreamOf(const FileEntry& file)
{
    return static_cast<FILE*>(file.handle);
}

void SetErrorFromErrno(FileEntry& file)
{
    file.error = FileSystemErrorFromErrno(errno);
}

bool StatPath(const char* path, struct stat64& info)
{
    return stat64(path, &info) == 0;
}

TimeStamp TimeStampFromSeconds(int64_t seconds)
{
    uint64_t bits = static_cast<uint64_t>(seconds);
    return TimeStamp::FromSeconds64(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

bool SeekStream(FILE* stream, uint64_t position)
{
    if (position > kMaxStreamPosition)
    {
        errno = EOVERFLOW;
        return false;
    }
    return fseeko64(stream, static_cast<off64_t>(position), SEEK_SET) == 0;
}

bool MakeUserConfigFolder(const std::string& folder)
{
    struct stat64 info;
    if (StatPath(folder.c_str(), info))
        return true;
    ConsolePrintf(kCreatingUserConfigFolderMessage, folder.c_str());
    std::string parent = GetParentPath(folder);
    if (!parent.empty() && !StatPath(parent.c_str(), info))
        mkdir(parent.c_str(), 0700);
    return mkdir(folder.c_str(), 0700) == 0;
}
} // namespace

// A directory of the current descent of a recursive walk, so that a symbolic link back into it is
// not followed round in a circle.
struct LinuxFileSystem::VisitedDirectory
{
    dev_t device;
    ino64_t inode;
    const VisitedDirectory* parent;

    bool Contains(dev_t otherDevice, ino64_t otherInode) const
    {
        for (const VisitedDirectory* at = this; at != nullptr; at = at->parent)
        {
            if (at->device == otherDevice && at->inode == otherInode)
                return true;
        }
        return false;
    }
};

FileSystemError FileSystemErrorFromErrno(int errorNumber)
{
    switch (errorNumber)
    {
        case 0: return kFileSystemErrorNone;
        case EPERM: return kFileSystemErrorAccessDenied;
        case ENOENT: return kFileSystemErrorNotFound;
        case EACCES: return kFileSystemErrorAccessDenied;
        case EXDEV: return kFileSystemErrorDifferentBackend;
        default: return kFileSystemErrorFailed;
    }
}

LinuxFileSystem::LinuxFileSystem()
{
}

LinuxFileSystem::~LinuxFileSystem()
{
}

// ---------------------------------------------------------------------------------------------
// Open files

bool LinuxFileSystem::Open(FileEntry& file, FileOpenMode mode, uint32_t)
{
    // "e": the descriptor is not inherited by programs the player starts.
    FILE* stream = nullptr;
    switch (mode)
    {
        case kFileOpenRead: stream = fopen64(file.path, "rbe"); break;
        case kFileOpenWrite: stream = fopen64(file.path, "wbe"); break;
        case kFileOpenReadWrite:
            stream = fopen64(file.path, "r+be");
            if (stream == nullptr)
                stream = fopen64(file.path, "w+be");
            break;
        case kFileOpenAppend:
            stream = fopen64(file.path, "abe");
            if (stream != nullptr)
                fseeko64(stream, 0, SEEK_END);
            break;
        default: errno = EINVAL; break;
    }
    file.handle = stream;
    file.backend = this;
    file.io = this;
    file.error = stream != nullptr ? kFileSystemErrorNone : FileSystemErrorFromErrno(errno);
    return file.error == kFileSystemErrorNone;
}

bool LinuxFileSystem::ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    FILE* stream = StreamOf(file);
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (stream == nullptr)
        return false;
    if (!SeekStream(stream, position))
    {
        SetErrorFromErrno(file);
        return false;
    }
    clearerr(stream);
    size_t got = fread(buffer, 1, static_cast<size_t>(length), stream);
    if (bytesRead != nullptr)
        *bytesRead = got;
    if (ferror(stream))
    {
        SetErrorFromErrno(file);
        return false;
    }
    return true;
}

bool LinuxFileSystem::Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    FILE* stream = StreamOf(file);
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (stream == nullptr)
        return false;
    clearerr(stream);
    size_t got = fread(buffer, 1, static_cast<size_t>(length), stream);
    if (bytesRead != nullptr)
        *bytesRead = got;
    if (ferror(stream))
    {
        SetErrorFromErrno(file);
        return false;
    }
    return got > 0;
}

bool LinuxFileSystem::WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data,
                              uint64_t* bytesWritten)
{
    FILE* stream = StreamOf(file);
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (stream == nullptr)
        return false;
    if (!SeekStream(stream, position))
    {
        SetErrorFromErrno(file);
        return false;
    }
    return Write(file, length, data, bytesWritten);
}

bool LinuxFileSystem::Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    FILE* stream = StreamOf(file);
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (stream == nullptr)
        return false;
    clearerr(stream);
    size_t put = fwrite(data, 1, static_cast<size_t>(length), stream);
    if (bytesWritten != nullptr)
        *bytesWritten = put;
    if (ferror(stream))
    {
        SetErrorFromErrno(file);
        return false;
    }
    return true;
}

bool LinuxFileSystem::Close(FileEntry& file)
{
    FILE* stream = StreamOf(file);
    if (stream == nullptr)
        return true;
    file.error = kFileSystemErrorNone;
    file.handle = nullptr;
    if (fclose(stream) != 0)
        SetErrorFromErrno(file);
    return file.error == kFileSystemErrorNone;
}

bool LinuxFileSystem::Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin)
{
    FILE* stream = StreamOf(file);
    if (stream == nullptr)
        return false;
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    if (fseeko64(stream, static_cast<off64_t>(offset), whence) != 0)
    {
        SetErrorFromErrno(file);
        return false;
    }
    return true;
}

uint64_t LinuxFileSystem::Position(FileEntry& file)
{
    FILE* stream = StreamOf(file);
    if (stream == nullptr)
        return 0;
    off64_t position = ftello64(stream);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool LinuxFileSystem::SetSize(FileEntry& file, uint64_t size)
{
    if (size > kMaxStreamPosition)
        return false;
    // Bytes the stream still buffers would land after the truncation otherwise.
    if (FILE* stream = StreamOf(file))
        fflush(stream);
    if (truncate64(file.path, static_cast<off64_t>(size)) != 0)
    {
        SetErrorFromErrno(file);
        return false;
    }
    return true;
}

uint64_t LinuxFileSystem::Size(FileEntry& file)
{
    if (FILE* stream = StreamOf(file))
        fflush(stream);
    struct stat64 info;
    if (!StatPath(file.path, info))
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

// ---------------------------------------------------------------------------------------------
// Paths and queries

const std::string& LinuxFileSystem::GetHomeFolder()
{
    if (homeFolder.empty())
    {
        const char* home = getenv("HOME");
        if (home != nullptr && home[0] != '\0')
            homeFolder = home;
        else
        {
            struct passwd record;
            struct passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
                found->pw_dir != nullptr)
                homeFolder = found->pw_dir;
        }
    }
    return homeFolder;
}

std::string LinuxFileSystem::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        return std::string();
    if (path[0] == '/')
        return std::string(path);
    if (path[0] == '~')
        return GetHomeFolder() + (path + 1);
    return JoinPath(GetFileSystemCurrentDirectoryText(), path);
}

bool LinuxFileSystem::GetParentDirectory(FileEntry& file, std::string& parent)
{
    std::string text(file.path);
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return false;
    parent.assign(text, 0, slash);
    return true;
}

const char* LinuxFileSystem::GetFileName(const char* path)
{
    return FileNameAfterLastSeparator(path);
}

bool LinuxFileSystem::IsDirectory(FileEntry& file)
{
    struct stat64 info;
    return StatPath(file.path, info) && S_ISDIR(info.st_mode);
}

bool LinuxFileSystem::HasAttributeBit2(FileEntry&)
{
    return false;
}

bool LinuxFileSystem::IsSymbolicLink(FileEntry& file)
{
    struct stat64 info;
    return lstat64(file.path, &info) == 0 && S_ISLNK(info.st_mode);
}

TimeStamp LinuxFileSystem::GetLastModified(FileEntry& file)
{
    struct stat64 info;
    if (!StatPath(file.path, info))
        return TimeStamp();
    return TimeStampFromSeconds(info.st_mtime);
}

bool LinuxFileSystem::IsLocked(FileEntry& file)
{
    struct stat64 info;
    if (!StatPath(file.path, info))
        return false;
    if (S_ISDIR(info.st_mode))
    {
        VisitedDirectory top = {info.st_dev, info.st_ino, nullptr};
        return IsDirectoryLocked(file, &top);
    }
    if (!S_ISREG(info.st_mode))
        return false;
    FileEntry probe(file.path, this);
    if (!Open(probe, kFileOpenRead, 0))
        return true;
    bool locked = flock(fileno(StreamOf(probe)), LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(fileno(StreamOf(probe)), LOCK_UN);
    Close(probe);
    return locked;
}

bool LinuxFileSystem::IsDirectoryLocked(FileEntry& directory, const VisitedDirectory* inside)
{
    FileInfoList listing(kMemDynamicArray);
    EnumerateDirectory(directory.path, listing, false, 0, nullptr);
    for (const FileInfo& info : listing)
    {
        FileEntry child(info.path, this);
        if (!info.isDirectory)
        {
            if (IsLocked(child))
                return true;
            continue;
        }
        struct stat64 childInfo;
        if (!StatPath(info.path, childInfo) || inside->Contains(childInfo.st_dev, childInfo.st_ino))
            continue;
        VisitedDirectory level = {childInfo.st_dev, childInfo.st_ino, inside};
        if (IsDirectoryLocked(child, &level))
            return true;
    }
    return false;
}

bool LinuxFileSystem::SetFlags(FileEntry&, uint32_t, uint32_t)
{
    return true;
}

bool LinuxFileSystem::CreateFile(FileEntry& file)
{
    // Exclusive first, so that a name planted as a link between the caller's check and this call is
    // never followed; an existing plain file is truncated as a fresh create would leave it.
    int descriptor = open(file.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST)
        descriptor = open(file.path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
    {
        SetErrorFromErrno(file);
        return false;
    }
    close(descriptor);
    return true;
}

bool LinuxFileSystem::CreateDirectory(FileEntry& file)
{
    if (mkdir(file.path, 0755) != 0)
    {
        SetErrorFromErrno(file);
        return false;
    }
    return true;
}

bool LinuxFileSystem::Delete(FileEntry& file, bool recursive)
{
    struct stat64 info;
    if (StatPath(file.path, info) && S_ISDIR(info.st_mode))
    {
        bool isLink = IsSymbolicLink(file);
        if (recursive && !isLink)
        {
            FileInfoList listing(kMemDynamicArray);
            EnumerateDirectory(file.path, listing, false, 0, nullptr);
            FileSystem* fileSystem = GetFileSystem();
            for (const FileInfo& child : listing)
            {
                if (fileSystem != nullptr)
                    fileSystem->Delete(child.path, true);
                else
                {
                    FileEntry childEntry(child.path, this);
                    Delete(childEntry, true);
                }
            }
        }
        return isLink ? unlink(file.path) == 0 : rmdir(file.path) == 0;
    }
    return unlink(file.path) == 0;
}

bool LinuxFileSystem::Canonicalize(FileEntry& file, FileEntry& out)
{
    char resolved[4096];
    if (realpath(file.path, resolved) == nullptr)
        return false;
    if (strlen(resolved) > size_t(kMaxFilePathLength))
        return false;
    out.SetPath(resolved);
    return true;
}

bool LinuxFileSystem::Lock(FileEntry& file, FileLockMode mode)
{
    if (mode == kFileLockUnlock)
    {
        FILE* stream = StreamOf(file);
        if (stream != nullptr && flock(fileno(stream), LOCK_UN) == 0)
            return Close(file);
        return false;
    }
    if (mode != kFileLockShared && mode != kFileLockExclusive)
        return false;
    if (StreamOf(file) == nullptr && !Open(file, kFileOpenReadWrite, 1))
        return false;
    if (flock(fileno(StreamOf(file)), int(mode) | LOCK_NB) == 0)
        return true;
    Close(file);
    return false;
}

bool LinuxFileSystem::Copy(FileEntry& file, FileEntry& destination)
{
    // Opening the destination for writing truncates it: when it is the source itself (under any
    // name), the data would be gone before the first byte is read.
    struct stat64 sourceInfo;
    struct stat64 destinationInfo;
    if (StatPath(file.path, sourceInfo) && StatPath(destination.path, destinationInfo) &&
        sourceInfo.st_dev == destinationInfo.st_dev && sourceInfo.st_ino == destinationInfo.st_ino)
    {
        file.error = kFileSystemErrorFailed;
        return false;
    }

    FileHandle source;
    FileHandle target;
    if (!source.Open(file, kFileOpenRead, 0) || !target.Open(destination, kFileOpenWrite, 0))
        return false;

    bool copied = CopyOpenFileContents(source, target);
    source.Close();
    return copied;
}

bool LinuxFileSystem::Move(FileEntry& file, FileEntry& destination)
{
    std::string from = ToAbsolutePath(file.path);
    std::string to = ToAbsolutePath(destination.path);
    file.error = rename(from.c_str(), to.c_str()) == 0 ? kFileSystemErrorNone : FileSystemErrorFromErrno(errno);
    return file.error == kFileSystemErrorNone;
}

bool LinuxFileSystem::Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter)
{
    struct stat64 info;
    if (recursive && StatPath(file.path, info))
    {
        VisitedDirectory top = {info.st_dev, info.st_ino, nullptr};
        return EnumerateDirectory(file.path, list, recursive, filter, &top);
    }
    return EnumerateDirectory(file.path, list, recursive, filter, nullptr);
}

bool LinuxFileSystem::EnumerateDirectory(const char* path, FileInfoList& list, bool recursive, uint32_t filter,
                                         const VisitedDirectory* inside)
{
    DIR* directory = opendir(path);
    if (directory == nullptr)
        return false;

    std::string prefix(path);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    bool ok = true;
    while (struct dirent64* item = readdir64(directory))
    {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        std::string childPath = prefix + name;
        if (childPath.size() > size_t(kMaxFilePathLength))
        {
            // A cut record would name another file.
            EmitLogMessage(FormatString(kListedPathTooLongMessage, int(kMaxFilePathLength), path, name).c_str(), 0,
                           __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            continue;
        }

        struct stat64 childInfo;
        bool statOk = StatPath(childPath.c_str(), childInfo);
        struct stat64 linkInfo;
        bool isLink = lstat64(childPath.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
        bool isDirectory = statOk && S_ISDIR(childInfo.st_mode);
        if (IsFilteredOut(name, isDirectory, filter))
            continue;

        FileInfo record;
        memcpy(record.path, childPath.c_str(), childPath.size() + 1);
        record.lastModified = statOk ? TimeStampFromSeconds(childInfo.st_mtime) : TimeStamp();
        record.isDirectory = isDirectory;
        record.isSymbolicLink = isLink;
        record.isHidden = name[0] == '.';
        list.push_back(record);

        if (recursive && isDirectory)
        {
            if (inside != nullptr && inside->Contains(childInfo.st_dev, childInfo.st_ino))
                continue;
            VisitedDirectory level = {childInfo.st_dev, childInfo.st_ino, inside};
            if (!EnumerateDirectory(childPath.c_str(), list, recursive, filter, &level))
            {
                ok = false;
                break;
            }
        }
    }
    closedir(directory);
    return ok;
}

bool LinuxFileSystem::Touch(FileEntry& file)
{
    return utime(file.path, nullptr) == 0;
}

bool LinuxFileSystem::Exists(FileEntry& file)
{
    return access(file.path, F_OK) == 0;
}

// ---------------------------------------------------------------------------------------------
// Local-only queries

std::string LinuxFileSystem::GetApplicationPath()
{
    return std::string(GetFileSystemApplicationPathText());
}

std::string LinuxFileSystem::GetApplicationFolder()
{
    return GetParentPath(GetApplicationPath());
}

std::string LinuxFileSystem::GetManagedFolder()
{
    return JoinPath(GetDataFolder(), "Managed");
}

std::string LinuxFileSystem::GetDataFolder()
{
    return JoinPath(GetApplicationFolder(), "Data");
}

std::string LinuxFileSystem::GetCachesFolder()
{
    std::string folder = JoinPath(GetUserDataFolder(), "Caches");
    if (!DirectoryExists(folder))
        MakeDirectoryTree(folder);
    return folder;
}

std::string LinuxFileSystem::GetUserDataFolder()
{
    return GetUserConfigFolder();
}

std::string LinuxFileSystem::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr)
        return std::string();
    std::string folder = JoinPath(home, ".config/zanth3d");
    MakeUserConfigFolder(folder);
    return folder;
}

bool LinuxFileSystem::GetAvailableDiskSpace(const char* path, uint64_t* freeBytes)
{
    struct statvfs64 info;
    if (statvfs64(path, &info) != 0)
    {
        ConsolePrintf(kStatvfsFailedMessage, errno, path);
        return false;
    }
    if (freeBytes != nullptr)
        *freeBytes = static_cast<uint64_t>(info.f_frsize) * static_cast<uint64_t>(info.f_bavail);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The player's local backend

void LinuxPlayerFileSystem::Attach(FileEntry& file)
{
    LinuxFileSystem::Attach(file);
    if (file.path[0] == '\0')
        return;
    std::string resolved = ResolvePathLetterCase(file.path);
    if (resolved.size() <= size_t(kMaxFilePathLength))
        memcpy(file.path, resolved.c_str(), resolved.size() + 1);
}

bool LinuxPlayerFileSystem::DeleteTree(FileEntry&)
{
    return false;
}

std::string LinuxPlayerFileSystem::GetDataFolder()
{
    return ::GetDataFolder();
}

std::string LinuxPlayerFileSystem::GetCachesFolder()
{
    return GetUserCacheFolder();
}

std::string LinuxPlayerFileSystem::GetUserDataFolder()
{
    return GetXdgUserFolderEx("XDG_DATA_HOME", ".local/share", true);
}

std::string LinuxPlayerFileSystem::GetUserConfigFolder()
{
    return ::GetUserConfigFolder();
}

// ---------------------------------------------------------------------------------------------
// Letter-case resolution

namespace
{
// The separator runs of the path become single "/"; components are kept as written.
std::string CollapseSeparators(const char* path)
{
    std::string collapsed;
    collapsed.reserve(strlen(path));
    for (const char* at = path; *at != '\0'; ++at)
    {
        if (*at == '/' && !collapsed.empty() && collapsed.back() == '/')
            continue;
        collapsed += *at;
    }
    return collapsed;
}

// The spelling of the first entry of the folder, in directory order, that equals the name ignoring
// ASCII case; false when the folder cannot be read or nothing matches.
bool FindEntrySpelling(const char* folder, const char* name, size_t length, std::string& spelling)
{
    DIR* directory = opendir(folder);
    if (directory == nullptr)
        return false;
    bool found = false;
    while (struct dirent64* item = readdir64(directory))
    {
        if (strlen(item->d_name) == length && StrNICmp(item->d_name, name, length) == 0)
        {
            spelling.assign(item->d_name, length);
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}
} // namespace

std::string ResolvePathLetterCase(const char* path)
{
    std::string collapsed = CollapseSeparators(path);
    // A path that exists as written names that file, whatever else differs only in case.
    struct stat64 info;
    if (collapsed.empty() || lstat64(collapsed.c_str(), &info) == 0)
        return collapsed;

    std::string result;
    const char* at = path;
    if (*at == '/')
    {
        result = "/";
        while (*at == '/')
            ++at;
    }
    std::string spelling;
    while (*at != '\0')
    {
        const char* end = strchr(at, '/');
        size_t length = end != nullptr ? size_t(end - at) : strlen(at);
        const char* folder = result.empty() ? "." : result.c_str();
        if (!FindEntrySpelling(folder, at, length, spelling))
        {
            result += at;
            return result;
        }
        result += spelling;
        at += length;
        if (*at == '/')
        {
            result += '/';
            while (*at == '/')
                ++at;
        }
    }
    return result;
}

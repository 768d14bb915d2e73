#include "Runtime/Files/FileSystemBackend.h"

#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>

namespace
{
bool AnswerNotSupported(FileEntry& file)
{
    file.error = kFileSystemErrorNotSupported;
    return false;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// FileSystemBackend defaults

bool FileSystemBackend::GetParentDirectory(FileEntry&, std::string&) { return false; }
const char* FileSystemBackend::GetFileName(const char*) { return nullptr; }

const char* FileSystemBackend::FileNameAfterLastSeparator(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        slash = strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

bool FileSystemBackend::PathContainsRoot(const char* path, std::string_view root)
{
    return path != nullptr && std::string_view(path).find(root) != std::string_view::npos;
}

bool FileSystemBackend::PathStartsWithRoot(const char* path, std::string_view root)
{
    return path != nullptr && std::string_view(path).starts_with(root);
}
bool FileSystemBackend::HasAttributeBit2(FileEntry& file) { return AnswerNotSupported(file); }
bool FileSystemBackend::IsSymbolicLink(FileEntry& file) { return AnswerNotSupported(file); }

TimeStamp FileSystemBackend::GetLastModified(FileEntry& file)
{
    AnswerNotSupported(file);
    return TimeStamp();
}

bool FileSystemBackend::IsLocked(FileEntry& file) { return AnswerNotSupported(file); }
bool FileSystemBackend::QueryRecord(FileEntry&, FileRecord&) { return false; }
bool FileSystemBackend::SetFlags(FileEntry&, uint32_t, uint32_t) { return false; }
bool FileSystemBackend::CreateFile(FileEntry&) { return false; }

bool FileSystemBackend::DeleteTree(FileEntry& file)
{
    Delete(file, true);
    return true;
}

bool FileSystemBackend::Canonicalize(FileEntry& file, FileEntry&) { return AnswerNotSupported(file); }
bool FileSystemBackend::Lock(FileEntry& file, FileLockMode) { return AnswerNotSupported(file); }
bool FileSystemBackend::Copy(FileEntry& file, FileEntry&) { return AnswerNotSupported(file); }
bool FileSystemBackend::Move(FileEntry& file, FileEntry&) { return AnswerNotSupported(file); }

FileRecord FileSystemBackend::GetRecord(FileEntry&)
{
    FileRecord zero;
    memset(&zero, 0, sizeof(zero));
    return zero;
}

bool FileSystemBackend::QueryAccess(FileEntry& file, bool) { return AnswerNotSupported(file); }
bool FileSystemBackend::Touch(FileEntry& file) { return AnswerNotSupported(file); }
bool FileSystemBackend::Reserved40(FileEntry& file) { return AnswerNotSupported(file); }

// ---------------------------------------------------------------------------------------------
// LocalFileSystem defaults

bool LocalFileSystem::CanHandlePath(const char*) { return true; }

bool LocalFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string LocalFileSystem::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        return std::string();
    if (IsAbsolutePath(path))
        return std::string(path);
    return JoinPath(GetFileSystemCurrentDirectoryText(), path);
}

void LocalFileSystem::Attach(FileEntry& file)
{
    file.backend = this;
    file.io = this;
}

void LocalFileSystem::Detach(FileEntry&) {}
const char* LocalFileSystem::GetName() { return "Local"; }

bool LocalFileSystem::QueryAccess(FileEntry& file, bool forWriting)
{
    return !forWriting && Exists(file);
}

std::string LocalFileSystem::GetManagedFolder() { return std::string(); }
std::string LocalFileSystem::GetDataFolder() { return std::string(); }
std::string LocalFileSystem::GetCachesFolder() { return std::string(); }
std::string LocalFileSystem::GetUserDataFolder() { return std::string(); }
std::string LocalFileSystem::GetUserConfigFolder() { return std::string(); }
std::string LocalFileSystem::GetLastErrorText() { return std::string(); }
bool LocalFileSystem::Reserved49() { return false; }
bool LocalFileSystem::GetAvailableDiskSpace(const char*, uint64_t*) { return false; }

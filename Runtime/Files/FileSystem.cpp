#include "Runtime/Files/FileSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LinuxFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <vector>

namespace
{
FileSystem* g_FileSystem = nullptr;

// The current directory and the application path live outside the object: the local backend
// reads them, and the current directory is cleared only after the object is gone.
char g_CurrentDirectory[kFilePathBufferSize];
char g_ApplicationPath[kFilePathBufferSize];

const char* const kPathTooLongMessage = "Path of %zu characters is longer than the limit of %d and is not used: %.64s...";

void ReportPathTooLong(const char* path, size_t length)
{
    EmitLogMessage(FormatString(kPathTooLongMessage, length, int(kMaxFilePathLength), path).c_str(), 0, __FILE__,
                   __LINE__, kLogModeError, 0, 0, 0);
}

// Copies a path of at most 1039 characters into a path buffer; a longer path is refused (the buffer
// becomes empty), since the cut text would name another file.
bool StorePathText(char (&buffer)[kFilePathBufferSize], const char* path)
{
    size_t length = path != nullptr ? strlen(path) : 0;
    if (length > size_t(kMaxFilePathLength))
    {
        buffer[0] = '\0';
        ReportPathTooLong(path, length);
        return false;
    }
    if (length != 0)
        memcpy(buffer, path, length);
    buffer[length] = '\0';
    return true;
}

bool LogDirectoryMakerThroughFileSystem(const char* path)
{
    return MakeDirectoryTree(path) && DirectoryExists(path);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Global lifetime

void CreateFileSystem()
{
    if (g_FileSystem != nullptr)
        return;
    g_FileSystem = ZANTH_NEW(FileSystem, kMemFile)();
    SetLogDirectoryMaker(LogDirectoryMakerThroughFileSystem);
}

void DestroyFileSystem()
{
    if (g_FileSystem == nullptr)
        return;
    SetLogDirectoryMaker(nullptr);
    ZANTH_DELETE(g_FileSystem, kMemFile);
    g_FileSystem = nullptr;
    g_CurrentDirectory[0] = '\0';
}

FileSystem* GetFileSystem()
{
    return g_FileSystem;
}

bool HasFileSystem()
{
    return g_FileSystem != nullptr;
}

const char* GetFileSystemCurrentDirectoryText()
{
    return g_CurrentDirectory;
}

const char* GetFileSystemApplicationPathText()
{
    return g_ApplicationPath;
}

// ---------------------------------------------------------------------------------------------
// FileSystem

FileSystem::FileSystem()
    : m_DefaultBackend(nullptr)
    , m_LocalBackend(nullptr)
    , m_DataArchiveBackend(nullptr)
    , m_ChainBackend(nullptr)
    , m_MemoryBackend(nullptr)
    , m_Mounted(kMemFile)
    , m_MemoryUseCount(0)
{
    m_LocalBackend = ZANTH_NEW(LinuxPlayerFileSystem, kMemFile)();
    m_DefaultBackend = m_LocalBackend;
    m_MemoryBackend = ZANTH_NEW(MemoryFileSystem, kMemFile)("mem:/");
}

FileSystem::~FileSystem()
{
    // Mounted backends that belong to others are left alone; the list only points at them.
    ZANTH_DELETE(static_cast<FileSystemBackend*>(m_MemoryBackend), kMemFile);
    ZANTH_DELETE(m_DataArchiveBackend, kMemFile);
    ZANTH_DELETE(m_ChainBackend, kMemFile);
    ZANTH_DELETE(static_cast<FileSystemBackend*>(m_LocalBackend), kMemFile);
    m_MemoryBackend = nullptr;
    m_DataArchiveBackend = nullptr;
    m_ChainBackend = nullptr;
    m_LocalBackend = nullptr;
    m_DefaultBackend = nullptr;
}

FileSystemBackend* FileSystem::FindMountedBackend(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_MountLock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->CanHandlePath(path))
            return m_Mounted[i];
    }
    return nullptr;
}

FileSystemBackend* FileSystem::FindBackend(const char* path)
{
    if (path == nullptr)
        path = "";
    FileSystemBackend* backend = FindMountedBackend(path);
    return backend != nullptr ? backend : m_DefaultBackend;
}

bool FileSystem::MountBackend(FileSystemBackend* backend)
{
    if (backend == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_MountLock);
    for (FileSystemBackend* mounted : m_Mounted)
    {
        if (mounted == backend)
            return false;
    }
    m_Mounted.push_back(backend);
    return true;
}

bool FileSystem::UnmountBackend(FileSystemBackend* backend)
{
    if (backend == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_MountLock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == backend)
        {
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

MemoryFileSystem* FileSystem::AcquireMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryMutex);
    if (m_MemoryUseCount++ <= 0)
        MountBackend(m_MemoryBackend);
    return m_MemoryBackend;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryMutex);
    if (m_MemoryUseCount-- == 1)
        UnmountBackend(m_MemoryBackend);
}

std::string FileSystem::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        path = "";
    {
        ReadWriteLock::AutoReadLock lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return std::string(path);
        }
    }
    return m_LocalBackend->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
        }
    }
    return m_LocalBackend->IsAbsolutePath(path);
}

bool FileSystem::Enumerate(const char* path, FileInfoList& list, bool recursive, uint32_t filter)
{
    if (path == nullptr)
        path = "";
    // Dispatched like an entry, but the caller's separators are kept.
    FileEntry entry;
    if (!StorePathText(entry.path, path))
        return false;
    FileSystemBackend* backend = FindBackend(path);
    if (backend == nullptr)
        return false;
    backend->Attach(entry);
    if (entry.backend == nullptr)
        return false;
    return entry.backend->Enumerate(entry, list, recursive, filter);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntry entry(path);
    return entry.backend != nullptr && entry.backend->Delete(entry, recursive);
}

bool FileSystem::DeleteTree(const char* path)
{
    FileEntry entry(path);
    return entry.backend != nullptr && entry.backend->DeleteTree(entry);
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    if (path == nullptr)
        return true;
    std::vector<std::string> components = SplitPath(path, strlen(path));

    if (IsAbsolutePath(path))
    {
        FileEntry whole(path);
        if (whole.backend != nullptr && whole.backend->CreateDirectory(whole))
            return true;
        components.insert(components.begin(), std::string("/"));
    }

    std::string built;
    for (const std::string& component : components)
    {
        if (!built.empty() && built.back() != '/')
            built += '/';
        built += component;
        FileEntry step(built.c_str());
        if (step.backend != nullptr)
            step.backend->CreateDirectory(step);
    }
    return true;
}

std::string FileSystem::GetCurrentDirectory()
{
    return std::string(g_CurrentDirectory);
}

std::string FileSystem::SetCurrentDirectory(const char* path)
{
    std::string previous(g_CurrentDirectory);
    char stored[kFilePathBufferSize];
    // A path that does not fit leaves the current directory as it was.
    if (StorePathText(stored, path))
        memcpy(g_CurrentDirectory, stored, strlen(stored) + 1);
    return previous;
}

void FileSystem::SetApplicationPath(const char* path)
{
    char stored[kFilePathBufferSize];
    if (StorePathText(stored, path))
        memcpy(g_ApplicationPath, stored, strlen(stored) + 1);
}

std::string FileSystem::GetApplicationPath() { return m_LocalBackend->GetApplicationPath(); }
std::string FileSystem::GetApplicationFolder() { return m_LocalBackend->GetApplicationFolder(); }
std::string FileSystem::GetManagedFolder() { return m_LocalBackend->GetManagedFolder(); }
std::string FileSystem::GetDataFolder() { return m_LocalBackend->GetDataFolder(); }
std::string FileSystem::GetCachesFolder() { return m_LocalBackend->GetCachesFolder(); }
std::string FileSystem::GetUserDataFolder() { return m_LocalBackend->GetUserDataFolder(); }
std::string FileSystem::GetUserConfigFolder() { return m_LocalBackend->GetUserConfigFolder(); }
std::string FileSystem::GetLastErrorText() { return m_LocalBackend->GetLastErrorText(); }
bool FileSystem::Reserved49() { return m_LocalBackend->Reserved49(); }

bool FileSystem::GetAvailableDiskSpace(const char* path, uint64_t* freeBytes)
{
    return m_LocalBackend->GetAvailableDiskSpace(path, freeBytes);
}

// ---------------------------------------------------------------------------------------------
// Listing filter

bool IsFilteredOut(const char* name, bool isDirectory, uint32_t filter)
{
    if (filter == 0)
        return false;
    bool hidden = name[0] == '.';
    uint32_t kindBit = isDirectory ? (hidden ? kListSkipHiddenDirectories : kListSkipVisibleDirectories)
                                   : (hidden ? kListSkipHiddenFiles : kListSkipVisibleFiles);
    if ((filter & kindBit) != 0)
        return true;
    size_t length = strlen(name);
    if ((filter & kListSkipHiddenAndVersionControl) != 0)
    {
        if (hidden || StrICmp(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~'))
            return true;
    }
    if ((filter & kListSkipTmpFiles) != 0 && !isDirectory && EndsWithCaseInsensitive(name, length, ".tmp", 4))
        return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// FileEntry

FileEntry::FileEntry() : backend(nullptr), io(nullptr), handle(nullptr), error(kFileSystemErrorNone)
{
    path[0] = '\0';
}

FileEntry::FileEntry(const char* text) : FileEntry()
{
    SetPath(text);
}

FileEntry::FileEntry(const char* text, FileSystemBackend* bindTo) : FileEntry()
{
    if (!StorePathText(path, text))
    {
        error = kFileSystemErrorFailed;
        return;
    }
    ConvertSeparatorsToSlash(path);
    if (bindTo != nullptr)
        bindTo->Attach(*this);
}

FileEntry::FileEntry(const FileEntry& other) : FileEntry()
{
    memcpy(path, other.path, strlen(other.path) + 1);
    backend = other.backend;
    io = other.io;
    AttachToBackend();
}

FileEntry::~FileEntry()
{
    DetachFromBackend();
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    if (this == &other)
        return *this;
    DetachFromBackend();
    memcpy(path, other.path, strlen(other.path) + 1);
    backend = other.backend;
    io = other.io;
    handle = nullptr;
    error = kFileSystemErrorNone;
    AttachToBackend();
    return *this;
}

void FileEntry::DetachFromBackend()
{
    if (backend != nullptr)
        backend->Detach(*this);
}

void FileEntry::AttachToBackend()
{
    if (backend != nullptr)
        backend->Attach(*this);
}

void FileEntry::SetPath(const char* text)
{
    DetachFromBackend();
    backend = nullptr;
    io = nullptr;
    handle = nullptr;
    error = kFileSystemErrorNone;
    if (text == nullptr)
        text = "";
    if (!StorePathText(path, text))
    {
        error = kFileSystemErrorFailed;
        return;
    }
    ConvertSeparatorsToSlash(path);
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    FileSystemBackend* chosen = fileSystem->FindBackend(text);
    if (chosen != nullptr)
        chosen->Attach(*this);
}

const char* FileEntry::GetFileName() const
{
    const char* slash = strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = strrchr(path, '\\');
    if (backslash != nullptr)
        return backslash + 1;
    return path;
}

bool FileEntry::Exists() { return backend != nullptr && backend->Exists(*this); }
bool FileEntry::IsDirectory() { return backend != nullptr && backend->IsDirectory(*this); }
bool FileEntry::DirectoryExists() { return IsDirectory() && Exists(); }
bool FileEntry::IsSymbolicLink() { return backend != nullptr && backend->IsSymbolicLink(*this); }
bool FileEntry::IsLocked() { return backend != nullptr && backend->IsLocked(*this); }
bool FileEntry::HasAttributeBit2() { return backend != nullptr && backend->HasAttributeBit2(*this); }
TimeStamp FileEntry::GetLastModified() { return backend != nullptr ? backend->GetLastModified(*this) : TimeStamp(); }

FileRecord FileEntry::GetRecord()
{
    if (backend != nullptr)
        return backend->GetRecord(*this);
    FileRecord zero;
    memset(&zero, 0, sizeof(zero));
    return zero;
}

bool FileEntry::QueryRecord(FileRecord& out)
{
    memset(&out, 0, sizeof(out));
    if (backend == nullptr)
        return false;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr && fileSystem->GetLocalFileSystem()->Exists(*this))
        return false;
    return backend->QueryRecord(*this, out);
}

bool FileEntry::QueryAccess(bool forWriting) { return backend != nullptr && backend->QueryAccess(*this, forWriting); }
uint64_t FileEntry::Size() { return io != nullptr ? io->Size(*this) : 0; }
bool FileEntry::CreateFile() { return backend != nullptr && backend->CreateFile(*this); }
bool FileEntry::CreateDirectory() { return backend != nullptr && backend->CreateDirectory(*this); }
bool FileEntry::Delete(bool recursive) { return backend != nullptr && backend->Delete(*this, recursive); }
bool FileEntry::DeleteTree() { return backend != nullptr && backend->DeleteTree(*this); }
bool FileEntry::Touch() { return backend != nullptr && backend->Touch(*this); }
bool FileEntry::SetFlags(uint32_t mask, uint32_t value) { return backend != nullptr && backend->SetFlags(*this, mask, value); }
bool FileEntry::Canonicalize(FileEntry& out) { return backend != nullptr && backend->Canonicalize(*this, out); }

bool FileEntry::GetParentDirectory(FileEntry& out)
{
    if (backend == nullptr)
        return false;
    std::string parent;
    if (!backend->GetParentDirectory(*this, parent))
        return false;
    out.SetPath(parent.c_str());
    return true;
}

bool FileEntry::Lock(FileLockMode mode, FileHandle* lockHandle)
{
    if (backend == nullptr || !backend->Lock(*this, mode))
        return false;
    if (lockHandle != nullptr)
    {
        lockHandle->entry = *this;
        lockHandle->entry.handle = handle;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// FileHandle

FileHandle::FileHandle() : open(false)
{
}

FileHandle::~FileHandle()
{
    // A second close after an explicit Close is harmless: every io answers true for an entry that
    // is no longer open.
    if (open && entry.io != nullptr)
        entry.io->Close(entry);
}

bool FileHandle::Open(const FileEntry& file, FileOpenMode mode, uint32_t options)
{
    entry = file;
    entry.handle = nullptr;
    open = true;
    return entry.io != nullptr && entry.io->Open(entry, mode, options);
}

bool FileHandle::Open(const char* path, FileOpenMode mode, uint32_t options)
{
    FileEntry file(path);
    return Open(file, mode, options);
}

bool FileHandle::Close()
{
    if (!open)
        return true;
    return entry.io != nullptr && entry.io->Close(entry);
}

bool FileHandle::Read(uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return entry.io != nullptr && entry.io->Read(entry, length, buffer, bytesRead);
}

bool FileHandle::ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return entry.io != nullptr && entry.io->ReadAt(entry, position, length, buffer, bytesRead);
}

bool FileHandle::Write(uint64_t length, const void* data, uint64_t* bytesWritten)
{
    return entry.io != nullptr && entry.io->Write(entry, length, data, bytesWritten);
}

bool FileHandle::WriteAt(uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    return entry.io != nullptr && entry.io->WriteAt(entry, position, length, data, bytesWritten);
}

bool FileHandle::Seek(int64_t offset, FileSeekOrigin origin)
{
    return entry.io != nullptr && entry.io->Seek(entry, offset, origin);
}

bool FileHandle::SetSize(uint64_t size)
{
    return entry.io != nullptr && entry.io->SetSize(entry, size);
}

uint64_t FileHandle::Position()
{
    return entry.io != nullptr ? entry.io->Position(entry) : 0;
}

uint64_t FileHandle::Size()
{
    return entry.io != nullptr ? entry.io->Size(entry) : 0;
}

bool CopyOpenFileContents(FileHandle& source, FileHandle& target)
{
    const uint64_t kCopyBlockSize = 65536;
    uint64_t size = source.Size();
    if (size == 0)
        return target.Close();

    size_t bufferSize = static_cast<size_t>(size > kCopyBlockSize - 1 ? kCopyBlockSize : size);
    void* buffer = MallocWithLabel(bufferSize, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    if (buffer == nullptr)
        return false;
    uint64_t total = 0;
    bool writeFailed = false;
    while (total < size)
    {
        uint64_t got = 0;
        if (!source.Read(bufferSize, buffer, &got) || got == 0)
            break;
        uint64_t put = 0;
        if (!target.Write(got, buffer, &put))
        {
            writeFailed = true;
            break;
        }
        total += put;
    }
    bool closed = target.Close();
    FreeWithLabel(buffer, kMemTempAlloc);
    return !writeFailed && closed && total == size;
}

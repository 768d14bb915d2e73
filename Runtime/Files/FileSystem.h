#pragma once
// The virtual file system: every file access of the player goes through the one global
// `FileSystem`. A path is first made a `FileEntry`, which the file system binds to the backend that
// serves it (the most recently mounted backend that claims the path, else the default backend);
// every query and action on the entry is then a call on that backend. `FileHandle` is an open file
// on an entry.
//
// Mounting and dispatch are safe from any thread (the mounted list sits behind a reader-writer
// lock). A `FileEntry` or `FileHandle` belongs to one thread at a time. Nothing here throws or
// logs a failure: operations answer false, 0 or an empty value, and the backend records the reason
// in the entry's `error`.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/TimeStamp.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <string>

class FileIO;
class FileSystemBackend;
class LocalFileSystem;
class MemoryFileSystem;
class FileHandle;

// The reason an operation failed, kept in the entry. The local backend maps the system's error
// numbers onto these codes.
enum FileSystemError : int32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAccessDenied = 9,
    // Source and destination of a move or copy belong to different backends (also the system's
    // cross-device error): the caller falls back to copying.
    kFileSystemErrorDifferentBackend = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15,
};

enum FileOpenMode : int32_t
{
    kFileOpenRead = 0,
    // Create or truncate.
    kFileOpenWrite = 1,
    // Open an existing file, else create it.
    kFileOpenReadWrite = 2,
    // Create when missing; the write position is at the end.
    kFileOpenAppend = 3,
};

enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

// The values of the system's flock operations.
enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

// Listing filter bits; 0 lists everything. "Name" is the last path component.
enum : uint32_t
{
    kListSkipHiddenFiles = 0x02,
    kListSkipHiddenDirectories = 0x04,
    kListSkipVisibleFiles = 0x08,
    kListSkipVisibleDirectories = 0x10,
    // Names starting with ".", equal to "cvs" (ASCII case-insensitive) or ending with "~".
    kListSkipHiddenAndVersionControl = 0x20,
    // Files (not directories) whose names end with ".tmp" (ASCII case-insensitive).
    kListSkipTmpFiles = 0x40,
};

// The path buffers of entries, listing records and the current directory: at most 1039 characters
// and a terminating NUL. Longer paths are refused (never cut), since a cut path names another file.
enum { kFilePathBufferSize = 1040, kMaxFilePathLength = kFilePathBufferSize - 1 };

// One record of a directory listing.
struct FileInfo
{
    // The entry's full path as the backend spells it.
    char path[kFilePathBufferSize];
    TimeStamp lastModified;
    bool isDirectory;
    bool isSymbolicLink;
    // The name starts with ".".
    bool isHidden;
};

typedef dynamic_array<FileInfo> FileInfoList;

// The reserved 16-byte record of `QueryRecord` and `GetRecord`; no backend fills it.
struct FileRecord
{
    uint8_t bytes[16];
};

// True when a listing record is dropped by the filter bits. Shared by every backend's listing.
bool IsFilteredOut(const char* name, bool isDirectory, uint32_t filter);

// One path bound to one backend. A fixed-size value: making, copying and destroying one allocates
// nothing. It owns nothing: `handle` is the backend's open-file data while a file is open or locked.
class FileEntry
{
public:
    FileEntry();
    explicit FileEntry(const char* path);
    // Binds the path to this backend without dispatch.
    FileEntry(const char* path, FileSystemBackend* backend);
    // Copies path, backend and io; clears handle and error; attaches the copy.
    FileEntry(const FileEntry& other);
    ~FileEntry();
    FileEntry& operator=(const FileEntry& other);

    // Detaches, clears every field, stores the path (backslashes become "/") and dispatches it.
    // A path longer than 1039 characters leaves the entry without backend and with error Failed.
    void SetPath(const char* path);

    const char* GetPath() const { return path; }
    // Points into the path just after its last "/" (else its last backslash; else the whole path).
    const char* GetFileName() const;
    FileSystemBackend* GetBackend() const { return backend; }
    FileIO* GetIO() const { return io; }

    // Queries: false, 0 or a zero value without a backend.
    bool Exists();
    bool IsDirectory();
    // IsDirectory and then Exists.
    bool DirectoryExists();
    bool IsSymbolicLink();
    bool IsLocked();
    bool HasAttributeBit2();
    TimeStamp GetLastModified();
    FileRecord GetRecord();
    bool QueryRecord(FileRecord& out);
    bool QueryAccess(bool forWriting);
    // Asks the entry's io, not its backend; 0 without io.
    uint64_t Size();

    // Actions, forwarded to the backend.
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool DeleteTree();
    bool Touch();
    bool SetFlags(uint32_t mask, uint32_t value);
    bool Canonicalize(FileEntry& out);
    // On success `out` holds the parent path, dispatched anew.
    bool GetParentDirectory(FileEntry& out);
    // On success, when a handle is given, it takes this entry and the open file that carries the lock.
    bool Lock(FileLockMode mode, FileHandle* lockHandle);

    // Copy and move between any two backends (within one backend the backend's own operation).
    // Copy options: bit 1 deletes the destination first; bit 4 copies a file only when its
    // destination does not exist yet. Move options: bit 2 keeps an existing destination as a "bak"
    // backup that is restored when the move fails.
    bool Copy(FileEntry& destination, uint32_t options);
    bool MoveByCopy(FileEntry& destination, uint32_t options);
    bool Move(FileEntry& destination, uint32_t options);

    // The entry's fields are the backends' to read and write: the path first, so that operations
    // that only need the path take the entry's text.
    char path[kFilePathBufferSize];
    FileSystemBackend* backend;
    FileIO* io;
    void* handle;
    FileSystemError error;

private:
    void DetachFromBackend();
    void AttachToBackend();
};

// An open file on its own copy of an entry; the entry's io does the work. Without io every
// operation answers false or 0.
class FileHandle
{
public:
    FileHandle();
    virtual ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Open(const FileEntry& file, FileOpenMode mode, uint32_t options);
    bool Open(const char* path, FileOpenMode mode, uint32_t options);
    // True when no open was attempted; `open` stays set, so closing twice is harmless.
    bool Close();

    bool Read(uint64_t length, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t length, const void* data, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    bool SetSize(uint64_t size);
    uint64_t Position();
    uint64_t Size();

    bool IsOpenAttempted() const { return open; }

    FileEntry entry;
    // Set as soon as an open has been attempted; cleared only by construction.
    bool open;
};

// Copies the whole of an open source into an open target in blocks of 64 KiB and closes the target.
// True only when every byte was written and the target closed: a source that ends early (another
// writer shrank it) stops the copy instead of spinning, and counts as a failure.
bool CopyOpenFileContents(FileHandle& source, FileHandle& target);

// The one global file system.
class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The backend a path dispatches to: the last mounted one that claims it, else the default.
    FileSystemBackend* FindBackend(const char* path);
    // False for null, or when already mounted (mount) or not mounted (unmount).
    bool MountBackend(FileSystemBackend* backend);
    bool UnmountBackend(FileSystemBackend* backend);

    // Counts one use of the "mem:/" backend; mounted from the first use to the last release.
    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    // A path a mounted backend calls absolute stays as it is; else the local backend decides.
    std::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);

    // Appends the directory's records to the list through the path's backend.
    bool Enumerate(const char* path, FileInfoList& list, bool recursive, uint32_t filter);
    bool Delete(const char* path, bool recursive);
    bool DeleteTree(const char* path);
    // Creates the missing directories of a path one component at a time; always true.
    bool CreateDirectoryRecursive(const char* path);

    std::string GetCurrentDirectory();
    // Stores the new value and returns the previous one.
    std::string SetCurrentDirectory(const char* path);
    void SetApplicationPath(const char* path);

    LocalFileSystem* GetLocalFileSystem() { return m_LocalBackend; }
    FileSystemBackend* GetDefaultBackend() { return m_DefaultBackend; }
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryBackend; }

    // The local backend's own queries, forwarded unchanged.
    std::string GetApplicationPath();
    std::string GetApplicationFolder();
    std::string GetManagedFolder();
    std::string GetDataFolder();
    std::string GetCachesFolder();
    std::string GetUserDataFolder();
    std::string GetUserConfigFolder();
    std::string GetLastErrorText();
    bool Reserved49();
    bool GetAvailableDiskSpace(const char* path, uint64_t* freeBytes);

    // Chains an archive of the data folder in front of the local disk; once, at start-up.
    bool MountDataArchive(const char* dataFolder, const char* archivePath);

private:
    FileSystemBackend* FindMountedBackend(const char* path);

    // Backends the file system owns. The default is the local backend until the data archive is
    // mounted, then the chain of the archive in front of the local disk.
    FileSystemBackend* m_DefaultBackend;
    LocalFileSystem* m_LocalBackend;
    FileSystemBackend* m_DataArchiveBackend;
    FileSystemBackend* m_ChainBackend;
    MemoryFileSystem* m_MemoryBackend;

    // Mounted backends in mount order, not owned; read under the read side of the lock, changed
    // under the write side.
    dynamic_array<FileSystemBackend*> m_Mounted;
    ReadWriteLock m_MountLock;

    // Guards the memory backend's use count; taken before the list lock, never inside it.
    Mutex m_MemoryMutex;
    int32_t m_MemoryUseCount;
};

// Made once at start-up by the core services, before the runtime initialisation table runs, and
// destroyed after its cleanups.
void CreateFileSystem();
void DestroyFileSystem();
// Null outside the lifetime above.
FileSystem* GetFileSystem();
bool HasFileSystem();

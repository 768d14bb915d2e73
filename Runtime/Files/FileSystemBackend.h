#pragma once
// The interface every backend of the virtual file system implements, in a fixed order of virtual
// operations. `FileIO` is the per-file part (open, read, write, seek, size, close of the file an
// entry names); `FileSystemBackend` adds the path part (dispatch, absolute paths, attaching
// entries, queries, creation, deletion, copy, move, locking, listing); `LocalFileSystem` adds the
// queries only the local machine answers.
//
// Every backend sets an entry's `backend` and `io` to itself when it attaches it; only a
// stream-wrapping entry has an io and no backend. Boolean results mean success (or yes, for
// queries); on failure a backend may set the entry's `error`. Backends hold no per-entry state
// outside the entry. Operations that only need the path take the entry's text.
//
// The order of the virtual operations below is part of the contract: keep it.

#include "Runtime/Files/FileSystem.h"

#include <cstdint>
#include <string>
#include <string_view>

class FileIO
{
public:
    virtual ~FileIO() {}

    // Opens the file for the mode, keeps the open file in `handle` and sets `backend` and `io`.
    // Options are passed through; no backend reads them.
    virtual bool Open(FileEntry& file, FileOpenMode mode, uint32_t options) = 0;
    // The file position ends after the bytes read.
    virtual bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data,
                         uint64_t* bytesWritten) = 0;
    virtual bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) = 0;
    // Clears `handle`; true when nothing was open, so a handle may close twice.
    virtual bool Close(FileEntry& file) = 0;
    virtual bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) = 0;
    // 0 when not open.
    virtual uint64_t Position(FileEntry& file) = 0;
    virtual bool SetSize(FileEntry& file, uint64_t size) = 0;
    // 0 when it cannot be determined.
    virtual uint64_t Size(FileEntry& file) = 0;
};

class FileSystemBackend : public FileIO
{
public:
    // Whether this backend serves the path (dispatch).
    virtual bool CanHandlePath(const char* path) = 0;
    virtual std::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Binds an entry: sets its `backend` and `io`. May hand the entry on to another backend.
    virtual void Attach(FileEntry& file) = 0;
    virtual void Detach(FileEntry& file) = 0;
    // "Memory", "Archive", "ArchiveRedirect", "Chain" or "Local".
    virtual const char* GetName() = 0;
    // Default: false.
    virtual bool GetParentDirectory(FileEntry& file, std::string& parent);
    // Points just after the path's last "/" or backslash. Default: null.
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileEntry& file) = 0;
    // Attribute bit value 4 (see SetFlags). Default: NotSupported.
    virtual bool HasAttributeBit2(FileEntry& file);
    // Default: NotSupported.
    virtual bool IsSymbolicLink(FileEntry& file);
    // Default: NotSupported, zero time stamp.
    virtual TimeStamp GetLastModified(FileEntry& file);
    // The file (or any file below a directory) is held by a writer or a lock. Default: NotSupported.
    virtual bool IsLocked(FileEntry& file);
    // Reserved; no backend fills the record. Default: false.
    virtual bool QueryRecord(FileEntry& file, FileRecord& record);
    // The attribute bits become (bits & ~mask) | value. Default: false.
    virtual bool SetFlags(FileEntry& file, uint32_t mask, uint32_t value);
    // An empty file. Default: false.
    virtual bool CreateFile(FileEntry& file);
    // One directory; the parent must exist.
    virtual bool CreateDirectory(FileEntry& file) = 0;
    // A file, or a directory (with its contents when recursive).
    virtual bool Delete(FileEntry& file, bool recursive) = 0;
    // Default: Delete (file, true), then true whatever it answered.
    virtual bool DeleteTree(FileEntry& file);
    // `out` becomes the resolved absolute path. Default: NotSupported.
    virtual bool Canonicalize(FileEntry& file, FileEntry& out);
    // Takes or drops an advisory lock; the open file that carries it stays in `handle`.
    // Default: NotSupported.
    virtual bool Lock(FileEntry& file, FileLockMode mode);
    // Within this backend (both entries attached to it). Default: NotSupported.
    virtual bool Copy(FileEntry& file, FileEntry& destination);
    virtual bool Move(FileEntry& file, FileEntry& destination);
    // Reserved; all zero bytes.
    virtual FileRecord GetRecord(FileEntry& file);
    // Reserved. Default: NotSupported.
    virtual bool QueryAccess(FileEntry& file, bool forWriting);
    // Appends the directory's records (all descendants when recursive), filtered by the listing
    // filter bits.
    virtual bool Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter) = 0;
    // The modification time becomes now. Default: NotSupported.
    virtual bool Touch(FileEntry& file);
    // File or directory.
    virtual bool Exists(FileEntry& file) = 0;
    // Reserved; nothing calls it. Default: NotSupported.
    virtual bool Reserved40(FileEntry& file);

protected:
    // The parts of the path queries that the backends rooted at a fixed prefix (memory, archive)
    // and the local one share.
    static const char* FileNameAfterLastSeparator(const char* path);
    static bool PathContainsRoot(const char* path, std::string_view root);
    static bool PathStartsWithRoot(const char* path, std::string_view root);
};

// The local machine's backend: claims every path (it is the default backend, never mounted) and
// answers the application and per-user folder queries.
class LocalFileSystem : public FileSystemBackend
{
public:
    bool CanHandlePath(const char* path) override;
    // The path unchanged when absolute, else joined to the file system's current directory.
    std::string ToAbsolutePath(const char* path) override;
    // Not null and begins with "/".
    bool IsAbsolutePath(const char* path) override;
    void Attach(FileEntry& file) override;
    void Detach(FileEntry& file) override;
    const char* GetName() override;
    // False when forWriting, else Exists.
    bool QueryAccess(FileEntry& file, bool forWriting) override;

    // The path the file system stored with SetApplicationPath.
    virtual std::string GetApplicationPath() = 0;
    virtual std::string GetApplicationFolder() = 0;
    // The remaining queries answer empty or false unless the platform backend knows better.
    virtual std::string GetManagedFolder();
    virtual std::string GetDataFolder();
    virtual std::string GetCachesFolder();
    virtual std::string GetUserDataFolder();
    virtual std::string GetUserConfigFolder();
    // The text of the last file-system error, printed next to a failure.
    virtual std::string GetLastErrorText();
    virtual bool Reserved49();
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t* freeBytes);
};

// The process-wide current directory and application path (at most 1039 characters each), which
// the local backend reads. Written on the main thread at start-up and shutdown only.
const char* GetFileSystemCurrentDirectoryText();
const char* GetFileSystemApplicationPathText();

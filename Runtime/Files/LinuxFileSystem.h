#pragma once
// The local disk of the Linux machine as a backend of the virtual file system: buffered streams
// with 64-bit positions for open files, POSIX calls for everything else. The file system creates
// exactly one `LinuxPlayerFileSystem` as its local backend.
//
// No lock of its own: dispatch is the file system's, and an entry with its stream is used by one
// thread at a time. `homeFolder` and the kept folder texts are filled on first use, normally on the
// main thread during start-up.

#include "Runtime/Files/FileSystemBackend.h"

#include <string>

class LinuxFileSystem : public LocalFileSystem
{
public:
    LinuxFileSystem();
    ~LinuxFileSystem() override;

    // "rb", "wb", "r+b" (else "w+b"), "ab" (then at the end); the stream stays in `handle`.
    bool Open(FileEntry& file, FileOpenMode mode, uint32_t options) override;
    // A position the stream cannot reach is an error, never a read or write elsewhere.
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    // False at the end of the file (with no error) and on a stream error.
    bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntry& file) override;
    bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& file) override;
    // Truncates or extends the file by its path.
    bool SetSize(FileEntry& file, uint64_t size) override;
    // The size on disk, including what the entry's open stream still buffers; 0 when unknown.
    uint64_t Size(FileEntry& file) override;

    // "~" stands for the home folder; a relative path is joined to the current directory.
    std::string ToAbsolutePath(const char* path) override;
    bool GetParentDirectory(FileEntry& file, std::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& file) override;
    bool HasAttributeBit2(FileEntry& file) override;
    bool IsSymbolicLink(FileEntry& file) override;
    TimeStamp GetLastModified(FileEntry& file) override;
    // A file that cannot be opened counts as locked; a directory when any file below it is.
    bool IsLocked(FileEntry& file) override;
    // Stores nothing; true.
    bool SetFlags(FileEntry& file, uint32_t mask, uint32_t value) override;
    // Creates exclusively, or truncates an existing file that is not a symbolic link.
    bool CreateFile(FileEntry& file) override;
    bool CreateDirectory(FileEntry& file) override;
    // A symbolic link is removed itself, never followed.
    bool Delete(FileEntry& file, bool recursive) override;
    bool Canonicalize(FileEntry& file, FileEntry& out) override;
    // Shared or exclusive locks open the file (ReadWrite) when it is not open; unlock closes it.
    bool Lock(FileEntry& file, FileLockMode mode) override;
    // Refuses to copy a file onto itself.
    bool Copy(FileEntry& file, FileEntry& destination) override;
    // rename; across devices the error is DifferentBackend, so the caller copies instead.
    bool Move(FileEntry& file, FileEntry& destination) override;
    // A recursive listing does not descend into a directory it is already inside.
    bool Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter) override;
    bool Touch(FileEntry& file) override;
    bool Exists(FileEntry& file) override;

    std::string GetApplicationPath() override;
    std::string GetApplicationFolder() override;
    std::string GetManagedFolder() override;
    std::string GetDataFolder() override;
    std::string GetCachesFolder() override;
    std::string GetUserDataFolder() override;
    std::string GetUserConfigFolder() override;
    bool GetAvailableDiskSpace(const char* path, uint64_t* freeBytes) override;

protected:
    const std::string& GetHomeFolder();

private:
    struct VisitedDirectory;
    bool EnumerateDirectory(const char* path, FileInfoList& list, bool recursive, uint32_t filter,
                            const VisitedDirectory* inside);
    bool IsDirectoryLocked(FileEntry& directory, const VisitedDirectory* inside);

    // The user's home folder, looked up on first need.
    std::string homeFolder;
};

// The class the player instantiates: entries get the letter case of what exists on disk, the tree
// delete does nothing, and the folders are the player's.
class LinuxPlayerFileSystem : public LinuxFileSystem
{
public:
    // Binds the entry, then replaces its path by the spelling found on disk, component by
    // component, ignoring ASCII case; a path that exists as written is kept.
    void Attach(FileEntry& file) override;
    // Deletes nothing; false.
    bool DeleteTree(FileEntry& file) override;
    std::string GetDataFolder() override;
    std::string GetCachesFolder() override;
    std::string GetUserDataFolder() override;
    std::string GetUserConfigFolder() override;
};

// Maps a system error number onto the file system's codes.
FileSystemError FileSystemErrorFromErrno(int errorNumber);

// The letter-case resolution of the player's local backend on a NUL-terminated path; the result is
// never longer than the input.
std::string ResolvePathLetterCase(const char* path);

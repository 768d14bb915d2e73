#pragma once
// The read-only backend (name "Archive") that serves the nodes of mounted archives as files and
// folders below one root path: the packed data archive below the data folder, asset bundles below
// "archive:". Mounting registers every node of an archive under its key (the archive's name
// prefix followed by the node path); among archives that provide one key the last mounted serves
// it. Opening a node for reading attaches an `ArchiveNodeStream` to the entry.
//
// Any thread: one mutex guards the mounts and the node table; it is not held while data is read.

#include "Runtime/Files/FileSystemBackend.h"

#include <cstdint>
#include <string>

class ArchiveStorageReader;
struct ArchiveMountTables;

class ArchiveFileSystem : public FileSystemBackend
{
public:
    // One trailing "/" of the root is dropped.
    explicit ArchiveFileSystem(const char* root);
    // Unmounts everything and releases the readers it opened itself.
    ~ArchiveFileSystem() override;

    // Opens the archive file through the installed reader opener and mounts its nodes; false when
    // it cannot be opened or read, or is mounted already. No flags are read.
    bool MountFile(const char* archivePath, uint32_t flags);
    // False when no archive was mounted from that path.
    bool UnmountFile(const char* archivePath);
    // Mounts an archive opened elsewhere; the reader stays the caller's and must stay alive until
    // it is unmounted.
    bool Mount(ArchiveStorageReader* reader);
    bool Unmount(ArchiveStorageReader* reader);
    bool HasMounts();

    const char* GetRoot() const;

    bool Open(FileEntry& file, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntry& file) override;
    bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& file) override;
    bool SetSize(FileEntry& file, uint64_t size) override;
    uint64_t Size(FileEntry& file) override;

    // The root occurs anywhere in the path.
    bool CanHandlePath(const char* path) override;
    // The root and the path joined with "/".
    std::string ToAbsolutePath(const char* path) override;
    // The path begins with the root.
    bool IsAbsolutePath(const char* path) override;
    void Attach(FileEntry& file) override;
    void Detach(FileEntry& file) override;
    const char* GetName() override;
    // The path without its last component; true when that parent is a node.
    bool GetParentDirectory(FileEntry& file, std::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& file) override;
    bool IsSymbolicLink(FileEntry& file) override;
    TimeStamp GetLastModified(FileEntry& file) override;
    bool HasAttributeBit2(FileEntry& file) override;
    bool IsLocked(FileEntry& file) override;
    bool SetFlags(FileEntry& file, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& file) override;
    bool CreateDirectory(FileEntry& file) override;
    bool Delete(FileEntry& file, bool recursive) override;
    bool DeleteTree(FileEntry& file) override;
    bool Canonicalize(FileEntry& file, FileEntry& out) override;
    bool Lock(FileEntry& file, FileLockMode mode) override;
    bool Copy(FileEntry& file, FileEntry& destination) override;
    bool Move(FileEntry& file, FileEntry& destination) override;
    bool QueryAccess(FileEntry& file, bool forWriting) override;
    bool Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter) override;
    bool Touch(FileEntry& file) override;
    bool Exists(FileEntry& file) override;
    bool Reserved40(FileEntry& file) override;

private:
    void RegisterReader(ArchiveStorageReader* reader);
    void UnregisterReader(ArchiveStorageReader* reader);

    // The mounts, the node table and their mutex, kept out of this header.
    ArchiveMountTables* m_Tables;
};

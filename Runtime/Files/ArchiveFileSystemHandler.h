#pragma once
// The read-only handler (name "Archive") that serves the nodes of mounted archives as files and
// folders below one root path: the packed data archive below the data folder, asset bundles below
// "archive:", archives held in memory under the names "memarchive0", "memarchive1", ... Mounting
// registers every node of an archive under its key (the archive's name prefix followed directly by
// the node path); among archives that provide one key the last registered serves it. Opening a
// node for reading attaches an `ArchiveNodeStream` to the entry. Paths are made relative first:
// a leading root is removed, then one leading "/".
//
// Any thread: one mutex guards the mounts, the node table and the memory-archive counter; it is
// held for every lookup, mount and listing, never while data is read (the readers have their own
// locks). Readers are opened outside it.

#include "Runtime/Files/RootedFileSystemBackend.h"

#include <cstdint>
#include <string>

class ArchiveStorageReaderInterface;
struct ArchiveMountTables;

class ArchiveFileSystemHandler : public RootedFileSystemBackend
{
public:
    // One trailing "/" of the root is dropped.
    explicit ArchiveFileSystemHandler(const char* root);
    // Releases every reader it opened itself and deletes its memory archives' files.
    ~ArchiveFileSystemHandler() override;

    // Opens the archive at the path through the installed reader opener, gives it the name prefix
    // (none: empty) and registers its nodes; the archive's file is closed again until a node is
    // opened. False when it cannot be opened or read (the reader said why), or is mounted already.
    bool MountArchiveFile(const char* archivePath, const char* namePrefix);
    // Unregisters the archive's nodes and drops this handler's reference; nodes still open keep
    // the reader alive. False when no archive was mounted from that path.
    bool UnmountArchiveFile(const char* archivePath);
    // Mounts the archive held in the bytes as the memory file "memarchive<n>" (n counts from 0 per
    // handler). With takeOwnership the bytes were allocated with the label File and are freed with
    // the memory file; otherwise they stay the caller's and must outlive the mount. False when the
    // bytes are mounted already or hold no readable archive.
    bool MountMemoryArchive(void* bytes, uint64_t size, bool takeOwnership);
    // Unregisters the archive and deletes its memory file; false when the address was not mounted.
    bool UnmountMemoryArchive(const void* bytes);
    // Registers or unregisters the nodes of a reader opened elsewhere (an asset bundle's). The
    // reader stays the caller's and must stay alive until it is removed. Both answer true.
    bool AddReader(ArchiveStorageReaderInterface* reader);
    bool RemoveReader(ArchiveStorageReaderInterface* reader);
    bool HasReaders();

    // The names the file layer's other pieces use for the same operations.
    bool MountFile(const char* archivePath, uint32_t flags) { (void)flags; return MountArchiveFile(archivePath, nullptr); }
    bool UnmountFile(const char* archivePath) { return UnmountArchiveFile(archivePath); }
    bool Mount(ArchiveStorageReaderInterface* reader) { return AddReader(reader); }
    bool Unmount(ArchiveStorageReaderInterface* reader) { return RemoveReader(reader); }
    bool HasMounts() { return HasReaders(); }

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

    // The path queries of the root are the rooted backends' (RootedFileSystemBackend.h).
    const char* GetName() override;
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
    bool Reserved40(FileEntry& file) override;

protected:
    std::string_view GetRootView() const override;
    bool HasNode(const char* path) override;

private:
    bool MountOpenedReader(ArchiveStorageReaderInterface* reader, const char* archivePath, const void* memoryAddress,
                           uint32_t memoryNumber);
    void RegisterReader(ArchiveStorageReaderInterface* reader);
    void UnregisterReader(ArchiveStorageReaderInterface* reader);

    // The mounts, the node table, the memory archives and their mutex, kept out of this header.
    ArchiveMountTables* m_Tables;
};

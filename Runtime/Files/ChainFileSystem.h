#pragma once
// A backend (name "Chain") that puts several backends behind one: each request goes to its
// members, the last added first, and the first one that answers yes ends the search. Opening a
// file attaches the entry to the member that opened it, so reads and writes then go to that
// member directly. The file system makes the chain of the local disk and the data archive its
// default backend.
//
// Takes no lock: the member list is changed only while the chain is not yet in use.

#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ChainFileSystem : public FileSystemBackend
{
public:
    ChainFileSystem();
    // Frees the list, not the members.
    ~ChainFileSystem() override;

    void Add(FileSystemBackend* backend);
    // The member list becomes that one backend.
    void Set(FileSystemBackend* backend);
    // Removes every occurrence; the number of members left.
    size_t Remove(FileSystemBackend* backend);
    void Clear();
    const dynamic_array<FileSystemBackend*>& GetMembers() const { return m_Members; }

    bool Open(FileEntry& file, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntry& file) override;
    bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& file) override;
    bool SetSize(FileEntry& file, uint64_t size) override;
    // The first member that says the path exists decides; else 0.
    uint64_t Size(FileEntry& file) override;

    bool CanHandlePath(const char* path) override;
    // The first member's answer that differs from the path; else the path.
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void Attach(FileEntry& file) override;
    void Detach(FileEntry& file) override;
    const char* GetName() override;
    bool GetParentDirectory(FileEntry& file, std::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& file) override;
    bool HasAttributeBit2(FileEntry& file) override;
    bool IsSymbolicLink(FileEntry& file) override;
    TimeStamp GetLastModified(FileEntry& file) override;
    bool IsLocked(FileEntry& file) override;
    bool QueryRecord(FileEntry& file, FileRecord& record) override;
    bool SetFlags(FileEntry& file, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& file) override;
    bool CreateDirectory(FileEntry& file) override;
    bool Delete(FileEntry& file, bool recursive) override;
    // The chain's own Delete (recursive) and its answer.
    bool DeleteTree(FileEntry& file) override;
    bool Canonicalize(FileEntry& file, FileEntry& out) override;
    bool Lock(FileEntry& file, FileLockMode mode) override;
    bool Copy(FileEntry& file, FileEntry& destination) override;
    bool Move(FileEntry& file, FileEntry& destination) override;
    FileRecord GetRecord(FileEntry& file) override;
    bool QueryAccess(FileEntry& file, bool forWriting) override;
    // Every member appends to the list, last added first; true when any member answered true.
    bool Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter) override;
    bool Touch(FileEntry& file) override;
    bool Exists(FileEntry& file) override;

private:
    // The member whose Exists answers true first, last added first; null when none does.
    FileSystemBackend* FirstMemberWhereExists(FileEntry& file);

    dynamic_array<FileSystemBackend*> m_Members;
};

#pragma once
// The backend (name "Memory") that keeps whole directory trees of files in memory. The file system
// owns one instance with the prefix "mem:/", mounted while someone holds it; the archive code keeps
// private instances with an empty prefix. Paths are matched ASCII case-insensitively on a key (the
// path after the prefix, without leading or trailing "/", in lower case); a file keeps the letter
// case it was created with. Copies share their contents until one of them is opened for writing.
//
// Any thread: one recursive mutex guards the node table and every node. An open file's
// `MemoryFileStream` is used by the thread that holds its entry; the contents it shares with other
// streams and nodes have their own lock.

#include "Runtime/Files/FileStream.h"
#include "Runtime/Files/RootedFileSystemBackend.h"

#include <cstdint>
#include <string>

class DataStorage;
struct MemoryFileTables;

class MemoryFileSystem : public RootedFileSystemBackend
{
public:
    // One trailing "/" of the prefix is dropped ("mem:/" becomes "mem:"). The root directory exists
    // from the start.
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    // The path becomes a file over the caller's buffer (replacing any contents it had). With
    // takeOwnership the buffer was allocated with the label File and is freed when the file's
    // contents go; otherwise it stays the caller's and must outlive every use of the file.
    bool CreateFileFromMemory(const char* path, void* buffer, uint64_t size, bool takeOwnership);
    // The file's contents as one block (null when empty) and its size; the contents stay locked
    // (and referenced) until UnlockFileMemory with the same path and pointer, on the same thread.
    // Blocks while another thread holds them locked. False when the path is no file.
    bool LockFileMemory(const char* path, void** memory, uint64_t* size);
    // False when the calling thread holds no lock of that path with that pointer. Never waits for
    // the node table, so a thread that waits in LockFileMemory for the same contents cannot stall
    // the unlock.
    bool UnlockFileMemory(const char* path, void* memory);
    // References held on the file's contents (the node's, every open stream's and every memory
    // lock's); 0 for a directory or a missing path.
    int32_t GetFileReferenceCount(const char* path);
    // Only the root directory is left.
    bool IsEmpty();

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

    // The path queries of the prefix are the rooted backends' (RootedFileSystemBackend.h).
    const char* GetName() override;
    bool IsDirectory(FileEntry& file) override;
    bool HasAttributeBit2(FileEntry& file) override;
    bool IsSymbolicLink(FileEntry& file) override;
    TimeStamp GetLastModified(FileEntry& file) override;
    // The file is open for writing.
    bool IsLocked(FileEntry& file) override;
    bool QueryRecord(FileEntry& file, FileRecord& record) override;
    bool SetFlags(FileEntry& file, uint32_t mask, uint32_t value) override;
    // Both false when the path exists; the parent need not exist.
    bool CreateFile(FileEntry& file) override;
    bool CreateDirectory(FileEntry& file) override;
    // A directory with children goes only when recursive; the root never goes. Streams still open
    // on a deleted file keep reading its contents.
    bool Delete(FileEntry& file, bool recursive) override;
    bool DeleteTree(FileEntry& file) override;
    bool Canonicalize(FileEntry& file, FileEntry& out) override;
    bool Lock(FileEntry& file, FileLockMode mode) override;
    // The destination shares the source's contents until either is opened for writing.
    bool Copy(FileEntry& file, FileEntry& destination) override;
    // Moves a file, or a directory with everything below it; onto an existing file it replaces
    // that file, onto an existing directory it fails.
    bool Move(FileEntry& file, FileEntry& destination) override;
    FileRecord GetRecord(FileEntry& file) override;
    bool QueryAccess(FileEntry& file, bool forWriting) override;
    bool Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter) override;
    bool Touch(FileEntry& file) override;

protected:
    std::string_view GetRootView() const override;
    bool HasNode(const char* path) override;

private:
    // The prefix, the node table and the mutex, kept out of this header.
    MemoryFileTables* m_Tables;
};

// The open-file object of memory files: the `handle` of an open memory entry, or the stream of an
// entry made by MakeMemoryFileEntry.
class MemoryFileStream : public FileStream
{
public:
    // Takes over one reference on the contents, released when the stream closes. The label is the
    // stream's own.
    MemoryFileStream(DataStorage* data, FileOpenMode mode, MemoryLabel label);
    ~MemoryFileStream() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    // False without contents or in the modes Write and Append; true with 0 bytes at or past the
    // size, which is asked first, so that a pipe never waits for a read that starts past its end.
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t length, void* buffer, uint64_t* bytesRead) override;
    // False without contents, in the mode Read, or when not every byte could be stored.
    bool WriteAt(uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(uint64_t length, const void* data, uint64_t* bytesWritten) override;
    // End counts from the size (size + offset); a target beyond the size fails.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;

    DataStorage* GetData() const { return m_Data; }

private:
    DataStorage* m_Data;
    FileOpenMode m_Mode;
    // Kept with the stream as its own label; the contents free themselves under theirs.
    [[maybe_unused]] MemoryLabel m_Label;
    uint64_t m_Position;
};

// An entry with no path and no backend whose io is a new StreamFileHandler over the stream
// (allocated with the label; it destroys itself, and the stream when it owns it, when its handle
// closes). Serves exactly one open: the caller opens it through a FileHandle and closes that
// handle. The first form owns the stream.
FileEntry MakeStreamFileEntry(MemoryLabel label, FileStream* stream);
FileEntry MakeStreamFileEntry(MemoryLabel label, FileStream* stream, bool ownsStream);
// An entry that reads and writes the buffer through a FileHandle (a contiguous storage over the
// buffer, a stream on it in the mode). A buffer that is not taken over cannot grow: writes stop at
// its size; one taken over (allocated with the label) grows as it is written.
FileEntry MakeMemoryFileEntry(MemoryLabel label, FileOpenMode mode, void* buffer, uint64_t size, bool takeOwnership);

#pragma once
// What the file layer needs of an opened archive: its directory of nodes (named byte ranges of the
// archive's uncompressed data stream), reads of that stream, and an open count on its file. The
// container format and its decoding belong to `ArchiveStorageReader` (Runtime/AssetBundles/Archive),
// which implements this interface and installs the opener below at start-up; the file layer's
// archive handler and node streams hold readers through it. A reader is reference-counted,
// starting at 1, and the holder that drops the last reference destroys it (readers are allocated
// with the label File).
//
// Any thread may read through a reader; implementations serialise their own state.

#include "Runtime/Utilities/LabelledString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class FileEntry;

// Node flags: bit 0 marks a folder entry (size 0, no data), bit 2 a serialized file; the other
// bits are stored and passed on unchanged.
enum : uint32_t
{
    kStorageNodeDirectory = 1,
    kStorageNodeSerializedFile = 4,
};

struct StorageNode
{
    // Position of the node's first byte in the uncompressed stream.
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    // The node's name inside the archive, "/" between folder names.
    LabelledString path;
};

class ArchiveStorageReaderInterface
{
public:
    virtual ~ArchiveStorageReaderInterface() {}

    virtual size_t GetNodeCount() = 0;
    // index below GetNodeCount; the node stays valid for the reader's lifetime.
    virtual const StorageNode& GetNode(size_t index) = 0;
    // Raises the open count; the first open opens the archive's file. False when it cannot be
    // opened (the reader has logged why). Other pieces call this AcquireFile.
    virtual bool OpenFile() = 0;
    // Lowers the open count; at zero the file is closed. Other pieces call this ReleaseFile.
    virtual void CloseFile() = 0;
    // Copies uncompressed bytes from offset on; false at or beyond the end of the data or when the
    // data cannot be read, else true with the count (short at the end of the data).
    virtual bool Read(uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead) = 0;

    // Set by whoever mounts the archive; node keys are this prefix followed by the node path.
    const LabelledString& GetNamePrefix() const { return m_NamePrefix; }
    void SetNamePrefix(const char* prefix) { m_NamePrefix = prefix != nullptr ? prefix : ""; }

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

protected:
    ArchiveStorageReaderInterface() : m_RefCount(1) {}

private:
    std::atomic<int32_t> m_RefCount;
    LabelledString m_NamePrefix;
};

// Opens the archive that starts at the beginning of the file as a reader with one reference and
// its file open (open count 1, as after reading its directory; the mount closes it), or null when
// it cannot be opened or read (the reader has logged why). The archive layer installs it; until
// one is installed no archive file can be mounted.
typedef ArchiveStorageReaderInterface* (*ArchiveStorageReaderOpener)(const FileEntry& file);
void SetArchiveStorageReaderOpener(ArchiveStorageReaderOpener opener);
ArchiveStorageReaderOpener GetArchiveStorageReaderOpener();

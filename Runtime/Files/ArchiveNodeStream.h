#pragma once
// A read-only stream over one node of an opened archive: the archive handler attaches one to
// a file entry when a path inside a mounted archive is opened. The stream keeps its reader alive
// and the reader's file open until it is closed, so an archive outlives every open file of it.
//
// Used by the one thread that holds the entry; streams over nodes of one archive may run on
// different threads at once (the reader serialises its own state).

#include "Runtime/Files/FileStream.h"

class ArchiveStorageReaderInterface;
struct StorageNode;

class ArchiveNodeStream : public FileStream
{
public:
    // Takes a reference on the reader and opens its file; when that fails the stream is not open.
    ArchiveNodeStream(ArchiveStorageReaderInterface* archive, const StorageNode* node);
    ~ArchiveNodeStream() override;

    bool IsOpen() override { return m_Archive != nullptr; }
    bool Close() override;
    // Reads past the node's end are shortened; one that starts at the end answers true with 0 bytes
    // without asking the reader, one that starts past it fails with 0 read.
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(uint64_t length, const void* data, uint64_t* bytesWritten) override;
    // Origin end counts back from the node's end (size - offset). The target must lie before the
    // node's end, so an empty node can never be positioned.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;

private:
    ArchiveStorageReaderInterface* m_Archive;
    uint64_t m_NodeOffset;
    uint64_t m_NodeSize;
    uint64_t m_Position;
};

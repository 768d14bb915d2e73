#pragma once
// The handler of a file entry that has no backend: it reads and writes one `FileStream` (a memory
// stream, an archive node, a download) through the ordinary `FileHandle` calls, so that code which
// parses files (the archive reader, the converter) can parse bytes that are no file. Made right
// before the entry is opened and gone after the close: `Close` closes and destroys the stream when
// the handler owns it, then destroys the handler and clears the entry's `handle` and `io`. An entry
// made with one serves exactly one open; once its handle has closed, the entry it was copied from
// still names the destroyed handler and must not be used again. A stream that is not owned stays
// open and its owner's, and must outlive the handler.
//
// Used by the one thread that holds the entry.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Files/FileSystemBackend.h"

class FileStream;

class StreamFileHandler : public FileIO
{
public:
    // An owned stream was allocated with the same label as this handler.
    StreamFileHandler(FileStream* stream, MemoryLabel label, bool ownsStream);
    ~StreamFileHandler() override;

    bool Open(FileEntry& file, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    // The owned stream's own answer, true for a stream that is not owned; this handler no longer
    // exists afterwards.
    bool Close(FileEntry& file) override;
    bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& file) override;
    bool SetSize(FileEntry& file, uint64_t size) override;
    uint64_t Size(FileEntry& file) override;

private:
    FileStream* m_Stream;
    MemoryLabel m_Label;
    bool m_OwnsStream;
};

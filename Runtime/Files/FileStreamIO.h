#pragma once
// The io of a file entry that has no backend: it reads and writes one `FileStream` (a memory
// buffer, an archive node) through the ordinary `FileHandle` calls. Made right before the entry is
// opened and gone after the close: `Close` closes and destroys the stream, then destroys this io
// and clears the entry's `handle` and `io`. An entry made with one serves exactly one open; once
// its handle has closed, the entry it was copied from still names the destroyed io and must not be
// used again.
//
// Used by the one thread that holds the entry.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Files/FileSystemBackend.h"

class FileStream;

class FileStreamIO : public FileIO
{
public:
    // Takes the stream, which was allocated with the same label as this io.
    FileStreamIO(MemoryLabel label, FileStream* stream);
    ~FileStreamIO() override;

    bool Open(FileEntry& file, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    // The stream's own answer; this io no longer exists afterwards.
    bool Close(FileEntry& file) override;
    bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& file) override;
    bool SetSize(FileEntry& file, uint64_t size) override;
    uint64_t Size(FileEntry& file) override;

private:
    MemoryLabel m_Label;
    FileStream* m_Stream;
};

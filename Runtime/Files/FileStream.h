#pragma once
// An open file that has no native file of its own: the memory file system's streams and the
// streams over the nodes of mounted archives. A file entry keeps the stream in its `handle` while
// the file is open; `StreamFileHandler` lets an entry without any backend read and write one.
//
// Used by the one thread that holds the entry. Sizes and positions are unsigned 64-bit; byte counts
// are written back through the caller's counter. The order of the virtual operations is part of the
// contract: keep it.

#include "Runtime/Files/FileSystem.h"

#include <cstdint>

class FileStream
{
public:
    virtual ~FileStream() {}

    // The stream still has what it reads from.
    virtual bool IsOpen() = 0;
    // Lets go of what it reads from; true on success and when already closed.
    virtual bool Close() = 0;
    // Reads at the position and leaves the stream position after the bytes read.
    virtual bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(uint64_t length, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) = 0;
    virtual bool Write(uint64_t length, const void* data, uint64_t* bytesWritten) = 0;
    // Each stream says how it counts from the end.
    virtual bool Seek(int64_t offset, FileSeekOrigin origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // Reserved; every stream answers true.
    virtual bool Reserved12() { return true; }
};

#pragma once
// The GI data files: their names (a hash's 32 hex digits under a two-digit subfolder), where they
// are looked for, and the page-buffered stream every reader goes through. Loaders run on the thread
// that calls the GI data cache; a stream and its file belong to one call.

#include "Platform/GIKit/GIKit.h"

#include <cstdint>
#include <string>

class File;
struct Hash128;

// "3a/3a....vis": the hash as 32 lower-case hex digits in memory order, under its first two.
std::string GetGIFilePath(const Hash128& hash, const char* extension);
// 0 "ref", 1 "sse", 5 "neo", -1 the running platform ("sse"), every other index "nil".
const char* GetSolverTypeName(int solverType);
// Opens folder/relativePath for reading; inside a mounted archive a missing file is looked for
// again in the archive's "Lightmaps" folder. Unless quiet, a failure logs
// "Failed opening GI file: '%s'.\n" with the relative path.
bool OpenGIFile(File& file, const std::string& folder, const std::string& relativePath, bool quiet);

class GIFileStream : public GIKit::IGeoStream
{
public:
    enum { kPageSize = 4096 };

    // The file stays the caller's; it must be open for reading.
    explicit GIFileStream(File* file);

    // GI files are never written through this stream; a write fails and clears ok.
    size_t Write(const void* source, size_t elementSize, size_t elementCount) override;
    // Whole elements read; small reads are served from one 4096-byte page, requests that do not fit
    // in the page go straight to the file.
    size_t Read(void* destination, size_t elementSize, size_t elementCount) override;
    uint64_t GetPosition() const override { return m_Position; }
    // Stores the position without touching the file.
    bool SetPosition(uint64_t position) override;
    bool IsEof() const override { return m_AtEnd; }
    bool IsOk() const override { return m_Ok; }

    // Bytes between the position and the end of the file: what a stored count may claim at most.
    uint64_t GetRemainingBytes() const override { return m_Position < m_FileSize ? m_FileSize - m_Position : 0; }
    uint64_t GetBufferStart() const { return m_BufferStart; }
    uint64_t GetBufferLength() const { return m_BufferLength; }
    // Reads taken straight from the file (not from the page), for the tests of the buffering.
    uint32_t GetDirectReadCount() const { return m_DirectReads; }

private:
    File* m_File;
    bool m_Ok;
    bool m_AtEnd;
    uint64_t m_Position;
    uint64_t m_BufferStart;
    uint64_t m_BufferLength;
    uint8_t m_Buffer[kPageSize];
    uint64_t m_FileSize;
    uint32_t m_DirectReads;
};

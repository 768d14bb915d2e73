#pragma once
// `File`: the engine's simple open-file object over the virtual file system, with a running 64-bit
// position, optional retries while a file cannot be opened yet, and a logged failed close. Beside it
// the one-call reads of a whole file or a range and the one-call write of a buffer.
//
// A `File` belongs to one thread at a time. The whole-file loaders never hand out partial
// contents: after a failed or short read the output is empty.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>

class File
{
public:
    // Open option: try five times, 0.2 seconds apart, before giving up.
    enum : uint32_t { kOpenRetry = 2 };

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes a file that is open first. The path is made absolute through the file system. Only
    // kOpenRetry of the options is read. A failed open leaves the object closed; nothing is logged.
    bool Open(const char* path, FileOpenMode mode, uint32_t options);
    // The same with a copy of the entry, as it stands.
    bool Open(const FileEntry& entry, FileOpenMode mode, uint32_t options);
    bool IsOpen() const { return m_Entry != nullptr && m_Handle != nullptr; }

    // The bytes moved; the position advances by them. Require an open file.
    uint64_t Read(void* buffer, uint64_t length);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t length);
    // True when every byte was written; the position advances by what was written in any case.
    bool Write(const void* data, uint64_t length);
    bool WriteAt(uint64_t position, const void* data, uint64_t length);

    uint64_t GetSize();
    bool SetSize(uint64_t size);
    bool Lock(FileLockMode mode);
    uint64_t GetPosition() const { return m_Position; }

    // Whether the file closed cleanly; a failed close logs "Closing file " and the path. The
    // position is kept.
    bool Close();

private:
    bool OpenEntry(const FileEntry& entry, FileOpenMode mode, uint32_t options);

    // Both present while open, both null while closed; label Resource.
    FileEntry* m_Entry;
    FileHandle* m_Handle;
    uint64_t m_Position;
};

// The whole file; false (and the string as it was) when it cannot be opened or is too large for a
// string; false and an empty string after a failed or short read.
bool LoadFileIntoString(TempLabelledString& text, const char* path);
// The same into bytes; the array keeps its label and its capacity is raised to exactly the size.
bool LoadFileIntoArray(dynamic_array<uint8_t>& bytes, const char* path);
// Reads a range of the unresolved path; a short read still succeeds.
bool ReadFileRange(const char* path, void* buffer, uint64_t position, uint64_t length);
// Creates or truncates the file at the absolute path and writes the bytes.
bool WriteBytesToFile(const void* data, uint64_t length, const char* path);

#include "Runtime/Files/File.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <string>
#include <utility>

namespace
{
const char* const kClosingFileMessage = "Closing file ";

constexpr int kRetryAttempts = 5;
constexpr double kRetrySleepSeconds = 0.2;

std::string ResolveForFile(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->ToAbsolutePath(path) : std::string(path != nullptr ? path : "");
}

// Opens the resolved path for reading and answers its full 64-bit size.
bool OpenForLoading(FileHandle& handle, const char* path, uint64_t& size)
{
    FileEntry entry(ResolveForFile(path).c_str());
    size = entry.Size();
    return handle.Open(entry, kFileOpenRead, 0);
}
} // namespace

File::File() : m_Entry(nullptr), m_Handle(nullptr), m_Position(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const char* path, FileOpenMode mode, uint32_t options)
{
    FileEntry entry(ResolveForFile(path).c_str());
    return OpenEntry(entry, mode, options);
}

bool File::Open(const FileEntry& entry, FileOpenMode mode, uint32_t options)
{
    return OpenEntry(entry, mode, options);
}

bool File::OpenEntry(const FileEntry& entry, FileOpenMode mode, uint32_t options)
{
    if (m_Entry != nullptr)
    {
        ZANTH_DELETE(m_Entry, kMemResource);
        m_Entry = nullptr;
    }
    if (m_Handle != nullptr)
    {
        m_Handle->Close();
        ZANTH_DELETE(m_Handle, kMemResource);
        m_Handle = nullptr;
    }
    m_Position = 0;

    m_Entry = ZANTH_NEW(FileEntry, kMemResource)(entry);
    m_Handle = ZANTH_NEW(FileHandle, kMemResource)();

    int attempts = (options & kOpenRetry) != 0 ? kRetryAttempts : 1;
    for (int attempt = 1;; ++attempt)
    {
        if (m_Handle->Open(*m_Entry, mode, 0))
            return true;
        if (attempt >= attempts)
            break;
        ThreadSleep(kRetrySleepSeconds);
    }
    Close();
    return false;
}

uint64_t File::Read(void* buffer, uint64_t length)
{
    uint64_t got = 0;
    m_Handle->Read(length, buffer, &got);
    m_Position += got;
    return got;
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t length)
{
    uint64_t got = 0;
    m_Handle->ReadAt(position, length, buffer, &got);
    m_Position = position + got;
    return got;
}

bool File::Write(const void* data, uint64_t length)
{
    uint64_t put = 0;
    bool ok = m_Handle->Write(length, data, &put);
    m_Position += put;
    return ok && put == length;
}

bool File::WriteAt(uint64_t position, const void* data, uint64_t length)
{
    uint64_t put = 0;
    bool ok = m_Handle->WriteAt(position, length, data, &put);
    m_Position = position + put;
    return ok && put == length;
}

uint64_t File::GetSize()
{
    // Asked through the open handle, whose stream may still hold bytes the disk has not seen.
    if (m_Handle != nullptr)
        return m_Handle->Size();
    return m_Entry != nullptr ? m_Entry->Size() : 0;
}

bool File::SetSize(uint64_t size)
{
    return m_Handle != nullptr && m_Handle->SetSize(size);
}

bool File::Lock(FileLockMode mode)
{
    return m_Entry != nullptr && m_Entry->Lock(mode, nullptr);
}

bool File::Close()
{
    bool closed = true;
    if (m_Handle != nullptr)
    {
        closed = m_Handle->Close();
        if (!closed)
        {
            std::string message = std::string(kClosingFileMessage) + (m_Entry != nullptr ? m_Entry->GetPath() : "");
            EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        }
    }
    ZANTH_DELETE(m_Entry, kMemResource);
    m_Entry = nullptr;
    ZANTH_DELETE(m_Handle, kMemResource);
    m_Handle = nullptr;
    return closed;
}

// ---------------------------------------------------------------------------------------------
// Whole-file reads and writes

bool LoadFileIntoString(TempLabelledString& text, const char* path)
{
    FileHandle handle;
    uint64_t size = 0;
    if (!OpenForLoading(handle, path, size))
        return false;
    // The whole 64-bit size is checked: its low bits alone would load a cut file as a success.
    if (size >= uint64_t(text.max_size()))
        return false;

    text.resize(static_cast<size_t>(size));
    uint64_t got = 0;
    bool ok = size == 0 || handle.Read(size, &text[0], &got);
    handle.Close();
    if (size == 0 || (ok && got == size))
        return true;
    text.clear();
    return false;
}

bool LoadFileIntoArray(dynamic_array<uint8_t>& bytes, const char* path)
{
    FileHandle handle;
    uint64_t size = 0;
    if (!OpenForLoading(handle, path, size))
        return false;

    // A borrowed buffer is never written into: the array takes a buffer of its own first.
    if (!bytes.owns_data())
    {
        dynamic_array<uint8_t> owned(bytes.begin(), bytes.end(), bytes.get_memory_label());
        bytes = std::move(owned);
    }
    bool ok = size <= uint64_t(dynamic_array<uint8_t>::max_capacity()) && bytes.reserve(static_cast<size_t>(size));
    uint64_t got = 0;
    if (ok)
    {
        bytes.resize_uninitialized(static_cast<size_t>(size));
        ok = size == 0 || handle.Read(size, bytes.data(), &got);
    }
    handle.Close();
    if (ok && (size == 0 || got == size))
        return true;
    bytes.free_memory();
    return false;
}

bool ReadFileRange(const char* path, void* buffer, uint64_t position, uint64_t length)
{
    FileHandle handle;
    if (!handle.Open(path, kFileOpenRead, 0))
        return false;
    uint64_t got = 0;
    bool ok = handle.ReadAt(position, length, buffer, &got);
    handle.Close();
    return ok;
}

bool WriteBytesToFile(const void* data, uint64_t length, const char* path)
{
    FileHandle handle;
    if (!handle.Open(ResolveForFile(path).c_str(), kFileOpenWrite, 0))
        return false;
    uint64_t put = 0;
    bool ok = handle.Write(length, data, &put);
    handle.Close();
    return ok;
}

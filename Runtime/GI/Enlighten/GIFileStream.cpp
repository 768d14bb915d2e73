#include "Runtime/GI/Enlighten/GIFileStream.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GI/Enlighten/GIMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
const char* const kArchivePrefix = "archive:/";

std::string MakeAbsolute(const std::string& folder, const std::string& joined)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr && fileSystem->IsAbsolutePath(folder.c_str()))
        return joined;
    return ResolveAbsolutePath(joined);
}

bool OpenForReading(File& file, const std::string& folder, const std::string& relativePath)
{
    // Read mode with the retry option among the open options.
    return file.Open(MakeAbsolute(folder, JoinPath(folder, relativePath)).c_str(), kFileOpenRead, 3);
}
} // namespace

std::string GetGIFilePath(const Hash128& hash, const char* extension)
{
    const std::string digits = BytesToHexStringPrintf(hash);
    return digits.substr(0, 2) + "/" + digits + "." + extension;
}

const char* GetSolverTypeName(int solverType)
{
    switch (solverType)
    {
    case -1:
    case 1:
        return "sse";
    case 0:
        return "ref";
    case 5:
        return "neo";
    default:
        return "nil";
    }
}

bool OpenGIFile(File& file, const std::string& folder, const std::string& relativePath, bool quiet)
{
    if (OpenForReading(file, folder, relativePath))
        return true;
    if (folder.compare(0, std::strlen(kArchivePrefix), kArchivePrefix) == 0)
    {
        // Baked data of a scene inside an archive may lie in the archive's own Lightmaps folder.
        const std::string lightmaps = JoinPath(GetParentPath(GetParentPath(folder)), "Lightmaps");
        if (OpenForReading(file, lightmaps, relativePath))
            return true;
    }
    if (!quiet)
        EmitLogMessage(FormatString(kGIOpenFailedFormat, relativePath.c_str()).c_str(), 0, __FILE__, __LINE__,
                       kLogModeError, 0, 0, 0);
    return false;
}

GIFileStream::GIFileStream(File* file)
    : m_File(file), m_Ok(true), m_AtEnd(false), m_Position(0), m_BufferStart(0), m_BufferLength(0), m_FileSize(0),
      m_DirectReads(0)
{
    m_FileSize = file != nullptr && file->IsOpen() ? file->GetSize() : 0;
}

size_t GIFileStream::Write(const void*, size_t, size_t)
{
    m_Ok = false;
    return 0;
}

bool GIFileStream::SetPosition(uint64_t position)
{
    m_Position = position;
    return true;
}

size_t GIFileStream::Read(void* destination, size_t elementSize, size_t elementCount)
{
    if (elementSize == 0 || elementCount == 0)
        return 0;
    if (elementCount > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = static_cast<uint64_t>(elementSize) * elementCount;
    const auto inBuffer = [&] {
        return m_Position >= m_BufferStart && n <= m_BufferLength && m_Position - m_BufferStart <= m_BufferLength - n;
    };
    if (inBuffer())
    {
        std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), static_cast<size_t>(n));
        m_Position += n;
        return elementCount;
    }
    const uint64_t pageStart = m_Position - m_Position % kPageSize;
    if (n <= kPageSize && m_Position + n <= pageStart + kPageSize)
    {
        if (m_File == nullptr || !m_File->IsOpen())
        {
            m_BufferLength = 0;
            m_Ok = false;
            return 0;
        }
        m_BufferStart = pageStart;
        m_BufferLength = m_File->ReadAt(pageStart, m_Buffer, kPageSize);
        if (inBuffer())
        {
            std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), static_cast<size_t>(n));
            m_Position += n;
            return elementCount;
        }
    }
    // Past the end, or larger than what the page can serve: straight into the caller's memory.
    ++m_DirectReads;
    const uint64_t read = m_File != nullptr && m_File->IsOpen() ? m_File->ReadAt(m_Position, destination, n) : 0;
    if (read == n)
        m_Position += n;
    else
        m_Ok = false;
    return static_cast<size_t>(read / elementSize);
}

#include "Runtime/Files/FileStreamIO.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileStream.h"

FileStreamIO::FileStreamIO(MemoryLabel label, FileStream* stream) : m_Label(label), m_Stream(stream)
{
}

FileStreamIO::~FileStreamIO()
{
    ZANTH_DELETE(m_Stream, m_Label);
}

bool FileStreamIO::Open(FileEntry& file, FileOpenMode, uint32_t)
{
    file.handle = m_Stream;
    return true;
}

bool FileStreamIO::ReadAt(FileEntry&, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return m_Stream != nullptr && m_Stream->ReadAt(position, length, buffer, bytesRead);
}

bool FileStreamIO::Read(FileEntry&, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return m_Stream != nullptr && m_Stream->Read(length, buffer, bytesRead);
}

bool FileStreamIO::WriteAt(FileEntry&, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    return m_Stream != nullptr && m_Stream->WriteAt(position, length, data, bytesWritten);
}

bool FileStreamIO::Write(FileEntry&, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    return m_Stream != nullptr && m_Stream->Write(length, data, bytesWritten);
}

bool FileStreamIO::Close(FileEntry& file)
{
    bool closed = m_Stream == nullptr || m_Stream->Close();
    file.handle = nullptr;
    file.io = nullptr;
    ZANTH_DELETE(this, m_Label);
    return closed;
}

bool FileStreamIO::Seek(FileEntry&, int64_t offset, FileSeekOrigin origin)
{
    return m_Stream != nullptr && m_Stream->Seek(offset, origin);
}

uint64_t FileStreamIO::Position(FileEntry&)
{
    return m_Stream != nullptr ? m_Stream->Position() : 0;
}

bool FileStreamIO::SetSize(FileEntry&, uint64_t size)
{
    return m_Stream != nullptr && m_Stream->SetSize(size);
}

uint64_t FileStreamIO::Size(FileEntry&)
{
    return m_Stream != nullptr ? m_Stream->Size() : 0;
}

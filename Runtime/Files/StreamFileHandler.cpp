#include "Runtime/Files/StreamFileHandler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileStream.h"

StreamFileHandler::StreamFileHandler(FileStream* stream, MemoryLabel label, bool ownsStream)
    : m_Stream(stream), m_Label(label), m_OwnsStream(ownsStream)
{
}

StreamFileHandler::~StreamFileHandler()
{
    if (m_OwnsStream)
        ZANTH_DELETE(m_Stream, m_Label);
}

bool StreamFileHandler::Open(FileEntry& file, FileOpenMode, uint32_t)
{
    file.handle = m_Stream;
    return true;
}

bool StreamFileHandler::ReadAt(FileEntry&, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return m_Stream != nullptr && m_Stream->ReadAt(position, length, buffer, bytesRead);
}

bool StreamFileHandler::Read(FileEntry&, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return m_Stream != nullptr && m_Stream->Read(length, buffer, bytesRead);
}

bool StreamFileHandler::WriteAt(FileEntry&, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    return m_Stream != nullptr && m_Stream->WriteAt(position, length, data, bytesWritten);
}

bool StreamFileHandler::Write(FileEntry&, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    return m_Stream != nullptr && m_Stream->Write(length, data, bytesWritten);
}

bool StreamFileHandler::Close(FileEntry& file)
{
    bool closed = !m_OwnsStream || m_Stream == nullptr || m_Stream->Close();
    file.handle = nullptr;
    file.io = nullptr;
    ZANTH_DELETE(this, m_Label);
    return closed;
}

bool StreamFileHandler::Seek(FileEntry&, int64_t offset, FileSeekOrigin origin)
{
    return m_Stream != nullptr && m_Stream->Seek(offset, origin);
}

uint64_t StreamFileHandler::Position(FileEntry&)
{
    return m_Stream != nullptr ? m_Stream->GetPosition() : 0;
}

bool StreamFileHandler::SetSize(FileEntry&, uint64_t size)
{
    return m_Stream != nullptr && m_Stream->SetSize(size);
}

uint64_t StreamFileHandler::Size(FileEntry&)
{
    return m_Stream != nullptr ? m_Stream->GetSize() : 0;
}

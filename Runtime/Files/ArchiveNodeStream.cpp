#include "Runtime/Files/ArchiveNodeStream.h"

#include "Runtime/Files/ArchiveStorageReader.h"

ArchiveNodeStream::ArchiveNodeStream(ArchiveStorageReaderInterface* archive, const StorageNode* node)
    : m_Archive(nullptr), m_NodeOffset(node != nullptr ? node->offset : 0), m_NodeSize(node != nullptr ? node->size : 0),
      m_Position(0)
{
    if (archive == nullptr || node == nullptr)
        return;
    archive->AddRef();
    if (!archive->OpenFile())
    {
        archive->Release();
        return;
    }
    m_Archive = archive;
}

ArchiveNodeStream::~ArchiveNodeStream()
{
    Close();
}

bool ArchiveNodeStream::Close()
{
    if (m_Archive != nullptr)
    {
        m_Archive->CloseFile();
        m_Archive->Release();
        m_Archive = nullptr;
    }
    return true;
}

bool ArchiveNodeStream::ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (m_Archive == nullptr || position > m_NodeSize)
        return false;
    uint64_t count = length < m_NodeSize - position ? length : m_NodeSize - position;
    if (count == 0)
    {
        m_Position = position;
        return true;
    }
    bool read = m_Archive->Read(m_NodeOffset + position, count, buffer, bytesRead);
    // A reader never reports more than it was asked for, whatever its data says.
    if (*bytesRead > count)
        *bytesRead = count;
    m_Position = read ? position + *bytesRead : position;
    return read;
}

bool ArchiveNodeStream::Read(uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, length, buffer, bytesRead);
}

bool ArchiveNodeStream::WriteAt(uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool ArchiveNodeStream::Write(uint64_t, const void*, uint64_t*)
{
    return false;
}

bool ArchiveNodeStream::Seek(int64_t offset, FileSeekOrigin origin)
{
    uint64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = static_cast<uint64_t>(offset); break;
        case kFileSeekCurrent: target = m_Position + static_cast<uint64_t>(offset); break;
        case kFileSeekEnd: target = m_NodeSize - static_cast<uint64_t>(offset); break;
        default: return false;
    }
    if (target >= m_NodeSize)
        return false;
    m_Position = target;
    return true;
}

bool ArchiveNodeStream::SetSize(uint64_t)
{
    return false;
}

uint64_t ArchiveNodeStream::GetSize()
{
    return m_NodeSize;
}

#include "Runtime/Files/ChainFileSystem.h"

#include <cstring>

namespace
{
// Asks the members from the last added to the first; the first true answer ends the search.
template<class Ask>
bool AskChainMembersInTurn(const dynamic_array<FileSystemBackend*>& members, Ask ask)
{
    for (size_t i = members.size(); i-- > 0;)
    {
        if (ask(members[i]))
            return true;
    }
    return false;
}

bool IsZeroFileRecord(const FileRecord& record)
{
    for (uint8_t byte : record.bytes)
    {
        if (byte != 0)
            return false;
    }
    return true;
}
} // namespace

ChainFileSystem::ChainFileSystem() : m_Members(kMemFile)
{
}

ChainFileSystem::~ChainFileSystem()
{
}

void ChainFileSystem::Add(FileSystemBackend* backend)
{
    m_Members.push_back(backend);
}

void ChainFileSystem::Set(FileSystemBackend* backend)
{
    m_Members.clear();
    m_Members.push_back(backend);
}

size_t ChainFileSystem::Remove(FileSystemBackend* backend)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Members.size(); ++i)
    {
        if (m_Members[i] != backend)
            m_Members[kept++] = m_Members[i];
    }
    m_Members.resize(kept);
    return kept;
}

void ChainFileSystem::Clear()
{
    m_Members.clear();
}

FileSystemBackend* ChainFileSystem::FirstMemberWhereExists(FileEntry& file)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        if (m_Members[i]->Exists(file))
            return m_Members[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// File I/O: an opened entry belongs to the member that opened it, so only Open reaches the members.

bool ChainFileSystem::Open(FileEntry& file, FileOpenMode mode, uint32_t options)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->Open(file, mode, options); });
}

bool ChainFileSystem::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*) { return false; }
bool ChainFileSystem::Read(FileEntry&, uint64_t, void*, uint64_t*) { return false; }
bool ChainFileSystem::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) { return false; }
bool ChainFileSystem::Write(FileEntry&, uint64_t, const void*, uint64_t*) { return false; }
bool ChainFileSystem::Close(FileEntry&) { return true; }
bool ChainFileSystem::Seek(FileEntry&, int64_t, FileSeekOrigin) { return false; }
uint64_t ChainFileSystem::Position(FileEntry&) { return 0; }
bool ChainFileSystem::SetSize(FileEntry&, uint64_t) { return false; }

uint64_t ChainFileSystem::Size(FileEntry& file)
{
    FileSystemBackend* member = FirstMemberWhereExists(file);
    return member != nullptr ? member->Size(file) : 0;
}

// ---------------------------------------------------------------------------------------------
// Paths and queries

bool ChainFileSystem::CanHandlePath(const char* path)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->CanHandlePath(path); });
}

std::string ChainFileSystem::ToAbsolutePath(const char* path)
{
    std::string original(path != nullptr ? path : "");
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        std::string answer = m_Members[i]->ToAbsolutePath(path);
        if (answer != original)
            return answer;
    }
    return original;
}

bool ChainFileSystem::IsAbsolutePath(const char* path)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->IsAbsolutePath(path); });
}

void ChainFileSystem::Attach(FileEntry& file)
{
    file.backend = this;
    file.io = this;
}

void ChainFileSystem::Detach(FileEntry&)
{
}

const char* ChainFileSystem::GetName()
{
    return "Chain";
}

bool ChainFileSystem::GetParentDirectory(FileEntry& file, std::string& parent)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->GetParentDirectory(file, parent); });
}

const char* ChainFileSystem::GetFileName(const char* path)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        const char* name = m_Members[i]->GetFileName(path);
        if (name != nullptr)
            return name;
    }
    return nullptr;
}

bool ChainFileSystem::IsDirectory(FileEntry& file)
{
    FileSystemBackend* member = FirstMemberWhereExists(file);
    return member != nullptr && member->IsDirectory(file);
}

bool ChainFileSystem::HasAttributeBit2(FileEntry& file)
{
    FileSystemBackend* member = FirstMemberWhereExists(file);
    return member != nullptr && member->HasAttributeBit2(file);
}

bool ChainFileSystem::IsSymbolicLink(FileEntry& file)
{
    FileSystemBackend* member = FirstMemberWhereExists(file);
    return member != nullptr && member->IsSymbolicLink(file);
}

TimeStamp ChainFileSystem::GetLastModified(FileEntry& file)
{
    FileSystemBackend* member = FirstMemberWhereExists(file);
    return member != nullptr ? member->GetLastModified(file) : TimeStamp();
}

bool ChainFileSystem::IsLocked(FileEntry& file)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->IsLocked(file); });
}

bool ChainFileSystem::QueryRecord(FileEntry& file, FileRecord& record)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->QueryRecord(file, record); });
}

bool ChainFileSystem::SetFlags(FileEntry& file, uint32_t mask, uint32_t value)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->SetFlags(file, mask, value); });
}

bool ChainFileSystem::CreateFile(FileEntry& file)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->CreateFile(file); });
}

bool ChainFileSystem::CreateDirectory(FileEntry& file)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->CreateDirectory(file); });
}

bool ChainFileSystem::Delete(FileEntry& file, bool recursive)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->Delete(file, recursive); });
}

bool ChainFileSystem::DeleteTree(FileEntry& file)
{
    return Delete(file, true);
}

bool ChainFileSystem::Canonicalize(FileEntry& file, FileEntry& out)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->Canonicalize(file, out); });
}

bool ChainFileSystem::Lock(FileEntry& file, FileLockMode mode)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->Lock(file, mode); });
}

bool ChainFileSystem::Copy(FileEntry& file, FileEntry& destination)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->Copy(file, destination); });
}

bool ChainFileSystem::Move(FileEntry& file, FileEntry& destination)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->Move(file, destination); });
}

FileRecord ChainFileSystem::GetRecord(FileEntry& file)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        FileRecord record = m_Members[i]->GetRecord(file);
        if (!IsZeroFileRecord(record))
            return record;
    }
    FileRecord zero;
    memset(&zero, 0, sizeof(zero));
    return zero;
}

bool ChainFileSystem::QueryAccess(FileEntry& file, bool forWriting)
{
    return AskChainMembersInTurn(m_Members, [&](FileSystemBackend* member) { return member->QueryAccess(file, forWriting); });
}

bool ChainFileSystem::Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter)
{
    bool any = false;
    for (size_t i = m_Members.size(); i-- > 0;)
        any = m_Members[i]->Enumerate(file, list, recursive, filter) || any;
    return any;
}

bool ChainFileSystem::Touch(FileEntry&)
{
    return false;
}

bool ChainFileSystem::Exists(FileEntry& file)
{
    return FirstMemberWhereExists(file) != nullptr;
}

#include "Runtime/Files/MemoryFileSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/StreamFileHandler.h"
#include "Runtime/Files/DataStorage.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>
#include <map>
#include <string_view>
#include <vector>

typedef std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemFile>> MemoryFileKey;

enum MemoryNodeState : uint8_t
{
    kMemoryNodeOpenForReading = 1,
    kMemoryNodeOpenForWriting = 2,
    kMemoryNodeClosed = 8,
};

struct MemoryFileNode
{
    // Null for a directory.
    DataStorage* data;
    TimeStamp lastModified;
    uint8_t state;
    uint32_t flags;
    // The contents are shared with another node by Copy and are cloned before this node is written.
    bool shared;
    // The path in the letter case it was created with; empty when that equals the key.
    MemoryFileKey displayPath;
};

typedef std::map<MemoryFileKey, MemoryFileNode*, std::less<>, StlAllocator<std::pair<const MemoryFileKey, MemoryFileNode*>, kMemFile>>
    MemoryNodeMap;

// A block handed out by LockFileMemory. The lock keeps its own reference on the contents, so that
// deleting or replacing the file while it is locked cannot free a store whose mutex is held. Only
// the thread that holds the contents' mutex can let it go, so a record belongs to its thread.
struct MemoryLockRecord
{
    MemoryFileKey key;
    void* memory;
    DataStorage* data;
    ThreadID thread;
};

typedef std::vector<MemoryLockRecord, StlAllocator<MemoryLockRecord, kMemFile>> MemoryLockRecords;

struct MemoryFileTables
{
    MemoryFileKey prefix;
    Mutex mutex;
    MemoryNodeMap nodes;
    // A locked file's contents keep their own mutex held until the unlock, so the unlock must not
    // wait for the table mutex: a thread that holds the table mutex may itself be waiting for those
    // contents. The locked blocks are found through this list instead, under a mutex that is only
    // ever taken last.
    Mutex lockMutex;
    MemoryLockRecords locks;
};

namespace
{
// The path below the prefix (the prefix is found anywhere in the path) without its leading "/"
// characters and one trailing "/", in its own letter case.
std::string_view MemoryRelativePath(const MemoryFileKey& prefix, const char* path)
{
    if (path == nullptr)
        return std::string_view();
    const char* rest = SkipPathPrefix(path, prefix.c_str(), prefix.size(), false);
    while (*rest == '/')
        ++rest;
    std::string_view relative(rest);
    if (!relative.empty() && relative.back() == '/')
        relative.remove_suffix(1);
    return relative;
}

MemoryFileKey LowerCaseMemoryKey(std::string_view text)
{
    MemoryFileKey key(text.data(), text.size());
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

MemoryFileKey NormalizeKey(const MemoryFileKey& prefix, const char* path)
{
    return LowerCaseMemoryKey(MemoryRelativePath(prefix, path));
}

MemoryFileNode* FindMemoryNode(MemoryFileTables& tables, const MemoryFileKey& key)
{
    MemoryNodeMap::iterator found = tables.nodes.find(key);
    return found != tables.nodes.end() ? found->second : nullptr;
}

MemoryFileNode* FindMemoryNode(MemoryFileTables& tables, const char* path)
{
    return FindMemoryNode(tables, NormalizeKey(tables.prefix, path));
}

MemoryFileNode* NewMemoryNode(DataStorage* data, std::string_view relative, const MemoryFileKey& key)
{
    MemoryFileNode* node = ZANTH_NEW(MemoryFileNode, kMemFile)();
    node->data = data;
    node->lastModified = TimeStamp();
    node->state = kMemoryNodeClosed;
    node->flags = 0;
    node->shared = false;
    if (relative != std::string_view(key))
        node->displayPath.assign(relative.data(), relative.size());
    return node;
}

// Called with the mutex held. An existing node is returned unchanged, file or directory.
MemoryFileNode* GetOrCreateMemoryNode(MemoryFileTables& tables, std::string_view relative, bool asDirectory)
{
    MemoryFileKey key = LowerCaseMemoryKey(relative);
    MemoryFileNode*& slot = tables.nodes[key];
    if (slot == nullptr)
    {
        DataStorage* data = nullptr;
        if (!asDirectory)
            data = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile, BlockMemoryStorage::kDefaultBlockSize);
        slot = NewMemoryNode(data, relative, key);
    }
    return slot;
}

MemoryFileNode* GetOrCreateMemoryNode(MemoryFileTables& tables, const char* path, bool asDirectory)
{
    return GetOrCreateMemoryNode(tables, MemoryRelativePath(tables.prefix, path), asDirectory);
}

void ReleaseMemoryData(MemoryFileNode& node)
{
    if (node.data != nullptr)
        node.data->Release();
    node.data = nullptr;
}

void FreeMemoryNode(MemoryFileNode* node)
{
    ReleaseMemoryData(*node);
    ZANTH_DELETE(node, kMemFile);
}

// The nodes inside a directory are exactly those whose keys begin with the directory key and a
// "/" (every key for the root, whose key is empty). They form one run in key order; siblings
// such as "dir-x" or "dir.txt" sort between "dir" and "dir/" and so lie outside that run.
MemoryFileKey MemoryChildKeyPrefix(const MemoryFileKey& directoryKey)
{
    MemoryFileKey prefix(directoryKey);
    if (!prefix.empty())
        prefix.push_back('/');
    return prefix;
}

MemoryNodeMap::iterator FirstMemoryNodeInside(MemoryNodeMap& nodes, const MemoryFileKey& childPrefix)
{
    MemoryNodeMap::iterator it = nodes.lower_bound(std::string_view(childPrefix));
    // The root's run begins after the root itself.
    if (childPrefix.empty() && it != nodes.end() && it->first.empty())
        ++it;
    return it;
}

bool IsInsideMemoryDirectory(const MemoryFileKey& key, const MemoryFileKey& childPrefix)
{
    return key.size() > childPrefix.size() && key.compare(0, childPrefix.size(), childPrefix) == 0;
}

MemoryFileStream* MemoryStreamOf(FileEntry& file)
{
    return static_cast<MemoryFileStream*>(file.handle);
}

std::string_view MemoryNodePathText(const MemoryNodeMap::value_type& entry)
{
    const MemoryFileNode* node = entry.second;
    return node->displayPath.empty() ? std::string_view(entry.first) : std::string_view(node->displayPath);
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* prefix)
{
    m_Tables = ZANTH_NEW(MemoryFileTables, kMemFile)();
    m_Tables->prefix = prefix != nullptr ? prefix : "";
    if (!m_Tables->prefix.empty() && m_Tables->prefix.back() == '/')
        m_Tables->prefix.pop_back();
    m_Tables->nodes[MemoryFileKey()] = NewMemoryNode(nullptr, std::string_view(), MemoryFileKey());
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (MemoryLockRecord& record : m_Tables->locks)
        record.data->Release();
    for (MemoryNodeMap::value_type& entry : m_Tables->nodes)
        FreeMemoryNode(entry.second);
    ZANTH_DELETE(m_Tables, kMemFile);
}

// ---------------------------------------------------------------------------------------------
// Files over memory blocks

bool MemoryFileSystem::CreateFileFromMemory(const char* path, void* buffer, uint64_t size, bool takeOwnership)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = GetOrCreateMemoryNode(*m_Tables, path, true);
    ReleaseMemoryData(*node);
    node->data = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, buffer, size, takeOwnership);
    node->shared = false;
    return true;
}

bool MemoryFileSystem::LockFileMemory(const char* path, void** memory, uint64_t* size)
{
    MemoryFileKey key = NormalizeKey(m_Tables->prefix, path);
    DataStorage* data = nullptr;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        MemoryFileNode* node = FindMemoryNode(*m_Tables, key);
        if (node == nullptr || node->data == nullptr)
            return false;
        data = node->data;
        data->Retain();
    }
    // Waiting for another thread's lock on these contents happens without the table mutex, which
    // that thread may need to take before it can let go.
    if (!data->LockContiguous(memory))
    {
        data->Release();
        return false;
    }
    *size = data->GetSize();
    Mutex::AutoLock lock(m_Tables->lockMutex);
    m_Tables->locks.push_back(MemoryLockRecord{key, *memory, data, CurrentThreadID()});
    return true;
}

bool MemoryFileSystem::UnlockFileMemory(const char* path, void* memory)
{
    MemoryFileKey key = NormalizeKey(m_Tables->prefix, path);
    const ThreadID thread = CurrentThreadID();
    DataStorage* data = nullptr;
    {
        Mutex::AutoLock lock(m_Tables->lockMutex);
        MemoryLockRecords& locks = m_Tables->locks;
        // The latest lock first: a thread that locks one file twice unlocks the inner lock first.
        for (size_t i = locks.size(); i-- > 0;)
        {
            if (locks[i].thread == thread && locks[i].memory == memory && locks[i].key == key)
            {
                data = locks[i].data;
                locks.erase(locks.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }
    if (data == nullptr)
        return false;
    data->UnlockContiguous(memory);
    data->Release();
    return true;
}

int32_t MemoryFileSystem::GetFileReferenceCount(const char* path)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, path);
    return node != nullptr && node->data != nullptr ? node->data->GetRefCount() : 0;
}

bool MemoryFileSystem::IsEmpty()
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return m_Tables->nodes.size() == 1;
}

// ---------------------------------------------------------------------------------------------
// File I/O

bool MemoryFileSystem::Open(FileEntry& file, FileOpenMode mode, uint32_t)
{
    if (mode < kFileOpenRead || mode > kFileOpenAppend)
        return false;
    MemoryFileStream* stream = nullptr;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        if (mode == kFileOpenRead)
        {
            MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
            if (node == nullptr || node->state == kMemoryNodeOpenForWriting)
                return false;
            node->state = kMemoryNodeOpenForReading;
            DataStorage* data = node->data;
            if (data != nullptr)
                data->Retain();
            else
                data = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile, BlockMemoryStorage::kDefaultBlockSize);
            stream = ZANTH_NEW(MemoryFileStream, kMemFile)(data, mode, kMemFile);
        }
        else
        {
            MemoryFileNode* node = GetOrCreateMemoryNode(*m_Tables, file.path, false);
            if (node->data == nullptr || node->state == kMemoryNodeOpenForWriting)
                return false;
            if (node->shared)
            {
                DataStorage* own = node->data->Clone();
                if (own == nullptr)
                    return false;
                node->data->Release();
                node->data = own;
                node->shared = false;
            }
            node->state = kMemoryNodeOpenForWriting;
            node->data->Retain();
            stream = ZANTH_NEW(MemoryFileStream, kMemFile)(node->data, mode, kMemFile);
            bool prepared = true;
            if (mode == kFileOpenWrite)
                prepared = stream->SetSize(0);
            else if (mode == kFileOpenAppend)
                prepared = stream->Seek(0, kFileSeekEnd);
            if (!prepared)
            {
                stream->Close();
                // The node must not stay locked by a stream that never opened.
                if (node->data->GetRefCount() == 1)
                    node->state = kMemoryNodeClosed;
            }
        }
    }
    if (!stream->IsOpen())
    {
        ZANTH_DELETE(stream, kMemFile);
        file.error = kFileSystemErrorFailed;
        return false;
    }
    file.handle = stream;
    file.backend = this;
    file.io = this;
    return true;
}

bool MemoryFileSystem::ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    return stream != nullptr && stream->ReadAt(position, length, buffer, bytesRead);
}

bool MemoryFileSystem::Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    return stream != nullptr && stream->Read(length, buffer, bytesRead);
}

bool MemoryFileSystem::WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    return stream != nullptr && stream->WriteAt(position, length, data, bytesWritten);
}

bool MemoryFileSystem::Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    return stream != nullptr && stream->Write(length, data, bytesWritten);
}

bool MemoryFileSystem::Close(FileEntry& file)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    if (stream == nullptr)
        return true;
    ZANTH_DELETE(stream, kMemFile);
    file.handle = nullptr;
    file.error = kFileSystemErrorNone;
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
    if (node != nullptr && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->state = kMemoryNodeClosed;
    return true;
}

bool MemoryFileSystem::Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    return stream != nullptr && stream->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Position(FileEntry& file)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    return stream != nullptr ? stream->GetPosition() : 0;
}

bool MemoryFileSystem::SetSize(FileEntry& file, uint64_t size)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    return stream != nullptr && stream->SetSize(size);
}

uint64_t MemoryFileSystem::Size(FileEntry& file)
{
    MemoryFileStream* stream = MemoryStreamOf(file);
    if (stream != nullptr)
        return stream->GetSize();
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
    return node != nullptr && node->data != nullptr ? node->data->GetSize() : 0;
}

// ---------------------------------------------------------------------------------------------
// Paths and queries

std::string_view MemoryFileSystem::GetRootView() const
{
    return std::string_view(m_Tables->prefix.data(), m_Tables->prefix.size());
}

bool MemoryFileSystem::HasNode(const char* path)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return FindMemoryNode(*m_Tables, path) != nullptr;
}

const char* MemoryFileSystem::GetName()
{
    return "Memory";
}

bool MemoryFileSystem::IsDirectory(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
    return node != nullptr && node->data == nullptr;
}

bool MemoryFileSystem::HasAttributeBit2(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
    return node != nullptr && (node->flags & 4u) != 0;
}

bool MemoryFileSystem::IsSymbolicLink(FileEntry&)
{
    return false;
}

TimeStamp MemoryFileSystem::GetLastModified(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
    return node != nullptr ? node->lastModified : TimeStamp();
}

bool MemoryFileSystem::IsLocked(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
    return node != nullptr && node->data != nullptr && node->state == kMemoryNodeOpenForWriting;
}

bool MemoryFileSystem::QueryRecord(FileEntry&, FileRecord&)
{
    return false;
}

bool MemoryFileSystem::SetFlags(FileEntry& file, uint32_t mask, uint32_t value)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* node = FindMemoryNode(*m_Tables, file.path);
    if (node == nullptr)
        return false;
    node->flags = value | (node->flags & ~mask);
    return true;
}

bool MemoryFileSystem::CreateFile(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    if (FindMemoryNode(*m_Tables, file.path) != nullptr)
        return false;
    GetOrCreateMemoryNode(*m_Tables, file.path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    if (FindMemoryNode(*m_Tables, file.path) != nullptr)
        return false;
    GetOrCreateMemoryNode(*m_Tables, file.path, true);
    return true;
}

bool MemoryFileSystem::Delete(FileEntry& file, bool recursive)
{
    MemoryFileKey key = NormalizeKey(m_Tables->prefix, file.path);
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryNodeMap& nodes = m_Tables->nodes;
    MemoryNodeMap::iterator found = nodes.find(key);
    if (found == nodes.end())
        return false;
    if (found->second->data == nullptr)
    {
        MemoryFileKey childPrefix = MemoryChildKeyPrefix(key);
        MemoryNodeMap::iterator child = FirstMemoryNodeInside(nodes, childPrefix);
        bool hasChild = child != nodes.end() && IsInsideMemoryDirectory(child->first, childPrefix);
        if (hasChild && !recursive)
            return false;
        while (child != nodes.end() && IsInsideMemoryDirectory(child->first, childPrefix))
        {
            FreeMemoryNode(child->second);
            child = nodes.erase(child);
        }
    }
    FreeMemoryNode(found->second);
    nodes.erase(found);
    return true;
}

bool MemoryFileSystem::DeleteTree(FileEntry&)
{
    return false;
}

bool MemoryFileSystem::Canonicalize(FileEntry&, FileEntry&)
{
    return false;
}

bool MemoryFileSystem::Lock(FileEntry&, FileLockMode)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntry& file, FileEntry& destination)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryFileNode* source = FindMemoryNode(*m_Tables, file.path);
    if (source == nullptr || source->data == nullptr || source->state == kMemoryNodeOpenForWriting)
        return false;
    MemoryFileNode* target = GetOrCreateMemoryNode(*m_Tables, destination.path, true);
    // A copy onto itself would add a reference nobody releases, and the file would stay open for
    // ever after its next close.
    if (target == source)
        return true;
    if (target->data != source->data)
    {
        ReleaseMemoryData(*target);
        source->data->Retain();
        target->data = source->data;
    }
    target->shared = true;
    source->shared = true;
    return true;
}

bool MemoryFileSystem::Move(FileEntry& file, FileEntry& destination)
{
    MemoryFileKey key = NormalizeKey(m_Tables->prefix, file.path);
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryNodeMap& nodes = m_Tables->nodes;
    if (IsDirectory(destination))
        return false;
    MemoryFileNode* source = FindMemoryNode(*m_Tables, key);
    if (source == nullptr)
        return false;
    MemoryFileNode* existing = FindMemoryNode(*m_Tables, destination.path);
    if (existing != nullptr && (existing == source || (existing->data != nullptr && existing->state == kMemoryNodeOpenForWriting)))
        return false;

    // Every path to move, the source first, in the letter case each node was created with.
    std::vector<MemoryFileKey, StlAllocator<MemoryFileKey, kMemFile>> moving;
    MemoryFileKey sourcePath = source->displayPath.empty() ? key : source->displayPath;
    moving.push_back(sourcePath);
    if (source->data == nullptr)
    {
        MemoryFileKey childPrefix = MemoryChildKeyPrefix(key);
        for (MemoryNodeMap::iterator it = FirstMemoryNodeInside(nodes, childPrefix); it != nodes.end() && IsInsideMemoryDirectory(it->first, childPrefix); ++it)
        {
            std::string_view text = MemoryNodePathText(*it);
            moving.push_back(MemoryFileKey(text.data(), text.size()));
        }
    }
    for (const MemoryFileKey& path : moving)
    {
        MemoryFileNode* node = FindMemoryNode(*m_Tables, LowerCaseMemoryKey(path));
        if (node != nullptr && node->data != nullptr && node->state == kMemoryNodeOpenForWriting)
            return false;
    }

    for (const MemoryFileKey& path : moving)
    {
        MemoryFileKey oldKey = LowerCaseMemoryKey(path);
        MemoryNodeMap::iterator old = nodes.find(oldKey);
        if (old == nodes.end())
            continue;
        std::string newPath = RebasePath(std::string_view(path), std::string_view(sourcePath), destination.path);
        std::string_view newRelative = MemoryRelativePath(m_Tables->prefix, newPath.c_str());
        MemoryFileKey newKey = LowerCaseMemoryKey(newRelative);
        if (newKey == oldKey || newKey.empty())
            continue;
        MemoryFileNode* target = GetOrCreateMemoryNode(*m_Tables, newRelative, true);
        ReleaseMemoryData(*target);
        MemoryFileNode* moved = old->second;
        target->data = moved->data;
        target->lastModified = moved->lastModified;
        target->flags = moved->flags;
        target->shared = moved->shared;
        moved->data = nullptr;
        FreeMemoryNode(moved);
        nodes.erase(old);
    }
    return true;
}

FileRecord MemoryFileSystem::GetRecord(FileEntry&)
{
    FileRecord record;
    memset(&record, 0, sizeof(record));
    return record;
}

bool MemoryFileSystem::QueryAccess(FileEntry&, bool)
{
    return false;
}

bool MemoryFileSystem::Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter)
{
    bool absolute = IsAbsolutePath(file.path);
    MemoryFileKey key = NormalizeKey(m_Tables->prefix, file.path);
    Mutex::AutoLock lock(m_Tables->mutex);
    MemoryNodeMap& nodes = m_Tables->nodes;
    if (nodes.find(key) == nodes.end())
        return false;
    MemoryFileKey childPrefix = MemoryChildKeyPrefix(key);
    const MemoryFileKey& prefix = m_Tables->prefix;
    for (MemoryNodeMap::iterator it = FirstMemoryNodeInside(nodes, childPrefix); it != nodes.end() && IsInsideMemoryDirectory(it->first, childPrefix); ++it)
    {
        if (!recursive && it->first.find('/', childPrefix.size()) != MemoryFileKey::npos)
            continue;
        std::string_view text = MemoryNodePathText(*it);
        size_t length = absolute ? prefix.size() + 1 + text.size() : text.size();
        // A record that does not fit a path buffer is left out rather than cut into another name.
        if (length > kMaxFilePathLength)
            continue;
        bool isDirectory = it->second->data == nullptr;
        size_t slash = text.rfind('/');
        std::string_view name = slash != std::string_view::npos ? text.substr(slash + 1) : text;
        if (filter != 0)
        {
            char nameText[kFilePathBufferSize];
            memcpy(nameText, name.data(), name.size());
            nameText[name.size()] = '\0';
            if (IsFilteredOut(nameText, isDirectory, filter))
                continue;
        }
        size_t before = list.size();
        FileInfo& info = list.emplace_back();
        if (list.size() == before)
            return true;
        char* out = info.path;
        if (absolute)
        {
            memcpy(out, prefix.data(), prefix.size());
            out[prefix.size()] = '/';
            out += prefix.size() + 1;
        }
        memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
        info.lastModified = it->second->lastModified;
        info.isDirectory = isDirectory;
        info.isSymbolicLink = false;
        info.isHidden = false;
    }
    return true;
}

bool MemoryFileSystem::Touch(FileEntry&)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return false;
}


// ---------------------------------------------------------------------------------------------
// The stream

MemoryFileStream::MemoryFileStream(DataStorage* data, FileOpenMode mode, MemoryLabel label)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
}

MemoryFileStream::~MemoryFileStream()
{
    Close();
}

bool MemoryFileStream::Close()
{
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFileStream::ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    if (m_Data == nullptr || m_Mode == kFileOpenWrite || m_Mode == kFileOpenAppend)
        return false;
    *bytesRead = 0;
    // Asking the size first keeps a read that starts past the visible bytes of a pipe from waiting.
    if (position >= m_Data->GetSize())
    {
        m_Position = position;
        return true;
    }
    uint64_t count = m_Data->Read(position, length, buffer);
    m_Position = position + count;
    *bytesRead = count;
    return true;
}

bool MemoryFileStream::Read(uint64_t length, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, length, buffer, bytesRead);
}

bool MemoryFileStream::WriteAt(uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    uint64_t count = m_Data->Write(position, length, data);
    m_Position = position + count;
    *bytesWritten = count;
    return count == length;
}

bool MemoryFileStream::Write(uint64_t length, const void* data, uint64_t* bytesWritten)
{
    return WriteAt(m_Position, length, data, bytesWritten);
}

bool MemoryFileStream::Seek(int64_t offset, FileSeekOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    uint64_t size = m_Data->GetSize();
    uint64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = static_cast<uint64_t>(offset); break;
        case kFileSeekCurrent: target = m_Position + static_cast<uint64_t>(offset); break;
        case kFileSeekEnd: target = size + static_cast<uint64_t>(offset); break;
        default: return false;
    }
    // A negative target wraps to a huge one and is refused with the rest.
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFileStream::SetSize(uint64_t size)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    m_Data->SetSize(size);
    return true;
}

uint64_t MemoryFileStream::GetSize()
{
    return m_Data != nullptr ? m_Data->GetSize() : 0;
}

// ---------------------------------------------------------------------------------------------
// Entries without a backend

FileEntry MakeStreamFileEntry(MemoryLabel label, FileStream* stream)
{
    return MakeStreamFileEntry(label, stream, true);
}

FileEntry MakeStreamFileEntry(MemoryLabel label, FileStream* stream, bool ownsStream)
{
    FileEntry entry;
    entry.io = ZANTH_NEW(StreamFileHandler, label)(stream, label, ownsStream);
    return entry;
}

FileEntry MakeMemoryFileEntry(MemoryLabel label, FileOpenMode mode, void* buffer, uint64_t size, bool takeOwnership)
{
    DataStorage* data = ZANTH_NEW(ContiguousMemoryStorage, label)(label, buffer, size, takeOwnership);
    MemoryFileStream* stream = ZANTH_NEW(MemoryFileStream, label)(data, mode, label);
    return MakeStreamFileEntry(label, stream);
}

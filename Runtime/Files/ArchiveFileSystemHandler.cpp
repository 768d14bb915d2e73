#include "Runtime/Files/ArchiveFileSystemHandler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/ArchiveNodeStream.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <map>
#include <string_view>
#include <vector>

typedef std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemFile>> ArchiveKey;

struct ArchiveNodeRef
{
    ArchiveStorageReaderInterface* reader;
    const StorageNode* node;
};

struct MountedMemoryArchive
{
    uint32_t number;
    ArchiveStorageReaderInterface* reader;
};

typedef std::map<ArchiveKey, ArchiveNodeRef, std::less<>, StlAllocator<std::pair<const ArchiveKey, ArchiveNodeRef>, kMemFile>>
    ArchiveNodeMap;
typedef std::map<ArchiveKey, ArchiveStorageReaderInterface*, std::less<>,
                 StlAllocator<std::pair<const ArchiveKey, ArchiveStorageReaderInterface*>, kMemFile>>
    ArchiveFileMap;
typedef std::map<const void*, MountedMemoryArchive, std::less<>,
                 StlAllocator<std::pair<const void* const, MountedMemoryArchive>, kMemFile>>
    MemoryArchiveMap;

namespace
{
ArchiveStorageReaderOpener g_ArchiveStorageReaderOpener = nullptr;

// The memory file of memory archive n.
const char kMemoryArchiveNameFormat[] = "memarchive%u";
} // namespace

struct ArchiveMountTables
{
    ArchiveKey root;
    Mutex mutex;
    // Every registered reader in registration order, those mounted here and those added by callers.
    std::vector<ArchiveStorageReaderInterface*, StlAllocator<ArchiveStorageReaderInterface*, kMemFile>> readers;
    // The readers this handler opened itself; it holds one reference on each.
    ArchiveFileMap files;
    MemoryArchiveMap memoryArchives;
    uint32_t nextMemoryArchiveNumber = 0;
    // Holds the bytes of the memory archives as files; made on the first memory mount.
    MemoryFileSystem* memoryFiles = nullptr;
    ArchiveNodeMap nodes;
};

void ArchiveStorageReaderInterface::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemFile);
}

void SetArchiveStorageReaderOpener(ArchiveStorageReaderOpener opener)
{
    g_ArchiveStorageReaderOpener = opener;
}

ArchiveStorageReaderOpener GetArchiveStorageReaderOpener()
{
    return g_ArchiveStorageReaderOpener;
}

namespace
{
// Paths are looked up relative to the root. The root counts only as a whole component, so that a
// sibling folder whose name merely begins with the root's last name is not read as inside it.
std::string_view ArchiveRelativePath(const ArchiveKey& root, const char* path)
{
    std::string_view relative(path != nullptr ? path : "");
    if (!root.empty() && relative.substr(0, root.size()) == std::string_view(root) &&
        (relative.size() == root.size() || relative[root.size()] == '/'))
        relative.remove_prefix(root.size());
    if (!relative.empty() && relative[0] == '/')
        relative.remove_prefix(1);
    return relative;
}

const ArchiveNodeRef* FindArchiveNode(ArchiveMountTables& tables, const char* path)
{
    std::string_view relative = ArchiveRelativePath(tables.root, path);
    ArchiveNodeMap::iterator found = tables.nodes.find(relative);
    return found != tables.nodes.end() ? &found->second : nullptr;
}

ArchiveNodeStream* ArchiveStreamOf(FileEntry& file)
{
    return static_cast<ArchiveNodeStream*>(file.handle);
}

// Appends one listing record; records whose path does not fit a path buffer are left out rather
// than cut, since a cut path would name another file.
void AppendArchiveRecord(FileInfoList& list, const ArchiveKey& root, bool absolute, const ArchiveKey& key, bool isDirectory,
                         uint32_t filter)
{
    size_t length = absolute ? root.size() + 1 + key.size() : key.size();
    if (length > kMaxFilePathLength)
        return;
    const char* name = strrchr(key.c_str(), '/');
    name = name != nullptr ? name + 1 : key.c_str();
    if (filter != 0 && IsFilteredOut(name, isDirectory, filter))
        return;
    size_t before = list.size();
    FileInfo& info = list.emplace_back();
    if (list.size() == before)
        return;
    char* out = info.path;
    if (absolute)
    {
        memcpy(out, root.data(), root.size());
        out[root.size()] = '/';
        out += root.size() + 1;
    }
    memcpy(out, key.data(), key.size());
    out[key.size()] = '\0';
    info.lastModified = TimeStamp();
    info.isDirectory = isDirectory;
    info.isSymbolicLink = false;
    info.isHidden = false;
}

void MemoryArchiveName(uint32_t number, char (&name)[32])
{
    FormatBuffer(name, sizeof(name), kMemoryArchiveNameFormat, number);
}
} // namespace

ArchiveFileSystemHandler::ArchiveFileSystemHandler(const char* root)
{
    m_Tables = ZANTH_NEW(ArchiveMountTables, kMemFile)();
    m_Tables->root = root != nullptr ? root : "";
    if (!m_Tables->root.empty() && m_Tables->root.back() == '/')
        m_Tables->root.pop_back();
}

ArchiveFileSystemHandler::~ArchiveFileSystemHandler()
{
    for (ArchiveFileMap::value_type& mounted : m_Tables->files)
        mounted.second->Release();
    for (MemoryArchiveMap::value_type& mounted : m_Tables->memoryArchives)
        mounted.second.reader->Release();
    if (m_Tables->memoryFiles != nullptr)
        ZANTH_DELETE(m_Tables->memoryFiles, kMemFile);
    ZANTH_DELETE(m_Tables, kMemFile);
}

const char* ArchiveFileSystemHandler::GetRoot() const
{
    return m_Tables->root.c_str();
}

// ---------------------------------------------------------------------------------------------
// Mounting

bool ArchiveFileSystemHandler::MountArchiveFile(const char* archivePath, const char* namePrefix)
{
    if (archivePath == nullptr || g_ArchiveStorageReaderOpener == nullptr)
        return false;
    ArchiveStorageReaderInterface* reader = g_ArchiveStorageReaderOpener(FileEntry(archivePath));
    if (reader == nullptr)
        return false;
    reader->SetNamePrefix(namePrefix);
    return MountOpenedReader(reader, archivePath, nullptr, 0);
}

bool ArchiveFileSystemHandler::MountMemoryArchive(void* bytes, uint64_t size, bool takeOwnership)
{
    if (bytes == nullptr || g_ArchiveStorageReaderOpener == nullptr)
        return false;
    uint32_t number;
    MemoryFileSystem* memoryFiles;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        // Refused before a memory file takes the bytes over: that file would free them under the
        // archive already mounted from them.
        if (m_Tables->memoryArchives.find(bytes) != m_Tables->memoryArchives.end())
            return false;
        number = m_Tables->nextMemoryArchiveNumber++;
        if (m_Tables->memoryFiles == nullptr)
            m_Tables->memoryFiles = ZANTH_NEW(MemoryFileSystem, kMemFile)("");
        memoryFiles = m_Tables->memoryFiles;
    }
    char name[32];
    MemoryArchiveName(number, name);
    if (!memoryFiles->CreateFileFromMemory(name, bytes, size, takeOwnership))
        return false;
    FileEntry file(name, memoryFiles);
    ArchiveStorageReaderInterface* reader = g_ArchiveStorageReaderOpener(file);
    if (reader == nullptr)
    {
        memoryFiles->Delete(file, false);
        return false;
    }
    if (MountOpenedReader(reader, nullptr, bytes, number))
        return true;
    memoryFiles->Delete(file, false);
    return false;
}

// Takes over the opener's reference on the reader: it is kept when the mount succeeds and dropped
// otherwise.
bool ArchiveFileSystemHandler::MountOpenedReader(ArchiveStorageReaderInterface* reader, const char* archivePath,
                                                 const void* memoryAddress, uint32_t memoryNumber)
{
    bool mounted;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        if (archivePath != nullptr)
            mounted = m_Tables->files.emplace(ArchiveKey(archivePath), reader).second;
        else
            mounted = m_Tables->memoryArchives.emplace(memoryAddress, MountedMemoryArchive{memoryNumber, reader}).second;
        if (mounted)
            RegisterReader(reader);
    }
    // The file is reopened only while one of its nodes is open.
    reader->CloseFile();
    if (!mounted)
        reader->Release();
    return mounted;
}

bool ArchiveFileSystemHandler::UnmountArchiveFile(const char* archivePath)
{
    if (archivePath == nullptr)
        return false;
    ArchiveStorageReaderInterface* reader = nullptr;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        ArchiveFileMap::iterator found = m_Tables->files.find(std::string_view(archivePath));
        if (found == m_Tables->files.end())
            return false;
        reader = found->second;
        m_Tables->files.erase(found);
        UnregisterReader(reader);
    }
    // Streams still open on its nodes hold references of their own.
    reader->Release();
    return true;
}

bool ArchiveFileSystemHandler::UnmountMemoryArchive(const void* bytes)
{
    MountedMemoryArchive mounted;
    MemoryFileSystem* memoryFiles;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        MemoryArchiveMap::iterator found = m_Tables->memoryArchives.find(bytes);
        if (found == m_Tables->memoryArchives.end())
            return false;
        mounted = found->second;
        m_Tables->memoryArchives.erase(found);
        UnregisterReader(mounted.reader);
        memoryFiles = m_Tables->memoryFiles;
    }
    mounted.reader->Release();
    char name[32];
    MemoryArchiveName(mounted.number, name);
    FileEntry file(name, memoryFiles);
    memoryFiles->Delete(file, false);
    return true;
}

bool ArchiveFileSystemHandler::AddReader(ArchiveStorageReaderInterface* reader)
{
    if (reader == nullptr)
        return true;
    Mutex::AutoLock lock(m_Tables->mutex);
    RegisterReader(reader);
    return true;
}

bool ArchiveFileSystemHandler::RemoveReader(ArchiveStorageReaderInterface* reader)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    UnregisterReader(reader);
    return true;
}

bool ArchiveFileSystemHandler::HasReaders()
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return !m_Tables->readers.empty();
}

void ArchiveFileSystemHandler::RegisterReader(ArchiveStorageReaderInterface* reader)
{
    m_Tables->readers.push_back(reader);
    const LabelledString& prefix = reader->GetNamePrefix();
    size_t count = reader->GetNodeCount();
    for (size_t i = 0; i < count; ++i)
    {
        const StorageNode& node = reader->GetNode(i);
        ArchiveKey key(prefix.data(), prefix.size());
        key.append(node.path.data(), node.path.size());
        // A key already present is re-pointed: the archive registered last serves it.
        m_Tables->nodes[key] = ArchiveNodeRef{reader, &node};
    }
}

void ArchiveFileSystemHandler::UnregisterReader(ArchiveStorageReaderInterface* reader)
{
    size_t index = 0;
    while (index < m_Tables->readers.size() && m_Tables->readers[index] != reader)
        ++index;
    if (index == m_Tables->readers.size())
        return;
    const LabelledString& prefix = reader->GetNamePrefix();
    size_t count = reader->GetNodeCount();
    for (size_t i = 0; i < count; ++i)
    {
        const StorageNode& node = reader->GetNode(i);
        ArchiveKey key(prefix.data(), prefix.size());
        key.append(node.path.data(), node.path.size());
        m_Tables->nodes.erase(key);
    }
    m_Tables->readers.erase(m_Tables->readers.begin() + static_cast<ptrdiff_t>(index));
}

// ---------------------------------------------------------------------------------------------
// File I/O

bool ArchiveFileSystemHandler::Open(FileEntry& file, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    ArchiveStorageReaderInterface* reader = nullptr;
    const StorageNode* node = nullptr;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        const ArchiveNodeRef* found = FindArchiveNode(*m_Tables, file.path);
        if (found == nullptr)
            return false;
        reader = found->reader;
        node = found->node;
        // Keeps the reader alive should it be unmounted before the stream holds it.
        reader->AddRef();
    }
    ArchiveNodeStream* stream = ZANTH_NEW(ArchiveNodeStream, kMemFile)(reader, node);
    reader->Release();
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

bool ArchiveFileSystemHandler::ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr && stream->ReadAt(position, length, buffer, bytesRead);
}

bool ArchiveFileSystemHandler::Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr && stream->Read(length, buffer, bytesRead);
}

bool ArchiveFileSystemHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool ArchiveFileSystemHandler::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool ArchiveFileSystemHandler::Close(FileEntry& file)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    if (stream != nullptr)
        ZANTH_DELETE(stream, kMemFile);
    file.handle = nullptr;
    file.error = kFileSystemErrorNone;
    return true;
}

bool ArchiveFileSystemHandler::Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr && stream->Seek(offset, origin);
}

uint64_t ArchiveFileSystemHandler::Position(FileEntry& file)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr ? stream->GetPosition() : 0;
}

bool ArchiveFileSystemHandler::SetSize(FileEntry&, uint64_t)
{
    return false;
}

uint64_t ArchiveFileSystemHandler::Size(FileEntry& file)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    if (stream != nullptr)
        return stream->GetSize();
    Mutex::AutoLock lock(m_Tables->mutex);
    const ArchiveNodeRef* found = FindArchiveNode(*m_Tables, file.path);
    return found != nullptr ? found->node->size : 0;
}

// ---------------------------------------------------------------------------------------------
// Paths and queries

std::string_view ArchiveFileSystemHandler::GetRootView() const
{
    return std::string_view(m_Tables->root.data(), m_Tables->root.size());
}

bool ArchiveFileSystemHandler::HasNode(const char* path)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return FindArchiveNode(*m_Tables, path) != nullptr;
}

const char* ArchiveFileSystemHandler::GetName()
{
    return "Archive";
}

bool ArchiveFileSystemHandler::IsDirectory(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    const ArchiveNodeRef* found = FindArchiveNode(*m_Tables, file.path);
    return found != nullptr && (found->node->flags & kStorageNodeDirectory) != 0;
}

bool ArchiveFileSystemHandler::Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter)
{
    bool absolute = IsAbsolutePath(file.path);
    std::string_view folder = ArchiveRelativePath(m_Tables->root, file.path);
    if (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);

    Mutex::AutoLock lock(m_Tables->mutex);
    ArchiveNodeMap& nodes = m_Tables->nodes;
    ArchiveNodeMap::iterator it = nodes.begin();
    ArchiveKey inside;
    if (!folder.empty())
    {
        if (nodes.find(folder) == nodes.end())
            return false;
        // Children sort after "folder/"; siblings such as "folder-x" or "folder.txt" sort between
        // the folder and its children and are no part of it.
        inside.assign(folder.data(), folder.size());
        inside.push_back('/');
        it = nodes.lower_bound(std::string_view(inside));
    }
    for (; it != nodes.end(); ++it)
    {
        const ArchiveKey& key = it->first;
        if (key.compare(0, inside.size(), inside) != 0)
            break;
        if (!recursive && key.find('/', inside.size()) != ArchiveKey::npos)
            continue;
        AppendArchiveRecord(list, m_Tables->root, absolute, key, (it->second.node->flags & kStorageNodeDirectory) != 0, filter);
    }
    return true;
}

// The archive is read-only: every change is refused.

bool ArchiveFileSystemHandler::IsSymbolicLink(FileEntry&) { return false; }
TimeStamp ArchiveFileSystemHandler::GetLastModified(FileEntry&) { return TimeStamp(); }
bool ArchiveFileSystemHandler::HasAttributeBit2(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::IsLocked(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::SetFlags(FileEntry&, uint32_t, uint32_t) { return false; }
bool ArchiveFileSystemHandler::CreateFile(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::CreateDirectory(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::Delete(FileEntry&, bool) { return false; }
bool ArchiveFileSystemHandler::DeleteTree(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::Canonicalize(FileEntry&, FileEntry&) { return false; }
bool ArchiveFileSystemHandler::Lock(FileEntry&, FileLockMode) { return false; }
bool ArchiveFileSystemHandler::Copy(FileEntry&, FileEntry&) { return false; }
bool ArchiveFileSystemHandler::QueryAccess(FileEntry&, bool) { return false; }
bool ArchiveFileSystemHandler::Touch(FileEntry&) { return false; }

bool ArchiveFileSystemHandler::Move(FileEntry& file, FileEntry&)
{
    file.error = kFileSystemErrorNotSupported;
    return false;
}

bool ArchiveFileSystemHandler::Reserved40(FileEntry& file)
{
    file.error = kFileSystemErrorNotSupported;
    return false;
}

#include "Runtime/Files/ArchiveFileSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/ArchiveNodeStream.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>
#include <map>
#include <string_view>
#include <vector>

typedef std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemFile>> ArchiveKey;

struct ArchiveNodeRef
{
    ArchiveStorageReader* reader;
    const StorageNode* node;
};

struct MountedArchiveFile
{
    ArchiveKey path;
    ArchiveStorageReader* reader;
};

typedef std::map<ArchiveKey, ArchiveNodeRef, std::less<>, StlAllocator<std::pair<const ArchiveKey, ArchiveNodeRef>, kMemFile>>
    ArchiveNodeMap;

namespace
{
ArchiveStorageReaderOpener g_ArchiveStorageReaderOpener = nullptr;
} // namespace

struct ArchiveMountTables
{
    ArchiveKey root;
    Mutex mutex;
    // Every registered reader in mount order, those mounted from files and those given by callers.
    std::vector<ArchiveStorageReader*, StlAllocator<ArchiveStorageReader*, kMemFile>> readers;
    // The readers this backend opened itself, by archive path; it holds one reference on each.
    std::vector<MountedArchiveFile, StlAllocator<MountedArchiveFile, kMemFile>> files;
    ArchiveNodeMap nodes;
};

void ArchiveStorageReader::Release()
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
} // namespace

ArchiveFileSystem::ArchiveFileSystem(const char* root)
{
    m_Tables = ZANTH_NEW(ArchiveMountTables, kMemFile)();
    m_Tables->root = root != nullptr ? root : "";
    if (!m_Tables->root.empty() && m_Tables->root.back() == '/')
        m_Tables->root.pop_back();
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    for (MountedArchiveFile& mounted : m_Tables->files)
        mounted.reader->Release();
    ZANTH_DELETE(m_Tables, kMemFile);
}

const char* ArchiveFileSystem::GetRoot() const
{
    return m_Tables->root.c_str();
}

// ---------------------------------------------------------------------------------------------
// Mounting

bool ArchiveFileSystem::MountFile(const char* archivePath, uint32_t)
{
    if (archivePath == nullptr || g_ArchiveStorageReaderOpener == nullptr)
        return false;
    ArchiveStorageReader* reader = g_ArchiveStorageReaderOpener(archivePath);
    if (reader == nullptr)
        return false;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        bool already = false;
        for (const MountedArchiveFile& mounted : m_Tables->files)
            already = already || mounted.path == archivePath;
        if (!already)
        {
            m_Tables->files.push_back(MountedArchiveFile{ArchiveKey(archivePath), reader});
            RegisterReader(reader);
        }
        else
        {
            reader->CloseFile();
            reader->Release();
            return false;
        }
    }
    // The file is reopened only while one of its nodes is open.
    reader->CloseFile();
    return true;
}

bool ArchiveFileSystem::UnmountFile(const char* archivePath)
{
    if (archivePath == nullptr)
        return false;
    ArchiveStorageReader* reader = nullptr;
    {
        Mutex::AutoLock lock(m_Tables->mutex);
        for (size_t i = 0; i < m_Tables->files.size(); ++i)
        {
            if (m_Tables->files[i].path == archivePath)
            {
                reader = m_Tables->files[i].reader;
                m_Tables->files.erase(m_Tables->files.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
        if (reader == nullptr)
            return false;
        UnregisterReader(reader);
    }
    // Streams still open on its nodes hold references of their own.
    reader->Release();
    return true;
}

bool ArchiveFileSystem::Mount(ArchiveStorageReader* reader)
{
    if (reader == nullptr)
        return true;
    Mutex::AutoLock lock(m_Tables->mutex);
    RegisterReader(reader);
    return true;
}

bool ArchiveFileSystem::Unmount(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    UnregisterReader(reader);
    return true;
}

bool ArchiveFileSystem::HasMounts()
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return !m_Tables->readers.empty();
}

void ArchiveFileSystem::RegisterReader(ArchiveStorageReader* reader)
{
    m_Tables->readers.push_back(reader);
    const LabelledString& prefix = reader->GetNamePrefix();
    size_t count = reader->GetNodeCount();
    for (size_t i = 0; i < count; ++i)
    {
        const StorageNode& node = reader->GetNode(i);
        ArchiveKey key(prefix.data(), prefix.size());
        key.append(node.path.data(), node.path.size());
        // A key already present is re-pointed: the archive mounted last serves it.
        m_Tables->nodes[key] = ArchiveNodeRef{reader, &node};
    }
}

void ArchiveFileSystem::UnregisterReader(ArchiveStorageReader* reader)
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

bool ArchiveFileSystem::Open(FileEntry& file, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    ArchiveStorageReader* reader = nullptr;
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

bool ArchiveFileSystem::ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr && stream->ReadAt(position, length, buffer, bytesRead);
}

bool ArchiveFileSystem::Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr && stream->Read(length, buffer, bytesRead);
}

bool ArchiveFileSystem::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool ArchiveFileSystem::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool ArchiveFileSystem::Close(FileEntry& file)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    if (stream != nullptr)
        ZANTH_DELETE(stream, kMemFile);
    file.handle = nullptr;
    file.error = kFileSystemErrorNone;
    return true;
}

bool ArchiveFileSystem::Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr && stream->Seek(offset, origin);
}

uint64_t ArchiveFileSystem::Position(FileEntry& file)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    return stream != nullptr ? stream->Position() : 0;
}

bool ArchiveFileSystem::SetSize(FileEntry&, uint64_t)
{
    return false;
}

uint64_t ArchiveFileSystem::Size(FileEntry& file)
{
    ArchiveNodeStream* stream = ArchiveStreamOf(file);
    if (stream != nullptr)
        return stream->Size();
    Mutex::AutoLock lock(m_Tables->mutex);
    const ArchiveNodeRef* found = FindArchiveNode(*m_Tables, file.path);
    return found != nullptr ? found->node->size : 0;
}

// ---------------------------------------------------------------------------------------------
// Paths and queries

bool ArchiveFileSystem::CanHandlePath(const char* path)
{
    return PathContainsRoot(path, std::string_view(m_Tables->root.data(), m_Tables->root.size()));
}

std::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return JoinPath(std::string_view(m_Tables->root), path != nullptr ? path : "");
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    return PathStartsWithRoot(path, std::string_view(m_Tables->root.data(), m_Tables->root.size()));
}

void ArchiveFileSystem::Attach(FileEntry& file)
{
    file.backend = this;
    file.io = this;
}

void ArchiveFileSystem::Detach(FileEntry&)
{
}

const char* ArchiveFileSystem::GetName()
{
    return "Archive";
}

bool ArchiveFileSystem::GetParentDirectory(FileEntry& file, std::string& parent)
{
    parent = GetParentPath(file.path);
    Mutex::AutoLock lock(m_Tables->mutex);
    return FindArchiveNode(*m_Tables, parent.c_str()) != nullptr;
}

const char* ArchiveFileSystem::GetFileName(const char* path)
{
    return FileNameAfterLastSeparator(path);
}

bool ArchiveFileSystem::IsDirectory(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    const ArchiveNodeRef* found = FindArchiveNode(*m_Tables, file.path);
    return found != nullptr && (found->node->flags & kStorageNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileEntry& file)
{
    Mutex::AutoLock lock(m_Tables->mutex);
    return FindArchiveNode(*m_Tables, file.path) != nullptr;
}

bool ArchiveFileSystem::Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter)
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

bool ArchiveFileSystem::IsSymbolicLink(FileEntry&) { return false; }
TimeStamp ArchiveFileSystem::GetLastModified(FileEntry&) { return TimeStamp(); }
bool ArchiveFileSystem::HasAttributeBit2(FileEntry&) { return false; }
bool ArchiveFileSystem::IsLocked(FileEntry&) { return false; }
bool ArchiveFileSystem::SetFlags(FileEntry&, uint32_t, uint32_t) { return false; }
bool ArchiveFileSystem::CreateFile(FileEntry&) { return false; }
bool ArchiveFileSystem::CreateDirectory(FileEntry&) { return false; }
bool ArchiveFileSystem::Delete(FileEntry&, bool) { return false; }
bool ArchiveFileSystem::DeleteTree(FileEntry&) { return false; }
bool ArchiveFileSystem::Canonicalize(FileEntry&, FileEntry&) { return false; }
bool ArchiveFileSystem::Lock(FileEntry&, FileLockMode) { return false; }
bool ArchiveFileSystem::Copy(FileEntry&, FileEntry&) { return false; }
bool ArchiveFileSystem::QueryAccess(FileEntry&, bool) { return false; }
bool ArchiveFileSystem::Touch(FileEntry&) { return false; }

bool ArchiveFileSystem::Move(FileEntry& file, FileEntry&)
{
    file.error = kFileSystemErrorNotSupported;
    return false;
}

bool ArchiveFileSystem::Reserved40(FileEntry& file)
{
    file.error = kFileSystemErrorNotSupported;
    return false;
}

#include "Runtime/Files/ArchiveRedirectFileSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/ArchiveFileSystemHandler.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <sparsehash/dense_hash_map>

#include <cstring>

typedef std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemFile>> RedirectString;

// The table's allocator: the memory manager on the label File, with the member types the hash
// table expects of an allocator.
template<class T>
class RedirectTableAllocator : public StlAllocator<T, kMemFile>
{
public:
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;

    template<class U>
    struct rebind
    {
        typedef RedirectTableAllocator<U> other;
    };

    RedirectTableAllocator() noexcept {}
    template<class U>
    RedirectTableAllocator(const RedirectTableAllocator<U>&) noexcept {}

    size_t max_size() const { return size_t(-1) / sizeof(T); }
};

struct RedirectKeyHash
{
    size_t operator()(const RedirectString& key) const { return ArchiveRedirectKeyHash(std::string_view(key)); }
};

typedef google::dense_hash_map<RedirectString, RedirectString, RedirectKeyHash, std::equal_to<RedirectString>,
                               RedirectTableAllocator<std::pair<const RedirectString, RedirectString>>>
    RedirectMap;

namespace
{
const char kArchivePrefix[] = "archive:/";
const char kRedirectEmptyKey[] = "";
const char kRedirectDeletedKey[] = "<>";

ArchiveRedirectFileSystem* g_ArchiveRedirectFileSystem = nullptr;

void CleanupArchiveRedirectFileSystem(void*)
{
    DestroyArchiveRedirectFileSystem();
}

RuntimeInitCleanupRegistrar g_ArchiveRedirectRegistrar(nullptr, &CleanupArchiveRedirectFileSystem, 0, nullptr);
} // namespace

struct ArchiveRedirectTable
{
    RedirectMap map;
};

uint32_t ArchiveRedirectKeyHash(std::string_view key)
{
    uint32_t h = 5381;
    for (char c : key)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

ArchiveRedirectFileSystem* GetArchiveRedirectFileSystem()
{
    if (g_ArchiveRedirectFileSystem == nullptr)
        g_ArchiveRedirectFileSystem = ZANTH_NEW(ArchiveRedirectFileSystem, kMemFile)(kArchivePrefix);
    return g_ArchiveRedirectFileSystem;
}

void DestroyArchiveRedirectFileSystem()
{
    if (g_ArchiveRedirectFileSystem == nullptr)
        return;
    // A destroyed backend left in the mounted list would be asked about every later path.
    if (g_ArchiveRedirectFileSystem->IsMounted() && GetFileSystem() != nullptr)
        GetFileSystem()->UnmountBackend(g_ArchiveRedirectFileSystem);
    ZANTH_DELETE(g_ArchiveRedirectFileSystem, kMemFile);
    g_ArchiveRedirectFileSystem = nullptr;
}

ArchiveRedirectFileSystem::ArchiveRedirectFileSystem(const char* prefix)
    : m_Redirects(nullptr), m_Archive(nullptr), m_Prefix(prefix != nullptr ? prefix : ""), m_Mounted(false)
{
    m_Redirects = ZANTH_NEW(ArchiveRedirectTable, kMemFile)();
    m_Redirects->map.set_empty_key(RedirectString(kRedirectEmptyKey));
    m_Redirects->map.set_deleted_key(RedirectString(kRedirectDeletedKey));
}

ArchiveRedirectFileSystem::~ArchiveRedirectFileSystem()
{
    ZANTH_DELETE(static_cast<FileSystemBackend*>(m_Archive), kMemFile);
    ZANTH_DELETE(m_Redirects, kMemFile);
}

// ---------------------------------------------------------------------------------------------
// Mounting and redirects

void ArchiveRedirectFileSystem::MountInFileSystem()
{
    if (m_Mounted)
        return;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    fileSystem->MountBackend(this);
    m_Mounted = true;
}

void ArchiveRedirectFileSystem::ApplyUnmountRule()
{
    if (!m_Mounted || !m_Redirects->map.empty())
        return;
    if (m_Archive != nullptr && m_Archive->HasMounts())
        return;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr)
        fileSystem->UnmountBackend(this);
    m_Mounted = false;
}

bool ArchiveRedirectFileSystem::MountArchive(ArchiveStorageReaderInterface* reader)
{
    MountInFileSystem();
    if (m_Archive == nullptr)
        m_Archive = ZANTH_NEW(ArchiveFileSystemHandler, kMemFile)(m_Prefix.c_str());
    bool mounted = m_Archive->Mount(reader);
    if (!mounted)
        ApplyUnmountRule();
    return mounted;
}

bool ArchiveRedirectFileSystem::MountArchiveFile(const char* path)
{
    MountInFileSystem();
    if (m_Archive == nullptr)
        m_Archive = ZANTH_NEW(ArchiveFileSystemHandler, kMemFile)(m_Prefix.c_str());
    bool mounted = m_Archive->MountFile(path, 0);
    if (!mounted)
        ApplyUnmountRule();
    return mounted;
}

void ArchiveRedirectFileSystem::UnmountArchive(ArchiveStorageReaderInterface* reader)
{
    if (m_Archive == nullptr)
        return;
    m_Archive->Unmount(reader);
    ApplyUnmountRule();
}

bool ArchiveRedirectFileSystem::UnmountArchiveFile(const char* path)
{
    if (m_Archive == nullptr)
        return false;
    bool unmounted = m_Archive->UnmountFile(path);
    ApplyUnmountRule();
    return unmounted;
}

void ArchiveRedirectFileSystem::AddRedirect(const char* path, const char* targetPath)
{
    const char* key = StripPrefix(path);
    // The table's two reserved keys cannot be stored.
    if (key == nullptr || targetPath == nullptr || strcmp(key, kRedirectEmptyKey) == 0 || strcmp(key, kRedirectDeletedKey) == 0)
        return;
    MountInFileSystem();
    m_Redirects->map[RedirectString(key)] = RedirectString(targetPath);
}

void ArchiveRedirectFileSystem::RemoveRedirect(const char* path)
{
    const char* key = StripPrefix(path);
    if (key != nullptr && strcmp(key, kRedirectEmptyKey) != 0 && strcmp(key, kRedirectDeletedKey) != 0)
        m_Redirects->map.erase(RedirectString(key));
    ApplyUnmountRule();
}

void ArchiveRedirectFileSystem::Register()
{
    MountInFileSystem();
}

void ArchiveRedirectFileSystem::UnregisterIfUnused()
{
    ApplyUnmountRule();
}

const char* ArchiveRedirectFileSystem::StripPrefix(const char* path) const
{
    if (path == nullptr)
        return nullptr;
    if (strncmp(path, m_Prefix.c_str(), m_Prefix.size()) != 0)
        return path;
    const char* key = path + m_Prefix.size();
    while (*key == '/')
        ++key;
    return key;
}

size_t ArchiveRedirectFileSystem::GetRedirectCount() const
{
    return m_Redirects->map.size();
}

// ---------------------------------------------------------------------------------------------
// Attaching entries

FileSystemBackend* ArchiveRedirectFileSystem::FallbackBackend() const
{
    if (m_Archive != nullptr)
        return m_Archive;
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? static_cast<FileSystemBackend*>(fileSystem->GetLocalFileSystem()) : nullptr;
}

void ArchiveRedirectFileSystem::Attach(FileEntry& file)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemBackend* target = nullptr;
    // A target inside "archive:/" is looked up again; the hops are bounded by the table's size,
    // so that a cycle of redirects ends instead of recursing for ever.
    size_t hopsLeft = m_Redirects->map.size();
    for (;;)
    {
        RedirectMap::const_iterator found = m_Redirects->map.find(RedirectString(StripPrefix(file.path)));
        if (found == m_Redirects->map.end() || hopsLeft == 0)
        {
            target = FallbackBackend();
            break;
        }
        --hopsLeft;
        const RedirectString& targetPath = found->second;
        // A target that does not fit the entry is refused rather than cut into another path.
        if (targetPath.size() > kMaxFilePathLength)
        {
            file.backend = nullptr;
            file.io = nullptr;
            file.error = kFileSystemErrorFailed;
            return;
        }
        memcpy(file.path, targetPath.c_str(), targetPath.size() + 1);
        target = fileSystem != nullptr ? fileSystem->FindBackend(file.path) : nullptr;
        if (target != this)
            break;
    }
    if (target == nullptr)
        return;
    target->Attach(file);
}

void ArchiveRedirectFileSystem::Detach(FileEntry&)
{
}

// ---------------------------------------------------------------------------------------------
// Paths and the refused operations

bool ArchiveRedirectFileSystem::CanHandlePath(const char* path)
{
    return path != nullptr && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

std::string ArchiveRedirectFileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return std::string(path);
    return JoinPath(m_Prefix, path != nullptr ? path : "");
}

bool ArchiveRedirectFileSystem::IsAbsolutePath(const char* path)
{
    return CanHandlePath(path);
}

const char* ArchiveRedirectFileSystem::GetName()
{
    return "ArchiveRedirect";
}

bool ArchiveRedirectFileSystem::Open(FileEntry&, FileOpenMode, uint32_t) { return false; }
bool ArchiveRedirectFileSystem::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*) { return false; }
bool ArchiveRedirectFileSystem::Read(FileEntry&, uint64_t, void*, uint64_t*) { return false; }
bool ArchiveRedirectFileSystem::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) { return false; }
bool ArchiveRedirectFileSystem::Write(FileEntry&, uint64_t, const void*, uint64_t*) { return false; }
bool ArchiveRedirectFileSystem::Close(FileEntry&) { return true; }
bool ArchiveRedirectFileSystem::Seek(FileEntry&, int64_t, FileSeekOrigin) { return false; }
uint64_t ArchiveRedirectFileSystem::Position(FileEntry&) { return 0; }
bool ArchiveRedirectFileSystem::SetSize(FileEntry&, uint64_t) { return false; }
uint64_t ArchiveRedirectFileSystem::Size(FileEntry&) { return 0; }
bool ArchiveRedirectFileSystem::IsDirectory(FileEntry&) { return false; }
bool ArchiveRedirectFileSystem::CreateDirectory(FileEntry&) { return false; }
bool ArchiveRedirectFileSystem::Delete(FileEntry&, bool) { return false; }
bool ArchiveRedirectFileSystem::Enumerate(FileEntry&, FileInfoList&, bool, uint32_t) { return false; }
bool ArchiveRedirectFileSystem::Exists(FileEntry&) { return false; }

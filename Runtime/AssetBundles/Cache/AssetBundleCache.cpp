#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/PlatformUtilities.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
const char* const kInfoFileName = "__info";
const char* const kLockFileName = "__lock";
const char* const kTempFolderName = "Temp";
constexpr int32_t kRootInfoVersion = 1;
constexpr int kTemporaryFolderAttempts = 100;

constinit Mutex* g_RootPathMutex = nullptr;
constinit CachingManager* g_CachingManager = nullptr;
constinit std::vector<Cache*>* g_CacheList = nullptr;

RuntimeInitCleanupRegistrar g_CachingManagerRegistrar(nullptr, &DestroyCachingManager, 0, nullptr);

Mutex& RootPathMutex()
{
    if (g_RootPathMutex == nullptr)
        g_RootPathMutex = ZANTH_NEW(Mutex, kMemFile)();
    return *g_RootPathMutex;
}

int64_t SystemNow()
{
    return static_cast<int64_t>(time(nullptr));
}

std::atomic<CacheClock> g_CacheClock{&SystemNow};

int64_t Now()
{
    return g_CacheClock.load(std::memory_order_acquire)();
}

void LogError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

// A decimal number as stored; text that is no number reads as 0.
int64_t ParseNumber(const std::string& text)
{
    return strtoll(text.c_str(), nullptr, 10);
}

// The lines of the file without the empty ones; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    TempLabelledString text;
    if (!LoadFileIntoString(text, path.c_str()))
        return false;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == TempLabelledString::npos)
            end = text.size();
        if (end > start)
            lines.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }
    return true;
}

// Written whole with the retrying open, flagged as the cache's files are; the bytes written.
size_t WriteCacheText(const std::string& path, const std::string& text)
{
    File file;
    if (!file.Open(path.c_str(), kFileOpenWrite, File::kOpenRetry))
        return 0;
    SetFileFlags(path, 10, 10);
    const bool written = file.Write(text.data(), text.size());
    file.Close();
    return written ? text.size() : 0;
}

void DiscardCacheList()
{
    if (g_CacheList == nullptr)
        return;
    for (Cache* cache : *g_CacheList)
        ZANTH_DELETE(cache, kMemFile);
    ZANTH_DELETE(g_CacheList, kMemFile);
    g_CacheList = nullptr;
}

bool IsFolder(const std::string& path)
{
    return !path.empty() && DirectoryExists(path);
}

bool HoldsLockedFile(const std::string& folder)
{
    FileEntry entry(folder.c_str());
    return entry.IsLocked();
}

std::string CompanyName()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? std::string(settings->companyName.c_str()) : std::string("unknown");
}

std::string ProductName()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? std::string(settings->productName.c_str()) : std::string("unknown");
}

} // namespace

std::string MakeCacheFolderName(int variant)
{
    return MakeCompanyProductFolderName(CompanyName(), ProductName(), variant);
}

std::string PickCacheFolderName()
{
    for (int variant : {0, 1})
    {
        const std::string name = MakeCacheFolderName(variant);
        if (DirectoryExists(name))
            return name;
    }
    return MakeCacheFolderName(3);
}

std::string GetDefaultCacheName()
{
    return PickCacheFolderName();
}

std::string SHA1HexOfString(const std::string& text)
{
    return ComputeSHA1Hex(text.data(), text.size());
}

std::string GetCacheRootPath(const std::string& relativePath, bool create)
{
    const std::string root = GetUserCacheFolder();
    const std::string path = relativePath.empty() ? root : JoinPath(root, relativePath);
    if (!create)
        return path;
    Mutex::AutoLock lock(RootPathMutex());
    if (IsFolder(path))
        return path;
    return MakeDirectoryTree(path) && IsFolder(path) ? path : std::string();
}

std::string GetCacheEntryFolderName(const std::string& url, const Hash128& version)
{
    std::string name = GetPathLastComponent(std::string_view(url));
    const size_t query = name.find('?');
    if (query != std::string::npos)
        name.resize(query);
    bool zero = true;
    for (uint8_t byte : version.hashData.bytes)
        zero = zero && byte == 0;
    if (!zero)
        name += BytesToHexStringPrintf(version);
    return SHA1HexOfString(name);
}

std::string GetCacheTempFolder()
{
    const std::string base = GetCacheRootPath(kTempFolderName, true);
    if (base.empty())
    {
        LogError("Failed to get Caching Temp directory!");
        return std::string();
    }
    return CreateTemporaryCacheFolder(base + "/", kTemporaryFolderAttempts);
}

void CleanCacheTempFolder()
{
    const std::string temp = GetCacheRootPath(kTempFolderName, false);
    if (!IsFolder(temp))
        return;
    PathSet items;
    ListDirectory(temp, items, kListPathFull, std::string());
    for (const std::string& item : items)
    {
        const std::string lock = JoinPath(item, kLockFileName);
        if (FileExists(lock) && HoldsLockedFile(item))
            continue;
        DeletePathRecursive(item);
    }
}

bool MoveCacheFolder(const std::string& source, const std::string& destination)
{
    if (PathExists(destination))
    {
        LogError(FormatString("Unable to move cache folder '%s' to '%s': destination exists", source.c_str(),
                              destination.c_str()));
        return false;
    }
    FileEntry from(source.c_str());
    FileEntry to(destination.c_str());
    if (!from.Move(to, 0))
    {
        LogError(FormatString("Unable to move cache folder '%s' to '%s': error code - %d", source.c_str(),
                              destination.c_str(), static_cast<int>(from.error)));
        return false;
    }
    SetFileFlags(destination, 1, 0);
    return true;
}

bool CacheFolder::ReadInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* names)
{
    std::vector<std::string> lines;
    if (!ReadLines(JoinPath(folder, kInfoFileName), lines))
        return false;
    if (lines.size() < 2 || ParseNumber(lines[0]) >= 0)
        return false;
    if (time != nullptr)
        *time = ParseNumber(lines[1]);
    if (lines.size() == 2)
        return false;
    if (names == nullptr)
        return true;
    if (lines.size() == 3)
        return false;
    const int64_t count = ParseNumber(lines[2]);
    // A stored count is outside input: a negative one makes the file invalid, one above the lines
    // present cannot be met.
    if (count < 0 || static_cast<uint64_t>(count) > lines.size() - 3)
        return false;
    names->assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

size_t CacheFolder::WriteInfoFile(const std::string& folder, const std::vector<std::string>& names, int64_t time)
{
    std::string text = FormatString("-1\n%lld\n%zu\n", static_cast<long long>(time), names.size());
    for (const std::string& name : names)
        text += name + "\n";
    return WriteCacheText(JoinPath(folder, kInfoFileName), text);
}

size_t CacheFolder::WriteInfoFileNow(const std::string& folder, const std::vector<std::string>& names)
{
    return WriteInfoFile(folder, names, Now());
}

uint64_t CacheFolder::GetSize(const std::string& folder)
{
    if (!IsFolder(folder))
        return 0;
    PathSet items;
    ListDirectoryRecursive(folder, items, kListPathFull, std::string());
    uint64_t total = 0;
    for (const std::string& item : items)
    {
        if (FileExists(item))
            total += QueryFileSize(item);
    }
    return total;
}

// Cache.

Cache::Cache()
    : m_ExpirationTime(INT32_MAX), m_BytesUsed(0), m_MaximumDiskSpace(kUnlimitedDiskSpace),
      m_ExpirationDelay(kMaximumExpirationDelay), m_IndexThreadStarted(false), m_Ready(true)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    StopIndexScan();
    LockedFolderMap locked;
    {
        Mutex::AutoLock lock(m_Mutex);
        locked.swap(m_LockedFolders);
    }
    for (auto& entry : locked)
    {
        entry.second->Lock(kFileLockUnlock, nullptr);
        DeletePath(JoinPath(entry.first, kLockFileName));
        ZANTH_DELETE(entry.second, kMemFile);
    }
}

std::string Cache::GetFolderPath(const std::string& subPath, bool create) const
{
    return GetCacheRootPath(subPath.empty() ? m_Name : JoinPath(m_Name, subPath), create);
}

bool Cache::Init(const std::string& name, bool startIndexScan)
{
    m_Name = name;
    m_ExpirationTime = Now() + m_ExpirationDelay;
    std::vector<std::string> lines;
    if (ReadLines(JoinPath(GetFolderPath(std::string(), false), kInfoFileName), lines) && !lines.empty())
        m_ExpirationTime = ParseNumber(lines[0]);
    if (startIndexScan)
    {
        // A scan of an earlier Init ends first: its thread would otherwise never be joined.
        StopIndexScan();
        m_Ready.store(false, std::memory_order_release);
        {
            Mutex::AutoLock lock(m_Mutex);
            m_BytesUsed = 0;
            m_Entries.clear();
        }
        m_IndexThreadStarted = m_IndexThread.Start(&ScanIndex, this);
        if (!m_IndexThreadStarted)
            m_Ready.store(true, std::memory_order_release);
    }
    else
        m_Ready.store(true, std::memory_order_release);
    return true;
}

void* Cache::ScanIndex(void* self)
{
    Cache& cache = *static_cast<Cache*>(self);
    PathSet items;
    ListDirectory(cache.GetFolderPath(std::string(), false), items, kListPathFull, std::string());
    for (const std::string& item : items)
    {
        if (cache.m_Ready.load(std::memory_order_acquire) || cache.m_IndexThread.IsQuitRequested())
            break;
        if (IsFolder(item))
            cache.AddEntry(item, static_cast<uint32_t>(CacheFolder::GetSize(item)));
    }
    Mutex::AutoLock lock(cache.m_Mutex);
    cache.WriteRootInfoLocked(false);
    cache.m_Ready.store(true, std::memory_order_release);
    return nullptr;
}

void Cache::StopIndexScan()
{
    m_Ready.store(true, std::memory_order_release);
    if (m_IndexThreadStarted)
    {
        m_IndexThread.RequestQuit();
        m_IndexThread.StopAndJoin(true);
        m_IndexThreadStarted = false;
    }
}

void Cache::WaitForIndex()
{
    if (m_IndexThreadStarted)
    {
        m_IndexThread.StopAndJoin(false);
        m_IndexThreadStarted = false;
    }
}

void Cache::AddEntry(const std::string& folder, uint32_t size)
{
    // A file entry has no info file: asking for one would make the file layer search every
    // folder of the path for another spelling of a name that is not there.
    int64_t time = 0;
    if (IsFolder(folder))
        CacheFolder::ReadInfoFile(folder, &time, nullptr);
    // Exactly the delay old is kept; a folder without a readable time is never expired.
    if (time > 0 && time < Now() - m_ExpirationDelay)
    {
        DeletePathRecursive(folder);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    // The index scan and a load that commits while it runs can both come with one folder.
    for (const auto& entry : m_Entries)
    {
        if (entry.second.folder == folder)
            return;
    }
    m_BytesUsed += size;
    m_Entries.emplace_hint(m_Entries.upper_bound(time), time, Entry{folder, size});
}

void Cache::TouchEntry(const std::string& folder, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->second.folder != folder)
            continue;
        Entry entry = it->second;
        m_Entries.erase(it);
        m_Entries.emplace_hint(m_Entries.upper_bound(time), time, entry);
        return;
    }
}

void Cache::LockFolder(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_LockedFolders.find(folder) != m_LockedFolders.end())
        return;
    const std::string lockPath = JoinPath(folder, kLockFileName);
    {
        File file;
        if (file.Open(lockPath.c_str(), kFileOpenWrite, 0))
            file.Close();
    }
    FileEntry* entry = ZANTH_NEW(FileEntry, kMemFile)(lockPath.c_str());
    // Kept whether or not the lock was granted.
    entry->Lock(kFileLockExclusive, nullptr);
    m_LockedFolders[folder] = entry;
}

void Cache::UnlockFolder(const std::string& folder)
{
    FileEntry* entry = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        auto found = m_LockedFolders.find(folder);
        if (found == m_LockedFolders.end())
            return;
        entry = found->second;
        m_LockedFolders.erase(found);
    }
    entry->Lock(kFileLockUnlock, nullptr);
    DeletePath(JoinPath(folder, kLockFileName));
    ZANTH_DELETE(entry, kMemFile);
}

bool Cache::IsFolderLockedHere(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_LockedFolders.find(folder) != m_LockedFolders.end();
}

int64_t Cache::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<Cache::Entry> Cache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    std::vector<Entry> entries;
    for (const auto& entry : m_Entries)
        entries.push_back(entry.second);
    return entries;
}

int64_t Cache::GetSpaceFree()
{
    int64_t budget;
    {
        Mutex::AutoLock lock(m_Mutex);
        budget = m_BytesUsed < m_MaximumDiskSpace ? m_MaximumDiskSpace - m_BytesUsed : 0;
    }
    const std::string root = GetCacheRootPath(std::string(), true);
    uint64_t free = 0;
    if (!root.empty() && GetFileSystem() != nullptr && GetFileSystem()->GetAvailableDiskSpace(root.c_str(), &free) &&
        free < static_cast<uint64_t>(budget))
        return static_cast<int64_t>(free);
    return budget;
}

bool Cache::EvictOldest(int64_t& freed, const std::function<bool(int64_t)>& enough)
{
    // Under m_Mutex.
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        if (enough(freed))
            return true;
        auto next = std::next(it);
        const Entry& entry = it->second;
        const bool skip = !IsFolder(entry.folder) || m_LockedFolders.count(entry.folder) != 0 ||
                          HoldsLockedFile(entry.folder) || !DeletePathRecursive(entry.folder);
        if (!skip)
        {
            m_BytesUsed -= entry.size;
            freed += entry.size;
            m_Entries.erase(it);
        }
        it = next;
    }
    return enough(freed);
}

bool Cache::MakeRoom(uint32_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    int64_t freed = 0;
    return EvictOldest(freed, [this, bytes](int64_t) { return m_MaximumDiskSpace - m_BytesUsed >= int64_t(bytes); });
}

bool Cache::MakeRoomForFree(uint32_t bytes)
{
    const int64_t free = GetSpaceFree();
    Mutex::AutoLock lock(m_Mutex);
    int64_t freed = 0;
    return EvictOldest(freed, [free, bytes](int64_t evicted) { return free + evicted >= int64_t(bytes); });
}

void Cache::WriteRootInfoLocked(bool refresh)
{
    const std::string folder = GetFolderPath(std::string(), false);
    if (!IsFolder(folder))
        return;
    if (refresh)
        m_ExpirationTime = Now() + m_ExpirationDelay;
    const long long oldest = m_Entries.empty() ? 0 : static_cast<long long>(m_Entries.begin()->first);
    const std::string text = FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_ExpirationTime),
                                          kRootInfoVersion, static_cast<unsigned long long>(oldest));
    WriteCacheText(JoinPath(folder, kInfoFileName), text);
}

void Cache::WriteRootInfo(bool refresh)
{
    Mutex::AutoLock lock(m_Mutex);
    WriteRootInfoLocked(refresh);
}

void Cache::SetExpirationDelay(int32_t seconds)
{
    m_ExpirationDelay = seconds;
    if (seconds > kMaximumExpirationDelay)
    {
        LogError(FormatString("Cache expiration may not be higher then %d", kMaximumExpirationDelay));
        m_ExpirationDelay = kMaximumExpirationDelay;
    }
    WriteRootInfo(true);
}

bool Cache::Clean()
{
    if (!m_Ready.load(std::memory_order_acquire) && m_IndexThreadStarted)
    {
        m_IndexThread.RequestQuit();
        m_IndexThread.StopAndJoin(true);
        m_IndexThreadStarted = false;
        m_Ready.store(true, std::memory_order_release);
    }
    Mutex::AutoLock lock(m_Mutex);
    if (!m_LockedFolders.empty())
        return false;
    if (!DeleteCacheByName(m_Name))
        return false;
    m_BytesUsed = 0;
    m_Entries.clear();
    return true;
}

// The manager.

CachingManager::CachingManager() : m_Enabled(false), m_CompressionEnabled(false), m_CurrentCache(nullptr)
{
}

CachingManager::~CachingManager()
{
    if (m_CurrentCache != nullptr)
        ZANTH_DELETE(m_CurrentCache, kMemFile);
}

void CachingManager::Initialize()
{
    DiscardCacheList();
    if (m_CurrentCache != nullptr)
        ZANTH_DELETE(m_CurrentCache, kMemFile);
    const std::string name = GetDefaultCacheName();
    m_CurrentCache = ZANTH_NEW(Cache, kMemFile)();
    m_CurrentCache->SetMaximumDiskSpace(Cache::kUnlimitedDiskSpace);
    if (IsFolder(GetCacheRootPath(name, false)))
    {
        // The name is set first so that the refresh writes the right folder's file.
        m_CurrentCache->Init(name, false);
        m_CurrentCache->WriteRootInfo(true);
    }
    m_CurrentCache->Init(name, true);
    std::vector<Cache*> expired;
    ListCaches(expired, false);
    for (Cache* cache : expired)
        ZANTH_DELETE(cache, kMemFile);
    CleanCacheTempFolder();
    m_Enabled = true;
    m_CompressionEnabled = true;
}

CachingManager& GetCachingManager()
{
    if (g_CachingManager == nullptr)
    {
        g_CachingManager = ZANTH_NEW(CachingManager, kMemFile)();
        g_CachingManager->Initialize();
    }
    return *g_CachingManager;
}

CachingManager* GetCachingManagerIfExists()
{
    return g_CachingManager;
}

void DestroyCachingManager(void*)
{
    // The caches' index threads end and are joined with them.
    DiscardCacheList();
    if (g_CachingManager != nullptr)
        ZANTH_DELETE(g_CachingManager, kMemFile);
    g_CachingManager = nullptr;
}

void SetCacheClock(CacheClock clock)
{
    g_CacheClock.store(clock != nullptr ? clock : &SystemNow, std::memory_order_release);
}

bool IsVersionCached(const std::string& url, const Hash128& version)
{
    const std::string path = GetCachingManager().GetCurrentCache().GetFolderPath(GetCacheEntryFolderName(url, version), false);
    std::vector<std::string> names;
    return !path.empty() && CacheFolder::ReadInfoFile(path, nullptr, &names);
}

bool MarkAsUsed(const std::string& url, const Hash128& version)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string path = cache.GetFolderPath(GetCacheEntryFolderName(url, version), false);
    std::vector<std::string> names;
    if (path.empty() || !CacheFolder::ReadInfoFile(path, nullptr, &names))
        return false;
    const int64_t now = Now();
    CacheFolder::WriteInfoFile(path, names, now);
    cache.TouchEntry(path, now);
    return true;
}

bool DeleteCacheByName(const std::string& name)
{
    // The name comes from scripts: only one folder level below the root can be deleted.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    // The list's caches scan their folders on threads of their own and write each folder's
    // information file as a scan ends: they go first, so that none writes into the folder while it
    // is being deleted (the folder would stay, and the deletion fail). The list is made again when
    // next asked for.
    DiscardCacheList();
    const std::string folder = GetCacheRootPath(name, false);
    if (!PathExists(folder))
        return true;
    return !HoldsLockedFile(folder) && DeletePathRecursive(folder);
}

void ListCaches(std::vector<Cache*>& caches, bool startIndexScans)
{
    caches.clear();
    const std::string root = GetCacheRootPath(std::string(), false);
    if (!IsFolder(root))
        return;
    PathSet items;
    ListDirectory(root, items, kListPathFull, std::string());
    const int64_t now = Now();
    for (const std::string& item : items)
    {
        const std::string name = GetPathLastComponent(std::string_view(item));
        if (!IsFolder(item) || name == kTempFolderName)
            continue;
        Cache* cache = ZANTH_NEW(Cache, kMemFile)();
        cache->Init(name, startIndexScans);
        if (cache->GetExpirationTime() >= now)
        {
            caches.push_back(cache);
            continue;
        }
        ZANTH_DELETE(cache, kMemFile);
        DeletePathRecursive(item);
    }
}

std::vector<Cache*>& GetCacheList()
{
    if (g_CacheList == nullptr)
    {
        g_CacheList = ZANTH_NEW(std::vector<Cache*>, kMemFile)();
        ListCaches(*g_CacheList, true);
    }
    return *g_CacheList;
}

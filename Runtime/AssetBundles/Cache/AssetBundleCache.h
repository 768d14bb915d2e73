#pragma once
// The asset-bundle cache on disk: under the user cache folder U, one folder per named cache (with a
// root "__info"), one entry folder per cached bundle version ("__info", "__data" and, while in use,
// "__lock"), and the staging folder U/"Temp" shared by every cache. The folders are shared by every
// game on the machine and by concurrent processes: a folder in use carries an exclusive advisory
// lock on its "__lock" file, and nobody deletes a folder that holds a locked file, except the expiry
// deletions and the removal of an unreadable entry.
//
// One process-wide CachingManager keeps the current Cache: an index of its entries by last use,
// built by the "ReadCacheIndex" thread, the bytes they take, a disk-space limit with
// least-recently-used eviction and an expiration delay.
//
// Times are seconds since 1970, kept and parsed in 64 bits: files written with 32-bit values read
// the same, and 2038 does not wrap.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/LabelledString.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The player settings' company and product names through the shell's folder-name rules
// (MakeCompanyProductFolderName, variants 0 to 3); without player settings both names are
// "unknown".
std::string MakeCacheFolderName(int variant);
// Variant 0 when a folder of exactly that name exists in the current folder, else variant 1 when
// one of that name does, else variant 3.
std::string PickCacheFolderName();
std::string GetDefaultCacheName();
std::string SHA1HexOfString(const std::string& text);

// U, or U joined with the relative path; with create a missing folder is made with its parents
// (under one process-wide mutex) and an empty string answers a failure.
std::string GetCacheRootPath(const std::string& relativePath, bool create);
// SHA-1 text of the URL's last component, cut before its first "?", with the version's 32
// hexadecimal digits appended unless the version is all zero.
std::string GetCacheEntryFolderName(const std::string& url, const Hash128& version);
// A new empty staging folder below U/"Temp"; empty on failure.
std::string GetCacheTempFolder();
// Removes every item of U/"Temp" but locked folders.
void CleanCacheTempFolder();
// Refuses an existing destination; a rename through the file system.
bool MoveCacheFolder(const std::string& source, const std::string& destination);

namespace CacheFolder
{
// Reads folder/"__info": the first line must be negative, the second is the time; with names, the
// third line is their count and the names follow.
bool ReadInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* names);
// The bytes written, 0 on failure.
size_t WriteInfoFile(const std::string& folder, const std::vector<std::string>& names, int64_t time);
size_t WriteInfoFileNow(const std::string& folder, const std::vector<std::string>& names);
// The sizes of every file below the folder; 0 for a missing folder.
uint64_t GetSize(const std::string& folder);
} // namespace CacheFolder

class Cache
{
public:
    static constexpr int32_t kMaximumExpirationDelay = 12960000;
    static constexpr int64_t kUnlimitedDiskSpace = INT64_MAX;

    struct Entry
    {
        std::string folder;
        uint32_t size;
    };

    Cache();
    // Ends the scan, releases every lock this process holds in the cache.
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Always true. With a scan the index fills on the "ReadCacheIndex" thread.
    bool Init(const std::string& name, bool startIndexScan);
    std::string GetFolderPath(const std::string& subPath, bool create) const;

    void AddEntry(const std::string& folder, uint32_t size);
    void TouchEntry(const std::string& folder, int64_t time);
    // Locks are not counted: the first unlock of a folder releases it.
    void LockFolder(const std::string& folder);
    void UnlockFolder(const std::string& folder);
    bool IsFolderLockedHere(const std::string& folder);

    int64_t GetSpaceFree();
    bool MakeRoom(uint32_t bytes);
    bool MakeRoomForFree(uint32_t bytes);

    void WriteRootInfo(bool refresh);
    // A delay above the maximum is logged and clamped.
    void SetExpirationDelay(int32_t seconds);
    // Deletes the whole cache unless this process holds a lock in it.
    bool Clean();

    const std::string& GetName() const { return m_Name; }
    int64_t GetExpirationTime() const { return m_ExpirationTime; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    int64_t GetBytesUsed();
    int64_t GetMaximumDiskSpace() const { return m_MaximumDiskSpace; }
    void SetMaximumDiskSpace(int64_t bytes) { m_MaximumDiskSpace = bytes; }
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    // Waits for the index scan to end (tests and shutdown).
    void WaitForIndex();
    // The index in eviction order.
    std::vector<Entry> GetEntries();

private:
    static void* ScanIndex(void* cache);
    // Ends a running scan and joins its thread.
    void StopIndexScan();
    void WriteRootInfoLocked(bool refresh);
    bool EvictOldest(int64_t& freed, const std::function<bool(int64_t)>& enough);

    std::string m_Name;
    int64_t m_ExpirationTime;
    int64_t m_BytesUsed;
    int64_t m_MaximumDiskSpace;
    int32_t m_ExpirationDelay;
    Thread m_IndexThread;
    bool m_IndexThreadStarted;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready;
    typedef std::map<std::string, FileEntry*, std::less<std::string>,
                     StlAllocator<std::pair<const std::string, FileEntry*>, kMemFile>>
        LockedFolderMap;

    std::multimap<int64_t, Entry, std::less<int64_t>, StlAllocator<std::pair<const int64_t, Entry>, kMemFile>> m_Entries;
    LockedFolderMap m_LockedFolders;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();
    void Initialize();
    Cache& GetCurrentCache() { return *m_CurrentCache; }

    bool m_Enabled;
    bool m_CompressionEnabled;

private:
    Cache* m_CurrentCache;
};

// Made and initialised on the first call, never destroyed.
CachingManager& GetCachingManager();
CachingManager* GetCachingManagerIfExists();
// The runtime clean-up's: destroys the manager and the cache list, joining their index threads.
void DestroyCachingManager(void*);

// The clock the cache reads "now" from, in seconds since 1970: the system's wall clock until a
// caller gives another (null gives the system's back). Set before the cache is used, from one
// thread; a test fixes it, so that its entries' ages are exact whenever its second happens to end.
using CacheClock = int64_t (*)();
void SetCacheClock(CacheClock clock);

bool IsVersionCached(const std::string& url, const Hash128& version);
bool MarkAsUsed(const std::string& url, const Hash128& version);
// Refuses names that leave the cache root: empty, ".", ".." and any name holding "/".
bool DeleteCacheByName(const std::string& name);
// The caches under U (expired ones are deleted), each initialised; the caller owns them.
void ListCaches(std::vector<Cache*>& caches, bool startIndexScans);
// The process-wide list, made once with scans until a deletion discards it.
std::vector<Cache*>& GetCacheList();

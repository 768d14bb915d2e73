#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace
{
// Every text the remapper can log.
const char* const kRemapperInvalidFileIndexFormat =
    "Refusing serialized file index %d: no entry of the file table has it.";
const char* const kRemapperUnstorableLocalIDFormat =
    "Refusing local id %lld of serialized file %d: it cannot be given an instance id.";
const char* const kRemapperIDsExhaustedFormat =
    "Out of instance ids for serialized files: local id %lld of serialized file %d gets none.";
const char* const kRemapperWindowDoesNotFitFormat =
    "Refusing to preallocate instance ids for serialized file %d: highest local id %lld does not fit "
    "the instance id space.";
const char* const kRemapperUnmappableIDFormat = "Refusing to map instance id %d: it cannot name a stored object.";
const char* const kRemapperOutOfMemoryFormat =
    "Out of memory while giving local id %lld of serialized file %d an instance id.";

// The largest even 32-bit value: the last id the counter may reach.
const int32_t kRemapperLargestID = std::numeric_limits<int32_t>::max() - 1;

// The two local ids the per-file tables reserve for their free and erased buckets.
const int64_t kRemapperEmptyLocalID = std::numeric_limits<int64_t>::min();
const int64_t kRemapperDeletedLocalID = std::numeric_limits<int64_t>::min() + 1;
// File indices below -1 name no table entry; -1 and -2 mark the file map's free and erased buckets.
const int32_t kRemapperEmptyFileIndex = -1;
const int32_t kRemapperDeletedFileIndex = -2;
// Id 0 is no object; -1 is odd, so no object ever has it.
const int32_t kRemapperEmptyID = 0;
const int32_t kRemapperDeletedID = -1;

void LogRemapperError(const char* text)
{
    EmitLogMessage(text, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

void LogRemapperKeyError(const char* format, const SerializedObjectKey& key)
{
    char text[256];
    snprintf(text, sizeof(text), format, static_cast<long long>(key.localID), key.serializedFileIndex);
    LogRemapperError(text);
}

bool RemapperIsStorableLocalID(int64_t localID)
{
    return localID != kRemapperEmptyLocalID && localID != kRemapperDeletedLocalID;
}

uint64_t MakeRemapperHashSeed(const void* owner)
{
    uint64_t seed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner)) + 0x9E3779B97F4A7C15ull;
    seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
    seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
    return seed ^ (seed >> 31);
}

// The id-to-key side's 12-byte form of a key; templates only because that type is private to the
// remapper.
template<class PackedKey>
PackedKey PackRemapperKeyAs(const SerializedObjectKey& key)
{
    const uint64_t local = static_cast<uint64_t>(key.localID);
    return PackedKey{key.serializedFileIndex, static_cast<uint32_t>(local), static_cast<int32_t>(local >> 32)};
}

template<class PackedKey>
SerializedObjectKey UnpackRemapperKey(const PackedKey& packed)
{
    const uint64_t local = (static_cast<uint64_t>(static_cast<uint32_t>(packed.localIDHigh)) << 32) | packed.localIDLow;
    return SerializedObjectKey(packed.serializedFileIndex, static_cast<int64_t>(local));
}

struct RemapperFileEntry
{
    int64_t localID;
    int32_t instanceID;
};

bool RemapperEntryPrecedes(const RemapperFileEntry& a, const RemapperFileEntry& b)
{
    return a.localID < b.localID;
}
}

// One file's side of the key-to-id map: local id -> instance id.
struct InstanceIdRemapper::FileEntries
{
    // Local ids come from stored files, which may be hostile: a fixed hash would let a file pick ids
    // that all land in one bucket and make every insertion walk the whole table. Each remapper mixes
    // its own seed (its address under address-space randomisation, mixed again) into a full 64-bit
    // finaliser.
    struct LocalIDHash
    {
        uint64_t seed;
        uint32_t operator()(int64_t localID) const
        {
            uint64_t h = static_cast<uint64_t>(localID) ^ seed;
            h ^= h >> 33;
            h *= 0xFF51AFD7ED558CCDull;
            h ^= h >> 33;
            h *= 0xC4CEB9FE1A85EC53ull;
            h ^= h >> 33;
            return static_cast<uint32_t>(h);
        }
    };

    FileEntries(MemoryLabel label, uint64_t hashSeed)
        : ids(kRemapperEmptyLocalID, kRemapperDeletedLocalID, label, 32, LocalIDHash{hashSeed})
    {
    }

    // The entries in key order (ascending local id), into a scratch array.
    void CollectInKeyOrder(dynamic_array<RemapperFileEntry>& out) const
    {
        out.reserve(ids.size());
        for (const auto& entry : ids)
            out.push_back(RemapperFileEntry{entry.first, entry.second});
        std::sort(out.begin(), out.end(), RemapperEntryPrecedes);
    }

    OpenHashMap<int64_t, int32_t, LocalIDHash> ids;
};

InstanceIdRemapper::InstanceIdRemapper(MemoryLabel label)
    : m_Label(label),
      m_FileEntries(kRemapperEmptyFileIndex, kRemapperDeletedFileIndex, label),
      m_CachedFileIndex(-1),
      m_CachedFileEntries(nullptr),
      m_IDToKey(kRemapperEmptyID, kRemapperDeletedID, label),
      m_IDCounter(0),
      m_PreallocatedFirstID(0),
      m_PreallocatedLastID(0),
      m_PreallocatedFileIndex(-1)
{
}

InstanceIdRemapper::~InstanceIdRemapper()
{
    for (auto& entry : m_FileEntries)
        ZANTH_DELETE(entry.second, m_Label);
}

int32_t InstanceIdRemapper::GetOrCreateInstanceID(const SerializedObjectKey& key)
{
    if (key.serializedFileIndex == -1)
        return 0;
    if (key.serializedFileIndex < -1)
    {
        char text[128];
        snprintf(text, sizeof(text), kRemapperInvalidFileIndexFormat, key.serializedFileIndex);
        LogRemapperError(text);
        return 0;
    }
    if (IsWindowKey(key))
        return m_PreallocatedFirstID + 2 * static_cast<int32_t>(key.localID);
    // A local id of the window's file beyond the window takes the counter path below: counter ids lie
    // past the window, so it cannot collide with a window id.
    if (!RemapperIsStorableLocalID(key.localID))
    {
        LogRemapperKeyError(kRemapperUnstorableLocalIDFormat, key);
        return 0;
    }

    FileEntries* entries = GetOrCreateFileEntries(key.serializedFileIndex);
    if (entries == nullptr)
    {
        LogRemapperKeyError(kRemapperOutOfMemoryFormat, key);
        return 0;
    }
    auto found = entries->ids.find(key.localID);
    if (found != entries->ids.end())
        return found->second;

    if (m_IDCounter > kRemapperLargestID - 2)
    {
        LogRemapperKeyError(kRemapperIDsExhaustedFormat, key);
        return 0;
    }
    const int32_t instanceID = m_IDCounter + 2;
    if (!entries->ids.insert(key.localID, instanceID).second)
    {
        LogRemapperKeyError(kRemapperOutOfMemoryFormat, key);
        return 0;
    }
    if (!m_IDToKey.insert(instanceID, PackRemapperKeyAs<PackedObjectKey>(key)).second)
    {
        EraseKeyEntry(key);
        LogRemapperKeyError(kRemapperOutOfMemoryFormat, key);
        return 0;
    }
    m_IDCounter = instanceID;
    return instanceID;
}

void InstanceIdRemapper::TouchLocalIDs(int32_t serializedFileIndex, const int64_t* localIDs, size_t count) const
{
    if (serializedFileIndex < 0)
        return;
    const FileEntries* entries = FindFileEntries(serializedFileIndex);
    if (entries == nullptr)
        return;
    // The answers are not used, only the buckets the lookups bring in together.
    size_t present = 0;
    for (size_t i = 0; i < count; ++i)
        present += entries->ids.find(localIDs[i]) != entries->ids.end() ? 1 : 0;
    __asm__ volatile("" : : "r"(present));
}

void InstanceIdRemapper::Reserve(int32_t serializedFileIndex, size_t count)
{
    if (serializedFileIndex < 0 || count == 0)
        return;
    // A failed reservation only means the tables grow one rebuild at a time, as without it.
    if (FileEntries* entries = GetOrCreateFileEntries(serializedFileIndex))
        entries->ids.reserve(entries->ids.size() + count);
    m_IDToKey.reserve(m_IDToKey.size() + count);
}

bool InstanceIdRemapper::InstanceIDToLocalID(int32_t instanceID, SerializedObjectKey& key) const
{
    if (IsPreallocatedID(instanceID))
    {
        key = SerializedObjectKey(m_PreallocatedFileIndex, static_cast<int64_t>((instanceID - m_PreallocatedFirstID) / 2));
        return true;
    }
    auto found = m_IDToKey.find(instanceID);
    if (found != m_IDToKey.end())
    {
        key = UnpackRemapperKey(found->second);
        return true;
    }
    key = SerializedObjectKey(-1, 0);
    return false;
}

bool InstanceIdRemapper::PreallocateIDs(int64_t highestLocalID, int32_t serializedFileIndex, int32_t& firstID,
                                        int32_t& lastID)
{
    firstID = 0;
    lastID = 0;
    // The window's last id must stay an even id below the largest 32-bit value, so that neither the
    // window nor the counter after it can wrap into negative ids.
    const int64_t roomForLocalIDs = (static_cast<int64_t>(kRemapperLargestID) - 2 - m_IDCounter) / 2;
    if (serializedFileIndex < 0 || highestLocalID < 0 || highestLocalID > roomForLocalIDs)
    {
        char text[256];
        snprintf(text, sizeof(text), kRemapperWindowDoesNotFitFormat, serializedFileIndex,
                 static_cast<long long>(highestLocalID));
        LogRemapperError(text);
        return false;
    }
    m_IDCounter += 2;
    m_PreallocatedFirstID = m_IDCounter;
    m_IDCounter += 2 * static_cast<int32_t>(highestLocalID);
    m_PreallocatedLastID = m_IDCounter;
    m_PreallocatedFileIndex = serializedFileIndex;
    firstID = m_PreallocatedFirstID;
    lastID = m_PreallocatedLastID;
    return true;
}

void InstanceIdRemapper::ClearPreallocatedIDs()
{
    m_PreallocatedFirstID = 0;
    m_PreallocatedLastID = 0;
    m_PreallocatedFileIndex = -1;
}

bool InstanceIdRemapper::IsPreallocatedID(int32_t instanceID) const
{
    return m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedFirstID && instanceID <= m_PreallocatedLastID;
}

void InstanceIdRemapper::RemoveInstanceID(int32_t instanceID)
{
    auto found = m_IDToKey.find(instanceID);
    if (found == m_IDToKey.end())
        return;
    EraseKeyEntry(UnpackRemapperKey(found->second));
    m_IDToKey.erase(found);
}

void InstanceIdRemapper::RemoveFileEntries(int32_t serializedFileIndex, dynamic_array<int32_t>& removedIDs)
{
    FileEntries* entries = FindFileEntries(serializedFileIndex);
    if (entries == nullptr)
        return;
    dynamic_array<RemapperFileEntry> ordered(kMemTempAlloc);
    entries->CollectInKeyOrder(ordered);
    removedIDs.reserve(removedIDs.size() + ordered.size());
    for (const RemapperFileEntry& entry : ordered)
    {
        m_IDToKey.erase(entry.instanceID);
        removedIDs.push_back(entry.instanceID);
    }
    // An emptied table would otherwise keep its erased buckets until the next insertion shrinks it,
    // which would also undo a reservation made for the next file in between.
    if (m_IDToKey.empty())
        m_IDToKey.clear();
    DestroyFileEntries(serializedFileIndex);
}

void InstanceIdRemapper::ForEachLoadedInstanceID(int32_t serializedFileIndex, LoadedInstanceIDVisitor visit,
                                                 void* userData) const
{
    const FileEntries* entries = FindFileEntries(serializedFileIndex);
    const InstanceIDMap* objects = GetInstanceIDMap();
    if (entries == nullptr || objects == nullptr)
        return;
    dynamic_array<RemapperFileEntry> ordered(kMemTempAlloc);
    entries->CollectInKeyOrder(ordered);

    // The main thread reads the object table without the mutex; every other thread holds it while it
    // looks. The visitor runs after the lookups, outside the mutex, since it may allocate.
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    loaded.reserve(ordered.size());
    const bool lockObjects = !CurrentThreadIsMainThread();
    if (lockObjects)
        LockObjectMutex();
    for (const RemapperFileEntry& entry : ordered)
    {
        if (objects->Find(entry.instanceID) != nullptr)
            loaded.push_back(entry.instanceID);
    }
    if (lockObjects)
        UnlockObjectMutex();

    for (int32_t instanceID : loaded)
        visit(userData, instanceID);
}

bool InstanceIdRemapper::SetInstanceIDMapping(int32_t instanceID, const SerializedObjectKey& key)
{
    if (instanceID == kRemapperEmptyID || instanceID == kRemapperDeletedID)
    {
        char text[128];
        snprintf(text, sizeof(text), kRemapperUnmappableIDFormat, instanceID);
        LogRemapperError(text);
        return false;
    }
    if (key.serializedFileIndex < 0)
    {
        char text[128];
        snprintf(text, sizeof(text), kRemapperInvalidFileIndexFormat, key.serializedFileIndex);
        LogRemapperError(text);
        return false;
    }
    if (!RemapperIsStorableLocalID(key.localID))
    {
        LogRemapperKeyError(kRemapperUnstorableLocalIDFormat, key);
        return false;
    }

    auto oldKey = m_IDToKey.find(instanceID);
    if (oldKey != m_IDToKey.end())
    {
        EraseKeyEntry(UnpackRemapperKey(oldKey->second));
        m_IDToKey.erase(oldKey);
    }
    const int32_t oldID = EraseKeyEntry(key);
    if (oldID != 0)
        m_IDToKey.erase(oldID);

    FileEntries* entries = GetOrCreateFileEntries(key.serializedFileIndex);
    if (entries == nullptr || !entries->ids.insert(key.localID, instanceID).second)
    {
        LogRemapperKeyError(kRemapperOutOfMemoryFormat, key);
        return false;
    }
    if (!m_IDToKey.insert(instanceID, PackRemapperKeyAs<PackedObjectKey>(key)).second)
    {
        EraseKeyEntry(key);
        LogRemapperKeyError(kRemapperOutOfMemoryFormat, key);
        return false;
    }
    return true;
}

InstanceIdRemapper::FileEntries* InstanceIdRemapper::FindFileEntries(int32_t serializedFileIndex) const
{
    if (serializedFileIndex == m_CachedFileIndex && m_CachedFileEntries != nullptr)
        return m_CachedFileEntries;
    if (serializedFileIndex < 0)
        return nullptr;
    auto found = m_FileEntries.find(serializedFileIndex);
    if (found == m_FileEntries.end())
        return nullptr;
    m_CachedFileIndex = serializedFileIndex;
    m_CachedFileEntries = found->second;
    return found->second;
}

InstanceIdRemapper::FileEntries* InstanceIdRemapper::GetOrCreateFileEntries(int32_t serializedFileIndex)
{
    if (FileEntries* entries = FindFileEntries(serializedFileIndex))
        return entries;
    FileEntries* entries = ZANTH_NEW(FileEntries, m_Label)(m_Label, MakeRemapperHashSeed(this));
    if (entries == nullptr)
        return nullptr;
    if (!m_FileEntries.insert(serializedFileIndex, entries).second)
    {
        ZANTH_DELETE(entries, m_Label);
        return nullptr;
    }
    m_CachedFileIndex = serializedFileIndex;
    m_CachedFileEntries = entries;
    return entries;
}

void InstanceIdRemapper::DestroyFileEntries(int32_t serializedFileIndex)
{
    auto found = m_FileEntries.find(serializedFileIndex);
    if (found == m_FileEntries.end())
        return;
    if (m_CachedFileEntries == found->second)
    {
        m_CachedFileIndex = -1;
        m_CachedFileEntries = nullptr;
    }
    ZANTH_DELETE(found->second, m_Label);
    m_FileEntries.erase(found);
}

int32_t InstanceIdRemapper::EraseKeyEntry(const SerializedObjectKey& key)
{
    FileEntries* entries = FindFileEntries(key.serializedFileIndex);
    if (entries == nullptr)
        return 0;
    auto found = entries->ids.find(key.localID);
    if (found == entries->ids.end())
        return 0;
    const int32_t instanceID = found->second;
    entries->ids.erase(found);
    // A file whose last mapping is gone gives its table back, so that files loaded and unloaded over
    // a long session leave nothing behind.
    if (entries->ids.empty())
        DestroyFileEntries(key.serializedFileIndex);
    return instanceID;
}

bool InstanceIdRemapper::IsWindowKey(const SerializedObjectKey& key) const
{
    if (m_PreallocatedFileIndex == -1 || key.serializedFileIndex != m_PreallocatedFileIndex)
        return false;
    return key.localID >= 0 && key.localID <= (m_PreallocatedLastID - m_PreallocatedFirstID) / 2;
}

#pragma once
// The table between the two names of an object that lives in a serialized file: (file index in the
// persistent object manager's file table, local id in that file) and its 32-bit instance id. It hands
// out the instance id of a file object the first time anybody asks for it and answers the reverse
// question. Its ids are positive and even (2, 4, 6, ...); objects made at run time have negative ids,
// so the two never meet.
//
// For a whole file that is loaded at once and whose objects do not stay persistent (a scene) a
// preallocation window can be opened: the ids of that file are then first + 2 * local id, computed in
// both directions without storing anything per object.
//
// Owned by the persistent object manager and called only while its file lock is held, from whichever
// thread holds it; the remapper takes no lock of its own.
//
// Hostile stored ids never yield an id that wraps, turns negative or collides with another object's:
// a request that cannot be served inside the 32-bit id space is refused with an error in the log and
// instance id 0 (or false), which the manager turns into a refused file.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <cstddef>
#include <cstdint>

template<class T>
class dynamic_array;

// The name of an object in a file. Keys order by file index, then by local id (both signed), so all
// keys of one file are contiguous in key order.
struct SerializedObjectKey
{
    // Index in the persistent manager's file table; -1 names no file.
    int32_t serializedFileIndex;
    int64_t localID;

    SerializedObjectKey() : serializedFileIndex(-1), localID(0) {}
    SerializedObjectKey(int32_t fileIndex, int64_t local) : serializedFileIndex(fileIndex), localID(local) {}

    bool operator<(const SerializedObjectKey& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return localID < other.localID;
    }
    bool operator==(const SerializedObjectKey& other) const
    {
        return serializedFileIndex == other.serializedFileIndex && localID == other.localID;
    }
    bool operator!=(const SerializedObjectKey& other) const { return !(*this == other); }
};

class InstanceIdRemapper
{
public:
    // Two empty maps, counter 0, no window. The maps allocate with the given label.
    explicit InstanceIdRemapper(MemoryLabel label = kMemSerialization);
    ~InstanceIdRemapper();
    InstanceIdRemapper(const InstanceIdRemapper&) = delete;
    InstanceIdRemapper& operator=(const InstanceIdRemapper&) = delete;

    // The instance id of the key, handed out from the counter the first time the key is asked for.
    // 0 for file index -1 (nothing is created). Inside the window's file and range: first + 2 * local
    // id, nothing stored; a local id of that file outside the window gets an id from the counter like
    // any other file's. 0 with an error logged when the request is refused: a file index below -1, a
    // local id the table cannot hold (the two lowest 64-bit values), or an exhausted id counter.
    int32_t GetOrCreateInstanceID(const SerializedObjectKey& key);

    // Looks up a batch of the file's local ids that GetOrCreateInstanceID will be asked for next, so
    // that the misses of a table whose hash spreads neighbouring ids overlap. Changes nothing.
    void TouchLocalIDs(int32_t serializedFileIndex, const int64_t* localIDs, size_t count) const;
    // Room for count more keys of the file and count more ids, so that handing out ids for a whole file
    // rebuilds neither side on the way. Nothing for a negative file index.
    void Reserve(int32_t serializedFileIndex, size_t count);

    // True with the key when the id is in the window or in the maps; false with key (-1, 0) otherwise
    // (an unknown id is no error). Inside the window the id's parity is not checked.
    bool InstanceIDToLocalID(int32_t instanceID, SerializedObjectKey& key) const;

    // Opens the window for local ids 0 to highestLocalID of the file: firstID is the counter + 2,
    // lastID is firstID + 2 * highestLocalID, and the counter stays at lastID. Replaces any open
    // window. False, with an error logged, firstID and lastID 0 and the window and counter unchanged,
    // when highestLocalID is negative or the window would not fit below the largest 32-bit id, or the
    // file index is negative.
    bool PreallocateIDs(int64_t highestLocalID, int32_t serializedFileIndex, int32_t& firstID, int32_t& lastID);
    // Closes the window; the counter keeps its value.
    void ClearPreallocatedIDs();
    // True while a window is open and first <= id <= last.
    bool IsPreallocatedID(int32_t instanceID) const;

    // Forgets the id's mapping in both directions; nothing when the id is not in the maps.
    void RemoveInstanceID(int32_t instanceID);
    // Forgets every mapping of the file and appends the ids to removedIDs in ascending local-id order;
    // what the array held before is kept.
    void RemoveFileEntries(int32_t serializedFileIndex, dynamic_array<int32_t>& removedIDs);
    // Inserts into loadedIDs (any set with insert(int32_t)) the ids of the file's mapped objects that
    // are in the object table now, in ascending local-id order; ids of absent objects are skipped. The
    // window is not consulted: a file whose ids come from a window has no entries here.
    template<class InstanceIDSetType>
    void CollectLoadedInstanceIDs(int32_t serializedFileIndex, InstanceIDSetType& loadedIDs) const
    {
        ForEachLoadedInstanceID(serializedFileIndex, &InsertIntoSet<InstanceIDSetType>, &loadedIDs);
    }

    // Maps id and key to each other, first dropping any mapping either of them had. The counter is not
    // touched: the caller picks an id the counter will not hand out. False, with an error logged and
    // nothing changed, for id 0, id -1 or a key GetOrCreateInstanceID would refuse (file index -1
    // included).
    bool SetInstanceIDMapping(int32_t instanceID, const SerializedObjectKey& key);

    // Inspection, for the manager's diagnostics and for tests.
    // The last id handed out from the counter (0 in a new remapper).
    int32_t GetIDCounter() const { return m_IDCounter; }
    // Window bounds; 0, 0 and -1 while no window is open.
    int32_t GetPreallocatedFirstID() const { return m_PreallocatedFirstID; }
    int32_t GetPreallocatedLastID() const { return m_PreallocatedLastID; }
    int32_t GetPreallocatedFileIndex() const { return m_PreallocatedFileIndex; }
    // Number of stored (key, id) pairs; window ids are never stored.
    size_t GetMappingCount() const { return m_IDToKey.size(); }

private:
    struct FileEntries;

    // Ids from the counter are consecutive even numbers: halving them fills consecutive buckets, which
    // keeps the table dense in memory. Ids never come from stored data, so no input can aim them at
    // one bucket.
    struct InstanceIDHash
    {
        uint32_t operator()(int32_t instanceID) const { return static_cast<uint32_t>(instanceID) >> 1; }
    };
    typedef void (*LoadedInstanceIDVisitor)(void* userData, int32_t instanceID);

    template<class InstanceIDSetType>
    static void InsertIntoSet(void* userData, int32_t instanceID)
    {
        static_cast<InstanceIDSetType*>(userData)->insert(instanceID);
    }
    void ForEachLoadedInstanceID(int32_t serializedFileIndex, LoadedInstanceIDVisitor visit, void* userData) const;

    FileEntries* FindFileEntries(int32_t serializedFileIndex) const;
    FileEntries* GetOrCreateFileEntries(int32_t serializedFileIndex);
    void DestroyFileEntries(int32_t serializedFileIndex);
    // Erases the key's entry from the key-to-id side only; returns the id it had, 0 when absent.
    int32_t EraseKeyEntry(const SerializedObjectKey& key);
    bool IsWindowKey(const SerializedObjectKey& key) const;

    MemoryLabel m_Label;

    // Key to id, split by file so that one file's keys are found and dropped together: file index ->
    // that file's local-id table. The file last looked up is cached, since references are resolved in
    // long runs of one file.
    OpenHashMap<int32_t, FileEntries*> m_FileEntries;
    mutable int32_t m_CachedFileIndex;
    mutable FileEntries* m_CachedFileEntries;

    // Id to key. Nothing enumerates this side in id order, so a hash table serves it. Keys are kept in
    // 12 bytes, so that a bucket takes 16 rather than 24: this is the larger of the two sides.
    struct PackedObjectKey
    {
        int32_t serializedFileIndex;
        uint32_t localIDLow;
        int32_t localIDHigh;
    };
    OpenHashMap<int32_t, PackedObjectKey, InstanceIDHash> m_IDToKey;

    // The last id handed out from the counter; ids only grow, so none is reused.
    int32_t m_IDCounter;

    // The preallocation window: 0, 0 and -1 while none is open.
    int32_t m_PreallocatedFirstID;
    int32_t m_PreallocatedLastID;
    int32_t m_PreallocatedFileIndex;
};

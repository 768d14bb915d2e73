#pragma once
// The persistent object manager: the one process-wide owner of what ties live objects to serialized
// files. It gives every serialized file path a stable serialized file index, opens the files on
// demand with their resource images, translates persistent references (file id, local id) to and
// from instance ids through its InstanceIdRemapper, remembers destroyed stored objects so that they
// are never read again, loads and unloads streams, closes files nothing needs, answers questions
// about stored objects, and turns stored objects into live ones.
//
// Loading has two stages. Stage one (any thread, usually the loading thread) produces an object with
// its instance id but outside the instance-id map, reads its fields and runs its loading-thread
// after-load call; the object then waits in the pending table, invisible to ordinary lookups. Stage
// two (main thread) publishes it in the instance-id map and runs its after-load call in the order of
// the LoadedObjectQueue.
//
// Locks, always taken in this order: the file lock (paths, open files, reference tables, remapper,
// the reading and writing file indices), the pending lock (the pending table), then the global object
// mutex. The stream-set lock guards only the set of loaded stream names. All are recursive. The
// loading thread holds the file lock for a whole load; the main thread integrates with a try-lock on
// the pending lock, so it never waits for a read in progress.
//
// Created by engine initialisation (CreatePersistentObjectManager) before any class registers or any
// file is read, destroyed at the end of shutdown.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class InstanceIdRemapper;
class LoadedObjectQueue;
class Object;
class SerializedFile;

// One serialized file index.
struct SerializedFileEntry
{
    // Null while the file is not open; the entry holds one reference.
    SerializedFile* file;
    // Local ids of destroyed stored objects; null until the first is destroyed. Holder label
    // Serialization, elements DynamicArray.
    dynamic_array<int64_t>* destroyedLocalIDs;
    // 0 after a successful open and for a file never opened; 1 for a format version newer than the
    // reader supports; -1 for every other open failure.
    int32_t openResult;
    // The failed open was logged (once per entry, with GetLoadErrorMessage's text).
    bool openFailureReported;
};

// An object read or produced but not yet handed to the engine. The flags sit beside the id, so that
// a record (and a bucket of the pending table, which holds records) takes 16 bytes rather than 24: a
// large file's table is allocated and first touched on every load.
struct PendingObjectRecord
{
    int32_t instanceID;
    // Fields read and loading-thread after-load run.
    bool readFinished;
    // Somebody asked for a read; clear when only a reference produced the object.
    bool requested;
    Object* object;
};

// Owned by a loading operation; describes how object loading reports its progress.
struct LoadProgress
{
    typedef void (*ObjectLoadedCallback)(Object* object, void* userData);

    explicit LoadProgress(MemoryLabel label = kMemSerialization)
        : progress(nullptr), scale(1.0f), total(0.0f), done(0.0f), callbacks(label)
    {
    }

    // May be null. The loading thread writes it while the main thread reads it (a figure for
    // display: no ordering with the loaded objects is implied).
    std::atomic<float>* progress;
    // The share of the operation's progress that object loading covers.
    float scale;
    float total;
    float done;
    dynamic_array<std::pair<ObjectLoadedCallback, void*>> callbacks;
};

// What LoadFileObjects and LoadFileSynchronously answer: start-up tests the value as "failed".
enum LoadFileResult : bool
{
    kLoadFileSucceeded = false,
    kLoadFileFailed = true,
};

// It is the object model's persistence and the transfer kinds' reference translator while it exists.
class PersistentObjectManager : public ObjectPersistence, public FileReferenceTranslator
{
public:
    enum
    {
        kReadingFileSlot = 0,
        kWritingFileSlot = 1,
        // Cache blocks files are read through.
        kCacheBlockSize = 7168,
        kPendingInitialBuckets = 32,
    };

    typedef std::vector<std::pair<int32_t, int32_t>, StlAllocator<std::pair<int32_t, int32_t>, kMemSerialization>>
        ReferenceTable;
    typedef std::set<int32_t, std::less<int32_t>, StlAllocator<int32_t, kMemSerialization>> InstanceIDSet;

    PersistentObjectManager();
    virtual ~PersistentObjectManager();
    PersistentObjectManager(const PersistentObjectManager&) = delete;
    PersistentObjectManager& operator=(const PersistentObjectManager&) = delete;

    // The path interface, kept by the concrete manager. Index -1 when the path is new and create is
    // false. No lock: callers hold the file lock.
    virtual int32_t PathToIndex(const LabelledString& path, bool create) = 0;
    virtual int32_t PathToIndex(const std::string& path, bool create) = 0;
    // The path as first registered (letter case kept); empty for an unknown index.
    virtual std::string IndexToPath(int32_t index) = 0;
    virtual LabelledString IndexToPathLabelled(int32_t index) = 0;

    void Lock() { m_FileLock.Lock(); }
    void Unlock() { m_FileLock.Unlock(); }

    // Paths and files. These take no lock: callers hold the file lock.
    // Name -> target for files stored elsewhere; an existing remap is kept, an empty target removes.
    void SetPathRemap(const std::string& name, const std::string& target);
    // The entry, opening the file first when needed; null for an index without entry.
    SerializedFileEntry* GetFileEntry(int32_t index);
    SerializedFileEntry* GetFileEntryByPath(const std::string& path);
    SerializedFile* GetSerializedFile(const std::string& path);
    SerializedFile* GetSerializedFile(int32_t index);
    // Under the file lock: the path is known and its file open.
    bool IsFileLoaded(const std::string& path);
    // Slot 0 is the file being read, slot 1 the file being written; clearing stores -1.
    void SetActiveFile(int slot, int32_t serializedFileIndex);
    void ClearActiveFile(int slot);
    int32_t GetReadingFileIndex() const { return m_ReadingFileIndex; }

    // Streams: the serialized files of asset bundles, opened explicitly.
    // False when the name's file is open already (logged), the file is missing or cannot be opened.
    // length -1 reads to the end of the file.
    bool LoadStream(const std::string& name, const std::string& filePath, uint32_t openFlags, uint32_t offset,
                    int64_t length);
    void UnloadStream(const std::string& name, bool freeDestroyedList);
    bool IsStreamLoaded(const std::string& name);
    void UnloadAllStreams();
    // Closes every open file that is no stream and holds no destroyed object; prints the counts.
    void UnloadUnusedSerializedFiles();
    void CloseAllFiles();

    // Destroyed stored objects.
    void MakeObjectUnpersistent(int32_t instanceID, bool recordDestroyed) override;
    // No lock: callers hold the file lock.
    void RecordDestroyedObject(int32_t instanceID);
    bool IsDestroyed(const SerializedFileEntry& entry, int64_t localID) const;
    // The open file that still stores the object; null otherwise. No lock.
    SerializedFile* FindFileContainingObject(int32_t index, int64_t localID);

    // References and instance ids.
    // Under the file lock; the file is not opened.
    int32_t InstanceIDFromPathAndFileID(const std::string& path, int64_t localID);
    // Relative to the referencing file; 0 for a null or unresolvable reference. No lock.
    int32_t FileReferenceToInstanceID(int32_t referencingFileIndex, const FileReference& reference);
    // Relative to the file being read.
    int32_t FileReferenceToInstanceID(const FileReference& reference) override;
    // The reference in the file being written, which gains an external reference when needed; (0, 0)
    // for id 0, an id the remapper does not hold, or when no file is being written. No lock.
    FileReference InstanceIDToFileReference(int32_t instanceID) override;
    // Locked forwards to the remapper. Not found: index -1, local id 0.
    bool InstanceIDToSerializedObjectKey(int32_t instanceID, int32_t& serializedFileIndex, int64_t& localID);
    int32_t SerializedObjectKeyToInstanceID(int32_t serializedFileIndex, int64_t localID);
    int64_t InstanceIDToLocalID(int32_t instanceID);
    std::string InstanceIDToPath(int32_t instanceID);
    bool RemoveInstanceIDsOfPath(const std::string& path);
    void GetLoadedInstanceIDsOfStream(const std::string& path, InstanceIDSet& instanceIDs);
    void GetInstanceIDsOfFile(const std::string& path, InstanceIDSet& instanceIDs);
    void GetInstanceIDsOfFile(const std::string& path, dynamic_array<int32_t>& instanceIDs);
    // The remapper; callers hold the file lock.
    InstanceIdRemapper& GetRemapper() { return *m_Remapper; }

    // Questions about stored objects.
    bool IsObjectAvailable(int32_t instanceID) override;
    const ClassRecord* GetStoredClass(const std::string& path, int64_t localID);
    const ClassRecord* GetStoredClassOfInstanceID(int32_t instanceID);
    // No lock; also gives the (index, local id) pair.
    const ClassRecord* GetStoredClassOfInstanceIDUnlocked(int32_t instanceID, int32_t& serializedFileIndex,
                                                          int64_t& localID);
    const ClassRecord* GetClassOfInstanceID(int32_t instanceID);
    int32_t GetClassIDOfInstanceID(int32_t instanceID);
    void GetStoredClassesOfInstanceIDs(const dynamic_array<int32_t>& instanceIDs,
                                       dynamic_array<const ClassRecord*>& classes);
    void GetStoredClassesOfInstanceIDs(const dynamic_array<int32_t>& instanceIDs,
                                       dynamic_array<const ClassRecord*>& classes,
                                       dynamic_array<std::pair<int32_t, int64_t>>& references);
    void GetObjectsOfFile(const std::string& path, dynamic_array<int64_t>& localIDs,
                          dynamic_array<const ClassRecord*>& classes);
    // Creatable local ids of the file in ascending order, less the destroyed ones.
    void GetStoredLocalIDs(const std::string& path, dynamic_array<int64_t>& localIDs);
    // Empty when the file opened fine or does not exist. Opens the file when it is not open; the
    // first failed open of a file logs this text as an error.
    std::string GetLoadErrorMessage(const std::string& path);

    // Producing and the pending table.
    // Null, without a message, when the file does not store the local id; null with "Could not
    // produce class with ID %d." when its class cannot be made. An object stored with a script is
    // handed to the produced-script binder. Callers hold the file lock (the remapper may grow).
    Object* ProduceObject(SerializedFile& file, int32_t serializedFileIndex, int64_t localID, int32_t instanceID,
                          ObjectCreationMode mode);
    // The production step once the file has given the stored class id.
    Object* ProduceObject(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode);
    PendingObjectRecord* GetOrProducePending(SerializedFile& file, int32_t serializedFileIndex, int64_t localID,
                                             int32_t instanceID, bool requested);
    // Looks up the pending records of a batch of ids that a file load is about to produce (0 for
    // none), so that their buckets are in the cache when each is produced. Changes nothing.
    enum { kPendingTouchBatch = 8 };
    void TouchPendingBuckets(const int32_t* instanceIDs, int32_t count);
    Object* FindPendingObject(int32_t instanceID);
    // Only objects whose read has finished; never loads.
    Object* FindReadPendingObject(int32_t instanceID) override;
    bool HasPendingObjects();
    bool HasUnrequestedPending();
    void SetReadFinished(int32_t instanceID);

    // Loading.
    // Ids of 1 and above; null when it cannot be produced, or while this thread is inside a read.
    Object* LoadObjectByInstanceID(int32_t instanceID) override;
    // Live, pending or freshly produced (not read); used while reading.
    Object* GetOrProduceObject(int32_t instanceID) override;
    // Produces and reads now; the object stays pending.
    Object* LoadObjectThreaded(int32_t instanceID);
    void ReadUnrequestedPending();
    // count -1 loads every stored object; instanceIDs receives the ids (ignored then). Scene mode
    // gives the file's objects ids from the remapper's window. kLoadFileFailed when the file has no
    // open reader or its ids cannot be given.
    LoadFileResult LoadFileObjects(const std::string& path, const int64_t* localIDs, int32_t* instanceIDs,
                                   int32_t count, bool sceneMode, LoadProgress& progress);
    // Every object of the file, integrated before it returns.
    LoadFileResult LoadFileSynchronously(const std::string& path);
    void LoadObjectsByInstanceID(const int32_t* instanceIDs, int32_t count, LoadProgress& progress);
    // Sets to 0 every id that is pending or live.
    void RemoveAlreadyLoaded(int32_t* instanceIDs, int32_t count);
    bool ReloadFromDisk(Object& object);

    // Handing over to the main thread.
    // Adds every pending object to the queue; records stay. The caller holds the pending lock.
    void CollectPending(LoadedObjectQueue& queue);
    // Takes the pending lock, collects, and resets the table.
    void CollectPendingAndReset(LoadedObjectQueue& queue);
    void IntegrateAllPending();
    void ReadRemainingAndIntegrate();
    // The ids of all pending objects in awake order, appended to a load operation's id stream.
    void WritePendingInstanceIDs(dynamic_array<int32_t>& idStream);
    void TakePendingIntoQueue(const int32_t* instanceIDs, int32_t count, LoadedObjectQueue& queue);
    // The caller holds the pending lock (taken once); it is released on every path.
    Object* IntegratePendingObject(int32_t instanceID);
    Mutex& GetPendingLock() { return m_PendingLock; }

    // Set once by the quit path; loads stop between two objects.
    void SetAbort() { m_Abort = 1; }
    // A scene load clears the request around its level file, so that neither a request left
    // standing from before nor one made while the file loads cuts short the loads after it.
    void ClearAbort() { m_Abort = 0; }
    bool IsAborted() const { return m_Abort != 0; }

protected:
    // The concrete manager grows these with its path table, one element per new index.
    void AddEmptyFileEntry();

private:
    // The record carries its key, so the table holds the records themselves: a bucket is one record,
    // a third smaller than a (key, record) pair, which a large file's table feels in memory traffic.
    struct PendingRecordTraits
    {
        typedef PendingObjectRecord Bucket;
        typedef PendingObjectRecord Element;
        static const int32_t& KeyOf(const Bucket& bucket) { return bucket.instanceID; }
        static Bucket Sentinel(const int32_t& key) { return Bucket{key, false, false, nullptr}; }
    };
    typedef OpenHashDetail::Table<int32_t, PendingRecordTraits, JenkinsIntHash, OpenHashEqual> PendingTable;

    void BuildReferenceTables(int32_t index, SerializedFile& file);
    void EmptyReferenceTables(int32_t index);
    void CloseEntry(SerializedFileEntry& entry, int32_t index);
    const std::string* FindPathRemap(const std::string& name) const;
    void ResetPendingTable();
    void ReadPendingRecordObject(SerializedFile& file, int32_t index, int64_t localID, Object& object,
                                 bool persistent);
    void ReservePending(size_t count);
    void FinishPendingRead(int32_t instanceID);
    static void StepProgress(LoadProgress& progress);
    static void CallObjectLoaded(LoadProgress& progress, int32_t instanceID);
    void IntegrateQueue(LoadedObjectQueue& queue);

    // File table and the two reference tables of every file, indexed by serialized file index.
    dynamic_array<SerializedFileEntry> m_Files;
    // (global index, file id in this file), sorted by global index.
    std::vector<ReferenceTable, StlAllocator<ReferenceTable, kMemSerialization>> m_FileIDTables;
    // (file id in this file, global index), sorted by file id.
    std::vector<ReferenceTable, StlAllocator<ReferenceTable, kMemSerialization>> m_GlobalIndexTables;
    InstanceIdRemapper* m_Remapper;
    // Sorted by name, ignoring ASCII case.
    std::vector<std::pair<std::string, std::string>,
                StlAllocator<std::pair<std::string, std::string>, kMemSerialization>>
        m_PathRemaps;
    int32_t m_ReadingFileIndex;
    int32_t m_WritingFileIndex;
    std::set<std::string, std::less<std::string>, StlAllocator<std::string, kMemSerialization>> m_LoadedStreams;

    Mutex m_FileLock;
    Mutex m_PendingLock;
    Mutex m_StreamSetLock;

    PendingTable m_Pending;
    uint8_t m_Abort;
};

// What binds a freshly produced object to the script its file stores for it, before any of its
// fields is read: script behaviours live above this library and install it from their class
// start-up. Called only when the stored script reference is not null, with the reference translated
// to an instance id (0 when it names no reachable file); it must not load objects. Null clears it;
// set on the main thread while no file is read.
typedef void (*ProducedScriptBinder)(Object& produced, int32_t scriptInstanceID);
void SetProducedScriptBinder(ProducedScriptBinder binder);
ProducedScriptBinder GetProducedScriptBinder();

// The global manager; null before CreatePersistentObjectManager and after its destruction.
PersistentObjectManager* GetPersistentObjectManager();
// Allocates the manager (label Manager, alignment 16) and publishes it; nothing when it exists.
void CreatePersistentObjectManager();
void DestroyPersistentObjectManager();

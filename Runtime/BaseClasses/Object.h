#pragma once
// Object: the base of every engine object (game objects, components, assets, global managers). It
// carries the instance id through which every reference in the engine is resolved, one packed bit
// word (memory label, hide flags, persistent flag, runtime type index), a list of event callbacks,
// and the managed object that stands for it in scripts together with the GC handle that keeps that
// managed object alive.
//
// Every live object is entered in one process-wide object table (instance id -> object) from its
// creation until its teardown. Objects are created by their class's factory (Object::CreateByFactory)
// and destroyed only through the table's destruction functions, which run the complete destructor
// and free the memory with the object's own label; `delete` is not available on objects.
//
// Threads: an object's own fields are written by the main thread, except that a loading thread
// constructs objects and sets their type index and persistent flag before it publishes them in the
// table, and that the scripting layer sets the cached managed object under the object mutex. The
// table's writers hold the object mutex; main-thread lookups do not take it, other threads do
// (FindByInstanceIDLocked). Destructors, PrepareForDestruction and event callbacks run with the
// object mutex held and must not take it again.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <new>

class Mutex;
template<class T>
class dynamic_array;

// The transfer kinds behind the six serialization operations.
class StreamedBinaryWriter;
class StreamedBinaryReader;
class StreamedBinaryReaderSwapped;
class PPtrRemapper;
class TypeTreeGenerator;
class SafeBinaryReader;

// The modes of Object::AfterLoad: who changed the object.
enum AfterLoadMode : int32_t
{
    kAfterLoadChangedInPlace = 0,   // a copy of serialized data, a reset by code
    kAfterLoadFromSerializedFile = 3,
    kAfterLoadCreatedByCode = 4,    // made by code or cloned
    kAfterLoadActivation = 8,       // woken by an activation pass
    kAfterLoadAnimatedProperty = 16,
};
// Modes with any of these bits count as load-like: classes that distinguish update silently.
inline bool IsLoadLikeAfterLoadMode(int32_t mode)
{
    return (mode & (1 | 4 | 8)) != 0;
}

// Bits of RestrictedOperationFlags (GetGlobalFlag / SwapGlobalFlag).
enum RestrictedOperationFlags : int32_t
{
    // Physics trigger and contact callbacks, animation events and similar callbacks are running:
    // immediate destruction is refused.
    kRestrictedDuringCallbacks = 1,
    // The loader's after-load and consistency passes are running.
    kRestrictedDuringAfterLoad = 4,
};

// In a class's declaration: the serialization slots it implements with its one transfer routine,
// which its source file defines and closes with IMPLEMENT_OBJECT_SERIALIZE (ObjectSerialize.h).
#define DECLARE_OBJECT_SERIALIZE()                                                                       \
    void SerializeWrite(StreamedBinaryWriter& transfer) override;                                         \
    void SerializeRead(StreamedBinaryReader& transfer) override;                                          \
    void SerializeTypeTree(TypeTreeGenerator& transfer) override;                                         \
    void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) override;                            \
    void SerializeCheckedRead(SafeBinaryReader& transfer) override;                                       \
    template<class TransferFunction>                                                                      \
    void Transfer(TransferFunction& transfer)

// Kinds passed to event callbacks; Object itself sends only kObjectEventWillDestroy.
enum ObjectEventKind : int32_t
{
    kObjectEventWillDestroy = 2,
};

typedef void (*ObjectEventCallback)(void* userData, Object* object, int eventKind);

// One registered event callback; nodes come from the "EventManager" pool. A node on a list holds
// one reference for the list; a notification walk holds one more while it passes.
struct EventCallbackNode
{
    void* userData;
    EventCallbackNode* next;
    ObjectEventCallback callback;
    int32_t referenceCount;
};

class Object
{
public:
    enum
    {
        kMemoryLabelBits = 11,
        kHideFlagsBits = 7,
        kHideFlagsMask = 0x7F,
    };

    // Stores the low 11 bits of the label; hide flags 0, not persistent, no type, id 0. The mode
    // is not stored: CreateByFactory acts on it.
    Object(MemoryLabel label, ObjectCreationMode mode);
    // Only Object's part of the chain: the table frees the memory after the complete destructor.
    // Inline, like the other empty destructors of the chain, so that a derived class's destructor
    // runs them without a call each.
    virtual ~Object() {}

    // Called by teardown after the object has left the table and before its managed object is
    // released.
    virtual void PrepareForDestruction() {}
    // After the object was read, created or cloned; see AfterLoadMode.
    virtual void AfterLoad(int32_t mode) { (void)mode; }
    // On the loading thread right after the object's data was read.
    virtual void AfterLoadThreaded() {}
    // After loading and after copying serialized data: repairs links.
    virtual void CheckConsistency() {}
    virtual void ResetToDefaults() {}
    // The second reset step, right after ResetToDefaults when code makes an object.
    virtual void PostReset() {}
    // Every class returns its own record.
    virtual const ClassRecord* GetClassRecord() const;
    // "" unless the class keeps a name.
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    // Keeps flags & 0x7F.
    virtual void SetHideFlags(uint32_t flags);
    // Bytes of memory the object holds of its own.
    virtual uint32_t GetDataMemorySize() const { return 0; }
    // Non-null: takes a strong GC handle for the managed object and caches both (a handle held
    // before is not released; the scripting layer binds only objects that have none). Null: detaches
    // and releases the cached managed object, if any.
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    // True when objects of one class can differ in their stored layout.
    virtual bool IsTypeTreePerInstance() const { return false; }

    // The six transfer back ends; each class implements them with one Transfer body.
    virtual void SerializeWrite(StreamedBinaryWriter& transfer) { (void)transfer; }
    virtual void SerializeRead(StreamedBinaryReader& transfer) { (void)transfer; }
    virtual void SerializeRemap(PPtrRemapper& transfer) { (void)transfer; }
    virtual void SerializeTypeTree(TypeTreeGenerator& transfer) { (void)transfer; }
    virtual void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) { (void)transfer; }
    virtual void SerializeCheckedRead(SafeBinaryReader& transfer) { (void)transfer; }

    // Object contributes no fields; derived bodies call their base's Transfer first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        (void)transfer;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_MemoryLabel); }
    uint32_t GetRuntimeTypeIndex() const { return m_RuntimeTypeIndex; }
    // Stores the type index of GetClassRecord()'s record; an unnumbered class stores "no type".
    void SetRuntimeType();
    bool IsPersistent() const { return m_IsPersistent != 0; }
    void SetIsPersistent(bool persistent) { m_IsPersistent = persistent ? 1u : 0u; }
    uint32_t GetHideFlags() const { return m_ObjectHideFlags; }
    bool IsKeptOnSceneReplace() const { return m_KeepOnSceneReplace != 0; }
    void SetKeptOnSceneReplace(bool keep) { m_KeepOnSceneReplace = keep ? 1u : 0u; }
    // The name of the object's class by its type index; "" while it has none.
    const char* GetClassName() const;
    // One range test: true when the object's class is the record's class or derived from it.
    bool IsDerivedFrom(const ClassRecord& record) const { return record.ContainsTypeIndex(m_RuntimeTypeIndex); }

    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    ScriptingGCHandle GetScriptingGCHandle() const { return m_ScriptingGCHandle; }

    // Event callbacks, main thread. The newest registration runs first; duplicates are allowed.
    // False only when no node could be had (the pool does not exist or is out of memory).
    bool RegisterEventCallback(ObjectEventCallback callback, void* userData);
    // Removes the newest node matching both; nothing when none does.
    void UnregisterEventCallback(ObjectEventCallback callback, void* userData);
    bool HasEventCallback(ObjectEventCallback callback, void* userData) const;
    // Calls every callback on the list as it stands now, newest first; a callback may unregister
    // itself or others (they are then not called), and nodes it adds are not called.
    void NotifyEventCallbacks(int eventKind);

    // The object table. Instance ids of objects made at run time are negative and even, counting
    // down from -12; loaded objects have positive ids; 0 means no object.

    // Under the mutex: the next run-time id, the type index, insertion.
    static void AssignInstanceID(Object* object);
    // Under the mutex: insertion under the id the object already has. False when the id is taken
    // (the object stays unregistered) or cannot be stored.
    static bool RegisterInstanceID(Object* object);
    // Type index and insertion; the caller holds the mutex.
    static bool RegisterLoadedObject(Object* object);
    // Null when the record is null, has no factory or the factory gives null. With an id the
    // object gets it and its type; kCreateAndRegister inserts under the mutex, kCreateUnderHeldMutex
    // inserts without locking, kCreateUnregistered leaves the insertion to the caller. Without an id
    // it gets the next run-time id and is inserted (without locking only for kCreateUnderHeldMutex).
    static Object* CreateByFactory(const ClassRecord* record, int32_t instanceID, MemoryLabel label,
                                   ObjectCreationMode mode);
    // Main thread, not threaded: the lock-free lookup, loading a positive id that is not in memory.
    // Threaded: the persistent object manager finds or produces the object safely.
    static Object* FindByInstanceID(int32_t instanceID, bool threaded = false);
    // Threaded: a lookup under the mutex, else the object the persistent object manager has read
    // but not yet registered; never loads. Not threaded: as FindByInstanceID.
    static Object* FindByInstanceIDLocked(int32_t instanceID, bool threaded);
    // The object in the table, or whether the persistent object manager can load the id.
    static bool InstanceIDExists(int32_t instanceID);

    // With the mutex held: event kind 2 and release of the event list, erasure, PrepareForDestruction,
    // id 0, release of the managed object.
    // The erasure tries first the table bucket where a lookup found the object (InstanceIDMap::
    // FindHashed): callers that resolved the id just before save the probe.
    void TearDown(uint32_t tableSlotHint = InstanceIDMap::kNoSlotHint);

    // Where the managed layer reads the instance id inside a native object: right after the
    // pointer to the table of virtual operations.
    static size_t GetOffsetOfInstanceIDInCPlusPlusObject() { return sizeof(void*); }

    // Factories construct objects in place in memory from the memory manager; this is the
    // deallocation that such a construction would name, and it frees nothing.
    static void operator delete(void*, void*) {}

protected:
    // Only the object table frees objects, and it never calls the deleting destructor; a plain
    // `delete` of an object does not compile outside the class tree.
    static void operator delete(void* memory);

private:
    static void InsertUnlocked(Object* object);
    void ReleaseEventCallbacks();

    int32_t m_InstanceID;

    // The bit word, least significant field first.
    uint32_t m_MemoryLabel : 11;
    // Set while a replacing scene load must keep the object (it survives with a DontDestroyOnLoad
    // object); the scene sweep passes such objects over.
    uint32_t m_KeepOnSceneReplace : 1;
    uint32_t m_UnusedBits : 1;
    uint32_t m_ObjectHideFlags : 7;
    uint32_t m_IsPersistent : 1;
    uint32_t m_RuntimeTypeIndex : 11;

    EventCallbackNode* m_EventCallbacks;
    ScriptingGCHandle m_ScriptingGCHandle;
    ScriptingObjectPtr m_CachedScriptingObject;
};

// The factory of a concrete class, for its ClassRecord: the host's size of T with the label and
// alignment 16, then T's constructor. Null when the memory cannot be had.
template<class T>
Object* ObjectFactory(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(T), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) T(label, mode) : nullptr;
}

// The next run-time instance id (negative, even, never repeated), under the object mutex; for
// handles that share the objects' id space, such as scene handles.
int32_t AllocateRunTimeInstanceID();

// The object mutex: not to be taken again by a thread that holds it.
Mutex& GetObjectMutex();
void LockObjectMutex();
void UnlockObjectMutex();

// Null for ids below 1; otherwise the object in memory or loaded by the persistent object manager
// (null when it cannot be produced or while the manager is already reading).
Object* ReadObjectByInstanceID(int32_t instanceID);

// Destruction: teardown, the complete destructor, then the memory freed with the object's label.
// Null does nothing. A persistent object is first recorded as destroyed in its file.
void DestroyObjectNow(Object* object);
// Forgets the id's file entry, then destroys the object when it is in memory.
void DestroyObjectByInstanceID(int32_t instanceID);
// As DestroyObjectNow without the persistent step.
void DestroyObjectLocked(Object* object);
// Without taking the mutex: callers hold it or run single-threaded.
void DestroyObjectWithoutLock(Object* object);
// Destructor and free, for an object that was never entered in the table.
void DeleteUnregisteredObject(Object* object);
// How many objects have been torn down or deleted since start-up (and once more when the table
// goes away): a holder of raw pointers found by instance id needs to look them up again only when
// the count has moved since it last found them all. Read before the look-ups: a teardown counts
// after its erasure. Lock-free; any thread.
inline uint64_t GetDestroyedObjectCount();

// Appends every object whose class is the record's class or derived from it; sort orders the whole
// array (including what it held) by ascending instance id. Main thread. A null record adds nothing.
void CollectObjectsOfType(const ClassRecord* record, dynamic_array<Object*>& out, bool sort);
void CollectInstanceIDsOfType(const ClassRecord* record, dynamic_array<int32_t>& out, bool sort);
// Class ids end with -1; unregistered ids are skipped; each object is appended once; no sorting.
void CollectObjectsOfTypes(dynamic_array<Object*>& out, const int32_t* classIDs);
void CollectInstanceIDsOfTypes(dynamic_array<int32_t>& out, const int32_t* classIDs);
// Sets to 0 every id of the array that is in the table.
void ZeroLoadedInstanceIDs(int32_t* instanceIDs, size_t count);

// RestrictedOperationFlags: read, and replace returning the previous value. Main thread.
int32_t GetGlobalFlag();
int32_t SwapGlobalFlag(int32_t flags);

// The runtime initialisation entry of the object module (order 0) and its clean-up: the type
// registry, the object table and the class Object; the clean-up frees the table and the registry
// (objects still in the table are not destroyed).
void ObjectModuleInitialize(void* userData);
void ObjectModuleCleanup(void* userData);

// The "EventManager" pool of event callback nodes: created and destroyed by its own runtime
// initialisation entry.
void CreateEventCallbackPool(void* userData);
void DestroyEventCallbackPool(void* userData);

namespace ObjectDetail
{
extern InstanceIDMap* g_InstanceIDMap;
// Written with the object mutex held (or single-threaded), read without it.
extern uint64_t g_DestroyedObjectCount;
// An object that runs foreign code on this thread (a game object delivering a message) and must
// learn whether that code destroyed it. Frames nest; the innermost is the list's head.
struct DestructionWatch
{
    const Object* object;
    DestructionWatch* outer;
    bool destroyed;
};
extern constinit thread_local DestructionWatch* t_DestructionWatches;
// The threaded form, id 0, and ids that are missing or map to null.
Object* FindByInstanceIDSlow(int32_t instanceID, bool threaded);
}

// Watches one object for the scope's lifetime: `Destroyed()` answers whether it was torn down on
// this thread since.
class ScopedDestructionWatch
{
public:
    explicit ScopedDestructionWatch(const Object* object)
        : m_Watch{object, ObjectDetail::t_DestructionWatches, false}
    {
        ObjectDetail::t_DestructionWatches = &m_Watch;
    }
    ~ScopedDestructionWatch() { ObjectDetail::t_DestructionWatches = m_Watch.outer; }
    ScopedDestructionWatch(const ScopedDestructionWatch&) = delete;
    ScopedDestructionWatch& operator=(const ScopedDestructionWatch&) = delete;

    bool Destroyed() const { return m_Watch.destroyed; }

private:
    ObjectDetail::DestructionWatch m_Watch;
};

// The object table; null outside the object module's lifetime.
inline InstanceIDMap* GetInstanceIDMap()
{
    return ObjectDetail::g_InstanceIDMap;
}

inline uint64_t GetDestroyedObjectCount()
{
    return __atomic_load_n(&ObjectDetail::g_DestroyedObjectCount, __ATOMIC_ACQUIRE);
}

inline Object* Object::FindByInstanceID(int32_t instanceID, bool threaded)
{
    if (!threaded && instanceID != 0)
    {
        const InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
        if (map != nullptr)
        {
            if (Object* object = map->Find(instanceID))
                return object;
        }
    }
    return ObjectDetail::FindByInstanceIDSlow(instanceID, threaded);
}

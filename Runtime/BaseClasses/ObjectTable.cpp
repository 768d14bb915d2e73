#include "Runtime/BaseClasses/Object.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <new>

namespace ObjectDetail
{
constinit InstanceIDMap* g_InstanceIDMap = nullptr;
constinit uint64_t g_DestroyedObjectCount = 0;
constinit thread_local DestructionWatch* t_DestructionWatches = nullptr;
constinit ObjectPersistence* g_ObjectPersistence = nullptr;
}

namespace
{
constexpr const char* kReservedInstanceIDFormat = "Instance id %d cannot be entered in the object table.";

// Run-time ids are the counter minus 2: the first one handed out is -12. Changed under the mutex.
constinit int32_t g_InstanceIDCounter = -10;
constinit int32_t g_RestrictedOperationFlags = 0;

// The object mutex lives in static storage and is constructed by the module's initialisation.
alignas(Mutex) constinit unsigned char g_ObjectMutexStorage[sizeof(Mutex)] = {};
constinit bool g_ObjectMutexConstructed = false;

RuntimeInitCleanupRegistrar g_ObjectModuleRegistrar(&ObjectModuleInitialize, &ObjectModuleCleanup, 0, nullptr);

Mutex& ObjectMutex()
{
    return *reinterpret_cast<Mutex*>(g_ObjectMutexStorage);
}

int32_t NextRunTimeInstanceID()
{
    g_InstanceIDCounter = static_cast<int32_t>(static_cast<uint32_t>(g_InstanceIDCounter) - 2u);
    return g_InstanceIDCounter;
}

// After a write under the mutex. Only rebuilds on other threads retire arrays, so the thread is
// asked only when there is something to free.
inline void ReleaseRetiredBucketsOnMainThread(InstanceIDMap& map)
{
    if (map.HasRetiredBuckets() && CurrentThreadIsMainThread())
        map.ReleaseRetiredBuckets();
}

// Atomic although the writers hold the mutex: readers do not take it. After the erasure and with
// release order, so that a reader whose load of the count sees this step finds the erasure too.
void CountDestroyedObject()
{
    __atomic_fetch_add(&ObjectDetail::g_DestroyedObjectCount, 1u, __ATOMIC_RELEASE);
}

bool IsReservedInstanceID(int32_t instanceID)
{
    return instanceID == 0 || instanceID == InstanceIDMap::kEmptyKey || instanceID == InstanceIDMap::kDeletedKey;
}

void FreeObjectStorage(Object* object)
{
    const MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

bool InstanceIDLess(const Object* a, const Object* b)
{
    return a->GetInstanceID() < b->GetInstanceID();
}

// The records of a -1-terminated class-id list that the registry knows.
void ResolveClassIDs(const int32_t* classIDs, dynamic_array<const ClassRecord*>& records)
{
    if (classIDs == nullptr)
        return;
    for (const int32_t* id = classIDs; *id != -1; ++id)
    {
        if (const ClassRecord* record = FindClassByID(*id))
            records.push_back(record);
    }
}

template<class Append>
void CollectOfRecord(const ClassRecord* record, Append&& append)
{
    const InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    if (record == nullptr || map == nullptr)
        return;
    map->ForEach([&](int32_t, Object* object) {
        if (object != nullptr && record->ContainsTypeIndex(object->GetRuntimeTypeIndex()))
            append(object);
    });
}

template<class Append>
void CollectOfRecords(const int32_t* classIDs, Append&& append)
{
    const InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    if (map == nullptr)
        return;
    dynamic_array<const ClassRecord*> records(kMemTempAlloc);
    ResolveClassIDs(classIDs, records);
    if (records.empty())
        return;
    map->ForEach([&](int32_t, Object* object) {
        if (object == nullptr)
            return;
        for (const ClassRecord* record : records)
        {
            if (record->ContainsTypeIndex(object->GetRuntimeTypeIndex()))
            {
                append(object);
                return;
            }
        }
    });
}
}

Mutex& GetObjectMutex()
{
    return ObjectMutex();
}

void LockObjectMutex()
{
    if (g_ObjectMutexConstructed)
        ObjectMutex().Lock();
}

void UnlockObjectMutex()
{
    if (g_ObjectMutexConstructed)
        ObjectMutex().Unlock();
}

void Object::InsertUnlocked(Object* object)
{
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    if (map == nullptr)
        return;
    if (IsReservedInstanceID(object->m_InstanceID))
    {
        const std::string message = FormatString(kReservedInstanceIDFormat, object->m_InstanceID);
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    map->Insert(object->m_InstanceID, object);
    ReleaseRetiredBucketsOnMainThread(*map);
}

int32_t AllocateRunTimeInstanceID()
{
    LockObjectMutex();
    const int32_t instanceID = NextRunTimeInstanceID();
    UnlockObjectMutex();
    return instanceID;
}

void Object::AssignInstanceID(Object* object)
{
    if (object == nullptr)
        return;
    LockObjectMutex();
    object->m_InstanceID = NextRunTimeInstanceID();
    object->SetRuntimeType();
    InsertUnlocked(object);
    UnlockObjectMutex();
}

bool Object::RegisterInstanceID(Object* object)
{
    if (object == nullptr)
        return false;
    LockObjectMutex();
    InsertUnlocked(object);
    const bool registered = ObjectDetail::g_InstanceIDMap != nullptr &&
                            ObjectDetail::g_InstanceIDMap->Find(object->m_InstanceID) == object;
    UnlockObjectMutex();
    return registered;
}

bool Object::RegisterLoadedObject(Object* object)
{
    if (object == nullptr)
        return false;
    object->SetRuntimeType();
    InsertUnlocked(object);
    return ObjectDetail::g_InstanceIDMap != nullptr && ObjectDetail::g_InstanceIDMap->Find(object->m_InstanceID) == object;
}

Object* Object::CreateByFactory(const ClassRecord* record, int32_t instanceID, MemoryLabel label,
                                ObjectCreationMode mode)
{
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->SetRuntimeType();
        if (mode == kCreateAndRegister)
        {
            LockObjectMutex();
            InsertUnlocked(object);
            UnlockObjectMutex();
        }
        else if (mode == kCreateUnderHeldMutex)
            InsertUnlocked(object);
        return object;
    }

    const bool takeMutex = mode != kCreateUnderHeldMutex;
    if (takeMutex)
        LockObjectMutex();
    object->m_InstanceID = NextRunTimeInstanceID();
    object->SetRuntimeType();
    InsertUnlocked(object);
    if (takeMutex)
        UnlockObjectMutex();
    return object;
}

Object* ObjectDetail::FindByInstanceIDSlow(int32_t instanceID, bool threaded)
{
    if (threaded)
    {
        ObjectPersistence* manager = ObjectDetail::g_ObjectPersistence;
        return manager != nullptr ? manager->GetOrProduceObject(instanceID) : nullptr;
    }
    if (instanceID > 0)
        return ReadObjectByInstanceID(instanceID);
    return nullptr;
}

Object* Object::FindByInstanceIDLocked(int32_t instanceID, bool threaded)
{
    if (!threaded)
        return FindByInstanceID(instanceID, false);
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    Object* object = nullptr;
    if (map != nullptr && instanceID != 0)
    {
        LockObjectMutex();
        object = map->Find(instanceID);
        UnlockObjectMutex();
    }
    if (object != nullptr)
        return object;
    ObjectPersistence* manager = ObjectDetail::g_ObjectPersistence;
    return manager != nullptr ? manager->FindReadPendingObject(instanceID) : nullptr;
}

bool Object::InstanceIDExists(int32_t instanceID)
{
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    if (instanceID != 0 && map != nullptr && map->Find(instanceID) != nullptr)
        return true;
    ObjectPersistence* manager = ObjectDetail::g_ObjectPersistence;
    return manager != nullptr && manager->IsObjectAvailable(instanceID);
}

void Object::TearDown(uint32_t tableSlotHint)
{
    if (m_EventCallbacks != nullptr)
    {
        NotifyEventCallbacks(kObjectEventWillDestroy);
        ReleaseEventCallbacks();
    }
    // Only the entry of this object: a second object that was refused the same id must not take
    // the registered one's entry with it.
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    if (map != nullptr && m_InstanceID != 0 && map->EraseEntry(m_InstanceID, this, tableSlotHint))
        ReleaseRetiredBucketsOnMainThread(*map);
    CountDestroyedObject();
    for (ObjectDetail::DestructionWatch* watch = ObjectDetail::t_DestructionWatches; watch != nullptr;
         watch = watch->outer)
    {
        if (watch->object == this)
            watch->destroyed = true;
    }
    PrepareForDestruction();
    m_InstanceID = 0;
    if (m_CachedScriptingObject != nullptr)
        SetCachedScriptingObject(nullptr);
}

Object* ReadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID < 1)
        return nullptr;
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    if (map != nullptr)
    {
        if (Object* object = map->Find(instanceID))
            return object;
    }
    ObjectPersistence* manager = ObjectDetail::g_ObjectPersistence;
    return manager != nullptr ? manager->LoadObjectByInstanceID(instanceID) : nullptr;
}

void DestroyObjectNow(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
    {
        if (ObjectPersistence* manager = ObjectDetail::g_ObjectPersistence)
            manager->MakeObjectUnpersistent(object->GetInstanceID(), true);
    }
    DestroyObjectLocked(object);
}

void DestroyObjectByInstanceID(int32_t instanceID)
{
    if (ObjectPersistence* manager = ObjectDetail::g_ObjectPersistence)
        manager->MakeObjectUnpersistent(instanceID, false);
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    Object* object = map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
    if (object != nullptr)
        DestroyObjectLocked(object);
}

void DestroyObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    LockObjectMutex();
    DestroyObjectWithoutLock(object);
    UnlockObjectMutex();
}

void DestroyObjectWithoutLock(Object* object)
{
    if (object == nullptr)
        return;
    object->TearDown();
    FreeObjectStorage(object);
}

void DeleteUnregisteredObject(Object* object)
{
    if (object == nullptr)
        return;
    CountDestroyedObject();
    FreeObjectStorage(object);
}

void CollectObjectsOfType(const ClassRecord* record, dynamic_array<Object*>& out, bool sort)
{
    CollectOfRecord(record, [&](Object* object) { out.push_back(object); });
    if (sort)
        std::sort(out.begin(), out.end(), InstanceIDLess);
}

void CollectInstanceIDsOfType(const ClassRecord* record, dynamic_array<int32_t>& out, bool sort)
{
    CollectOfRecord(record, [&](Object* object) { out.push_back(object->GetInstanceID()); });
    if (sort)
        std::sort(out.begin(), out.end());
}

void CollectObjectsOfTypes(dynamic_array<Object*>& out, const int32_t* classIDs)
{
    CollectOfRecords(classIDs, [&](Object* object) { out.push_back(object); });
}

void CollectInstanceIDsOfTypes(dynamic_array<int32_t>& out, const int32_t* classIDs)
{
    CollectOfRecords(classIDs, [&](Object* object) { out.push_back(object->GetInstanceID()); });
}

void ZeroLoadedInstanceIDs(int32_t* instanceIDs, size_t count)
{
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    if (map == nullptr || instanceIDs == nullptr)
        return;
    // A whole file's ids hash all over the map: the buckets of later ids are asked for early.
    const size_t kPrefetchDistance = 8;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kPrefetchDistance < count)
            map->Prefetch(instanceIDs[i + kPrefetchDistance]);
        if (instanceIDs[i] != 0 && map->Find(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

int32_t GetGlobalFlag()
{
    return g_RestrictedOperationFlags;
}

int32_t SwapGlobalFlag(int32_t flags)
{
    const int32_t previous = g_RestrictedOperationFlags;
    g_RestrictedOperationFlags = flags;
    return previous;
}

void ObjectModuleInitialize(void*)
{
    if (!g_ObjectMutexConstructed)
    {
        new (g_ObjectMutexStorage) Mutex();
        g_ObjectMutexConstructed = true;
    }
    CreateTypeRegistry();
    if (ObjectDetail::g_InstanceIDMap == nullptr)
    {
        void* storage = NewWithLabel(sizeof(InstanceIDMap), kMemBaseObject, 16, __FILE__, __LINE__);
        if (storage != nullptr)
            ObjectDetail::g_InstanceIDMap = new (storage) InstanceIDMap(InstanceIDMap::kInitialBucketCount);
    }
    if (TypeRegistry* registry = GetTypeRegistry())
    {
        RegisterClass(*registry, ClassRegistration{nullptr, nullptr, "Object", "", 0, 24, kClassRecordUnnumbered, 0,
                                                   true, false, false, false, false, &g_ObjectClassRecord, nullptr,
                                                   nullptr, nullptr});
    }
}

void ObjectModuleCleanup(void*)
{
    InstanceIDMap* map = ObjectDetail::g_InstanceIDMap;
    ObjectDetail::g_InstanceIDMap = nullptr;
    // Every object the table held is now lost to look-ups.
    CountDestroyedObject();
    DeleteWithLabel(map, kMemBaseObject);
    DestroyTypeRegistry();
    if (g_ObjectMutexConstructed)
    {
        ObjectMutex().~Mutex();
        g_ObjectMutexConstructed = false;
    }
}

void SetObjectPersistence(ObjectPersistence* persistence)
{
    ObjectDetail::g_ObjectPersistence = persistence;
}

ObjectPersistence* GetObjectPersistence()
{
    return ObjectDetail::g_ObjectPersistence;
}

#include "Runtime/BaseClasses/LoadedObjectQueue.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TransformHierarchyAccess.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/CountingSortPass.h"

#include <algorithm>
#include <cstring>

namespace
{
constinit ScriptExecutionOrderFunction g_ScriptExecutionOrderFunction = nullptr;

// The stored pointer is not trusted: an earlier call of the same pass may have destroyed the object.
// An id that is not in memory is loaded when its file still has it; otherwise the entry is skipped.
Object* ResolveLoadedQueueEntry(const LoadedObjectQueue::Entry& entry)
{
    if (entry.instanceID == 0)
        return nullptr;
    if (const InstanceIDMap* map = GetInstanceIDMap())
    {
        if (Object* object = map->Find(entry.instanceID))
            return object;
    }
    return ReadObjectByInstanceID(entry.instanceID);
}

int32_t LoadedQueueExecutionOrder(const LoadedObjectQueue::Entry& entry)
{
    ScriptExecutionOrderFunction function = g_ScriptExecutionOrderFunction;
    if (function == nullptr)
        return 0;
    Object* behaviour = ResolveLoadedQueueEntry(entry);
    return behaviour != nullptr ? function(*behaviour) : 0;
}

// A function object rather than a function pointer, so that the sort inlines the comparison.
struct LoadedQueueEntryIDLess
{
    bool operator()(const LoadedObjectQueue::Entry& a, const LoadedObjectQueue::Entry& b) const
    {
        return a.instanceID < b.instanceID;
    }
};

// How far ahead the walks over a queue ask for the memory of later entries: the objects of a bulk
// load lie wherever the heap put them and their ids hash all over the instance-id map, so each
// entry would otherwise wait for memory twice.
constexpr size_t kLoadedQueuePrefetchDistance = 8;

void PrefetchLoadedQueueEntry(const LoadedObjectQueue::Entry& entry, const InstanceIDMap* map)
{
    __builtin_prefetch(entry.object);
    if (map != nullptr)
        map->Prefetch(entry.instanceID);
}

// Orders a queue by ascending instance id. Ids are unique, so every sort gives the same order; a
// large queue in the order of the pending table (a hash order) is sorted by its keys' digits, which
// costs a few passes instead of a comparison sort's log n.
void SortLoadedQueueEntries(dynamic_array<LoadedObjectQueue::Entry>& entries)
{
    typedef LoadedObjectQueue::Entry Entry;
    const size_t count = entries.size();
    if (count < 1024)
    {
        std::sort(entries.begin(), entries.end(), LoadedQueueEntryIDLess());
        return;
    }
    // Signed ids as unsigned keys in the same order, measured from the smallest.
    auto keyOf = [](const Entry& entry) { return static_cast<uint32_t>(entry.instanceID) ^ 0x80000000u; };
    uint32_t lowest = ~0u;
    uint32_t highest = 0;
    for (const Entry& entry : entries)
    {
        const uint32_t key = keyOf(entry);
        lowest = key < lowest ? key : lowest;
        highest = key > highest ? key : highest;
    }
    dynamic_array<Entry> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(count);
    if (scratch.size() != count)
    {
        std::sort(entries.begin(), entries.end(), LoadedQueueEntryIDLess());
        return;
    }
    enum { kDigitBits = 11, kDigitCount = 1 << kDigitBits };
    const uint32_t span = highest - lowest;
    Entry* from = entries.data();
    Entry* to = scratch.data();
    for (uint32_t shift = 0; shift < 32 && (shift == 0 || (span >> shift) != 0); shift += kDigitBits)
    {
        const auto digitOf = [keyOf, lowest, shift](const Entry& entry) {
            return ((keyOf(entry) - lowest) >> shift) & (kDigitCount - 1);
        };
        if (StableCountingSortPass<kDigitCount>(from, to, count, digitOf))
        {
            Entry* swap = from;
            from = to;
            to = swap;
        }
    }
    if (from != entries.data())
        memcpy(entries.data(), from, count * sizeof(Entry));
}

const ClassRecord* LoadedQueueClassOf(const Object& object)
{
    const ClassRecord* record = RuntimeTypeIndexToClass(object.GetRuntimeTypeIndex());
    return record != nullptr ? record : object.GetClassRecord();
}

bool IsSameClass(const ClassRecord* record, const ClassRecord* named)
{
    return named != nullptr && record == named;
}
}

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    g_ScriptExecutionOrderFunction = function;
}

ScriptExecutionOrderFunction GetScriptExecutionOrderFunction()
{
    return g_ScriptExecutionOrderFunction;
}

void LoadedObjectQueue::Init(MemoryLabel label)
{
    for (dynamic_array<Entry>& queue : m_Queues)
    {
        queue.free_memory();
        queue.set_memory_label(label);
    }
    m_TerrainDataClass = FindClassByName("TerrainData", false);
    m_AnimatorClass = FindClassByName("Animator", false);
    m_RigidbodyClass = FindClassByName("Rigidbody", false);
    m_Rigidbody2DClass = FindClassByName("Rigidbody2D", false);
    m_CanvasClass = FindClassByName("Canvas", false);
    m_LastTypeIndex = kRuntimeTypeIndexNone;
    m_LastClass = nullptr;
    m_LastQueue = kOtherObjectQueue;
}

LoadedObjectQueue::~LoadedObjectQueue()
{
    for (dynamic_array<Entry>& queue : m_Queues)
        queue.free_memory();
}

void LoadedObjectQueue::Reserve(size_t n)
{
    for (int i = kGameObjectQueue; i < kQueueCount; ++i)
        m_Queues[i].reserve(n);
}

int LoadedObjectQueue::ChooseQueue(const ClassRecord* record) const
{
    if (record == nullptr)
        return kOtherObjectQueue;
    // The first rule that matches decides: a RectTransform is a transform, and behaviours and 2D
    // colliders are taken before the rule for components.
    if (record->IsDerivedFrom(g_TransformClassRecord))
        return kTransformQueue;
    if (record == &g_MonoBehaviourClassRecord)
        return kMonoBehaviourQueue;
    if (record == &g_GameObjectClassRecord)
        return kGameObjectQueue;
    if (IsSameClass(record, m_TerrainDataClass))
        return kTerrainDataQueue;
    if (IsSameClass(record, m_AnimatorClass))
        return kAnimatorQueue;
    if (IsSameClass(record, m_RigidbodyClass) || IsSameClass(record, m_Rigidbody2DClass))
        return kRigidbodyQueue;
    if (record->IsDerivedFrom(g_Collider2DClassRecord))
        return kCollider2DQueue;
    if (IsSameClass(record, m_CanvasClass))
        return kCanvasQueue;
    if (record->IsDerivedFrom(g_ComponentClassRecord))
        return kComponentQueue;
    if (record->IsDerivedFrom(g_GameManagerClassRecord))
        return kGameManagerQueue;
    if (record == &g_MaterialClassRecord)
        return kMaterialQueue;
    if (record == &g_ShaderClassRecord)
        return kShaderQueue;
    if (record->IsDerivedFrom(g_TextureClassRecord))
        return kTextureQueue;
    return kOtherObjectQueue;
}

void LoadedObjectQueue::Add(Object* object)
{
    if (object == nullptr)
        return;
    // Bulk loads add long runs of one class: the choice for the last type index is kept.
    const uint32_t typeIndex = object->GetRuntimeTypeIndex();
    if (m_LastTypeIndex != typeIndex || m_LastClass == nullptr)
    {
        m_LastClass = LoadedQueueClassOf(*object);
        m_LastQueue = ChooseQueue(m_LastClass);
        m_LastTypeIndex = typeIndex;
    }
    m_Queues[m_LastQueue].push_back(Entry{object, object->GetInstanceID(), m_LastClass});
}

bool LoadedObjectQueue::Contains(const Object* object) const
{
    if (object == nullptr)
        return false;
    const int32_t instanceID = object->GetInstanceID();
    for (const Entry& entry : m_Queues[ChooseQueue(LoadedQueueClassOf(*object))])
    {
        if (entry.instanceID == instanceID)
            return true;
    }
    return false;
}

void LoadedObjectQueue::ClearQueue(int queue)
{
    if (queue >= 0 && queue < kQueueCount)
        m_Queues[queue].free_memory();
}

void LoadedObjectQueue::CollectInstanceIDs(dynamic_array<int32_t>& out) const
{
    out.reserve(out.size() + GetEntryCount());
    for (const dynamic_array<Entry>& queue : m_Queues)
    {
        for (const Entry& entry : queue)
            out.push_back(entry.instanceID);
    }
}

size_t LoadedObjectQueue::GetEntryCount() const
{
    size_t count = 0;
    for (const dynamic_array<Entry>& queue : m_Queues)
        count += queue.size();
    return count;
}

void LoadedObjectQueue::RegisterAll()
{
    LockObjectMutex();
    for (const dynamic_array<Entry>& queue : m_Queues)
        RegisterRange(queue.data(), queue.size());
    UnlockObjectMutex();
}

void LoadedObjectQueue::RegisterRange(const Entry* entries, size_t count)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kLoadedQueuePrefetchDistance < count)
            PrefetchLoadedQueueEntry(entries[i + kLoadedQueuePrefetchDistance], map);
        if (entries[i].object != nullptr)
            Object::RegisterLoadedObject(entries[i].object);
    }
}

void LoadedObjectQueue::AwakeRange(const Entry* entries, size_t count, int32_t mode)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Looked up again each time: an after-load call may have replaced the map.
        if (i + kLoadedQueuePrefetchDistance < count)
            PrefetchLoadedQueueEntry(entries[i + kLoadedQueuePrefetchDistance], GetInstanceIDMap());
        if (Object* object = ResolveLoadedQueueEntry(entries[i]))
            object->AfterLoad(mode);
    }
}

void LoadedObjectQueue::CheckConsistencyRange(const Entry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (Object* object = ResolveLoadedQueueEntry(entries[i]))
            object->CheckConsistency();
    }
}

void LoadedObjectQueue::AwakeOne(Object& object, int32_t mode)
{
    object.AfterLoad(mode);
}

void LoadedObjectQueue::SortAndAwakeQueue(int queue, int32_t mode)
{
    if (queue < 0 || queue >= kQueueCount)
        return;
    dynamic_array<Entry>& entries = m_Queues[queue];
    // Queues filled in id order (a file's objects produced one after another) need no sort.
    if (!std::is_sorted(entries.begin(), entries.end(), LoadedQueueEntryIDLess()))
        SortLoadedQueueEntries(entries);
    if (queue == kGameObjectQueue)
        AwakeQueueInAwakeContext(queue, mode);
    else
        AwakeRange(entries.data(), entries.size(), mode);
}

void LoadedObjectQueue::SortAndAwakeAll()
{
    for (int i = 0; i < kQueueCount; ++i)
        SortAndAwakeQueue(i, kAfterLoadFromSerializedFile);
}

void LoadedObjectQueue::RepairLoadedLinks()
{
    // Stored data alone can make links disagree, and each disagreement leaves a pointer that a
    // later destruction frees: a component linked to a game object that does not list it outlives
    // that game object, a game object listing a component linked elsewhere keeps it after its own
    // game object destroys it, and a transform whose parent and children disagree keeps a child
    // its parent frees (or walks a loop for ever). Transforms come first: a component's return to
    // its game object and the game objects' checks build hierarchies, which must hold live
    // children only. Components return before the game objects are checked, so that a game object
    // whose transform is merely unlisted gets it back rather than a new one.
    const int32_t previous = SwapGlobalFlag(kRestrictedDuringAfterLoad);
    for (const Entry& entry : m_Queues[kTransformQueue])
    {
        Object* object = ResolveLoadedQueueEntry(entry);
        if (object != nullptr && object->IsDerivedFrom(g_ComponentClassRecord))
            RepairLoadedTransformLinks(static_cast<Component&>(*object));
    }
    for (const dynamic_array<Entry>& queue : m_Queues)
    {
        for (const Entry& entry : queue)
        {
            Object* object = ResolveLoadedQueueEntry(entry);
            if (object != nullptr && object->IsDerivedFrom(g_ComponentClassRecord))
                static_cast<Component*>(object)->Component::CheckConsistency();
        }
    }
    CheckConsistencyRange(m_Queues[kGameObjectQueue].data(), m_Queues[kGameObjectQueue].size());
    SwapGlobalFlag(previous);
}

void LoadedObjectQueue::AwakeAll(int32_t mode, bool checkConsistency)
{
    if (checkConsistency)
    {
        CheckConsistencyRange(m_Queues[kGameObjectQueue].data(), m_Queues[kGameObjectQueue].size());
        CheckConsistencyRange(m_Queues[kTransformQueue].data(), m_Queues[kTransformQueue].size());
    }
    for (int i = 0; i < kQueueCount; ++i)
    {
        if (i == kMonoBehaviourQueue)
            SortBehavioursByExecutionOrder();
        const dynamic_array<Entry>& queue = m_Queues[i];
        if (checkConsistency && i != kGameObjectQueue && i != kTransformQueue)
            CheckConsistencyRange(queue.data(), queue.size());
        AwakeRange(queue.data(), queue.size(), mode);
    }
}

void LoadedObjectQueue::AwakeQueueInAwakeContext(int queue, int32_t mode)
{
    // Sending messages is refused while game objects wake; the previous context is put back even
    // when the queue is empty.
    const int32_t previous = SwapGlobalFlag(kRestrictedDuringAfterLoad);
    AwakeRange(m_Queues[queue].data(), m_Queues[queue].size(), mode);
    SwapGlobalFlag(previous);
}

void LoadedObjectQueue::SortBehavioursByExecutionOrder()
{
    dynamic_array<Entry>& behaviours = m_Queues[kMonoBehaviourQueue];
    if (behaviours.size() < 2)
        return;
    // The orders are looked up once: resolving an entry may load its object.
    struct Keyed
    {
        int32_t order;
        Entry entry;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(behaviours.size());
    for (const Entry& entry : behaviours)
        keyed.push_back(Keyed{LoadedQueueExecutionOrder(entry), entry});
    // Lower order first; equal orders run the larger instance id first.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.entry.instanceID > b.entry.instanceID;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        behaviours[i] = keyed[i].entry;
}

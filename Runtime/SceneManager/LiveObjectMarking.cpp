#include "Runtime/SceneManager/LiveObjectMarking.h"

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Transform/Transform.h"

const char* const kCalculateAllObjectReferencesMessage =
    "Internal: CalculateAllObjectReferences is not implemented when memory profiler is disabled. Enable memory "
    "profiler for the build";

namespace
{
constinit LiveObjectScriptFunctions g_ScriptFunctions = {};

// The mapping table kept between passes (see AllocateLiveObjectMappingMemory).
struct KeptMappingBlock
{
    void* memory;
    size_t bytes;
    size_t alignment;
};
constinit KeptMappingBlock g_KeptMapping = {nullptr, 0, 0};


void MarkWaitingReferences(LiveObjectMarker& marker);

// sparsehash keeps its bucket array to itself, but its end iterator points one past the last bucket.
const std::pair<const int32_t, int32_t>* MappingBuckets(const LiveObjectMapping& mapping)
{
    return mapping.end().pos - mapping.bucket_count();
}

// Asks for the first bucket of the id's probe in the mapping, which a lookup reads a little later.
void PrefetchMappingBucket(const LiveObjectMapping& mapping, int32_t instanceID)
{
    __builtin_prefetch(MappingBuckets(mapping) + (LiveObjectIDHash()(instanceID) & (mapping.bucket_count() - 1)));
}

// MarkLiveInstanceID for the walks of this file: the id waits with the others of the same walk.
void QueueLiveInstanceID(int32_t instanceID, LiveObjectMarker& marker)
{
    if (instanceID == 0)
        return;
    PrefetchMappingBucket(marker.table->mapping, instanceID);
    marker.pendingReferences[marker.pendingReferenceCount++] = instanceID;
    if (marker.pendingReferenceCount == LiveObjectMarker::kPendingReferenceCapacity)
        MarkWaitingReferences(marker);
}

void QueueLiveObjectOrNull(const Object* object, LiveObjectMarker& marker)
{
    if (object != nullptr)
        QueueLiveInstanceID(object->GetInstanceID(), marker);
}

// Looks every waiting id up first and then marks them in order: marking reads the marked bit at
// the time, so an id offered twice is still pushed once.
void MarkWaitingReferences(LiveObjectMarker& marker)
{
    const uint32_t count = marker.pendingReferenceCount;
    if (count == 0)
        return;
    marker.pendingReferenceCount = 0;
    LiveObjectTable& table = *marker.table;
    int32_t found[LiveObjectMarker::kPendingReferenceCapacity];
    for (uint32_t i = 0; i < count; ++i)
    {
        found[i] = FindMappedEntryIndex(table.mapping, marker.pendingReferences[i]);
        if (found[i] >= 0)
            __builtin_prefetch(&table.entries[found[i]]);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (found[i] >= 0 && !table.entries[found[i]].marked)
            MarkEntry(found[i], table, marker.markStack);
    }
}

void DrainMarkStack(LiveObjectMarker& marker)
{
    while (!marker.markStack.empty())
    {
        const int32_t index = marker.markStack.back();
        marker.markStack.pop_back();
        MarkObjectReferences(marker, index);
    }
}

void MarkGameObjectComponents(const GameObject& gameObject, LiveObjectMarker& marker)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        QueueLiveObjectOrNull(gameObject.GetComponentAtIndex(i), marker);
}

void MarkComponentGameObject(const Object& component, LiveObjectMarker& marker)
{
    QueueLiveObjectOrNull(static_cast<const Component&>(component).GetGameObject(), marker);
}

// The class rules; what they mark may still wait in the marker's queue when this returns.
void FollowReferences(LiveObjectMarker& marker, int32_t entryIndex)
{
    const LiveObjectEntry entry = marker.table->entries[entryIndex];
    Object& object = *entry.object;
    switch (entry.classID)
    {
    case kLiveObjectGameObjectClassID:
        // A scene game object is reached from its components, which are roots themselves.
        if (entry.persistent)
            MarkGameObjectComponents(static_cast<const GameObject&>(object), marker);
        return;
    case kLiveObjectTransformClassID:
    {
        const Transform& transform = static_cast<const Transform&>(object);
        if (entry.persistent)
            MarkComponentGameObject(object, marker);
        for (const Transform* child : transform.GetChildren())
            QueueLiveObjectOrNull(child, marker);
        QueueLiveObjectOrNull(transform.GetParent(), marker);
        return;
    }
    case kLiveObjectMonoBehaviourClassID:
        if (marker.table->includeScriptReferences && g_ScriptFunctions.markBehaviourReferences != nullptr)
        {
            if (entry.persistent)
                MarkComponentGameObject(object, marker);
            g_ScriptFunctions.markBehaviourReferences(marker, object);
            return;
        }
        break;
    default:
        break;
    }
    object.SerializeRemap(*marker.referenceVisitor);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The mapping's memory

void* AllocateLiveObjectMappingMemory(size_t bytes, size_t alignment)
{
    if (bytes < kLiveObjectMappingKeptMinimumBytes)
        return MallocWithLabel(bytes, alignment, kMemTempAlloc, 0, __FILE__, __LINE__);
    // A kept block serves a request it holds that is at least a quarter of it; a much smaller world
    // lets it go when its own table is freed.
    if (g_KeptMapping.memory != nullptr && bytes <= g_KeptMapping.bytes && bytes >= g_KeptMapping.bytes / 4 &&
        alignment <= g_KeptMapping.alignment)
    {
        void* memory = g_KeptMapping.memory;
        g_KeptMapping = {nullptr, 0, 0};
        return memory;
    }
    // Temporary memory, but not the frame-scoped kind that TempAlloc spills into on the main thread:
    // that must come back within a few frames, and this block may wait for the next pass.
    return MallocWithLabel(bytes, alignment, kMemTempOverflow, 0, __FILE__, __LINE__);
}

void FreeLiveObjectMappingMemory(void* memory, size_t bytes, size_t alignment)
{
    if (memory == nullptr)
        return;
    if (bytes < kLiveObjectMappingKeptMinimumBytes)
    {
        FreeWithLabel(memory, kMemTempAlloc);
        return;
    }
    // The block just freed is the latest pass's table: it replaces the one kept before.
    ReleaseKeptLiveObjectMappingMemory();
    g_KeptMapping = {memory, bytes, alignment};
}

void ReleaseKeptLiveObjectMappingMemory()
{
    if (g_KeptMapping.memory != nullptr)
        FreeWithLabel(g_KeptMapping.memory, kMemTempOverflow);
    g_KeptMapping = {nullptr, 0, 0};
}

size_t KeptLiveObjectMappingBytes()
{
    return g_KeptMapping.bytes;
}

// ---------------------------------------------------------------------------------------------
// The table and the marker

LiveObjectTable::LiveObjectTable(bool includeScripts)
    : entries(kMemTempAlloc), roots(kMemDynamicArray), rootCursor(0), mapping(), objectCount(0),
      includeScriptReferences(includeScripts)
{
    mapping.set_empty_key(kMappingEmptyKey);
    mapping.set_deleted_key(kMappingDeletedKey);
}

int32_t LiveObjectTable::AddEntry(Object& object)
{
    LiveObjectEntry entry;
    entry.object = &object;
    DescribeEntry(entry);
    entries.push_back(entry);
    return static_cast<int32_t>(entries.size() - 1);
}

void LiveObjectTable::DescribeEntry(LiveObjectEntry& entry)
{
    DescribeEntries(&entry, 1);
}

void LiveObjectTable::DescribeEntries(LiveObjectEntry* entries, size_t count)
{
    const TypeRegistry* registry = GetTypeRegistry();
    const RuntimeTypeTable* types = registry != nullptr ? &registry->GetRuntimeTypeTable() : nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        LiveObjectEntry& entry = entries[i];
        const Object& object = *entry.object;
        const uint32_t typeIndex = object.GetRuntimeTypeIndex();
        const ClassRecord* record = types != nullptr && typeIndex < types->count ? types->types[typeIndex] : nullptr;
        entry.classID = record != nullptr ? static_cast<uint32_t>(record->classID) : 0u;
        entry.marked = 0;
        entry.persistent = object.IsPersistent() ? 1u : 0u;
        entry.keep = (object.GetHideFlags() & 32u) != 0 ? 1u : 0u;
        entry.instanceID = object.GetInstanceID();
    }
}

LiveObjectMarker::LiveObjectMarker(LiveObjectTable& markedTable, ScriptingLivenessState* state)
    : livenessState(state), table(&markedTable), markStack(kMemDynamicArray), referenceVisitor(nullptr), functor(this),
      pendingReferenceCount(0)
{
    markStack.reserve(markedTable.entries.size());
    referenceVisitor = ZANTH_NEW(PPtrRemapper, kMemTempAlloc)(kLiveObjectVisitorTransferFlags, false);
    referenceVisitor->SetGenerateIDFunctor(&functor);
}

LiveObjectMarker::~LiveObjectMarker()
{
    ZANTH_DELETE(referenceVisitor, kMemTempAlloc);
}

int32_t MarkingReferenceFunctor::GenerateInstanceID(int32_t instanceID, uint32_t metaFlags)
{
    (void)metaFlags;
    QueueLiveInstanceID(instanceID, *m_Marker);
    return instanceID;
}

// ---------------------------------------------------------------------------------------------
// Marking operations

namespace
{
// One bit per class id below 256: the test runs once per marked object.
struct LeafClassBits
{
    uint64_t words[4];
};
constexpr LeafClassBits MakeLeafClassBits()
{
    const uint32_t leaves[] = {
        27,  // Texture
        28,  // Texture2D
        43,  // Mesh
        78,  // TagManager
        84,  // RenderTexture
        89,  // Cubemap
        115, // MonoScript
        117, // Texture3D
        142, // AssetBundle
        147, // ResourceManager
        149, // NetworkManager
        150, // PreloadData
        158, // WebCamTexture
        171, // SparseTexture
        187, // Texture2DArray
        188, // CubemapArray
    };
    LeafClassBits bits = {};
    for (uint32_t classID : leaves)
        bits.words[classID / 64] |= uint64_t{1} << (classID % 64);
    return bits;
}
constexpr LeafClassBits kLeafClassBits = MakeLeafClassBits();
} // namespace

bool IsLiveObjectLeafClass(uint32_t classID)
{
    return classID < 256 && ((kLeafClassBits.words[classID / 64] >> (classID % 64)) & 1) != 0;
}

void MarkEntry(int32_t entryIndex, LiveObjectTable& table, dynamic_array<int32_t>& stack)
{
    LiveObjectEntry& entry = table.entries[entryIndex];
    entry.marked = 1;
    if (!IsLiveObjectLeafClass(entry.classID))
    {
        // Its references are followed soon: start fetching the object now, its second cache line
        // too, where the fields of all but the smallest classes begin.
        __builtin_prefetch(entry.object);
        __builtin_prefetch(reinterpret_cast<const char*>(entry.object) + 64);
        stack.push_back(entryIndex);
    }
}

namespace
{
// The entry index of an unmarked candidate, or -1.
int32_t FindUnmarkedEntry(int32_t instanceID, LiveObjectTable& table)
{
    if (instanceID == 0)
        return -1;
    const int32_t index = FindMappedEntryIndex(table.mapping, instanceID);
    if (index < 0 || table.entries[index].marked)
        return -1;
    return index;
}
} // namespace

int32_t FindMappedEntryIndex(const LiveObjectMapping& mapping, int32_t instanceID)
{
    // The reserved keys would match empty or deleted buckets.
    if (instanceID == LiveObjectTable::kMappingEmptyKey || instanceID == LiveObjectTable::kMappingDeletedKey)
        return -1;
    // At most half of the buckets are ever used, so every probe meets an empty one.
    const std::pair<const int32_t, int32_t>* buckets = MappingBuckets(mapping);
    const size_t mask = mapping.bucket_count() - 1;
    size_t index = LiveObjectIDHash()(instanceID) & mask;
    for (size_t step = 1;; ++step)
    {
        const int32_t key = buckets[index].first;
        if (key == instanceID)
            return buckets[index].second;
        if (key == LiveObjectTable::kMappingEmptyKey)
            return -1;
        index = (index + step) & mask;
    }
}

void MarkLiveInstanceID(int32_t instanceID, LiveObjectMarker& marker)
{
    // What a walk offered before this call is marked first, as it would have been at once.
    MarkWaitingReferences(marker);
    const int32_t index = FindUnmarkedEntry(instanceID, *marker.table);
    if (index >= 0)
        MarkEntry(index, *marker.table, marker.markStack);
}

void MarkLiveObject(const Object& object, LiveObjectMarker& marker)
{
    MarkLiveInstanceID(object.GetInstanceID(), marker);
}

void MarkLiveObjectOrNull(const Object* object, LiveObjectMarker& marker)
{
    if (object != nullptr)
        MarkLiveInstanceID(object->GetInstanceID(), marker);
}

void MarkRootInstanceID(int32_t instanceID, LiveObjectTable& table)
{
    const int32_t index = FindUnmarkedEntry(instanceID, table);
    if (index >= 0)
        MarkEntry(index, table, table.roots);
}

void ReportLiveScriptObjects(ScriptingObjectPtr* objects, int32_t count, void* userData)
{
    LiveObjectMarker& marker = *static_cast<LiveObjectMarker*>(userData);
    MarkWaitingReferences(marker);
    for (int32_t i = 0; i < count; ++i)
        QueueLiveInstanceID(GetInstanceIDOfManagedObject(objects[i]), marker);
    MarkWaitingReferences(marker);
}

void LivenessHookBeforeMarking()
{
    MemoryManager::LivenessPassBegin();
}

void LivenessHookAfterMarking()
{
    MemoryManager::LivenessPassEnd();
}

// ---------------------------------------------------------------------------------------------
// Following references

void MarkObjectReferences(LiveObjectMarker& marker, int32_t entryIndex)
{
    FollowReferences(marker, entryIndex);
    MarkWaitingReferences(marker);
}

void RunMarkingLoop(LiveObjectMarker& marker)
{
    LiveObjectTable& table = *marker.table;
    // A root callback may have walked an object with the reference visitor.
    MarkWaitingReferences(marker);
    for (;;)
    {
        const int32_t position = __atomic_sub_fetch(&table.rootCursor, 1, __ATOMIC_ACQ_REL);
        if (position < 0)
            break;
        MarkObjectReferences(marker, table.roots[position]);
        DrainMarkStack(marker);
    }
    DrainMarkStack(marker);
}

void CalculateAllObjectReferences()
{
    EmitLogMessage(kCalculateAllObjectReferencesMessage, 0, "", 0, kLogModeError, 0, 0, 0);
}

void SetLiveObjectScriptFunctions(const LiveObjectScriptFunctions& functions)
{
    g_ScriptFunctions = functions;
}

const LiveObjectScriptFunctions& GetLiveObjectScriptFunctions()
{
    return g_ScriptFunctions;
}

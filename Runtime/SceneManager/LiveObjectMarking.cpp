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
        MarkLiveObjectOrNull(gameObject.GetComponentAtIndex(i), marker);
}

void MarkComponentGameObject(const Object& component, LiveObjectMarker& marker)
{
    MarkLiveObjectOrNull(static_cast<const Component&>(component).GetGameObject(), marker);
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
    const Object& object = *entry.object;
    const ClassRecord* record = RuntimeTypeIndexToClass(object.GetRuntimeTypeIndex());
    entry.classID = record != nullptr ? static_cast<uint32_t>(record->classID) : 0u;
    entry.marked = 0;
    entry.persistent = object.IsPersistent() ? 1u : 0u;
    entry.keep = (object.GetHideFlags() & 32u) != 0 ? 1u : 0u;
    entry.instanceID = object.GetInstanceID();
}

LiveObjectMarker::LiveObjectMarker(LiveObjectTable& markedTable, ScriptingLivenessState* state)
    : livenessState(state), table(&markedTable), markStack(kMemDynamicArray), referenceVisitor(nullptr), functor(this)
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
    MarkLiveInstanceID(instanceID, *m_Marker);
    return instanceID;
}

// ---------------------------------------------------------------------------------------------
// Marking operations

bool IsLiveObjectLeafClass(uint32_t classID)
{
    switch (classID)
    {
    case 27:  // Texture
    case 28:  // Texture2D
    case 43:  // Mesh
    case 78:  // TagManager
    case 84:  // RenderTexture
    case 89:  // Cubemap
    case 115: // MonoScript
    case 117: // Texture3D
    case 142: // AssetBundle
    case 147: // ResourceManager
    case 149: // NetworkManager
    case 150: // PreloadData
    case 158: // WebCamTexture
    case 171: // SparseTexture
    case 187: // Texture2DArray
    case 188: // CubemapArray
        return true;
    default:
        return false;
    }
}

void MarkEntry(int32_t entryIndex, LiveObjectTable& table, dynamic_array<int32_t>& stack)
{
    LiveObjectEntry& entry = table.entries[entryIndex];
    entry.marked = 1;
    if (!IsLiveObjectLeafClass(entry.classID))
    {
        // Its references are followed soon: start fetching the object now.
        __builtin_prefetch(entry.object);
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
    LiveObjectMapping::const_iterator found = table.mapping.find(instanceID);
    if (found == table.mapping.end() || table.entries[found->second].marked)
        return -1;
    return found->second;
}
} // namespace

void MarkLiveInstanceID(int32_t instanceID, LiveObjectMarker& marker)
{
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
    for (int32_t i = 0; i < count; ++i)
        MarkLiveInstanceID(GetInstanceIDOfManagedObject(objects[i]), marker);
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
            MarkLiveObjectOrNull(child, marker);
        MarkLiveObjectOrNull(transform.GetParent(), marker);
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

void RunMarkingLoop(LiveObjectMarker& marker)
{
    LiveObjectTable& table = *marker.table;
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

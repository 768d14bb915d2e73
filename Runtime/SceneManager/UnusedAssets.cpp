#include "Runtime/SceneManager/UnusedAssets.h"

#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneManager/LiveObjectMarking.h"
#include "Runtime/SceneManager/ObjectLoadOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <sys/time.h>

#include <cstddef>
#include <iterator>
#include <utility>

const char* const kUnloadUnusedAssetsInconsistentMessage =
    "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.";
const char* const kUnloadUnusedAssetsSummaryFormat =
    "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n";
// Two spaces stand before "DeleteObjects": tools match the line as it is.
const char* const kUnloadUnusedAssetsTimingFormat =
    "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n";

namespace
{
const char* const kUnloadOffMainThreadMessage = "UnloadUnusedAssets must run on the main thread";
const char* const kUnloadWhileLoadingMessage = "UnloadUnusedAssets must not run while the loading thread loads";

// The global managers; slots 24 to 27 hold the active scene's managers, which the scene list's
// root callback marks for every loaded scene.
constexpr int kGlobalManagerSlotCount = 24;

int32_t RegisteredObjectCount()
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr ? static_cast<int32_t>(map->size()) : 0;
}

// Time of day in nanoseconds, from seconds and microseconds.
int64_t Now()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + static_cast<int64_t>(now.tv_usec) * 1000;
}

double Milliseconds(int64_t from, int64_t to)
{
    const float seconds = static_cast<float>(static_cast<double>(static_cast<uint64_t>(to - from)) * 1e-9);
    return static_cast<double>(seconds * 1000.0f);
}

// The script rules need a runtime that can walk and a managed base class to filter by: without a
// filter the walk would report objects that are no engine wrappers at all.
ScriptingClassPtr ScriptFilterClass()
{
    const MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (runtime.libraryHandle == nullptr || runtime.mono_zanth_liveness_calculation_begin == nullptr)
        return nullptr;
    return ManagedClassForNativeType(&g_ObjectClassRecord);
}

enum RootDecision
{
    kRemoveEntry,
    kRootEntry,
    kCandidateEntry,
};

RootDecision DecideRoot(const LiveObjectEntry& entry)
{
    if (entry.persistent)
    {
        if (entry.classID == kLiveObjectAssetBundleClassID)
            return kRemoveEntry;
        return entry.keep ? kRootEntry : kCandidateEntry;
    }
    if (entry.classID == kLiveObjectGameObjectClassID || entry.classID == kLiveObjectTransformClassID)
        return kRemoveEntry;
    if (entry.classID == kLiveObjectMonoBehaviourClassID)
    {
        if (static_cast<const Component*>(entry.object)->GetGameObject() != nullptr)
            return kRootEntry;
        return entry.keep ? kRootEntry : kCandidateEntry;
    }
    if (g_ComponentClassRecord.ContainsTypeIndex(entry.object->GetRuntimeTypeIndex()))
        return kRootEntry;
    if (entry.classID == kLiveObjectAssetBundleClassID)
        return kRemoveEntry;
    return entry.keep ? kRootEntry : kCandidateEntry;
}

// The table's objects are judged in runs of kFindRunLength, the newest of them kFindReadDistance
// objects behind the map's walk: the walk asks for each object as it hands it over, so that the
// reads of objects scattered over memory overlap.
constexpr size_t kFindRunLength = 16;
constexpr size_t kFindReadDistance = 32;

// Describes entries that hold only their objects and makes the root choice, which depends on the
// object alone: a removed entry loses its object, a root keeps its marked bit set until the table is
// put in order.
void JudgeEntries(LiveObjectEntry* entries, size_t count)
{
    LiveObjectTable::DescribeEntries(entries, count);
    for (size_t i = 0; i < count; ++i)
    {
        LiveObjectEntry& entry = entries[i];
        const RootDecision decision = DecideRoot(entry);
        if (decision == kRemoveEntry)
            entry.object = nullptr;
        else
            entry.marked = decision == kRootEntry ? 1u : 0u;
    }
}

void FindLiveObjects(LiveObjectTable& table)
{
    table.objectCount = RegisteredObjectCount();
    table.entries.reserve(static_cast<size_t>(table.objectCount));
    dynamic_array<LiveObjectEntry>& entries = table.entries;
    size_t judged = 0;
    if (const InstanceIDMap* map = GetInstanceIDMap())
    {
        map->ForEach([&](int32_t, Object* object) {
            if (object == nullptr)
                return;
            __builtin_prefetch(object);
            LiveObjectEntry entry = {};
            entry.object = object;
            entries.push_back(entry);
            if (entries.size() - judged == kFindReadDistance + kFindRunLength)
            {
                JudgeEntries(entries.data() + judged, kFindRunLength);
                judged += kFindRunLength;
            }
        });
    }
    JudgeEntries(entries.data() + judged, entries.size() - judged);

    // The walk from the first entry: a removed entry takes the last entry into its place, which is
    // examined next; so roots join the root list in the order of their final places. Every choice
    // was made above from the entry's own object, wherever it ends up.
    size_t index = 0;
    while (index < entries.size())
    {
        LiveObjectEntry& entry = entries[index];
        if (entry.object == nullptr)
        {
            entry = entries.back();
            entries.pop_back();
            continue;
        }
        if (entry.marked)
            MarkEntry(static_cast<int32_t>(index), table, table.roots);
        ++index;
    }
}

void MarkGlobalManagersAndBundles(LiveObjectTable& table)
{
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        if (Object* manager = GetGlobalManagerOrNull(slot))
        {
            if (manager->GetInstanceID() != 0)
                MarkRootInstanceID(manager->GetInstanceID(), table);
        }
    }
    if (AssetBundleManager* bundles = GetAssetBundleManagerIfExists())
    {
        dynamic_array<int32_t> held(kMemTempAlloc);
        bundles->GetObjectsHeldByRequests(held);
        for (int32_t instanceID : held)
        {
            if (instanceID != 0)
                MarkRootInstanceID(instanceID, table);
        }
    }
}

void MarkObjects(LiveObjectTable& table)
{
    MarkGlobalManagersAndBundles(table);

    LiveObjectMarker marker(table, nullptr);
    const bool scripts = table.includeScriptReferences;
    if (scripts)
    {
        marker.livenessState =
            ScriptingLivenessBegin(ScriptFilterClass(), static_cast<int32_t>(table.entries.size()), &ReportLiveScriptObjects,
                                   &marker, &LivenessHookAfterMarking, &LivenessHookBeforeMarking);
    }
    table.rootCursor = static_cast<int32_t>(table.roots.size());
    if (scripts)
        MemoryManager::LivenessPassBegin();
    GetEngineCallbackLists().unusedAssetRootCallbacks.Invoke(marker);
    if (scripts && marker.livenessState != nullptr)
        ScriptingLivenessFromStatics(marker.livenessState);
    RunMarkingLoop(marker);
    if (scripts)
    {
        MemoryManager::LivenessPassEnd();
        if (marker.livenessState != nullptr)
            ScriptingLivenessEnd(marker.livenessState);
        marker.livenessState = nullptr;
    }
}

void DeleteObjects(LiveObjectTable& table)
{
    dynamic_array<int32_t> unloadList(kMemDynamicArray);
    dynamic_array<int32_t> scriptList(kMemDynamicArray);
    unloadList.reserve(table.entries.size());
    scriptList.reserve(table.entries.size());
    for (const LiveObjectEntry& entry : table.entries)
    {
        if (entry.marked)
            continue;
        const int32_t instanceID = entry.instanceID;
        unloadList.push_back(instanceID);
        if (entry.classID == kLiveObjectMonoBehaviourClassID)
            scriptList.push_back(instanceID);
    }

    // The notification runs scripts, which may destroy what is listed: each id is looked up again.
    if (void (*notify)(Object&) = GetLiveObjectScriptFunctions().notifyBehaviourDisabled)
    {
        for (int32_t instanceID : scriptList)
        {
            const InstanceIDMap* map = GetInstanceIDMap();
            if (Object* behaviour = map != nullptr ? map->Find(instanceID) : nullptr)
                notify(*behaviour);
        }
    }
    DestroyObjectsByInstanceID(unloadList.data(), unloadList.size());
}

void InstallUnusedAssetUnloadingEntry(void*)
{
    InstallUnusedAssetUnloading();
}

// The mapping table the last pass kept for the next one.
void ReleaseUnusedAssetUnloadingEntry(void*)
{
    ReleaseKeptLiveObjectMappingMemory();
}

// Installed with the other loading services at start-up.
constexpr int kUnusedAssetUnloadingInitOrder = 1;
RuntimeInitCleanupRegistrar g_UnusedAssetUnloadingRegistrar(&InstallUnusedAssetUnloadingEntry,
                                                            &ReleaseUnusedAssetUnloadingEntry,
                                                            kUnusedAssetUnloadingInitOrder, nullptr);
} // namespace

namespace
{
// The unmarked entries of a table as (instance id, entry index), in table order: inserted as one
// range, the mapping checks its size once instead of once per entry.
class CandidateIterator
{
public:
    typedef std::forward_iterator_tag iterator_category;
    typedef std::pair<const int32_t, int32_t> value_type;
    typedef ptrdiff_t difference_type;
    typedef const value_type* pointer;
    typedef value_type reference;

    CandidateIterator(const LiveObjectEntry* entries, size_t index, size_t count)
        : m_Entries(entries), m_Index(index), m_Count(count)
    {
        SkipMarked();
    }
    value_type operator*() const { return value_type(m_Entries[m_Index].instanceID, static_cast<int32_t>(m_Index)); }
    CandidateIterator& operator++()
    {
        ++m_Index;
        SkipMarked();
        return *this;
    }
    CandidateIterator operator++(int)
    {
        CandidateIterator previous = *this;
        ++*this;
        return previous;
    }
    bool operator==(const CandidateIterator& other) const { return m_Index == other.m_Index; }
    bool operator!=(const CandidateIterator& other) const { return m_Index != other.m_Index; }

private:
    void SkipMarked()
    {
        while (m_Index < m_Count && m_Entries[m_Index].marked)
            ++m_Index;
    }

    const LiveObjectEntry* m_Entries;
    size_t m_Index;
    size_t m_Count;
};
} // namespace

void CreateObjectMapping(LiveObjectTable& table)
{
    const size_t count = table.entries.size();
    table.mapping.resize(count * 2);
    table.mapping.insert(CandidateIterator(table.entries.data(), 0, count), CandidateIterator(table.entries.data(), count, count));
}

void UnloadUnusedAssets(bool includeScriptReferences)
{
    // The object table is read without its mutex: only the main thread, with the loading thread
    // waiting for this step, may run the pass.
    if (MainThreadID() != 0 && !CurrentThreadIsMainThread())
    {
        EmitAssertMessage(kUnloadOffMainThreadMessage, __FILE__, __LINE__);
        return;
    }
    if (const PreloadManager* preload = GetPreloadManagerIfExists())
    {
        if (preload->IsExecutingOperation())
        {
            EmitAssertMessage(kUnloadWhileLoadingMessage, __FILE__, __LINE__);
            return;
        }
    }

    int64_t t[10];
    t[0] = Now();
    const int32_t firstObjectCount = RegisteredObjectCount();
    LiveObjectTable table(includeScriptReferences && ScriptFilterClass() != nullptr);

    t[1] = Now();
    FindLiveObjects(table);
    t[2] = Now();

    t[3] = Now();
    CreateObjectMapping(table);
    t[4] = Now();

    t[5] = Now();
    MarkObjects(table);
    t[6] = Now();

    if (RegisteredObjectCount() != table.objectCount)
        EmitLogMessage(kUnloadUnusedAssetsInconsistentMessage, 0, "", 0, kLogModeError, 0, 0, 0);

    t[7] = Now();
    DeleteObjects(table);
    t[8] = Now();

    t[9] = Now();
    const int32_t objectCount = RegisteredObjectCount();
    ConsolePrintf(kUnloadUnusedAssetsSummaryFormat, firstObjectCount - objectCount, objectCount);
    ConsolePrintf(kUnloadUnusedAssetsTimingFormat, Milliseconds(t[0], t[9]), Milliseconds(t[1], t[2]),
                  Milliseconds(t[3], t[4]), Milliseconds(t[5], t[6]), Milliseconds(t[7], t[8]));
}

void InstallUnusedAssetUnloading()
{
    SetUnloadUnusedAssetsFunction(&UnloadUnusedAssets);
}

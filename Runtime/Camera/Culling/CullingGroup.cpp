#include "Runtime/Camera/Culling/CullingGroup.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace
{
CullingGroupList* g_CullingGroupList = nullptr;

// Groups disposed while events are being sent wait here until the pass ends.
int g_EventPassDepth = 0;
std::vector<CullingGroup*>* g_GroupsToFree = nullptr;

void CreateCullingGroupList(void*)
{
    if (g_CullingGroupList == nullptr)
        g_CullingGroupList = ZANTH_NEW(CullingGroupList, kMemCulling)();
}

void DestroyCullingGroupList(void*)
{
    ZANTH_DELETE(g_CullingGroupList, kMemCulling);
    g_CullingGroupList = nullptr;
}

const RuntimeInitCleanupRegistrar g_CullingGroupListEntry(&CreateCullingGroupList, &DestroyCullingGroupList, 0, nullptr);

void LogCullingGroupMessage(const char* message, uint32_t mode)
{
    EmitLogMessage(message, 0, "", 0, mode, 0, 0, 0);
}

// One group as the jobs see it.
struct CullingGroupRecord
{
    const float* spheres;
    Vector3f referencePoint;
    const CullingGroupDistance* distances;
    int32_t distanceCount;
    bool clamp;
    uint8_t* states;
    // Bit 1 visibility, bit 2 distances.
    uint32_t mode;
};

struct CullingGroupChunk
{
    uint32_t record;
    uint32_t first;
    uint32_t count;
};

struct CullingGroupJobData
{
    const SceneCullingParameters* parameters;
    dynamic_array<CullingGroupRecord> records{kMemTempJobAlloc};
    dynamic_array<CullingGroupChunk> chunks{kMemTempJobAlloc};
    // Chunks of job j: [jobStarts[j], jobStarts[j + 1]).
    dynamic_array<uint32_t> jobStarts{kMemTempJobAlloc};
};

void ComputeDistanceBands(const CullingGroupRecord& record, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; ++i)
    {
        const float* sphere = record.spheres + 4 * i;
        const Vector3f centre(sphere[0], sphere[1], sphere[2]);
        const float d = SqrMagnitude(centre - record.referencePoint) - sphere[3] * sphere[3];
        uint32_t band = 0;
        for (int32_t k = 0; k < record.distanceCount; ++k)
            band += record.distances[k].squared[0] < d ? 1u : 0u;
        record.states[i] = static_cast<uint8_t>(std::min<uint32_t>(band, kCullingGroupBandMask));
    }
}

void CullChunk(const CullingGroupJobData& data, const CullingGroupChunk& chunk)
{
    const CullingGroupRecord& record = data.records[chunk.record];
    const uint32_t first = chunk.first;
    const uint32_t end = chunk.first + chunk.count;
    if ((record.mode & 2) != 0)
        ComputeDistanceBands(record, first, end);
    if ((record.mode & 1) != 0)
        CullSpheresByPlanes(*data.parameters, record.spheres, static_cast<int32_t>(first), static_cast<int32_t>(end),
                            record.states, kCullingGroupVisibleBit, true);
    else
    {
        for (uint32_t i = first; i < end; ++i)
            record.states[i] &= static_cast<uint8_t>(~kCullingGroupVisibleBit);
    }
    if (record.clamp)
    {
        for (uint32_t i = first; i < end; ++i)
        {
            if ((record.states[i] & kCullingGroupBandMask) >= record.distanceCount)
                record.states[i] &= static_cast<uint8_t>(~kCullingGroupVisibleBit);
        }
    }
}

void CullingGroupJob(void* userData, unsigned job)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    for (uint32_t c = data.jobStarts[job]; c < data.jobStarts[job + 1]; ++c)
        CullChunk(data, data.chunks[c]);
}

void FreeGroupsDisposedDuringThePass()
{
    if (g_EventPassDepth != 0 || g_GroupsToFree == nullptr)
        return;
    std::vector<CullingGroup*> groups;
    groups.swap(*g_GroupsToFree);
    delete g_GroupsToFree;
    g_GroupsToFree = nullptr;
    for (CullingGroup* group : groups)
        CullingGroup::Destroy(group);
}
} // namespace

void CullingGroupList::Add(CullingGroup* group)
{
    group->SetListIndex(static_cast<int32_t>(m_Groups.size()));
    m_Groups.push_back(group);
}

void CullingGroupList::Remove(CullingGroup* group)
{
    const int32_t index = group->GetListIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_Groups.size() || m_Groups[index] != group)
        return;
    CullingGroup* last = m_Groups.back();
    m_Groups[index] = last;
    last->SetListIndex(index);
    m_Groups.pop_back();
    group->SetListIndex(-1);
}

CullingGroupList* GetCullingGroupList()
{
    return g_CullingGroupList;
}

CullingGroup::CullingGroup()
    : m_Handle(kScriptingGCHandleNone), m_ListIndex(-1), m_TargetCamera(0), m_Spheres(nullptr), m_SphereCapacity(0),
      m_SphereCount(0), m_States(kMemDynamicArray), m_ReportedStates(kMemDynamicArray), m_ReferencePoint(0, 0, 0),
      m_ReferenceTransform(0), m_Distances(kMemCulling), m_LastDistanceInfinite(false),
      m_SphereArrayHandle(kScriptingGCHandleNone), m_Disposed(false), m_EventCallCount(0)
{
}

CullingGroup::~CullingGroup() = default;

CullingGroup* CullingGroup::Construct()
{
    CullingGroup* group = ZANTH_NEW(CullingGroup, kMemCulling)();
    group->SetEnabled(true);
    return group;
}

void CullingGroup::ReleaseResources()
{
    if (IsEnabled() && g_CullingGroupList != nullptr)
        g_CullingGroupList->Remove(this);
    m_ListIndex = -1;
    ScriptingGCHandleFree(m_SphereArrayHandle);
    m_SphereArrayHandle = kScriptingGCHandleNone;
    m_Spheres = nullptr;
    ScriptingGCHandleFree(m_Handle);
    m_Handle = kScriptingGCHandleNone;
    m_Distances.free_memory();
    m_States.free_memory();
    m_ReportedStates.free_memory();
}

void CullingGroup::Destroy(CullingGroup* group)
{
    if (group == nullptr)
        return;
    if (g_EventPassDepth > 0)
    {
        if (group->m_Disposed)
            return;
        // The pass may still be inside this group's own event call; only the memory waits.
        group->m_Disposed = true;
        group->ReleaseResources();
        if (g_GroupsToFree == nullptr)
            g_GroupsToFree = new std::vector<CullingGroup*>();
        g_GroupsToFree->push_back(group);
        return;
    }
    if (!group->m_Disposed)
        group->ReleaseResources();
    ZANTH_DELETE(group, kMemCulling);
}

void CullingGroup::BindManagedObject(ScriptingObjectPtr object)
{
    ScriptingGCHandleFree(m_Handle);
    m_Handle = ScriptingGCHandleNewWeak(object);
}

ScriptingObjectPtr CullingGroup::GetManagedObject() const
{
    return ScriptingGCHandleGetTarget(m_Handle);
}

void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled() || m_Disposed || g_CullingGroupList == nullptr)
        return;
    if (enabled)
        g_CullingGroupList->Add(this);
    else
        g_CullingGroupList->Remove(this);
}

void CullingGroup::SetBoundingSpheres(ScriptingArrayPtr spheres)
{
    float* first = spheres != nullptr ? static_cast<float*>(GetScriptingArrayFirstElementPtr(spheres)) : nullptr;
    if (first != m_Spheres)
    {
        m_Spheres = first;
        ScriptingGCHandleFree(m_SphereArrayHandle);
        m_SphereArrayHandle = spheres != nullptr ? ScriptingGCHandleNew(spheres) : kScriptingGCHandleNone;
    }
    const int32_t length = spheres != nullptr ? static_cast<int32_t>(ScriptingArrayLength(spheres)) : 0;
    m_SphereCapacity = length;
    m_States.resize(static_cast<size_t>(length));
    m_ReportedStates.resize(static_cast<size_t>(length));
    m_SphereCount = length;
}

void CullingGroup::SetBoundingSphereCount(int32_t count)
{
    // Unsigned, so that a negative count is refused like one past the array.
    if (static_cast<uint32_t>(count) > static_cast<uint32_t>(m_SphereCapacity))
    {
        LogCullingGroupMessage("Bounding sphere count must be less or equal to the bounding sphere array.", kLogModeWarning);
        return;
    }
    m_States.resize(static_cast<size_t>(count));
    m_ReportedStates.resize(static_cast<size_t>(count));
    m_SphereCount = count;
}

void CullingGroup::EraseSwapBack(int32_t index)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_SphereCount))
    {
        LogCullingGroupMessage("CullingGroup index is out of bounds", kLogModeError);
        return;
    }
    --m_SphereCount;
    const int32_t last = m_SphereCount;
    m_States[index] = m_States[last];
    m_ReportedStates[index] = m_ReportedStates[last];
    if (m_Spheres != nullptr)
        std::memmove(m_Spheres + 4 * index, m_Spheres + 4 * last, 4 * sizeof(float));
}

void CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    if (distances == nullptr)
    {
        m_Distances.clear();
        m_LastDistanceInfinite = false;
        return;
    }
    if (count > kCullingGroupMaximumDistances)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "CullingGroup only supports a maximum of %i bounding distances.",
                      static_cast<int>(kCullingGroupMaximumDistances));
        LogCullingGroupMessage(message, kLogModeError);
        return;
    }
    for (int32_t k = 1; k < count; ++k)
    {
        if (distances[k - 1] > distances[k])
        {
            LogCullingGroupMessage("CullingGroup bounding distances must be sorted in ascending order.", kLogModeError);
            return;
        }
    }
    const int32_t stored = std::max(count, 0);
    m_Distances.resize_uninitialized(static_cast<size_t>(stored));
    for (int32_t k = 0; k < stored; ++k)
    {
        const float squared = distances[k] * distances[k];
        for (float& lane : m_Distances[k].squared)
            lane = squared;
    }
    m_LastDistanceInfinite = stored > 0 && distances[stored - 1] > std::numeric_limits<float>::max();
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    m_ReferenceTransform = 0;
}

void CullingGroup::SetDistanceReferenceTransform(Transform* transform)
{
    m_ReferenceTransform = transform != nullptr ? transform->GetInstanceID() : 0;
}

Vector3f CullingGroup::GetReferencePoint() const
{
    if (m_ReferenceTransform != 0)
    {
        Object* object = Object::FindByInstanceID(m_ReferenceTransform);
        if (object != nullptr && object->IsDerivedFrom(g_TransformClassRecord))
            return static_cast<Transform*>(object)->GetPosition();
    }
    return m_ReferencePoint;
}

int32_t CullingGroup::QueryIndices(bool visible, int32_t distanceBand, int32_t options, int32_t* result,
                                   int32_t firstIndex, int32_t resultCapacity) const
{
    // In 64 bits: first and capacity near the int32 limit must not wrap below the sphere count.
    int64_t end = m_SphereCount;
    if (result != nullptr)
        end = std::min<int64_t>(end, static_cast<int64_t>(firstIndex) + static_cast<int64_t>(resultCapacity));
    if (end <= firstIndex)
        return 0;
    const bool ignoreVisibility = (options & kCullingQueryIgnoreVisibility) != 0;
    const bool ignoreDistance = (options & kCullingQueryIgnoreDistance) != 0;
    int32_t matches = 0;
    for (int64_t i = firstIndex; i < end; ++i)
    {
        const uint8_t state = m_States[static_cast<size_t>(i)];
        const bool visibleMatches = ignoreVisibility || ((state & kCullingGroupVisibleBit) != 0) == visible;
        const bool bandMatches = ignoreDistance || (state & kCullingGroupBandMask) == distanceBand;
        if (visibleMatches && bandMatches)
        {
            if (result != nullptr)
                result[matches] = static_cast<int32_t>(i);
            ++matches;
        }
    }
    return matches;
}

template<class Select>
void CullingGroup::SendEvents(Select select)
{
    dynamic_array<SphereStateChange> entries(kMemTempAlloc);
    for (int32_t i = 0; i < m_SphereCount; ++i)
    {
        if (m_States[i] == m_ReportedStates[i] || !select(m_States[i]))
            continue;
        entries.push_back(SphereStateChange{i, m_ReportedStates[i], m_States[i], {0, 0}});
        m_ReportedStates[i] = m_States[i];
    }
    ScriptingObjectPtr target = GetManagedObject();
    if (target == nullptr)
        return;
    ScriptingMethod method = ScriptingFindMethod(ScriptingObjectGetClass(target), "SendEvents", 2);
    if (method.IsNull())
        return;
    ++m_EventCallCount;
    ManagedMethodCall call;
    call.InitWithTarget(target, method);
    call.arguments.AddPointerSized(reinterpret_cast<uintptr_t>(entries.data()));
    call.arguments.AddInt(static_cast<int32_t>(entries.size()));
    ScriptingObjectPtr exception = nullptr;
    // The script may dispose this group: nothing of it is touched after the call.
    call.Invoke(exception);
}

void CullingGroup::SendVisibleEvents()
{
    SendEvents([](uint8_t state) { return (state & kCullingGroupVisibleBit) != 0; });
}

void CullingGroup::SendOtherEvents()
{
    SendEvents([](uint8_t) { return true; });
}

void CullSpheresByPlanes(const SceneCullingParameters& parameters, const float* spheres, int32_t first, int32_t end,
                         uint8_t* states, uint8_t bit, bool clear)
{
    for (int32_t i = first; i < end; ++i)
    {
        // The script's array need not be 16-byte aligned.
        Sphere sphere;
        std::memcpy(&sphere, spheres + 4 * i, sizeof(sphere));
        if (parameters.packedPlaneCount == 0 ||
            TestSpherePackedPlanes(sphere, parameters.packedPlanes, parameters.packedPlaneCount))
            states[i] |= bit;
        else if (clear)
            states[i] &= static_cast<uint8_t>(~bit);
    }
}

void CullCullingGroups(CullingGroupList& list, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                       const CameraCullData& /*cullData*/)
{
    if (list.empty())
        return;
    CullingGroupJobData data;
    data.parameters = &parameters;
    uint64_t total = 0;
    for (size_t g = 0; g < list.size(); ++g)
    {
        CullingGroup& group = *list[g];
        CullingGroupRecord record;
        record.spheres = group.GetSpheres();
        record.referencePoint = group.GetReferencePoint();
        record.distances = group.GetDistances();
        record.distanceCount = group.GetDistanceCount();
        // Without distances every sphere is in band 0 and no band lies past the last distance.
        record.clamp = record.distanceCount > 0 && !group.IsLastDistanceInfinite();
        record.states = group.GetMutableStates();
        record.mode = (group.GetTargetCamera() == cameraInstanceID ? 1u : 0u) | (record.distanceCount > 0 ? 2u : 0u);
        data.records.push_back(record);
        if (record.spheres != nullptr)
            total += static_cast<uint64_t>(group.GetSphereCount());
    }

    if (total != 0)
    {
        const bool hasPool = HasJobWorkerPool();
        const uint64_t workers = hasPool ? GetJobWorkerCount() : 0;
        uint64_t jobs = 1;
        if (workers != 0)
            jobs = std::min<uint64_t>(std::min<uint64_t>(2 * workers + 2, 16), (total + 255) / 256);
        jobs = std::max<uint64_t>(jobs, 1);
        const uint64_t quota = (total + jobs - 1) / jobs;
        uint64_t used = 0;
        data.jobStarts.push_back(0);
        for (size_t g = 0; g < list.size(); ++g)
        {
            if (data.records[g].spheres == nullptr)
                continue;
            uint64_t first = 0;
            uint64_t remaining = static_cast<uint64_t>(list[g]->GetSphereCount());
            while (remaining != 0)
            {
                if (used == quota && data.jobStarts.size() < jobs)
                {
                    data.jobStarts.push_back(static_cast<uint32_t>(data.chunks.size()));
                    used = 0;
                }
                const uint64_t take = data.jobStarts.size() < jobs ? std::min(remaining, quota - used) : remaining;
                data.chunks.push_back(CullingGroupChunk{static_cast<uint32_t>(g), static_cast<uint32_t>(first),
                                                        static_cast<uint32_t>(take)});
                first += take;
                remaining -= take;
                used += take;
            }
        }
        data.jobStarts.push_back(static_cast<uint32_t>(data.chunks.size()));
        const uint32_t jobCount = static_cast<uint32_t>(data.jobStarts.size() - 1);
        if (hasPool)
        {
            JobToken token;
            EnqueueJobForEach(token, &CullingGroupJob, &data, jobCount);
            WaitJobToken(token);
        }
        else
        {
            for (uint32_t j = 0; j < jobCount; ++j)
                CullingGroupJob(&data, j);
        }
    }

    // A script may dispose or disable groups (this one or others) inside its events, which changes
    // the list: walk a copy, and skip every group that left it since.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (size_t g = 0; g < list.size(); ++g)
    {
        if (list[g]->GetTargetCamera() == cameraInstanceID)
            targets.push_back(list[g]);
    }
    ++g_EventPassDepth;
    for (CullingGroup* group : targets)
    {
        if (group->IsDisposed() || !group->IsEnabled())
            continue;
        group->SendVisibleEvents();
        if (group->IsDisposed() || !group->IsEnabled())
            continue;
        group->SendOtherEvents();
    }
    --g_EventPassDepth;
    FreeGroupsDisposedDuringThePass();
}

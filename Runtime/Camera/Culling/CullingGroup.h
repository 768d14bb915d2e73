#pragma once
// Culling groups: a script's array of bounding spheres culled by every camera, with one state byte
// per sphere (bit 7 visible, bits 0-6 the distance band). Enabled groups sit in one global list;
// each camera's cull recomputes their states in jobs and then reports the changes of the groups
// that target that camera to the script, through the managed "SendEvents" of "CullingGroup".
//
// Main thread only, apart from the culling jobs, which write the state bytes of their own chunks.
// A script may dispose or disable groups inside "SendEvents": such a group gets no further call in
// that pass, and a disposed one is freed once the pass is over.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct CameraCullData;
struct SceneCullingParameters;
class Transform;

enum
{
    kCullingGroupMaximumDistances = 127,
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7F,
};

enum CullingQueryOptions : int32_t
{
    kCullingQueryNormal = 0,
    kCullingQueryIgnoreVisibility = 1,
    kCullingQueryIgnoreDistance = 2,
};

// What the script receives, 8 bytes per entry.
struct SphereStateChange
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(SphereStateChange) == 8, "the script reads 8-byte entries");

struct alignas(16) CullingGroupDistance
{
    float squared[4];
};

class CullingGroup
{
public:
    // Made enabled (in the list), with label Culling.
    static CullingGroup* Construct();
    // Leaves the list and frees everything; inside an event pass the memory goes once it ends.
    static void Destroy(CullingGroup* group);

    void BindManagedObject(ScriptingObjectPtr object);
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_ListIndex != -1; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    // A managed array of 16-byte spheres, or null; pinned while the group refers to it.
    void SetBoundingSpheres(ScriptingArrayPtr spheres);
    void SetBoundingSphereCount(int32_t count);
    void EraseSwapBack(int32_t index);
    void SetBoundingDistances(const float* distances, int32_t count);
    void SetDistanceReferencePoint(const Vector3f& point);
    void SetDistanceReferenceTransform(Transform* transform);
    // Matching indices from first on, written to result (which may be null: then only counted).
    int32_t QueryIndices(bool visible, int32_t distanceBand, int32_t options, int32_t* result, int32_t firstIndex,
                         int32_t resultCapacity) const;
    // As last reported to the script.
    bool IsVisible(int32_t index) const { return (m_ReportedStates[index] & kCullingGroupVisibleBit) != 0; }
    // As the last cull left it.
    int32_t GetDistance(int32_t index) const { return m_States[index] & kCullingGroupBandMask; }

    int32_t GetSphereCount() const { return m_SphereCount; }
    int32_t GetSphereCapacity() const { return m_SphereCapacity; }
    const uint8_t* GetStates() const { return m_States.data(); }
    const uint8_t* GetReportedStates() const { return m_ReportedStates.data(); }
    int32_t GetListIndex() const { return m_ListIndex; }
    // How many "SendEvents" calls reached the script.
    uint32_t GetEventCallCount() const { return m_EventCallCount; }
    ScriptingObjectPtr GetManagedObject() const;

    Vector3f GetReferencePoint() const;
    const float* GetSpheres() const { return m_Spheres; }
    const CullingGroupDistance* GetDistances() const { return m_Distances.data(); }
    int32_t GetDistanceCount() const { return static_cast<int32_t>(m_Distances.size()); }
    bool IsLastDistanceInfinite() const { return m_LastDistanceInfinite; }
    uint8_t* GetMutableStates() { return m_States.data(); }

    // Changed states with bit 7 set, then the other changed states; each reports even with none.
    void SendVisibleEvents();
    void SendOtherEvents();

    void SetListIndex(int32_t index) { m_ListIndex = index; }
    bool IsDisposed() const { return m_Disposed; }

    // Use Construct and Destroy.
    CullingGroup();
    ~CullingGroup();

private:
    void ReleaseResources();
    template<class Select>
    void SendEvents(Select select);

    ScriptingGCHandle m_Handle;
    int32_t m_ListIndex;
    int32_t m_TargetCamera;
    float* m_Spheres;
    int32_t m_SphereCapacity;
    int32_t m_SphereCount;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_ReportedStates;
    Vector3f m_ReferencePoint;
    int32_t m_ReferenceTransform;
    dynamic_array<CullingGroupDistance> m_Distances;
    bool m_LastDistanceInfinite;
    ScriptingGCHandle m_SphereArrayHandle;
    bool m_Disposed;
    uint32_t m_EventCallCount;
};

// The enabled groups; the list exists from its runtime initialisation to its cleanup.
class CullingGroupList
{
public:
    void Add(CullingGroup* group);
    void Remove(CullingGroup* group);
    size_t size() const { return m_Groups.size(); }
    bool empty() const { return m_Groups.empty(); }
    CullingGroup* operator[](size_t index) const { return m_Groups[index]; }

private:
    dynamic_array<CullingGroup*> m_Groups{kMemDynamicArray};
};

CullingGroupList* GetCullingGroupList();

// Sets the bit in the state byte of every sphere in [first, end) that no culling plane has behind
// it by more than its radius; clears it in the others when clear is set. Spheres are 4 floats each.
void CullSpheresByPlanes(const SceneCullingParameters& parameters, const float* spheres, int32_t first, int32_t end,
                         uint8_t* states, uint8_t bit, bool clear);

// Culls every group of the list for one camera and reports the changes of the groups it targets.
void CullCullingGroups(CullingGroupList& list, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                       const CameraCullData& cullData);

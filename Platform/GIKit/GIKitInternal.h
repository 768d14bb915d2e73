#pragma once
// Shared by the kit's sources only: the growable arrays it keeps through its own allocator, block
// access, and the solver state the update manager owns.

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitFormat.h"

#include <atomic>
#include <cstring>
#include <new>

namespace GIKit
{
#define GIKIT_ALLOC(size, alignment, description) GeoAlignedMalloc((size), (alignment), __FILE__, __LINE__, (description))
#define GIKIT_FREE(p, description) GeoAlignedFree((p), __FILE__, __LINE__, (description))

// A growable array of trivially copyable values in the kit's allocator.
template<class T>
class KitArray
{
public:
    KitArray() : m_Data(nullptr), m_Size(0), m_Capacity(0) {}
    ~KitArray() { Clear(); }
    KitArray(const KitArray&) = delete;
    KitArray& operator=(const KitArray&) = delete;

    int32_t Size() const { return m_Size; }
    T* Data() { return m_Data; }
    const T* Data() const { return m_Data; }
    T& operator[](int32_t i) { return m_Data[i]; }
    const T& operator[](int32_t i) const { return m_Data[i]; }

    bool Insert(int32_t at, const T& value)
    {
        if (m_Size == m_Capacity && !Grow(m_Capacity == 0 ? 8 : m_Capacity * 2))
            return false;
        std::memmove(static_cast<void*>(m_Data + at + 1), m_Data + at, sizeof(T) * static_cast<size_t>(m_Size - at));
        m_Data[at] = value;
        ++m_Size;
        return true;
    }
    bool PushBack(const T& value) { return Insert(m_Size, value); }
    void Erase(int32_t at)
    {
        std::memmove(static_cast<void*>(m_Data + at), m_Data + at + 1, sizeof(T) * static_cast<size_t>(m_Size - at - 1));
        --m_Size;
    }
    bool Resize(int32_t size)
    {
        if (size > m_Capacity && !Grow(size))
            return false;
        m_Size = size;
        return true;
    }
    void Clear()
    {
        if (m_Data != nullptr)
            GIKIT_FREE(m_Data, "KitArray");
        m_Data = nullptr;
        m_Size = m_Capacity = 0;
    }

private:
    bool Grow(int32_t capacity)
    {
        T* data = static_cast<T*>(GIKIT_ALLOC(sizeof(T) * static_cast<size_t>(capacity), 16, "KitArray"));
        if (data == nullptr)
            return false;
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(data), m_Data, sizeof(T) * static_cast<size_t>(m_Size));
        if (m_Data != nullptr)
            GIKIT_FREE(m_Data, "KitArray");
        m_Data = data;
        m_Capacity = capacity;
        return true;
    }

    T* m_Data;
    int32_t m_Size;
    int32_t m_Capacity;
};

// The block's records when its type and length fit `count` records exactly; null otherwise.
template<class T>
const T* BlockRecords(const DataBlock& block, uint16_t type, int64_t count)
{
    if (block.m_Type != type || block.m_Data == nullptr || count < 0 ||
        static_cast<int64_t>(block.m_Length) != count * static_cast<int64_t>(sizeof(T)))
        return nullptr;
    return static_cast<const T*>(block.m_Data);
}

GeoGuid GuidFromBytes(const uint8_t bytes[16]);

// One unit of a pass: a range of a system's clusters or texels, or of a probe set's probes.
struct PassUnit
{
    void* m_Target;
    int32_t m_Begin;
    int32_t m_End;
};

enum PassPhase
{
    kPhaseLight,
    kPhaseBounce,
    kPhaseOutput,
    kPhaseProbes,
};

// What every thread of a pass reads: the phase, its units, and the shared inputs.
struct PassWork
{
    SolverState* m_State;
    int m_Phase;
    const PassUnit* m_Units;
    int32_t m_UnitCount;
    std::atomic<int32_t> m_NextUnit;
};

struct EnvironmentState
{
    GeoGuid m_Guid;
    bool m_Valid;
    // Radiance of the cube projected onto the L2 basis, 9 per channel, red first.
    float m_SH[27];
};

struct SolverState
{
    KitArray<CpuSystem*> m_Systems;          // sorted by GUID (worker's table)
    KitArray<RadProbeSet*> m_ProbeSets;      // sorted by GUID (worker's table)
    KitArray<LightRecord> m_Lights;
    KitArray<GeoGuid> m_RegisteredSystems;   // caller's mirror, sorted
    KitArray<GeoGuid> m_RegisteredProbeSets; // caller's mirror, sorted
    KitArray<PassUnit> m_Units;
    EnvironmentState m_Environment;
    UpdateManagerWorkerProperties m_Worker;
    float m_Falloff[kFalloffTableSize];
    std::atomic<uint64_t> m_PassCount;
    std::atomic<int32_t> m_PendingPasses;
    int32_t m_RefreshPasses;
};

// Solver entry points over the state (GIKitSolver.cpp).
struct SolverAccess
{
    static bool PrepareSystem(CpuSystem& system, const InputWorkspace* workspace, const void* visibility);
    static void FreeSystem(CpuSystem& system);
    static void RunUnit(SolverState& state, int phase, const PassUnit& unit);
    static void BuildUnits(SolverState& state, int phase);
    static void FinishPass(SolverState& state);
    static void ProjectEnvironment(int32_t faceSize, const float* texels, float sh[27]);
};

bool CheckInputWorkspace(const InputWorkspace* workspace);
bool CheckVisibility(const void* visibility, int32_t pointCount);
bool CheckRadSystemCore(const RadSystemCore* core);
bool CheckRadProbeSetCore(const RadProbeSetCore* core, int32_t probeCount);

template<class T>
int32_t LowerBoundByGuid(const KitArray<T*>& items, GeoGuid guid)
{
    int32_t lo = 0, hi = items.Size();
    while (lo < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (items[mid]->GetGuid() < guid)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t LowerBoundGuid(const KitArray<GeoGuid>& items, GeoGuid guid);
} // namespace GIKit

#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPool.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr int kWindUpdatePosition = 50;
constexpr int kLocalWindsPerBlock = 20;
// "_WindEnabled" and the 15 vectors, or "_WindEnabled" and three.
constexpr int kFullVectorCount = kWindShaderVectorCount;
constexpr int kReducedVectorCount = 3;
constexpr SpeedTreeWind::ShaderVector kReducedVectors[kReducedVectorCount] = {
    SpeedTreeWind::kWindVector, SpeedTreeWind::kWindGlobal, SpeedTreeWind::kWindBranchAdherences};
// The reduced layout's place of "_ST_WindGlobal".
constexpr int kReducedGlobalSlot = 1;
// Below this length a wind vector means no wind: the wind keeps its direction and calms down.
constexpr float kCalmLength = 1e-6f;
// A local wind aimed this close to the global wind has nothing left of its zones.
constexpr float kSameTargetDistance = 1e-5f;

// Where each of the ten clocks goes in the full layout: (vector, component).
constexpr int kClockSlots[kWindClockCount][2] = {
    {SpeedTreeWind::kWindGlobal, 0},      {SpeedTreeWind::kWindBranch, 0},      {SpeedTreeWind::kWindBranch, 2},
    {SpeedTreeWind::kWindLeaf1Ripple, 0}, {SpeedTreeWind::kWindLeaf1Tumble, 0}, {SpeedTreeWind::kWindLeaf1Twitch, 2},
    {SpeedTreeWind::kWindLeaf2Ripple, 0}, {SpeedTreeWind::kWindLeaf2Tumble, 0}, {SpeedTreeWind::kWindLeaf2Twitch, 2},
    {SpeedTreeWind::kWindFrondRipple, 0}};

constinit SpeedTreeWindManager* g_SpeedTreeWindManager = nullptr;
constinit MemoryPool* g_LocalWindPool = nullptr;
constinit uint32_t g_NeutralHashes[2] = {};
constinit bool g_NeutralHashesReady = false;

struct WindPropertyNames
{
    FastPropertyName enabled;
    FastPropertyName vectors[kWindShaderVectorCount];
};

constinit WindPropertyNames g_WindPropertyNames;
constinit bool g_WindPropertyNamesReady = false;

const WindPropertyNames& GetWindPropertyNames()
{
    // In place: a name registered before the name registry exists is filled in later through its
    // address.
    if (!g_WindPropertyNamesReady)
    {
        g_WindPropertyNames.enabled.Init("_WindEnabled");
        for (int v = 0; v < kWindShaderVectorCount; ++v)
            g_WindPropertyNames.vectors[v].Init(SpeedTreeWind::kShaderVectorNames[v]);
        g_WindPropertyNamesReady = true;
    }
    return g_WindPropertyNames;
}

int LayoutVectorCount(bool reduced)
{
    return reduced ? kReducedVectorCount : kFullVectorCount;
}

// The layout's value bytes: one float, then the vectors.
uint32_t LayoutValueBytes(bool reduced)
{
    return static_cast<uint32_t>(sizeof(float) * (1 + 4 * LayoutVectorCount(reduced)));
}

bool IsSetUpFor(const ShaderPropertySheet& sheet, bool reduced)
{
    return sheet.GetPropertyCount() == 1 + LayoutVectorCount(reduced) &&
           sheet.GetKindEnd(kShaderPropertyFloat) - sheet.GetKindBegin(kShaderPropertyFloat) == 1 &&
           sheet.GetValueByteSize() == LayoutValueBytes(reduced);
}

// The sheet's values as the layout lays them out: [0] "_WindEnabled", then four floats a vector.
float* LayoutValues(ShaderPropertySheet& sheet)
{
    return reinterpret_cast<float*>(sheet.GetValueAddress(0));
}

const float* LayoutValues(const ShaderPropertySheet& sheet)
{
    return reinterpret_cast<const float*>(sheet.GetValueAddress(0));
}

Vector4f TargetOf(const SpeedTreeWind& wind, const Vector3f& v)
{
    const float length = Magnitude(v);
    if (length <= kCalmLength)
    {
        const Vector3f& keep = wind.GetTargetDirection();
        return Vector4f(keep.x, keep.y, keep.z, 0.0f);
    }
    return Vector4f(v.x / length, v.y / length, v.z / length, length);
}

void AimWind(SpeedTreeWind& wind, const Vector3f& v)
{
    wind.SetStrengthAndDirection(TargetOf(wind, v));
}

bool IsZero(const Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

void InitializeSpeedTreeWindEntry(void*)
{
    InitializeSpeedTreeWind();
}

void CleanupSpeedTreeWindEntry(void*)
{
    CleanupSpeedTreeWind();
}

const RuntimeInitCleanupRegistrar g_SpeedTreeWindRegistrar(&InitializeSpeedTreeWindEntry, &CleanupSpeedTreeWindEntry, 1,
                                                           nullptr);
} // namespace

void ResetWindInstanceState(WindInstanceState& state)
{
    for (float& value : state.values)
        value = 0.0f;
}

SpeedTreeWindManager* GetSpeedTreeWindManager()
{
    return g_SpeedTreeWindManager;
}

MemoryPool* GetSpeedTreeLocalWindPool()
{
    return g_LocalWindPool;
}

// --- Manager ---

SpeedTreeWindManager::SpeedTreeWindManager()
    : m_Winds(kMemTerrain), m_LocalWinds(kMemTerrain), m_GlobalWind(0.0f, 0.0f, 0.0f), m_GlobalWindTime(0.0f),
      m_GlobalWindValid(false), m_CurrentTime(0.0f)
{
}

void SpeedTreeWindManager::AddWind(SpeedTreeWind* wind)
{
    if (wind == nullptr)
        return;
    for (const RegisteredWind& entry : m_Winds)
    {
        if (entry.wind == wind)
            return;
    }
    wind->Advance(false, m_CurrentTime);
    if (m_Winds.size() == m_Winds.capacity())
        m_Winds.reserve(m_Winds.capacity() == 0 ? 1 : m_Winds.capacity() * 2);
    m_Winds.push_back(RegisteredWind{wind, false});
}

void SpeedTreeWindManager::RemoveWind(SpeedTreeWind* wind)
{
    for (const RegisteredWind& entry : m_Winds)
    {
        if (entry.wind == wind)
        {
            m_Winds.erase(&entry);
            return;
        }
    }
}

SpeedTreeWind* SpeedTreeWindManager::GetWindForTree(WindInstanceState* state, SpeedTreeLocalWind** slot,
                                                    const AABB* bounds, SpeedTreeWindAsset* asset)
{
    SpeedTreeWind* wind = asset != nullptr && bounds != nullptr && slot != nullptr ? AcquireLocalWind(*bounds, slot, *asset)
                                                                                    : nullptr;
    if (wind == nullptr)
    {
        ResetWindInstanceState(*state);
        return nullptr;
    }
    if (state->values[0] != m_CurrentTime)
    {
        state->values[0] = m_CurrentTime;
        wind->AccumulateClocks(*state);
    }
    return wind;
}

SpeedTreeWind* SpeedTreeWindManager::AcquireLocalWind(const AABB& bounds, SpeedTreeLocalWind** slot,
                                                      SpeedTreeWindAsset& asset)
{
    const Vector3f global = GetGlobalWind();
    RegisteredWind* candidate = nullptr;
    for (RegisteredWind& entry : m_Winds)
    {
        if (entry.wind == &asset.m_Wind)
        {
            candidate = &entry;
            break;
        }
    }
    // A calm shared wind that nothing is about to move draws as no wind at all.
    if (candidate != nullptr &&
        (candidate->wind->GetTargetStrength() != 0.0f || candidate->wind->IsInTransition() || !IsZero(global)))
        candidate->dirty = true;
    else
        candidate = nullptr;
    SpeedTreeWind* shared = candidate != nullptr ? candidate->wind : nullptr;

    const Vector3f local = SumWindZoneDirections(bounds, kWindZoneModeSpherical);
    if (*slot == nullptr)
    {
        if (IsZero(local))
            return shared;
        *slot = CreateLocalWind(asset, candidate, global + local);
        if (*slot == nullptr)
            return shared;
    }

    SpeedTreeLocalWind& own = **slot;
    own.bounds = bounds;
    const Vector3f target = own.wind.GetTargetDirection() * own.wind.GetTargetStrength();
    if (own.wind.IsInTransition() || SqrMagnitude(global - target) > kSameTargetDistance * kSameTargetDistance)
    {
        own.inUse = true;
        return &own.wind;
    }
    ReleaseLocalWind(&own);
    *slot = nullptr;
    return shared;
}

void SpeedTreeWindManager::ReleaseLocalWind(SpeedTreeLocalWind* local)
{
    if (local == nullptr)
        return;
    // Every live local wind is in the list once: one that is not was given back already (or came
    // from an earlier manager's pool), and handing it to the pool again would put it on the free
    // list twice, so that two trees would later share one record.
    SpeedTreeLocalWind** found = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local);
    if (found == m_LocalWinds.end() || *found != local)
        return;
    m_LocalWinds.erase(found);
    local->~SpeedTreeLocalWind();
    if (g_LocalWindPool != nullptr)
        g_LocalWindPool->Deallocate(local);
}

void SpeedTreeWindManager::Update(float t)
{
    const Vector3f global = GetGlobalWind();
    for (RegisteredWind& entry : m_Winds)
    {
        if (entry.dirty)
        {
            AimWind(*entry.wind, global);
            entry.wind->Advance(true, t);
            entry.dirty = false;
        }
        else
            entry.wind->SetTime(t);
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (local->inUse)
        {
            AimWind(local->wind, global + SumWindZoneDirections(local->bounds, kWindZoneModeSpherical));
            local->wind.Advance(true, t);
            local->inUse = false;
        }
        else
            local->wind.SetTime(t);
    }
    m_CurrentTime = t;
}

void SpeedTreeWindManager::FreeMemory()
{
    m_Winds.free_memory();
    m_LocalWinds.free_memory();
}

const Vector3f& SpeedTreeWindManager::GetGlobalWind()
{
    if (!m_GlobalWindValid || m_GlobalWindTime != m_CurrentTime)
    {
        m_GlobalWind = SumWindZoneDirections(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)),
                                             kWindZoneModeDirectional);
        m_GlobalWindTime = m_CurrentTime;
        m_GlobalWindValid = true;
    }
    return m_GlobalWind;
}

SpeedTreeLocalWind* SpeedTreeWindManager::CreateLocalWind(SpeedTreeWindAsset& asset, const RegisteredWind* candidate,
                                                          const Vector3f& target)
{
    if (g_LocalWindPool == nullptr)
        return nullptr;
    void* memory = g_LocalWindPool->Allocate(sizeof(SpeedTreeLocalWind));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(SpeedTreeLocalWind));
    SpeedTreeLocalWind* local = new (memory) SpeedTreeLocalWind();
    if (candidate != nullptr)
        local->wind = *candidate->wind;
    else
    {
        local->wind.CopySerializedPart(asset.m_Wind);
        local->wind.Advance(true, m_CurrentTime);
    }
    AimWind(local->wind, target);
    m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local), local);
    return local;
}

// --- Module lifetime ---

void InitializeSpeedTreeWind()
{
    if (g_SpeedTreeWindManager != nullptr)
        return;
    void* poolMemory = ZANTH_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(MemoryPool), alignof(MemoryPool));
    void* managerMemory = ZANTH_MALLOC_ALIGNED(kMemTerrain, sizeof(SpeedTreeWindManager), alignof(SpeedTreeWindManager));
    if (poolMemory == nullptr || managerMemory == nullptr)
    {
        ZANTH_FREE(kMemPoolAlloc, poolMemory);
        ZANTH_FREE(kMemTerrain, managerMemory);
        return;
    }
    g_LocalWindPool = new (poolMemory) MemoryPool(false, "SpeedTreeLocalWind", sizeof(SpeedTreeLocalWind),
                                                  kLocalWindsPerBlock * sizeof(SpeedTreeLocalWind), kMemTerrain, 16);
    g_SpeedTreeWindManager = new (managerMemory) SpeedTreeWindManager();
    SetPlayerLoopHook(kWindUpdatePosition, &UpdateSpeedTreeWinds);
    GetNeutralWindHash(false);
    GetNeutralWindHash(true);
}

void CleanupSpeedTreeWind()
{
    if (g_SpeedTreeWindManager != nullptr)
    {
        g_SpeedTreeWindManager->FreeMemory();
        g_SpeedTreeWindManager->~SpeedTreeWindManager();
        ZANTH_FREE(kMemTerrain, g_SpeedTreeWindManager);
        g_SpeedTreeWindManager = nullptr;
    }
    if (g_LocalWindPool != nullptr)
    {
        g_LocalWindPool->~MemoryPool();
        ZANTH_FREE(kMemPoolAlloc, g_LocalWindPool);
        g_LocalWindPool = nullptr;
    }
}

void UpdateSpeedTreeWinds()
{
    SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
    const TimeManager* time = GetTimeManager();
    if (manager != nullptr && time != nullptr)
        manager->Update(static_cast<float>(time->GetCurTime()));
}

// --- Property sheets ---

void SetupWindProperties(ShaderPropertySheet& sheet, bool reduced)
{
    const WindPropertyNames& names = GetWindPropertyNames();
    const int vectors = LayoutVectorCount(reduced);
    sheet.Clear(true);
    sheet.ReserveProperties(static_cast<uint32_t>(1 + vectors));
    sheet.SetFloat(names.enabled.index, 0.0f, kShaderPropertySetNoLookup);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int v = 0; v < vectors; ++v)
    {
        const int vector = reduced ? kReducedVectors[v] : v;
        sheet.SetVector(names.vectors[vector].index, zero, kShaderPropertySetNoLookup);
    }
}

void FillWindProperties(ShaderPropertySheet& sheet, bool reduced, const SpeedTreeWind* wind,
                        const WindInstanceState* state)
{
    if (!IsSetUpFor(sheet, reduced))
        SetupWindProperties(sheet, reduced);
    float* values = LayoutValues(sheet);
    if (wind == nullptr)
    {
        if (sheet.GetHash() == GetNeutralWindHash(reduced))
            return;
        std::memset(values, 0, LayoutValueBytes(reduced));
        sheet.ComputeHash();
        return;
    }

    const float* source = wind->GetShaderValues();
    values[0] = 1.0f;
    float* vectors = values + 1;
    if (reduced)
    {
        for (int v = 0; v < kReducedVectorCount; ++v)
            std::memcpy(vectors + 4 * v, source + 4 * kReducedVectors[v], 4 * sizeof(float));
        vectors[4 * kReducedGlobalSlot] = 0.0f;
    }
    else
    {
        std::memcpy(vectors, source, kWindShaderVectorCount * 4 * sizeof(float));
        if (state != nullptr)
        {
            for (int clock = 0; clock < kWindClockCount; ++clock)
                vectors[4 * kClockSlots[clock][0] + kClockSlots[clock][1]] = state->values[1 + clock];
        }
    }
    sheet.ComputeHash();
}

void CopyReducedWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source)
{
    SetupWindProperties(destination, true);
    if (!IsSetUpFor(source, false))
        return;
    const float* from = LayoutValues(source);
    float* to = LayoutValues(destination);
    to[0] = from[0];
    for (int v = 0; v < kReducedVectorCount; ++v)
        std::memcpy(to + 1 + 4 * v, from + 1 + 4 * kReducedVectors[v], 4 * sizeof(float));
    to[1 + 4 * kReducedGlobalSlot] = 0.0f;
}

uint32_t GetNeutralWindHash(bool reduced)
{
    // Only once the names have their indices: a hash over unnamed entries would match no sheet.
    if (!g_NeutralHashesReady && GetWindPropertyNames().enabled.index >= 0)
    {
        ShaderPropertySheet scratch(kMemTerrain);
        for (bool layout : {false, true})
        {
            SetupWindProperties(scratch, layout);
            scratch.ComputeHash();
            g_NeutralHashes[layout ? 1 : 0] = scratch.GetHash();
        }
        g_NeutralHashesReady = true;
    }
    return g_NeutralHashes[reduced ? 1 : 0];
}

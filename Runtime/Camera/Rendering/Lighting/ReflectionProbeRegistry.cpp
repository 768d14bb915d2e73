#include "Runtime/Camera/Rendering/Lighting/ReflectionProbeRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Lighting/ReflectionProbeLookup.h"
#include "Runtime/Math/AABB.h"

namespace
{
ReflectionProbeRegistry* g_ReflectionProbeRegistry = nullptr;
}

void ReflectionProbeRegistry::GetClosestProbes(const AABB& bounds, const Transform* anchor, int usage,
                                               dynamic_array<ReflectionProbeBlendEntry>& out) const
{
    if (usage == 0)
        return;
    out.clear();
    AABB lookupBounds;
    int16_t anchorSlot = -1;
    int16_t anchorImportance = -1;
    if (const ReflectionProbe* probe = ComputeReflectionProbeLookup(anchor, bounds, lookupBounds, anchorSlot, anchorImportance))
    {
        out.push_back(ReflectionProbeBlendEntry{probe, 1.0f});
        return;
    }
    // The overlap search over registered probes comes with the probe component: nothing registers
    // before it, so the list stays empty.
}

void ReflectionProbeRegistry::SetDefaultReflection(int32_t cubemap, float intensity)
{
    defaultReflection = cubemap;
    defaultReflectionIntensity = intensity;
    ++setDefaultReflectionCalls;
}

ReflectionProbeRegistry* GetReflectionProbeRegistry()
{
    return g_ReflectionProbeRegistry;
}

void CreateReflectionProbeRegistry()
{
    if (g_ReflectionProbeRegistry == nullptr)
        g_ReflectionProbeRegistry = ZANTH_NEW(ReflectionProbeRegistry, kMemRenderer)();
}

void DestroyReflectionProbeRegistry()
{
    ZANTH_DELETE(g_ReflectionProbeRegistry, kMemRenderer);
    g_ReflectionProbeRegistry = nullptr;
}

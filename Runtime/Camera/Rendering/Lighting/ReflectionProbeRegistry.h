#pragma once
// The reflection-probe registry, as far as scripts ask it which probes light a renderer and the render
// settings feed it the default reflection. No probe component registers with it yet, so every
// lookup that is not answered by the renderer's anchor finds no probe; the registry's probe list and
// probe context come with the probe component.
//
// Main thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct AABB;
class ReflectionProbe;
class Transform;

// One probe that lights a renderer and its blend weight.
struct ReflectionProbeBlendEntry
{
    const ReflectionProbe* probe;
    float weight;
};

class ReflectionProbeRegistry
{
public:
    // The render settings' default reflection cubemap (an instance id, 0 for none) and intensity.
    void SetDefaultReflection(int32_t cubemap, float intensity);
    int32_t defaultReflection = 0;
    float defaultReflectionIntensity = 1.0f;
    // How often the settings handed a default on; they skip unchanged values.
    int32_t setDefaultReflectionCalls = 0;

    // Usage 0 leaves out as it was. Any other usage empties out and fills it with the probes that
    // light the bounds: the anchor's own probe alone with weight 1 when it has one, else every
    // registered probe whose box overlaps the lookup box (none today).
    void GetClosestProbes(const AABB& bounds, const Transform* anchor, int usage,
                          dynamic_array<ReflectionProbeBlendEntry>& out) const;
};

// The one registry between CreateReflectionProbeRegistry and DestroyReflectionProbeRegistry; null
// outside them.
ReflectionProbeRegistry* GetReflectionProbeRegistry();
void CreateReflectionProbeRegistry();
void DestroyReflectionProbeRegistry();

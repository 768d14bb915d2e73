#pragma once
// What the render loops ask of a render node before they draw it: whether light probes light it,
// and which reflection probes it uses.
//
// Any render thread; nodes and the registry are only read.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct RenderNode;

// The one or two reflection probes that light an object, as the built-ins take them.
struct ReflectionProbeBinding
{
    Vector3f probe0BoxCenter;
    Vector3f probe0BoxExtent;
    uint32_t probe0Cubemap;
    Vector4f probe0HDRDecode;
    Vector4f probe0Position;
    Vector3f probe1BoxCenter;
    Vector3f probe1BoxExtent;
    uint32_t probe1Cubemap;
    Vector4f probe1HDRDecode;
    Vector4f probe1Position;
    float probe0Weight;
};

// The reflection probes of the scene as the loops see them; none are registered yet.
struct ReflectionProbeRegistry;

// Light probe usage set and probes allowed, or the fixed-probe flag and a fixed probe allowed; and
// neither lightmap index (lowest bit ignored) other than none.
bool RenderNodeUsesLightProbes(const RenderNode& node, bool probesAllowed, bool fixedProbeAllowed);
// Reflection probe usage off: the default binding; otherwise the registry's binding for the node's
// probes, the default while no probes are registered.
void RenderNodeReflectionBinding(const ReflectionProbeRegistry* registry, const RenderNode& node,
                                 const ReflectionProbeBinding& defaultBinding, ReflectionProbeBinding& out);

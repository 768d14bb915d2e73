#pragma once
// What the render loops ask of a render node before they draw it: whether light probes light it,
// and which reflection probes it uses.
//
// Any render thread; nodes and the registry are only read.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

struct RenderNode;

// The one or two reflection probes that light an object, as the built-ins take them: a plain
// record, cleared with memset and compared with memcmp by the loops, so it has no padding.
struct ReflectionProbeBinding
{
    AABB probe0Box;
    uint32_t probe0Cubemap;
    Vector4f probe0HDRDecode;
    // w is the box-projection flag, 1 or 0.
    Vector4f probe0Position;
    AABB probe1Box;
    uint32_t probe1Cubemap;
    Vector4f probe1HDRDecode;
    Vector4f probe1Position;
    float probe0Weight;

    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};
static_assert(sizeof(ReflectionProbeBinding) == 31 * sizeof(float), "the binding is its fields without padding");
static_assert(std::is_trivially_copyable<ReflectionProbeBinding>::value, "bindings are copied and compared as bytes");

struct ReflectionProbeContext;

// Light probe usage set and probes allowed, or the fixed-probe flag and a fixed probe allowed; and
// neither lightmap index (lowest bit ignored) other than none.
bool RenderNodeUsesLightProbes(const RenderNode& node, bool probesAllowed, bool fixedProbeAllowed);
// Reflection probe usage off (or no context): the default binding; otherwise the context's binding
// for the node's lookup box and anchor. Every field of out is written, so that it compares byte by
// byte without being cleared first.
void RenderNodeReflectionBinding(const ReflectionProbeContext* context, const RenderNode& node,
                                 const ReflectionProbeBinding& defaultBinding, ReflectionProbeBinding& out);
// The same binding where a draw only compares it: defaultBinding itself when the node takes it,
// else scratch, filled whole. Most nodes take the default, and copying it was half the comparison.
const ReflectionProbeBinding& ChooseRenderNodeReflectionBinding(const ReflectionProbeContext* context,
                                                                const RenderNode& node,
                                                                const ReflectionProbeBinding& defaultBinding,
                                                                ReflectionProbeBinding& scratch);

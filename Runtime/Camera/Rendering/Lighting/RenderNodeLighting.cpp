#include "Runtime/Camera/Rendering/Lighting/RenderNodeLighting.h"

#include "Runtime/Camera/Rendering/RendererBase.h"

namespace
{
// 0xFFFE and 0xFFFF both mean "no lightmap".
bool HasLightmap(uint16_t index)
{
    return (index & 0xFFFEu) != 0xFFFEu;
}
} // namespace

bool RenderNodeUsesLightProbes(const RenderNode& node, bool probesAllowed, bool fixedProbeAllowed)
{
    const bool probes = node.block.lightProbeUsage != kLightProbeUsageOff && probesAllowed;
    const bool fixedProbe = node.block.presetLightProbe != 0 && fixedProbeAllowed;
    return (probes || fixedProbe) && !HasLightmap(node.block.lightmapIndex) &&
           !HasLightmap(node.block.realtimeLightmapIndex);
}

void RenderNodeReflectionBinding(const ReflectionProbeRegistry* registry, const RenderNode& node,
                                 const ReflectionProbeBinding& defaultBinding, ReflectionProbeBinding& out)
{
    // No reflection probes are registered yet, so the registry's binding is the default one too.
    (void)registry;
    (void)node;
    out = defaultBinding;
}

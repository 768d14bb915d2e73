#include "Runtime/Camera/Lighting/RenderNodeLighting.h"

#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"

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

void RenderNodeReflectionBinding(const ReflectionProbeContext* context, const RenderNode& node,
                                 const ReflectionProbeBinding& defaultBinding, ReflectionProbeBinding& out)
{
    const ReflectionProbeBinding& chosen = ChooseRenderNodeReflectionBinding(context, node, defaultBinding, out);
    if (&chosen != &out)
        out = chosen;
}

const ReflectionProbeBinding& ChooseRenderNodeReflectionBinding(const ReflectionProbeContext* context,
                                                                const RenderNode& node,
                                                                const ReflectionProbeBinding& defaultBinding,
                                                                ReflectionProbeBinding& scratch)
{
    if (context == nullptr || node.block.reflectionProbeUsage == 0)
        return defaultBinding;
    context->FillBinding(node.reflectionProbeSampleBox, node.reflectionProbeAnchorIndex,
                         node.reflectionProbeAnchorImportance, node.block.reflectionProbeUsage, scratch);
    return scratch;
}

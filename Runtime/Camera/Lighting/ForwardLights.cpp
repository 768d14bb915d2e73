#include "Runtime/Camera/Lighting/ForwardLights.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace
{
const float kImportantLightBias = 1000.0f;
const int32_t kMaxForwardVertexLights = 4;
const int32_t kMaxVertexLitLights = 8;
// Per-object light lists up to this long are filtered on the stack.
const int32_t kStackFilteredLights = 16;

// The fade of list entry k between its neighbours' importances; 1 where it is not computed: at the
// ends, and across a render-mode gap (an important or not-important neighbour).
float ComputeFade(const PerObjectLightEntry* lights, int32_t count, int32_t k, bool& computed)
{
    computed = false;
    if (k <= 0 || k >= count - 1)
        return 1.0f;
    const float above = lights[k - 1].importance;
    const float below = lights[k + 1].importance;
    if (!(above - below < kImportantLightBias))
        return 1.0f;
    computed = true;
    const float fade = (lights[k].importance - below) / (above - below + 0.001f);
    return std::min(std::max(fade, 0.0f), 1.0f);
}
} // namespace

float RendererLightImportanceBias(int32_t renderMode)
{
    switch (renderMode)
    {
        case kLightRenderModeImportant: return kImportantLightBias;
        case kLightRenderModeNotImportant: return -kImportantLightBias;
        default: return 0.0f;
    }
}

void AssignForwardLights(dynamic_array<uint8_t>& blocks, const PerObjectLightEntry* lights, int32_t count,
                         const ActiveLights& activeLights, const RenderNode& node, bool filterOffscreenLights,
                         const ForwardLightSettings& settings)
{
    const uint32_t flags = settings.flags;
    const bool vertexLit = (flags & kForwardLightsVertexLit) != 0;
    const bool lightmapped = (flags & kForwardLightsLightmapped) != 0;
    const bool useProbes = (flags & kForwardLightsUseProbes) != 0;
    const bool perObjectLights = (flags & kForwardLightsNoPerObjectLights) == 0;
    const bool additionalPass = (flags & kForwardLightsNoAdditionalPass) == 0;

    // An object's list is mostly a few lights: filtered on the stack, the heap only for a longer
    // one, as every object of a frame filters its own.
    PerObjectLightEntry stackFiltered[kStackFilteredLights];
    dynamic_array<PerObjectLightEntry> heapFiltered(kMemTempAlloc);
    if (!vertexLit && filterOffscreenLights)
    {
        PerObjectLightEntry* filtered = stackFiltered;
        if (count > kStackFilteredLights)
        {
            heapFiltered.resize_uninitialized(static_cast<size_t>(count));
            filtered = heapFiltered.data();
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
            if (!activeLights.lights[lights[i].lightIndex].offscreen)
                filtered[kept++] = lights[i];
        lights = filtered;
        count = kept;
    }

    // At most every list entry, plus the repeated last additional light.
    const size_t offset = blocks.size();
    blocks.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * (count + 1));
    ForwardLightsBlock* block = reinterpret_cast<ForwardLightsBlock*>(blocks.data() + offset);
    const ActiveLight** chosen = reinterpret_cast<const ActiveLight**>(block + 1);
    block->mainLight = nullptr;
    block->additionalLightCount = 0;
    block->vertexLightCount = 0;
    block->lastAdditionalLightFade = 1.0f;
    block->lastVertexLightFade = 1.0f;
    block->probeOcclusion = 1.0f;
    // Lights fold into the block's own SH, whose lines the header above has just brought in: folded
    // into a copy on the stack, the SH was copied twice for every object, the most of a block
    // without lights. It starts from the ambient where the object takes it, else from zero
    // (vertex-lit objects, and probe-lit ones, which add the probes' SH at the end).
    const bool startsFromAmbient = !vertexLit && !useProbes && settings.probeContext != nullptr;
    SphericalHarmonicsL2& sh = block->sh;
    if (startsFromAmbient)
        sh = settings.probeContext->ambient;
    else
        sh.SetZero();

    if (vertexLit)
    {
        const int32_t n = std::min(count, kMaxVertexLitLights);
        block->vertexLightCount = n;
        for (int32_t i = 0; i < n; ++i)
            chosen[i] = &activeLights.lights[lights[i].lightIndex];
        blocks.resize_uninitialized(offset + block->GetByteSize());
        return;
    }

    const uint32_t layerBit = 1u << (static_cast<uint32_t>(node.layer) & 31u);
    if (activeLights.hasMainLight && !activeLights.lights.empty())
    {
        const ActiveLight& first = activeLights.lights[0];
        if ((first.cullingMask & layerBit) != 0 && !first.hasCookie)
            block->mainLight = &first;
    }

    // Additional lights are collected in front, vertex lights behind them in their own list.
    const ActiveLight* vertexLights[kMaxForwardVertexLights + 1];
    int32_t vertexCount = 0;
    int32_t lastAutomatic = -1;
    if (perObjectLights)
    {
        for (int32_t j = 0; j < count; ++j)
        {
            const ActiveLight& light = activeLights.lights[lights[j].lightIndex];
            const int32_t mode = light.renderMode;
            const bool mainExcluded = lightmapped && light.lightmapClass == kLightmapClassRealtime;
            if (block->mainLight != nullptr && !mainExcluded && lights[j].lightIndex == 0)
                continue;
            if (block->mainLight == nullptr)
            {
                if (light.type == kLightDirectional && !light.hasCookie && mode != kLightRenderModeNotImportant &&
                    !mainExcluded)
                {
                    block->mainLight = &light;
                    continue;
                }
            }
            const bool candidate = mode == kLightRenderModeImportant ||
                                   (mode == kLightRenderModeAuto && block->additionalLightCount < settings.pixelLightLimit);
            if (candidate && additionalPass)
            {
                chosen[block->additionalLightCount++] = &light;
                if (mode == kLightRenderModeAuto && block->additionalLightCount == settings.pixelLightLimit)
                    lastAutomatic = j;
                continue;
            }
            if (lightmapped)
                continue;
            if (light.type == kLightDirectional || vertexCount == kMaxForwardVertexLights)
                AddLightToSH(node.block.worldAABB, *light.lightData, sh, 1.0f);
            else
                vertexLights[vertexCount++] = &light;
        }

        // The last automatic per-pixel light fades out of the pixel lights into the vertex lights
        // (or the SH), so that crossing the limit does not pop.
        bool computed = false;
        const float additionalFade = lastAutomatic >= 0 ? ComputeFade(lights, count, lastAutomatic, computed) : 1.0f;
        block->lastAdditionalLightFade = lastAutomatic >= 0 ? additionalFade : 1.0f;
        int32_t k = block->additionalLightCount + vertexCount - 1;
        if (computed && !lightmapped)
        {
            const ActiveLight& faded = activeLights.lights[lights[lastAutomatic].lightIndex];
            if (faded.type == kLightDirectional)
                AddLightToSH(node.block.worldAABB, *faded.lightData, sh, 1.0f - additionalFade);
            else
            {
                std::memmove(vertexLights + 1, vertexLights, sizeof(vertexLights[0]) * vertexCount);
                vertexLights[0] = &faded;
                if (vertexCount < kMaxForwardVertexLights)
                    ++vertexCount;
                else
                    k = block->additionalLightCount + vertexCount - 2;
            }
        }
        if (vertexCount > 0)
        {
            bool vertexComputed = false;
            block->lastVertexLightFade = ComputeFade(lights, count, k, vertexComputed);
        }
        block->vertexLightCount = vertexCount;
        for (int32_t i = 0; i < vertexCount; ++i)
            chosen[block->additionalLightCount + i] = vertexLights[i];
    }

    if (useProbes && node.block.lightProbeUsage == kLightProbeUsageBlendProbes && settings.probeContext != nullptr)
    {
        const LightProbeContext& context = *settings.probeContext;
        const SharedLightData* mainData = block->mainLight != nullptr ? block->mainLight->lightData : nullptr;
        SphericalHarmonicsL2 probe;
        if (node.block.presetLightProbe)
        {
            context.GetProbeSH(node.lightProbeSample.cellIndex, probe);
            block->probeOcclusion = context.GetProbeOcclusion(node.lightProbeSample.cellIndex, mainData);
        }
        else
        {
            context.InterpolateSH(node.lightProbeSample, probe);
            block->probeOcclusion = context.InterpolateOcclusion(node.lightProbeSample, mainData);
        }
        sh.Add(probe);
    }
    blocks.resize_uninitialized(offset + block->GetByteSize());
}

void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    const Vector3f center = bounds.m_Center;
    Vector3f direction;
    ColorRGBA color;
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f forward = light.m_LightToWorld.GetAxisZ();
        direction = Vector3f(-forward.x, -forward.y, -forward.z);
        color = ColorRGBA(weight * light.m_LinearColor.r, weight * light.m_LinearColor.g, weight * light.m_LinearColor.b,
                          weight * light.m_LinearColor.a);
    }
    else
    {
        const Vector3f position = light.GetPosition();
        const Vector3f toLight(position.x - center.x, position.y - center.y, position.z - center.z);
        const float lengthSquared = toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z;
        if (lengthSquared <= 1e-5f)
            direction = Vector3f(0.0f, 0.0f, 0.0f);
        else
        {
            // The processor's reciprocal square root estimate, refined once: the same estimate on
            // every build, so the SH of a scene does not change with the compiler.
            const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(lengthSquared)));
            float r = std::min(estimate * 0.9999998f, 3.4028235e38f);
            r = 0.5f * r * (3.0f - lengthSquared * r * r);
            direction = Vector3f(toLight.x * r, toLight.y * r, toLight.z * r);
        }
        const float range = light.GetRange();
        const float rangeSquared = range * range;
        const Vector3f e = bounds.m_Extent;
        const float extentSquared = e.x * e.x + e.y * e.y + e.z * e.z;
        float attenuation = 1.0f / ((25.0f / rangeSquared) * std::max(lengthSquared, extentSquared) + 1.0f);
        if (rangeSquared < extentSquared)
            attenuation *= rangeSquared / extentSquared;
        const float scale = weight * attenuation;
        color = ColorRGBA(scale * light.m_LinearColor.r, scale * light.m_LinearColor.g, scale * light.m_LinearColor.b,
                          scale * light.m_LinearColor.a);
    }
    sh.AddDirectionalLight(direction, color);
}

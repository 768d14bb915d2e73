#include "Runtime/Camera/RenderLoops/LightBufferPass.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>

namespace
{
bool QualityDrawsShadows()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr && quality->GetCurrent().shadows != 0;
}

PrePassLightEntry MakeEntry(const ActiveLight& light, CameraCullData& cull, ShadowMapCache* cache,
                            const MinMaxAABB& receiverBounds, bool drawShadows)
{
    PrePassLightEntry entry = {&light, nullptr, nullptr};
    entry.cachedShadow = cache != nullptr ? cache->Find(light.lightData->m_LightInstanceID) : nullptr;
    if (entry.cachedShadow == nullptr && light.shadowCullIndex != -1 && drawShadows)
        entry.shadowJob = StartShadowMapJob(cull, light, receiverBounds);
    return entry;
}
} // namespace

void BuildPrePassLightList(PrePassLightList& out, const ActiveLights& lights, CameraCullData& cull,
                           ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    out.entries.clear();
    out.mainLight = PrePassLightEntry{nullptr, nullptr, nullptr};
    const int32_t localAndDirectional = lights.directionalCount + lights.spotCount + lights.pointCount;
    const bool hasMain = lights.hasMainLight && !lights.lights.empty();
    // Room as the counts say; more visible records than they count still get their entries.
    out.entries.reserve(static_cast<size_t>(std::max(0, localAndDirectional - (hasMain ? 1 : 0))));
    const bool drawShadows = QualityDrawsShadows();
    for (size_t i = hasMain ? 1 : 0; i < lights.lights.size(); ++i)
    {
        const ActiveLight& light = lights.lights[i];
        if (!light.isVisible)
            continue;
        out.entries.push_back(MakeEntry(light, cull, cache, receiverBounds, drawShadows));
    }
    if (hasMain)
        out.mainLight = MakeEntry(lights.lights[0], cull, cache, receiverBounds, drawShadows);
}

void ReleasePrePassLightList(PrePassLightList& list)
{
    for (PrePassLightEntry& entry : list.entries)
        if (entry.shadowJob != nullptr)
            entry.shadowJob->Release();
    if (list.mainLight.shadowJob != nullptr)
        list.mainLight.shadowJob->Release();
    list.entries.clear();
    list.mainLight = PrePassLightEntry{nullptr, nullptr, nullptr};
}

uint32_t LayersExcludedByLights(const ActiveLights& lights)
{
    uint32_t included = 0xFFFFFFFFu;
    bool any = false;
    for (const ActiveLight& light : lights.lights)
    {
        if (light.cullingMask == 0)
            continue;
        included &= light.cullingMask;
        any = true;
    }
    return any ? ~included : 0;
}

void FillLayerStencilTable(uint32_t excludedLayers, LayerStencilTable& out)
{
    out.excludedLayers = excludedLayers;
    out.excludedLayerCount = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        out.layerStencilBit[layer] = -1;
        if ((excludedLayers & (1u << layer)) == 0)
            continue;
        if (out.excludedLayerCount < kLayerStencilMaxLayers)
            out.layerStencilBit[layer] = kLayerStencilMaxLayers - 1 - out.excludedLayerCount;
        ++out.excludedLayerCount;
    }
}

int32_t GetLayerStencilBit(const LayerStencilTable& table, uint32_t layer)
{
    return layer < 32 ? table.layerStencilBit[layer] : -1;
}

uint8_t LightCullingStencilBits(uint32_t cullingMask, const LayerStencilTable& table)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint8_t bits = 0;
    for (uint32_t layer = 0; layer < 32; ++layer)
    {
        const int32_t bit = table.layerStencilBit[layer];
        if ((cullingMask & (1u << layer)) == 0 && bit != -1)
            bits |= static_cast<uint8_t>(1u << bit);
    }
    return bits;
}

Texture* SetLightCookieOnMaterial(const SharedLightData& light, Material& material)
{
    Texture* cookie = nullptr;
    if (light.m_Cookie != 0)
    {
        Object* object = ResolveObject(light.m_Cookie);
        if (object != nullptr && object->IsDerivedFrom(g_TextureClassRecord))
            cookie = static_cast<Texture*>(object);
    }
    if (cookie == nullptr)
    {
        const RenderSettings* settings = GetRenderSettings();
        cookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
    }
    static const int32_t kLightTexture0 = PropertyNameToIndex("_LightTexture0");
    material.SetTexture(kLightTexture0, cookie);
    return cookie;
}

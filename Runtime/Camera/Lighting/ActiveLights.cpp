#include "Runtime/Camera/Lighting/ActiveLights.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Shadowed directional lights count this much brighter when the main light is chosen.
const float kShadowedMainLightFactor = 16.0f;

LightList* g_LightList = nullptr;

float MainLightBrightness(const SharedLightData& light)
{
    const float brightness = ComputeLightLuminance(light);
    return light.m_Shadows.m_Type != kLightShadowsNone ? brightness * kShadowedMainLightFactor : brightness;
}

// The index of the brightest candidate by the main-light rule; -1 when none qualifies.
template<class GetData>
int32_t FindMainLightIndex(size_t count, GetData&& getData)
{
    int32_t best = -1;
    float bestBrightness = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData& light = getData(i);
        if (light.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        const float brightness = MainLightBrightness(light);
        if (best == -1 || brightness > bestBrightness)
        {
            best = static_cast<int32_t>(i);
            bestBrightness = brightness;
        }
    }
    return best;
}

} // namespace

int32_t ComputeLightmapClass(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return kLightmapClassBaked;
    if (light.m_BakedIndex < 0)
        return kLightmapClassRealtime;
    return light.m_Lightmapping == kLightmappingMixed ? kLightmapClassMixed : kLightmapClassBaked;
}

void SetupCookieBinding(const SharedLightData& light, ShaderTextureBinding& out)
{
    std::memset(&out, 0, sizeof(out));
    if (!light.m_HasCookie || light.m_Cookie == 0)
        return;
    const Object* object = ResolveObject(light.m_Cookie);
    if (object == nullptr || !object->IsDerivedFrom(g_TextureClassRecord))
        return;
    DescribeTextureForShaderProperty(*static_cast<const Texture*>(object), false, out);
}

// ---- ActiveLights ----

int32_t ActiveLights::GetCategoryCount(int32_t category) const
{
    switch (category)
    {
        case kActiveLightDirectional: return directionalCount;
        case kActiveLightSpot: return spotCount;
        case kActiveLightPoint: return pointCount;
        case kActiveLightOffscreenSpot: return offscreenSpotCount;
        case kActiveLightOffscreenPoint: return offscreenPointCount;
        default: return 0;
    }
}

void ActiveLights::ClearCounts()
{
    directionalCount = spotCount = pointCount = offscreenSpotCount = offscreenPointCount = 0;
}

void ActiveLights::CopyTo(ActiveLights& destination) const
{
    destination.lights.reserve(destination.lights.size() + lights.size());
    for (const ActiveLight& light : lights)
    {
        if (light.lightData != nullptr)
            light.lightData->AddRef();
        destination.lights.push_back(light);
    }
    destination.hasMainLight = hasMainLight;
    destination.directionalCount = directionalCount;
    destination.spotCount = spotCount;
    destination.pointCount = pointCount;
    destination.offscreenSpotCount = offscreenSpotCount;
    destination.offscreenPointCount = offscreenPointCount;
    destination.anyDirectionalShadows = anyDirectionalShadows;
}

void ActiveLights::ReleaseLights()
{
    for (ActiveLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    lights.clear();
}

// ---- LightList ----

LightList::LightList()
{
    m_Head.next = &m_Head;
    m_Head.prev = &m_Head;
}

void LightList::Add(Light& light)
{
    LightListNode& node = light.GetListNode();
    Remove(light);
    node.owner = &light;
    node.next = m_Head.next;
    node.prev = &m_Head;
    m_Head.next->prev = &node;
    m_Head.next = &node;
}

void LightList::Remove(Light& light)
{
    LightListNode& node = light.GetListNode();
    if (node.next == nullptr)
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.next = nullptr;
    node.prev = nullptr;
}

dynamic_array<Light*> LightList::GetLights(int32_t type, int32_t layer) const
{
    dynamic_array<Light*> result(kMemRenderer);
    const uint32_t bit = 1u << (static_cast<uint32_t>(layer) & 31u);
    ForEach([&](Light& light) {
        const SharedLightData& data = light.GetLightData();
        if (data.m_Type == type && (data.m_CullingMask & bit) != 0)
            result.push_back(&light);
    });
    return result;
}

LightList* GetLightListPointer()
{
    return g_LightList;
}

LightList& GetLightList()
{
    if (g_LightList == nullptr)
        CreateLightList();
    return *g_LightList;
}

void CreateLightList()
{
    if (g_LightList != nullptr)
        return;
    void* memory = MallocWithLabel(sizeof(LightList), alignof(LightList), kMemRenderer, kAllocateOptionNone, __FILE__,
                                   __LINE__);
    g_LightList = new (memory) LightList();
}

void DestroyLightList()
{
    if (g_LightList == nullptr)
        return;
    g_LightList->~LightList();
    FreeWithLabel(g_LightList, kMemRenderer);
    g_LightList = nullptr;
}

// ---- Light tests ----

bool LightHasValidShape(const SharedLightData& light)
{
    switch (light.m_Type)
    {
        case kLightSpot: return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
        case kLightPoint: return light.m_Range >= 1e-8f;
        default: return true;
    }
}

bool IsLightRealtimeForMask(const SharedLightData& light, uint32_t cullingMask)
{
    if (light.m_Type == kLightArea)
        return false;
    if (light.m_BakedIndex >= 0 && light.m_Lightmapping != kLightmappingMixed)
        return false;
    if ((light.m_CullingMask & cullingMask) == 0)
        return false;
    if (light.m_Intensity < 0.001f)
        return false;
    return LightHasValidShape(light);
}

float ComputeLightLuminance(const SharedLightData& light)
{
    const ColorRGBA& c = light.m_Color;
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.m_Intensity;
}

// ---- Gathering and directional records ----

void GatherCullableLights(const LightList& list, uint32_t cameraCullingMask, CullableLights& out)
{
    // The arrays are new each view: growing them light by light would reallocate and copy them
    // many times over, where a walk of the list bounds what they can take.
    size_t listed = 0;
    list.ForEach([&](Light&) { ++listed; });
    out.local.reserve(out.local.size() + listed);
    out.localSpheres.reserve(out.localSpheres.size() + listed);
    out.localShadows.reserve(out.localShadows.size() + listed);
    list.ForEach([&](Light& component) {
        SharedLightData& light = *component.GetSharedLightData();
        if (!IsLightRealtimeForMask(light, cameraCullingMask))
            return;
        switch (light.m_Type)
        {
            case kLightDirectional:
                out.directional.push_back(&light);
                break;
            case kLightSpot:
            case kLightPoint:
            {
                const float radius = light.m_Type == kLightPoint ? light.m_Range : light.m_Range * light.m_SpotInvCosine;
                out.localSpheres.push_back(Sphere(light.GetPosition(), radius));
                out.local.push_back(&light);
                out.localShadows.push_back(light.m_Shadows.m_Type != kLightShadowsNone ? 1 : 0);
                break;
            }
            default:
                EmitLogMessage(kUnsupportedLightTypeMessage, 0, "", 0, kLogModeError, light.m_LightInstanceID, 0, 0);
                break;
        }
    });
}

void SetupDirectionalActiveLight(SharedLightData& light, ActiveLight& out)
{
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    light.AddRef();
    out.lightData = &light;
    out.shadowCullIndex = -1;
    out.shadowsInRange = true;
    out.isVisible = true;
    out.lightmapClass = ComputeLightmapClass(light);
    out.cullingMask = light.m_CullingMask;
    const float infinity = std::numeric_limits<float>::infinity();
    out.worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
    out.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    out.screenRects[1] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    out.hasCookie = light.m_HasCookie;
    SetupCookieBinding(light, out.cookie);
    out.renderMode = light.m_RenderMode;
    out.type = light.m_Type;
    out.luminance = ComputeLightLuminance(light);
    out.offscreen = false;
    out.fade = 1.0f;
}

void AddDirectionalActiveLights(const dynamic_array<SharedLightData*>& directional, ActiveLights& out)
{
    out.anyDirectionalShadows = false;
    const int32_t main =
        FindMainLightIndex(directional.size(), [&](size_t i) -> const SharedLightData& { return *directional[i]; });
    out.hasMainLight = main != -1;
    const size_t first = out.lights.size();
    auto append = [&](SharedLightData& light) {
        ActiveLight record;
        SetupDirectionalActiveLight(light, record);
        out.lights.push_back(record);
        if (light.m_Shadows.m_Type != kLightShadowsNone)
            out.anyDirectionalShadows = true;
    };
    if (main != -1)
        append(*directional[main]);
    for (size_t i = 0; i < directional.size(); ++i)
        if (static_cast<int32_t>(i) != main)
            append(*directional[i]);
    out.directionalCount = static_cast<int32_t>(out.lights.size() - first);
}

Light* FindBrightestDirectionalLight(bool realtimeOnly)
{
    dynamic_array<Light*> candidates(kMemTempAlloc);
    const LightList* list = GetLightListPointer();
    if (list == nullptr)
        return nullptr;
    list->ForEach([&](Light& light) {
        const SharedLightData& data = light.GetLightData();
        if (data.m_Type != kLightDirectional)
            return;
        if (realtimeOnly && (data.m_CullingMask == 0 || !IsLightRealtimeForMask(data, 0xFFFFFFFFu)))
            return;
        candidates.push_back(&light);
    });
    const int32_t best = FindMainLightIndex(candidates.size(),
                                            [&](size_t i) -> const SharedLightData& { return candidates[i]->GetLightData(); });
    return best != -1 ? candidates[best] : nullptr;
}

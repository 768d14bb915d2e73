#pragma once
// A scene for the per-object light lists: lights and nodes made by hand.

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Testing/ActiveLightCounts.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"

#include <cstdint>
#include <vector>

namespace PerObjectLightTesting
{
// Lights by hand, each with its bounds and sphere at the origin, released with the set.
struct LightSet
{
    std::vector<SharedLightData*> shared;
    ActiveLights list;

    SharedLightData* Add(int32_t type, float range, int32_t renderMode, float base, int32_t lightmapClass = 0,
                         uint32_t mask = 1u)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = type;
        data->m_Range = range;
        data->m_SpotAngle = 30.0f;
        shared.push_back(data);
        ActiveLight light = {};
        light.lightData = data;
        light.shadowCullIndex = -1;
        light.lightmapClass = lightmapClass;
        light.cullingMask = mask;
        light.worldBounds = AABB(Vector3f(0, 0, 5), Vector3f(10, 10, 5));
        light.boundingSphere = Sphere(Vector3f(0, 0, 0), range);
        light.renderMode = renderMode;
        light.luminance = base;
        list.lights.push_back(light);
        return data;
    }
    // A dim directional light, then two point lights of the range, the second four times as bright:
    // any node the point lights reach ranks the three the other way round.
    void AddReversedRanking(float pointRange)
    {
        Add(kLightDirectional, 0.0f, kLightRenderModeAuto, 0.01f);
        Add(kLightPoint, pointRange, kLightRenderModeAuto, 1.0f);
        Add(kLightPoint, pointRange, kLightRenderModeAuto, 4.0f);
        SetCategoryCounts({1, 0, 2, 0, 0});
    }
    // The number of lights in each range category, in the list's order.
    void SetCategoryCounts(const int32_t (&counts)[kActiveLightCategoryCount])
    {
        for (int i = 0; i < kActiveLightCategoryCount; ++i)
            SetActiveLightCategoryCount(list, i, counts[i]);
    }
    ~LightSet() { list.ReleaseLights(); }
};

// A node of a 0.25-unit box at the position, with its layer and lightmap index.
inline void AddNode(RenderNodeQueue& queue, const Vector3f& position, int32_t layer, uint16_t lightmapIndex)
{
    RenderNode& node = queue.GetNode(queue.AddNode());
    node.block.worldMatrix.MakeTranslation(position);
    node.block.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f));
    node.block.worldAABB = AABB(position, Vector3f(0.25f, 0.25f, 0.25f));
    node.block.transformType = 0;
    node.block.lightmapIndex = lightmapIndex;
    node.layer = layer;
}
} // namespace PerObjectLightTesting

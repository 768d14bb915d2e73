// Culling 1,000 point lights into active lights (the visibility test, the screen rectangles and the
// records, no workers) beside its anchor in the same binary: the same spheres tested against the six
// planes in a plain loop, and glm::project of the eight corners of each light's cube. Goal: within
// 2x of the anchor.

#include "Runtime/Camera/Rendering/Lighting/ActiveLights.h"

#include "Runtime/Camera/Rendering/Lighting/Light.h"
#include "Runtime/Camera/Rendering/SceneCulling.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Plane.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kCulledLights = 1000;

struct LightBench
{
    SceneCullingParameters parameters;
    CullableLights lights;
    glm::mat4 view;
    glm::mat4 projection;

    LightBench()
    {
        std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
        Matrix4x4f projectionMatrix;
        projectionMatrix.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
        Matrix4x4f viewMatrix;
        viewMatrix.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(projectionMatrix, viewMatrix, viewProjection);
        Plane planes[6];
        PlanesFromMatrix(viewProjection, planes);
        parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
        parameters.cullingMatrix = viewProjection;
        parameters.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        parameters.nearPlaneDistance = 0.3f;
        parameters.farPlaneDistance = 100.0f;
        parameters.shadowDistance = 50.0f;
        parameters.eyeViewProjection[0] = viewProjection;
        parameters.eyeViewProjection[1] = viewProjection;
        view = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
        projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.3f, 100.0f);

        std::mt19937 random(1000);
        std::uniform_real_distribution<float> side(-40.0f, 40.0f);
        std::uniform_real_distribution<float> depth(-10.0f, 90.0f);
        std::uniform_real_distribution<float> range(0.5f, 4.0f);
        for (int i = 0; i < kCulledLights; ++i)
        {
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            const Vector3f position(side(random), side(random), depth(random));
            light->m_Type = kLightPoint;
            light->m_Range = range(random);
            light->m_LightToWorld.MakeTranslation(position);
            light->m_WorldToLight.MakeTranslation(-position);
            Light::UpdateDerivedData(*light);
            lights.local.push_back(light);
            lights.localSpheres.push_back(Sphere(position, light->m_Range));
            lights.localShadows.push_back(0);
        }
    }
};

LightBench& GetLightBench()
{
    static LightBench bench;
    return bench;
}

void BM_CullLocalLights(benchmark::State& state)
{
    LightBench& bench = GetLightBench();
    for (auto _ : state)
    {
        LocalLightCullingOutput output;
        ActiveLights active;
        JobToken token;
        const JobToken none;
        ScheduleLocalLightCulling(token, nullptr, bench.parameters, bench.lights, output, none);
        WaitJobToken(token);
        AddLocalActiveLights(nullptr, bench.parameters, bench.lights, output, active);
        benchmark::DoNotOptimize(active.lights.data());
        active.ReleaseLights();
    }
}
BENCHMARK(BM_CullLocalLights)->Unit(benchmark::kMicrosecond);

void BM_Glm_SpherePlanesAndProjectCubeCorners(benchmark::State& state)
{
    LightBench& bench = GetLightBench();
    const glm::vec4 viewport(0.0f, 0.0f, 1.0f, 1.0f);
    std::vector<glm::vec4> rects(kCulledLights);
    for (auto _ : state)
    {
        for (int i = 0; i < kCulledLights; ++i)
        {
            const Sphere& sphere = bench.lights.localSpheres[i];
            bool inside = true;
            for (int p = 0; p < bench.parameters.cullingPlaneCount; ++p)
                inside = inside && bench.parameters.cullingPlanes[p].GetDistanceToPoint(sphere.m_Center) > -sphere.m_Radius;
            if (!inside)
                continue;
            glm::vec2 low(1e30f), high(-1e30f);
            for (int c = 0; c < 8; ++c)
            {
                const float r = sphere.m_Radius;
                const glm::vec3 corner(sphere.m_Center.x + ((c & 1) ? r : -r), sphere.m_Center.y + ((c & 2) ? r : -r),
                                       sphere.m_Center.z + ((c & 4) ? r : -r));
                const glm::vec3 screen = glm::project(corner, bench.view, bench.projection, viewport);
                low = glm::min(low, glm::vec2(screen));
                high = glm::max(high, glm::vec2(screen));
            }
            rects[i] = glm::vec4(low, high - low);
        }
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Glm_SpherePlanesAndProjectCubeCorners)->Unit(benchmark::kMicrosecond);
} // namespace

// Culling 1,000 point lights into active lights (gathering the Light components of the light list,
// the visibility test, the screen rectangles and the records, no workers) beside its anchor in the
// same binary: the same spheres tested against the six planes in a plain loop, and glm::project of
// the eight corners of each light's cube. Goal: within 2x of the anchor.

// goal BM_CullLocalLights <= 2 x BM_Glm_SpherePlanesAndProjectCubeCorners

#include "Runtime/Camera/Culling/LocalLightCulling.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kCulledLights = 1000;

// A point light component on a game object of its own at the position, activated the way a new
// game object is, which puts the light in the light list.
Light* NewPointLight(const Vector3f& position, float range)
{
    GameObject* gameObject =
        static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Transform* transform =
        static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Light* light = static_cast<Light*>(Object::CreateByFactory(&g_LightClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (gameObject == nullptr || transform == nullptr || light == nullptr)
        return nullptr;
    gameObject->ResetToDefaults();
    transform->ResetToDefaults();
    light->ResetToDefaults();
    gameObject->AppendComponentPair(*transform);
    gameObject->AppendComponentPair(*light);
    transform->AfterLoad(kAfterLoadFromSerializedFile);
    transform->SetPosition(position);
    light->SetType(kLightPoint);
    light->GetWritableLightData().m_Range = range;
    light->RefreshAfterChange();
    gameObject->Activate();
    return light;
}

struct LightBench
{
    SceneCullingParameters parameters;
    // The anchor's spheres; the engine gathers its own from the components each time.
    CullableLights lights;
    int matchingLights = 0;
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

        RenderBenchDevice();
        Light::InitializeClass();
        std::mt19937 random(1000);
        std::uniform_real_distribution<float> side(-40.0f, 40.0f);
        std::uniform_real_distribution<float> depth(-10.0f, 90.0f);
        std::uniform_real_distribution<float> range(0.5f, 4.0f);
        for (int i = 0; i < kCulledLights; ++i)
        {
            const Vector3f position(side(random), side(random), depth(random));
            const float radius = range(random);
            NewPointLight(position, radius);
            lights.localSpheres.push_back(Sphere(position, radius));
        }
        // The engine's spheres must be the anchor's, or the two measure different work.
        CullableLights gathered;
        GatherCullableLights(GetLightList(), 0xFFFFFFFFu, gathered);
        for (size_t i = 0; i < gathered.localSpheres.size() && i < lights.localSpheres.size(); ++i)
            if (gathered.localSpheres[i].m_Center == lights.localSpheres[i].m_Center &&
                gathered.localSpheres[i].m_Radius == lights.localSpheres[i].m_Radius)
                ++matchingLights;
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
    if (bench.matchingLights != kCulledLights)
    {
        state.SkipWithError("the light list does not hold the anchor's lights");
        return;
    }
    for (auto _ : state)
    {
        CullableLights lights;
        GatherCullableLights(GetLightList(), 0xFFFFFFFFu, lights);
        LocalLightCullingOutput output;
        ActiveLights active;
        JobToken token;
        const JobToken none;
        ScheduleLocalLightCulling(token, nullptr, bench.parameters, lights, output, none);
        WaitJobToken(token);
        AddLocalActiveLights(nullptr, bench.parameters, lights, output, active);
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

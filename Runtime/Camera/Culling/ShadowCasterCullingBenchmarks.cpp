// A directional light's caster culling of 100,000 boxes by jobs on one worker, beside its anchor:
// one thread testing the same boxes against the same planes and node filter. The goal is within 1.3x.

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/RenderQueue/Testing/CullTestRenderer.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/PlaneSetVisibility.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
const int kCasterBoxes = 100000;

// A camera at the origin looking down -z (fov 60, planes 0.3 and 100, shadow distance 40) and a sun
// shining down and forward, over boxes on every side of the view.
struct CasterBenchScene
{
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters cameraScene;
    CameraCullingParameters camera;
    SharedLightData* light;

    CasterBenchScene()
    {
        std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
        camera.fieldOfView = 60.0f;
        camera.aspect = 1.0f;
        camera.projectionNear = camera.nearPlane = 0.3f;
        camera.projectionFar = camera.farPlane = 100.0f;
        camera.shadowDistance = 40.0f;
        camera.shadowDistanceOverProjectionFar = 0.4f;
        camera.forward = Vector3f(0, 0, -1);
        camera.cameraToWorld = Matrix4x4f::kIdentity;
        camera.standardProjection.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
        camera.cullingWorldToClip = camera.standardProjection;
        Matrix4x4f::InvertFull(camera.cullingWorldToClip, camera.clipToWorld);
        Matrix4x4f shadowRange;
        shadowRange.MakePerspective(60.0f, 1.0f, 0.3f, 40.0f);
        PlanesFromMatrix(shadowRange, camera.cameraCullPlanes);
        cameraScene = {};
        cameraScene.SetCullingPlanes(0xFFFFFFFFu, camera.cameraCullPlanes, 6);

        std::mt19937 random(85);
        std::uniform_real_distribution<float> position(-60.0f, 60.0f);
        for (int i = 0; i < kCasterBoxes; ++i)
        {
            const AABB box(Vector3f(position(random), position(random) * 0.5f, position(random) - 20.0f),
                           Vector3f(0.5f, 0.5f, 0.5f));
            renderers.push_back(std::make_unique<CullTestRenderer>(kRendererTypeMesh, 0, box));
            renderers.back()->GetRendererData().castShadows = 1;
            nodes.push_back(SceneNode{renderers.back().get(), 0, -1, 0, 0, 0, 0});
            bounds.push_back(box);
        }
        cameraScene.renderers[kSceneListDynamic] = {bounds.data(), nodes.data(), kCasterBoxes};

        light = SharedLightData::Create(kMemRenderer);
        light->m_Type = kLightDirectional;
        light->m_CullingMask = 0xFFFFFFFFu;
        Matrix4x4f lightToWorld;
        lightToWorld.SetBasis(Vector3f(1, 0, 0), Normalize(Vector3f(0, 1, -1)), Normalize(Vector3f(0, -1, -1)));
        Matrix4x4f worldToLight;
        Matrix4x4f::InvertFull(lightToWorld, worldToLight);
        light->SetTransformMatrices(lightToWorld, worldToLight);
        Light::UpdateDerivedData(*light);
    }

    void Cull(CameraCullData& data)
    {
        data.Init();
        data.parameters = cameraScene;
        data.parameters.packedPlanes = data.parameters.packedPlaneStorage;
        data.shadowCamera = camera;
        FillShadowCullData(camera, data.shadowCull);
        data.shadowCullData = &data.shadowCull;
        ActiveLight active;
        std::memset(static_cast<void*>(&active), 0, sizeof(active));
        light->AddRef();
        active.lightData = light;
        active.type = light->m_Type;
        data.activeLights.lights.push_back(active);
        data.shadowRecords.reserve(1);
        ShadowCullRecord record = {};
        record.lightIndex = 0;
        data.shadowRecords.push_back(record);
        ScheduleDirectionalShadowCasterCullingJobs(1, data.parameters, data);
        WaitJobToken(data.shadowRecords[0].token);
    }
};

CasterBenchScene& GetCasterBenchScene()
{
    static CasterBenchScene scene;
    return scene;
}

void BM_DirectionalShadowCasterCulling_OneWorker(benchmark::State& state)
{
    CasterBenchScene& scene = GetCasterBenchScene();
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 1);
    int32_t kept = 0;
    for (auto _ : state)
    {
        CameraCullData data;
        scene.Cull(data);
        kept = data.shadowRecords[0].lists[kSceneListDynamic].count;
        benchmark::DoNotOptimize(kept);
        data.Release();
    }
    state.counters["kept"] = kept;
    DestroyMainJobWorkerPool();
}
BENCHMARK(BM_DirectionalShadowCasterCulling_OneWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the light's own planes and filter, taken from one cull, applied box by box.
void BM_OneThreadBoxesAgainstTheSamePlanes(benchmark::State& state)
{
    CasterBenchScene& scene = GetCasterBenchScene();
    CameraCullData reference;
    scene.Cull(reference);
    const SceneCullingParameters& parameters = reference.shadowRecords[0].parameters;
    std::vector<int32_t> kept(kCasterBoxes);
    for (auto _ : state)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < kCasterBoxes; ++i)
        {
            const SceneNode& node = scene.nodes[static_cast<size_t>(i)];
            if (PassesSceneNodeFilter(parameters, node) &&
                TestAABBPackedPlanes(scene.bounds[static_cast<size_t>(i)], parameters.packedPlanes,
                                     parameters.packedPlaneCount) &&
                node.renderer->GetRendererData().castShadows != 0)
                kept[static_cast<size_t>(count++)] = i;
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
        state.counters["kept"] = count;
    }
    reference.Release();
}
BENCHMARK(BM_OneThreadBoxesAgainstTheSamePlanes)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

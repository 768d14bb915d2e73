// The runtime manager's frame with 200 unchanged real-time lights beside its bare work: 200 light
// hashes gathered into a keyed set and its digest (goal: within 1.2 times it). The kit runs inline,
// so the frame's pass (no systems) is part of the measured work.

// goal BM_EnlightenRuntimeManager_UpdateUnchangedLights <= 1.2 x BM_TwoHundredLightHashesAndADigest

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/GIHashes.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/GI/Testing/GIBenchmarkObjectModule.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kBenchLightCount = 200;

GIKit::BaseUpdateManager* MakeInlineUpdateManager(int32_t, void*)
{
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadedWorker = false;
    return HLRTManager::Create(properties);
}

void SetBenchLightsActive(const std::vector<Light*>& lights, bool active)
{
    for (Light* light : lights)
        light->GetGameObject()->SetActive(active);
}

// 200 real-time point lights, made once per program and active only while the row that updates
// them runs: the program's other rows update managers of their own, which would find them.
std::vector<Light*>& BenchLights()
{
    static std::vector<Light*> lights;
    if (!lights.empty())
        return lights;
    StartGIBenchmarkObjectModule();
    for (int i = 0; i < kBenchLightCount; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Lamp", "Transform", "Light", nullptr);
        Light* light = gameObject != nullptr ? static_cast<Light*>(gameObject->FindComponentOfType(g_LightClassRecord)) : nullptr;
        if (light == nullptr)
            continue;
        static_cast<Transform*>(gameObject->GetTransformComponent())->SetPosition(Vector3f(float(i), 1.0f, 2.0f));
        light->SetType(kLightPoint);
        light->GetWritableLightData().m_Lightmapping = 4;
        light->SetBounceIntensity(1.0f);
        lights.push_back(light);
    }
    SetBenchLightsActive(lights, false);
    return lights;
}

void BM_EnlightenRuntimeManager_UpdateUnchangedLights(benchmark::State& state)
{
    if (BenchLights().size() != static_cast<size_t>(kBenchLightCount))
    {
        state.SkipWithError("the lights could not be made");
        return;
    }
    SetBenchLightsActive(BenchLights(), true);
    GIKit::AnsiAllocator allocator(static_cast<int>(kMemGI));
    GIKit::SetAllocator(&allocator);
    {
        GIRuntimeSettings settings;
        settings.hasLightmapSettings = true;
        settings.enableRealtimeLightmaps = true;
        EnlightenRuntimeManager manager(8, &MakeInlineUpdateManager);
        manager.RecreateUpdateManager(settings);
        manager.Update(settings);
        if (manager.GetRealtimeLights().size() != static_cast<size_t>(kBenchLightCount))
            state.SkipWithError("the lights did not reach the kit");
        for (auto _ : state)
            manager.Update(settings);
    }
    GIKit::SetAllocator(nullptr);
    SetBenchLightsActive(BenchLights(), false);
}
BENCHMARK(BM_EnlightenRuntimeManager_UpdateUnchangedLights)->Unit(benchmark::kMicrosecond);

void BM_TwoHundredLightHashesAndADigest(benchmark::State& state)
{
    std::vector<Light*>& lights = BenchLights();
    for (auto _ : state)
    {
        KeyedRecordSet<GIRealtimeLight> set;
        for (Light* light : lights)
            set.Append(GIRealtimeLight{ComputeGILightHash(*light), light->GetInstanceID(), 0});
        Hash128 digest = set.GetDigest();
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_TwoHundredLightHashesAndADigest)->Unit(benchmark::kMicrosecond);
} // namespace

// The forward light choice of 10,000 objects lit by eight not-important directional lights, all of
// them folded into each object's SH, beside its anchor in the same binary: 80,000
// SphericalHarmonicsL2::AddDirectionalLight calls on the same directions and colours. Goal: within
// 1.5x of the anchor.

#include "Runtime/Camera/Lighting/ForwardLights.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const int kLitObjects = 10000;
const int kDirectionalLights = 8;

struct ForwardBench
{
    ActiveLights active;
    std::vector<PerObjectLightEntry> entries;
    std::vector<RenderNode> nodes;

    ForwardBench()
    {
        for (int i = 0; i < kDirectionalLights; ++i)
        {
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->m_Type = kLightDirectional;
            light->m_RenderMode = kLightRenderModeNotImportant;
            light->m_Color = ColorRGBA(0.5f + 0.05f * i, 0.4f, 0.3f, 1.0f);
            const float angle = 0.3f * static_cast<float>(i);
            light->m_LightToWorld.MakeTranslationRotation(
                Vector3f(0, 0, 0), Quaternionf(std::sin(angle), 0.0f, 0.0f, std::cos(angle)));
            Light::UpdateDerivedData(*light);
            ActiveLight record;
            std::memset(static_cast<void*>(&record), 0, sizeof(record));
            record.lightData = light;
            record.type = kLightDirectional;
            record.renderMode = kLightRenderModeNotImportant;
            record.cullingMask = 0xFFFFFFFFu;
            record.fade = 1.0f;
            active.lights.push_back(record);
            entries.push_back(PerObjectLightEntry{i, 1.0f - 1000.0f - 0.1f * static_cast<float>(i)});
        }
        active.directionalCount = kDirectionalLights;
        nodes.resize(kLitObjects);
        for (int i = 0; i < kLitObjects; ++i)
        {
            RenderNode& node = nodes[i];
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.block.worldAABB = AABB(Vector3f(static_cast<float>(i % 100), 0, static_cast<float>(i / 100)),
                                        Vector3f(0.5f, 0.5f, 0.5f));
            node.block.lightmapIndex = 0xFFFF;
            node.block.realtimeLightmapIndex = 0xFFFF;
        }
    }
};

ForwardBench& GetForwardBench()
{
    static ForwardBench bench;
    return bench;
}

void BM_AssignForwardLights_EightFoldedDirectionals(benchmark::State& state)
{
    ForwardBench& bench = GetForwardBench();
    dynamic_array<uint8_t> blocks(kMemTempAlloc);
    blocks.reserve(kLitObjects * (sizeof(ForwardLightsBlock) + sizeof(void*) * (kDirectionalLights + 1)));
    const ForwardLightSettings settings{0, 4, nullptr};
    for (auto _ : state)
    {
        blocks.clear();
        for (int i = 0; i < kLitObjects; ++i)
            AssignForwardLights(blocks, bench.entries.data(), kDirectionalLights, bench.active, bench.nodes[i], false,
                                settings);
        benchmark::DoNotOptimize(blocks.data());
    }
    const ForwardLightsBlock& first = *reinterpret_cast<const ForwardLightsBlock*>(blocks.data());
    if (first.mainLight != nullptr || first.additionalLightCount != 0 || first.vertexLightCount != 0)
        state.SkipWithError("the lights did not all go to the SH");
}
BENCHMARK(BM_AssignForwardLights_EightFoldedDirectionals)->Unit(benchmark::kMicrosecond);

void BM_SphericalHarmonics_AddDirectionalLight(benchmark::State& state)
{
    ForwardBench& bench = GetForwardBench();
    Vector3f directions[kDirectionalLights];
    ColorRGBA colors[kDirectionalLights];
    for (int i = 0; i < kDirectionalLights; ++i)
    {
        const SharedLightData& light = *bench.active.lights[i].lightData;
        directions[i] = -light.m_LightToWorld.GetAxisZ();
        colors[i] = light.m_LinearColor;
    }
    std::vector<SphericalHarmonicsL2> sh(kLitObjects);
    for (auto _ : state)
    {
        for (int i = 0; i < kLitObjects; ++i)
        {
            sh[i].SetZero();
            for (int l = 0; l < kDirectionalLights; ++l)
                sh[i].AddDirectionalLight(directions[l], colors[l]);
        }
        benchmark::DoNotOptimize(sh.data());
    }
}
BENCHMARK(BM_SphericalHarmonics_AddDirectionalLight)->Unit(benchmark::kMicrosecond);
} // namespace

// The per-particle module loops beside their anchors in the same binary: the colour over lifetime
// pass of 100,000 colours (one interpolating gradient) beside a plain loop of the same fast-form
// evaluation and rounding one particle at a time, and the constant force step of 100,000
// particles beside a loop adding f dt to the three velocity arrays.

// goal BM_ColorModule_Update <= 1.5 x BM_ScalarOptimizedGradientLoop
// goal BM_ForceModule_UpdateConstant <= 1.5 x BM_PlainVelocityAddLoop

#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr uint32_t kParticles = 100000;

struct ColorRig
{
    ColorRig() : rig(kParticles), colors(kParticles)
    {
        std::mt19937 random(129);
        std::uniform_real_distribution<float> age(0.0f, 100.0f);
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            rig.streams->agePercent[i] = age(random);
            rig.streams->color[i] = random();
        }
        const GradientColorKey keys[4] = {{ColorRGBA(1, 0, 0, 1), 0.0f},
                                          {ColorRGBA(0, 1, 0, 1), 0.3f},
                                          {ColorRGBA(0, 0, 1, 1), 0.7f},
                                          {ColorRGBA(1, 1, 1, 1), 1.0f}};
        const GradientAlphaKey alphas[3] = {{1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}};
        module.gradient.maxGradient.SetKeys(keys, 4, alphas, 3);
        module.gradient.minMaxState = kMinMaxGradientGradient;
    }
    void Refill() { std::copy(rig.streams->color.data, rig.streams->color.data + kParticles, colors.begin()); }

    ParticleModuleRig rig;
    ColorModule module;
    std::vector<uint32_t> colors;
};

void BM_ColorModule_Update(benchmark::State& state)
{
    ColorRig c;
    for (auto _ : state)
    {
        c.Refill();
        c.module.Update(*c.rig.streams, c.colors.data());
        benchmark::DoNotOptimize(c.colors.data());
    }
}
BENCHMARK(BM_ColorModule_Update);

void BM_ScalarOptimizedGradientLoop(benchmark::State& state)
{
    ColorRig c;
    for (auto _ : state)
    {
        c.Refill();
        OptimizedGradient form;
        form.Init(c.module.gradient.maxGradient);
        const float* age = c.rig.streams->agePercent.data;
        for (uint32_t i = 0; i < kParticles; ++i)
            c.colors[i] = MultiplyColorRounded(c.colors[i], EvaluateOptimizedGradientBlend(form, age[i] * 0.01f));
        benchmark::DoNotOptimize(c.colors.data());
    }
}
BENCHMARK(BM_ScalarOptimizedGradientLoop);

void BM_ForceModule_UpdateConstant(benchmark::State& state)
{
    ParticleModuleRig rig(kParticles);
    ForceModule module;
    module.x.SetScalar(1.0f);
    module.y.SetScalar(-9.81f);
    module.z.SetScalar(0.5f);
    const float dt[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        module.Update(rig.mainState, rig.state, *rig.streams, 0, kParticles, dt);
        benchmark::DoNotOptimize(rig.streams->velocity.x.data);
    }
}
BENCHMARK(BM_ForceModule_UpdateConstant);

void BM_PlainVelocityAddLoop(benchmark::State& state)
{
    ParticleModuleRig rig(kParticles);
    const float f[3] = {1.0f, -9.81f, 0.5f};
    const float dt = 0.02f;
    for (auto _ : state)
    {
        float* vx = rig.streams->velocity.x.data;
        float* vy = rig.streams->velocity.y.data;
        float* vz = rig.streams->velocity.z.data;
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            vx[i] += f[0] * dt;
            vy[i] += f[1] * dt;
            vz[i] += f[2] * dt;
        }
        benchmark::DoNotOptimize(vx);
    }
}
BENCHMARK(BM_PlainVelocityAddLoop);
} // namespace

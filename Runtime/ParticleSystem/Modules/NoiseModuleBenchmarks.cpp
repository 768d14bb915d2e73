// The noise module's update over 100,000 particles (three dimensions, one octave, the default
// strength, run on the calling thread alone: no job pool) beside a plain scalar loop of the same
// derivative formula over the same permutation: three samples of the scalar field per particle,
// their curl scaled by the strength and added to the animated velocity. The update computes four
// particles at once with the table look-ups lane by lane.

// goal BM_NoiseModule_Update <= 1.5 x BM_PlainScalarNoiseLoop

#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr uint32_t kNoiseParticles = 100000;

struct NoiseScene
{
    NoiseScene()
    {
        mainState.Reset();
        streams = ParticleStreams::Create();
        streams->Reserve((kNoiseParticles + 31) & ~31u);
        streams->Resize(kNoiseParticles);
        std::mt19937 random(130);
        std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
        for (uint32_t i = 0; i < kNoiseParticles; ++i)
        {
            streams->position.x[i] = spread(random);
            streams->position.y[i] = spread(random);
            streams->position.z[i] = spread(random);
            streams->animatedVelocity.x[i] = streams->animatedVelocity.y[i] = streams->animatedVelocity.z[i] = 0.0f;
            streams->agePercent[i] = 50.0f;
            streams->randomSeed[i] = uint32_t(random());
        }
    }
    ~NoiseScene() { streams->Release(); }
    NoiseScene(const NoiseScene&) = delete;
    NoiseScene& operator=(const NoiseScene&) = delete;

    ParticleSystemMainState mainState;
    ParticleStreams* streams;
};

void BM_NoiseModule_Update(benchmark::State& state)
{
    NoiseScene scene;
    NoiseModule module;
    const float dt[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        module.Update(scene.mainState, *scene.streams, 0, kNoiseParticles, 1.0f, dt);
        benchmark::DoNotOptimize(scene.streams->animatedVelocity.x.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNoiseParticles);
}
BENCHMARK(BM_NoiseModule_Update)->Unit(benchmark::kMillisecond);

void BM_PlainScalarNoiseLoop(benchmark::State& state)
{
    NoiseScene scene;
    ParticleStreams& s = *scene.streams;
    const float f = 0.5f;
    const float strength = 2.0f;
    const float offset[3] = {11.0f, 47.0f, 83.0f};
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNoiseParticles; ++i)
        {
            const float x = s.position.x[i] + offset[0], y = s.position.y[i] + offset[1], z = s.position.z[i] + offset[2];
            const noise_scalar::Derivatives n1 = noise_scalar::NoiseDerivatives3D(z, y, x, f);
            const noise_scalar::Derivatives n2 = noise_scalar::NoiseDerivatives3D(x + 100.0f, z, y, f);
            const noise_scalar::Derivatives n3 = noise_scalar::NoiseDerivatives3D(y, x + 100.0f, z, f);
            s.animatedVelocity.x[i] += strength * (n3.p - n2.q);
            s.animatedVelocity.y[i] += strength * (n1.p - n3.q);
            s.animatedVelocity.z[i] += strength * (n2.p - n1.q);
        }
        benchmark::DoNotOptimize(s.animatedVelocity.x.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNoiseParticles);
}
BENCHMARK(BM_PlainScalarNoiseLoop)->Unit(benchmark::kMillisecond);
} // namespace

// The particle frame's hot paths beside their anchors in the same binary: one update step of
// 100,000 particles with no optional module beside a plain structure-of-arrays loop doing the same
// ageing, motion and swap-removal, and the depth sort of 100,000 particles beside a plain loop of
// the same keys and std::sort of the (index, key) pairs, largest first, padded to four.

// goal BM_UpdateSystem_NoOptionalModules <= 1.5 x BM_PlainStructureOfArraysUpdate
// goal BM_SortParticles_Depth <= 1.5 x BM_PlainDepthKeysAndStdSort

#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr uint32_t kUpdateParticles = 100000;
constexpr float kFrame = 1.0f / 60.0f;

const bool g_ParticleBenchClassesRegistered =
    BenchObjectModule::AddBenchClassRegistration(&RegisterParticleSystemClasses);

// The fourteen core streams of a particle, as the update step sees them.
struct CoreParticles
{
    std::vector<float> x, y, z, vx, vy, vz, ax, ay, az, rotation, size, age, invLifetime;
    std::vector<uint32_t> color, seed;

    explicit CoreParticles(uint32_t n)
    {
        std::mt19937 random(126);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> ages(0.0f, 100.0f);
        for (std::vector<float>* stream : {&x, &y, &z, &vx, &vy, &vz, &ax, &ay, &az, &rotation, &size, &age, &invLifetime})
            stream->resize(n);
        color.resize(n);
        seed.resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            x[i] = unit(random);
            y[i] = unit(random);
            z[i] = unit(random);
            vx[i] = unit(random);
            vy[i] = unit(random);
            vz[i] = unit(random);
            ax[i] = ay[i] = az[i] = 0.0f;
            rotation[i] = 0.0f;
            size[i] = 1.0f;
            // Two-second lives at every age: a frame ends the lives of a little under one in a hundred.
            age[i] = ages(random);
            invLifetime[i] = 0.5f;
            color[i] = 0xFFFFFFFFu;
            seed[i] = uint32_t(random());
        }
    }
};

template<class T>
void CopyInto(ParticleStream<T>& stream, const std::vector<T>& values)
{
    memcpy(stream.data, values.data(), values.size() * sizeof(T));
}

void LoadParticles(ParticleStreams& s, const CoreParticles& p)
{
    s.Resize(uint32_t(p.x.size()));
    CopyInto(s.position.x, p.x);
    CopyInto(s.position.y, p.y);
    CopyInto(s.position.z, p.z);
    CopyInto(s.velocity.x, p.vx);
    CopyInto(s.velocity.y, p.vy);
    CopyInto(s.velocity.z, p.vz);
    CopyInto(s.animatedVelocity.x, p.ax);
    CopyInto(s.animatedVelocity.y, p.ay);
    CopyInto(s.animatedVelocity.z, p.az);
    CopyInto(s.rotation.z, p.rotation);
    CopyInto(s.size.x, p.size);
    CopyInto(s.agePercent, p.age);
    CopyInto(s.invStartLifetime, p.invLifetime);
    CopyInto(s.color, p.color);
    CopyInto(s.randomSeed, p.seed);
}

// A looping system that emits nothing and has only the always-on modules: each update is one
// sub-step of ageing, motion, removal and bounds.
ParticleSystem* NewBenchSystem()
{
    BenchObjectModule::StartObjectModuleOnce();
    ParticleSystem* system = static_cast<ParticleSystem*>(
        Object::CreateByFactory(&g_ParticleSystemClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    system->GetMainState().looping = true;
    system->GetMainState().lengthInSec = 1000.0f;
    system->emissionModule.enabled = false;
    system->GetState().playState = 1;
    system->GetState().stopped = false;
    system->GetState().firstStep = false;
    system->GetStreams().Reserve((kUpdateParticles + 31u) & ~31u);
    return system;
}

void BM_UpdateSystem_NoOptionalModules(benchmark::State& state)
{
    static ParticleSystem* system = NewBenchSystem();
    const CoreParticles particles(kUpdateParticles);
    ParticleStreams& s = system->GetStreams();
    uint32_t survivors = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        LoadParticles(s, particles);
        system->GetState().pendingTime = 0.0f;
        state.ResumeTiming();
        UpdateSystem(*system, s, kFrame, 0, 0);
        survivors = s.GetParticleCount();
        benchmark::ClobberMemory();
    }
    state.counters["survivors"] = float(survivors);
    state.SetItemsProcessed(state.iterations() * kUpdateParticles);
}
BENCHMARK(BM_UpdateSystem_NoOptionalModules);

// The anchor: the same ageing clamp, motion and swap-removal over plain arrays.
void BM_PlainStructureOfArraysUpdate(benchmark::State& state)
{
    const CoreParticles original(kUpdateParticles);
    CoreParticles p(kUpdateParticles);
    const float ageLimit = 100.00001f;
    uint32_t survivors = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        p = original;
        state.ResumeTiming();
        uint32_t n = kUpdateParticles;
        for (uint32_t i = 0; i < n; ++i)
        {
            p.age[i] = std::fmin(p.age[i] + p.invLifetime[i] * kFrame * 100.0f, ageLimit);
            p.x[i] += (p.vx[i] + p.ax[i]) * kFrame;
            p.y[i] += (p.vy[i] + p.ay[i]) * kFrame;
            p.z[i] += (p.vz[i] + p.az[i]) * kFrame;
        }
        for (uint32_t i = 0; i < n;)
        {
            if (!(p.age[i] > 100.0f))
            {
                ++i;
                continue;
            }
            const uint32_t last = --n;
            for (std::vector<float>* stream :
                 {&p.x, &p.y, &p.z, &p.vx, &p.vy, &p.vz, &p.ax, &p.ay, &p.az, &p.rotation, &p.size, &p.age, &p.invLifetime})
                (*stream)[i] = (*stream)[last];
            p.color[i] = p.color[last];
            p.seed[i] = p.seed[last];
        }
        survivors = n;
        benchmark::DoNotOptimize(p.x.data());
        benchmark::ClobberMemory();
    }
    state.counters["survivors"] = float(survivors);
    state.SetItemsProcessed(state.iterations() * kUpdateParticles);
}
BENCHMARK(BM_PlainStructureOfArraysUpdate);

// A camera five units back, looking along a tilted axis, over 100,000 particles at distinct depths.
struct SortScene
{
    Matrix4x4f view;
    Matrix4x4f inverse;
    ParticleStreams* streams;

    SortScene()
    {
        view.MakeTRInverse(Vector3f(0.5f, 1.0f, -5.0f), Quaternionf(0.0499792f, 0.0998334f, 0.0f, 0.9937473f));
        Matrix4x4f::InvertAffine(view, inverse);
        streams = ParticleStreams::Create();
        streams->Reserve((kUpdateParticles + 31u) & ~31u);
        streams->Resize(kUpdateParticles);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-20.0f, 20.0f);
        for (uint32_t i = 0; i < kUpdateParticles; ++i)
        {
            streams->position.x[i] = unit(random);
            streams->position.y[i] = unit(random);
            streams->position.z[i] = unit(random);
            streams->agePercent[i] = 0.0f;
        }
    }
    ~SortScene() { streams->Release(); }
};

void BM_SortParticles_Depth(benchmark::State& state)
{
    const SortScene scene;
    std::vector<ParticleSortItem> items(ParticleSortCapacity(kUpdateParticles));
    for (auto _ : state)
    {
        const uint32_t count = SortParticles(scene.view, scene.inverse, *scene.streams, kParticleSortByDepth, items.data());
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kUpdateParticles);
}
BENCHMARK(BM_SortParticles_Depth);

// The anchor: the same keys in a plain loop, then the library sort of the pairs and the padding.
void BM_PlainDepthKeysAndStdSort(benchmark::State& state)
{
    const SortScene scene;
    std::vector<ParticleSortItem> items(ParticleSortCapacity(kUpdateParticles));
    const float* x = scene.streams->position.x.data;
    const float* y = scene.streams->position.y.data;
    const float* z = scene.streams->position.z.data;
    for (auto _ : state)
    {
        const float length = std::sqrt(scene.view[2] * scene.view[2] + scene.view[6] * scene.view[6] +
                                       scene.view[10] * scene.view[10]);
        const float dx = scene.view[2] / length;
        const float dy = scene.view[6] / length;
        const float dz = scene.view[10] / length;
        const float offset = scene.inverse[12] * dx + scene.inverse[13] * dy + scene.inverse[14] * dz;
        for (uint32_t i = 0; i < kUpdateParticles; ++i)
        {
            const float depth = std::fmin(x[i] * dx + y[i] * dy + z[i] * dz - offset, -1.1920929e-7f);
            uint32_t key;
            memcpy(&key, &depth, sizeof(key));
            items[i] = ParticleSortItem{i, key};
        }
        std::sort(items.begin(), items.begin() + kUpdateParticles,
                  [](const ParticleSortItem& a, const ParticleSortItem& b) { return a.key > b.key; });
        for (uint32_t i = kUpdateParticles; i < items.size(); ++i)
            items[i] = items[kUpdateParticles - 1];
        benchmark::DoNotOptimize(items.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kUpdateParticles);
}
BENCHMARK(BM_PlainDepthKeysAndStdSort);
} // namespace

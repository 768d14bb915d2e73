// The trail update in its steady state, 10,000 particles holding 16 points each (every step one
// point expires and one is recorded), beside a plain ring-buffer loop over arrays of its own doing
// the same expiry, distance test and record.

// goal BM_TrailModule_Update <= 1.5 x BM_PlainTrailRingLoop

#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr uint32_t kTrailParticles = 10000;
constexpr uint32_t kTrailPoints = 16;
constexpr float kStep = 1.0f / 60.0f;
// Points live fifteen and a half steps: sixteen remain after each record.
constexpr float kPointLifetime = 15.5f * kStep;

void MoveAlong(ParticleStreams& s)
{
    for (uint32_t i = 0; i < kTrailParticles; ++i)
        s.position.x[i] += 1.0f;
}

void BM_TrailModule_Update(benchmark::State& state)
{
    ParticleSystemMainState mainState;
    mainState.Reset();
    mainState.moveWithTransform = kSimulationSpaceWorld;
    ParticleSystemState systemState;
    ParticleStreams* s = ParticleStreams::Create();
    s->RequireTrails();
    s->Reserve((kTrailParticles + 31) & ~31u);
    s->Resize(kTrailParticles);
    for (uint32_t i = 0; i < kTrailParticles; ++i)
    {
        s->position.x[i] = float(i);
        s->position.y[i] = s->position.z[i] = 0.0f;
        s->agePercent[i] = 10.0f;
        s->invStartLifetime[i] = 1.0f / kPointLifetime;
        s->size.x[i] = 1.0f;
        s->randomSeed[i] = i * 2654435761u;
    }
    TrailModule trail;
    trail.enabled = true;
    const float dt = kStep;
    // Fill every ring to its steady sixteen points first.
    for (uint32_t k = 0; k < 2 * kTrailPoints; ++k)
    {
        MoveAlong(*s);
        trail.Update(mainState, systemState, *s, 0, &dt);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        MoveAlong(*s);
        state.ResumeTiming();
        trail.Update(mainState, systemState, *s, 0, &dt);
        benchmark::ClobberMemory();
    }
    if (s->trailCount[0] != kTrailPoints)
        state.SkipWithError("the rings did not hold sixteen points");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrailParticles);
    s->Release();
}
BENCHMARK(BM_TrailModule_Update);

struct PlainRing
{
    float x, y, z, time;
};

void BM_PlainTrailRingLoop(benchmark::State& state)
{
    // The ring length is a run-time value, as a ring buffer's capacity is.
    uint32_t ringLength = kTrailPoints;
    benchmark::DoNotOptimize(ringLength);
    const uint32_t capacity = ringLength;
    std::vector<PlainRing> points(size_t(kTrailParticles) * capacity);
    std::vector<uint32_t> newest(kTrailParticles, capacity - 1), oldest(kTrailParticles, 0), count(kTrailParticles, 0);
    std::vector<float> x(kTrailParticles), y(kTrailParticles, 0.0f), z(kTrailParticles, 0.0f);
    std::vector<float> invLifetime(kTrailParticles, 1.0f / kPointLifetime);
    for (uint32_t i = 0; i < kTrailParticles; ++i)
        x[i] = float(i);
    float clock = 0.0f;
    const float d2 = 0.2f * 0.2f;
    auto step = [&]() {
        clock += kStep;
        for (uint32_t i = 0; i < kTrailParticles; ++i)
        {
            PlainRing* ring = points.data() + size_t(i) * capacity;
            const float lifetime = 1.0f / invLifetime[i];
            uint32_t n = count[i], first = oldest[i];
            while (n != 0 && clock > ring[first].time + lifetime)
            {
                first = first + 1 == capacity ? 0 : first + 1;
                --n;
            }
            oldest[i] = first;
            if (n != 0)
            {
                const PlainRing& last = ring[newest[i]];
                const float dx = x[i] - last.x, dy = y[i] - last.y, dz = z[i] - last.z;
                if (!(dx * dx + dy * dy + dz * dz > d2))
                {
                    count[i] = n;
                    continue;
                }
            }
            const uint32_t head = newest[i] + 1 == capacity ? 0 : newest[i] + 1;
            ring[head] = PlainRing{x[i], y[i], z[i], clock};
            newest[i] = head;
            count[i] = n + 1;
        }
    };
    auto move = [&]() {
        for (uint32_t i = 0; i < kTrailParticles; ++i)
            x[i] += 1.0f;
    };
    for (uint32_t k = 0; k < 2 * kTrailPoints; ++k)
    {
        move();
        step();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        move();
        state.ResumeTiming();
        step();
        benchmark::ClobberMemory();
    }
    if (count[0] != kTrailPoints)
        state.SkipWithError("the rings did not hold sixteen points");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrailParticles);
}
BENCHMARK(BM_PlainTrailRingLoop);
} // namespace

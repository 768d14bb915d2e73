// The per-object light lists of 10,000 nodes, each reached by three lights, as a frame of that many
// lit cubes builds them: on eight workers (and a core for each, beside the main thread's) within 0.6
// of the time on the main thread alone, the rest
// being the lists' merge on one thread. The workers share nothing but the job data: a sort that
// took the heap made them queue on its lock (five times slower than one thread), and lists filled in
// place bounced the job data's cache lines between them.

// goal BM_PerObjectLights/8 <= 0.6 x BM_PerObjectLights/0 on 9 cores

#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Culling/Testing/PerObjectLightScene.h"
#include "Runtime/Jobs/JobWorkerPool.h"

#include <benchmark/benchmark.h>

namespace
{
const int kLitNodes = 10000;

void BM_PerObjectLights(benchmark::State& state)
{
    PerObjectLightTesting::LightSet lights;
    // The nodes lie within 281 of the origin.
    lights.AddReversedRanking(500.0f);
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (int n = 0; n < kLitNodes; ++n)
    {
        const Vector3f position(static_cast<float>(n % 100) * 2.0f, 0.0f, static_cast<float>(n / 100) * 2.0f);
        PerObjectLightTesting::AddNode(queue, position, 0, 0xFFFF);
    }

    const int workers = static_cast<int>(state.range(0));
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    for (auto _ : state)
    {
        PerObjectLightOutput output;
        SchedulePerObjectLights(kRenderingPathForward, queue, lights.list, output);
        WaitJobToken(output.token);
        benchmark::DoNotOptimize(output.entries.size());
    }
    if (workers > 0)
        DestroyMainJobWorkerPool();
}
BENCHMARK(BM_PerObjectLights)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// Handing work to the background worker (ScheduleJob) beside its anchor, single-job groups of the
// main job system: 1000 jobs handed over one by one, then a wait until all of them have run. Neither
// side's caller helps: a background job cannot be waited for, so both sides sleep on a counter that
// the last job wakes, leaving every processor to the workers.

// goal BM_BackgroundWorker_ScheduleJob <= 1.5 x BM_MainJobSystem_SingleJobGroup

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace
{
const uint32_t kJobsPerIteration = 1000;

std::atomic<uint32_t> g_JobsRun{0};

void CountJob(void*)
{
    if (g_JobsRun.fetch_add(1, std::memory_order_acq_rel) + 1 == kJobsPerIteration)
        g_JobsRun.notify_one();
}

void WaitForJobs(uint32_t count)
{
    for (uint32_t run = g_JobsRun.load(std::memory_order_acquire); run < count;
         run = g_JobsRun.load(std::memory_order_acquire))
        g_JobsRun.wait(run, std::memory_order_acquire);
}

JobWorkerPool& MainPool()
{
    if (GetJobWorkerPool() == nullptr)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", -1);
    return *GetJobWorkerPool();
}
}

static void BM_BackgroundWorker_ScheduleJob(benchmark::State& state)
{
    MainPool();
    BackgroundWorker worker;
    worker.Start();
    for (auto _ : state)
    {
        g_JobsRun.store(0);
        for (uint32_t i = 0; i < kJobsPerIteration; ++i)
            worker.ScheduleJob(&CountJob, nullptr);
        WaitForJobs(kJobsPerIteration);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobsPerIteration);
}
BENCHMARK(BM_BackgroundWorker_ScheduleJob)->UseRealTime();

static void BM_MainJobSystem_SingleJobGroup(benchmark::State& state)
{
    JobWorkerPool& pool = MainPool();
    for (auto _ : state)
    {
        g_JobsRun.store(0);
        for (uint32_t i = 0; i < kJobsPerIteration; ++i)
            pool.CreateSingleJobGroup(&CountJob, nullptr, nullptr, 0, kJobGroupQueued);
        WaitForJobs(kJobsPerIteration);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobsPerIteration);
}
BENCHMARK(BM_MainJobSystem_SingleJobGroup)->UseRealTime();

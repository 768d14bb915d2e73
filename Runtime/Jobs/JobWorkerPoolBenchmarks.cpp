// The job system beside a mutex-and-condition-variable pool written here, and beside OpenMP:
// empty jobs per second on all workers, and a parallel-for over 10^6 indices, both one job per
// index and cut into batches, and the process CPU of a frame-like burst of small jobs followed by a
// quiet gap. Every side runs the same work on the same number of threads: the
// main pool's workers plus the waiting thread, the pool's workers plus its caller, and an OpenMP
// team of that size. An empty frame (a frame's hand-offs with nothing to do) is timed by the CPU
// the workers spend on it, read from each thread's own CPU clock; groups of 1, 4 and 64 small jobs
// stand beside the same jobs run inline, which shows what handing off a small piece of work costs.

// goal BM_JobSystem_EmptyJobs <= 1.5 x BM_MutexConditionPool_EmptyJobs
// goal BM_JobSystem_ParallelForPerIndex <= 1.5 x BM_MutexConditionPool_ParallelForPerIndex
// goal BM_JobSystem_ParallelForBatched <= 1.5 x BM_MutexConditionPool_ParallelForBatched
// goal BM_JobSystem_FrameBurstThenIdle <= 1.5 x BM_MutexConditionPool_FrameBurstThenIdle
// goal BM_JobSystem_EmptyFrame <= 1.5 x BM_MutexConditionPool_EmptyFrame

#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Platform/Linux/SystemInfo.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{
const uint32_t kEmptyJobsPerIteration = 10000;
const uint32_t kParallelForCount = 1000000;
// A frame's worth of small jobs, then the rest of a frame during which no job comes.
const uint32_t kFrameJobs = 64;
const auto kFrameGap = std::chrono::microseconds(2000);

// The anchor: a plain pool whose workers take tasks from a deque under one mutex and sleep on a
// condition variable; the caller sleeps on another until its tasks have finished.
class MutexConditionPool
{
public:
    typedef void (*Task)(void* userData, unsigned index);

    explicit MutexConditionPool(unsigned workers)
    {
        for (unsigned i = 0; i < workers; ++i)
            m_Workers.emplace_back([this] { WorkerLoop(); });
    }
    ~MutexConditionPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_WorkAvailable.notify_all();
        for (std::thread& worker : m_Workers)
            worker.join();
    }

    // The caller takes tasks too until none are left, as a thread waiting for a job token does, so
    // that both sides run on the same number of threads.
    void Run(Task task, void* userData, unsigned count)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (unsigned i = 0; i < count; ++i)
                m_Tasks.push_back(Entry{task, userData, i});
            m_Outstanding += count;
        }
        m_WorkAvailable.notify_all();
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_Tasks.empty())
            RunFrontTask(lock);
        m_AllDone.wait(lock, [this] { return m_Outstanding == 0; });
    }

private:
    struct Entry
    {
        Task task;
        void* userData;
        unsigned index;
    };

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_WorkAvailable.wait(lock, [this] { return m_Quit || !m_Tasks.empty(); });
            if (m_Quit)
                return;
            RunFrontTask(lock);
        }
    }

    // Called and left with the lock held.
    void RunFrontTask(std::unique_lock<std::mutex>& lock)
    {
        Entry entry = m_Tasks.front();
        m_Tasks.pop_front();
        lock.unlock();
        entry.task(entry.userData, entry.index);
        lock.lock();
        if (--m_Outstanding == 0)
            m_AllDone.notify_all();
    }

    std::mutex m_Mutex;
    std::condition_variable m_WorkAvailable;
    std::condition_variable m_AllDone;
    std::deque<Entry> m_Tasks;
    unsigned m_Outstanding = 0;
    bool m_Quit = false;
    std::vector<std::thread> m_Workers;
};

void EmptyForEachJob(void*, unsigned)
{
}

struct ParallelForData
{
    const float* input;
    float* output;
    const JobBatchRange* batches;
};

void ComputeOne(const ParallelForData* data, unsigned i)
{
    data->output[i] = sqrtf(data->input[i]) * 0.5f + data->input[i] * 0.25f;
}

void ParallelForIndexJob(void* userData, unsigned index)
{
    ComputeOne(static_cast<const ParallelForData*>(userData), index);
}

void ParallelForBatchJob(void* userData, unsigned batch)
{
    const ParallelForData* data = static_cast<const ParallelForData*>(userData);
    const JobBatchRange& range = data->batches[batch];
    for (unsigned i = range.start; i < range.start + range.count; ++i)
        ComputeOne(data, i);
}

struct ParallelForArrays
{
    std::vector<float> input;
    std::vector<float> output;
    ParallelForArrays() : input(kParallelForCount), output(kParallelForCount)
    {
        for (uint32_t i = 0; i < kParallelForCount; ++i)
            input[i] = static_cast<float>(i % 1000);
    }
};

// The main pool's worker count: with the thread that waits, every processor takes part.
unsigned WorkerCountForAllProcessors()
{
    return static_cast<unsigned>(ComputeMainJobWorkerCount(-1, GetProcessorCount()));
}

double ProcessCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void CountFrameJob(void* userData, unsigned)
{
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}

// What a player frame asks of the workers: a burst of small jobs, then a quiet gap. The time of a
// round is mostly the gap; the figure that matters is the CPU every thread of the process spent per
// round, since workers that keep spinning after the burst burn it while nothing is there to run.
template<class RunBurst>
void MeasureFrames(benchmark::State& state, RunBurst runBurst)
{
    std::atomic<uint32_t> ran{0};
    runBurst(&ran);
    ran.store(0);
    double cpuStart = ProcessCpuSeconds();
    for (auto _ : state)
    {
        runBurst(&ran);
        std::this_thread::sleep_for(kFrameGap);
    }
    double cpu = ProcessCpuSeconds() - cpuStart;
    if (ran.load() != state.iterations() * kFrameJobs)
        state.SkipWithError("not every job of the frames ran");
    state.counters["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(state.iterations());
}

// The sizes of the groups a frame with nothing to draw or simulate still hands to the workers, in
// the order they come, each waited for before the next: single jobs and a few small for-eachs.
const uint32_t kEmptyFrameGroupSizes[] = {1, 1, 4, 1, 2, 1, 4, 1, 1, 2, 1, 4};
const uint32_t kEmptyFrameGroupCount = sizeof(kEmptyFrameGroupSizes) / sizeof(kEmptyFrameGroupSizes[0]);
// The rest of such a frame, during which no job comes.
const auto kEmptyFrameGap = std::chrono::microseconds(3000);

// The CPU clock of one thread of this process, from its kernel thread id (how the C library makes
// a thread's clock: the id inverted, shifted, and marked as a per-thread scheduler clock).
clockid_t ThreadCpuClock(pid_t thread)
{
    return static_cast<clockid_t>((~static_cast<unsigned>(thread) << 3) | 6u);
}

double SecondsOf(clockid_t clock)
{
    timespec now;
    if (clock_gettime(clock, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU clocks of every thread of the process but the calling one: the workers of whichever pool
// the benchmark started, and threads of earlier benchmarks, which sleep and add nothing.
std::vector<clockid_t> OtherThreadCpuClocks()
{
    std::vector<clockid_t> clocks;
    pid_t self = static_cast<pid_t>(gettid());
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
        {
            if (entry->d_name[0] == '.')
                continue;
            pid_t thread = static_cast<pid_t>(std::stoi(entry->d_name));
            if (thread != self)
                clocks.push_back(ThreadCpuClock(thread));
        }
        closedir(tasks);
    }
    return clocks;
}

double CpuSecondsOf(const std::vector<clockid_t>& clocks)
{
    double total = 0.0;
    for (clockid_t clock : clocks)
        total += SecondsOf(clock);
    return total;
}

void SmallJob(void* userData, unsigned index)
{
    // About a quarter of a microsecond of arithmetic: a piece of work that a caller might hand off.
    float* results = static_cast<float*>(userData);
    float value = static_cast<float>(index);
    for (int i = 0; i < 64; ++i)
        value = sqrtf(value * 1.0001f + 1.0f);
    results[index] = value;
}

// Times each frame by the CPU every other thread spent on it, from the start of its hand-offs to the
// end of its quiet gap; the main thread's own CPU per frame goes into a counter.
template<class RunFrame>
void MeasureEmptyFrames(benchmark::State& state, RunFrame runFrame)
{
    std::atomic<uint32_t> ran{0};
    runFrame(&ran);
    std::this_thread::sleep_for(kEmptyFrameGap);
    std::vector<clockid_t> workers = OtherThreadCpuClocks();
    double mainCpu = 0.0;
    ran.store(0);
    for (auto _ : state)
    {
        double workersBefore = CpuSecondsOf(workers);
        double mainBefore = SecondsOf(CLOCK_THREAD_CPUTIME_ID);
        runFrame(&ran);
        mainCpu += SecondsOf(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
        std::this_thread::sleep_for(kEmptyFrameGap);
        state.SetIterationTime(CpuSecondsOf(workers) - workersBefore);
    }
    uint32_t jobsPerFrame = 0;
    for (uint32_t size : kEmptyFrameGroupSizes)
        jobsPerFrame += size;
    if (ran.load() != state.iterations() * jobsPerFrame)
        state.SkipWithError("not every job of the frames ran");
    state.counters["main_cpu_us_per_frame"] = mainCpu * 1e6 / static_cast<double>(state.iterations());
}

void StartJobSystem()
{
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", -1);
}

// An anchor that runs threads of its own is measured only once the job system's workers sleep:
// workers still spinning for work would take the processors from the anchor's threads. A pool that
// exists (none does once a job-system benchmark has destroyed its own) is given the time its
// workers need to stop spinning.
void LetJobWorkersSleep()
{
    if (!HasJobWorkerPool())
        return;
    JobWorkerPool* pool = GetJobWorkerPool();
    while (pool->GetAwakeWorkerCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}

// Each benchmark runs one untimed round before the measured ones: the job system's free lists fill
// on first use, the pool's deque grows its blocks, and OpenMP starts its team. Every job-system
// benchmark destroys its pool at the end, and every anchor first lets a pool that still exists
// fall asleep, so that no side's threads spin while the other is measured.

static void BM_JobSystem_EmptyJobs(benchmark::State& state)
{
    StartJobSystem();
    auto round = [] {
        JobToken token;
        EnqueueJobForEach(token, &EmptyForEachJob, nullptr, kEmptyJobsPerIteration);
        WaitJobToken(token);
    };
    round();
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * kEmptyJobsPerIteration);
    DestroyMainJobWorkerPool();
}
BENCHMARK(BM_JobSystem_EmptyJobs)->UseRealTime();

static void BM_MutexConditionPool_EmptyJobs(benchmark::State& state)
{
    LetJobWorkersSleep();
    MutexConditionPool pool(WorkerCountForAllProcessors());
    pool.Run(&EmptyForEachJob, nullptr, kEmptyJobsPerIteration);
    for (auto _ : state)
        pool.Run(&EmptyForEachJob, nullptr, kEmptyJobsPerIteration);
    state.SetItemsProcessed(state.iterations() * kEmptyJobsPerIteration);
}
BENCHMARK(BM_MutexConditionPool_EmptyJobs)->UseRealTime();

static void BM_JobSystem_ParallelForPerIndex(benchmark::State& state)
{
    StartJobSystem();
    ParallelForArrays arrays;
    ParallelForData data = {arrays.input.data(), arrays.output.data(), nullptr};
    auto round = [&] {
        JobToken token;
        EnqueueJobForEach(token, &ParallelForIndexJob, &data, kParallelForCount);
        WaitJobToken(token);
        benchmark::DoNotOptimize(arrays.output.data());
    };
    round();
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * kParallelForCount);
    DestroyMainJobWorkerPool();
}
BENCHMARK(BM_JobSystem_ParallelForPerIndex)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_MutexConditionPool_ParallelForPerIndex(benchmark::State& state)
{
    LetJobWorkersSleep();
    MutexConditionPool pool(WorkerCountForAllProcessors());
    ParallelForArrays arrays;
    ParallelForData data = {arrays.input.data(), arrays.output.data(), nullptr};
    auto round = [&] {
        pool.Run(&ParallelForIndexJob, &data, kParallelForCount);
        benchmark::DoNotOptimize(arrays.output.data());
    };
    round();
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * kParallelForCount);
}
BENCHMARK(BM_MutexConditionPool_ParallelForPerIndex)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_JobSystem_ParallelForBatched(benchmark::State& state)
{
    StartJobSystem();
    ParallelForArrays arrays;
    JobBatchRange batches[16];
    uint32_t batchCount = ComputeJobBatches(batches, kParallelForCount, 1024);
    ParallelForData data = {arrays.input.data(), arrays.output.data(), batches};
    auto round = [&] {
        JobToken token;
        EnqueueJobForEach(token, &ParallelForBatchJob, &data, batchCount);
        WaitJobToken(token);
        benchmark::DoNotOptimize(arrays.output.data());
    };
    round();
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * kParallelForCount);
    state.counters["batches"] = batchCount;
    DestroyMainJobWorkerPool();
}
BENCHMARK(BM_JobSystem_ParallelForBatched)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_MutexConditionPool_ParallelForBatched(benchmark::State& state)
{
    LetJobWorkersSleep();
    MutexConditionPool pool(WorkerCountForAllProcessors());
    ParallelForArrays arrays;
    JobBatchRange batches[16];
    uint32_t batchCount = SplitIntoBatches(
        batches, kParallelForCount, ComputeJobBatchCount(kParallelForCount, 1024, WorkerCountForAllProcessors()));
    ParallelForData data = {arrays.input.data(), arrays.output.data(), batches};
    auto round = [&] {
        pool.Run(&ParallelForBatchJob, &data, batchCount);
        benchmark::DoNotOptimize(arrays.output.data());
    };
    round();
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * kParallelForCount);
    state.counters["batches"] = batchCount;
}
BENCHMARK(BM_MutexConditionPool_ParallelForBatched)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_OpenMP_ParallelFor(benchmark::State& state)
{
    LetJobWorkersSleep();
    ParallelForArrays arrays;
    ParallelForData data = {arrays.input.data(), arrays.output.data(), nullptr};
    // As many threads as the job system runs on: its workers and the thread that waits.
    omp_set_num_threads(static_cast<int>(WorkerCountForAllProcessors()) + 1);
    auto round = [&] {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < static_cast<int>(kParallelForCount); ++i)
            ComputeOne(&data, static_cast<unsigned>(i));
        benchmark::DoNotOptimize(arrays.output.data());
    };
    round();
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * kParallelForCount);
}
BENCHMARK(BM_OpenMP_ParallelFor)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_JobSystem_FrameBurstThenIdle(benchmark::State& state)
{
    StartJobSystem();
    MeasureFrames(state, [](std::atomic<uint32_t>* ran) {
        JobToken token;
        EnqueueJobForEach(token, &CountFrameJob, ran, kFrameJobs);
        WaitJobToken(token);
    });
    DestroyMainJobWorkerPool();
}
BENCHMARK(BM_JobSystem_FrameBurstThenIdle)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_MutexConditionPool_FrameBurstThenIdle(benchmark::State& state)
{
    LetJobWorkersSleep();
    MutexConditionPool pool(WorkerCountForAllProcessors());
    MeasureFrames(state, [&pool](std::atomic<uint32_t>* ran) { pool.Run(&CountFrameJob, ran, kFrameJobs); });
}
BENCHMARK(BM_MutexConditionPool_FrameBurstThenIdle)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_JobSystem_EmptyFrame(benchmark::State& state)
{
    StartJobSystem();
    MeasureEmptyFrames(state, [](std::atomic<uint32_t>* ran) {
        for (uint32_t size : kEmptyFrameGroupSizes)
        {
            JobToken token;
            EnqueueJobForEach(token, &CountFrameJob, ran, size);
            WaitJobToken(token);
        }
    });
    DestroyMainJobWorkerPool();
}
BENCHMARK(BM_JobSystem_EmptyFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

static void BM_MutexConditionPool_EmptyFrame(benchmark::State& state)
{
    LetJobWorkersSleep();
    MutexConditionPool pool(WorkerCountForAllProcessors());
    MeasureEmptyFrames(state, [&pool](std::atomic<uint32_t>* ran) {
        for (uint32_t size : kEmptyFrameGroupSizes)
            pool.Run(&CountFrameJob, ran, size);
    });
}
BENCHMARK(BM_MutexConditionPool_EmptyFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One group of n small jobs handed to the workers and waited for, beside the same jobs run inline
// on the calling thread: below some n the hand-off costs more than the jobs.
static void BM_JobSystem_SmallJobs(benchmark::State& state)
{
    StartJobSystem();
    uint32_t count = static_cast<uint32_t>(state.range(0));
    std::vector<float> results(count);
    auto round = [&] {
        JobToken token;
        EnqueueJobForEach(token, &SmallJob, results.data(), count);
        WaitJobToken(token);
        benchmark::DoNotOptimize(results.data());
    };
    round();
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * count);
    DestroyMainJobWorkerPool();
}
BENCHMARK(BM_JobSystem_SmallJobs)->Arg(1)->Arg(4)->Arg(64)->UseRealTime();

static void BM_Inline_SmallJobs(benchmark::State& state)
{
    LetJobWorkersSleep();
    uint32_t count = static_cast<uint32_t>(state.range(0));
    std::vector<float> results(count);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < count; ++i)
            SmallJob(results.data(), i);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Inline_SmallJobs)->Arg(1)->Arg(4)->Arg(64)->UseRealTime();

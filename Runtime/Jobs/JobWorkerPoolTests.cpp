#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Jobs/Testing/JobGroupCounts.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

static const int kTestWorkers = 7;

class JobSystem : public testing::Test
{
protected:
    void SetUp() override { CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", kTestWorkers); }
    void TearDown() override { DestroyMainJobWorkerPool(); }
};

namespace
{
template<class Condition>
bool WaitFor(Condition condition)
{
    return testwait::Until(condition);
}

// The pool's workers have all gone back to sleep: what is queued for them they have taken, and
// what they left they will not take without a new wake.
bool WorkersAsleep()
{
    return WaitFor([] { return GetJobWorkerPool()->GetAwakeWorkerCount() == 0; });
}

struct CounterArray
{
    std::vector<std::atomic<uint8_t>> counts;
    explicit CounterArray(size_t size) : counts(size) {}
    size_t CountNotOnce() const
    {
        size_t wrong = 0;
        for (const std::atomic<uint8_t>& count : counts)
            wrong += count.load() == 1 ? 0 : 1;
        return wrong;
    }
};

struct SliceJob
{
    CounterArray* counters;
    uint32_t first;
};

void CountIndexJob(void* userData, unsigned index)
{
    SliceJob* slice = static_cast<SliceJob*>(userData);
    slice->counters->counts[slice->first + index].fetch_add(1);
}

void CountOneJob(void* userData)
{
    static_cast<std::atomic<uint8_t>*>(userData)->fetch_add(1);
}

void IncrementJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
}

TEST(JobWorkerCount, IsProcessorsLessOneWithinOneAndOneHundredTwentyEight)
{
    struct Case
    {
        int requested, processors, expected;
    };
    const Case cases[] = {
        {-1, 1, 1}, {-1, 2, 1}, {-1, 8, 7}, {-1, 129, 128}, {-1, 200, 128},
        {0, 8, 1},  {-7, 8, 1}, {5, 1, 5},  {128, 1, 128},  {300, 1, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeMainJobWorkerCount(c.requested, c.processors), c.expected)
            << c.requested << " requested with " << c.processors << " processors";
}

TEST_F(JobSystem, MainPoolHasItsNamedWorkers)
{
    ASSERT_TRUE(HasJobWorkerPool());
    JobWorkerPool* pool = GetJobWorkerPool();
    EXPECT_EQ(GetJobWorkerCount(), static_cast<uint32_t>(kTestWorkers));
    EXPECT_STREQ(pool->GetPoolName(), "Zanth Job System");
    for (uint32_t i = 0; i < GetJobWorkerCount(); ++i)
    {
        Thread* worker = pool->GetWorkerThread(i);
        ASSERT_NE(worker, nullptr);
        EXPECT_STREQ(worker->GetName(), "Worker Thread");
        EXPECT_EQ(worker->GetTempAllocatorSize(), 262144u);
        EXPECT_EQ(worker->GetProcessorMask(), Thread::kAnyProcessor);
    }
}

TEST_F(JobSystem, MillionsOfJobsScheduledFromEightThreadsEachRunOnce)
{
    const uint32_t kProducers = 8;
    const uint32_t kGroupsPerProducer = 250;
    const uint32_t kJobsPerGroup = 1000;
    const uint32_t kSingleJobsPerProducer = 2000;
    CounterArray forEachCounters(kProducers * kGroupsPerProducer * kJobsPerGroup);
    CounterArray singleCounters(kProducers * kSingleJobsPerProducer);
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            std::vector<SliceJob> slices(kGroupsPerProducer);
            JobToken tokens[8];
            for (uint32_t g = 0; g < kGroupsPerProducer; ++g)
            {
                slices[g] = SliceJob{&forEachCounters, (p * kGroupsPerProducer + g) * kJobsPerGroup};
                // A token slot still holding a group waits for it first.
                EnqueueJobForEach(tokens[g % 8], &CountIndexJob, &slices[g], kJobsPerGroup, nullptr, g % 2);
            }
            JobToken single;
            for (uint32_t j = 0; j < kSingleJobsPerProducer; ++j)
            {
                EnqueueJob(single, &CountOneJob, &singleCounters.counts[p * kSingleJobsPerProducer + j], j % 2);
                if (j % 100 == 0)
                    WaitJobToken(single);
            }
            WaitJobToken(single);
            for (JobToken& token : tokens)
                WaitJobToken(token);
        });
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(forEachCounters.CountNotOnce(), 0u);
    EXPECT_EQ(singleCounters.CountNotOnce(), 0u);
}

namespace
{
struct CompletionProbe
{
    std::atomic<int> jobsRun{0};
    std::atomic<int> completions{0};
    std::atomic<int> jobsSeenByCompletion{-1};
    std::atomic<bool> completionOnJobThread{false};
    std::mutex threadsMutex;
    std::set<ThreadID> jobThreads;
    std::atomic<int> dependentSawCompletion{-1};
};

void ProbeJob(void* userData, unsigned)
{
    CompletionProbe* probe = static_cast<CompletionProbe*>(userData);
    {
        std::lock_guard<std::mutex> lock(probe->threadsMutex);
        probe->jobThreads.insert(CurrentThreadID());
    }
    probe->jobsRun.fetch_add(1);
}

void ProbeCompletion(void* userData)
{
    CompletionProbe* probe = static_cast<CompletionProbe*>(userData);
    probe->jobsSeenByCompletion = probe->jobsRun.load();
    {
        std::lock_guard<std::mutex> lock(probe->threadsMutex);
        probe->completionOnJobThread = probe->jobThreads.count(CurrentThreadID()) == 1;
    }
    probe->completions.fetch_add(1);
}

void ProbeDependent(void* userData)
{
    CompletionProbe* probe = static_cast<CompletionProbe*>(userData);
    probe->dependentSawCompletion = probe->completions.load();
}
}

TEST_F(JobSystem, ForEachGroupCountsItsCompletionAsOneMorePendingJob)
{
    JobWorkerPool* pool = GetJobWorkerPool();
    JobGroup* group = pool->CreateJobGroup(8, pool->GetRootGroup(), pool->GetRootGroupVersion());
    CompletionProbe probe;
    uint32_t index = 0;
    for (JobNode* job = group->GetFirstJob(); job != nullptr; job = job->GetNextJob(), ++index)
    {
        job->function.forEach = &ProbeJob;
        job->userData = &probe;
        job->index = index | kJobForEachBit;
    }
    SetJobGroupCompletion(group, &ProbeCompletion, &probe);
    EXPECT_EQ(group->pending.load(), 9u);
    EXPECT_EQ(GetJobGroupJobCount(group), 8u);
    EXPECT_EQ(CountJobGroupNodes(group), 9u);
    JobToken token = pool->ScheduleJobGroup(group, kJobGroupQueued);
    WaitJobToken(token);
    EXPECT_EQ(probe.completions.load(), 1);
    EXPECT_EQ(probe.jobsSeenByCompletion.load(), 8);
}

TEST_F(JobSystem, CompletionRunsOnceAfterTheLastJobAndBeforeAnyWaiter)
{
    for (int round = 0; round < 300; ++round)
    {
        CompletionProbe probe;
        JobToken group;
        EnqueueJobForEach(group, &ProbeJob, &probe, 8, &ProbeCompletion, round % 2);
        JobToken dependent;
        EnqueueJobAfter(dependent, &ProbeDependent, &probe, group);
        WaitJobToken(dependent);
        WaitJobToken(group);
        ASSERT_EQ(probe.completions.load(), 1) << round;
        ASSERT_EQ(probe.jobsSeenByCompletion.load(), 8) << round;
        ASSERT_TRUE(probe.completionOnJobThread.load()) << round;
        ASSERT_EQ(probe.dependentSawCompletion.load(), 1) << round;
    }
}

TEST_F(JobSystem, CompletionOfAGroupOfAnySizeRunsOnceAfterEveryJobAndBeforeAnyWaiter)
{
    // Large groups leave the ready stack several jobs at a time; their counts must add up alike.
    struct Case
    {
        uint32_t jobs;
        int rounds;
    };
    const Case cases[] = {{2, 50}, {64, 50}, {1000, 10}, {20000, 3}};
    for (const Case& c : cases)
        for (int round = 0; round < c.rounds; ++round)
        {
            CompletionProbe probe;
            JobToken group;
            EnqueueJobForEach(group, &ProbeJob, &probe, c.jobs, &ProbeCompletion, round % 2);
            JobToken dependent;
            EnqueueJobAfter(dependent, &ProbeDependent, &probe, group);
            WaitJobToken(dependent);
            WaitJobToken(group);
            ASSERT_EQ(probe.jobsRun.load(), static_cast<int>(c.jobs)) << c.jobs << " jobs, round " << round;
            ASSERT_EQ(probe.completions.load(), 1) << c.jobs << " jobs, round " << round;
            ASSERT_EQ(probe.jobsSeenByCompletion.load(), static_cast<int>(c.jobs)) << c.jobs << " jobs, round " << round;
            ASSERT_TRUE(probe.completionOnJobThread.load()) << c.jobs << " jobs, round " << round;
            ASSERT_EQ(probe.dependentSawCompletion.load(), 1) << c.jobs << " jobs, round " << round;
        }
}

namespace
{
struct ChainLink
{
    std::atomic<int>* finished;
    int position;
    std::atomic<int>* outOfOrder;
};

void ChainLinkJob(void* userData)
{
    ChainLink* link = static_cast<ChainLink*>(userData);
    if (link->finished->load() != link->position)
        link->outOfOrder->fetch_add(1);
    // Give the workers time to run ahead, were the dependency not held.
    for (int spin = 0; spin < 200; ++spin)
        __asm__ __volatile__("" ::: "memory");
    link->finished->store(link->position + 1);
}

struct StageProbe
{
    std::atomic<int> done[4];
    std::atomic<int> earlyStarts{0};
};

struct StageJobData
{
    StageProbe* probe;
    int stage;
};

void StageJob(void* userData, unsigned)
{
    StageJobData* data = static_cast<StageJobData*>(userData);
    if (data->stage > 0 && data->probe->done[data->stage - 1].load() != 64)
        data->probe->earlyStarts.fetch_add(1);
    data->probe->done[data->stage].fetch_add(1);
}
}

TEST_F(JobSystem, DependencyChainsRunInOrder)
{
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        const int kLinks = 300;
        std::atomic<int> finished{0};
        std::atomic<int> outOfOrder{0};
        std::vector<ChainLink> links(kLinks);
        std::vector<JobToken> tokens(kLinks);
        for (int i = 0; i < kLinks; ++i)
        {
            links[i] = ChainLink{&finished, i, &outOfOrder};
            JobToken previous = i > 0 ? tokens[i - 1] : JobToken();
            EnqueueJobAfter(tokens[i], &ChainLinkJob, &links[i], previous, kind);
        }
        WaitJobToken(tokens[kLinks - 1]);
        EXPECT_EQ(finished.load(), kLinks) << "kind " << kind;
        EXPECT_EQ(outOfOrder.load(), 0) << "kind " << kind;
        for (JobToken& token : tokens)
            EXPECT_TRUE(IsJobTokenDone(token));
    }

    for (int round = 0; round < 50; ++round)
    {
        StageProbe probe;
        for (std::atomic<int>& done : probe.done)
            done = 0;
        StageJobData data[4];
        JobToken stages[4];
        for (int stage = 0; stage < 4; ++stage)
        {
            data[stage] = StageJobData{&probe, stage};
            JobToken previous = stage > 0 ? stages[stage - 1] : JobToken();
            EnqueueJobForEachAfter(stages[stage], &StageJob, &data[stage], 64, previous, nullptr, (round + stage) % 2);
        }
        WaitJobToken(stages[3]);
        for (int stage = 0; stage < 4; ++stage)
            EXPECT_EQ(probe.done[stage].load(), 64);
        EXPECT_EQ(probe.earlyStarts.load(), 0) << round;
    }
}

namespace
{
struct SizedStageProbe
{
    uint32_t jobsPerStage;
    std::atomic<uint32_t> done[3];
    std::atomic<int> earlyStarts{0};
};

struct SizedStageData
{
    SizedStageProbe* probe;
    int stage;
};

void SizedStageJob(void* userData, unsigned)
{
    SizedStageData* data = static_cast<SizedStageData*>(userData);
    SizedStageProbe* probe = data->probe;
    if (data->stage > 0 && probe->done[data->stage - 1].load() != probe->jobsPerStage)
        probe->earlyStarts.fetch_add(1);
    probe->done[data->stage].fetch_add(1);
}
}

TEST_F(JobSystem, NoJobOfALargeGroupStartsBeforeItsDependencyCompletes)
{
    const uint32_t jobsPerStage[] = {200, 3000, 30000};
    for (uint32_t jobs : jobsPerStage)
        for (uint32_t kind = 0; kind < 2; ++kind)
        {
            SizedStageProbe probe;
            probe.jobsPerStage = jobs;
            for (std::atomic<uint32_t>& done : probe.done)
                done = 0;
            SizedStageData data[3];
            JobToken stages[3];
            for (int stage = 0; stage < 3; ++stage)
            {
                data[stage] = SizedStageData{&probe, stage};
                JobToken previous = stage > 0 ? stages[stage - 1] : JobToken();
                EnqueueJobForEachAfter(stages[stage], &SizedStageJob, &data[stage], jobs, previous, nullptr, kind);
            }
            WaitJobToken(stages[2]);
            for (int stage = 0; stage < 3; ++stage)
                EXPECT_EQ(probe.done[stage].load(), jobs) << jobs << " jobs, kind " << kind;
            EXPECT_EQ(probe.earlyStarts.load(), 0) << jobs << " jobs, kind " << kind;
        }
}

TEST_F(JobSystem, WaitingOnAnEmptyTokenReturnsAtOnce)
{
    JobToken empty;
    EXPECT_TRUE(IsJobTokenDone(empty));
    WaitJobToken(empty);
    WaitJobTokenKeep(empty);
    EXPECT_FALSE(empty.HasGroup());

    // A group without jobs gives an empty token.
    JobToken none;
    EnqueueJobForEach(none, &CountIndexJob, nullptr, 0);
    EXPECT_FALSE(none.HasGroup());
    EnqueueJobArray(none, nullptr, 0);
    EXPECT_FALSE(none.HasGroup());
}

// A waited token must read as the empty one in every field: callers compare tokens with ==, and a
// stale version left behind would make a cleared token differ from a fresh one.
TEST_F(JobSystem, WaitingAndClearingEmptyTheTokenInEveryField)
{
    std::atomic<int> counter{0};
    bool sawNonzeroVersion = false;
    for (int round = 0; round < 8; ++round)
    {
        JobToken waited;
        EnqueueJob(waited, &IncrementJob, &counter);
        ASSERT_TRUE(waited.HasGroup());
        JobToken cleared = waited;
        sawNonzeroVersion = sawNonzeroVersion || waited.version != 0;

        cleared.Clear();
        EXPECT_FALSE(cleared.HasGroup()) << "round " << round;
        EXPECT_TRUE(cleared == JobToken()) << "round " << round;

        WaitJobToken(waited);
        EXPECT_FALSE(waited.HasGroup()) << "round " << round;
        EXPECT_TRUE(waited == JobToken()) << "round " << round;
    }
    // Groups come back from the free list with their version stepped on, so some round must have
    // carried a version that clearing had to remove.
    EXPECT_TRUE(sawNonzeroVersion);
    EXPECT_EQ(counter.load(), 8);
}

namespace
{
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::atomic<int> runs{0};
};

void GateJob(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    gate->entered = true;
    while (!gate->open.load())
        std::this_thread::yield();
    gate->runs.fetch_add(1);
}
}

TEST_F(JobSystem, RecycledGroupsOldTokenReadsDoneWhileItServesANewJob)
{
    std::atomic<int> counter{0};
    JobToken first;
    EnqueueJob(first, &IncrementJob, &counter);
    WaitJobTokenKeep(first);
    ASSERT_TRUE(IsJobTokenDone(first));
    // The waiting thread ran the queued group; it goes back to the free list once the worker that
    // takes it out of the queue clears its queued bit. Until then every attempt below would reuse
    // the group of the attempt before, which lies on top of the free list.
    ASSERT_TRUE(WaitFor([&] { return first.group->pending.load() == 0; }));

    // Sooner or later the free list hands the same group out again.
    Gate gate;
    JobToken second;
    for (int attempt = 0; attempt < 1000 && second.group != first.group; ++attempt)
    {
        // The attempt before's group is back on the free list first, as the first group was.
        if (second.group != nullptr)
        {
            ASSERT_TRUE(WaitFor([&] { return second.group->pending.load() == 0; }));
        }
        EnqueueJob(second, &GateJob, &gate, kJobGroupImmediate);
        if (second.group != first.group)
        {
            gate.open = true;
            WaitJobToken(second);
            gate.open = false;
            gate.entered = false;
            gate.runs = 0;
        }
    }
    ASSERT_EQ(second.group, first.group);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
    EXPECT_FALSE(IsJobTokenDone(second));
    EXPECT_TRUE(IsJobTokenDone(first));
    WaitJobToken(first);
    gate.open = true;
    WaitJobToken(second);
    EXPECT_EQ(gate.runs.load(), 1);
    EXPECT_EQ(counter.load(), 1);
}

TEST_F(JobSystem, EnqueueIntoATokenHoldingARunningGroupWaitsForItFirst)
{
    Gate gate;
    JobToken token;
    EnqueueJob(token, &GateJob, &gate, kJobGroupImmediate);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
    // The gate opens once the main thread sleeps in the enqueue below, waiting for the running group.
    const pid_t mainThread = testwait::KernelThreadID();
    std::thread opener([&] {
        testwait::UntilBlocked(mainThread);
        gate.open = true;
    });
    std::atomic<int> counter{0};
    EnqueueJob(token, &IncrementJob, &counter);
    EXPECT_EQ(gate.runs.load(), 1);
    WaitJobToken(token);
    EXPECT_EQ(counter.load(), 1);
    opener.join();
}

namespace
{
struct MainThreadProbe
{
    std::atomic<int> runs{0};
    std::atomic<int> offMainThread{0};
    JobToken token;
};

void MainThreadOnlyJob(void* userData)
{
    MainThreadProbe* probe = static_cast<MainThreadProbe*>(userData);
    if (!CurrentThreadIsMainThread())
        probe->offMainThread.fetch_add(1);
    probe->runs.fetch_add(1);
}

void ScheduleMainThreadJobFromWorker(void* userData)
{
    MainThreadProbe* probe = static_cast<MainThreadProbe*>(userData);
    probe->token = EnqueueMainThreadJob(&MainThreadOnlyJob, probe);
}

void CountAfterMainThreadJob(void* userData)
{
    MainThreadProbe* probe = static_cast<MainThreadProbe*>(userData);
    // Runs after the main-thread job it depends on.
    if (probe->runs.load() != 1)
        probe->offMainThread.fetch_add(100);
}
}

TEST_F(JobSystem, MainThreadJobFromAWorkerRunsOnlyWhenTheMainThreadTakesIt)
{
    MainThreadProbe probe;
    JobToken scheduler;
    EnqueueJob(scheduler, &ScheduleMainThreadJobFromWorker, &probe, kJobGroupImmediate);
    // Polled, not waited for: a waiting main thread would run the scheduling job itself.
    ASSERT_TRUE(WaitFor([&] { return IsJobTokenDone(scheduler); }));
    ASSERT_TRUE(probe.token.HasGroup());

    // The workers never take it: they have all gone back to sleep and left it.
    ASSERT_TRUE(WorkersAsleep());
    EXPECT_EQ(probe.runs.load(), 0);
    EXPECT_FALSE(IsJobTokenDone(probe.token));

    // Off the main thread the player-loop entry refuses.
    bool ranOffMain = true;
    std::thread other([&] { ranOffMain = RunOneMainThreadJobGroup(); });
    other.join();
    EXPECT_FALSE(ranOffMain);

    // One group per call, on the main thread.
    EXPECT_TRUE(RunOneMainThreadJobGroup());
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_TRUE(IsJobTokenDone(probe.token));
    EXPECT_FALSE(RunOneMainThreadJobGroup());
    EXPECT_EQ(probe.offMainThread.load(), 0);
}

TEST_F(JobSystem, MainThreadJobRunsWhileTheMainThreadWaitsForIt)
{
    for (int round = 0; round < 100; ++round)
    {
        MainThreadProbe probe;
        JobToken token = EnqueueMainThreadJob(&MainThreadOnlyJob, &probe);
        WaitJobToken(token);
        ASSERT_EQ(probe.runs.load(), 1);
        ASSERT_EQ(probe.offMainThread.load(), 0);
    }
}

TEST_F(JobSystem, WorkerJobsAfterAMainThreadJobWaitForItWithoutRunningItThemselves)
{
    for (int round = 0; round < 50; ++round)
    {
        MainThreadProbe probe;
        JobToken mainJob = EnqueueMainThreadJob(&MainThreadOnlyJob, &probe);
        JobToken after;
        EnqueueJobAfter(after, &CountAfterMainThreadJob, &probe, mainJob, round % 2);
        // The workers have the whole wait below to take the main thread's job wrongly, and a run of
        // theirs counts off the main thread.
        EXPECT_EQ(probe.runs.load(), 0);
        WaitJobToken(after);
        ASSERT_EQ(probe.runs.load(), 1) << round;
        ASSERT_EQ(probe.offMainThread.load(), 0) << round;
    }
}

TEST_F(JobSystem, MainThreadJobAfterAWorkerGroupRunsAfterIt)
{
    std::atomic<int> counter{0};
    JobToken workers;
    JobDescription jobs[16];
    for (JobDescription& job : jobs)
        job = JobDescription{&IncrementJob, &counter};
    EnqueueJobArray(workers, jobs, 16);
    MainThreadProbe probe;
    JobToken mainJob = EnqueueMainThreadJob(&MainThreadOnlyJob, &probe, workers.group, workers.version);
    WaitJobToken(mainJob);
    EXPECT_EQ(counter.load(), 16);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(probe.offMainThread.load(), 0);
}

TEST_F(JobSystem, SemaphoreIsSignalledWhenTheGroupCompletes)
{
    Semaphore semaphore;
    Gate gate;
    JobToken token;
    EnqueueJob(token, &GateJob, &gate, kJobGroupImmediate);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
    EXPECT_TRUE(SignalSemaphoreWhenJobGroupDone(token.group, token.version, &semaphore, true));
    gate.open = true;
    semaphore.WaitForSignal();
    EXPECT_TRUE(IsJobTokenDone(token));

    // Done already: signalled at once when asked.
    EXPECT_FALSE(SignalSemaphoreWhenJobGroupDone(token.group, token.version, &semaphore, true));
    semaphore.WaitForSignal();

    // A pending main-thread job signals once the main thread has run it.
    MainThreadProbe probe;
    JobToken mainJob = EnqueueMainThreadJob(&MainThreadOnlyJob, &probe);
    EXPECT_TRUE(SignalSemaphoreWhenJobGroupDone(mainJob.group, mainJob.version, &semaphore, true));
    EXPECT_TRUE(RunOneMainThreadJobGroup());
    semaphore.WaitForSignal();
    EXPECT_EQ(probe.offMainThread.load(), 0);
}

TEST_F(JobSystem, RunOneJobIfAnyHelpsWithQueuedWork)
{
    std::atomic<int> counter{0};
    JobToken token;
    EnqueueJob(token, &IncrementJob, &counter);
    while (!IsJobTokenDone(token))
        RunOneJobIfAny();
    EXPECT_EQ(counter.load(), 1);
    WaitJobToken(token);
}

namespace
{
struct OrderLog
{
    std::mutex mutex;
    std::vector<char> order;
    std::vector<ThreadID> threads;
};

struct OrderEntry
{
    OrderLog* log;
    char name;
};

void RecordOrderJob(void* userData)
{
    OrderEntry* entry = static_cast<OrderEntry*>(userData);
    std::lock_guard<std::mutex> lock(entry->log->mutex);
    entry->log->order.push_back(entry->name);
    entry->log->threads.push_back(CurrentThreadID());
}
}

TEST(JobWorkerPoolStandalone, QueuedDependencyIsReleasedUpTheChainAndRecycledByTheWorkerThatDequeuesIt)
{
    JobWorkerPool pool(1, 65536, -1, 2, "Single", "Worker Thread");
    // The only worker is held, so that the queued groups stay in the queue.
    Gate gate;
    JobToken blocker = pool.CreateSingleJobGroup(&GateJob, &gate, nullptr, 0, kJobGroupImmediate);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));

    OrderLog log;
    OrderEntry a = {&log, 'A'}, b = {&log, 'B'}, c = {&log, 'C'};
    JobToken tokenA = pool.CreateSingleJobGroup(&RecordOrderJob, &a, nullptr, 0, kJobGroupQueued);
    JobToken tokenB = pool.CreateSingleJobGroup(&RecordOrderJob, &b, tokenA.group, tokenA.version, kJobGroupQueued);
    JobToken tokenC = pool.CreateSingleJobGroup(&RecordOrderJob, &c, tokenB.group, tokenB.version, kJobGroupQueued);
    EXPECT_EQ(log.order.size(), 0u);

    // Waiting for C releases C, then B and A up the chain, and runs them in dependency order here.
    pool.WaitForJobGroup(tokenC.group, tokenC.version, false);
    ASSERT_EQ(log.order, (std::vector<char>{'A', 'B', 'C'}));
    for (ThreadID thread : log.threads)
        EXPECT_EQ(thread, CurrentThreadID());
    EXPECT_TRUE(IsJobGroupVersionDone(tokenA.version, tokenA.group->GetVersion()));

    // Done, but still in the queue: not yet back on the free list.
    EXPECT_EQ(tokenA.group->pending.load(), kJobGroupQueuedBit);
    EXPECT_EQ(tokenB.group->pending.load(), kJobGroupQueuedBit);

    gate.open = true;
    pool.WaitForJobGroup(blocker.group, blocker.version, false);
    // A queued sentinel comes out of the queue after A, B and C.
    std::atomic<int> counter{0};
    JobToken sentinel = pool.CreateSingleJobGroup(&IncrementJob, &counter, nullptr, 0, kJobGroupQueued);
    ASSERT_TRUE(WaitFor([&] { return counter.load() == 1; }));
    pool.WaitForJobGroup(sentinel.group, sentinel.version, false);
    EXPECT_TRUE(WaitFor([&] { return tokenA.group->pending.load() == 0 && tokenC.group->pending.load() == 0; }));
    EXPECT_EQ(log.order.size(), 3u);
    pool.StopWorkers(kJobQuitWhenIdle);
    pool.Shutdown();
}

TEST(JobWorkerPoolStandalone, StoppingWhenIdleFinishesEverythingRunnable)
{
    JobWorkerPool pool(2, 65536, -1, 2, "Draining", "Worker Thread");
    std::atomic<int> counter{0};
    for (int i = 0; i < 200; ++i)
        pool.CreateSingleJobGroup(&IncrementJob, &counter, nullptr, 0, i % 2);
    pool.StopWorkers(kJobQuitWhenIdle);
    EXPECT_EQ(counter.load(), 200);
    // A second stop does nothing.
    pool.StopWorkers(kJobQuitNow);
    pool.Shutdown();
}

namespace
{
struct StopNowProbe
{
    JobWorkerPool* pool;
    std::atomic<int> runs{0};
    std::atomic<bool> entered{false};
};

void RunUntilWorkerIsAskedToQuit(void* userData)
{
    StopNowProbe* probe = static_cast<StopNowProbe*>(userData);
    probe->runs.fetch_add(1);
    probe->entered = true;
    while (!probe->pool->GetWorkerThread(0)->IsQuitRequested())
        std::this_thread::yield();
}
}

TEST(JobWorkerPoolStandaloneDeathTest, StoppingNowLeavesAfterTheCurrentJob)
{
    // Abandoned work is never given back, so this runs in a child process.
    EXPECT_EXIT(
        {
            JobWorkerPool* pool = new JobWorkerPool(1, 65536, -1, 2, "Stopping", "Worker Thread");
            StopNowProbe probe;
            probe.pool = pool;
            for (int i = 0; i < 10; ++i)
                pool->CreateSingleJobGroup(&RunUntilWorkerIsAskedToQuit, &probe, nullptr, 0, kJobGroupQueued);
            WaitFor([&] { return probe.entered.load(); });
            pool->StopWorkers(kJobQuitNow);
            _exit(probe.runs.load() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(JobWorkerPoolStandalone, LowPriorityPoolStillRunsItsJobs)
{
    JobWorkerPool pool(3, 32768, -1, 2, "Background Workers", "BackgroundWorker");
    pool.SetThreadPriority(kLowPriority);
    for (uint32_t i = 0; i < pool.GetThreadCount(); ++i)
    {
        EXPECT_EQ(pool.GetWorkerThread(i)->GetPriority(), kLowPriority);
        EXPECT_EQ(pool.GetWorkerThread(i)->GetTempAllocatorSize(), 32768u);
    }
    std::atomic<int> counter{0};
    JobToken token;
    for (int i = 0; i < 100; ++i)
        token = pool.CreateSingleJobGroup(&IncrementJob, &counter, token.group, token.version, kJobGroupQueued);
    pool.WaitForJobGroup(token.group, token.version, false);
    EXPECT_EQ(counter.load(), 100);
    pool.StopWorkers(kJobQuitWhenIdle);
    pool.Shutdown();
}

namespace
{
// Every job of the group stays until all of them have started, so the group finishes only when
// as many threads as it has jobs run it at once.
struct Rendezvous
{
    std::atomic<uint32_t> arrived{0};
    uint32_t expected = 0;
    std::atomic<int> timedOut{0};
};

void MeetEveryOtherJob(void* userData, unsigned)
{
    Rendezvous* meeting = static_cast<Rendezvous*>(userData);
    meeting->arrived.fetch_add(1);
    if (!testwait::Until([&] { return meeting->arrived.load() >= meeting->expected; }))
        meeting->timedOut.fetch_add(1);
}
}

// Idle workers go to sleep without all of them watching for work first; a group that needs every
// worker at once must still wake each sleeper, round after round. The signalling thread wakes one
// sleeper and the woken wake the others, a few each: with 13 workers most are woken by a worker
// that was itself woken by another.
TEST(JobWorkerPoolStandalone, WorkersThatFellAsleepAllWakeForAGroupThatNeedsEveryOne)
{
    for (uint32_t workers : {4u, 13u})
    {
        JobWorkerPool pool(workers, 65536, -1, 2, "Sleepers", "Worker Thread");
        for (int round = 0; round < 20; ++round)
        {
            ASSERT_TRUE(WaitFor([&] { return pool.GetAwakeWorkerCount() == 0; }))
                << workers << " workers, round " << round;
            Rendezvous meeting;
            meeting.expected = workers;
            JobGroup* group = pool.CreateForEachJobGroup(workers, &MeetEveryOtherJob, &meeting, nullptr, 0);
            JobToken token = pool.ScheduleJobGroup(group, kJobGroupQueued);
            pool.WaitForJobGroup(token.group, token.version, false);
            EXPECT_EQ(meeting.timedOut.load(), 0) << workers << " workers, round " << round;
            EXPECT_EQ(meeting.arrived.load(), workers) << workers << " workers, round " << round;
        }
        pool.StopWorkers(kJobQuitWhenIdle);
        pool.Shutdown();
    }
}

// Stopping signals once per worker, but a signal just before has already filled the wake counter,
// so those signals wake no one: the sleepers that the earlier signal still owes a wake-up must get
// it from the woken workers even though these are on their way out, or the join never ends.
TEST(JobWorkerPoolStandalone, StoppingJustAfterASignalStillWakesAndJoinsEverySleeper)
{
    const uint32_t workers = 13;
    for (int round = 0; round < 10; ++round)
    {
        JobWorkerPool pool(workers, 65536, -1, 2, "Sleepers", "Worker Thread");
        ASSERT_TRUE(WaitFor([&] { return pool.GetAwakeWorkerCount() == 0; })) << "round " << round;
        pool.WakeWorkers(1);
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            pool.StopWorkers(kJobQuitNow);
            stopped.store(true);
        });
        if (!WaitFor([&] { return stopped.load(); }))
        {
            ADD_FAILURE() << "round " << round << ": the workers were never all joined";
            std::abort();
        }
        stopper.join();
        pool.Shutdown();
    }
}

TEST(JobWorkerPoolStandalone, WorkersOfAPoolGivenAFirstProcessorAskForOneEach)
{
    JobWorkerPool pool(3, 65536, 2, 2, "Pinned", "Worker Thread");
    EXPECT_EQ(pool.GetWorkerThread(0)->GetProcessorMask(), 1u << 2);
    EXPECT_EQ(pool.GetWorkerThread(1)->GetProcessorMask(), 1u << 3);
    EXPECT_EQ(pool.GetWorkerThread(2)->GetProcessorMask(), 1u << 4);
    pool.StopWorkers(kJobQuitWhenIdle);
    pool.Shutdown();
}

TEST(JobWorkerPoolStandalone, ASignalWhileWorkersSleepWakesThemAllAndFillsTheCounter)
{
    struct Case
    {
        int32_t old;
        uint32_t count;
        int32_t limit;
        int32_t expected;
    };
    const Case cases[] = {
        {-4, 1, 4, 4},     // fewer jobs than sleepers: every sleeper wakes, the counter is full
        {-4, 3, 4, 4},
        {-1, 0, 4, 4},     // even a signal for nothing wakes a sleeper
        {-4, 4, 4, 0},     // exactly the sleepers: all wake, nothing is kept
        {-4, 6, 4, 2},     // more than the sleepers: the rest is kept
        {0, 2, 4, 2},      // nobody sleeps: the count is kept
        {3, 5, 4, 4},      // never past the limit
        {4, 1, 4, 4},      // already full: unchanged
        {-2147483647, 1, 128, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobWorkerPool::RaiseWakeCount(c.old, c.count, c.limit), c.expected)
            << "from " << c.old << " by " << c.count << " within " << c.limit;
}

namespace
{
struct SiblingChain
{
    JobWorkerPool* pool;
    std::vector<std::atomic<bool>> ran;
    // The first wait that times out ends every other, so that a fault fails the test after one
    // answer time, not one after another.
    std::atomic<int> timedOut{0};
    explicit SiblingChain(size_t count) : pool(nullptr), ran(count) {}
};

// Each job but the last waits, helping, until the next one has run: whoever holds that one must
// run it from inside the wait.
void WaitForNextSiblingJob(void* userData, unsigned index)
{
    SiblingChain* chain = static_cast<SiblingChain*>(userData);
    if (index + 1 < chain->ran.size())
    {
        const bool ran = testwait::Until([&] {
            if (chain->ran[index + 1].load() || chain->timedOut.load() > 0)
                return true;
            chain->pool->RunOneJobIfAny();
            return false;
        });
        if (!ran)
            chain->timedOut.fetch_add(1);
    }
    chain->ran[index].store(true);
}
}

TEST(JobWorkerPoolStandalone, AJobHelpingWhileItWaitsForItsSiblingsRunsTheOnesItsThreadTookWithIt)
{
    const uint32_t jobCounts[] = {16, 64, 200};
    JobWorkerPool pool(1, 65536, -1, 2, "Siblings", "Worker Thread");
    for (uint32_t jobs : jobCounts)
    {
        SiblingChain chain(jobs);
        chain.pool = &pool;
        JobGroup* group = pool.CreateJobGroup(jobs, nullptr, 0);
        uint32_t index = 0;
        for (JobNode* job = group->GetFirstJob(); job != nullptr; job = job->GetNextJob(), ++index)
        {
            job->function.forEach = &WaitForNextSiblingJob;
            job->userData = &chain;
            job->index = index | kJobForEachBit;
        }
        JobToken token = pool.ScheduleJobGroup(group, kJobGroupQueued);
        pool.WaitForJobGroup(token.group, token.version, false);
        EXPECT_EQ(chain.timedOut.load(), 0) << jobs << " jobs";
        for (uint32_t i = 0; i < jobs; ++i)
            EXPECT_TRUE(chain.ran[i].load()) << "job " << i << " of " << jobs;
    }
    pool.StopWorkers(kJobQuitWhenIdle);
    pool.Shutdown();
}

namespace
{
// One group of a producer: each of its jobs counts its own index once and checks that the group it
// depends on had finished.
struct ProducedGroup
{
    std::vector<std::atomic<uint8_t>> counts;
    std::atomic<uint32_t> finished{0};
    const ProducedGroup* dependency = nullptr;
    std::atomic<int>* earlyStarts = nullptr;
    explicit ProducedGroup(size_t size) : counts(size) {}
};

void ProducedGroupJob(void* userData, unsigned index)
{
    ProducedGroup* group = static_cast<ProducedGroup*>(userData);
    if (group->dependency != nullptr && group->dependency->finished.load() != group->dependency->counts.size())
        group->earlyStarts->fetch_add(1);
    group->counts[index].fetch_add(1);
    group->finished.fetch_add(1);
}
}

TEST(JobWorkerPoolStandalone, GroupsOfMixedSizesFromFourThreadsRunEachJobOnceAndAfterTheirDependency)
{
    // Sizes around the lengths in which ready jobs leave the stack together, so that recycled nodes
    // carry records of chains that no longer exist.
    const uint32_t sizes[] = {1, 2, 3, 7, 31, 32, 33, 64, 100, 257, 1000};
    const uint32_t kProducers = 4;
    const uint32_t kRounds = 150;
    JobWorkerPool pool(3, 65536, -1, 2, "Mixed", "Worker Thread");
    std::atomic<int> earlyStarts{0};
    std::vector<std::vector<std::unique_ptr<ProducedGroup>>> produced(kProducers);
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            JobToken tokens[4];
            JobToken previous;
            for (uint32_t round = 0; round < kRounds; ++round)
            {
                uint32_t size = sizes[(round * 7 + p * 3) % (sizeof(sizes) / sizeof(sizes[0]))];
                produced[p].push_back(std::make_unique<ProducedGroup>(size));
                ProducedGroup* group = produced[p].back().get();
                group->earlyStarts = &earlyStarts;
                // Every other group waits for the one made before it.
                bool dependent = round % 2 == 1 && previous.HasGroup();
                if (dependent)
                    group->dependency = produced[p][round - 1].get();
                JobToken& slot = tokens[round % 4];
                if (slot.HasGroup())
                    pool.WaitForJobGroup(slot.group, slot.version, false);
                JobGroup* jobs = pool.CreateForEachJobGroup(size, &ProducedGroupJob, group,
                                                            dependent ? previous.group : nullptr,
                                                            dependent ? previous.version : 0);
                slot = pool.ScheduleJobGroup(jobs, (round / 2) % 2);
                previous = slot;
            }
            for (JobToken& token : tokens)
                if (token.HasGroup())
                    pool.WaitForJobGroup(token.group, token.version, false);
        });
    for (std::thread& producer : producers)
        producer.join();
    for (uint32_t p = 0; p < kProducers; ++p)
        for (uint32_t round = 0; round < kRounds; ++round)
        {
            const ProducedGroup& group = *produced[p][round];
            uint32_t wrong = 0;
            for (const std::atomic<uint8_t>& count : group.counts)
                wrong += count.load() == 1 ? 0 : 1;
            ASSERT_EQ(wrong, 0u) << "producer " << p << ", round " << round << ", " << group.counts.size() << " jobs";
        }
    EXPECT_EQ(earlyStarts.load(), 0);
    pool.StopWorkers(kJobQuitWhenIdle);
    pool.Shutdown();
}

namespace
{
// The new owner of a group that one of the group's former jobs has not finished with yet.
struct GroupReuseProbe
{
    JobWorkerPool* pool = nullptr;
    JobGroup* watched = nullptr;
    JobGroup* reused = nullptr;
    std::atomic<int> jobsRun{0};
    bool scheduled = false;
    int completionsBeforeScheduling = 0;
    int completionsAfterScheduling = 0;
};
GroupReuseProbe* g_GroupReuseProbe = nullptr;

void ReuseProbeCompletion(void* userData)
{
    GroupReuseProbe* probe = static_cast<GroupReuseProbe*>(userData);
    ++(probe->scheduled ? probe->completionsAfterScheduling : probe->completionsBeforeScheduling);
}

void SetIncrementJobs(JobGroup* group, std::atomic<int>* counter)
{
    for (JobNode* job = group->GetFirstJob(); job != nullptr; job = job->GetNextJob())
    {
        job->function.single = &IncrementJob;
        job->userData = counter;
        job->index = 0;
        if (job == group->lastJob)
            break;
    }
}

// Once the first of the watched group's two jobs has given back its count, the second completes the
// group on this thread and a new owner takes the group from the free list and gives it a completion.
void ReuseGroupOnceGivenBack(JobGroup* group, const JobPendingGivenBack& given)
{
    GroupReuseProbe* probe = g_GroupReuseProbe;
    if (group != probe->watched || given.left != 1)
        return;
    probe->watched = nullptr;
    probe->pool->RunOneJobIfAny();
    probe->reused = probe->pool->CreateJobGroup(1, nullptr, 0);
    SetIncrementJobs(probe->reused, &probe->jobsRun);
    SetJobGroupCompletion(probe->reused, &ReuseProbeCompletion, probe);
}
}

TEST(JobWorkerPoolStandalone, AJobThatGaveBackItsCountNeverRunsTheCompletionOfTheGroupsNextOwner)
{
    // Without workers every job runs on this thread, in the order the hook above forces.
    JobWorkerPool pool(0, 65536, -1, 2, "Reuse", "Worker Thread");
    GroupReuseProbe probe;
    probe.pool = &pool;
    g_GroupReuseProbe = &probe;
    JobGroup* group = pool.CreateJobGroup(2, nullptr, 0);
    SetIncrementJobs(group, &probe.jobsRun);
    probe.watched = group;
    SetJobPendingGivenBackHookForTests(&ReuseGroupOnceGivenBack);
    JobToken token = pool.ScheduleJobGroup(group, kJobGroupImmediate);
    EXPECT_TRUE(pool.RunOneJobIfAny());
    SetJobPendingGivenBackHookForTests(nullptr);
    g_GroupReuseProbe = nullptr;

    ASSERT_EQ(probe.jobsRun.load(), 2);
    ASSERT_EQ(probe.reused, group);
    EXPECT_TRUE(IsJobGroupVersionDone(token.version, group->GetVersion()));
    // The first job's group had no completion; the one it finds there now belongs to the new owner.
    ASSERT_EQ(probe.completionsBeforeScheduling, 0);
    probe.scheduled = true;
    JobToken reusedToken = pool.ScheduleJobGroup(probe.reused, kJobGroupImmediate);
    pool.WaitForJobGroup(reusedToken.group, reusedToken.version, false);
    EXPECT_EQ(probe.jobsRun.load(), 3);
    EXPECT_EQ(probe.completionsAfterScheduling, 1);
    pool.StopWorkers(kJobQuitWhenIdle);
    pool.Shutdown();
}

namespace
{
// Every give-back of one group's pending count as the hook saw it.
struct GiveBackRecorder
{
    JobGroup* watched = nullptr;
    std::vector<JobPendingGivenBack> given;
    int completions = 0;
};
GiveBackRecorder* g_GiveBackRecorder = nullptr;

void RecordGiveBack(JobGroup* group, const JobPendingGivenBack& given)
{
    if (group == g_GiveBackRecorder->watched)
        g_GiveBackRecorder->given.push_back(given);
}

void CountRecordedCompletion(void* userData)
{
    ++static_cast<GiveBackRecorder*>(userData)->completions;
}
}

TEST(JobWorkerPoolStandalone, EveryGiveBackOfAGroupsPendingCountPassesTheHookWithTheCompletionReadBeforeIt)
{
    // Without workers every path runs on this thread: one job, jobs taken together, the completion's
    // own share, the queued bit taken away by the thread that dequeues the group, and the main-thread
    // queue. Each step of the count from its scheduled value down to 0 must be one hook call, so no
    // path can give back (and have read the completion after the give-back) unseen.
    struct Case
    {
        const char* name;
        uint32_t jobs;
        JobGroupKind kind;
        bool completion;
    };
    const Case cases[] = {
        {"one job", 1, kJobGroupImmediate, false},
        {"jobs taken together", 9, kJobGroupImmediate, false},
        {"with a completion", 3, kJobGroupImmediate, true},
        {"through the queue", 4, kJobGroupQueued, true},
        {"on the main thread", 2, kJobGroupMainThread, true},
    };
    JobWorkerPool pool(0, 65536, -1, 2, "GiveBack", "Worker Thread");
    for (const Case& c : cases)
    {
        GiveBackRecorder recorder;
        g_GiveBackRecorder = &recorder;
        std::atomic<int> jobsRun{0};
        JobGroup* group = pool.CreateJobGroup(c.jobs, nullptr, 0);
        SetIncrementJobs(group, &jobsRun);
        if (c.completion)
            SetJobGroupCompletion(group, &CountRecordedCompletion, &recorder);
        recorder.watched = group;
        SetJobPendingGivenBackHookForTests(&RecordGiveBack);
        JobToken token = pool.ScheduleJobGroup(group, c.kind);
        const uint32_t scheduled = group->pending.load();
        if (c.kind == kJobGroupMainThread)
            while (pool.RunOneMainThreadJobGroup())
            {
            }
        pool.WaitForJobGroup(token.group, token.version, false);
        // A group done while still queued gives back its queued bit when it is dequeued.
        while (pool.RunOneJobIfAny())
        {
        }
        SetJobPendingGivenBackHookForTests(nullptr);
        g_GiveBackRecorder = nullptr;

        EXPECT_EQ(jobsRun.load(), int(c.jobs)) << c.name;
        EXPECT_EQ(recorder.completions, c.completion ? 1 : 0) << c.name;
        ASSERT_FALSE(recorder.given.empty()) << c.name;
        uint32_t pending = scheduled;
        for (const JobPendingGivenBack& given : recorder.given)
        {
            EXPECT_EQ(given.left, pending - given.decrement) << c.name;
            EXPECT_EQ(given.completion, c.completion ? &CountRecordedCompletion : nullptr) << c.name;
            pending = given.left;
        }
        EXPECT_EQ(pending, 0u) << c.name;
    }
    pool.StopWorkers(kJobQuitWhenIdle);
    pool.Shutdown();
}

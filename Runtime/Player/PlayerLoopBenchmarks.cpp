// The player loop's own cost over 98 empty hooks beside the same number of plain indirect calls,
// and the frame pacing's error at 60 frames per second beside a loop of absolute clock_nanosleep
// waits, each frame doing half a millisecond of work first.

// goal BM_PlayerLoop_EmptyHooks <= 1.5 x BM_IndirectCalls98
// goal BM_FramePacing60_TimeManager <= 1.5 x BM_FramePacing60_ClockNanosleep

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Testing/PlayerBenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace
{
__attribute__((noinline)) void EmptyHook()
{
    benchmark::ClobberMemory();
}

double ConstantClock()
{
    return 1.0;
}

TimeManager* StartBenchTimeManager()
{
    return PlayerBenchEngine::StartPlayerBenchEngine().time;
}

void BM_PlayerLoop_EmptyHooks(benchmark::State& state)
{
    TimeManager* time = StartBenchTimeManager();
    time->SetRealClock(&ConstantClock);
    ClearPlayerLoopHooks();
    for (int position = 1; position <= kPlayerLoopPositionCount; ++position)
        SetPlayerLoopHook(position, &EmptyHook);
    for (auto _ : state)
    {
        // A reset makes exactly one fixed step due, so that every one of the 98 words is called.
        time->ResetTime(true);
        PlayerLoop();
    }
    ClearPlayerLoopHooks();
    time->SetRealClock(nullptr);
}
BENCHMARK(BM_PlayerLoop_EmptyHooks);

void BM_IndirectCalls98(benchmark::State& state)
{
    TimeManager* time = StartBenchTimeManager();
    time->SetRealClock(&ConstantClock);
    PlayerLoopFunction calls[kPlayerLoopPositionCount];
    for (PlayerLoopFunction& call : calls)
        call = &EmptyHook;
    benchmark::DoNotOptimize(calls);
    for (auto _ : state)
    {
        time->ResetTime(true);
        for (PlayerLoopFunction call : calls)
            call();
    }
    time->SetRealClock(nullptr);
}
BENCHMARK(BM_IndirectCalls98);

double NowSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr double kPeriod60 = 1.0 / 60.0;

double g_PacingClockOrigin = 0.0;

// The real clock of a pacing run, from 0 at its start.
double PacingClock()
{
    return NowSeconds() - g_PacingClockOrigin;
}

// A frame's own work before it is paced: without it a call would come right after the previous
// limited frame ended, which the time manager takes for the same frame.
constexpr double kFrameWork = 0.0005;

void DoFrameWork()
{
    const double start = NowSeconds();
    while (NowSeconds() - start < kFrameWork)
    {
    }
}

// Mean absolute difference between each frame's length and its goal, in microseconds. The time
// manager waits for 1/60 - 0.0001 s after the previous limited frame. It takes two calls less than a
// single-precision microsecond apart as one frame, and the further its clock is from 0 the coarser
// that reading: the run has a clock of its own that starts at 0, so that the figures do not depend
// on how long the program ran before.
void BM_FramePacing60_TimeManager(benchmark::State& state)
{
    TimeManager* time = StartBenchTimeManager();
    g_PacingClockOrigin = NowSeconds();
    time->SetRealClock(&PacingClock);
    const double goal = kPeriod60 - 0.0001;
    // An unlimited frame forgets the last limited one, whichever benchmark made it; the first frame
    // below ends one period after it.
    time->LimitFrameRate(0.0f);
    double previous = NowSeconds();
    double errorSum = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        DoFrameWork();
        time->LimitFrameRate(60.0f);
        const double now = NowSeconds();
        errorSum += std::fabs((now - previous) - goal);
        previous = now;
        ++frames;
    }
    time->SetRealClock(nullptr);
    state.counters["error_us"] = frames > 0 ? errorSum / frames * 1e6 : 0.0;
}
BENCHMARK(BM_FramePacing60_TimeManager)->Iterations(120)->Unit(benchmark::kMillisecond);

void BM_FramePacing60_ClockNanosleep(benchmark::State& state)
{
    const double goal = kPeriod60 - 0.0001;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    double previous = NowSeconds();
    double errorSum = 0.0;
    int frames = 0;
    const long stepNanoseconds = static_cast<long>(goal * 1e9);
    for (auto _ : state)
    {
        deadline.tv_nsec += stepNanoseconds;
        while (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        DoFrameWork();
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0)
        {
        }
        const double now = NowSeconds();
        errorSum += std::fabs((now - previous) - goal);
        previous = now;
        ++frames;
    }
    state.counters["error_us"] = frames > 0 ? errorSum / frames * 1e6 : 0.0;
}
BENCHMARK(BM_FramePacing60_ClockNanosleep)->Iterations(120)->Unit(benchmark::kMillisecond);
}

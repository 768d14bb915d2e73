// goal BM_GetNativeStackTrace <= 1.5 x BM_BacktraceAndSymbols

#include "Runtime/Platform/Linux/NativeStackTrace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <execinfo.h>
#include <string>

namespace
{
void BM_GetNativeStackTrace(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string text = GetNativeStackTrace(0);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_GetNativeStackTrace);

// The anchor: the system's own capture and symbol lookup, joined into the same text.
void BM_BacktraceAndSymbols(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* frames[128];
        const int count = backtrace(frames, 128);
        char** names = backtrace_symbols(frames, count);
        std::string text;
        for (int i = 0; i < count && names != nullptr; ++i)
        {
            text += names[i];
            text += '\n';
        }
        free(names);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_BacktraceAndSymbols);

void BM_CaptureStackFrames(benchmark::State& state)
{
    void* frames[64];
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureStackFrames(frames, 64, 0));
}
BENCHMARK(BM_CaptureStackFrames);
} // namespace

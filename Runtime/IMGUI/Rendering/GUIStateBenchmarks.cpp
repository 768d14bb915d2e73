// 1,000 control ids asked for in one OnGUI (the display state's request with its registry, the
// used-event and focus checks and the keyboard bookkeeping of a key-down), beside a plain vector
// scanned from the last match for the hint and appended to when it is missing: the state's
// bookkeeping must stay within 1.3 times the bare scan.
#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/Input/Events/InputEvent.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kBenchmarkControls = 1000;

void BM_GUIState_ThousandControlIDsInOneOnGUI(benchmark::State& benchmarkState)
{
    CreateGUIDisplayStates();
    GUIDisplayState& state = *GetGUIDisplayState(0);
    state.event->type = InputEvent::kKeyDown;
    state.keyboardControl = 500;
    ControlIDRegistry registry;
    for (auto _ : benchmarkState)
    {
        BeginGUIState(state, &registry);
        int sum = 0;
        for (int hint = 0; hint < kBenchmarkControls; ++hint)
            sum += GetControlIDNoRect(state, hint, 1);
        EndGUIState(state);
        benchmark::DoNotOptimize(sum);
    }
    DestroyGUIDisplayStates();
}
BENCHMARK(BM_GUIState_ThousandControlIDsInOneOnGUI);

struct PlainEntry
{
    int hint;
    int id;
};

void BM_PlainVector_ThousandScanAndAppend(benchmark::State& benchmarkState)
{
    std::vector<PlainEntry> entries;
    int nextID = 1;
    for (auto _ : benchmarkState)
    {
        size_t position = 0;
        int sum = 0;
        for (int hint = 0; hint < kBenchmarkControls; ++hint)
        {
            int id = 0;
            for (size_t i = position; i < entries.size(); ++i)
            {
                if (entries[i].hint == hint)
                {
                    position = i + 1;
                    id = entries[i].id;
                    break;
                }
            }
            if (id == 0)
            {
                id = nextID++;
                entries.push_back(PlainEntry{hint, id});
                position = entries.size();
            }
            sum += id;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainVector_ThousandScanAndAppend);
} // namespace

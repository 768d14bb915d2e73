// 1,000 control ids asked for in one OnGUI (the display state's request with its registry, the
// used-event and focus checks and the keyboard bookkeeping of a key-down), beside a plain vector of
// the same entries (hint, id, focusability, rectangle) scanned from the last match for the hint and
// appended to when it is missing, with the same key-down bookkeeping in plain locals: every id a
// control asks for during a key-down must be weighed for Tab cycling, so the anchor does that work
// too. The state's request must stay within 1.3 times the bare loop.
// goal BM_GUIState_ThousandControlIDsInOneOnGUI <= 1.3 x BM_PlainVector_ThousandScanAndAppend

#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Rect.h"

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
    bool focusable;
    Rectf rect;
};

// The key-down focus bookkeeping of one OnGUI, as plain locals.
struct PlainCycle
{
    int state = 1;
    int first = -1;
    int last = -1;
    int before = -1;
    int after = -1;
    bool focusedHere = false;
};

void BM_PlainVector_ThousandScanAndAppend(benchmark::State& benchmarkState)
{
    std::vector<PlainEntry> entries;
    int nextID = 1;
    const int eventType = InputEvent::kKeyDown;
    const bool enabled = true;
    const int keyboardControl = 500;
    const int focusType = 1;
    for (auto _ : benchmarkState)
    {
        size_t position = 0;
        PlainCycle cycle;
        int sum = 0;
        for (int hint = 0; hint < kBenchmarkControls; ++hint)
        {
            if (eventType == InputEvent::kUsed)
                continue;
            const bool focusable = focusType != 0 && focusType != 2;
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
                entries.push_back(PlainEntry{hint, id, focusable, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
                position = entries.size();
            }
            if (eventType == InputEvent::kKeyDown && enabled && focusable)
            {
                if (cycle.state == 1)
                {
                    if (cycle.first == -1)
                        cycle.first = id;
                    if (id == keyboardControl)
                    {
                        cycle.state = 2;
                        cycle.focusedHere = true;
                    }
                    else
                        cycle.before = id;
                }
                else if (cycle.state == 2)
                {
                    cycle.after = id;
                    cycle.state = 3;
                }
                cycle.last = id;
            }
            sum += id;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(cycle);
    }
}
BENCHMARK(BM_PlainVector_ThousandScanAndAppend);
} // namespace

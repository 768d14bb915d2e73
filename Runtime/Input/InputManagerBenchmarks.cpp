// The named axis query beside the hash-map lookup a caller would otherwise keep: GetAxis walks the
// 18 default axes, skipping the others by their name length, and should be no slower than finding
// the name in a std::unordered_map<std::string, float>.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace
{
InputManager* StartBenchInputManager()
{
    static InputManager* input = nullptr;
    if (input != nullptr)
        return input;
    ExecuteRuntimeInitializations();
    InputManager::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    input = static_cast<InputManager*>(
        Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    return input;
}
} // namespace

static void BM_GetAxisHorizontal(benchmark::State& state)
{
    InputManager* input = StartBenchInputManager();
    if (input == nullptr)
    {
        state.SkipWithError("the InputManager class is not registered");
        return;
    }
    input->SetKeyState(275, true);
    input->ProcessInput(1.0f / 60.0f);
    const char* name = "Horizontal";
    benchmark::DoNotOptimize(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(input->GetAxis(name));
}
BENCHMARK(BM_GetAxisHorizontal);

static void BM_UnorderedMapFindHorizontal(benchmark::State& state)
{
    // The anchor: the 16 distinct default names, looked up from the same C string.
    std::unordered_map<std::string, float> axes;
    for (const char* name : {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                             "Mouse ScrollWheel", "Submit", "Cancel", "A", "B", "C", "D", "E"})
        axes[name] = 0.05f;
    const char* name = "Horizontal";
    benchmark::DoNotOptimize(name);
    for (auto _ : state)
    {
        auto found = axes.find(name);
        benchmark::DoNotOptimize(found != axes.end() ? found->second : 0.0f);
    }
}
BENCHMARK(BM_UnorderedMapFindHorizontal);

// The same query over a list holding only "Horizontal": what the walk over the other 17 default axes
// costs.
static void BM_GetAxisHorizontalAlone(benchmark::State& state)
{
    InputManager* input = StartBenchInputManager();
    if (input == nullptr)
    {
        state.SkipWithError("the InputManager class is not registered");
        return;
    }
    dynamic_array<InputAxis> saved(input->GetAxes());
    input->GetAxes().resize(1);
    const char* name = "Horizontal";
    benchmark::DoNotOptimize(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(input->GetAxis(name));
    input->GetAxes() = saved;
}
BENCHMARK(BM_GetAxisHorizontalAlone);

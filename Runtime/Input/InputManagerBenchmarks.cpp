// The named axis query beside the hash-map lookup a caller would otherwise keep: GetAxis finds the
// name in the manager's index of the 18 default axes' names and should be no slower than finding the
// name in a std::unordered_map<std::string, float>.
// goal BM_GetAxisHorizontal <= 1 x BM_UnorderedMapFindHorizontal

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

// The same query over a list holding only "Horizontal": with the index, the other 17 default axes
// should cost nothing.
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

// The joystick pass over four idle pads (nothing to read) beside the same SetJoystickPosition and
// SetKeyState calls with key codes worked out beforehand: within 1.5 times.
static void BM_PollJoysticksFourIdlePads(benchmark::State& state)
{
    InputManager* input = StartBenchInputManager();
    if (input == nullptr)
    {
        state.SkipWithError("the InputManager class is not registered");
        return;
    }
    SetGlobalManager(kInputManagerSlot, input);
    GetJoystickTable().joystickDevices.clear();
    for (int number = 1; number <= 4; ++number)
        JoystickAt(number).buttons[number] = 1;
    for (auto _ : state)
        PollJoysticks();
    GetJoystickTable().joystickDevices.clear();
    SetGlobalManager(kInputManagerSlot, nullptr);
}
BENCHMARK(BM_PollJoysticksFourIdlePads);

static void BM_JoystickStateCallsFourPads(benchmark::State& state)
{
    InputManager* input = StartBenchInputManager();
    if (input == nullptr)
    {
        state.SkipWithError("the InputManager class is not registered");
        return;
    }
    float axes[4][28] = {};
    bool buttons[4][20] = {};
    int codes[4][20];
    int anyCodes[20];
    for (int pad = 0; pad < 4; ++pad)
    {
        buttons[pad][pad + 1] = true;
        for (int button = 0; button < 20; ++button)
            codes[pad][button] = JoystickButtonToKeyCode(pad + 1, button);
    }
    for (int button = 0; button < 20; ++button)
        anyCodes[button] = JoystickButtonToKeyCode(0, button);
    benchmark::DoNotOptimize(axes);
    for (auto _ : state)
    {
        bool any[20] = {};
        for (int pad = 0; pad < 4; ++pad)
        {
            for (int axis = 0; axis < 28; ++axis)
                input->SetJoystickPosition(pad + 1, axis, axes[pad][axis]);
            for (int button = 0; button < 20; ++button)
            {
                input->SetKeyState(codes[pad][button], buttons[pad][button]);
                any[button] = any[button] || buttons[pad][button];
            }
        }
        for (int button = 0; button < 20; ++button)
            input->SetKeyState(anyCodes[button], any[button]);
    }
}
BENCHMARK(BM_JoystickStateCallsFourPads);

// Start-up discovery on a machine without libudev or input devices beside one failed open per
// node path it has to probe (256 joystick and 256 event nodes): within twice, so each node is
// probed once, not once per mapping line.
static void BM_InitJoysticksWithoutDevices(benchmark::State& state)
{
    SetJoystickUdevSource(kJoystickUdevNone);
    QuietConsole quiet;
    for (auto _ : state)
        InitJoysticks();
    SetJoystickUdevSource(kJoystickUdevSystem);
}
BENCHMARK(BM_InitJoysticksWithoutDevices);

static void BM_FailedOpenPerNodePath(benchmark::State& state)
{
    char node[64];
    for (auto _ : state)
    {
        for (const char* kind : {"js", "event"})
            for (int n = 0; n < 256; ++n)
            {
                snprintf(node, sizeof(node), "/dev/input/%s%d", kind, n);
                const int descriptor = open(node, O_RDONLY | O_NONBLOCK);
                if (descriptor >= 0)
                    close(descriptor);
                benchmark::DoNotOptimize(descriptor);
            }
    }
}
BENCHMARK(BM_FailedOpenPerNodePath);

#pragma once
// The player's benchmarks share one program, so the engine starts once for all of them, as the
// player starts it on the null device (core services, InitializeEngine, which stores the default
// player-loop hooks, and InitializeEngineGraphics), with a time manager, a delayed-call manager and
// an input manager in their slots. The hook table as the start left it is kept, so that a benchmark that fills the
// table with hooks of its own can give the next one the real hooks again.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Player/PlayerEntry.h"

#include <cstdarg>

namespace PlayerBenchEngine
{
struct Engine
{
    TimeManager* time = nullptr;
    // The hook table right after the engine started.
    PlayerLoopHookTable realHooks = {};
};

inline bool QuietBenchConsole(int, const char*, va_list)
{
    return false;
}

template<class Manager>
Manager* MakeGlobalManager(const ClassRecord& record, int slot)
{
    Manager* manager = static_cast<Manager*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
    SetGlobalManager(slot, manager);
    return manager;
}

inline Engine& StartPlayerBenchEngine()
{
    static Engine engine = []() {
        Engine made;
        ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&QuietBenchConsole);
        InitializeCoreServices();
        SetForcedGfxDeviceType(kGfxRendererNull);
        InitializeEngine();
        InitializeEngineGraphics(false);
        made.time = MakeGlobalManager<TimeManager>(g_TimeManagerClassRecord, kTimeManagerSlot);
        made.time->Reset();
        made.time->AfterLoad(kAfterLoadCreatedByCode);
        MakeGlobalManager<DelayedCallManager>(g_DelayedCallManagerClassRecord, kDelayedCallManagerSlot);
        MakeGlobalManager<InputManager>(g_InputManagerClassRecord, kInputManagerSlot);
        made.realHooks = g_PlayerLoopHooks;
        SetConsolePrintfOverride(previous);
        return made;
    }();
    return engine;
}

// The hooks the engine's start stored, whatever a benchmark before left in the table.
inline void RestoreRealHooks(const Engine& engine)
{
    g_PlayerLoopHooks = engine.realHooks;
}
} // namespace PlayerBenchEngine

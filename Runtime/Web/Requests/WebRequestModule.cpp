#include "Runtime/Web/Requests/WebRequestModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Web/Requests/CurlHelpers.h"
#include "Runtime/Web/Requests/DownloadHandlerScript.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"

#include <atomic>

// Generated from Bindings/WebRequest.bindings.
void InstallWebRequestScriptingBindings();

namespace
{
constexpr uint32_t kWebRequestWorkerCount = 16;
// The per-worker size value: the main job pool passes 262144 in its place.
constexpr uint32_t kWebRequestWorkerTempSize = 32768;
constexpr uint32_t kWebRequestPoolFlags = 2;
constexpr int kWebRequestWorkerPriority = 2;
constexpr const char* kWebRequestPoolName = "ZanthWebRequestJobs";
constexpr const char* kWebRequestThreadName = "Worker Thread";
constexpr double kShutdownPollSeconds = 0.001;

constinit bool g_Initialized = false;
constinit std::atomic<bool> g_ShuttingDown{false};
constinit JobWorkerPool* g_JobPool = nullptr;

struct MainThreadCall
{
    JobFunction function;
    void* userData;
    Semaphore* done;
};

void RunMainThreadCall(void* userData)
{
    MainThreadCall* call = static_cast<MainThreadCall*>(userData);
    call->function(call->userData);
    call->done->Signal();
}

void RegisterWebRequestBindings()
{
    InstallWebRequestScriptingBindings();
}

void InitializeWebRequestModuleHooks()
{
    InitializeWebRequestModule();
    SetPlayerLoopHook(kWebRequestPumpPosition, &PumpScriptDownloadHandlers);
    InstallWWWFunctions();
}

void ShutdownWebRequestModuleHooks()
{
    UninstallWWWFunctions();
    SetPlayerLoopHook(kWebRequestPumpPosition, nullptr);
    ShutdownWebRequestModule();
}

// The managed methods are looked up again in the next domain.
void NoScriptingInitialisation()
{
}
} // namespace

void RegisterWebRequestModule()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterWebRequestBindings);
    callbacks.moduleInitialize.Register(&InitializeWebRequestModuleHooks);
    callbacks.moduleCleanup.Register(&ShutdownWebRequestModuleHooks);
    RegisterInitCleanupCallbacks(&NoScriptingInitialisation, &ClearScriptHandlerMethods);
}

void InitializeWebRequestModule()
{
    if (g_Initialized)
        return;
    AcquireCurlUser();
    EnsureCurlGlobalInit();
    GetEngineCallbackLists().initializedEngineGraphics.Register(&CreateWebRequestJobPool);
    g_Initialized = true;
}

void ShutdownWebRequestModule()
{
    if (!g_Initialized)
        return;
    g_ShuttingDown.store(true, std::memory_order_release);
    ZanthWebRequest::AbortTransmittingRequests();
    // No worker may stay waiting for a script to drain its bytes, nor for the main thread.
    DetachScriptDownloadHandlers();
    GetEngineCallbackLists().initializedEngineGraphics.Unregister(&CreateWebRequestJobPool);
    if (g_JobPool != nullptr)
    {
        // The transfers end (aborted or not) while their hand-overs to the main thread still run.
        while (GetWebRequestTransfersInFlight() > 0)
        {
            if (!RunOneMainThreadJobGroup())
                ThreadSleep(kShutdownPollSeconds);
        }
        while (RunOneMainThreadJobGroup())
        {
        }
        g_JobPool->Shutdown();
        ZANTH_DELETE(g_JobPool, kMemWebRequest);
        g_JobPool = nullptr;
    }
    DestroyScriptHandlerPumpList();
    ReleaseCurlUser();
    g_Initialized = false;
    g_ShuttingDown.store(false, std::memory_order_release);
}

bool IsWebRequestModuleShuttingDown()
{
    return g_ShuttingDown.load(std::memory_order_acquire);
}

bool IsWebRequestModuleInitialized()
{
    return g_Initialized;
}

void CreateWebRequestJobPool()
{
    if (g_JobPool != nullptr)
        return;
    g_JobPool = ZANTH_NEW(JobWorkerPool, kMemWebRequest)(kWebRequestWorkerCount, kWebRequestWorkerTempSize, -1,
                                                         kWebRequestPoolFlags, kWebRequestPoolName, kWebRequestThreadName);
    if (g_JobPool != nullptr)
        g_JobPool->SetThreadPriority(kWebRequestWorkerPriority);
}

JobWorkerPool* GetWebRequestJobPool()
{
    return g_JobPool;
}

void RunOnMainThreadAndWait(JobFunction function, void* userData)
{
    if (CurrentThreadIsMainThread() || !HasJobWorkerPool())
    {
        function(userData);
        return;
    }
    Semaphore done;
    MainThreadCall call = {function, userData, &done};
    EnqueueMainThreadJob(&RunMainThreadCall, &call);
    done.WaitForSignal();
}

Object* FindOrLoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::FindByInstanceID(instanceID))
        return object;
    return instanceID > 0 ? ReadObjectByInstanceID(instanceID) : nullptr;
}

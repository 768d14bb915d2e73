#include "Runtime/Mono/Behaviour/Coroutine.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// Releases the managed objects' finalizers made on other threads, taken by the main thread in one
// exchange. Pushed only, and each record at most once, so the stack needs no tag.
std::atomic<Coroutine*> g_PendingReleases{nullptr};

void LogCoroutineMessage(const char* message, uint32_t mode, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, mode, instanceID, 0, 0);
}

// The first field of an engine-made managed object (the native pointer of Coroutine, WWW and
// AsyncOperation, the seconds of WaitForSeconds).
template<class T>
T ReadFirstField(ScriptingObjectPtr object)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + GetScriptingObjectLayout().headerSize, sizeof(T));
    return value;
}

bool HasFirstPointerField(ScriptingClassPtr klass)
{
    return static_cast<size_t>(ScriptingClassInstanceSize(klass)) >= GetScriptingObjectLayout().headerSize + sizeof(void*);
}

// One wait scheduled in the delayed-call manager, holding one reference of the record. Without a
// manager (or when it refuses the call, whose cleanup then runs) the coroutine ends there.
void ScheduleContinuation(Coroutine* coroutine, float delay, int mode)
{
    coroutine->m_RefCount++;
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        Coroutine::ReleaseReference(coroutine);
        return;
    }
    manager->ScheduleCall(Coroutine::ContinueCoroutine, GetCoroutineOwnerInstanceID(*coroutine), delay, coroutine, 0.0f,
                          Coroutine::ReleaseReference, mode);
}

constinit CoroutineDownloadFunctions g_DownloadFunctions = {nullptr, nullptr, nullptr};

// The download's poll holds one reference, which its cleanup releases.
void WaitForDownload(Coroutine* coroutine, ScriptingObjectPtr www)
{
    const CoroutineDownloadFunctions functions = g_DownloadFunctions;
    if (functions.getDownload == nullptr || functions.callWhenDone == nullptr || coroutine->m_Behaviour == nullptr)
        return;
    WWW* download = functions.getDownload(www);
    if (download == nullptr)
        return;
    coroutine->m_RefCount++;
    functions.callWhenDone(*download, Coroutine::ContinueCoroutine, *coroutine->m_Behaviour, coroutine,
                           Coroutine::ReleaseReference);
}

// The completion callback an operation runs: the record lets go of the operation first, so that a
// stop during the step it resumes finds no operation wait to release again.
void ContinueCoroutineFromOperation(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    Coroutine::ContinueCoroutine(object, coroutine);
}

void ReleaseReferenceFromOperation(void* userData)
{
    Coroutine::ReleaseReference(userData);
}

void WaitForOperation(Coroutine* coroutine, AsyncOperation* operation)
{
    if (operation->IsDone())
    {
        ScheduleContinuation(coroutine, 0.0f, kCoroutineWaitNextFrame);
        return;
    }
    if (operation->GetCompletionCallback().callback != nullptr)
    {
        LogCoroutineMessage(CoroutineMessages::kOperationYieldedTwice, kLogModeError,
                            GetCoroutineOwnerInstanceID(*coroutine));
        ScheduleContinuation(coroutine, 0.0f, kCoroutineWaitNextFrame);
        return;
    }
    coroutine->m_RefCount++;
    operation->SetCompletionCallback(AsyncCompletionCallback{ContinueCoroutineFromOperation, ReleaseReferenceFromOperation,
                                                             coroutine, GetCoroutineOwnerInstanceID(*coroutine)});
    operation->Retain();
    if (AsyncOperation* previous = coroutine->m_AsyncOperation)
        previous->Release();
    coroutine->m_AsyncOperation = operation;
}

void WaitForCoroutine(Coroutine* coroutine, Coroutine* awaited)
{
    if (awaited->m_DoneRunning)
    {
        Coroutine::ContinueCoroutine(coroutine->m_Behaviour, coroutine);
        return;
    }
    if (awaited->m_ContinueWhenFinished != nullptr)
    {
        LogCoroutineMessage(CoroutineMessages::kAlreadyWaiting, kLogModeLog, GetCoroutineOwnerInstanceID(*coroutine));
        return;
    }
    coroutine->m_RefCount++;
    awaited->m_ContinueWhenFinished = coroutine;
    coroutine->m_WaitingFor = awaited;
}

void WaitForNestedEnumerator(Coroutine* coroutine, ScriptingObjectPtr enumerator)
{
    Coroutine* child = nullptr;
    // A start that fails schedules nothing: the waiting coroutine ends with its step.
    if (!coroutine->m_Behaviour->StartCoroutineFromEnumerator(enumerator, ScriptingMethod(), &child))
        return;
    if (child == nullptr)
    {
        ScheduleContinuation(coroutine, 0.0f, kCoroutineWaitNextFrame);
        return;
    }
    coroutine->m_RefCount++;
    child->m_ContinueWhenFinished = coroutine;
    coroutine->m_WaitingFor = child;
    child->m_IsNested = true;
    coroutine->m_IsNested = true;
}

void FreeRecord(Coroutine* coroutine)
{
    ZANTH_DELETE(coroutine, kMemMono);
}
} // namespace

// --- List ---------------------------------------------------------------------------------------

Coroutine* GetOldestCoroutine(const CoroutineListLink& head)
{
    return head.IsEmpty() ? nullptr : static_cast<Coroutine*>(head.prev);
}

Coroutine* GetNewerCoroutine(const CoroutineListLink& head, const Coroutine& coroutine)
{
    return coroutine.prev == &head ? nullptr : static_cast<Coroutine*>(coroutine.prev);
}

Coroutine* GetNewestCoroutine(const CoroutineListLink& head)
{
    return head.IsEmpty() ? nullptr : static_cast<Coroutine*>(head.next);
}

// --- Record -------------------------------------------------------------------------------------

Coroutine::Coroutine()
    : m_CoroutineEnumerator(nullptr), m_CoroutineEnumeratorGCHandle(kScriptingGCHandleNone), m_CoroutineMethod(),
      m_MoveNext(), m_Current(), m_Behaviour(nullptr), m_RefCount(0), m_IsReferencedByMono(0), m_DoneRunning(false),
      m_ContinueWhenFinished(nullptr), m_WaitingFor(nullptr), m_AsyncOperation(nullptr), m_IsNested(false),
      m_NextPendingRelease(nullptr)
{
}

int32_t GetCoroutineOwnerInstanceID(const Coroutine& coroutine)
{
    return coroutine.m_Behaviour != nullptr ? coroutine.m_Behaviour->GetInstanceID() : 0;
}

Coroutine* CreateCoroutineRecord(MonoBehaviour* owner, ScriptingObjectPtr enumerator, ScriptingMethod method,
                                 ScriptingMethod moveNext, ScriptingMethod current)
{
    Coroutine* coroutine = ZANTH_NEW(Coroutine, kMemMono)();
    if (coroutine == nullptr)
        return nullptr;
    coroutine->m_CoroutineEnumeratorGCHandle = ScriptingGCHandleNew(enumerator);
    coroutine->m_CoroutineEnumerator = enumerator;
    coroutine->m_CoroutineMethod = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = owner;
    coroutine->m_RefCount = 1;
    coroutine->m_IsReferencedByMono = 0;
    return coroutine;
}

// --- Steps --------------------------------------------------------------------------------------

bool Coroutine::InvokeMoveNext(Coroutine* coroutine, ScriptingObjectPtr* exception)
{
    bool result = false;
    // A new call is already empty: its fields are set directly, once per step.
    ManagedMethodCall call;
    call.method = GetCoreManagedClasses().setupCoroutine_InvokeMoveNext;
    call.arguments.AddObject(coroutine->m_CoroutineEnumerator);
    call.arguments.AddPointerSized(reinterpret_cast<uintptr_t>(&result));
    call.contextInstanceID = GetCoroutineOwnerInstanceID(*coroutine);
    call.Invoke(*exception);
    return result && *exception == nullptr;
}

bool Coroutine::Run(Coroutine* coroutine)
{
    return RunFirstStep(coroutine, nullptr);
}

bool Coroutine::RunFirstStep(Coroutine* coroutine, bool* threw)
{
    coroutine->m_RefCount++;
    ScriptingObjectPtr exception = nullptr;
    const bool keepRunning = InvokeMoveNext(coroutine, &exception);
    const bool wasLastReference = coroutine->m_RefCount == 1;
    ReleaseReference(coroutine);
    if (wasLastReference)
        return false;
    if (threw != nullptr)
        *threw = exception != nullptr;
    // The exception was logged against the owner; the continuation is not resumed.
    if (exception != nullptr)
        return true;
    if (keepRunning)
    {
        if (coroutine->m_Behaviour != nullptr)
            ProcessCurrent(coroutine);
        return true;
    }
    if (Coroutine* waiting = coroutine->m_ContinueWhenFinished)
    {
        waiting->m_WaitingFor = nullptr;
        coroutine->m_ContinueWhenFinished = nullptr;
        // The waiter resumes inside this last step, before anything else runs.
        if (waiting->m_Behaviour != nullptr)
        {
            coroutine->m_DoneRunning = true;
            Run(waiting);
        }
        ReleaseReference(waiting);
    }
    return true;
}

void Coroutine::ProcessCurrent(Coroutine* coroutine)
{
    ManagedMethodCall call;
    call.method = coroutine->m_Current;
    call.target = coroutine->m_CoroutineEnumerator;
    call.contextInstanceID = GetCoroutineOwnerInstanceID(*coroutine);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr value = call.Invoke(exception);
    if (exception != nullptr)
        return;
    if (value == nullptr)
    {
        ScheduleContinuation(coroutine, 0.0f, kCoroutineWaitNextFrame);
        return;
    }
    ProcessYield(coroutine, value);
}

void Coroutine::ProcessYield(Coroutine* coroutine, ScriptingObjectPtr value)
{
    // Reading Current may have stopped the coroutine: it ends with this step.
    if (coroutine->m_Behaviour == nullptr)
        return;
    const CoreManagedClasses& classes = GetCoreManagedClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    const int32_t ownerID = GetCoroutineOwnerInstanceID(*coroutine);

    if (classes.waitForSeconds != nullptr && ScriptingClassIsSubclassOf(klass, classes.waitForSeconds))
    {
        const float seconds = ReadFirstField<float>(value);
        if (std::isnan(seconds))
        {
            // The delayed-call manager refuses a delay that is not a number, so such a wait could
            // never resume: the coroutine ends here instead of waiting without end.
            LogCoroutineMessage(CoroutineMessages::kNaNWaitForSeconds, kLogModeError, ownerID);
            return;
        }
        ScheduleContinuation(coroutine, seconds, kCoroutineWaitNextFrame);
        return;
    }
    if (classes.waitForFixedUpdate != nullptr && ScriptingClassIsSubclassOf(klass, classes.waitForFixedUpdate))
    {
        ScheduleContinuation(coroutine, 0.0f, kCoroutineWaitFixedStep);
        return;
    }
    if (classes.waitForEndOfFrame != nullptr && ScriptingClassIsSubclassOf(klass, classes.waitForEndOfFrame))
    {
        ScheduleContinuation(coroutine, -1.0f, kCoroutineWaitEndOfFrame);
        return;
    }
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    ScriptingClassPtr enumeratorClass = registry != nullptr ? registry->m_CommonClasses.iEnumerator : nullptr;
    if (enumeratorClass != nullptr && ScriptingClassIsSubclassOf(klass, enumeratorClass))
    {
        WaitForNestedEnumerator(coroutine, value);
        return;
    }
    if (classes.coroutine != nullptr && ScriptingClassIsSubclassOf(klass, classes.coroutine))
    {
        if (Coroutine* awaited = ReadFirstField<Coroutine*>(value))
        {
            WaitForCoroutine(coroutine, awaited);
            return;
        }
    }
    else if (classes.www != nullptr && ScriptingClassIsSubclassOf(klass, classes.www))
    {
        // Without a native download nothing resumes the coroutine: it ends here.
        WaitForDownload(coroutine, value);
        return;
    }
    else if (classes.asyncOperation != nullptr && ScriptingClassIsSubclassOf(klass, classes.asyncOperation) &&
             HasFirstPointerField(klass))
    {
        if (AsyncOperation* operation = ReadFirstField<AsyncOperation*>(value))
        {
            WaitForOperation(coroutine, operation);
            return;
        }
    }
    ScheduleContinuation(coroutine, 0.0f, kCoroutineWaitNextFrame);
}

void SetCoroutineDownloadFunctions(const CoroutineDownloadFunctions& functions)
{
    g_DownloadFunctions = functions;
}

const CoroutineDownloadFunctions& GetCoroutineDownloadFunctions()
{
    return g_DownloadFunctions;
}

int Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (coroutine->m_Behaviour == nullptr || static_cast<Object*>(coroutine->m_Behaviour) != object)
    {
        LogCoroutineMessage(CoroutineMessages::kContinueFailure, kLogModeError, 0);
        return 1;
    }
    return Run(coroutine) ? 1 : 0;
}

// --- References ---------------------------------------------------------------------------------

int Coroutine::ReleaseReference(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    coroutine->m_RefCount--;
    if (coroutine->m_RefCount <= 0)
        Cleanup(coroutine);
    return 0;
}

bool Coroutine::Cleanup(Coroutine* coroutine)
{
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiting = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiting->m_WaitingFor = nullptr;
        ReleaseReference(waiting);
    }
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->Unlink();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        operation->SetCompletionCallback(AsyncCompletionCallback{nullptr, nullptr, nullptr, 0});
        operation->Release();
        coroutine->m_AsyncOperation = nullptr;
    }
    ScriptingGCHandleFree(coroutine->m_CoroutineEnumeratorGCHandle);
    coroutine->m_CoroutineEnumeratorGCHandle = kScriptingGCHandleNone;
    coroutine->m_CoroutineEnumerator = nullptr;
    if (coroutine->m_IsReferencedByMono != 0)
        return false;
    FreeRecord(coroutine);
    return true;
}

void Coroutine::Release(Coroutine* coroutine)
{
    if (coroutine->m_IsReferencedByMono == 0)
        return;
    if (coroutine->m_RefCount <= 0)
    {
        if (coroutine->IsInList())
        {
            LogCoroutineMessage(CoroutineMessages::kReleasedWhileListed, kLogModeError, 0);
            // Freed while listed would leave the list pointing into freed memory.
            coroutine->Unlink();
        }
        FreeRecord(coroutine);
        return;
    }
    coroutine->m_IsReferencedByMono = 0;
}

// --- Predicates ---------------------------------------------------------------------------------

bool Coroutine::MatchesMethodName(void* userData, void* name)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
    if (coroutine->m_CoroutineMethod.IsNull() || name == nullptr)
        return false;
    const char* methodName = ScriptingMethodGetName(coroutine->m_CoroutineMethod);
    return methodName != nullptr && std::strcmp(methodName, static_cast<const char*>(name)) == 0;
}

bool Coroutine::MatchesEnumerator(void* userData, void* enumerator)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
    if (coroutine->m_CoroutineEnumerator == nullptr || enumerator == nullptr)
        return false;
    if (coroutine->m_CoroutineEnumerator == enumerator)
        return true;
    return coroutine->m_IsNested && coroutine->m_ContinueWhenFinished != nullptr &&
           coroutine->m_ContinueWhenFinished->m_CoroutineEnumerator == enumerator;
}

bool Coroutine::MatchesCoroutine(void* userData, void* other)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
    if (coroutine == other)
        return true;
    return coroutine->m_IsNested && coroutine->m_ContinueWhenFinished == other;
}

// --- Managed side -------------------------------------------------------------------------------

ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine)
{
    ScriptingClassPtr klass = GetCoreManagedClasses().coroutine;
    if (klass == nullptr || !HasFirstPointerField(klass))
        return nullptr;
    ScriptingObjectPtr managed = ScriptingObjectNew(klass);
    if (managed == nullptr)
        return nullptr;
    // The finalizer of this object may let go on another thread: its release waits for a pass.
    SetDelayedCallPassPrologue(ProcessPendingCoroutineReleases);
    coroutine->m_IsReferencedByMono = 1;
    std::memcpy(reinterpret_cast<char*>(managed) + GetScriptingObjectLayout().headerSize, &coroutine, sizeof(coroutine));
    return managed;
}

Coroutine* GetCoroutineOfManagedObject(ScriptingObjectPtr managedCoroutine)
{
    return managedCoroutine != nullptr ? ReadFirstField<Coroutine*>(managedCoroutine) : nullptr;
}

void QueueManagedCoroutineRelease(Coroutine* coroutine)
{
    if (CurrentThreadIsMainThread())
    {
        Coroutine::Release(coroutine);
        return;
    }
    Coroutine* head = g_PendingReleases.load(std::memory_order_relaxed);
    do
        coroutine->m_NextPendingRelease = head;
    while (!g_PendingReleases.compare_exchange_weak(head, coroutine, std::memory_order_release, std::memory_order_relaxed));
}

void ProcessPendingCoroutineReleases()
{
    Coroutine* pending = g_PendingReleases.exchange(nullptr, std::memory_order_acquire);
    while (pending != nullptr)
    {
        Coroutine* next = pending->m_NextPendingRelease;
        pending->m_NextPendingRelease = nullptr;
        Coroutine::Release(pending);
        pending = next;
    }
}

void ReleaseManagedCoroutine(ScriptingObjectPtr self)
{
    // The record may be let go only once: the pointer is cleared first, so a second call (or a
    // finalizer after an explicit release) finds nothing.
    Coroutine* coroutine = GetCoroutineOfManagedObject(self);
    if (coroutine == nullptr)
        return;
    Coroutine* none = nullptr;
    std::memcpy(reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize, &none, sizeof(none));
    QueueManagedCoroutineRelease(coroutine);
}

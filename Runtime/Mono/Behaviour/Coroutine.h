#pragma once
// Coroutine: the native record of one running script coroutine. A coroutine is a managed
// IEnumerator that the engine steps: each step runs the script up to its next yield, and the value
// yielded decides when the next step runs (next frame, after game seconds, after the next fixed
// step, at the end of the frame, when another coroutine or an asynchronous operation finishes).
// The record belongs to the MonoBehaviour that started it (MonoBehaviour::StartCoroutineFromEnumerator
// creates it, the behaviour's coroutine list holds it) and is kept alive by a plain reference count:
// the creation holds one during the first step, each pending wait one (a delayed call, an
// operation's completion callback, the continuation link of the coroutine it waits on), each
// running step one. The last release destroys it (`Cleanup`); a managed ZanthEngine.Coroutine that
// still points to it keeps its memory until that object lets go (`Release`).
//
// Main thread only, with one exception: the managed object's finalizer lets go on the collector's
// thread, and that release is queued for the next delayed-call pass (QueueManagedCoroutineRelease).

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Mono/Behaviour/CoroutineListLink.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;
class Coroutine;
class WWW;

// The downloads behind managed WWW objects as coroutines wait on them, installed by the web module
// (all null: a yielded WWW ends the coroutine, as one without a native download does).
struct CoroutineDownloadFunctions
{
    // The native download of a managed WWW; null when it has none.
    WWW* (*getDownload)(ScriptingObjectPtr www);
    // Retains the download and polls it once per frame through a repeating delayed call of the owner
    // whose callback is `poll`; once the download is done the poll calls callback(owner, userData)
    // and cancels itself. Cancelling the poll releases the download and runs cleanup(userData).
    void (*callWhenDone)(WWW& download, DelayedCallback callback, Object& owner, void* userData, DelayedCallCleanup cleanup);
    // The poll's delayed-call callback: stopping all coroutines of a behaviour cancels its polls.
    DelayedCallback poll;
};
void SetCoroutineDownloadFunctions(const CoroutineDownloadFunctions& functions);
const CoroutineDownloadFunctions& GetCoroutineDownloadFunctions();

// Walks of a behaviour's coroutine list (the head of CoroutineListLink.h): the oldest record, the
// next newer one, the newest; null past either end.
Coroutine* GetOldestCoroutine(const CoroutineListLink& head);
Coroutine* GetNewerCoroutine(const CoroutineListLink& head, const Coroutine& coroutine);
Coroutine* GetNewestCoroutine(const CoroutineListLink& head);

class Coroutine : public CoroutineListLink
{
public:
    // In no list, done and nested flags clear; everything else zero.
    Coroutine();

    // --- Steps ------------------------------------------------------------------------------------
    // One step; false when the record was destroyed during the step (the caller then holds nothing).
    static bool Run(Coroutine* coroutine);
    // Run for the first step: also reports whether the step threw.
    static bool RunFirstStep(Coroutine* coroutine, bool* threw);
    // MoveNext through SetupCoroutine.InvokeMoveNext; true only for true without an exception.
    static bool InvokeMoveNext(Coroutine* coroutine, ScriptingObjectPtr* exception);
    // Reads Current and schedules the next step by the value.
    static void ProcessCurrent(Coroutine* coroutine);
    static void ProcessYield(Coroutine* coroutine, ScriptingObjectPtr value);

    // The callback of every wait (a DelayedCallback): 1 when the waiting reference is still to be
    // released, 0 when the record was destroyed during the step. A record whose owner is not the
    // object the wait hands back was stopped meanwhile: "Coroutine continue failure".
    static int ContinueCoroutine(Object* object, void* userData);
    // The cleanup of every wait (a DelayedCallCleanup): one reference fewer; always 0.
    static int ReleaseReference(void* userData);
    // Count reached 0: links cleared, unlinked, operation and enumerator let go; the memory is
    // freed unless a managed object still refers to the record. True when it was freed.
    static bool Cleanup(Coroutine* coroutine);
    // The managed object lets go (ZanthEngine.Coroutine::ReleaseCoroutine on the main thread).
    static void Release(Coroutine* coroutine);

    // Predicates of the stop operations (DelayedCallPredicate: the record, then the data).
    static bool MatchesMethodName(void* userData, void* name);
    static bool MatchesEnumerator(void* userData, void* enumerator);
    static bool MatchesCoroutine(void* userData, void* other);

    bool IsInList() const { return IsLinked(); }

    // --- Record -----------------------------------------------------------------------------------
    ScriptingObjectPtr m_CoroutineEnumerator;
    ScriptingGCHandle m_CoroutineEnumeratorGCHandle;
    // The script method that produced the enumerator; null when started from an enumerator.
    ScriptingMethod m_CoroutineMethod;
    ScriptingMethod m_MoveNext;
    ScriptingMethod m_Current;
    // Null once stopped.
    MonoBehaviour* m_Behaviour;
    int32_t m_RefCount;
    // Non-zero while a managed ZanthEngine.Coroutine points to the record.
    int32_t m_IsReferencedByMono;
    bool m_DoneRunning;
    // The record to resume when this one finishes; the link holds one reference on it.
    Coroutine* m_ContinueWhenFinished;
    // The record this one waits on; no reference. Set and cleared together with the other's
    // m_ContinueWhenFinished.
    Coroutine* m_WaitingFor;
    // Holds one reference of the operation.
    AsyncOperation* m_AsyncOperation;
    // Set on both records when a yielded enumerator runs as a nested coroutine.
    bool m_IsNested;
    // The queue of releases made off the main thread.
    Coroutine* m_NextPendingRelease;
};

// The owner's instance id, 0 for a stopped record.
int32_t GetCoroutineOwnerInstanceID(const Coroutine& coroutine);

// A new record (label Mono) with the creation reference, the enumerator held by a GC handle; not in
// any list. Null without memory.
Coroutine* CreateCoroutineRecord(MonoBehaviour* owner, ScriptingObjectPtr enumerator, ScriptingMethod method,
                                 ScriptingMethod moveNext, ScriptingMethod current);

// The managed side of a record: a new ZanthEngine.Coroutine pointing to it (no constructor runs);
// sets the held-by-managed flag. Null when the class is missing.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
// The record a managed ZanthEngine.Coroutine points to, or null (also for a null object).
Coroutine* GetCoroutineOfManagedObject(ScriptingObjectPtr managedCoroutine);

// Safe on any thread: on the main thread the release runs at once, elsewhere it waits for the
// start of the next delayed-call pass.
void QueueManagedCoroutineRelease(Coroutine* coroutine);
// Runs the releases other threads queued; main thread. The delayed-call passes call it first.
void ProcessPendingCoroutineReleases();

// The work of ZanthEngine.Coroutine::ReleaseCoroutine: the managed object's record handed to
// Release (queued off the main thread); nothing for a null object or a record already let go.
void ReleaseManagedCoroutine(ScriptingObjectPtr self);

// The texts the coroutine machinery logs.
namespace CoroutineMessages
{
constexpr const char* kNaNWaitForSeconds =
    "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.";
constexpr const char* kAlreadyWaiting =
    "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!";
constexpr const char* kOperationYieldedTwice =
    "This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can "
    "only be yielded once.";
constexpr const char* kContinueFailure = "Coroutine continue failure";
constexpr const char* kReleasedWhileListed = "coroutine->IsInList()";
}

// Delayed-call modes of the waits.
enum CoroutineWaitMode : int
{
    kCoroutineWaitFixedStep = DelayedCallFixedStepPass,
    kCoroutineWaitNextFrame = DelayedCallFramePass | DelayedCallNextFrameOnly,
    kCoroutineWaitEndOfFrame = DelayedCallEndOfFramePass,
};

// Fills the coroutine entries of the bridge's binding tables (the starts and stops of
// ZanthEngine.MonoBehaviour and ZanthEngine.Coroutine::ReleaseCoroutine): each checks its argument,
// then its managed `this`, then the behaviour kind where it must, raising the managed exception of
// the first that fails, and then starts or stops. Installed with the MonoBehaviour class hooks.
void InstallCoroutineBindingFunctions();

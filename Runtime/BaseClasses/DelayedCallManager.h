#pragma once
// DelayedCallManager: runs callbacks later, at a point on a clock of the TimeManager, in chosen
// passes of the frame, once or repeatedly, always on behalf of an object that must still exist
// when the call comes due. Coroutine waits, script invokes, delayed destruction and the polling of
// asynchronous operations are built on it. The player loop and the end of scene loading run its
// passes, each with a mask that selects which calls may run in it.
//
// The global manager of slot 8. Main thread only: passes, scheduling and cancellation happen on the
// thread that runs the player loop.

#include "Runtime/Allocator/Pools/MemoryPoolAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LabelledString.h"

#include <map>

// Called as callback (object, user data); 1 means the call is finished with its user data (the
// cleanup of a one-shot call then runs).
typedef int (*DelayedCallback)(Object* object, void* userData);
// Called with the user data when the record is dropped; the result is not used.
typedef int (*DelayedCallCleanup)(void* userData);
// Called as predicate (user data, data) by the cancellation and query that take one.
typedef bool (*DelayedCallPredicate)(void* userData, void* data);

// The bits of a call's mode; a call may carry several.
enum DelayedCallMode : int
{
    // Runs in the fixed-step pass; due time counted from the fixed clock.
    DelayedCallFixedStepPass = 0x01,
    // Runs in the passes after the Update and LateUpdate phases; due time counted from the frame clock.
    DelayedCallFramePass = 0x02,
    DelayedCallEarlyPass = 0x04,
    // May not run in the frame in which it was scheduled (nor, when repeating, twice in one frame).
    DelayedCallNextFrameOnly = 0x08,
    DelayedCallSceneLoadedPass = 0x10,
    DelayedCallEndOfFramePass = 0x20,
    // When the manager is cleared the callback still runs (if its object is alive) before the cleanup.
    DelayedCallRunWhenCleared = 0x40,
};

struct DelayedCallRecord
{
    double dueTime;
    // The call may run only when the frame count is at least this; -1 when unrestricted.
    int frame;
    float repeatRate;
    bool repeats;
    void* userData;
    DelayedCallback callback;
    DelayedCallCleanup cleanup;
    int instanceID;
    int modeFlags;
    // The pass counter when the call was scheduled: calls scheduled during a pass wait for a later one.
    int passStamp;
};

class DelayedCallManager : public GlobalGameManager
{
public:
    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    // Frees every record without running anything.
    ~DelayedCallManager() override;
    // ClearAll, then the slots are released.
    void PrepareForDestruction() override;
    const ClassRecord* GetClassRecord() const override;

    // Adds a call due `delay` seconds after the clock that the mode chooses (the fixed clock for
    // 0x01, the earlier of the fixed and frame clocks for 0x01 | 0x02, the frame clock for 0x02, else
    // the clock scripts see). A call whose delay or repeat rate is not a number, or whose due time
    // would not be one, is refused with an error and its cleanup runs at once (the manager owns the
    // user data from the call on), so that no record can stop the passes; false then.
    bool ScheduleCall(DelayedCallback callback, int instanceID, float delay, void* userData, float repeatRate,
                      DelayedCallCleanup cleanup, int modeFlags);
    // Removes every record of the object with the callback for which the predicate, when given,
    // returns true; each removed record's cleanup runs.
    void CancelCall(int instanceID, DelayedCallback callback, DelayedCallPredicate predicate, void* data);
    void CancelCallEither(int instanceID, DelayedCallback first, DelayedCallback second);
    void CancelAllCalls(int instanceID);
    bool HasDelayedCall(int instanceID, DelayedCallback callback, DelayedCallPredicate predicate, void* data) const;

    // One pass over the due calls that the mask selects.
    virtual void Update(int mask);
    // Runs the callbacks of 0x40 calls whose objects are alive, then every cleanup, and drops every
    // record. A pass that is running when its callback clears the manager ends there.
    void ClearAll();

    size_t GetCallCount() const { return m_Calls.size(); }
    int GetPassCounter() const { return m_PassCounter; }

private:
    // The records come from the shared node pool: a coroutine waiting a frame adds and drops one
    // record per step, which the general heap made the larger part of its cost.
    typedef std::multimap<double, DelayedCallRecord, std::less<double>,
                          MemoryPoolAllocator<std::pair<const double, DelayedCallRecord>>>
        Calls;

    // Erases the record, first moving the pass's cursor past it when it is the cursor.
    void EraseRecord(Calls::iterator record);
    template<class Matches>
    void CancelMatching(Matches matches);

    Calls m_Calls;
    // The record a running pass visits next; end() outside passes.
    Calls::iterator m_Cursor;
    int m_PassCounter;
    // Incremented by ClearAll, so that a pass whose callback cleared the manager stops.
    uint32_t m_ClearCount;
};

DelayedCallManager* GetDelayedCallManager();

// Work that other threads leave for the main thread and that must be done before the calls of a
// pass run (managed coroutine handles let go of their native records on the collector's thread):
// every pass calls the prologue first. One prologue; null removes it.
typedef void (*DelayedCallPassPrologue)();
void SetDelayedCallPassPrologue(DelayedCallPassPrologue prologue);

extern ClassRecord g_DelayedCallManagerClassRecord;

#pragma once
// The scheduler that drives every started playback from the player loop: it advances their clocks
// (per frame, or per fixed step for stage 0), prepares their trees at their update stage (on
// workers when no node needs the main thread, else on the main thread alongside) and then calls
// their owners' process callbacks. One instance, made by a runtime init entry together with the
// playable graph's static data and the player-loop hooks, and torn down by its cleanup.
//
// Registration requests may come from any thread (they are queued); everything else runs on the
// main thread. A request made while a stage runs waits for the next stage run.

#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/ScriptPlayable.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class LockFreeStack;

enum : int32_t
{
    kDirectorStageCount = 7,
    // List s holds worker-prepared entries of stage s, list s + 7 the main thread's.
    kDirectorPrepareListCount = 2 * kDirectorStageCount,
};

// Player-loop positions of the clock advances and the seven stages.
enum : int
{
    kDirectorFrameClockPosition = 31,
    kDirectorFixedClockPosition = 34,
    kDirectorStage0Position = 37,
    kDirectorStage1Position = 42,
    kDirectorStage2Position = 52,
    kDirectorStage3Position = 55,
    kDirectorStage4Position = 57,
    kDirectorStage5Position = 65,
    kDirectorStage6Position = 79,
};

struct DirectorWorkEntry
{
    DirectorPlayback* playback;
    DirectorPlayer* owner;
    int32_t outputPort;
    Playable* root;
    uint64_t signature;
    // Set by a worker that met a node needing the main thread; the entry then moves to the main
    // thread's list.
    bool needsMainThread;
};

struct DirectorProcessTableElement
{
    DirectorProcessFunction callback;
    dynamic_array<DirectorProcessEntry> entries;
};

// One managed class of the script-playable cache, kept sorted by class.
struct ScriptClassEntry
{
    ScriptingClassPtr klass;
    int16_t index;
};

class DirectorScheduler
{
public:
    DirectorScheduler();
    // Applies pending unregistrations; registered playbacks stay with their owners.
    ~DirectorScheduler();

    // Registers now, or queues the request while a stage runs.
    void RequestRegister(DirectorPlayback* playback);
    // Always queued: applied by the next stage run or exit from play mode.
    void RequestUnregister(DirectorPlayback* playback);
    void Register(DirectorPlayback* playback);
    void Unregister(DirectorPlayback* playback);
    // Unregisters at once every per-frame playback the player alone owns.
    void RemoveOwner(DirectorPlayer* player);
    void RunStage(int32_t stage);
    void OnExitPlayMode();

    // One job item per playback; mode 2 takes the unscaled delta, modes other than 0-2 none.
    void AdvanceFrameClocks(float scaledDelta, float unscaledDelta, float timeScale);
    void AdvanceFixedClocks(float fixedDelta, float timeScale);

    const dynamic_array<DirectorWorkEntry>& GetPrepareList(int32_t list) const { return m_PrepareLists[list]; }
    const dynamic_array<DirectorProcessTableElement>& GetProcessTable(int32_t stage) const
    {
        return m_ProcessTables[stage];
    }
    const dynamic_array<DirectorPlayback*>& GetFrameClocks() const { return m_FrameClocks; }
    const dynamic_array<DirectorPlayback*>& GetFixedClocks() const { return m_FixedClocks; }
    bool IsRunning() const { return m_Running; }
    dynamic_array<ScriptClassEntry>& GetScriptClassMap() { return m_ScriptClassMap; }
    dynamic_array<ScriptPlayableCallbacks>& GetScriptCallbacks() { return m_ScriptCallbacks; }

private:
    void ApplyPendingRegistrations();
    void ApplyPendingUnregistrations();
    void AdvanceClocks(dynamic_array<DirectorPlayback*>& clocks, float scaledDelta, float unscaledDelta,
                       float timeScale, bool fixedStep);

    dynamic_array<DirectorWorkEntry> m_PrepareLists[kDirectorPrepareListCount];
    dynamic_array<DirectorProcessTableElement> m_ProcessTables[kDirectorStageCount];
    dynamic_array<DirectorPlayback*> m_FrameClocks;
    dynamic_array<DirectorPlayback*> m_FixedClocks;
    dynamic_array<ScriptClassEntry> m_ScriptClassMap;
    dynamic_array<ScriptPlayableCallbacks> m_ScriptCallbacks;
    LockFreeStack* m_PendingRegistrations;
    LockFreeStack* m_PendingUnregistrations;
    bool m_Running;

    DirectorScheduler(const DirectorScheduler&) = delete;
    DirectorScheduler& operator=(const DirectorScheduler&) = delete;
};

// Null outside the init/cleanup window.
DirectorScheduler* GetDirectorScheduler();
// Makes the playable graph's static data and the scheduler, stores the nine hooks and joins the
// exit-play-mode list (a full list logs and leaves the director unregistered there).
void CreateDirectorScheduler();
// The reverse; the hooks are emptied.
void DestroyDirectorScheduler();
// What the exit-play-mode list calls.
void DirectorSchedulerExitPlayMode();

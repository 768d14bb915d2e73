#include "Runtime/Director/DirectorScheduler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/LockFreeStack.h"

namespace
{
struct DirectorRequestRecord
{
    LockFreeNode link;
    DirectorPlayback* playback;
};

DirectorScheduler* gDirectorScheduler = nullptr;

struct ClockAdvanceJob
{
    DirectorPlayback* const* playbacks;
    float scaledDelta;
    float unscaledDelta;
    float timeScale;
    bool fixedStep;
};

void AdvanceClockItem(void* userData, unsigned index)
{
    const ClockAdvanceJob& job = *static_cast<const ClockAdvanceJob*>(userData);
    DirectorPlayback& playback = *job.playbacks[index];
    float delta = 0.0f;
    if (job.fixedStep)
        delta = job.scaledDelta;
    else if (playback.timeUpdateMode == kDirectorTimeUpdateScaled ||
             playback.timeUpdateMode == kDirectorTimeUpdateScaledDefault)
        delta = job.scaledDelta;
    else if (playback.timeUpdateMode == kDirectorTimeUpdateUnscaled)
        delta = job.unscaledDelta;
    playback.Advance(delta, job.timeScale);
}

void PrepareVisited(void* userData, Playable* node, Playable*, void*, int32_t, int32_t)
{
    node->PrepareFrame(*static_cast<const FrameInfo*>(userData));
}

void SkipVisited(void*, Playable*, Playable*, void*, int32_t, int32_t)
{
}

void FinishPreparedEntry(DirectorWorkEntry& entry, uint64_t signature)
{
    if (signature == entry.signature)
        return;
    entry.playback->frameInfo.flags |= kFrameInfoTopologyChanged;
    if (entry.owner != nullptr)
        entry.owner->OnGraphTopologyChanged(entry.playback->frameInfo, entry.root, entry.outputPort);
    entry.signature = signature;
}

// On the main thread: the whole prepare pass, whatever the nodes are.
void PrepareEntryOnMainThread(DirectorWorkEntry& entry)
{
    FinishPreparedEntry(entry, entry.playback->ComputeSignature(entry.root));
}

// On a worker. The choice of worker preparation was made at bind time; a node that needs the main
// thread may have become reachable since (a raised weight, a new connection). A shape walk that
// calls nothing finds that out first, so that no such node is called here; the entry is then
// prepared by the main thread after the workers are done.
void PrepareWorkItem(void* userData, unsigned index)
{
    DirectorWorkEntry& entry = static_cast<DirectorWorkEntry*>(userData)[index];
    PlayableTraversalContext check{SkipVisited, true, 0, true};
    VisitWeightedInputs(check, nullptr, entry.root, 1.0f, nullptr);
    if (!check.allOnWorker)
    {
        entry.needsMainThread = true;
        return;
    }
    PlayableTraversalContext context{PrepareVisited, true, 0, true};
    VisitWeightedInputs(context, &entry.playback->frameInfo, entry.root, 1.0f, nullptr);
    FinishPreparedEntry(entry, context.signature);
}

// Swaps each match with the last element and looks at the same position again.
template<class Entry>
void RemovePlaybackEntries(dynamic_array<Entry>& entries, const DirectorPlayback* playback)
{
    size_t index = 0;
    while (index < entries.size())
    {
        if (entries[index].playback == playback)
        {
            if (index + 1 != entries.size())
                entries[index] = entries.back();
            entries.pop_back();
        }
        else
            ++index;
    }
}

bool RemoveClock(dynamic_array<DirectorPlayback*>& clocks, const DirectorPlayback* playback)
{
    for (size_t index = 0; index < clocks.size(); ++index)
    {
        if (clocks[index] != playback)
            continue;
        clocks[index] = clocks.back();
        clocks.pop_back();
        return true;
    }
    return false;
}

void FreePlayback(DirectorPlayback* playback)
{
    FreeDirectorPlayback(playback);
}

// One call per index, on the job system when there is one; programs without workers run them here.
void RunForEach(JobForEachFunction function, void* userData, uint32_t count)
{
    if (count == 0)
        return;
    if (!HasJobWorkerPool())
    {
        for (uint32_t index = 0; index < count; ++index)
            function(userData, index);
        return;
    }
    JobToken token;
    EnqueueJobForEach(token, function, userData, count);
    WaitJobToken(token);
}

float ReadTimeScale()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetTimeScale() : 1.0f;
}

void FrameClockHook()
{
    ReplenishConnectionPool();
    DirectorScheduler* scheduler = gDirectorScheduler;
    if (scheduler == nullptr || scheduler->GetFrameClocks().empty())
        return;
    const TimeManager* time = GetTimeManager();
    const float scaled = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float unscaled = time != nullptr ? float(time->GetUnscaledDeltaTime()) : 0.0f;
    scheduler->AdvanceFrameClocks(scaled, unscaled, ReadTimeScale());
}

void FixedClockHook()
{
    DirectorScheduler* scheduler = gDirectorScheduler;
    if (scheduler == nullptr || !QueryWorldPlayingThisFrame() || scheduler->GetFixedClocks().empty())
        return;
    const TimeManager* time = GetTimeManager();
    scheduler->AdvanceFixedClocks(time != nullptr ? time->GetFixedDeltaTime() : 0.0f, ReadTimeScale());
}

void RunStageHook(int32_t stage)
{
    if (gDirectorScheduler != nullptr)
        gDirectorScheduler->RunStage(stage);
}

void RunStageWhenPlaying(int32_t stage)
{
    if (QueryWorldPlayingThisFrame())
        RunStageHook(stage);
}

void Stage0Hook()
{
    RunStageWhenPlaying(0);
}
void Stage1Hook()
{
    RunStageWhenPlaying(1);
}
void Stage2Hook()
{
    RunStageHook(2);
}
void Stage3Hook()
{
    RunStageWhenPlaying(3);
}
void Stage4Hook()
{
    RunStageWhenPlaying(4);
}
void Stage5Hook()
{
    RunStageHook(5);
}
void Stage6Hook()
{
    if (!QueryRenderingEnabled())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->IsValidState())
        RunStageHook(6);
}

struct DirectorHook
{
    int position;
    PlayerLoopFunction function;
};

constexpr DirectorHook kDirectorHooks[] = {
    {kDirectorFrameClockPosition, &FrameClockHook}, {kDirectorFixedClockPosition, &FixedClockHook},
    {kDirectorStage0Position, &Stage0Hook},         {kDirectorStage1Position, &Stage1Hook},
    {kDirectorStage2Position, &Stage2Hook},         {kDirectorStage3Position, &Stage3Hook},
    {kDirectorStage4Position, &Stage4Hook},         {kDirectorStage5Position, &Stage5Hook},
    {kDirectorStage6Position, &Stage6Hook},
};

void CreateDirectorSchedulerEntry(void*)
{
    CreateDirectorScheduler();
}

void DestroyDirectorSchedulerEntry(void*)
{
    DestroyDirectorScheduler();
}

// After the asset references, before any component can play.
constexpr int kDirectorSchedulerInitOrder = 0;
RuntimeInitCleanupRegistrar g_DirectorSchedulerRegistrar(&CreateDirectorSchedulerEntry, &DestroyDirectorSchedulerEntry,
                                                         kDirectorSchedulerInitOrder, nullptr);
} // namespace

DirectorScheduler::DirectorScheduler()
    : m_PendingRegistrations(LockFreeStack::Create()), m_PendingUnregistrations(LockFreeStack::Create()),
      m_Running(false)
{
}

DirectorScheduler::~DirectorScheduler()
{
    ApplyPendingUnregistrations();
    while (LockFreeNode* node = m_PendingRegistrations->Pop())
        ZANTH_DELETE(reinterpret_cast<DirectorRequestRecord*>(node), kMemDirector);
    FreeLockFreeNode(m_PendingRegistrations);
    FreeLockFreeNode(m_PendingUnregistrations);
}

void DirectorScheduler::RequestRegister(DirectorPlayback* playback)
{
    if (!m_Running)
    {
        Register(playback);
        return;
    }
    DirectorRequestRecord* record = ZANTH_NEW(DirectorRequestRecord, kMemDirector);
    if (record == nullptr)
        return;
    record->link.SetNext(nullptr);
    record->playback = playback;
    m_PendingRegistrations->Push(&record->link);
}

void DirectorScheduler::RequestUnregister(DirectorPlayback* playback)
{
    DirectorRequestRecord* record = ZANTH_NEW(DirectorRequestRecord, kMemDirector);
    if (record == nullptr)
        return;
    record->link.SetNext(nullptr);
    record->playback = playback;
    m_PendingUnregistrations->Push(&record->link);
}

void DirectorScheduler::Register(DirectorPlayback* playback)
{
    const int32_t stage = playback->updateStage;
    if (stage != 0)
        m_FrameClocks.push_back(playback);
    else
        m_FixedClocks.push_back(playback);
    dynamic_array<DirectorProcessRegistration> callbacks;
    for (size_t bind = 0; bind < playback->owners.size(); ++bind)
    {
        DirectorPlayer* owner = playback->owners[bind];
        const int32_t list = playback->frameInfo.allOnWorker != 0 ? stage : stage + kDirectorStageCount;
        m_PrepareLists[list].push_back(DirectorWorkEntry{playback, owner, playback->outputPorts[bind],
                                                         playback->roots[bind], playback->signatures[bind], false});
        callbacks.clear();
        owner->CollectProcessCallbacks(callbacks);
        const DirectorProcessEntry entry{playback, owner, playback->outputPorts[bind], playback->roots[bind]};
        for (const DirectorProcessRegistration& registration : callbacks)
        {
            if (registration.stage < 0 || registration.stage >= kDirectorStageCount)
                continue;
            dynamic_array<DirectorProcessTableElement>& table = m_ProcessTables[registration.stage];
            DirectorProcessTableElement* element = nullptr;
            for (DirectorProcessTableElement& candidate : table)
            {
                if (candidate.callback == registration.callback)
                {
                    element = &candidate;
                    break;
                }
            }
            if (element == nullptr)
                element = &table.emplace_back(DirectorProcessTableElement{registration.callback, {}});
            element->entries.push_back(entry);
        }
    }
}

void DirectorScheduler::Unregister(DirectorPlayback* playback)
{
    const bool inFrameClocks = RemoveClock(m_FrameClocks, playback);
    const bool inFixedClocks = RemoveClock(m_FixedClocks, playback);
    if (!inFrameClocks && !inFixedClocks)
        return;
    const int32_t stage = playback->updateStage;
    RemovePlaybackEntries(m_PrepareLists[stage], playback);
    RemovePlaybackEntries(m_PrepareLists[stage + kDirectorStageCount], playback);
    for (dynamic_array<DirectorProcessTableElement>& table : m_ProcessTables)
        for (DirectorProcessTableElement& element : table)
            RemovePlaybackEntries(element.entries, playback);
}

void DirectorScheduler::RemoveOwner(DirectorPlayer* player)
{
    size_t index = 0;
    while (index < m_FrameClocks.size())
    {
        DirectorPlayback* playback = m_FrameClocks[index];
        bool owned = false;
        for (DirectorPlayer* owner : playback->owners)
            owned = owned || owner == player;
        if (owned && playback->owners.size() < 2)
            Unregister(playback); // swaps another playback into this position
        else
            ++index;
    }
}

void DirectorScheduler::ApplyPendingRegistrations()
{
    while (LockFreeNode* node = m_PendingRegistrations->Pop())
    {
        DirectorRequestRecord* record = reinterpret_cast<DirectorRequestRecord*>(node);
        // Destroyed while waiting: its unregistration request frees it.
        if (!record->playback->destroyed)
            Register(record->playback);
        ZANTH_DELETE(record, kMemDirector);
    }
}

void DirectorScheduler::ApplyPendingUnregistrations()
{
    while (LockFreeNode* node = m_PendingUnregistrations->Pop())
    {
        DirectorRequestRecord* record = reinterpret_cast<DirectorRequestRecord*>(node);
        DirectorPlayback* playback = record->playback;
        Unregister(playback);
        if (playback->destroyed)
            FreePlayback(playback);
        ZANTH_DELETE(record, kMemDirector);
    }
}

void DirectorScheduler::RunStage(int32_t stage)
{
    if (stage < 0 || stage >= kDirectorStageCount)
        return;
    ApplyPendingRegistrations();
    ApplyPendingUnregistrations();
    RunPlayableDeletionPass();
    m_Running = true;

    dynamic_array<DirectorWorkEntry>& workers = m_PrepareLists[stage];
    dynamic_array<DirectorWorkEntry>& mainThread = m_PrepareLists[stage + kDirectorStageCount];
    JobToken token;
    const bool useJobs = !workers.empty() && HasJobWorkerPool();
    if (useJobs)
        EnqueueJobForEach(token, &PrepareWorkItem, workers.data(), uint32_t(workers.size()));
    for (DirectorWorkEntry& entry : mainThread)
        PrepareEntryOnMainThread(entry);
    if (useJobs)
        WaitJobToken(token);
    else
        for (uint32_t index = 0; index < workers.size(); ++index)
            PrepareWorkItem(workers.data(), index);

    // Entries whose trees now need the main thread move for good, and are prepared now.
    size_t index = 0;
    while (index < workers.size())
    {
        if (!workers[index].needsMainThread)
        {
            ++index;
            continue;
        }
        DirectorWorkEntry entry = workers[index];
        entry.needsMainThread = false;
        entry.playback->frameInfo.allOnWorker = 0;
        workers[index] = workers.back();
        workers.pop_back();
        PrepareEntryOnMainThread(mainThread.emplace_back(entry));
    }

    for (size_t element = 0; element < m_ProcessTables[stage].size(); ++element)
    {
        DirectorProcessTableElement& current = m_ProcessTables[stage][element];
        current.callback(current.entries.data(), current.entries.size());
    }
    m_Running = false;
}

void DirectorScheduler::OnExitPlayMode()
{
    ApplyPendingUnregistrations();
    RunPlayableDeletionPass();
    // Managed classes are resolved afresh in the next play session.
    m_ScriptClassMap.clear();
    m_ScriptCallbacks.clear();
}

void DirectorScheduler::AdvanceClocks(dynamic_array<DirectorPlayback*>& clocks, float scaledDelta,
                                      float unscaledDelta, float timeScale, bool fixedStep)
{
    ClockAdvanceJob job{clocks.data(), scaledDelta, unscaledDelta, timeScale, fixedStep};
    RunForEach(&AdvanceClockItem, &job, uint32_t(clocks.size()));
}

void DirectorScheduler::AdvanceFrameClocks(float scaledDelta, float unscaledDelta, float timeScale)
{
    AdvanceClocks(m_FrameClocks, scaledDelta, unscaledDelta, timeScale, false);
}

void DirectorScheduler::AdvanceFixedClocks(float fixedDelta, float timeScale)
{
    AdvanceClocks(m_FixedClocks, fixedDelta, fixedDelta, timeScale, true);
}

DirectorScheduler* GetDirectorScheduler()
{
    return gDirectorScheduler;
}

void CreateDirectorScheduler()
{
    if (gDirectorScheduler != nullptr)
        return;
    CreatePlayableGraphData();
    gDirectorScheduler = ZANTH_NEW(DirectorScheduler, kMemDirector)();
    for (const DirectorHook& hook : kDirectorHooks)
        SetPlayerLoopHook(hook.position, hook.function);
    // A full list logs the registration failure itself.
    GetEngineCallbackLists().registrationOnly31.Register(&DirectorSchedulerExitPlayMode);
}

void DestroyDirectorScheduler()
{
    if (gDirectorScheduler == nullptr)
        return;
    GetEngineCallbackLists().registrationOnly31.Unregister(&DirectorSchedulerExitPlayMode);
    for (const DirectorHook& hook : kDirectorHooks)
        if (GetPlayerLoopHook(hook.position) == hook.function)
            SetPlayerLoopHook(hook.position, nullptr);
    DirectorScheduler* scheduler = gDirectorScheduler;
    gDirectorScheduler = nullptr;
    ZANTH_DELETE(scheduler, kMemDirector);
    DestroyPlayableGraphData();
}

void DirectorSchedulerExitPlayMode()
{
    if (gDirectorScheduler != nullptr)
        gDirectorScheduler->OnExitPlayMode();
}

#include "Runtime/Director/DirectorScheduler.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// What the recording process callback saw: the stage of each entry's playback, in call order.
std::vector<int32_t> g_ProcessedStages;
// A player to start from inside a process callback, and one to stop there.
class SchedulerTestPlayer* g_PlayFromCallback = nullptr;
class SchedulerTestPlayer* g_StopFromCallback = nullptr;
Playable* g_RootToPlay = nullptr;
bool g_WorldPlaying = true;
bool g_Rendering = true;

void RecordProcessedStages(const DirectorProcessEntry* entries, size_t count);

// A player whose stage, clock mode and process stage the test picks.
class SchedulerTestPlayer : public DirectorPlayer
{
public:
    SchedulerTestPlayer(int32_t stage, int32_t mode = kDirectorTimeUpdateScaled)
        : DirectorPlayer(kMemBaseObject, kCreateUnregistered), m_Stage(stage), m_Mode(mode)
    {
    }
    void CollectProcessCallbacks(dynamic_array<DirectorProcessRegistration>& callbacks) override
    {
        ++callbackRequests;
        callbacks.push_back(DirectorProcessRegistration{&RecordProcessedStages, m_Stage});
    }
    void OnGraphTopologyChanged(const FrameInfo& info, Playable*, int32_t) override
    {
        ++topologyChanges;
        flagsSeen = info.flags;
    }
    int32_t GetTimeUpdateMode() const override { return m_Mode; }
    void ApplyUpdateStage() override { m_Playback->SetUpdateStage(m_Stage); }

    int topologyChanges = 0;
    int callbackRequests = 0;
    int32_t flagsSeen = 0;

private:
    int32_t m_Stage;
    int32_t m_Mode;
};

void RecordProcessedStages(const DirectorProcessEntry* entries, size_t count)
{
    for (size_t index = 0; index < count; ++index)
        g_ProcessedStages.push_back(entries[index].playback->updateStage);
    if (g_PlayFromCallback != nullptr)
        g_PlayFromCallback->Play(g_RootToPlay->GetRef().node, g_RootToPlay->GetRef().version, nullptr);
    g_PlayFromCallback = nullptr;
    if (g_StopFromCallback != nullptr)
        g_StopFromCallback->Stop();
    g_StopFromCallback = nullptr;
}

// Counts its prepare calls and whether any came while the worker answer was still "yes".
class CountingPlayable : public Playable
{
public:
    explicit CountingPlayable(bool worker = true) : Playable(kPlayableKindGeneric), m_Worker(worker) {}
    bool CanRunOnWorkerThread() const override { return m_Worker; }
    void PrepareFrame(const FrameInfo& info) override
    {
        ++prepared;
        lastFrameId = info.frameId;
    }
    int prepared = 0;
    int32_t lastFrameId = -1;

private:
    bool m_Worker;
};

void Play(SchedulerTestPlayer& player, Playable* root)
{
    const PlayableRef ref = root->GetRef();
    player.Play(ref.node, ref.version, nullptr);
}

void RunHook(int position)
{
    PlayerLoopFunction hook = GetPlayerLoopHook(position);
    ASSERT_NE(hook, nullptr) << position;
    hook();
}

// The director's hooks in loop order, one fixed step.
void RunDirectorFrame()
{
    const int positions[] = {31, 34, 37, 42, 52, 55, 57, 65, 79};
    for (int position : positions)
        RunHook(position);
}

void NoExitCallback()
{
}

class DirectorSchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyDirectorScheduler();
        CreateDirectorScheduler();
        g_ProcessedStages.clear();
        g_WorldPlaying = true;
        g_Rendering = true;
        SetPlayerFrameQueries({[] { return g_WorldPlaying; }, [] { return g_Rendering; }, nullptr});
    }
    void TearDown() override
    {
        for (SchedulerTestPlayer* player : m_Players)
        {
            player->PrepareForDestruction();
            DeleteUnregisteredObject(player);
        }
        for (Playable* root : m_Roots)
            DestroyPlayable(root);
        DestroyDirectorScheduler();
        SetPlayerFrameQueries({nullptr, nullptr, nullptr});
    }

    DirectorScheduler& Scheduler() { return *GetDirectorScheduler(); }
    SchedulerTestPlayer& MakePlayer(int32_t stage, int32_t mode = kDirectorTimeUpdateScaled)
    {
        m_Players.push_back(ZANTH_NEW(SchedulerTestPlayer, kMemBaseObject)(stage, mode));
        return *m_Players.back();
    }
    template<class... Arguments>
    CountingPlayable* MakeRoot(Arguments... arguments)
    {
        m_Roots.push_back(NewPlayable<CountingPlayable>(arguments...));
        return static_cast<CountingPlayable*>(m_Roots.back());
    }
    size_t ProcessEntryCount(int32_t stage)
    {
        size_t count = 0;
        for (const DirectorProcessTableElement& element : Scheduler().GetProcessTable(stage))
            count += element.entries.size();
        return count;
    }

    std::vector<SchedulerTestPlayer*> m_Players;
    std::vector<Playable*> m_Roots;
};

TEST_F(DirectorSchedulerTest, InstallsItsNineHooksAndRemovesThemAgain)
{
    const int positions[] = {31, 34, 37, 42, 52, 55, 57, 65, 79};
    for (int position : positions)
        EXPECT_NE(GetPlayerLoopHook(position), nullptr) << position;
    EXPECT_EQ(GetPlayerLoopHook(68), nullptr);
    EXPECT_TRUE(GetEngineCallbackLists().registrationOnly31.IsRegistered(&DirectorSchedulerExitPlayMode));
    DestroyDirectorScheduler();
    for (int position : positions)
        EXPECT_EQ(GetPlayerLoopHook(position), nullptr) << position;
    EXPECT_FALSE(GetEngineCallbackLists().registrationOnly31.IsRegistered(&DirectorSchedulerExitPlayMode));
    CreateDirectorScheduler();
}

TEST_F(DirectorSchedulerTest, StagesRunFromTheirHooksOnlyWhenTheWorldPlaysAndClocksAdvanceAnyway)
{
    std::vector<SchedulerTestPlayer*> players;
    for (int32_t stage = 0; stage < kDirectorStageCount; ++stage)
    {
        SchedulerTestPlayer& player = MakePlayer(stage);
        Play(player, MakeRoot());
        players.push_back(&player);
    }
    EXPECT_EQ(Scheduler().GetFixedClocks().size(), 1u);
    EXPECT_EQ(Scheduler().GetFrameClocks().size(), 6u);

    struct Case
    {
        bool playing;
        bool rendering;
        std::vector<int32_t> stages;
        int32_t fixedFrameId;
    };
    // No device is current here, so stage 6 never runs.
    const Case cases[] = {
        {false, true, {2, 5}, 0},
        {true, false, {0, 1, 2, 3, 4, 5}, 1},
    };
    for (const Case& c : cases)
    {
        g_WorldPlaying = c.playing;
        g_Rendering = c.rendering;
        g_ProcessedStages.clear();
        const int32_t frameBefore = players[2]->GetPlayback()->frameInfo.frameId;
        RunDirectorFrame();
        EXPECT_EQ(g_ProcessedStages, c.stages) << c.playing;
        EXPECT_EQ(players[2]->GetPlayback()->frameInfo.frameId, frameBefore + 1) << c.playing;
        EXPECT_EQ(players[0]->GetPlayback()->frameInfo.frameId, c.fixedFrameId) << c.playing;
    }
}

TEST_F(DirectorSchedulerTest, ClocksTakeTheDeltaOfTheirModeAndManualPlaybacksAreNeverScheduled)
{
    struct Case
    {
        int32_t mode;
        double time;
        int32_t frameId;
    };
    const Case cases[] = {
        {kDirectorTimeUpdateScaled, 0.5, 1},
        {kDirectorTimeUpdateScaledDefault, 0.5, 1},
        {kDirectorTimeUpdateUnscaled, 0.25, 1},
        {kDirectorTimeUpdateManual, 0.0, 0},
    };
    std::vector<SchedulerTestPlayer*> players;
    for (const Case& c : cases)
    {
        SchedulerTestPlayer& player = MakePlayer(kDirectorDefaultUpdateStage, c.mode);
        Play(player, MakeRoot());
        players.push_back(&player);
    }
    CountingPlayable* manualRoot = static_cast<CountingPlayable*>(m_Roots.back());
    EXPECT_EQ(Scheduler().GetFrameClocks().size(), 3u);
    EXPECT_EQ(Scheduler().GetPrepareList(kDirectorDefaultUpdateStage).size(), 3u);
    EXPECT_TRUE(players.back()->GetPlayback()->registered);

    Scheduler().AdvanceFrameClocks(0.5f, 0.25f, 2.0f);
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    for (size_t index = 0; index < players.size(); ++index)
    {
        const FrameInfo& info = players[index]->GetPlayback()->frameInfo;
        EXPECT_EQ(info.time, cases[index].time) << index;
        EXPECT_EQ(info.frameId, cases[index].frameId) << index;
    }
    EXPECT_EQ(players[0]->GetPlayback()->frameInfo.timeScale, 2.0f);
    EXPECT_EQ(g_ProcessedStages.size(), 3u);
    // Only the bind prepared the manual tree.
    EXPECT_EQ(manualRoot->prepared, 1);
    players.back()->SetTime(4.0);
    EXPECT_EQ(players.back()->GetTime(), 4.0);
}

TEST_F(DirectorSchedulerTest, PlayingTwiceLeavesOnePlaybackOnceTheNextStageRuns)
{
    SchedulerTestPlayer& player = MakePlayer(kDirectorDefaultUpdateStage);
    CountingPlayable* root = MakeRoot();
    EXPECT_EQ(player.GetTime(), 0.0);
    player.SetTime(2.0);
    EXPECT_EQ(player.GetPlayback(), nullptr);

    Play(player, root);
    DirectorPlayback* first = player.GetPlayback();
    EXPECT_EQ(root->prepared, 1);
    EXPECT_EQ(root->lastFrameId, 0);
    Play(player, root);
    EXPECT_NE(player.GetPlayback(), first);
    // The first one waits for its unregistration.
    EXPECT_EQ(Scheduler().GetFrameClocks().size(), 2u);

    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    ASSERT_EQ(Scheduler().GetFrameClocks().size(), 1u);
    EXPECT_EQ(Scheduler().GetFrameClocks()[0], player.GetPlayback());
    EXPECT_EQ(Scheduler().GetPrepareList(kDirectorDefaultUpdateStage).size(), 1u);
    EXPECT_EQ(ProcessEntryCount(kDirectorDefaultUpdateStage), 1u);
    EXPECT_EQ(g_ProcessedStages.size(), 1u);
}

TEST_F(DirectorSchedulerTest, RequestsMadeDuringAStageWaitForTheNextStageRun)
{
    SchedulerTestPlayer& running = MakePlayer(kDirectorDefaultUpdateStage);
    SchedulerTestPlayer& started = MakePlayer(kDirectorDefaultUpdateStage);
    Play(running, MakeRoot());
    g_RootToPlay = MakeRoot();
    g_PlayFromCallback = &started;
    g_StopFromCallback = &running;

    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_FALSE(Scheduler().IsRunning());
    ASSERT_NE(started.GetPlayback(), nullptr);
    EXPECT_EQ(running.GetPlayback(), nullptr);
    // Neither the stop nor the start has reached the lists yet.
    ASSERT_EQ(Scheduler().GetFrameClocks().size(), 1u);
    EXPECT_NE(Scheduler().GetFrameClocks()[0], started.GetPlayback());

    g_ProcessedStages.clear();
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    ASSERT_EQ(Scheduler().GetFrameClocks().size(), 1u);
    EXPECT_EQ(Scheduler().GetFrameClocks()[0], started.GetPlayback());
    EXPECT_EQ(g_ProcessedStages.size(), 1u);
}

TEST_F(DirectorSchedulerTest, APlaybackStartedAndStoppedWithinOneStageIsNeverRegistered)
{
    SchedulerTestPlayer& running = MakePlayer(kDirectorDefaultUpdateStage);
    SchedulerTestPlayer& brief = MakePlayer(kDirectorDefaultUpdateStage);
    Play(running, MakeRoot());
    g_RootToPlay = MakeRoot();
    g_PlayFromCallback = &brief;
    g_StopFromCallback = &brief;

    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_EQ(brief.GetPlayback(), nullptr);
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    // Its owner is never asked for process callbacks for it.
    EXPECT_EQ(brief.callbackRequests, 0);
    ASSERT_EQ(Scheduler().GetFrameClocks().size(), 1u);
    EXPECT_EQ(Scheduler().GetFrameClocks()[0], running.GetPlayback());
    EXPECT_EQ(ProcessEntryCount(kDirectorDefaultUpdateStage), 1u);
}

TEST_F(DirectorSchedulerTest, ANewInputCallsTheTopologyChangeOnceUntilTheNextAdvance)
{
    SchedulerTestPlayer& player = MakePlayer(kDirectorDefaultUpdateStage);
    CountingPlayable* root = MakeRoot();
    Play(player, root);
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_EQ(player.topologyChanges, 0);

    CountingPlayable* input = NewPlayable<CountingPlayable>();
    ASSERT_TRUE(PlayableConnect(input, root, 0, -1));
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_EQ(player.topologyChanges, 1);
    EXPECT_EQ(player.flagsSeen & kFrameInfoTopologyChanged, kFrameInfoTopologyChanged);
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_EQ(player.topologyChanges, 1);
    EXPECT_EQ(player.GetPlayback()->frameInfo.flags, kFrameInfoTopologyChanged);
    Scheduler().AdvanceFrameClocks(0.1f, 0.1f, 1.0f);
    EXPECT_EQ(player.GetPlayback()->frameInfo.flags, 0);
    EXPECT_EQ(input->prepared, 2);
}

TEST_F(DirectorSchedulerTest, ANodeNeedingTheMainThreadMovesItsTreeOffTheWorkers)
{
    SchedulerTestPlayer& player = MakePlayer(kDirectorDefaultUpdateStage);
    CountingPlayable* root = MakeRoot();
    Play(player, root);
    ASSERT_EQ(Scheduler().GetPrepareList(kDirectorDefaultUpdateStage).size(), 1u);

    CountingPlayable* script = NewPlayable<CountingPlayable>(false);
    ASSERT_TRUE(PlayableConnect(script, root, 0, -1));
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_EQ(Scheduler().GetPrepareList(kDirectorDefaultUpdateStage).size(), 0u);
    EXPECT_EQ(Scheduler().GetPrepareList(int32_t(kDirectorDefaultUpdateStage) + int32_t(kDirectorStageCount)).size(), 1u);
    EXPECT_EQ(player.GetPlayback()->frameInfo.allOnWorker, 0);
    // Prepared once in that stage, by the main thread, with the rest of its tree.
    EXPECT_EQ(script->prepared, 1);
    EXPECT_EQ(root->prepared, 2);
    EXPECT_EQ(player.topologyChanges, 1);
}

TEST_F(DirectorSchedulerTest, RemovingAnOwnerUnregistersItsPlaybackAtOnce)
{
    SchedulerTestPlayer& alone = MakePlayer(kDirectorDefaultUpdateStage);
    SchedulerTestPlayer& other = MakePlayer(kDirectorDefaultUpdateStage);
    SchedulerTestPlayer& fixed = MakePlayer(0);
    Play(alone, MakeRoot());
    Play(other, MakeRoot());
    Play(fixed, MakeRoot());
    Scheduler().RemoveOwner(&alone);
    Scheduler().RemoveOwner(&fixed);
    ASSERT_EQ(Scheduler().GetFrameClocks().size(), 1u);
    EXPECT_EQ(Scheduler().GetFrameClocks()[0], other.GetPlayback());
    EXPECT_EQ(Scheduler().GetFixedClocks().size(), 1u);
    EXPECT_EQ(Scheduler().GetPrepareList(kDirectorDefaultUpdateStage).size(), 1u);
    EXPECT_EQ(ProcessEntryCount(kDirectorDefaultUpdateStage), 1u);
    // Its stop still frees it through the queue.
    alone.Stop();
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_EQ(Scheduler().GetFrameClocks().size(), 1u);
}

TEST_F(DirectorSchedulerTest, APlaybackBoundToTwoPlayersOutlastsTheRemovalOfEither)
{
    SchedulerTestPlayer& first = MakePlayer(kDirectorDefaultUpdateStage);
    SchedulerTestPlayer& second = MakePlayer(kDirectorDefaultUpdateStage);
    DirectorPlayback* shared = CreateDirectorPlayback();
    ASSERT_NE(shared, nullptr);
    shared->SetTimeUpdateMode(kDirectorTimeUpdateScaled);
    shared->SetUpdateStage(kDirectorDefaultUpdateStage);
    shared->Bind(MakeRoot(), &first, -1, nullptr);
    shared->Bind(MakeRoot(), &second, -1, nullptr);
    shared->Start();
    ASSERT_EQ(Scheduler().GetFrameClocks().size(), 1u);
    EXPECT_EQ(ProcessEntryCount(kDirectorDefaultUpdateStage), 2u);

    SchedulerTestPlayer* removed[] = {&first, &second};
    for (SchedulerTestPlayer* player : removed)
    {
        Scheduler().RemoveOwner(player);
        ASSERT_EQ(Scheduler().GetFrameClocks().size(), 1u) << (player == &first ? "first" : "second");
        EXPECT_EQ(Scheduler().GetFrameClocks()[0], shared);
        EXPECT_EQ(ProcessEntryCount(kDirectorDefaultUpdateStage), 2u);
    }
    shared->Destroy();
    Scheduler().RunStage(kDirectorDefaultUpdateStage);
    EXPECT_EQ(Scheduler().GetFrameClocks().size(), 0u);
    EXPECT_EQ(ProcessEntryCount(kDirectorDefaultUpdateStage), 0u);
}

TEST_F(DirectorSchedulerTest, AFullExitPlayModeListLogsAndLeavesTheDirectorOut)
{
    DestroyDirectorScheduler();
    CallbackList<>& list = GetEngineCallbackLists().registrationOnly31;
    const uint32_t added = CallbackList<>::kMaxCallback - list.GetCount();
    for (uint32_t index = 0; index < added; ++index)
        list.Register(&NoExitCallback);
    {
        LogCapture log;
        CreateDirectorScheduler();
        EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
    }
    EXPECT_FALSE(list.IsRegistered(&DirectorSchedulerExitPlayMode));
    for (uint32_t index = 0; index < added; ++index)
        list.Unregister(&NoExitCallback);
}

TEST_F(DirectorSchedulerTest, ExitFromPlayModeFreesStoppedPlaybacksAndQueuedPlayables)
{
    SchedulerTestPlayer& player = MakePlayer(kDirectorDefaultUpdateStage);
    CountingPlayable* root = NewPlayable<CountingPlayable>();
    const PlayableRef ref = root->GetRef();
    Play(player, root);
    player.Stop();
    DestroyPlayable(root);
    EXPECT_EQ(Scheduler().GetFrameClocks().size(), 1u);
    GetEngineCallbackLists().registrationOnly31.Invoke();
    EXPECT_TRUE(Scheduler().GetFrameClocks().empty());
    EXPECT_FALSE(ref.IsValid());
}
TEST_F(DirectorSchedulerTest, PlayingAStaleHandleBindsNothingEvenWhenItsNodeServesAnotherPlayable)
{
    CountingPlayable* gone = NewPlayable<CountingPlayable>();
    const PlayableRef stale = gone->GetRef();
    DestroyPlayable(gone);
    RunPlayableDeletionPass();
    // The freed node is the next one handed out.
    CountingPlayable* reused = MakeRoot();
    ASSERT_EQ(reused->GetRef().node, stale.node);

    SchedulerTestPlayer& player = MakePlayer(kDirectorDefaultUpdateStage);
    LogCapture log;
    player.Play(stale.node, stale.version, nullptr);
    EXPECT_EQ(log.Count("The playable you are trying to bind is null."), 1);
    EXPECT_EQ(reused->prepared, 0);
    ASSERT_NE(player.GetPlayback(), nullptr);
    EXPECT_TRUE(player.GetPlayback()->roots.empty());
    EXPECT_TRUE(player.GetPlayback()->registered);
}
} // namespace

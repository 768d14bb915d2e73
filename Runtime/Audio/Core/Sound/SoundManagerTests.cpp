// The sound manager and the sound handles on the kit's buffer output: the release rule and the
// dispose queue, load states with and without sub-sounds, failed and abandoned loads, the start of
// waiting voices with its refusals and retries, clip unloading, the exit-play-mode pass, the
// profiler snapshot, the manager's shutdown and the main-thread guard.

#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
using SoundManagerTest = SoundLayerTest;

// Waits, without updating the sound manager, until the kit has opened the sound in the background.
void WaitForKitOpen(SoundKit::Sound* sound)
{
    int32_t state = SoundKit::kOpenStateLoading;
    testwait::Until([&] {
        if (state != SoundKit::kOpenStateLoading)
            return true;
        sound->getOpenState(&state, nullptr, nullptr, nullptr);
        return false;
    });
}

TEST_F(SoundManagerTest, TheLastHandleOfALoadedSoundQueuesItAndTheNextUpdateDestroysIt)
{
    const int kitObjectsBefore = SoundKit::Testing::GetLiveObjectCount(Kit());
    SoundHandle handle = SilentSound();
    SoundHandle::Instance* instance = handle.GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, handle.GetLoadState());
    EXPECT_TRUE(m_Sounds->GetLoadedSounds().Contains(instance->m_ManagerNode));
    SoundHandle second = handle;
    EXPECT_EQ(3, handle.GetLink()->GetRefCount());

    handle.Release();
    EXPECT_FALSE(instance->m_Disposed);
    second.Release();
    EXPECT_TRUE(instance->m_Disposed);
    EXPECT_EQ(1, m_Sounds->GetDisposedSounds().Count());
    EXPECT_EQ(0, m_Sounds->GetLoadedSounds().Count());
    // Queued twice, listed once.
    m_Sounds->DisposeSound(instance);
    EXPECT_EQ(1, m_Sounds->GetDisposedSounds().Count());
    EXPECT_EQ(kitObjectsBefore + 1, SoundKit::Testing::GetLiveObjectCount(Kit()));

    m_Sounds->Update();
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
    EXPECT_EQ(kitObjectsBefore, SoundKit::Testing::GetLiveObjectCount(Kit()));
}

TEST_F(SoundManagerTest, AssigningTheLinkAHandleHoldsChangesNothing)
{
    SoundHandle handle = SilentSound();
    SoundHandle same = handle;
    const int count = handle.GetLink()->GetRefCount();
    handle = same;
    const SoundHandle& alias = same;
    same = alias;
    EXPECT_EQ(count, handle.GetLink()->GetRefCount());
    same.Release();
    handle = SoundHandle();
    EXPECT_EQ(1, m_Sounds->GetDisposedSounds().Count());
}

TEST_F(SoundManagerTest, TheLastHandleOfALoadingSoundLeavesItLoadingAndItMovesToTheLoadedList)
{
    SoundHandle handle = m_Sounds->GetHandle(WavResource("tone.wav"), 0, SoundKit::kModeNonBlocking, 0, nullptr, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(SoundHandleShared::kLoadStateLoading, instance->m_LoadState);
    // While it opens the queries answer 0; the music channel count is asked only once there is a sound.
    EXPECT_EQ(0u, handle.GetLengthPCM());
    EXPECT_EQ(0, handle.GetNumChannels());
    EXPECT_EQ(0.0f, handle.GetFrequency());
    EXPECT_EQ(0, handle.GetMusicChannelCount());
    handle.Release();
    EXPECT_FALSE(instance->m_Disposed);
    EXPECT_TRUE(m_Sounds->GetLoadingSounds().Contains(instance->m_ManagerNode));
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, UpdateUntilFinal(instance));
    EXPECT_TRUE(m_Sounds->GetLoadedSounds().Contains(instance->m_ManagerNode));
    EXPECT_GT(instance->m_LoadUpdateCount, 0);
}

TEST_F(SoundManagerTest, ASoundWithoutSubSoundsLoadsStraightAndABankEntryPassesThroughItsSubSound)
{
    struct Case
    {
        const char* name;
        bool bank;
        std::vector<SoundHandleShared::LoadState> states;
    };
    const Case cases[] = {
        {"plain sound", false, {SoundHandleShared::kLoadStateLoading, SoundHandleShared::kLoadStateLoaded}},
        {"bank entry 1", true,
         {SoundHandleShared::kLoadStateLoading, SoundHandleShared::kLoadStateLoadingSubSound, SoundHandleShared::kLoadStateLoaded}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const StreamedResource resource = c.bank ? BankResource("bank.zsb", 3, 2205) : WavResource("plain.wav", 4410);
        SoundHandle handle = m_Sounds->GetHandle(resource, c.bank ? 1 : 0, SoundKit::kModeNonBlocking, 0, nullptr, false);
        SoundHandle::Instance* instance = handle.GetInstance();
        ASSERT_NE(nullptr, instance);
        SoundKit::Sound* opened = instance->m_FSB;
        std::vector<SoundHandleShared::LoadState> seen = {instance->m_LoadState};
        WaitForKitOpen(opened);
        for (int i = 0; i < 10 && !instance->IsFinal(); ++i)
        {
            m_Sounds->Update();
            seen.push_back(instance->m_LoadState);
        }
        EXPECT_EQ(c.states, seen);
        if (c.bank)
        {
            EXPECT_EQ(opened, instance->m_FSB);
            EXPECT_NE(opened, instance->m_Sound);
            EXPECT_EQ(2205u, handle.GetLengthPCM());
            EXPECT_EQ(1, handle.GetNumChannels());
        }
        else
        {
            EXPECT_EQ(nullptr, instance->m_FSB);
            EXPECT_EQ(opened, instance->m_Sound);
            EXPECT_EQ(4410u, handle.GetLengthPCM());
            EXPECT_FLOAT_EQ(100.0f, handle.GetLengthMS());
            EXPECT_EQ(2, handle.GetNumChannels());
        }
        EXPECT_EQ(16, handle.GetBitsPerSample());
        EXPECT_EQ(44100.0f, handle.GetFrequency());
        EXPECT_EQ(0, handle.GetMusicChannelCount());
        // Alone in its ring, the whole ring is the instance.
        EXPECT_GT(handle.GetMemoryInfo(false), sizeof(SoundHandle::Instance));
        EXPECT_EQ(handle.GetMemoryInfo(false), handle.GetMemoryInfo(true));

        // Only the bank is released (a sub-sound would refuse), and nothing of it stays in the kit.
        const int kitObjectsWith = SoundKit::Testing::GetLiveObjectCount(Kit());
        LogCapture log;
        handle.Release();
        m_Sounds->Update();
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_LT(SoundKit::Testing::GetLiveObjectCount(Kit()), kitObjectsWith);
        EXPECT_TRUE(m_Sounds->GetLoadedSounds().IsEmpty());
    }
}

TEST_F(SoundManagerTest, AfterDisposeASurvivingHandleFindsNoInstanceAndReadsZero)
{
    SoundTestClip* clip = NewClip();
    SoundHandle handle = m_Sounds->GetHandle(WavResource("disposed.wav"), 0, 0, 0, clip, false);
    ASSERT_EQ(SoundHandleShared::kLoadStateLoaded, handle.GetLoadState());
    SoundChannel voice = handle.CreateChannel(false);
    ASSERT_NE(nullptr, voice.GetInstance());
    handle.GetInstance()->Dispose();
    // The playing voice was stopped in the kit, which destroyed it.
    EXPECT_EQ(nullptr, voice.GetInstance());
    EXPECT_EQ(nullptr, handle.operator->());
    EXPECT_EQ(SoundHandleShared::kLoadStateUnloaded, handle.GetLoadState());
    EXPECT_EQ(0u, handle.GetLengthPCM());
    EXPECT_EQ(0u, handle.GetMemoryInfo(true));
    EXPECT_TRUE(handle.CreateChannel(false).IsNull());
    EXPECT_EQ(1, m_Sounds->GetDisposedSounds().Count());
    m_Sounds->Update();
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
    // The handle keeps the link alone.
    EXPECT_EQ(1, handle.GetLink()->GetRefCount());
}

TEST_F(SoundManagerTest, AFailedLoadIsDestroyedInTheUpdateThatSeesItFail)
{
    const std::vector<uint8_t> garbage(64, 0x5a);
    SoundHandle handle = m_Sounds->GetHandle(WholeFile(WriteFile("garbage.wav", garbage), garbage.size()), 0,
                                             SoundKit::kModeNonBlocking, 0, nullptr, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    ASSERT_NE(nullptr, instance);
    WaitForKitOpen(instance->m_FSB);
    m_Sounds->Update();
    EXPECT_EQ(nullptr, handle.GetInstance());
    EXPECT_TRUE(m_Sounds->GetLoadingSounds().IsEmpty());
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
    EXPECT_TRUE(handle.CreateChannel(false).IsNull());
}

TEST_F(SoundManagerTest, ALoadFinishingWhileEveryWaitingVoiceWasStoppedIsDestroyedAtOnce)
{
    SoundHandle handle = m_Sounds->GetHandle(WavResource("stopped.wav"), 0, SoundKit::kModeNonBlocking, 0, nullptr, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    ASSERT_NE(nullptr, instance);
    SoundChannel first = handle.CreateChannel(false);
    SoundChannel second = handle.CreateChannel(true);
    ASSERT_TRUE(first->IsWaiting());
    first->Stop();
    second->Stop();
    EXPECT_TRUE(first->m_StopRequested);
    WaitForKitOpen(instance->m_FSB);
    m_Sounds->Update();
    EXPECT_EQ(nullptr, handle.GetInstance());
    EXPECT_EQ(nullptr, first.GetInstance());
    EXPECT_EQ(nullptr, second.GetInstance());
    EXPECT_TRUE(m_Sounds->GetAllChannels().IsEmpty());
    EXPECT_EQ(0, PlayingChannels());
}

TEST_F(SoundManagerTest, WaitingVoicesStartWhenTheirSoundIsLoadedAndRefusedStartsAreRetriedEachUpdate)
{
    struct Case
    {
        const char* name;
        SoundKit::Result refusal;
        const char* message;
        uint32_t mode;
    };
    const std::string overload = std::string("Streaming system overload -- deferring playback. FMOD Error: ") +
                                 SoundKit::ErrorString(SoundKit::kErrNotReady);
    const Case cases[] = {
        {"started", SoundKit::kOK, nullptr, 0},
        {"out of channels", SoundKit::kErrChannelAlloc, "Ran out of virtual channels. Sound will not be played.", kLogModeWarning},
        {"not ready", SoundKit::kErrNotReady, overload.c_str(), kLogModeWarning},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundTestClip* clip = NewClip(c.name);
        SoundHandle handle = m_Sounds->GetHandle(WavResource("waiting.wav"), 0, SoundKit::kModeNonBlocking, 0, clip, false);
        SoundHandle::Instance* instance = handle.GetInstance();
        ASSERT_NE(nullptr, instance);
        SoundChannel voice = handle.CreateChannel(false);
        ASSERT_NE(nullptr, voice.GetInstance());
        voice->setPan(-0.5f);
        WaitForKitOpen(instance->m_FSB);
        if (c.refusal != SoundKit::kOK)
            SoundKit::Testing::FailNextCall("System::playSound", c.refusal);
        LogCapture log;
        m_Sounds->Update();
        EXPECT_TRUE(m_Sounds->GetLoadedSounds().Contains(instance->m_ManagerNode));
        if (c.refusal != SoundKit::kOK)
        {
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ(c.message, log.Entries()[0].message);
            EXPECT_EQ(c.mode, log.Entries()[0].mode);
            EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
            EXPECT_TRUE(voice->IsWaiting());
            EXPECT_EQ(nullptr, voice->GetFMODChannel());
            // The next update tries again, quietly.
            m_Sounds->Update();
            EXPECT_EQ(1u, log.Entries().size());
        }
        ASSERT_NE(nullptr, voice->GetFMODChannel());
        EXPECT_FALSE(voice->IsWaiting());
        float pan = 0.0f;
        voice->GetFMODChannel()->getPan(&pan);
        EXPECT_EQ(-0.5f, pan);
        bool paused = true;
        voice->GetFMODChannel()->getPaused(&paused);
        EXPECT_FALSE(paused);
        voice->Stop();
        EXPECT_EQ(nullptr, voice.GetInstance());
    }
}

TEST_F(SoundManagerTest, UnloadingAClipDisposesTheSoundsOfItsResourceAndForgetsIt)
{
    SoundTestClip* clip = NewClip();
    const StreamedResource resource = WavResource("unload.wav");
    clip->SetResource(resource);
    SoundHandle first = m_Sounds->GetHandle(resource, 0, 0, kSoundFlagShared, clip, false);
    SoundHandle second = m_Sounds->GetHandle(resource, 0, 0, 0, clip, true);
    SoundHandle other = m_Sounds->GetHandle(WavResource("other.wav"), 0, 0, 0, nullptr, false);
    SoundChannel voice = first.CreateChannel(false);
    ASSERT_NE(nullptr, voice.GetInstance());
    m_Sounds->RegisterModifiedClip(clip);
    m_Sounds->RegisterModifiedClip(clip);
    EXPECT_EQ(1, m_Sounds->GetModifiedClips().Count());

    m_Sounds->UnloadClip(clip);
    EXPECT_EQ(nullptr, first.GetInstance());
    EXPECT_EQ(nullptr, second.GetInstance());
    EXPECT_EQ(nullptr, voice.GetInstance());
    EXPECT_NE(nullptr, other.GetInstance());
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
    EXPECT_TRUE(m_Sounds->GetModifiedClips().IsEmpty());
    EXPECT_FALSE(clip->m_ModifiedClipNode.IsInList());

    // A clip no sound was made from is still forgotten.
    SoundTestClip* untouched = NewClip("Untouched");
    m_Sounds->RegisterModifiedClip(untouched);
    m_Sounds->UnloadClip(untouched);
    EXPECT_TRUE(m_Sounds->GetModifiedClips().IsEmpty());
}

TEST_F(SoundManagerTest, LeavingPlayModeRevertsPreloadedClipsAndUnloadsTheOthers)
{
    SoundTestClip* preloaded = NewClip("Preloaded");
    preloaded->SetSoundFields(44100, 0.1f, 0, true);
    SoundTestClip* onDemand = NewClip("OnDemand");
    onDemand->SetSoundFields(44100, 0.1f, 0, false);
    const StreamedResource resource = WavResource("demand.wav");
    onDemand->SetResource(resource);
    SoundHandle demanded = m_Sounds->GetHandle(resource, 0, 0, 0, onDemand, false);
    ASSERT_NE(nullptr, demanded.GetInstance());
    m_Sounds->RegisterModifiedClip(preloaded);
    m_Sounds->RegisterModifiedClip(onDemand);

    ASSERT_TRUE(GetEngineCallbackLists().registrationOnly31.IsRegistered(&SoundManager::OnExitPlayModeStatic));
    SoundManager::OnExitPlayModeStatic();
    EXPECT_TRUE(m_Sounds->GetModifiedClips().IsEmpty());
    EXPECT_EQ(nullptr, demanded.GetInstance());
}

TEST_F(SoundManagerTest, AwaitingALoadAdvancesItAtMostTwiceAndAnswersWhetherItFailed)
{
    EXPECT_TRUE(m_Sounds->AwaitLoading(nullptr));
    SoundHandle bank = m_Sounds->GetHandle(BankResource("await.zsb", 2), 0, SoundKit::kModeNonBlocking, 0, nullptr, false);
    SoundHandle::Instance* instance = bank.GetInstance();
    ASSERT_NE(nullptr, instance);
    WaitForKitOpen(instance->m_FSB);
    // Opened, then its sub-sound chosen and found ready: two steps.
    EXPECT_TRUE(m_Sounds->AwaitLoading(instance));
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, instance->m_LoadState);

    const std::vector<uint8_t> garbage(64, 0x33);
    SoundHandle failed = m_Sounds->GetHandle(WholeFile(WriteFile("await.bad", garbage), garbage.size()), 0,
                                             SoundKit::kModeNonBlocking, 0, nullptr, false);
    WaitForKitOpen(failed.GetInstance()->m_FSB);
    EXPECT_FALSE(m_Sounds->AwaitLoading(failed.GetInstance()));
}

TEST_F(SoundManagerTest, TheProfilerSnapshotRecordsEverySoundOfAClipWithItsNameAndList)
{
    SoundTestClip* loadedClip = NewClip("Loaded");
    SoundTestClip* loadingClip = NewClip("Opening");
    SoundHandle loading = m_Sounds->GetHandle(WavResource("opening.wav"), 0, SoundKit::kModeNonBlocking, 0, loadingClip, false);
    SoundHandle loaded = m_Sounds->GetHandle(WavResource("loaded.wav"), 0, 0, 0, loadedClip, false);
    SoundHandle anonymous = SilentSound();
    SoundChannel voice = loaded.CreateChannel(true);
    dynamic_array<SoundProfilerRecord> records(kMemTempAlloc);
    dynamic_array<char> names(kMemTempAlloc);
    names.push_back('x');
    m_Sounds->GetProfilerSnapshot(records, names);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(loadingClip->GetInstanceID(), records[0].clipInstanceID);
    EXPECT_EQ(1, records[0].nameOffset);
    EXPECT_EQ(SoundHandleShared::kLoadStateLoading, records[0].loadState);
    EXPECT_EQ(0, records[0].list);
    EXPECT_EQ(0, records[0].channelCount);
    EXPECT_EQ(loadedClip->GetInstanceID(), records[1].clipInstanceID);
    EXPECT_EQ(1 + static_cast<int32_t>(strlen("Opening")) + 1, records[1].nameOffset);
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, records[1].loadState);
    EXPECT_EQ(1, records[1].list);
    EXPECT_EQ(0, records[1].disposed);
    EXPECT_EQ(1, records[1].channelCount);
    EXPECT_EQ(std::string("xOpening\0Loaded\0", 16), std::string(names.data(), names.size()));
}

TEST_F(SoundManagerTest, ShuttingTheSoundSystemDownWaitsForLoadsAndDestroysEverySound)
{
    SoundHandle loading = m_Sounds->GetHandle(WavResource("shutdown.wav"), 0, SoundKit::kModeNonBlocking, 0, nullptr, false);
    SoundHandle loaded = SilentSound();
    SoundChannel voice = loaded.CreateChannel(false);
    ASSERT_NE(nullptr, voice.GetInstance());
    m_Manager->ShutdownSoundSystem();
    EXPECT_EQ(nullptr, GetSoundManager());
    EXPECT_EQ(nullptr, loading.GetInstance());
    EXPECT_EQ(nullptr, loaded.GetInstance());
    EXPECT_EQ(nullptr, voice.GetInstance());
    EXPECT_FALSE(GetEngineCallbackLists().registrationOnly31.IsRegistered(&SoundManager::OnExitPlayModeStatic));
}

TEST_F(SoundManagerTest, AnUpdateOnAnotherThreadIsReportedOnceAndStillDoesItsWork)
{
    SoundHandle handle = SilentSound();
    SoundHandle::Instance* instance = handle.GetInstance();
    handle.Release();
    ASSERT_TRUE(instance->m_Disposed);
    LogCapture log;
    std::thread worker([this] { m_Sounds->Update(); });
    worker.join();
    EXPECT_EQ(1, log.Count("Function void SoundManager::Update() may only be called from main thread!"));
    EXPECT_EQ(1, log.Count("Function void SoundManager::UpdateChannels() may only be called from main thread!"));
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
    for (const CapturedLogEntry& entry : log.Entries())
    {
        EXPECT_EQ(kLogModeError, entry.mode);
        EXPECT_EQ(0, entry.instanceID);
    }
    // On the main thread nothing is reported.
    log.Clear();
    m_Sounds->Update();
    EXPECT_TRUE(log.Entries().empty());
}
} // namespace

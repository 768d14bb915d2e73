#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class AudioSourcePlaybackTest : public AudioSourceTest
{
protected:
    bool IsRegistered(const AudioSource& source) const { return source.m_PlayNode.IsLinked(); }
    bool IsScheduled(const AudioSource& source) const { return source.m_ScheduledNode.IsLinked(); }
    static uint64_t StartDelay(const AudioSource& source)
    {
        unsigned int high = 0, low = 0;
        SoundChannelInstance* instance = source.GetMainChannel().GetInstance();
        if (instance == nullptr)
            return 0;
        instance->getDelay(SoundKit::kDelayDSPClockStart, &high, &low);
        return (uint64_t(high) << 32) | low;
    }
};

TEST_F(AudioSourcePlaybackTest, TheGroupsHangBelowTheEngineGroupTheFlagsChoose)
{
    struct Case
    {
        const char* name;
        bool bypassEffects;
        bool bypassListenerEffects;
        bool ignoreListenerVolume;
        const char* dryParent;
        const char* wetParent;
    };
    const Case cases[] = {
        {"plain", false, false, false, "ASrcWetGroup", "FX_UseVol"},
        {"effects bypassed", true, false, false, "FX_UseVol", "FX_UseVol"},
        {"listener volume ignored", false, false, true, "ASrcWetGroup", "FX_IgnoreVol"},
        {"listener effects bypassed", false, true, false, "ASrcWetGroup", "NoFX_UseVol"},
        {"both bypassed, volume ignored", true, true, true, "NoFX_IgnoreVol", "NoFX_IgnoreVol"},
    };
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->Play();
    ASSERT_NE(nullptr, source->GetDryGroup());
    EXPECT_EQ("ASrcDryGroup", GroupName(source->GetDryGroup()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each routing setter moves the playing source's groups at once.
        source->SetBypassEffects(c.bypassEffects);
        source->SetBypassListenerEffects(c.bypassListenerEffects);
        source->SetIgnoreListenerVolume(c.ignoreListenerVolume);
        EXPECT_EQ(c.dryParent, ParentName(source->GetDryGroup()));
        EXPECT_EQ(c.wetParent, ParentName(source->GetWetGroup()));
    }
    // The voice runs through the dry group.
    Mix(1);
    SoundKit::Channel* channel = source->GetMainChannel().GetInstance()->GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    SoundKit::ChannelGroup* group = nullptr;
    channel->getChannelGroup(&group);
    EXPECT_EQ(source->GetDryGroup(), group);
}

TEST_F(AudioSourcePlaybackTest, APlayedToneStartsAtTheNextUpdateExactlyAndTheSourceStaysRegisteredAfterItsEnd)
{
    // A tone at the output's own rate: no resampling.
    SoundTestClip* clip = ToneClip("Tone", OutputRate());
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->SetVolume(0.5f);
    Mix(2);
    source->Play(0.0);
    // Playing at once for the scripts, though the voice waits paused for the manager.
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_TRUE(IsScheduled(*source));
    EXPECT_FALSE(IsRegistered(*source));
    ASSERT_NE(nullptr, source->GetMainChannel().GetInstance());
    EXPECT_TRUE(source->GetMainChannel().GetInstance()->m_Paused);
    EXPECT_EQ(1, m_Sounds->GetAllChannels().Count());

    const std::vector<float> out = Mix(30);
    EXPECT_TRUE(IsRegistered(*source));
    EXPECT_FALSE(IsScheduled(*source));
    const size_t first = FirstNonZeroFrame(out);
    ASSERT_LT(first, out.size() / 2);
    EXPECT_EQ(0u, first % 1024) << first;
    ASSERT_GE(out.size() / 2, first + 22050 + 1024);
    size_t wrong = 0;
    for (size_t frame = first; frame < first + 22050; ++frame)
    {
        const float expected = ((frame - first) / 50) % 2 == 0 ? 0.125f : -0.125f;
        if (out[2 * frame] != expected || out[2 * frame + 1] != 0.0f)
            ++wrong;
    }
    EXPECT_EQ(0u, wrong);
    for (size_t i = 2 * (first + 22050); i < out.size(); ++i)
        ASSERT_EQ(0.0f, out[i]) << i;
    // The ended voice left the source, which stays registered until stopped.
    EXPECT_EQ(nullptr, source->GetMainChannel().GetInstance());
    EXPECT_EQ(0, m_Sounds->GetAllChannels().Count());
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(IsRegistered(*source));
    source->Stop(true);
    EXPECT_FALSE(IsRegistered(*source));
}

// A source's first output or spectrum read after an update hears the block that update played,
// and so does the master group's; a source read before its first update hears nothing yet.
TEST_F(AudioSourcePlaybackTest, TheFirstOutputAndSpectrumReadsOfAPlayingSourceHearTheBlockJustPlayed)
{
    SoundTestClip* clip = ToneClip("Tone", OutputRate());
    AudioSource* early = NewSource(clip);
    AudioSource* wave = NewSource(clip);
    AudioSource* spectrum = NewSource(clip);
    ASSERT_NE(nullptr, early);
    ASSERT_NE(nullptr, wave);
    ASSERT_NE(nullptr, spectrum);
    early->Play(0.0);
    wave->Play(0.0);
    spectrum->Play(0.0);
    const int kBlock = 1024;
    std::vector<float> samples(kBlock, 1.0f);
    early->GetOutputDataHelper(samples.data(), kBlock, 0);
    EXPECT_EQ(std::vector<float>(kBlock, 0.0f), samples);

    const std::vector<float> out = Mix(1);
    ASSERT_EQ(2u * kBlock, out.size());
    // The tone's left side: a square of 0.25, 50 frames a half period, from the block's first frame.
    std::vector<float> tone(kBlock);
    for (int frame = 0; frame < kBlock; ++frame)
        tone[frame] = (frame / 50) % 2 == 0 ? 0.25f : -0.25f;
    wave->GetOutputDataHelper(samples.data(), kBlock, 0);
    EXPECT_EQ(tone, samples);
    SoundKit::ChannelGroup* master = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->getMasterChannelGroup(&master));
    ASSERT_EQ(SoundKit::kOK, master->getWaveData(samples.data(), kBlock, 0));
    for (int frame = 0; frame < kBlock; ++frame)
        ASSERT_EQ(out[2 * frame], samples[frame]) << frame;
    EXPECT_EQ(0.75f, out[0]);

    // 512 bins of the rectangular window read the whole block: bin k is 2 / 1024 |sum x e^(-2 pi i k n / 1024)|.
    std::vector<float> bins(kBlock / 2, 0.0f);
    spectrum->GetSpectrumDataHelper(bins.data(), kBlock / 2, 0, 0);
    size_t peak = 0;
    for (size_t bin = 1; bin < bins.size(); ++bin)
        peak = bins[bin] > bins[peak] ? bin : peak;
    EXPECT_EQ(10u, peak);
    double real = 0.0, imaginary = 0.0;
    for (int frame = 0; frame < kBlock; ++frame)
    {
        const double angle = -2.0 * M_PI * 10.0 * frame / kBlock;
        real += tone[frame] * cos(angle);
        imaginary += tone[frame] * sin(angle);
    }
    EXPECT_NEAR(2.0 / kBlock * sqrt(real * real + imaginary * imaginary), bins[10], 1e-4);
}

TEST_F(AudioSourcePlaybackTest, PlayResumesAPausedVoiceWhereItWasAndRestartsAPlayingOneLeavingTheOneShots)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->Play();
    Mix(4);
    const SoundChannel first = source->GetMainChannel();
    ASSERT_NE(nullptr, first.GetInstance());
    const uint32_t position = source->GetTimeSamples();
    EXPECT_GT(position, 0u);

    source->Pause();
    EXPECT_TRUE(first.GetInstance()->m_Paused);
    EXPECT_FALSE(source->IsPlaying());
    Mix(2);
    EXPECT_EQ(position, source->GetTimeSamples());
    source->Play();
    EXPECT_TRUE(source->GetMainChannel().IsSameLink(first));
    EXPECT_FALSE(first.GetInstance()->m_Paused);
    EXPECT_FALSE(source->IsPaused());

    source->PlayOneShot(*clip, 1.0f);
    ASSERT_EQ(1, source->GetOneShotCount());
    source->Play();
    EXPECT_FALSE(source->GetMainChannel().IsSameLink(first));
    EXPECT_EQ(nullptr, first.GetInstance());
    EXPECT_EQ(1, source->GetOneShotCount());
    source->Stop(true);
    EXPECT_EQ(0, source->GetOneShotCount());
    EXPECT_EQ(nullptr, source->GetMainChannel().GetInstance());
    EXPECT_FALSE(IsRegistered(*source));
}

TEST_F(AudioSourcePlaybackTest, OneShotsStartAtOnceNeverLoopAndTakeTheSourcesSettings)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->SetLoop(true);
    source->SetVolume(0.25f);
    source->SetPitch(1.5f);
    source->PlayOneShot(*clip, 0.5f);
    source->PlayOneShot(*clip, 0.5f);
    ASSERT_EQ(2, source->GetOneShotCount());
    // No scheduling: registered and playing at once, the main voice untouched.
    EXPECT_TRUE(IsRegistered(*source));
    EXPECT_FALSE(IsScheduled(*source));
    EXPECT_TRUE(source->GetMainChannel().IsNull());
    EXPECT_TRUE(source->IsPlaying());
    for (SoundChannelInstance* instance = nullptr; instance == nullptr;)
    {
        m_Sounds->Update();
        instance = m_Sounds->GetAllChannels().Count() > 0 ? m_Sounds->GetAllChannels().First() : nullptr;
        ASSERT_NE(nullptr, instance);
        EXPECT_FALSE(instance->m_Paused);
        EXPECT_TRUE(instance->m_UseVolumeScale);
        EXPECT_EQ(0.5f, instance->m_VolumeScale);
        EXPECT_EQ(0.25f, instance->m_Volume);
        EXPECT_EQ(1.5f, instance->m_Pitch);
        EXPECT_FALSE(instance->m_Parameters.loop);
    }
    // The one-shots end by themselves and leave the source.
    Mix(40);
    EXPECT_EQ(0, source->GetOneShotCount());
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourcePlaybackTest, ADisabledSourceWarnsAndPlaysNothingWhileDisabledAudioIgnoresEveryStart)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->SetEnabled(false);
    {
        LogCapture log;
        source->Play();
        source->PlayOneShot(*clip, 1.0f);
        EXPECT_EQ(2, log.Count("Can not play a disabled audio source"));
        ASSERT_EQ(2u, log.Entries().size());
        EXPECT_EQ(source->GetInstanceID(), log.Entries()[0].instanceID);
    }
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(nullptr, source->GetDryGroup());

    source->SetEnabled(true);
    m_Manager->SetDisableAudio(true);
    LogCapture log;
    source->Play();
    source->PlayOneShot(*clip, 1.0f);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourcePlaybackTest, APositionSetWhileIdleIsWhereEveryLaterPlayStarts)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->SetTime(0.25f);
    EXPECT_EQ(11025u, source->GetTimeSamples());
    EXPECT_FLOAT_EQ(0.25f, source->GetTime());
    source->Play();
    EXPECT_EQ(11025u, source->GetTimeSamples());
    source->Stop(true);
    EXPECT_EQ(11025u, source->GetTimeSamples());
    source->SetTimeSamples(100);
    source->Play();
    EXPECT_EQ(100u, source->GetTimeSamples());
    // A time before the start begins at the start.
    source->Stop(true);
    source->SetTime(-1.0f);
    EXPECT_EQ(0u, source->GetTimeSamples());
    source->SetTime(std::nanf(""));
    EXPECT_EQ(0u, source->GetTimeSamples());
    // Without a clip the seconds have no rate.
    source->SetAudioClip(nullptr);
    source->SetTime(1.0f);
    EXPECT_EQ(0u, source->GetTimeSamples());
    EXPECT_EQ(0.0f, source->GetTime());
}

TEST_F(AudioSourcePlaybackTest, TheListenerPauseMovesAScheduledStartByItsLengthAndPauseDoesNot)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    // Without a main voice there is nothing to schedule.
    source->SetScheduledStartTime(10.0);
    EXPECT_EQ(0u, StartDelay(*source));
    source->Play();
    Mix(1);
    source->SetScheduledStartTime(10.0);
    const uint64_t scheduled = StartDelay(*source);
    int rate = 0;
    Kit()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(uint64_t(10.0 * rate) + m_Manager->GetPausedTicks(), scheduled);

    source->Pause();
    Mix(2);
    source->UnPause();
    EXPECT_EQ(scheduled, StartDelay(*source));

    const uint64_t before = KitClock();
    m_Manager->SetPause(true);
    EXPECT_TRUE(source->GetMainChannel().GetInstance()->m_Paused);
    Mix(3);
    const uint64_t paused = KitClock() - before;
    EXPECT_GT(paused, 0u);
    m_Manager->SetPause(false);
    EXPECT_EQ(scheduled + paused, StartDelay(*source));
    EXPECT_FALSE(source->GetMainChannel().GetInstance()->m_Paused);
}

TEST_F(AudioSourcePlaybackTest, AScheduleEndsWithItsVoiceSoTheNextPlayIsNotMovedByAListenerPause)
{
    SoundTestClip* clip = ToneClip("Tone", OutputRate());
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->Play();
    Mix(1);
    source->SetScheduledStartTime(0.0);
    for (int block = 0; block < 100 && source->GetMainChannel().GetInstance() != nullptr; ++block)
        Mix(1);
    ASSERT_EQ(nullptr, source->GetMainChannel().GetInstance()) << "the tone ended";

    source->Play();
    Mix(1);
    ASSERT_NE(nullptr, source->GetMainChannel().GetInstance());
    const uint64_t unscheduled = StartDelay(*source);
    m_Manager->SetPause(true);
    Mix(3);
    m_Manager->SetPause(false);
    EXPECT_EQ(unscheduled, StartDelay(*source));
}

TEST_F(AudioSourcePlaybackTest, TheQueriesOfAnIdlePausedOrRenamedSource)
{
    SoundTestClip* clip = ToneClip();
    SoundTestClip* other = ToneClip("Other");
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    EXPECT_TRUE(source->IsVirtual());
    EXPECT_FALSE(source->IsPlaying());

    source->PlayOneShot(*clip, 1.0f);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    source->UnPause();
    EXPECT_TRUE(source->IsPlaying());

    source->Play();
    source->SetAudioClip(clip);
    EXPECT_EQ(1, source->GetOneShotCount());
    EXPECT_FALSE(source->GetMainChannel().IsNull());
    source->SetAudioClip(other);
    EXPECT_EQ(0, source->GetOneShotCount());
    EXPECT_TRUE(source->GetMainChannel().IsNull());
    EXPECT_EQ(other->GetInstanceID(), source->GetAudioClipInstanceID());
}

TEST_F(AudioSourcePlaybackTest, TheGameObjectsFiltersJoinTheWetGroupAndLeaveWithTheSource)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->Play();
    ASSERT_NE(nullptr, source->GetWetGroup());
    // A filter added to the playing source's game object is put in at once, below the wet head
    // (the checked add sends "OnDidAddComponent").
    std::string error;
    AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(
        AddComponent(*source->GetGameObject(), g_AudioLowPassFilterClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, filter) << error;
    SoundKit::DSP* unit = filter->GetDSP();
    ASSERT_NE(nullptr, unit);
    SoundKit::DSP* head = nullptr;
    ASSERT_EQ(SoundKit::kOK, source->GetWetGroup()->getDSPHead(&head));
    SoundKit::DSP* input = nullptr;
    ASSERT_EQ(SoundKit::kOK, head->getInput(0, &input, nullptr));
    EXPECT_EQ(unit, input) << UnitName(input);

    source->SetEnabled(false);
    EXPECT_EQ(nullptr, filter->GetDSP());
    EXPECT_EQ(nullptr, source->GetDryGroup());
    EXPECT_EQ(nullptr, source->GetWetGroup());
    EXPECT_TRUE(source->GetMainChannel().IsNull());
}

TEST_F(AudioSourcePlaybackTest, WithoutAClipOnlyAScriptFilterCouldBePlayed)
{
    AudioSource* source = NewSource(nullptr);
    ASSERT_NE(nullptr, source);
    {
        LogCapture log;
        source->Play();
        EXPECT_TRUE(log.Entries().empty());
    }
    AddComponentWithoutChecks(*source->GetGameObject(), g_AudioLowPassFilterClassRecord.classID);
    LogCapture log;
    source->Play();
    EXPECT_EQ(1, log.Count("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                           "audiosource (Source)."));
    EXPECT_FALSE(source->IsPlaying());
}
TEST_F(AudioSourcePlaybackTest, ARestartOfTheSoundSystemReleasesWhatThePlayingSourceMadeAndItPlaysAgainAfterIt)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->Play();
    Mix(2);
    ASSERT_TRUE(IsRegistered(*source));
    m_Manager->RestartSoundSystem();
    m_Sounds = GetSoundManager();
    ASSERT_NE(nullptr, m_Sounds);
    EXPECT_TRUE(source->GetMainChannel().IsNull());
    EXPECT_FALSE(IsRegistered(*source));
    EXPECT_FALSE(source->IsPlaying());
    // The old system's groups are gone with it; the next start makes and routes new ones.
    EXPECT_EQ(nullptr, source->GetDryGroup());
    source->Play();
    EXPECT_FALSE(source->GetMainChannel().IsNull());
    ASSERT_NE(nullptr, source->GetDryGroup());
    EXPECT_EQ("ASrcWetGroup", ParentName(source->GetDryGroup()));
    EXPECT_EQ("FX_UseVol", ParentName(source->GetWetGroup()));
    Mix(2);
    EXPECT_TRUE(IsRegistered(*source));
    // A shutdown with the source still playing leaves it nothing to release afterwards.
    m_Manager->ShutdownSoundSystem();
    EXPECT_EQ(nullptr, source->GetDryGroup());
    EXPECT_TRUE(source->GetMainChannel().IsNull());
}
} // namespace

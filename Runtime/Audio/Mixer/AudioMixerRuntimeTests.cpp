// The mixer runtime over the kit's buffer output: the graph it builds, group faders, snapshot
// transitions of every type, blends, exposed overrides, muted groups, effects that cannot be made,
// suspension and metering, the group queries, and the constants it refuses.

#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"

#include "Runtime/Audio/Mixer/AudioMixerFastMath.h"
#include "Runtime/Audio/Mixer/AudioMixerLookups.h"
#include "Tools/Testing/LogCapture.h"

#include "Runtime/Audio/Mixer/Testing/AudioMixerTestSupport.h"
#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/Player/Application/NativePlugins.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <cstring>
#include <limits>
#include <string>

class AudioMixerRuntimeTest : public StartedAudioManagerFixture
{
protected:
    void TearDown() override
    {
        if (m_Channel != nullptr)
            m_Channel->stop();
        if (m_Sound != nullptr)
            m_Sound->release();
        if (m_Runtime != nullptr)
            DestroyMixerRuntime(m_Runtime, m_Constant->constant, Kit(), m_Constant->allocator);
        m_Constant.reset();
        AudioManagerFixture::TearDown();
    }
    MixerRuntimeMemory* Build(const AudioMixerWriter::Mixer& mixer, int32_t start = 0, bool attach = true)
    {
        if (m_Runtime != nullptr)
            DestroyMixerRuntime(m_Runtime, m_Constant->constant, Kit(), m_Constant->allocator);
        m_Runtime = nullptr;
        m_Constant = std::make_unique<TestMixerConstant>(mixer);
        m_Runtime = CreateMixerRuntime(m_Constant->constant, Kit(), m_Constant->allocator, start, true);
        if (m_Runtime != nullptr && attach)
            AttachMixerToOutput(m_Constant->constant, m_Runtime, m_Manager->GetChannelGroup_FX_UseVolume());
        return m_Runtime;
    }
    void Update(float elapsed, float threshold = 0.0f)
    {
        UpdateMixerRuntime(m_Constant->constant, m_Runtime, elapsed, Kit(), threshold);
    }
    SoundKit::ChannelGroup* Output(uint32_t id) { return GetGroupOutputChannelGroup(Constant(), *m_Runtime, Group(id)); }
    float Value(uint32_t index) const { return GetCurrentMixerValue(*m_Runtime, index); }
    // A stereo 16-bit sound of constant 0.5 (16384) looping into the channel group.
    void PlayHalf(SoundKit::ChannelGroup* group)
    {
        std::vector<int16_t> samples(2 * 4096, 16384);
        std::vector<uint8_t> pcm(samples.size() * 2);
        memcpy(pcm.data(), samples.data(), pcm.size());
        m_Wav = SoundBankWriter::MakeWav(pcm, SoundKit::kFormatPCM16, 2, OutputRate());
        SoundKit::CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(m_Wav.size());
        ASSERT_EQ(SoundKit::kOK, Kit()->createSound(reinterpret_cast<const char*>(m_Wav.data()),
                                                    SoundKit::kModeOpenMemory | SoundKit::kModeLoopNormal, &info,
                                                    &m_Sound));
        ASSERT_EQ(SoundKit::kOK, Kit()->playSound(SoundKit::kChannelFree, m_Sound, true, &m_Channel));
        m_Channel->setChannelGroup(group);
        m_Channel->setPaused(false);
        // A mixer built with suspension and nothing playing starts suspended: the update that sees
        // the channel wakes it.
        if (m_Runtime != nullptr)
            Update(0.0f);
    }
    int OutputRate() const
    {
        int rate = 0;
        Kit()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        return rate;
    }
    // One kit block; its first left sample.
    float MixOneBlock()
    {
        SoundKit::Testing::ClearBufferOutput(Kit());
        Kit()->update();
        const std::vector<float> block = SoundKit::Testing::GetBufferOutput(Kit());
        return block.empty() ? std::numeric_limits<float>::quiet_NaN() : block[0];
    }
    const AudioMixerConstant& Constant() const { return *m_Constant->constant; }
    static GUID Group(uint32_t id) { return GUID(id, 0, 0, 0); }

    std::unique_ptr<TestMixerConstant> m_Constant;
    MixerRuntimeMemory* m_Runtime = nullptr;
    std::vector<uint8_t> m_Wav;
    SoundKit::Sound* m_Sound = nullptr;
    SoundKit::Channel* m_Channel = nullptr;
};

namespace
{
AudioMixerWriter::Mixer OneGroup(float masterDecibels)
{
    AudioMixerWriter::Mixer mixer;
    AudioMixerWriter::Group master;
    master.name = "Master";
    master.volumeIndex = 0;
    master.pitchIndex = 1;
    master.guid[0] = 0x1001;
    mixer.groups = {master};
    AudioMixerWriter::Snapshot snapshot;
    snapshot.name = "Snapshot";
    snapshot.values = {masterDecibels, 1.0f};
    mixer.snapshots = {snapshot};
    return mixer;
}
// One group at 0 dB in its first snapshot, "Snapshot", and at -80 dB in its second, "Silent".
AudioMixerWriter::Mixer LoudAndSilent()
{
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    AudioMixerWriter::Snapshot silent;
    silent.name = "Silent";
    silent.values = {-80.0f, 1.0f};
    mixer.snapshots.push_back(silent);
    return mixer;
}
// Two groups, Master and Music under it, with values 0 Master volume, 1 pitch, 2 Music volume.
AudioMixerWriter::Mixer MasterAndMusic(float musicDecibels)
{
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    AudioMixerWriter::Group music;
    music.name = "Music";
    music.parent = 0;
    music.volumeIndex = 2;
    music.pitchIndex = 1;
    music.guid[0] = 0x1002;
    mixer.groups.push_back(music);
    mixer.snapshots[0].values.push_back(musicDecibels);
    return mixer;
}
} // namespace

TEST_F(AudioMixerRuntimeTest, AOneGroupMixerHangsOneChannelGroupUnderTheMuteGroupWithOneFader)
{
    ASSERT_NE(nullptr, Build(OneGroup(0.0f), 0, false));
    SoundKit::ChannelGroup* master = m_Runtime->groupChannelGroups[0];
    ASSERT_NE(nullptr, master);
    EXPECT_EQ("Master", GroupName(master));
    SoundKit::ChannelGroup* parent = nullptr;
    ASSERT_EQ(SoundKit::kOK, master->getParentGroup(&parent));
    EXPECT_EQ(m_Runtime->muteGroup, parent);
    EXPECT_EQ("MuteGroup", GroupName(parent));
    bool muted = false;
    parent->getMute(&muted);
    EXPECT_TRUE(muted);
    int children = 0;
    parent->getNumGroups(&children);
    EXPECT_EQ(1, children);
    EXPECT_EQ("VUFader", UnitName(m_Runtime->groupFaderUnits[0]));
    EXPECT_EQ(kFaderMeterFlagGain | kFaderMeterFlagMeter | kFaderMeterFlagLevelWatch,
              m_Runtime->groupFaderStates[0].flags.load());
    EXPECT_EQ(nullptr, m_Runtime->sideChainMemory);
    // Two seconds of held peaks at the output rate.
    EXPECT_EQ(2 * OutputRate(), m_Runtime->groupFaderStates[0].holdSamples);
    // Unrouted, a playing source is not heard.
    PlayHalf(Output(0x1001));
    MixOneBlock();
    EXPECT_EQ(0.0f, MixOneBlock());
}

TEST_F(AudioMixerRuntimeTest, AGroupAtMinusSixDecibelsFadesInOverOneBlockThenHalvesTheSource)
{
    ASSERT_NE(nullptr, Build(MasterAndMusic(-6.0f)));
    ASSERT_NE(nullptr, Output(0x1002));
    EXPECT_EQ(nullptr, Output(0x9999));
    PlayHalf(Output(0x1002));
    // The first block ramps up from the zero gain the fader starts at.
    const float first = MixOneBlock();
    EXPECT_NEAR(0.0f, first, 1e-6f);
    EXPECT_NEAR(0.5f * 0.50106f, MixOneBlock(), 1e-5f);
}

TEST_F(AudioMixerRuntimeTest, StartSnapshotsOutOfRangeAreClamped)
{
    AudioMixerWriter::Mixer mixer = OneGroup(-10.0f);
    AudioMixerWriter::Snapshot second;
    second.name = "Second";
    second.values = {-20.0f, 1.0f};
    mixer.snapshots.push_back(second);
    ASSERT_NE(nullptr, Build(mixer, -5));
    EXPECT_EQ(0u, m_Runtime->targetSnapshot);
    EXPECT_EQ(-10.0f, Value(0));
    ASSERT_NE(nullptr, Build(mixer, 7));
    EXPECT_EQ(1u, m_Runtime->targetSnapshot);
    EXPECT_EQ(-20.0f, Value(0));
}

TEST_F(AudioMixerRuntimeTest, ALinearTransitionIsHalfwayAtHalfItsTime)
{
    ASSERT_NE(nullptr, Build(LoudAndSilent()));
    PlayHalf(Output(0x1001));
    const int32_t target = FindSnapshotIndexByName(Constant(), "Silent");
    ASSERT_EQ(1, target);
    EXPECT_EQ(-1, FindSnapshotIndexByName(Constant(), "silent"));
    TransitionToSnapshot(m_Runtime, static_cast<uint32_t>(target), 1.0f);
    for (int i = 0; i < 5; ++i)
        Update(0.1f);
    EXPECT_NEAR(-40.0f, Value(0), 1e-4f);
    MixOneBlock();
    EXPECT_NEAR(0.5f * MixerDecibelsToGain(Value(0)), MixOneBlock(), 1e-6f);
    for (int i = 0; i < 6; ++i)
        Update(0.1f);
    EXPECT_EQ(-80.0f, Value(0));
    MixOneBlock();
    // The ramp's last steps leave the gain within rounding of 0.
    EXPECT_NEAR(0.0f, MixOneBlock(), 1e-6f);
    // A duration of 0 or below completes in the next update.
    TransitionToSnapshot(m_Runtime, 0, -1.0f);
    Update(0.0f);
    EXPECT_EQ(0.0f, Value(0));
}

TEST_F(AudioMixerRuntimeTest, ATransitionStartsFromWhereTheLastOneLeftTheValues)
{
    ASSERT_NE(nullptr, Build(LoudAndSilent()));
    TransitionToSnapshot(m_Runtime, 1, 1.0f);
    for (int i = 0; i < 5; ++i)
        Update(0.1f);
    ASSERT_NEAR(-40.0f, Value(0), 1e-3f);
    // Back towards 0 dB from the -40 reached, not from either snapshot's own value.
    TransitionToSnapshot(m_Runtime, 0, 1.0f);
    EXPECT_EQ(0.0f, m_Runtime->transitionProgress);
    for (int i = 0; i < 5; ++i)
        Update(0.1f);
    EXPECT_NEAR(-20.0f, Value(0), 1e-3f);
    // Asking again for the snapshot it is heading to keeps the way gone: only the time changes.
    TransitionToSnapshot(m_Runtime, 0, 2.0f);
    EXPECT_NEAR(0.5f, m_Runtime->transitionProgress, 1e-5f);
    for (int i = 0; i < 5; ++i)
        Update(0.1f);
    EXPECT_NEAR(-10.0f, Value(0), 1e-3f);
}

TEST_F(AudioMixerRuntimeTest, ASnapshotsDefaultTransitionShapesEveryValueFromSourceToTarget)
{
    // The default type lives only in the in-memory image of a constant; values 2 and 3 go from
    // 0 to 1 and from 1 to 0 on the squared curve, at t = 0.25.
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    mixer.snapshots[0].values = {0.0f, 1.0f, 0.0f, 1.0f};
    AudioMixerWriter::Snapshot to;
    to.name = "To";
    to.values = {0.0f, 1.0f, 1.0f, 0.0f};
    mixer.snapshots.push_back(to);
    ASSERT_NE(nullptr, Build(mixer));
    m_Constant->constant->snapshots[1].defaultTransitionType = 2;
    TransitionToSnapshot(m_Runtime, 1, 4.0f);
    Update(1.0f);
    EXPECT_FLOAT_EQ(0.0625f, Value(2));
    EXPECT_FLOAT_EQ(0.9375f, Value(3));
    Update(3.0f);
    EXPECT_EQ(1.0f, Value(2));
    EXPECT_EQ(0.0f, Value(3));
}

TEST_F(AudioMixerRuntimeTest, ALinearTransitionMovesEveryValueOfTheWideBlocksAndTheirTails)
{
    // 39 values: two blocks of sixteen, one of four and three single ones. Each moves 4 in all, so
    // at a quarter of the way it is 1 on from its source; the infinite pairs, one in each part, stay
    // where they are rather than becoming the NaN their difference would give.
    constexpr uint32_t kValues = 39;
    const std::vector<uint32_t> infinite = {5, 18, 33, 37};
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    mixer.snapshots[0].values.resize(kValues);
    AudioMixerWriter::Snapshot to = mixer.snapshots[0];
    to.name = "To";
    for (uint32_t v = 0; v < kValues; ++v)
    {
        mixer.snapshots[0].values[v] = static_cast<float>(v);
        to.values[v] = static_cast<float>(v) + 4.0f;
    }
    for (uint32_t v : infinite)
        mixer.snapshots[0].values[v] = to.values[v] = -std::numeric_limits<float>::infinity();
    mixer.snapshots.push_back(to);
    ASSERT_NE(nullptr, Build(mixer));
    TransitionToSnapshot(m_Runtime, 1, 4.0f);
    Update(1.0f);
    for (uint32_t v = 0; v < kValues; ++v)
    {
        const bool isInfinite = std::find(infinite.begin(), infinite.end(), v) != infinite.end();
        EXPECT_EQ(isInfinite ? -std::numeric_limits<float>::infinity() : static_cast<float>(v) + 1.0f, Value(v)) << v;
    }
}

TEST_F(AudioMixerRuntimeTest, AnUpdateMarksExactlyTheValuesThatMoved)
{
    // Forty values, so that the marks go through the wide path as well as its tail.
    constexpr uint32_t kValues = 40;
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    mixer.snapshots[0].values.resize(kValues, 0.0f);
    AudioMixerWriter::Snapshot moved = mixer.snapshots[0];
    moved.name = "Moved";
    const std::vector<uint32_t> movedIndices = {2, 5, 13, 22, 37, 39};
    for (uint32_t index : movedIndices)
        moved.values[index] = -3.0f;
    mixer.snapshots.push_back(moved);
    ASSERT_NE(nullptr, Build(mixer));
    Update(0.0f);
    Update(0.0f);
    for (uint32_t v = 0; v < kValues; ++v)
        EXPECT_EQ(0, m_Runtime->changedFlags[v]) << v;
    TransitionToSnapshot(m_Runtime, 1, 0.0f);
    Update(0.0f);
    for (uint32_t v = 0; v < kValues; ++v)
    {
        const bool expected = std::find(movedIndices.begin(), movedIndices.end(), v) != movedIndices.end();
        EXPECT_EQ(expected ? 1 : 0, m_Runtime->changedFlags[v]) << v;
        EXPECT_EQ(Value(v), m_Runtime->appliedValues[v]) << v;
    }
}

TEST_F(AudioMixerRuntimeTest, EachTransitionTypeShapesItsParameter)
{
    // Seven parameters from 0 to 1, one of each type (7 is unknown); at t = 0.25.
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    mixer.snapshots[0].values = {0.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0};
    AudioMixerWriter::Snapshot to;
    to.name = "To";
    to.values = {0.0f, 1.0f, 1, 1, 1, 1, 1, 1, 1};
    to.transitions = {{3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {8, 7}};
    mixer.snapshots.push_back(to);
    ASSERT_NE(nullptr, Build(mixer));
    TransitionToSnapshot(m_Runtime, 1, 4.0f);
    Update(1.0f);
    const float u = 0.25f;
    const float expected[] = {u, 0.15625f, u * u, 0.5f, 1.0f, 0.0f, 0.0f};
    for (uint32_t p = 0; p < 7; ++p)
        EXPECT_FLOAT_EQ(expected[p], Value(2 + p)) << p;
    // Jump at the end lands when the time is up.
    Update(3.0f);
    EXPECT_EQ(1.0f, Value(7));
}

TEST_F(AudioMixerRuntimeTest, BlendsWeighSnapshotsAndExposedParametersOverrideThem)
{
    ASSERT_NE(nullptr, Build(AudioMixerWriter::ThreeGroupMixer()));
    // Weights (2, -1, 2) over the two snapshots and the first again: half and half of 0 and 1.
    const int32_t indices[] = {0, 1, 1};
    const float weights[] = {2.0f, -1.0f, 2.0f};
    TransitionToWeightedSnapshots(m_Constant->constant, m_Runtime, indices, weights, 3, 0.0f);
    Update(0.0f);
    EXPECT_FLOAT_EQ(-40.0f, Value(0));
    EXPECT_FLOAT_EQ(-10.0f, Value(4));

    const int32_t music = FindExposedParameterIndex(Constant(), "MusicVolume");
    ASSERT_EQ(0, music);
    EXPECT_EQ(-1, FindExposedParameterIndex(Constant(), "Nothing"));
    TransitionToSnapshot(m_Runtime, 0, 0.0f);
    SetExposedParameter(*m_Runtime, music, -12.0f);
    // The override answers before any update.
    EXPECT_EQ(-12.0f, GetExposedParameterValue(*m_Runtime, music));
    Update(0.0f);
    EXPECT_EQ(-12.0f, Value(2));
    ClearExposedParameter(*m_Runtime, music);
    Update(0.0f);
    EXPECT_FLOAT_EQ(-6.0206f, GetExposedParameterValue(*m_Runtime, music));
    SetExposedParameter(*m_Runtime, 7, 1.0f);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), GetExposedParameterValue(*m_Runtime, 7));

    float overrides[2] = {1.0f, 2.0f};
    EXPECT_FALSE(CopyExposedParametersIn(Constant(), overrides, 1, *m_Runtime));
    EXPECT_FLOAT_EQ(-6.0206f, GetExposedParameterValue(*m_Runtime, music));
    EXPECT_TRUE(CopyExposedParametersIn(Constant(), overrides, 2, *m_Runtime));
    float out[2] = {};
    EXPECT_FALSE(CopyExposedParametersOut(Constant(), *m_Runtime, out, 3));
    EXPECT_TRUE(CopyExposedParametersOut(Constant(), *m_Runtime, out, 2));
    EXPECT_EQ(2.0f, out[1]);
}

TEST_F(AudioMixerRuntimeTest, ASourceRoutedToAMutedGroupReadsZero)
{
    ASSERT_NE(nullptr, Build(MasterAndMusic(0.0f)));
    SoundKit::ChannelGroup* heard = Output(0x1002);
    SetGroupMuted(m_Constant->constant, m_Runtime, 1, true);
    SoundKit::ChannelGroup* silent = Output(0x1002);
    EXPECT_EQ(m_Runtime->muteGroup, silent);
    PlayHalf(silent);
    MixOneBlock();
    EXPECT_EQ(0.0f, MixOneBlock());
    SetGroupMuted(m_Constant->constant, m_Runtime, 1, false);
    EXPECT_EQ(heard, Output(0x1002));
}

TEST_F(AudioMixerRuntimeTest, APluginEffectThatIsNotRegisteredLogsOnceAndNoInstantiationError)
{
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    mixer.pluginNames = {"A", "B", "C", "Missing Plugin"};
    AudioMixerWriter::Effect plugin;
    plugin.type = 1003;
    plugin.group = 0;
    plugin.guid[1] = 0x7003;
    mixer.effects = {plugin};
    LogCapture log;
    ASSERT_NE(nullptr, Build(mixer));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Audio effect Missing Plugin could not be found. Check that the project contains the correct native audio "
              "plugin libraries and that the importer settings are set up correctly.",
              entries[0].message);
    EXPECT_EQ(kLogModeError, entries[0].mode);
    EXPECT_EQ(nullptr, m_Runtime->effectMemory[0].unit);
    // The effect without a unit has no state to read: its float buffer is refused, not looked for.
    float levels[2] = {1.0f, 1.0f};
    EXPECT_FALSE(GetEffectFloatBuffer(Constant(), *m_Runtime, GUID(0, 0x7003, 0, 0), "", levels, 2));
    EXPECT_EQ(1.0f, levels[0]);
}

TEST_F(AudioMixerRuntimeTest, ASendWithoutATargetBufferMakesNothingAndLogsNothing)
{
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    AudioMixerWriter::Effect plain;
    plain.type = -1;
    plain.group = 0;
    AudioMixerWriter::Effect toPlain;
    toPlain.type = -3;
    toPlain.group = 0;
    toPlain.sendTarget = 0;
    AudioMixerWriter::Effect untargeted;
    untargeted.type = -3;
    untargeted.group = 0;
    mixer.effects = {plain, toPlain, untargeted};
    LogCapture log;
    ASSERT_NE(nullptr, Build(mixer));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_NE(nullptr, m_Runtime->effectMemory[0].unit);
    EXPECT_EQ(nullptr, m_Runtime->effectMemory[1].unit);
    EXPECT_EQ(nullptr, m_Runtime->effectMemory[2].unit);
}

TEST_F(AudioMixerRuntimeTest, AKitEffectsWetLevelSplitsTheSignalBetweenTheEffectAndItsDryPath)
{
    // A 5000 Hz highpass takes away all of the constant 0.5 the source plays, so what is heard is
    // the dry share alone: 0.5 * (1 - wet). An effect without a wet level has no dry path.
    struct Case
    {
        float wetDecibels;
        float heard;
    };
    const Case cases[] = {{-20.0f, 0.5f * 0.9f}, {-6.0206f, 0.5f * 0.5f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wetDecibels);
        AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
        mixer.snapshots[0].values.push_back(c.wetDecibels);
        AudioMixerWriter::Effect highpass;
        highpass.type = SoundKit::kDSPTypeHighpass;
        highpass.group = 0;
        highpass.wetMixLevel = 2;
        mixer.effects = {highpass};
        ASSERT_NE(nullptr, Build(mixer));
        ASSERT_NE(nullptr, m_Runtime->effectMemory[0].unit);
        EXPECT_NE(nullptr, m_Runtime->effectMemory[0].wetConnection);
        EXPECT_NE(nullptr, m_Runtime->effectMemory[0].dryConnection);
        PlayHalf(Output(0x1001));
        for (int block = 0; block < 4; ++block)
            MixOneBlock();
        EXPECT_NEAR(c.heard, MixOneBlock(), 2e-3f);
        m_Channel->stop();
        m_Channel = nullptr;
        m_Sound->release();
        m_Sound = nullptr;
    }

    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    AudioMixerWriter::Effect whole;
    whole.type = SoundKit::kDSPTypeHighpass;
    whole.group = 0;
    mixer.effects = {whole};
    ASSERT_NE(nullptr, Build(mixer));
    ASSERT_NE(nullptr, m_Runtime->effectMemory[0].unit);
    EXPECT_EQ(nullptr, m_Runtime->effectMemory[0].wetConnection);
    EXPECT_EQ(nullptr, m_Runtime->effectMemory[0].dryConnection);
}

TEST_F(AudioMixerRuntimeTest, ASendIntoAReceiveCarriesItsGroupsSignalIntoTheOther)
{
    // Music sends everything to a Receive on Master; Music itself is silent at -80 dB, so what is
    // heard is the sent copy alone, added once at Master.
    AudioMixerWriter::Mixer mixer = MasterAndMusic(-80.0f);
    mixer.snapshots[0].values.push_back(0.0f);
    mixer.sideChainBuffers = 1;
    AudioMixerWriter::Effect receive;
    receive.type = -4;
    receive.group = 0;
    AudioMixerWriter::Effect send;
    send.type = -3;
    send.group = 1;
    send.sendTarget = 0;
    send.wetMixLevel = 3;
    mixer.effects = {receive, send};
    ASSERT_NE(nullptr, Build(mixer));
    ASSERT_NE(nullptr, m_Runtime->effectMemory[1].unit);
    EXPECT_EQ(m_Runtime->effectMemory[0].sideChain, m_Runtime->effectMemory[1].sideChain);
    EXPECT_EQ(1.0f, m_Runtime->effectMemory[1].wetLevel.load());
    PlayHalf(Output(0x1002));
    MixOneBlock();
    MixOneBlock();
    EXPECT_NEAR(0.5f, MixOneBlock(), 1e-6f);
}

// The stored side-chain count only has to cover the effects that read a side-chain: the runtime
// sets up one slice for each of them and no more, so a surplus costs nothing and the mixer plays as
// with the exact count; one warning says both counts. The exact count says nothing, and a mixer
// without readers gets no side-chain memory whatever it stores.
TEST_F(AudioMixerRuntimeTest, ASurplusOfStoredSideChainBuffersSetsUpOnlyTheSlicesTheEffectsUse)
{
    AudioMixerWriter::Mixer mixer = MasterAndMusic(-80.0f);
    mixer.snapshots[0].values.push_back(0.0f);
    AudioMixerWriter::Effect receive;
    receive.type = -4;
    receive.group = 0;
    AudioMixerWriter::Effect send;
    send.type = -3;
    send.group = 1;
    send.sendTarget = 0;
    send.wetMixLevel = 3;
    mixer.effects = {receive, send};
    mixer.sideChainBuffers = 1;
    ASSERT_NE(nullptr, Build(mixer));
    const size_t exactBytes = m_Constant->allocator.LiveBytes();
    ASSERT_NE(nullptr, Build(OneGroup(0.0f)));
    const size_t withoutReaderBytes = m_Constant->allocator.LiveBytes();

    struct Case
    {
        bool withReader;
        uint32_t stored;
    };
    for (const Case c : {Case{true, 1}, Case{true, 2}, Case{true, 32768}, Case{true, 0xFFFFFFFFu}, Case{false, 0},
                         Case{false, 1}, Case{false, 32768}})
    {
        SCOPED_TRACE((c.withReader ? "one reader, " : "no reader, ") + std::to_string(c.stored) + " stored");
        AudioMixerWriter::Mixer stored = c.withReader ? mixer : OneGroup(0.0f);
        stored.sideChainBuffers = c.stored;
        LogCapture log;
        ASSERT_NE(nullptr, Build(stored));
        const uint32_t used = c.withReader ? 1 : 0;
        const std::string warning = "AudioMixer: the mixer stores " + std::to_string(c.stored) +
                                    " side-chain buffers but its effects use " + std::to_string(used) +
                                    "; only those are set up";
        EXPECT_EQ(c.stored > used ? 1 : 0, log.Count(warning));
        EXPECT_EQ(c.stored > used ? 1u : 0u, log.Entries().size());
        EXPECT_EQ(c.withReader ? exactBytes : withoutReaderBytes, m_Constant->allocator.LiveBytes());
        if (!c.withReader)
        {
            EXPECT_EQ(nullptr, m_Runtime->sideChainMemory);
            continue;
        }
        EXPECT_EQ(m_Runtime->sideChainMemory, m_Runtime->effectMemory[0].sideChain);
        EXPECT_EQ(m_Runtime->effectMemory[0].sideChain, m_Runtime->effectMemory[1].sideChain);
        PlayHalf(Output(0x1002));
        MixOneBlock();
        MixOneBlock();
        EXPECT_NEAR(0.5f, MixOneBlock(), 1e-6f);
        m_Channel->stop();
        m_Channel = nullptr;
        m_Sound->release();
        m_Sound = nullptr;
    }
}

// The audio core's test plug-in, registered as a loaded native plug-in while it lives.
struct RegisteredTestPlugin
{
    RegisteredTestPlugin()
    {
        ClearPreloadedNativePlugins();
        library = dlopen(ZANTH_AUDIO_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr)
            RegisterPlugin(library, "AudioEffectTestPlugin", ZANTH_AUDIO_TEST_PLUGIN_PATH, nullptr, nullptr,
                           dlsym(library, "ZanthGetAudioEffectDefinitions"), nullptr, nullptr);
    }
    ~RegisteredTestPlugin() { ClearPreloadedNativePlugins(); }
    void* library = nullptr;
};

// A plug-in reads a side-chain when its definition says so: of the plug-in's "Test Gain" and
// "Test SideChain", found by their places among the mixer's plug-in names (types 1000 and 1001), only
// the second takes a slice. So the side-chain count must cover it, and a surplus warns.
TEST_F(AudioMixerRuntimeTest, ASideChainPluginTakesTheOnlySliceAndCountsAgainstTheStoredBuffers)
{
    RegisteredTestPlugin plugin;
    ASSERT_NE(nullptr, plugin.library) << dlerror();
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    mixer.pluginNames = {"Test Gain", "Test SideChain"};
    AudioMixerWriter::Effect gain;
    gain.type = 1000;
    gain.group = 0;
    AudioMixerWriter::Effect sideChain = gain;
    sideChain.type = 1001;
    mixer.effects = {gain, sideChain};
    for (const uint32_t stored : {0u, 1u, 2u})
    {
        SCOPED_TRACE(std::to_string(stored) + " stored");
        mixer.sideChainBuffers = stored;
        LogCapture log;
        if (stored == 0)
        {
            m_Constant = std::make_unique<TestMixerConstant>(mixer);
            std::string error;
            EXPECT_EQ(nullptr, CreateMixerRuntime(m_Constant->constant, Kit(), m_Constant->allocator, 0, true, &error));
            EXPECT_EQ("1 effects read a side-chain, the mixer has 0 buffers", error);
            continue;
        }
        ASSERT_NE(nullptr, Build(mixer));
        EXPECT_NE(nullptr, m_Runtime->effectMemory[0].unit);
        EXPECT_NE(nullptr, m_Runtime->effectMemory[1].unit);
        EXPECT_EQ(nullptr, m_Runtime->effectMemory[0].sideChain);
        ASSERT_NE(nullptr, m_Runtime->sideChainMemory);
        EXPECT_EQ(m_Runtime->sideChainMemory, m_Runtime->effectMemory[1].sideChain);
        EXPECT_EQ(stored == 2 ? 1 : 0,
                  log.Count("AudioMixer: the mixer stores 2 side-chain buffers but its effects use 1; only those are set up"));
        EXPECT_EQ(stored == 2 ? 1u : 0u, log.Entries().size());
    }
}

TEST_F(AudioMixerRuntimeTest, AQuietMixerSuspendsOnceItsHoldOffRunsOutAndMetersSilence)
{
    ASSERT_NE(nullptr, Build(OneGroup(0.0f)));
    const float threshold = 1e-8f;
    FaderMeterState& master = m_Runtime->groupFaderStates[0];
    // A playing source keeps the mixer awake and re-arms a second of hold-off.
    PlayHalf(Output(0x1001));
    Update(0.02f, threshold);
    EXPECT_FALSE(IsMixerSuspended(m_Runtime));
    EXPECT_EQ(OutputRate(), master.holdOff.load());
    MixOneBlock();
    MixOneBlock();
    float levels[kGroupMeterLevelCount];
    EXPECT_EQ(2, GetGroupMeterLevels(Constant(), *m_Runtime, Group(0x1001), false, levels));
    EXPECT_GT(levels[0], -80.0f);
    EXPECT_EQ(-80.0f, levels[2]);
    // The held levels sit after the eight channels and the frame level: channel k's at 9 + k, the frame's at 17.
    EXPECT_NEAR(10.0f * std::log10(master.channelMeters[0].meanSquareHold), levels[9], 1e-4f);
    EXPECT_NEAR(10.0f * std::log10(master.frameMeanSquareHold), levels[17], 1e-4f);
    EXPECT_EQ(-80.0f, levels[11]);
    EXPECT_EQ(0, GetGroupMeterLevels(Constant(), *m_Runtime, Group(0x9999), false, levels));

    m_Channel->stop();
    m_Channel = nullptr;
    // Blocks of silence count the hold-off down and let the level fall.
    for (int i = 0; i < 1000 && master.holdOff.load() != 0; ++i)
        MixOneBlock();
    ASSERT_EQ(0, master.holdOff.load());
    for (int i = 0; i < 1000 && !(master.overallLevel.load() < threshold); ++i)
        MixOneBlock();
    Update(0.02f, 0.0f);
    EXPECT_FALSE(IsMixerSuspended(m_Runtime));
    Update(0.02f, threshold);
    EXPECT_TRUE(IsMixerSuspended(m_Runtime));
    EXPECT_EQ(-1, master.holdOff.load());
    for (float& level : levels)
        level = 0.0f;
    EXPECT_EQ(2, GetGroupMeterLevels(Constant(), *m_Runtime, Group(0x1001), false, levels));
    for (float level : levels)
        EXPECT_EQ(-80.0f, level);
    // A source starting wakes it.
    PlayHalf(Output(0x1001));
    Update(0.02f, threshold);
    EXPECT_FALSE(IsMixerSuspended(m_Runtime));
}

// Asking for the embedded fader's meter reads it only where an embedded fader carries the group's
// gain (the writer's three groups each have one); elsewhere the group's own fader answers.
TEST_F(AudioMixerRuntimeTest, TheEmbeddedFadersMeterAnswersOnlyWhereOneCarriesTheGain)
{
    struct Case
    {
        const char* name;
        AudioMixerWriter::Mixer mixer;
        float embeddedLevel;
    };
    const Case cases[] = {{"without an embedded fader", OneGroup(0.0f), -40.0f},
                          {"with an embedded fader", AudioMixerWriter::ThreeGroupMixer(), -20.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, Build(c.mixer));
        SetMixerSuspended(m_Runtime, false);
        ASSERT_FALSE(IsMixerSuspended(m_Runtime));
        // Mean squares of 10^-2 and 10^-4 meter -20 dB and -40 dB.
        m_Runtime->embeddedFaderStates[0].channelMeters[0].meanSquare = 0.01f;
        m_Runtime->groupFaderStates[0].channelMeters[0].meanSquare = 0.0001f;
        float levels[kGroupMeterLevelCount];
        ASSERT_EQ(2, GetGroupMeterLevels(Constant(), *m_Runtime, Group(0x1001), true, levels));
        EXPECT_NEAR(c.embeddedLevel, levels[0], 1e-4f);
        ASSERT_EQ(2, GetGroupMeterLevels(Constant(), *m_Runtime, Group(0x1001), false, levels));
        EXPECT_NEAR(-40.0f, levels[0], 1e-4f);
    }
}

// Only the values that changed since the last update are flagged and pushed, wherever they lie in
// the value array: 40 exposed values, each in turn given a new override.
TEST_F(AudioMixerRuntimeTest, AnUpdateFlagsExactlyTheValueThatChangedAtEveryPlaceOfALongArray)
{
    const uint32_t count = 40;
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    mixer.snapshots[0].values.resize(count, 0.0f);
    for (uint32_t v = 0; v < count; ++v)
        mixer.exposed.push_back({"Value" + std::to_string(v), v});
    ASSERT_NE(nullptr, Build(mixer));
    Update(0.02f);
    for (uint32_t changed = 0; changed < count; ++changed)
    {
        SCOPED_TRACE("value " + std::to_string(changed));
        const int32_t exposed = FindExposedParameterIndex(Constant(), ("Value" + std::to_string(changed)).c_str());
        ASSERT_GE(exposed, 0);
        SetExposedParameter(*m_Runtime, exposed, -3.0f - float(changed));
        Update(0.02f);
        for (uint32_t v = 0; v < count; ++v)
            EXPECT_EQ(v == changed ? 1 : 0, m_Runtime->changedFlags[v]) << v;
        EXPECT_EQ(-3.0f - float(changed), Value(changed));
    }
    Update(0.02f);
    for (uint32_t v = 0; v < count; ++v)
        EXPECT_EQ(0, m_Runtime->changedFlags[v]) << v;
}

TEST_F(AudioMixerRuntimeTest, GroupQueriesFollowThePathsFromTheRoot)
{
    AudioMixerWriter::Mixer mixer = AudioMixerWriter::ThreeGroupMixer();
    // Drums under Music: /Master, /Master/Music, /Master/Effects, /Master/Music/Drums.
    AudioMixerWriter::Group drums = mixer.groups[1];
    drums.name = "Drums";
    drums.parent = 1;
    drums.guid[0] = 0x1004;
    mixer.groups.push_back(drums);
    ASSERT_NE(nullptr, Build(mixer));
    EXPECT_EQ("Music", GetGroupNameByGUID(Constant(), Group(0x1002)));
    EXPECT_EQ("/Master/Music/Drums", GetGroupPathByGUID(Constant(), Group(0x1004)));
    EXPECT_EQ("/Master", GetGroupPathByGUID(Constant(), Group(0x1001)));
    EXPECT_EQ("", GetGroupNameByGUID(Constant(), Group(0x4444)));
    EXPECT_EQ("", GetGroupPathByGUID(Constant(), Group(0x4444)));
    std::vector<GUID> found;
    FindGroupsMatchingPath(Constant(), "Music", found);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(Group(0x1002), found[0]);
    EXPECT_EQ(Group(0x1004), found[1]);
    FindGroupsMatchingPath(Constant(), "", found);
    EXPECT_EQ(4u, found.size());
    FindGroupsMatchingPath(Constant(), "music", found);
    EXPECT_TRUE(found.empty());
}

TEST(AudioMixerGroupSearch, TheSearchStaysWithinTheGroupCount)
{
    // Three groups under Master in memory; counted as two, the third is none of the mixer's.
    TestMixerConstant three(AudioMixerWriter::ThreeGroupMixer());
    AudioMixerConstant& constant = *three.constant;
    ASSERT_EQ(3u, constant.numGroups);
    std::vector<GUID> found;
    FindGroupsMatchingPath(constant, "", found);
    EXPECT_EQ(3u, found.size());
    constant.numGroups = 2;
    FindGroupsMatchingPath(constant, "", found);
    constant.numGroups = 3;
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(constant.groupGUIDs[0], found[0]);
    EXPECT_EQ(constant.groupGUIDs[1], found[1]);
}

TEST_F(AudioMixerRuntimeTest, EveryRefusedConstantBuildsNoRuntime)
{
    using Mixer = AudioMixerWriter::Mixer;
    struct Case
    {
        const char* name;
        void (*spoil)(Mixer&);
    };
    const Case cases[] = {
        {"group 0 with a parent", [](Mixer& m) { m.groups[0].parent = 1; }},
        {"a parent outside the groups", [](Mixer& m) { m.groups[1].parent = 9; }},
        {"parents in a loop",
         [](Mixer& m) {
             m.groups[1].parent = 2;
             m.groups[2].parent = 1;
         }},
        {"a volume past the values", [](Mixer& m) { m.groups[1].volumeIndex = 5; }},
        {"a pitch past the values", [](Mixer& m) { m.groups[2].pitchIndex = 99; }},
        {"a wet level past the values", [](Mixer& m) { m.effects[0].wetMixLevel = 5; }},
        {"an effect parameter past the values", [](Mixer& m) { m.effects[0].parameters = {0, 5}; }},
        {"an exposed parameter past the values", [](Mixer& m) { m.exposed[0].parameter = 5; }},
        {"a transition past the values", [](Mixer& m) { m.snapshots[1].transitions = {{5, 1}}; }},
        {"a snapshot of another value count", [](Mixer& m) { m.snapshots[1].values.pop_back(); }},
        {"an effect on no group", [](Mixer& m) { m.effects[0].group = 0xFFFFFFFFu; }},
        {"an effect on a group outside", [](Mixer& m) { m.effects[0].group = 3; }},
        {"a send target outside the effects", [](Mixer& m) { m.effects[0].sendTarget = 3; }},
        {"a previous effect outside the effects", [](Mixer& m) { m.effects[1].previous = 7; }},
        {"effect type 0", [](Mixer& m) { m.effects[0].type = 0; }},
        {"a plug-in past the names", [](Mixer& m) { m.effects[0].type = 1000; }},
        {"more side-chain readers than buffers",
         [](Mixer& m) {
             m.effects[0].type = -4;
             m.effects[1].type = -5;
             m.sideChainBuffers = 1;
         }},
        {"no groups", [](Mixer& m) { m = Mixer(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mixer mixer = AudioMixerWriter::ThreeGroupMixer();
        c.spoil(mixer);
        TestMixerConstant constant(mixer);
        std::string error;
        EXPECT_EQ(nullptr, CreateMixerRuntime(constant.constant, Kit(), constant.allocator, 0, true, &error));
        EXPECT_FALSE(error.empty());
    }
    // Names the writer always terminates, spoilt after the read: fewer names than groups, and a
    // last name without its terminator.
    for (const bool lastName : {false, true})
    {
        SCOPED_TRACE(lastName ? "no terminator at the end" : "fewer names than groups");
        TestMixerConstant constant(AudioMixerWriter::ThreeGroupMixer());
        char* names = constant.constant->groupNameBuffer.Get();
        const uint32_t size = constant.constant->groupNameBufferSize;
        names[lastName ? size - 1 : strlen(names)] = 'x';
        std::string error;
        EXPECT_EQ(nullptr, CreateMixerRuntime(constant.constant, Kit(), constant.allocator, 0, true, &error));
        EXPECT_FALSE(error.empty());
    }
    // The unspoilt mixer builds.
    EXPECT_NE(nullptr, Build(AudioMixerWriter::ThreeGroupMixer()));
}

TEST_F(AudioMixerRuntimeTest, ADuckVolumesFloatBufferAnswersTrueWhenItsCallbackSucceeds)
{
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    // Threshold, ratio, attack, release, make-up, knee and mix from the snapshot's values 2-8.
    mixer.snapshots[0].values.insert(mixer.snapshots[0].values.end(), {-10.0f, 0.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f});
    mixer.sideChainBuffers = 1;
    AudioMixerWriter::Effect duck;
    duck.type = -5;
    duck.group = 0;
    duck.parameters = {2, 3, 4, 5, 6, 7, 8};
    duck.guid[1] = 0x7001;
    mixer.effects = {duck};
    ASSERT_NE(nullptr, Build(mixer));
    ASSERT_NE(nullptr, m_Runtime->effectMemory[0].unit);
    ASSERT_NE(nullptr, m_Runtime->effectMemory[0].sideChain);
    float levels[2] = {1.0f, 1.0f};
    EXPECT_TRUE(GetEffectFloatBuffer(Constant(), *m_Runtime, GUID(0, 0x7001, 0, 0), "", levels, 2));
    // Nothing processed yet: both levels are negative infinity.
    EXPECT_TRUE(std::isinf(levels[0]) && levels[0] < 0.0f);
    EXPECT_FALSE(GetEffectFloatBuffer(Constant(), *m_Runtime, GUID(0, 0x7002, 0, 0), "", levels, 2));
    // The unit's usage figure passes through as it is; no unit has processed a block yet.
    EXPECT_EQ(0.0f, GetEffectUnitUsage(Constant(), *m_Runtime, GUID(0, 0x7001, 0, 0)));
    EXPECT_EQ(0.0f, GetEffectUnitUsage(Constant(), *m_Runtime, GUID(0, 0x7002, 0, 0)));
    PlayHalf(Output(0x1001));
    MixOneBlock();
    uint16_t kitUsage = 0;
    ASSERT_EQ(SoundKit::kOK, m_Runtime->effectMemory[0].unit->getUsage(&kitUsage));
    EXPECT_EQ(static_cast<float>(kitUsage), GetEffectUnitUsage(Constant(), *m_Runtime, GUID(0, 0x7001, 0, 0)));
    // The kit refuses the stored ratio of 0 (outside the row), so the unit keeps its default of 2.
    void* userData = nullptr;
    ASSERT_EQ(SoundKit::kOK, m_Runtime->effectMemory[0].unit->getUserData(&userData));
    const AudioEffectState* state = static_cast<const AudioEffectState*>(userData);
    const DuckVolumeState* duckState = static_cast<const DuckVolumeState*>(state->effectData);
    EXPECT_EQ(2.0f, duckState->parameters[kDuckVolumeRatio].load());
    EXPECT_EQ(-10.0f, duckState->parameters[kDuckVolumeThreshold].load());
}

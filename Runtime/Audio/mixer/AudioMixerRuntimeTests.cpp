// The least mixer runtime over the kit's buffer output: group faders and pitch, snapshot transitions
// of every type, blends, exposed overrides, muted groups, suspension and the group queries.

#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include "Runtime/Audio/Testing/AudioMixerTestSupport.h"
#include "Runtime/Audio/Testing/AudioTestSupport.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

class AudioMixerRuntimeTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        m_Manager->AfterLoad(0);
        ASSERT_NE(nullptr, Kit());
    }
    void TearDown() override
    {
        if (m_Channel != nullptr)
            m_Channel->stop();
        if (m_Sound != nullptr)
            m_Sound->release();
        if (m_Runtime != nullptr)
            AudioMixerRuntime::Destroy(m_Runtime, *m_Constant->constant, Kit(), m_Constant->allocator);
        m_Constant.reset();
        AudioManagerFixture::TearDown();
    }
    AudioMixerRuntime* Build(const AudioMixerWriter::Mixer& mixer, int32_t start = 0)
    {
        m_Constant = std::make_unique<TestMixerConstant>(mixer);
        m_Runtime = AudioMixerRuntime::Create(*m_Constant->constant, Kit(), m_Constant->allocator, start, true);
        if (m_Runtime != nullptr)
            AudioMixerRuntime::ConnectMasterOutput(*m_Constant->constant, *m_Runtime,
                                                   m_Manager->GetChannelGroup_FX_UseVolume());
        return m_Runtime;
    }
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
    AudioMixerRuntime* m_Runtime = nullptr;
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
} // namespace

TEST_F(AudioMixerRuntimeTest, AMasterFaderOfMinusSixDecibelsHalvesTheSource)
{
    ASSERT_NE(nullptr, Build(OneGroup(-6.0206f)));
    SoundKit::ChannelGroup* group = AudioMixerRuntime::GetGroupChannelGroup(Constant(), *m_Runtime, Group(0x1001));
    ASSERT_NE(nullptr, group);
    PlayHalf(group);
    MixOneBlock();
    EXPECT_NEAR(0.25f, MixOneBlock(), 1e-6f);
    EXPECT_EQ(nullptr, AudioMixerRuntime::GetGroupChannelGroup(Constant(), *m_Runtime, Group(0x9999)));
}

TEST_F(AudioMixerRuntimeTest, ALinearTransitionIsHalfwayAtHalfItsTime)
{
    AudioMixerWriter::Mixer mixer = OneGroup(0.0f);
    AudioMixerWriter::Snapshot silent;
    silent.name = "Silent";
    silent.values = {-80.0f, 1.0f};
    mixer.snapshots.push_back(silent);
    ASSERT_NE(nullptr, Build(mixer));
    PlayHalf(AudioMixerRuntime::GetGroupChannelGroup(Constant(), *m_Runtime, Group(0x1001)));
    const int32_t target = AudioMixerRuntime::FindSnapshot(Constant(), "Silent");
    ASSERT_EQ(1, target);
    EXPECT_EQ(-1, AudioMixerRuntime::FindSnapshot(Constant(), "silent"));
    AudioMixerRuntime::TransitionToSnapshot(*m_Runtime, target, 1.0f);
    for (int i = 0; i < 5; ++i)
        AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.1f, Kit(), 0.0f);
    EXPECT_NEAR(-40.0f, AudioMixerRuntime::GetParameterValue(*m_Runtime, 0), 1e-4f);
    MixOneBlock();
    EXPECT_NEAR(0.5f * 0.01f, MixOneBlock(), 1e-6f);
    for (int i = 0; i < 6; ++i)
        AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.1f, Kit(), 0.0f);
    EXPECT_EQ(-80.0f, AudioMixerRuntime::GetParameterValue(*m_Runtime, 0));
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
    AudioMixerRuntime::TransitionToSnapshot(*m_Runtime, 1, 4.0f);
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 1.0f, Kit(), 0.0f);
    const float u = 0.25f;
    const float expected[] = {u, 3 * u * u - 2 * u * u * u, u * u, 0.5f, 1.0f, 0.0f, 0.0f};
    for (uint32_t p = 0; p < 7; ++p)
        EXPECT_FLOAT_EQ(expected[p], AudioMixerRuntime::GetParameterValue(*m_Runtime, 2 + p)) << p;
    // Jump at the end lands when the time is up.
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 3.0f, Kit(), 0.0f);
    EXPECT_EQ(1.0f, AudioMixerRuntime::GetParameterValue(*m_Runtime, 7));
}

TEST_F(AudioMixerRuntimeTest, BlendsWeighSnapshotsAndExposedParametersOverrideThem)
{
    ASSERT_NE(nullptr, Build(AudioMixerWriter::ThreeGroupMixer()));
    // Weights (2, -1, 2) over the two snapshots and the first again: half and half of 0 and 1.
    const int32_t indices[] = {0, 1, 1};
    const float weights[] = {2.0f, -1.0f, 2.0f};
    AudioMixerRuntime::TransitionToSnapshots(Constant(), *m_Runtime, indices, weights, 3, 0.0f);
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.0f, Kit(), 0.0f);
    EXPECT_FLOAT_EQ(-40.0f, AudioMixerRuntime::GetParameterValue(*m_Runtime, 0));
    EXPECT_FLOAT_EQ(-10.0f, AudioMixerRuntime::GetParameterValue(*m_Runtime, 4));
    const float zero[] = {0.0f, 0.0f};
    AudioMixerRuntime::TransitionToSnapshots(Constant(), *m_Runtime, indices, zero, 2, 0.0f);
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.0f, Kit(), 0.0f);
    EXPECT_EQ(0.0f, AudioMixerRuntime::GetParameterValue(*m_Runtime, 1));

    const int32_t music = AudioMixerRuntime::FindExposedParameter(Constant(), "MusicVolume");
    ASSERT_EQ(0, music);
    EXPECT_EQ(-1, AudioMixerRuntime::FindExposedParameter(Constant(), "Nothing"));
    AudioMixerRuntime::TransitionToSnapshot(*m_Runtime, 0, 0.0f);
    AudioMixerRuntime::SetExposedParameter(*m_Runtime, music, -12.0f);
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.0f, Kit(), 0.0f);
    EXPECT_EQ(-12.0f, AudioMixerRuntime::GetParameterValue(*m_Runtime, 2));
    EXPECT_EQ(-12.0f, AudioMixerRuntime::GetExposedParameter(*m_Runtime, music));
    AudioMixerRuntime::ClearExposedParameter(*m_Runtime, music);
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.0f, Kit(), 0.0f);
    EXPECT_EQ(-6.0206f, AudioMixerRuntime::GetExposedParameter(*m_Runtime, music));
    AudioMixerRuntime::SetExposedParameter(*m_Runtime, 7, 1.0f);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), AudioMixerRuntime::GetExposedParameter(*m_Runtime, 7));
}

TEST_F(AudioMixerRuntimeTest, AMutedGroupHandsOutTheSilentChannelGroup)
{
    ASSERT_NE(nullptr, Build(OneGroup(0.0f)));
    SoundKit::ChannelGroup* heard = AudioMixerRuntime::GetGroupChannelGroup(Constant(), *m_Runtime, Group(0x1001));
    AudioMixerRuntime::SetGroupMuted(Constant(), *m_Runtime, 0, true);
    SoundKit::ChannelGroup* silent = AudioMixerRuntime::GetGroupChannelGroup(Constant(), *m_Runtime, Group(0x1001));
    ASSERT_NE(heard, silent);
    PlayHalf(silent);
    MixOneBlock();
    EXPECT_EQ(0.0f, MixOneBlock());
    AudioMixerRuntime::SetGroupMuted(Constant(), *m_Runtime, 0, false);
    EXPECT_EQ(heard, AudioMixerRuntime::GetGroupChannelGroup(Constant(), *m_Runtime, Group(0x1001)));
}

TEST_F(AudioMixerRuntimeTest, AQuietMixerSuspendsOnlyAfterABlockAndResumesWhenWoken)
{
    ASSERT_NE(nullptr, Build(OneGroup(0.0f)));
    const float threshold = 1e-8f;
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.02f, Kit(), threshold);
    EXPECT_FALSE(AudioMixerRuntime::IsSuspended(*m_Runtime));
    MixOneBlock();
    // A threshold of 0 never suspends.
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.02f, Kit(), 0.0f);
    EXPECT_FALSE(AudioMixerRuntime::IsSuspended(*m_Runtime));
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.02f, Kit(), threshold);
    EXPECT_TRUE(AudioMixerRuntime::IsSuspended(*m_Runtime));
    // Suspended, a playing source is not heard.
    PlayHalf(AudioMixerRuntime::GetGroupChannelGroup(Constant(), *m_Runtime, Group(0x1001)));
    EXPECT_EQ(0.0f, MixOneBlock());
    AudioMixerRuntime::SetSuspended(*m_Runtime, false);
    EXPECT_FALSE(AudioMixerRuntime::IsSuspended(*m_Runtime));
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.02f, Kit(), threshold);
    MixOneBlock();
    EXPECT_EQ(0.5f, MixOneBlock());
    // Heard, it stays awake.
    AudioMixerRuntime::Update(Constant(), *m_Runtime, 0.02f, Kit(), threshold);
    EXPECT_FALSE(AudioMixerRuntime::IsSuspended(*m_Runtime));
}

TEST_F(AudioMixerRuntimeTest, GroupQueriesFollowThePathsFromTheRoot)
{
    ASSERT_NE(nullptr, Build(AudioMixerWriter::ThreeGroupMixer()));
    EXPECT_EQ("Music", AudioMixerRuntime::GetGroupName(Constant(), Group(0x1002)));
    EXPECT_EQ("/Master/Effects", AudioMixerRuntime::GetGroupPath(Constant(), Group(0x1003)));
    EXPECT_EQ("/Master", AudioMixerRuntime::GetGroupPath(Constant(), Group(0x1001)));
    EXPECT_EQ("", AudioMixerRuntime::GetGroupName(Constant(), Group(0x4444)));
    EXPECT_EQ("", AudioMixerRuntime::GetGroupPath(Constant(), Group(0x4444)));
    std::vector<GUID> found;
    AudioMixerRuntime::FindGroupsByPath(Constant(), "Master", found);
    EXPECT_EQ(3u, found.size());
    found.clear();
    AudioMixerRuntime::FindGroupsByPath(Constant(), "ic", found);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(Group(0x1002), found[0]);
    found.clear();
    AudioMixerRuntime::FindGroupsByPath(Constant(), "music", found);
    EXPECT_TRUE(found.empty());
}

TEST_F(AudioMixerRuntimeTest, ARefusedConstantBuildsNothing)
{
    AudioMixerWriter::Mixer loop = AudioMixerWriter::ThreeGroupMixer();
    loop.groups[1].parent = 2;
    loop.groups[2].parent = 1;
    EXPECT_EQ(nullptr, Build(loop));
    EXPECT_EQ(nullptr, Build(AudioMixerWriter::ThreeGroupMixer(), 2));
    EXPECT_EQ(nullptr, Build(AudioMixerWriter::Mixer()));
}

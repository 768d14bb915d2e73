// The built-in effects and the global reverb: the room's shelves and reflections, low pass, echo,
// chorus and delay lines, a channel's reverb levels, and the reverb across a close and init.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
// Room HF and Room LF shape the room effect above and below their references: fed a constant
// signal, once the late reverb has settled (a decay of a tenth of a second, run for more than a
// second), cutting the high frequencies leaves the room effect as it was, and cutting the low ones
// takes it away as if there were no room.
TEST_F(KitTest, TheRoomsShelvesCutAConstantSignalOnlyBelowTheirReference)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    Sound* constant = MemorySound(SoundBankWriter::MakeWav(
        SoundBankWriter::EncodePCM(std::vector<float>(80 * kBlock * 2, 0.1f), kFormatPCMFloat), kFormatPCMFloat, 2, kRate));
    const struct
    {
        const char* what;
        float room, roomHF, roomLF; // mB
    } runs[] = {{"kept", 0.0f, 0.0f, 0.0f},
                {"high frequencies cut", 0.0f, -10000.0f, 0.0f},
                {"low frequencies cut", 0.0f, 0.0f, -10000.0f},
                {"no room", -10000.0f, 0.0f, 0.0f}};
    std::vector<float> settled[4];
    for (int i = 0; i < 4; ++i)
    {
        DSP* reverb = nullptr;
        ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeSFXReverb, &reverb));
        ASSERT_EQ(kOK, reverb->setParameter(1, runs[i].room));
        ASSERT_EQ(kOK, reverb->setParameter(2, runs[i].roomHF));
        ASSERT_EQ(kOK, reverb->setParameter(12, runs[i].roomLF));
        ASSERT_EQ(kOK, reverb->setParameter(3, 0.1f)); // decay time, s
        ASSERT_EQ(kOK, master->addDSP(reverb, nullptr));
        Channel* channel = Play(constant);
        ASSERT_NE(nullptr, channel);
        Mix(60);
        settled[i] = Mix(1);
        ASSERT_EQ(kOK, channel->stop());
        ASSERT_EQ(kOK, reverb->remove());
        ASSERT_EQ(kOK, reverb->release());
        ASSERT_EQ(settled[0].size(), settled[i].size()) << runs[i].what;
    }
    ASSERT_GT(std::fabs(settled[0][0] - settled[3][0]), 1e-3f) << "the room effect must be heard";
    for (size_t i = 0; i < settled[0].size(); ++i)
    {
        ASSERT_NEAR(settled[0][i], settled[1][i], 1e-4f) << runs[1].what << " " << i;
        ASSERT_NEAR(settled[3][i], settled[2][i], 1e-4f) << runs[2].what << " " << i;
    }
}

// The room's first reflection comes its delay after the sound, the delay held to 0 to 0.3 s:
// the first frame that the reflections alone make sounds later by exactly the delay's frames.
TEST_F(KitTest, TheFirstReflectionComesItsDelayAfterTheSound)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    std::vector<float> impulse(20 * kBlock * 2, 0.0f);
    impulse[0] = impulse[1] = 1.0f;
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(impulse, kFormatPCMFloat), kFormatPCMFloat, 2, kRate);
    const auto firstSound = [&](float delay) {
        DSP* reverb = nullptr;
        EXPECT_EQ(kOK, m_System->createDSPByType(kDSPTypeSFXReverb, &reverb));
        if (reverb == nullptr)
            return size_t(0);
        EXPECT_EQ(kOK, reverb->setParameter(kReverbDryLevel, -10000.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbRoom, 0.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbReflectionsLevel, 0.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbReverbLevel, -10000.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbReflectionsDelay, delay));
        EXPECT_EQ(kOK, master->addDSP(reverb, nullptr));
        Play(MemorySound(wav));
        const std::vector<float> mixed = Mix(16);
        size_t frame = 0;
        while (frame < mixed.size() / 2 && mixed[2 * frame] == 0.0f)
            ++frame;
        reverb->remove();
        reverb->release();
        return frame;
    };
    const size_t undelayed = firstSound(0.0f);
    ASSERT_LT(undelayed, static_cast<size_t>(kBlock)) << "the reflections must be heard";
    for (float delay : {0.02f, 0.1f, 0.3f})
        EXPECT_EQ(undelayed + static_cast<size_t>(delay * kRate), firstSound(delay)) << delay;
}

// A tone at half the rate reaches the room's reflections whole while both shelves are open; the
// high shelf cut leaves only what its one-pole low pass lets through at that frequency,
// (1 - c) / (1 + c) of it with c = exp(-2 pi 5000 / 48000). Dry and late parts are off, so the
// output is the reflections alone, and their ratio is that of the shaped tones.
TEST_F(KitTest, ATopToneReachesTheRoomWholeUntilTheHighShelfCutsIt)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    std::vector<float> tone(40 * kBlock * 2);
    for (size_t frame = 0; frame < tone.size() / 2; ++frame)
        tone[2 * frame] = tone[2 * frame + 1] = (frame % 2 == 0) ? 0.1f : -0.1f;
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(tone, kFormatPCMFloat), kFormatPCMFloat, 2, kRate));
    const auto reflected = [&](float roomHF) {
        DSP* reverb = nullptr;
        EXPECT_EQ(kOK, m_System->createDSPByType(kDSPTypeSFXReverb, &reverb));
        if (reverb == nullptr)
            return 0.0;
        EXPECT_EQ(kOK, reverb->setParameter(kReverbDryLevel, -10000.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbRoom, 0.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbRoomHF, roomHF));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbReflectionsLevel, 0.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbReverbLevel, -10000.0f));
        EXPECT_EQ(kOK, reverb->setParameter(kReverbHFReference, 5000.0f));
        EXPECT_EQ(kOK, master->addDSP(reverb, nullptr));
        Channel* channel = Play(sound);
        Mix(20);
        const std::vector<float> settled = Mix(1);
        double sum = 0.0;
        for (float value : settled)
            sum += static_cast<double>(value) * value;
        if (channel != nullptr)
            channel->stop();
        reverb->remove();
        reverb->release();
        return std::sqrt(sum / static_cast<double>(settled.size()));
    };
    const double whole = reflected(0.0f);
    const double cut = reflected(-10000.0f);
    ASSERT_GT(whole, 1e-3) << "the reflections must be heard";
    const double c = std::exp(-2.0 * 3.14159265358979 * 5000.0 / kRate);
    EXPECT_NEAR((1.0 + c) / (1.0 - c), whole / cut, 0.01 * (1.0 + c) / (1.0 - c));
}

// A low pass takes a new cutoff at the next block, each time it is given one: a tone at a quarter
// of the rate passes a cutoff of 20000 Hz nearly whole and is cut by about (100 / 12000)^2 at 100 Hz.
TEST_F(KitTest, ALowPassTakesEachNewCutoffAtTheNextBlock)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    const float quarter[4] = {0.1f, 0.0f, -0.1f, 0.0f};
    std::vector<float> tone(60 * kBlock * 2);
    for (size_t frame = 0; frame < tone.size() / 2; ++frame)
        tone[2 * frame] = tone[2 * frame + 1] = quarter[frame % 4];
    const double toneLevel = 0.1 / std::sqrt(2.0);
    DSP* lowpass = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeLowpass, &lowpass));
    ASSERT_EQ(kOK, master->addDSP(lowpass, nullptr));
    Play(MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(tone, kFormatPCMFloat), kFormatPCMFloat, 2, kRate)));
    const auto levelAt = [&](float cutoff) {
        EXPECT_EQ(kOK, lowpass->setParameter(0, cutoff));
        Mix(2);
        const std::vector<float> settled = Mix(1);
        double sum = 0.0;
        for (float value : settled)
            sum += static_cast<double>(value) * value;
        return std::sqrt(sum / static_cast<double>(settled.size()));
    };
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_LT(levelAt(100.0f), 1e-3 * toneLevel) << round;
        EXPECT_GT(levelAt(20000.0f), 0.5 * toneLevel) << round;
    }
    lowpass->remove();
    lowpass->release();
}

// Each channel has its own delay line: the same impulse on both sides echoes on the same frame on
// both sides.
TEST_F(KitTest, AnEchoOfTheSameImpulseOnBothSidesLandsOnTheSameFrame)
{
    std::vector<float> impulse(4 * kBlock * 2, 0.0f);
    impulse[0] = impulse[1] = 0.5f;
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(impulse, kFormatPCMFloat), kFormatPCMFloat, 2, kRate));
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* echo = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &echo));
    ASSERT_EQ(kOK, echo->setParameter(0, 10.0f)); // ms
    ASSERT_EQ(kOK, master->addDSP(echo, nullptr));
    ASSERT_NE(nullptr, Play(sound));
    const std::vector<float> out = Mix(3);
    size_t echoes = 0;
    for (size_t frame = 0; frame < out.size() / 2; ++frame)
    {
        ASSERT_EQ(out[frame * 2], out[frame * 2 + 1]) << frame;
        echoes += frame > 0 && out[frame * 2] != 0.0f ? 1 : 0;
    }
    EXPECT_GT(echoes, 0u);
    EXPECT_EQ(kOK, echo->remove());
    EXPECT_EQ(kOK, echo->release());
}

// In mono the one channel feeds both sides of the late reverb: the reverb of an impulse in mono is
// the mean of its two sides in stereo, fed the same impulse on both.
TEST_F(KitTest, AMonoReverbIsTheMeanOfTheStereoSidesFedTheSame)
{
    std::vector<float> impulse(16 * kBlock * 2, 0.0f);
    impulse[0] = impulse[1] = 0.5f;
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(impulse, kFormatPCMFloat), kFormatPCMFloat, 2, kRate);
    std::vector<float> outputs[2];
    const int32_t modes[2] = {kSpeakerModeStereo, kSpeakerModeMono};
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_EQ(kOK, m_System->close());
        ASSERT_EQ(kOK, m_System->setSpeakerMode(modes[run]));
        ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
        ChannelGroup* master = nullptr;
        ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
        DSP* reverb = nullptr;
        ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeSFXReverb, &reverb));
        ASSERT_EQ(kOK, reverb->setParameter(1, 0.0f)); // room, mB
        ASSERT_EQ(kOK, master->addDSP(reverb, nullptr));
        ASSERT_NE(nullptr, Play(MemorySound(wav)));
        outputs[run] = Mix(8); // past the late reverb's delay of 60 ms
        ASSERT_EQ(kOK, reverb->remove());
        ASSERT_EQ(kOK, reverb->release());
    }
    const std::vector<float>& stereo = outputs[0];
    const std::vector<float>& mono = outputs[1];
    ASSERT_EQ(stereo.size(), mono.size() * 2);
    size_t late = 0;
    for (size_t frame = 0; frame < mono.size(); ++frame)
    {
        ASSERT_NEAR(0.5f * (stereo[frame * 2] + stereo[frame * 2 + 1]), mono[frame], 1e-6f) << frame;
        late += frame > 2880 && mono[frame] != 0.0f ? 1 : 0;
    }
    EXPECT_GT(late, 0u);
}

// With no sweep the chorus is a fixed set of delays, however long it runs: an impulse some seconds
// on gives the same response as the first.
TEST_F(KitTest, AChorusWithoutASweepAnswersTheSameImpulseTheSameWaySecondsLater)
{
    constexpr size_t kLater = 94 * kBlock; // about two seconds
    constexpr size_t kResponse = 4 * kBlock; // past the longest voice: 40 ms at twice its depth
    std::vector<float> impulses((kLater + kResponse) * 2, 0.0f);
    impulses[0] = impulses[1] = 0.5f;
    impulses[kLater * 2] = impulses[kLater * 2 + 1] = 0.5f;
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(impulses, kFormatPCMFloat), kFormatPCMFloat, 2, kRate));
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* chorus = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeChorus, &chorus));
    ASSERT_EQ(kOK, chorus->setParameter(5, 0.0f)); // sweep rate, Hz
    ASSERT_EQ(kOK, chorus->setParameter(6, 1.0f)); // depth
    ASSERT_EQ(kOK, master->addDSP(chorus, nullptr));
    ASSERT_NE(nullptr, Play(sound));
    const std::vector<float> out = Mix(static_cast<int>((kLater + kResponse) / kBlock));
    ASSERT_EQ((kLater + kResponse) * 2, out.size());
    size_t heard = 0;
    for (size_t i = 0; i < kResponse * 2; ++i)
    {
        ASSERT_NEAR(out[i], out[kLater * 2 + i], 1e-6f) << i / 2;
        heard += i > 1 && out[i] != 0.0f ? 1 : 0;
    }
    EXPECT_GT(heard, 0u);
    EXPECT_EQ(kOK, chorus->remove());
    EXPECT_EQ(kOK, chorus->release());
}

// A unit kept over a close and a new software format starts its delay lines afresh, whether the
// rate or the channel count changed: fed silence afterwards, it gives silence, not the old sound's
// tail read in the new layout.
TEST_F(KitTest, DelayLinesStartAfreshWhenEitherTheRateOrTheChannelCountChanges)
{
    const struct
    {
        int32_t type;
        const char* name;
    } units[] = {{kDSPTypeEcho, "echo"}, {kDSPTypeChorus, "chorus"}, {kDSPTypeSFXReverb, "reverb"}};
    const struct
    {
        const char* what;
        int rate;
        int32_t speakerMode;
    } changes[] = {{"the rate alone", 44100, kSpeakerModeStereo}, {"the channel count alone", kRate, kSpeakerModeMono}};
    for (const auto& unitRow : units)
    {
        for (const auto& change : changes)
        {
            SCOPED_TRACE(testing::Message() << unitRow.name << ", " << change.what);
            ASSERT_EQ(kOK, m_System->close());
            ASSERT_EQ(kOK, m_System->setSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, kResamplerLinear));
            ASSERT_EQ(kOK, m_System->setSpeakerMode(kSpeakerModeStereo));
            ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
            ChannelGroup* master = nullptr;
            ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
            DSP* unit = nullptr;
            ASSERT_EQ(kOK, m_System->createDSPByType(unitRow.type, &unit));
            if (unitRow.type == kDSPTypeEcho)
            {
                ASSERT_EQ(kOK, unit->setParameter(0, 10.0f)); // ms: the tail fills its line at once
            }
            ASSERT_EQ(kOK, master->addDSP(unit, nullptr));
            Channel* loud = Play(Pcm16Sound(std::vector<int16_t>(2 * 16 * kBlock, 16000), 2));
            ASSERT_NE(nullptr, loud);
            Mix(12);
            ASSERT_EQ(kOK, loud->stop());
            ASSERT_EQ(kOK, unit->remove());
            ASSERT_EQ(kOK, m_System->close());

            ASSERT_EQ(kOK, m_System->setSoftwareFormat(change.rate, kFormatPCMFloat, 0, 8, kResamplerLinear));
            ASSERT_EQ(kOK, m_System->setSpeakerMode(change.speakerMode));
            ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
            ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
            ASSERT_EQ(kOK, master->addDSP(unit, nullptr));
            // Zero samples, so that the unit is fed a real block and not the shared silence.
            ASSERT_NE(nullptr, Play(Pcm16Sound(std::vector<int16_t>(2 * 16 * kBlock, 0), 2)));
            const std::vector<float> after = Mix(4);
            ASSERT_EQ(4u * kBlock * (change.speakerMode == kSpeakerModeMono ? 1 : 2), after.size());
            EXPECT_EQ(after.end(), std::find_if(after.begin(), after.end(), [](float v) { return v != 0.0f; }));
            ASSERT_EQ(kOK, unit->remove());
            EXPECT_EQ(kOK, unit->release());
        }
    }
}

// A channel's reverb send levels are kept up to +1000 mB; above, they are cut to it.
TEST_F(KitTest, AChannelsReverbLevelsAreCutAtAThousandMillibels)
{
    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(8 * kBlock, 16384), 1));
    ASSERT_NE(nullptr, channel);
    const struct
    {
        int32_t given;
        int32_t kept;
    } cases[] = {{-10000, -10000}, {500, 500}, {1000, 1000}, {1001, 1000}, {20000, 1000}};
    for (const auto& c : cases)
    {
        ReverbChannelProperties properties = {};
        properties.Direct = c.given;
        properties.Room = c.given;
        ASSERT_EQ(kOK, channel->setReverbProperties(&properties));
        ReverbChannelProperties read = {};
        ASSERT_EQ(kOK, channel->getReverbProperties(&read));
        EXPECT_EQ(c.kept, read.Direct) << c.given;
        EXPECT_EQ(c.kept, read.Room) << c.given;
    }
}

// A constant sound resampled is the same constant: played at half the output rate it reaches the
// output and the room of an active 3D reverb frame for frame as it does at the output rate. The
// room falls silent between the runs, so the second starts without the first one's tail.
TEST_F(KitTest, AResampledChannelReachesTheRoomAsItDoesAtTheOutputRate)
{
    const std::vector<float> atTheOutputRate = FourBlocksOfAConstantInARoom(kRate);
    Mix(1);
    const std::vector<float> resampled = FourBlocksOfAConstantInARoom(kRate / 2);
    ASSERT_EQ(atTheOutputRate.size(), resampled.size());
    ASSERT_GT(std::fabs(atTheOutputRate.back() - 0.25f), 1e-4f) << "the room must be heard";
    for (size_t i = 0; i < atTheOutputRate.size(); ++i)
        ASSERT_NEAR(atTheOutputRate[i], resampled[i], 1e-6f) << i;
}

// A system closed while its room still rang starts its next room afresh after init: the same
// sound in the same room sounds the same before and after, however often it is closed. No update
// runs between the room's release and the close.
TEST_F(KitTest, AfterACloseAndInitTheRoomStartsWithoutTheTailOfBeforeTheClose)
{
    std::vector<float> runs[3];
    for (std::vector<float>& run : runs)
    {
        run = FourBlocksOfAConstantInARoom(kRate);
        ASSERT_EQ(kOK, m_System->close());
        ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
    }
    ASSERT_GT(std::fabs(runs[0].back() - 0.25f), 1e-4f) << "the room must be heard";
    for (int run = 1; run < 3; ++run)
    {
        ASSERT_EQ(runs[0].size(), runs[run].size());
        for (size_t i = 0; i < runs[0].size(); ++i)
            ASSERT_EQ(runs[0][i], runs[run][i]) << "run " << run << ", sample " << i;
    }
}

TEST_F(KitTest, TheGlobalReverbStartsBelowTheOutputAndAddsNothingWhileNoReverbIsActive)
{
    DSP* output = nullptr;
    ASSERT_EQ(kOK, m_System->getDSPHead(&output));
    int inputs = 0;
    ASSERT_EQ(kOK, output->getNumInputs(&inputs));
    bool found = false;
    DSP* reverb = nullptr;
    for (int i = 0; i < inputs; ++i)
    {
        DSP* input = nullptr;
        ASSERT_EQ(kOK, output->getInput(i, &input, nullptr));
        char name[32] = {};
        input->getInfo(name, nullptr, nullptr, nullptr, nullptr);
        if (strcmp(name, "SFX Reverb") == 0)
        {
            found = true;
            reverb = input;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(kErrGroupOwned, reverb->release());
    const std::vector<int16_t> burst(2 * kBlock, 16384);
    Play(Pcm16Sound(burst, 2));
    std::vector<float> mixed = Mix(4);
    for (size_t i = 2 * kBlock; i < mixed.size(); ++i)
        ASSERT_EQ(0.0f, mixed[i]) << i;

    // An active 3D reverb around the listener makes the burst ring on past its end.
    Reverb* zone = NewRoomAroundTheListener();
    ASSERT_NE(nullptr, zone);
    Play(Pcm16Sound(burst, 2));
    mixed = Mix(6);
    float tail = 0.0f;
    for (size_t i = 2 * 2 * kBlock; i < mixed.size(); ++i)
        tail = std::max(tail, fabsf(mixed[i]));
    EXPECT_GT(tail, 1e-4f);
    // Inactive again: silence at once.
    ASSERT_EQ(kOK, zone->setActive(false));
    mixed = Mix(2);
    for (float value : mixed)
        ASSERT_EQ(0.0f, value);
}

// A reverb made and not yet given properties holds the silent set: every level at -10000 mB, the
// delays and references at their resting values.
TEST_F(KitTest, ANewReverbHoldsTheSilentProperties)
{
    Reverb* reverb = nullptr;
    ASSERT_EQ(kOK, m_System->createReverb(&reverb));
    ReverbProperties properties;
    memset(&properties, 0x55, sizeof(properties));
    ASSERT_EQ(kOK, reverb->getProperties(&properties));
    EXPECT_EQ(0, properties.Instance);
    EXPECT_EQ(-1, properties.Environment);
    EXPECT_EQ(1.0f, properties.EnvDiffusion);
    EXPECT_EQ(-10000, properties.Room);
    EXPECT_EQ(-10000, properties.RoomHF);
    EXPECT_EQ(0, properties.RoomLF);
    EXPECT_EQ(1.0f, properties.DecayTime);
    EXPECT_EQ(1.0f, properties.DecayHFRatio);
    EXPECT_EQ(1.0f, properties.DecayLFRatio);
    EXPECT_EQ(-10000, properties.Reflections);
    EXPECT_EQ(0.007f, properties.ReflectionsDelay);
    EXPECT_EQ(-10000, properties.Reverb);
    EXPECT_EQ(0.011f, properties.ReverbDelay);
    EXPECT_EQ(0.0f, properties.ModulationTime);
    EXPECT_EQ(0.0f, properties.ModulationDepth);
    EXPECT_EQ(5000.0f, properties.HFReference);
    EXPECT_EQ(250.0f, properties.LFReference);
    EXPECT_EQ(0.0f, properties.Diffusion);
    EXPECT_EQ(0.0f, properties.Density);
    EXPECT_EQ(0u, properties.Flags);
    EXPECT_EQ(kOK, reverb->release());
}
} // namespace

// The mixer's arithmetic and its built-in units on plain buffers, without the kit: decibels, the
// transition shapes, snapshot blends, the fader's ramp and meters, Send, Receive and Duck Volume.

#include "Runtime/Audio/Mixer/AudioMixerFader.h"
#include "Runtime/Audio/Mixer/AudioMixerFastMath.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/Audio/Mixer/AudioMixerSendUnits.h"
#include "Runtime/Audio/Mixer/Testing/AudioMixerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
AudioEffectState StateFor(void* effectData, float* sideChain, uint32_t sampleRate = 48000)
{
    AudioEffectState state = {};
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    state.sampleRate = sampleRate;
    return state;
}

struct DuckVolume
{
    AudioEffectState state = StateFor(nullptr, nullptr);
    DuckVolume() { DuckVolumeCreate(&state); }
    ~DuckVolume() { DuckVolumeRelease(&state); }
    DuckVolumeState& Duck() { return *static_cast<DuckVolumeState*>(state.effectData); }
    void Set(std::initializer_list<float> values)
    {
        int32_t index = 0;
        for (float value : values)
            DuckVolumeSetParameter(&state, index++, value);
    }
    // The gain after a long steady detector signal of the given amplitude on one channel.
    float SteadyGain(float sideChainLevel)
    {
        std::vector<float> input(4800, 0.001f), output(4800), sideChain(4800, sideChainLevel);
        state.sideChainBuffer = sideChain.data();
        for (int block = 0; block < 20; ++block)
            DuckVolumeProcess(&state, input.data(), output.data(), 4800, 1, 1);
        return Duck().gain;
    }
};
} // namespace

TEST(AudioMixerUnits, DecibelsBecomeGainsThroughTheFastPower)
{
    EXPECT_NEAR(0.50106f, MixerDecibelsToGain(-6.0f), 1e-5f);
    EXPECT_EQ(1.0f, MixerDecibelsToGain(0.0f));
    EXPECT_EQ(0.0f, MixerDecibelsToGain(-80.0f));
    EXPECT_EQ(0.0f, MixerDecibelsToGain(-200.0f));
    EXPECT_NEAR(3.322996f, FastLog2(10.0f), 1e-6f);
    EXPECT_NEAR(1e-4f, FastPow(10.0f, -4.0f), 2e-6f);
    // Ties of the nearest integer go to the even one; one less when that is above the argument.
    EXPECT_EQ(2.0f, FastExp2(1.0f));
    EXPECT_FLOAT_EQ(1.0f + 0.6822701f * 0.5f + 0.31772992f * 0.25f, FastExp2(0.5f));
    EXPECT_FLOAT_EQ(2.0f * FastExp2(0.5f), FastExp2(1.5f));
    EXPECT_FLOAT_EQ(0.125f * FastExp2(0.5f), FastExp2(-2.5f));
    EXPECT_EQ(0.0f, FastExp2(-1000.0f));
    EXPECT_TRUE(std::isinf(FastExp2(1000.0f)));
    // 129 is the first power whose exponent bits would wrap: it is infinity, and 2^127 is finite.
    EXPECT_TRUE(std::isinf(FastExp2(129.0f)));
    EXPECT_EQ(0x1p127f, FastExp2(127.0f));
}

TEST(AudioMixerUnits, TransitionTypesShapeTheWayFromSourceToTarget)
{
    struct Case
    {
        uint32_t type;
        float source, target, progress, expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0.25f, 0.25f},      {1, 0, 1, 0.25f, 0.15625f}, {1, 0, 1, 0.5f, 0.5f},
        {2, 0, 1, 0.5f, 0.25f},       {3, 0, 1, 0.25f, 0.5f},     {4, 0, 1, 1e-10f, 0.0f},
        {4, 0, 1, 2e-9f, 1.0f},       {5, 0, 1, 0.999f, 0.0f},    {5, 0, 1, 1.0f, 1.0f},
        {6, 3, 1, 0.5f, 0.0f},        {6, 3, 3, 0.5f, 3.0f},      {40, -5, -5, 0.0f, -5.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, EvaluateMixerValue(c.type, c.source, c.target, c.progress))
            << "type " << c.type << " at " << c.progress;
    // A NaN source fails the equality and the type decides.
    EXPECT_EQ(0.0f, EvaluateMixerValue(9, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.5f));
}

TEST(AudioMixerUnits, WeightedBlendsNormaliseThePositiveWeights)
{
    AudioMixerWriter::Mixer mixer;
    AudioMixerWriter::Group master;
    master.name = "Master";
    mixer.groups = {master};
    AudioMixerWriter::Snapshot a, b;
    a.name = "A";
    a.values = {0.0f, 4.0f};
    b.name = "B";
    b.values = {8.0f, 4.0f};
    mixer.snapshots = {a, b};
    TestMixerConstant constant(mixer);
    float source[2] = {}, current[2] = {1.0f, 1.0f}, blend[2] = {};
    MixerRuntimeMemory runtime = {};
    runtime.valueCount = 2;
    runtime.sourceValues = source;
    runtime.currentValues = current;
    runtime.blendValues = blend;
    runtime.constant = constant.constant;
    const int32_t indices[] = {0, 1};
    const float quarter[] = {1.0f, 3.0f};
    TransitionToWeightedSnapshots(constant.constant, &runtime, indices, quarter, 2, 2.0f);
    EXPECT_FLOAT_EQ(6.0f, blend[0]);
    EXPECT_FLOAT_EQ(4.0f, blend[1]);
    EXPECT_EQ(1.0f, source[0]);
    EXPECT_EQ(1, runtime.blendActive);
    EXPECT_EQ(0.0f, runtime.transitionProgress);
    EXPECT_EQ(2.0f, runtime.transitionDuration);
    const float none[] = {-1.0f, 0.0f};
    TransitionToWeightedSnapshots(constant.constant, &runtime, indices, none, 2, 0.0f);
    EXPECT_EQ(0.0f, blend[0]);
    EXPECT_EQ(0.0f, blend[1]);
}

TEST(AudioMixerUnits, TheFaderRampsItsGainOverOneBlock)
{
    FaderMeterState fader = {};
    fader.flags = kFaderMeterFlagGain;
    fader.targetGain = 0.5f;
    std::vector<float> input(512 * 2, 1.0f), output(512 * 2);
    AudioEffectState state = StateFor(&fader, nullptr);
    EXPECT_EQ(0, FaderMeterProcess(&state, input.data(), output.data(), 512, 2, 2));
    EXPECT_EQ(0.0f, output[0]);
    EXPECT_EQ(0.0f, output[1]);
    EXPECT_NEAR(511.0f / 512.0f * 0.5f, output[511 * 2 + 1], 1e-6f);
    EXPECT_NEAR(0.5f, fader.currentGain, 1e-6f);
    // Within 0.001 of unity the signal passes unchanged and the reached gain stays.
    fader.targetGain = 1.0005f;
    FaderMeterProcess(&state, input.data(), output.data(), 512, 2, 2);
    EXPECT_EQ(1.0f, output[0]);
    EXPECT_NEAR(0.5f, fader.currentGain, 1e-6f);
}

TEST(AudioMixerUnits, AFaderWithoutItsStatePassesItsInputUnchanged)
{
    AudioEffectState withoutData = StateFor(nullptr, nullptr);
    for (AudioEffectState* state : {static_cast<AudioEffectState*>(nullptr), &withoutData})
    {
        SCOPED_TRACE(state == nullptr ? "no state" : "no effect data");
        const std::vector<float> input = {0.25f, -0.5f, 0.75f, -1.0f, 2.0f, -3.0f};
        std::vector<float> output(6, 9.0f);
        std::vector<float> source = input;
        EXPECT_EQ(0, FaderMeterProcess(state, source.data(), output.data(), 3, 2, 2));
        EXPECT_EQ(input, output);
        // In place the block stays as it was; no output channels copy nothing.
        EXPECT_EQ(0, FaderMeterProcess(state, source.data(), source.data(), 3, 2, 2));
        EXPECT_EQ(input, source);
        std::fill(output.begin(), output.end(), 9.0f);
        FaderMeterProcess(state, source.data(), output.data(), 3, 2, 0);
        EXPECT_EQ(std::vector<float>(6, 9.0f), output);
    }
}

TEST(AudioMixerUnits, TheMeterFollowsTheFirstEightChannelsAndHoldsItsPeaks)
{
    FaderMeterState fader = {};
    InitFaderMeterState(fader, 48000);
    EXPECT_EQ(96000, fader.holdSamples);
    fader.flags = kFaderMeterFlagMeter | kFaderMeterFlagLevelWatch;
    fader.holdOff = 1000;
    // Ten channels: a full-scale square wave on channel 0 and channel 9, silence elsewhere.
    const uint32_t frames = 48000;
    std::vector<float> block(frames * 10, 0.0f);
    for (uint32_t f = 0; f < frames; ++f)
    {
        block[f * 10] = (f & 1) ? 1.0f : -1.0f;
        block[f * 10 + 9] = 2.0f;
    }
    ProcessFaderMeter(fader, block.data(), block.data(), frames, 10);
    EXPECT_NEAR(1.0f, fader.channelMeters[0].meanSquare, 1e-3f);
    EXPECT_NEAR(1.0f, fader.frameMeanSquare, 1e-3f);
    EXPECT_LT(fader.channelMeters[1].meanSquare, 1e-10f);
    // The level watch sees channel 9's 2.0 that the meters skip.
    EXPECT_NEAR(4.0f, fader.overallLevel.load(), 1e-2f);
    EXPECT_EQ(0, fader.holdOff.load());
    fader.holdOff = -1;
    ProcessFaderMeter(fader, block.data(), block.data(), 16, 10);
    EXPECT_EQ(-1, fader.holdOff.load());
}

TEST(AudioMixerUnits, EachNewPeakRestartsTheMetersHold)
{
    // At 100 Hz the hold lasts 200 samples; after it the held mean square falls by holdDecay a sample.
    FaderMeterState fader = {};
    InitFaderMeterState(fader, 100);
    ASSERT_EQ(200, fader.holdSamples);
    fader.flags = kFaderMeterFlagMeter;
    auto run = [&](float amplitude, uint32_t frames) {
        std::vector<float> block(frames);
        for (uint32_t f = 0; f < frames; ++f)
            block[f] = (f & 1) ? amplitude : -amplitude;
        ProcessFaderMeter(fader, block.data(), block.data(), frames, 1);
    };
    // A full-scale peak, then, once its hold has fallen 35 dB, a half-scale one that must hold anew.
    for (float amplitude : {1.0f, 0.5f})
    {
        run(amplitude, 100);
        const float held = fader.channelMeters[0].meanSquareHold;
        EXPECT_NEAR(amplitude * amplitude, held, 1e-3f) << amplitude;
        run(0.0f, 200);
        EXPECT_EQ(held, fader.channelMeters[0].meanSquareHold) << amplitude << ": held for 200 samples";
        EXPECT_EQ(held, fader.frameMeanSquareHold) << amplitude;
        run(0.0f, 1);
        EXPECT_NEAR(held * fader.holdDecay, fader.channelMeters[0].meanSquareHold, 1e-6f) << amplitude << ": the 201st falls";
        EXPECT_EQ(fader.channelMeters[0].meanSquareHold, fader.frameMeanSquareHold) << amplitude;
        run(0.0f, 699);
        EXPECT_LT(fader.channelMeters[0].meanSquareHold, 1e-3f) << amplitude;
    }
}

TEST(AudioMixerUnits, TheHoldOffCountsDownByTheFramesMixedAndStopsAtZero)
{
    FaderMeterState fader = {};
    InitFaderMeterState(fader, 48000);
    fader.flags = kFaderMeterFlagLevelWatch;
    fader.holdOff = 1000;
    std::vector<float> block(600 * 2, 0.0f);
    const int32_t expected[] = {400, 0, 0};
    for (int32_t left : expected)
    {
        ProcessFaderMeter(fader, block.data(), block.data(), 600, 2);
        EXPECT_EQ(left, fader.holdOff.load());
    }
}

TEST(AudioMixerUnits, ASendRampsItsLevelIntoTheTargetBufferAndPassesItsInput)
{
    MixerEffectMemory send = {};
    send.wetLevel = 1.0f;
    std::vector<float> input(512), output(512), sideChain(512, 0.0f);
    for (uint32_t i = 0; i < 512; ++i)
        input[i] = 0.25f + static_cast<float>(i % 7);
    AudioEffectState state = StateFor(&send, sideChain.data());
    SendProcess(&state, input.data(), output.data(), 256, 2, 2);
    for (uint32_t i = 0; i < 512; ++i)
    {
        ASSERT_EQ(input[i], output[i]) << i;
        ASSERT_NEAR(input[i] * static_cast<float>(i) / 512.0f, sideChain[i], 1e-4f) << i;
    }
    EXPECT_NEAR(1.0f, send.sendLevel, 1e-5f);
    // A second Send into the same buffer adds to it, and the Receive adds the sum.
    MixerEffectMemory second = {};
    second.sendLevel = 1.0f;
    second.wetLevel = 1.0f;
    AudioEffectState secondState = StateFor(&second, sideChain.data());
    std::vector<float> ones(512, 1.0f), through(512);
    SendProcess(&secondState, ones.data(), through.data(), 256, 2, 2);
    AudioEffectState receive = StateFor(nullptr, sideChain.data());
    std::vector<float> received(512);
    ReceiveProcess(&receive, ones.data(), received.data(), 256, 2, 2);
    EXPECT_NEAR(1.0f + 1.0f + input[100] * 100.0f / 512.0f, received[100], 1e-4f);
}

TEST(AudioMixerUnits, TheDuckVolumeFollowsItsCurveAndItsClampedParameters)
{
    DuckVolume duck;
    ASSERT_NE(nullptr, duck.state.effectData);
    // A new unit starts at its rows' defaults: ratio 2, knee 10.
    EXPECT_EQ(2.0f, duck.Duck().parameters[kDuckVolumeRatio].load());
    EXPECT_EQ(10.0f, duck.Duck().parameters[kDuckVolumeKnee].load());
    float levels[2] = {};
    DuckVolumeGetFloatBuffer(&duck.state, "", levels, 2);
    EXPECT_TRUE(std::isinf(levels[0]) && levels[0] < 0.0f);
    EXPECT_TRUE(std::isinf(levels[1]) && levels[1] < 0.0f);
    // No buffer, or no unit behind the state: nothing is written, and the answer is still 0.
    EXPECT_EQ(0, DuckVolumeGetFloatBuffer(&duck.state, "", nullptr, 2));
    AudioEffectState unitless = duck.state;
    unitless.effectData = nullptr;
    float untouched[2] = {7.0f, 7.0f};
    EXPECT_EQ(0, DuckVolumeGetFloatBuffer(&unitless, "", untouched, 2));
    EXPECT_EQ(7.0f, untouched[0]);
    EXPECT_EQ(7.0f, untouched[1]);
    // Threshold -10, ratio 2, attack 0, release 0, make-up 0, knee 10, side-chain only.
    duck.Set({-10.0f, 2.0f, 0.0f, 0.0f, 0.0f, 10.0f, 1.0f});
    EXPECT_NEAR(0.562f, duck.SteadyGain(1.0f), 1e-3f);
    EXPECT_NEAR(1.0f, duck.SteadyGain(0.01f), 1e-5f);
    // Knee 0: no soft region and no division by it; ratio 1: the gain is the make-up everywhere.
    duck.Set({-10.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    const float hard = duck.SteadyGain(1.0f);
    EXPECT_TRUE(std::isfinite(hard));
    EXPECT_NEAR(std::pow(10.0f, -0.25f), hard, 1e-3f);
    duck.Set({-10.0f, 1.0f, 0.0f, 0.0f, 6.0f, 10.0f, 1.0f});
    EXPECT_NEAR(std::pow(10.0f, 0.3f), duck.SteadyGain(1.0f), 1e-4f);
    // Stored values outside a row are clamped, so a ratio of 0 cannot make the slope infinite.
    duck.Set({-10.0f, 0.0f, 0.0f, 0.0f, 500.0f, -3.0f, 7.0f});
    EXPECT_EQ(0.2f, duck.Duck().parameters[kDuckVolumeRatio].load());
    EXPECT_EQ(40.0f, duck.Duck().parameters[kDuckVolumeMakeupGain].load());
    EXPECT_EQ(0.0f, duck.Duck().parameters[kDuckVolumeKnee].load());
    EXPECT_EQ(1.0f, duck.Duck().parameters[kDuckVolumeSidechainMix].load());
    EXPECT_TRUE(std::isfinite(duck.SteadyGain(1.0f)));
    EXPECT_EQ(0, DuckVolumeSetParameter(&duck.state, 7, 1.0f));
    DuckVolumeGetFloatBuffer(&duck.state, "", levels, 2);
    EXPECT_NEAR(10.0f * std::log10(duck.Duck().envelope), levels[0], 1e-4f);
}

TEST(AudioMixerUnits, TheDuckDetectorRisesAtTheAttackTimeAndFallsAtTheReleaseTime)
{
    // At 100 samples a second on one channel, a time of t seconds covers 99 % of a step in 100 t
    // samples: a rise reaches 1 - 0.01^(n / 100 attack), a fall keeps 0.01^(n / 100 release).
    struct Case
    {
        float attack, release;
    };
    const Case cases[] = {{0.1f, 1.0f}, {1.0f, 0.1f}, {0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        DuckVolume duck;
        duck.state.sampleRate = 100;
        duck.Set({-10.0f, 2.0f, c.attack, c.release, 0.0f, 10.0f, 1.0f});
        auto run = [&](float sideChainLevel, uint32_t frames) {
            std::vector<float> input(frames, 0.0f), output(frames), sideChain(frames, sideChainLevel);
            duck.state.sideChainBuffer = sideChain.data();
            DuckVolumeProcess(&duck.state, input.data(), output.data(), frames, 1, 1);
            return duck.Duck().envelope;
        };
        const uint32_t rise = 10, fall = 20;
        const float risen = 1.0f - std::pow(0.01f, float(rise) / (100.0f * c.attack));
        EXPECT_NEAR(risen, run(1.0f, rise), 1e-4f * risen) << c.attack << " " << c.release;
        const float fallen = risen * std::pow(0.01f, float(fall) / (100.0f * c.release));
        EXPECT_NEAR(fallen, run(0.0f, fall), 1e-4f * fallen) << c.attack << " " << c.release;
    }
}

TEST(AudioMixerUnits, AReleasedDuckVolumeHoldsNoDataAndPassesItsInput)
{
    AudioEffectState state = StateFor(nullptr, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(0, DuckVolumeCreate(&state));
        ASSERT_NE(nullptr, state.effectData) << round;
        EXPECT_EQ(0, DuckVolumeRelease(&state));
        EXPECT_EQ(nullptr, state.effectData) << round;
        // Released again, and driven after its release, the unit has nothing to free or read.
        EXPECT_EQ(0, DuckVolumeRelease(&state));
        DuckVolumeSetParameter(&state, 0, -20.0f);
        std::vector<float> input = {0.5f, -0.25f}, output(2, 9.0f);
        DuckVolumeProcess(&state, input.data(), output.data(), 2, 1, 1);
        EXPECT_EQ(input, output) << round;
    }
}

TEST(AudioMixerUnits, TheUnitDefinitionsCarryTheirNamesAndCallbacks)
{
    EXPECT_STREQ("VUFader", GetVUFaderDefinition().name);
    EXPECT_STREQ("EmbeddedFader", GetEmbeddedFaderDefinition().name);
    EXPECT_STREQ("Send", GetSendDefinition().name);
    EXPECT_EQ(0u, GetSendDefinition().flags);
    EXPECT_STREQ("Receive", GetReceiveDefinition().name);
    EXPECT_EQ(kAudioEffectFlagSideChainTarget, GetReceiveDefinition().flags);
    const AudioEffectDefinition& duck = GetDuckVolumeDefinition();
    EXPECT_STREQ("Duck Volume", duck.name);
    EXPECT_EQ(7u, duck.numParameters);
    EXPECT_STREQ("Sidechain Mix", duck.parameterDefinitions[6].name);
    EXPECT_EQ(100.0f, duck.parameterDefinitions[6].displayScale);
    EXPECT_NE(nullptr, duck.getFloatBuffer);
}

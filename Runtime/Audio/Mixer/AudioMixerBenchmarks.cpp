// The mixer's hot paths beside plain anchors: the streamed read of a constant holding 100,000
// snapshot values, beside a memcpy of the same stored bytes into one block; one update of a linear
// transition over 10,000 parameters, beside a plain lerp loop; one update of a mixer of 64 groups
// and 512 values at rest, beside a loop of the same interpolations and comparisons; and the fader
// unit's gain and meters over a block of 1,024 stereo frames, beside a hand loop of the same.

// goal BM_AudioMixerConstant_StreamedReadOfAHundredThousandValues <= 1.5 x BM_Memcpy_TheSameBytesIntoOneBlock
// goal BM_AudioMixerRuntime_LinearTransitionOverTenThousandParameters <= 1.5 x BM_PlainLoop_LerpTenThousandValues
// goal BM_AudioMixerRuntime_UpdateAtRestSixtyFourGroups <= 1.5 x BM_PlainLoop_InterpolateAndCompareFiveHundredTwelveValues
// goal BM_FaderMeterProcess_GainAndMeterOnStereoBlock <= 1.5 x BM_PlainLoop_GainAndDetectorsOnStereoBlock

#include "Runtime/Audio/Core/Testing/AudioBenchSupport.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/Mixer/AudioMixerFader.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Tools/AudioMixerWriter/AudioMixerWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
AudioMixerWriter::Mixer MixerOfValues(uint32_t valueCount, uint32_t snapshots)
{
    AudioMixerWriter::Mixer mixer;
    AudioMixerWriter::Group master;
    master.name = "Master";
    master.pitchIndex = 1;
    master.guid[0] = 1;
    mixer.groups = {master};
    for (uint32_t s = 0; s < snapshots; ++s)
    {
        AudioMixerWriter::Snapshot snapshot;
        snapshot.name = s == 0 ? "Start" : "End";
        snapshot.values.resize(valueCount);
        for (uint32_t i = 0; i < valueCount; ++i)
            snapshot.values[i] = s == 0 ? 0.0f : -static_cast<float>(i % 80);
        snapshot.values[1] = 1.0f;
        mixer.snapshots.push_back(snapshot);
    }
    return mixer;
}

void BM_AudioMixerConstant_StreamedReadOfAHundredThousandValues(benchmark::State& state)
{
    const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(MixerOfValues(100000, 1));
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    LabelRuntimeAllocator allocator(kMemAudio);
    for (auto _ : state)
    {
        AudioMixerConstant* constant = CreateEmptyMixerConstant(allocator);
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.SetTransferAllocator(&allocator);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        constant->Transfer(reader);
        reader.GetCachedReader().End();
        benchmark::DoNotOptimize(constant->snapshots[0].values[99999]);
        FreeMixerConstant(constant, allocator);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AudioMixerConstant_StreamedReadOfAHundredThousandValues)->Unit(benchmark::kMicrosecond);

void BM_Memcpy_TheSameBytesIntoOneBlock(benchmark::State& state)
{
    const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(MixerOfValues(100000, 1));
    LabelRuntimeAllocator allocator(kMemAudio);
    // The block is made once: the anchor is the copy alone, while the read also allocates.
    void* block = allocator.Allocate(stored.size(), alignof(float));
    for (auto _ : state)
    {
        memcpy(block, stored.data(), stored.size());
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    allocator.Deallocate(block);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored.size()));
}
BENCHMARK(BM_Memcpy_TheSameBytesIntoOneBlock)->Unit(benchmark::kMicrosecond);

// A constant read from the writer's bytes with the benchmark's allocator.
AudioMixerConstant* ReadConstant(const AudioMixerWriter::Mixer& mixer, RuntimeAllocator& allocator)
{
    const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(mixer);
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    AudioMixerConstant* constant = CreateEmptyMixerConstant(allocator);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTempAlloc);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    constant->Transfer(reader);
    reader.GetCachedReader().End();
    return constant;
}

// Runs updates of the mixer's runtime; the prepare step may start a transition.
template<class Prepare>
void RunMixerUpdates(benchmark::State& state, const AudioMixerWriter::Mixer& mixer, uint32_t lastValue,
                     Prepare prepare)
{
    if (!StartAudioBenchmarks())
    {
        state.SkipWithError("no sound system");
        return;
    }
    LabelRuntimeAllocator allocator(kMemAudio);
    AudioMixerConstant* constant = ReadConstant(mixer, allocator);
    SoundKit::System* system = GetAudioManager()->GetFMODSystem();
    MixerRuntimeMemory* runtime = CreateMixerRuntime(constant, system, allocator, 0, false);
    if (runtime == nullptr)
    {
        state.SkipWithError("no runtime");
        FreeMixerConstant(constant, allocator);
        return;
    }
    prepare(runtime);
    for (auto _ : state)
    {
        UpdateMixerRuntime(constant, runtime, 0.001f, system, 0.0f);
        benchmark::DoNotOptimize(runtime->currentValues[lastValue]);
    }
    DestroyMixerRuntime(runtime, constant, system, allocator);
    FreeMixerConstant(constant, allocator);
}

constexpr uint32_t kTransitionParameters = 10000;

void BM_AudioMixerRuntime_LinearTransitionOverTenThousandParameters(benchmark::State& state)
{
    // An endless transition: every update moves every parameter.
    RunMixerUpdates(state, MixerOfValues(kTransitionParameters, 2), kTransitionParameters - 1,
                    [](MixerRuntimeMemory* runtime) { TransitionToSnapshot(runtime, 1, 1e9f); });
}
BENCHMARK(BM_AudioMixerRuntime_LinearTransitionOverTenThousandParameters)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop_LerpTenThousandValues(benchmark::State& state)
{
    // The update pushes only the values that moved, so it also compares each value with the one
    // last applied and keeps the new ones.
    std::vector<float> from(kTransitionParameters, 0.0f), to(kTransitionParameters), current(kTransitionParameters);
    std::vector<float> applied(kTransitionParameters, 0.0f);
    std::vector<uint8_t> changed(kTransitionParameters);
    for (uint32_t i = 0; i < kTransitionParameters; ++i)
        to[i] = -static_cast<float>(i % 80);
    float elapsed = 0.0f;
    for (auto _ : state)
    {
        elapsed += 0.001f;
        const float t = elapsed / 1e9f;
        for (uint32_t p = 0; p < kTransitionParameters; ++p)
        {
            const float value = from[p] + (to[p] - from[p]) * t;
            current[p] = value;
            changed[p] = !(value == applied[p]) ? 1 : 0;
            applied[p] = value;
        }
        benchmark::DoNotOptimize(changed.data());
        benchmark::DoNotOptimize(current[kTransitionParameters - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop_LerpTenThousandValues)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kRestGroups = 64;
constexpr uint32_t kRestValues = 512;

// 64 groups under the master, each with a volume and a pitch of its own; the rest of the 512
// values are effect-free parameters.
AudioMixerWriter::Mixer MixerAtRest()
{
    AudioMixerWriter::Mixer mixer;
    for (uint32_t g = 0; g < kRestGroups; ++g)
    {
        AudioMixerWriter::Group group;
        group.name = "Group" + std::to_string(g);
        group.parent = g == 0 ? -1 : 0;
        group.volumeIndex = 2 * g;
        group.pitchIndex = 2 * g + 1;
        group.guid[0] = g + 1;
        mixer.groups.push_back(group);
    }
    AudioMixerWriter::Snapshot snapshot;
    snapshot.name = "Rest";
    snapshot.values.resize(kRestValues);
    for (uint32_t v = 0; v < kRestValues; ++v)
        snapshot.values[v] = v < 2 * kRestGroups && (v & 1) != 0 ? 1.0f : -static_cast<float>(v % 40);
    mixer.snapshots = {snapshot};
    return mixer;
}

void BM_AudioMixerRuntime_UpdateAtRestSixtyFourGroups(benchmark::State& state)
{
    RunMixerUpdates(state, MixerAtRest(), kRestValues - 1, [](MixerRuntimeMemory*) {});
}
BENCHMARK(BM_AudioMixerRuntime_UpdateAtRestSixtyFourGroups)->Unit(benchmark::kNanosecond);

void BM_PlainLoop_InterpolateAndCompareFiveHundredTwelveValues(benchmark::State& state)
{
    const AudioMixerWriter::Mixer mixer = MixerAtRest();
    const std::vector<float> target = mixer.snapshots[0].values;
    std::vector<float> source = target, current(kRestValues), applied = target;
    std::vector<uint8_t> changed(kRestValues);
    uint32_t pushed = 0;
    for (auto _ : state)
    {
        const float t = 1.0f;
        for (uint32_t v = 0; v < kRestValues; ++v)
            current[v] = source[v] == target[v] ? target[v] : source[v] + (target[v] - source[v]) * t;
        for (uint32_t v = 0; v < kRestValues; ++v)
            changed[v] = !(current[v] == applied[v]) ? 1 : 0;
        for (uint32_t g = 0; g < kRestGroups; ++g)
            pushed += changed[2 * g] + changed[2 * g + 1];
        memcpy(applied.data(), current.data(), sizeof(float) * kRestValues);
        benchmark::DoNotOptimize(pushed);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop_InterpolateAndCompareFiveHundredTwelveValues)->Unit(benchmark::kNanosecond);

constexpr uint32_t kFaderFrames = 1024;

std::vector<float> StereoBlock()
{
    std::vector<float> block(kFaderFrames * 2);
    for (uint32_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * static_cast<float>((i * 37) % 101) / 101.0f - 0.25f;
    return block;
}

void BM_FaderMeterProcess_GainAndMeterOnStereoBlock(benchmark::State& state)
{
    FaderMeterState fader = {};
    InitFaderMeterState(fader, 48000);
    fader.flags = kFaderMeterFlagGain | kFaderMeterFlagMeter;
    const std::vector<float> input = StereoBlock();
    std::vector<float> output(input.size());
    AudioEffectState effect = {};
    effect.effectData = &fader;
    bool toggle = false;
    for (auto _ : state)
    {
        // A gain that keeps changing, so that every block ramps.
        fader.targetGain = toggle ? 0.5f : 0.25f;
        toggle = !toggle;
        FaderMeterProcess(&effect, const_cast<float*>(input.data()), output.data(), kFaderFrames, 2, 2);
        benchmark::DoNotOptimize(output[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FaderMeterProcess_GainAndMeterOnStereoBlock)->Unit(benchmark::kNanosecond);

void BM_PlainLoop_GainAndDetectorsOnStereoBlock(benchmark::State& state)
{
    const std::vector<float> input = StereoBlock();
    std::vector<float> output(input.size());
    const float coefficient = 1.0f - std::pow(0.01f, 1.0f / (0.3f * 48000.0f));
    const float decay = std::pow(10.0f, -0.5f / 48000.0f);
    float gain = 0.0f, meanSquare[2] = {}, hold[2] = {}, frameMean = 0.0f, frameHold = 0.0f;
    int32_t holdCounter[2] = {};
    bool toggle = false;
    for (auto _ : state)
    {
        const float target = toggle ? 0.5f : 0.25f;
        toggle = !toggle;
        const float step = (target - gain) / static_cast<float>(kFaderFrames);
        for (uint32_t f = 0; f < kFaderFrames; ++f)
        {
            output[2 * f] = input[2 * f] * gain;
            output[2 * f + 1] = input[2 * f + 1] * gain;
            gain += step;
        }
        for (uint32_t f = 0; f < kFaderFrames; ++f)
        {
            frameMean = 0.0f;
            frameHold = 0.0f;
            for (int c = 0; c < 2; ++c)
            {
                const float x = output[2 * f + c];
                meanSquare[c] += (x * x - meanSquare[c]) * coefficient + 1e-16f;
                if (meanSquare[c] > hold[c])
                {
                    hold[c] = meanSquare[c];
                    holdCounter[c] = 96000;
                }
                else if (--holdCounter[c] < 0)
                    hold[c] = hold[c] * decay + 1e-16f;
                frameMean = meanSquare[c] > frameMean ? meanSquare[c] : frameMean;
                frameHold = hold[c] > frameHold ? hold[c] : frameHold;
            }
        }
        benchmark::DoNotOptimize(frameMean);
        benchmark::DoNotOptimize(frameHold);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop_GainAndDetectorsOnStereoBlock)->Unit(benchmark::kNanosecond);
} // namespace

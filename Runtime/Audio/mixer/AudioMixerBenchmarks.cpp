// The mixer's two hot paths beside plain anchors: the streamed read of a constant holding 100,000
// snapshot values, beside a memcpy of the same stored bytes into one block; and one update of a
// linear transition over 10,000 parameters, beside a plain lerp loop over the same arrays.

#include "Runtime/Audio/Testing/AudioBenchSupport.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Tools/AudioMixerWriter/AudioMixerWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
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

constexpr uint32_t kTransitionParameters = 10000;

void BM_AudioMixerRuntime_LinearTransitionOverTenThousandParameters(benchmark::State& state)
{
    if (!StartAudioBenchmarks())
    {
        state.SkipWithError("no sound system");
        return;
    }
    const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(MixerOfValues(kTransitionParameters, 2));
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    LabelRuntimeAllocator allocator(kMemAudio);
    AudioMixerConstant* constant = CreateEmptyMixerConstant(allocator);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTempAlloc);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    constant->Transfer(reader);
    reader.GetCachedReader().End();
    SoundKit::System* system = GetAudioManager()->GetFMODSystem();
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, system, allocator, 0, false);
    if (runtime == nullptr)
    {
        state.SkipWithError("no runtime");
        FreeMixerConstant(constant, allocator);
        return;
    }
    // An endless transition: every update moves every parameter.
    AudioMixerRuntime::TransitionToSnapshot(*runtime, 1, 1e9f);
    for (auto _ : state)
    {
        AudioMixerRuntime::Update(*constant, *runtime, 0.001f, system, 0.0f);
        benchmark::DoNotOptimize(runtime->currentValues[kTransitionParameters - 1]);
    }
    AudioMixerRuntime::Destroy(runtime, *constant, system, allocator);
    FreeMixerConstant(constant, allocator);
}
BENCHMARK(BM_AudioMixerRuntime_LinearTransitionOverTenThousandParameters)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop_LerpTenThousandValues(benchmark::State& state)
{
    std::vector<float> from(kTransitionParameters, 0.0f), to(kTransitionParameters), current(kTransitionParameters);
    for (uint32_t i = 0; i < kTransitionParameters; ++i)
        to[i] = -static_cast<float>(i % 80);
    float elapsed = 0.0f;
    for (auto _ : state)
    {
        elapsed += 0.001f;
        const float t = elapsed / 1e9f;
        for (uint32_t p = 0; p < kTransitionParameters; ++p)
            current[p] = from[p] + (to[p] - from[p]) * t;
        benchmark::DoNotOptimize(current[kTransitionParameters - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop_LerpTenThousandValues)->Unit(benchmark::kMicrosecond);
} // namespace

// The clip's two data paths beside plain anchors: a full byte queue drained in 4096-byte reads,
// beside memcpy and memmove of the same bytes; and the samples of a 10-second stereo 16-bit clip
// read as floats, beside a plain conversion loop over the same 16-bit values.

// goal BM_AudioClip_DrainQueue <= 1.5 x BM_MemcpyMemmove_SameBytes
// goal BM_AudioClip_GetData10sStereo16 <= 1.5 x BM_PlainLoop_Int16ToFloat

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/Testing/AudioBenchSupport.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned int kQueueBytes = 65535;
constexpr unsigned int kReadBytes = 4096;
constexpr unsigned int kClipFrames = 441000;

std::vector<uint8_t> QueueBytes()
{
    std::vector<uint8_t> bytes(kQueueBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13);
    return bytes;
}

// The 16-bit stereo samples of the clip: a ramp over the whole range.
std::vector<float> ClipSamples()
{
    std::vector<float> samples(static_cast<size_t>(kClipFrames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<int>(i % 65536) - 32768) / 32768.0f;
    return samples;
}
} // namespace

static void BM_AudioClip_DrainQueue(benchmark::State& state)
{
    if (!StartAudioBenchmarks())
    {
        state.SkipWithError("no sound system");
        return;
    }
    BenchClip* clip = NewBenchClip();
    clip->CreateLegacyData();
    const std::vector<uint8_t> bytes = QueueBytes();
    std::vector<uint8_t> out(kReadBytes);
    void* destination = out.data();
    for (auto _ : state)
    {
        clip->QueueAudioData(bytes.data(), kQueueBytes);
        while (clip->GetQueuedAudioData(&destination, kReadBytes))
            benchmark::DoNotOptimize(out.data());
        clip->ClearQueue();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kQueueBytes);
    DestroyObjectNow(clip);
}
BENCHMARK(BM_AudioClip_DrainQueue);

static void BM_MemcpyMemmove_SameBytes(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = QueueBytes();
    std::vector<uint8_t> queue(kQueueBytes);
    std::vector<uint8_t> out(kReadBytes);
    for (auto _ : state)
    {
        memcpy(queue.data(), bytes.data(), kQueueBytes);
        size_t queued = kQueueBytes;
        while (queued >= kReadBytes)
        {
            memcpy(out.data(), queue.data(), kReadBytes);
            memmove(queue.data(), queue.data() + kReadBytes, queued - kReadBytes);
            queued -= kReadBytes;
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kQueueBytes);
}
BENCHMARK(BM_MemcpyMemmove_SameBytes);

static void BM_AudioClip_GetData10sStereo16(benchmark::State& state)
{
    if (!StartAudioBenchmarks())
    {
        state.SkipWithError("no sound system");
        return;
    }
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(
        SoundBankWriter::EncodePCM(ClipSamples(), SoundKit::kFormatPCM16), SoundKit::kFormatPCM16, 2, 44100);
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(wav.size());
    SoundHandle sound;
    if (GetSoundManager()->CreateSoundInternal(reinterpret_cast<const char*>(wav.data()), SoundKit::kModeOpenMemory, &info,
                                               sound, 0, nullptr) != SoundKit::kOK)
    {
        state.SkipWithError("the kit made no sound");
        return;
    }
    BenchClip* clip = NewBenchClip();
    clip->SetSound(sound);
    std::vector<float> data(static_cast<size_t>(kClipFrames) * 2);
    for (auto _ : state)
    {
        if (!clip->GetData(data.data(), kClipFrames, 0))
        {
            state.SkipWithError("GetData failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kClipFrames * 2);
    DestroyObjectNow(clip);
}
BENCHMARK(BM_AudioClip_GetData10sStereo16)->Unit(benchmark::kMicrosecond);

static void BM_PlainLoop_Int16ToFloat(benchmark::State& state)
{
    const std::vector<float> samples = ClipSamples();
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<int16_t>(samples[i] * 32768.0f);
    std::vector<float> data(samples.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < pcm.size(); ++i)
            data[i] = static_cast<float>(pcm[i]) * (1.0f / 32768.0f);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pcm.size());
}
BENCHMARK(BM_PlainLoop_Int16ToFloat)->Unit(benchmark::kMicrosecond);

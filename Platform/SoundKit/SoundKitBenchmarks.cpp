// The sound kit's two hot paths beside plain anchors: mixing many 16-bit voices through nested
// groups into output blocks, beside a loop that converts and sums the same samples with the same
// gains; and an Ogg Vorbis stream played to its end through the kit, beside libvorbisfile decoding
// the same file on its own.

// goal BM_SoundKit_Mix64Pcm16VoicesThroughTwoGroups <= 1.5 x BM_PlainLoop_Mix64Pcm16Voices
// goal BM_SoundKit_DecodeOggStream <= 1.5 x BM_Libvorbisfile_DecodeOgg

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/BenchmarkLoopPlace.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace SoundKit;

namespace
{
constexpr int kBenchRate = 48000;
constexpr unsigned int kBenchBlock = 1024;
constexpr int kBenchVoices = 64;
// Each voice loops a sample of its own, long enough that the voices do not share cache lines.
constexpr unsigned int kBenchVoiceFrames = 4096;
constexpr float kInnerGroupVolume = 0.8f;
constexpr float kOuterGroupVolume = 0.9f;

float VoiceVolume(int voice)
{
    return 0.1f + 0.013f * static_cast<float>(voice);
}

std::vector<int16_t> VoiceSamples(int voice)
{
    std::vector<int16_t> samples(kBenchVoiceFrames * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>((i * 37 + static_cast<size_t>(voice) * 101) % 60000) - 30000);
    return samples;
}

System* MakeBufferSystem()
{
    System* system = nullptr;
    if (System_Create(&system) != kOK)
        return nullptr;
    // Every voice real: the default of 32 real voices would leave half of them virtual.
    if (system->setOutput(kOutputBufferNRT) != kOK || system->setSoftwareChannels(kBenchVoices) != kOK ||
        system->setSoftwareFormat(kBenchRate, kFormatPCMFloat, 0, 8, kResamplerLinear) != kOK ||
        system->setDSPBufferSize(kBenchBlock, 4) != kOK || system->init(kBenchVoices + 8, kInitNormal, nullptr) != kOK)
    {
        system->release();
        return nullptr;
    }
    return system;
}

// The engine path: 64 looping stereo PCM16 voices at their own volumes in a group inside a group,
// one output block per update.
void BM_SoundKit_Mix64Pcm16VoicesThroughTwoGroups(benchmark::State& state)
{
    System* system = MakeBufferSystem();
    if (system == nullptr)
    {
        state.SkipWithError("no buffer-output system");
        return;
    }
    ChannelGroup* outer = nullptr;
    ChannelGroup* inner = nullptr;
    system->createChannelGroup("outer", &outer);
    system->createChannelGroup("inner", &inner);
    outer->addGroup(inner);
    outer->setVolume(kOuterGroupVolume);
    inner->setVolume(kInnerGroupVolume);
    std::vector<std::vector<uint8_t>> files;
    std::vector<Sound*> sounds;
    for (int voice = 0; voice < kBenchVoices; ++voice)
    {
        const std::vector<int16_t> samples = VoiceSamples(voice);
        std::vector<uint8_t> bytes(samples.size() * sizeof(int16_t));
        memcpy(bytes.data(), samples.data(), bytes.size());
        files.push_back(SoundBankWriter::MakeWav(bytes, kFormatPCM16, 2, kBenchRate));
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(files.back().size());
        Sound* sound = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(files.back().data()),
                                kModeOpenMemory | kModeCreateSample | kModeLoopNormal | kMode2D, &info, &sound) != kOK)
        {
            state.SkipWithError("a voice's sound did not open");
            system->release();
            return;
        }
        sounds.push_back(sound);
        Channel* channel = nullptr;
        system->playSound(kChannelFree, sound, true, &channel);
        channel->setChannelGroup(inner);
        channel->setVolume(VoiceVolume(voice));
        channel->setPaused(false);
    }
    // The first block must be the anchor's sum (to rounding), or the two do not do the same work.
    system->update();
    const std::vector<float> first = Testing::GetBufferOutput(system);
    std::vector<double> expected(kBenchBlock * 2, 0.0);
    for (int voice = 0; voice < kBenchVoices; ++voice)
    {
        const std::vector<int16_t> samples = VoiceSamples(voice);
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] += samples[i] / 32768.0 * VoiceVolume(voice) * kInnerGroupVolume * kOuterGroupVolume;
    }
    double worst = 0.0;
    for (size_t i = 0; i < first.size() && i < expected.size(); ++i)
        worst = std::max(worst, std::fabs(expected[i] - first[i]));
    if (first.size() != kBenchBlock * 2 || worst > 1e-4)
    {
        state.SkipWithError("the kit's mix differs from the plain sum");
        system->release();
        return;
    }
    Testing::ClearBufferOutput(system);
    int blocks = 0;
    for (auto _ : state)
    {
        system->update();
        // The buffer output keeps every frame: dropping them every 256 blocks keeps its copy small.
        if (++blocks == 256)
        {
            Testing::ClearBufferOutput(system);
            blocks = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchBlock);
    for (Sound* sound : sounds)
        sound->release();
    system->release();
}
BENCHMARK(BM_SoundKit_Mix64Pcm16VoicesThroughTwoGroups);

// The anchor's loop, placed alike in every link: by where a link put it, it ran a block in 13 or
// 18 us.
ZANTH_BENCHMARK_LOOP_PLACE void AddScaledSamples(const int16_t* samples, float* block, unsigned int count, float gain)
{
    for (unsigned int i = 0; i < count; ++i)
        block[i] += static_cast<float>(samples[i]) * gain;
}

// The anchor: the same samples converted and summed with each voice's whole gain into a block.
void BM_PlainLoop_Mix64Pcm16Voices(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> voices;
    std::vector<float> gains;
    for (int voice = 0; voice < kBenchVoices; ++voice)
    {
        voices.push_back(VoiceSamples(voice));
        gains.push_back(VoiceVolume(voice) * kInnerGroupVolume * kOuterGroupVolume);
    }
    std::vector<float> block(kBenchBlock * 2);
    unsigned int position = 0;
    for (auto _ : state)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        for (int voice = 0; voice < kBenchVoices; ++voice)
        {
            const int16_t* samples = voices[voice].data() + static_cast<size_t>(position) * 2;
            AddScaledSamples(samples, block.data(), kBenchBlock * 2, gains[voice] * (1.0f / 32768.0f));
        }
        position = (position + kBenchBlock) % kBenchVoiceFrames;
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchBlock);
}
BENCHMARK(BM_PlainLoop_Mix64Pcm16Voices);

// Ten seconds of stereo music-like sound at 48 kHz, written once per process.
const std::string& OggBenchFile()
{
    static std::string* path = nullptr;
    if (path == nullptr)
    {
        char pattern[] = "/tmp/soundkit-bench-XXXXXX";
        const char* folder = mkdtemp(pattern);
        path = new std::string(std::string(folder != nullptr ? folder : "/tmp") + "/stream.ogg");
        std::vector<float> samples = SoundBankWriter::MakeSine(10 * kBenchRate, 2, kBenchRate, 330.0f, 0.3f);
        const std::vector<float> overtone = SoundBankWriter::MakeSine(10 * kBenchRate, 2, kBenchRate, 1250.0f, 0.15f);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] += overtone[i];
        SoundBankWriter::WriteBytes(*path, SoundBankWriter::EncodeOggVorbis(samples, 2, kBenchRate, 0.5f));
    }
    return *path;
}

// The engine path: the file opened as a stream and played to its end one block per update (on the
// buffer output, whose updates decode the stream as they need it). Process time: every thread's.
void BM_SoundKit_DecodeOggStream(benchmark::State& state)
{
    const std::string& path = OggBenchFile();
    System* system = MakeBufferSystem();
    if (system == nullptr)
    {
        state.SkipWithError("no buffer-output system");
        return;
    }
    uint64_t frames = 0;
    for (auto _ : state)
    {
        Sound* sound = nullptr;
        if (system->createSound(path.c_str(), kModeCreateStream | kMode2D, nullptr, &sound) != kOK)
        {
            state.SkipWithError("the stream did not open");
            break;
        }
        Channel* channel = nullptr;
        system->playSound(kChannelFree, sound, false, &channel);
        bool playing = true;
        while (playing)
        {
            system->update();
            if (channel->isPlaying(&playing) != kOK)
                playing = false;
        }
        unsigned int length = 0;
        sound->getLength(&length, kTimeUnitPCM);
        frames += length;
        Testing::ClearBufferOutput(system);
        sound->release();
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    system->release();
}
BENCHMARK(BM_SoundKit_DecodeOggStream)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The anchor: libvorbisfile decoding the same file to floats, interleaved into a block as any
// player of the frames would.
void BM_Libvorbisfile_DecodeOgg(benchmark::State& state)
{
    const std::string& path = OggBenchFile();
    std::vector<float> block(4096 * 2);
    uint64_t frames = 0;
    for (auto _ : state)
    {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0)
        {
            state.SkipWithError("libvorbisfile did not open the stream");
            break;
        }
        int section = 0;
        float** pcm = nullptr;
        long got = 0;
        while ((got = ov_read_float(&file, &pcm, 4096, &section)) > 0)
        {
            for (long i = 0; i < got; ++i)
            {
                block[static_cast<size_t>(i) * 2] = pcm[0][i];
                block[static_cast<size_t>(i) * 2 + 1] = pcm[1][i];
            }
            benchmark::DoNotOptimize(block.data());
            frames += static_cast<uint64_t>(got);
        }
        ov_clear(&file);
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
}
BENCHMARK(BM_Libvorbisfile_DecodeOgg)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
} // namespace

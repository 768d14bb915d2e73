// The sound layer's two hot paths beside plain anchors on the kit's buffer output: voices that
// buffer 3D attributes, pan and mute before their channel exists and then replay them, beside a
// loop that stores the same fields in a plain record and makes the same kit calls itself; and
// sample data written into a 16-bit sound, beside a saturating conversion loop into the same
// locked buffer.

// goal BM_SoundChannel_BufferThenApplyParameters <= 1.5 x BM_PlainRecord_ThenSameKitCalls
// goal BM_SoundHandle_SetData16Bit <= 1.5 x BM_SaturatingLoop_IntoLockedBuffer

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Audio/Core/Sound/SoundHandle.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int kVoices = 10000;
// The kit's most virtual voices; voices share these channels in turn.
constexpr int kChannels = 4000;
constexpr unsigned int kDataFrames = 1000000;

SoundKit::System* MakeBufferSystem()
{
    SoundKit::System* system = nullptr;
    if (SoundKit::System_Create(&system) != SoundKit::kOK)
        return nullptr;
    if (system->setOutput(SoundKit::kOutputBufferNRT) != SoundKit::kOK ||
        system->init(4095, SoundKit::kInitNormal, nullptr) != SoundKit::kOK)
    {
        system->release();
        return nullptr;
    }
    return system;
}

SoundKit::Sound* MakeSound(SoundKit::System* system, unsigned int frames, uint32_t mode)
{
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(
        SoundBankWriter::EncodePCM(std::vector<float>(frames, 0.0f), SoundKit::kFormatPCM16), SoundKit::kFormatPCM16, 1, 44100);
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(wav.size());
    SoundKit::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()), SoundKit::kModeOpenMemory | mode, &info, &sound);
    return sound;
}

// A running system with kChannels paused 3D channels on one sound.
struct ChannelSet
{
    SoundKit::System* system = nullptr;
    SoundKit::Sound* sound = nullptr;
    std::vector<SoundKit::Channel*> channels;

    bool Make()
    {
        system = MakeBufferSystem();
        if (system == nullptr)
            return false;
        sound = MakeSound(system, 1000, SoundKit::kMode3D);
        if (sound == nullptr)
            return false;
        channels.resize(kChannels, nullptr);
        for (SoundKit::Channel*& channel : channels)
        {
            if (system->playSound(SoundKit::kChannelFree, sound, true, &channel) != SoundKit::kOK)
                return false;
        }
        return true;
    }
    ~ChannelSet()
    {
        if (system != nullptr)
            system->release();
    }
};

SoundKit::Vector VoicePosition(int voice)
{
    return {static_cast<float>(voice % 97), 1.0f, static_cast<float>(voice % 13)};
}

float VoicePan(int voice)
{
    return static_cast<float>(voice % 21) * 0.1f - 1.0f;
}

// The engine path: each voice buffers its 3D attributes, pan and mute, then receives a channel and
// replays them (with the volume, frequency and pause pushes); the channel is taken back so that the
// next round buffers again.
void BM_SoundChannel_BufferThenApplyParameters(benchmark::State& state)
{
    ChannelSet set;
    if (!set.Make())
    {
        state.SkipWithError("no buffer-output system");
        return;
    }
    std::vector<SoundChannel> voices;
    voices.reserve(kVoices);
    for (int i = 0; i < kVoices; ++i)
        voices.push_back(SoundChannel::Create(SoundHandle(), true));
    const SoundKit::Vector velocity = {0.5f, 0.0f, -0.5f};
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kVoices; ++i)
        {
            SoundChannelInstance* voice = voices[static_cast<size_t>(i)].GetInstance();
            const SoundKit::Vector position = VoicePosition(i);
            voice->set3DAttributes(&position, &velocity);
            voice->setPan(VoicePan(i));
            voice->setMute((i & 1) != 0);
            voice->m_FMODChannel = set.channels[static_cast<size_t>(i % kChannels)];
            voice->ApplyBufferedParameters();
            voice->m_FMODChannel = nullptr;
            checksum += voice->m_Parameters.changed;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kVoices);
}
BENCHMARK(BM_SoundChannel_BufferThenApplyParameters)->Unit(benchmark::kMillisecond);

// The anchor: the same fields in a plain record, then the same six kit calls made directly.
void BM_PlainRecord_ThenSameKitCalls(benchmark::State& state)
{
    ChannelSet set;
    if (!set.Make())
    {
        state.SkipWithError("no buffer-output system");
        return;
    }
    struct PlainParameters
    {
        SoundKit::Vector pos;
        SoundKit::Vector vel;
        float pan;
        bool mute;
    };
    std::vector<PlainParameters> records(kVoices);
    const SoundKit::Vector velocity = {0.5f, 0.0f, -0.5f};
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kVoices; ++i)
        {
            PlainParameters& record = records[static_cast<size_t>(i)];
            record.pos = VoicePosition(i);
            record.vel = velocity;
            record.pan = VoicePan(i);
            record.mute = (i & 1) != 0;
            SoundKit::Channel* channel = set.channels[static_cast<size_t>(i % kChannels)];
            checksum += static_cast<uint64_t>(channel->setMute(record.mute));
            checksum += static_cast<uint64_t>(channel->setPan(record.pan));
            checksum += static_cast<uint64_t>(channel->set3DAttributes(&record.pos, &record.vel));
            checksum += static_cast<uint64_t>(channel->setVolume(1.0f));
            checksum += static_cast<uint64_t>(channel->setFrequency(1.0f));
            checksum += static_cast<uint64_t>(channel->setPaused(true));
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kVoices);
}
BENCHMARK(BM_PlainRecord_ThenSameKitCalls)->Unit(benchmark::kMillisecond);

// Values beyond full scale on both sides, so the saturation is exercised.
std::vector<float> DataSource()
{
    std::vector<float> samples(kDataFrames);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<int>(i % 2401) - 1200) * 0.001f;
    return samples;
}

// A running system with one mono 16-bit sound of kDataFrames frames.
struct DataSound
{
    SoundKit::System* system = nullptr;
    SoundKit::Sound* sound = nullptr;

    bool Make()
    {
        system = MakeBufferSystem();
        sound = system != nullptr ? MakeSound(system, kDataFrames, 0) : nullptr;
        return sound != nullptr;
    }
    ~DataSound()
    {
        if (system != nullptr)
            system->release();
    }
};

// The engine path: a million frames into a mono 16-bit sample.
void BM_SoundHandle_SetData16Bit(benchmark::State& state)
{
    DataSound data;
    if (!data.Make())
    {
        state.SkipWithError("no sound");
        return;
    }
    SoundHandle::Instance instance;
    instance.m_Sound = data.sound;
    instance.m_LoadState = SoundHandleShared::kLoadStateLoaded;
    const std::vector<float> source = DataSource();
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        checksum += instance.SetData(source.data(), kDataFrames, 0) ? 1 : 0;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kDataFrames);
    instance.m_Sound = nullptr;
}
BENCHMARK(BM_SoundHandle_SetData16Bit)->Unit(benchmark::kMillisecond);

// The anchor: the same sound locked whole, a saturating conversion loop into it, unlocked.
void BM_SaturatingLoop_IntoLockedBuffer(benchmark::State& state)
{
    DataSound data;
    if (!data.Make())
    {
        state.SkipWithError("no sound");
        return;
    }
    SoundKit::Sound* sound = data.sound;
    const std::vector<float> source = DataSource();
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        void* first = nullptr;
        void* second = nullptr;
        unsigned int firstLength = 0, secondLength = 0;
        sound->lock(0, kDataFrames * 2, &first, &second, &firstLength, &secondLength);
        uint8_t* destination = static_cast<uint8_t*>(first);
        for (unsigned int i = 0; i < kDataFrames; ++i)
        {
            float scaled = source[i] * 32768.0f;
            scaled = scaled >= 32767.0f ? 32767.0f : (scaled <= -32768.0f ? -32768.0f : scaled);
            const int16_t value = static_cast<int16_t>(scaled);
            memcpy(destination + i * 2, &value, 2);
        }
        sound->unlock(first, second, firstLength, secondLength);
        checksum += firstLength;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kDataFrames);
}
BENCHMARK(BM_SaturatingLoop_IntoLockedBuffer)->Unit(benchmark::kMillisecond);
} // namespace

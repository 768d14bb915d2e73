#pragma once
// The fixture of the sound kit's tests: a system on the non-real-time buffer output, 48 kHz
// stereo in blocks of 1024 frames, with makers of the sounds, channels and rooms they play and
// read back, and the helpers that tests of several parts share.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace SoundKitTesting
{
using namespace SoundKit;

inline constexpr int kRate = 48000;
inline constexpr unsigned int kBlock = 1024;

// A system on the buffer output: 48 kHz stereo, blocks of 1024 frames.
class KitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Testing::ClearFailures();
        ASSERT_EQ(kOK, System_Create(&m_System));
        ASSERT_EQ(kOK, m_System->setOutput(kOutputBufferNRT));
        ASSERT_EQ(kOK, m_System->setSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, kResamplerLinear));
        ASSERT_EQ(kOK, m_System->setDSPBufferSize(kBlock, 4));
        ConfigureBeforeInit();
        ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
    }
    void TearDown() override
    {
        if (m_System != nullptr)
        {
            EXPECT_EQ(kOK, m_System->release());
        }
        Testing::ClearFailures();
    }
    virtual void ConfigureBeforeInit() {}

    Sound* MemorySound(const std::vector<uint8_t>& bytes, uint32_t mode = kModeDefault)
    {
        m_Keep.push_back(bytes);
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(m_Keep.back().size());
        Sound* sound = nullptr;
        EXPECT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()), mode | kModeOpenMemory,
                                             &info, &sound));
        return sound;
    }
    Sound* Pcm16Sound(const std::vector<int16_t>& samples, int channels, uint32_t mode = kModeDefault)
    {
        std::vector<uint8_t> bytes(samples.size() * 2);
        memcpy(bytes.data(), samples.data(), bytes.size());
        return MemorySound(SoundBankWriter::MakeWav(bytes, kFormatPCM16, channels, kRate), mode);
    }
    // A sound of float samples at the rate.
    Sound* FloatSound(const std::vector<float>& samples, int channels, int rate, uint32_t mode = kModeDefault)
    {
        return MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCMFloat), kFormatPCMFloat,
                                                    channels, rate),
                           mode);
    }
    Channel* Play(Sound* sound, ChannelGroup* group = nullptr)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(kOK, m_System->playSound(kChannelFree, sound, true, &channel));
        if (channel != nullptr)
        {
            if (group != nullptr)
            {
                EXPECT_EQ(kOK, channel->setChannelGroup(group));
            }
            EXPECT_EQ(kOK, channel->setPaused(false));
        }
        return channel;
    }
    std::vector<float> Mix(int blocks)
    {
        Testing::ClearBufferOutput(m_System);
        for (int i = 0; i < blocks; ++i)
            EXPECT_EQ(kOK, m_System->update());
        return Testing::GetBufferOutput(m_System);
    }
    // A 30000-frame stereo sine over the blocks as a sample, then as a stream of 1000-frame chunks
    // (a ring of 4000): the same frames.
    void ExpectAStreamOfSmallChunksToPlayTheSamplesFrames(int blocks)
    {
        const std::vector<float> samples = SoundBankWriter::MakeSine(30000, 2, kRate, 330.0f, 0.5f);
        const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate);
        Sound* sample = MemorySound(wav, kModeCreateSample);
        Play(sample);
        const std::vector<float> fromSample = Mix(blocks);
        sample->release();
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        info.decodebuffersize = 1000;
        Sound* stream = nullptr;
        ASSERT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(wav.data()), kModeOpenMemory | kModeCreateStream, &info, &stream));
        Play(stream);
        const std::vector<float> fromStream = Mix(blocks);
        unsigned int blockFrames = 0;
        ASSERT_EQ(kOK, m_System->getDSPBufferSize(&blockFrames, nullptr));
        ASSERT_EQ(static_cast<size_t>(blocks) * blockFrames * 2, fromStream.size());
        ASSERT_EQ(fromSample.size(), fromStream.size());
        for (size_t i = 0; i < fromSample.size(); ++i)
            ASSERT_EQ(fromSample[i], fromStream[i]) << i;
        EXPECT_EQ(kOK, stream->release());
    }
    // An active 3D reverb of a room around the listener at the origin, full within 10 units.
    Reverb* NewRoomAroundTheListener()
    {
        Reverb* zone = nullptr;
        EXPECT_EQ(kOK, m_System->createReverb(&zone));
        if (zone == nullptr)
            return nullptr;
        ReverbProperties room = {0, 0, 1.0f, -1000, -100, 0, 1.49f, 0.83f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f};
        EXPECT_EQ(kOK, zone->setProperties(&room));
        const Vector here = {0.0f, 0.0f, 0.0f};
        EXPECT_EQ(kOK, zone->set3DAttributes(&here, 10.0f, 20.0f));
        EXPECT_EQ(kOK, zone->setActive(true));
        return zone;
    }
    // Four blocks of a stereo 0.25 lasting eight blocks, recorded at the rate, in a new room that
    // goes with the sound afterwards.
    std::vector<float> FourBlocksOfAConstantInARoom(int rate)
    {
        Reverb* zone = NewRoomAroundTheListener();
        const unsigned int frames = 8 * kBlock * static_cast<unsigned int>(rate) / kRate;
        Sound* sound = MemorySound(SoundBankWriter::MakeWav(
            SoundBankWriter::EncodePCM(std::vector<float>(frames * 2, 0.25f), kFormatPCMFloat), kFormatPCMFloat, 2, rate));
        EXPECT_NE(nullptr, Play(sound));
        const std::vector<float> mixed = Mix(4);
        if (sound != nullptr)
            sound->release();
        if (zone != nullptr)
            zone->release();
        return mixed;
    }
    uint64_t Clock()
    {
        unsigned int high = 0, low = 0;
        EXPECT_EQ(kOK, m_System->getDSPClock(&high, &low));
        return (static_cast<uint64_t>(high) << 32) | low;
    }

    System* m_System = nullptr;
    std::vector<std::vector<uint8_t>> m_Keep;
};

inline std::vector<int16_t> Ramp(unsigned int frames, int channels)
{
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 60000) - 30000);
    return samples;
}

inline std::string TempFolder()
{
    char pattern[] = "/tmp/soundkit-tests-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "/tmp";
}

// Records the channel callbacks of the test channels.
struct CallbackLog
{
    std::vector<std::pair<Channel*, int>> calls;
};

inline CallbackLog* g_CallbackLog = nullptr;

inline Result RecordChannelCallback(Channel* channel, int32_t type, void*, void*)
{
    void* data = nullptr;
    EXPECT_EQ(kOK, channel->getUserData(&data));
    if (g_CallbackLog != nullptr)
        g_CallbackLog->calls.push_back({channel, type});
    return kOK;
}

// Runs the body in a child process (it changes the environment or the process-wide memory hooks)
// and answers its exit status.
template<class Body>
int InChild(Body body)
{
    const ChildProcessResult result = RunInChildProcess([&body]() { _exit(body()); });
    return result.exited ? result.exitStatus : 100;
}
} // namespace SoundKitTesting

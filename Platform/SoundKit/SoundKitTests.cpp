// The sound kit on its non-real-time buffer output, compared sample by sample: the mix law, DSP-clock
// delays, real and virtual voices with their callbacks, the unit graph, groups, 3D and the rolloff
// callback, the global reverb, the containers and what they refuse, streams and non-blocking opens,
// recording through the capture seam, and the real outputs' clean failure without a sound server.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace SoundKit;

namespace
{
constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;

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

std::vector<int16_t> Ramp(unsigned int frames, int channels)
{
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 60000) - 30000);
    return samples;
}

std::string TempFolder()
{
    char pattern[] = "/tmp/soundkit-tests-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "/tmp";
}

TEST(SoundKitResults, TextsCoverEveryCodeAndNameTheKnownOnes)
{
    EXPECT_STREQ("No errors.", ErrorString(kOK));
    EXPECT_STREQ("This command failed because System::init or System::setDriver was not called. ",
                 ErrorString(kErrUninitialized));
    EXPECT_STREQ("Unknown error.", ErrorString(96));
    EXPECT_STREQ("Unknown error.", ErrorString(-1));
    std::vector<std::string> seen;
    for (Result code = 0; code <= 95; ++code)
    {
        const std::string text = ErrorString(code);
        EXPECT_NE("Unknown error.", text) << code;
        for (const std::string& other : seen)
            EXPECT_NE(other, text) << code;
        seen.push_back(text);
    }
    uint32_t level = 1;
    EXPECT_EQ(kErrUnsupported, Debug_GetLevel(&level));
    EXPECT_EQ(kErrUnsupported, Debug_SetLevel(0x09000000));
}

TEST_F(KitTest, StereoPcm16AtHalfVolumeInAHalfVolumeGroupMixesToAQuarterOfTheSample)
{
    const std::vector<int16_t> samples = Ramp(3 * kBlock, 2);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("half", &group));
    ASSERT_EQ(kOK, group->setVolume(0.5f));
    Channel* channel = Play(Pcm16Sound(samples, 2), group);
    ASSERT_NE(nullptr, channel);
    ASSERT_EQ(kOK, channel->setVolume(0.5f));
    const std::vector<float> mixed = Mix(2);
    ASSERT_EQ(2 * kBlock * 2, mixed.size());
    for (size_t i = 0; i < mixed.size(); ++i)
        ASSERT_EQ(static_cast<float>(samples[i]) / 32768.0f * 0.25f, mixed[i]) << i;
    EXPECT_EQ(2 * kBlock, Clock());
}

TEST_F(KitTest, ChannelSettersTakeTheEndsOfTheirRangesAndRefuseWhatLiesJustPast)
{
    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(kBlock, 0), 1));
    ASSERT_NE(nullptr, channel);
    const float below0 = std::nextafter(0.0f, -1.0f);
    // Each setter with a value, the result it gives, and a getter that reads the stored value back.
    struct Row
    {
        const char* what;
        std::function<Result()> set;
        Result result;
        std::function<float()> get;
        float stored;
    };
    auto priority = [&] { int p = -1; channel->getPriority(&p); return float(p); };
    auto panLevel = [&] { float v = -1.0f; channel->get3DPanLevel(&v); return v; };
    auto doppler = [&] { float v = -1.0f; channel->get3DDopplerLevel(&v); return v; };
    auto spread = [&] { float v = -1.0f; channel->get3DSpread(&v); return v; };
    auto minimum = [&] { float lo = -1.0f, hi = -1.0f; channel->get3DMinMaxDistance(&lo, &hi); return lo; };
    auto maximum = [&] { float lo = -1.0f, hi = -1.0f; channel->get3DMinMaxDistance(&lo, &hi); return hi; };
    auto inside = [&] { float i = -1.0f, o = -1.0f, v = -1.0f; channel->get3DConeSettings(&i, &o, &v); return i; };
    auto outsideVolume = [&] { float i = -1.0f, o = -1.0f, v = -1.0f; channel->get3DConeSettings(&i, &o, &v); return v; };
    const Row rows[] = {
        {"priority 0", [&] { return channel->setPriority(0); }, kOK, priority, 0.0f},
        {"priority 256", [&] { return channel->setPriority(256); }, kOK, priority, 256.0f},
        {"priority 257", [&] { return channel->setPriority(257); }, kErrInvalidParam, priority, 256.0f},
        {"priority -1", [&] { return channel->setPriority(-1); }, kErrInvalidParam, priority, 256.0f},
        {"pan level 1", [&] { return channel->set3DPanLevel(1.0f); }, kOK, panLevel, 1.0f},
        {"pan level past 1", [&] { return channel->set3DPanLevel(std::nextafter(1.0f, 2.0f)); }, kErrInvalidParam, panLevel, 1.0f},
        {"pan level 0", [&] { return channel->set3DPanLevel(0.0f); }, kOK, panLevel, 0.0f},
        {"pan level below 0", [&] { return channel->set3DPanLevel(below0); }, kErrInvalidParam, panLevel, 0.0f},
        {"Doppler 5", [&] { return channel->set3DDopplerLevel(5.0f); }, kOK, doppler, 5.0f},
        {"Doppler past 5", [&] { return channel->set3DDopplerLevel(std::nextafter(5.0f, 6.0f)); }, kErrInvalidParam, doppler, 5.0f},
        {"Doppler 0", [&] { return channel->set3DDopplerLevel(0.0f); }, kOK, doppler, 0.0f},
        {"Doppler below 0", [&] { return channel->set3DDopplerLevel(below0); }, kErrInvalidParam, doppler, 0.0f},
        {"spread 360", [&] { return channel->set3DSpread(360.0f); }, kOK, spread, 360.0f},
        {"spread past 360", [&] { return channel->set3DSpread(std::nextafter(360.0f, 361.0f)); }, kErrInvalidParam, spread, 360.0f},
        {"spread 0", [&] { return channel->set3DSpread(0.0f); }, kOK, spread, 0.0f},
        {"spread below 0", [&] { return channel->set3DSpread(below0); }, kErrInvalidParam, spread, 0.0f},
        {"distances equal", [&] { return channel->set3DMinMaxDistance(2.0f, 2.0f); }, kOK, maximum, 2.0f},
        {"maximum below minimum", [&] { return channel->set3DMinMaxDistance(2.0f, std::nextafter(2.0f, 0.0f)); }, kErrInvalidParam, maximum, 2.0f},
        {"minimum 0", [&] { return channel->set3DMinMaxDistance(0.0f, 3.0f); }, kOK, minimum, 0.0f},
        {"minimum below 0", [&] { return channel->set3DMinMaxDistance(below0, 3.0f); }, kErrInvalidParam, minimum, 0.0f},
        {"cone at its ends", [&] { return channel->set3DConeSettings(360.0f, 360.0f, 1.0f); }, kOK, inside, 360.0f},
        {"cone inside past 360", [&] { return channel->set3DConeSettings(std::nextafter(360.0f, 361.0f), 360.0f, 1.0f); }, kErrInvalidParam, inside, 360.0f},
        {"cone outside below inside", [&] { return channel->set3DConeSettings(90.0f, std::nextafter(90.0f, 0.0f), 1.0f); }, kErrInvalidParam, inside, 360.0f},
        {"cone outside volume past 1", [&] { return channel->set3DConeSettings(0.0f, 0.0f, std::nextafter(1.0f, 2.0f)); }, kErrInvalidParam, outsideVolume, 1.0f},
        {"cone outside volume 0", [&] { return channel->set3DConeSettings(0.0f, 0.0f, 0.0f); }, kOK, outsideVolume, 0.0f},
        {"cone outside volume below 0", [&] { return channel->set3DConeSettings(0.0f, 0.0f, below0); }, kErrInvalidParam, outsideVolume, 0.0f},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.result, row.set()) << row.what;
        EXPECT_EQ(row.stored, row.get()) << row.what;
    }
    channel->stop();
}

TEST_F(KitTest, PanLawOfMonoAndBalanceOfStereo)
{
    const std::vector<int16_t> mono(kBlock, 16384);
    const struct
    {
        float pan;
    } pans[] = {{-1.0f}, {-0.5f}, {0.0f}, {0.25f}, {1.0f}};
    for (const auto& row : pans)
    {
        Channel* channel = Play(Pcm16Sound(mono, 1));
        ASSERT_EQ(kOK, channel->setPan(row.pan));
        const std::vector<float> mixed = Mix(1);
        const float angle = (row.pan + 1.0f) * 0.785398163397448f;
        EXPECT_EQ(0.5f * cosf(angle), mixed[0]) << row.pan;
        EXPECT_EQ(0.5f * sinf(angle), mixed[1]) << row.pan;
        channel->stop();
    }
    // A balance lowers the side the pan leaves and keeps the other at full level.
    const std::vector<int16_t> stereo(2 * kBlock, 16384);
    const struct
    {
        float pan, left, right;
    } balances[] = {{0.5f, 0.25f, 0.5f}, {-0.5f, 0.5f, 0.25f}, {1.0f, 0.0f, 0.5f}, {-1.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.5f}};
    for (const auto& row : balances)
    {
        Channel* channel = Play(Pcm16Sound(stereo, 2));
        ASSERT_EQ(kOK, channel->setPan(row.pan));
        const std::vector<float> mixed = Mix(1);
        EXPECT_EQ(row.left, mixed[0]) << row.pan;
        EXPECT_EQ(row.right, mixed[1]) << row.pan;
        channel->stop();
    }
}

TEST_F(KitTest, DSPClockDelaysStartEndAndPauseOnTheExactFrame)
{
    const std::vector<int16_t> samples(2 * 4 * kBlock, 8192);
    const struct
    {
        int32_t type;
        uint64_t clock;
        size_t firstHeard;
        size_t firstSilent;
    } rows[] = {
        {kDelayDSPClockStart, 1000, 1000, 4 * kBlock},
        {kDelayDSPClockEnd, 1500, 0, 1500},
        {kDelayDSPClockPause, 700, 0, 700},
    };
    for (const auto& row : rows)
    {
        const uint64_t start = Clock();
        Channel* channel = nullptr;
        ASSERT_EQ(kOK, m_System->playSound(kChannelFree, Pcm16Sound(samples, 2), true, &channel));
        ASSERT_EQ(kOK, channel->setDelay(row.type, static_cast<unsigned int>((start + row.clock) >> 32),
                                         static_cast<unsigned int>(start + row.clock)));
        unsigned int high = 9, low = 9;
        ASSERT_EQ(kOK, channel->getDelay(row.type, &high, &low));
        EXPECT_EQ(start + row.clock, (static_cast<uint64_t>(high) << 32) | low);
        ASSERT_EQ(kOK, channel->setPaused(false));
        const std::vector<float> mixed = Mix(4);
        for (size_t frame = 0; frame < 4 * kBlock; ++frame)
        {
            const bool heard = frame >= row.firstHeard && frame < row.firstSilent;
            ASSERT_EQ(heard ? 0.25f : 0.0f, mixed[2 * frame]) << row.type << " frame " << frame;
        }
        if (row.type != kDelayDSPClockEnd)
            channel->stop();
    }
    EXPECT_EQ(kErrInvalidParam, Play(Pcm16Sound(samples, 2))->setDelay(4, 0, 0));
}

// Records the channel callbacks of the test channels.
struct CallbackLog
{
    std::vector<std::pair<Channel*, int>> calls;
};
CallbackLog* g_CallbackLog = nullptr;

Result RecordChannelCallback(Channel* channel, int32_t type, void*, void*)
{
    void* data = nullptr;
    EXPECT_EQ(kOK, channel->getUserData(&data));
    if (g_CallbackLog != nullptr)
        g_CallbackLog->calls.push_back({channel, type});
    return kOK;
}

TEST_F(KitTest, StopDeliversTheEndCallbackBeforeItReturns)
{
    CallbackLog log;
    g_CallbackLog = &log;
    Channel* channel = Play(Pcm16Sound(Ramp(kBlock, 2), 2));
    ASSERT_EQ(kOK, channel->setCallback(&RecordChannelCallback));
    ASSERT_EQ(kOK, channel->stop());
    ASSERT_EQ(1u, log.calls.size());
    EXPECT_EQ(channel, log.calls[0].first);
    EXPECT_EQ(kChannelCallbackEnd, log.calls[0].second);
    // A channel that plays out ends from the next update.
    Channel* short_ = Play(Pcm16Sound(Ramp(100, 2), 2));
    ASSERT_EQ(kOK, short_->setCallback(&RecordChannelCallback));
    Mix(1);
    EXPECT_EQ(1u, log.calls.size());
    Mix(1);
    ASSERT_EQ(2u, log.calls.size());
    EXPECT_EQ(short_, log.calls[1].first);
    EXPECT_EQ(kChannelCallbackEnd, log.calls[1].second);
    g_CallbackLog = nullptr;
}

class KitVoiceTest : public KitTest
{
protected:
    void ConfigureBeforeInit() override { ASSERT_EQ(kOK, m_System->setSoftwareChannels(32)); }
};

TEST_F(KitVoiceTest, TheQuietestOf33ChannelsIsVirtualAndHeardAgainWhenOneEnds)
{
    CallbackLog log;
    g_CallbackLog = &log;
    // 32 loud channels; one of them ends after two blocks.
    std::vector<Channel*> loud;
    for (int i = 0; i < 32; ++i)
    {
        const unsigned int frames = i == 0 ? 2 * kBlock : 8 * kBlock;
        Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(frames * 2, 100), 2));
        ASSERT_EQ(kOK, channel->setCallback(&RecordChannelCallback));
        loud.push_back(channel);
    }
    Channel* quiet = Play(Pcm16Sound(std::vector<int16_t>(8 * kBlock * 2, 16384), 2));
    ASSERT_EQ(kOK, quiet->setVolume(0.001f));
    ASSERT_EQ(kOK, quiet->setCallback(&RecordChannelCallback));
    std::vector<float> mixed = Mix(1);
    bool isVirtual = false;
    ASSERT_EQ(kOK, quiet->isVirtual(&isVirtual));
    EXPECT_TRUE(isVirtual);
    ASSERT_EQ(1u, log.calls.size());
    EXPECT_EQ(quiet, log.calls[0].first);
    EXPECT_EQ(kChannelCallbackVirtualVoice, log.calls[0].second);
    EXPECT_EQ(32 * 100.0f / 32768.0f, mixed[0]);
    mixed = Mix(1);
    EXPECT_EQ(32 * 100.0f / 32768.0f, mixed[0]);
    // The first loud channel ran out in that block: its end and the quiet channel's return come
    // with the next update, and from then on the quiet one is in the mix.
    mixed = Mix(1);
    ASSERT_EQ(3u, log.calls.size());
    EXPECT_EQ(loud[0], log.calls[1].first);
    EXPECT_EQ(kChannelCallbackEnd, log.calls[1].second);
    EXPECT_EQ(quiet, log.calls[2].first);
    EXPECT_EQ(kChannelCallbackVirtualVoice, log.calls[2].second);
    ASSERT_EQ(kOK, quiet->isVirtual(&isVirtual));
    EXPECT_FALSE(isVirtual);
    const float expected = 31 * 100.0f / 32768.0f + 16384.0f / 32768.0f * 0.001f;
    EXPECT_FLOAT_EQ(expected, mixed[0]);
    g_CallbackLog = nullptr;
}

// A stream of 2.5 blocks, heard for one block and virtual from the second, runs out in the third
// block, as it would heard, and ends from the update after.
TEST_F(KitVoiceTest, AVirtualStreamEndsInTheBlockItsFramesRunOutAsWhenHeard)
{
    CallbackLog log;
    g_CallbackLog = &log;
    std::vector<uint8_t> bytes(2560 * 2 * 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    Sound* stream = MemorySound(SoundBankWriter::MakeWav(bytes, kFormatPCM16, 2, kRate), kModeCreateStream);
    Channel* quiet = Play(stream);
    ASSERT_NE(nullptr, quiet);
    ASSERT_EQ(kOK, quiet->setVolume(0.001f));
    ASSERT_EQ(kOK, quiet->setCallback(&RecordChannelCallback));
    Mix(1);
    for (int i = 0; i < 32; ++i)
        Play(Pcm16Sound(std::vector<int16_t>(8 * kBlock * 2, 100), 2));
    std::vector<int> endedAt;
    for (int update = 2; update <= 6; ++update)
    {
        Mix(1);
        for (const auto& call : log.calls)
        {
            if (call.first == quiet && call.second == kChannelCallbackEnd)
                endedAt.push_back(update);
        }
        log.calls.clear();
        if (update == 2)
        {
            bool isVirtual = false;
            ASSERT_EQ(kOK, quiet->isVirtual(&isVirtual));
            EXPECT_TRUE(isVirtual);
        }
    }
    EXPECT_EQ(std::vector<int>({4}), endedAt);
    g_CallbackLog = nullptr;
}

// On a real-time output the stream thread decodes a paused stream ahead, here to its end. Made
// virtual (one real voice, taken by a louder sound), it still plays out every frame it holds: its
// end comes no sooner than its length after it was unpaused, whatever the load.
TEST(SoundKitRealTime, AVirtualStreamDecodedAheadToItsEndPlaysItOutBeforeItEnds)
{
    constexpr unsigned int kStreamFrames = 16000; // fits the ring of 4 chunks of 4096
    System* system = nullptr;
    ASSERT_EQ(kOK, System_Create(&system));
    ASSERT_EQ(kOK, system->setOutput(kOutputNoSound));
    ASSERT_EQ(kOK, system->setSoftwareChannels(1));
    ASSERT_EQ(kOK, system->setDSPBufferSize(kBlock, 4));
    ASSERT_EQ(kOK, system->init(8, kInitNormal, nullptr));
    const auto memorySound = [system](const std::vector<uint8_t>& wav, uint32_t mode) {
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        Sound* sound = nullptr;
        EXPECT_EQ(kOK, system->createSound(reinterpret_cast<const char*>(wav.data()), mode | kModeOpenMemory, &info, &sound));
        return sound;
    };
    const std::vector<uint8_t> loudWav =
        SoundBankWriter::MakeWav(std::vector<uint8_t>(4 * kRate * 2 * 2, 0x40), kFormatPCM16, 2, kRate);
    const std::vector<uint8_t> streamWav =
        SoundBankWriter::MakeWav(std::vector<uint8_t>(kStreamFrames * 2 * 2, 0x10), kFormatPCM16, 2, kRate);
    Sound* loud = memorySound(loudWav, kModeCreateSample);
    Sound* stream = memorySound(streamWav, kModeCreateStream);
    ASSERT_NE(nullptr, loud);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(kOK, system->playSound(kChannelFree, loud, false, nullptr));
    Channel* quiet = nullptr;
    ASSERT_EQ(kOK, system->playSound(kChannelFree, stream, true, &quiet));
    ASSERT_EQ(kOK, quiet->setVolume(0.001f));
    CallbackLog log;
    g_CallbackLog = &log;
    ASSERT_EQ(kOK, quiet->setCallback(&RecordChannelCallback));
    unsigned int buffered = 0;
    for (int wait = 0; wait < 12000 && buffered < kStreamFrames * 100 / 16384; ++wait)
    {
        usleep(10000);
        stream->getOpenState(nullptr, &buffered, nullptr, nullptr);
    }
    ASSERT_EQ(kStreamFrames * 100 / 16384, buffered);

    unsigned int high = 0, low = 0;
    ASSERT_EQ(kOK, system->getDSPClock(&high, &low));
    const uint64_t unpaused = (static_cast<uint64_t>(high) << 32) | low;
    ASSERT_EQ(kOK, quiet->setPaused(false));
    bool ended = false;
    for (int wait = 0; wait < 12000 && !ended; ++wait)
    {
        usleep(10000);
        EXPECT_EQ(kOK, system->update());
        if (wait == 0)
        {
            bool isVirtual = false;
            EXPECT_EQ(kOK, quiet->isVirtual(&isVirtual));
            EXPECT_TRUE(isVirtual);
        }
        for (const auto& call : log.calls)
            ended = ended || (call.first == quiet && call.second == kChannelCallbackEnd);
    }
    ASSERT_TRUE(ended);
    ASSERT_EQ(kOK, system->getDSPClock(&high, &low));
    const uint64_t endedBy = (static_cast<uint64_t>(high) << 32) | low;
    // It ran out in the block that took it past its last frame, at least its length less a block on.
    EXPECT_GE(endedBy - unpaused, kStreamFrames - kBlock);
    g_CallbackLog = nullptr;
    EXPECT_EQ(kOK, system->release());
}

TEST_F(KitTest, WhenEveryVirtualVoicePlaysTheLeastImportantIsTakenOrThePlayRefused)
{
    CallbackLog log;
    g_CallbackLog = &log;
    Sound* sound = Pcm16Sound(Ramp(8 * kBlock, 2), 2);
    std::vector<Channel*> channels;
    for (int i = 0; i < 64; ++i)
    {
        channels.push_back(Play(sound));
        channels.back()->setCallback(&RecordChannelCallback);
    }
    ASSERT_EQ(kOK, channels[5]->setPriority(200));
    Channel* extra = nullptr;
    ASSERT_EQ(kOK, m_System->playSound(kChannelFree, sound, true, &extra));
    float volume = 0.0f;
    EXPECT_EQ(kErrInvalidHandle, channels[5]->getVolume(&volume));
    EXPECT_TRUE(log.calls.empty());
    Mix(1);
    // Half of them are virtual (32 real voices); the taken one ends.
    int ends = 0;
    for (const auto& call : log.calls)
    {
        if (call.second == kChannelCallbackEnd)
        {
            ++ends;
            EXPECT_EQ(channels[5], call.first);
        }
    }
    EXPECT_EQ(1, ends);
    // All of the same priority as a more important newcomer: nothing to take.
    for (Channel* channel : channels)
    {
        if (channel != channels[5])
            channel->setPriority(0);
    }
    extra->setPriority(0);
    Mix(1);
    Channel* refused = nullptr;
    EXPECT_EQ(kErrChannelAlloc, m_System->playSound(kChannelFree, sound, true, &refused));
    EXPECT_EQ(nullptr, refused);
    g_CallbackLog = nullptr;
}

TEST_F(KitTest, GroupsNestCarryingVolumePitchAndMute)
{
    ChannelGroup* outer = nullptr;
    ChannelGroup* inner = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("outer", &outer));
    ASSERT_EQ(kOK, m_System->createChannelGroup("inner", &inner));
    ASSERT_EQ(kOK, outer->addGroup(inner));
    ChannelGroup* parent = nullptr;
    ASSERT_EQ(kOK, inner->getParentGroup(&parent));
    EXPECT_EQ(outer, parent);
    EXPECT_EQ(kErrGroupCycle, inner->addGroup(outer));
    ASSERT_EQ(kOK, outer->setVolume(0.5f));
    ASSERT_EQ(kOK, inner->setVolume(0.5f));
    std::vector<int16_t> samples(2 * 8 * kBlock);
    for (size_t frame = 0; frame < samples.size() / 2; ++frame)
        samples[2 * frame] = samples[2 * frame + 1] = static_cast<int16_t>(frame % 1000);
    Channel* channel = Play(Pcm16Sound(samples, 2), inner);
    std::vector<float> mixed = Mix(1);
    EXPECT_EQ(999.0f / 32768.0f * 0.25f, mixed[2 * 999]);
    // Pitch 2 reads two frames per output frame.
    ASSERT_EQ(kOK, outer->setPitch(2.0f));
    mixed = Mix(1);
    unsigned int position = 0;
    ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
    EXPECT_NEAR(3.0 * kBlock, position, 2.0);
    ASSERT_EQ(kOK, outer->setPitch(1.0f));
    ASSERT_EQ(kOK, outer->setMute(true));
    mixed = Mix(1);
    for (float value : mixed)
        ASSERT_EQ(0.0f, value);
    unsigned int afterMute = 0;
    channel->getPosition(&afterMute, kTimeUnitPCM);
    EXPECT_GT(afterMute, position);
}

// A looping channel's position is where it plays next, inside its loop at every block end: after
// b blocks of 1024 frames at a step of rate / 48000 it is (b x 1024 x step) mod the loop's length,
// also when the loop ends exactly at a block's end, and it can be set again as read.
TEST_F(KitTest, ALoopingChannelsPositionStaysInsideItsLoopAtEveryBlockEnd)
{
    struct Case
    {
        int rate;
        unsigned int frames;
    };
    const Case cases[] = {{kRate, 1}, {kRate, 2}, {kRate, 1024}, {kRate, 1000},
                          {kRate / 2, 1}, {kRate / 2, 2}, {kRate / 2, 1024}, {kRate / 2, 1000}};
    for (const Case& c : cases)
    {
        const std::vector<float> data(c.frames * 2, 0.25f);
        Sound* sound = MemorySound(
            SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(data, kFormatPCMFloat), kFormatPCMFloat, 2, c.rate),
            kModeLoopNormal);
        ASSERT_NE(nullptr, sound);
        Channel* channel = Play(sound);
        ASSERT_NE(nullptr, channel);
        const uint64_t framesPerBlock = static_cast<uint64_t>(kBlock) * static_cast<uint64_t>(c.rate) / kRate;
        for (uint64_t block = 1; block <= 3; ++block)
        {
            Mix(1);
            unsigned int position = 99999;
            ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
            EXPECT_EQ(block * framesPerBlock % c.frames, position)
                << "rate " << c.rate << ", " << c.frames << " frames, block " << block;
            EXPECT_EQ(kOK, channel->setPosition(position, kTimeUnitPCM)) << c.rate << " " << c.frames;
        }
        channel->stop();
        sound->release();
    }
}

// A custom unit that multiplies by its one parameter and counts its calls.
struct CountingUnit
{
    int creates = 0;
    int reads = 0;
    int releases = 0;
    int lastInChannels = 0;
    int lastOutChannels = 0;
    unsigned int lastLength = 0;
    bool outputWasZero = true;
};
CountingUnit* g_Counting = nullptr;

Result CountingCreate(DSPState*)
{
    ++g_Counting->creates;
    return kOK;
}
Result CountingRelease(DSPState*)
{
    ++g_Counting->releases;
    return kOK;
}
Result CountingRead(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    ++g_Counting->reads;
    g_Counting->lastInChannels = inChannels;
    g_Counting->lastOutChannels = outChannels;
    g_Counting->lastLength = length;
    for (unsigned int i = 0; i < length * outChannels; ++i)
        g_Counting->outputWasZero = g_Counting->outputWasZero && out[i] == 0.0f;
    float gain = 0.0f;
    state->instance->getParameter(0, &gain, nullptr, 0);
    for (unsigned int i = 0; i < length * outChannels; ++i)
        out[i] = in[i] * gain;
    return kOK;
}

DSP* MakeCountingUnit(System* system)
{
    static DSPParameterDesc gain = {0.0f, 4.0f, 2.0f, "Gain", "", "Multiplies the input."};
    DSPDescription description = {};
    strcpy(description.name, "Counting");
    description.create = &CountingCreate;
    description.release = &CountingRelease;
    description.read = &CountingRead;
    description.numparameters = 1;
    description.paramdesc = &gain;
    description.userdata = &gain;
    DSP* unit = nullptr;
    EXPECT_EQ(kOK, system->createDSP(&description, &unit));
    return unit;
}

// A plug-in that fills the whole value text, leaving no terminator.
Result FillingGetParameter(DSPState*, int, float* value, char* valueText)
{
    *value = 1.5f;
    memset(valueText, 'x', 32);
    return kOK;
}

TEST_F(KitTest, APlugInsValueTextReachesTheCallerCutAndTerminated)
{
    static DSPParameterDesc level = {0.0f, 4.0f, 1.0f, "Level", "", "A level."};
    DSPDescription description = {};
    strcpy(description.name, "Filling");
    description.numparameters = 1;
    description.paramdesc = &level;
    description.getparameter = &FillingGetParameter;
    DSP* unit = nullptr;
    ASSERT_EQ(kOK, m_System->createDSP(&description, &unit));
    char text[64];
    memset(text, 'y', sizeof(text));
    float value = 0.0f;
    ASSERT_EQ(kOK, unit->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(1.5f, value);
    EXPECT_EQ(std::string(31, 'x'), std::string(text));
    // A shorter buffer of the caller's cuts it further.
    ASSERT_EQ(kOK, unit->getParameter(0, &value, text, 8));
    EXPECT_EQ(std::string(7, 'x'), std::string(text));
    EXPECT_EQ(kOK, unit->release());
}

TEST_F(KitTest, UnitsAddedAtAGroupHeadProcessBypassPassesAndInactivePullsNothing)
{
    CountingUnit counting;
    g_Counting = &counting;
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("filtered", &group));
    DSP* unit = MakeCountingUnit(m_System);
    ASSERT_EQ(1, counting.creates);
    void* userData = nullptr;
    ASSERT_EQ(kOK, unit->getUserData(&userData));
    EXPECT_NE(nullptr, userData);
    DSP* head = nullptr;
    ASSERT_EQ(kOK, group->getDSPHead(&head));
    DSP* below = nullptr;
    ASSERT_EQ(kOK, head->getInput(0, &below, nullptr));
    ASSERT_EQ(kOK, group->addDSP(unit, nullptr));
    DSP* first = nullptr;
    ASSERT_EQ(kOK, head->getInput(0, &first, nullptr));
    EXPECT_EQ(unit, first);
    DSP* second = nullptr;
    ASSERT_EQ(kOK, unit->getInput(0, &second, nullptr));
    EXPECT_EQ(below, second);

    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 8192), 2), group);
    ASSERT_NE(nullptr, channel);
    std::vector<float> mixed = Mix(1);
    EXPECT_EQ(0.5f, mixed[0]);
    EXPECT_EQ(1, counting.reads);
    EXPECT_EQ(2, counting.lastInChannels);
    EXPECT_EQ(2, counting.lastOutChannels);
    EXPECT_EQ(kBlock, counting.lastLength);
    EXPECT_TRUE(counting.outputWasZero);

    ASSERT_EQ(kOK, unit->setBypass(true));
    mixed = Mix(1);
    EXPECT_EQ(0.25f, mixed[0]);
    EXPECT_EQ(1, counting.reads);
    ASSERT_EQ(kOK, unit->setBypass(false));
    ASSERT_EQ(kOK, unit->setActive(false));
    unsigned int before = 0;
    channel->getPosition(&before, kTimeUnitPCM);
    mixed = Mix(1);
    EXPECT_EQ(0.0f, mixed[0]);
    unsigned int after = 0;
    channel->getPosition(&after, kTimeUnitPCM);
    EXPECT_EQ(before, after);
    EXPECT_EQ(1, counting.reads);

    // Removing the unit puts its input back in its place.
    ASSERT_EQ(kOK, unit->setActive(true));
    ASSERT_EQ(kOK, unit->remove());
    ASSERT_EQ(kOK, head->getInput(0, &first, nullptr));
    EXPECT_EQ(below, first);
    int inputs = -1;
    ASSERT_EQ(kOK, unit->getNumInputs(&inputs));
    EXPECT_EQ(0, inputs);
    ASSERT_EQ(kOK, unit->release());
    EXPECT_EQ(1, counting.releases);
    g_Counting = nullptr;
}

// A restart as the engine's audio does it: a unit inserted at the master group's head is released,
// the system closed and initialised again, and a new unit inserted. The second unit sits above the
// master group's mixer as the first did, and what plays in the master group is heard again.
TEST_F(KitTest, AfterACloseAndInitTheMasterGroupsHeadLeadsToItsMixerAgain)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    DSP* mixer = nullptr;
    ASSERT_EQ(kOK, head->getInput(0, &mixer, nullptr));
    DSP* first = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &first));
    ASSERT_EQ(kOK, master->addDSP(first, nullptr));
    ASSERT_EQ(kOK, first->release());
    ASSERT_EQ(kOK, m_System->close());
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));

    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    DSP* second = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &second));
    ASSERT_EQ(kOK, second->setBypass(true));
    ASSERT_EQ(kOK, master->addDSP(second, nullptr));
    DSP* below = nullptr;
    ASSERT_EQ(kOK, second->getInput(0, &below, nullptr));
    EXPECT_EQ(mixer, below);
    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 8192), 2));
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(0.25f, Mix(1)[0]);
    EXPECT_EQ(kOK, second->release());
}

TEST_F(KitTest, AGroupTakesOnlyAUnitOfItsOwnSystemAndNoneOfTheSystemsOwnUnits)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    EXPECT_EQ(kErrInvalidParam, master->addDSP(head, nullptr));
    System* other = nullptr;
    ASSERT_EQ(kOK, System_Create(&other));
    ASSERT_EQ(kOK, other->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, other->init(8, kInitNormal, nullptr));
    DSP* foreign = nullptr;
    ASSERT_EQ(kOK, other->createDSPByType(kDSPTypeEcho, &foreign));
    EXPECT_EQ(kErrInvalidParam, master->addDSP(foreign, nullptr));
    DSP* own = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &own));
    EXPECT_EQ(kOK, master->addDSP(own, nullptr));
    EXPECT_EQ(kOK, own->remove());
    EXPECT_EQ(kOK, own->release());
    EXPECT_EQ(kOK, foreign->release());
    EXPECT_EQ(kOK, other->release());
}

Result InfiniteRead(DSPState*, float*, float* out, unsigned int length, int, int outChannels)
{
    std::fill(out, out + length * outChannels, INFINITY);
    return kOK;
}
Result QuarterRead(DSPState*, float*, float* out, unsigned int length, int, int outChannels)
{
    std::fill(out, out + length * outChannels, 0.25f);
    return kOK;
}

// A connection at a mix of 0 takes nothing from its input, not even a plug-in's infinities, while
// another input is summed at its own mix; at any other mix the infinities come through.
TEST_F(KitTest, AConnectionAtNoMixTakesNothingFromItsInput)
{
    const auto make = [this](const char* name, DSPReadCallback read) {
        DSPDescription description = {};
        strcpy(description.name, name);
        description.read = read;
        DSP* unit = nullptr;
        EXPECT_EQ(kOK, m_System->createDSP(&description, &unit));
        return unit;
    };
    DSP* infinite = make("Infinite", &InfiniteRead);
    DSP* quarter = make("Quarter", &QuarterRead);
    ASSERT_NE(nullptr, infinite);
    ASSERT_NE(nullptr, quarter);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    DSP* head = nullptr;
    ASSERT_EQ(kOK, master->getDSPHead(&head));
    DSPConnection* toQuarter = nullptr;
    DSPConnection* toInfinite = nullptr;
    ASSERT_EQ(kOK, head->addInput(quarter, &toQuarter));
    ASSERT_EQ(kOK, toQuarter->setMix(0.5f));
    ASSERT_EQ(kOK, head->addInput(infinite, &toInfinite));
    for (const float mix : {0.0f, 0.5f})
    {
        ASSERT_EQ(kOK, toInfinite->setMix(mix));
        const std::vector<float> out = Mix(1);
        ASSERT_FALSE(out.empty());
        const bool allEighths = std::all_of(out.begin(), out.end(), [](float v) { return v == 0.125f; });
        const bool allInfinite = std::all_of(out.begin(), out.end(), [](float v) { return std::isinf(v); });
        EXPECT_EQ(mix == 0.0f, allEighths) << mix;
        EXPECT_EQ(mix != 0.0f, allInfinite) << mix;
    }
    EXPECT_EQ(kOK, infinite->release());
    EXPECT_EQ(kOK, quarter->release());
}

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

// Each part of the listener is kept until it is given again; a part left out stays as it was.
TEST_F(KitTest, TheListenerKeepsEachPartUntilItIsGivenAgain)
{
    const Vector position = {1, 2, 3}, velocity = {4, 5, 6}, forward = {0, 0, -1}, up = {0, 1, 0};
    ASSERT_EQ(kOK, m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
    const Vector moved = {7, 8, 9};
    ASSERT_EQ(kOK, m_System->set3DListenerAttributes(0, &moved, nullptr, nullptr, nullptr));
    Vector got[4] = {};
    ASSERT_EQ(kOK, m_System->get3DListenerAttributes(0, &got[0], &got[1], &got[2], &got[3]));
    const Vector expected[4] = {moved, velocity, forward, up};
    for (int part = 0; part < 4; ++part)
    {
        EXPECT_EQ(expected[part].x, got[part].x) << part;
        EXPECT_EQ(expected[part].y, got[part].y) << part;
        EXPECT_EQ(expected[part].z, got[part].z) << part;
    }
}

TEST_F(KitTest, AUnitsInputsAreCountedFromZeroUpToTheirNumber)
{
    DSP* unit = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &unit));
    DSP* feeds[2] = {};
    for (DSP*& feed : feeds)
    {
        ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &feed));
        ASSERT_EQ(kOK, unit->addInput(feed, nullptr));
    }
    DSP* input = nullptr;
    ASSERT_EQ(kOK, unit->getInput(1, &input, nullptr));
    EXPECT_EQ(feeds[1], input);
    input = nullptr;
    EXPECT_EQ(kErrInvalidParam, unit->getInput(2, &input, nullptr));
    EXPECT_EQ(kErrInvalidParam, unit->getInput(-1, &input, nullptr));
    EXPECT_EQ(nullptr, input);
    EXPECT_EQ(kOK, unit->release());
    for (DSP* feed : feeds)
        EXPECT_EQ(kOK, feed->release());
}

// On four speakers, balance acts on the first two; the others stay at full level.
TEST_F(KitTest, OnFourSpeakersBalanceActsOnTheFrontPairOnly)
{
    ASSERT_EQ(kOK, m_System->close());
    ASSERT_EQ(kOK, m_System->setSpeakerMode(kSpeakerModeQuad));
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(4 * 4 * kBlock, 16384), 4));
    ASSERT_NE(nullptr, channel);
    ASSERT_EQ(kOK, channel->setPan(-0.5f));
    const std::vector<float> out = Mix(1);
    ASSERT_EQ(4u * kBlock, out.size());
    const float expected[4] = {0.5f, 0.25f, 0.5f, 0.5f};
    for (int speaker = 0; speaker < 4; ++speaker)
        EXPECT_EQ(expected[speaker], out[speaker]) << speaker;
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

// Busy for a fifth of a 1024-frame block at 48 kHz, so its usage is at least 2000 whatever the load.
Result BusyRead(DSPState*, float* in, float* out, unsigned int length, int, int outChannels)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(4267);
    while (std::chrono::steady_clock::now() < until)
    {
    }
    memcpy(out, in, length * outChannels * sizeof(float));
    return kOK;
}

TEST_F(KitTest, AUnitsUsageIsItsShareOfTheLastBlockItProcessed)
{
    DSPDescription description = {};
    strcpy(description.name, "Busy");
    description.read = &BusyRead;
    DSP* unit = nullptr;
    ASSERT_EQ(kOK, m_System->createDSP(&description, &unit));
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("busy", &group));
    ASSERT_EQ(kOK, group->addDSP(unit, nullptr));
    uint16_t usage = 1;
    ASSERT_EQ(kOK, unit->getUsage(&usage));
    EXPECT_EQ(0u, usage);
    EXPECT_EQ(kErrInvalidParam, unit->getUsage(nullptr));

    ASSERT_NE(nullptr, Play(Pcm16Sound(std::vector<int16_t>(2 * 8 * kBlock, 8192), 2), group));
    Mix(1);
    ASSERT_EQ(kOK, unit->getUsage(&usage));
    EXPECT_GE(usage, 1999u);
    // A group head only passes its input on: it keeps no figure.
    DSP* head = nullptr;
    ASSERT_EQ(kOK, group->getDSPHead(&head));
    ASSERT_EQ(kOK, head->getUsage(&usage));
    EXPECT_EQ(0u, usage);
    ASSERT_EQ(kOK, unit->release());
}

TEST_F(KitTest, ParametersRefuseWhatIsOutOfRangeOrNotFiniteAndUnknownTypesAreRefused)
{
    DSP* echo = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeEcho, &echo));
    char name[32] = {};
    ASSERT_EQ(kOK, echo->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Echo", name);
    float value = 0.0f;
    ASSERT_EQ(kOK, echo->getParameter(kEchoDelay, &value, nullptr, 0));
    EXPECT_EQ(500.0f, value);
    EXPECT_EQ(kErrInvalidParam, echo->setParameter(kEchoDelay, 9000.0f));
    EXPECT_EQ(kErrInvalidFloat, echo->setParameter(kEchoDelay, NAN));
    EXPECT_EQ(kErrInvalidFloat, echo->setParameter(kEchoDelay, INFINITY));
    EXPECT_EQ(kErrInvalidParam, echo->setParameter(9, 1.0f));
    ASSERT_EQ(kOK, echo->getParameter(kEchoDelay, &value, nullptr, 0));
    EXPECT_EQ(500.0f, value);
    const struct
    {
        int32_t type;
        const char* name;
        int parameters;
    } types[] = {{kDSPTypeMixer, "Mixer", 0},        {kDSPTypeLowpass, "Lowpass", 2}, {kDSPTypeHighpass, "Highpass", 2},
                 {kDSPTypeDistortion, "Distortion", 1}, {kDSPTypeChorus, "Chorus", 8}, {kDSPTypeSFXReverb, "SFX Reverb", 14}};
    for (const auto& row : types)
    {
        DSP* unit = nullptr;
        ASSERT_EQ(kOK, m_System->createDSPByType(row.type, &unit)) << row.name;
        ASSERT_EQ(kOK, unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        EXPECT_STREQ(row.name, name);
        int count = -1;
        ASSERT_EQ(kOK, unit->getNumParameters(&count));
        EXPECT_EQ(row.parameters, count) << row.name;
        unit->release();
    }
    DSP* none = nullptr;
    EXPECT_EQ(kErrInvalidParam, m_System->createDSPByType(2, &none));
    EXPECT_EQ(kErrInvalidParam, m_System->createDSPByType(99, &none));
    EXPECT_EQ(nullptr, none);
}

// Every parameter of every built-in unit, and a plug-in's, takes both ends of the range its info
// gives and refuses the next float past either end, keeping the value it had.
TEST_F(KitTest, EveryUnitParameterTakesBothEndsOfItsRangeAndRefusesTheNextFloatPast)
{
    CountingUnit counting;
    g_Counting = &counting;
    std::vector<DSP*> units = {MakeCountingUnit(m_System)};
    for (int32_t type : {kDSPTypeLowpass, kDSPTypeHighpass, kDSPTypeEcho, kDSPTypeDistortion, kDSPTypeChorus, kDSPTypeSFXReverb})
    {
        DSP* unit = nullptr;
        ASSERT_EQ(kOK, m_System->createDSPByType(type, &unit)) << type;
        units.push_back(unit);
    }
    for (DSP* unit : units)
    {
        char name[32] = {};
        ASSERT_EQ(kOK, unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        int count = 0;
        ASSERT_EQ(kOK, unit->getNumParameters(&count));
        ASSERT_GT(count, 0) << name;
        for (int index = 0; index < count; ++index)
        {
            float low = 0.0f, high = 0.0f, value = 0.0f;
            ASSERT_EQ(kOK, unit->getParameterInfo(index, nullptr, nullptr, nullptr, 0, &low, &high));
            ASSERT_LT(low, high) << name << " " << index;
            for (float end : {low, high})
            {
                EXPECT_EQ(kOK, unit->setParameter(index, end)) << name << " " << index << " at " << end;
                ASSERT_EQ(kOK, unit->getParameter(index, &value, nullptr, 0));
                EXPECT_EQ(end, value) << name << " " << index;
            }
            for (float past : {std::nextafter(low, -INFINITY), std::nextafter(high, INFINITY)})
            {
                EXPECT_EQ(kErrInvalidParam, unit->setParameter(index, past)) << name << " " << index << " at " << past;
                ASSERT_EQ(kOK, unit->getParameter(index, &value, nullptr, 0));
                EXPECT_EQ(high, value) << name << " " << index;
            }
        }
    }
    for (DSP* unit : units)
        unit->release();
    g_Counting = nullptr;
}

TEST_F(KitTest, AConnectionThatWouldCloseACycleIsRefused)
{
    DSP* a = nullptr;
    DSP* b = nullptr;
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &a));
    ASSERT_EQ(kOK, m_System->createDSPByType(kDSPTypeMixer, &b));
    DSPConnection* connection = nullptr;
    ASSERT_EQ(kOK, a->addInput(b, &connection));
    ASSERT_EQ(kOK, connection->setMix(0.5f));
    float mix = 0.0f;
    ASSERT_EQ(kOK, connection->getMix(&mix));
    EXPECT_EQ(0.5f, mix);
    EXPECT_EQ(kErrDSPConnection, b->addInput(a, nullptr));
    EXPECT_EQ(kErrDSPConnection, a->addInput(a, nullptr));
}

float g_RolloffGain = 0.25f;
std::vector<float> g_RolloffDistances;

float RecordRolloff(Channel*, float distance)
{
    g_RolloffDistances.push_back(distance);
    return g_RolloffGain;
}

TEST_F(KitTest, TheRolloffCallbackGivesA3DChannelItsGainFromUpdateBlendedByThePanLevel)
{
    g_RolloffDistances.clear();
    ASSERT_EQ(kOK, m_System->set3DRolloffCallback(&RecordRolloff));
    const Vector listener = {1.0f, 0.0f, 0.0f};
    const Vector forward = {0.0f, 0.0f, 1.0f};
    const Vector up = {0.0f, 1.0f, 0.0f};
    ASSERT_EQ(kOK, m_System->set3DListenerAttributes(0, &listener, nullptr, &forward, &up));
    EXPECT_EQ(kErrInvalidParam, m_System->set3DListenerAttributes(1, &listener, nullptr, nullptr, nullptr));
    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(8 * kBlock, 16384), 1, kMode3D));
    const Vector position = {1.0f, 0.0f, 5.0f};
    ASSERT_EQ(kOK, channel->set3DAttributes(&position, nullptr));
    ASSERT_EQ(kOK, channel->set3DPanLevel(0.5f));
    EXPECT_TRUE(g_RolloffDistances.empty());
    std::vector<float> mixed = Mix(1);
    ASSERT_EQ(1u, g_RolloffDistances.size());
    EXPECT_EQ(5.0f, g_RolloffDistances[0]);
    // Straight ahead: centred; gain 1 + (0.25 - 1) × 0.5.
    const float gain = 1.0f + (0.25f - 1.0f) * 0.5f;
    EXPECT_EQ(0.5f * gain * cosf(0.785398163397448f), mixed[0]);
    // To the right, fully 3D: the same law on the listener-space azimuth.
    const Vector right = {3.0f, 0.0f, 0.0f};
    ASSERT_EQ(kOK, channel->set3DAttributes(&right, nullptr));
    ASSERT_EQ(kOK, channel->set3DPanLevel(1.0f));
    mixed = Mix(1);
    EXPECT_NEAR(0.0f, mixed[0], 1e-7f);
    EXPECT_NEAR(0.5f * 0.25f, mixed[1], 1e-7f);
    m_System->set3DRolloffCallback(nullptr);
}

// The distance handed to the rolloff callback counts every axis of the offset, either way along
// it: 3 along one axis and 4 along another are 5 away.
TEST_F(KitTest, TheRolloffDistanceCountsEveryAxisOfTheOffset)
{
    ASSERT_EQ(kOK, m_System->set3DRolloffCallback(&RecordRolloff));
    const Vector listener = {1.0f, 2.0f, 3.0f};
    const Vector forward = {0.0f, 0.0f, 1.0f};
    const Vector up = {0.0f, 1.0f, 0.0f};
    ASSERT_EQ(kOK, m_System->set3DListenerAttributes(0, &listener, nullptr, &forward, &up));
    Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(8 * kBlock, 16384), 1, kMode3D));
    ASSERT_NE(nullptr, channel);
    const Vector offsets[] = {{0, 3, 4}, {3, 0, 4}, {3, 4, 0}, {0, -3, -4}, {-3, 0, 4}, {3, -4, 0}};
    for (const Vector& offset : offsets)
    {
        const Vector position = {listener.x + offset.x, listener.y + offset.y, listener.z + offset.z};
        ASSERT_EQ(kOK, channel->set3DAttributes(&position, nullptr));
        g_RolloffDistances.clear();
        Mix(1);
        ASSERT_EQ(1u, g_RolloffDistances.size());
        EXPECT_FLOAT_EQ(5.0f, g_RolloffDistances[0]) << offset.x << " " << offset.y << " " << offset.z;
    }
    m_System->set3DRolloffCallback(nullptr);
}

// A 3D channel plays at (340 + listener speed) / (340 + source speed) of its rate, both speeds
// taken along the way from the listener to the source: after four blocks of 1024 frames its
// position is 4096 times that (within the frame the interpolation holds).
TEST_F(KitTest, TheDopplerFactorComesFromTheListenersAndTheSourcesSpeedAlongTheirLine)
{
    struct Case
    {
        const char* what;
        Vector listenerVelocity;
        Vector sourceVelocity;
        double factor;
    };
    const Case cases[] = {
        {"still", {0, 0, 0}, {0, 0, 0}, 1.0},
        {"the source moving away", {0, 0, 0}, {0, 0, 34}, 340.0 / 374.0},
        {"the source coming near", {0, 0, 0}, {0, 0, -34}, 340.0 / 306.0},
        {"the listener coming near", {0, 0, 34}, {0, 0, 0}, 374.0 / 340.0},
        {"the listener moving away", {0, 0, -34}, {0, 0, 0}, 306.0 / 340.0},
        {"across the line", {34, 0, 0}, {0, 34, 0}, 1.0},
    };
    const Vector listener = {0, 0, 0};
    const Vector forward = {0, 0, 1};
    const Vector up = {0, 1, 0};
    const Vector source = {0, 0, 10};
    for (const Case& c : cases)
    {
        ASSERT_EQ(kOK, m_System->set3DListenerAttributes(0, &listener, &c.listenerVelocity, &forward, &up));
        Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(8 * kBlock, 1000), 1, kMode3D));
        ASSERT_NE(nullptr, channel);
        ASSERT_EQ(kOK, channel->set3DAttributes(&source, &c.sourceVelocity));
        Mix(4);
        unsigned int position = 0;
        ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
        EXPECT_NEAR(4.0 * kBlock * c.factor, static_cast<double>(position), 2.0) << c.what;
        channel->stop();
    }
}

// Without a rolloff callback a 3D channel's gain is min / (min + scale (distance - min)), 1 within
// the minimum distance, the distance held at the maximum; straight ahead, a mono sample of 0.5 takes
// the centre's cos 45 degrees on each side.
TEST_F(KitTest, TheKitsOwnRolloffFallsInverselyWithTheDistancePastTheMinimumByItsScale)
{
    const Vector listener = {0.0f, 0.0f, 0.0f};
    const Vector forward = {0.0f, 0.0f, 1.0f};
    const Vector up = {0.0f, 1.0f, 0.0f};
    ASSERT_EQ(kOK, m_System->set3DListenerAttributes(0, &listener, nullptr, &forward, &up));
    const struct
    {
        float rolloffScale;
        float distance;
        float gain;
    } cases[] = {
        {1.0f, 4.0f, 0.25f}, {2.0f, 4.0f, 1.0f / 7.0f}, {1.0f, 0.5f, 1.0f}, {0.5f, 11.0f, 1.0f / 6.0f}, {1.0f, 500.0f, 0.01f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rolloffScale << " " << c.distance);
        ASSERT_EQ(kOK, m_System->set3DSettings(1.0f, 1.0f, c.rolloffScale));
        Channel* channel = Play(Pcm16Sound(std::vector<int16_t>(8 * kBlock, 16384), 1, kMode3D));
        ASSERT_NE(nullptr, channel);
        ASSERT_EQ(kOK, channel->set3DMinMaxDistance(1.0f, 100.0f));
        const Vector position = {0.0f, 0.0f, c.distance};
        ASSERT_EQ(kOK, channel->set3DAttributes(&position, nullptr));
        const std::vector<float> mixed = Mix(1);
        EXPECT_NEAR(0.5f * c.gain * cosf(0.785398163397448f), mixed[0], 1e-6f);
        EXPECT_NEAR(mixed[0], mixed[1], 1e-7f);
        ASSERT_EQ(kOK, channel->stop());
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

TEST_F(KitTest, WaveDataAndSpectrumOfAGroup)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    float wave[256];
    ASSERT_EQ(kOK, master->getWaveData(wave, 256, 0));
    const std::vector<float> sine = SoundBankWriter::MakeSine(16 * kBlock, 1, kRate, 3000.0f, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(sine, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    Channel* channel = Play(sound);
    ASSERT_EQ(kOK, channel->setPan(-1.0f));
    const std::vector<float> mixed = Mix(8);
    ASSERT_EQ(kOK, master->getWaveData(wave, 256, 0));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(mixed[mixed.size() - 2 * 256 + 2 * i], wave[i]) << i;
    std::vector<float> spectrum(1024);
    ASSERT_EQ(kOK, master->getSpectrum(spectrum.data(), 1024, 0, kWindowHanning));
    size_t peak = 0;
    for (size_t i = 1; i < spectrum.size(); ++i)
        peak = spectrum[i] > spectrum[peak] ? i : peak;
    // Bins of 2048 points span kRate / 2048 Hz each.
    EXPECT_NEAR(3000.0 / (kRate / 2048.0), static_cast<double>(peak), 1.0);
    EXPECT_EQ(kErrInvalidParam, master->getSpectrum(spectrum.data(), 1000, 0, kWindowHanning));
    // Powers of two from 64 to 8192 bins.
    spectrum.resize(16384);
    for (const int count : {32, 64, 8192, 16384})
    {
        const bool taken = count >= 64 && count <= 8192;
        EXPECT_EQ(taken ? kOK : kErrInvalidParam, master->getSpectrum(spectrum.data(), count, 0, kWindowHanning)) << count;
    }
}

// Nobody reads a group's wave data before its first read, yet that read answers what the group
// has just played: its last block. From then on the group keeps as much as a read can ask for.
// A group whose sound has not been mixed yet still reads silence.
// A wave read takes 1 to 16384 values of one output channel: the last value read alone is the
// last frame mixed, and a count or channel outside those is refused.
TEST_F(KitTest, AWaveReadTakesOneToSixteenThousandValuesOfAnOutputChannel)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    std::vector<float> samples(4 * kBlock * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 997) / 2000.0f;
    Play(MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCMFloat), kFormatPCMFloat, 2, kRate)));
    const std::vector<float> mixed = Mix(2);
    std::vector<float> values(16385, -1.0f);
    for (int channel : {0, 1})
    {
        ASSERT_EQ(kOK, master->getWaveData(values.data(), 1, channel)) << channel;
        EXPECT_EQ(mixed[mixed.size() - 2 + static_cast<size_t>(channel)], values[0]) << channel;
        EXPECT_EQ(kOK, master->getWaveData(values.data(), 16384, channel)) << channel;
    }
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 0, 0));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 16385, 0));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 1, -1));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 1, 2));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(nullptr, 1, 0));
}

TEST_F(KitTest, TheFirstWaveReadOfAGroupSeesTheBlockItHasJustPlayed)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    ChannelGroup* groups[4] = {};
    const char* names[4] = {"watched", "wave", "spectrum", "waiting"};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(kOK, m_System->createChannelGroup(names[i], &groups[i]));
    ChannelGroup* watched = groups[0];
    ChannelGroup* wave = groups[1];
    ChannelGroup* spectrum = groups[2];
    ChannelGroup* waiting = groups[3];
    // Read from the start, the watched group holds every block it plays: the reference.
    std::vector<float> reference(2 * kBlock, 1.0f);
    ASSERT_EQ(kOK, watched->getWaveData(reference.data(), 2 * kBlock, 0));
    EXPECT_EQ(std::vector<float>(2 * kBlock, 0.0f), reference);

    const std::vector<float> sine = SoundBankWriter::MakeSine(16 * kBlock, 1, kRate, 3000.0f, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(sine, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    for (ChannelGroup* group : {watched, wave, spectrum})
        ASSERT_EQ(kOK, Play(sound, group)->setPan(-1.0f));
    const std::vector<float> mixed = Mix(1);
    ASSERT_EQ(2 * kBlock, mixed.size());

    std::vector<float> first(kBlock, 0.0f);
    ASSERT_EQ(kOK, watched->getWaveData(reference.data(), kBlock, 0));
    ASSERT_EQ(kOK, wave->getWaveData(first.data(), kBlock, 0));
    float loudest = 0.0f;
    for (unsigned int i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ(reference[i], first[i]) << i;
        loudest = std::max(loudest, fabsf(first[i]));
    }
    EXPECT_GT(loudest, 0.45f);
    // The master group hears all three groups, and nobody read it before either.
    ASSERT_EQ(kOK, master->getWaveData(first.data(), kBlock, 0));
    for (unsigned int i = 0; i < kBlock; ++i)
        ASSERT_EQ(mixed[2 * i], first[i]) << i;

    // 512 bins read 1024 frames: the block just played.
    std::vector<float> expectedSpectrum(512), firstSpectrum(512);
    ASSERT_EQ(kOK, watched->getSpectrum(expectedSpectrum.data(), 512, 0, kWindowHanning));
    ASSERT_EQ(kOK, spectrum->getSpectrum(firstSpectrum.data(), 512, 0, kWindowHanning));
    EXPECT_EQ(expectedSpectrum, firstSpectrum);
    size_t peak = 0;
    for (size_t i = 1; i < firstSpectrum.size(); ++i)
        peak = firstSpectrum[i] > firstSpectrum[peak] ? i : peak;
    EXPECT_NEAR(3000.0 / (kRate / 1024.0), static_cast<double>(peak), 1.0);

    // Once read, the group keeps the first block behind the next one.
    Mix(1);
    std::vector<float> two(2 * kBlock, 0.0f);
    ASSERT_EQ(kOK, watched->getWaveData(reference.data(), 2 * kBlock, 0));
    ASSERT_EQ(kOK, wave->getWaveData(two.data(), 2 * kBlock, 0));
    EXPECT_EQ(reference, two);

    // Playing, but not mixed yet: nothing to hear.
    Channel* late = Play(sound, waiting);
    ASSERT_NE(nullptr, late);
    bool playing = false;
    ASSERT_EQ(kOK, late->isPlaying(&playing));
    EXPECT_TRUE(playing);
    std::fill(first.begin(), first.end(), 1.0f);
    ASSERT_EQ(kOK, waiting->getWaveData(first.data(), kBlock, 0));
    EXPECT_EQ(std::vector<float>(kBlock, 0.0f), first);
}

// A group whose sound has ended keeps it in its wave data for as long as the data reaches back,
// silence after it; past that the data is silent throughout, and a new sound follows that silence.
TEST_F(KitTest, AGroupsWaveDataKeepsAnEndedSoundUntilSilenceHasFilledIt)
{
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("burst", &group));
    const unsigned int kRingFrames = 16384;
    std::vector<float> wave(kRingFrames, 1.0f);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    const std::vector<float> burst = SoundBankWriter::MakeSine(kBlock, 1, kRate, 3000.0f, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(burst, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    ASSERT_EQ(kOK, Play(sound, group)->setPan(-1.0f));
    const std::vector<float> mixed = Mix(3);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), 3 * kBlock, 0));
    float loudest = 0.0f;
    for (unsigned int i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ(mixed[2 * i], wave[i]) << i;
        loudest = std::max(loudest, fabsf(wave[i]));
    }
    EXPECT_GT(loudest, 0.45f);
    for (unsigned int i = kBlock; i < 3 * kBlock; ++i)
        ASSERT_EQ(0.0f, wave[i]) << i;

    // The burst's block and the two after it were recorded; thirteen more blocks of silence fill
    // the rest of the data, and the burst is gone from it.
    Mix(13);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    for (unsigned int i = 0; i < kBlock; ++i)
        ASSERT_EQ(mixed[2 * i], wave[i]) << i;
    Mix(1);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    EXPECT_EQ(std::vector<float>(kRingFrames, 0.0f), wave);
    Mix(20);
    ASSERT_EQ(kOK, Play(sound, group)->setPan(-1.0f));
    Mix(1);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    for (unsigned int i = 0; i < kRingFrames - kBlock; ++i)
        ASSERT_EQ(0.0f, wave[i]) << i;
    for (unsigned int i = 0; i < kBlock; ++i)
        ASSERT_EQ(mixed[2 * i], wave[kRingFrames - kBlock + i]) << i;
}

// A tone between two bins leaks into every bin through the rectangular window, by about
// A / (pi k) k bins away (0.0024 for a sine of 0.5, 66.5 bins off); the Hanning window's leakage
// falls with the cube of that distance, to well under a ten-thousandth, while it keeps the tone's
// peak where it is.
// A constant signal lands in bin 0 with the window's sum: each window is the symmetric one, zero
// (or its floor) at both ends of the frames it spans.
TEST_F(KitTest, EachWindowWeighsAConstantSignalByItsSymmetricSum)
{
    std::vector<float> constant(16 * kBlock * 2, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(constant, kFormatPCMFloat), kFormatPCMFloat, 2, kRate));
    ASSERT_NE(nullptr, Play(sound));
    Mix(2);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    constexpr int kBins = 64;
    constexpr int kFrames = 2 * kBins;
    const double pi = 3.14159265358979323846;
    const struct
    {
        int32_t window;
        const char* name;
        std::function<double(double)> weight; // of x = i / (frames - 1)
    } windows[] = {
        {kWindowRect, "rectangle", [](double) { return 1.0; }},
        {kWindowTriangle, "triangle", [](double x) { return 1.0 - std::fabs(2.0 * x - 1.0); }},
        {kWindowHamming, "Hamming", [pi](double x) { return 0.54 - 0.46 * std::cos(2 * pi * x); }},
        {kWindowHanning, "Hanning", [pi](double x) { return 0.5 - 0.5 * std::cos(2 * pi * x); }},
        {kWindowBlackman, "Blackman", [pi](double x) { return 0.42 - 0.5 * std::cos(2 * pi * x) + 0.08 * std::cos(4 * pi * x); }},
        {kWindowBlackmanHarris, "Blackman-Harris", [pi](double x) {
             return 0.35875 - 0.48829 * std::cos(2 * pi * x) + 0.14128 * std::cos(4 * pi * x) - 0.01168 * std::cos(6 * pi * x);
         }},
    };
    for (const auto& row : windows)
    {
        double sum = 0.0;
        for (int i = 0; i < kFrames; ++i)
            sum += row.weight(static_cast<double>(i) / (kFrames - 1));
        std::vector<float> bins(kBins);
        ASSERT_EQ(kOK, master->getSpectrum(bins.data(), kBins, 0, row.window));
        const double expected = 0.5 * sum * 2.0 / kFrames;
        EXPECT_NEAR(expected, bins[0], expected * 1e-4) << row.name;
    }
}

TEST_F(KitTest, TheHanningWindowKeepsATonesLeakageFromFarBins)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    // Bin 33.5 of 1024 frames.
    const float frequency = 33.5f * kRate / 1024.0f;
    const std::vector<float> sine = SoundBankWriter::MakeSine(16 * kBlock, 1, kRate, frequency, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(sine, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    ASSERT_EQ(kOK, Play(sound)->setPan(-1.0f));
    Mix(2);
    std::vector<float> rectangle(512), hanning(512);
    ASSERT_EQ(kOK, master->getSpectrum(rectangle.data(), 512, 0, kWindowRect));
    ASSERT_EQ(kOK, master->getSpectrum(hanning.data(), 512, 0, kWindowHanning));
    EXPECT_GT(rectangle[100], 0.001f);
    EXPECT_LT(hanning[100], 1e-4f);
    size_t peak = 0;
    for (size_t i = 1; i < hanning.size(); ++i)
        peak = hanning[i] > hanning[peak] ? i : peak;
    EXPECT_TRUE(peak == 33 || peak == 34) << peak;
}

TEST_F(KitTest, WavSamplesOfEveryFormatDecodeToTheirFloatValues)
{
    const std::vector<float> values = {0.0f, 0.5f, -0.5f, 0.25f};
    const struct
    {
        int32_t format;
        float tolerance;
    } formats[] = {{kFormatPCM8, 1.0f / 127.0f}, {kFormatPCM16, 1.0f / 32767.0f}, {kFormatPCM24, 1e-6f},
                   {kFormatPCM32, 1e-7f},        {kFormatPCMFloat, 0.0f}};
    for (const auto& row : formats)
    {
        std::vector<float> samples;
        for (unsigned int frame = 0; frame < kBlock; ++frame)
        {
            samples.push_back(values[frame % 4]);
            samples.push_back(values[(frame + 1) % 4]);
        }
        Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, row.format), row.format, 2, kRate));
        ASSERT_NE(nullptr, sound) << row.format;
        int32_t type = 0, format = 0;
        int channels = 0, bits = 0;
        ASSERT_EQ(kOK, sound->getFormat(&type, &format, &channels, &bits));
        EXPECT_EQ(kSoundTypeWav, type);
        EXPECT_EQ(row.format, format);
        EXPECT_EQ(2, channels);
        unsigned int length = 0;
        ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(kBlock, length);
        Channel* channel = Play(sound);
        const std::vector<float> mixed = Mix(1);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(samples[i], mixed[i], row.tolerance) << row.format << " " << i;
        channel->stop();
        sound->release();
    }
}

TEST_F(KitTest, LockHandsOutOneRegionOrTwoWhenTheRangeWraps)
{
    Sound* sound = Pcm16Sound(Ramp(100, 2), 2);
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
    ASSERT_EQ(kOK, sound->lock(40, 100, &first, &second, &firstLength, &secondLength));
    EXPECT_EQ(100u, firstLength);
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(0u, secondLength);
    ASSERT_EQ(kOK, sound->unlock(first, second, firstLength, secondLength));
    ASSERT_EQ(kOK, sound->lock(300, 200, &first, &second, &firstLength, &secondLength));
    EXPECT_EQ(100u, firstLength);
    EXPECT_EQ(100u, secondLength);
    EXPECT_EQ(static_cast<uint8_t*>(first) - 300, static_cast<uint8_t*>(second));
    ASSERT_EQ(kOK, sound->unlock(first, second, firstLength, secondLength));
    EXPECT_EQ(kErrInvalidParam, sound->lock(400, 4, &first, &second, &firstLength, &secondLength));
    EXPECT_EQ(kErrInvalidParam, sound->lock(500, 4, &first, &second, &firstLength, &secondLength));
    EXPECT_EQ(kErrNotLocked, sound->unlock(nullptr, nullptr, 0, 0));
    // The mixer still runs after the refusals.
    Play(sound);
    EXPECT_EQ(2 * kBlock, Mix(1).size());
}

TEST_F(KitTest, OggVorbisDecodesBitExactlyToLibvorbisfilesFloatOutput)
{
    const std::vector<float> sine = SoundBankWriter::MakeSine(10000, 2, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> ogg = SoundBankWriter::EncodeOggVorbis(sine, 2, kRate, 0.4f);
    ASSERT_FALSE(ogg.empty());
    // libvorbisfile's own reading of the same bytes.
    struct Cursor
    {
        const std::vector<uint8_t>* bytes;
        size_t position;
    } cursor = {&ogg, 0};
    ov_callbacks callbacks = {};
    callbacks.read_func = [](void* buffer, size_t size, size_t count, void* data) -> size_t {
        Cursor& c = *static_cast<Cursor*>(data);
        const size_t wanted = std::min(size * count, c.bytes->size() - c.position);
        memcpy(buffer, c.bytes->data() + c.position, wanted);
        c.position += wanted;
        return wanted / size;
    };
    OggVorbis_File file;
    ASSERT_EQ(0, ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks));
    std::vector<float> reference;
    int section = 0;
    float** pcm = nullptr;
    long got;
    while ((got = ov_read_float(&file, &pcm, 4096, &section)) > 0)
    {
        for (long i = 0; i < got; ++i)
        {
            reference.push_back(pcm[0][i]);
            reference.push_back(pcm[1][i]);
        }
    }
    ov_clear(&file);
    ASSERT_EQ(20000u, reference.size());

    const uint32_t modes[] = {kModeCreateSample, kModeCreateCompressedSample, kModeCreateStream};
    for (uint32_t mode : modes)
    {
        Sound* sound = MemorySound(ogg, mode);
        ASSERT_NE(nullptr, sound) << mode;
        int32_t type = 0;
        ASSERT_EQ(kOK, sound->getFormat(&type, nullptr, nullptr, nullptr));
        EXPECT_EQ(kSoundTypeOggVorbis, type);
        unsigned int length = 0;
        ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(10000u, length);
        Play(sound);
        const std::vector<float> mixed = Mix(10);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(reference[i], mixed[i]) << "mode " << mode << " sample " << i;
        for (size_t i = reference.size(); i < mixed.size(); ++i)
            ASSERT_EQ(0.0f, mixed[i]) << "mode " << mode << " sample " << i;
        sound->release();
    }
}

TEST_F(KitTest, AChainedOggStreamPlaysOnThroughLinksOfItsLayoutAndEndsAtOneThatChangesIt)
{
    // A mono link of 3000 frames, then a second link of 3000 frames: stereo, where the sound ends
    // with the first link, exactly as that link alone plays; or mono, which plays on after it.
    const std::vector<float> mono = SoundBankWriter::MakeSine(3000, 1, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> first = SoundBankWriter::EncodeOggVorbis(mono, 1, kRate, 0.4f, 1);
    ASSERT_FALSE(first.empty());
    const uint32_t modes[] = {kModeCreateSample, kModeCreateCompressedSample, kModeCreateStream};
    for (int secondChannels : {2, 1})
    {
        const std::vector<uint8_t> second = SoundBankWriter::EncodeOggVorbis(
            SoundBankWriter::MakeSine(3000, secondChannels, kRate, 220.0f, 0.8f), secondChannels, kRate, 0.4f, 2);
        ASSERT_FALSE(second.empty());
        std::vector<uint8_t> chained = first;
        chained.insert(chained.end(), second.begin(), second.end());
        for (uint32_t mode : modes)
        {
            Sound* alone = MemorySound(first, mode);
            ASSERT_NE(nullptr, alone) << mode;
            Play(alone);
            const std::vector<float> expected = Mix(10);
            alone->release();
            Sound* sound = MemorySound(chained, mode);
            ASSERT_NE(nullptr, sound) << mode;
            int channels = 0;
            ASSERT_EQ(kOK, sound->getFormat(nullptr, nullptr, &channels, nullptr));
            EXPECT_EQ(1, channels) << mode;
            Play(sound);
            const std::vector<float> mixed = Mix(10);
            ASSERT_EQ(expected.size(), mixed.size()) << mode;
            ASSERT_GT(mixed.size(), 2u * 6000u) << "the mix reaches past both links";
            // Stereo output: frame f is samples 2f and 2f + 1.
            for (size_t i = 0; i < 2 * 3000; ++i)
                ASSERT_EQ(expected[i], mixed[i]) << "mode " << mode << " sample " << i;
            size_t heardAfterTheFirstLink = 0;
            for (size_t i = 2 * 3000; i < mixed.size(); ++i)
            {
                heardAfterTheFirstLink += mixed[i] != 0.0f;
                if (i >= 2 * 6000)
                {
                    ASSERT_EQ(0.0f, mixed[i]) << "mode " << mode << " sample " << i;
                }
            }
            if (secondChannels == 2)
            {
                EXPECT_EQ(0u, heardAfterTheFirstLink) << mode;
            }
            else
            {
                EXPECT_GT(heardAfterTheFirstLink, 2u * 2900u) << mode;
            }
            sound->release();
        }
    }
}

TEST_F(KitTest, ABankOpensItsEntriesAsSubSoundsThatPlayTheirOwnData)
{
    const std::vector<float> left = SoundBankWriter::MakeSine(3000, 1, kRate, 200.0f, 0.5f);
    const std::vector<float> right = SoundBankWriter::MakeSine(2500, 2, kRate, 300.0f, 0.25f);
    const std::vector<uint8_t> bank = SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(left, kFormatPCM16, 1, kRate),
                                                                 SoundBankWriter::MakePCMEntry(right, kFormatPCMFloat, 2, kRate),
                                                                 SoundBankWriter::MakeVorbisEntry(right, 2, kRate, 0.5f)});
    for (uint32_t mode : {kModeCreateSample, kModeCreateStream, kModeCreateCompressedSample})
    {
        Sound* sound = MemorySound(bank, mode);
        ASSERT_NE(nullptr, sound);
        int count = 0;
        ASSERT_EQ(kOK, sound->getNumSubSounds(&count));
        ASSERT_EQ(3, count);
        int32_t type = 0;
        ASSERT_EQ(kOK, sound->getFormat(&type, nullptr, nullptr, nullptr));
        EXPECT_EQ(kSoundTypeBank, type);
        Channel* refused = nullptr;
        EXPECT_EQ(kErrInvalidParam, m_System->playSound(kChannelFree, sound, true, &refused));
        Sound* second = nullptr;
        ASSERT_EQ(kOK, sound->getSubSound(1, &second));
        EXPECT_EQ(kErrSubSoundOwned, second->release());
        int channels = 0;
        unsigned int length = 0;
        ASSERT_EQ(kOK, second->getFormat(nullptr, nullptr, &channels, nullptr));
        ASSERT_EQ(kOK, second->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(2, channels);
        EXPECT_EQ(2500u, length);
        Play(second);
        const std::vector<float> mixed = Mix(3);
        for (size_t i = 0; i < right.size(); ++i)
            ASSERT_EQ(right[i], mixed[i]) << i;
        Sound* missing = nullptr;
        EXPECT_EQ(kErrSubSoundIndex, sound->getSubSound(3, &missing));
        ASSERT_EQ(kOK, sound->release());
    }
}

// A bank's Vorbis entry must store the channel count and the rate its stream decodes to: either
// one differing is a format error, in every storage.
TEST_F(KitTest, ABanksVorbisEntryWhoseStoredLayoutDiffersFromItsStreamIsAFormatError)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(2000, 2, kRate, 300.0f, 0.25f);
    struct Case
    {
        const char* what;
        int channels;
        int frequency;
        Result expected;
    };
    const Case cases[] = {
        {"as decoded", 2, kRate, kOK},
        {"another channel count", 1, kRate, kErrFormat},
        {"another rate", 2, kRate / 2, kErrFormat},
        {"both other", 1, kRate / 2, kErrFormat},
    };
    for (const Case& c : cases)
    {
        SoundBankWriter::BankEntry entry = SoundBankWriter::MakeVorbisEntry(samples, 2, kRate, 0.5f);
        entry.channels = c.channels;
        entry.frequency = c.frequency;
        m_Keep.push_back(SoundBankWriter::MakeBank({entry}));
        for (uint32_t mode : {kModeCreateSample, kModeCreateStream, kModeCreateCompressedSample})
        {
            CreateSoundExInfo info = {};
            info.cbsize = sizeof(info);
            info.length = static_cast<unsigned int>(m_Keep.back().size());
            Sound* sound = nullptr;
            EXPECT_EQ(c.expected, m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()),
                                                        mode | kModeOpenMemory, &info, &sound))
                << c.what << ", mode " << mode;
            if (sound != nullptr)
                sound->release();
        }
    }
}

// Bytes of a container with one field overwritten, as a little-endian word.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST_F(KitTest, ContainersWhoseCountsOffsetsOrLengthsDoNotFitAreRefusedAsFormatErrors)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 2, kRate, 200.0f, 0.5f);
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate);
    const std::vector<uint8_t> bank = SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(samples, kFormatPCM16, 2, kRate)});
    const std::vector<uint8_t> ogg = SoundBankWriter::EncodeOggVorbis(samples, 2, kRate, 0.3f);
    std::vector<uint8_t> truncatedOgg(ogg.begin(), ogg.begin() + 60);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wav data chunk longer than the file", Patched(wav, 40, 100000)},
        {"wav fmt chunk longer than the file", Patched(wav, 16, 0x7fffffff)},
        {"wav with nine channels", Patched(wav, 22, 9 | (kRate << 16))},
        {"wav with a block alignment that does not fit", Patched(wav, 32, 3 | (16 << 16))},
        {"wav without its fmt chunk", Patched(wav, 12, 0x786f6f66)},
        {"bank with more entries than bytes", Patched(bank, 8, 1000000)},
        {"bank entry data past the end", Patched(bank, 16 + 32, 0x7fffff00)},
        {"bank entry longer than its data", Patched(bank, 16 + 16, 5000)},
        {"bank entry with no channels", Patched(bank, 16 + 8, 0)},
        {"bank of another version", Patched(bank, 4, 2)},
        {"ogg cut inside its headers", truncatedOgg},
        {"no known signature", std::vector<uint8_t>(64, 7)},
    };
    for (const auto& row : cases)
    {
        m_Keep.push_back(row.bytes);
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(row.bytes.size());
        Sound* sound = reinterpret_cast<Sound*>(1);
        EXPECT_EQ(kErrFormat, m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()), kModeOpenMemory,
                                                    &info, &sound))
            << row.what;
        EXPECT_EQ(nullptr, sound) << row.what;
    }
    // The master group with its head and mixer, the output, the reverb send and the global reverb.
    EXPECT_EQ(6, Testing::GetLiveObjectCount(m_System));
}

TEST_F(KitTest, AFileWindowPastTheEndIsABadFileAndAnAbsentFileIsNotFound)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/tone.wav";
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 2, kRate, 200.0f, 0.5f);
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate);
    std::vector<uint8_t> file(100, 0);
    file.insert(file.end(), wav.begin(), wav.end());
    ASSERT_TRUE(SoundBankWriter::WriteBytes(path, file));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.fileoffset = 100;
    info.length = static_cast<unsigned int>(wav.size());
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(path.c_str(), kModeDefault, &info, &sound));
    unsigned int length = 0;
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(1000u, length);
    sound->release();
    info.length = static_cast<unsigned int>(wav.size()) + 1;
    EXPECT_EQ(kErrFileBad, m_System->createSound(path.c_str(), kModeDefault, &info, &sound));
    info.length = 0;
    info.fileoffset = static_cast<unsigned int>(file.size()) + 1;
    EXPECT_EQ(kErrFileBad, m_System->createSound(path.c_str(), kModeDefault, &info, &sound));
    EXPECT_EQ(kErrFileNotFound, m_System->createSound((folder + "/absent.wav").c_str(), kModeDefault, nullptr, &sound));
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST_F(KitTest, CreationInfoOutsideItsLimitsIsRefused)
{
    const struct
    {
        const char* what;
        int channels;
        int frequency;
        unsigned int length;
        int cbsize;
    } cases[] = {
        {"no channels", 0, kRate, 4000, static_cast<int>(sizeof(CreateSoundExInfo))},
        {"nine channels", 9, kRate, 4000, static_cast<int>(sizeof(CreateSoundExInfo))},
        {"no frequency", 2, 0, 4000, static_cast<int>(sizeof(CreateSoundExInfo))},
        {"negative frequency", 2, -1, 4000, static_cast<int>(sizeof(CreateSoundExInfo))},
        {"zero length sample", 2, kRate, 0, static_cast<int>(sizeof(CreateSoundExInfo))},
        {"record of another size", 2, kRate, 4000, 136},
    };
    for (const auto& row : cases)
    {
        CreateSoundExInfo info = {};
        info.cbsize = row.cbsize;
        info.numchannels = row.channels;
        info.defaultfrequency = row.frequency;
        info.format = kFormatPCM16;
        info.length = row.length;
        Sound* sound = nullptr;
        EXPECT_EQ(kErrInvalidParam, m_System->createSound(nullptr, kModeOpenUser, &info, &sound)) << row.what;
    }
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    for (int32_t refused : {10, 12, 13, 17, 21})
    {
        info.suggestedsoundtype = refused;
        Sound* sound = nullptr;
        EXPECT_EQ(kErrFormat, m_System->createSound("anything.wav", kModeDefault, &info, &sound)) << refused;
    }
}

TEST_F(KitTest, RawDataTakesItsLayoutFromTheCreationInfoAndOneOutsideItsLimitsIsRefused)
{
    std::vector<uint8_t> bytes(480);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    const struct
    {
        const char* what;
        int channels;
        int frequency;
        int32_t format;
        unsigned int frames; // 0: refused
    } cases[] = {
        {"one channel of bytes", 1, kRate, kFormatPCM8, 480},
        {"eight channels of floats", 8, kRate, kFormatPCMFloat, 15},
        {"stereo 16-bit at one hertz", 2, 1, kFormatPCM16, 120},
        {"no channels", 0, kRate, kFormatPCM16, 0},
        {"nine channels", 9, kRate, kFormatPCM16, 0},
        {"no frequency", 2, 0, kFormatPCM16, 0},
        {"the format below 8-bit", 2, kRate, kFormatPCM8 - 1, 0},
        {"the format past float", 2, kRate, kFormatPCMFloat + 1, 0},
    };
    // The raw flag and a suggested raw type lead to the same layout.
    for (const bool byFlag : {true, false})
    {
        for (const auto& row : cases)
        {
            CreateSoundExInfo info = {};
            info.cbsize = sizeof(info);
            info.length = static_cast<unsigned int>(bytes.size());
            info.numchannels = row.channels;
            info.defaultfrequency = row.frequency;
            info.format = row.format;
            if (!byFlag)
                info.suggestedsoundtype = kSoundTypeRaw;
            Sound* sound = nullptr;
            const Result result = m_System->createSound(reinterpret_cast<const char*>(bytes.data()),
                                                        kModeOpenMemory | (byFlag ? uint32_t{kModeOpenRaw} : 0u), &info, &sound);
            if (row.frames == 0)
            {
                EXPECT_EQ(kErrInvalidParam, result) << row.what << " " << byFlag;
                continue;
            }
            ASSERT_EQ(kOK, result) << row.what << " " << byFlag;
            unsigned int length = 0;
            int32_t type = 0, format = 0;
            int channels = 0;
            EXPECT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
            EXPECT_EQ(kOK, sound->getFormat(&type, &format, &channels, nullptr));
            EXPECT_EQ(row.frames, length) << row.what;
            EXPECT_EQ(kSoundTypeRaw, type) << row.what;
            EXPECT_EQ(row.format, format) << row.what;
            EXPECT_EQ(row.channels, channels) << row.what;
            sound->release();
        }
    }

    // A raw file opened without creation info has no layout at all.
    const std::string folder = TempFolder();
    const std::string path = folder + "/raw.pcm";
    ASSERT_TRUE(SoundBankWriter::WriteBytes(path, bytes));
    Sound* sound = nullptr;
    EXPECT_EQ(kErrInvalidParam, m_System->createSound(path.c_str(), kModeOpenRaw, nullptr, &sound));
    EXPECT_EQ(nullptr, sound);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// A user stream whose reader counts up in 16-bit samples.
int16_t g_UserNext = 0;
Result CountingReader(Sound*, void* data, unsigned int length)
{
    int16_t* samples = static_cast<int16_t*>(data);
    for (unsigned int i = 0; i < length / 2; ++i)
        samples[i] = g_UserNext++;
    return kOK;
}

// An endless mono 16-bit user stream read through the callback.
CreateSoundExInfo EndlessUserStream(SoundPCMReadCallback reader)
{
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = kFormatPCM16;
    info.length = 0xffffffffu;
    info.decodebuffersize = 512;
    info.pcmreadcallback = reader;
    return info;
}

TEST_F(KitTest, UserStreamsReadThroughTheirCallbackAndEndlessOnesReportAnEndlessLength)
{
    g_UserNext = 0;
    CreateSoundExInfo info = EndlessUserStream(&CountingReader);
    int marker = 0;
    info.userdata = &marker;
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(nullptr, kModeOpenUser | kModeCreateStream, &info, &sound));
    void* userData = nullptr;
    ASSERT_EQ(kOK, sound->getUserData(&userData));
    EXPECT_EQ(&marker, userData);
    unsigned int length = 0;
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(0xffffffffu, length);
    Channel* channel = Play(sound);
    ASSERT_EQ(kOK, channel->setPan(-1.0f));
    const std::vector<float> mixed = Mix(3);
    for (unsigned int frame = 0; frame < 3 * kBlock; ++frame)
        ASSERT_EQ(static_cast<float>(frame) / 32768.0f, mixed[2 * frame]) << frame;
}

// Not ready for its first reads, then counting; or failing at once.
int g_NotReadyReads = 0;
Result LateReader(Sound* sound, void* data, unsigned int length)
{
    if (g_NotReadyReads > 0)
    {
        --g_NotReadyReads;
        return kErrNotReady;
    }
    return CountingReader(sound, data, length);
}

Result FailingReader(Sound*, void*, unsigned int)
{
    return kErrFileEOF;
}

TEST_F(KitTest, AUserStreamThatIsNotReadyPlaysSilenceUntilItsDataComesAndOtherFailuresEndIt)
{
    g_UserNext = 0;
    g_NotReadyReads = 2;
    CreateSoundExInfo info = EndlessUserStream(&LateReader);
    Sound* late = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(nullptr, kModeOpenUser | kModeCreateStream, &info, &late));
    Channel* channel = Play(late);
    ASSERT_EQ(kOK, channel->setPan(-1.0f));
    const std::vector<float> mixed = Mix(4);
    bool playing = false;
    ASSERT_EQ(kOK, channel->isPlaying(&playing));
    EXPECT_TRUE(playing);
    // Silence where the reader was not ready, then its samples from the first on (whose first is 0).
    EXPECT_EQ(0, g_NotReadyReads);
    size_t first = 0;
    while (first < mixed.size() / 2 && mixed[2 * first] == 0.0f)
        ++first;
    ASSERT_LT(first, mixed.size() / 2);
    EXPECT_GT(first, 1u);
    for (size_t frame = first; frame < mixed.size() / 2; ++frame)
        ASSERT_EQ(static_cast<float>(frame - first + 1) / 32768.0f, mixed[2 * frame]) << frame;

    // The ended voice is gone after the update: only the late one still plays.
    info.pcmreadcallback = &FailingReader;
    Sound* failing = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(nullptr, kModeOpenUser | kModeCreateStream, &info, &failing));
    ASSERT_NE(nullptr, Play(failing));
    int voices = 0;
    ASSERT_EQ(kOK, m_System->getChannelsPlaying(&voices));
    EXPECT_EQ(2, voices);
    Mix(2);
    ASSERT_EQ(kOK, m_System->getChannelsPlaying(&voices));
    EXPECT_EQ(1, voices);
}

Result StoreNonBlockingResult(Sound*, Result result)
{
    static_cast<void>(result);
    return kOK;
}

TEST_F(KitTest, NonBlockingOpensReportLoadingThenReadyOrError)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(20000, 2, kRate, 200.0f, 0.5f);
    const std::vector<uint8_t> ogg = SoundBankWriter::EncodeOggVorbis(samples, 2, kRate, 0.5f);
    m_Keep.push_back(ogg);
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(ogg.size());
    info.nonblockcallback = &StoreNonBlockingResult;
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()),
                                         kModeOpenMemory | kModeNonBlocking, &info, &sound));
    // The load runs on the kit's own thread; a minute is room enough for a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int32_t state = -1;
    do
    {
        ASSERT_EQ(kOK, sound->getOpenState(&state, nullptr, nullptr, nullptr));
        if (state != kOpenStateLoading)
            break;
        Channel* early = nullptr;
        EXPECT_EQ(kErrNotReady, m_System->playSound(kChannelFree, sound, true, &early));
        usleep(1000);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(kOpenStateReady, state);
    unsigned int length = 0;
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(20000u, length);

    const std::string folder = TempFolder();
    const std::string missing = folder + "/none.ogg";
    Sound* broken = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(missing.c_str(), kModeNonBlocking, nullptr, &broken));
    do
    {
        broken->getOpenState(&state, nullptr, nullptr, nullptr);
        if (state != kOpenStateLoading)
            break;
        usleep(1000);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(kOpenStateError, state);
    EXPECT_EQ(kErrFileNotFound, broken->getOpenState(&state, nullptr, nullptr, nullptr));
    EXPECT_EQ(kOK, broken->release());
    rmdir(folder.c_str());
}

TEST_F(KitTest, AStreamAndASampleOfOneFilePlayTheSameFramesAndStreamsSeek)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(30000, 2, kRate, 330.0f, 0.5f);
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate);
    Sound* sample = MemorySound(wav, kModeCreateSample | kModeLoopNormal);
    Sound* stream = MemorySound(wav, kModeCreateStream | kModeLoopNormal);
    Play(sample);
    const std::vector<float> fromSample = Mix(40);
    sample->release();
    Channel* streaming = Play(stream);
    const std::vector<float> fromStream = Mix(40);
    ASSERT_EQ(fromSample.size(), fromStream.size());
    for (size_t i = 0; i < fromSample.size(); ++i)
        ASSERT_EQ(fromSample[i], fromStream[i]) << i;
    ASSERT_EQ(kOK, streaming->setPosition(100, kTimeUnitPCM));
    const std::vector<float> seeked = Mix(1);
    EXPECT_NEAR(samples[200], seeked[0], 1.0f / 32767.0f);
    EXPECT_EQ(kErrInvalidPosition, streaming->setPosition(30000, kTimeUnitPCM));
    // Until a seek has decoded at its new place, the stream is not ready for another.
    ASSERT_EQ(kOK, streaming->setPosition(1000, kTimeUnitPCM));
    EXPECT_EQ(kErrNotReady, streaming->setPosition(2000, kTimeUnitPCM));
    const std::vector<float> afterSeek = Mix(1);
    EXPECT_NEAR(samples[2000], afterSeek[0], 1.0f / 32767.0f);
    EXPECT_EQ(kOK, streaming->setPosition(2000, kTimeUnitPCM));
    // A second play of a stream takes its channel over.
    Channel* again = Play(stream);
    float volume = 0.0f;
    EXPECT_EQ(kErrInvalidHandle, streaming->getVolume(&volume));
    EXPECT_EQ(kOK, again->getVolume(&volume));
}

// A ring of 4 chunks of 1000 frames holds no whole number of blocks: reads turn at its end and the
// stream plays the sample's frames.
TEST_F(KitTest, AStreamsMemoryAnswerCountsItsDecodeRingUnderTheDecodeBitAndTheWhole)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(30000, 2, kRate, 330.0f, 0.5f);
    m_Keep.push_back(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate));
    const std::vector<uint8_t>& wav = m_Keep.back();
    struct Answer
    {
        unsigned int decode, sampleData, all;
    };
    auto answer = [&](uint32_t mode, unsigned int chunk) {
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        info.decodebuffersize = chunk;
        Sound* sound = nullptr;
        EXPECT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(wav.data()), mode | kModeOpenMemory, &info,
                                             &sound));
        Answer got = {};
        if (sound == nullptr)
            return got;
        EXPECT_EQ(kOK, sound->getMemoryInfo(kMemoryStreamDecode, 0, &got.decode, nullptr));
        EXPECT_EQ(kOK, sound->getMemoryInfo(kMemorySampleData, 0, &got.sampleData, nullptr));
        EXPECT_EQ(kOK, sound->getMemoryInfo(kMemoryAll, 0, &got.all, nullptr));
        sound->release();
        return got;
    };
    // The ring holds four chunks of stereo float frames.
    const Answer small = answer(kModeCreateStream, 1000);
    const Answer large = answer(kModeCreateStream, 2000);
    EXPECT_EQ(4u * 1000u * 2u * sizeof(float), small.decode);
    EXPECT_EQ(4u * 2000u * 2u * sizeof(float), large.decode);
    EXPECT_EQ(small.sampleData, large.sampleData);
    EXPECT_EQ(4u * 1000u * 2u * sizeof(float), large.all - small.all);
    EXPECT_GE(small.all, small.decode + small.sampleData);
    // A sample has no ring, whatever the chunk asked; its data is its frames.
    const Answer sample = answer(kModeCreateSample, 1000);
    EXPECT_EQ(0u, sample.decode);
    EXPECT_EQ(answer(kModeCreateSample, 2000).all, sample.all);
    EXPECT_GE(sample.sampleData, 30000u * 2u * 2u);
}

TEST_F(KitTest, AStreamWhoseRingHoldsNoWholeBlocksPlaysTheSamplesFrames)
{
    ExpectAStreamOfSmallChunksToPlayTheSamplesFrames(20);
}

// A block longer than three chunks fills the ring to the brim before it reads: the last fill has
// less room than a chunk and takes only that room, never frames not yet played. Chunks of 1000
// frames, a ring of 4000 and blocks of 4096: the second block's last fill has room for 96.
class KitLongBlockTest : public KitTest
{
protected:
    void ConfigureBeforeInit() override { ASSERT_EQ(kOK, m_System->setDSPBufferSize(4096, 4)); }
};

TEST_F(KitLongBlockTest, AStreamFilledToTheBrimForALongBlockPlaysTheSamplesFrames)
{
    ExpectAStreamOfSmallChunksToPlayTheSamplesFrames(6);
}

// A stream plays on one channel at a time. Its channel ends once, whether it was stopped before the
// stream was played again or taken over by that play, and the new channel plays on.
TEST_F(KitTest, AStreamPlayedAgainEndsItsOldChannelOnceAndKeepsTheNewOne)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(8 * kBlock, 2, kRate, 330.0f, 0.5f);
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate);
    for (const bool stopFirst : {true, false})
    {
        SCOPED_TRACE(stopFirst ? "stopped first" : "taken over");
        CallbackLog log;
        g_CallbackLog = &log;
        Sound* stream = MemorySound(wav, kModeCreateStream);
        Channel* first = Play(stream);
        ASSERT_NE(nullptr, first);
        ASSERT_EQ(kOK, first->setCallback(&RecordChannelCallback));
        Mix(1);
        if (stopFirst)
        {
            ASSERT_EQ(kOK, first->stop());
        }
        Channel* second = Play(stream);
        ASSERT_NE(nullptr, second);
        ASSERT_EQ(kOK, second->setCallback(&RecordChannelCallback));
        const std::vector<float> heard = Mix(3);
        ASSERT_EQ(1u, log.calls.size());
        EXPECT_EQ(first, log.calls[0].first);
        EXPECT_EQ(kChannelCallbackEnd, log.calls[0].second);
        bool playing = false;
        ASSERT_EQ(kOK, second->isPlaying(&playing));
        EXPECT_TRUE(playing);
        EXPECT_NE(heard.end(), std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0.0f; }));
        g_CallbackLog = nullptr;
        EXPECT_EQ(kOK, stream->release());
    }
}

// A float stereo WAV whose data holds one byte: a sound of no frames. Looping, it has no loop to
// play, and its voice ends in its first block without reading the data's placeholder, heard at the
// output's rate, resampled or virtual; a sound of one frame loops that frame for ever.
class KitOneVoiceTest : public KitTest
{
protected:
    void ConfigureBeforeInit() override { ASSERT_EQ(kOK, m_System->setSoftwareChannels(1)); }
};

TEST_F(KitOneVoiceTest, ALoopingSampleWithoutAWholeFrameEndsAndOneFrameLoopsOn)
{
    const std::vector<uint8_t> lessThanAFrame = {0x7f};
    const std::vector<uint8_t> oneFrame = SoundBankWriter::EncodePCM({0.5f, -0.25f}, kFormatPCMFloat);
    for (const int rate : {kRate, kRate / 2})
    {
        SCOPED_TRACE(rate);
        Sound* empty = MemorySound(SoundBankWriter::MakeWav(lessThanAFrame, kFormatPCMFloat, 2, rate), kModeLoopNormal);
        ASSERT_NE(nullptr, empty);
        unsigned int length = 1;
        ASSERT_EQ(kOK, empty->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(0u, length);
        Play(empty);
        const std::vector<float> silent = Mix(2);
        ASSERT_EQ(4 * kBlock, silent.size());
        EXPECT_EQ(std::vector<float>(silent.size(), 0.0f), silent);
        int voices = -1;
        ASSERT_EQ(kOK, m_System->getChannelsPlaying(&voices));
        EXPECT_EQ(0, voices);

        Sound* single = MemorySound(SoundBankWriter::MakeWav(oneFrame, kFormatPCMFloat, 2, rate), kModeLoopNormal);
        Channel* looping = Play(single);
        const std::vector<float> repeated = Mix(2);
        ASSERT_EQ(kOK, m_System->getChannelsPlaying(&voices));
        EXPECT_EQ(1, voices);
        // Stereo keeps each side whole in the middle; resampling between one frame and itself too.
        for (size_t frame = 0; frame < repeated.size() / 2; ++frame)
        {
            ASSERT_EQ(0.5f, repeated[2 * frame]) << frame;
            ASSERT_EQ(-0.25f, repeated[2 * frame + 1]) << frame;
        }
        // The one real voice is taken: the quieter empty loop plays virtually, and ends there too.
        Channel* quiet = nullptr;
        ASSERT_EQ(kOK, m_System->playSound(kChannelFree, empty, true, &quiet));
        ASSERT_NE(nullptr, quiet);
        ASSERT_EQ(kOK, quiet->setVolume(0.1f));
        ASSERT_EQ(kOK, quiet->setPaused(false));
        bool isVirtual = false;
        Mix(1);
        ASSERT_EQ(kOK, m_System->getChannelsPlaying(&voices));
        EXPECT_EQ(1, voices);
        ASSERT_EQ(kOK, looping->isVirtual(&isVirtual));
        EXPECT_FALSE(isVirtual);
        looping->stop();
        Mix(1);
    }
}

// The engine's file hooks, counted.
struct FileCounts
{
    int opens = 0;
    int reads = 0;
    int closes = 0;
};
FileCounts g_Files;

Result CountedOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    ++g_Files.opens;
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return kErrFileNotFound;
    fseek(file, 0, SEEK_END);
    *size = static_cast<unsigned int>(ftell(file));
    fseek(file, 0, SEEK_SET);
    *handle = file;
    return kOK;
}
Result CountedClose(void* handle, void*)
{
    ++g_Files.closes;
    fclose(static_cast<FILE*>(handle));
    return kOK;
}
Result CountedRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    ++g_Files.reads;
    *read = static_cast<unsigned int>(fread(buffer, 1, size, static_cast<FILE*>(handle)));
    return *read < size ? kErrFileEOF : kOK;
}
Result CountedSeek(void* handle, unsigned int position, void*)
{
    return fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? kOK : kErrFileCouldNotSeek;
}

TEST_F(KitTest, FilesOpenThroughTheInstalledFileCallbacks)
{
    g_Files = {};
    ASSERT_EQ(kOK, m_System->setFileSystem(&CountedOpen, &CountedClose, &CountedRead, &CountedSeek, nullptr, nullptr, -1));
    EXPECT_EQ(kErrUnsupported, m_System->setFileSystem(&CountedOpen, &CountedClose, &CountedRead, &CountedSeek,
                                                       reinterpret_cast<void*>(1), nullptr, -1));
    const std::string folder = TempFolder();
    const std::string path = folder + "/bank.zsb";
    const std::vector<float> samples = SoundBankWriter::MakeSine(4000, 1, kRate, 200.0f, 0.5f);
    ASSERT_TRUE(SoundBankWriter::WriteBytes(path, SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(samples, kFormatPCM16, 1, kRate)})));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = kSoundTypeBank;
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(path.c_str(), kModeCreateStream, &info, &sound));
    EXPECT_GE(g_Files.opens, 1);
    EXPECT_GT(g_Files.reads, 0);
    Sound* entry = nullptr;
    ASSERT_EQ(kOK, sound->getSubSound(0, &entry));
    Play(entry);
    Mix(4);
    ASSERT_EQ(kOK, sound->release());
    EXPECT_EQ(g_Files.opens, g_Files.closes);
    // A WAV file suggested as a bank is not one.
    const std::string wavPath = folder + "/tone.wav";
    ASSERT_TRUE(SoundBankWriter::WriteBytes(wavPath, SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 1, kRate)));
    EXPECT_EQ(kErrFormat, m_System->createSound(wavPath.c_str(), kModeDefault, &info, &sound));
    info.suggestedsoundtype = kSoundTypeUnknown;
    EXPECT_EQ(kOK, m_System->createSound(wavPath.c_str(), kModeDefault, &info, &sound));
    sound->release();
    unlink(path.c_str());
    unlink(wavPath.c_str());
    rmdir(folder.c_str());
}

// File callbacks come as a whole or not at all: none gives the kit's own files back, any other
// part of the four is refused and leaves what was installed before.
TEST_F(KitTest, FileCallbacksAreTakenWholeOrNotAtAllAndNoneGivesTheKitsOwnFilesBack)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/tone.wav";
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 1, kRate, 200.0f, 0.5f);
    ASSERT_TRUE(SoundBankWriter::WriteBytes(
        path, SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 1, kRate)));
    // How many of the opens of one sound went through the counted callbacks.
    const auto countedOpens = [&]() {
        const int before = g_Files.opens;
        Sound* sound = nullptr;
        EXPECT_EQ(kOK, m_System->createSound(path.c_str(), kModeDefault, nullptr, &sound));
        if (sound != nullptr)
        {
            unsigned int length = 0;
            sound->getLength(&length, kTimeUnitPCM);
            EXPECT_EQ(1000u, length);
            sound->release();
        }
        return g_Files.opens - before;
    };
    // Each part of the four callbacks that is neither none nor all, by the bits open, close, read, seek.
    const auto refuseEveryPart = [&]() {
        for (int part = 1; part < 15; ++part)
        {
            EXPECT_EQ(kErrInvalidParam,
                      m_System->setFileSystem((part & 1) != 0 ? &CountedOpen : nullptr, (part & 2) != 0 ? &CountedClose : nullptr,
                                              (part & 4) != 0 ? &CountedRead : nullptr, (part & 8) != 0 ? &CountedSeek : nullptr,
                                              nullptr, nullptr, -1))
                << part;
        }
    };
    g_Files = {};
    EXPECT_EQ(kOK, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1));
    EXPECT_EQ(0, countedOpens());
    refuseEveryPart();
    EXPECT_EQ(0, countedOpens()) << "a refused part installs nothing";

    ASSERT_EQ(kOK, m_System->setFileSystem(&CountedOpen, &CountedClose, &CountedRead, &CountedSeek, nullptr, nullptr, -1));
    EXPECT_EQ(1, countedOpens());
    refuseEveryPart();
    EXPECT_EQ(1, countedOpens()) << "a refused part keeps the installed callbacks";
    EXPECT_EQ(g_Files.opens, g_Files.closes);

    EXPECT_EQ(kOK, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1));
    EXPECT_EQ(0, countedOpens()) << "back on the kit's own files";
    EXPECT_EQ(kErrUnsupported, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(1),
                                                       nullptr, -1));
    EXPECT_EQ(kErrUnsupported, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       reinterpret_cast<void*>(1), -1));
    EXPECT_EQ(0, countedOpens());
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// A file that is still arriving, named to its own callbacks by its address.
struct ArrivingFile
{
    std::vector<uint8_t> bytes;
    size_t arrived = 0;
    int opens = 0;
};
struct ArrivingCursor
{
    ArrivingFile* file;
    size_t position;
};
Result ArrivingOpen(const char* name, int, unsigned int* size, void** handle, void** userData)
{
    ArrivingFile* file = reinterpret_cast<ArrivingFile*>(const_cast<char*>(name));
    ++file->opens;
    *size = static_cast<unsigned int>(file->bytes.size());
    *handle = file;
    *userData = new ArrivingCursor{file, 0};
    return kOK;
}
Result ArrivingClose(void*, void* userData)
{
    delete static_cast<ArrivingCursor*>(userData);
    return kOK;
}
Result ArrivingRead(void*, void* buffer, unsigned int size, unsigned int* read, void* userData)
{
    ArrivingCursor& cursor = *static_cast<ArrivingCursor*>(userData);
    const size_t available = cursor.position < cursor.file->arrived ? cursor.file->arrived - cursor.position : 0;
    const size_t count = available < size ? available : size;
    memcpy(buffer, cursor.file->bytes.data() + cursor.position, count);
    cursor.position += count;
    *read = static_cast<unsigned int>(count);
    return count < size ? kErrFileEOF : kOK;
}
Result ArrivingSeek(void*, unsigned int position, void* userData)
{
    ArrivingCursor& cursor = *static_cast<ArrivingCursor*>(userData);
    if (position > cursor.file->arrived)
        return kErrFileCouldNotSeek;
    cursor.position = position;
    return kOK;
}

TEST_F(KitTest, AVorbisFileWhoseEndHasNotArrivedStreamsWhatArrivedThroughItsOwnCallbacks)
{
    const std::vector<float> sine = SoundBankWriter::MakeSine(kRate * 4, 2, kRate, 440.0f, 0.5f);
    ArrivingFile file;
    file.bytes = SoundBankWriter::EncodeOggVorbis(sine, 2, kRate, 0.4f);
    file.arrived = file.bytes.size() * 3 / 4;
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.useropen = &ArrivingOpen;
    info.userclose = &ArrivingClose;
    info.userread = &ArrivingRead;
    info.userseek = &ArrivingSeek;
    Sound* sound = nullptr;
    // The name is the file object itself, which no text copy would keep.
    ASSERT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(&file), kModeCreateStream, &info, &sound));
    EXPECT_GE(file.opens, 1);
    unsigned int length = 0;
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    // Its end is not known yet.
    EXPECT_EQ(0xffffffffu, length);
    Play(sound);
    const std::vector<float> mixed = Mix(8);
    float loudest = 0.0f;
    for (float value : mixed)
        loudest = std::max(loudest, std::fabs(value));
    EXPECT_GT(loudest, 0.25f);
    ASSERT_EQ(kOK, sound->release());

    // The whole file seeks and knows its length.
    file.arrived = file.bytes.size();
    ASSERT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(&file), kModeCreateStream, &info, &sound));
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(static_cast<unsigned int>(kRate * 4), length);
    ASSERT_EQ(kOK, sound->release());
}

TEST_F(KitTest, RecordingWritesCapturedFramesIntoAUserSampleAtItsPosition)
{
    Testing::Driver microphone;
    microphone.name = "Test microphone";
    memset(microphone.guid.bytes, 7, 16);
    Testing::SetRecordDrivers({microphone});
    // Record drivers are listed once per output choice: a fresh system sees the seam's list.
    System* recorder = nullptr;
    ASSERT_EQ(kOK, System_Create(&recorder));
    ASSERT_EQ(kOK, recorder->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, recorder->init(8, kInitNormal, nullptr));
    int count = 0;
    ASSERT_EQ(kOK, recorder->getRecordNumDrivers(&count));
    ASSERT_EQ(1, count);
    char name[64] = {};
    GUID guid = {};
    ASSERT_EQ(kOK, recorder->getRecordDriverInfo(0, name, sizeof(name), &guid));
    EXPECT_STREQ("Test microphone", name);
    EXPECT_EQ(0, memcmp(microphone.guid.bytes, guid.bytes, 16));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 16000;
    info.format = kFormatPCM16;
    info.length = 10 * 2;
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, recorder->createSound(nullptr, kModeOpenUser, &info, &sound));
    ASSERT_EQ(kOK, recorder->recordStart(0, sound, true));
    bool recording = false;
    ASSERT_EQ(kOK, recorder->isRecording(0, &recording));
    EXPECT_TRUE(recording);
    const float captured[14] = {0.5f, -0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0.125f, 0.75f, -0.25f, 1.0f};
    ASSERT_TRUE(Testing::FeedCaptureData(recorder, 0, captured, 14));
    unsigned int position = 0;
    ASSERT_EQ(kOK, recorder->getRecordPosition(0, &position));
    EXPECT_EQ(4u, position);
    void* data = nullptr;
    void* rest = nullptr;
    unsigned int length = 0, restLength = 0;
    ASSERT_EQ(kOK, sound->lock(0, 20, &data, &rest, &length, &restLength));
    const int16_t* samples = static_cast<const int16_t*>(data);
    EXPECT_EQ(4096, samples[0]);
    EXPECT_EQ(24576, samples[1]);
    EXPECT_EQ(-8192, samples[2]);
    EXPECT_EQ(32767, samples[3]);
    EXPECT_EQ(0, samples[4]);
    sound->unlock(data, rest, length, restLength);
    ASSERT_EQ(kOK, recorder->recordStop(0));
    EXPECT_FALSE(Testing::FeedCaptureData(recorder, 0, captured, 1));
    EXPECT_EQ(kErrRecordNotStarted, recorder->recordStop(0));
    EXPECT_EQ(kOK, recorder->release());
    Testing::ResetRecordDrivers();
}

TEST_F(KitTest, ReleasingASoundThatIsRecordedIntoEndsOnlyItsOwnRecording)
{
    Testing::Driver first, second;
    first.name = "First microphone";
    second.name = "Second microphone";
    Testing::SetRecordDrivers({first, second});
    System* recorder = nullptr;
    ASSERT_EQ(kOK, System_Create(&recorder));
    ASSERT_EQ(kOK, recorder->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, recorder->init(8, kInitNormal, nullptr));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 16000;
    info.format = kFormatPCM16;
    info.length = 10 * 2;
    Sound* sounds[2] = {};
    for (int driver = 0; driver < 2; ++driver)
    {
        ASSERT_EQ(kOK, recorder->createSound(nullptr, kModeOpenUser, &info, &sounds[driver]));
        ASSERT_EQ(kOK, recorder->recordStart(driver, sounds[driver], true));
    }
    // Released in either order: the other recording goes on.
    for (const int released : {0, 1})
    {
        ASSERT_EQ(kOK, sounds[released]->release());
        bool recording = true;
        ASSERT_EQ(kOK, recorder->isRecording(released, &recording));
        EXPECT_FALSE(recording) << released;
        const float frame = 0.5f;
        EXPECT_FALSE(Testing::FeedCaptureData(recorder, released, &frame, 1)) << released;
        if (released == 0)
        {
            ASSERT_EQ(kOK, recorder->isRecording(1, &recording));
            EXPECT_TRUE(recording);
            EXPECT_TRUE(Testing::FeedCaptureData(recorder, 1, &frame, 1));
        }
    }
    EXPECT_EQ(kOK, recorder->release());
    Testing::ResetRecordDrivers();
}

TEST_F(KitTest, RecordedSamplesAreHeldAtBothEndsOfTheirFormat)
{
    Testing::Driver microphone;
    microphone.name = "Test microphone";
    Testing::SetRecordDrivers({microphone});
    System* recorder = nullptr;
    ASSERT_EQ(kOK, System_Create(&recorder));
    ASSERT_EQ(kOK, recorder->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, recorder->init(8, kInitNormal, nullptr));
    // Each format scales by 2^(bits - 1) and holds the result to its signed range; 8-bit samples are
    // stored offset by 128. Inputs at, inside and past both ends.
    const float captured[6] = {-1.0f, -1.5f, 1.5f, 1.0f, -127.0f / 128.0f, 126.0f / 128.0f};
    const struct
    {
        int32_t format;
        int32_t expected[6];
    } rows[] = {
        {kFormatPCM16, {-32768, -32768, 32767, 32767, -32512, 32256}},
        {kFormatPCM8, {0, 0, 255, 255, 1, 254}},
    };
    for (const auto& row : rows)
    {
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 16000;
        info.format = row.format;
        const unsigned int bytesPerSample = row.format == kFormatPCM16 ? 2 : 1;
        info.length = 10 * bytesPerSample;
        Sound* sound = nullptr;
        ASSERT_EQ(kOK, recorder->createSound(nullptr, kModeOpenUser, &info, &sound));
        ASSERT_EQ(kOK, recorder->recordStart(0, sound, false));
        ASSERT_TRUE(Testing::FeedCaptureData(recorder, 0, captured, 6));
        void* data = nullptr;
        void* rest = nullptr;
        unsigned int length = 0, restLength = 0;
        ASSERT_EQ(kOK, sound->lock(0, 6 * bytesPerSample, &data, &rest, &length, &restLength));
        for (int i = 0; i < 6; ++i)
        {
            const int32_t value = row.format == kFormatPCM16 ? static_cast<const int16_t*>(data)[i]
                                                             : static_cast<const uint8_t*>(data)[i];
            EXPECT_EQ(row.expected[i], value) << row.format << " " << captured[i];
        }
        sound->unlock(data, rest, length, restLength);
        ASSERT_EQ(kOK, recorder->recordStop(0));
        sound->release();
    }
    EXPECT_EQ(kOK, recorder->release());
    Testing::ResetRecordDrivers();
}

TEST_F(KitTest, FailingSeamAnswersTheArmedResultOnceAndUpdateBeforeInitIsUninitialized)
{
    Testing::FailNextCall("System::getDSPClock", kErrInternal);
    unsigned int high = 0, low = 0;
    EXPECT_EQ(kErrInternal, m_System->getDSPClock(&high, &low));
    EXPECT_EQ(kOK, m_System->getDSPClock(&high, &low));
    System* fresh = nullptr;
    ASSERT_EQ(kOK, System_Create(&fresh));
    EXPECT_EQ(kErrUninitialized, fresh->update());
    Sound* sound = nullptr;
    EXPECT_EQ(kErrUninitialized, fresh->createSound("x.wav", kModeDefault, nullptr, &sound));
    EXPECT_EQ(kOK, fresh->release());
}

TEST_F(KitTest, TheCallTraceRecordsEachCallsOperationInOrderUntilItStops)
{
    Sound* sound = Pcm16Sound(Ramp(100, 2), 2);
    Channel* channel = nullptr;
    ASSERT_EQ(kOK, m_System->playSound(kChannelFree, sound, true, &channel));
    Testing::StartCallTrace();
    channel->setMute(true);
    channel->setPan(0.5f);
    Testing::FailNextCall("Channel::setVolume", kErrInternal);
    EXPECT_EQ(kErrInternal, channel->setVolume(0.5f));
    const std::vector<std::string> calls = Testing::StopCallTrace();
    const std::vector<std::string> expected = {"Channel::setMute", "Channel::setPan", "Channel::setVolume"};
    EXPECT_EQ(expected, calls);
    channel->setPaused(false);
    EXPECT_TRUE(Testing::StopCallTrace().empty());
    bool mute = false;
    channel->getMute(&mute);
    EXPECT_TRUE(mute);

    // A trace holds the first 512 calls.
    for (const size_t made : {511u, 512u, 513u})
    {
        Testing::StartCallTrace();
        for (size_t i = 0; i < made; ++i)
            channel->getMute(&mute);
        const std::vector<std::string> traced = Testing::StopCallTrace();
        EXPECT_EQ(std::min<size_t>(made, 512), traced.size()) << made;
        EXPECT_EQ(traced.size(), static_cast<size_t>(std::count(traced.begin(), traced.end(), "Channel::getMute"))) << made;
    }
}

TEST_F(KitTest, TheSpeakerModeReadsBackAndNeedsAPlaceToGo)
{
    int32_t mode = -1;
    ASSERT_EQ(kOK, m_System->getSpeakerMode(&mode));
    EXPECT_EQ(kSpeakerModeStereo, mode);
    ASSERT_EQ(kOK, m_System->close());
    ASSERT_EQ(kOK, m_System->setSpeakerMode(kSpeakerModeQuad));
    ASSERT_EQ(kOK, m_System->getSpeakerMode(&mode));
    EXPECT_EQ(kSpeakerModeQuad, mode);
    EXPECT_EQ(kErrInvalidParam, m_System->getSpeakerMode(nullptr));
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
}

// Blocks of 16 to 16384 frames in 2 to 16 buffers, set only while the system is closed: a refused
// pair keeps the one before, and the next init mixes blocks of the length taken.
TEST_F(KitTest, TheDSPBufferTakesTheEndsOfItsRangesOnlyWhileTheSystemIsClosed)
{
    unsigned int length = 0;
    int count = 0;
    ASSERT_EQ(kOK, m_System->getDSPBufferSize(&length, &count));
    EXPECT_EQ(kBlock, length);
    EXPECT_EQ(4, count);
    EXPECT_EQ(kErrAlreadyInitialized, m_System->setDSPBufferSize(512, 4));
    ASSERT_EQ(kOK, m_System->close());
    struct Case
    {
        unsigned int length;
        int count;
        bool taken;
    };
    const Case cases[] = {
        {16, 2, true},    {15, 2, false},     {16384, 16, true}, {16385, 16, false},
        {16384, 17, false}, {16, 1, false}, {0, 4, false},
    };
    unsigned int takenLength = kBlock;
    int takenCount = 4;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.taken ? kOK : kErrInvalidParam, m_System->setDSPBufferSize(c.length, c.count)) << c.length << " " << c.count;
        if (c.taken)
        {
            takenLength = c.length;
            takenCount = c.count;
        }
        ASSERT_EQ(kOK, m_System->getDSPBufferSize(&length, &count));
        EXPECT_EQ(takenLength, length) << c.length << " " << c.count;
        EXPECT_EQ(takenCount, count) << c.length << " " << c.count;
        if (!c.taken)
            continue;
        ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
        EXPECT_EQ(static_cast<size_t>(c.length) * 2, Mix(1).size()) << c.length;
        ASSERT_EQ(kOK, m_System->close());
    }
    ASSERT_EQ(kOK, m_System->setDSPBufferSize(kBlock, 4));
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
}

// The software format takes rates of 8000 to 192000, 16-bit or float samples, 0 to 8 output and
// 1 to 8 input channels and either resampler, only while the system is closed; a refused format
// keeps the one before.
TEST_F(KitTest, TheSoftwareFormatTakesTheEndsOfItsRangesOnlyWhileTheSystemIsClosed)
{
    EXPECT_EQ(kErrAlreadyInitialized, m_System->setSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, kResamplerLinear));
    ASSERT_EQ(kOK, m_System->close());
    struct Case
    {
        int rate;
        int32_t format;
        int outputs;
        int inputs;
        int32_t resampler;
        bool taken;
    };
    const Case cases[] = {
        {8000, kFormatPCMFloat, 0, 8, kResamplerLinear, true},
        {7999, kFormatPCMFloat, 0, 8, kResamplerLinear, false},
        {192000, kFormatPCM16, 2, 2, kResamplerLinear, true},
        {192001, kFormatPCM16, 2, 2, kResamplerLinear, false},
        {44100, kFormatPCM8, 2, 2, kResamplerLinear, false},
        {44100, kFormatPCM24, 2, 2, kResamplerLinear, false},
        {44100, kFormatPCMFloat, 8, 1, kResamplerNoInterpolation, true},
        {44100, kFormatPCMFloat, 9, 1, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, -1, 1, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, 2, 0, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, 2, 9, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, 2, 1, kResamplerNoInterpolation - 1, false},
        {44100, kFormatPCMFloat, 2, 1, kResamplerLinear + 1, false},
        {kRate, kFormatPCMFloat, 0, 8, kResamplerLinear, true},
    };
    Case taken = cases[0];
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.rate) + " format " + std::to_string(c.format) + " outputs " +
                                 std::to_string(c.outputs) + " inputs " + std::to_string(c.inputs) + " resampler " +
                                 std::to_string(c.resampler);
        EXPECT_EQ(c.taken ? kOK : kErrInvalidParam,
                  m_System->setSoftwareFormat(c.rate, c.format, c.outputs, c.inputs, c.resampler))
            << what;
        if (c.taken)
            taken = c;
        int rate = 0, inputs = 0, bits = 0;
        int32_t format = 0, resampler = -1;
        ASSERT_EQ(kOK, m_System->getSoftwareFormat(&rate, &format, nullptr, &inputs, &resampler, &bits));
        EXPECT_EQ(taken.rate, rate) << what;
        EXPECT_EQ(taken.format, format) << what;
        EXPECT_EQ(taken.inputs, inputs) << what;
        EXPECT_EQ(taken.resampler, resampler) << what;
        EXPECT_EQ(taken.format == kFormatPCM16 ? 16 : 32, bits) << what;
    }
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
}

TEST(SoundKitDebug, TheDebugLevelIsUnsupportedAndReadsAsZero)
{
    uint32_t level = 7;
    EXPECT_EQ(kErrUnsupported, Debug_GetLevel(&level));
    EXPECT_EQ(0u, level);
    EXPECT_EQ(kErrUnsupported, Debug_GetLevel(nullptr));
    EXPECT_EQ(kErrUnsupported, Debug_SetLevel(1));
}

Result CountDeviceChanges(System*, int32_t type, void* count, void*)
{
    if (type == kSystemCallbackDeviceListChanged)
        ++*static_cast<int*>(count);
    return kOK;
}

int g_DeviceChanges = 0;
Result CountDeviceChangesGlobal(System* system, int32_t type, void*, void*)
{
    return CountDeviceChanges(system, type, &g_DeviceChanges, nullptr);
}

TEST_F(KitTest, AChangedDriverListRaisesTheDeviceListCallbackAtTheNextUpdate)
{
    g_DeviceChanges = 0;
    ASSERT_EQ(kOK, m_System->setCallback(&CountDeviceChangesGlobal));
    Mix(1);
    EXPECT_EQ(0, g_DeviceChanges);
    Testing::Driver first;
    first.name = "First";
    memset(first.guid.bytes, 1, 16);
    Testing::Driver second = first;
    second.name = "Second";
    memset(second.guid.bytes, 2, 16);
    Testing::SetOutputDrivers(kOutputBufferNRT, {first, second});
    Mix(1);
    EXPECT_EQ(1, g_DeviceChanges);
    int count = 0;
    ASSERT_EQ(kOK, m_System->getNumDrivers(&count));
    EXPECT_EQ(2, count);
    char name[16] = {};
    GUID guid = {};
    ASSERT_EQ(kOK, m_System->getDriverInfo(1, name, sizeof(name), &guid));
    EXPECT_STREQ("Second", name);
    Mix(1);
    EXPECT_EQ(1, g_DeviceChanges);
    Testing::ResetOutputDrivers(kOutputBufferNRT);
}

// Runs the body in a child process (it changes the environment or the process-wide memory hooks)
// and answers its exit status.
template<class Body>
int InChild(Body body)
{
    const ChildProcessResult result = RunInChildProcess([&body]() { _exit(body()); });
    return result.exited ? result.exitStatus : 100;
}

std::atomic<int> g_HookedAllocations{0};
void* HookAlloc(unsigned int size, uint32_t, const char*)
{
    ++g_HookedAllocations;
    return malloc(size);
}
void* HookRealloc(void* pointer, unsigned int size, uint32_t, const char*)
{
    return realloc(pointer, size);
}
void HookFree(void* pointer, uint32_t, const char*)
{
    free(pointer);
}

// Memory hooks come as a whole: an allocator needs its free and its realloc, a free its allocator;
// none at all keeps the kit's own. Accepted ones take the kit's allocations; after the first
// system, no more hooks are taken. Earlier tests have made systems: this runs in a fresh run of
// the program, which starts this test anew up to the statement below.
TEST(SoundKitMemory, HooksAreTakenOnlyAsAWholeAndOnlyBeforeTheFirstSystem)
{
    const auto body = []() {
        if (Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0) != kOK)
            return 1;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, nullptr, &HookFree, 0xffffffffu) != kErrInvalidParam)
            return 2;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, &HookRealloc, nullptr, 0xffffffffu) != kErrInvalidParam)
            return 3;
        if (Memory_Initialize(nullptr, 0, nullptr, nullptr, &HookFree, 0xffffffffu) != kErrInvalidParam)
            return 4;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, &HookRealloc, &HookFree, 0xffffffffu) != kOK)
            return 5;
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputBufferNRT) != kOK ||
            system->init(8, kInitNormal, nullptr) != kOK)
            return 6;
        const int hooked = g_HookedAllocations.load();
        system->release();
        if (hooked == 0)
            return 7;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, &HookRealloc, &HookFree, 0xffffffffu) != kErrAlreadyInitialized)
            return 8;
        return 0;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(body()), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style.c_str());
}

// An allocator that refuses exactly one size, to make one text copy fail.
constexpr unsigned int kRefusedSize = 3001;
void* RefusingAlloc(unsigned int size, uint32_t type, const char* source)
{
    return size == kRefusedSize ? nullptr : HookAlloc(size, type, source);
}

// A text copy that cannot be allocated ends the program after naming the bytes it asked for: the
// text and its terminator. A group name one character longer or shorter is copied and read back.
// Each case runs in a fresh run of the program, as hooks are taken only before the first system.
TEST(SoundKitMemory, ATextCopyThatCannotBeAllocatedNamesItsLengthWithTheTerminatorAndAborts)
{
    const auto body = [](size_t length) {
        if (Memory_Initialize(nullptr, 0, &RefusingAlloc, &HookRealloc, &HookFree, 0xffffffffu) != kOK)
            return 1;
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputBufferNRT) != kOK ||
            system->init(8, kInitNormal, nullptr) != kOK)
            return 2;
        const std::string name(length, 'g');
        ChannelGroup* group = nullptr;
        if (system->createChannelGroup(name.c_str(), &group) != kOK)
            return 3;
        std::vector<char> read(length + 8, 'x');
        group->getName(read.data(), static_cast<int>(read.size()));
        const bool same = name == read.data();
        group->release();
        system->release();
        return same ? 0 : 4;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(body(kRefusedSize - 1)), testing::KilledBySignal(SIGABRT),
                "SoundKit: out of memory allocating 3001 bytes");
    EXPECT_EXIT(_exit(body(kRefusedSize - 2)), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(_exit(body(kRefusedSize)), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style.c_str());
}

// A file may get descriptor 0, where the program has closed its standard input.
TEST(SoundKitFiles, AFileOpenedAsDescriptorZeroLoadsLikeAnyOther)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/tone.wav";
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 2, kRate, 200.0f, 0.5f);
    ASSERT_TRUE(SoundBankWriter::WriteBytes(
        path, SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate)));
    const int status = InChild([&path]() {
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputBufferNRT) != kOK ||
            system->init(8, kInitNormal, nullptr) != kOK)
            return 1;
        close(0);
        // The next descriptor handed out is 0.
        const int probe = open("/dev/null", O_RDONLY);
        if (probe != 0)
            return 2;
        close(probe);
        Sound* sound = nullptr;
        if (system->createSound(path.c_str(), kModeDefault, nullptr, &sound) != kOK)
            return 3;
        unsigned int length = 0;
        sound->getLength(&length, kTimeUnitPCM);
        sound->release();
        system->release();
        return length == 1000 ? 0 : 4;
    });
    EXPECT_EQ(0, status);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(SoundKitOutputs, TheEnvironmentChoosesTheOutputAndTheWavWriterWritesFloatFrames)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/out.wav";
    const int status = InChild([&path]() {
        const struct
        {
            const char* value;
            int32_t output;
        } choices[] = {{"nosound", kOutputNoSound}, {"pulse", kOutputPulseAudio}, {"alsa", kOutputALSA}};
        for (const auto& choice : choices)
        {
            setenv("ZANTH_SOUNDKIT_OUTPUT", choice.value, 1);
            System* system = nullptr;
            System_Create(&system);
            int32_t output = 0;
            system->getOutput(&output);
            system->release();
            if (output != choice.output)
                return 1;
        }
        setenv("ZANTH_SOUNDKIT_OUTPUT", ("wav:" + path).c_str(), 1);
        System* system = nullptr;
        System_Create(&system);
        int32_t output = 0;
        system->getOutput(&output);
        if (output != kOutputWavWriterNRT)
            return 2;
        char name[64] = {};
        system->getDriverInfo(0, name, sizeof(name), nullptr);
        if (strcmp(name, "SoundKit WAV writer") != 0)
            return 3;
        system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, kResamplerLinear);
        if (system->init(32, kInitNormal, nullptr) != kOK)
            return 4;
        for (int i = 0; i < 3; ++i)
            system->update();
        system->release();
        return 0;
    });
    ASSERT_EQ(0, status);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    uint8_t header[44];
    ASSERT_EQ(44u, fread(header, 1, 44, file));
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fclose(file);
    EXPECT_EQ(0, memcmp(header, "RIFF", 4));
    EXPECT_EQ(3, header[20]) << "float format tag";
    EXPECT_EQ(2, header[22]) << "stereo";
    EXPECT_EQ(44100u, header[24] | header[25] << 8 | header[26] << 16);
    EXPECT_EQ(44 + 3 * 1024 * 2 * 4, size);
    const uint32_t dataBytes = header[40] | header[41] << 8 | header[42] << 16 | static_cast<uint32_t>(header[43]) << 24;
    EXPECT_EQ(3u * 1024 * 2 * 4, dataBytes);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(SoundKitOutputs, AnUnknownChoiceIsSaidOnceAndAWavFileThatCannotBeOpenedIsNamed)
{
    const std::string folder = TempFolder();
    const std::string unopenable = folder + "/missing/out.wav";
    const ChildProcessResult child = RunInChildProcess([&unopenable] {
        // Two systems ask for the automatic choice; the second says nothing more of it.
        setenv("ZANTH_SOUNDKIT_OUTPUT", "wav:", 1);
        for (int i = 0; i < 2; ++i)
        {
            System* system = nullptr;
            System_Create(&system);
            int32_t output = 0;
            system->getOutput(&output);
            printf("chosen %d\n", output);
            system->release();
        }
        // A known choice says nothing.
        setenv("ZANTH_SOUNDKIT_OUTPUT", "nosound", 1);
        System* quiet = nullptr;
        System_Create(&quiet);
        int32_t output = 0;
        quiet->getOutput(&output);
        quiet->release();
        setenv("ZANTH_SOUNDKIT_OUTPUT", ("wav:" + unopenable).c_str(), 1);
        System* system = nullptr;
        System_Create(&system);
        printf("init %d\n", static_cast<int>(system->init(32, kInitNormal, nullptr)));
        system->release();
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    const std::string& said = child.standardError;
    const std::string prefix = "SoundKit: ZANTH_SOUNDKIT_OUTPUT=wav: is none of pulse, alsa, nosound or wav:PATH: "
                               "choosing by itself, ";
    const size_t at = said.find(prefix);
    ASSERT_EQ(0u, at) << said;
    const size_t end = said.find('\n');
    const std::string chosen = said.substr(prefix.size(), end - prefix.size());
    const int chosenOutput = chosen == "pulse" ? kOutputPulseAudio : chosen == "alsa" ? kOutputALSA : kOutputNoSound;
    EXPECT_TRUE(chosen == "pulse" || chosen == "alsa" || chosen == "nosound") << chosen;
    const std::string chosenLine = "chosen " + std::to_string(chosenOutput) + "\n";
    EXPECT_EQ(chosenLine + chosenLine + "init " + std::to_string(kErrOutputInit) + "\n", child.standardOutput);
    EXPECT_EQ("SoundKit: cannot open the WAV file " + unopenable + " (" + strerror(ENOENT) + ")\n",
              said.substr(end + 1));
    rmdir(folder.c_str());
}

// An ALSA configuration of null devices, which open without a card, written into the folder: the
// default, "null" itself, one output-only, one input-only and one both-way device. A hint's
// direction rides in its description, the way ALSA's own hint text carries it.
std::string WriteNullAlsaConfig(const std::string& folder)
{
    const std::string path = folder + "/asound.conf";
    const std::string config = "pcm.!default { type null }\n"
                               "pcm.null { type null hint { show on description \"Discard\" } }\n"
                               "pcm.kitout { type null hint { show on description \"Kit speakers|IOIDOutput\" } }\n"
                               "pcm.kitin { type null hint { show on description \"Kit microphone|IOIDInput\" } }\n"
                               "pcm.kitboth { type null hint { show on description \"Kit headset\" } }\n";
    return SoundBankWriter::WriteBytes(path, std::vector<uint8_t>(config.begin(), config.end())) ? path : std::string();
}

// Where ALSA's default device does not open (a card that is not there), ALSA lists no device and
// its init fails cleanly without one.
TEST(SoundKitOutputs, AlsaWithoutAnOpeningDefaultListsNothingAndRefusesInitCleanly)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/asound.conf";
    const std::string config = "pcm.!default { type hw card 99 }\n";
    ASSERT_TRUE(SoundBankWriter::WriteBytes(path, std::vector<uint8_t>(config.begin(), config.end())));
    const int status = InChild([&path]() {
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputALSA) != kOK)
            return 1;
        int count = -1;
        if (system->getNumDrivers(&count) != kOK || count != 0)
            return 2;
        if (system->init(8, kInitNormal, nullptr) != kErrOutputInit)
            return 3;
        system->release();
        return 0;
    });
    EXPECT_EQ(0, status);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(SoundKitOutputs, AlsaListsTheDefaultThenTheNamedDevicesOfItsOwnDirection)
{
    const std::string folder = TempFolder();
    const std::string path = WriteNullAlsaConfig(folder);
    ASSERT_FALSE(path.empty());
    const int status = InChild([&path]() {
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        System* system = nullptr;
        System_Create(&system);
        if (system->setOutput(kOutputALSA) != kOK)
            return 1;
        const auto names = [system](bool record) {
            std::string listed;
            int count = 0;
            if (record)
                system->getRecordNumDrivers(&count);
            else
                system->getNumDrivers(&count);
            for (int i = 0; i < count; ++i)
            {
                char name[64] = {};
                if (record)
                    system->getRecordDriverInfo(i, name, sizeof(name), nullptr);
                else
                    system->getDriverInfo(i, name, sizeof(name), nullptr);
                listed += std::string(name) + ";";
            }
            return listed;
        };
        const std::string playback = names(false);
        const std::string capture = names(true);
        system->release();
        if (playback != "Default;Kit speakers;Kit headset;")
            return 2;
        if (capture != "Default;Kit microphone;Kit headset;")
            return 3;
        return 0;
    });
    EXPECT_EQ(0, status);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(SoundKitOutputs, ARecordingFromAnAlsaDeviceTakesTheFramesItsDeviceCaptures)
{
    const std::string folder = TempFolder();
    const std::string path = WriteNullAlsaConfig(folder);
    ASSERT_FALSE(path.empty());
    const int status = InChild([&path]() {
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        System* system = nullptr;
        System_Create(&system);
        system->setOutput(kOutputALSA);
        if (system->init(8, kInitNormal, nullptr) != kOK)
            return 1;
        int count = 0;
        char name[64] = {};
        system->getRecordNumDrivers(&count);
        if (count < 2 || system->getRecordDriverInfo(1, name, sizeof(name), nullptr) != kOK ||
            strcmp(name, "Kit microphone") != 0)
            return 2;
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = kRate;
        info.format = kFormatPCM16;
        info.length = kRate * 2;
        Sound* sound = nullptr;
        if (system->createSound(nullptr, kModeOpenUser, &info, &sound) != kOK || system->recordStart(1, sound, true) != kOK)
            return 3;
        // The null device captures silence as fast as it is read: wait for the position to move.
        unsigned int position = 0;
        for (int wait = 0; wait < 12000 && position == 0; ++wait)
        {
            usleep(10000);
            system->getRecordPosition(1, &position);
        }
        system->recordStop(1);
        sound->release();
        system->release();
        return position != 0 ? 0 : 4;
    });
    EXPECT_EQ(0, status);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(SoundKitOutputs, RealOutputsWithoutADeviceFailCleanlyAndNoSoundRunsOnTheClockAndStreamsAhead)
{
    const int status = InChild([]() {
        // Without a sound server or card the real outputs list no driver, or refuse init with
        // kErrOutputInit, and no sound still plays on the real-time clock.
        for (int32_t type : {kOutputPulseAudio, kOutputALSA})
        {
            System* system = nullptr;
            System_Create(&system);
            system->setOutput(type);
            int drivers = -1;
            system->getNumDrivers(&drivers);
            const Result init = system->init(32, kInitNormal, nullptr);
            system->release();
            if (init != kErrOutputInit && init != kOK)
                return 10;
            if (drivers <= 0 && init == kOK)
                return 11;
        }
        System* system = nullptr;
        System_Create(&system);
        system->setOutput(kOutputNoSound);
        system->setDSPBufferSize(256, 4);
        const auto secondsNow = []() {
            timespec now = {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
        };
        const double started = secondsNow();
        if (system->init(32, kInitNormal, nullptr) != kOK)
            return 12;
        // The clock moves on its own, at most as fast as the wall clock (a loaded machine may
        // start it late or let it lag, never run ahead of it).
        unsigned int high = 0, low = 0;
        for (int wait = 0; wait < 12000 && low < 9600; ++wait)
        {
            usleep(10000);
            system->getDSPClock(&high, &low);
        }
        const double elapsed = secondsNow() - started;
        if (low == 0 || low > elapsed * kRate + 256 * 2)
            return 13;
        // A paused stream on a real-time output is decoded ahead by the stream thread until its
        // buffer is full, with no block asking for its frames.
        std::vector<uint8_t> wav = SoundBankWriter::MakeWav(
            SoundBankWriter::EncodePCM(SoundBankWriter::MakeSine(96000, 2, kRate, 300.0f, 0.5f), kFormatPCM16),
            kFormatPCM16, 2, kRate);
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        Sound* stream = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(wav.data()), kModeOpenMemory | kModeCreateStream, &info,
                                &stream) != kOK)
            return 14;
        Channel* channel = nullptr;
        system->playSound(kChannelFree, stream, true, &channel);
        unsigned int buffered = 0;
        for (int wait = 0; wait < 12000 && buffered < 100; ++wait)
        {
            usleep(10000);
            stream->getOpenState(nullptr, &buffered, nullptr, nullptr);
        }
        stream->release();
        system->release();
        if (buffered != 100)
            return 15;
        return 0;
    });
    EXPECT_EQ(0, status);
}
} // namespace

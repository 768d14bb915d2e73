// Channels and groups on the buffer output: the mix law, setters at the ends of their ranges, pan
// and balance, DSP-clock delays, the end callback, real and virtual voices, loops, the listener, and
// 3D with the rolloff callback and Doppler.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Platform/SoundKit/Testing/KitWaits.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/ToneFrequency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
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
        if (row.type == kDelayDSPClockPause)
        {
            // The clock that paused the voice is spent: played again, it sounds through the next
            // block (700 of its 4096 frames were heard).
            ASSERT_EQ(kOK, channel->setPaused(false));
            const std::vector<float> resumed = Mix(1);
            for (size_t frame = 0; frame < kBlock; ++frame)
                ASSERT_EQ(0.25f, resumed[2 * frame]) << "after the pause, frame " << frame;
        }
        if (row.type != kDelayDSPClockEnd)
            channel->stop();
    }
    EXPECT_EQ(kErrInvalidParam, Play(Pcm16Sound(samples, 2))->setDelay(4, 0, 0));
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
    RepeatUntil([&]() {
        stream->getOpenState(nullptr, &buffered, nullptr, nullptr);
        return buffered >= kStreamFrames * 100 / 16384;
    });
    ASSERT_EQ(kStreamFrames * 100 / 16384, buffered);

    unsigned int high = 0, low = 0;
    ASSERT_EQ(kOK, system->getDSPClock(&high, &low));
    const uint64_t unpaused = (static_cast<uint64_t>(high) << 32) | low;
    ASSERT_EQ(kOK, quiet->setPaused(false));
    bool ended = false;
    bool first = true;
    RepeatUntil([&]() {
        EXPECT_EQ(kOK, system->update());
        if (first)
        {
            bool isVirtual = false;
            EXPECT_EQ(kOK, quiet->isVirtual(&isVirtual));
            EXPECT_TRUE(isVirtual);
            first = false;
        }
        for (const auto& call : log.calls)
            ended = ended || (call.first == quiet && call.second == kChannelCallbackEnd);
        return ended;
    });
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

// Two groups at full volume into one parent: the parent's mixer hears their sum (0.25 + 0.125), not
// the one or the other.
TEST_F(KitTest, TwoGroupsIntoOneParentMixBoth)
{
    ChannelGroup* parent = nullptr;
    ChannelGroup* first = nullptr;
    ChannelGroup* second = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("parent", &parent));
    ASSERT_EQ(kOK, m_System->createChannelGroup("first", &first));
    ASSERT_EQ(kOK, m_System->createChannelGroup("second", &second));
    ASSERT_EQ(kOK, parent->addGroup(first));
    ASSERT_EQ(kOK, parent->addGroup(second));
    Play(Pcm16Sound(std::vector<int16_t>(2 * 2 * kBlock, 8192), 2), first);
    Play(Pcm16Sound(std::vector<int16_t>(2 * 2 * kBlock, 4096), 2), second);
    const std::vector<float> mixed = Mix(1);
    for (size_t sample = 0; sample < mixed.size(); ++sample)
        ASSERT_EQ(0.375f, mixed[sample]) << "sample " << sample;
}

// A position reads in frames, in milliseconds of the sound's own rate (frames x 1000 / rate, cut to
// a whole number) and in bytes of its frames (two 16-bit channels, 4 bytes each): after five blocks
// of 1024 output frames at 48000 Hz, a sound at 48000 Hz stands at 5120 frames, 106 ms (106.67),
// 20480 bytes; one at 24000 Hz at 2560 frames, also 106 ms, 10240 bytes.
TEST_F(KitTest, APositionReadsInFramesMillisecondsAndBytes)
{
    const struct
    {
        int rate;
        unsigned int frames;
        unsigned int milliseconds;
        unsigned int bytes;
    } rows[] = {{kRate, 5120, 106, 20480}, {kRate / 2, 2560, 106, 10240}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz");
        std::vector<int16_t> samples(2 * 8 * kBlock, 1000);
        std::vector<uint8_t> bytes(samples.size() * 2);
        memcpy(bytes.data(), samples.data(), bytes.size());
        Sound* sound = MemorySound(SoundBankWriter::MakeWav(bytes, kFormatPCM16, 2, row.rate));
        ASSERT_NE(nullptr, sound);
        Channel* channel = Play(sound);
        Mix(5);
        unsigned int position = 0;
        ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
        EXPECT_EQ(row.frames, position);
        ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitMS));
        EXPECT_EQ(row.milliseconds, position);
        ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCMBytes));
        EXPECT_EQ(row.bytes, position);
        channel->stop();
        sound->release();
    }
}

// A system mixing in blocks of the parameter's frames: the kit's own 1024 and 700, which no rate
// here divides.
class KitBlockSizeTest : public KitTest, public testing::WithParamInterface<unsigned int>
{
protected:
    void ConfigureBeforeInit() override { ASSERT_EQ(kOK, m_System->setDSPBufferSize(GetParam(), 4)); }
    // Whole blocks of the parameter's frames that hold the seconds of output.
    int BlocksFor(double seconds) const { return static_cast<int>(std::ceil(seconds * kRate / GetParam())); }
};

// A stereo float sound of a 440 Hz sine of 0.5 on both sides, seconds long at the rate.
std::vector<float> StereoSine(int rate, double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * rate + 0.5);
    std::vector<float> samples(2 * frames);
    for (size_t frame = 0; frame < frames; ++frame)
        samples[2 * frame] = samples[2 * frame + 1] =
            static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(frame) / rate));
    return samples;
}

// The left side of one continuous linear interpolation of the stereo samples at `position` frames
// (the kit's own float arithmetic between two frames); frame k of the source is frameAt(k).
template<class FrameAt>
float Interpolated(const std::vector<float>& samples, double position, FrameAt frameAt)
{
    const uint64_t whole = static_cast<uint64_t>(position);
    const float a = samples[2 * frameAt(whole)];
    const float b = samples[2 * frameAt(whole + 1)];
    return a + (b - a) * static_cast<float>(position - static_cast<double>(whole));
}

// A resampled sound advances by exactly its step a frame, in one interpolation across every block
// edge: a 440 Hz sine at 22050 and 44100 Hz, and at 11025 Hz played at pitch 1.37, mixed for 3 s
// measures 440 x pitch Hz at the output to 0.01 %, and every output frame n is the linear
// interpolation at n x step of the source (step = frequency / 48000 in single precision, as the kit
// takes it). A frame read for a block's last output and dropped would move every later block one
// source frame on: +0.128 % in pitch at 22050 Hz, and a jump of up to 0.06 between neighbouring
// output frames at each block edge. The channel's position counts the frames crossed, floor(n x
// step); set back, the channel plays on from that frame, not toward the frame it had read ahead.
TEST_P(KitBlockSizeTest, AResampledSineKeepsItsPitchAndOneInterpolationAcrossBlocks)
{
    const struct
    {
        int rate;
        float pitch;
    } cases[] = {{22050, 1.0f}, {44100, 1.0f}, {11025, 1.37f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at pitch " << c.pitch << ", blocks of " << GetParam());
        const std::vector<float> samples = StereoSine(c.rate, 4.0 * c.pitch);
        Sound* sound = FloatSound(samples, 2, c.rate);
        ASSERT_NE(nullptr, sound);
        Channel* channel = Play(sound);
        ASSERT_NE(nullptr, channel);
        const float frequency = c.pitch * static_cast<float>(c.rate);
        ASSERT_EQ(kOK, channel->setFrequency(frequency));
        const double step = frequency / static_cast<float>(kRate);
        const auto inSound = [](uint64_t frame) { return frame; };

        const int blocks = BlocksFor(3.0);
        const std::vector<float> mixed = Mix(blocks);
        const size_t frames = static_cast<size_t>(blocks) * GetParam();
        ASSERT_EQ(2 * frames, mixed.size());
        for (size_t n = 0; n < frames; ++n)
            ASSERT_NEAR(Interpolated(samples, static_cast<double>(n) * step, inSound), mixed[2 * n], 2e-6f)
                << "frame " << n;
        const double tone = 440.0 * c.pitch;
        EXPECT_NEAR(tone, tonetest::MeasuredFrequency(mixed.data(), frames, 2, kRate, tone), 1e-4 * tone);
        unsigned int position = 0;
        ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
        EXPECT_EQ(static_cast<uint64_t>(static_cast<double>(frames) * step), position);

        const unsigned int restart = 1000;
        ASSERT_EQ(kOK, channel->setPosition(restart, kTimeUnitPCM));
        const std::vector<float> again = Mix(1);
        for (size_t n = 0; n < GetParam(); ++n)
            ASSERT_NEAR(Interpolated(samples, restart + static_cast<double>(n) * step, inSound), again[2 * n], 2e-6f)
                << "frame " << n << " after the reposition";
        ASSERT_EQ(kOK, channel->stop());
        ASSERT_EQ(kOK, sound->release());
    }
}

// A loop narrowed while a frame is read ahead turns at its new end: a looping sine at 22050 Hz
// mixed for the first count of blocks after which the frame held is more than a step behind
// (the block's last output lay between the same two frames, so the frame after the held one was
// read and not crossed: two blocks of 1024, 0.8 of a frame past frame 940; three of 700), its loop
// then ended at the frame held: the next block interpolates from that frame toward the loop's
// first, not toward the frame after it, and goes on around the loop.
TEST_P(KitBlockSizeTest, ALoopNarrowedWhileAFrameIsReadAheadTurnsAtItsNewEnd)
{
    const std::vector<float> samples = StereoSine(22050, 1.0);
    Sound* sound = FloatSound(samples, 2, 22050, kModeLoopNormal);
    ASSERT_NE(nullptr, sound);
    Channel* channel = Play(sound);
    ASSERT_NE(nullptr, channel);
    const double step = 22050.0f / static_cast<float>(kRate);
    int blocks = 1;
    const auto past = [&]() {
        const double reached = static_cast<double>(blocks) * GetParam() * step;
        return reached - std::floor(reached);
    };
    while (past() < step)
        ++blocks;
    Mix(blocks);
    const double reached = static_cast<double>(blocks) * GetParam() * step;
    const uint64_t held = static_cast<uint64_t>(reached);
    unsigned int position = 0;
    ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
    ASSERT_EQ(held, position);
    ASSERT_EQ(kOK, sound->setLoopPoints(0, kTimeUnitPCM, static_cast<unsigned int>(held), kTimeUnitPCM));
    const std::vector<float> turned = Mix(1);
    const auto inLoop = [held](uint64_t frame) { return frame <= held ? frame : (frame - held - 1) % (held + 1); };
    for (size_t n = 0; n < GetParam(); ++n)
        ASSERT_NEAR(Interpolated(samples, reached + static_cast<double>(n) * step, inLoop), turned[2 * n], 2e-6f) << n;
}

INSTANTIATE_TEST_SUITE_P(KitBlocks, KitBlockSizeTest, testing::Values(1024u, 700u));

// A loop ended while the frame after the last one was read from the loop's start: 2 blocks of a
// 22050 Hz sine of 941 frames, looping, hold frame floor(2048 x step) = 940, its last, 0.8 past it,
// and the frame after it, read across the turn, is the loop's first. With the loop off the sound
// has no frame after 940 any more: the next block is silent and the voice ends, as it would had
// the frame not been read ahead.
TEST_F(KitTest, ALoopTurnedOffAfterAFrameWasReadAcrossItsTurnEndsTheVoice)
{
    const std::vector<float> samples = StereoSine(22050, 941.0 / 22050.0);
    ASSERT_EQ(2u * 941u, samples.size());
    Sound* sound = FloatSound(samples, 2, 22050, kModeLoopNormal);
    ASSERT_NE(nullptr, sound);
    Channel* channel = Play(sound);
    ASSERT_NE(nullptr, channel);
    Mix(2);
    unsigned int position = 0;
    ASSERT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
    ASSERT_EQ(940u, position);
    ASSERT_EQ(kOK, channel->setMode(kModeLoopOff));
    const std::vector<float> after = Mix(1);
    EXPECT_EQ(std::vector<float>(after.size(), 0.0f), after);
    int playing = -1;
    ASSERT_EQ(kOK, m_System->getChannelsPlaying(&playing));
    EXPECT_EQ(0, playing);
}

// One real voice, so that a louder sound pushes a resampled one out.
class KitResampledVoiceTest : public KitTest
{
protected:
    void ConfigureBeforeInit() override { ASSERT_EQ(kOK, m_System->setSoftwareChannels(1)); }
};

// A resampled voice's position counts the frames it crossed through a paused spell as a virtual
// voice and through a playing one: a 22050 Hz sine at 48000 (step 0.459375) at volume 0.5 plays two
// blocks alone (floor(2048 x step) = 940), is paused while a louder sound takes the real voice for a
// block and heard again (940 still: a paused voice does not move), plays one block alone
// (floor(3072 x step) = 1411) and three under the louder sound, virtually (floor(6144 x step) =
// 2822).
TEST_F(KitResampledVoiceTest, AResampledVoiceCountsTheFramesItCrossedThroughVirtualSpells)
{
    const std::vector<float> samples = StereoSine(22050, 2.0);
    Sound* quietSound = FloatSound(samples, 2, 22050);
    Sound* loudSound = Pcm16Sound(std::vector<int16_t>(2 * 16 * kBlock, 16384), 2);
    ASSERT_NE(nullptr, quietSound);
    ASSERT_NE(nullptr, loudSound);
    const double step = 22050.0f / static_cast<float>(kRate);
    const auto crossed = [step](unsigned int blocks) { return static_cast<unsigned int>(blocks * kBlock * step); };
    const auto positionOf = [](Channel* channel) {
        unsigned int position = 0;
        EXPECT_EQ(kOK, channel->getPosition(&position, kTimeUnitPCM));
        return position;
    };
    const auto isVirtual = [](Channel* channel) {
        bool heardNot = false;
        EXPECT_EQ(kOK, channel->isVirtual(&heardNot));
        return heardNot;
    };
    Channel* quiet = Play(quietSound);
    ASSERT_NE(nullptr, quiet);
    ASSERT_EQ(kOK, quiet->setVolume(0.5f));
    Mix(2);
    EXPECT_EQ(crossed(2), positionOf(quiet));

    ASSERT_EQ(kOK, quiet->setPaused(true));
    Channel* loud = Play(loudSound);
    ASSERT_NE(nullptr, loud);
    Mix(1);
    EXPECT_TRUE(isVirtual(quiet));
    ASSERT_EQ(kOK, loud->stop());
    Mix(1);
    EXPECT_FALSE(isVirtual(quiet));
    EXPECT_EQ(crossed(2), positionOf(quiet)) << "paused through a virtual spell";

    ASSERT_EQ(kOK, quiet->setPaused(false));
    Mix(1);
    EXPECT_EQ(crossed(3), positionOf(quiet));
    loud = Play(loudSound);
    ASSERT_NE(nullptr, loud);
    Mix(3);
    EXPECT_TRUE(isVirtual(quiet));
    EXPECT_EQ(crossed(6), positionOf(quiet)) << "three blocks as a virtual voice";
    ASSERT_EQ(kOK, loud->stop());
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
} // namespace

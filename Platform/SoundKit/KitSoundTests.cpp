// Sounds: lock, creation info and raw data, user streams (their callbacks on a real-time output's
// stream thread among them), non-blocking opens, streams against samples, the decode ring, and a
// stream or a looping sample played again.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Platform/SoundKit/Testing/KitWaits.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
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

// A system on the real-time no-sound output, whose stream thread decodes ahead of its mixer, mixing
// blocks of 256 frames at the rate given, and a sample of it whose lock holds the system's lock
// for as long as it is taken (what a thread starting or moving a stream holds); none without it.
struct RealTimeKit
{
    System* system = nullptr;
    Sound* held = nullptr;
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0;
    unsigned int secondLength = 0;

    explicit RealTimeKit(int rate)
    {
        System_Create(&system);
        system->setOutput(kOutputNoSound);
        system->setSoftwareFormat(rate, kFormatPCMFloat, 0, 8, kResamplerLinear);
        system->setDSPBufferSize(kBlockFrames, kBlocks);
        CreateSoundExInfo sample = EndlessUserStream(nullptr);
        sample.length = 1024;
        if (system->init(32, kInitNormal, nullptr) != kOK ||
            system->createSound(nullptr, kModeOpenUser | kModeCreateSample, &sample, &held) != kOK)
            held = nullptr;
    }
    bool TakeTheSystemLock() { return held->lock(0, 4, &first, &second, &firstLength, &secondLength) == kOK; }
    void LetTheSystemLockGo() { held->unlock(first, second, firstLength, secondLength); }
    void Release(Sound* stream)
    {
        stream->release();
        held->release();
        system->release();
    }

    static constexpr unsigned int kBlockFrames = 256;
    static constexpr int kBlocks = 4;
};

// What a user stream's callbacks found when they asked their sound for its user data: how often
// each was called with the record itself as the answer, and how often the answer was anything else.
struct CallbackFindings
{
    std::atomic<int> reads{0};
    std::atomic<int> seeks{0};
    std::atomic<int> strangers{0};
};
CallbackFindings g_Findings;

void NoteFinding(Sound* sound, std::atomic<int>& calls)
{
    void* userData = nullptr;
    if (sound->getUserData(&userData) == kOK && userData == &g_Findings)
        ++calls;
    else
        ++g_Findings.strangers;
}

Result FindingReader(Sound* sound, void* data, unsigned int length)
{
    memset(data, 0, length);
    NoteFinding(sound, g_Findings.reads);
    return kOK;
}

Result FindingSeeker(Sound* sound, int, unsigned int, uint32_t)
{
    NoteFinding(sound, g_Findings.seeks);
    return kOK;
}

// On a real-time output the stream thread runs a stream's read callback, and its position callback
// where the stream's loop turns, with the stream's decode lock held; a public call that starts or
// moves the stream takes that lock under the system's. Both callbacks reach their sound's user data
// while another thread holds the system's lock: here the test's own, which holds it through a
// sample's lock and starts the stream under it. The stream of 1000 frames loops, and its ring of
// four 512-frame reads turns the loop within its first fill.
TEST(SoundKitStreams, AStreamsCallbacksReachTheirUserDataWhileAnotherThreadHoldsTheSystemLock)
{
    const int status = InChild([]() {
        RealTimeKit kit(kRate);
        if (kit.held == nullptr)
            return 10;
        if (!kit.TakeTheSystemLock())
            return 12;
        CreateSoundExInfo info = EndlessUserStream(&FindingReader);
        info.length = 1000 * 2;
        info.pcmsetposcallback = &FindingSeeker;
        info.userdata = &g_Findings;
        Sound* stream = nullptr;
        Channel* channel = nullptr;
        if (kit.system->createSound(nullptr, kModeOpenUser | kModeCreateStream | kModeLoopNormal, &info, &stream) != kOK ||
            kit.system->playSound(kChannelFree, stream, true, &channel) != kOK)
            return 13;
        // A callback that waits for the system's lock keeps the stream thread's list held, which
        // the stream's release waits for under the system's lock: the child ends without it.
        if (!RepeatUntil([]() { return g_Findings.reads > 0 && g_Findings.seeks > 0; }))
            return 1;
        kit.LetTheSystemLockGo();
        kit.Release(stream);
        return g_Findings.strangers == 0 ? 0 : 2;
    });
    EXPECT_EQ(0, status) << "1: a callback still waits for the system's lock; 2: one found other user data";
}

// What a user stream's read callback heard when it asked the system for its clock and its output
// format, as a procedural sound's reader does each read: how many reads had their answers, the
// clock the last one read, and how many answers were wrong (another format, a clock gone back).
struct ClockAndFormatFindings
{
    System* system = nullptr;
    std::atomic<int> answered{0};
    std::atomic<uint64_t> lastClock{0};
    std::atomic<int> wrong{0};
};
ClockAndFormatFindings g_Asked;

constexpr int kAskedRate = 32000;

Result ClockAndFormatReader(Sound*, void* data, unsigned int length)
{
    memset(data, 0, length);
    unsigned int high = 0, low = 0;
    int rate = 0, outputs = 0;
    int32_t format = kFormatNone;
    unsigned int block = 0;
    int blocks = 0;
    const bool asked = g_Asked.system->getDSPClock(&high, &low) == kOK &&
                       g_Asked.system->getSoftwareFormat(&rate, &format, &outputs, nullptr, nullptr, nullptr) == kOK &&
                       g_Asked.system->getDSPBufferSize(&block, &blocks) == kOK;
    const uint64_t clock = (static_cast<uint64_t>(high) << 32) | low;
    if (!asked || rate != kAskedRate || format != kFormatPCMFloat || outputs != 2 || block != RealTimeKit::kBlockFrames ||
        blocks != RealTimeKit::kBlocks || clock < g_Asked.lastClock.load())
        ++g_Asked.wrong;
    g_Asked.lastClock.store(clock);
    ++g_Asked.answered;
    return kOK;
}

// The stream thread runs a stream's read callback with the stream's decode lock held, and a start
// or a seek waits for that lock under the system's. A reader that asks the system for the DSP clock
// and the output format gets its answers while another thread holds the system's lock (here through
// a sample's lock) and starts the stream, and seeks it while the stream thread fills the ring
// again; what it hears is the format set at init and the clock the mixer advanced: while the lock
// is held the mixer stands, so a read then hears the clock the holder reads, and once the lock is
// let go the mixer moves it on, blocks of 256 frames, and a later read hears it further.
TEST(SoundKitStreams, AStreamsReaderHearsTheClockAndTheFormatWhileAnotherThreadStartsAndSeeksItUnderTheSystemLock)
{
    const int status = InChild([]() {
        RealTimeKit kit(kAskedRate);
        if (kit.held == nullptr)
            return 10;
        g_Asked.system = kit.system;
        CreateSoundExInfo info = EndlessUserStream(&ClockAndFormatReader);
        info.length = 1000 * 2;
        Sound* stream = nullptr;
        if (kit.system->createSound(nullptr, kModeOpenUser | kModeCreateStream | kModeLoopNormal, &info, &stream) != kOK)
            return 12;
        // 0 once every round is played, else the step that went wrong; -1 while the holder plays.
        std::atomic<int> outcome{-1};
        std::thread holder([&]() {
            for (unsigned int round = 0; round < 8; ++round)
            {
                if (!kit.TakeTheSystemLock())
                    return outcome.store(20);
                unsigned int high = 0, low = 0;
                kit.system->getDSPClock(&high, &low);
                const uint64_t held = (static_cast<uint64_t>(high) << 32) | low;
                const int before = g_Asked.answered.load();
                Channel* channel = nullptr;
                if (kit.system->playSound(kChannelFree, stream, false, &channel) != kOK)
                    return outcome.store(21);
                // A read under way when the lock was taken may have heard the clock before it.
                if (!RepeatUntil([&]() { return g_Asked.answered.load() > before && g_Asked.lastClock.load() == held; }))
                    return outcome.store(g_Asked.answered.load() > before ? 2 : 1);
                if (channel->setPosition(round * 125, kTimeUnitPCM) != kOK)
                    return outcome.store(22);
                kit.LetTheSystemLockGo();
                if (!RepeatUntil([&]() { return g_Asked.lastClock.load() > held; }))
                    return outcome.store(3);
                if ((g_Asked.lastClock.load() - held) % RealTimeKit::kBlockFrames != 0)
                    return outcome.store(2);
            }
            outcome.store(0);
        });
        // A reader that waits for the system's lock keeps the stream's decode lock, which the
        // holder's start or seek waits for under the system's: the child ends without them.
        if (!RepeatUntil([&]() { return outcome.load() >= 0; }))
        {
            holder.detach();
            return 1;
        }
        holder.join();
        if (outcome.load() != 0)
            return outcome.load();
        kit.Release(stream);
        return g_Asked.wrong.load() == 0 ? 0 : 4;
    });
    EXPECT_EQ(0, status) << "1: the reader's questions wait for the system's lock; 2: it heard another clock than the "
                            "mixer's; 3: the mixer moved the clock no further; 4: it heard another format or a clock "
                            "gone back";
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
    // The load runs on the kit's own thread.
    int32_t state = -1;
    Result asked = kOK;
    RepeatUntil([&]() {
        asked = sound->getOpenState(&state, nullptr, nullptr, nullptr);
        if (asked != kOK || state != kOpenStateLoading)
            return true;
        Channel* early = nullptr;
        EXPECT_EQ(kErrNotReady, m_System->playSound(kChannelFree, sound, true, &early));
        return false;
    });
    ASSERT_EQ(kOK, asked);
    EXPECT_EQ(kOpenStateReady, state);
    unsigned int length = 0;
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(20000u, length);

    const std::string folder = TempFolder();
    const std::string missing = folder + "/none.ogg";
    Sound* broken = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(missing.c_str(), kModeNonBlocking, nullptr, &broken));
    RepeatUntil([&]() {
        broken->getOpenState(&state, nullptr, nullptr, nullptr);
        return state != kOpenStateLoading;
    });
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
} // namespace

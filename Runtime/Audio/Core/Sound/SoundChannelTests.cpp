// Voices on the kit's buffer output: the replay of the parameter buffer in its order (on the kit's
// call trace), the setters with and without a channel, their clamps, the volume, pitch and pause
// pushes, refused positions and their retry, delays, stopping, the end-of-playback callback and the
// typed user data, and what the sound layer relies on the kit to do.

#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using SoundChannelTest = SoundLayerTest;

// The channel calls of a trace, without their class.
std::vector<std::string> ChannelCalls(const std::vector<std::string>& trace)
{
    std::vector<std::string> calls;
    for (const std::string& call : trace)
    {
        if (call.compare(0, 9, "Channel::") == 0)
            calls.push_back(call.substr(9));
    }
    return calls;
}

// A kit channel that plays the sound, paused, as the sound layer starts every voice.
SoundKit::Channel* StartPaused(SoundKit::System* kit, const SoundHandle& sound)
{
    SoundKit::Channel* channel = nullptr;
    EXPECT_EQ(SoundKit::kOK, kit->playSound(SoundKit::kChannelFree, sound.GetInstance()->m_Sound, true, &channel));
    return channel;
}

// The zlib CRC-32, bit by bit.
uint32_t ReferenceCrc32(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char* c = text; *c != '\0'; ++c)
    {
        crc ^= static_cast<uint8_t>(*c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST_F(SoundChannelTest, ParametersSetBeforeTheChannelArriveInTheReplayOrderBeforeVolumeFrequencyAndPause)
{
    SoundHandle sound = SilentSound(44100);
    SoundChannel voice = SoundChannel::Create(sound, false);
    ASSERT_NE(nullptr, voice.GetInstance());
    voice->setMute(true);
    voice->SetPositionPCM(4410);
    voice->setPan(-0.5f);
    SoundKit::Channel* channel = StartPaused(Kit(), sound);
    SoundKit::Testing::StartCallTrace();
    voice->SetFMODChannel(channel);
    const std::vector<std::string> calls = ChannelCalls(SoundKit::Testing::StopCallTrace());
    const std::vector<std::string> expected = {"setUserData", "setCallback", "getFrequency", "setMute", "setPosition",
                                               "setPan",      "setVolume",   "setFrequency", "setPaused"};
    EXPECT_EQ(expected, calls);
    bool mute = false, paused = true;
    unsigned int position = 0;
    float pan = 0.0f, volume = 0.0f, frequency = 0.0f;
    channel->getMute(&mute);
    channel->getPosition(&position, SoundKit::kTimeUnitPCM);
    channel->getPan(&pan);
    channel->getVolume(&volume);
    channel->getFrequency(&frequency);
    channel->getPaused(&paused);
    EXPECT_TRUE(mute);
    EXPECT_EQ(4410u, position);
    EXPECT_EQ(-0.5f, pan);
    EXPECT_EQ(1.0f, volume);
    EXPECT_EQ(44100.0f, frequency);
    EXPECT_FALSE(paused);
    EXPECT_FALSE(voice->m_Parameters.hasChanges);
    EXPECT_EQ(0u, voice->m_Parameters.changed);
    voice->Stop();
}

TEST_F(SoundChannelTest, AValueIsReplayedOnceWithItsLastSettingAndNotAgainOnceTheChannelTookIt)
{
    SoundHandle sound = SilentSound(44100);
    SoundChannel voice = SoundChannel::Create(sound, true);
    voice->setPan(0.25f);
    voice->setPan(0.75f);
    SoundKit::Channel* channel = StartPaused(Kit(), sound);
    SoundKit::Testing::StartCallTrace();
    voice->SetFMODChannel(channel);
    std::vector<std::string> calls = ChannelCalls(SoundKit::Testing::StopCallTrace());
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "setPan"));
    float pan = 0.0f;
    channel->getPan(&pan);
    EXPECT_EQ(0.75f, pan);
    // Sent at once, its flag is clear: a later replay (here after a refused position) skips it.
    voice->setPan(-1.0f);
    SoundKit::Testing::FailNextCall("Channel::setPosition", SoundKit::kErrNotReady);
    voice->SetPositionMS(50);
    ASSERT_TRUE(voice->m_Parameters.hasChanges);
    SoundKit::Testing::StartCallTrace();
    voice->ApplyBufferedParameters();
    calls = ChannelCalls(SoundKit::Testing::StopCallTrace());
    const std::vector<std::string> expected = {"setPosition", "setVolume", "setFrequency", "setPaused"};
    EXPECT_EQ(expected, calls);
    voice->Stop();
}

TEST_F(SoundChannelTest, TheClampedSettingsReachTheKitCorrectedAtOnceAndFromTheBufferWhileTheBufferKeepsThem)
{
    struct Case
    {
        float minDist, maxDist, panlevel, spread;
        float kitMin, kitMax, kitPanLevel, kitSpread;
    };
    const Case cases[] = {
        {10.0f, 5.0f, 1.5f, 400.0f, 10.0f, 10.0f, 1.0f, 360.0f},
        {-3.0f, 5.0f, -0.5f, -10.0f, 0.0f, 5.0f, 0.0f, 0.0f},
        {2.0f, 8.0f, 0.5f, 90.0f, 2.0f, 8.0f, 0.5f, 90.0f},
    };
    SoundHandle sound = MemorySound(std::vector<float>(4410, 0.0f), 1, SoundKit::kFormatPCM16, 44100, 0, SoundKit::kMode3D);
    for (const Case& c : cases)
    {
        for (bool buffered : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.minDist << "/" << c.maxDist << (buffered ? " buffered" : " at once"));
            SoundChannel voice = SoundChannel::Create(sound, true);
            SoundKit::Channel* channel = StartPaused(Kit(), sound);
            if (!buffered)
                voice->SetFMODChannel(channel);
            EXPECT_EQ(SoundKit::kOK, voice->set3DMinMaxDistance(c.minDist, c.maxDist));
            EXPECT_EQ(SoundKit::kOK, voice->set3DPanLevel(c.panlevel));
            EXPECT_EQ(SoundKit::kOK, voice->set3DSpread(c.spread));
            if (buffered)
                voice->SetFMODChannel(channel);
            float minDist = -1.0f, maxDist = -1.0f, panlevel = -1.0f, spread = -1.0f;
            channel->get3DMinMaxDistance(&minDist, &maxDist);
            channel->get3DPanLevel(&panlevel);
            channel->get3DSpread(&spread);
            EXPECT_EQ(c.kitMin, minDist);
            EXPECT_EQ(c.kitMax, maxDist);
            EXPECT_EQ(c.kitPanLevel, panlevel);
            EXPECT_EQ(c.kitSpread, spread);
            EXPECT_EQ(c.minDist, voice->m_Parameters.minDist);
            EXPECT_EQ(c.maxDist, voice->m_Parameters.maxDist);
            EXPECT_EQ(c.panlevel, voice->m_Parameters.panlevel);
            EXPECT_EQ(c.spread, voice->m_Parameters.spread);
            voice->Stop();
        }
    }
}

TEST_F(SoundChannelTest, VolumePitchAndPauseCombineTheirFactorsOnTheChannel)
{
    SoundHandle sound = SilentSound(44100);
    struct Case
    {
        float volume, scale;
        bool useScale;
        float pitch, doppler;
        float kitVolume, kitFrequency;
    };
    const Case cases[] = {
        {0.5f, 0.4f, false, 2.0f, 0.5f, 0.5f, 44100.0f},
        {0.5f, 0.4f, true, 1.5f, 1.0f, 0.2f, 66150.0f},
    };
    for (const Case& c : cases)
    {
        SoundChannel voice = SoundChannel::Create(sound, true);
        SoundKit::Channel* channel = StartPaused(Kit(), sound);
        // Without a channel the pushes do nothing.
        voice->UpdateVolume();
        voice->UpdatePitch();
        voice->SetFMODChannel(channel);
        EXPECT_EQ(44100.0f, voice->m_BaseFrequency);
        voice->m_Volume = c.volume;
        voice->m_VolumeScale = c.scale;
        voice->m_UseVolumeScale = c.useScale;
        voice->m_Pitch = c.pitch;
        voice->m_DopplerPitch = c.doppler;
        voice->m_Paused = false;
        voice->UpdateVolume();
        voice->UpdatePitch();
        voice->UpdatePauseState();
        float volume = 0.0f, frequency = 0.0f;
        bool paused = true;
        channel->getVolume(&volume);
        channel->getFrequency(&frequency);
        channel->getPaused(&paused);
        EXPECT_FLOAT_EQ(c.kitVolume, volume);
        EXPECT_EQ(c.kitFrequency, frequency);
        EXPECT_FALSE(paused);
        voice->Stop();
    }
}

TEST_F(SoundChannelTest, APositionRefusedAsNotReadyIsSetByTheFirstUpdateThatTheKitAcceptsAndNotAgain)
{
    SoundHandle sound = SilentSound(44100);
    SoundChannel voice = sound.CreateChannel(true);
    ASSERT_NE(nullptr, voice->GetFMODChannel());
    SoundKit::Testing::FailNextCall("Channel::setPosition", SoundKit::kErrNotReady);
    LogCapture log;
    EXPECT_EQ(SoundKit::kOK, voice->SetPositionPCM(2000));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_NE(0u, voice->m_Parameters.changed & SoundChannelInstance::kChangedPositionPCM);
    // Still refused: the flag waits for the next frame.
    SoundKit::Testing::FailNextCall("Channel::setPosition", SoundKit::kErrNotReady);
    m_Sounds->UpdateChannels();
    EXPECT_NE(0u, voice->m_Parameters.changed & SoundChannelInstance::kChangedPositionPCM);
    m_Sounds->Update();
    unsigned int position = 0;
    voice->GetFMODChannel()->getPosition(&position, SoundKit::kTimeUnitPCM);
    EXPECT_EQ(2000u, position);
    EXPECT_EQ(0u, voice->m_Parameters.changed & SoundChannelInstance::kChangedPositionPCM);
    SoundKit::Testing::StartCallTrace();
    m_Sounds->Update();
    const std::vector<std::string> calls = ChannelCalls(SoundKit::Testing::StopCallTrace());
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "setPosition"));
    EXPECT_TRUE(log.Entries().empty());
    // Any other refusal is logged with the call's text.
    SoundKit::Testing::FailNextCall("Channel::setPosition", SoundKit::kErrInvalidPosition);
    EXPECT_EQ(SoundKit::kOK, voice->SetPositionMS(10));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0u, log.Entries()[0].message.find("Runtime/Audio/sound/SoundChannel("));
    EXPECT_NE(std::string::npos,
              log.Entries()[0].message.find(std::string(") : Error executing result (") +
                                            SoundKit::ErrorString(SoundKit::kErrInvalidPosition) + ")"));
    EXPECT_EQ(16, log.Entries()[0].line);
    EXPECT_EQ("", log.Entries()[0].file);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    voice->Stop();
}

TEST_F(SoundChannelTest, DelaysAreBufferedByTypeAndOnlyTheClockTypesAreReplayed)
{
    SoundHandle sound = SilentSound(44100);
    SoundChannel voice = SoundChannel::Create(sound, true);
    EXPECT_EQ(SoundKit::kOK, voice->setDelay(SoundKit::kDelayDSPClockStart, 1, 2));
    EXPECT_EQ(SoundKit::kOK, voice->setDelay(0, 7, 8));
    // Outside the four types nothing is stored.
    EXPECT_EQ(SoundKit::kErrInvalidParam, voice->setDelay(4, 9, 9));
    EXPECT_EQ(SoundKit::kErrInvalidParam, voice->setDelay(-1, 9, 9));
    unsigned int high = 0, low = 0;
    EXPECT_EQ(SoundKit::kErrInvalidParam, voice->getDelay(4, &high, &low));
    voice->getDelay(SoundKit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(1u, high);
    EXPECT_EQ(2u, low);
    voice->getDelay(0, &high, &low);
    EXPECT_EQ(7u, high);
    EXPECT_EQ(8u, low);
    SoundKit::Channel* channel = StartPaused(Kit(), sound);
    SoundKit::Testing::StartCallTrace();
    voice->SetFMODChannel(channel);
    const std::vector<std::string> calls = ChannelCalls(SoundKit::Testing::StopCallTrace());
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "setDelay"));
    unsigned int kitHigh = 0, kitLow = 0;
    channel->getDelay(SoundKit::kDelayDSPClockStart, &kitHigh, &kitLow);
    EXPECT_EQ(1u, kitHigh);
    EXPECT_EQ(2u, kitLow);
    voice->getDelay(SoundKit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(1u, high);
    EXPECT_EQ(2u, low);
    voice->Stop();
}

TEST_F(SoundChannelTest, WithoutAChannelTheGettersAnswerFromTheBufferAndTheCurrentSoundIsRefused)
{
    SoundHandle sound = SilentSound(44100);
    SoundChannel voice = SoundChannel::Create(sound, true);
    unsigned int position = 99;
    voice->GetPositionMS(&position);
    EXPECT_EQ(0u, position);
    voice->SetPositionMS(1234);
    voice->GetPositionMS(&position);
    EXPECT_EQ(1234u, position);
    bool isVirtual = false, playing = true;
    EXPECT_EQ(SoundKit::kOK, voice->isVirtual(&isVirtual));
    EXPECT_EQ(SoundKit::kOK, voice->isPlaying(&playing));
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(playing);
    SoundKit::Vector orientation = {1.0f, 2.0f, 3.0f};
    voice->set3DConeOrientation(&orientation);
    SoundKit::Vector read = {};
    voice->get3DConeOrientation(&read);
    EXPECT_EQ(2.0f, read.y);
    // Two null pointers store nothing and change no flag.
    const uint32_t before = voice->m_Parameters.changed;
    voice->set3DAttributes(nullptr, nullptr);
    EXPECT_EQ(before, voice->m_Parameters.changed);
    LogCapture log;
    SoundKit::Sound* current = nullptr;
    EXPECT_EQ(SoundKit::kErrInvalidHandle, voice->getCurrentSound(&current));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find(std::string("Error executing m_FMODChannel->getCurrentSound(sound) (") +
                                                               SoundKit::ErrorString(SoundKit::kErrInvalidHandle) + ")"));
    // A null channel only clears the one held.
    voice->SetFMODChannel(nullptr);
    EXPECT_TRUE(voice->m_Parameters.hasChanges);
    EXPECT_EQ(1.0f, voice->m_BaseFrequency);
    // Without a channel there is nothing to replay, and the owner is not told.
    AudioTrace trace;
    RecordingSource source(trace, "source");
    voice->m_AudioSource = &source;
    voice->ApplyBufferedParameters();
    EXPECT_TRUE(trace.calls.empty());
    voice->m_AudioSource = nullptr;

    SoundKit::Channel* channel = StartPaused(Kit(), sound);
    voice->SetFMODChannel(channel);
    EXPECT_EQ(SoundKit::kOK, voice->getCurrentSound(&current));
    EXPECT_EQ(sound.GetInstance()->m_Sound, current);
    SoundKit::Testing::StartCallTrace();
    voice->set3DAttributes(nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"set3DAttributes"}, ChannelCalls(SoundKit::Testing::StopCallTrace()));
    voice->Stop();
}

TEST_F(SoundChannelTest, StoppingAWaitingVoiceMarksItAndLetsItsSourceGoAndAPlayingOneEndsInsideTheStop)
{
    SoundHandle loading = m_Sounds->GetHandle(WavResource("stop.wav"), 0, SoundKit::kModeNonBlocking, 0, nullptr, false);
    AudioTrace trace;
    RecordingSource source(trace, "source");
    SoundChannel waiting = loading.CreateChannel(false);
    waiting->m_AudioSource = &source;
    waiting->Stop();
    EXPECT_TRUE(waiting->m_StopRequested);
    EXPECT_EQ(nullptr, waiting->m_AudioSource);
    EXPECT_EQ(std::vector<std::string>{"source removed"}, trace.calls);
    SoundChannel alone = loading.CreateChannel(false);
    alone->Stop();
    EXPECT_TRUE(alone->m_StopRequested);

    // In no list and without a channel, Stop changes nothing.
    SoundChannel loose = SoundChannel::Create(SilentSound(), false);
    loose->Stop();
    EXPECT_FALSE(loose->m_StopRequested);
    // Nothing ends a voice that never had a channel: it is the test's to destroy.
    ZANTH_DELETE(loose.GetInstance(), kMemAudio);
    EXPECT_EQ(nullptr, loose.GetInstance());

    trace.calls.clear();
    SoundHandle sound = SilentSound();
    SoundChannel playing = sound.CreateChannel(false);
    ASSERT_NE(nullptr, playing->GetFMODChannel());
    playing->m_AudioSource = &source;
    SoundChannel copy = playing;
    playing->Stop();
    // The source re-evaluates its effects first, then forgets the voice as it is destroyed.
    EXPECT_EQ((std::vector<std::string>{"source virtual", "source removed"}), trace.calls);
    EXPECT_EQ(nullptr, playing.GetInstance());
    EXPECT_EQ(nullptr, copy.GetInstance());
    EXPECT_EQ(2, copy.GetLink()->GetRefCount());
    playing.Release();
    EXPECT_EQ(1, copy.GetLink()->GetRefCount());
    EXPECT_EQ(0, PlayingChannels());
}

TEST_F(SoundChannelTest, TheKitEndsAVoiceFromItsUpdateOnTheMainThreadWhenTheSoundHasPlayed)
{
    const int kitObjects = SoundKit::Testing::GetLiveObjectCount(Kit());
    SoundHandle sound = MemorySound(std::vector<float>(200, 0.5f), 2, SoundKit::kFormatPCM16);
    SoundChannel voice = sound.CreateChannel(false);
    ASSERT_NE(nullptr, voice->GetFMODChannel());
    LogCapture log;
    for (int i = 0; i < 4 && voice.GetInstance() != nullptr; ++i)
        m_Manager->Update();
    EXPECT_EQ(nullptr, voice.GetInstance());
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(sound.GetInstance()->m_Channels.IsEmpty());
    EXPECT_TRUE(m_Sounds->GetAllChannels().IsEmpty());
    sound.Release();
    m_Sounds->Update();
    EXPECT_EQ(kitObjects, SoundKit::Testing::GetLiveObjectCount(Kit()));
}

TEST_F(SoundChannelTest, TheCallbackReactsOnlyToItsOwnRecordsAndOnlyToEndAndVirtualEvents)
{
    SoundHandle sound = SilentSound();
    SoundChannel voice = sound.CreateChannel(true);
    SoundKit::Channel* channel = voice->GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    AudioTrace trace;
    RecordingSource source(trace, "source");

    // A real-virtual swap without an owner does nothing; with one, the owner re-evaluates.
    SoundChannelInstance::FMODChannelCallback(channel, SoundKit::kChannelCallbackVirtualVoice, nullptr, nullptr);
    voice->m_AudioSource = &source;
    SoundChannelInstance::FMODChannelCallback(channel, SoundKit::kChannelCallbackVirtualVoice, nullptr, nullptr);
    SoundChannelInstance::FMODChannelCallback(channel, 7, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"source virtual"}, trace.calls);
    voice->m_AudioSource = nullptr;

    // A sound instance's record is not a voice's.
    channel->setUserData(&sound.GetInstance()->m_UserData);
    EXPECT_EQ(SoundKit::kOK, SoundChannelInstance::FMODChannelCallback(channel, SoundKit::kChannelCallbackEnd, nullptr, nullptr));
    EXPECT_NE(nullptr, voice.GetInstance());
    channel->setUserData(nullptr);
    SoundChannelInstance::FMODChannelCallback(channel, SoundKit::kChannelCallbackEnd, nullptr, nullptr);
    EXPECT_NE(nullptr, voice.GetInstance());

    // Its own record: the user data is cleared and the voice destroyed.
    channel->setUserData(&voice->m_UserData);
    SoundChannelInstance::FMODChannelCallback(channel, SoundKit::kChannelCallbackEnd, nullptr, nullptr);
    EXPECT_EQ(nullptr, voice.GetInstance());
    void* data = &trace;
    channel->getUserData(&data);
    EXPECT_EQ(nullptr, data);
    channel->stop();
}

TEST_F(SoundChannelTest, OffTheMainThreadTheReplayReportsItselfAndEachStepItPerformsAndStillRuns)
{
    SoundHandle sound = SilentSound(44100);
    SoundChannel voice = SoundChannel::Create(sound, true);
    voice->SetFMODChannel(StartPaused(Kit(), sound));
    voice->m_Paused = false;
    LogCapture log;
    SoundChannelInstance* instance = voice.GetInstance();
    std::thread worker([instance] { instance->ApplyBufferedParameters(); });
    worker.join();
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : log.Entries())
        messages.push_back(entry.message);
    const std::vector<std::string> expected = {
        "Function void SoundChannelInstance::ApplyBufferedParameters() may only be called from main thread!",
        "Function void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel*) may only be called from main thread!",
        "Function void SoundChannelInstance::UpdateVolume() may only be called from main thread!",
        "Function void SoundChannelInstance::UpdatePitch() may only be called from main thread!",
        "Function void SoundChannelInstance::UpdatePauseState() may only be called from main thread!"};
    EXPECT_EQ(expected, messages);
    bool paused = true;
    voice->GetFMODChannel()->getPaused(&paused);
    EXPECT_FALSE(paused);
    voice->Stop();
}

TEST_F(SoundChannelTest, TheTypeTagsAreTheCrcOfTheirNameStrings)
{
    const char* channelName = SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>();
    const char* soundName = SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>();
    EXPECT_EQ(92u, strlen(channelName));
    EXPECT_EQ(93u, strlen(soundName));
    EXPECT_EQ(ReferenceCrc32(channelName), SoundUserDataGeneric::GetTypeTag<SoundChannelInstance>());
    EXPECT_EQ(ReferenceCrc32(soundName), SoundUserDataGeneric::GetTypeTag<SoundHandle::Instance>());
    EXPECT_NE(SoundUserDataGeneric::GetTypeTag<SoundChannelInstance>(), SoundUserDataGeneric::GetTypeTag<SoundHandle::Instance>());
    SoundHandle::Instance instance;
    EXPECT_EQ(&instance, SoundUserDataGeneric::Get<SoundHandle::Instance>(&instance.m_UserData));
    EXPECT_EQ(nullptr, SoundUserDataGeneric::Get<SoundChannelInstance>(&instance.m_UserData));
    EXPECT_EQ(nullptr, SoundUserDataGeneric::Get<SoundChannelInstance>(nullptr));
    instance.m_UserData.m_Owner = nullptr;
    EXPECT_EQ(nullptr, SoundUserDataGeneric::Get<SoundHandle::Instance>(&instance.m_UserData));
}

TEST_F(SoundChannelTest, TheKitStartsChannelsPausedAndLocksAWrappingRangeInTwoRegions)
{
    SoundHandle sound = MemorySound(std::vector<float>(2 * 1000, 0.5f), 2, SoundKit::kFormatPCM16);
    SoundKit::Channel* channel = StartPaused(Kit(), sound);
    bool paused = false;
    channel->getPaused(&paused);
    EXPECT_TRUE(paused);
    SoundKit::Testing::ClearBufferOutput(Kit());
    Kit()->update();
    for (float sample : SoundKit::Testing::GetBufferOutput(Kit()))
        ASSERT_EQ(0.0f, sample);
    channel->stop();

    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
    SoundKit::Sound* kitSound = sound.GetInstance()->m_Sound;
    ASSERT_EQ(SoundKit::kOK, kitSound->lock(3992, 16, &first, &second, &firstLength, &secondLength));
    EXPECT_EQ(8u, firstLength);
    EXPECT_EQ(8u, secondLength);
    EXPECT_NE(nullptr, second);
    kitSound->unlock(first, second, firstLength, secondLength);
    EXPECT_EQ(SoundKit::kErrInvalidParam, kitSound->lock(4000, 4, &first, &second, &firstLength, &secondLength));
}

TEST_F(SoundChannelTest, TheKitRefusesAPositionOnAStreamUntilItIsReadyAndTheVoiceRetriesIt)
{
    SoundHandle stream = m_Sounds->GetHandle(WavResource("stream.wav", 44100), 0, SoundKit::kModeCreateStream, 0, nullptr, false);
    ASSERT_EQ(SoundHandleShared::kLoadStateLoaded, stream.GetLoadState());
    SoundChannel voice = stream.CreateChannel(false);
    ASSERT_NE(nullptr, voice.GetInstance());
    SoundKit::Channel* channel = voice->GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    // A seek empties the stream; until it has decoded from there, the next one is not taken.
    EXPECT_EQ(SoundKit::kOK, channel->setPosition(100, SoundKit::kTimeUnitPCM));
    EXPECT_EQ(SoundKit::kErrNotReady, channel->setPosition(200, SoundKit::kTimeUnitPCM));
    LogCapture log;
    EXPECT_EQ(SoundKit::kOK, voice->SetPositionPCM(30000));
    EXPECT_NE(0u, voice->m_Parameters.changed & SoundChannelInstance::kChangedPositionPCM);
    m_Manager->Update();
    m_Sounds->Update();
    EXPECT_EQ(0u, voice->m_Parameters.changed & SoundChannelInstance::kChangedPositionPCM);
    m_Manager->Update();
    unsigned int position = 0;
    channel->getPosition(&position, SoundKit::kTimeUnitPCM);
    EXPECT_GE(position, 30000u);
    EXPECT_LT(position, 30000u + 2048u);
    EXPECT_TRUE(log.Entries().empty());
    voice->Stop();
}
} // namespace

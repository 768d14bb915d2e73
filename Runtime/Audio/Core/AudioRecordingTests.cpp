// Microphones on the kit's recording drivers (unique names, lookups, recordings into clips whose
// samples read back) and the configuration scripts exchange with the audio manager.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Runtime/Authorization/UserAuthorization.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
SoundKit::Testing::Driver Microphone(const char* name, uint8_t guidByte, int rate = 44100)
{
    return NamedDriver(name, guidByte, rate);
}

class AudioRecordingTest : public SoundLayerTest
{
protected:
    void TearDown() override
    {
        for (int32_t id : m_Recordings)
            if (Object* clip = Object::FindByInstanceID(id))
                DestroyObjectNow(clip);
        GetUserAuthorizationManager().grantedModes |= kUserAuthorizationMicrophone;
        m_Manager->SetPreferredRecordDevice(nullptr);
        SoundKit::Testing::ResetRecordDrivers();
        SoundLayerTest::TearDown();
    }
    AudioClip* Recording(int32_t id)
    {
        if (id != 0)
            m_Recordings.push_back(id);
        Object* object = Object::FindByInstanceID(id);
        return object != nullptr && object->IsDerivedFrom(g_AudioClipClassRecord) ? static_cast<AudioClip*>(object)
                                                                                 : nullptr;
    }

    std::vector<int32_t> m_Recordings;
};

TEST_F(AudioRecordingTest, DevicesOfTheSameNameAreNumberedAndMapBackToTheirDrivers)
{
    struct Case
    {
        std::vector<const char*> drivers;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{"Mic", "Mic", "Mic"}, {"Mic", "Mic 1", "Mic 2"}},
        {{"Mic", "Mic 1", "Mic"}, {"Mic", "Mic 1", "Mic 2"}},
        {{"Headset", "Mic"}, {"Headset", "Mic"}},
    };
    for (const Case& c : cases)
    {
        std::vector<SoundKit::Testing::Driver> drivers;
        for (const char* name : c.drivers)
            drivers.push_back(Microphone(name, static_cast<uint8_t>(drivers.size() + 1)));
        SoundKit::Testing::SetRecordDrivers(drivers);
        EXPECT_EQ(c.names, m_Manager->GetMicrophoneDeviceNames());
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(static_cast<int32_t>(i), m_Manager->GetMicrophoneDeviceIDFromName(c.names[i])) << c.names[i];
    }
}

TEST_F(AudioRecordingTest, AnUnknownNameMeansThePreferredDeviceWhenPresentElseTheFirst)
{
    SoundKit::Testing::SetRecordDrivers({Microphone("Desk", 1), Microphone("Headset", 2), Microphone("Camera", 3)});
    EXPECT_EQ(0, m_Manager->GetMicrophoneDeviceIDFromName(""));
    SoundKit::GUID headset;
    memset(headset.bytes, 2, sizeof(headset.bytes));
    m_Manager->SetPreferredRecordDevice(&headset);
    EXPECT_EQ(1, m_Manager->GetMicrophoneDeviceIDFromName(""));
    EXPECT_EQ(1, m_Manager->GetMicrophoneDeviceIDFromName("Nowhere"));
    EXPECT_EQ(2, m_Manager->GetMicrophoneDeviceIDFromName("Camera"));
    SoundKit::GUID gone;
    memset(gone.bytes, 9, sizeof(gone.bytes));
    m_Manager->SetPreferredRecordDevice(&gone);
    EXPECT_EQ(0, m_Manager->GetMicrophoneDeviceIDFromName("Nowhere"));

    SoundKit::Testing::SetRecordDrivers({});
    EXPECT_TRUE(m_Manager->GetMicrophoneDeviceNames().empty());
    EXPECT_EQ(-1, m_Manager->GetMicrophoneDeviceIDFromName("Desk"));
}

TEST_F(AudioRecordingTest, ACapturedRampReadsBackThroughTheRecordingClip)
{
    SoundKit::Testing::SetRecordDrivers({Microphone("Mic", 1)});
    AudioClip* clip = Recording(m_Manager->StartRecording(0, false, 1, 8000));
    ASSERT_NE(nullptr, clip);
    EXPECT_STREQ("Microphone", clip->GetName());
    EXPECT_TRUE(m_Manager->IsRecording(0));
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(8000u, clip->GetSampleCount());
    EXPECT_EQ(1, clip->GetChannelCount());
    EXPECT_EQ(8000u, clip->GetFrequency());

    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 2000.0f - 0.25f;
    ASSERT_TRUE(SoundKit::Testing::FeedCaptureData(Kit(), 0, ramp.data(), 1000));
    EXPECT_EQ(1000u, m_Manager->GetRecordPosition(0));
    std::vector<float> read(1000, 9.0f);
    ASSERT_TRUE(clip->GetData(read.data(), 1000, 0));
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_NEAR(ramp[i], read[i], 1.0f / 32768.0f) << i;

    EXPECT_TRUE(m_Manager->StopRecording(0));
    EXPECT_FALSE(m_Manager->IsRecording(0));
    // An index the kit refuses.
    EXPECT_FALSE(m_Manager->IsRecording(7));
    EXPECT_EQ(0u, m_Manager->GetRecordPosition(7));
}

TEST_F(AudioRecordingTest, RecordingsThatCannotStartLogTheirReasonAndLeaveNoClip)
{
    SoundKit::Testing::SetRecordDrivers({Microphone("Mic", 1)});
    struct Case
    {
        const char* name;
        int32_t device;
        int32_t seconds;
        int32_t frequency;
        std::string message;
    };
    const Case cases[] = {
        {"no length", 0, 0, 8000, "Length of the recording must be greater than zero (0)"},
        {"no frequency", 0, 1, 0, "Frequency must be greater than zero (0)"},
        // 2 bytes × 48000 × 50000 s is past 32 bits; in 32 bits it would wrap into a short sound.
        {"too long", 0, 50000, 48000,
         std::string("Failed to create sound clip for recording. result=37 (") +
             SoundKit::ErrorString(SoundKit::kErrInvalidParam) + ")"},
        {"no such device", 5, 1, 8000,
         std::string("Failed to get record driver caps. result=37 (") + SoundKit::ErrorString(SoundKit::kErrInvalidParam) +
             ")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Object*> before(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioClipClassRecord, before, false);
        LogCapture log;
        EXPECT_EQ(0, m_Manager->StartRecording(c.device, true, c.seconds, c.frequency));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(kLogModeError, entries[0].mode);
        dynamic_array<Object*> after(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioClipClassRecord, after, false);
        EXPECT_EQ(before.size(), after.size());
        EXPECT_FALSE(m_Manager->IsRecording(0));
    }
}

TEST_F(AudioRecordingTest, WithoutTheMicrophonesAuthorizationNothingIsListedOrRecordedAndNothingLogged)
{
    SoundKit::Testing::SetRecordDrivers({Microphone("Mic", 1)});
    GetUserAuthorizationManager().grantedModes &= ~static_cast<uint32_t>(kUserAuthorizationMicrophone);
    LogCapture log;
    EXPECT_TRUE(m_Manager->GetMicrophoneDeviceNames().empty());
    EXPECT_EQ(0, m_Manager->StartRecording(0, false, 1, 8000));
    EXPECT_FALSE(m_Manager->IsRecording(0));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AudioRecordingTest, DriverCapsGiveTheDevicesFrequencyRange)
{
    SoundKit::Testing::SetRecordDrivers({Microphone("Mic", 1, 32000)});
    int low = -1, high = -1;
    m_Manager->GetRecordDriverCaps(0, &low, &high);
    EXPECT_EQ(8000, low);
    EXPECT_EQ(32000, high);
}

// An audio manager whose sound system never started.
using AudioWithoutSystemTest = AudioManagerFixture;

TEST_F(AudioWithoutSystemTest, DriverCapsAnswerTheMissingHandleAndRecordingAndConfigurationRefuse)
{
    ASSERT_EQ(nullptr, Kit());
    int low = -1, high = -1;
    LogCapture log;
    m_Manager->GetRecordDriverCaps(0, &low, &high);
    EXPECT_EQ(-1, low);
    EXPECT_EQ(-1, high);
    EXPECT_EQ(1, log.Count(std::string("Failed to get record driver caps. result=36 (") +
                           SoundKit::ErrorString(SoundKit::kErrInvalidHandle) + ")"));
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0, m_Manager->StartRecording(0, false, 1, 8000));
    EXPECT_FALSE(m_Manager->StopRecording(0));
    EXPECT_TRUE(m_Manager->GetMicrophoneDeviceNames().empty());
    EXPECT_EQ(-1, m_Manager->GetMicrophoneDeviceIDFromName(""));
    const AudioManager::AudioConfiguration none = m_Manager->GetConfiguration();
    EXPECT_EQ(0, none.sampleRate);
    EXPECT_EQ(0, none.dspBufferSize);
    EXPECT_EQ(0, none.speakerMode);
    EXPECT_EQ(0, none.numRealVoices);
    AudioManager::AudioConfiguration config = {2, 1024, 48000, 17, 512};
    EXPECT_FALSE(m_Manager->SetConfiguration(config));
    // Nothing changes.
    EXPECT_NE(17, m_Manager->GetRealVoiceCount());
}

AudioManager* g_ReconfiguringManager = nullptr;
int g_Reconfigurations = 0;

TEST_F(AudioRecordingTest, TheConfigurationTakesTheSettingsRestartsAndReportsTheKitsRate)
{
    AudioManager::AudioConfiguration config = m_Manager->GetConfiguration();
    EXPECT_EQ(m_Manager->GetAppliedConfiguration().speakerMode, config.speakerMode);
    EXPECT_GT(config.dspBufferSize, 0);
    EXPECT_GT(config.sampleRate, 0);
    config.sampleRate = 200000;
    config.numRealVoices = 20;
    ASSERT_TRUE(m_Manager->SetConfiguration(config));
    m_Sounds = GetSoundManager();
    EXPECT_EQ(96000, m_Manager->GetSampleRateSetting());
    EXPECT_EQ(20, m_Manager->GetRealVoiceCount());
    int kitRate = 0;
    Kit()->getSoftwareFormat(&kitRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(kitRate, m_Manager->GetConfiguration().sampleRate);
    EXPECT_EQ(20, m_Manager->GetConfiguration().numRealVoices);

    // A handler that answers every change with a new configuration ends after two levels.
    g_ReconfiguringManager = m_Manager;
    g_Reconfigurations = 0;
    GetEngineCallbackLists().audioConfigurationChanged.Register([] {
        ++g_Reconfigurations;
        g_ReconfiguringManager->SetConfiguration(g_ReconfiguringManager->GetConfiguration());
    });
    LogCapture log;
    EXPECT_TRUE(m_Manager->SetConfiguration(config));
    GetEngineCallbackLists().audioConfigurationChanged.Clear();
    m_Sounds = GetSoundManager();
    EXPECT_EQ(2, g_Reconfigurations);
    EXPECT_EQ(1, log.Count("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                           "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                           "AudioSettings.SetConfiguration in response to device changes."));
}
} // namespace

// The AudioManager on the kit's buffer output: start-up with its group tree, clock unit and output
// line; each step's failure and its message; the null-output and sample-rate fallbacks; restarts;
// the reverb's reroute; the settings' clamps and stored form; the frame update with its registries,
// scheduled starts, pauses and DSP time; output devices; and the kit hooks.

#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Audio/Core/AudioKitHooks.h"
#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using AudioManagerTest = AudioManagerFixture;

std::string Message(const char* prefix, SoundKit::Result result)
{
    return std::string(prefix) + SoundKit::ErrorString(result);
}

SoundKit::ChannelGroup* ParentOf(SoundKit::ChannelGroup* group)
{
    SoundKit::ChannelGroup* parent = nullptr;
    if (group != nullptr)
        group->getParentGroup(&parent);
    return parent;
}

TEST_F(AudioManagerTest, StartUpBuildsTheGroupTreeUnderTheMasterWithTheClockUnitAndNamesTheOutput)
{
    ConsoleCapture console;
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    EXPECT_NE(std::string::npos, console.Output().find("AudioManager: Using Unknown: SoundKit buffer\n"));
    SoundKit::ChannelGroup* master = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->getMasterChannelGroup(&master));
    EXPECT_EQ("FX_IgnoreVol", GroupName(m_Manager->GetChannelGroup_FX_IgnoreVolume()));
    EXPECT_EQ("FX_UseVol", GroupName(m_Manager->GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ("NoFX_IgnoreVol", GroupName(m_Manager->GetChannelGroup_NoFX_IgnoreVolume()));
    EXPECT_EQ("NoFX_UseVol", GroupName(m_Manager->GetChannelGroup_NoFX_UseVolume()));
    EXPECT_EQ(master, ParentOf(m_Manager->GetChannelGroup_FX_IgnoreVolume()));
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_IgnoreVolume(), ParentOf(m_Manager->GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ(master, ParentOf(m_Manager->GetChannelGroup_NoFX_IgnoreVolume()));
    EXPECT_EQ(m_Manager->GetChannelGroup_NoFX_IgnoreVolume(), ParentOf(m_Manager->GetChannelGroup_NoFX_UseVolume()));
    // The clock unit sits directly below the master group's head.
    SoundKit::DSP* head = nullptr;
    master->getDSPHead(&head);
    SoundKit::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(m_Manager->GetMasterDSP(), below);
    EXPECT_EQ("MasterDSP", UnitName(below));
    EXPECT_NE(nullptr, m_Manager->GetSoundManager());
    EXPECT_EQ(m_Manager->GetSoundManager(), GetSoundManager());
    const AudioManager::AppliedConfiguration& applied = m_Manager->GetAppliedConfiguration();
    EXPECT_EQ(2, applied.speakerMode);
    EXPECT_EQ(512, applied.virtualVoiceCount);
    EXPECT_EQ(32, applied.realVoiceCount);
    EXPECT_TRUE(applied.virtualizeEffects);
    int realVoices = 0;
    Kit()->getSoftwareChannels(&realVoices);
    EXPECT_EQ(32, realVoices);
}

TEST_F(AudioManagerTest, AfterTheRerouteTheReverbIsAnInputOfTheUnitBelowTheClockUnitAndOtherUnitsStay)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    SoundKit::DSP* output = nullptr;
    Kit()->getDSPHead(&output);
    SoundKit::DSP* other = nullptr;
    SoundKit::DSPDescription description = {};
    strcpy(description.name, "Other");
    ASSERT_EQ(SoundKit::kOK, Kit()->createDSP(&description, &other));
    ASSERT_EQ(SoundKit::kOK, output->addInput(other, nullptr));
    m_Manager->RerouteSFXReverb();
    const auto inputNames = [this](SoundKit::DSP* unit) {
        std::vector<std::string> names;
        int count = 0;
        unit->getNumInputs(&count);
        for (int i = 0; i < count; ++i)
        {
            SoundKit::DSP* input = nullptr;
            unit->getInput(i, &input, nullptr);
            names.push_back(UnitName(input));
        }
        return names;
    };
    SoundKit::DSP* below = nullptr;
    m_Manager->GetMasterDSP()->getInput(0, &below, nullptr);
    const std::vector<std::string> belowInputs = inputNames(below);
    EXPECT_NE(belowInputs.end(), std::find(belowInputs.begin(), belowInputs.end(), "SFX Reverb"));
    const std::vector<std::string> outputInputs = inputNames(output);
    EXPECT_EQ(outputInputs.end(), std::find(outputInputs.begin(), outputInputs.end(), "SFX Reverb"));
    EXPECT_NE(outputInputs.end(), std::find(outputInputs.begin(), outputInputs.end(), "Other"));
    other->release();
}

TEST_F(AudioManagerTest, WithoutAnOutputDriverOrWithAudioDisabledTheNullOutputPlaysSilently)
{
    SoundKit::Testing::SetOutputDrivers(SoundKit::kOutputBufferNRT, {});
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    int32_t output = 0;
    Kit()->getOutput(&output);
    EXPECT_EQ(SoundKit::kOutputNoSound, output);
    EXPECT_NE(nullptr, m_Manager->GetChannelGroup_NoFX_UseVolume());
    EXPECT_NE(nullptr, m_Manager->GetSoundManager());
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(std::vector<uint8_t>(4000, 1), SoundKit::kFormatPCM16, 2, 48000);
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(wav.size());
    SoundKit::Sound* sound = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->createSound(reinterpret_cast<const char*>(wav.data()), SoundKit::kModeOpenMemory, &info, &sound));
    SoundKit::Channel* channel = nullptr;
    EXPECT_EQ(SoundKit::kOK, Kit()->playSound(SoundKit::kChannelFree, sound, false, &channel));
    sound->release();

    DestroyObjectNow(m_Manager);
    SoundKit::Testing::ResetOutputDrivers(SoundKit::kOutputBufferNRT);
    m_Manager = static_cast<AudioManager*>(Object::CreateByFactory(&g_AudioManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Manager->ResetToDefaults();
    SetGlobalManager(kAudioManagerSlot, m_Manager);
    m_Manager->SetDisableAudio(true);
    ASSERT_TRUE(m_Manager->StartSoundSystem());
    Kit()->getOutput(&output);
    EXPECT_EQ(SoundKit::kOutputNoSound, output);
}

TEST_F(AudioManagerTest, ALowerDriverSpeakerModeGoesToTheKitWhileTheAppliedConfigurationKeepsTheSetting)
{
    SoundKit::Testing::Driver mono = NamedDriver("Mono device", 3);
    mono.speakerMode = SoundKit::kSpeakerModeMono;
    SoundKit::Testing::SetOutputDrivers(SoundKit::kOutputBufferNRT, {mono});
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    int32_t kitMode = 0;
    Kit()->getSpeakerMode(&kitMode);
    EXPECT_EQ(SoundKit::kSpeakerModeMono, kitMode);
    EXPECT_EQ(SoundKit::kSpeakerModeMono, m_Manager->GetDriverSpeakerMode());
    EXPECT_EQ(SoundKit::kSpeakerModeStereo, m_Manager->GetAppliedConfiguration().speakerMode);
    EXPECT_EQ(2, m_Manager->GetSpeakerModeChannelCount());
    // The matrix-encoded mode is never lowered.
    m_Manager->SetSpeakerModeSetting(SoundKit::kSpeakerModeStereoMatrix5Point1);
    m_Manager->AfterLoad(0);
    Kit()->getSpeakerMode(&kitMode);
    EXPECT_EQ(SoundKit::kSpeakerModeStereoMatrix5Point1, kitMode);
}

TEST_F(AudioManagerTest, ARefusedSampleRateRunsAtTheRateTheKitReported)
{
    m_Manager->SetSampleRateSetting(44100);
    SoundKit::Testing::FailNextCall("System::setSoftwareFormat", SoundKit::kErrInvalidParam);
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    int rate = 0;
    Kit()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(48000u, GetAudioHostState().sampleRate.load());
}

TEST_F(AudioManagerTest, AFailedInitLogsOneErrorAndStartsOnTheNullOutput)
{
    LogCapture log;
    SoundKit::Testing::FailNextCall("System::init", SoundKit::kErrOutputInit);
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    EXPECT_EQ(1, log.Count("FMOD failed to initialize the output device, attempting to initialize the null output."));
    EXPECT_EQ(1u, log.Entries().size());
    int32_t output = 0;
    Kit()->getOutput(&output);
    EXPECT_EQ(SoundKit::kOutputNoSound, output);
    EXPECT_NE(nullptr, m_Manager->GetSoundManager());
}

TEST_F(AudioManagerTest, TheKitsDefaultBufferLengthServesEveryStartAndASettingReplacesIt)
{
    m_Manager->AfterLoad(0);
    unsigned int length = 0;
    Kit()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(1024u, length);
    m_Manager->SetSampleRateSetting(44100);
    m_Manager->AfterLoad(0);
    Kit()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(1024u, length);
    m_Manager->SetDSPBufferSizeSetting(512);
    m_Manager->AfterLoad(0);
    Kit()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(512u, length);
    EXPECT_EQ(512u, GetAudioHostState().dspBufferLength.load());
    m_Manager->SetDSPBufferSizeSetting(0);
    m_Manager->AfterLoad(0);
    Kit()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(1024u, length);
}

TEST_F(AudioManagerTest, ARestartKeepsTheGroupsNamesMakesANewClockUnitAndSoundManagerAndTheClockGoesOn)
{
    m_Manager->AfterLoad(0);
    for (int i = 0; i < 3; ++i)
        m_Manager->Update();
    const uint64_t before = KitClock();
    SoundKit::System* system = Kit();
    int notified = 0;
    static int* s_Notified = nullptr;
    s_Notified = &notified;
    GetEngineCallbackLists().audioConfigurationChanged.Register([] { ++*s_Notified; });
    m_Manager->SetRealVoiceCount(16);
    m_Manager->AfterLoad(0);
    EXPECT_EQ(system, Kit());
    EXPECT_EQ("FX_IgnoreVol", GroupName(m_Manager->GetChannelGroup_FX_IgnoreVolume()));
    EXPECT_EQ("NoFX_UseVol", GroupName(m_Manager->GetChannelGroup_NoFX_UseVolume()));
    EXPECT_EQ("MasterDSP", UnitName(m_Manager->GetMasterDSP()));
    EXPECT_NE(nullptr, m_Manager->GetSoundManager());
    EXPECT_EQ(16, m_Manager->GetAppliedConfiguration().realVoiceCount);
    EXPECT_GE(KitClock(), before);
    EXPECT_EQ(1, notified);
    EXPECT_FALSE(m_Manager->IsConfigurationChangePending());
    GetEngineCallbackLists().audioConfigurationChanged.Clear();
}

// Each start-up step that can fail, with what it logs; those after the output leave the system.
TEST_F(AudioManagerTest, EveryFailingStepReportsItsOwnMessage)
{
    const SoundKit::Result code = SoundKit::kErrInternal;
    const struct
    {
        const char* operation;
        int times;
        std::string message;
        bool hasSystem;
        bool disablesAudio;
    } cases[] = {
        {"System_Create", 1, Message("FMOD failed to initialize ... ", code), false, false},
        {"System::setStreamBufferSize", 1, Message("FMOD failed to initialize ... ", code), true, false},
        {"System::setCallback", 1, Message("FMOD failed to setup system callbacks ... ", code), true, false},
        {"System::set3DRolloffCallback", 1, Message("FMOD failed to setup channel callbacks ... ", code), true, false},
        {"System::getNumDrivers", 1, Message("FMOD failed to get number of drivers ... ", code), true, false},
        {"System::getDriverCaps", 1, Message("FMOD failed to get driver capabilities ... ", code), false, true},
        {"System::getDSPBufferSize", 2, Message("FMOD failed to get number of DSP buffers", code), false, true},
        {"System::setDSPBufferSize", 1, Message("FMOD failed to set DSP Buffer size ... ", code), false, true},
        {"System::getSoftwareFormat", 1, Message("FMOD failed to get driver capabilities ... ", code), false, true},
        {"System::setSoftwareChannels", 1, Message("FMOD failed to set software channel count ... ", code), false, true},
        {"System::getMasterChannelGroup", 1, Message("FMOD failed to setup channel groups ... ", code), true, false},
        {"System::createChannelGroup", 1, Message("FMOD failed to setup channel groups ... ", code), true, false},
        {"ChannelGroup::addGroup", 1, Message("FMOD failed to setup channel groups ... ", code), true, false},
        {"System::setSpeakerMode", 1,
         "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.", true,
         false},
    };
    for (const auto& row : cases)
    {
        if (m_Manager == nullptr)
        {
            m_Manager = static_cast<AudioManager*>(Object::CreateByFactory(&g_AudioManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            m_Manager->ResetToDefaults();
            SetGlobalManager(kAudioManagerSlot, m_Manager);
        }
        LogCapture log;
        for (int i = 0; i < row.times; ++i)
            SoundKit::Testing::FailNextCall(row.operation, code);
        m_Manager->StartSoundSystem();
        EXPECT_EQ(1, log.Count(row.message)) << row.operation;
        EXPECT_EQ(row.hasSystem, Kit() != nullptr) << row.operation;
        EXPECT_EQ(row.disablesAudio, m_Manager->IsAudioDisabled()) << row.operation;
        SoundKit::Testing::ClearFailures();
        DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
    }
}

TEST_F(AudioManagerTest, AFailedOutputKeepsAudioOffForTheRestOfTheRun)
{
    SoundKit::Testing::FailNextCall("System::setSoftwareChannels", SoundKit::kErrInternal);
    LogCapture log;
    m_Manager->AfterLoad(0);
    EXPECT_EQ(nullptr, Kit());
    EXPECT_TRUE(m_Manager->IsAudioDisabled());
    m_Manager->AfterLoad(0);
    EXPECT_EQ(nullptr, Kit());
    EXPECT_EQ(1u, log.Entries().size());
}

TEST_F(AudioManagerTest, DisabledAudioInTheSettingsNeverMakesASystem)
{
    m_Manager->SetDisableAudio(true);
    m_Manager->AfterLoad(0);
    EXPECT_EQ(nullptr, Kit());
    m_Manager->Update();
    m_Manager->SetListenerVolume(0.5f);
    EXPECT_EQ(1.0f, m_Manager->GetListenerVolume());
    EXPECT_EQ(0.0, m_Manager->GetDSPTime());
    EXPECT_EQ(0, m_Manager->GetOutputDriverCount());
}

TEST_F(AudioManagerTest, TheConsistencyCheckClampsEachSettingAndANaNFloatTakesItsDefault)
{
    const struct
    {
        const char* what;
        void (*set)(AudioManager&);
        bool (*check)(const AudioManager&);
    } cases[] = {
        {"speaker mode 0", [](AudioManager& m) { m.SetSpeakerModeSetting(0); }, [](const AudioManager& m) { return m.GetSpeakerModeSetting() == 1; }},
        {"speaker mode 9", [](AudioManager& m) { m.SetSpeakerModeSetting(9); }, [](const AudioManager& m) { return m.GetSpeakerModeSetting() == 7; }},
        {"sample rate 200000", [](AudioManager& m) { m.SetSampleRateSetting(200000); }, [](const AudioManager& m) { return m.GetSampleRateSetting() == 96000; }},
        {"sample rate -1", [](AudioManager& m) { m.SetSampleRateSetting(-1); }, [](const AudioManager& m) { return m.GetSampleRateSetting() == 0; }},
        {"buffer -5", [](AudioManager& m) { m.SetDSPBufferSizeSetting(-5); }, [](const AudioManager& m) { return m.GetDSPBufferSizeSetting() == 0; }},
        {"buffer 9000", [](AudioManager& m) { m.SetDSPBufferSizeSetting(9000); }, [](const AudioManager& m) { return m.GetDSPBufferSizeSetting() == 8192; }},
        {"virtual 0", [](AudioManager& m) { m.SetVirtualVoiceCount(0); }, [](const AudioManager& m) { return m.GetVirtualVoiceCount() == 1; }},
        {"virtual 5000", [](AudioManager& m) { m.SetVirtualVoiceCount(5000); }, [](const AudioManager& m) { return m.GetVirtualVoiceCount() == 4095; }},
        {"real 300", [](AudioManager& m) { m.SetRealVoiceCount(300); }, [](const AudioManager& m) { return m.GetRealVoiceCount() == 255; }},
        {"real -2", [](AudioManager& m) { m.SetRealVoiceCount(-2); }, [](const AudioManager& m) { return m.GetRealVoiceCount() == 1; }},
        {"rolloff 12", [](AudioManager& m) { m.SetRolloffScale(12.0f); }, [](const AudioManager& m) { return m.GetRolloffScale() == 10.0f; }},
        {"doppler -1", [](AudioManager& m) { m.SetDopplerFactor(-1.0f); }, [](const AudioManager& m) { return m.GetDopplerFactor() == 0.0f; }},
        {"volume -0.5", [](AudioManager& m) { m.SetVolume(-0.5f); }, [](const AudioManager& m) { return m.GetVolume() == 0.0f; }},
        {"volume 2", [](AudioManager& m) { m.SetVolume(2.0f); }, [](const AudioManager& m) { return m.GetVolume() == 1.0f; }},
        {"volume NaN", [](AudioManager& m) { m.SetVolume(NAN); }, [](const AudioManager& m) { return m.GetVolume() == 1.0f; }},
        {"rolloff NaN", [](AudioManager& m) { m.SetRolloffScale(NAN); }, [](const AudioManager& m) { return m.GetRolloffScale() == 1.0f; }},
        {"doppler NaN", [](AudioManager& m) { m.SetDopplerFactor(NAN); }, [](const AudioManager& m) { return m.GetDopplerFactor() == 1.0f; }},
    };
    for (const auto& row : cases)
    {
        m_Manager->ResetToDefaults();
        row.set(*m_Manager);
        m_Manager->CheckConsistency();
        EXPECT_TRUE(row.check(*m_Manager)) << row.what;
    }
}

uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST_F(AudioManagerTest, TheStoredFormListsTheSettingsInOrderWithTheirAlignments)
{
    m_Manager->SetVolume(0.75f);
    m_Manager->SetRolloffScale(2.0f);
    m_Manager->SetDopplerFactor(3.0f);
    m_Manager->SetSpeakerModeSetting(5);
    m_Manager->SetSampleRateSetting(44100);
    m_Manager->SetDSPBufferSizeSetting(1024);
    m_Manager->SetVirtualVoiceCount(100);
    m_Manager->SetRealVoiceCount(20);
    m_Manager->SetSpatializerPlugin("Spat");
    m_Manager->SetDisableAudio(true);
    m_Manager->SetVirtualizeEffects(false);
    std::vector<uint8_t> expected;
    Put32(expected, Bits(0.75f));
    Put32(expected, Bits(2.0f));
    Put32(expected, Bits(3.0f));
    Put32(expected, 5);
    Put32(expected, 44100);
    Put32(expected, 1024);
    Put32(expected, 100);
    Put32(expected, 20);
    Put32(expected, 4);
    expected.insert(expected.end(), {'S', 'p', 'a', 't', 1, 0, 0, 0});
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteSerializedDataToVector(
        m_Manager, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0));
    EXPECT_EQ(expected, std::vector<uint8_t>(data.begin(), data.end()));

    AudioManager* read = static_cast<AudioManager*>(Object::CreateByFactory(&g_AudioManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    read->ResetToDefaults();
    ASSERT_TRUE(ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); }, data, 0,
        kMemBaseObject));
    EXPECT_EQ(0.75f, read->GetVolume());
    EXPECT_EQ(5, read->GetSpeakerModeSetting());
    EXPECT_STREQ("Spat", read->GetSpatializerPlugin().c_str());
    EXPECT_TRUE(read->IsAudioDisabled());
    EXPECT_FALSE(read->GetVirtualizeEffects());
    DestroyObjectNow(read);

    InitializeCommonStringIndex(nullptr);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0, m_Manager, sizeof(AudioManager));
    m_Manager->SerializeTypeTree(generator);
    std::vector<std::string> fields;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Depth <= 1)
            fields.push_back(std::string(node.Type()) + " " + node.Name());
    }
    const std::vector<std::string> expectedFields = {
        "AudioManager Base",       "float m_Volume",          "float Rolloff Scale",     "float Doppler Factor",
        "int Default Speaker Mode", "int m_SampleRate",        "int m_DSPBufferSize",     "int m_VirtualVoiceCount",
        "int m_RealVoiceCount",    "string m_SpatializerPlugin", "bool m_DisableAudio",  "bool m_VirtualizeEffects",
    };
    EXPECT_EQ(expectedFields, fields);
}

TEST_F(AudioManagerTest, AnAfterLoadWithOnlyTheVolumeOrRolloffChangedAppliesThemWithoutARestart)
{
    m_Manager->AfterLoad(0);
    SoundKit::DSP* clock = m_Manager->GetMasterDSP();
    SoundManager* sounds = m_Manager->GetSoundManager();
    m_Manager->SetVolume(0.25f);
    m_Manager->SetRolloffScale(2.0f);
    m_Manager->AfterLoad(0);
    EXPECT_EQ(clock, m_Manager->GetMasterDSP());
    EXPECT_EQ(sounds, m_Manager->GetSoundManager());
    float volume = 0.0f;
    m_Manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    m_Manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    m_Manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(1.0f, volume);
    EXPECT_EQ(0.25f, m_Manager->GetListenerVolume());
    float doppler = -1.0f, distance = -1.0f, rolloff = -1.0f;
    Kit()->get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(0.0f, doppler);
    EXPECT_EQ(1.0f, distance);
    EXPECT_EQ(2.0f, rolloff);
}

TEST_F(AudioManagerTest, AnAfterLoadWithOnlyVirtualizeEffectsChangedReevaluatesEverySourceWithoutARestart)
{
    AudioTrace trace;
    RecordingSource first(trace, "first");
    RecordingSource second(trace, "second");
    m_Manager->AfterLoad(0);
    m_Manager->AddSource(first);
    m_Manager->AddSource(second);
    SoundKit::DSP* clock = m_Manager->GetMasterDSP();
    m_Manager->SetVirtualizeEffects(false);
    m_Manager->AfterLoad(0);
    EXPECT_EQ((std::vector<std::string>{"first virtual forced", "second virtual forced"}), trace.calls);
    EXPECT_EQ(clock, m_Manager->GetMasterDSP());
    EXPECT_FALSE(m_Manager->GetAppliedConfiguration().virtualizeEffects);
    trace.calls.clear();
    m_Manager->AfterLoad(0);
    EXPECT_TRUE(trace.calls.empty());
    m_Manager->RemoveSource(first);
    m_Manager->RemoveSource(second);
}

TEST_F(AudioManagerTest, TheFrameUpdateWalksMixersListenersSourcesAndZonesInRegistrationOrder)
{
    AudioTrace trace;
    RecordingMixer scaled(trace, "scaled", 0);
    RecordingMixer unscaled(trace, "unscaled", 1);
    RecordingBehaviour earlyListener(trace, "listener1");
    RecordingBehaviour lateListener(trace, "listener2");
    RecordingSource source(trace, "source");
    RecordingBehaviour zone(trace, "zone");
    m_Manager->Update();
    m_Manager->AfterLoad(0);
    m_Manager->AddMixer(scaled);
    m_Manager->AddMixer(unscaled);
    m_Manager->AddListener(earlyListener);
    m_Manager->AddListener(lateListener);
    m_Manager->AddSource(source);
    m_Manager->AddReverbZone(zone);
    EXPECT_EQ(&lateListener, m_Manager->GetActiveListener());
    m_Manager->Update();
    EXPECT_EQ((std::vector<std::string>{"scaled mixer", "unscaled mixer", "listener1 update", "listener2 update",
                                        "source update", "zone update"}),
              trace.calls);
    trace.calls.clear();
    m_Manager->FixedUpdate();
    EXPECT_EQ((std::vector<std::string>{"listener1 fixed", "listener2 fixed", "source fixed"}), trace.calls);
    // A repeated registration moves the object to the latest place; removing the active listener
    // makes the earlier one active again.
    m_Manager->AddListener(earlyListener);
    EXPECT_EQ(&earlyListener, m_Manager->GetActiveListener());
    m_Manager->RemoveListener(earlyListener);
    EXPECT_EQ(&lateListener, m_Manager->GetActiveListener());
    m_Manager->RemoveListener(lateListener);
    EXPECT_EQ(nullptr, m_Manager->GetActiveListener());
    m_Manager->RemoveSource(source);
    m_Manager->RemoveReverbZone(zone);
    m_Manager->RemoveMixer(scaled);
    m_Manager->RemoveMixer(unscaled);
}

int g_PlayerPauseState = 0;

TEST_F(AudioManagerTest, TenNonRealTimeUpdatesAdvanceTheHostClockByTenBlocksAndSetItsFlags)
{
    SetPlayerFrameQueries({nullptr, nullptr, [] { return g_PlayerPauseState; }});
    m_Manager->AfterLoad(0);
    AudioHostState& host = GetAudioHostState();
    const uint64_t start = host.dspClock.load();
    for (int i = 0; i < 10; ++i)
        m_Manager->Update();
    EXPECT_EQ(start + 10240, host.dspClock.load());
    EXPECT_EQ(kAudioEffectStateFlagUpdated, host.flags.load() & 3u);
    g_PlayerPauseState = 1;
    m_Manager->Update();
    EXPECT_EQ(kAudioEffectStateFlagUpdated | kAudioEffectStateFlagPaused, host.flags.load() & 3u);
    g_PlayerPauseState = 0;
    SetPlayerFrameQueries({nullptr, nullptr, nullptr});
}

// A sound of steady samples the scheduled sources play.
SoundKit::Sound* SteadySound(SoundKit::System* system, std::vector<uint8_t>& keep, unsigned int frames)
{
    std::vector<int16_t> samples(frames * 2, 8192);
    std::vector<uint8_t> pcm(samples.size() * 2);
    memcpy(pcm.data(), samples.data(), pcm.size());
    keep = SoundBankWriter::MakeWav(pcm, SoundKit::kFormatPCM16, 2, 48000);
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(keep.size());
    SoundKit::Sound* sound = nullptr;
    EXPECT_EQ(SoundKit::kOK, system->createSound(reinterpret_cast<const char*>(keep.data()), SoundKit::kModeOpenMemory, &info, &sound));
    return sound;
}

// The first frame at which the buffer output's left side is not silent, from a clock.
int64_t FirstHeardClock(SoundKit::System* system, uint64_t bufferStart)
{
    const std::vector<float> mixed = SoundKit::Testing::GetBufferOutput(system);
    for (size_t frame = 0; frame < mixed.size() / 2; ++frame)
    {
        if (mixed[2 * frame] != 0.0f)
            return static_cast<int64_t>(bufferStart + frame);
    }
    return -1;
}

TEST_F(AudioManagerTest, ScheduledStartsCountPausedTicksForAbsoluteTimesAndStartFromNowForDelays)
{
    m_Manager->AfterLoad(0);
    std::vector<uint8_t> keep;
    SoundKit::Sound* sound = SteadySound(Kit(), keep, 48000 * 4);
    // 24 blocks paused.
    m_Manager->SetPause(true);
    const double pausedTime = m_Manager->GetDSPTime();
    for (int i = 0; i < 24; ++i)
        m_Manager->Update();
    EXPECT_EQ(pausedTime, m_Manager->GetDSPTime());
    m_Manager->SetPause(false);
    EXPECT_EQ(24u * 1024, m_Manager->GetPausedTicks());

    AudioTrace trace;
    RecordingSource absolute(trace, "absolute");
    absolute.m_Manager = m_Manager;
    ASSERT_EQ(SoundKit::kOK, Kit()->playSound(SoundKit::kChannelFree, sound, true, &absolute.m_Channel));
    m_Manager->ScheduleSource(absolute, 2.0);
    m_Manager->Update();
    const uint64_t expected = 2 * 48000 + 24 * 1024;
    EXPECT_EQ(expected, absolute.m_StartClock);
    EXPECT_EQ((std::vector<std::string>{"absolute start " + std::to_string(expected), "absolute 3D", "absolute pause",
                                        "absolute update"}),
              trace.calls);
    // DSP time 2.0 as scripts see it falls on that clock; the channel is heard from it on the frame.
    while (KitClock() + 1024 <= expected)
        m_Manager->Update();
    const uint64_t blockStart = KitClock();
    SoundKit::Testing::ClearBufferOutput(Kit());
    m_Manager->Update();
    m_Manager->Update();
    EXPECT_EQ(static_cast<int64_t>(expected), FirstHeardClock(Kit(), blockStart));
    EXPECT_NEAR(2.0, static_cast<double>(expected - m_Manager->GetPausedTicks()) / 48000.0, 1e-12);
    absolute.m_Channel->stop();
    m_Manager->RemoveSource(absolute);

    trace.calls.clear();
    RecordingSource delayed(trace, "delayed");
    delayed.m_Manager = m_Manager;
    ASSERT_EQ(SoundKit::kOK, Kit()->playSound(SoundKit::kChannelFree, sound, true, &delayed.m_Channel));
    m_Manager->ScheduleSource(delayed, -0.25);
    const uint64_t now = KitClock();
    m_Manager->Update();
    EXPECT_EQ(now + 12000, delayed.m_StartClock);
    delayed.m_Channel->stop();
    m_Manager->RemoveSource(delayed);

    // At exactly 0 there is no delay, but the source still joins and applies its state.
    trace.calls.clear();
    RecordingSource atOnce(trace, "now");
    m_Manager->ScheduleSource(atOnce, 0.0);
    m_Manager->Update();
    EXPECT_EQ((std::vector<std::string>{"now 3D", "now pause", "now update"}), trace.calls);
    m_Manager->RemoveSource(atOnce);
    // The scheduled registry is drained by every update.
    trace.calls.clear();
    m_Manager->Update();
    EXPECT_TRUE(trace.calls.empty());
    sound->release();
}

TEST_F(AudioManagerTest, OverlappingPausesKeepTheFirstStartAndAddTheWholeIntervalOnce)
{
    m_Manager->AfterLoad(0);
    AudioTrace trace;
    RecordingSource source(trace, "source");
    m_Manager->AddSource(source);
    m_Manager->Update();
    const uint64_t pauseStart = KitClock();
    m_Manager->SetPause(true);
    EXPECT_TRUE(m_Manager->ShouldBePaused(false));
    EXPECT_FALSE(m_Manager->ShouldBePaused(true));
    for (int i = 0; i < 3; ++i)
        m_Manager->Update();
    m_Manager->SetApplicationPause(true);
    EXPECT_TRUE(m_Manager->ShouldBePaused(true));
    m_Manager->SetPause(true);
    const double during = m_Manager->GetDSPTime();
    for (int i = 0; i < 2; ++i)
        m_Manager->Update();
    EXPECT_EQ(during, m_Manager->GetDSPTime());
    m_Manager->SetPause(false);
    EXPECT_EQ(0u, m_Manager->GetPausedTicks());
    m_Manager->Update();
    m_Manager->SetApplicationPause(false);
    EXPECT_EQ(KitClock() - pauseStart, m_Manager->GetPausedTicks());
    EXPECT_EQ(static_cast<double>(pauseStart) / 48000.0, m_Manager->GetDSPTime());
    int pauseCalls = 0;
    for (const std::string& call : trace.calls)
        pauseCalls += call == "source pause" ? 1 : 0;
    // Four changes of the pause state; the repeated listener pause changed nothing.
    EXPECT_EQ(4, pauseCalls);
    m_Manager->RemoveSource(source);
}

TEST_F(AudioManagerTest, AListenerVolumeSetWhileSoundIsDownChangesNothing)
{
    m_Manager->SetListenerVolume(0.5f);
    EXPECT_EQ(1.0f, m_Manager->GetListenerVolume());
    m_Manager->AfterLoad(0);
    m_Manager->SetListenerVolume(0.5f);
    EXPECT_EQ(0.5f, m_Manager->GetListenerVolume());
    float volume = 0.0f;
    m_Manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);
    const Vector3f position(1.0f, 2.0f, 3.0f);
    m_Manager->SetListenerAttributes(position, Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    SoundKit::Vector kitPosition = {};
    Kit()->get3DListenerAttributes(0, &kitPosition, nullptr, nullptr, nullptr);
    EXPECT_EQ(3.0f, kitPosition.z);
}

TEST_F(AudioManagerTest, ADeviceListChangeReselectsTheDriverAndAGoneDeviceResetsTheSoundSystem)
{
    m_Manager->AfterLoad(0);
    const SoundKit::Testing::Driver first = NamedDriver("First", 1);
    const SoundKit::Testing::Driver second = NamedDriver("Second", 2);
    int notifications = 0;
    static int* s_Count = nullptr;
    s_Count = &notifications;
    GetEngineCallbackLists().audioConfigurationChanged.Register([] { ++*s_Count; });
    SoundKit::Testing::SetOutputDrivers(SoundKit::kOutputBufferNRT, {first, second});
    m_Manager->Update();
    EXPECT_EQ(1, notifications);
    EXPECT_EQ(2, m_Manager->GetOutputDriverCount());
    // The driver in use asked for again: nothing changes and nothing is told.
    ASSERT_TRUE(m_Manager->SelectOutputDevice(&first.guid));
    EXPECT_FALSE(m_Manager->IsConfigurationChangePending());
    ASSERT_TRUE(m_Manager->SelectOutputDevice(&second.guid));
    EXPECT_TRUE(m_Manager->WasDeviceChanged());
    m_Manager->Update();
    EXPECT_EQ(2, notifications);
    SoundKit::GUID missing;
    memset(missing.bytes, 9, 16);
    EXPECT_FALSE(m_Manager->SelectOutputDevice(&missing));

    // The chosen device goes: the kit's update raises the change inside the frame update, whose
    // next step restarts the sound system, and the restart notifies.
    LogCapture log;
    SoundKit::Testing::SetOutputDrivers(SoundKit::kOutputBufferNRT, {first});
    m_Manager->Update();
    EXPECT_EQ(1, log.Count("Default audio device was changed, but the audio system failed to initialize it (No errors.). "
                           "Attempting to reset sound system."));
    EXPECT_FALSE(m_Manager->IsResetPending());
    EXPECT_FALSE(m_Manager->WasDeviceChanged());
    EXPECT_NE(nullptr, m_Manager->GetMasterDSP());
    EXPECT_EQ(3, notifications);
    m_Manager->Update();
    EXPECT_EQ(3, notifications);
    GetEngineCallbackLists().audioConfigurationChanged.Clear();
}

AudioManager* g_RecursingManager = nullptr;

TEST_F(AudioManagerTest, ANotificationThatNotifiesAgainIsRefusedAfterTwoLevelsWithOneError)
{
    int calls = 0;
    static int* s_Calls = nullptr;
    s_Calls = &calls;
    g_RecursingManager = m_Manager;
    GetEngineCallbackLists().audioConfigurationChanged.Register([] {
        ++*s_Calls;
        g_RecursingManager->NotifyConfigurationChanged();
    });
    LogCapture log;
    m_Manager->NotifyConfigurationChanged();
    EXPECT_EQ(2, calls);
    EXPECT_EQ(1, log.Count("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                           "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                           "AudioSettings.SetConfiguration in response to device changes."));
    GetEngineCallbackLists().audioConfigurationChanged.Clear();
}

TEST(AudioSmoothingCoefficient, IsExactlyOneWithoutStepsAndCloseToTheExactPowerOtherwise)
{
    EXPECT_EQ(1.0f, AudioSmoothingCoefficient(0.99f, 0.0f));
    EXPECT_EQ(1.0f, AudioSmoothingCoefficient(0.5f, -3.0f));
    EXPECT_NEAR(0.5f, AudioSmoothingCoefficient(0.5f, 1.0f), 0.005f);
    const float targets[] = {0.1f, 0.5f, 0.9f, 0.99f, 0.999f};
    const float counts[] = {0.3f, 1.0f, 1.7f, 3.0f, 10.0f, 51.0f, 300.0f, 4410.0f};
    for (float target : targets)
    {
        for (float count : counts)
        {
            const float exact = 1.0f - powf(1.0f - target, 1.0f / count);
            EXPECT_NEAR(exact, AudioSmoothingCoefficient(target, count), 0.005f) << target << " " << count;
        }
    }
}

TEST(AudioKitHooks, MemoryTypesPickTheirLabelsByTheLow16BitsAndBlocksComeAndGo)
{
    const struct
    {
        uint32_t type;
        MemoryLabel label;
    } rows[] = {{0, kMemFMOD},           {1, kMemFMODStream},      {2, kMemFMODStream}, {3, kMemFMOD},
                {4, kMemFMODSample},     {0x10004, kMemFMODSample}, {5, kMemFMOD},       {6, kMemFMOD},
                {7, kMemFMOD},           {8, kMemFMODExtraDSP},    {9, kMemFMOD},       {0xffff0008, kMemFMODExtraDSP}};
    for (const auto& row : rows)
        EXPECT_EQ(row.label, FMODMemoryLabel(row.type)) << row.type;
    void* block = FMODAllocHook(100, 4, "test");
    ASSERT_NE(nullptr, block);
    memset(block, 1, 100);
    block = FMODReallocHook(block, 4000, 4, "test");
    ASSERT_NE(nullptr, block);
    FMODFreeHook(block, 4, "test");
}

TEST(AudioKitHooks, FilesOpenThroughTheFileSystemAndAShortReadAnswersEndOfFileWithItsCount)
{
    const bool ownFileSystem = !HasFileSystem();
    if (ownFileSystem)
        CreateFileSystem();
    char folder[] = "/tmp/zanth-audio-hooks-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/data.bin";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite("0123456789", 1, 10, file);
    fclose(file);
    unsigned int size = 0;
    void* handle = nullptr;
    void* userData = reinterpret_cast<void*>(7);
    ASSERT_EQ(SoundKit::kOK, FMODFileOpen(path.c_str(), 0, &size, &handle, &userData));
    EXPECT_EQ(10u, size);
    EXPECT_EQ(reinterpret_cast<void*>(7), userData);
    char buffer[16] = {};
    unsigned int read = 0;
    ASSERT_EQ(SoundKit::kOK, FMODFileSeek(handle, 6, nullptr));
    EXPECT_EQ(SoundKit::kErrFileEOF, FMODFileRead(handle, buffer, 8, &read, nullptr));
    EXPECT_EQ(4u, read);
    EXPECT_EQ(0, memcmp(buffer, "6789", 4));
    ASSERT_EQ(SoundKit::kOK, FMODFileSeek(handle, 0, nullptr));
    EXPECT_EQ(SoundKit::kOK, FMODFileRead(handle, buffer, 3, &read, nullptr));
    EXPECT_EQ(3u, read);
    EXPECT_EQ(SoundKit::kOK, FMODFileClose(handle, nullptr));
    EXPECT_EQ(SoundKit::kErrFileNotFound, FMODFileOpen((std::string(folder) + "/absent").c_str(), 0, &size, &handle, nullptr));
    EXPECT_EQ(SoundKit::kErrFileBad, FMODFileClose(nullptr, nullptr));
    EXPECT_EQ(SoundKit::kErrInternal, FMODFileRead(nullptr, buffer, 1, &read, nullptr));
    EXPECT_EQ(SoundKit::kErrInternal, FMODFileSeek(nullptr, 0, nullptr));
    unlink(path.c_str());
    rmdir(folder);
    if (ownFileSystem)
        DestroyFileSystem();
}

// A component the tests name "Rigidbody", as the physics module registers it.
ClassRecord g_TestRigidbodyClassRecord = {};
class TestRigidbody : public Component
{
public:
    TestRigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TestRigidbodyClassRecord; }
};
const bool g_TestRigidbodyRegistered = ObjectTestFixtures::AddTestClassRegistration([](TypeRegistry& registry) {
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<TestRigidbody>, "Rigidbody", "", 54,
                                              static_cast<int32_t>(sizeof(TestRigidbody)), kClassRecordUnnumbered, 0,
                                              false, false, false, false, false, &g_TestRigidbodyClassRecord, nullptr,
                                              nullptr, nullptr});
});

TEST(AudioManagerVelocityMode, ARigidbodyOnTheObjectOrAnyAncestorMakesItFixed)
{
    using namespace TransformTestFixtures;
    Transform* grandparent = NewTransform();
    Transform* parent = NewTransform();
    Transform* child = NewTransform();
    Link(*grandparent, *parent);
    Link(*parent, *child);
    GameObject* top = Attach(*grandparent, "top");
    GameObject* middle = Attach(*parent, "middle");
    GameObject* bottom = Attach(*child, "bottom");
    EXPECT_EQ(2, AudioManager::GetAutomaticVelocityUpdateMode(*bottom));
    TestRigidbody* body = NewObject<TestRigidbody>();
    static_cast<TransformTestGameObject*>(top)->AppendComponentPair(*body);
    EXPECT_EQ(1, AudioManager::GetAutomaticVelocityUpdateMode(*bottom));
    EXPECT_EQ(1, AudioManager::GetAutomaticVelocityUpdateMode(*top));
    (void)middle;
    DestroyObjectNow(body);
    DestroyTree(grandparent);
}
} // namespace

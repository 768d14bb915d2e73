// Native plug-in effects with two test plug-ins: the registry's refresh (skipped and refused records,
// duplicate names, plug-ins that go), the spatializer choice, units made from definitions with their
// state, the wrappers' forwarding and refusals, the side-chain buffer's clearing, and the
// conversion of the kit's built-in units and descriptions.

#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Audio/Core/Testing/AudioEffectTestPluginCalls.h"
#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/Player/Application/NativePlugins.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
struct LoadedPlugin
{
    void* library = nullptr;
    AudioEffectTestPluginCalls* calls = nullptr;
    void (*reset)() = nullptr;
};

LoadedPlugin LoadTestPlugin(const char* path, const char* name)
{
    LoadedPlugin plugin;
    plugin.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (plugin.library == nullptr)
        return plugin;
    plugin.calls = static_cast<AudioEffectTestPluginCalls*>(
        reinterpret_cast<void* (*)()>(dlsym(plugin.library, "ZanthAudioTestPluginCalls"))());
    plugin.reset = reinterpret_cast<void (*)()>(dlsym(plugin.library, "ZanthAudioTestPluginReset"));
    RegisterPlugin(plugin.library, name, path, nullptr, nullptr, dlsym(plugin.library, "ZanthGetAudioEffectDefinitions"),
                   nullptr, nullptr);
    return plugin;
}

class AudioEffectsTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        ClearPreloadedNativePlugins();
        m_First = LoadTestPlugin(ZANTH_AUDIO_TEST_PLUGIN_PATH, "AudioEffectTestPlugin");
        ASSERT_NE(nullptr, m_First.library) << dlerror();
        m_First.reset();
    }
    void TearDown() override
    {
        AudioManagerFixture::TearDown();
        ClearPreloadedNativePlugins();
    }
    std::vector<std::string> RegistryNames()
    {
        int count = 0;
        AudioEffectHandle** handles = CollectAudioEffectDefinitions(&count);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(handles[i]->m_Record->m_Definition.name);
        return names;
    }
    LoadedPlugin m_First;
};

TEST_F(AudioEffectsTest, TheRefreshTakesEachReadableDefinitionOnceAndDropsWhatIsGone)
{
    const std::string longName(31, 'L');
    EXPECT_EQ((std::vector<std::string>{"Test Gain", "Test Spatializer", "Test SideChain", longName}), RegistryNames());
    // A second plug-in's definition of a known name gives no second handle.
    LoadTestPlugin(ZANTH_AUDIO_TEST_PLUGIN_SECOND_PATH, "AudioEffectTestPluginSecond");
    EXPECT_EQ((std::vector<std::string>{"Test Gain", "Test Spatializer", "Test SideChain", longName, "Second Only"}),
              RegistryNames());
    // The kit's own effect types stay; plug-in handles go with their plug-ins.
    AudioEffectHandle* echo = new (MallocWithLabel(sizeof(AudioEffectHandle), 16, kMemAudio, 0, __FILE__, __LINE__))
        AudioEffectHandle();
    m_Manager->AfterLoad(0);
    echo->InitFromBuiltinType(SoundKit::kDSPTypeEcho);
    m_Manager->GetEffectRegistry().push_back(echo);
    ClearPreloadedNativePlugins();
    int count = -1;
    AudioEffectHandle** handles = CollectAudioEffectDefinitions(&count);
    ASSERT_EQ(1, count);
    EXPECT_EQ(echo, handles[0]);
    EXPECT_STREQ("Echo", handles[0]->m_Record->m_Definition.name);
    EXPECT_GE(m_Manager->GetEffectRegistry().capacity(), 1024u);
}

TEST_F(AudioEffectsTest, WithoutDefinitionsTheRefreshAnswersNullAndWithAudioDisabledItChangesNothing)
{
    ASSERT_EQ(4u, RegistryNames().size());
    m_Manager->SetDisableAudio(true);
    ClearPreloadedNativePlugins();
    int count = -1;
    EXPECT_EQ(nullptr, CollectAudioEffectDefinitions(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(4u, m_Manager->GetEffectRegistry().size());
    m_Manager->SetDisableAudio(false);
    EXPECT_EQ(nullptr, CollectAudioEffectDefinitions(&count));
    EXPECT_EQ(0, count);
    EXPECT_TRUE(m_Manager->GetEffectRegistry().empty());
}

TEST_F(AudioEffectsTest, TheSpatializerSettingNamesItsEffectExactly)
{
    EXPECT_EQ(nullptr, m_Manager->GetSpatializerDefinition());
    const struct
    {
        const char* setting;
        bool found;
    } rows[] = {{"Spat", false}, {"test spatializer", false}, {"Test Spatializer ", false}, {"Test Spatializer", true},
                {"Test Gain", false}};
    for (const auto& row : rows)
    {
        m_Manager->SetSpatializerPlugin(row.setting);
        EXPECT_TRUE(m_Manager->HasSpatializerPlugin());
        AudioEffectHandle* handle = m_Manager->GetSpatializerDefinition();
        EXPECT_EQ(row.found, handle != nullptr) << row.setting;
        if (handle != nullptr)
        {
            EXPECT_STREQ("Test Spatializer", handle->m_Record->m_Definition.name);
        }
    }
    AudioEffectHandle* gain = FindAudioEffectDefinition("Test Gain", nullptr, 0);
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(nullptr, FindAudioEffectDefinition("Test gain", nullptr, 0));
}

TEST_F(AudioEffectsTest, AUnitOfADefinitionCarriesItsStateAndForwardsEveryCallback)
{
    m_Manager->AfterLoad(0);
    AudioEffectHandle* gain = FindAudioEffectDefinition("Test Gain", nullptr, 0);
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(1, gain->m_Record->m_ReferenceCount.load());
    int effectData = 5;
    SoundKit::DSP* unit = gain->CreateDSP(Kit(), &effectData, nullptr, nullptr);
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(2, gain->m_Record->m_ReferenceCount.load());
    ASSERT_EQ(1, m_First.calls->creates);
    AudioEffectState* state = m_First.calls->lastState;
    EXPECT_EQ(offsetof(AudioEffectState, record), state->structSize);
    EXPECT_EQ(&effectData, state->effectData);
    EXPECT_EQ(&GetAudioHostState(), state->hostState);
    EXPECT_EQ(66304u, m_First.calls->lastVersion);
    EXPECT_EQ(48000u, m_First.calls->lastSampleRate);
    EXPECT_EQ(1024u, m_First.calls->lastBufferSize);
    EXPECT_EQ(nullptr, state->spatializerData);
    EXPECT_EQ(unit, state->dsp);
    void* userData = nullptr;
    unit->getUserData(&userData);
    EXPECT_EQ(state, userData);

    int parameters = 0;
    unit->getNumParameters(&parameters);
    EXPECT_EQ(1, parameters);
    EXPECT_EQ(SoundKit::kOK, unit->setParameter(0, 2.0f));
    EXPECT_EQ(0, m_First.calls->lastParameter);
    EXPECT_EQ(2.0f, m_First.calls->lastValue);
    EXPECT_EQ(SoundKit::kErrUnsupported, unit->setParameter(0, 3.75f));
    unit->setParameter(0, 2.0f);
    float value = 0.0f;
    char text[32] = {};
    EXPECT_EQ(SoundKit::kOK, unit->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(2.0f, value);
    EXPECT_STREQ("gain", text);
    EXPECT_EQ(SoundKit::kOK, unit->reset());
    EXPECT_EQ(1, m_First.calls->resets);

    // In the master group the unit processes the mix with the state refreshed from the host.
    SoundKit::ChannelGroup* master = nullptr;
    Kit()->getMasterChannelGroup(&master);
    ASSERT_EQ(SoundKit::kOK, master->addDSP(unit, nullptr));
    std::vector<int16_t> samples(2 * 4096, 4096);
    std::vector<uint8_t> pcm(samples.size() * 2);
    memcpy(pcm.data(), samples.data(), pcm.size());
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(pcm, SoundKit::kFormatPCM16, 2, 48000);
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(wav.size());
    SoundKit::Sound* sound = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->createSound(reinterpret_cast<const char*>(wav.data()), SoundKit::kModeOpenMemory, &info, &sound));
    SoundKit::Channel* channel = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->playSound(SoundKit::kChannelFree, sound, false, &channel));
    SoundKit::Testing::ClearBufferOutput(Kit());
    m_Manager->Update();
    EXPECT_EQ(1, m_First.calls->processes);
    EXPECT_EQ(0.25f, SoundKit::Testing::GetBufferOutput(Kit())[0]);
    EXPECT_EQ(GetAudioHostState().dspClock.load(), m_First.calls->lastTick);
    channel->stop();
    sound->release();

    ASSERT_EQ(SoundKit::kOK, unit->release());
    EXPECT_EQ(1, m_First.calls->releases);
    EXPECT_EQ(1, gain->m_Record->m_ReferenceCount.load());
}

TEST_F(AudioEffectsTest, ASpatializerInstanceGetsIdentityMatricesAndHandsThemOut)
{
    m_Manager->AfterLoad(0);
    AudioEffectHandle* spatializer = FindAudioEffectDefinition("Test Spatializer", nullptr, 0);
    ASSERT_NE(nullptr, spatializer);
    AudioEffectSpatializerData* data = nullptr;
    SoundKit::DSP* unit = spatializer->CreateDSP(Kit(), nullptr, nullptr, &data);
    ASSERT_NE(nullptr, unit);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(data, m_First.calls->lastState->spatializerData);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->listenerMatrix[i]) << i;
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->sourceMatrix[i]) << i;
    }
    EXPECT_EQ(0.0f, data->spread);
    EXPECT_EQ(nullptr, data->distanceAttenuationCallback);
    unit->release();
}

TEST_F(AudioEffectsTest, TheSideChainBufferIsClearedAfterAContiguousCallAndBeforeOneAfterAGap)
{
    m_Manager->AfterLoad(0);
    AudioEffectHandle* target = FindAudioEffectDefinition("Test SideChain", nullptr, 0);
    ASSERT_NE(nullptr, target);
    std::vector<float> sideChain(1024 * 2, 0.0f);
    SoundKit::DSP* unit = target->CreateDSP(Kit(), nullptr, sideChain.data(), nullptr);
    ASSERT_NE(nullptr, unit);
    EXPECT_NE(0u, m_First.calls->lastState->flags & kAudioEffectStateFlagSideChainTarget);
    SoundKit::ChannelGroup* master = nullptr;
    Kit()->getMasterChannelGroup(&master);
    ASSERT_EQ(SoundKit::kOK, master->addDSP(unit, nullptr));
    // The first call follows no call: the buffer (filled by the test) is cleared before it runs.
    std::fill(sideChain.begin(), sideChain.end(), 3.0f);
    m_Manager->Update();
    EXPECT_EQ(1, m_First.calls->sideChainWasZero);
    // Directly after: the plug-in sees what it wrote, and the buffer is left cleared.
    m_Manager->Update();
    EXPECT_EQ(0, m_First.calls->sideChainWasZero);
    EXPECT_EQ(0.0f, sideChain[0]);
    // After a gap (the unit passed a block through without running) the data is stale and goes first.
    unit->setBypass(true);
    m_Manager->Update();
    unit->setBypass(false);
    std::fill(sideChain.begin(), sideChain.end(), 3.0f);
    m_Manager->Update();
    EXPECT_EQ(1, m_First.calls->sideChainWasZero);
    EXPECT_EQ(1.0f, sideChain[0]);
    unit->release();
}

// On a real-time output the units process on the kit's mixing thread while each audio update on
// this thread writes the host state they read before every block.
TEST_F(AudioEffectsTest, UnitsOnTheMixingThreadProcessWhileTheUpdatesWriteTheHostState)
{
    SoundKit::Testing::SetAutomaticOutput(SoundKit::kOutputNoSound);
    m_Manager->AfterLoad(0);
    AudioEffectHandle* gain = FindAudioEffectDefinition("Test Gain", nullptr, 0);
    ASSERT_NE(nullptr, gain);
    SoundKit::DSP* unit = gain->CreateDSP(Kit(), nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, unit);
    SoundKit::ChannelGroup* master = nullptr;
    Kit()->getMasterChannelGroup(&master);
    ASSERT_EQ(SoundKit::kOK, master->addDSP(unit, nullptr));
    const AudioHostState& host = GetAudioHostState();
    const uint64_t block = host.dspBufferLength.load();
    ASSERT_NE(0u, block);
    const uint64_t start = host.dspClock.load();
    // Updates until the mixing thread has mixed 64 blocks past the start: each block is one more
    // chance for its read to meet an update's write unordered.
    while (host.dspClock.load() < start + 64 * block)
    {
        m_Manager->Update();
        std::this_thread::yield();
    }
    // Released, the unit is out of the graph: what the plug-in counted is read after its last block.
    ASSERT_EQ(SoundKit::kOK, unit->release());
    EXPECT_GE(m_First.calls->processes, 3);
    EXPECT_GT(m_First.calls->lastTick, start);
    EXPECT_EQ(kAudioEffectStateFlagUpdated, host.flags.load() & 3u);
}

TEST_F(AudioEffectsTest, AUnitWhoseStateIsGoneAnswersEveryCallbackWithAnInvalidHandle)
{
    m_Manager->AfterLoad(0);
    SoundKit::DSPDescription plain = {};
    strcpy(plain.name, "Plain");
    SoundKit::DSP* unit = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->createDSP(&plain, &unit));
    SoundKit::DSPState state = {unit, nullptr};
    float buffer[4] = {};
    float value = 0.0f;
    EXPECT_EQ(SoundKit::kErrInvalidHandle, AudioEffectWrappers::Create(&state));
    EXPECT_EQ(SoundKit::kErrInvalidHandle, AudioEffectWrappers::Release(&state));
    EXPECT_EQ(SoundKit::kErrInvalidHandle, AudioEffectWrappers::Reset(&state));
    EXPECT_EQ(SoundKit::kErrInvalidHandle, AudioEffectWrappers::Read(&state, buffer, buffer, 2, 2, 2));
    EXPECT_EQ(SoundKit::kErrInvalidHandle, AudioEffectWrappers::SetPosition(&state, 10));
    EXPECT_EQ(SoundKit::kErrInvalidHandle, AudioEffectWrappers::SetParameter(&state, 0, 1.0f));
    EXPECT_EQ(SoundKit::kErrInvalidHandle, AudioEffectWrappers::GetParameter(&state, 0, &value, nullptr));
    unit->release();
}

TEST_F(AudioEffectsTest, ConvertedParametersTakeTheirDisplayRulesFromLabelAndRange)
{
    SoundKit::DSPParameterDesc parameters[4] = {
        {10.0f, 22000.0f, 5000.0f, "Cutoff", "hz", "Turning point."},
        {0.0f, 1.0f, 0.5f, "Mix", "%", "Share."},
        {0.0f, 100.0f, 50.0f, "Percent", "%", "Percent."},
        {1.0f, 500.0f, 20.0f, "Delay", "MS", "Wait."},
    };
    SoundKit::DSPDescription description = {};
    strcpy(description.name, "Described");
    description.numparameters = 4;
    description.paramdesc = parameters;
    AudioEffectRecord* record = AudioEffectRecord::InitFromDescription(description);
    ASSERT_NE(nullptr, record);
    record->AddReference();
    const struct
    {
        const char* unit;
        float scale;
        float exponent;
    } expected[] = {{"Hz", 1.0f, 3.0f}, {"%", 100.0f, 1.0f}, {"%", 1.0f, 1.0f}, {"MS", 1.0f, 3.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(expected[i].unit, record->m_Parameters[i].unit) << i;
        EXPECT_STREQ(expected[i].unit, record->m_ParameterDescriptions[i].label) << i;
        EXPECT_EQ(expected[i].scale, record->m_Parameters[i].displayScale) << i;
        EXPECT_EQ(expected[i].exponent, record->m_Parameters[i].displayExponent) << i;
        EXPECT_EQ(parameters[i].defaultval, record->m_Parameters[i].defaultValue) << i;
        // One owned text serves both halves.
        EXPECT_EQ(record->m_Parameters[i].description, record->m_ParameterDescriptions[i].description);
        EXPECT_NE(parameters[i].description, record->m_Parameters[i].description);
    }
    EXPECT_EQ(&AudioEffectWrappers::Read, record->m_Description.read);
    EXPECT_EQ(sizeof(AudioEffectDefinition), record->m_Definition.structSize);
    record->Release();
}

TEST_F(AudioEffectsTest, ABuiltInTypeIsDescribedFromAProbeUnitAndAFailedOneIsLogged)
{
    m_Manager->AfterLoad(0);
    AudioEffectHandle echo;
    echo.InitFromBuiltinType(SoundKit::kDSPTypeEcho);
    ASSERT_FALSE(echo.m_Failed);
    const AudioEffectDefinition& definition = echo.m_Record->m_Definition;
    EXPECT_STREQ("Echo", definition.name);
    EXPECT_EQ(5u, definition.numParameters);
    EXPECT_STREQ("Delay", definition.parameterDefinitions[0].name);
    EXPECT_STREQ("ms", definition.parameterDefinitions[0].unit);
    EXPECT_EQ(500.0f, definition.parameterDefinitions[0].defaultValue);
    EXPECT_EQ(3.0f, definition.parameterDefinitions[0].displayExponent);
    EXPECT_EQ(nullptr, echo.m_Record->m_Description.read);
    SoundKit::DSP* unit = echo.CreateDSP(Kit(), nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, unit);
    int32_t type = 0;
    unit->getType(&type);
    EXPECT_EQ(SoundKit::kDSPTypeEcho, type);
    unit->release();
    echo.Release();

    LogCapture log;
    AudioEffectHandle broken;
    broken.InitFromBuiltinType(2);
    EXPECT_TRUE(broken.m_Failed);
    EXPECT_EQ(1, log.Count("Instantiation of FMOD effect type 2 failed"));
    broken.Release();
}
} // namespace

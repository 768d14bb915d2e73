// A source's spatializer unit from the test plug-in's "Test Spatializer": where it sits in the
// source's groups, what the 3D update hands it instead of the kit's panning and reverb send, the
// warnings for a spatializer the settings name but no plug-in offers, and the analysis reads and
// parameter calls of a source without one.

#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/AudioPluginInterface.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Runtime/Player/Application/NativePlugins.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
const char* const kSpatializerMissing =
    "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
    "settings, but the associated plugin was not found or initialized properly. Please make sure that the selected "
    "spatializer is compatible with the target.";

class AudioSourceSpatializerTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        ClearPreloadedNativePlugins();
        m_Plugin = dlopen(ZANTH_AUDIO_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_Plugin) << dlerror();
        RegisterPlugin(m_Plugin, "AudioEffectTestPlugin", ZANTH_AUDIO_TEST_PLUGIN_PATH, nullptr, nullptr,
                       dlsym(m_Plugin, "ZanthGetAudioEffectDefinitions"), nullptr, nullptr);
    }
    void TearDown() override
    {
        AudioSourceTest::TearDown();
        ClearPreloadedNativePlugins();
    }
    // The unit the group's head takes its input from.
    static SoundKit::DSP* FirstBelowHead(SoundKit::ChannelGroup* group)
    {
        SoundKit::DSP* head = nullptr;
        SoundKit::DSP* input = nullptr;
        if (group != nullptr && group->getDSPHead(&head) == SoundKit::kOK)
            head->getInput(0, &input, nullptr);
        return input;
    }

    void* m_Plugin = nullptr;
};

TEST_F(AudioSourceSpatializerTest, TheSpatializerPansInPlaceOfTheKitAndMovesAfterTheFiltersWhenPostEffects)
{
    m_Manager->SetSpatializerPlugin("Test Spatializer");
    NewListener(Vector3f(0.0f, 0.0f, 0.0f));
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip, Vector3f(3.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, source);
    std::string error;
    AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(
        AddComponent(*source->GetGameObject(), g_AudioLowPassFilterClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, filter) << error;
    source->SetSpatialBlend(0.75f);
    source->SetSpread(90.0f);
    source->SetPanStereo(-0.5f);
    source->SetSpatialize(true);
    source->Play();
    SoundKit::DSP* unit = source->GetSpatializerDSP();
    ASSERT_NE(nullptr, unit);
    AudioEffectSpatializerData* data = source->GetSpatializerData();
    ASSERT_NE(nullptr, data);
    // Spatialized before the filters: in the dry group.
    EXPECT_EQ(unit, FirstBelowHead(source->GetDryGroup()));
    EXPECT_EQ(filter->GetDSP(), FirstBelowHead(source->GetWetGroup()));

    source->UpdateAllChannels3D();
    const SoundChannelInstance* instance = source->GetMainChannel().GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(0.0f, instance->m_Parameters.panlevel);
    EXPECT_EQ(0.0f, instance->m_Parameters.pan);
    EXPECT_EQ(90.0f, instance->m_Parameters.spread);
    EXPECT_EQ(-10000, instance->m_Parameters.reverbproperties.Room);
    EXPECT_EQ(0.75f, data->spatialBlend);
    EXPECT_EQ(90.0f, data->spread);
    EXPECT_EQ(-0.5f, data->stereoPan);
    // The source's matrix is its transform's; the listener's is the listener's.
    EXPECT_EQ(3.0f, data->sourceMatrix[12]);
    EXPECT_EQ(0.0f, data->listenerMatrix[12]);
    // The attenuation goes to the voice: 1 + (1/3 - 1) * 0.75 of the volume.
    EXPECT_FLOAT_EQ(1.0f + (1.0f / 3.0f - 1.0f) * 0.75f, instance->m_Volume);

    // After the filters, the attenuation goes to the unit's input instead.
    source->SetSpatializePostEffects(true);
    EXPECT_EQ(unit, FirstBelowHead(source->GetWetGroup()));
    source->UpdateAllChannels3D();
    EXPECT_EQ(1.0f, instance->m_Volume);
    SoundKit::DSPConnection* input = nullptr;
    ASSERT_EQ(SoundKit::kOK, unit->getInput(0, nullptr, &input));
    float mix = 0.0f;
    input->getMix(&mix);
    EXPECT_FLOAT_EQ(1.0f + (1.0f / 3.0f - 1.0f) * 0.75f, mix);

    // Switched off, the unit goes and the kit pans again.
    source->SetSpatialize(false);
    EXPECT_EQ(nullptr, source->GetSpatializerDSP());
    source->UpdateAllChannels3D();
    EXPECT_EQ(0.75f, instance->m_Parameters.panlevel);
}

TEST_F(AudioSourceSpatializerTest, ANameNoPluginOffersWarnsAtTheStartAndAnEmptyOneSaysNothing)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->SetSpatialize(true);
    {
        LogCapture log;
        source->Play();
        EXPECT_TRUE(log.Entries().empty());
    }
    source->Stop(true);
    m_Manager->SetSpatializerPlugin("Nothing Of That Name");
    LogCapture log;
    source->Play();
    // The start and its settings' push each try to make the unit.
    EXPECT_LE(1, log.Count(kSpatializerMissing));
    EXPECT_EQ(log.Entries().size(), static_cast<size_t>(log.Count(kSpatializerMissing)));
    EXPECT_EQ(nullptr, source->GetSpatializerDSP());
    EXPECT_FALSE(source->GetMainChannel().IsNull());
}

TEST_F(AudioSourceSpatializerTest, ASourceWithoutUnitOrGroupsAnswersFalseAndZeros)
{
    AudioSource* source = NewSource(nullptr);
    ASSERT_NE(nullptr, source);
    float value = 7.0f;
    EXPECT_FALSE(source->GetSpatializerFloat(0, &value));
    EXPECT_EQ(7.0f, value);
    EXPECT_FALSE(source->SetSpatializerFloat(0, 1.0f));
    std::vector<float> samples(64, 5.0f);
    source->GetOutputDataHelper(samples.data(), 64, 0);
    EXPECT_EQ(std::vector<float>(64, 0.0f), samples);
    std::fill(samples.begin(), samples.end(), 5.0f);
    source->GetSpectrumDataHelper(samples.data(), 64, 0, 0);
    EXPECT_EQ(std::vector<float>(64, 0.0f), samples);
}
} // namespace

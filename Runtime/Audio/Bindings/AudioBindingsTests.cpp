// The audio classes as scripts call them, under the real scripting runtime: the settings without a
// running sound system and with one, the listener, clips made and filled by scripts, the source's
// playing, scheduling, properties, curves and output, and the microphones, each through the
// natives of area 72 that the audio module installs.

#include "Runtime/Audio/Core/AudioBuiltinFilters.h"
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/AudioReverbFilter.h"
#include "Runtime/Audio/Core/AudioReverbZone.h"
#include "Runtime/Audio/Core/AudioScriptBuffers.h"
#include "Runtime/Audio/Core/AudioManagedClasses.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Bindings/Testing/AudioBindingTestSupport.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Authorization/UserAuthorization.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace audio_binding_tests
{
const char* const kNullReference = "NullReferenceException:empty";

// Without a running sound system.
class AudioSettingsScriptTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareAudioBindingScripts());
        AudioManagerFixture::SetUp();
    }
};

class AudioScriptTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareAudioBindingScripts());
        AudioSourceTest::SetUp();
    }
    void TearDown() override
    {
        for (int32_t id : m_ScriptObjects)
            if (Object* object = Object::FindByInstanceID(id))
                DestroyObjectNow(object);
        m_ScriptObjects.clear();
        GetUserAuthorizationManager().grantedModes |= kUserAuthorizationMicrophone;
        SoundKit::Testing::ResetRecordDrivers();
        AudioSourceTest::TearDown();
        // Script clips built the managed callback cache; other tests count its building.
        DestroyAudioManagedClasses();
    }
    // A clip made by a script, kept until the test ends.
    ScriptingObjectPtr ScriptClip(float frames, float channels, float frequency = 44100.0f)
    {
        ScriptingClassPtr klass = ScriptingFindClass("AudioScripts.dll", "ZanthTests", "AudioBindingCalls");
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(klass, "Create", 3));
        call.arguments.AddFloat(frames);
        call.arguments.AddFloat(channels);
        call.arguments.AddFloat(frequency);
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr clip = call.Invoke(exception);
        EXPECT_EQ(nullptr, exception);
        if (Object* native = GetScriptingObjectNativePointer(clip))
            m_ScriptObjects.push_back(native->GetInstanceID());
        return clip;
    }
    static AudioClip* NativeClip(ScriptingObjectPtr clip)
    {
        return static_cast<AudioClip*>(GetScriptingObjectNativePointer(clip));
    }
    // By instance id: a test may destroy its clips itself.
    std::vector<int32_t> m_ScriptObjects;
};

// The wrapper of an object destroyed afterwards: its engine object is gone.
ScriptingObjectPtr DestroyedWrapper(Object* object)
{
    ScriptingObjectPtr wrapper = GetManagedWrapper(object);
    EXPECT_NE(nullptr, wrapper);
    DestroyObjectWithRules(object, false);
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(wrapper));
    return wrapper;
}

// ---- Registration -------------------------------------------------------------------------------

TEST_F(AudioSettingsScriptTest, TheAudioClassesBlockIsInstalledInOrderAndEveryNameResolves)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(72);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        const std::string name = area->names[i];
        const size_t separator = name.find("::");
        const std::string qualified = name.substr(0, separator);
        const size_t dot = qualified.rfind('.');
        ScriptingClassPtr klass =
            ScriptingFindClass("ZanthEngine.dll", qualified.substr(0, dot).c_str(), qualified.substr(dot + 1).c_str());
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_FALSE(ScriptingFindMethod(klass, name.substr(separator + 2).c_str(), -1).IsNull()) << name;
    }
    // The settings (12), the clip (15), the listener (8), the source (75), the reverb zone (34), the
    // filters (36), the reverb filter (32) and the microphone (6).
    // Then the mixer (10), the snapshot (2) and the group (1), the camera texture (20) and the
    // movie texture (9).
    ASSERT_EQ(218u + 13u + 20u + 9u, names.size());
    EXPECT_EQ("ZanthEngine.AudioSettings::get_driverCapabilities", names[0]);
    EXPECT_EQ("ZanthEngine.AudioClip::get_length", names[12]);
    EXPECT_EQ("ZanthEngine.AudioListener::get_volume", names[27]);
    EXPECT_EQ("ZanthEngine.AudioSource::get_volume", names[35]);
    EXPECT_EQ("ZanthEngine.AudioSource::GetSpatializerFloat", names[109]);
    EXPECT_EQ("ZanthEngine.AudioReverbZone::get_minDistance", names[110]);
    EXPECT_EQ("ZanthEngine.AudioLowPassFilter::get_cutoffFrequency", names[144]);
    EXPECT_EQ("ZanthEngine.AudioChorusFilter::get_dryMix", names[164]);
    EXPECT_EQ("ZanthEngine.AudioReverbFilter::get_reverbPreset", names[180]);
    EXPECT_EQ("ZanthEngine.Microphone::Start", names[212]);
    EXPECT_EQ("ZanthEngine.Microphone::GetDeviceCaps", names[217]);
    EXPECT_EQ("ZanthEngine.Audio.AudioMixer::get_outputAudioMixerGroup", names[218]);
    EXPECT_EQ("ZanthEngine.Audio.AudioMixer::FindMatchingGroups", names[227]);
    EXPECT_EQ("ZanthEngine.Audio.AudioMixerSnapshot::get_audioMixer", names[228]);
    EXPECT_EQ("ZanthEngine.Audio.AudioMixerSnapshot::TransitionTo", names[229]);
    EXPECT_EQ("ZanthEngine.Audio.AudioMixerGroup::get_audioMixer", names[230]);
    EXPECT_EQ("ZanthEngine.WebCamTexture::Internal_CreateWebCamTexture", names[231]);
    EXPECT_EQ("ZanthEngine.WebCamTexture::get_devices", names[244]);
    EXPECT_EQ("ZanthEngine.WebCamTexture::GetPixels32", names[247]);
    EXPECT_EQ("ZanthEngine.WebCamTexture::get_didUpdateThisFrame", names[250]);
    EXPECT_EQ("ZanthEngine.MovieTexture::get_duration", names[251]);
    EXPECT_EQ("ZanthEngine.MovieTexture::get_audioClip", names[259]);
}

// ---- Settings and listener ----------------------------------------------------------------------

TEST_F(AudioSettingsScriptTest, WithoutASoundSystemTheSettingsAnswerZerosAndTheSettersReportFailure)
{
    ASSERT_EQ(nullptr, Kit());
    const int32_t bufferLength = m_Manager->GetDSPBufferSizeSetting();
    LogCapture log;
    EXPECT_EQ("0 0 0 0 0", CallAudioScript("Configuration", {}));
    EXPECT_EQ("False", CallAudioScript("ResetToCurrent", {}));
    EXPECT_EQ("0 -7 -7 2", CallAudioScript("OutputFormat", {}));
    EXPECT_EQ("0", CallAudioScript("DspTime", {}));
    EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().message;

    // The deprecated setter warns, then warns again when the configuration is refused.
    EXPECT_EQ("0 0 0 0 0", CallAudioScript("SetDSPBufferSize", {}, {1024, 4}));
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
              "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
              log.Entries()[0].message);
    EXPECT_EQ("SetDSPBufferSize failed", log.Entries()[1].message);
    EXPECT_EQ(uint32_t(kLogModeWarning), log.Entries()[1].mode);
    EXPECT_EQ(bufferLength, m_Manager->GetDSPBufferSizeSetting());

    // Audio switched off says why the queries answer nothing.
    m_Manager->SetDisableAudio(true);
    LogCapture disabled;
    EXPECT_EQ("0 -7 -7 2", CallAudioScript("OutputFormat", {}));
    EXPECT_EQ(1, disabled.Count("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. "
                                "Please check the audio project settings."));
    EXPECT_EQ(1, disabled.Count("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. "
                                "Please check the audio project settings."));
    EXPECT_EQ("256", CallAudioScript("ListenerOutput", {}, {256, 0, 1}));
    EXPECT_EQ(1, disabled.Count("Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. "
                                "Please check the audio project settings."));

    // Without a system the listener volume stays as it was.
    EXPECT_EQ("1", CallAudioScript("ListenerVolume", {}, {2.5f}));
}

TEST_F(AudioScriptTest, AFilterArrayIsMadeUpToTheCapacityAndNeverPastIt)
{
    const uint32_t capacity = AudioScriptBuffers::GetFilterCapacity();
    ASSERT_GT(capacity, 1u);
    Mutex::AutoLock lock(AudioScriptBuffers::GetFilterMutex());
    const std::pair<uint32_t, bool> cases[] = {
        {1, true}, {capacity - 1, true}, {capacity, true}, {capacity + 1, false}, {0, false}};
    for (const auto& [count, made] : cases)
    {
        const ScriptingArrayPtr array = AudioScriptBuffers::GetFilterArray(count);
        ASSERT_EQ(made, array != nullptr) << count;
        if (made)
        {
            EXPECT_EQ(count, ScriptingArrayLength(array)) << count;
        }
    }
}

TEST_F(AudioScriptTest, TheSettingsAndTheListenerReachTheRunningSystem)
{
    const std::string configuration = CallAudioScript("Configuration", {});
    EXPECT_NE("0 0 0 0 0", configuration);
    EXPECT_EQ("True", CallAudioScript("ResetToCurrent", {}));
    EXPECT_EQ(configuration, CallAudioScript("Configuration", {}));
    {
        LogCapture log;
        const std::string changed = CallAudioScript("SetDSPBufferSize", {}, {512, 4});
        EXPECT_EQ(1, log.Count("SetDSPBufferSize is deprecated and has been replaced by audio project settings and "
                               "the AudioSettings.GetConfiguration/AudioSettings.Reset API."));
        EXPECT_EQ(0, log.Count("SetDSPBufferSize failed"));
        EXPECT_NE(std::string::npos, changed.find(" 512 ")) << changed;
        const std::string format = CallAudioScript("OutputFormat", {});
        EXPECT_EQ(0u, format.find(std::to_string(OutputRate()) + " 512 ")) << format;
    }
    // The speaker mode read back is the one asked for.
    EXPECT_EQ("5", CallAudioScript("SetSpeakerMode", {}, {5}));

    EXPECT_EQ("2.5", CallAudioScript("ListenerVolume", {}, {2.5f}));
    EXPECT_EQ(2.5f, m_Manager->GetListenerVolume());
    EXPECT_EQ("True", CallAudioScript("ListenerPause", {}, {1}));
    EXPECT_TRUE(m_Manager->GetPause());
    EXPECT_EQ("False", CallAudioScript("ListenerPause", {}, {0}));

    AudioListener* listener = NewListener();
    ASSERT_NE(nullptr, listener);
    EXPECT_EQ("7", CallAudioScript("ListenerVelocityMode", {GetManagedWrapper(listener)}, {7}));
    EXPECT_EQ(7, listener->GetVelocityUpdateMode());
    EXPECT_EQ(kNullReference, CallAudioScript("ListenerVelocityMode", {DestroyedWrapper(listener)}, {1}));

    // The master group's signal: every float written for a valid channel; a channel outside the
    // output's raises.
    EXPECT_EQ("0", CallAudioScript("ListenerOutput", {}, {256, 0, 0}));
    EXPECT_EQ("0", CallAudioScript("ListenerOutput", {}, {256, 1, 1}));
    EXPECT_EQ("ArgumentException:AudioListener.GetOutputDataHelper failed; invalid channel",
              CallAudioScript("ListenerOutput", {}, {256, -1, 0}));
    EXPECT_EQ("ArgumentException:AudioListener.GetSpectrumDataHelper failed; invalid channel",
              CallAudioScript("ListenerOutput", {}, {256, float(m_Manager->GetSpeakerModeChannelCount()), 1}));
}

// A script's handler hears each restart, with deviceWasChanged false since the device stayed; one
// that answers with a reset of its own is heard at the first and the nested delivery, and the third
// is refused with the engine's error. A handler removed hears nothing more.
TEST_F(AudioScriptTest, AScriptHearsEachConfigurationChangeUntilItsHandlerIsRemoved)
{
    const std::string recursion =
        "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been "
        "aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration "
        "in response to device changes.";
    {
        LogCapture log;
        EXPECT_EQ("True False", CallAudioScript("ConfigurationChangesHeard", {}, {0}));
        EXPECT_EQ(0, log.Count(recursion));
    }
    LogCapture log;
    EXPECT_EQ("True False False", CallAudioScript("ConfigurationChangesHeard", {}, {1}));
    EXPECT_EQ(1, log.Count(recursion));
}

// Another output device chosen is heard with deviceWasChanged true; a reset on the same device
// after it with false, once each.
TEST_F(AudioScriptTest, AScriptHearsAChangedDeviceAsSuchAndAResetOnTheSameOneAsNone)
{
    const SoundKit::Testing::Driver second = NamedDriver("Second", 2);
    SoundKit::Testing::SetOutputDrivers(SoundKit::kOutputBufferNRT, {NamedDriver("First", 1), second});
    m_Manager->Update();
    ASSERT_EQ("done", CallAudioScript("ListenForConfigurationChanges", {}, {1}));
    ASSERT_TRUE(m_Manager->SelectOutputDevice(&second.guid));
    m_Manager->Update();
    EXPECT_EQ("True", CallAudioScript("TakeConfigurationChangesHeard", {}));
    EXPECT_EQ("True", CallAudioScript("ResetToCurrent", {}));
    EXPECT_EQ("False", CallAudioScript("TakeConfigurationChangesHeard", {}));
    ASSERT_EQ("done", CallAudioScript("ListenForConfigurationChanges", {}, {0}));
}

// ---- Clips --------------------------------------------------------------------------------------

TEST_F(AudioScriptTest, AScriptMadeClipHasItsFormatAndCopiesWholeFrames)
{
    ScriptingObjectPtr clip = ScriptClip(1000, 2, 22050);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ("1000 2 22050 0.045 True 2 0 True False", CallAudioScript("Format", {clip}));
    // 1001 floats are 500 frames of two channels: the last float is left alone.
    EXPECT_EQ("True True 1000 1", CallAudioScript("FillAndRead", {clip}, {0.25f, 1001}));

    struct Case
    {
        float offset;
        float count; // -1: a null array
        const char* result;
    };
    const Case cases[] = {
        {-1, 10, "ArgumentException:AudioClip.SetData failed; invalid offsetSamples"},
        {1000, 10, "ArgumentException:AudioClip.SetData failed; invalid offsetSamples"},
        {0, 0, "ArgumentException:AudioClip.SetData failed; invalid data"},
        {0, -1, "ArgumentException:AudioClip.SetData failed; invalid data"},
        {999, 2, "True"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, CallAudioScript("SetDataAt", {clip}, {c.offset, c.count})) << c.offset << " " << c.count;
    EXPECT_EQ("True True", CallAudioScript("LoadAndUnload", {clip}));
}

TEST_F(AudioScriptTest, TheChannelCountIsTakenAsSixteenBitsAndAClipWithoutChannelsHoldsNoData)
{
    ScriptingObjectPtr wide = ScriptClip(100, 65538);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(2, NativeClip(wide)->GetChannelCount());
    // A clip with channels reads and writes without the no-data error.
    LogCapture log;
    EXPECT_EQ("True", CallAudioScript("GetDataAt", {wide}, {10}));
    EXPECT_EQ("True", CallAudioScript("SetDataAt", {wide}, {0, 10}));
    EXPECT_EQ(0, log.Count("AudioClip.GetData failed; AudioClip Made contains no data"));
    EXPECT_EQ(0, log.Count("AudioClip.SetData failed; AudioClip Made contains no data"));

    // 65535 is -1 channels: the kit is never asked for a sound, and the clip holds no data.
    ScriptingObjectPtr none = ScriptClip(100, 65535);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(nullptr, NativeClip(none)->GetSound().GetInstance());
    log.Clear();
    EXPECT_EQ("False", CallAudioScript("GetDataAt", {none}, {10}));
    EXPECT_EQ(1, log.Count("AudioClip.GetData failed; AudioClip Made contains no data"));
    EXPECT_EQ(NativeClip(none)->GetInstanceID(), log.Entries().back().instanceID);
    EXPECT_EQ("False", CallAudioScript("SetDataAt", {none}, {0, 10}));

    EXPECT_EQ(kNullReference, CallAudioScript("Format", {DestroyedWrapper(NativeClip(wide))}));
}

// ---- Sources ------------------------------------------------------------------------------------

TEST_F(AudioScriptTest, PlayWithADelayInFramesWarnsAndStartsOneSecondLater)
{
    AudioSource* source = NewSource(ToneClip());
    ASSERT_NE(nullptr, source);
    LogCapture log;
    EXPECT_EQ("True", CallAudioScript("PlayWithDelay", {GetManagedWrapper(source)}, {44100}));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
              log.Entries()[0].message);
    EXPECT_EQ(source->GetInstanceID(), log.Entries()[0].instanceID);
    const int rate = OutputRate();
    const std::vector<float> mix = Mix(rate / 1024 + 4);
    EXPECT_EQ(size_t(rate), FirstNonZeroFrame(mix));

    // Without a delay nothing is said and the source starts at once.
    log.Clear();
    EXPECT_EQ("True", CallAudioScript("PlayWithDelay", {GetManagedWrapper(source)}, {0}));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(0u, FirstNonZeroFrame(Mix(2)));

    // A destroyed source still hears the warning, without context, and then raises.
    ScriptingObjectPtr gone = DestroyedWrapper(source);
    log.Clear();
    EXPECT_EQ(kNullReference, CallAudioScript("PlayWithDelay", {gone}, {1}));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0, log.Entries()[0].instanceID);
}

TEST_F(AudioScriptTest, DelayedAndScheduledPlaysStartWhenTheyShould)
{
    AudioSource* source = NewSource(ToneClip());
    ASSERT_NE(nullptr, source);
    const int rate = OutputRate();
    // A negative delay starts at once, as does a negative schedule.
    struct Case
    {
        const char* method;
        float time;
        size_t firstFrame;
    };
    const Case cases[] = {
        {"PlayDelayed", -3.0f, 0},
        {"PlayDelayed", 0.5f, size_t(rate / 2)},
        {"PlayScheduled", -5.0f, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ("True", CallAudioScript(c.method, {GetManagedWrapper(source)}, {c.time})) << c.method;
        EXPECT_EQ(c.firstFrame, FirstNonZeroFrame(Mix(rate / 2048 + 4))) << c.method << " " << c.time;
        // Stopped, with no channel left, the source is virtual.
        EXPECT_EQ("False True", CallAudioScript("Stop", {GetManagedWrapper(source)}));
    }
    EXPECT_EQ("True", CallAudioScript("PlayScheduled", {GetManagedWrapper(source)}, {0}));
    EXPECT_EQ("False True", CallAudioScript("PauseAndResume", {GetManagedWrapper(source)}));
}

TEST_F(AudioScriptTest, PitchVolumeAndPositionGoThroughTheSourceAndUnusablePitchesAreRefusedFirst)
{
    AudioSource* source = NewSource(ToneClip());
    ASSERT_NE(nullptr, source);
    ScriptingObjectPtr wrapper = GetManagedWrapper(source);
    LogCapture log;
    EXPECT_EQ("1", CallAudioScript("Pitch", {wrapper}, {std::nanf("")}));
    EXPECT_EQ(1, log.Count("Attempt to set pitch to NaN value from script ignored!"));
    EXPECT_EQ("1", CallAudioScript("Pitch", {wrapper}, {-INFINITY}));
    EXPECT_EQ(1, log.Count("Attempt to set pitch to infinite value from script ignored!"));
    EXPECT_EQ("-1", CallAudioScript("Pitch", {wrapper}, {-1.0f}));
    EXPECT_EQ("1", CallAudioScript("Volume", {wrapper}, {1.5f}));
    EXPECT_EQ("0", CallAudioScript("Volume", {wrapper}, {-0.2f}));
    EXPECT_EQ("22050 0.5", CallAudioScript("Position", {wrapper}, {22050}));

    // The clip read back is the same wrapper each time; a destroyed clip clears the source's.
    ScriptingObjectPtr clip = ScriptClip(100, 1);
    EXPECT_EQ("same", CallAudioScript("ClipOf", {wrapper, clip}));
    EXPECT_EQ("none", CallAudioScript("ClipOf", {wrapper, DestroyedWrapper(NativeClip(clip))}));
    EXPECT_EQ(0, source->GetAudioClipInstanceID());
    EXPECT_EQ("none", CallAudioScript("Group", {wrapper}));

    ScriptingObjectPtr gone = DestroyedWrapper(source);
    log.Clear();
    EXPECT_EQ(kNullReference, CallAudioScript("Pitch", {gone}, {2.0f}));
    EXPECT_TRUE(log.Entries().empty());
    // The NaN is refused before the source is looked at; reading the pitch back then raises.
    EXPECT_EQ(kNullReference, CallAudioScript("Pitch", {gone}, {std::nanf("")}));
    EXPECT_EQ(1, log.Count("Attempt to set pitch to NaN value from script ignored!"));
    EXPECT_EQ(0, log.Entries().back().instanceID);
    EXPECT_EQ(kNullReference, CallAudioScript("Volume", {gone}, {0.5f}));
}

TEST_F(AudioScriptTest, PropertiesReadBackAsTheSourceClampsThem)
{
    AudioSource* source = NewSource(nullptr);
    ASSERT_NE(nullptr, source);
    ScriptingObjectPtr wrapper = GetManagedWrapper(source);
    EXPECT_EQ("360 90 256 0 1.1 -1 5 1 0 10 7 5", CallAudioScript("ClampedProperties", {wrapper}));
    EXPECT_EQ(0.25f, source->GetCurve(AudioSource::kCurveSpread).GetKey(0).value);
    EXPECT_EQ(1.1f, source->GetReverbZoneMix());
    EXPECT_EQ("1111111111", CallAudioScript("Flags", {wrapper}, {2}));
    EXPECT_EQ("0000000000", CallAudioScript("Flags", {wrapper}, {0}));

    // The properties scripts once had only say so, even once the source is gone.
    AudioSource* doomed = NewSource(nullptr);
    ASSERT_NE(nullptr, doomed);
    for (ScriptingObjectPtr target : {wrapper, DestroyedWrapper(doomed)})
    {
        LogCapture log;
        EXPECT_EQ("0", CallAudioScript("Deprecated", {target}));
        EXPECT_EQ(2, log.Count("rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead."));
        EXPECT_EQ(2, log.Count("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."));
        EXPECT_EQ(2, log.Count("maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."));
    }
    EXPECT_EQ(kNullReference, CallAudioScript("ClampedProperties", {DestroyedWrapper(source)}));
}

TEST_F(AudioScriptTest, CurvesAreStoredScaledToOneAndRefusedBeforeTheSourceIsTested)
{
    AudioSource* source = NewSource(nullptr);
    ASSERT_NE(nullptr, source);
    ScriptingObjectPtr wrapper = GetManagedWrapper(source);
    AudioSource* doomed = NewSource(nullptr);
    ASSERT_NE(nullptr, doomed);
    ScriptingObjectPtr gone = DestroyedWrapper(doomed);
    // Keys at 0 and 2 come back at 0 and 1 with doubled slopes; the script's curve keeps its times.
    EXPECT_EQ("0/0.25/2/2 1/0.75/-2/-2 script 2", CallAudioScript("StoreCurve", {wrapper}, {3}));
    EXPECT_EQ(2, source->GetCurve(AudioSource::kCurveSpread).GetKeyCount());

    struct Case
    {
        const char* method;
        ScriptingObjectPtr source;
        std::initializer_list<float> numbers;
        const char* result;
        const char* message;
    };
    const char* const emptyCurve = "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.";
    const Case cases[] = {
        {"StoreEmptyCurve", wrapper, {1, 1}, "returned", emptyCurve},
        {"StoreEmptyCurve", gone, {7, 0}, "returned", emptyCurve},
        {"StoreCurve", wrapper, {7}, "null", "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve."},
        {"ReadCurve", gone, {4}, "null", "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."},
        {"ReadCurve", gone, {-1}, "null", "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."},
        {"ReadCurve", gone, {0}, kNullReference, nullptr},
        {"StoreCurve", gone, {0}, kNullReference, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.result, CallAudioScript(c.method, {c.source}, c.numbers)) << c.method;
        if (c.message != nullptr)
            EXPECT_EQ(1, log.Count(c.message)) << c.method;
        else
            EXPECT_TRUE(log.Entries().empty()) << c.method;
    }
    EXPECT_EQ(2, source->GetCurve(AudioSource::kCurveSpread).GetKeyCount());
    EXPECT_EQ("1", CallAudioScript("ReadCurve", {wrapper}, {2}));
}

TEST_F(AudioScriptTest, OneShotsNeedAClipFirstAndTheOutputOfASilentSourceIsZeros)
{
    AudioSource* source = NewSource(nullptr);
    ASSERT_NE(nullptr, source);
    ScriptingObjectPtr wrapper = GetManagedWrapper(source);
    AudioSource* doomed = NewSource(nullptr);
    ASSERT_NE(nullptr, doomed);
    EXPECT_EQ("quiet", CallAudioScript("OneShot", {DestroyedWrapper(doomed), nullptr}));
    EXPECT_EQ("False", CallAudioScript("OneShot", {wrapper, nullptr}));
    ScriptingObjectPtr clip = GetManagedWrapper(ToneClip());
    EXPECT_EQ("True", CallAudioScript("OneShot", {wrapper, clip}));
    EXPECT_EQ(1, source->GetOneShotCount());

    AudioSource* silent = NewSource(nullptr);
    ASSERT_NE(nullptr, silent);
    LogCapture log;
    // A never-played source without a spatializer: zeros over the whole array, and no parameters.
    EXPECT_EQ("1024 False False 3", CallAudioScript("SourceOutput", {GetManagedWrapper(silent)}, {1024, 0}));
    EXPECT_TRUE(log.Entries().empty());
    // A null array asks for nothing: the kit may refuse the empty request, the script sees no error.
    EXPECT_EQ("0 False False 3", CallAudioScript("SourceOutput", {GetManagedWrapper(silent)}, {0, 1}));
    EXPECT_EQ(kNullReference, CallAudioScript("SourceOutput", {DestroyedWrapper(silent)}, {16, 0}));
}

// ---- Reverb zone and filters ---------------------------------------------------------------------

class AudioFilterScriptTest : public AudioScriptTest
{
protected:
    // A component of the class on a new active game object (a filter beside the source it needs).
    template<class T>
    T* Add(const char* className)
    {
        GameObject* gameObject = NewObject(className, Vector3f(0.0f, 0.0f, 0.0f));
        std::string error;
        if (strcmp(className, "AudioReverbZone") != 0 && strcmp(className, "AudioSource") != 0)
        {
            EXPECT_NE(nullptr, AddComponentByName(*gameObject, "AudioSource", &error)) << error;
        }
        Component* component = AddComponentByName(*gameObject, className, &error);
        EXPECT_NE(nullptr, component) << error;
        return static_cast<T*>(component);
    }
};

TEST_F(AudioFilterScriptTest, AZonesPresetRewritesItsFieldsItsSettersLimitThemAndOddPresetsAreTheUsers)
{
    AudioReverbZone* zone = Add<AudioReverbZone>("AudioReverbZone");
    ASSERT_NE(nullptr, zone);
    ScriptingObjectPtr wrapper = GetManagedWrapper(zone);
    EXPECT_EQ("2: -1000 -6000 0.17 0.1 -1204 0.001 207 0.002 5000 250 100 100 0 0",
              CallAudioScript("ZonePreset", {wrapper}, {2}));
    EXPECT_EQ("0 -10000 1000 0.1 10 0 20", CallAudioScript("ZoneLimits", {wrapper}));

    // A preset outside the table is the user's: the kit hears the zone's own room.
    ASSERT_NE(nullptr, zone->GetReverb());
    for (float preset : {-1.0f, 27.0f, 100.0f})
    {
        EXPECT_EQ(std::to_string(int(preset)), CallAudioScript("ZonePreset", {wrapper}, {preset}).substr(0, std::to_string(int(preset)).size()));
        EXPECT_EQ("-500", CallAudioScript("ZoneRoom", {wrapper}, {-500}));
        SoundKit::ReverbProperties heard = {};
        ASSERT_EQ(SoundKit::kOK, zone->GetReverb()->getProperties(&heard));
        EXPECT_EQ(-500, heard.Room) << preset;
    }
    EXPECT_EQ(kNullReference, CallAudioScript("ZoneRoom", {DestroyedWrapper(zone)}, {0}));
}

TEST_F(AudioFilterScriptTest, TheLowPassCutoffAndCurveKeepToTheirRangeAndRefuseWhatTheyCannotStore)
{
    AudioLowPassFilter* filter = Add<AudioLowPassFilter>("AudioLowPassFilter");
    ASSERT_NE(nullptr, filter);
    ScriptingObjectPtr wrapper = GetManagedWrapper(filter);
    EXPECT_EQ("22000 1", CallAudioScript("LowPassCutoff", {wrapper}, {30000}));
    EXPECT_EQ("10 1", CallAudioScript("LowPassCutoff", {wrapper}, {5}));
    EXPECT_EQ("5000 1", CallAudioScript("LowPassCutoff", {wrapper}, {5000}));
    // A cutoff that is not a number leaves the curve, and the frequency, as they were.
    EXPECT_EQ("5000 1", CallAudioScript("LowPassCutoff", {wrapper}, {std::nanf("")}));
    EXPECT_EQ("5000 1", CallAudioScript("LowPassCutoff", {wrapper}, {INFINITY}));

    // Keys at 0 and 2 end at 1 with doubled slopes; a last key at 0 or before keeps its times.
    EXPECT_EQ("0/0.25/2/2 1/0.75/2/2", CallAudioScript("LowPassCurve", {wrapper}, {0, 0.25f, 2, 0.75f, 1}));
    EXPECT_EQ("-2/0.25/1/1 0/0.75/1/1", CallAudioScript("LowPassCurve", {wrapper}, {-2, 0.25f, 0, 0.75f, 1}));

    const char* const emptyCurve =
        "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.";
    for (float nullCurve : {0.0f, 1.0f})
    {
        LogCapture log;
        EXPECT_EQ("returned", CallAudioScript("LowPassBadCurve", {wrapper}, {nullCurve}));
        EXPECT_EQ(1, log.Count(emptyCurve));
        EXPECT_EQ(filter->GetInstanceID(), log.Entries().back().instanceID);
        EXPECT_EQ(2, filter->GetCustomCutoffCurve().GetKeyCount());
    }
    ScriptingObjectPtr gone = DestroyedWrapper(filter);
    LogCapture log;
    EXPECT_EQ("returned", CallAudioScript("LowPassBadCurve", {gone}, {0}));
    EXPECT_EQ(0, log.Entries().back().instanceID);
    EXPECT_EQ(kNullReference, CallAudioScript("LowPassResonance", {gone}));
}

TEST_F(AudioFilterScriptTest, TheOtherFiltersStoreWhatTheyAreGivenAndAnEchoDelaySaturates)
{
    AudioEchoFilter* echo = Add<AudioEchoFilter>("AudioEchoFilter");
    ASSERT_NE(nullptr, echo);
    struct Case
    {
        float delay;
        const char* result;
    };
    const Case cases[] = {{12.7f, "12"}, {-5.0f, "0"}, {std::nanf(""), "0"}, {1e10f, "4.2949673E+09"}, {500.0f, "500"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.result, CallAudioScript("EchoDelay", {GetManagedWrapper(echo)}, {c.delay})) << c.delay;
    EXPECT_EQ(500u, echo->GetDelay());

    AudioChorusFilter* chorus = Add<AudioChorusFilter>("AudioChorusFilter");
    ASSERT_NE(nullptr, chorus);
    EXPECT_EQ("0 5", CallAudioScript("Chorus", {GetManagedWrapper(chorus)}));
    // The feedback never looks at the component; the dry mix then raises.
    EXPECT_EQ(kNullReference, CallAudioScript("Chorus", {DestroyedWrapper(chorus)}));

    AudioHighPassFilter* highPass = Add<AudioHighPassFilter>("AudioHighPassFilter");
    AudioDistortionFilter* distortion = Add<AudioDistortionFilter>("AudioDistortionFilter");
    ASSERT_NE(nullptr, highPass);
    ASSERT_NE(nullptr, distortion);
    EXPECT_EQ("300 2 0.75", CallAudioScript("HighPassAndDistortion", {GetManagedWrapper(highPass), GetManagedWrapper(distortion)}));
    EXPECT_EQ(kNullReference, CallAudioScript("EchoDelay", {DestroyedWrapper(echo)}, {1}));
}

TEST_F(AudioFilterScriptTest, AReverbFiltersPresetUndoesItsFieldsAndNumbersOutsideTheTableAreTheUsers)
{
    AudioReverbFilter* filter = Add<AudioReverbFilter>("AudioReverbFilter");
    ASSERT_NE(nullptr, filter);
    ScriptingObjectPtr wrapper = GetManagedWrapper(filter);
    EXPECT_EQ("1: -1000 -200 3 1.49 5000", CallAudioScript("ReverbFilter", {wrapper}, {1}));
    for (float preset : {27.0f, 100.0f, -1.0f})
        EXPECT_EQ(std::to_string(int(preset)) + ": -500 -200 3 1.49 5000", CallAudioScript("ReverbFilter", {wrapper}, {preset}));
    EXPECT_EQ(kNullReference, CallAudioScript("ReverbFilter", {DestroyedWrapper(filter)}, {1}));
}

// Every accessor of a destroyed component raises the empty NullReferenceException, except the chorus
// feedback and the source's three properties that are gone, which never look at the component.
TEST_F(AudioFilterScriptTest, EveryAccessorOfADestroyedComponentRaisesButTheOnesThatNeverLookAtIt)
{
    struct Case
    {
        const char* className;
        const char* quiet;
    };
    const Case cases[] = {
        {"AudioSource", "get_maxVolume get_minVolume get_rolloffFactor set_maxVolume set_minVolume set_rolloffFactor"},
        {"AudioChorusFilter", "get_feedback set_feedback"},
        {"AudioReverbZone", ""},
        {"AudioLowPassFilter", "set_customCutoffCurve"},
        {"AudioHighPassFilter", ""},
        {"AudioDistortionFilter", ""},
        {"AudioEchoFilter", ""},
        {"AudioReverbFilter", ""},
    };
    for (const Case& c : cases)
    {
        Component* component = Add<Component>(c.className);
        ASSERT_NE(nullptr, component) << c.className;
        LogCapture log;
        EXPECT_EQ(c.quiet, CallAudioScript("AccessorsThatDoNotRaise", {DestroyedWrapper(component)})) << c.className;
    }
    AudioListener* listener = NewListener();
    ASSERT_NE(nullptr, listener);
    EXPECT_EQ("", CallAudioScript("AccessorsThatDoNotRaise", {DestroyedWrapper(listener)}));
    ScriptingObjectPtr clip = ScriptClip(100, 1);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ("", CallAudioScript("AccessorsThatDoNotRaise", {DestroyedWrapper(NativeClip(clip))}));
}

// ---- Microphones --------------------------------------------------------------------------------

SoundKit::Testing::Driver Microphone(const char* name, uint8_t guidByte)
{
    return NamedDriver(name, guidByte, 44100);
}

TEST_F(AudioScriptTest, MicrophonesOfOneNameAreNumberedAndRecordIntoNewClips)
{
    SoundKit::Testing::SetRecordDrivers({Microphone("Desk", 1), Microphone("Desk", 2), Microphone("Desk", 3)});
    EXPECT_EQ("Desk|Desk 1|Desk 2", CallAudioScript("Devices", {}));
    EXPECT_EQ(0u, CallAudioScript("Device", {ScriptingStringNew("Desk 1")}).find("False 0 "));

    LogCapture log;
    const std::string recorded = CallAudioScript("Record", {ScriptingStringNew("Desk 1")}, {1, 1, 8000});
    EXPECT_EQ("8000 1 True False", recorded);
    // A null or unknown name records from the default device; a length of 0 is refused first.
    EXPECT_EQ("8000 1 True False", CallAudioScript("Record", {nullptr}, {0, 1, 8000}));
    EXPECT_EQ("8000 1 True False", CallAudioScript("Record", {ScriptingStringNew("Elsewhere")}, {0, 1, 8000}));
    EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().message;
    EXPECT_EQ("null", CallAudioScript("Record", {nullptr}, {0, 0, 0}));
    EXPECT_EQ(1, log.Count("Length of the recording must be greater than zero (0)"));
    EXPECT_EQ(0, log.Count("Frequency must be greater than zero (0)"));

    // With no device nothing is recorded, and the lookups answer nothing.
    SoundKit::Testing::SetRecordDrivers({});
    EXPECT_EQ("", CallAudioScript("Devices", {}));
    EXPECT_EQ("False 0 -3 -3", CallAudioScript("Device", {nullptr}));
    EXPECT_EQ("null", CallAudioScript("Record", {nullptr}, {0, 1, 8000}));
}
} // namespace audio_binding_tests

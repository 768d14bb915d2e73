// The sample game's audio: the first scene's load reads the shared assets' preload list, which
// opens the bank of the clip "SampleTone" on the loading thread; once the scene is in, the clip's
// sound is loaded and its samples read back exactly as the bank holds them, and the camera's
// listener is the one the scene is heard from. The cube plays the tone on awake through one voice,
// which is gone by the time the player quits, and the mix the kit writes holds it to the bit.
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/Testing/SampleToneMix.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kSampleToneChildVariable = "ZANTH_PLAYER_SAMPLE_TONE_CHILD";
// The clip's local id in "sharedassets0.assets".
const int64_t kSampleToneLocalID = 440;

std::string SampleSharedAssetsPath()
{
    const std::string program = ZANTH_PLAYER_PROGRAM_PATH;
    return program.substr(0, program.rfind('/') + 1) + "ZanthPlayer_Data/sharedassets0.assets";
}

void ReportSampleTone()
{
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    if (persistent == nullptr)
        return;
    const int32_t id = persistent->InstanceIDFromPathAndFileID(SampleSharedAssetsPath(), kSampleToneLocalID);
    // Already in memory: the scene's load brought it, nothing here loads it.
    Object* object = Object::FindByInstanceID(id);
    if (object == nullptr || !object->IsDerivedFrom(g_AudioClipClassRecord))
    {
        printf("tone|SampleTone: not loaded\n");
        return;
    }
    AudioClip& clip = *static_cast<AudioClip*>(object);
    printf("tone|%s: %d channels, load type %d, preloaded %s, resource %s\n", clip.GetName(), clip.GetChannelCount(),
           clip.GetLoadType(), clip.GetPreloadAudioData() ? "yes" : "no", clip.GetResource().m_Source.c_str());
    printf("tone|load state %d, length %g s, frequency %u, %u frames\n", clip.GetLoadState(), clip.GetLengthSec(),
           clip.GetFrequency(), clip.GetSampleCount());
    const unsigned int frames = 22050;
    std::vector<float> data(static_cast<size_t>(frames) * 2, 1.0f);
    if (!clip.GetData(data.data(), frames, 0))
    {
        printf("tone|GetData failed\n");
        return;
    }
    // Left a 441 Hz square of a quarter (50 frames a half period), right silence, to the bit.
    unsigned int wrong = 0;
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        const float left = (frame / 50) % 2 == 0 ? 0.25f : -0.25f;
        if (data[frame * 2] != left || data[frame * 2 + 1] != 0.0f)
            ++wrong;
    }
    printf("tone|samples: first %g %g, at 50 %g %g, %u frames differ\n", data[0], data[1], data[100], data[101], wrong);
    // The scene is heard from the camera.
    AudioManager* audio = GetAudioManagerOrNull();
    const AudioListener* listener =
        audio != nullptr ? dynamic_cast<const AudioListener*>(audio->GetActiveListener()) : nullptr;
    printf("tone|active listener on %s\n",
           listener != nullptr && listener->GetGameObject() != nullptr ? listener->GetGameObject()->GetName() : "nothing");
    // The cube's source has started on awake; its voice waits for the manager's next update.
    SoundManager* sounds = GetSoundManager();
    dynamic_array<Object*> sources(kMemTempAlloc);
    CollectObjectsOfType(&g_AudioSourceClassRecord, sources, false);
    for (Object* object : sources)
    {
        const AudioSource& source = *static_cast<const AudioSource*>(object);
        const AudioClip* played = source.GetAudioClip();
        printf("tone|source on %s: %s, volume %g, blend %g, loop %s, playing %s, voices %d\n",
               source.GetGameObject() != nullptr ? source.GetGameObject()->GetName() : "nothing",
               played != nullptr ? played->GetName() : "no clip", source.GetVolume(), source.GetSpatialBlend(),
               source.GetLoop() ? "yes" : "no", source.IsPlaying() ? "yes" : "no",
               sounds != nullptr ? sounds->GetAllChannels().Count() : -1);
    }
}

void ReportVoicesAtQuit()
{
    SoundManager* sounds = GetSoundManager();
    printf("tone|voices at quit %d\n", sounds != nullptr ? sounds->GetAllChannels().Count() : -1);
}

std::string ToneLines(const std::string& output)
{
    return LinesMarkedWith(output, "tone|");
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerSampleToneChild, PlayTheSampleGameAndReport)
{
    if (getenv(kSampleToneChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerSampleTone.TheFirstScenePreloadsTheToneAndItsSamplesReadBackExactly";
    GetEngineCallbackLists().levelWasLoaded.Register(&ReportSampleTone);
    GetEngineCallbackLists().applicationQuit.Register(&ReportVoicesAtQuit);
    unsetenv("DISPLAY");
    std::string program = ZANTH_PLAYER_PROGRAM_PATH;
    std::string logSwitch = "-logfile";
    std::string logTarget = "-";
    std::string batch = "-batchmode";
    std::string noGraphics = "-nographics";
    char* arguments[] = {program.data(), logSwitch.data(), logTarget.data(), batch.data(), noGraphics.data(), nullptr};
    const int exitCode = PlayerMain(5, arguments);
    printf("tone|exit %d\n", exitCode);
    fflush(stdout);
    // The player's end has shut the services down that the test program's environments would shut
    // down again: the child ends here, as the player program does.
    _exit(exitCode == 0 ? 0 : 1);
}

TEST(PlayerSampleTone, TheFirstScenePreloadsTheToneAndItsSamplesReadBackExactly)
{
    if (getenv(kSampleToneChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    // The kit mixes into a file, so that the test needs no sound device. The player starts the
    // object model itself and registers each class once.
    const std::string wav = MakeTemporaryFolderForTest() + "/mix.wav";
    ChildProcessResult result = RunThisTestProgramInChild(
        kSampleToneChildVariable, "PlayerSampleToneChild.PlayTheSampleGameAndReport", nullptr,
        {{"ZANTH_SOUNDKIT_OUTPUT", "wav:" + wav}, {kChildStartsEngineVariable, "1"}});
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    EXPECT_EQ("SampleTone: 2 channels, load type 0, preloaded yes, resource sharedassets0.resource\n"
              "load state 3, length 0.5 s, frequency 44100, 22050 frames\n"
              "samples: first 0.25 0, at 50 -0.25 0, 0 frames differ\n"
              "active listener on Main Camera\n"
              "source on Cube: SampleTone, volume 0.5, blend 0, loop no, playing yes, voices 1\n"
              "voices at quit 0\n"
              "exit 0\n",
              ToneLines(result.standardOutput))
        << result.standardOutput << result.standardError;
    EXPECT_EQ(std::string::npos, result.standardOutput.find("conflicts with that of another class"))
        << result.standardOutput;

    // The mix: silence up to a kit block's start, the Music group's fader ramping in over that
    // block, then the tone's left at half volume times the group's -6 dB and its silent right, then
    // silence to the end.
    int channels = 0;
    const std::vector<float> mix = ReadFloatWav(wav, channels);
    ASSERT_EQ(2, channels);
    const size_t firstSounding = FirstSoundingFrame(mix);
    ASSERT_LT(firstSounding, mix.size() / 2) << "the mix is silent";
    EXPECT_EQ(1u, firstSounding % 1024) << firstSounding;
    const size_t first = ToneBlockStart(mix);
    EXPECT_EQ(0u, MixedToneFramesThatDiffer(mix, first, 0.125f, kSampleMusicGain));
    size_t loud = 0;
    for (size_t i = 2 * (first + 22050); i < mix.size(); ++i)
        loud += mix[i] != 0.0f ? 1 : 0;
    EXPECT_EQ(0u, loud);
}

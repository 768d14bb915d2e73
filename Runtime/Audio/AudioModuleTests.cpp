// The audio module: its class table, its registration into the global lists, the interface and the
// three player-loop hooks it installs and removes, the hooks' gates, the binding area it installs,
// and the interface's answers with and without an AudioManager.

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
// The video textures' classes in the test registry, beside the core's and the mixer's (which this
// program's mixer tests ask for): the class table's test finds all twenty.
#include "Runtime/Audio/Video/Testing/VideoTextureTestClasses.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// Records the operations the hooks reach.
class RecordingInterface final : public AudioInterface
{
public:
    void SetApplicationPause(bool) override {}
    void StopVideoTextures() override { trace += "stop "; }
    void FixedUpdate() override { trace += "fixed "; }
    void Update() override { trace += "update "; }
    void UpdateVideoTextures() override { trace += "video "; }
    std::string trace;
};

bool g_WorldPlaying = true;
bool g_Rendering = true;

TEST(AudioModule, RegistersItsEntriesOnceAndItsInterfaceInstallsAndRemovesTheThreeHooks)
{
    // The module registers once per process: in a child of its own, so that every run of this test
    // registers it for the first time.
    ChildProcessResult child = RunInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const uint32_t bindings = callbacks.moduleRegisterBindings.GetCount();
        const uint32_t initialize = callbacks.moduleInitialize.GetCount();
        const uint32_t cleanup = callbacks.moduleCleanup.GetCount();
        RegisterAudioModule();
        RegisterAudioModule();
        printf("%u %u %u %d %d %d", callbacks.moduleRegisterBindings.GetCount() - bindings,
               callbacks.moduleInitialize.GetCount() - initialize, callbacks.moduleCleanup.GetCount() - cleanup,
               callbacks.moduleInitialize.IsRegistered(&CreateAudioInterface) ? 1 : 0,
               callbacks.moduleCleanup.IsRegistered(&DestroyAudioInterface) ? 1 : 0, FindClassByID(11) != nullptr ? 1 : 0);
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    EXPECT_EQ("1 1 1 1 1 1", child.standardOutput);
    // The binding entry installs area 72 with its natives.
    RegisterAudioModuleBindings();
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(72);
    ASSERT_NE(nullptr, area);
    EXPECT_STREQ("Audio", area->name);
    EXPECT_NE(nullptr, area->registerArea);

    ASSERT_EQ(nullptr, GetAudioInterface());
    CreateAudioInterface();
    ASSERT_NE(nullptr, GetAudioInterface());
    EXPECT_EQ(&AudioFixedUpdateHook, GetPlayerLoopHook(35));
    EXPECT_EQ(&AudioUpdateHook, GetPlayerLoopHook(69));
    EXPECT_EQ(&VideoTextureUpdateHook, GetPlayerLoopHook(78));
    // Without an AudioManager the interface answers its neutral results.
    AudioInterface& audio = *GetAudioInterface();
    EXPECT_TRUE(audio.IsAudioDisabled());
    EXPECT_EQ(0, audio.GetOutputDriverCount());
    EXPECT_FALSE(audio.SetActiveOutputDriver(nullptr));
    audio.SetPreferredRecordDevice(nullptr);
    audio.Update();
    audio.FixedUpdate();
    audio.SetPause(true);
    audio.ApplyAudioSettings(0);
    audio.StopVideoTextures();
    audio.PauseVideoTextures();
    audio.CallVideoTextureHook1();
    audio.CallVideoTextureHook2();
    DestroyAudioInterface();
    EXPECT_EQ(nullptr, GetAudioInterface());
    EXPECT_EQ(nullptr, GetPlayerLoopHook(35));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(69));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(78));
    // Without an interface the cleanup still clears the hooks.
    SetPlayerLoopHook(69, &AudioUpdateHook);
    DestroyAudioInterface();
    EXPECT_EQ(nullptr, GetAudioInterface());
    EXPECT_EQ(nullptr, GetPlayerLoopHook(69));
}

TEST(AudioModule, TheFixedStepHookWaitsForAPlayingWorldAndTheVideoHookForRendering)
{
    RecordingInterface recording;
    SetAudioInterface(&recording);
    SetPlayerFrameQueries({[] { return g_WorldPlaying; }, [] { return g_Rendering; }, nullptr});
    g_WorldPlaying = false;
    AudioFixedUpdateHook();
    AudioUpdateHook();
    VideoTextureUpdateHook();
    EXPECT_EQ("update ", recording.trace);
    recording.trace.clear();
    g_WorldPlaying = true;
    g_Rendering = false;
    AudioFixedUpdateHook();
    AudioUpdateHook();
    VideoTextureUpdateHook();
    EXPECT_EQ("fixed update ", recording.trace);
    g_Rendering = true;
    SetPlayerFrameQueries({nullptr, nullptr, nullptr});
    SetAudioInterface(nullptr);
}

TEST(AudioModule, TheClassTableHoldsTheTwentyClassesInTheModulesOrderAndRegistersThoseThatExist)
{
    const int32_t order[kAudioClassRowCount] = {11, 81, 82, 83, 180, 271, 164, 165, 166, 167,
                                                168, 169, 170, 181, 240, 273, 272, 237, 152, 158};
    const AudioClassRow* table = GetAudioClassTable();
    int registered = 0;
    for (int i = 0; i < kAudioClassRowCount; ++i)
    {
        EXPECT_EQ(order[i], table[i].classID) << i;
        const ClassRecord* found = FindClassByID(table[i].classID);
        if (table[i].registerClass == nullptr)
        {
            EXPECT_EQ(nullptr, found) << table[i].name;
            continue;
        }
        ++registered;
        ASSERT_NE(nullptr, found) << table[i].name;
        EXPECT_STREQ(table[i].name, found->className);
    }
    EXPECT_EQ(20, registered);
}

TEST(AudioModule, SupportedExtensionsAreTheKitsFilesInAnyLetterCase)
{
    const struct
    {
        const char* extension;
        bool supported;
    } cases[] = {{"ogg", true}, {"OGG", true}, {"Wav", true}, {"it", true},  {"xM", true},   {"s3m", true},
                 {"MOD", true}, {"mp3", false}, {"mp2", false}, {"", false}, {"oggx", false}, {"og", false}};
    CreateAudioInterface();
    AudioInterface& audio = *GetAudioInterface();
    for (const auto& c : cases)
        EXPECT_EQ(c.supported, audio.IsSupportedAudioExtension(c.extension)) << c.extension;
    EXPECT_FALSE(audio.IsSupportedAudioExtension(nullptr));
    DestroyAudioInterface();
}

class AudioModuleWithManager : public AudioManagerFixture
{
};

TEST_F(AudioModuleWithManager, TheBypassOfAUnitGoesToTheKit)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    SoundKit::DSP* unit = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->createDSPByType(SoundKit::kDSPTypeLowpass, &unit));
    CreateAudioInterface();
    AudioFilterDSP& dsp = *reinterpret_cast<AudioFilterDSP*>(unit);
    EXPECT_EQ(SoundKit::kOK, GetAudioInterface()->SetDSPBypass(dsp, true));
    bool bypass = false;
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    EXPECT_EQ(SoundKit::kOK, GetAudioInterface()->SetDSPBypass(dsp, false));
    unit->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    DestroyAudioInterface();
    unit->release();
}

TEST_F(AudioModuleWithManager, TheInterfaceReachesTheManagerAndTheSoundManager)
{
    CreateAudioInterface();
    AudioInterface& audio = *GetAudioInterface();
    audio.ApplyAudioSettings(0);
    ASSERT_NE(nullptr, Kit());
    EXPECT_FALSE(audio.IsAudioDisabled());
    EXPECT_EQ(1, audio.GetOutputDriverCount());
    EXPECT_TRUE(audio.SetActiveOutputDriver(nullptr));
    const uint64_t before = KitClock();
    audio.Update();
    EXPECT_EQ(before + 1024, KitClock());
    audio.SetApplicationPause(true);
    EXPECT_TRUE(m_Manager->GetApplicationPause());
    audio.SetPause(true);
    EXPECT_TRUE(m_Manager->GetPause());
    audio.SetApplicationPause(false);
    audio.SetPause(false);
    EXPECT_NE(nullptr, GetSoundManager());
    DestroyAudioInterface();
}
} // namespace

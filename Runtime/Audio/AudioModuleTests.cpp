// The audio module: its registration into the global lists, the interface and the three player-loop
// hooks it installs and removes, the hooks' gates, and the interface's answers with and without an
// AudioManager.

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Testing/AudioTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Player/Hooks/ModuleInterfaces.h"
#include "Runtime/Player/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Records the operations the hooks reach.
class RecordingInterface final : public AudioInterface
{
public:
    void SetApplicationPause(bool) override {}
    void PlayerQuit() override {}
    void FixedUpdate() override { trace += "fixed "; }
    void Update() override { trace += "update "; }
    void UpdateVideoTextures() override { trace += "video "; }
    std::string trace;
};

bool g_WorldPlaying = true;
bool g_Rendering = true;

TEST(AudioModule, RegistersItsEntriesOnceAndItsInterfaceInstallsAndRemovesTheThreeHooks)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const uint32_t bindings = callbacks.moduleRegisterBindings.GetCount();
    const uint32_t initialize = callbacks.moduleInitialize.GetCount();
    const uint32_t cleanup = callbacks.moduleCleanup.GetCount();
    RegisterAudioModule();
    RegisterAudioModule();
    EXPECT_EQ(bindings + 1, callbacks.moduleRegisterBindings.GetCount());
    EXPECT_EQ(initialize + 1, callbacks.moduleInitialize.GetCount());
    EXPECT_EQ(cleanup + 1, callbacks.moduleCleanup.GetCount());
    EXPECT_TRUE(callbacks.moduleInitialize.IsRegistered(&CreateAudioInterface));
    EXPECT_TRUE(callbacks.moduleCleanup.IsRegistered(&DestroyAudioInterface));
    EXPECT_NE(nullptr, FindClassByID(11));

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

class AudioModuleWithManager : public AudioManagerFixture
{
};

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

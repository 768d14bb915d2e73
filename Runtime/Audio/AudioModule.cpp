#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/Hooks/ModuleInterfaces.h"
#include "Runtime/Player/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace
{
// What the rest of the engine reaches audio through. A data folder without an AudioManager plays
// silently: every operation then answers its neutral result.
class AudioModuleInterface final : public AudioInterface
{
public:
    void SetPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->SetPause(paused);
    }
    void SetApplicationPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->SetApplicationPause(paused);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->FixedUpdate();
    }
    void Update() override
    {
        AudioManager* manager = GetAudioManagerOrNull();
        if (manager == nullptr)
            return;
        manager->Update();
        if (SoundManager* sounds = GetSoundManager())
            sounds->Update();
    }
    // No video texture plays yet: nothing to stop or advance.
    void PlayerQuit() override {}
    void UpdateVideoTextures() override {}
    MovieTexture* CreateMovieTextureFromDownload(WWW& download) override { return NewMovieTextureFromDownload(download); }
    void ApplyAudioSettings(int mode) override
    {
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->AfterLoad(mode);
    }
    bool SetActiveOutputDriver(const SoundKit::GUID* guid) override
    {
        AudioManager* manager = GetAudioManagerOrNull();
        return manager != nullptr && manager->SelectOutputDevice(guid);
    }
    void SetPreferredRecordDevice(const SoundKit::GUID* guid) override
    {
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->SetPreferredRecordDevice(guid);
    }
    int GetOutputDriverCount() override
    {
        AudioManager* manager = GetAudioManagerOrNull();
        return manager != nullptr ? manager->GetOutputDriverCount() : 0;
    }
    bool IsAudioDisabled() override
    {
        const AudioManager* manager = GetAudioManagerOrNull();
        return manager == nullptr || manager->IsAudioDisabled();
    }
};

bool g_AudioModuleRegistered = false;
} // namespace

void RegisterAudioModule()
{
    if (g_AudioModuleRegistered)
        return;
    g_AudioModuleRegistered = true;
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(11) == nullptr)
        RegisterAudioClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterAudioModuleBindings);
    callbacks.moduleInitialize.Register(&CreateAudioInterface);
    callbacks.moduleCleanup.Register(&DestroyAudioInterface);
}

void RegisterAudioModuleBindings()
{
}

void CreateAudioInterface()
{
    if (GetAudioInterface() == nullptr)
        SetAudioInterface(ZANTH_NEW(AudioModuleInterface, kMemAudio)());
    SetPlayerLoopHook(kAudioFixedUpdatePosition, &AudioFixedUpdateHook);
    SetPlayerLoopHook(kAudioUpdatePosition, &AudioUpdateHook);
    SetPlayerLoopHook(kVideoTextureUpdatePosition, &VideoTextureUpdateHook);
}

void DestroyAudioInterface()
{
    SetPlayerLoopHook(kAudioFixedUpdatePosition, nullptr);
    SetPlayerLoopHook(kAudioUpdatePosition, nullptr);
    SetPlayerLoopHook(kVideoTextureUpdatePosition, nullptr);
    AudioInterface* audio = GetAudioInterface();
    SetAudioInterface(nullptr);
    ZANTH_DELETE(audio, kMemAudio);
}

void AudioFixedUpdateHook()
{
    if (QueryWorldPlayingThisFrame())
        GetAudioInterface()->FixedUpdate();
}

void AudioUpdateHook()
{
    GetAudioInterface()->Update();
}

void VideoTextureUpdateHook()
{
    GfxDevice* device = GetGfxDevice();
    if (QueryRenderingEnabled() && device != nullptr && device->IsValidState())
        GetAudioInterface()->UpdateVideoTextures();
}

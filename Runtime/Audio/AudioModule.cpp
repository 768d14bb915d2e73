#include "Runtime/Audio/AudioModule.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioCustomFilter.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"

#include <cstring>

// Generated from Bindings/Audio.bindings: hands area 72 with its natives to the bridge.
void InstallAudioScriptingBindings();

namespace audio_module
{
// What the rest of the engine reaches audio through. A data folder without an AudioManager plays
// silently: every operation then answers its neutral result. The video passes walk the player's
// video textures (VideoTextureList). Script filters are the
// module's AudioCustomFilter, their units the kit's: the interface's opaque unit is the kit's DSP.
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
    void StopVideoTextures() override { StopAndRestoreAllVideoTextures(); }
    void UpdateVideoTextures() override { UpdateAllVideoTextures(); }
    void PauseVideoTextures() override { PauseAllVideoTextures(); }
    void CallVideoTextureHook1() override { CallReservedHook1OnAll(); }
    void CallVideoTextureHook2() override { CallReservedHook2OnAll(); }
    MovieTexture* CreateMovieTextureFromDownload(WWW& download) override { return NewMovieTextureFromDownload(download); }
    // The download's stream flag plays the clip while it downloads; the 3D flag has no run-time
    // meaning for a clip, so downloads are never kept compressed.
    AudioClip* CreateAudioClipFromStream(AudioStreamSource& source, const char* url, bool threeD, bool stream,
                                         int audioType) override
    {
        (void)threeD;
        AudioClip* clip = static_cast<AudioClip*>(
            Object::CreateByFactory(&g_AudioClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (clip == nullptr)
            return nullptr;
        if (clip->GetLegacyData() == nullptr)
            clip->CreateLegacyData();
        clip->ResetToDefaults();
        if (clip->InitStream(&source, url, nullptr, stream, false, audioType))
            return clip;
        DestroyObjectNow(clip);
        return nullptr;
    }
    bool IsSupportedAudioExtension(const char* extension) override { return IsSupportedAudioFileExtension(extension); }
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour& behaviour) override
    {
        return ZANTH_NEW(AudioCustomFilter, kMemAudio)(behaviour);
    }
    AudioFilterDSP* GetCustomFilterDSP(AudioCustomFilter& filter) override
    {
        return reinterpret_cast<AudioFilterDSP*>(filter.GetOrCreateDSP());
    }
    AudioFilterDSP* GetExistingCustomFilterDSP(AudioCustomFilter& filter) override
    {
        return reinterpret_cast<AudioFilterDSP*>(filter.GetDSP());
    }
    void DestroyCustomFilter(AudioCustomFilter* filter) override
    {
        if (filter == nullptr)
            return;
        // The mixing thread may be inside the filter's read: the unit goes first, then the wait.
        filter->ReleaseDSP();
        filter->WaitForCallback();
        ZANTH_DELETE(filter, kMemAudio);
    }
    int SetDSPBypass(AudioFilterDSP& dsp, bool bypass) override
    {
        // The module's units are the kit's.
        return reinterpret_cast<SoundKit::DSP*>(&dsp)->setBypass(bypass);
    }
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

constinit bool g_AudioModuleRegistered = false;
} // namespace audio_module

using namespace audio_module;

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
    InstallAudioScriptingBindings();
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
    // The interface has no state: its memory is freed without a destructor.
    AudioInterface* audio = GetAudioInterface();
    FreeWithLabel(audio, kMemAudio);
    SetAudioInterface(nullptr);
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

bool IsSupportedAudioFileExtension(const char* extension)
{
    if (extension == nullptr)
        return false;
    static const char* const kSupported[] = {"ogg", "wav", "it", "xm", "s3m", "mod"};
    char lowered[8] = {};
    const size_t length = strlen(extension);
    if (length == 0 || length >= sizeof(lowered))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = extension[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const char* supported : kSupported)
    {
        if (strcmp(lowered, supported) == 0)
            return true;
    }
    return false;
}

#pragma once
// Benchmark support for the audio module: the object model with the audio core's classes, game objects
// with transforms and their messages, and a running AudioManager on the kit's buffer output, made
// once per program for every benchmark of the binary.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioCoreClasses.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/Testing/AudioCoreClassTable.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

// False when no sound system runs. The virtual voice count is the kit's largest, so that a
// thousand sources each get a channel.
inline bool StartAudioBenchmarks()
{
    static bool started = false;
    static bool running = false;
    if (started)
        return running;
    started = true;
    ExecuteRuntimeInitializations();
    Transform::InstallClassHooks();
    RegisterCoreClasses();
    RegisterAudioCoreClasses(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Transform::InitializeClass();
    AudioSource::InitializeClass();
    table.ResolveHandlers();
    SoundKit::Testing::SetAutomaticOutput(SoundKit::kOutputBufferNRT);
    AudioManager* manager =
        static_cast<AudioManager*>(Object::CreateByFactory(&g_AudioManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (manager == nullptr)
        return false;
    manager->ResetToDefaults();
    manager->SetVirtualVoiceCount(4000);
    manager->SetRealVoiceCount(255);
    SetGlobalManager(kAudioManagerSlot, manager);
    manager->AfterLoad(0);
    running = GetSoundManager() != nullptr;
    return running;
}

// A clip whose sound the benchmark sets.
class BenchClip : public AudioClip
{
public:
    BenchClip(MemoryLabel label, ObjectCreationMode mode) : AudioClip(label, mode) {}
    void SetSound(const SoundHandle& sound) { m_Sound = sound; }
    void SetChannels(int channels) { m_Channels = channels; }
};

inline BenchClip* NewBenchClip()
{
    BenchClip* clip = static_cast<BenchClip*>(ObjectFactory<BenchClip>(kMemBaseObject, kCreateAndRegister));
    if (clip != nullptr)
        Object::AssignInstanceID(clip);
    return clip;
}

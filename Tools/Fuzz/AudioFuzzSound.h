#pragma once
// What the audio fuzzers share: an audio manager made as the global managers' load makes it, whose
// kit mixes into the buffer output (no sound card), with the file system its clips read through,
// and the window of that output an input keeps. Aborts when the kit cannot start, since every input
// would then test nothing.

#include "Platform/SoundKit/Testing.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <cstdlib>

namespace AudioFuzz
{
inline AudioManager* StartSound()
{
    CreateFileSystem();
    SoundKit::Testing::SetAutomaticOutput(SoundKit::kOutputBufferNRT);
    AudioManager* manager = ObjectFuzz::NewObject<AudioManager>(g_AudioManagerClassRecord);
    manager->ResetToDefaults();
    SetGlobalManager(kAudioManagerSlot, manager);
    manager->AfterLoad(0);
    if (manager->GetFMODSystem() == nullptr)
        abort();
    return manager;
}

// The buffer output keeps every block it mixes; an input calls this first, so that only the last
// input's sound is held and a long campaign does not grow by every input's blocks.
inline void ForgetMixedSound(AudioManager& manager)
{
    SoundKit::Testing::ClearBufferOutput(manager.GetFMODSystem());
}
} // namespace AudioFuzz

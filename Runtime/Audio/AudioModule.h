#pragma once
// The audio module: its registration (the audio classes from the module's table, then its binding,
// initialise and cleanup entries in the global callback lists), the AudioInterface it publishes
// while the engine runs, and its three player-loop hooks: position 35 (the AudioManager's
// fixed-step update while the world plays), 69 (the AudioManager's frame update, then the
// SoundManager's) and 78 (the video textures' frame work while rendering on a valid device). Main
// thread.

class AudioInterface;

// Once per process; the player adds it with AddModuleRegistration.
void RegisterAudioModule();
// Installs the module's binding area (72, "Audio"), which registers at once when the scripting
// runtime has registered its own.
void RegisterAudioModuleBindings();
// Publishes the interface (label "Audio") and installs the three hooks; DestroyAudioInterface
// clears the hooks first, then frees the interface and publishes null.
void CreateAudioInterface();
void DestroyAudioInterface();

void AudioFixedUpdateHook();
void AudioUpdateHook();
void VideoTextureUpdateHook();

// "ogg", "wav", "it", "xm", "s3m", "mod" in any ASCII letter case.
bool IsSupportedAudioFileExtension(const char* extension);

enum
{
    kAudioFixedUpdatePosition = 35,
    kAudioUpdatePosition = 69,
    kVideoTextureUpdatePosition = 78,
};

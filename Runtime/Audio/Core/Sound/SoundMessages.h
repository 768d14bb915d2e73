#pragma once
// Every text the sound layer prints, and its one check of kit results. Logs and tools match these
// texts, so they stay exactly as they are (the trailing newline of two of them included).

#include <cstdint>

namespace SoundKit
{
typedef int32_t Result;
}

namespace SoundMessages
{
// The reporting paths of the kit check: voices report as the channel unit, the rest as the manager.
inline constexpr const char* kChannelSource = "Runtime/Audio/sound/SoundChannel";
inline constexpr const char* kManagerSource = "Runtime/Audio/sound/SoundManager";
// The listener reports its filter chain as its own unit.
inline constexpr const char* kListenerSource = "Runtime/Audio/AudioListener";
// The source reports its routing and 3D calls as its own unit, the re-evaluation of its voices'
// 3D state as its callbacks' unit.
inline constexpr const char* kAudioSourceSource = "Runtime/Audio/AudioSource";
inline constexpr const char* kAudioSourceCallbacksSource = "Runtime/Audio/AudioSource.Callbacks";
// Script filters report their units' creation and release as their own unit, at those lines.
inline constexpr const char* kAudioCustomFilterSource = "Runtime/Audio/AudioCustomFilter";
inline constexpr int kAudioCustomFilterCreateLine = 86;
inline constexpr int kAudioCustomFilterReleaseLine = 107;
// A script filter one of a game object's AudioSource and AudioListener already uses.
inline constexpr const char* kCustomFilterSharedBySourceAndListener =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
    "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to "
    "this.";

inline constexpr const char* kErrorExecuting = "%s(%d) : Error executing %s (%s)";
inline constexpr const char* kNotMainThread = "Function %s may only be called from main thread!";
inline constexpr const char* kOutOfChannels = "Ran out of virtual channels. Sound will not be played.";
inline constexpr const char* kStreamingOverload = "Streaming system overload -- deferring playback. FMOD Error: %s";
inline constexpr const char* kCouldNotPlay = "Sound could not be played. FMOD Error: %s";
inline constexpr const char* kCannotCreateSound = "Error: Cannot create FMOD::Sound instance for resource %s, (%s)";
inline constexpr const char* kPlayDisposed = "Error: Trying to play disposed sound!\n";

inline constexpr const char* kSetDataOnStream =
    "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback "
    "was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to "
    "DecompressOnLoad on the AudioClip will allow modification of the data.";
inline constexpr const char* kGetDataFromStream =
    "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback "
    "was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to "
    "DecompressOnLoad on the AudioClip will allow modification of the data.";
inline constexpr const char* kSetDataOnShared = "Cannot set data on shared sample";
inline constexpr const char* kSetDataOnCompressed =
    "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.";
inline constexpr const char* kGetDataOnCompressed =
    "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.";
inline constexpr const char* kDataTooLong = "Data too long to fit the audioclip: %s. %i sample(s) discarded";
inline constexpr const char* kDataLonger = "Data longer than the AudioClip: %s. %i sample(s) copied";
inline constexpr const char* kArrayTooSmall = "Array can not hold the number of samples (%d)";
} // namespace SoundMessages

// The check-and-log form: a failed kit call is logged as an error "%s(%d) : Error executing %s (%s)"
// with the reporting path, the line of the call, the call's text and the kit's text for the result
// (entry line 16, no file name, no context); the caller goes on. Answers the result.
SoundKit::Result LogSoundKitFailure(SoundKit::Result result, const char* path, int line, const char* call);

// Every kit call of the sound layer passes here: success costs a test.
inline SoundKit::Result CheckSoundKitResult(SoundKit::Result result, const char* path, int line, const char* call)
{
    if (__builtin_expect(result == 0, 1))
        return result;
    return LogSoundKitFailure(result, path, line, call);
}

#define SOUND_KIT_CHECK(path, result, call) CheckSoundKitResult((result), (path), __LINE__, (call))

// An error or warning of the sound layer: no file name, the context object's instance id or 0.
void LogSoundError(const char* message, int32_t contextInstanceID);
void LogSoundWarning(const char* message, int32_t contextInstanceID);

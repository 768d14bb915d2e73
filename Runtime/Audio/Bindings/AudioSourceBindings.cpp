// The natives of area 72 for AudioSource: each forwards to the source's own operation and keeps
// nothing. Where a call must refuse or report an argument before it looks at the source (the
// deprecated delay of Play, an unusable pitch or curve, a missing one-shot clip), it does so first
// and tests the source after, so the report reaches the log even for a destroyed source. The three
// properties scripts once had (minVolume, maxVolume, rolloffFactor) only say they are gone.
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Bindings/AudioBindingObjects.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"

#include <cmath>
#include <cstdint>

namespace
{
const char* const kPlayDelayDeprecated =
    "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";
const char* const kInfinitePitch = "Attempt to set pitch to infinite value from script ignored!";
const char* const kNaNPitch = "Attempt to set pitch to NaN value from script ignored!";
const char* const kUnknownGetCurveType = "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.";
const char* const kUnknownSetCurveType = "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.";
const char* const kEmptyCurve = "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.";
const char* const kRolloffFactorGone = "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char* const kMaxVolumeGone = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char* const kMinVolumeGone = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";

// The old optional delay of Play counted frames at 44100 Hz, whatever the output rate; negated, it
// is a delay for AudioSource::Play.
constexpr double kNegativeSecondsPerDelayFrame = -2.2675736961451248e-05;

// Reports about a call go against the source, or no object once it is gone.
void LogAgainstSource(const char* message, int32_t mode, ScriptingObject* self)
{
    EmitLogMessage(message, 0, "", 0, mode, GetInstanceIDOfManagedObject(self), 0, 0);
}

bool IsCurveType(int32_t type)
{
    return type >= AudioSource::kCurveCustomRolloff && type <= AudioSource::kCurveSpread;
}
} // namespace

// ---- Volume, pitch, position, clip and group -----------------------------------------------------

float AudioSource_Get_Custom_PropVolume(AudioSource& self)
{
    return self.GetVolume();
}

void AudioSource_Set_Custom_PropVolume(AudioSource& self, float value)
{
    self.SetVolume(value);
}

float AudioSource_Get_Custom_PropPitch(AudioSource& self)
{
    return self.GetPitch();
}

void AudioSource_Set_Custom_PropPitch(ScriptingObject* self, float value)
{
    if (std::isinf(value))
        return LogAgainstSource(kInfinitePitch, kLogModeWarning, self);
    if (std::isnan(value))
        return LogAgainstSource(kNaNPitch, kLogModeWarning, self);
    NativeObjectOrRaise<AudioSource>(self).SetPitch(value);
}

float AudioSource_Get_Custom_PropTime(AudioSource& self)
{
    return self.GetTime();
}

void AudioSource_Set_Custom_PropTime(AudioSource& self, float value)
{
    self.SetTime(value);
}

int32_t AudioSource_Get_Custom_PropTimeSamples(AudioSource& self)
{
    return static_cast<int32_t>(self.GetTimeSamples());
}

void AudioSource_Set_Custom_PropTimeSamples(AudioSource& self, int32_t value)
{
    self.SetTimeSamples(static_cast<uint32_t>(value));
}

ScriptingObject* AudioSource_Get_Custom_PropClip(AudioSource& self)
{
    return AudioWrapperOfInstanceID(self.GetAudioClipInstanceID());
}

// A destroyed clip counts as none: the source lets go of its clip.
void AudioSource_Set_Custom_PropClip(ScriptingObject* self, ScriptingObject* value)
{
    AudioClip* clip = AudioNativeOrNull<AudioClip>(value, g_AudioClipClassRecord);
    NativeObjectOrRaise<AudioSource>(self).SetAudioClip(clip);
}

ScriptingObject* AudioSource_Get_Custom_PropOutputAudioMixerGroup(AudioSource& self)
{
    return AudioWrapperOfInstanceID(self.GetOutputAudioMixerGroupInstanceID());
}

void AudioSource_Set_Custom_PropOutputAudioMixerGroup(ScriptingObject* self, ScriptingObject* value)
{
    const int32_t group = GetInstanceIDOfManagedObject(value);
    NativeObjectOrRaise<AudioSource>(self).SetOutputAudioMixerGroupInstanceID(group);
}

// ---- Playing and scheduling ---------------------------------------------------------------------

void AudioSource_CUSTOM_Play(ScriptingObject* self, uint64_t delay)
{
    if (delay != 0)
        LogAgainstSource(kPlayDelayDeprecated, kLogModeWarning, self);
    AudioSource& source = NativeObjectOrRaise<AudioSource>(self);
    // A delay of 0 gives minus zero, which starts at once.
    source.Play(static_cast<double>(delay) * kNegativeSecondsPerDelayFrame);
}

void AudioSource_CUSTOM_PlayDelayed(ScriptingObject* self, float delay)
{
    const double start = delay < 0.0f ? 0.0 : -static_cast<double>(delay);
    NativeObjectOrRaise<AudioSource>(self).Play(start);
}

// A past or negative time starts at the next audio update, never as a delay.
void AudioSource_CUSTOM_PlayScheduled(ScriptingObject* self, double time)
{
    const double start = time < 0.0 ? 0.0 : time;
    NativeObjectOrRaise<AudioSource>(self).Play(start);
}

void AudioSource_CUSTOM_SetScheduledStartTime(AudioSource& self, double time)
{
    self.SetScheduledStartTime(time);
}

void AudioSource_CUSTOM_SetScheduledEndTime(AudioSource& self, double time)
{
    self.SetScheduledEndTime(time);
}

void AudioSource_CUSTOM_Stop(AudioSource& self)
{
    self.Stop(true);
}

void AudioSource_CUSTOM_INTERNAL_CALL_Pause(AudioSource& self)
{
    self.Pause();
}

void AudioSource_CUSTOM_INTERNAL_CALL_UnPause(AudioSource& self)
{
    self.UnPause();
}

bool AudioSource_Get_Custom_PropIsPlaying(AudioSource& self)
{
    return self.IsPlaying();
}

bool AudioSource_Get_Custom_PropIsVirtual(AudioSource& self)
{
    return self.IsVirtual();
}

// Without a clip there is nothing to fire: the call returns before it looks at the source.
void AudioSource_CUSTOM_PlayOneShot(ScriptingObject* self, ScriptingObject* clip, float volumeScale)
{
    AudioClip* native = AudioNativeOrNull<AudioClip>(clip, g_AudioClipClassRecord);
    if (native == nullptr)
        return;
    NativeObjectOrRaise<AudioSource>(self).PlayOneShot(*native, volumeScale);
}

// ---- Properties ---------------------------------------------------------------------------------

#define AUDIO_SOURCE_FLAG(Name)                                                                                        \
    bool AudioSource_Get_Custom_Prop##Name(AudioSource& self) { return self.Get##Name(); }                             \
    void AudioSource_Set_Custom_Prop##Name(AudioSource& self, uint8_t value) { self.Set##Name(value != 0); }
#define AUDIO_SOURCE_VALUE(Type, Name)                                                                                 \
    Type AudioSource_Get_Custom_Prop##Name(AudioSource& self) { return self.Get##Name(); }                             \
    void AudioSource_Set_Custom_Prop##Name(AudioSource& self, Type value) { self.Set##Name(value); }

AUDIO_SOURCE_FLAG(Loop)
AUDIO_SOURCE_FLAG(IgnoreListenerVolume)
AUDIO_SOURCE_FLAG(PlayOnAwake)
AUDIO_SOURCE_FLAG(IgnoreListenerPause)
AUDIO_SOURCE_VALUE(int32_t, VelocityUpdateMode)
AUDIO_SOURCE_VALUE(float, PanStereo)
AUDIO_SOURCE_VALUE(float, SpatialBlend)
AUDIO_SOURCE_FLAG(Spatialize)
AUDIO_SOURCE_FLAG(SpatializePostEffects)
AUDIO_SOURCE_VALUE(float, ReverbZoneMix)
AUDIO_SOURCE_FLAG(BypassEffects)
AUDIO_SOURCE_FLAG(BypassListenerEffects)
AUDIO_SOURCE_FLAG(BypassReverbZones)
AUDIO_SOURCE_VALUE(float, DopplerLevel)
AUDIO_SOURCE_VALUE(float, Spread)
AUDIO_SOURCE_VALUE(int32_t, Priority)
AUDIO_SOURCE_FLAG(Mute)
AUDIO_SOURCE_VALUE(float, MinDistance)
AUDIO_SOURCE_VALUE(float, MaxDistance)
AUDIO_SOURCE_VALUE(int32_t, RolloffMode)

#undef AUDIO_SOURCE_FLAG
#undef AUDIO_SOURCE_VALUE

// ---- Curves -------------------------------------------------------------------------------------

// The curve's keys are checked first, so an empty or null curve is refused whatever the type.
void AudioSource_CUSTOM_SetCustomCurve(ScriptingObject* self, int32_t type, ScriptingObject* curve)
{
    const AnimationCurve* native = NativeCurveOfManaged(curve);
    if (native == nullptr || native->GetKeyCount() == 0)
        return LogAgainstSource(kEmptyCurve, kLogModeError, self);
    if (!IsCurveType(type))
        return LogAgainstSource(kUnknownSetCurveType, kLogModeError, self);
    NativeObjectOrRaise<AudioSource>(self).SetCustomCurve(static_cast<AudioSource::CurveType>(type), *native);
}

// A new managed curve owning a copy of the source's; its constructor does not run.
ScriptingObject* AudioSource_CUSTOM_GetCustomCurve(ScriptingObject* self, int32_t type)
{
    if (!IsCurveType(type))
    {
        LogAgainstSource(kUnknownGetCurveType, kLogModeError, self);
        return nullptr;
    }
    const AudioSource& source = NativeObjectOrRaise<AudioSource>(self);
    return NewManagedCurveOwning(
        source.GetCustomCurve(static_cast<AudioSource::CurveType>(type), kMemScriptingNativeRuntime));
}

// ---- Output, spectrum and spatializer -----------------------------------------------------------

void AudioSource_CUSTOM_GetOutputDataHelper(AudioSource& self, ScriptingObject* samples, int32_t channel)
{
    const uintptr_t count = GetScriptingArraySize(samples);
    float* first = count > 0 ? static_cast<float*>(GetScriptingArrayFirstElementPtr(samples)) : nullptr;
    self.GetOutputDataHelper(first, static_cast<int>(count), channel);
}

void AudioSource_CUSTOM_GetSpectrumDataHelper(AudioSource& self, ScriptingObject* samples, int32_t channel,
                                              int32_t window)
{
    const uintptr_t count = GetScriptingArraySize(samples);
    float* first = count > 0 ? static_cast<float*>(GetScriptingArrayFirstElementPtr(samples)) : nullptr;
    self.GetSpectrumDataHelper(first, static_cast<int>(count), channel, window);
}

bool AudioSource_CUSTOM_SetSpatializerFloat(AudioSource& self, int32_t index, float value)
{
    return self.SetSpatializerFloat(index, value);
}

bool AudioSource_CUSTOM_GetSpatializerFloat(AudioSource& self, int32_t index, float* value)
{
    return self.GetSpatializerFloat(index, value);
}

// ---- The properties scripts once had ------------------------------------------------------------

float AudioSource_Get_Custom_PropMinVolume(ScriptingObject*)
{
    EmitLogMessage(kMinVolumeGone, 0, "", 0, kLogModeError, 0, 0, 0);
    return 0.0f;
}

void AudioSource_Set_Custom_PropMinVolume(ScriptingObject*, float)
{
    EmitLogMessage(kMinVolumeGone, 0, "", 0, kLogModeError, 0, 0, 0);
}

float AudioSource_Get_Custom_PropMaxVolume(ScriptingObject*)
{
    EmitLogMessage(kMaxVolumeGone, 0, "", 0, kLogModeError, 0, 0, 0);
    return 0.0f;
}

void AudioSource_Set_Custom_PropMaxVolume(ScriptingObject*, float)
{
    EmitLogMessage(kMaxVolumeGone, 0, "", 0, kLogModeError, 0, 0, 0);
}

float AudioSource_Get_Custom_PropRolloffFactor(ScriptingObject*)
{
    EmitLogMessage(kRolloffFactorGone, 0, "", 0, kLogModeError, 0, 0, 0);
    return 0.0f;
}

void AudioSource_Set_Custom_PropRolloffFactor(ScriptingObject*, float)
{
    EmitLogMessage(kRolloffFactorGone, 0, "", 0, kLogModeError, 0, 0, 0);
}

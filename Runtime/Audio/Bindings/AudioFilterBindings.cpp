// The natives of area 72 for the reverb zone and the built-in filters. Each property forwards to the
// component, which stores the value (a zone limits all its fields) and pushes its parameters to
// its kit unit. What scripts can hand in that the components cannot take is settled here: an echo
// delay outside the unsigned range saturates, a cutoff that is not a number changes nothing, and a
// cutoff curve without keys is refused before the filter is looked at. The chorus feedback is
// gone: it reads 0 and ignores writes, whatever the component.
#include "Runtime/Audio/Core/AudioBuiltinFilters.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/AudioReverbFilter.h"
#include "Runtime/Audio/Core/AudioReverbZone.h"
#include "Runtime/Audio/Bindings/AudioBindingObjects.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"

#include <cmath>
#include <cstdint>

namespace
{
const char* const kEmptyCutoffCurve =
    "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.";

// The unsigned milliseconds of a script's float: truncated, with NaN and negatives at 0 and values
// past the range at its end, since the plain conversion is undefined there.
uint32_t DelayMilliseconds(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}
} // namespace

// ---- AudioReverbZone ----------------------------------------------------------------------------

#define REVERB_ZONE_PROPERTY(Type, Name, Property)                                                                     \
    Type AudioReverbZone_Get_Custom_Prop##Name(AudioReverbZone& self) { return self.Get(AudioReverbZone::Property); }  \
    void AudioReverbZone_Set_Custom_Prop##Name(AudioReverbZone& self, Type value) { self.Set(AudioReverbZone::Property, value); }

float AudioReverbZone_Get_Custom_PropMinDistance(AudioReverbZone& self)
{
    return self.GetMinDistance();
}

void AudioReverbZone_Set_Custom_PropMinDistance(AudioReverbZone& self, float value)
{
    self.SetMinDistance(value);
}

float AudioReverbZone_Get_Custom_PropMaxDistance(AudioReverbZone& self)
{
    return self.GetMaxDistance();
}

void AudioReverbZone_Set_Custom_PropMaxDistance(AudioReverbZone& self, float value)
{
    self.SetMaxDistance(value);
}

int32_t AudioReverbZone_Get_Custom_PropReverbPreset(AudioReverbZone& self)
{
    return self.GetReverbPreset();
}

void AudioReverbZone_Set_Custom_PropReverbPreset(AudioReverbZone& self, int32_t value)
{
    self.SetReverbPreset(value);
}

REVERB_ZONE_PROPERTY(int32_t, Room, kRoom)
REVERB_ZONE_PROPERTY(int32_t, RoomHF, kRoomHF)
REVERB_ZONE_PROPERTY(int32_t, RoomLF, kRoomLF)
REVERB_ZONE_PROPERTY(float, DecayTime, kDecayTime)
REVERB_ZONE_PROPERTY(float, DecayHFRatio, kDecayHFRatio)
REVERB_ZONE_PROPERTY(int32_t, Reflections, kReflections)
REVERB_ZONE_PROPERTY(float, ReflectionsDelay, kReflectionsDelay)
REVERB_ZONE_PROPERTY(int32_t, Reverb, kReverb)
REVERB_ZONE_PROPERTY(float, ReverbDelay, kReverbDelay)
REVERB_ZONE_PROPERTY(float, HFReference, kHFReference)
REVERB_ZONE_PROPERTY(float, LFReference, kLFReference)
REVERB_ZONE_PROPERTY(float, RoomRolloffFactor, kRoomRolloffFactor)
REVERB_ZONE_PROPERTY(float, Diffusion, kDiffusion)
REVERB_ZONE_PROPERTY(float, Density, kDensity)

#undef REVERB_ZONE_PROPERTY

// ---- AudioLowPassFilter -------------------------------------------------------------------------

float AudioLowPassFilter_Get_Custom_PropCutoffFrequency(AudioLowPassFilter& self)
{
    return self.GetCutoffFrequency();
}

// A frequency that is not finite has no key to store; the curve stays as it was.
void AudioLowPassFilter_Set_Custom_PropCutoffFrequency(AudioLowPassFilter& self, float value)
{
    if (std::isfinite(value))
        self.SetCutoffFrequency(value);
}

ScriptingObject* AudioLowPassFilter_Get_Custom_PropCustomCutoffCurve(AudioLowPassFilter& self)
{
    return NewManagedCurveOwning(self.CopyCustomCutoffCurve(kMemScriptingNativeRuntime));
}

void AudioLowPassFilter_Set_Custom_PropCustomCutoffCurve(ScriptingObject* self, ScriptingObject* value)
{
    const AnimationCurve* curve = NativeCurveOfManaged(value);
    if (curve == nullptr || curve->GetKeyCount() == 0)
    {
        EmitLogMessage(kEmptyCutoffCurve, 0, "", 0, kLogModeError, GetInstanceIDOfManagedObject(self), 0, 0);
        return;
    }
    NativeObjectOrRaise<AudioLowPassFilter>(self).SetCustomCutoffCurve(*curve);
}

float AudioLowPassFilter_Get_Custom_PropLowpassResonanceQ(AudioLowPassFilter& self)
{
    return self.GetLowpassResonanceQ();
}

void AudioLowPassFilter_Set_Custom_PropLowpassResonanceQ(AudioLowPassFilter& self, float value)
{
    self.SetLowpassResonanceQ(value);
}

// ---- The other built-in filters -----------------------------------------------------------------

#define FILTER_PROPERTY(Class, Name)                                                                                   \
    float Class##_Get_Custom_Prop##Name(Class& self) { return self.Get##Name(); }                                      \
    void Class##_Set_Custom_Prop##Name(Class& self, float value) { self.Set##Name(value); }
#define TABLE_PROPERTY(Class, Name, Property)                                                                          \
    float Class##_Get_Custom_Prop##Name(Class& self) { return self.Get(Class::Property); }                             \
    void Class##_Set_Custom_Prop##Name(Class& self, float value) { self.Set(Class::Property, value); }

FILTER_PROPERTY(AudioHighPassFilter, CutoffFrequency)
FILTER_PROPERTY(AudioHighPassFilter, HighpassResonanceQ)
FILTER_PROPERTY(AudioDistortionFilter, DistortionLevel)

float AudioEchoFilter_Get_Custom_PropDelay(AudioEchoFilter& self)
{
    return static_cast<float>(self.GetDelay());
}

void AudioEchoFilter_Set_Custom_PropDelay(AudioEchoFilter& self, float value)
{
    self.SetDelay(DelayMilliseconds(value));
}

FILTER_PROPERTY(AudioEchoFilter, DecayRatio)
FILTER_PROPERTY(AudioEchoFilter, DryMix)
FILTER_PROPERTY(AudioEchoFilter, WetMix)

TABLE_PROPERTY(AudioChorusFilter, DryMix, kDryMix)
TABLE_PROPERTY(AudioChorusFilter, WetMix1, kWetMix1)
TABLE_PROPERTY(AudioChorusFilter, WetMix2, kWetMix2)
TABLE_PROPERTY(AudioChorusFilter, WetMix3, kWetMix3)
TABLE_PROPERTY(AudioChorusFilter, Delay, kDelay)
TABLE_PROPERTY(AudioChorusFilter, Rate, kRate)
TABLE_PROPERTY(AudioChorusFilter, Depth, kDepth)

float AudioChorusFilter_Get_Custom_PropFeedback(ScriptingObject*)
{
    return 0.0f;
}

void AudioChorusFilter_Set_Custom_PropFeedback(ScriptingObject*, float)
{
}

// ---- AudioReverbFilter --------------------------------------------------------------------------

int32_t AudioReverbFilter_Get_Custom_PropReverbPreset(AudioReverbFilter& self)
{
    return self.GetReverbPreset();
}

void AudioReverbFilter_Set_Custom_PropReverbPreset(AudioReverbFilter& self, int32_t value)
{
    self.SetReverbPreset(value);
}

TABLE_PROPERTY(AudioReverbFilter, DryLevel, kDryLevel)
TABLE_PROPERTY(AudioReverbFilter, Room, kRoom)
TABLE_PROPERTY(AudioReverbFilter, RoomHF, kRoomHF)
TABLE_PROPERTY(AudioReverbFilter, RoomRolloff, kRoomRolloff)
TABLE_PROPERTY(AudioReverbFilter, DecayTime, kDecayTime)
TABLE_PROPERTY(AudioReverbFilter, DecayHFRatio, kDecayHFRatio)
TABLE_PROPERTY(AudioReverbFilter, ReflectionsLevel, kReflectionsLevel)
TABLE_PROPERTY(AudioReverbFilter, ReflectionsDelay, kReflectionsDelay)
TABLE_PROPERTY(AudioReverbFilter, ReverbLevel, kReverbLevel)
TABLE_PROPERTY(AudioReverbFilter, ReverbDelay, kReverbDelay)
TABLE_PROPERTY(AudioReverbFilter, Diffusion, kDiffusion)
TABLE_PROPERTY(AudioReverbFilter, Density, kDensity)
TABLE_PROPERTY(AudioReverbFilter, HfReference, kHFReference)
TABLE_PROPERTY(AudioReverbFilter, RoomLF, kRoomLF)
TABLE_PROPERTY(AudioReverbFilter, LfReference, kLFReference)

#undef FILTER_PROPERTY
#undef TABLE_PROPERTY

#include "Runtime/Audio/Core/AudioSource.h"

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioCurves.h"
#include "Runtime/Audio/Core/AudioMixerHooks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"

#include <cmath>

constinit ClassRecord g_AudioSourceClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace audio_source
{
const char* const kInfinitePitch = "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!";
const char* const kNaNPitch = "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!";
const char* const kNegativePitch =
    "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
    "AudioClips which are stored in an uncompressed format or will be decompressed at load time.";

constexpr float kDefaultMaxDistance = 500.0f;

// Ordered comparisons: a NaN passes, as the stored ranges let it; the consistency check replaces it.
template<class T>
T Clamp(T value, T low, T high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}

void SetSingleKey(AnimationCurve& curve, float value)
{
    curve.m_Curve.resize_uninitialized(0);
    curve.m_Curve.push_back(Keyframe::Construct(0.0f, value));
    AudioDropInvalidKeys(curve);
}

// An empty curve gets its default key; a single key is kept to the range.
void KeepSingleKeyCurve(AnimationCurve& curve, float defaultValue, float high)
{
    if (curve.GetKeyCount() == 0)
        SetSingleKey(curve, defaultValue);
    if (curve.GetKeyCount() == 1)
    {
        curve.GetKey(0).value = Clamp(curve.GetKey(0).value, 0.0f, high);
        curve.InvalidateCache();
    }
}

// An empty curve (straight after reading data without keys) answers the value of a reset source.
float FirstValue(const AnimationCurve& curve, float resetValue = 0.0f)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : resetValue;
}

void DefaultIfNaN(float& value, float defaultValue)
{
    if (std::isnan(value))
        value = defaultValue;
}

// Older curves ran over world distance; a maximum distance of 0, below or NaN has no scale that
// keeps the times finite, and the curve is then left as it is.
void ScaleToNormalizedDistance(AnimationCurve& curve, float maxDistance)
{
    if (maxDistance > 0.0f && std::isfinite(maxDistance))
        curve.ScaleTime(1.0f / maxDistance);
}
} // namespace audio_source

using namespace audio_source;

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PlayOnAwake(true), m_Volume(1.0f), m_Pitch(1.0f), m_Loop(false), m_Mute(false),
      m_Spatialize(false), m_SpatializePostEffects(false), m_Priority(128), m_DopplerLevel(1.0f), m_MinDistance(1.0f),
      m_MaxDistance(kDefaultMaxDistance), m_Pan2D(0.0f), m_RolloffMode(kRolloffLogarithmic), m_BypassEffects(false),
      m_BypassListenerEffects(false), m_BypassReverbZones(false), m_OneShotsHead(nullptr), m_OneShotsTail(nullptr),
      m_dryGroup(nullptr), m_wetGroup(nullptr), m_IgnoreListenerVolume(false), m_IgnoreListenerPause(false),
      m_HasScheduledStart(false), m_HasScheduledEnd(false), m_Paused(true), m_VelocityUpdateMode(kVelocityAuto),
      m_LastPosition(0.0f, 0.0f, 0.0f), m_PauseStartClock(0), m_SamplePosition(0), m_PlayingDSP(nullptr),
      m_SpatializerDSP(nullptr), m_SpatializerData(nullptr), m_UpgradedFromLegacy(false)
{
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

const ClassRecord* AudioSource::GetClassRecord() const
{
    return &g_AudioSourceClassRecord;
}

template<class TransferFunction>
void AudioSource::TransferVersionOne(TransferFunction& transfer)
{
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    BuildLegacyRolloffCurve(minVolume, maxVolume, rolloffFactor);
    m_RolloffMode = kRolloffCustom;
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    if constexpr (TransferFunction::kIsReading)
    {
        // Only the checked read knows the stored version; the mark is never cleared by a read.
        if (transfer.IsStoredVersionAtMost(kClassVersion - 1))
            m_UpgradedFromLegacy = true;
        if (transfer.IsStoredVersion(1))
        {
            TransferVersionOne(transfer);
            DropInvalidCurveKeys();
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsStoredVersion(2))
        {
            // The reverb zone mix curve already ran over normalized distance.
            ScaleToNormalizedDistance(m_RolloffCustomCurve, m_MaxDistance);
            ScaleToNormalizedDistance(m_PanLevelCustomCurve, m_MaxDistance);
            ScaleToNormalizedDistance(m_SpreadCustomCurve, m_MaxDistance);
        }
        DropInvalidCurveKeys();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioSource);

void AudioSource::BuildLegacyRolloffCurve(float minVolume, float maxVolume, float rolloffFactor)
{
    const float volume = m_Volume;
    auto level = [=](float distance) {
        const float u = (distance - 1.0f) * rolloffFactor + 1.0f;
        const float gain = u > 0.0f ? 1.0f / u : 1.0f;
        return std::fmax(minVolume, std::fmin(maxVolume, volume * gain));
    };
    const float maxDistance = m_MaxDistance;
    AnimationCurve& curve = m_RolloffCustomCurve;
    curve.m_Curve.resize_uninitialized(0);
    curve.AddKey(Keyframe::Construct(0.0f, level(0.0f)));
    // The doubling ends once t reaches the maximum distance; a NaN distance ends it at once.
    for (float t = 0.1f; t < maxDistance; t *= 2.0f)
    {
        const float w = t / 10.0f;
        const float value = level(t);
        curve.AddKey(Keyframe{t, value, (value - level(t - w)) / w, (level(t + w) - value) / w});
    }
    curve.AddKey(Keyframe::Construct(maxDistance, level(maxDistance)));
    curve.InvalidateCache();
    // The rolloff reads the curve at distance divided by the maximum distance, as it does for
    // converted version 2 curves: the 0..maximum distance keys are brought onto 0..1 the same way.
    ScaleToNormalizedDistance(curve, maxDistance);
}

void AudioSource::DropInvalidCurveKeys()
{
    AudioDropInvalidKeys(m_RolloffCustomCurve);
    AudioDropInvalidKeys(m_PanLevelCustomCurve);
    AudioDropInvalidKeys(m_SpreadCustomCurve);
    AudioDropInvalidKeys(m_ReverbZoneMixCustomCurve);
}

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    // A NaN passes every clamp below and would reach the kit's channels.
    DefaultIfNaN(m_Volume, 1.0f);
    DefaultIfNaN(m_Pitch, 1.0f);
    DefaultIfNaN(m_MinDistance, 1.0f);
    DefaultIfNaN(m_MaxDistance, kDefaultMaxDistance);
    m_Volume = Clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = Clamp<int32_t>(m_Priority, 0, 256);
    m_Pitch = Clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = Clamp(m_DopplerLevel, 0.0f, 5.0f);
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    if (m_MaxDistance < m_MinDistance + 1e-6f)
        m_MaxDistance = m_MinDistance + 1e-6f;

    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(Keyframe::Construct(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe::Construct(1.0f, 0.0f));
        m_RolloffCustomCurve.InvalidateCache();
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
    {
        m_RolloffCustomCurve.GetKey(0).value = Clamp(m_RolloffCustomCurve.GetKey(0).value, 0.0f, 1.0f);
        m_RolloffCustomCurve.InvalidateCache();
    }
    KeepSingleKeyCurve(m_PanLevelCustomCurve, 0.0f, 1.0f);
    KeepSingleKeyCurve(m_SpreadCustomCurve, 0.0f, 1.0f);
    KeepSingleKeyCurve(m_ReverbZoneMixCustomCurve, 1.0f, 1.1f);

    // Older data played a clip without its 3D flag as 2D sound, without reverb send.
    if (m_UpgradedFromLegacy && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        const AudioClip* clip = GetAudioClip();
        if (clip != nullptr && !clip->GetLegacy3D())
        {
            m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() > 0)
            {
                m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
                m_ReverbZoneMixCustomCurve.InvalidateCache();
            }
        }
    }
}

void AudioSource::ResetToDefaults()
{
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_Priority = 128;
    m_Loop = false;
    m_Pan2D = 0.0f;
    m_MaxDistance = kDefaultMaxDistance;
    m_Mute = false;
    m_Spatialize = false;
    m_SpatializePostEffects = false;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_PlayOnAwake = true;
    for (AnimationCurve* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
    {
        curve->m_Curve.resize_uninitialized(0);
        curve->InvalidateCache();
    }
    CheckConsistency();
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        EmitLogMessage(kInfinitePitch, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    if (std::isnan(pitch))
    {
        EmitLogMessage(kNaNPitch, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    if (const AudioClip* clip = GetAudioClip())
    {
        if (pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != 0)
        {
            EmitLogMessage(kNegativePitch, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
            return;
        }
        const AudioClipLegacyData* legacy = clip->GetLegacyData();
        if (legacy != nullptr && legacy->movie != nullptr)
            pitch = Clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    ForEachChannel([pitch](SoundChannelInstance& instance) {
        instance.m_Pitch = pitch;
        instance.UpdatePitch();
    });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots never loop.
    if (SoundChannelInstance* instance = m_Channel.operator->())
        instance->SetLoop(loop);
    for (OneShot* record = m_OneShotsHead; record != nullptr; record = record->next)
    {
        const SoundChannel channel(record->channel);
        if (SoundChannelInstance* instance = channel.operator->())
            instance->SetLoop(false);
    }
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([mute](SoundChannelInstance& instance) { instance.setMute(mute); });
}

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = spatialize != m_Spatialize;
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
    {
        SetupGroupsAndSpatializer();
        RefreshChannel3DSettings();
    }
    else if (changed)
        RefreshChannel3DSettings();
}

void AudioSource::SetSpatializePostEffects(bool postEffects)
{
    const bool changed = postEffects != m_SpatializePostEffects;
    m_SpatializePostEffects = postEffects;
    if (m_SpatializerDSP != nullptr)
    {
        ApplyFilters();
        RefreshChannel3DSettings();
    }
    else if (changed)
        RefreshChannel3DSettings();
}

void AudioSource::SetPriority(int32_t priority)
{
    m_Priority = Clamp<int32_t>(priority, 0, 256);
    const int value = m_Priority;
    ForEachChannel([value](SoundChannelInstance& instance) { instance.setPriority(value); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = Clamp(level, 0.0f, 5.0f);
    const float value = m_DopplerLevel;
    ForEachChannel([value](SoundChannelInstance& instance) { instance.set3DDopplerLevel(value); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance < 0.0f ? 0.0f : distance;
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    ForEachChannel([=](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(minDistance, maxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = distance < m_MinDistance ? m_MinDistance : distance;
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    ForEachChannel([=](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(minDistance, maxDistance); });
}

void AudioSource::SetPanStereo(float pan)
{
    m_Pan2D = Clamp(pan, -1.0f, 1.0f);
    UpdateAllChannels3D();
}

void AudioSource::SetRolloffMode(int32_t mode)
{
    m_RolloffMode = mode;
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    AssignParentGroups();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    AssignParentGroups();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    AssignParentGroups();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    AssignParentGroups();
}

AudioMixer* AudioSource::GetOutputAudioMixer() const
{
    AudioMixer* (*mixerOfGroup)(int32_t) = GetAudioMixerHooks().mixerOfGroup;
    return mixerOfGroup != nullptr ? mixerOfGroup(m_OutputAudioMixerGroup.instanceID) : nullptr;
}

void AudioSource::RerouteIfOutputOf(AudioMixer* mixer)
{
    if (mixer == nullptr || GetOutputAudioMixer() == mixer)
        AssignParentGroups();
}

void AudioSource::SetOutputAudioMixerGroupInstanceID(int32_t instanceID)
{
    m_OutputAudioMixerGroup.instanceID = instanceID;
    AssignParentGroups();
}

void AudioSource::SetPlayOnAwake(bool playOnAwake)
{
    m_PlayOnAwake = playOnAwake;
}

AudioClip* AudioSource::GetAudioClip() const
{
    if (m_AudioClip.instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_AudioClip.instanceID);
    return object != nullptr && object->IsDerivedFrom(g_AudioClipClassRecord) ? static_cast<AudioClip*>(object)
                                                                               : nullptr;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int32_t instanceID = clip != nullptr ? clip->GetInstanceID() : 0;
    if (instanceID == m_AudioClip.instanceID)
        return;
    Stop(true);
    m_AudioClip.instanceID = instanceID;
}

float AudioSource::GetSpatialBlend() const
{
    return FirstValue(m_PanLevelCustomCurve);
}

float AudioSource::GetSpread() const
{
    return 360.0f * FirstValue(m_SpreadCustomCurve);
}

float AudioSource::GetReverbZoneMix() const
{
    return FirstValue(m_ReverbZoneMixCustomCurve, 1.0f);
}

void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKey(m_PanLevelCustomCurve, Clamp(blend, 0.0f, 1.0f));
}

void AudioSource::SetSpread(float degrees)
{
    SetSingleKey(m_SpreadCustomCurve, Clamp(degrees, 0.0f, 360.0f) / 360.0f);
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKey(m_ReverbZoneMixCustomCurve, Clamp(mix, 0.0f, 1.1f));
}

AnimationCurve& AudioSource::CurveOf(CurveType type)
{
    switch (type)
    {
    case kCurveSpatialBlend: return m_PanLevelCustomCurve;
    case kCurveReverbZoneMix: return m_ReverbZoneMixCustomCurve;
    case kCurveSpread: return m_SpreadCustomCurve;
    case kCurveCustomRolloff: break;
    }
    return m_RolloffCustomCurve;
}

const AnimationCurve& AudioSource::GetCurve(CurveType type) const
{
    return const_cast<AudioSource*>(this)->CurveOf(type);
}

void AudioSource::SetCustomCurve(CurveType type, const AnimationCurve& curve)
{
    if (AudioStoreCurveScaledToOne(CurveOf(type), curve) && type == kCurveCustomRolloff)
        RefreshChannel3DSettings();
}

void AudioSource::ApplyAllProperties()
{
    AssignParentGroups();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan2D = Clamp(m_Pan2D, -1.0f, 1.0f);
    UpdateAllChannels3D();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
    {
        SetupGroupsAndSpatializer();
        RefreshChannel3DSettings();
    }
}

AnimationCurve* AudioSource::GetCustomCurve(CurveType type, MemoryLabel label) const
{
    return AudioNewCurveWithValidKeys(GetCurve(type), label);
}

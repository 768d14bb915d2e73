#pragma once
// AudioSource (class 82): a component that plays a clip at its game object's position. This part
// holds its settings: plain values with the ranges their setters and the consistency check keep,
// four curves over the distance to the listener divided by the maximum distance (custom rolloff,
// spatial blend, spread as a fraction of 360 degrees, reverb zone mix), and the stored form with the
// conversion of older data. Playing, scheduling and the per-frame 3D update build on these settings.
// Main thread only.

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class AudioClip;

// A stored reference of the source ("PPtr<AudioClip>" or "PPtr<AudioMixerGroup>": a 32-bit file id
// and a 64-bit path id) held as the referenced object's instance id; 0 = none.
enum AudioSourceReferenceKind
{
    kAudioSourceReferenceClip,
    kAudioSourceReferenceMixerGroup,
};

template<AudioSourceReferenceKind Kind>
struct AudioSourceReference
{
    int32_t instanceID = 0;
};

template<AudioSourceReferenceKind Kind>
struct SerializeTraits<AudioSourceReference<Kind>>
{
    static const char* GetTypeName()
    {
        return Kind == kAudioSourceReferenceClip ? "PPtr<AudioClip>" : "PPtr<AudioMixerGroup>";
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(AudioSourceReference<Kind>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

class AudioSource : public AudioBehaviour
{
public:
    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };
    // The scripting layer's numbering of the curves.
    enum CurveType
    {
        kCurveCustomRolloff = 0,
        kCurveSpatialBlend = 1,
        kCurveReverbZoneMix = 2,
        kCurveSpread = 3,
    };
    static constexpr int32_t kClassVersion = 4;

    // A constructed source is fully 3D (spatial blend 1) and has no rolloff keys until its first
    // consistency check; ResetToDefaults makes it 2D.
    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, then the settings and the four curves; version 4. A checked read of older
    // data converts it (a volume range and rolloff factor into a custom curve, curves over world
    // distance onto 0..1) and marks the source for the 2D fix of the consistency check. Keys that are
    // not finite are dropped on every read.
    DECLARE_OBJECT_SERIALIZE();
    // The ranges the stored values must keep; a stored NaN takes the field's default, so that the
    // kit never receives one.
    void CheckConsistency() override;
    void ResetToDefaults() override;

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    // Refuses an infinite or NaN pitch, and a negative one for a clip that is neither PCM nor
    // decompressed on load, with a warning; a movie clip's pitch is kept to 0..3.
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    bool GetSpatializePostEffects() const { return m_SpatializePostEffects; }
    void SetSpatializePostEffects(bool postEffects);
    int32_t GetPriority() const { return m_Priority; }
    void SetPriority(int32_t priority);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    // Never below the minimum distance.
    void SetMaxDistance(float distance);
    float GetPanStereo() const { return m_Pan2D; }
    void SetPanStereo(float pan);
    int32_t GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int32_t mode);
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore) { m_IgnoreListenerVolume = ignore; }
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }

    // The clip's instance id as stored; the clip itself, or null when the id names no clip.
    int32_t GetAudioClipInstanceID() const { return m_AudioClip.instanceID; }
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    int32_t GetOutputAudioMixerGroupInstanceID() const { return m_OutputAudioMixerGroup.instanceID; }
    void SetOutputAudioMixerGroupInstanceID(int32_t instanceID) { m_OutputAudioMixerGroup.instanceID = instanceID; }

    // The first key's value of their curve, whatever the number of keys; the spread in degrees.
    float GetSpatialBlend() const;
    float GetSpread() const;
    float GetReverbZoneMix() const;
    // Each replaces its curve by one constant key.
    void SetSpatialBlend(float blend);
    void SetSpread(float degrees);
    void SetReverbZoneMix(float mix);

    const AnimationCurve& GetCurve(CurveType type) const;
    // Stores a copy whose time axis is scaled to end at 1; an equal curve changes nothing, and a curve
    // whose last key is at 0 or before (no finite scale) keeps its times.
    void SetCustomCurve(CurveType type, const AnimationCurve& curve);
    // A new curve (label Audio) holding the finite keys, with the default wrap modes and order; the
    // caller owns it.
    AnimationCurve* GetCustomCurve(CurveType type) const;

    // Set by the read of data older than the current version.
    bool IsUpgradedFromLegacy() const { return m_UpgradedFromLegacy; }

protected:
    // The source does not play yet: enabling and disabling it register nothing.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    AnimationCurve& CurveOf(CurveType type);
    // The custom rolloff of a version 1 source, from its volume range and rolloff factor, over
    // 0..maximum distance.
    void BuildLegacyRolloffCurve(float minVolume, float maxVolume, float rolloffFactor);
    void DropInvalidCurveKeys();
    template<class TransferFunction>
    void TransferVersionOne(TransferFunction& transfer);

    AudioSourceReference<kAudioSourceReferenceMixerGroup> m_OutputAudioMixerGroup;
    AudioSourceReference<kAudioSourceReferenceClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    bool m_Spatialize;
    bool m_SpatializePostEffects;
    int32_t m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan2D;
    int32_t m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    bool m_IgnoreListenerVolume;
    bool m_IgnoreListenerPause;
    int32_t m_VelocityUpdateMode;
    bool m_UpgradedFromLegacy;
};

extern ClassRecord g_AudioSourceClassRecord;

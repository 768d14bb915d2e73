#pragma once
// AudioSource (class 82): a component that plays a clip at its game object's position. Its settings
// are plain values with the ranges their setters and the consistency check keep, four curves over
// the distance to the listener divided by the maximum distance (custom rolloff, spatial blend,
// spread as a fraction of 360 degrees, reverb zone mix), and the stored form with the conversion of
// older data.
//
// It plays one clip on its main voice and any number of one-shot voices beside it. Every voice runs
// through the source's own pair of kit groups: the dry group "ASrcDryGroup" below the wet group
// "ASrcWetGroup", which carries the units of the game object's filters in component order (or the dry
// group straight below the parent, with effects bypassed); both hang below one of the manager's four
// engine groups. A start goes through the manager's scheduled sources, which un-pause it at the next
// update (possibly at a DSP clock); from then the source is registered and its voices are placed in
// 3D every frame or fixed step, with the source's own distance attenuation answered to the kit's
// rolloff callback. Kit failures are logged with the path Runtime/Audio/AudioSource and the call's
// text, and the operation goes on with what it has. Main thread only.

#include "Runtime/Audio/Core/AudioFilter.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class AudioClip;
class AudioMixer;
struct AudioEffectSpatializerData;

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

class AudioSource : public AudioBehaviour, public AudioManagedSource
{
public:
    enum VelocityUpdateMode
    {
        kVelocityAuto = 0,
        kVelocityFixed = 1,
        kVelocityDynamic = 2,
    };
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
    // Unschedules a source still waiting and lets go of its voices.
    ~AudioSource() override;
    const ClassRecord* GetClassRecord() const override;
    // Adding a component to the game object puts its filter into the chain at once.
    static void InitializeClass();
    // An enabled source pushes its settings to its voices (and, for a load, takes its position as
    // the last one); then the behaviour's registration.
    void AfterLoad(int32_t mode) override;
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
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }

    // The clip's instance id as stored; the clip itself, or null when the id names no clip.
    int32_t GetAudioClipInstanceID() const { return m_AudioClip.instanceID; }
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    int32_t GetOutputAudioMixerGroupInstanceID() const { return m_OutputAudioMixerGroup.instanceID; }
    void SetOutputAudioMixerGroupInstanceID(int32_t instanceID);
    // The output mixer group's mixer, or null when the reference does not resolve.
    AudioMixer* GetOutputAudioMixer() const;
    void RerouteIfOutputOf(AudioMixer* mixer) override;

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
    // A new curve (of the label) holding the finite keys, with the default wrap modes and order; the
    // caller owns it.
    AnimationCurve* GetCustomCurve(CurveType type, MemoryLabel label = kMemAudio) const;

    // Set by the read of data older than the current version.
    bool IsUpgradedFromLegacy() const { return m_UpgradedFromLegacy; }

    // ---- Playing (AudioSourcePlayback.cpp) ----------------------------------------------------
    // Starts the main voice: t 0 at the next update, t < 0 that many seconds after it, t > 0 at the
    // DSP time t. A paused main voice is resumed where it was instead; a playing one restarts,
    // leaving the one-shots. Without a clip the first filter of the game object is played when it is
    // a script filter.
    void Play(double t = 0.0);
    // One more voice that plays the clip once, at once (unless a pause applies).
    void PlayOneShot(AudioClip& clip, float volumeScale);
    // Stops the main voice, and with stopOneShots the one-shots; a source left without voices
    // leaves the manager.
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    bool IsPaused() const { return m_Paused; }
    // DSP times in seconds; nothing without a main voice.
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    bool IsPlaying() const;
    // True without any voice; otherwise only when every voice is virtual.
    bool IsVirtual() const;
    // The main voice's position, else the start position of the next Play.
    uint32_t GetTimeSamples() const;
    void SetTimeSamples(uint32_t samples);
    float GetTime() const;
    void SetTime(float seconds);
    int GetOneShotCount() const;
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    SoundKit::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    SoundKit::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    SoundKit::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    AudioEffectSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    // Makes the groups where missing, makes or releases the spatializer unit, routes the groups and
    // places every voice.
    void SetupGroupsAndSpatializer();
    // The dry and wet groups below the output group (the output mixer group's channel group, else
    // the engine group the bypass and volume flags choose), the filters into the wet group.
    void AssignParentGroups();
    // The game object's filter units into the wet group in component order, and the spatializer
    // into the dry group (or after the filters, when spatializing post effects).
    void ApplyFilters();
    // Appends the units of the game object's built-in and script filters in component order; with
    // create clear only units already made. True when the list is not empty.
    bool CollectFilterDSPs(dynamic_array<SoundKit::DSP*>& units, bool create);
    // Every setting to every voice.
    void ApplyAllProperties();
    // Stops everything, then releases the filter units, the spatializer and both groups.
    void ReleaseAudioResources();
    // The units of the source stay active while one voice is real (or when forced, with
    // virtualized effects off).
    void UpdateEffectActivity(bool forceActive);
    // Count floats of the dry group's wave data or spectrum; zeros without a dry group.
    void GetOutputDataHelper(float* samples, int count, int channel);
    void GetSpectrumDataHelper(float* samples, int count, int channel, int window);
    // The spatializer unit's parameter; false without a unit or when the kit refuses.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value);

    // ---- The manager's source interface -------------------------------------------------------
    void SetScheduledStartClock(uint64_t startClock) override;
    void UpdateAllChannels3D() override;
    void ApplyPauseState() override;
    void OnChannelVirtualStateChanged(bool forceActive) override;
    void ChannelRemoved(SoundChannel& channel) override;
    // Run the 3D update in the velocity mode that is theirs (Auto is decided at the first call).
    void Update() override;
    void FixedUpdate() override;
    float GetKitRolloffAttenuation() override;

    // ---- Distance (AudioSource3D.cpp) ---------------------------------------------------------
    // The rolloff at the distance, 0..1.
    float GetRolloffAttenuation(float distance) const;
    // The rolloff at the distance to the listener, or what the spatializer makes of it.
    float ComputeAttenuation();
    // One voice placed at the game object: position and velocity, low-pass cutoff, blend, spread
    // and pan, reverb send, Doppler, the spatializer's matrices, then the volume. The handle is the
    // caller's own copy, which holds the voice for the whole call.
    void UpdateChannel3D(const SoundChannel& channel);
    // Makes the kit evaluate every voice's 3D state again, the rolloff included.
    void RefreshChannel3DSettings();
    // A curve of the source at the distance: its first key when it has one key or the maximum
    // distance is not above 0.
    float EvaluateCurveAtDistance(const AnimationCurve& curve, float distance) const;

protected:
    // Plays on awake while the world plays.
    void AddToManager() override;
    // Stops and releases everything the source made.
    void RemoveFromManager() override;

private:
    struct OneShot
    {
        OneShot* prev;
        OneShot* next;
        SoundChannel channel;
    };
    template<class Fn>
    void ForEachChannel(Fn&& fn);
    // What every start does first: nothing with audio disabled, a warning for a source that is not
    // enabled, else the groups made and routed and the clip's data loaded. Null when not to start.
    AudioManager* PrepareStart(AudioClip* clip);
    void PlayScriptFilter();
    void SetupSpatializer();
    void ShiftScheduledTimes(uint64_t delta);
    void SetScheduledTime(int32_t delayType, double time, bool& flag);
    void SetSpatializerInputGain(float gain);
    void UpdateSpatializerMatrices();
    void ApplyVolumeToChannels();
    Vector3f GetWorldPosition() const;
    float DistanceToListener(const Vector3f& position) const;
    void UnlinkOneShot(OneShot* record);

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

    // Run-time state.
    OneShot* m_OneShotsHead;
    OneShot* m_OneShotsTail;
    SoundChannel m_Channel;
    SoundKit::ChannelGroup* m_dryGroup;
    SoundKit::ChannelGroup* m_wetGroup;
    bool m_IgnoreListenerVolume;
    bool m_IgnoreListenerPause;
    bool m_HasScheduledStart;
    bool m_HasScheduledEnd;
    bool m_Paused;
    int32_t m_VelocityUpdateMode;
    Vector3f m_LastPosition;
    uint64_t m_PauseStartClock;
    uint32_t m_SamplePosition;
    SoundKit::DSP* m_PlayingDSP;
    SoundKit::DSP* m_SpatializerDSP;
    AudioEffectSpatializerData* m_SpatializerData;
    bool m_UpgradedFromLegacy;
};

// The main voice first, then each one-shot through a handle of its own, so that a voice that ends
// during the call stays valid until the call returns.
template<class Fn>
void AudioSource::ForEachChannel(Fn&& fn)
{
    if (SoundChannelInstance* instance = m_Channel.operator->())
        fn(*instance);
    for (OneShot* record = m_OneShotsHead; record != nullptr;)
    {
        OneShot* next = record->next;
        const SoundChannel channel(record->channel);
        if (SoundChannelInstance* instance = channel.operator->())
            fn(*instance);
        record = next;
    }
}

extern ClassRecord g_AudioSourceClassRecord;

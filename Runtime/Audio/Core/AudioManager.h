#pragma once
// AudioManager: the global manager of audio (class 11, slot 3 of "globalgamemanagers"). It holds
// the project's audio settings and owns the player's one sound-kit system with everything made on
// it when sound starts: the four engine channel groups under the kit's master group ("FX_IgnoreVol"
// with "FX_UseVol", "NoFX_IgnoreVol" with "NoFX_UseVol"), the "MasterDSP" unit that counts mixed
// frames into the host state, and the SoundManager. Its after-load starts or restarts the system
// from the settings; each frame it starts scheduled sources, updates the registered listeners,
// sources and reverb zones and the kit; it keeps the listener and application pauses with DSP time
// that stands still while paused; and it tears everything down when prepared for destruction.
//
// Kit failures are reported two ways: check and abort (a prefix such as "FMOD failed to initialize
// ... " followed by the kit's text; the operation fails) and check and log ("%s(%d) : Error
// executing %s (%s)"; the operation goes on).
//
// Main thread. The kit calls the memory and file hooks from its own threads and the master clock
// unit from its mixer.

#include "Runtime/Audio/Core/AudioRegistry.h"
#include "Runtime/Audio/Core/Sound/SoundHandle.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace SoundKit
{
class System;
class ChannelGroup;
class Channel;
class DSP;
struct GUID;
struct Vector;
typedef int32_t Result;
}

class AudioEffectHandle;
class AudioMixer;
class GameObject;
class SoundChannel;
class SoundManager;
class AudioClip;
struct Vector3f;

// What the manager's walks run on an audio source, with the source's two registry nodes and its
// scheduled start time. AudioSource implements it.
class AudioManagedSource
{
public:
    // Gives the source's main channel a DSP-clock start delay at the clock and marks the source as
    // starting on it; nothing without a main channel.
    virtual void SetScheduledStartClock(uint64_t startClock) = 0;
    virtual void UpdateAllChannels3D() = 0;
    virtual void ApplyPauseState() = 0;
    virtual void OnChannelVirtualStateChanged(bool forceActive) = 0;
    // One of the source's voices leaves it: stopped before it started, or destroyed. The handle
    // shares the voice's link, so the source can tell which of its voices it was.
    virtual void ChannelRemoved(SoundChannel& channel) = 0;
    // The behaviour's per-frame and fixed-step operations.
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    // The distance attenuation the kit's rolloff callback answers for the source's voices.
    virtual float GetKitRolloffAttenuation() { return 1.0f; }
    // Re-applies the source's routing when its output group belongs to the mixer (any mixer for null).
    virtual void RerouteIfOutputOf(AudioMixer* mixer) { (void)mixer; }

    AudioRegistryNode<AudioManagedSource> m_PlayNode{nullptr, nullptr, this};
    AudioRegistryNode<AudioManagedSource> m_ScheduledNode{nullptr, nullptr, this};
    // Seconds: positive an absolute DSP time, negative a delay from the update that starts it, 0 at once.
    double m_ScheduledTime = 0.0;

protected:
    ~AudioManagedSource() = default;
};

// A registered listener or reverb zone: its per-frame and fixed-step operations. AudioListener and
// AudioReverbZone implement it.
class AudioManagedBehaviour
{
public:
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    // A listener gathers its game object's filters into the restarted system's groups again.
    virtual void ApplyFilters() {}

    AudioRegistryNode<AudioManagedBehaviour> m_RegistryNode{nullptr, nullptr, this};

protected:
    ~AudioManagedBehaviour() = default;
};

// A registered audio mixer: its update with the frame's delta time. AudioMixer implements it.
class AudioManagedMixer
{
public:
    // 0: the scaled delta time; otherwise the unscaled one.
    virtual int GetUpdateMode() const = 0;
    virtual void UpdateMixer(float deltaTime) = 0;
    // The mixer asset behind the registration, or null.
    virtual AudioMixer* GetAudioMixer() { return nullptr; }
    // The asset's instance id, and that of the mixer its output group belongs to (0: the device).
    virtual int32_t GetMixerInstanceID() const { return 0; }
    virtual int32_t GetOutputMixerInstanceID() const { return 0; }
    // The runtime goes and the constant is freed.
    virtual void UnloadRuntimeData() {}

    AudioRegistryNode<AudioManagedMixer> m_RegistryNode{nullptr, nullptr, this};

protected:
    ~AudioManagedMixer() = default;
};

class AudioManager : public GlobalGameManager
{
public:
    AudioManager(MemoryLabel label, ObjectCreationMode mode);
    ~AudioManager() override;
    const ClassRecord* GetClassRecord() const override;

    // Empties the registries, shuts the sound system down and releases it, frees the effect
    // registry, then the manager step.
    void PrepareForDestruction() override;
    // Starts the sound system, restarts it when a setting that needs it changed, then applies the
    // volume and the 3D settings. Nothing while audio is disabled.
    void AfterLoad(int32_t mode) override;
    // The clamps of the settings; a NaN float takes its default.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // "m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode", "m_SampleRate",
    // "m_DSPBufferSize", "m_VirtualVoiceCount", "m_RealVoiceCount", "m_SpatializerPlugin", an
    // alignment, "m_DisableAudio", "m_VirtualizeEffects" and an alignment. No references.
    DECLARE_OBJECT_SERIALIZE();

    // ---- The sound system ---------------------------------------------------------------------
    // Null while sound is down.
    SoundKit::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    SoundKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    SoundKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    SoundKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    SoundKit::DSP* GetMasterDSP() const { return m_MasterDSP; }
    // False leaves the manager without a running system; a failed output also disables audio.
    bool StartSoundSystem();
    bool ConfigureOutput();
    // Releases what start-up made and closes the system; the system object stays.
    void ShutdownSoundSystem();
    // Shutdown, start-up and the reload of every sound object; nothing without a system.
    void RestartSoundSystem();
    // Moves the kit's global reverb unit below the master clock unit.
    void RerouteSFXReverb();
    // Channels of the applied speaker mode; 2 without a system.
    int GetSpeakerModeChannelCount() const;
    // The effect units the plug-ins and the kit offer; 1024 places are reserved on first use.
    dynamic_array<AudioEffectHandle*>& GetEffectRegistry();
    // Null while sound is down.
    SoundManager* GetSoundManager() const { return m_SoundManager; }

    // Check and abort: logs the prefix with the kit's text as an error; always false.
    static bool ReportFMODError(SoundKit::Result code, const char* prefix);
    static bool CheckFMODResult(SoundKit::Result code, const char* prefix);

    // ---- Settings -----------------------------------------------------------------------------
    float GetVolume() const { return m_Volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int32_t GetSpeakerModeSetting() const { return m_DefaultSpeakerMode; }
    int32_t GetSampleRateSetting() const { return m_SampleRate; }
    int32_t GetDSPBufferSizeSetting() const { return m_DSPBufferSize; }
    int32_t GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    int32_t GetRealVoiceCount() const { return m_RealVoiceCount; }
    const InlineString& GetSpatializerPlugin() const { return m_SpatializerPlugin; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    // Plain stores, unclamped: the next consistency check clamps.
    void SetVolume(float volume) { m_Volume = volume; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }
    void SetSpeakerModeSetting(int32_t mode) { m_DefaultSpeakerMode = mode; }
    void SetSampleRateSetting(int32_t rate) { m_SampleRate = rate; }
    void SetDSPBufferSizeSetting(int32_t length) { m_DSPBufferSize = length; }
    void SetVirtualVoiceCount(int32_t count) { m_VirtualVoiceCount = count; }
    void SetRealVoiceCount(int32_t count) { m_RealVoiceCount = count; }
    void SetSpatializerPlugin(const char* name);
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    void SetVirtualizeEffects(bool virtualize) { m_VirtualizeEffects = virtualize; }

    // What the running system was started with.
    struct AppliedConfiguration
    {
        int32_t speakerMode;
        int32_t sampleRate;
        int32_t dspBufferSize;
        int32_t virtualVoiceCount;
        int32_t realVoiceCount;
        bool virtualizeEffects;
    };
    const AppliedConfiguration& GetAppliedConfiguration() const { return m_Applied; }
    uint32_t GetDriverCaps() const { return m_DriverCaps; }
    int32_t GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    int32_t GetProfilerCaptureFlags() const { return m_ProfilerCaptureFlags; }

    // The spatializer effect that m_SpatializerPlugin names exactly, or null.
    bool HasSpatializerPlugin() const { return !m_SpatializerPlugin.empty(); }
    AudioEffectHandle* GetSpatializerDefinition();

    // ---- Registries, update, pause ------------------------------------------------------------
    void AddSource(AudioManagedSource& source);
    // Also drops a scheduled start.
    void RemoveSource(AudioManagedSource& source);
    void ScheduleSource(AudioManagedSource& source, double time);
    void UnscheduleSource(AudioManagedSource& source);
    void AddListener(AudioManagedBehaviour& listener);
    void RemoveListener(AudioManagedBehaviour& listener);
    void AddMixer(AudioManagedMixer& mixer);
    void RemoveMixer(AudioManagedMixer& mixer);
    void AddReverbZone(AudioManagedBehaviour& zone);
    void RemoveReverbZone(AudioManagedBehaviour& zone);
    // Every registered mixer whose output group belongs to the mixer loses its runtime and constant,
    // and so on down each chain; a mixer already unloaded on the way is not walked again.
    void UnloadMixersRoutedInto(AudioManagedMixer& mixer);
    // Every registered source whose output group belongs to the mixer (every source for null)
    // re-applies its routing.
    void RerouteSourcesOfMixer(AudioMixer* mixer);
    // The listener registered last, or null.
    AudioManagedBehaviour* GetActiveListener() const { return m_Listeners.First(); }

    // The frame's work, only while the system exists: mixers, scheduled sources, listeners, sources
    // and reverb zones, the host state, the kit's update, then a pending reset or notification.
    void Update();
    // Listeners, then sources, only while the system exists.
    void FixedUpdate();
    // The listener pause and the application pause: a change runs the pause bookkeeping.
    void SetPause(bool paused);
    bool GetPause() const { return m_ListenerPause; }
    void SetApplicationPause(bool paused);
    bool GetApplicationPause() const { return m_ApplicationPause; }
    bool ShouldBePaused(bool ignoreListenerPause) const;
    // The kit's DSP clock, 0 without a system.
    uint64_t GetDSPClock() const;
    // Seconds of DSP time without the paused stretches; it stands still while paused.
    double GetDSPTime() const;
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    // Sets the UseVol groups' volume while the system exists; otherwise changes nothing.
    void SetListenerVolume(float volume);
    float GetListenerVolume() const { return m_ListenerVolume; }
    // Listener 0 of the kit; nothing without a system.
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                               const Vector3f& forward);
    // 1 (fixed) when the game object or an ancestor's has a Rigidbody, else 2 (dynamic).
    static int GetAutomaticVelocityUpdateMode(const GameObject& gameObject);

    // ---- Output devices -----------------------------------------------------------------------
    // Makes the driver with the GUID the output (null or all zero: driver 0).
    bool SelectOutputDevice(const SoundKit::GUID* guid);
    // 0 without a system.
    int GetOutputDriverCount();
    // Delivers the audio-configuration-changed callbacks and the scripts' event.
    void NotifyConfigurationChanged();
    // Stores (or clears, for null) the recording device to prefer.
    void SetPreferredRecordDevice(const SoundKit::GUID* guid);
    bool IsConfigurationChangePending() const { return m_ConfigurationChangePending; }
    bool IsResetPending() const { return m_ResetPending; }
    bool WasDeviceChanged() const { return m_DeviceWasChanged; }

    // The configuration scripts exchange: five signed 32-bit values in this order.
    struct AudioConfiguration
    {
        int32_t speakerMode;
        int32_t dspBufferSize;
        int32_t sampleRate;
        int32_t numRealVoices;
        int32_t numVirtualVoices;
    };
    // The applied configuration with the rate and buffer length the kit runs at; all 0 without a
    // system.
    AudioConfiguration GetConfiguration();
    // Takes the configuration into the settings (for the rest of the run), checks them and restarts
    // the sound system. False without a system before or after.
    bool SetConfiguration(const AudioConfiguration& configuration);

    // ---- Microphones (AudioRecording.cpp) -----------------------------------------------------
    // The recording devices' names in the kit's order, each made unique with " 1", " 2", ...;
    // rebuilds the name map. Empty without a system or the microphone's authorization.
    std::vector<std::string> GetMicrophoneDeviceNames();
    // The device of the name; for an unknown name the preferred recording device when present,
    // else 0; -1 when there is no recording device at all.
    int32_t GetMicrophoneDeviceIDFromName(const std::string& name);
    // The device's frequency range into the caller's values (kept on failure, which is logged).
    void GetRecordDriverCaps(int32_t device, int* minFrequency, int* maxFrequency);
    // A new clip named "Microphone" that the device records into (looping or until full); its
    // instance id, 0 on failure (silently without a system or authorization).
    int32_t StartRecording(int32_t device, bool loop, int32_t lengthSeconds, int32_t frequency);
    bool StopRecording(int32_t device);
    bool IsRecording(int32_t device);
    uint32_t GetRecordPosition(int32_t device);
    // The mono user sound of `lengthSeconds` the device records into, or null.
    SoundHandle::Instance* CreateRecordSound(int32_t device, int32_t lengthSeconds, int32_t frequency, AudioClip* clip);

    // Internal to the unit: the device-list callback's entry.
    SoundKit::Result OnDeviceListChanged(SoundKit::System* system);

private:
    void RunPauseBookkeeping();
    void ProcessScheduledSources();
    void ApplyListenerVolumeToGroups(float volume);

    // Settings (stored).
    float m_Volume;
    float m_ListenerVolume;
    float m_RolloffScale;
    bool m_ListenerPause;
    bool m_ApplicationPause;
    AudioRegistry<AudioManagedSource> m_Sources;
    AudioRegistry<AudioManagedBehaviour> m_Listeners;
    AudioRegistry<AudioManagedSource> m_ScheduledSources;
    AudioRegistry<AudioManagedMixer> m_Mixers;
    float m_DopplerFactor;
    AudioRegistry<AudioManagedBehaviour> m_ReverbZones;

    // The sound system.
    SoundKit::System* m_FMODSystem;
    SoundKit::ChannelGroup* m_ChannelGroup_FMODMaster;
    SoundKit::ChannelGroup* m_ChannelGroup_FX_IgnoreVol;
    SoundKit::ChannelGroup* m_ChannelGroup_FX_UseVol;
    SoundKit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol;
    SoundKit::ChannelGroup* m_ChannelGroup_NoFX_UseVol;
    uint32_t m_DriverCaps;
    int32_t m_DriverSpeakerMode;

    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    InlineString m_SpatializerPlugin;

    AppliedConfiguration m_Applied;
    // DSP clock ticks spent paused, and the clock when the ongoing pause began (0: not paused).
    uint64_t m_PausedTicks;
    uint64_t m_PauseStartClock;
    // The kit's own DSP buffer length, read once and kept across restarts.
    uint32_t m_DefaultDSPBufferLength;
    SoundManager* m_SoundManager;

    bool m_DisableAudio;
    bool m_VirtualizeEffects;
    bool m_ConfigurationChangePending;
    bool m_DeviceWasChanged;
    bool m_ResetPending;
    int32_t m_NotificationDepth;

    SoundKit::DSP* m_MasterDSP;
    dynamic_array<AudioEffectHandle*> m_EffectRegistry;
    uint8_t m_PreferredRecordDevice[16];
    // The unique microphone names of the last listing and their recording drivers.
    std::vector<std::pair<std::string, int32_t>> m_MicrophoneNames;
    uint8_t m_SelectedOutputDevice[16];
    // Read by the scripting layer only.
    int32_t m_ProfilerCaptureFlags;
};

extern ClassRecord g_AudioManagerClassRecord;

// The manager of slot 3; the second form tolerates an empty slot.
AudioManager* GetAudioManager();
AudioManager* GetAudioManagerOrNull();

// The kit's device-list callback (36.104's) that start-up installs.
SoundKit::Result SoundSystemCallback(SoundKit::System* system, int32_t type, void* commandData1, void* commandData2);
// The kit's 3D rolloff callback that start-up installs: an audio source's attenuation for its own
// channels, 1 for every other channel.
float AudioSourceRolloffCallback(SoundKit::Channel* channel, float distance);

// 1 − (1 − target)^(1 / count) through the mixer runtime's fast approximations; 1.0 for a count of 0
// or less.
float AudioSmoothingCoefficient(float target, float count);

#pragma once
// Voices. A SoundChannelInstance is one playback of one shared sound: it wraps one kit channel, but
// it exists before that channel does. The voice is made the moment something plays a sound; the kit
// hands out the channel once the sound is loaded and a channel is free, which may be some frames
// later. Everything set on the voice meanwhile goes into its ParameterBuffer and is replayed on the
// channel when it arrives, before the channel is unpaused; volume, pitch and pause are factors of
// their own, pushed whenever one changes and again when the channel arrives.
//
// SoundChannel is the weak handle to a voice: it shares the voice's link and sees no voice once the
// voice is gone. A voice with a channel ends only when the kit reports the end of its playback
// (from the kit's update or from inside Channel::stop), which destroys it; a voice that never got a
// channel ends with its sound.
//
// Main thread: every operation reports a call from another thread and then does its work. Kit
// failures are logged with the path Runtime/Audio/sound/SoundChannel and the call's text, and the
// operation goes on.

#include "Runtime/Audio/Core/Sound/SoundHandle.h"
#include "Runtime/Audio/Core/Sound/SoundLists.h"
#include "Runtime/Audio/Core/Sound/SoundUserData.h"

#include "Platform/SoundKit/SoundKit.h"

#include <cstdint>

class AudioManagedSource;
class SoundChannelLink;

class SoundChannel
{
public:
    SoundChannel() = default;
    SoundChannel(const SoundChannel& other);
    // A new reference on the link; empty for null.
    explicit SoundChannel(SoundChannelLink* link);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel() { Release(); }

    // A new voice (label "Audio") that keeps a copy of the sound handle and waits for its channel.
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    // The voice, or null for an empty handle or a gone voice.
    SoundChannelInstance* operator->() const;
    // The same without the main-thread check.
    inline SoundChannelInstance* GetInstance() const;
    // Drops the reference; the last one frees the link. The handle is empty afterwards.
    void Release();
    // Clears the link's voice, so every other handle sees none, then releases.
    void InvalidateAndRelease();
    bool IsNull() const { return m_Link == nullptr; }
    const SoundChannelLink* GetLink() const { return m_Link; }
    bool IsSameLink(const SoundChannel& other) const { return m_Link == other.m_Link; }

private:
    SoundChannelLink* m_Link = nullptr;
};

class SoundChannelLink final : public RefCountedLinkBase
{
public:
    SoundChannelLink(MemoryLabel label, SoundChannelInstance* instance) : RefCountedLinkBase(label), m_Instance(instance) {}
    void* GetTarget() const override { return m_Instance; }

    // The voice for its whole life, null afterwards.
    SoundChannelInstance* m_Instance;
};

inline SoundChannelInstance* SoundChannel::GetInstance() const
{
    return m_Link != nullptr ? m_Link->m_Instance : nullptr;
}

class SoundChannelInstance
{
public:
    // Everything set before the channel exists, with a change flag each. Zeroed at construction.
    // The flags and the values most often set come first, so that the common replay reads one or
    // two cache lines of a voice.
    struct ParameterBuffer
    {
        // The change flags (kChanged...), and whether anything was buffered since the last replay.
        uint32_t changed;
        bool hasChanges;
        bool mute;
        bool loop;
        float pan;
        SoundKit::Vector pos;
        SoundKit::Vector vel;
        SoundKit::Vector orientation;
        float insideconeangle;
        float outsideconeangle;
        float outsidevolume;
        float dopplerlevel;
        float minDist;
        float maxDist;
        float panlevel;
        float spread;
        SoundKit::ChannelCallback callback;
        SoundKit::ChannelGroup* group;
        // Indexed by delay type 0-3; for the DSP-clock types the high and low words of a clock.
        unsigned int delayhi[4];
        unsigned int delaylo[4];
        unsigned int position_pcm;
        unsigned int position_ms;
        int priority;
        SoundKit::ReverbChannelProperties reverbproperties;

        // Replays the flagged values on the channel in the fixed order (mute, callback and loop
        // first, positions before group, priority, reverb and delays, the 3D settings last), each
        // flag cleared whether or not the kit takes the value. Nothing when nothing was buffered.
        void Apply(SoundKit::Channel* channel);
        // The replay after its caller checked the thread.
        void ApplyChecked(SoundKit::Channel* channel);
    };

    enum : uint32_t
    {
        kChangedPos = 1u << 0,
        kChangedVel = 1u << 1,
        kChangedOrientation = 1u << 2,
        kChangedInsideConeAngle = 1u << 3,
        kChangedOutsideConeAngle = 1u << 4,
        kChangedOutsideVolume = 1u << 5,
        kChangedDopplerLevel = 1u << 6,
        kChangedMinDist = 1u << 7,
        kChangedMaxDist = 1u << 8,
        kChangedPanLevel = 1u << 9,
        kChangedSpread = 1u << 10,
        kChangedCallback = 1u << 11,
        kChangedGroup = 1u << 12,
        // Bit 13 + n for delayhi[n], bit 17 + n for delaylo[n].
        kChangedDelayHiShift = 13,
        kChangedDelayLoShift = 17,
        kChangedPan = 1u << 21,
        kChangedPositionPCM = 1u << 22,
        kChangedPositionMS = 1u << 23,
        kChangedPriority = 1u << 24,
        kChangedReverbProperties = 1u << 25,
        kChangedMute = 1u << 26,
        kChangedLoop = 1u << 27,
    };

    SoundChannelInstance(SoundHandle sound, bool paused);
    // Tells the owning source, leaves every list, clears the link and releases the sound. It
    // neither stops the kit channel nor clears its user data: a voice with a channel is destroyed
    // only by the end of its playback, which clears the user data first.
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // Takes the channel (the caller started it paused): user data, callback and base frequency,
    // then the buffered parameters. A null channel only clears the one held.
    void SetFMODChannel(SoundKit::Channel* fmodchannel);
    // Without a channel nothing; otherwise the buffer's replay, the volume, pitch and pause pushes
    // and the owning source's re-evaluation of its effect units.
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    // Once per frame: retries a position the kit refused while not ready.
    void Update();
    // A waiting voice is marked never to start (its source forgets it); a playing one is stopped in
    // the kit, whose end-of-playback handling destroys it before this returns.
    void Stop();

    // Parameter operations: buffered without a channel (answering 0), sent at once with one
    // (answering the kit's result).
    SoundKit::Result set3DAttributes(const SoundKit::Vector* pos, const SoundKit::Vector* vel);
    SoundKit::Result set3DConeOrientation(SoundKit::Vector* orientation);
    SoundKit::Result get3DConeOrientation(SoundKit::Vector* orientation);
    SoundKit::Result set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    SoundKit::Result set3DDopplerLevel(float dopplerlevel);
    // The buffer keeps the pair as given; the kit gets the minimum raised to 0 and the maximum
    // raised to that minimum.
    SoundKit::Result set3DMinMaxDistance(float minDist, float maxDist);
    // Kept as given; the kit gets it clamped to 0..1.
    SoundKit::Result set3DPanLevel(float panlevel);
    // Kept as given; the kit gets it clamped to 0..360.
    SoundKit::Result set3DSpread(float spread);
    SoundKit::Result setCallback(SoundKit::ChannelCallback callback);
    SoundKit::Result setChannelGroup(SoundKit::ChannelGroup* group);
    // Delay types 0-3; another type is refused with the kit's invalid-parameter result and changes
    // nothing. Only the three DSP-clock types are replayed.
    SoundKit::Result setDelay(int32_t delaytype, unsigned int delayhi, unsigned int delaylo);
    // The buffered words, with or without a channel.
    SoundKit::Result getDelay(int32_t delaytype, unsigned int* delayhi, unsigned int* delaylo);
    SoundKit::Result setMute(bool mute);
    SoundKit::Result setPan(float pan);
    SoundKit::Result setPriority(int priority);
    SoundKit::Result setReverbProperties(SoundKit::ReverbChannelProperties* reverbproperties);
    SoundKit::Result getReverbProperties(SoundKit::ReverbChannelProperties* reverbproperties);
    // Always 0: a position the kit refuses while not ready is retried by Update.
    SoundKit::Result SetPositionPCM(unsigned int position_pcm);
    SoundKit::Result SetPositionMS(unsigned int position_ms);
    SoundKit::Result GetPositionPCM(unsigned int* position_pcm);
    SoundKit::Result GetPositionMS(unsigned int* position_ms);
    SoundKit::Result SetLoop(bool loop);
    // False without a channel.
    SoundKit::Result isPlaying(bool* playing);
    // True without a channel.
    SoundKit::Result isVirtual(bool* isVirtual);
    // Asks the kit even without a channel, which then answers its invalid-handle result.
    SoundKit::Result getCurrentSound(SoundKit::Sound** sound);

    // What every voice installs as its channel's callback: the end of playback destroys the voice,
    // a real-virtual swap lets the owning source re-evaluate its effect units. Always 0.
    static SoundKit::Result FMODChannelCallback(SoundKit::Channel* fmodchannel, int32_t type, void* commandData1,
                                                void* commandData2);

    SoundKit::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    SoundChannelLink* GetLink() const { return m_Link; }
    bool IsWaiting() const { return m_PendingNode.IsInList(); }

private:
    // The pushes with a channel present, after the thread was checked.
    void PushVolume();
    void PushPitch();
    void PushPauseState();

public:
    // What every setter and the replay read lies together at the front, the buffer's flags right after.
    SoundKit::Channel* m_FMODChannel;
    // The owning source's volume, and the one-shot factor that counts only with m_UseVolumeScale.
    float m_Volume;
    float m_VolumeScale;
    float m_Pitch;
    float m_DopplerPitch;
    // The channel's own frequency once it arrived; 1 before.
    float m_BaseFrequency;
    bool m_Paused;
    bool m_StopRequested;
    bool m_UseVolumeScale;
    // Not owned; told when the voice is stopped while waiting or destroyed.
    AudioManagedSource* m_AudioSource;
    SoundChannelLink* m_Link;
    ParameterBuffer m_Parameters;
    SoundUserDataGeneric m_UserData;
    SoundHandle m_SoundHandle;
    // In the sound's list of all its voices, its waiting list, and the SoundManager's list of all voices.
    SoundListNode<SoundChannelInstance> m_SoundNode;
    SoundListNode<SoundChannelInstance> m_PendingNode;
    SoundListNode<SoundChannelInstance> m_ManagerNode;
};

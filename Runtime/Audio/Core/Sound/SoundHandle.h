#pragma once
// Sound handles: the counted, weak references to the shared sounds of the audio system. Every sound
// is one kit sound wrapped in a SoundHandle::Instance, shared by the clip that made it and by every
// voice that plays it. A handle points at the instance's small link (SoundHandleLink); the instance
// can go while handles to it remain, and those handles then find no instance and answer as empty
// ones. When the last handle of a loaded or failed instance goes, the instance is queued in the
// SoundManager, whose next update destroys it.
//
// Queries (SoundHandleAPI) answer 0 for a missing instance and, except the music channel count,
// for one that is not loaded. Kit failures are logged ("%s(%d) : Error executing %s (%s)") and the
// operation goes on.
//
// Main thread: every operation reports a call from another thread and then does its work.

#include "Runtime/Audio/Core/Sound/SoundLists.h"
#include "Runtime/Audio/Core/Sound/SoundUserData.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Utilities/RefCountedLink.h"

#include <cstdint>

namespace SoundKit
{
class Sound;
class System;
typedef int32_t Result;
}

class SampleClip;
class SoundChannel;
class SoundChannelInstance;

struct SoundHandleShared
{
    enum LoadState : int32_t
    {
        // Just made; also what a missing instance answers.
        kLoadStateUnloaded = 0,
        // The kit still opens the sound in m_FSB.
        kLoadStateLoading = 1,
        // m_FSB is open and its chosen sub-sound, in m_Sound, still opens.
        kLoadStateLoadingSubSound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };
};

// Bits of an instance's m_Flags.
enum : uint32_t
{
    // GetHandle may hand the loaded instance to other requests for its resource, sub-sound and
    // mode; SetData refuses to write into it.
    kSoundFlagShared = 1,
    // Once the sound has a voice, each further voice plays on a new instance of its own.
    kSoundFlagInstancePerChannel = 2,
};

// The queries of one instance. Reached through SoundHandle::operator-> (never null there: the
// handle's own query forms answer for a missing instance).
class SoundHandleAPI
{
public:
    SoundHandleShared::LoadState GetLoadState() const;
    // Sample frames.
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    int GetBitsPerSample() const;
    float GetFrequency() const;
    // Asked in every load state once m_Sound is set; 0 when the kit refuses (not logged).
    int GetMusicChannelCount() const;
    // Bytes of this instance, or with the flag of its whole sibling ring.
    unsigned int GetMemoryInfo(bool wholeRing) const;

    // Copy `count` frames of interleaved floats into or out of a sound held in memory, from frame
    // `offset`, converting to and from its PCM format (SoundData.cpp). False, with a message, for
    // streams, shared sounds (writing) and compressed ones, and when the kit refuses the lock.
    bool SetData(const float* data, unsigned int count, unsigned int offset);
    bool GetData(float* data, unsigned int count, unsigned int offset) const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
};

class SoundHandleLink;

class SoundHandle
{
public:
    class Instance;

    SoundHandle() = default;
    SoundHandle(const SoundHandle& other);
    // A new reference on the instance's link; empty for null or an instance without link.
    explicit SoundHandle(Instance* instance);
    // When the links differ: takes the other's reference, drops its own, then the release rule
    // for the old instance.
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    // Empties the handle, with the release rule for the old instance.
    void Release();
    // The instance's queries, or null when the handle is empty or its instance is gone.
    SoundHandleAPI* operator->() const;
    // The same without the main-thread check.
    Instance* GetInstance() const;
    bool IsNull() const { return m_Link == nullptr; }
    bool IsSameLink(const SoundHandle& other) const { return m_Link == other.m_Link; }
    const SoundHandleLink* GetLink() const { return m_Link; }

    // A voice on the sound (SoundCreation.cpp): at once when it is loaded and the kit gives a
    // channel, else waiting for it; empty for an empty handle, a gone or failed instance.
    SoundChannel CreateChannel(bool paused);
    // A stream read from a resource file.
    bool IsStreamFromResource() const;
    // The clip that owns the sound drops its own handle when it is this one's.
    void ReleaseFromOwnerClip();

    // The queries of SoundHandleAPI for a handle whose instance may be missing (then 0 and false).
    SoundHandleShared::LoadState GetLoadState() const;
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    int GetBitsPerSample() const;
    float GetFrequency() const;
    int GetMusicChannelCount() const;
    unsigned int GetMemoryInfo(bool wholeRing) const;
    bool SetData(const float* data, unsigned int count, unsigned int offset);
    bool GetData(float* data, unsigned int count, unsigned int offset) const;

private:
    SoundHandleLink* m_Link = nullptr;
};

class SoundHandleLink final : public RefCountedLinkBase
{
public:
    SoundHandleLink(MemoryLabel label, SoundHandle::Instance* instance) : RefCountedLinkBase(label), m_Instance(instance) {}
    void* GetTarget() const override { return m_Instance; }

    // The instance while it lives, null afterwards.
    SoundHandle::Instance* m_Instance;
};

// One kit sound, shared. Made by the sound creation (label "Audio"), listed by the SoundManager in
// exactly one of its sound lists, destroyed by the manager's update once it is in the dispose queue
// and loaded or failed.
class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance();
    // Stops or destroys its voices, detaches its link, leaves its sibling ring, releases its kit
    // sound (the sound bank when it has one) and leaves every list.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Moves a loading instance forward by its kit sound's open state; loaded and failed are final.
    void UpdateLoadState();
    // The release rule: queued for disposal when no handle is left and it is loaded or failed.
    void ReleaseIfNotReferenced();
    // Stops its voices, detaches its link, leaves its ring and queues it for disposal.
    void Dispose();
    unsigned int GetMemoryInfoInternal(bool unused) const;
    // Starts a voice on this instance (SoundCreation.cpp); may re-point the handle to a new sibling.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    SampleClip* GetSampleClip() const { return m_SampleClip; }

    bool IsLoaded() const { return m_LoadState == SoundHandleShared::kLoadStateLoaded; }
    bool IsFinal() const
    {
        return m_LoadState == SoundHandleShared::kLoadStateLoaded || m_LoadState == SoundHandleShared::kLoadStateFailed;
    }

    // In one of the SoundManager's loading, loaded and dispose lists.
    SoundListNode<Instance> m_ManagerNode;
    // What the kit's user data of this instance's sounds points at.
    SoundUserDataGeneric m_UserData;
    // Which sub-sound of a sound bank to use.
    int32_t m_SubsoundIndex;
    // Every voice made on this sound (their m_SoundNode).
    SoundList<SoundChannelInstance> m_Channels;
    // The sound as the kit opened it while it opens, then the bank whose sub-sound is m_Sound; null
    // when the opened sound itself is used.
    SoundKit::Sound* m_FSB;
    // The sound that is played and queried.
    SoundKit::Sound* m_Sound;
    SoundHandleShared::LoadState m_LoadState;
    // The kit mode the sound was made with.
    uint32_t m_Mode;
    // Not owned.
    SampleClip* m_SampleClip;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    // Voices waiting for the sound to finish loading (their m_PendingNode).
    SoundList<SoundChannelInstance> m_PendingChannels;
    // The ring of instances made for the extra voices of one sound; both at itself when alone.
    Instance* m_PrevSibling;
    Instance* m_NextSibling;
    // Manager updates that found the instance loading.
    int32_t m_LoadUpdateCount;
    bool m_Disposed;
    // Owns one reference.
    SoundHandleLink* m_Link;
};

template<>
inline const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>()
{
    return "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundHandle::Instance]";
}

// Runs the destructor and frees with label "Audio"; nothing for null.
void DestroySoundInstance(SoundHandle::Instance* instance);
// The kit's recording into the instance's bank when it has one, else into its sound.
SoundKit::Result StartRecordingIntoSound(SoundKit::System* system, int driver, SoundHandle::Instance* instance, bool loop);

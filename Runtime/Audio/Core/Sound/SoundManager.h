#pragma once
// SoundManager: the single owner of the audio system's shared sounds. Every SoundHandle::Instance
// sits in exactly one of its three sound lists (still loading, loaded, queued for disposal); every
// voice (SoundChannelInstance) in its list of all voices; and the clips whose sample data were
// loaded or changed at run time in a fifth. The AudioManager makes it with every start of the sound
// system and deletes it before the kit closes; everything else reaches it through GetSoundManager.
//
// Once per frame, after the AudioManager's own update, Update lets every voice do its frame's work,
// retries the voices that wait for a loaded sound, advances the sounds still opening and starts
// their waiting voices, and destroys the queued sounds that the kit can release. A sound whose last
// handle goes is queued (DisposeSound), never destroyed on the spot.
//
// Main thread: every operation reports a call from another thread ("Function %s may only be
// called from main thread!") and then does its work all the same. Nothing here locks; kit callbacks
// arrive from inside the kit calls made here.

#include "Runtime/Audio/Core/Sound/SoundHandle.h"
#include "Runtime/Audio/Core/Sound/SoundLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace SoundKit
{
class System;
class Sound;
struct CreateSoundExInfo;
typedef int32_t Result;
}

class SampleClip;
class SoundChannelInstance;

// One sound of the audio profiler's snapshot: seven signed 32-bit words.
struct SoundProfilerRecord
{
    int32_t clipInstanceID;
    // Where the clip's name starts in the names array.
    int32_t nameOffset;
    int32_t loadState;
    // 0 loading, 1 loaded, 2 dispose queue.
    int32_t list;
    int32_t loadUpdateCount;
    int32_t disposed;
    int32_t channelCount;
};

class SoundManager
{
public:
    // Empty lists; registers the exit-play-mode pass.
    SoundManager();
    // Unregisters the pass, waits (updating the kit) until no sound loads, disposes the loaded
    // sounds and flushes the disposal queue; then forgets the voices and clips still listed.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // The frame update: voices, the retries of waiting voices of loaded sounds, loading sounds, then
    // the disposal queue. Allocates nothing.
    void Update();
    // The voice pass alone.
    void UpdateChannels();
    // Queues the instance for destruction once; it leaves the queue only by being destroyed.
    void DisposeSound(SoundHandle::Instance* instance);
    // Blocks, updating this manager and the kit every 10 ms, until the disposal queue is empty.
    void FlushDisposedSounds();
    // Disposes every sound made from the clip's resource, flushes, and forgets the clip.
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    // Reverts the remembered clips that preload their data and unloads the others.
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    // Advances a still opening instance at most twice; true unless it failed (true for null).
    bool AwaitLoading(SoundHandle::Instance* instance);
    // One record per sound that has a clip, loading then loaded then disposed, with the clips' names
    // appended to `names`, each with its terminator.
    void GetProfilerSnapshot(dynamic_array<SoundProfilerRecord>& records, dynamic_array<char>& names) const;

    // The answers of the AudioManager's kit system callback.
    static SoundKit::Result InvalidParamResult();
    static SoundKit::Result OkResult();

    // ---- Sound creation and voice start (SoundCreation.cpp) -------------------------------------
    // A handle on a sound read from the resource's file window: a loaded shared instance of the
    // same resource, sub-sound and mode unless forceNew, else a new instance. Empty when the kit
    // cannot make the sound.
    SoundHandle GetHandle(const StreamedResource& resource, int subsoundIndex, uint32_t mode, uint32_t flags,
                          SampleClip* clip, bool forceNew);
    // An instance whose kit sound its caller opened: a loaded instance already playing that sound
    // when there is one, else this instance, integrated without resource. Empty without a sound.
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    // A sound made from the caller's creation info, loaded whatever the mode; the handle is set (or
    // emptied on failure, with the kit's result).
    SoundKit::Result CreateSoundInternal(const char* nameOrData, uint32_t mode, SoundKit::CreateSoundExInfo* exinfo,
                                         SoundHandle& handle, uint32_t flags, SampleClip* clip);
    // Completes a new instance, lists it and answers its first handle.
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int subsoundIndex, SoundHandleShared::LoadState state);

    // ---- Lists, for the sound layer and its tests ------------------------------------------------
    SoundList<SoundChannelInstance>& GetAllChannels() { return m_AllChannels; }
    const SoundList<SoundHandle::Instance>& GetLoadingSounds() const { return m_LoadingSounds; }
    const SoundList<SoundHandle::Instance>& GetLoadedSounds() const { return m_LoadedSounds; }
    const SoundList<SoundHandle::Instance>& GetDisposedSounds() const { return m_DisposedSounds; }
    const SoundList<SampleClip>& GetModifiedClips() const { return m_ModifiedClips; }
    bool HasLoadingSounds() const { return !m_LoadingSounds.IsEmpty(); }
    bool HasDisposedSounds() const { return !m_DisposedSounds.IsEmpty(); }

private:
    void StartWaitingVoices(SoundHandle::Instance& instance);

    SoundList<SoundChannelInstance> m_AllChannels;
    SoundList<SoundHandle::Instance> m_LoadingSounds;
    SoundList<SoundHandle::Instance> m_LoadedSounds;
    SoundList<SoundHandle::Instance> m_DisposedSounds;
    SoundList<SampleClip> m_ModifiedClips;
};

// The AudioManager's sound manager; null while sound is down.
SoundManager* GetSoundManager();
// The AudioManager's kit system; null while sound is down. No main-thread check.
SoundKit::System* GetSoundSystem();

// Logs "Function %s may only be called from main thread!" with the text when the caller is not the
// main thread; the caller goes on either way. Every operation of the sound layer calls it first, so
// the main thread's answer is a test of the thread's identity and nothing more.
void ReportNotMainThread(const char* function);
inline void CheckIsMainThread(const char* function)
{
    if (__builtin_expect(!CurrentThreadIsMainThread(), 0))
        ReportNotMainThread(function);
}

// Opens one kit sound into a new instance (loading with the non-blocking mode, else loading its
// sub-sound), with a default creation info for the length and file offset when none is given (it
// suggests the kit's bank unless non-blocking, and is asked once more without the suggestion when
// the kit answers a format error). On failure the creation error is logged, nothing is left and the
// out pointer is null. No main-thread check: the loading thread may call it.
SoundKit::Result CreateFMODSoundInstance(SoundHandle::Instance** instance, const char* nameOrData, uint32_t mode,
                                         SampleClip* clip, unsigned int length, unsigned int fileOffset,
                                         SoundKit::CreateSoundExInfo* exinfo);
// The same with the default creation info, for the loading thread: an instance the kit refused is
// handed back failed (load state 4) with the result, as its destruction belongs to the main thread,
// and the caller destroys it there (DestroySoundInstance). Null only when there is no instance.
SoundKit::Result CreateFMODSoundInstanceThreaded(SoundHandle::Instance** instance, const char* nameOrData,
                                                 uint32_t mode, SampleClip* clip, unsigned int length,
                                                 unsigned int fileOffset);
// Clips of compression format 7 loop from frame 2112 to 2112 + frequency × length.
void ApplyClipLoopPoints(SampleClip* clip, SoundKit::Sound* sound);

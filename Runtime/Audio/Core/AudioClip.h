#pragma once
// AudioClip: the asset that holds one sound (class 83). It adds to SampleClip the stored form of
// every field, the choice of the kit mode its sound is made with, the loading of that sound (opened
// on the loading thread for preloaded clips, taken over by the main thread in AfterLoad), the queries
// scripts and sources ask, and the block through which a clip fed at run time (by a download, a
// movie, a script or a microphone) is fed.
//
// Main thread, except the stored form and AfterLoadThreaded, which run where the clip is read.

#include "Runtime/Audio/Core/SampleClip.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstddef>
#include <cstdint>

class AudioStreamSource;
class AudioClipMovie;
namespace SoundKit
{
class Sound;
typedef int32_t Result;
}
// The block through which a clip fed at run time is fed (its download stream, its movie).
struct AudioClipLegacyData;

class AudioClip : public SampleClip
{
public:
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    const ClassRecord* GetClassRecord() const override;

    // Lets go of the clip's sounds (unless audio is disabled), then leaves the modified-clip list.
    void PrepareForDestruction() override;
    // With mode bit 2, takes over the sound the loading thread opened; otherwise (re)makes the sound
    // of a preloaded clip that does not stream.
    void AfterLoad(int32_t mode) override;
    // On the reading thread: opens the sound of a preloaded clip that does not stream into the
    // pending instance. Touches neither the handle nor the sound manager's lists.
    void AfterLoadThreaded() override;

    // The kit mode the clip's sound is made with. Logs an error for a tracker clip loaded in the
    // background, which is opened synchronously.
    uint32_t GetFMODMode() const;
    // kSoundFlagInstancePerChannel for streams and compressed tracker clips, else 0.
    uint32_t GetHandleFlags() const;
    // Makes the sound now (a new instance each time); always true.
    bool LoadAudioData();
    // Releases the sound and makes it again; false when no sound came of it or audio is disabled.
    bool ReloadSound();
    // A new handle on a newly made sound; empty when nothing was made.
    SoundHandle CreateSound();
    // When the sound system shuts down.
    void ReleaseSound();

    // Seconds, frames (unsigned, saturating), channels and rate: asset clips answer from their
    // fields, clips fed at run time from their live sound, but a script's clip asked off the main
    // thread (by its own callbacks on the kit's threads) from what it made its sound with, asking
    // neither the sound nor the kit's lock.
    float GetLengthSec() const;
    uint32_t GetSampleCount() const;
    int GetChannelCount() const;
    uint32_t GetFrequency() const;
    bool IsReadyToPlay();
    // Interleaved floats into and out of the sound held in memory, from frame `offset`.
    bool SetData(const float* data, unsigned int frames, unsigned int offset);
    bool GetData(float* data, unsigned int frames, unsigned int offset) const;
    // A voice on the clip's sound (made first when it has none); a start time other than 0 delays
    // it to that DSP clock.
    SoundChannel CreateChannel(bool paused, uint64_t startTime);

    // ---- Clips fed at run time (AudioClipFeeds.cpp) ---------------------------------------------
    // The kit's sound type of a file extension in any letter case (0 when unknown), and whether a
    // download of it can be played: known and not MPEG.
    static int GetAudioTypeFromExtension(const char* extension);
    static bool IsStreamableExtension(const char* extension);
    // Makes the clip play a download: the type is the given one or that of the URL's extension.
    // Unknown types, trackers played while downloading and MPEG are refused with their messages, and
    // the stream stays the caller's; otherwise the clip owns it and makes its sound (at once when it
    // plays while downloading, else once the download is done). A download that has ended and whose
    // sound the kit refuses leaves the clip without one, said once with the URL.
    // With a movie (and no stream), the clip plays the movie's sound from its queue.
    bool InitStream(AudioStreamSource* stream, const char* url, AudioClipMovie* movie, bool playWhileDownloading,
                    bool compressed, int audioType);
    // Attaches the movie whose decoded PCM16 the clip plays: takes its audio layout and drops a
    // download stream. Null only forgets the movie. Nothing while audio is disabled.
    void SetMoviePlayback(AudioClipMovie* movie);
    // The movie, logging the call on a clip without block; the IfAny form logs nothing and answers
    // null while audio is disabled.
    AudioClipMovie* GetMoviePlayback() const;
    AudioClipMovie* GetMoviePlaybackIfAny() const;
    // The kit's PCM read callback of movie sound: the bytes from the queue, or not ready (the
    // buffer as it was) while fewer are queued, which the kit plays as silence in their place. Its
    // position callback: the sound's stream goes on from that frame (SeekQueueReader).
    static SoundKit::Result moviepcmread(SoundKit::Sound* sound, void* data, unsigned int length);
    static SoundKit::Result moviepcmsetposition(SoundKit::Sound* sound, int subsound, unsigned int position,
                                                uint32_t timeUnit);
    // The byte queue, under AudioClipQueueMutex; it never holds more than 65535 bytes. A write that
    // does not fit is refused whole; a read takes exactly `count` bytes from the front or nothing.
    bool QueueAudioData(const void* bytes, unsigned int count);
    bool GetQueuedAudioData(void** destination, unsigned int count);
    void ClearQueue();
    size_t GetQueuedByteCount() const;
    // Where the queue's bytes lie in the stream of the kit's sound that reads them (moviepcmread):
    // each read, refused ones too (the kit plays those as silence), moves the stream on by its
    // frames from the frame of the sound's last seek (0 for a sound that has not read before; a
    // seek drops what the stream read ahead). GetQueueEndFrame answers the stream's frame after the
    // sound's last read that took bytes, -1 for a sound that is not the one reading; a clear of
    // the queue forgets the reader.
    bool ReadQueueFor(const SoundKit::Sound* sound, void* destination, unsigned int count);
    void SeekQueueReader(const SoundKit::Sound* sound, uint64_t frame);
    int64_t GetQueueEndFrame(const SoundKit::Sound* sound) const;

    // ---- Clips whose samples come from scripts (AudioClipScripts.cpp) ------------------------------
    // Makes the clip a 32-bit float user sound of the given layout fed by its managed wrapper's
    // reader and told of jumps by its set-position entry (both copied from the managed class record
    // when the clip has a wrapper), releasing the sound it had. False only while audio is disabled:
    // a sound the kit refuses is logged and leaves the clip without one. The channel count is taken
    // as 16 bits; a byte size past 32 bits is refused as an invalid parameter.
    bool CreateUserSound(const char* name, int32_t lengthFrames, int32_t channels, int32_t frequency, bool stream);
    // The kit's PCM callbacks of such a sound: the reader fills the bytes from managed code in calls
    // of at most kScriptReaderCapacity floats (an exception leaves the rest of the buffer as it
    // was); the set-position callback passes the frame on. A sound without owning clip answers the
    // end of file or could-not-seek without calling managed code.
    static SoundKit::Result ScriptPCMReadCallback(SoundKit::Sound* sound, void* data, unsigned int length);
    static SoundKit::Result ScriptPCMSetPositionCallback(SoundKit::Sound* sound, int subsound, unsigned int position,
                                                         uint32_t timeUnit);

    // Attaches a sound made elsewhere (a microphone's recording) in place of the clip's own; false
    // while audio is disabled.
    bool InitWithFMODSound(SoundHandle::Instance* instance);

    // A new block at its initial values (the old one, if any, is freed first).
    AudioClipLegacyData& CreateLegacyData();
    const AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    const SoundHandle::Instance* GetPendingSoundInstance() const { return m_PendingSoundInstance; }

    // The name, then "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample", "m_Length",
    // "m_IsTrackerFormat" and a 4-byte alignment; "m_SubsoundIndex", "m_PreloadAudioData",
    // "m_LoadInBackground", "m_Legacy3D" and an alignment; "m_Resource"; "m_CompressionFormat" and an
    // alignment. The order differs from the fields' own. No references.
    DECLARE_OBJECT_SERIALIZE();

protected:
    AudioClipLegacyData* m_LegacyData;

private:
    // The asset sound of the clip's resource into m_Sound; nothing for an empty path.
    void MakeAssetSound();
    void FreeLegacyData();
    // The sound of a download (or the current one for other external clips).
    SoundHandle CreateExternalSound();
    // Logs the call on a clip without block; true then.
    bool ReportNonLegacy(const char* function) const;
    // The user sound of a script-generated clip into m_Sound.
    SoundHandle CreateScriptSound();
    // A clip with legacy data: a script's clip asked off the main thread, which answers its queries
    // from what its script made it with.
    bool AnswersFromItsScript() const;
    // The clip owning the sound through its instance's user data; null without one.
    static AudioClip* GetClipOfSound(SoundKit::Sound* sound);

    SoundHandle::Instance* m_PendingSoundInstance;
};

// The block of a clip fed at run time, at the values CreateLegacyData gives it.
struct AudioClipLegacyData
{
    // The kit's sound type of the data (0 unknown, 8 bank, 13 MPEG, 14 Ogg Vorbis, 20 WAV, ...).
    int32_t audioType = 0;
    // The kit's sample format: PCM16 for movie sound, float for script clips.
    int32_t sampleFormat = 0;
    // Decoded bytes waiting for the kit (label "AudioData"); never above 65535 bytes.
    uint8_t* queueBegin = nullptr;
    uint8_t* queueEnd = nullptr;
    uint8_t* queueCapacity = nullptr;
    // The kit's sound that reads the queue (ReadQueueFor): the frame its stream went on from at its
    // last seek, the bytes it read since (refused reads too), and those up to its last read that
    // took bytes.
    const SoundKit::Sound* queueReader = nullptr;
    uint64_t readerStartFrame = 0;
    uint64_t readerBytes = 0;
    uint64_t readerBytesToLastData = 0;
    // A script-generated clip, its length in frames and whether it streams.
    bool userSound = false;
    int32_t lengthFrames = 0;
    bool stream = true;
    // Owned; destroyed through its virtual destructor.
    AudioStreamSource* downloadStream = nullptr;
    // The download's URL, which names it where its sound cannot be made, and whether that was said:
    // a clip waited for is asked for its sound again every frame.
    InlineString url = InlineString(kMemAudio);
    bool refusalSaid = false;
    // The sound comes from a download stream or a movie.
    bool external = false;
    // Not owned.
    AudioClipMovie* movie = nullptr;
    // Not 0 while the sound still has to be made.
    int32_t soundPending = 3;
    // The scripting domain at creation, which kit threads attach to, and the managed instance
    // methods of the clip's wrapper the script callbacks invoke (null when it had none).
    void* scriptingDomain = nullptr;
    void* readerMethod = nullptr;
    void* setPositionMethod = nullptr;
    bool playWhileDownloading = false;
    bool compressed = false;
};

extern ClassRecord g_AudioClipClassRecord;

class Mutex;
// AudioClipQueueMutex: the recursive lock around every access to a clip's queue of fed audio
// bytes. It exists from the runtime initialisation until its cleanup.
Mutex& GetAudioClipQueueMutex();

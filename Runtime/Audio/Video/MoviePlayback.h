#pragma once
// MoviePlayback: the decoder of a movie stored as an Ogg file in memory, with one Theora video and
// one Vorbis sound stream (either may be missing). Each MovieTexture embeds one and feeds it its
// stored bytes or a download that is still arriving. Once per frame Update decodes sound into a
// 16-bit buffer that it hands to the movie's AudioClip, decodes video frames (dropping late ones),
// keeps the movie clock (the sound's position while sound plays, real or captured time otherwise)
// and converts each due frame into the owning texture's frame buffer.
//
// The Ogg, Theora and Vorbis library states live behind m_Streams, so that only MoviePlayback.cpp
// sees those libraries. Main thread only; a download's bytes are read under its lock.

#include "Runtime/Audio/Core/AudioClipMovie.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"

#include <cstdint>

class AudioClip;
class BaseVideoTexture;
class WWW;
struct MovieStreams;

class MoviePlayback final : public AudioClipMovie
{
public:
    // Not loaded; allocates the 16384-byte sound buffer.
    MoviePlayback();
    // Cleans up, detaches the clip, releases the download and the sound channel.
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // (Re)loads the movie from the bytes (not owned: they must outlive the playback). False for
    // null data, corrupt headers (with their console texts), data that ends too early, frames
    // larger than GetLargestFrameSide, or a sound whose decoder the process has not the memory to
    // set up, one of whose codebooks would take more than the stack budget of the sound kit
    // (SoundKit::kVorbisCodebookStackBudget) or whose codebooks the decoder refuses (with an error
    // each, said once); true also when neither stream was found.
    bool LoadMovieData(const uint8_t* data, int32_t size);
    // Loads from the bytes the download has received (false while fewer than 16384 have arrived
    // and more may come: a download that has ended opens with what it has); keeps a reference on
    // the download.
    bool LoadMovieData(WWW* download);
    // Stores the bytes without loading.
    void SetMovieData(const uint8_t* data, int32_t size);
    void Cleanup();
    // Cleanup, then the clip is detached.
    void Unload();

    // The per-frame step: true when a frame came due and the texture has a frame buffer to upload.
    bool Update();
    // One decoding pass: true when a frame came due. A round of the pass that decodes, reads,
    // queues, shows and starts nothing ends it (false), keeping its state for the next update.
    bool DecodeAndSync();
    // Seconds of movie time: the sound's position with useSound while sound plays, else the time
    // clock, which never runs backwards nor moves more than 0.1 s per reading.
    double GetMovieTime(bool useSound);

    void Play();
    void Pause();
    // Stops the sound channel and rewinds.
    void Stop();
    // Reloads from the first byte; the clock starts again once the buffers are primed.
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    bool IsPlaying() const { return m_IsPlaying; }
    void PauseAudio();

    bool HasAudio() const { return m_HasAudio; }
    bool HasVideo() const { return m_HasVideo; }
    // Theora's displayed frame size with video, else 0.
    int GetMovieWidth() const;
    int GetMovieHeight() const;
    // The Vorbis stream's layout; 0 without audio.
    int GetAudioChannelCount() const override { return m_HasAudio ? m_AudioChannels : 0; }
    int GetAudioFrequency() const override { return m_HasAudio ? m_AudioFrequency : 0; }
    // Bits per second for download estimates: Theora's target (500000 when 0) plus Vorbis's
    // nominal (or upper) rate.
    int32_t GetMovieBitrate() const;
    // The usable bytes of the sound buffer for the stream: 0 without audio.
    int32_t GetAudioBufferSize() const { return m_AudioBufferSize; }
    // The memory the last load reckoned its sound's set-up takes of the heap (0 before any sound).
    size_t GetSoundSetupBytes() const { return m_SoundSetupBytes; }
    // An audio layout without a decoded stream: the clip tests use it to attach a movie by hand.
    void SetAudioLayout(int channels, int frequency);

    // Stores the clip and, for a clip, hands itself to it (the clip takes the audio layout).
    void SetAudioClip(AudioClip* clip) override;
    // When the clip plays this movie, it forgets it; the movie forgets the clip either way.
    void DetachAudioClip();
    AudioClip* GetAudioClip() const { return m_Clip; }
    // Keeps a reference to the channel playing the movie's sound (releasing the one it held) and
    // applies the movie's loop flag to it.
    void SetAudioChannel(const SoundChannel& channel) override;
    const SoundChannel& GetAudioChannel() const { return m_SoundChannel; }

    void SetTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    BaseVideoTexture* GetTexture() const { return m_Texture; }

    float GetDuration() const override { return m_Duration; }

    // The widest and tallest video frame a movie may have: the device's largest texture, and never
    // more than kMaximumFrameSide, whatever a device answers. A larger frame fails the load with
    // one error naming the movie and the size, before the decoder is made.
    static constexpr int kMaximumFrameSide = 8192;
    static int GetLargestFrameSide();

    // Seconds; -1 when the file carries none (an estimate may be stored by the movie texture).
    float m_Duration;

private:
    int32_t ReadChunk();
    void PassPageToStreams();
    // Every complete page the splitter holds, to the streams; whether there was one.
    bool TakeBufferedPages();
    bool InitStreams(int& theoraHeaders, int& vorbisHeaders);
    bool FailLoad();
    bool FrameFitsTheDevice();
    // Whether the process can have the memory the sound's set-up needs (kept in m_SoundSetupBytes);
    // false with the refusal.
    bool HasRoomForSound(size_t bytes);
    // Whether the largest codebook's set-up fits the stack budget of its decoder; false with the
    // refusal.
    bool HasStackForSound(long largestBook);
    // What a refusal calls the movie: the download's URL, else the texture's name.
    const char* NameForMessages();
    // A refusal of the movie, as an error on the texture.
    void SayRefusal(const char* message);
    // Whether it converted samples or took a packet.
    bool DecodeSound(bool soundPlaying);
    // Once the sound's data is out, fills its last partial buffer up with silence and marks it
    // full; whether it did.
    bool PadLastSoundBuffer(bool soundPlaying);
    // The download's bytes so far, under its lock (the caller unlocks), and whether it had ended.
    void TakeDownloadedData();
    bool SoundIsPlaying();
    // Whether the sound plays and its channel has not yet mixed the last frame of what was queued:
    // all of m_AudioFramePosition (the last buffer's silence included) queued and read, and the
    // channel short of the frame where its stream's last read of the clip's queue ended.
    bool SoundPlaysOn();
    void ConvertSamples(float** pcm, int frames);
    void PresentFrame();
    void StopSoundChannel();

    MovieStreams* m_Streams;
    bool m_ClockStarted;
    bool m_FramePending;
    double m_FrameTime;
    int32_t m_AudioBufferSize;
    int32_t m_AudioBufferFill;
    bool m_AudioBufferFull;
    int16_t* m_AudioBuffer;
    int64_t m_AudioFramePosition;
    double m_AudioPositionTime;
    bool m_EndOfData;
    // The bytes are all there will be: stored ones, or a download that had ended when its size was
    // last taken.
    bool m_DataComplete;
    const uint8_t* m_Data;
    int32_t m_DataSize;
    int32_t m_ReadPosition;
    double m_StartTime;
    double m_LastMovieTime;
    bool m_IsPlaying;
    bool m_Loop;
    bool m_Loaded;
    bool m_HasAudio;
    bool m_VorbisFound;
    bool m_HasVideo;
    bool m_TheoraFound;
    int m_AudioChannels;
    int m_AudioFrequency;
    BaseVideoTexture* m_Texture;
    AudioClip* m_Clip;
    WWW* m_Download;
    SoundChannel m_SoundChannel;
    // The frame size last refused, said once.
    uint32_t m_RefusedWidth;
    uint32_t m_RefusedHeight;
    // The memory the sound's set-up needs, and the need last refused, said once; the largest book
    // last refused for its stack, and whether the decoder refused the codebooks, each said once.
    size_t m_SoundSetupBytes;
    size_t m_RefusedSoundBytes;
    long m_RefusedBookEntries;
    bool m_SoundDecoderRefused;
};

#pragma once
// MovieTexture: a video texture that plays an Ogg file with Theora video and Vorbis sound (class
// 152). A movie read from a serialized file keeps the whole file in m_MovieData; a movie made from
// a script's download streams from the download's growing buffer. The embedded MoviePlayback writes
// each due frame into the frame buffer, which the texture then uploads; the sound plays through the
// AudioClip the texture references.
//
// Main thread only, like every texture.

#include "Runtime/Audio/Video/BaseVideoTexture.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class AudioClip;
class WWW;

class MovieTexture : public BaseVideoTexture
{
public:
    // No data, no download, no clip; the stored wrap mode is clamp; the playback's owner is this.
    MovieTexture(MemoryLabel label, ObjectCreationMode mode);
    // Drops the reference on the download; the playback and the data go with the object.
    ~MovieTexture() override;

    const ClassRecord* GetClassRecord() const override;
    // The playback closes its streams and lets go of its clip, then the base's step.
    void PrepareForDestruction() override;
    // The base's step, the clip handed to the playback, then OpenMovie.
    void AfterLoad(int32_t mode) override;

    // Each acts only while a stream is active.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    void UpdateFrame() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;

    // Loads from the download or the stored bytes and sizes the frame buffer for video.
    void OpenMovie();
    // Whether a streamed movie can start without catching up with its download.
    bool IsReadyToPlay();
    void Rewind();
    float GetDuration() const { return m_MoviePlayback.m_Duration; }
    bool GetLoop() const { return m_MoviePlayback.GetLoop(); }
    void SetLoop(bool loop) { m_MoviePlayback.SetLoop(loop); }
    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }

    // Turns a new movie into one that streams from the download: takes a reference on it and makes
    // the clip the movie's sound plays through (a new run-time object, reset). A null download only
    // clears the clip.
    void AttachDownload(WWW* download);
    // Releases the reference held on the download, if any.
    void ReleaseDownload();
    WWW* GetDownload() const { return m_DownloadStream; }

    // With a clip, its instance id becomes the movie's clip and the playback takes it; null only
    // clears the id.
    void SetAudioClip(AudioClip* clip);
    // The instance id of the movie's clip; 0 for none.
    int32_t GetAudioClipInstanceID() const { return m_AudioClip; }
    // A copy of the bytes becomes the movie's file.
    void SetMovieData(const uint8_t* bytes, size_t count);
    const dynamic_array<uint8_t>& GetMovieData() const { return m_MovieData; }

    DECLARE_OBJECT_SERIALIZE();

private:
    bool HasActiveStream() const { return m_MoviePlayback.HasAudio() || m_MoviePlayback.HasVideo(); }

    dynamic_array<uint8_t> m_MovieData;
    MoviePlayback m_MoviePlayback;
    int32_t m_AudioClip;
    WWW* m_DownloadStream;
};

// What the audio module's movie-from-download operation makes: a new movie texture (label
// BaseObject, a run-time instance id, reset) that streams from the download, woken as a code-made
// object. Null only when the memory cannot be had.
MovieTexture* NewMovieTextureFromDownload(WWW& download);

extern ClassRecord g_MovieTextureClassRecord;

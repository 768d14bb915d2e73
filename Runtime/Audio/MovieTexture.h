#pragma once
// MovieTexture: a texture that plays a movie (class 152), with the sound through an audio clip of
// its own. Today only the movie made from a script's download exists: it keeps the download (one
// reference) and the clip its sound will play through. The player has no movie decoder yet, so a
// movie never opens: it has no frame buffer, plays nothing and uploads nothing.
//
// Main thread only, like every texture.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>

class AudioClip;
class WWW;

class MovieTexture : public Texture
{
public:
    // No download, no clip; the stored wrap mode is clamp.
    MovieTexture(MemoryLabel label, ObjectCreationMode mode);
    // Drops the reference on the download.
    ~MovieTexture() override;

    const ClassRecord* GetClassRecord() const override;

    // Without a decoder there is no frame: no size, nothing to upload or extract.
    int GetDataWidth() const override { return 0; }
    int GetDataHeight() const override { return 0; }
    int GetDimension() const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override { (void)forceUnloadAll; }
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const override;

    // Turns a new movie into one that streams from the download: takes a reference on it and makes
    // the clip the movie's sound plays through (a new run-time object, reset). A null download only
    // clears the clip.
    void AttachDownload(WWW* download);
    // Releases the reference held on the download, if any.
    void ReleaseDownload();
    WWW* GetDownload() const { return m_DownloadStream; }

    // With a clip, its instance id becomes the movie's clip; null clears it.
    void SetAudioClip(AudioClip* clip);
    // The instance id of the movie's clip; 0 for none.
    int32_t GetAudioClipInstanceID() const { return m_AudioClip; }

private:
    int32_t m_AudioClip;
    WWW* m_DownloadStream;
};

// What the audio module's movie-from-download operation makes: a new movie texture (label
// BaseObject, a run-time instance id, reset) that streams from the download, woken as a code-made
// object. Null only when the memory cannot be had.
MovieTexture* NewMovieTextureFromDownload(WWW& download);

extern ClassRecord g_MovieTextureClassRecord;

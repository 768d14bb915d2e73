#pragma once
// AudioStreamSource: what the audio module reads a streamed clip's bytes through while they still
// arrive, so that it never depends on the download classes. The module keeps the source for the
// clip it makes from it and destroys it with the clip (or at once when no clip could be made),
// through the virtual destructor, freeing it under kMemAudio.
//
// Readers take LockData before GetData and GetSize and UnlockData after: the download's thread may
// move the buffer while it appends. IsDone, GetEstimatedTotalSize and GetSize may be asked unlocked.

#include <cstdint>

class AudioClip;

class AudioStreamSource
{
public:
    virtual ~AudioStreamSource() {}
    virtual bool IsDone() = 0;
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    // The whole stream's size as far as it can be told from the part received; 0 when it cannot.
    virtual uint32_t GetEstimatedTotalSize() = 0;
    // The bytes received so far; valid only between LockData and UnlockData.
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetSize() = 0;
};

// The audio module's clip that streams from the source (AudioInterface::CreateAudioClipFromStream),
// which then owns the source; null when there is no audio module or it made no clip, and then the
// source is destroyed here. The source is never left to the caller. Main thread.
AudioClip* CreateAudioClipFromDownload(AudioStreamSource* source, const char* url, bool threeD, bool stream, int audioType);

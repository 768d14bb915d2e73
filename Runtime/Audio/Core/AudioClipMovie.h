#pragma once
// AudioClipMovie: a movie whose sound a clip plays, as the clip sees it. The clips lie below the
// video textures, so a clip reaches the movie it was handed only through this; MoviePlayback
// implements it. Main thread.

class AudioClip;
class SoundChannel;

class AudioClipMovie
{
public:
    // The layout of the movie's sound; 0 without sound.
    virtual int GetAudioChannelCount() const = 0;
    virtual int GetAudioFrequency() const = 0;
    // Seconds; negative while the length is not known.
    virtual float GetDuration() const = 0;
    // The clip the movie's sound goes to; null lets go of it.
    virtual void SetAudioClip(AudioClip* clip) = 0;
    // The voice that plays the movie's sound.
    virtual void SetAudioChannel(const SoundChannel& channel) = 0;

protected:
    ~AudioClipMovie() = default;
};

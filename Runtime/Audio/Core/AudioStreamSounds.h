#pragma once
// The sounds the audio manager makes for clips whose bytes do not come from a file: a download,
// read through four file callbacks over its stream while it may still arrive, so that the kit sees
// a file of the final size whose unread tail is not ready yet (never its end); and a movie's sound,
// which pulls the decoded samples from the clip's queue. Main thread; the kit
// calls the callbacks from its own threads, and the stream's lock orders them against the download.

#include "Runtime/Audio/Core/Sound/SoundHandle.h"

#include <cstdint>

class AudioClip;
class AudioStreamSource;

// The kit's sound types of a clip's data, as the creation info suggests them.
enum AudioClipAudioType : int32_t
{
    kAudioTypeUnknown = 0,
    kAudioTypeBank = 8,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOggVorbis = 14,
    kAudioTypeRaw = 16,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};

namespace SoundKit
{
typedef int32_t Result;
}

// A new instance reading the download, or null with the kit's answer in `result` when one is given
// (nothing logged: the clip reports it). Null at once without a sound system.
SoundHandle::Instance* CreateSoundFromStream(AudioStreamSource* source, int32_t audioType, int32_t sampleFormat,
                                             int32_t frequency, int32_t channels, bool stream, bool compressed,
                                             SampleClip* clip, SoundKit::Result* result = nullptr);
// An endless PCM16 stream of the movie's audio layout that reads the clip's queue (the clip's movie
// PCM read callback), or null. Null at once without a sound system.
SoundHandle::Instance* CreateSoundForMovie(AudioClip* clip);
// The kit mode of a downloaded sound.
uint32_t StreamSoundMode(int32_t audioType, bool stream, bool compressed);

// The kit's file callbacks over a stream: the name and the handle are the stream object, the user
// data a cursor made by the open. Exposed for their tests.
SoundKit::Result StreamFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
SoundKit::Result StreamFileClose(void* handle, void* userData);
SoundKit::Result StreamFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                                void* userData);
SoundKit::Result StreamFileSeek(void* handle, unsigned int position, void* userData);

#pragma once
// The audio clip fuzzer's and its seed writer's view of a clip: an AudioClip whose stored fields
// they set (the writer's filled clips) and whose resource file they point at the fuzzer's own one.
// Made through the AudioClip factory's own construction, so that it is an AudioClip to everything
// else.

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/BaseClasses/Object.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <cstdint>
#include <vector>

// The resource the seeds' clips name; the fuzzer writes it into a folder of its own.
constexpr const char* kAudioClipFuzzResourceName = "audio-clip-fuzz.resource";

struct AudioClipFuzzWindow
{
    uint64_t offset;
    uint64_t size;
};

// A WAV of stereo 16-bit samples, an Ogg Vorbis stream and a bank of a PCM and a Vorbis entry, back
// to back at 16-byte steps; windows receives where each lies.
inline std::vector<uint8_t> AudioClipFuzzResource(std::vector<AudioClipFuzzWindow>& windows)
{
    using namespace SoundBankWriter;
    const int rate = 22050;
    const std::vector<float> stereo = MakeSine(800, 2, rate, 300.0f, 0.25f);
    const std::vector<uint8_t> parts[] = {
        MakeWav(EncodePCM(stereo, SoundKit::kFormatPCM16), SoundKit::kFormatPCM16, 2, rate),
        EncodeOggVorbis(stereo, 2, rate, 0.3f),
        MakeBank({MakePCMEntry(stereo, SoundKit::kFormatPCM16, 2, rate), MakeVorbisEntry(stereo, 2, rate, 0.3f)}),
    };
    std::vector<uint8_t> resource;
    windows.clear();
    for (const std::vector<uint8_t>& part : parts)
    {
        resource.resize((resource.size() + 15) & ~size_t(15));
        windows.push_back(AudioClipFuzzWindow{resource.size(), part.size()});
        resource.insert(resource.end(), part.begin(), part.end());
    }
    return resource;
}

class AudioClipFuzzClip : public AudioClip
{
public:
    AudioClipFuzzClip(MemoryLabel label, ObjectCreationMode mode) : AudioClip(label, mode) {}

    static AudioClipFuzzClip* Make()
    {
        AudioClipFuzzClip* clip = static_cast<AudioClipFuzzClip*>(ObjectFactory<AudioClipFuzzClip>(kMemBaseObject, kCreateAndRegister));
        Object::AssignInstanceID(clip);
        return clip;
    }
    void SetFields(int32_t loadType, int32_t channels, int32_t frequency, float length, int32_t subsound, bool preload,
                   bool background, int32_t compressionFormat)
    {
        m_LoadType = loadType;
        m_Channels = channels;
        m_Frequency = frequency;
        m_BitsPerSample = 16;
        m_Length = length;
        m_SubsoundIndex = subsound;
        m_PreloadAudioData = preload;
        m_LoadInBackground = background;
        m_CompressionFormat = compressionFormat;
    }
    void SetResource(const char* source, uint64_t offset, uint64_t size)
    {
        m_Resource.m_Source = source;
        m_Resource.m_Offset = offset;
        m_Resource.m_Size = size;
    }
    // The stored window stays; only the file it is read from changes.
    void SetResourceFile(const char* path) { m_Resource.m_Source = path; }
};

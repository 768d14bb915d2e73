#pragma once
// The sample game's mix as the sound kit's WAV writer leaves it: the float samples of the file and
// the check of the cube's tone in it (a 441 Hz square, 50 frames a half period, on the left only,
// 22050 frames from the first sounding frame, which starts a kit block).

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The samples of a 32-bit float WAV the kit wrote (header of 44 bytes), with its channel count;
// empty when the file is not one.
inline std::vector<float> ReadFloatWav(const std::string& path, int& channels)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    channels = 0;
    if (bytes.size() < 44 || memcmp(bytes.data(), "RIFF", 4) != 0)
        return {};
    uint16_t format = 0, count = 0;
    memcpy(&format, bytes.data() + 20, 2);
    memcpy(&count, bytes.data() + 22, 2);
    if (format != 3)
        return {};
    channels = count;
    std::vector<float> samples((bytes.size() - 44) / sizeof(float));
    memcpy(samples.data(), bytes.data() + 44, samples.size() * sizeof(float));
    return samples;
}

// The first stereo frame that is not silent; the frame count when none is.
inline size_t FirstSoundingFrame(const std::vector<float>& stereo)
{
    size_t first = 0;
    while (first < stereo.size() && stereo[first] == 0.0f)
        ++first;
    return first / 2;
}

// The cube's source plays into "SampleMixer"'s "Music" group at -6 dB. The group's fader starts at
// a gain of 0 and ramps to its target over the first kit block the tone sounds in, so the tone's
// first frame is silent and its samples from the next block on are the tone's times the gain.
inline constexpr float kSampleMusicGain = 0.50106f;
inline constexpr size_t kSampleKitBlockFrames = 1024;

// The first frame of the kit block in which the tone starts.
inline size_t ToneBlockStart(const std::vector<float>& stereo)
{
    const size_t first = FirstSoundingFrame(stereo);
    return first - first % kSampleKitBlockFrames;
}

// How many of the tone's frames after its first block differ from the square of `firstLeft` times
// the gain by more than 1e-5 of the gain on the left, or from silence on the right; all of them when
// the mix ends early.
inline size_t MixedToneFramesThatDiffer(const std::vector<float>& stereo, size_t blockStart, float firstLeft,
                                        float gain)
{
    const size_t frames = 22050;
    if (stereo.size() / 2 < blockStart + frames)
        return frames;
    size_t wrong = 0;
    for (size_t frame = blockStart + kSampleKitBlockFrames; frame < blockStart + frames; ++frame)
    {
        const float left = ((frame - blockStart) / 50) % 2 == 0 ? firstLeft : -firstLeft;
        const float expected = left * gain;
        const float tolerance = 1e-5f * (left < 0.0f ? -left : left);
        const float error = stereo[2 * frame] - expected;
        if (error > tolerance || error < -tolerance || stereo[2 * frame + 1] != 0.0f)
            ++wrong;
    }
    return wrong;
}

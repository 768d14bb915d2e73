#pragma once
// Test support: what a game played into the sound kit's WAV writer (GameSetup::HeardInto): the
// file's 32-bit float stereo frames and their rate, and the measures the suite's audio checks
// compare.

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gametest
{
// The interleaved samples of a float WAV the kit wrote (its header 44 bytes) and its channel count;
// empty, with 0 channels, when the file is not one.
struct GameSound
{
    int channels = 0;
    // Frames a second, from the header.
    int rate = 0;
    std::vector<float> samples;

    bool Load(const std::string& path)
    {
        const std::string bytes = ReadWholeFileForTest(path);
        channels = 0;
        rate = 0;
        samples.clear();
        if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
            return false;
        uint16_t format = 0;
        uint16_t count = 0;
        memcpy(&format, bytes.data() + 20, 2);
        memcpy(&count, bytes.data() + 22, 2);
        if (format != 3 || count == 0)
            return false;
        channels = count;
        uint32_t frameRate = 0;
        memcpy(&frameRate, bytes.data() + 24, 4);
        rate = static_cast<int>(frameRate);
        samples.resize((bytes.size() - 44) / sizeof(float));
        memcpy(samples.data(), bytes.data() + 44, samples.size() * sizeof(float));
        return true;
    }

    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    float At(size_t frame, int channel) const { return samples[frame * static_cast<size_t>(channels) + channel]; }

    // The first frame in which any channel is not silent; Frames() when none is.
    size_t FirstSounding() const
    {
        for (size_t frame = 0; frame < Frames(); ++frame)
            for (int channel = 0; channel < channels; ++channel)
                if (At(frame, channel) != 0.0f)
                    return frame;
        return Frames();
    }

    // The root mean square of one channel over [first, first + count); 0 past the end.
    double RootMeanSquare(int channel, size_t first, size_t count) const
    {
        if (count == 0 || first + count > Frames())
            return 0.0;
        double sum = 0.0;
        for (size_t frame = first; frame < first + count; ++frame)
            sum += static_cast<double>(At(frame, channel)) * At(frame, channel);
        return std::sqrt(sum / static_cast<double>(count));
    }

    // The amplitude of the channel's component at `frequency` Hz over [first, first + count) at
    // 44100 Hz, by one term of the discrete Fourier transform (exact for a sine that fills whole
    // periods of the span); 0 past the end.
    double Amplitude(int channel, double frequency, size_t first, size_t count) const
    {
        if (count == 0 || first + count > Frames())
            return 0.0;
        double re = 0.0;
        double im = 0.0;
        for (size_t frame = first; frame < first + count; ++frame)
        {
            const double angle = 2.0 * 3.14159265358979323846 * frequency * static_cast<double>(frame - first) / 44100.0;
            re += At(frame, channel) * std::cos(angle);
            im += At(frame, channel) * std::sin(angle);
        }
        return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
    }
};
} // namespace gametest

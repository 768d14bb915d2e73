#pragma once
// Test support: the frequency of a pure tone in recorded samples, to a small fraction of a hertz
// over a second or more, for tests that read a pitch back from a mix (the sound kit's resampling,
// a game's sound through the WAV writer).

#include <cmath>
#include <cstddef>
#include <vector>

namespace tonetest
{
// The frequency of the tone near `guess` Hz in `frames` frames of one channel (sample i of it at
// samples[i * stride]) at `rate` frames a second: the tone's phase at the guess in windows of 25 ms
// (Hann, so that neither the tone's mirror nor a window's edge moves it), unwrapped and fitted by
// least squares against time, turns by 2 pi times the difference from the guess each second. The
// guess must lie within 20 Hz of the tone, where the phase turns less than half a turn a window.
inline double MeasuredFrequency(const float* samples, size_t frames, size_t stride, double rate, double guess)
{
    const double pi = 3.14159265358979323846;
    const size_t window = static_cast<size_t>(rate / 40.0);
    std::vector<double> times;
    std::vector<double> phases;
    for (size_t first = 0; window > 0 && first + window <= frames; first += window)
    {
        double re = 0.0;
        double im = 0.0;
        for (size_t n = 0; n < window; ++n)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(n) / static_cast<double>(window));
            const double angle = 2.0 * pi * guess * static_cast<double>(first + n) / rate;
            const double value = hann * samples[(first + n) * stride];
            re += value * std::cos(angle);
            im -= value * std::sin(angle);
        }
        double phase = std::atan2(im, re);
        while (!phases.empty() && phase - phases.back() > pi)
            phase -= 2.0 * pi;
        while (!phases.empty() && phase - phases.back() < -pi)
            phase += 2.0 * pi;
        times.push_back((static_cast<double>(first) + static_cast<double>(window) / 2.0) / rate);
        phases.push_back(phase);
    }
    if (times.size() < 2)
        return 0.0;
    double meanTime = 0.0;
    double meanPhase = 0.0;
    for (size_t i = 0; i < times.size(); ++i)
    {
        meanTime += times[i];
        meanPhase += phases[i];
    }
    meanTime /= static_cast<double>(times.size());
    meanPhase /= static_cast<double>(times.size());
    double covariance = 0.0;
    double variance = 0.0;
    for (size_t i = 0; i < times.size(); ++i)
    {
        covariance += (times[i] - meanTime) * (phases[i] - meanPhase);
        variance += (times[i] - meanTime) * (times[i] - meanTime);
    }
    return guess + covariance / variance / (2.0 * pi);
}
} // namespace tonetest

// Wave data and the spectrum of a group and of the output, and the windows the spectrum weighs by.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
TEST_F(KitTest, WaveDataAndSpectrumOfAGroup)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    float wave[256];
    ASSERT_EQ(kOK, master->getWaveData(wave, 256, 0));
    const std::vector<float> sine = SoundBankWriter::MakeSine(16 * kBlock, 1, kRate, 3000.0f, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(sine, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    Channel* channel = Play(sound);
    ASSERT_EQ(kOK, channel->setPan(-1.0f));
    const std::vector<float> mixed = Mix(8);
    ASSERT_EQ(kOK, master->getWaveData(wave, 256, 0));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(mixed[mixed.size() - 2 * 256 + 2 * i], wave[i]) << i;
    std::vector<float> spectrum(1024);
    ASSERT_EQ(kOK, master->getSpectrum(spectrum.data(), 1024, 0, kWindowHanning));
    size_t peak = 0;
    for (size_t i = 1; i < spectrum.size(); ++i)
        peak = spectrum[i] > spectrum[peak] ? i : peak;
    // Bins of 2048 points span kRate / 2048 Hz each.
    EXPECT_NEAR(3000.0 / (kRate / 2048.0), static_cast<double>(peak), 1.0);
    EXPECT_EQ(kErrInvalidParam, master->getSpectrum(spectrum.data(), 1000, 0, kWindowHanning));
    // Powers of two from 64 to 8192 bins.
    spectrum.resize(16384);
    for (const int count : {32, 64, 8192, 16384})
    {
        const bool taken = count >= 64 && count <= 8192;
        EXPECT_EQ(taken ? kOK : kErrInvalidParam, master->getSpectrum(spectrum.data(), count, 0, kWindowHanning)) << count;
    }
}

// Nobody reads a group's wave data before its first read, yet that read answers what the group
// has just played: its last block. From then on the group keeps as much as a read can ask for.
// A group whose sound has not been mixed yet still reads silence.
// A wave read takes 1 to 16384 values of one output channel: the last value read alone is the
// last frame mixed, and a count or channel outside those is refused.
TEST_F(KitTest, AWaveReadTakesOneToSixteenThousandValuesOfAnOutputChannel)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    std::vector<float> samples(4 * kBlock * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 997) / 2000.0f;
    Play(MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCMFloat), kFormatPCMFloat, 2, kRate)));
    const std::vector<float> mixed = Mix(2);
    std::vector<float> values(16385, -1.0f);
    for (int channel : {0, 1})
    {
        ASSERT_EQ(kOK, master->getWaveData(values.data(), 1, channel)) << channel;
        EXPECT_EQ(mixed[mixed.size() - 2 + static_cast<size_t>(channel)], values[0]) << channel;
        EXPECT_EQ(kOK, master->getWaveData(values.data(), 16384, channel)) << channel;
    }
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 0, 0));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 16385, 0));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 1, -1));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(values.data(), 1, 2));
    EXPECT_EQ(kErrInvalidParam, master->getWaveData(nullptr, 1, 0));
}

TEST_F(KitTest, TheFirstWaveReadOfAGroupSeesTheBlockItHasJustPlayed)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    ChannelGroup* groups[4] = {};
    const char* names[4] = {"watched", "wave", "spectrum", "waiting"};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(kOK, m_System->createChannelGroup(names[i], &groups[i]));
    ChannelGroup* watched = groups[0];
    ChannelGroup* wave = groups[1];
    ChannelGroup* spectrum = groups[2];
    ChannelGroup* waiting = groups[3];
    // Read from the start, the watched group holds every block it plays: the reference.
    std::vector<float> reference(2 * kBlock, 1.0f);
    ASSERT_EQ(kOK, watched->getWaveData(reference.data(), 2 * kBlock, 0));
    EXPECT_EQ(std::vector<float>(2 * kBlock, 0.0f), reference);

    const std::vector<float> sine = SoundBankWriter::MakeSine(16 * kBlock, 1, kRate, 3000.0f, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(sine, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    for (ChannelGroup* group : {watched, wave, spectrum})
        ASSERT_EQ(kOK, Play(sound, group)->setPan(-1.0f));
    const std::vector<float> mixed = Mix(1);
    ASSERT_EQ(2 * kBlock, mixed.size());

    std::vector<float> first(kBlock, 0.0f);
    ASSERT_EQ(kOK, watched->getWaveData(reference.data(), kBlock, 0));
    ASSERT_EQ(kOK, wave->getWaveData(first.data(), kBlock, 0));
    float loudest = 0.0f;
    for (unsigned int i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ(reference[i], first[i]) << i;
        loudest = std::max(loudest, fabsf(first[i]));
    }
    EXPECT_GT(loudest, 0.45f);
    // The master group hears all three groups, and nobody read it before either.
    ASSERT_EQ(kOK, master->getWaveData(first.data(), kBlock, 0));
    for (unsigned int i = 0; i < kBlock; ++i)
        ASSERT_EQ(mixed[2 * i], first[i]) << i;

    // 512 bins read 1024 frames: the block just played.
    std::vector<float> expectedSpectrum(512), firstSpectrum(512);
    ASSERT_EQ(kOK, watched->getSpectrum(expectedSpectrum.data(), 512, 0, kWindowHanning));
    ASSERT_EQ(kOK, spectrum->getSpectrum(firstSpectrum.data(), 512, 0, kWindowHanning));
    EXPECT_EQ(expectedSpectrum, firstSpectrum);
    size_t peak = 0;
    for (size_t i = 1; i < firstSpectrum.size(); ++i)
        peak = firstSpectrum[i] > firstSpectrum[peak] ? i : peak;
    EXPECT_NEAR(3000.0 / (kRate / 1024.0), static_cast<double>(peak), 1.0);

    // Once read, the group keeps the first block behind the next one.
    Mix(1);
    std::vector<float> two(2 * kBlock, 0.0f);
    ASSERT_EQ(kOK, watched->getWaveData(reference.data(), 2 * kBlock, 0));
    ASSERT_EQ(kOK, wave->getWaveData(two.data(), 2 * kBlock, 0));
    EXPECT_EQ(reference, two);

    // Playing, but not mixed yet: nothing to hear.
    Channel* late = Play(sound, waiting);
    ASSERT_NE(nullptr, late);
    bool playing = false;
    ASSERT_EQ(kOK, late->isPlaying(&playing));
    EXPECT_TRUE(playing);
    std::fill(first.begin(), first.end(), 1.0f);
    ASSERT_EQ(kOK, waiting->getWaveData(first.data(), kBlock, 0));
    EXPECT_EQ(std::vector<float>(kBlock, 0.0f), first);
}

// A group whose sound has ended keeps it in its wave data for as long as the data reaches back,
// silence after it; past that the data is silent throughout, and a new sound follows that silence.
TEST_F(KitTest, AGroupsWaveDataKeepsAnEndedSoundUntilSilenceHasFilledIt)
{
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kOK, m_System->createChannelGroup("burst", &group));
    const unsigned int kRingFrames = 16384;
    std::vector<float> wave(kRingFrames, 1.0f);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    const std::vector<float> burst = SoundBankWriter::MakeSine(kBlock, 1, kRate, 3000.0f, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(burst, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    ASSERT_EQ(kOK, Play(sound, group)->setPan(-1.0f));
    const std::vector<float> mixed = Mix(3);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), 3 * kBlock, 0));
    float loudest = 0.0f;
    for (unsigned int i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ(mixed[2 * i], wave[i]) << i;
        loudest = std::max(loudest, fabsf(wave[i]));
    }
    EXPECT_GT(loudest, 0.45f);
    for (unsigned int i = kBlock; i < 3 * kBlock; ++i)
        ASSERT_EQ(0.0f, wave[i]) << i;

    // The burst's block and the two after it were recorded; thirteen more blocks of silence fill
    // the rest of the data, and the burst is gone from it.
    Mix(13);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    for (unsigned int i = 0; i < kBlock; ++i)
        ASSERT_EQ(mixed[2 * i], wave[i]) << i;
    Mix(1);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    EXPECT_EQ(std::vector<float>(kRingFrames, 0.0f), wave);
    Mix(20);
    ASSERT_EQ(kOK, Play(sound, group)->setPan(-1.0f));
    Mix(1);
    ASSERT_EQ(kOK, group->getWaveData(wave.data(), kRingFrames, 0));
    for (unsigned int i = 0; i < kRingFrames - kBlock; ++i)
        ASSERT_EQ(0.0f, wave[i]) << i;
    for (unsigned int i = 0; i < kBlock; ++i)
        ASSERT_EQ(mixed[2 * i], wave[kRingFrames - kBlock + i]) << i;
}

// A tone between two bins leaks into every bin through the rectangular window, by about
// A / (pi k) k bins away (0.0024 for a sine of 0.5, 66.5 bins off); the Hanning window's leakage
// falls with the cube of that distance, to well under a ten-thousandth, while it keeps the tone's
// peak where it is.
// A constant signal lands in bin 0 with the window's sum: each window is the symmetric one, zero
// (or its floor) at both ends of the frames it spans.
TEST_F(KitTest, EachWindowWeighsAConstantSignalByItsSymmetricSum)
{
    std::vector<float> constant(16 * kBlock * 2, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(constant, kFormatPCMFloat), kFormatPCMFloat, 2, kRate));
    ASSERT_NE(nullptr, Play(sound));
    Mix(2);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    constexpr int kBins = 64;
    constexpr int kFrames = 2 * kBins;
    const double pi = 3.14159265358979323846;
    const struct
    {
        int32_t window;
        const char* name;
        std::function<double(double)> weight; // of x = i / (frames - 1)
    } windows[] = {
        {kWindowRect, "rectangle", [](double) { return 1.0; }},
        {kWindowTriangle, "triangle", [](double x) { return 1.0 - std::fabs(2.0 * x - 1.0); }},
        {kWindowHamming, "Hamming", [pi](double x) { return 0.54 - 0.46 * std::cos(2 * pi * x); }},
        {kWindowHanning, "Hanning", [pi](double x) { return 0.5 - 0.5 * std::cos(2 * pi * x); }},
        {kWindowBlackman, "Blackman", [pi](double x) { return 0.42 - 0.5 * std::cos(2 * pi * x) + 0.08 * std::cos(4 * pi * x); }},
        {kWindowBlackmanHarris, "Blackman-Harris", [pi](double x) {
             return 0.35875 - 0.48829 * std::cos(2 * pi * x) + 0.14128 * std::cos(4 * pi * x) - 0.01168 * std::cos(6 * pi * x);
         }},
    };
    for (const auto& row : windows)
    {
        double sum = 0.0;
        for (int i = 0; i < kFrames; ++i)
            sum += row.weight(static_cast<double>(i) / (kFrames - 1));
        std::vector<float> bins(kBins);
        ASSERT_EQ(kOK, master->getSpectrum(bins.data(), kBins, 0, row.window));
        const double expected = 0.5 * sum * 2.0 / kFrames;
        EXPECT_NEAR(expected, bins[0], expected * 1e-4) << row.name;
    }
}

TEST_F(KitTest, TheHanningWindowKeepsATonesLeakageFromFarBins)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kOK, m_System->getMasterChannelGroup(&master));
    // Bin 33.5 of 1024 frames.
    const float frequency = 33.5f * kRate / 1024.0f;
    const std::vector<float> sine = SoundBankWriter::MakeSine(16 * kBlock, 1, kRate, frequency, 0.5f);
    Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(sine, kFormatPCMFloat), kFormatPCMFloat, 1, kRate));
    ASSERT_EQ(kOK, Play(sound)->setPan(-1.0f));
    Mix(2);
    std::vector<float> rectangle(512), hanning(512);
    ASSERT_EQ(kOK, master->getSpectrum(rectangle.data(), 512, 0, kWindowRect));
    ASSERT_EQ(kOK, master->getSpectrum(hanning.data(), 512, 0, kWindowHanning));
    EXPECT_GT(rectangle[100], 0.001f);
    EXPECT_LT(hanning[100], 1e-4f);
    size_t peak = 0;
    for (size_t i = 1; i < hanning.size(); ++i)
        peak = hanning[i] > hanning[peak] ? i : peak;
    EXPECT_TRUE(peak == 33 || peak == 34) << peak;
}
} // namespace

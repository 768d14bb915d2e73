// The sample game's audio manager in the player: with the sound kit's WAV writer chosen through the
// environment, the player names the output it starts and writes the mix, one block of the DSP
// buffer's 1024 stereo float frames per frame, into a WAV file that is complete when the player
// ends; a game whose audio is disabled makes no sound system at all.
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Player/Testing/SampleToneMix.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kWavWriterUsingLine = "AudioManager: Using Unknown: SoundKit WAV writer";

// Plays the game headless to its script's quit with the kit's output set to "wav:" + wavPath and
// the sample script's switches after the player's.
ChildProcessResult PlayIntoWav(const std::string& game, const std::string& wavPath,
                               const std::vector<std::string>& switches = {})
{
    const std::string config = MakeTemporaryFolderForTest();
    const std::string output = "wav:" + wavPath;
    return RunInChildProcess([&] {
        alarm(480);
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("ZANTH_SOUNDKIT_OUTPUT", output.c_str(), 1);
        std::vector<std::string> arguments = {game, "-logfile", "-", "-batchmode", "-nographics"};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(ZANTH_PLAYER_PROGRAM_PATH, argv.data());
        _exit(91);
    });
}

uint32_t WavWord32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

uint16_t WavWord16(const std::string& bytes, size_t at)
{
    uint16_t value = 0;
    memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}
} // namespace

TEST(PlayerAudio, TheSampleGameMixesBlocksIntoTheWavWriterAndADisabledOneMakesNoSoundSystem)
{
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    const std::string wav = MakeTemporaryFolderForTest() + "/mix.wav";
    const ChildProcessResult played = PlayIntoWav(game, wav);
    const std::string output = "\n" + played.standardOutput;
    ASSERT_TRUE(played.exited) << output << played.standardError;
    EXPECT_EQ(0, played.exitStatus) << output << played.standardError;
    EXPECT_NE(std::string::npos, output.find(std::string("\n") + kWavWriterUsingLine + "\n")) << output;

    std::ifstream file(wav, std::ios::binary);
    ASSERT_TRUE(file.good()) << "no WAV file at " << wav;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // RIFF, then a fmt chunk of 32-bit float stereo at the sample rate, then the data chunk.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ("RIFF", bytes.substr(0, 4));
    EXPECT_EQ(bytes.size() - 8, WavWord32(bytes, 4));
    EXPECT_EQ("WAVE", bytes.substr(8, 4));
    EXPECT_EQ("fmt ", bytes.substr(12, 4));
    const uint32_t formatLength = WavWord32(bytes, 16);
    EXPECT_EQ(3, WavWord16(bytes, 20)) << "IEEE float";
    EXPECT_EQ(2, WavWord16(bytes, 22));
    EXPECT_EQ(44100u, WavWord32(bytes, 24));
    EXPECT_EQ(32, WavWord16(bytes, 34));
    const size_t dataChunk = 20 + formatLength;
    ASSERT_GE(bytes.size(), dataChunk + 8);
    EXPECT_EQ("data", bytes.substr(dataChunk, 4));
    const uint32_t dataLength = WavWord32(bytes, dataChunk + 4);
    EXPECT_EQ(bytes.size() - dataChunk - 8, dataLength);
    const uint32_t blockBytes = 1024 * 2 * sizeof(float);
    EXPECT_EQ(0u, dataLength % blockBytes) << dataLength;
    // The sample plays three seconds of frames, far more than a few.
    EXPECT_GE(dataLength / blockBytes, 10u) << dataLength;
    // Only the cube's tone plays: half a second of its left channel at half volume through the
    // mixer's Music group (whose fader ramps in over the tone's first block and silences its first
    // frame), the rest silence, and never garbage.
    int channels = 0;
    const std::vector<float> mix = ReadFloatWav(wav, channels);
    ASSERT_EQ(2, channels);
    size_t loud = 0;
    for (float sample : mix)
        loud += sample != 0.0f;
    EXPECT_EQ(22049u, loud);
    EXPECT_EQ(0u, MixedToneFramesThatDiffer(mix, ToneBlockStart(mix), 0.125f, kSampleMusicGain));

    const std::string silentGame = MakeSampleGameWith({"--disable-audio"});
    ASSERT_FALSE(silentGame.empty());
    const std::string silentWav = MakeTemporaryFolderForTest() + "/mix.wav";
    const ChildProcessResult silent = PlayIntoWav(silentGame, silentWav);
    const std::string silentOutput = "\n" + silent.standardOutput;
    ASSERT_TRUE(silent.exited) << silentOutput << silent.standardError;
    EXPECT_EQ(0, silent.exitStatus) << silentOutput << silent.standardError;
    EXPECT_NE(std::string::npos, silentOutput.find("\nSample game: OnApplicationQuit\n")) << silentOutput;
    EXPECT_EQ(std::string::npos, silentOutput.find("AudioManager: Using")) << silentOutput;
    EXPECT_FALSE(std::ifstream(silentWav).good()) << "the disabled game wrote " << silentWav;
}

// A script filter beside the camera's listener hears the whole mix on the kit's mixing thread: the
// one that negates its block turns the cube's tone over to the bit (left -0.125 then 0.125 every
// 50 frames, right silent); the one that writes its array and then throws leaves the block as the
// kit handed it, zeroed, so nothing it wrote reaches the mix, and its exception is logged.
TEST(PlayerAudio, AScriptFilterOnTheListenerProcessesTheMixAndOneThatThrowsWritesNothing)
{
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    struct Case
    {
        const char* mode;
        float firstLeft;
    };
    for (const Case& c : {Case{"negate", -0.125f}, Case{"throw", 0.0f}})
    {
        SCOPED_TRACE(c.mode);
        const std::string wav = MakeTemporaryFolderForTest() + "/mix.wav";
        const ChildProcessResult played = PlayIntoWav(game, wav, {"-sampleAudioFilter", c.mode});
        const std::string output = "\n" + played.standardOutput;
        ASSERT_TRUE(played.exited) << output << played.standardError;
        EXPECT_EQ(0, played.exitStatus) << output << played.standardError;
        int channels = 0;
        const std::vector<float> mix = ReadFloatWav(wav, channels);
        ASSERT_EQ(2, channels) << output;
        const size_t first = FirstSoundingFrame(mix);
        if (c.firstLeft == 0.0f)
        {
            EXPECT_EQ(mix.size() / 2, first) << "the throwing filter's writes reached the mix";
            EXPECT_NE(std::string::npos, output.find("InvalidOperationException: the sample filter refuses its block"))
                << output;
            continue;
        }
        ASSERT_LT(first, mix.size() / 2) << "the mix is silent";
        EXPECT_EQ(1u, first % 1024) << first;
        EXPECT_EQ(0u, MixedToneFramesThatDiffer(mix, ToneBlockStart(mix), c.firstLeft, kSampleMusicGain));
        EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
    }
}

// A clip that a script makes and fills, played a tenth of a second after the call through a 2D
// source panned fully right: the right channel stays silent for the 4410 frames from the start of
// the block in which the call was taken, then holds the script's square (+-0.5, turning every 50
// frames) for the clip's 4410 frames, and is silent again.
TEST(PlayerAudio, AScriptMadeClipPlaysOnTheRightATenthOfASecondAfterTheCall)
{
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    const std::string wav = MakeTemporaryFolderForTest() + "/mix.wav";
    const ChildProcessResult played = PlayIntoWav(game, wav, {"-sampleScriptClip"});
    const std::string output = "\n" + played.standardOutput;
    ASSERT_TRUE(played.exited) << output << played.standardError;
    EXPECT_EQ(0, played.exitStatus) << output << played.standardError;
    EXPECT_NE(std::string::npos, output.find("\nSample game: the script tone is filled and playing True\n")) << output;
    int channels = 0;
    const std::vector<float> mix = ReadFloatWav(wav, channels);
    ASSERT_EQ(2, channels) << output;
    const size_t frames = mix.size() / 2;
    size_t first = 0;
    while (first < frames && mix[2 * first + 1] == 0.0f)
        ++first;
    ASSERT_LT(first, frames) << "the right channel is silent";
    ASSERT_GE(first, 4410u);
    EXPECT_EQ(0u, (first - 4410) % 1024) << first;
    ASSERT_LE(first + 4410 + 1024, frames);
    size_t wrong = 0;
    for (size_t frame = first; frame < first + 4410; ++frame)
    {
        const float expected = ((frame - first) / 50) % 2 == 0 ? 0.5f : -0.5f;
        wrong += mix[2 * frame + 1] != expected;
    }
    EXPECT_EQ(0u, wrong) << "first right sample " << mix[2 * first + 1];
    size_t after = 0;
    for (size_t frame = first + 4410; frame < frames; ++frame)
        after += mix[2 * frame + 1] != 0.0f;
    EXPECT_EQ(0u, after);
}

// The script's transition to the sample mixer's "Quiet" snapshot (Music at -80 dB) over 0.5 s from
// the game's second frame, with game time stepped at 1/20 s a frame and one block mixed a frame: the
// tone's first two blocks play at the "Normal" level, the next ten fall by 7.4 dB a block as the
// fader ramps to each new target, and half a second in (the twelfth block) the music reads 0 within
// 1e-5 of its gain; the fader's ramp leaves its last remainder in the next block, and from the
// fourteenth block on the mix is silent to the bit, long before the tone itself would end.
TEST(PlayerAudio, TheMixerQuietSwitchSilencesTheMusicGroupHalfASecondIntoItsTransition)
{
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    const std::string wav = MakeTemporaryFolderForTest() + "/mix.wav";
    const ChildProcessResult played = PlayIntoWav(game, wav, {"-sampleMixerQuiet"});
    const std::string output = "\n" + played.standardOutput;
    ASSERT_TRUE(played.exited) << output << played.standardError;
    EXPECT_EQ(0, played.exitStatus) << output << played.standardError;
    EXPECT_NE(std::string::npos, output.find("\nSample game: SampleMixer goes to Quiet over 0.5 s\n")) << output;
    int channels = 0;
    const std::vector<float> mix = ReadFloatWav(wav, channels);
    ASSERT_EQ(2, channels) << output;
    ASSERT_LT(FirstSoundingFrame(mix), mix.size() / 2) << "the mix is silent";
    const size_t start = ToneBlockStart(mix);
    ASSERT_LE(start + 22050, mix.size() / 2);
    // The loudest left sample of each of the tone's blocks.
    std::vector<float> peaks;
    for (size_t frame = start; frame + kSampleKitBlockFrames <= start + 22050; frame += kSampleKitBlockFrames)
    {
        float peak = 0.0f;
        for (size_t at = frame; at < frame + kSampleKitBlockFrames; ++at)
            peak = std::max(peak, std::fabs(mix[2 * at]));
        peaks.push_back(peak);
    }
    ASSERT_EQ(21u, peaks.size());
    const float normal = 0.125f * kSampleMusicGain;
    EXPECT_NEAR(normal, peaks[1], 1e-5f * normal);
    // One step of the transition: -6 dB to -13.4 dB, within the fast decibel arithmetic's 1 %.
    EXPECT_NEAR(0.125f * 0.21380f, peaks[2], 0.01f * 0.125f * 0.21380f);
    for (size_t block = 3; block <= 11; ++block)
        EXPECT_LT(peaks[block], peaks[block - 1]) << block;
    EXPECT_LE(peaks[11], 1e-5f * normal);
    size_t silentBlock = 0;
    while (silentBlock < peaks.size() && peaks[silentBlock] != 0.0f)
        ++silentBlock;
    EXPECT_EQ(13u, silentBlock);
    size_t loud = 0;
    for (size_t frame = start + silentBlock * kSampleKitBlockFrames; frame < mix.size() / 2; ++frame)
        loud += mix[2 * frame] != 0.0f || mix[2 * frame + 1] != 0.0f;
    EXPECT_EQ(0u, loud);
}

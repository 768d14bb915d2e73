// The audio games (Scripts/AudioGames.cs), played headless into the sound kit's WAV writer and read
// back from the file: 32-bit float stereo at 44100 Hz, one kit block of 1024 frames a game frame.
// Sources start at a block's first frame; a group of the sample mixer fades its first block in from
// silence, so each check reads frames from the tone's fourth block on, where every gain has settled.
#include "Runtime/Player/Games/Testing/GameSound.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <cmath>
#include <string>

namespace
{
using gametest::GameSound;

const char kSoundFile[] = "mix.wav";

const gametest::DeclaredGame kToneGame(
    gametest::GameSetup("AudioTone", "AudioToneGame", {"--bare-scene"}).HeardInto(kSoundFile));
// The same game with "SampleMixer" storing 32768 side-chain buffers, which none of its effects reads.
const gametest::DeclaredGame kSideChainSurplusGame(
    gametest::GameSetup("AudioTone", "AudioToneGame", {"--bare-scene", "--mixer-side-chain-buffers", "32768"})
        .HeardInto(kSoundFile));
const gametest::DeclaredGame kLowPassGame(
    gametest::GameSetup("AudioLowPass", "AudioLowPassGame", {"--bare-scene"}).HeardInto(kSoundFile));
const gametest::DeclaredGame kReverbGame(
    gametest::GameSetup("AudioReverb", "AudioReverbGame", {"--bare-scene"}).HeardInto(kSoundFile));
const gametest::DeclaredGame kSnapshotGame(
    gametest::GameSetup("AudioSnapshot", "AudioSnapshotGame", {"--bare-scene"}).HeardInto(kSoundFile));
// The sample's tone bank keeps its first 100 bytes of 88 thousand.
const gametest::DeclaredGame kCutBankGame(gametest::GameSetup("AudioCutBank", "AudioCutBankGame", {"--bare-scene"})
                                              .HeardInto(kSoundFile)
                                              .WithFileCutTo("sharedassets0.resource", 100));
const gametest::DeclaredGame kOutputDataGame(
    gametest::GameSetup("AudioOutputData", "AudioOutputDataGame", {"--bare-scene"}).HeardInto(kSoundFile));

// The clips the download game fetches: a second of a mono 441 Hz sine of 0.5 at 44100 Hz, the same
// with a codebook of 2^20 entries (12 MiB of stack to set up) in its setup header, and 4000 bytes of
// noise.
const std::vector<uint8_t>& ToneClip()
{
    static const std::vector<uint8_t> bytes = SoundBankWriter::EncodeOggVorbis(
        SoundBankWriter::MakeSine(44100, 1, 44100, 441.0f, 0.5f), 1, 44100, 0.4f);
    return bytes;
}

const std::vector<uint8_t>& CodebookClip()
{
    static const std::vector<uint8_t> bytes = SoundBankWriter::EncodeOggVorbis(
        SoundBankWriter::MakeSine(44100, 1, 44100, 441.0f, 0.5f), 1, 44100, 0.4f, 1, {1L << 20, false});
    return bytes;
}

const std::vector<uint8_t>& NoiseClip()
{
    static const std::vector<uint8_t> bytes = SoundBankWriter::MakeNoise(4000);
    return bytes;
}

webtest::HttpReply ServeClip(const webtest::HttpRequestRecord& request)
{
    const std::vector<uint8_t>* clip = request.target == "/tone.ogg"       ? &ToneClip()
                                       : request.target == "/codebook.ogg" ? &CodebookClip()
                                       : request.target == "/noise.ogg"    ? &NoiseClip()
                                                                           : nullptr;
    if (clip == nullptr)
        return webtest::Reply(404, "no such clip");
    return webtest::Reply(200, std::string(clip->begin(), clip->end()), {{"Content-Type", "audio/ogg"}});
}

webtest::LocalHttpServer g_ClipServer(&ServeClip);
const gametest::DeclaredGame kDownloadGame(gametest::GameSetup("AudioDownload", "AudioDownloadGame", {"--bare-scene"})
                                               .HeardInto(kSoundFile)
                                               .WithPlayerSwitches({"-gameUrl", g_ClipServer.Url("")}));

const size_t kBlock = 1024;

// The sound of a game that ended cleanly, stereo, with something in it.
::testing::AssertionResult LoadHeardSound(const gametest::DeclaredGame& game, GameSound& sound)
{
    const gametest::GameRun& run = game.Finished();
    ::testing::AssertionResult ended = gametest::EndedCleanly(run);
    if (!ended)
        return ended;
    if (!sound.Load(run.folder + "/" + kSoundFile))
        return ::testing::AssertionFailure() << "no float WAV at " << run.folder << "/" << kSoundFile << "\n" << run.output;
    if (sound.channels != 2)
        return ::testing::AssertionFailure() << "the mix has " << sound.channels << " channels, not 2";
    if (sound.FirstSounding() == sound.Frames())
        return ::testing::AssertionFailure() << "the mix is silent\n" << run.output;
    return ::testing::AssertionSuccess();
}

// The first frame of the block the game's sound started in.
size_t StartBlock(const GameSound& sound)
{
    const size_t first = sound.FirstSounding();
    return first - first % kBlock;
}

// Two sines of 0.8 play from stereo clips, each into the "Music" group, whose -6 dB is the mixer's
// fast power 2^-1 (1 + 0.6822701 f + 0.31772992 f^2) with f = 1 - 3.322996 * 0.3, a gain of
// 0.501059. Each source's logarithmic roll-off from 1 unit is 1 over its distance, and it pans by
// its offset's right part over its length in the listener's horizontal plane; a stereo clip pans by
// balance, the side it leans away from taking 1 - |pan| and the other kept whole:
//   - 441 Hz, volume 0.5, offset (3, 2, 4): distance sqrt 29, so 0.185695; pan 3 / 5 = 0.6 (3 over
//     the whole distance would be 0.557): left 0.8 * 0.5 * 0.185695 * 0.501059 * 0.4 = 0.0148871,
//     right 0.0372177;
//   - 882 Hz, volume 1, offset (-4, 0, 3): distance 5, so 0.2; pan -0.8: left 0.8 * 0.2 * 0.501059
//     = 0.0801694, right 0.2 of it, 0.0160339.
// Over 200 of the 441 Hz tone's 100-frame periods (400 of the other's) each component has its
// amplitude, to the mixer's float rounding (a thousandth), and each side's root mean square is
// sqrt(a^2 / 2 + b^2 / 2) of its two: 0.0576575 left, 0.0286552 right, so nothing else sounds.
void ExpectTheTwoTones(const GameSound& sound)
{
    const size_t from = StartBlock(sound) + 3 * kBlock;
    const size_t count = 200 * 100;
    ASSERT_GE(sound.Frames(), from + count);
    const double low[2] = {0.0148871, 0.0372177};
    const double high[2] = {0.0801694, 0.0160339};
    const double rms[2] = {0.0576575, 0.0286552};
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        EXPECT_NEAR(low[side], sound.Amplitude(side, 441.0, from, count), 1e-3 * low[side]);
        EXPECT_NEAR(high[side], sound.Amplitude(side, 882.0, from, count), 1e-3 * high[side]);
        EXPECT_NEAR(rms[side], sound.RootMeanSquare(side, from, count), 2e-3 * rms[side]);
    }
}
} // namespace

TEST(AudioTone, TwoTonesSoundAtTheLevelsOfTheirVolumesRollOffsAndPansThroughTheMixer)
{
    GameSound sound;
    ASSERT_TRUE(LoadHeardSound(kToneGame, sound));
    ExpectTheTwoTones(sound);
}

// A mixer sets up a side-chain buffer only for an effect that reads one: the 32768 that the sample
// mixer stores beside no such effect would be 32768 slices of 1024 stereo float frames, 256 MiB
// zeroed when the mixer starts. The player says so in one warning, its peak memory stays within
// half of that of the same game over the exact count, and the tones play through the mixer as
// they do there.
TEST(AudioTone, AMixerStoringSideChainBuffersThatNoEffectReadsWarnsOnceAndPlaysAsBefore)
{
    GameSound sound;
    ASSERT_TRUE(LoadHeardSound(kSideChainSurplusGame, sound));
    ExpectTheTwoTones(sound);
    const gametest::GameRun& surplus = kSideChainSurplusGame.Finished();
    const std::string warning =
        "AudioMixer: the mixer stores 32768 side-chain buffers but its effects use 0; only those are set up\n";
    size_t warnings = 0;
    for (size_t at = surplus.output.find(warning); at != std::string::npos; at = surplus.output.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(1u, warnings) << surplus.output;
    const gametest::GameRun& exact = kToneGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(exact));
    EXPECT_EQ(std::string::npos, exact.output.find("side-chain buffers")) << exact.output;
    const long halfOfTheSlicesKiB = 128 * 1024;
    EXPECT_LT(surplus.peakResidentKiB, exact.peakResidentKiB + halfOfTheSlicesKiB)
        << "the exact count's game peaked at " << exact.peakResidentKiB << " KiB";
}

// The 4410 Hz sine of 0.5 plays on the left as it is and on the right through the low-pass filter
// of 1000 Hz at resonance 1 (Q 1 / root 2), a two-pole Butterworth filter made by the bilinear
// transform: its gain at f is 1 / sqrt(1 + W^4), W = tan(pi f / 44100) / tan(pi 1000 / 44100) =
// 0.3249197 / 0.0713587 = 4.553331, so 1 / sqrt(430.84) = 0.0481767, -26.3 dB. Left, the sine's
// root mean square 0.5 / root 2 = 0.353553; right, 0.0481767 of it, over 2000 of its 10-frame
// periods.
TEST(AudioLowPass, TheFilterCutsATonePastItsCutoffByTheFiltersGain)
{
    GameSound sound;
    ASSERT_TRUE(LoadHeardSound(kLowPassGame, sound));
    const size_t from = StartBlock(sound) + 3 * kBlock;
    const size_t count = 2000 * 10;
    ASSERT_GE(sound.Frames(), from + count);
    const double plain = sound.RootMeanSquare(0, from, count);
    const double filtered = sound.RootMeanSquare(1, from, count);
    EXPECT_NEAR(0.353553, plain, 1e-4);
    ASSERT_GT(plain, 0.0);
    EXPECT_NEAR(0.0481767, filtered / plain, 0.01 * 0.0481767);
}

// The dry sine (half a second, from its first frame, which is 0) ends 22050 frames after its
// start; the zone holds the listener within its inner radius, so its room is the mix's at full
// level, and what sounds after the dry end is the late reverb alone. That falls by 60 dB over the
// decay time of 1 s at every frequency (a high-frequency ratio of 2 leaves no damping): -60 dB a
// second. Its level, in 50 ms windows from 0.3 s after the end (once the room's first beating has
// passed) to 1.2 s, falls along a line of that slope, within 5 percent.
TEST(AudioReverb, AReverbZoneLeavesATailThatFallsAtItsDecayTime)
{
    GameSound sound;
    ASSERT_TRUE(LoadHeardSound(kReverbGame, sound));
    const size_t dryEnd = sound.FirstSounding() - 1 + 22050;
    const size_t window = 2205;
    const size_t firstWindow = dryEnd + 6 * window;
    const size_t windows = 18;
    ASSERT_GE(sound.Frames(), firstWindow + windows * window);
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        ASSERT_GT(sound.RootMeanSquare(side, firstWindow, window), 1e-3) << "no tail after the dry tone";
        // The least-squares slope of the windows' levels in dB over their times in seconds.
        double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
        for (size_t w = 0; w < windows; ++w)
        {
            const double t = 0.05 * static_cast<double>(w);
            const double level = 20.0 * std::log10(sound.RootMeanSquare(side, firstWindow + w * window, window) + 1e-30);
            sumT += t;
            sumL += level;
            sumTT += t * t;
            sumTL += t * level;
        }
        const double n = static_cast<double>(windows);
        const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
        EXPECT_NEAR(-60.0, slope, 3.0) << "dB a second";
    }
}

// The square of 0.5 plays into "Music" (-6 dB under "Normal"); at the game's third frame the mixer
// goes to "Quiet" (Music -80 dB) over 0.5 s, ten frames of 1/20 s: each mixer update moves the
// value a tenth of the way, -6 - 7.4 k dB after k updates, and the group's fader ramps over a block
// to each new gain, so the first frame of the next block is that gain exactly. The gains are the
// mixer's fast power of 10 (FastExp2(3.322996 * dB / 20) = 2^n (1 + 0.6822701 f + 0.31772992 f^2)):
// -13.4 dB 0.214743, -20.8 0.0915793, -28.2 0.0389396, -35.6 0.0165678, -43.0 0.00709490, -50.4
// 0.00303060, -57.8 0.00128956, -65.2 0.000548255, -72.6 0.000234242; -80 dB is silence, which the
// fader reaches over the block after (what its ramp leaves of the last gain in floating point, below
// 1e-12, is gone a block later), and from then on the mix is silent to the end.
TEST(AudioSnapshot, TheSnapshotTransitionFadesTheGroupStepByStepToSilence)
{
    GameSound sound;
    ASSERT_TRUE(LoadHeardSound(kSnapshotGame, sound));
    const size_t start = StartBlock(sound);
    const double normal = 0.501059;
    // The gain at the first frame of block b of the sound.
    const auto gainAt = [&](size_t block) { return std::fabs(sound.At(start + block * kBlock, 0)) / 0.5; };
    ASSERT_GE(sound.Frames(), start + 20 * kBlock);
    EXPECT_NEAR(normal, gainAt(1), 1e-4);
    size_t first = 1;
    while (first < 10 && gainAt(first) > 0.9 * normal)
        ++first;
    ASSERT_LT(first, 10u) << "the group never fell";
    const double steps[] = {0.214743, 0.0915793, 0.0389396, 0.0165678, 0.00709490,
                            0.00303060, 0.00128956, 0.000548255, 0.000234242};
    for (size_t k = 0; k < std::size(steps); ++k)
    {
        EXPECT_NEAR(steps[k], gainAt(first + k), 1e-3 * steps[k]) << "step " << k + 1;
        EXPECT_NEAR(sound.At(start + (first + k) * kBlock, 0), sound.At(start + (first + k) * kBlock, 1), 1e-9);
    }
    EXPECT_LT(gainAt(first + 9), 1e-6);
    EXPECT_LT(gainAt(first + 10), 1e-12);
    size_t loud = 0;
    for (size_t frame = start + (first + 11) * kBlock; frame < sound.Frames(); ++frame)
        loud += sound.At(frame, 0) != 0.0f || sound.At(frame, 1) != 0.0f ? 1 : 0;
    EXPECT_EQ(0u, loud);
}

// The shared assets preload "SampleTone" on the loading thread from the cut bank: the open fails
// with the kit's reason before the game starts, and the failed sound is let go on the main thread,
// so no line reports a call from another thread. The clip stays without sound (its play asks
// again, and fails the same way), and the game plays on to its own quit.
TEST(AudioCutBank, ACutBankFailsToOpenWithItsReasonAndNothingLeavesTheMainThread)
{
    const gametest::GameRun& run = kCutBankGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    const size_t failed = run.output.find("Error: Cannot create FMOD::Sound instance for resource "
                                          "sharedassets0.resource, (The file is shorter than the range asked for");
    const size_t started = run.output.find("game: tone load state 0\n");
    ASSERT_NE(std::string::npos, started) << run.output;
    EXPECT_LT(failed, started) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("may only be called from main thread!")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "tone playing False"));
    EXPECT_EQ(1, gametest::CountSaid(run, "finished"));
}

// The three sources play a sine of 0.5 with ten periods to a block, its crests a half period of
// 51.2 frames apart from frame 25.6 on: the one at frame 128 falls on a frame, so a block's loudest
// sample is the sine's 0.5 (a power of two, exact in any sample format), the listener hears the
// three together at 1.5, and the first block's spectrum holds all of the sine in bin 10 at its 0.5.
// A read before the block is mixed hears nothing yet.
TEST(AudioOutputData, TheFirstReadsOfAPlayingSourceAndTheListenerHearTheBlockJustPlayed)
{
    const gametest::GameRun& run = kOutputDataGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "before the first block 0.0000 playing True")) << run.output;
    for (size_t read = 0; read < 2; ++read)
        EXPECT_TRUE(gametest::Within(run, "first reads after a block", read, 0.4999, 0.5)) << run.output;
    EXPECT_TRUE(gametest::Within(run, "listener first read", 0, 1.4999, 1.5));
    EXPECT_TRUE(gametest::Within(run, "spectrum first read peak", 0, 10, 10));
    EXPECT_TRUE(gametest::Within(run, "spectrum first read peak", 1, 0.4998, 0.5002));
}

// Of the three downloads only the tone's sound opens: it is loaded in each of the ten frames the
// game asks, 44100 frames long, and plays. The kit refuses the other two (the codebook past its stack
// budget, the noise no format it knows), each said in one error naming its URL with the kit's
// reason, however often the game asks (ten times, and once more as it plays it); they stay unloaded,
// without length, and do not play, and the game goes on to its end. What is heard is the tone
// alone: a 441 Hz sine crosses zero 2 x 441 times a second, 400 times over 20000 frames (a crossing
// more or less where the count starts and ends between two), from the block it starts in.
TEST(AudioDownload, ADownloadedClipTheKitCannotOpenIsNamedByItsURLInOneErrorAndTheGameGoesOn)
{
    ASSERT_TRUE(g_ClipServer.IsListening());
    ASSERT_FALSE(ToneClip().empty());
    ASSERT_GT(CodebookClip().size(), ToneClip().size());
    const gametest::GameRun& run = kDownloadGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "tone clip loaded in 10 of 10 frames, 44100 frames")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "codebook clip loaded in 0 of 10 frames, 0 frames")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "noise clip loaded in 0 of 10 frames, 0 frames")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "playing True False False")) << run.output;
    const std::string refusal = "Error: Cannot create FMOD::Sound instance for resource ";
    const std::string reason = ", (The data is not in a format the kit can open.)";
    for (const char* name : {"/codebook.ogg", "/noise.ogg"})
        EXPECT_EQ(1, gametest::CountInLog(run, refusal + g_ClipServer.Url(name) + reason)) << name << "\n" << run.output;
    EXPECT_EQ(2, gametest::CountInLog(run, refusal)) << "none for the tone\n" << run.output;
    GameSound sound;
    ASSERT_TRUE(LoadHeardSound(kDownloadGame, sound));
    const size_t from = StartBlock(sound);
    const size_t count = 20000;
    ASSERT_GE(sound.Frames(), from + count);
    int crossings = 0;
    for (size_t frame = from + 1; frame < from + count; ++frame)
        crossings += (sound.At(frame - 1, 0) < 0.0f) != (sound.At(frame, 0) < 0.0f);
    EXPECT_NEAR(400, crossings, 1);
}

// The cut-scene's game (Scripts/CutSceneGame.cs), played headless into the sound kit's WAV writer
// and read back from the log and the file: 32-bit float stereo at 44100 Hz, one kit block of 1024
// frames a game frame. The movie is stored either in the shared assets, preloaded with the scene,
// or with the scene itself in its level file, where it wakes with the level's assets before the
// scene's objects.
#include "Runtime/Player/Games/Testing/GameSound.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/ToneFrequency.h"

#include <cmath>
#include <string>

namespace
{
using gametest::GameSound;

const char kCutSceneSoundFile[] = "mix.wav";
const size_t kCutSceneBlock = 1024;
// The movie's sound heard whole: its two seconds, 44100 frames of 16-bit mono at 22050 Hz, at the
// 44100 Hz output.
const size_t kCutSceneMovieToneFrames = 88200;

const gametest::DeclaredGame kCutSceneFromSharedAssets(
    gametest::GameSetup("CutScene", "CutSceneGame", {"--bare-scene"}).HeardInto(kCutSceneSoundFile));
const gametest::DeclaredGame kCutSceneStoredWithTheScene(
    gametest::GameSetup("CutScene", "CutSceneGame", {"--bare-scene", "--scene-movie"}).HeardInto(kCutSceneSoundFile));
// The movie stored with its scene, looping, heard through an output of 48000 Hz, to which the kit
// resamples its 22050 Hz sound.
const gametest::DeclaredGame kMovieToneAt48000(
    gametest::GameSetup("CutScene", "MovieToneGame", {"--bare-scene", "--scene-movie", "--audio-sample-rate", "48000"})
        .HeardInto(kCutSceneSoundFile));

struct CutScenePlacement
{
    const char* name;
    const gametest::DeclaredGame* game;
};
const CutScenePlacement kCutScenePlacements[] = {
    {"stored in the shared assets", &kCutSceneFromSharedAssets},
    {"stored with the scene", &kCutSceneStoredWithTheScene},
};

bool BlockSounds(const GameSound& sound, size_t block)
{
    return sound.RootMeanSquare(0, block * kCutSceneBlock, kCutSceneBlock) > 0.0 ||
           sound.RootMeanSquare(1, block * kCutSceneBlock, kCutSceneBlock) > 0.0;
}

// The first block from `from` on whose sounding is `sounding`; the block count when none is.
size_t NextBlock(const GameSound& sound, size_t from, bool sounding)
{
    const size_t blocks = sound.Frames() / kCutSceneBlock;
    for (size_t block = from; block < blocks; ++block)
        if (BlockSounds(sound, block) == sounding)
            return block;
    return blocks;
}

// The figure after the key's words in the game's line, or -1.
double SaidFigure(const gametest::GameRun& run, const char* key)
{
    const std::vector<double> figures = gametest::Figures(run, key);
    return figures.empty() ? -1.0 : figures[0];
}
} // namespace

// The clip of the movie reads the movie's sound: its two seconds ("DURATION"), one channel at
// 22050 Hz, and 22050 x 2 x 1 = 44100 samples (it stores no layout of its own, so a clip the movie
// never took reads 0 for all four). Its source plays once the movie does.
TEST(CutScene, TheMoviesClipReadsTheMoviesSoundAndItsSourcePlays)
{
    for (const CutScenePlacement& placement : kCutScenePlacements)
    {
        SCOPED_TRACE(placement.name);
        const gametest::GameRun& run = placement.game->Finished();
        ASSERT_TRUE(gametest::EndedCleanly(run));
        EXPECT_EQ(1, gametest::CountSaid(run, "clip length 2.0000 channels 1 frequency 22050 samples 44100")) << run.output;
        EXPECT_EQ(1, gametest::CountSaid(run, "playing movie True source True")) << run.output;
    }
}

// The mix holds the movie's tone from its start to the pause, silence while the movie is paused, the
// tone again from the frame it plays on until its sound is played out to its last sample, and silence
// after that. One block a frame: the silence lasts as many blocks as the game paused frames (30 - 12
// = 18). The sound is the movie's whole two seconds: 88200 bytes of 16-bit mono at 22050 Hz, five
// buffers of 16384 bytes and a last one of 6280 filled up with silence, 44100 frames, 88200 at
// 44100 Hz, heard from the first sounding frame (the tone's first sample is 0, so one frame may go
// unseen) to the block of its last. The movie ends only once its source's channel has mixed the
// silence after its sound as well (49152 frames of 22050 Hz in all, 2.229 s), so the sound plays out
// first, and its end stops its source. The 20 frames after the end leave at least 19 whole silent
// blocks. The movie's mono tone of 0.25 reaches both sides through a 2D source at pan 0 as
// 0.25 sqrt(1/2) = 0.1768, within 5% for the Vorbis coding and the kit's resampling from 22050 Hz;
// over 2205 frames (33 whole periods of 660 Hz at 44100) a discrete Fourier term measures it
// exactly, and the root mean square of the stretch, 0.1768 / sqrt 2 = 0.1250 within the same 5%,
// leaves room for nothing else. When the movie ends its source stops with it.
TEST(CutScene, TheSoundIsHeardPausesWithThePictureAndEndsWithIt)
{
    const double tone = 0.25 * std::sqrt(0.5);
    const size_t span = 2205;
    for (const CutScenePlacement& placement : kCutScenePlacements)
    {
        SCOPED_TRACE(placement.name);
        const gametest::GameRun& run = placement.game->Finished();
        ASSERT_TRUE(gametest::EndedCleanly(run));
        GameSound sound;
        ASSERT_TRUE(sound.Load(run.folder + "/" + kCutSceneSoundFile)) << run.output;
        ASSERT_EQ(2, sound.channels);
        const double paused = SaidFigure(run, "paused at frame");
        const double resumed = SaidFigure(run, "resumed at frame");
        const double ended = SaidFigure(run, "ended at frame");
        ASSERT_EQ(12.0, paused) << run.output;
        ASSERT_EQ(30.0, resumed) << run.output;
        ASSERT_GT(ended, resumed) << run.output;
        const std::string end = "ended at frame " + std::to_string(static_cast<int>(ended)) + " source False";
        EXPECT_EQ(1, gametest::CountSaid(run, end)) << "the source stops with the movie\n" << run.output;

        const size_t heard = NextBlock(sound, 0, true);
        const size_t pause = NextBlock(sound, heard, false);
        const size_t resume = NextBlock(sound, pause, true);
        const size_t stop = NextBlock(sound, resume, false);
        const size_t blocks = sound.Frames() / kCutSceneBlock;
        ASSERT_LT(heard, pause) << "the tone is never heard";
        EXPECT_EQ(static_cast<size_t>(resumed - paused), resume - pause) << "blocks of silence while paused";
        const size_t beforePause = pause * kCutSceneBlock - sound.FirstSounding();
        ASSERT_LT(beforePause, kCutSceneMovieToneFrames);
        const size_t playedOut = resume * kCutSceneBlock + kCutSceneMovieToneFrames - beforePause;
        const size_t movieEnd = (resume + static_cast<size_t>(ended - resumed)) * kCutSceneBlock;
        EXPECT_GE(movieEnd, playedOut) << "the movie ends before its sound is played out";
        EXPECT_GE(stop * kCutSceneBlock + 1, playedOut) << "the tone stops before its sound is played out";
        EXPECT_LT(stop * kCutSceneBlock, playedOut + kCutSceneBlock) << "the tone sounds on past its end";
        // To the frame: the last sounding one is the sound's last (the kit's resampling of a 44100
        // Hz output from 22050 Hz lets one frame more take a part of it).
        size_t lastSounding = stop * kCutSceneBlock;
        while (lastSounding > resume * kCutSceneBlock && sound.At(lastSounding - 1, 0) == 0.0f)
            --lastSounding;
        EXPECT_NEAR(static_cast<double>(playedOut), static_cast<double>(lastSounding), 2.0) << "the tone's last sample";
        EXPECT_GE(blocks, resume + static_cast<size_t>(ended - resumed) + 19) << "blocks after the end";
        EXPECT_EQ(blocks, NextBlock(sound, stop, true)) << "a block sounds after the tone's end";

        // The tone's last sample falls within a block: it is measured up to where it is due to end.
        const size_t first = resume * kCutSceneBlock;
        const size_t last = playedOut;
        ASSERT_GE(last, first + span);
        for (size_t at = first; at + span <= last; at += span)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR(tone, sound.Amplitude(channel, 660.0, at, span), 0.05 * tone) << "from frame " << at;
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(tone / std::sqrt(2.0), sound.RootMeanSquare(channel, first, last - first), 0.05 * tone / std::sqrt(2.0));
        // The stream's first samples may come within a block: the tone before the pause is measured
        // from its first sounding frame.
        ASSERT_GE(pause * kCutSceneBlock, sound.FirstSounding() + span);
        EXPECT_NEAR(tone, sound.Amplitude(0, 660.0, sound.FirstSounding(), span), 0.05 * tone) << "before the pause";
    }
}

// The movie's tone keeps its pitch through the kit's resampling: heard at 48000 Hz, its 22050 Hz
// sound advances 0.459375 of a frame each output frame. Its first loop's sound is heard whole from
// the first sounding frame on, 2 s (its last buffer filled up with silence to 2.23 s), before the
// next loop's starts afresh. Over 1.2 s of it, from the block
// after the first sounding one, the tone measures 660.0 Hz within 0.1 Hz (0.015 %); a resampler
// that drops the frame it read for a block's last output, about one block in two at this step,
// plays 1.0013 frames for each one due: 660.84 Hz.
TEST(CutScene, TheMoviesToneKeepsItsPitchResampledToTheOutput)
{
    const gametest::GameRun& run = kMovieToneAt48000.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "heard 150 frames, movie playing True")) << run.output;
    GameSound sound;
    ASSERT_TRUE(sound.Load(run.folder + "/" + kCutSceneSoundFile)) << run.output;
    ASSERT_EQ(2, sound.channels);
    ASSERT_EQ(48000, sound.rate);
    const size_t first = (sound.FirstSounding() / kCutSceneBlock + 1) * kCutSceneBlock;
    const size_t span = static_cast<size_t>(1.2 * sound.rate);
    ASSERT_GE(sound.Frames(), first + span) << run.output;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* side = sound.samples.data() + first * 2 + channel;
        const double measured = tonetest::MeasuredFrequency(side, span, 2, sound.rate, 660.0);
        EXPECT_NEAR(660.0, measured, 0.1) << "channel " << channel;
        RecordProperty(channel == 0 ? "left_hz" : "right_hz", std::to_string(measured));
    }
}

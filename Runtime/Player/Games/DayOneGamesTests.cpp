// The day-one scripts (DayOne/*.cs) played in the player by the suite's games
// (Scripts/DayOneGames.cs), read back from what they said: the camera rig's easing, the save and
// load script's class-library types from a copy of the built data folder, the scene flow's waits and
// completion handler, the shooter's clones, turns and moves, and the options menu drawn under its
// fade.
#include "Runtime/Player/Games/Testing/GamePicture.h"

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kCameraRigGame(gametest::GameSetup("DayOneCameraRigGame", "DayOneCameraRigGame", {"--bare-scene"}));
const gametest::DeclaredGame kSaveLoadGame(
    gametest::GameSetup("DayOneSaveLoadGame", "DayOneSaveLoadGame", {"--bare-scene"}).CopiedData());
const gametest::DeclaredGame kSceneFlowGame(gametest::GameSetup(
    "DayOneSceneFlowGame", "DayOneSceneFlowGame", {"--bare-scene", "--additive-scenes", "DayOneSceneRoot"}));
const gametest::DeclaredGame kShooterGame(gametest::GameSetup("DayOneShooterGame", "DayOneShooterGame", {"--bare-scene"}));
const gametest::DeclaredGame kDayOneMenuGame(gametest::GameSetup("DayOneMenuGame", "DayOneMenuGame", {"--bare-scene"}).Drawn(20));
} // namespace

// Snapped behind the player at the origin: (0, 3, -6), looking at the head (0, 1.5, 0) along
// (0, -1.5, 6) / 6.1847 = (0, -0.2425, 0.9701). Quaternion.Euler(0, 90, 0) turns forward onto +x and
// right onto -z.
TEST(DayOneCameraRigGame, TheRigSnapsBehindThePlayerAndTheTransformsAxesTurnWithIt)
{
    const gametest::GameRun& run = kCameraRigGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "snapped 0.0000 3.0000 -6.0000 looking 0.0000 -0.2425 0.9701")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "player forward 1.0000 0.0000 0.0000 right 0.0000 0.0000 -1.0000")) << run.output;
}

// The jump leaves the camera 7.2111 from its place (4, 3, 0). A critically damped spring of smooth
// time 0.3 s (omega 6.667) keeps (1 + omega t) e^(-omega t) of the gap: after 45 steps of 0.02 s
// (3 smooth times) 1.74 %, 0.125, more than 1 % (0.0721); after 53 steps (3.53) 0.69 %, 0.050, less
// than 1 %. It never passes its place; settled, it looks from (4, 3, 0) at the head (10, 1.5, 0),
// along (6, -1.5, 0) / 6.1847, give or take the 0.02 its turn, easing at 8 a second, still trails the
// last of the camera's motion across the line of sight.
TEST(DayOneCameraRigGame, TheCameraEasesIntoPlaceLikeACriticallyDampedSpring)
{
    const gametest::GameRun& run = kCameraRigGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_TRUE(Within(run, "after 45 steps lag", 0, 0.0721, 0.14));
    EXPECT_TRUE(Within(run, "after 53 steps lag", 0, 0.03, 0.0721));
    EXPECT_EQ(1, CountSaid(run, "place 4.0000 3.0000 0.0000 passed False")) << run.output;
    EXPECT_TRUE(Within(run, "settled looking", 0, 0.96, 0.98));
    EXPECT_TRUE(Within(run, "settled looking", 1, -0.255, -0.23));
    EXPECT_TRUE(Within(run, "settled looking", 2, -0.02, 0.02));
}

// Coins 5 and 7 give 12 with two undo steps; the undo brings back 5. The save reads back whole; the
// inventory's distinct names sort apple, key, sword; the best of 120, 450 and 300 is 450; the queue
// keeps the last three of its five actions; a changed save fails its checksum and starts afresh.
TEST(DayOneSaveLoadGame, AGameOfTheClassLibrariesTypesPlaysFromACopyOfTheDataFolder)
{
    const gametest::GameRun& run = kSaveLoadGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"coins 12 undo depth 2", "loaded True Ada Lovelace level 3 coins 5 checkpoint 1.5000 2.0000 -3.0000",
                             "inventory apple,key,sword best 450", "recent undo,save,load", "names True False False",
                             "save timed True", "damaged loaded False level 1 coins 0", "finished"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    EXPECT_EQ(1, gametest::CountInLog(run, "Save damaged, starting afresh: The save's checksum does not match")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Could not load file or assembly")) << run.output;
}

// Paused (time scale 0), the real-time wait ends with no game time gone; the completed handler runs
// once, on a finished load, and one added later runs at once; the flow resumes at least three frames
// after the level's root appears, once the fade is down to 0; its one warning is counted.
TEST(DayOneSceneFlowGame, TheFlowsWaitsAndTheLoadsCompletionRunAsWritten)
{
    const gametest::GameRun& run = kSceneFlowGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"stage paused", "stage loading", "stage fading", "stage playing",
                             "paused real time waited True game time 0.0000", "completed calls 1 done True later 1",
                             "root seen after completed True", "fade alpha 0.0000", "log warnings 1 errors 0", "finished"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    EXPECT_TRUE(Within(run, "resumed frames after the root", 0, 3, 3000));
    EXPECT_EQ(std::string::npos, run.output.find("gave up")) << run.output;
}

// After 1 s: the front enemy, closing at 3 while bullets fly at 20 from z = 0.5, met the first bullet
// after about half a second (11.5 / 23 s), so 100 points and three left; enemy 1, from (12, 0, 0), has
// come 3 closer, to about (9, 0, 0) (49 or 50 steps of 0.06), and turned its 90 degrees at 180 a second
// to face -x. After 5 s the other three reached the ship (12 / 3 = 4 s) and met the bullets at its
// muzzle: 400 points, none left. The bullets alive are those fired in the last 2 s, 100 frames at one
// shot every 13 (0.25 s rounded up to whole frames), 7 or 8, less the three that hit the arrivals in
// that time: 4 or 5.
TEST(DayOneShooterGame, ClonesFlyAndChaseAsTheirScriptsMoveThem)
{
    const gametest::GameRun& run = kShooterGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "after 1 s score 100 enemies 3")) << run.output;
    EXPECT_TRUE(Within(run, "enemy 1 at", 0, 8.9, 9.1));
    EXPECT_TRUE(Within(run, "enemy 1 at", 2, -0.0001, 0.0001));
    EXPECT_TRUE(Within(run, "enemy 1 at", 3, -1.0, -0.9999));
    EXPECT_TRUE(Within(run, "enemy 1 at", 5, -0.0001, 0.0001));
    EXPECT_TRUE(Within(run, "after 5 s score", 0, 400, 400));
    EXPECT_TRUE(Within(run, "after 5 s score", 1, 0, 0));
    EXPECT_TRUE(Within(run, "after 5 s score", 2, 4, 5));
}

// The menu lays out and draws frame after frame without an error in the log. At the picture's 20th
// swap the fade's black stands at 1 - 20 x 0.02 = 0.6 (give or take two frames, 0.56 to 0.64) over
// the camera's background beside the menu, which keeps 0.36 to 0.44 of it: (18, 37, 55) to (22, 45,
// 67); the menu's area (its box in the built-in skin) shows through the same fade in another colour.
TEST(DayOneMenuGame, TheMenuDrawsUnderItsFadeWithoutAnError)
{
    const gametest::GameRun& run = kDayOneMenuGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "menu frames 40 log errors 0")) << run.output;
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    const gametest::Rgb beside = picture.At(100, 768 - 400);
    EXPECT_TRUE(beside.r >= 18 && beside.r <= 22 && beside.g >= 37 && beside.g <= 45 && beside.b >= 55 && beside.b <= 67)
        << beside.r << "," << beside.g << "," << beside.b;
    EXPECT_FALSE(gametest::SameColour(picture.At(330, 768 - 400), beside, 2)) << "the menu's area under the fade";
}

// ---- The impact sounds ----------------------------------------------------------------------------

#include "Runtime/Player/Games/Testing/GameSound.h"

namespace
{
const char kImpactSoundFile[] = "impacts.wav";
const gametest::DeclaredGame kImpactSoundsGame(
    gametest::GameSetup("DayOneImpactSoundsGame", "DayOneImpactSoundsGame", {"--bare-scene"}).HeardInto(kImpactSoundFile));
const size_t kImpactBlock = 1024;
} // namespace

// The fall from 1.5 in fixed steps of 0.02 s: after n steps the ball has fallen g dt^2 n (n + 1) / 2
// = 0.003924 n (n + 1) / 2 at n g dt = 0.1962 n m/s. The kit finds the touch in the step after the one
// that brings it within its contact distance (under 0.06) of the ground: 27 steps fall 1.4833 (short
// of 1.5 by 0.017), 28 fall 1.5931, so it is heard in step 28 or 29 at 5.2974 or 5.4936 m/s (sqrt(2 g
// 1.5) = 5.4249), at a volume of (speed - 1) / 9, 0.4775 to 0.4993. The low ball lands at less
// than 1 m/s (0.03 is passed within 4 steps, 0.785 m/s), under the threshold: no sound.
TEST(DayOneImpactSoundsGame, TheScriptHearsTheLandingAtTheSpeedOfTheFall)
{
    const gametest::GameRun& run = kImpactSoundsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_TRUE(Within(run, "high heard at step", 0, 28, 29));
    EXPECT_TRUE(Within(run, "high heard at step", 1, 5.297, 5.494));
    EXPECT_TRUE(Within(run, "high heard at step", 2, 0.4774, 0.4993));
    EXPECT_EQ(1, CountSaid(run, "impacts high 1 low 0 low too soft 1")) << run.output;
}

// In the WAV output, one block of 1024 frames a game frame: the marker starts a block; the impact,
// the next sound after it, starts 28 or 29 blocks later (its step, counted from the frame that
// started the marker), 441 Hz at (speed - 1) / 9 of the marker's level, the same clip amplitude at
// full volume: 0.4775 to 0.4993, give or take the mixer's float rounding. Nothing of the low ball's
// 1764 Hz sounds with it.
TEST(DayOneImpactSoundsGame, TheImpactIsHeardInTheSoundWhenAndAsLoudAsTheFallGives)
{
    const gametest::GameRun& run = kImpactSoundsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    gametest::GameSound sound;
    ASSERT_TRUE(sound.Load(run.folder + "/" + kImpactSoundFile)) << run.output;
    ASSERT_EQ(2, sound.channels);
    const size_t marker = sound.FirstSounding();
    ASSERT_LT(marker, sound.Frames()) << "silent\n" << run.output;
    const size_t markerBlock = marker - marker % kImpactBlock;
    size_t impact = markerBlock + 4410 + 1;
    while (impact < sound.Frames() && sound.At(impact, 0) == 0.0f && sound.At(impact, 1) == 0.0f)
        ++impact;
    ASSERT_LT(impact, sound.Frames()) << "no impact after the marker\n" << run.output;
    const size_t impactBlock = impact - impact % kImpactBlock;
    const size_t blocks = (impactBlock - markerBlock) / kImpactBlock;
    EXPECT_TRUE(blocks >= 28 && blocks <= 29) << blocks;
    const size_t span = 4400;
    ASSERT_GE(sound.Frames(), impactBlock + span);
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        const double markerLevel = sound.Amplitude(side, 882.0, markerBlock, span);
        ASSERT_GT(markerLevel, 0.1);
        const double ratio = sound.Amplitude(side, 441.0, impactBlock, span) / markerLevel;
        EXPECT_TRUE(ratio >= 0.4755 && ratio <= 0.5013) << ratio;
        EXPECT_LT(sound.Amplitude(side, 1764.0, impactBlock, span), 1e-4 * markerLevel);
    }
}

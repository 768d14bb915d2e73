// The day-one scripts (DayOne/*.cs) played in the player by the suite's games
// (Scripts/DayOneGames.cs), read back from what they said: the camera rig's easing, the save and
// load script's class-library types from a copy of the built data folder, the scene flow's waits and
// completion handler, the shooter's clones, turns and moves, and the options menu drawn under its
// fade; the campfire's particles with its children, the quest system's events beside a listener
// that throws, and the impact sounds heard in the WAV output; the day-night cycle's fog read back at
// known depths, the explosions played and destroyed whole from their roots, the door read by its
// local angle, the crane's legacy animation letting go of a crate destroyed mid-haul and hauling the
// one hung in its place, the joint puzzle's lamp hanging on its spring, the floaty pickups slowed by
// drag and the rhythm game's streamed song kept to the DSP clock on the real-time output.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSound.h"

#include <cmath>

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

// The day-one particles (DayOne/DayOneParticles.cs) played by DayOneParticlesGame, drawn at the first
// swap after frame 20. Game time steps 0.02 s a frame; the particle update of a frame follows the
// scripts' Update, so the fire lit in frame 5 has had n updates by frame 5 + n's Update.
namespace
{
const gametest::DeclaredGame kDayOneParticlesGame(
    gametest::GameSetup("DayOneParticlesGame", "DayOneParticlesGame", {"--bare-scene"}).DrawnWhenCued());

// The figure lies in [expected - slack, expected + slack].
::testing::AssertionResult ParticleFigureAround(const gametest::GameRun& run, const std::string& key, size_t index,
                                                double expected, double slack)
{
    return gametest::Within(run, key, index, expected - slack, expected + slack);
}
} // namespace

// What the script set, read back through the modules: a number and a colour written for a curve and
// a colour are that constant and colour, the size the X axis's, the spaces, mode and shape named,
// and the sparks' bursts of exactly 30 at 0 s and of 10 to 20 at 0.25 s.
TEST(DayOneParticlesGame, TheScriptsSettingsReadBackAsWritten)
{
    const gametest::GameRun& run = kDayOneParticlesGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "settings flames Constant 5 Color RGBA(1.000, 0.000, 0.000, 1.000) size 0.3 World Hierarchy "
                                "ConeBase rate 40 sparks 0s:30-30 0.25s:10-20"))
        << run.output;
    EXPECT_EQ(1, gametest::CountInLog(run, "Campfire ready with 3 particle systems")) << run.output;
}

// Lit, the parent plays its children. After 25 updates (0.5 s) the flames, 40 a second living 0.4 s,
// hold those born in the last 20 updates, 16 (give or take the one at the end of its life and the
// emission's phase); the sparks their burst of 30 and the second one's 10 to 20 (past 0.25 s), none
// dead in their 1 s; the smoke 10 a second: 5, give or take one. Paused with the parent, each child
// is paused and keeps its particles through ten frames; resumed, each plays again.
TEST(DayOneParticlesGame, ChildrenPlayAndPauseWithTheirParent)
{
    const gametest::GameRun& run = kDayOneParticlesGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"lit playing True True True", "paused True True True", "resumed paused False False False playing True True True"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    EXPECT_TRUE(ParticleFigureAround(run, "burning", 0, 16, 1));
    EXPECT_TRUE(Within(run, "burning", 1, 40, 50));
    EXPECT_TRUE(ParticleFigureAround(run, "burning", 2, 5, 1));
    const std::vector<double> burning = gametest::Figures(run, "burning");
    EXPECT_EQ(burning, gametest::Figures(run, "paused counts")) << run.output;
    EXPECT_EQ(burning, gametest::Figures(run, "still paused counts")) << run.output;
}

// Put out (stop emitting, the particles living on), no system emits and the fire is alive. A second
// (50 updates) later the flames (0.4 s of life) and the sparks (born by 0.25 s, 1 s of life) are gone,
// so the parent alone is not alive, but the smoke still holds 10 a second over the 50 updates of
// emission, 10 give or take one, less the first, which comes to its 2 s of life then: the parent is
// alive with its children. The last smoke
// particle, born in one of the 5 updates before the stop (one every 0.1 s), dies 2 s after its birth,
// so the script sees the fire burned out 1.9 to 2.0 s after it put it out, give or take the update
// of its death; and then no particle is left.
TEST(DayOneParticlesGame, PutOutTheChildrenStopEmittingAndTheFireBurnsOutWithItsLastSmoke)
{
    const gametest::GameRun& run = kDayOneParticlesGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"put out emitting False False False alive True True", "a second later alive False True"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    EXPECT_TRUE(Within(run, "a second later counts", 0, 0, 0));
    EXPECT_TRUE(Within(run, "a second later counts", 1, 0, 0));
    EXPECT_TRUE(Within(run, "a second later counts", 2, 8, 11));
    EXPECT_TRUE(Within(run, "burned out after", 0, 1.88, 2.02));
    EXPECT_TRUE(Within(run, "burned out after", 1, 0, 0));
    EXPECT_EQ(1, gametest::CountInLog(run, "Campfire burned out ")) << run.output;
}

// Lit again for 15 updates (0.3 s): the flames hold 12 (40 a second) give or take one, the sparks 40
// to 50, the smoke 3 give or take one. Doused (stop, clearing), every system is empty, stopped and not
// alive; lit once more and reset after 15 updates, every system is empty and still plays.
TEST(DayOneParticlesGame, DousedOrResetTheChildrenLoseTheirParticlesWithTheParent)
{
    const gametest::GameRun& run = kDayOneParticlesGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* key : {"before dousing counts", "before the reset counts"})
    {
        EXPECT_TRUE(ParticleFigureAround(run, key, 0, 12, 1)) << key;
        EXPECT_TRUE(Within(run, key, 1, 40, 50)) << key;
        EXPECT_TRUE(ParticleFigureAround(run, key, 2, 3, 1)) << key;
    }
    for (const char* line : {"doused counts 0 0 0 alive False playing False False False", "reset counts 0 0 0 playing True True True",
                             "finished"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
}

// The first swap after frame 20 shows the fire 16 updates (0.32 s) after it was lit, with the camera
// at (0, 0, -5) looking along +z (133 pixels a unit at the depth of the fire, its base (0, -2, 0) at
// (512, 118) from the lower left; up to 150 a unit half a unit nearer). The flames, squares of 0.3
// (40 pixels), rise at 5 a second from a disc of 0.2 in a cone of 10 degrees: at most 1.6 up and 0.48
// aside, so every red pixel lies within (400, 40) to (624, 380), and the dozen of them show more than
// one square's worth. The sparks, squares of 0.1 (13 pixels), fly at 3 a second from around the base,
// some below the window's edge, a quarter of the first burst's 30 showing at least; the smoke, squares
// of 0.5 (66 pixels) rising at 1 a second, shows at least a quarter of one. Nothing reaches y 400.
TEST(DayOneParticlesGame, TheFireDrawsItsFlamesSparksAndSmokeAboveTheCampfire)
{
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kDayOneParticlesGame.Finished(), picture));
    auto red = [](gametest::Rgb c) { return c.r == 255 && c.g == 0 && c.b == 0; };
    auto yellow = [](gametest::Rgb c) { return gametest::SameColour(c, {255, 235, 4}, 1); };
    auto grey = [](gametest::Rgb c) { return gametest::SameColour(c, {128, 128, 128}, 1); };
    auto drawn = [](gametest::Rgb c) { return !gametest::SameColour(c, gametest::kCameraBackground, 1); };
    const int redPixels = picture.Count(0, 0, 1024, 768, red);
    EXPECT_GT(redPixels, 40 * 40);
    EXPECT_EQ(redPixels, picture.Count(400, 40, 624, 380, red)) << "red outside the flames' column";
    EXPECT_GT(picture.Count(0, 0, 1024, 768, yellow), 7 * 13 * 13);
    EXPECT_GT(picture.Count(0, 0, 1024, 768, grey), 66 * 66 / 4);
    EXPECT_EQ(0, picture.Count(0, 400, 1024, 768, drawn));
}

// The dialogue and quest system of DayOneEvents played by DayOneEventsGame.
namespace
{
const gametest::DeclaredGame kDayOneEventsGame(gametest::GameSetup("DayOneEventsGame", "DayOneEventsGame", {"--bare-scene"}));
} // namespace

// The journal in order: the start, the three lines (each told to the journal, then to the broken
// listener, then to the subtitles), the end, on which the giver offers its quest; each wolf reported
// counts 1 of 3 with its pings, two after the first report (added twice), one after each later one
// (taken back once); the third completes the quest, whose reward (the giver listens after the
// journal) brings the gold to 50. The bear nobody waits for adds nothing.
TEST(DayOneEventsGame, ListenersRunInTheOrderAddedAsOftenAsAdded)
{
    const gametest::GameRun& run = kDayOneEventsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "calls started line:Ranger line:Ranger line:Hunter ended quest:wolves progress:1/3 ping ping "
                                "progress:2/3 ping progress:3/3 ping done:wolves gold:50"))
        << run.output;
    EXPECT_EQ(1, CountSaid(run, "subtitles 3 broken 3 gold 50 active 0 running False")) << run.output;
}

// The broken listener threw at each of the three lines: each throw is logged once with the
// listener loop's prefix, and the subtitle counter after it still ran each time (3 above).
TEST(DayOneEventsGame, AListenerThatThrowsIsReportedWithThePrefixWhileTheOthersStillRun)
{
    const gametest::GameRun& run = kDayOneEventsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(3, gametest::CountInLog(run, "Error Invoking ZanthEvent")) << run.output;
    EXPECT_EQ(3, gametest::CountInLog(run, "achievement service offline")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "finished")) << run.output;
}

// ---- The impact sounds ----------------------------------------------------------------------------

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

// The day-night cycle with fog (DayOne/DayOneDayNight.cs), played by DayOneDayNightGame.
namespace
{
const gametest::DeclaredGame kDayNightGame(
    gametest::GameSetup("DayOneDayNightGame", "DayOneDayNightGame", {"--bare-scene"}).DrawnWhenCued());

// A colour of the script's palette or the game's scene, in 0..1.
struct Shade
{
    double r, g, b;
};
constexpr Shade kNightFog{0.20, 0.25, 0.40};
constexpr Shade kDayFog{0.75, 0.80, 0.90};
constexpr Shade kNightAmbient{0.10, 0.10, 0.20};
constexpr Shade kDayAmbient{0.50, 0.50, 0.55};
constexpr Shade kMarkerColour{1.0, 0.25, 0.25};
constexpr double kWallDepth = 16.0;
constexpr double kMarkerDepth = 8.0;

// What comes through the fog at depth d: e^-(density d)^2, e^-(density d), and linear from the
// start to the end, clamped to 0..1.
double ExponentialSquared(double density, double depth)
{
    return std::exp(-(density * depth) * (density * depth));
}
double Exponential(double density, double depth)
{
    return std::exp(-density * depth);
}
double Linear(double start, double end, double depth)
{
    return std::fmin(1.0, std::fmax(0.0, (end - depth) / (end - start)));
}

// The surface's colour mixed toward the fog's by what comes through, in 8-bit levels; each said
// level is the float result rounded, within one level of the exact one.
::testing::AssertionResult SaidShade(const gametest::GameRun& run, const std::string& key, Shade surface, Shade fog,
                                     double through)
{
    const std::vector<double> said = gametest::Figures(run, key);
    if (said.size() != 3)
        return ::testing::AssertionFailure() << "the game said no \"" << key << "\" of three levels\n" << run.output;
    const double expected[3] = {255.0 * (fog.r + (surface.r - fog.r) * through), 255.0 * (fog.g + (surface.g - fog.g) * through),
                                255.0 * (fog.b + (surface.b - fog.b) * through)};
    for (int c = 0; c < 3; ++c)
        if (std::fabs(said[c] - expected[c]) > 1.0)
            return ::testing::AssertionFailure() << key << " channel " << c << " is " << said[c] << ", not "
                                                 << expected[c] << " within a level";
    return ::testing::AssertionSuccess();
}
} // namespace

// At midnight the script's daylight is 0: the sun is off, the ambient (0.1, 0.1, 0.2), the fog
// (0.2, 0.25, 0.4) at density 0.05; at noon daylight is 1: ambient (0.5, 0.5, 0.55), fog (0.75,
// 0.8, 0.9) at 0.015, and the sun straight down leaves the upright wall its ambient alone. The
// white wall shows the ambient, the marker its own colour, each mixed toward the fog by what comes
// through at 16 and 8: at midnight e^-0.64 = 0.527 and e^-0.16 = 0.852, (38, 44, 75) and
// (225, 64, 69); at noon e^-0.0576 and e^-0.0144, (131, 132, 145) and (254, 66, 66). The sky is
// the fog's colour, (51, 64, 102) and (191, 204, 230).
TEST(DayOneDayNightGame, TheFogOfTheHourHidesTheWallAndTheMarkerByTheirDepths)
{
    const gametest::GameRun& run = kDayNightGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "midnight fog 0.2000 0.2500 0.4000 0.0500 on True mode ExponentialSquared")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "noon fog 0.7500 0.8000 0.9000 0.0150 on True mode ExponentialSquared")) << run.output;
    EXPECT_TRUE(SaidShade(run, "midnight wall", kNightAmbient, kNightFog, ExponentialSquared(0.05, kWallDepth)));
    EXPECT_TRUE(SaidShade(run, "midnight marker", kMarkerColour, kNightFog, ExponentialSquared(0.05, kMarkerDepth)));
    EXPECT_TRUE(SaidShade(run, "midnight sky", kNightFog, kNightFog, 1.0));
    EXPECT_TRUE(SaidShade(run, "noon wall", kDayAmbient, kDayFog, ExponentialSquared(0.015, kWallDepth)));
    EXPECT_TRUE(SaidShade(run, "noon marker", kMarkerColour, kDayFog, ExponentialSquared(0.015, kMarkerDepth)));
    EXPECT_TRUE(SaidShade(run, "noon sky", kDayFog, kDayFog, 1.0));
    // The window showed the noon frame as the script read it.
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    const std::vector<double> wall = gametest::Figures(run, "noon wall");
    ASSERT_EQ(3u, wall.size());
    EXPECT_TRUE(gametest::PixelNear(picture, 379, 384,
                                    gametest::Rgb{static_cast<uint8_t>(wall[0]), static_cast<uint8_t>(wall[1]),
                                                  static_cast<uint8_t>(wall[2])},
                                    1));
    EXPECT_TRUE(gametest::PixelNear(picture, 950, 700, gametest::Rgb{191, 204, 230}, 1));
}

// The same midnight under the other modes and with the fog off. Exponential: e^-0.8 = 0.449 and
// e^-0.4 = 0.670, (40, 47, 79) and (188, 64, 76). Linear from 10 to 28: the wall 12/18 = 0.667 of
// the way, (34, 38, 68), the marker nearer than the start, its own (255, 64, 64); from 2 to 12 the
// wall lies past the end, all fog (51, 64, 102), the marker 4/10 through, (133, 64, 87). Fog off:
// the wall's ambient (26, 26, 51) and the marker's own colour.
TEST(DayOneDayNightGame, EachFogModeMixesByItsOwnLawAndTheLinearFogStopsAtBothEnds)
{
    const gametest::GameRun& run = kDayNightGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_TRUE(SaidShade(run, "exponential wall", kNightAmbient, kNightFog, Exponential(0.05, kWallDepth)));
    EXPECT_TRUE(SaidShade(run, "exponential marker", kMarkerColour, kNightFog, Exponential(0.05, kMarkerDepth)));
    EXPECT_TRUE(SaidShade(run, "linear far wall", kNightAmbient, kNightFog, Linear(10.0, 28.0, kWallDepth)));
    EXPECT_TRUE(SaidShade(run, "linear far marker", kMarkerColour, kNightFog, Linear(10.0, 28.0, kMarkerDepth)));
    EXPECT_TRUE(SaidShade(run, "linear near wall", kNightAmbient, kNightFog, Linear(2.0, 12.0, kWallDepth)));
    EXPECT_TRUE(SaidShade(run, "linear near marker", kMarkerColour, kNightFog, Linear(2.0, 12.0, kMarkerDepth)));
    EXPECT_TRUE(SaidShade(run, "fog off wall", kNightAmbient, kNightFog, 1.0));
    EXPECT_TRUE(SaidShade(run, "fog off marker", kMarkerColour, kNightFog, 1.0));
    for (const char* sky : {"exponential sky", "linear far sky", "linear near sky", "fog off sky"})
        EXPECT_TRUE(SaidShade(run, sky, kNightFog, kNightFog, 1.0)) << sky;
}

// From midnight at 6 hours a second, 55 steps of 0.02 s reach 6.6: the sun 9 degrees up, daylight
// sin 9 / 0.25 = 0.6257, the fog's density 0.05 - 0.035 x 0.6257 = 0.0281, no longer night; the
// hours 1 to 6 struck once each. The clock's text floors the hour's minutes, 396 or, where the
// summed steps land just under 6.6, 395.
TEST(DayOneDayNightGame, TheClockRunsTheSunUpAndThinsTheFog)
{
    const gametest::GameRun& run = kDayNightGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_TRUE(Within(run, "clock hour", 0, 6.5999, 6.6001));
    EXPECT_TRUE(Within(run, "clock hour", 1, 0.6256, 0.6258));
    EXPECT_TRUE(Within(run, "clock hour", 2, 0.0280, 0.0282));
    EXPECT_EQ(1, CountSaid(run, "clock hour 6.6000 daylight 0.6257 density 0.0281 night False reads 06:36") +
                     CountSaid(run, "clock hour 6.6000 daylight 0.6257 density 0.0281 night False reads 06:35"))
        << run.output;
    EXPECT_EQ(1, CountSaid(run, "struck 1,2,3,4,5,6")) << run.output;
}

// The explosions of DayOne/DayOneEffects.cs played by DayOneEffectsGame. Game time steps 0.02 s a
// frame; each effect plays in its script's Start, its layers each burst once a cycle of 0.1 s: the
// flash 20 particles living 0.2 s, the debris 15 living 0.6 s, the embers 10 living 1.2 s.
namespace
{
const gametest::DeclaredGame kDayOneEffectsGame(gametest::GameSetup("DayOneEffectsGame", "DayOneEffectsGame", {"--bare-scene"}));
} // namespace

// Played from its root, every layer plays, the embers too, which hang below the debris's system: a
// tenth of a second in, each holds its first burst whole. The games' shape name Sphere reads back as
// the first name of its number, and the renderer's modes by theirs.
TEST(DayOneEffectsGame, AnEffectPlayedFromItsRootPlaysEveryLayer)
{
    const gametest::GameRun& run = kDayOneEffectsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"blast settings SphereVolume Billboard Distance", "blast counts 20 15 10 playing True True True"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
}

// Asked at 0.8 s, the flash (0.2 s) and the debris (0.6 s) are gone and the flash's own system is
// not alive, but the effect is: its embers live 1.2 s. They die 60 updates after the update that
// burst them, the first or second after the play, and the next frame's check finds the effect done,
// 61 or 62 frames (1.22 or 1.24 s) after the play, give or take a frame: 1.2 to 1.26 s, where the
// flash alone would have ended it after a quarter of a second.
TEST(DayOneEffectsGame, AnEffectIsDestroyedOnlyOnceItsLastLayerIsDone)
{
    const gametest::GameRun& run = kDayOneEffectsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "blast late counts 0 0 10 alive False True")) << run.output;
    EXPECT_TRUE(Within(run, "blast destroyed after", 0, 1.2, 1.26));
    EXPECT_EQ(1, gametest::CountInLog(run, "Explosion 'Blast' done after ")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "effects left False False False")) << run.output;
}

// Half a second into the wreck's fire it has burst 5 or 6 times (at 0, 0.1, ... by the frame that
// asks): the embers hold 50 or 60, the debris 75 or 90, the flash its last two bursts, 40, or three
// at the frame one is born as the oldest dies. Paused from the root, every layer is paused and keeps
// its particles for 0.2 s; resumed, every layer plays. Put out at 1.0 s (0.8 s of fire), no layer
// emits but the effect is alive; the last burst was at most a cycle before, so its embers die 1.1 to
// 1.2 s after, and the next frame's check finds the effect done: 1.1 to 1.26 s.
TEST(DayOneEffectsGame, ALoopingEffectPausesResumesAndStopsWholeFromItsRoot)
{
    const gametest::GameRun& run = kDayOneEffectsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const char* const paused = "wreck paused True True True counts";
    EXPECT_TRUE(Within(run, paused, 0, 40, 60));
    EXPECT_TRUE(Within(run, paused, 1, 75, 90));
    EXPECT_TRUE(Within(run, paused, 2, 50, 60));
    EXPECT_EQ(gametest::Figures(run, paused), gametest::Figures(run, "wreck still paused counts")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "wreck resumed playing True True True paused False False False")) << run.output;
    // 0.8 s of fire: 8 or 9 bursts of embers, the debris's last six (or seven) and the flash's last
    // two (or three).
    const char* const putOut = "wreck put out emitting False False False alive True counts";
    EXPECT_TRUE(Within(run, putOut, 0, 40, 60));
    EXPECT_TRUE(Within(run, putOut, 1, 90, 105));
    EXPECT_TRUE(Within(run, putOut, 2, 80, 90));
    EXPECT_TRUE(Within(run, "wreck destroyed after", 0, 1.1, 1.26));
}

// The dud, cleared from its root at 0.2 s (its bursts whole), loses every layer's particles, and the
// effect is found done in that frame or the next: 0.2 to 0.22 s after its play.
TEST(DayOneEffectsGame, AClearedEffectLosesEveryLayerAndIsDestroyedAtOnce)
{
    const gametest::GameRun& run = kDayOneEffectsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"dud before counts 20 15 10", "dud cleared counts 0 0 0"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    EXPECT_TRUE(Within(run, "dud destroyed after", 0, 0.2, 0.22));
}

// The door of DayOne/DayOneDoor.cs played by DayOneDoorGame: a frame turned 90 about y holds it;
// it swings 90 degrees a second, 1.8 a frame of 0.02 s, and opens 100.
namespace
{
const gametest::DeclaredGame kDayOneDoorGame(gametest::GameSetup("DayOneDoorGame", "DayOneDoorGame", {"--bare-scene"}));
} // namespace

// Shut, the door reads 0 locally and the frame's 90 in the world. Half a second (25 frames, 45
// degrees) into its outward swing it reads 360 - 45 = 315 locally, 90 - 45 = 45 in the world, as
// the script's limits expect of an angle in 0..360: it comes down to 260 after 56 frames (100.8
// degrees, 1.12 s), where it stops at 260 (350 in the world), open by 100. Closed, it swings back
// the 100 degrees in 56 frames again, past 360 to 0.
TEST(DayOneDoorGame, ADoorReadsItsSwingFromItsLocalAngleInTheRangeOfTheWorldOnes)
{
    const gametest::GameRun& run = kDayOneDoorGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"door shut local 0.0000 world 90.0000 open by 0.0000",
                             "door swinging local 315.0000 world 45.0000 open by 45.0000",
                             "door open after 1.1200 local 260.0000 world 350.0000 open by 100.0000",
                             "door shut after 1.1200 local 0.0000 world 90.0000 open by 0.0000"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
}

// The crane of DayOne/DayOneCrane.cs played by DayOneCraneGame: one legacy Animation hauls the
// trolley and the crate along x, 8 in 2 s (4 a second), in frames of 0.02 s.
namespace
{
const gametest::DeclaredGame kDayOneCraneGame(gametest::GameSetup("DayOneCraneGame", "DayOneCraneGame", {"--bare-scene"}));

// The haul's time and the trolley's and the crate's x of a line: both at 4 times the time.
void ExpectHauledTogether(const gametest::GameRun& run, const std::string& key, double earliest, double latest)
{
    const std::vector<double> figures = gametest::Figures(run, key);
    ASSERT_LE(3u, figures.size()) << key << "\n" << run.output;
    EXPECT_LE(earliest, figures[0]) << key;
    EXPECT_GE(latest, figures[0]) << key;
    EXPECT_NEAR(4.0 * figures[0], figures[1], 2e-4) << key << " trolley";
    EXPECT_NEAR(4.0 * figures[0], figures[2], 2e-4) << key << " crate";
}
} // namespace

// Frame 25 has advanced the haul by 24 or 25 frames (0.48-0.50 s). The script drops the crate in the
// first Update that reads a time of at least 1 (1.00 or 1.02, as the sum of fiftieths falls): that
// frame's end destroys the crate the clip was bound to, and a fresh one of the same name hangs in its
// place. The next frame (the time two frames on, 1.04-1.06) finds the binding's target gone, binds the
// fresh crate and hauls it with the trolley, never writing to the destroyed one; nine frames later
// (1.22-1.24) it still does.
TEST(DayOneCraneGame, ACrateDestroyedMidHaulIsLetGoOfAndTheFreshOneInItsPlaceHauled)
{
    const gametest::GameRun& run = kDayOneCraneGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    ExpectHauledTogether(run, "crane hauling", 0.48 - 1e-4, 0.50 + 1e-4);
    ExpectHauledTogether(run, "crane after the drop", 1.04 - 1e-4, 1.06 + 1e-4);
    ExpectHauledTogether(run, "crane later", 1.22 - 1e-4, 1.24 + 1e-4);
    // Dropped where the time read in its Update put it: 4 x 1.00 or 4 x 1.02.
    EXPECT_EQ(1, gametest::CountInLog(run, "Crane drops its crate at ")) << run.output;
    EXPECT_EQ(1, gametest::CountInLog(run, "Crane drops its crate at 4.00") + gametest::CountInLog(run, "Crane drops its crate at 4.08"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find(" dropped gone True\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(" crates dropped 1\n")) << run.output;
}

// ---- The joint puzzle and the floaty pickup (physics) -----------------------------------------

namespace
{
const gametest::DeclaredGame kJointPuzzleGame(gametest::GameSetup("DayOneJointPuzzleGame", "DayOneJointPuzzleGame", {"--bare-scene"}));
const gametest::DeclaredGame kFloatyPickupGame(
    gametest::GameSetup("DayOneFloatyPickupGame", "DayOneFloatyPickupGame", {"--bare-scene"}));
constexpr double kGravity = 9.81;
} // namespace

// A weight on a spring hangs where the spring holds it: m g / k past the rest length of 0, 2 * 9.81
// / 100 = 0.1962 for the lamp alone and 3 * 9.81 / 100 = 0.2943 with its 1 kg crate, each within 2 %
// in both rooms (settled: 3 s of decay at c / 2m = 2.5 and 4 s at 1.67 a second leave well under
// 0.1 % of the swing), as the script's own Hooke says. The lamp alone is 0.094 short of the marker at
// 0.29 and does not solve the puzzle; with the crate it is within the 0.01 the marker allows, and
// does, once in each room.
TEST(DayOneJointPuzzleGame, TheLampHangsItsWeightOverTheSpringsStrengthAndTheCrateSolvesThePuzzle)
{
    const gametest::GameRun& run = kJointPuzzleGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const double alone = 2.0 * kGravity / 100.0;
    const double crated = 3.0 * kGravity / 100.0;
    for (const std::string room : {"room 0", "room 1"})
    {
        EXPECT_TRUE(Within(run, room + " lamp hangs", 0, alone * 0.98, alone * 1.02));
        EXPECT_TRUE(Within(run, room + " lamp hangs", 1, 0.1962, 0.1962));
        EXPECT_TRUE(Within(run, room + " with a crate hangs", 0, crated * 0.98, crated * 1.02));
        EXPECT_TRUE(Within(run, room + " with a crate hangs", 1, 0.2943, 0.2943));
        EXPECT_EQ(1, CountSaid(run, room + " solved False crates 0")) << run.output;
        EXPECT_EQ(1, CountSaid(run, room + " solved True crates 1")) << run.output;
    }
    EXPECT_EQ(2, gametest::CountInLog(run, "Puzzle solved with 1 crates: the lamp hangs 0.29")) << run.output;
}

// Solved by 4 s, the gate's motor (90 degrees a second) would have turned it some 500 degrees by
// 10 s: its hinge's limit holds it at 90, give or take a degree. The fans' motors drive them at 720
// degrees a second (12.57 rad/s) with 100 N m against a blade of 0.337 kg m^2, up to speed within a
// step or two; the first room's blade keeps the default limit of 7 rad/s, 401.07 degrees a second,
// the second room's, raised to 30 rad/s, turns at the motor's 720.
TEST(DayOneJointPuzzleGame, TheGateOpensToItsLimitAndEachFanSpinsAsFastAsItsBodyMay)
{
    const gametest::GameRun& run = kJointPuzzleGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    // Each line: the gate's angle, then the fan's speed.
    for (const std::string room : {"room 0", "room 1"})
        EXPECT_TRUE(Within(run, room + " gate angle", 0, 89.0, 91.0));
    const double limit = 7.0 * 180.0 / 3.14159265358979;
    EXPECT_TRUE(Within(run, "room 0 gate angle", 1, limit - 0.01, limit + 0.01));
    EXPECT_TRUE(Within(run, "room 1 gate angle", 1, 720.0 - 0.01, 720.0 + 0.01));
}

namespace
{
// A coin popped at 10 m/s along x with drag d, falling under 0.4 of gravity (its lift takes 0.6
// off): each step of h = 0.02 divides its velocity by 1 + d h and then adds the step's g' h, so with
// r = 1 / (1 + d h) it moves after n steps at 10 r^n along x and g' h (1 - r^n) / (1 - r) down, and
// has gone h times the sum of those over its steps.
struct CoinAfter
{
    double along;
    double down;
    double firstSecond;
    double nextSecond;
};

CoinAfter CoinFigures(double drag)
{
    const double h = 0.02;
    const double fall = 0.4 * kGravity;
    const double r = 1.0 / (1.0 + drag * h);
    const double kept = std::pow(r, 50);
    auto gone = [&](int first, int last) {
        double x = 0.0;
        double y = 0.0;
        for (int n = first; n <= last; ++n)
        {
            x += h * 10.0 * std::pow(r, n);
            y += h * fall * h * (1.0 - std::pow(r, n)) / (1.0 - r);
        }
        return std::hypot(x, y);
    };
    return {10.0 * kept, fall * h * (1.0 - kept) / (1.0 - r), gone(1, 50), gone(51, 100)};
}
} // namespace

// After a second of steps a coin keeps 10 r^50 of its pop along x: 6.0804 with drag 0.5, 1.4071 with
// 2 and 0.0011 with 10, slowed by each drag and stopped by none; it falls at 3.1069, 1.7534 and
// 0.4708 (towards g' (1 + d h) / d, the speed at which drag and gravity meet), has gone 8.0241,
// 4.4513 and 1.0860, and goes on in the next second by 6.3189, 2.0102 and 0.4709, each figure to a
// thousandth of itself. The spin of 5 rad/s about y keeps 5 / 1.02^50 = 1.8576 under the angular
// drag of 1.
TEST(DayOneFloatyPickupGame, EachCoinSlowsUnderItsDragAndMovesOn)
{
    const gametest::GameRun& run = kFloatyPickupGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const double drag : {0.5, 2.0, 10.0})
    {
        SCOPED_TRACE(drag);
        char key[64];
        snprintf(key, sizeof(key), "coin drag %.4f after a second velocity", drag);
        const CoinAfter expected = CoinFigures(drag);
        auto near = [&](size_t index, double value) {
            const double slack = 1e-3 * std::fabs(value) + 1e-4;
            return Within(run, key, index, value - slack, value + slack);
        };
        EXPECT_TRUE(near(0, expected.along));
        EXPECT_TRUE(near(1, -expected.down));
        EXPECT_TRUE(Within(run, key, 2, 0.0, 0.0));
        EXPECT_TRUE(near(3, 5.0 / std::pow(1.02, 50)));
        EXPECT_TRUE(near(4, expected.firstSecond));
        EXPECT_TRUE(near(5, expected.nextSecond));
    }
}

namespace
{
// On the sound kit's real-time output, where a mixer thread on the real clock and the stream thread
// that reads the streamed song ahead of it play the game as on a player's machine.
const gametest::DeclaredGame kRhythmGame(gametest::GameSetup("DayOneRhythmGame", "DayOneRhythmGame", {"--bare-scene"})
                                             .WithVariable("ZANTH_SOUNDKIT_OUTPUT", "nosound"));
} // namespace

// The song, a streamed clip scheduled on the DSP clock, plays four times to the end of its chart,
// where the player froze as the song started with the kit's old lock order. Each time it is heard
// and keeps to the DSP clock to the sample: where no block was mixed between the game's two reads
// of the clock, the song stands at the clock's distance from its scheduled start (one sample off at
// most, where the start time the script computed in seconds rounds down to the sample before). Each
// song reads that at least once in its 4 s (a block is mixed every 0.023 s, and a frame's reads
// come within microseconds of each other).
TEST(DayOneRhythmGame, TheStreamedSongPlaysOnTheDspClockToTheSampleEachTimeItStarts)
{
    const gametest::GameRun& run = kRhythmGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    for (int song = 1; song <= 4; ++song)
    {
        SCOPED_TRACE("song " + std::to_string(song));
        const std::string key = "song " + std::to_string(song) + " perfect";
        const std::vector<double> figures = gametest::Figures(run, key);
        ASSERT_EQ(5u, figures.size()) << run.output;
        EXPECT_EQ(8.0, figures[0] + figures[1] + figures[2]) << "every note judged\n" << run.output;
        EXPECT_LE(figures[3], 1.0) << run.output;
        EXPECT_GE(figures[4], 1.0) << run.output;
        const size_t at = run.output.find("game: " + key);
        const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
        EXPECT_EQ(" heard True", line.substr(line.size() - 11)) << run.output;
    }
    EXPECT_EQ(1, gametest::CountSaid(run, "finished")) << run.output;
}

// The incomplete objects game (Scripts/IncompleteObjectsGame.cs), drawn on the shared server into a
// window of 1024 x 768 with its sound going to a WAV file: objects that lack the component their
// main one works with play on without a crash, draw nothing where they have nothing to draw, and
// answer their script as an object with nothing to play does.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSound.h"

namespace
{
using gametest::EndedCleanly;
using gametest::GamePicture;
using gametest::PixelNear;

const char kIncompleteSound[] = "incomplete.wav";

// Swap 40 comes well after frame 10, when the hollow cube lost its filter, and before the quit at
// frame 50.
const gametest::DeclaredGame kIncompleteObjectsGame(
    gametest::GameSetup("IncompleteObjects", "IncompleteObjectsGame", {"--bare-scene"}).Drawn(40).HeardInto(kIncompleteSound));

const char kMissingState[] =
    "The animation state Missing could not be played because it couldn't be found!\nPlease attach an animation clip "
    "with the name 'Missing' or call this function only for existing animations.";
} // namespace

// A source with no clip and no filter plays nothing and says nothing, at once or delayed, and keeps
// no time; a null one-shot is passed over. An Animation with no clips has no default to play (false,
// no message), while each call with a name it does not hold is refused with the not-found error
// (Play still answers true, PlayQueued no state), a null clip raises to the script, and its object
// stays where it stood.
TEST(IncompleteObjects, SourcesAndAnimationsWithNothingToPlayAnswerTheirScript)
{
    const gametest::GameRun& run = kIncompleteObjectsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "silent source playing False after one-shot False delayed False time 0.0000 clip none"))
        << run.output;
    EXPECT_EQ(0, gametest::CountInLog(run, "Only custom filters can be played")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "still animation default False missing True queued none add null raised "
                                          "NullReferenceException playing False clips 0 state none at 0.0000 3.0000 "
                                          "0.0000"))
        << run.output;
    // Play, CrossFade, Blend and PlayQueued each name the missing state once.
    EXPECT_EQ(4, gametest::CountInLog(run, kMissingState)) << run.output;
    EXPECT_EQ(0, gametest::CountInLog(run, "Default clip could not be found")) << run.output;
    // Only the game's own line names an exception: no call raised one the script did not catch.
    EXPECT_EQ(1, gametest::CountInLog(run, "Exception")) << run.output;

    gametest::GameSound sound;
    ASSERT_TRUE(sound.Load(run.folder + "/" + kIncompleteSound));
    EXPECT_GT(sound.Frames(), 0u);
    EXPECT_EQ(sound.Frames(), sound.FirstSounding()) << "nothing was given a clip, so nothing sounds";
}

// A renderer with no filter draws nothing, from the start or once its filter is destroyed after it
// was drawn; the whole cube beside them draws. All three count as seen: what culling sees is a
// renderer's bounds, and the empty bounds of one without a mesh lie at its place, in view. At
// distance 4.5 (the cubes' front faces) one unit spans 384 / (4.5 tan 30 deg) = 147.8 pixels, so the
// cubes' middles stand at columns 512 - 2 x 147.8 = 216 (whole), 512 (the bare renderer's place) and
// 808 (hollow), on row 384, each face 148 pixels across.
TEST(IncompleteObjects, ARendererWithoutAFilterDrawsNothing)
{
    const gametest::GameRun& run = kIncompleteObjectsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "hollowed")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "seen whole True bare True hollow True hollow filter gone")) << run.output;

    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    EXPECT_FALSE(PixelNear(picture, 216, 384, gametest::kCameraBackground, 8)) << "the whole cube";
    EXPECT_TRUE(PixelNear(picture, 512, 384, gametest::kCameraBackground, 1)) << "the bare renderer";
    EXPECT_TRUE(PixelNear(picture, 808, 384, gametest::kCameraBackground, 1)) << "the hollow cube";
}

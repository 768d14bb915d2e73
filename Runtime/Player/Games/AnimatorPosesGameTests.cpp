// The Animator poses game (Scripts/AnimatorPosesGame.cs) played headless on the bare scene with the
// writer's animated rig: the rig's Animator plays the rise clip with nothing between its evaluation
// and its write until the game gives the clip an event and the rig an "OnAnimatorMove" handler.
// Game time steps 0.02 s a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::Within;

const gametest::DeclaredGame kAnimatorPosesGame(
    gametest::GameSetup("AnimatorPoses", "AnimatorPosesGame", {"--bare-animated-rig"}));
} // namespace

TEST(AnimatorPoses, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(gametest::EndedCleanly(kAnimatorPosesGame.Finished()));
    EXPECT_TRUE(Within(kAnimatorPosesGame.Finished(), "clip events", 0, 1, 1)) << "the clip's own halfway event";
}

// The clip plays 0.02 s a frame, the first frame included: after n frames the straight rise from
// -1 (a unit a second) has the cube at -1 + 0.02 n, -0.8, -0.6, -0.24 and -0.1 after 10, 20, 38 and
// 45 frames, whether the frame's pose was written with its evaluation (frames 10 and 20, nothing
// between) or after the event and the move handler ran (38 and 45). Each frame moved the cube.
TEST(AnimatorPoses, EveryFramePosesTheCubeWhereTheClipHasIt)
{
    const gametest::GameRun& run = kAnimatorPosesGame.Finished();
    struct Expected
    {
        const char* key;
        double y;
    };
    const Expected frames[] = {{"cube at frame 10", -0.8}, {"cube at frame 20", -0.6}, {"cube at frame 38", -0.24},
                               {"cube at frame 45", -0.1}};
    for (const Expected& frame : frames)
    {
        EXPECT_TRUE(Within(run, frame.key, 0, frame.y - 1e-4, frame.y + 1e-4)) << frame.key;
        EXPECT_TRUE(Within(run, frame.key, 1, 1, 1)) << frame.key << ": changed";
    }
}

// The event at 0.71 s given at frame 30 fires once, in frame 36, whose evaluation covers (0.70,
// 0.72]; the handlers run between the evaluation and the write, so each sees the pose of the frame
// before: the event the cube at -1 + 0.70 = -0.3, and "OnAnimatorMove", sent from frame 41 to 45
// (five frames), last the cube at -1 + 0.88 = -0.12.
TEST(AnimatorPoses, HandlersBetweenTheEvaluationAndTheWriteSeeThePreviousFramesPose)
{
    const gametest::GameRun& run = kAnimatorPosesGame.Finished();
    EXPECT_TRUE(Within(run, "mark heard", 0, 1, 1));
    EXPECT_TRUE(Within(run, "mark heard", 1, -0.3001, -0.2999));
    EXPECT_TRUE(Within(run, "moves seen", 0, 5, 5));
    EXPECT_TRUE(Within(run, "moves seen", 1, -0.1201, -0.1199));
}

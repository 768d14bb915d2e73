// The animation game (Scripts/AnimationGame.cs) played headless on the bare scene with the writer's
// animated rig and humanoid rig: a legacy clip the script makes, the rig's Animator state, a pose
// handler's round trip on the humanoid and an IK goal of its Animator. Game time steps 0.02 s a
// frame, and every figure is read after the animation systems have written the frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kAnimationGame(
    gametest::GameSetup("Animation", "AnimationGame", {"--bare-animated-rig", "--humanoid"}));

// The clip's y eases from 0 to 1 over its second with flat tangents at both keys: the Hermite
// segment is 3 t^2 - 2 t^3.
double Ease(double t)
{
    return 3.0 * t * t - 2.0 * t * t * t;
}
} // namespace

TEST(Animation, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kAnimationGame.Finished()));
    EXPECT_TRUE(Within(kAnimationGame.Finished(), "legacy plays", 0, 1, 1));
}

// The legacy state starts at the game time of its Play (in Start, frame 1) and each frame advances
// it to that frame's game time, so frame 1 leaves it at 0 and frame k at (k - 1) x 0.02: 0.28 at
// frame 15, 0.48 at frame 25. The cube then stands at Ease(0.28) = 0.2352 - 0.043904 = 0.191296 and
// Ease(0.48) = 0.6912 - 0.221184 = 0.470016. (A straight line between the keys would give 0.28 and
// 0.48.) Past its end the ClampForever clip holds its last key, 1; Sample with the state's time set
// to 0.25 writes Ease(0.25) = 0.1875 - 0.03125 = 0.15625 at once.
TEST(Animation, ALegacyClipPosesItsObjectAlongItsCurve)
{
    const gametest::GameRun& run = kAnimationGame.Finished();
    EXPECT_TRUE(Within(run, "legacy early time", 0, 0.2799, 0.2801));
    EXPECT_TRUE(Within(run, "legacy early time", 1, Ease(0.28) - 1e-4, Ease(0.28) + 1e-4));
    EXPECT_TRUE(Within(run, "legacy late time", 0, 0.4799, 0.4801));
    EXPECT_TRUE(Within(run, "legacy late time", 1, Ease(0.48) - 1e-4, Ease(0.48) + 1e-4));
    EXPECT_TRUE(Within(run, "legacy clamped y", 0, 0.9999, 1.0001));
    EXPECT_TRUE(Within(run, "legacy sampled at 0.25 y", 0, 0.15615, 0.15635));
}

// The event at 0.5 s lies in the step from 0.48 (frame 25) to 0.50 (frame 26): it is heard once, in
// that frame, with the float parameter the script gave it, 2.5.
TEST(Animation, ALegacyClipsEventIsHeardOnceWhenItsTimeIsReached)
{
    const gametest::GameRun& run = kAnimationGame.Finished();
    EXPECT_TRUE(Within(run, "legacy event heard", 0, 1, 1));
    EXPECT_TRUE(Within(run, "legacy event heard", 1, 0.4999, 0.5001));
    EXPECT_TRUE(Within(run, "legacy event heard", 2, 2.5, 2.5));
}

// The Animator advances its state by each frame's 0.02 s, the first frame included: after 15 frames
// "Rise" has played 0.3 s of its 2, normalized 0.15, and after 25 frames 0.5 s, normalized 0.25. The
// cube rises in a straight line from -1 to 1 over the two seconds, a unit a second: -0.7 and -0.5.
TEST(Animation, AnAnimatorStatesTimeAndPoseFollowTheFrames)
{
    const gametest::GameRun& run = kAnimationGame.Finished();
    const double expected[2][3] = {{0.15, 2.0, -0.7}, {0.25, 2.0, -0.5}};
    const char* const keys[2] = {"animator early time", "animator late time"};
    for (int line = 0; line < 2; ++line)
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Within(run, keys[line], i, expected[line][i] - 1e-4, expected[line][i] + 1e-4)) << keys[line] << " " << i;
}

// At 0.3 s "Wave" holds "Left Arm Down-Up" at its first plateau, 0.1, which the pose handler reads
// from the pose the Animator wrote. A pose written through the handler reads back as written, each
// muscle and the body's place (the muscles within their ranges). A muscle value is the angle from
// the muscle's zero over its limit on that side, 100 degrees up for the upper arm: from 0.1 to 0.4
// the arm turns up by 0.3 x 100 = 30 degrees.
TEST(Animation, AHumanPoseWrittenThroughThePoseHandlerReadsBackAndTurnsTheArm)
{
    const gametest::GameRun& run = kAnimationGame.Finished();
    EXPECT_TRUE(Within(run, "pose animated muscle", 0, 0.0999, 0.1001));
    EXPECT_TRUE(Within(run, "pose animated muscle", 1, 0.0, 1e-4));
    EXPECT_TRUE(Within(run, "pose animated muscle", 2, 0.3999, 0.4001));
    EXPECT_TRUE(Within(run, "pose animated muscle", 3, 29.95, 30.05));
    EXPECT_TRUE(Within(run, "pose animated muscle", 4, 0.01, 1.0)) << "up, as the muscle's name says";
}

// The goal (-0.45, 1.2, 0.25) lies 0.45 from the left upper arm's T-pose place (-0.17, 1.45, 0),
// inside the arm's reach of 0.28 + 0.27 = 0.55: with full weight the IK step puts the hand on it.
TEST(Animation, AnIKGoalWithFullWeightIsReachedByTheHand)
{
    const double goal[3] = {-0.45, 1.2, 0.25};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(Within(kAnimationGame.Finished(), "hand at", axis, goal[axis] - 0.005, goal[axis] + 0.005)) << axis;
}

// The controller animates "Left Arm Down-Up" and "RootT.y" only; every other muscle of the pose it
// evaluates is 0. A muscle is a bone's turn over its limit on that side: ±1 are the limits, not a
// clamp. With foot IK off nothing moves the bones those muscles leave at their zero: each reads back
// 0 and the legs hang mirrored about the hips. The controller's state has IK on feet, as a state has
// by default, and the clip playable has it from frame 51: the IK then puts each ankle on its foot
// goal. The clip animates no goal, so each goal is the identity in the body root's frame, the root
// itself: (0, 1, 0) times the human scale s, less the sole's height h along the goal's x axis, which
// the identity leaves on the world's x: (-h, s, 0) for both feet (the avatar has no feet spacing).
// Bringing the ankles up there folds the legs past their limits (the knee of a 0.42 and 0.45 leg
// bends by some 160 degrees, twice its 80), so muscles read past 1.
TEST(Animation, UndrivenMusclesReadZeroWithoutFootIKAndFollowTheFeetGoalsWithIt)
{
    const gametest::GameRun& run = kAnimationGame.Finished();
    const std::vector<double> off = gametest::Figures(run, "undriven foot IK off");
    ASSERT_EQ(13u, off.size()) << run.output;
    EXPECT_LT(off[0], 1e-4);
    EXPECT_NEAR(2.0 * off[10], off[1] + off[4], 1e-4) << "the ankles mirror each other about the hips";
    EXPECT_NEAR(off[2], off[5], 1e-4);
    EXPECT_NEAR(off[3], off[6], 1e-4);
    EXPECT_LT(off[2], off[11] - 0.5) << "below the hips";
    for (const char* key : {"undriven controller", "undriven foot IK on"})
    {
        const std::vector<double> on = gametest::Figures(run, key);
        ASSERT_EQ(13u, on.size()) << run.output;
        const double scale = on[7];
        EXPECT_GT(on[0], 1.0) << key;
        const double expected[6] = {-on[8], scale, 0.0, -on[9], scale, 0.0};
        for (int axis = 0; axis < 6; ++axis)
            EXPECT_NEAR(expected[axis], on[1 + axis], 1e-3) << key << " " << axis;
    }
}

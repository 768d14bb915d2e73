// The 3D physics game (Scripts/Physics3DGame.cs) played headless: its script builds every body and
// collider itself on a bare scene and steps one fixed step of 0.02 s a frame. Gravity is 9.81 down.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cmath>
#include <limits>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kPhysics3DGame(gametest::GameSetup("Physics3D", "Physics3DGame", {"--bare-scene"}));
} // namespace

TEST(Physics3D, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kPhysics3DGame.Finished()));
    EXPECT_EQ(1, CountSaid(kPhysics3DGame.Finished(), "finished"));
}

// Each step adds g dt to the speed and then moves by the new speed: after n steps the speed is
// -g dt n = -9.81 * 0.02 * 10 = -1.962 and the drop g dt^2 n (n + 1) / 2 = 9.81 * 0.0004 * 55 =
// 0.21582, so the cube's centre stands at 5 - 0.21582 = 4.78418. (Moving first and speeding up
// after would leave it at 4.82342.)
TEST(Physics3D, ADroppedBodyHasFallenWhatTheFixedStepsPredict)
{
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "dropped after 10 steps", 0, 4.7832, 4.7852));
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "dropped after 10 steps", 1, -1.963, -1.961));
}

// The cube's bottom reaches the floor's top (0.5) after falling 4 units, about 0.9 s in, and it
// comes to rest there without bouncing (no restitution): its centre half a unit above the top, at
// 1.0, and one "OnCollisionEnter" in the three seconds. Resting, it sinks in a step by no more than
// a step's fall under what gravity adds, g h^2 = 9.81 x 0.0004 = 0.0039, however the contact then
// pushes it back out: no more than that lies between it and 1.0.
TEST(Physics3D, ADroppedBodyRestsOnABoxColliderAfterOneCollisionEnter)
{
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "rested after 150 steps", 0, 1.0 - 0.0039, 1.0 + 0.0039));
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "rested after 150 steps", 1, 1, 1));
}

// The box's near face lies at z -1, 9 units from the ray's start at z -10: the hit is there, at
// (20, 0.5, -1), facing back along the ray.
TEST(Physics3D, ARayHitsTheBoxFaceAtTheExpectedDistance)
{
    const double expected[] = {9.0, 20.0, 0.5, -1.0, 0.0, 0.0, -1.0};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "ray hit", i, expected[i] - 0.001, expected[i] + 0.001)) << "figure " << i;
}

// The sphere falls from y 6 through the trigger (y 2 to 4) and on: in two seconds it has fallen
// 19.8 units, so the trigger heard it come in once and go out once.
TEST(Physics3D, ABodyFallingThroughATriggerGivesOneEnterAndOneExit)
{
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "trigger after 100 steps", 0, 1, 1));
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "trigger after 100 steps", 1, 1, 1));
}

// The controller's simple moves fall under gravity until the capsule (2 high) stops its skin width
// (0.08) above the floor's top (0.5), and the sweep that stops it stops the controller's gap of
// 0.001 short of that: its centre at 0.5 + 0.08 + 1 + 0.001 = 1.581, grounded, to the log's
// rounding. A skin left out (1.501) or counted twice (1.661) lies far outside.
TEST(Physics3D, ACharacterControllerLandsGrounded)
{
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "character after 100 steps", 0, 1.581 - 2e-4, 1.581 + 2e-4));
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "character after 100 steps", 1, 1, 1));
}

// A pendulum of length L = 1 let go level with its pivot reaches the bottom after a quarter period:
// sqrt(I / (m g L)) K(sin 45 degrees), with I = m L^2 + 2/5 m r^2 = 1.004 and K = 1.85407, which is
// 0.3199 * 1.85407 = 0.5931 s. Stepped as the solver steps (the speed first, then the position with
// it) the swing runs half a step ahead, and the bob passes below the pivot in step 30; the joint's
// stretch of about a percent (below) lengthens the period by half that, and it still passes in
// step 30 (from there a period 1.1 percent shorter would pass in step 29, 2.2 percent longer in
// step 31).
// Without drag it rises on the far side, though never above where it started (0); the hinge holds
// it at its length (to 2 percent: the solver lets a joint stretch a little at the bob's 4.4 units a
// second).
TEST(Physics3D, AHingePendulumSwingsAtItsPeriodAndKeepsItsLength)
{
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "pendulum below the pivot at step", 0, 30, 30));
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "pendulum below the pivot at step", 1, -0.5, 0.02));
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "pendulum below the pivot at step", 2, 0.98, 1.02));
}

// Added at (100, 3, 1.5) with its anchor at the cube's centre, the fixed joint to the world reads
// that point as its connected anchor. The hinge's reset puts its anchor on top of the unit cube it
// is added to, at (0, 0.5, 0), whose world point (120, 3.5, 1.5) is its connected anchor.
TEST(Physics3D, AnAddedJointsConnectedAnchorIsItsAnchorsWorldPoint)
{
    const double anchor[] = {100.0, 3.0, 1.5};
    for (size_t i = 0; i < std::size(anchor); ++i)
        EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "fixed joint connected anchor", i, anchor[i], anchor[i])) << i;
    const double hinge[] = {0.0, 0.5, 0.0, 120.0, 3.5, 1.5};
    for (size_t i = 0; i < std::size(hinge); ++i)
        EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "hinge joint anchors", i, hinge[i], hinge[i])) << i;
}

// A script's ray with the default, endless distance meets a mesh collider as a short ray does. The
// ramp y = x / 2 of its own, at (160, 1, 0), lies under (161, z 1.5) at local x 1: at y 1.5, 8.5 under
// the ray's start at y 10, on its second triangle (local x below z), facing up the slope's normal
// (-1, 2, 0) / sqrt 5. The ray at z 2.5 passes its edge at z 2 and meets nothing.
TEST(Physics3D, AnEndlessScriptRayHitsAMeshColliderWhereItsSurfaceLies)
{
    const double inverseRoot5 = 1.0 / std::sqrt(5.0);
    const double expected[] = {8.5, 161.0, 1.5, 1.5, -inverseRoot5, 2.0 * inverseRoot5, 0.0, 1.0};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "mesh ray hit", i, expected[i] - 0.001, expected[i] + 0.001))
            << "figure " << i;
    EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "mesh ray beside", 0, 0, 0));
}

// The drags read back as they were set: -1 and infinity, then infinity and -2.5.
TEST(Physics3D, ABodysDragsReadBackAsSetNegativeAndInfiniteIncluded)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double drags[] = {-1.0, inf, inf, -2.5};
    for (size_t i = 0; i < std::size(drags); ++i)
        EXPECT_TRUE(Within(kPhysics3DGame.Finished(), "drags read back", i, drags[i], drags[i])) << i;
}

// Every box collider but one is added to a cube drawn on its own; the one added to a statically
// batched cube is warned about, once.
TEST(Physics3D, OnlyABoxColliderAddedToAStaticallyBatchedCubeIsWarnedAbout)
{
    const gametest::GameRun& run = kPhysics3DGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const std::string warning = "BoxColliders created at Runtime does not work well with Statically Combined meshes.";
    int count = 0;
    for (size_t at = run.output.find(warning); at != std::string::npos; at = run.output.find(warning, at + 1))
        ++count;
    EXPECT_EQ(1, count) << run.output;
}

// The 2D physics game (Scripts/Physics2DGame.cs) played headless: its script builds every body and
// collider itself on a bare scene and steps one fixed step of 0.02 s a frame, in gravity (0, -9.81).
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kPhysics2DGame(gametest::GameSetup("Physics2D", "Physics2DGame", {"--bare-scene"}));
} // namespace

TEST(Physics2D, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kPhysics2DGame.Finished()));
    EXPECT_EQ(1, gametest::CountSaid(kPhysics2DGame.Finished(), "finished"));
}

// Each step sets v += h g, then moves by h v: after 10 steps v = -9.81 * 0.02 * 10 = -1.962 and the
// box has dropped 9.81 * 0.0004 * 10 * 11 / 2 = 0.21582, from 10 to 9.78418.
TEST(Physics2D, AFreelyFallingBodyHasFallenWhatTheStepsPredict)
{
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "fell after 10 steps", 0, 9.7832, 9.7852));
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "fell after 10 steps", 1, -1.963, -1.961));
}

// The box lands on the ground's top (-1.5) about 0.9 s in and stays, its centre half a unit above
// and held off by the two boxes' skins of 0.01 less the 0.005 of overlap the contacts allow
// (-1.0 + 0.02 - 0.005 = -0.985). The position solver drives the overlap to that slop and no
// further, so a tolerance of a fifth of the slop, 0.001, tells a skin counted once (-0.995) or a
// rest without the overlap (-0.98) from it. Once at rest below the sleep tolerances for half a second
// its island sleeps, well inside the 4 s; the one landing is one "OnCollisionEnter2D".
TEST(Physics2D, ALandedBoxRestsAsleepAfterOneCollisionEnter)
{
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "rested after 200 steps", 0, -0.986, -0.984));
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "rested after 200 steps", 1, 1, 1));
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "rested after 200 steps", 2, 1, 1));
}

// The target's top lies at y 1, 4 below the ray's start: the hit is at (20, 1), facing up.
TEST(Physics2D, ARayHitsTheBoxTopAtTheExpectedDistance)
{
    const double expected[] = {4.0, 20.0, 1.0, 0.0, 1.0};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "ray hit", i, expected[i] - 0.001, expected[i] + 0.001))
            << "figure " << i;
}

// A pendulum of length 1 let go level with its pivot reaches the bottom after a quarter period,
// sqrt(I / (m g L)) K(sin 45 degrees) with I / m = L^2 + (0.2^2 + 0.2^2) / 12 = 1.00667 and
// K = 1.85407: 0.3203 * 1.85407 = 0.5939 s, whatever its mass (2, so that a mass taken for its
// inverse shows). Stepped as the solver steps (the speed first, then the
// position with it), the swing runs half a step ahead of that: after 29 steps the bob is still
// 0.017 radians short of the vertical and in the 30th it passes it, so the step is 30, which a
// period 0.6 percent shorter or 2.7 percent longer would change. It rises on the far side but never
// above its start (0), held at its length by the hinge.
TEST(Physics2D, AHingePendulumSwingsAtItsPeriodAndKeepsItsLength)
{
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "pendulum below the pivot at step", 0, 30, 30));
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "pendulum below the pivot at step", 1, -0.5, 0.02));
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "pendulum below the pivot at step", 2, 0.98, 1.02));
}

// The effector's angle is its own 30 degrees plus the area's turn of 90: the force of 2 points at
// 120 degrees, (-1, 1.732051), and speeds the box of mass 2 by 2 / 2 x 0.02 a step. The contact
// begins in the first step, so the first push is in the second; each step's drag, after the solver
// step, leaves 1 / (1 + 1 x 0.02) of the velocity. After 50 steps the speed is
// 0.02 x (q + q^2 + ... + q^49) with q = 1 / 1.02, which is 0.02 x 50 x (1 - 1.02^-49) = 0.621042:
// (-0.310521, 0.537838). The tolerance is the log's rounding (the fourth decimal) and the float sums
// of 50 steps. (The angle taken as radians gives (0.154, -0.988) times the speed; the turn
// subtracted, (0.311, -0.538); drag taken as 1 - 0.02 a step, 0.615830; a push in the first step as
// well, 0.633462; the mass taken for its inverse, four times the speed.)
TEST(Physics2D, AnAreaEffectorPushesABodyInsideItAtItsTurnedAngleAgainstItsDrag)
{
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "pushed after 50 steps", 0, -0.310521 - 3e-4, -0.310521 + 3e-4));
    EXPECT_TRUE(Within(kPhysics2DGame.Finished(), "pushed after 50 steps", 1, 0.537838 - 3e-4, 0.537838 + 3e-4));
}

// The mesh casts' game (Scripts/MeshCastsGame.cs) played headless: a script's box casts and a
// kinematic body's sweep straight down onto the terrace's mesh collider and onto a box collider
// from 5 mm, and a ball cast from half a millimetre, read back from its log.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <string>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Figures;
using gametest::Within;

const gametest::DeclaredGame kMeshCastsGame(
    gametest::GameSetup("MeshCasts", "MeshCastsGame", {"--bare-scene", "--mesh-colliders"}));

// The game's first line under the key, without its head "game: <key> ".
std::string SaidAfter(const gametest::GameRun& run, const std::string& key)
{
    const std::string text = "\n" + run.output;
    const std::string head = "\ngame: " + key + " ";
    const size_t at = text.find(head);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + head.size();
    return text.substr(from, text.find('\n', from) - from);
}

// A hit's figures after its key: 1 (hit), the distance in millimetres, the point (on the face at
// height top, within spread of (x, z) across it), the normal; and the collider it met, last.
void ExpectHitAt(const std::string& key, double millimetres, double top, double x, double z, double spread,
                 const std::string& collider)
{
    const gametest::GameRun& run = kMeshCastsGame.Finished();
    const std::string said = SaidAfter(run, key);
    const std::string met = " on " + collider;
    EXPECT_TRUE(said.size() >= met.size() && said.compare(said.size() - met.size(), met.size(), met) == 0)
        << key << ": " << said;
    const std::vector<double> figures = Figures(run, key);
    ASSERT_EQ(8u, figures.size()) << key << "\n" << run.output;
    EXPECT_EQ(1.0, figures[0]) << key;
    // The game writes four places: a tenth of a micrometre.
    EXPECT_NEAR(millimetres, figures[1], 2e-4) << key;
    EXPECT_NEAR(x, figures[2], spread) << key;
    EXPECT_NEAR(top, figures[3], 1e-4) << key;
    EXPECT_NEAR(z, figures[4], spread) << key;
    EXPECT_NEAR(0.0, figures[5], 1e-4) << key;
    EXPECT_NEAR(1.0, figures[6], 1e-4) << key;
    EXPECT_NEAR(0.0, figures[7], 1e-4) << key;
}
} // namespace

TEST(MeshCasts, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kMeshCastsGame.Finished()));
    EXPECT_EQ(1, CountSaid(kMeshCastsGame.Finished(), "finished"));
}

// A box of half height 0.125 whose centre stands 0.13 over a face has 5 mm to fall: a box cast
// stops there on the terrace's lower level (y 0) and upper level (y 1), both faces of its mesh
// collider, and on the box collider's top (y 0), and a kinematic box swept by its body the same.
// Face on face, the point lies anywhere on the box's underside: within 0.25 of its centre. The
// solver's cast used to give up within a centimetre of a flat face and found nothing at all.
TEST(MeshCasts, ABoxCastFromFiveMillimetresOverAFaceStopsThere)
{
    const double underside = 0.25 + 1e-4;
    ExpectHitAt("box cast 5 mm over the lower level", 5.0, 0.0, 38.5, 0.5, underside, "Mesh Terrace");
    ExpectHitAt("box cast 5 mm over the upper level", 5.0, 1.0, 41.5, 0.5, underside, "Mesh Terrace");
    ExpectHitAt("box cast 5 mm over the floor", 5.0, 0.0, 50.0, 0.5, underside, "Cast Floor");
    ExpectHitAt("box swept 5 mm over the lower level", 5.0, 0.0, 38.5, -0.5, underside, "Mesh Terrace");
}

// The other side of the gap: a cast of 4 mm from 5 mm over a face meets nothing; a box resting on
// it (its centre 0.125 over it, its sizes exact in floats) starts inside it, which the closest-hit cast leaves out (nothing lies under the face within
// the cast's unit) and the every-hit cast lists at distance 0 with the point (0, 0, 0).
TEST(MeshCasts, AShorterCastMissesAndOneInContactStartsInside)
{
    const gametest::GameRun& run = kMeshCastsGame.Finished();
    for (const char* place : {"lower level", "upper level", "floor"})
    {
        const std::string name(place);
        EXPECT_EQ(1, CountSaid(run, "box cast 4 mm long 5 mm over the " + name + " hit 0")) << run.output;
        EXPECT_EQ(1, CountSaid(run, "box cast in contact with the " + name + " hit 0")) << run.output;
        const std::string all = "box cast all in contact with the " + name + " hits";
        EXPECT_TRUE(Within(run, all, 0, 1.0, 1.0)) << all;
        EXPECT_TRUE(Within(run, all, 1, 1.0, 1.0)) << all;
        EXPECT_TRUE(Within(run, all, 2, 0.0, 0.0)) << all << ": distance 0";
        for (size_t coordinate = 3; coordinate < 6; ++coordinate)
            EXPECT_TRUE(Within(run, all, coordinate, 0.0, 0.0)) << all << ": the point (0, 0, 0)";
    }
}

// A ball of radius 0.25 whose centre stands 0.2505 over the floor falls half a millimetre onto it:
// the solver's cast of a rounded shape answered its start from within a millimetre, which the
// closest-hit cast leaves out as a start inside.
TEST(MeshCasts, ABallCastFromHalfAMillimetreOverAFloorStopsThere)
{
    // Its point lies straight under its centre.
    ExpectHitAt("ball cast half a mm over the floor", 0.5, 0.0, 50.0, -0.5, 1e-4, "Cast Floor");
}

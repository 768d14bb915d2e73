// The particles' game (Scripts/ParticlesGame.cs), both particle systems made by its script, drawn on
// the shared server and read back from the window of its 30th swap. The camera stands at (0, 0, -5)
// looking along +z with a vertical view of 60 degrees in a 1024 x 768 window: 133.0 pixels a unit
// at the depth of the origin, (0, 0) at (512, 384) from the lower left. The legacy sheet game
// (Scripts/LegacySheetGame.cs) plays the lit scene headless with a texture sheet stored for
// "Legacy Sparks", and is read back from its log.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
using gametest::EndedCleanly;
using gametest::GamePicture;
using gametest::PixelNear;
using gametest::Within;

const gametest::DeclaredGame kParticlesGame(gametest::GameSetup("Particles", "ParticlesGame", {"--bare-scene"}).Drawn(30));
const gametest::DeclaredGame kLegacySheetGame(
    gametest::GameSetup("LegacyParticleSheet", "LegacySheetGame", {"--legacy-sparks-tiles", "1024x1025"}));

// 8 bytes of the written level0 changed, as the crafted file that once ran the player out of
// memory has them: the fountain's stored maximum (the 1000 the writer stores for --particles 1000)
// set to 2147483647 and its rate over time (the 500 a second stored after it) to 1e9. False when the
// object does not hold the two once each as written.
bool StoreTheLargestMaximumAndAHugeRate(uint8_t* object, size_t size)
{
    size_t maximumAt = 0;
    size_t rateAt = 0;
    int found = 0;
    for (size_t at = 0; at + 4 <= size; ++at)
    {
        int32_t stored = 0;
        memcpy(&stored, object + at, 4);
        if (stored != 1000)
            continue;
        for (size_t k = 4; k < 400 && at + k + 4 <= size; k += 4)
        {
            float rate = 0;
            memcpy(&rate, object + at + k, 4);
            if (rate == 500.0f)
            {
                maximumAt = at;
                rateAt = at + k;
                ++found;
                break;
            }
        }
    }
    if (found != 1)
        return false;
    const int32_t maximum = 2147483647;
    const float rate = 1e9f;
    memcpy(object + maximumAt, &maximum, 4);
    memcpy(object + rateAt, &rate, 4);
    return true;
}

const int32_t kParticleSystemClassID = 198;
const gametest::DeclaredGame kParticleBoundGame(
    gametest::GameSetup("ParticleBound", "ParticleBoundGame", {"--particles", "1000"})
        .WithObjectChanged("level0", kParticleSystemClassID, &StoreTheLargestMaximumAndAHugeRate));

// How often the log holds the whole line.
size_t LinesSaying(const gametest::GameRun& run, const std::string& line)
{
    const std::string text = "\n" + run.output;
    size_t count = 0;
    for (size_t at = text.find("\n" + line + "\n"); at != std::string::npos; at = text.find("\n" + line + "\n", at + 1))
        ++count;
    return count;
}
} // namespace

TEST(Particles, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kParticlesGame.Finished()));
}

// Emit(7) gives seven particles; a burst of exactly 12 at time 0 gives twelve once simulated past
// it; a legacy Emit(5) gives five.
TEST(Particles, EmissionGivesTheCountsAsked)
{
    EXPECT_TRUE(Within(kParticlesGame.Finished(), "counts", 0, 7, 7));
    EXPECT_TRUE(Within(kParticlesGame.Finished(), "counts", 1, 12, 12));
    EXPECT_TRUE(Within(kParticlesGame.Finished(), "counts", 2, 5, 5));
}

// Simulating 0.5 s without the fixed step cuts the span into ceil(0.5 / 0.03) = 17 equal steps of
// at most the longest particle step, h = 0.5 / 17; each adds the step's gravity to the velocity and
// then moves by it. The system's space is turned 90 degrees about z, so the world's gravity of a
// fifth of 9.81 points along that space's -x: (-1.962, 0, 0). From (0.5, 1.5) at (0.4, -1) the
// particle ends at x 0.5 + 17 h x 0.4 - 1.962 h^2 (1 + ... + 17) = 0.7 - 1.962 x 0.25 x 153 / 289
// = 0.440324 and y 1.5 - 0.5 = 1.0, in the system's space; in the world that is (-1.0, 0.440324).
// (Gravity taken in world axes would pull along the space's y; moving before the speed is added
// gives x 0.469176; 25 fixed steps of 0.02, 0.44494.) The legacy one moves (1, 0) + (0, -1) * 0.5
// = (1, -0.5), its 10 s of life down to 9.5. The tolerance is the log's rounding.
TEST(Particles, ASimulatedParticleStandsWhereItsVelocityAndGravityTookIt)
{
    const double shuriken[] = {1, 0.440324, 1.0, 0.0};
    for (size_t i = 0; i < std::size(shuriken); ++i)
        EXPECT_TRUE(Within(kParticlesGame.Finished(), "simulated particle", i, shuriken[i] - 1e-4, shuriken[i] + 1e-4))
            << "figure " << i;
    const double legacy[] = {1, 1.0, -0.5, 0.0, 9.5};
    for (size_t i = 0; i < std::size(legacy); ++i)
        EXPECT_TRUE(Within(kParticlesGame.Finished(), "legacy particle", i, legacy[i] - 1e-4, legacy[i] + 1e-4))
            << "figure " << i;
}

// Each particle, 0.5 across, draws its colour around where the simulation left it: the red one at
// (-1, 0.440324), (379, 442.6) on the screen, the green legacy one at (1, -0.5), (645, 317.5); where
// they were emitted, 66.5 pixels away, shows the background.
TEST(Particles, BothSystemsDrawTheirParticlesWhereTheyStand)
{
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kParticlesGame.Finished(), picture));
    EXPECT_TRUE(PixelNear(picture, 379, 443, {255, 0, 0}, 0)) << "the simulated particle";
    EXPECT_TRUE(PixelNear(picture, 312, 450, gametest::kCameraBackground, 1)) << "where it was emitted";
    EXPECT_TRUE(PixelNear(picture, 645, 317, {0, 255, 0}, 0)) << "the legacy particle";
    EXPECT_TRUE(PixelNear(picture, 645, 384, gametest::kCameraBackground, 1)) << "where the legacy one was emitted";
}

// "Legacy Sparks" stores 1024 x 1025 tiles, one row past a sheet's bound of 2^20 frames: the scene
// loads it with no frame rectangles, so that the particle takes the whole texture, and the log says
// so once before the script starts. The script's 1024 rows make exactly 2^20 frames, the last at
// (1023 / 1024, 0), without a word; its 1025 columns then pass the bound the other way, warned once
// more. The game plays on to its own quit.
TEST(LegacyParticleSheet, StoredTilesPastTheFrameBoundLoadAsTheWholeTextureWithAWarning)
{
    const gametest::GameRun& run = kLegacySheetGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const std::string stored =
        "ParticleRenderer: a sheet of 1024 x 1025 tiles has more than 1048576 frames; its particles use the whole texture";
    const std::string scripted =
        "ParticleRenderer: a sheet of 1025 x 1024 tiles has more than 1048576 frames; its particles use the whole texture";
    EXPECT_EQ(1u, LinesSaying(run, stored)) << run.output;
    EXPECT_EQ(1u, LinesSaying(run, scripted)) << run.output;
    EXPECT_LT(run.output.find(stored), run.output.find("game: stored sheet")) << run.output;
    const double storedSheet[] = {1024, 1025, 0};
    const double atTheBound[] = {1024, 1024, 1048576, 1023.0 / 1024.0, 0.0};
    const double pastTheBound[] = {1025, 1024, 0};
    const std::pair<const char*, std::vector<double>> lines[] = {
        {"stored sheet", std::vector<double>(std::begin(storedSheet), std::end(storedSheet))},
        {"sheet with 1024 rows", std::vector<double>(std::begin(atTheBound), std::end(atTheBound))},
        {"sheet with 1025 columns", std::vector<double>(std::begin(pastTheBound), std::end(pastTheBound))}};
    for (const auto& [key, figures] : lines)
    {
        EXPECT_EQ(figures.size(), gametest::Figures(run, key).size()) << key << "\n" << run.output;
        for (size_t i = 0; i < figures.size(); ++i)
            EXPECT_TRUE(Within(run, key, i, figures[i] - 1e-4, figures[i] + 1e-4)) << key << " figure " << i;
    }
    EXPECT_EQ(1, gametest::CountSaid(run, "finished"));
}

// The fountain stores a maximum of 2147483647 particles and a rate of 1e9 a second, which grew its
// storage until the machine ran out of memory. The scene loads both as 2097152, each with one
// warning before the script starts: the storage then grows by 2097152 particles a second (8 MiB a
// stream) up to the maximum, reached at 1 s, and with the fountain's start lifetime of 2 s none has
// died by 1.5 s, so the count is the maximum exactly. The player plays on to the game's own quit.
TEST(ParticleBound, AStoredMaximumAndRatePastTheBoundAreHeldThereWithAWarningEach)
{
    const gametest::GameRun& run = kParticleBoundGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const std::string maximum = "Particle system maximum of 2147483647 particles is above 2097152: it is set to 2097152";
    const std::string rate = "Particle system emission rate over time of 1e+09 is above 2097152: it is set to 2097152";
    EXPECT_EQ(1u, LinesSaying(run, maximum)) << run.output;
    EXPECT_EQ(1u, LinesSaying(run, rate)) << run.output;
    EXPECT_LT(run.output.find(rate), run.output.find("game: fountain")) << run.output;
    EXPECT_EQ((std::vector<double>{2097152, 2097152}), gametest::Figures(run, "fountain")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "finished"));
}

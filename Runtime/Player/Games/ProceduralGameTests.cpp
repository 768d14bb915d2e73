// The procedural material's game (Scripts/ProceduralGame.cs), drawn on the shared server with the
// generated texture's quad at the window's centre and read back from the window the player showed
// at its 30th swap. The unit quad stands at (0, 0, -1), 4 units before the camera (60 degrees
// vertically, 1024 x 768): 166.3 pixels a unit, so it covers 512 +- 83 across and 384 +- 83 up.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
const gametest::DeclaredGame kProceduralGame(
    gametest::GameSetup("Procedural", "ProceduralGame", {"--procedural-quad-at-centre"}).Drawn(30));
} // namespace

// The checker's 32 texels a side fall into squares x * 3 / 32: texels 0-10, 11-21 and 22-31, so the
// middle square spans u 0.344 to 0.688 (the quad's x -0.156 to 0.188) and holds the centre, and the
// side squares reach from the quad's edges to x -0.156 and from x 0.188 (pixels 457 and 569 lie
// well inside them, whichever way u runs). The middle square (1, 1) is "color1", which the script
// made orange (1, 0.5, 0): the texel (255, 128, 0) within a level. The side squares (0, 1) and
// (2, 1) are "color2", the graph's (0.25, 0.25, 0.75): (64, 64, 191). "Sample/Lit" lights the quad
// by the sun at N.L 0.5 and the ambient 0.25: 0.75 of each, (191, 96, 0) and (48, 48, 143).
TEST(Procedural, TheGeneratedTextureShowsTheScriptsColourAndTheGraphsOwn)
{
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kProceduralGame.Finished(), picture));
    EXPECT_TRUE(gametest::PixelNear(picture, 512, 384, {191, 96, 0}, 2)) << "the middle square";
    EXPECT_TRUE(gametest::PixelNear(picture, 457, 384, {48, 48, 143}, 2)) << "the square left of the middle";
    EXPECT_TRUE(gametest::PixelNear(picture, 569, 384, {48, 48, 143}, 2)) << "the square right of the middle";
}

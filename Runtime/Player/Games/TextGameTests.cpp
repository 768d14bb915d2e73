// The text game (Scripts/TextGame.cs), drawn on the shared server and read back from the window of
// its 15th swap: "ZANTH" in the built-in 16-pixel font as a GUIText and as a TextMesh. In that font
// "ZANTH" is about 3.5 ems wide (56 pixels) and a line 1.16 ems high (19 pixels); a text mesh lays
// out one font pixel as characterSize * 0.1 (the font's pixel scale) world units.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::EndedCleanly;
using gametest::GamePicture;
using gametest::Rgb;

const gametest::DeclaredGame kTextGame(gametest::GameSetup("Text", "TextGame", {"--bare-scene"}).Drawn(15));
// The same game under a camera on deferred shading and on the light pre-pass, whose pictures reach
// the window through the final copy of their intermediate target.
const gametest::DeclaredGame kTextGameDeferred(
    gametest::GameSetup("TextOnTheDeferredPaths", "TextGame", {"--bare-scene", "--deferred-shading"}).Drawn(15));
const gametest::DeclaredGame kTextGamePrePass(
    gametest::GameSetup("TextOnTheDeferredPaths", "TextGame", {"--bare-scene", "--light-pre-pass-camera"}).Drawn(15));

struct Box
{
    int x0;
    int y0;
    int x1;
    int y1;
};

// The text lies inside `inner` (at least `whitePixels` glyph pixels there whose every channel
// reaches `bright`: the glyphs are white, blended by their coverage) and nothing but the background
// lies in the band between `inner` and `outer`.
void ExpectTextWithin(const GamePicture& picture, const char* what, Box inner, Box outer, int bright, int whitePixels)
{
    const int white = picture.Count(inner.x0, inner.y0, inner.x1, inner.y1,
                                    [&](Rgb c) { return c.r >= bright && c.g >= bright && c.b >= bright; });
    EXPECT_GE(white, whitePixels) << what << ": white glyph pixels in its box";
    const int outside = picture.Count(outer.x0, outer.y0, outer.x1, outer.y1, [&](Rgb c) {
        return !gametest::SameColour(c, gametest::kCameraBackground, 1);
    }) - picture.Count(inner.x0, inner.y0, inner.x1, inner.y1,
                       [&](Rgb c) { return !gametest::SameColour(c, gametest::kCameraBackground, 1); });
    EXPECT_EQ(0, outside) << what << ": drawn pixels around its box";
}
} // namespace

TEST(Text, TheGameFindsTheBuiltinFontAndEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kTextGame.Finished()));
    EXPECT_EQ(1, gametest::CountSaid(kTextGame.Finished(), "font Arial.ttf"));
}

// The GUIText's upper left corner stands at the viewport point (0.25, 0.75) of the 1024 x 768
// window, (256, 576) from the lower left: its glyphs fill at most 56 pixels to the right and one
// line (19) down from there, white (at one window pixel per font pixel a stem covers little more
// than a pixel, so its pixels are light rather than full white); the band around that box keeps
// the background.
TEST(Text, AGUITextIsDrawnAtItsViewportPoint)
{
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kTextGame.Finished(), picture));
    ExpectTextWithin(picture, "the GUI text", {252, 552, 320, 580}, {220, 520, 360, 610}, 200, 10);
}

// The GUI layer draws after the camera's picture reached the window, on every path: the GUI text
// stands where it stands under the forward camera.
TEST(TextOnTheDeferredPaths, AGUITextIsDrawnOverTheCopiedPicture)
{
    for (const gametest::DeclaredGame* game : {&kTextGameDeferred, &kTextGamePrePass})
    {
        SCOPED_TRACE(game == &kTextGameDeferred ? "deferred shading" : "light pre-pass");
        GamePicture picture;
        ASSERT_TRUE(gametest::LoadShownPicture(game->Finished(), picture));
        ExpectTextWithin(picture, "the GUI text", {252, 552, 320, 580}, {220, 520, 360, 610}, 200, 10);
    }
}

// The text mesh centres its line on (0, -1.5, 0), 5 units before the camera (133.0 pixels a unit):
// (512, 184.5). One font pixel is 0.25 * 0.1 = 0.025 units, 3.33 window pixels, so the 56 pixels
// of "ZANTH" span 186 (419 to 605) and its line of 19 pixels 62 (153 to 216).
TEST(Text, ATextMeshIsDrawnAroundItsPlace)
{
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kTextGame.Finished(), picture));
    ExpectTextWithin(picture, "the text mesh", {410, 148, 614, 222}, {370, 110, 654, 260}, 240, 100);
}

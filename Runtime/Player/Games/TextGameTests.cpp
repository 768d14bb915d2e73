// The text game (Scripts/TextGame.cs), drawn on the shared server and read back from the window of
// its 15th swap: "ZANTH" in the built-in 16-pixel font as a GUIText and as a TextMesh. In that font
// "ZANTH" is about 3.5 ems wide (56 pixels) and a line 1.16 ems high (19 pixels); a text mesh lays
// out one font pixel as characterSize * 0.1 (the font's pixel scale) world units.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cstring>
#include <string>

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

// A bitmap font of 8 x 8 glyphs: 'a', 'n', 't' and 'h' solid squares, and a 'Z' sized without
// bitmap lines, which FreeType answers with a sized glyph of no pixels.
const char kFontWithAGlyphWithoutPixels[] = "STARTFONT 2.1\n"
                                            "FONT -zanth-damaged-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                                            "SIZE 8 75 75\n"
                                            "FONTBOUNDINGBOX 8 8 0 0\n"
                                            "STARTPROPERTIES 3\n"
                                            "FAMILY_NAME \"Damaged Game Font\"\n"
                                            "FONT_ASCENT 8\n"
                                            "FONT_DESCENT 0\n"
                                            "ENDPROPERTIES\n"
                                            "CHARS 5\n"
                                            "STARTCHAR Z\nENCODING 90\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nENDCHAR\n"
                                            "STARTCHAR a\nENCODING 97\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                                            "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nENDCHAR\n"
                                            "STARTCHAR n\nENCODING 110\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                                            "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nENDCHAR\n"
                                            "STARTCHAR t\nENCODING 116\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                                            "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nENDCHAR\n"
                                            "STARTCHAR h\nENCODING 104\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                                            "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nENDCHAR\n"
                                            "ENDFONT\n";

// The stored font file of "SampleFont" (DejaVuSans.ttf: a byte count, then the bytes, which begin
// with the TrueType version 0x00010000) becomes the bitmap font above, the rest of its bytes line
// ends, in place and at its size. False when the object holds no such file.
bool StoreAFontFileWithAGlyphWithoutPixels(uint8_t* object, size_t size)
{
    const uint8_t version[] = {0, 1, 0, 0};
    const size_t bitmapSize = sizeof(kFontWithAGlyphWithoutPixels) - 1;
    for (size_t at = 0; at + 8 <= size; ++at)
    {
        int32_t count = 0;
        memcpy(&count, object + at, 4);
        if (count < int32_t(bitmapSize) || size_t(count) > size - at - 4 || memcmp(object + at + 4, version, 4) != 0)
            continue;
        memset(object + at + 4, '\n', size_t(count));
        memcpy(object + at + 4, kFontWithAGlyphWithoutPixels, bitmapSize);
        return true;
    }
    return false;
}

const int32_t kFontClassID = 128;
const gametest::DeclaredGame kDamagedFontGame(
    gametest::GameSetup("DamagedFont", "DamagedFontGame", {"--bare-scene"})
        .Drawn(15)
        .WithObjectChanged("sharedassets0.assets", kFontClassID, &StoreAFontFileWithAGlyphWithoutPixels));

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

// A font whose face gives 'Z' a size and no pixels: the game plays on and ends by its own quit, with
// one warning naming the font, and "Zanth" shows its other four glyphs, 'Z' left out as a missing
// character is (no pixels, no advance). The GUIText's line begins at (256, 576) from the lower left;
// a face of bitmaps alone has no ascent, so the baseline stands there and each glyph fills the 8
// rows above it, 576 to 583, and 8 columns after the last: 256 to 287 for the four. Each glyph's
// quad holds one texel of padding on every side, into which its edge blends (rows 575 and 584,
// columns 255 and 288); a white glyph texel with glyph texels all round shows white.
TEST(DamagedFont, AGameWhoseFontHasAGlyphWithoutPixelsDrawsItsOtherGlyphsAndEndsNormally)
{
    const gametest::GameRun& run = kDamagedFontGame.Finished();
    ASSERT_TRUE(EndedCleanly(run)) << run.output << run.errors;
    EXPECT_EQ(1, gametest::CountSaid(run, "font SampleFont"));
    EXPECT_EQ(1, gametest::CountInLog(run, "Font 'SampleFont' has a glyph with a size and no bitmap; the glyphs it "
                                           "cannot render are left out."))
        << run.output;
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    // The inner 6 x 6 texels of each of the four glyphs, and nothing beyond the four with their padding.
    ExpectTextWithin(picture, "the damaged font's text", {255, 575, 289, 585}, {220, 540, 330, 620}, 250, 4 * 6 * 6);
    for (int glyph = 0; glyph < 4; ++glyph)
        for (int x : {257 + 8 * glyph, 262 + 8 * glyph})
            for (int y : {577, 582})
                EXPECT_TRUE(gametest::PixelNear(picture, x, y, {255, 255, 255}, 5)) << "glyph " << glyph << " at " << x << " " << y;
}

// Text and the immediate GUI in the window: the text mesh, GUI textures, text in its rectangle, and
// the GUI's label and window.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// "Sample Text Mesh" (sample-data-folder --text-mesh): "ZANTH" in the built-in font, centred 3 units
// before the camera at y -0.35, where the view (60 degrees over 768 rows) shows 221.7 pixels a unit:
// its centre lands at (512, 306) from the lower left. Against the same frame without it, every
// changed pixel lies within the text's box (at most 0.7 by 0.3 units around that centre), white
// glyph pixels (255, 255, 255 within 1; the 16-pixel glyphs are magnified about twice, so most of a
// stroke is filtered lighter) are among them, and the cube's checker stays where the glyphs leave
// it, with the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSampleTextMeshDrawsWhiteGlyphsWithinItsBoxAndNothingElsewhere)
{
    const std::string textMesh = MakeSampleGameWith({"--text-mesh"});
    ASSERT_FALSE(textMesh.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", textMesh},
                 {"-force-gfx-mt", textMesh},
                 {"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const float pixelsPerUnit = 768.0f / (2.0f * 3.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    const int left = static_cast<int>(512.0f - 0.35f * pixelsPerUnit);
    const int right = static_cast<int>(512.0f + 0.35f * pixelsPerUnit);
    const int bottom = static_cast<int>(384.0f - (0.35f + 0.15f) * pixelsPerUnit);
    const int top = static_cast<int>(384.0f - (0.35f - 0.15f) * pixelsPerUnit);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const WindowPicture& text = pictures[i];
        const WindowPicture& without = pictures[i + 2];
        int changedOutside = 0;
        int white = 0;
        int nearWhite = 0;
        int changed = 0;
        int keptCube = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const std::string pixel = text.At(x, y);
                const std::string plain = without.At(x, y);
                const bool inside = x >= left && x <= right && y >= bottom && y <= top;
                if (pixel != plain)
                {
                    ++changed;
                    if (!inside)
                        ++changedOutside;
                    else
                    {
                        unsigned rgb[3] = {};
                        const unsigned full[3] = {255, 255, 255};
                        const unsigned light[3] = {250, 250, 250};
                        if (sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3)
                        {
                            white += PixelWithin(rgb, full, 1) ? 1 : 0;
                            nearWhite += rgb[0] >= light[0] && rgb[1] >= light[1] && rgb[2] >= light[2] ? 1 : 0;
                        }
                    }
                }
                else if (inside && plain != "51,102,153")
                    ++keptCube;
            }
        EXPECT_EQ(0, changedOutside) << changed << " changed";
        EXPECT_GT(white, 0) << changed << " changed";
        EXPECT_GE(nearWhite, 5) << changed << " changed";
        EXPECT_GT(changed, 1000);
        EXPECT_GT(keptCube, 100);
        // The cube's probes at the centre are clear of the text.
        EXPECT_EQ(without.At(512, 384), text.At(512, 384));
        EXPECT_EQ(without.At(521, 393), text.At(521, 393));
    }
}

// "Sample GUI Texture" (sample-data-folder --gui-texture): the main camera's GUI layer draws the
// checker's 64 x 64 texels one to one into (96, 640)-(160, 704) from the window's lower-left corner,
// its 8-pixel border cells where the grid puts them: texel (x, y) at pixel (96 + x, 640 + y). The
// middle 2 x 2 pixels of each 8-texel square read white where the square's column and row add up to
// an even number, else mid grey (the quality level's filtering softens the squares' edges by a
// pixel, so those are left out; so are its top rows, under the scene's "Sample Text"). Against the
// same frame without it nothing outside changes, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleGUITextureDrawsTheCheckerTexelForPixel)
{
    const std::string guiTexture = MakeSampleGameWith({"--gui-texture"});
    ASSERT_FALSE(guiTexture.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", guiTexture},
                 {"-force-gfx-mt", guiTexture},
                 {"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const WindowPicture& without = pictures[2];
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const WindowPicture& picture = pictures[i];
        int wrongTexels = 0;
        int changedOutside = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const bool inside = x >= 96 && x < 160 && y >= 640 && y < 704;
                if (!inside)
                {
                    changedOutside += picture.At(x, y) != without.At(x, y) ? 1 : 0;
                    continue;
                }
                const int tx = x - 96;
                const int ty = y - 640;
                // The sample scene's text covers the checker's top rows.
                if (y >= 698)
                    continue;
                if (tx % 8 != 3 && tx % 8 != 4)
                    continue;
                if (ty % 8 != 3 && ty % 8 != 4)
                    continue;
                const bool white = (tx / 8 + ty / 8) % 2 == 0;
                const unsigned grey = white ? 255 : 128;
                wrongTexels += IsNearColour(picture.At(x, y), grey, grey, grey) ? 0 : 1;
            }
        EXPECT_EQ(0, wrongTexels) << "corner square " << picture.At(99, 643) << ", border square " << picture.At(107, 643)
                                  << ", middle square " << picture.At(131, 675);
        EXPECT_EQ(0, changedOutside);
        EXPECT_NE(picture.At(99, 643), without.At(99, 643)) << "drawn over the background";
    }
}

// "Sample Text" of the sample scene: "Zanth" in the shared assets' "SampleFont" (DejaVu Sans at 32
// pixels), white, its upper left placed at (0.05, 0.95) of the 1024 x 768 window, which the game's
// script logs as the text's screen rectangle from the lower left: x 51 and the top at 730. The
// quality level's filtering softens every texel by a pixel, so the stems' middles read every channel
// 240 or more rather than 255, and the glyphs' lower edges reach 2 pixels under the baseline, where
// the rectangle ends. At least 100 such pixels lie inside it; from 2 to 24 pixels around it, and at
// the window's corners, the background stays, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleTextDrawsWhiteGlyphsInTheRectangleItsScriptLogs)
{
    const std::vector<ModeRun> runs = PlayTheSampleDirectAndOnARenderThread();
    ASSERT_EQ(2u, runs.size()) << "a second desktop";
    for (const ModeRun& played : runs)
    {
        SCOPED_TRACE(played.mode);
        const Run& run = played.run;
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(played.picture)) << run.output;
        const std::string marker = "Sample game: the sample text's rectangle is ";
        const size_t at = run.output.find(marker);
        ASSERT_NE(std::string::npos, at) << run.output;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        ASSERT_EQ(4, sscanf(run.output.c_str() + at + marker.size(), "%f, %f, %f, %f", &x, &y, &width, &height));
        EXPECT_EQ(51.0f, x);
        EXPECT_EQ(730.0f, y + height);
        ASSERT_GT(width, 40.0f) << "five glyphs of 32 pixels";
        ASSERT_GT(height, 20.0f);
        int white = 0;
        int changedAround = 0;
        const auto within = [&](int px, int py, float margin) {
            return px >= x - margin && px < x + width + margin && py >= y - margin && py < y + height + margin;
        };
        for (int py = static_cast<int>(y) - 24; py < static_cast<int>(y + height) + 24; ++py)
            for (int px = static_cast<int>(x) - 24; px < static_cast<int>(x + width) + 24; ++px)
            {
                const std::string pixel = picture.At(px, py);
                if (within(px, py, 0.0f))
                {
                    unsigned rgb[3] = {};
                    const bool read = sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
                    white += read && rgb[0] >= 240 && rgb[1] >= 240 && rgb[2] >= 240 ? 1 : 0;
                }
                else if (!within(px, py, 2.0f))
                    changedAround += pixel != "51,102,153" ? 1 : 0;
            }
        EXPECT_LE(100, white);
        EXPECT_EQ(0, changedAround);
        for (const auto& corner : {std::pair<int, int>{0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// The sample game's OnGUI label: "GUI label" in the built-in skin's label style, white and 24
// pixels high, in (804, 20, 200, 40) from the window's top left, that is rows 708 to 747 from its
// lower left. At least 50 of its pixels read every channel 200 or more, the built-in skin is the one
// the GUI found, and the corners keep the background, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleGamesGUILabelDrawsWhiteTextInItsRectangle)
{
    const std::vector<ModeRun> runs = PlayTheSampleDirectAndOnARenderThread();
    ASSERT_EQ(2u, runs.size()) << "a second desktop";
    for (const ModeRun& played : runs)
    {
        SCOPED_TRACE(played.mode);
        const Run& run = played.run;
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the GUI skin is GameSkin")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(played.picture)) << run.output;
        int white = 0;
        for (int py = 768 - 60; py < 768 - 20; ++py)
            for (int px = 804; px < 1004; ++px)
            {
                unsigned rgb[3] = {};
                const bool read = sscanf(picture.At(px, py).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
                white += read && rgb[0] >= 200 && rgb[1] >= 200 && rgb[2] >= 200 ? 1 : 0;
            }
        EXPECT_LE(50, white);
        for (const auto& corner : {std::pair<int, int>{0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// With -sampleGUIWindow the game's OnGUI also shows "Sample window" at (804, 140, 200, 120) from the
// top left, drawn from the built-in skin's window style: its one-texel rim (90, 90, 90) on all four
// edges, its fill (35, 35, 35) at alpha 230 over the background, the title in the top border and the
// window function's white label in the client area, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleGamesGUIWindowDrawsTheSkinsWindowStyleWithItsTitleAndContent)
{
    const std::vector<ModeRun> runs = PlayTheSampleDirectAndOnARenderThread({"-sampleGUIWindow"});
    ASSERT_EQ(2u, runs.size()) << "a second desktop";
    // The picture's rows count from the bottom.
    const auto at = [](const WindowPicture& picture, int x, int top) { return picture.At(x, 767 - top); };
    const auto brightIn = [&](const WindowPicture& picture, int x0, int x1, int top0, int top1) {
        int bright = 0;
        for (int top = top0; top < top1; ++top)
            for (int x = x0; x < x1; ++x)
            {
                unsigned rgb[3] = {};
                const bool read = sscanf(at(picture, x, top).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
                bright += read && rgb[0] >= 200 && rgb[1] >= 200 && rgb[2] >= 200 ? 1 : 0;
            }
        return bright;
    };
    for (const ModeRun& played : runs)
    {
        SCOPED_TRACE(played.mode);
        const Run& run = played.run;
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(played.picture)) << run.output;
        for (const auto& rim : {std::pair<int, int>{804, 200}, {1003, 200}, {900, 140}, {900, 259}})
            EXPECT_EQ("90,90,90", at(picture, rim.first, rim.second)) << rim.first << "," << rim.second;
        const unsigned background[3] = {51, 102, 153};
        for (const auto& fill : {std::pair<int, int>{820, 245}, {990, 240}, {812, 170}})
        {
            unsigned rgb[3] = {};
            ASSERT_EQ(3, sscanf(at(picture, fill.first, fill.second).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR((35.0 * 230.0 + background[c] * 25.0) / 255.0, rgb[c], 2.0)
                    << fill.first << "," << fill.second << " channel " << c;
        }
        EXPECT_LE(20, brightIn(picture, 812, 996, 140, 158)) << "the title";
        EXPECT_LE(50, brightIn(picture, 814, 994, 180, 220)) << "the window function's label";
        EXPECT_EQ(0, brightIn(picture, 814, 994, 225, 252)) << "under the label, the fill alone";
    }
}
} // namespace

#pragma once
// Test support: what a drawn game showed. A picture the swap counter saved (GameRun::Picture()),
// read with the image library's PNG decoder into rows from the window's lowest, so that a pixel is
// addressed as the player's screen does it, from the lower left; and the counts and colours the
// suite's checks compare.

#include "Runtime/Player/Games/Testing/GameSuite.h"

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace gametest
{
struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// The sample camera's clear colour (0.2, 0.4, 0.6) in bytes, which every drawn game's background
// shows, and full white.
inline constexpr Rgb kCameraBackground{51, 102, 153};
inline constexpr Rgb kWhite{255, 255, 255};

struct GamePicture
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgba;

    bool Load(const std::string& path)
    {
        const std::string bytes = ReadWholeFileForTest(path);
        if (bytes.empty())
            return false;
        PNGDecoder decoder;
        decoder.SetSourceMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (decoder.IsFailed())
            return false;
        width = decoder.GetWidth();
        height = decoder.GetHeight();
        rgba.resize(static_cast<size_t>(width) * height * 4);
        decoder.Decode(rgba.data(), static_cast<int>(width * 4), true, 4);
        return !decoder.IsFailed();
    }

    bool Inside(int x, int y) const
    {
        return x >= 0 && y >= 0 && static_cast<unsigned>(x) < width && static_cast<unsigned>(y) < height;
    }

    // The pixel (x, y) from the lower left; black outside the picture.
    Rgb At(int x, int y) const
    {
        if (!Inside(x, y))
            return Rgb();
        const uint8_t* pixel = rgba.data() + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
        return Rgb{pixel[0], pixel[1], pixel[2]};
    }

    // The alpha the frame held at (x, y) from the lower left; 0 outside the picture. Only an
    // opaque frame shows its colours as they are once it is composited.
    int AlphaAt(int x, int y) const
    {
        if (!Inside(x, y))
            return 0;
        return rgba[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4 + 3];
    }

    // How many pixels of the rectangle [x0, x1) x [y0, y1) pass the test.
    template<class Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += Inside(x, y) && test(At(x, y)) ? 1 : 0;
        return count;
    }
};

// Each channel of the pixel within `tolerance` of the expected one.
inline ::testing::AssertionResult PixelNear(const GamePicture& picture, int x, int y, Rgb expected, int tolerance)
{
    if (!picture.Inside(x, y))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the " << picture.width << " x "
                                             << picture.height << " picture";
    const Rgb seen = picture.At(x, y);
    if (std::abs(seen.r - expected.r) > tolerance || std::abs(seen.g - expected.g) > tolerance ||
        std::abs(seen.b - expected.b) > tolerance)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") shows " << seen.r << "," << seen.g << ","
                                             << seen.b << ", not " << expected.r << "," << expected.g << ","
                                             << expected.b << " within " << tolerance;
    return ::testing::AssertionSuccess();
}

// The picture of a drawn game that ended cleanly, the whole 1024 x 768 window it showed at its
// picture swap.
inline ::testing::AssertionResult LoadShownPicture(const GameRun& run, GamePicture& picture)
{
    ::testing::AssertionResult ended = EndedCleanly(run);
    if (!ended)
        return ended;
    if (!picture.Load(run.Picture()))
        return ::testing::AssertionFailure() << "no picture at " << run.Picture() << "\n" << run.output;
    if (picture.width != 1024 || picture.height != 768)
        return ::testing::AssertionFailure() << "the picture is " << picture.width << " x " << picture.height
                                             << ", not the window's 1024 x 768";
    return ::testing::AssertionSuccess();
}

inline bool SameColour(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
} // namespace gametest

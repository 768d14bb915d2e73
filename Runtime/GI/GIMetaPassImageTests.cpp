// The meta pass's CPU image steps: dilation's weighted fill and its chart split, the truncating
// 2 x 2 downsample, the byte reorder and gamma, and the post-process chain with its size checks.
#include "Runtime/GI/GIMetaPassImage.h"

#include "Runtime/GI/EcmGrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Texel = std::array<uint8_t, 4>;

struct Image
{
    Image(int w, int h) : width(w), height(h), texels(size_t(w) * size_t(h) * 4, 0) {}
    Texel At(int x, int y) const
    {
        const uint8_t* t = &texels[(size_t(y) * width + x) * 4];
        return Texel{t[0], t[1], t[2], t[3]};
    }
    void Set(int x, int y, Texel t)
    {
        for (int c = 0; c < 4; ++c)
            texels[(size_t(y) * width + x) * 4 + c] = t[c];
    }
    int width, height;
    std::vector<uint8_t> texels;
};

Image DilateOnce(const Image& image, const uint32_t* chartMap)
{
    Image source = image, destination(image.width, image.height);
    uint8_t* a = source.texels.data();
    uint8_t* b = destination.texels.data();
    DilateGIImage(a, b, image.width, image.height, image.width, chartMap);
    EXPECT_EQ(source.texels.data(), b) << "the buffers are exchanged";
    return a == source.texels.data() ? source : destination;
}

TEST(GIMetaPassImage, DilationFillsEmptyTexelsWithTheAlphaWeightedMeanOfFilledNeighbours)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<int, Texel>> filled; // index into a 3 x 3 image
        int probe;
        Texel expected;
    } cases[] = {
        {"an opaque texel passes", {{4, {9, 8, 7, 255}}}, 4, {9, 8, 7, 255}},
        {"one neighbour is copied", {{0, {200, 100, 50, 255}}}, 4, {200, 100, 50, 255}},
        {"two neighbours blend by alpha", {{0, {255, 0, 0, 255}}, {2, {0, 0, 255, 51}}}, 4, {212, 0, 42, 153}},
        // The corner sees only its 2 x 2 block: texel 8 is out of its reach.
        {"a corner reads its in-bounds block", {{4, {100, 0, 0, 255}}, {8, {0, 100, 0, 255}}}, 0, {100, 0, 0, 255}},
        {"an edge texel reads six", {{0, {0, 0, 200, 102}}, {5, {0, 0, 100, 255}}}, 1, {0, 0, 128, 178}},
        {"nothing filled stays empty", {}, 4, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Image image(3, 3);
        for (const auto& f : c.filled)
            image.Set(f.first % 3, f.first / 3, f.second);
        const Image result = DilateOnce(image, nullptr);
        EXPECT_EQ(c.expected, result.At(c.probe % 3, c.probe / 3)) << c.name;
    }
}

TEST(GIMetaPassImage, DilationMixesOnlyTexelsOfTheCentresChart)
{
    Image image(3, 3);
    image.Set(0, 0, {255, 0, 0, 255});
    image.Set(2, 0, {0, 255, 0, 255});
    // Two charts: the left column is chart 1, the rest chart 2.
    const uint32_t map[9] = {1, 2, 2, 1, 2, 2, 1, 2, 2};
    const Image result = DilateOnce(image, map);
    EXPECT_EQ((Texel{255, 0, 0, 255}), result.At(0, 1));
    EXPECT_EQ((Texel{0, 255, 0, 255}), result.At(1, 1));
    // A texel whose only filled neighbour lies in another chart stays empty.
    Image lonely(3, 3);
    lonely.Set(1, 1, {10, 20, 30, 255});
    EXPECT_EQ((Texel{0, 0, 0, 0}), DilateOnce(lonely, map).At(0, 0));
    EXPECT_EQ((Texel{10, 20, 30, 255}), DilateOnce(lonely, nullptr).At(0, 0));
}

TEST(GIMetaPassImage, DownsampleTakesTheTruncatedMeanOfEachBlock)
{
    Image image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.Set(x, y, {uint8_t(x == 0 && y == 0 ? 1 : 2), uint8_t(x * 10 + y), 255, uint8_t(x >= 2 ? 3 : 0)});
    DownsampleImage2x2(image.texels.data(), 4, 4, 4);
    // Half stride: the result's rows are two texels apart.
    const auto result = [&](int x, int y) {
        const uint8_t* t = &image.texels[(size_t(y) * 2 + x) * 4];
        return Texel{t[0], t[1], t[2], t[3]};
    };
    EXPECT_EQ((Texel{1, 5, 255, 0}), result(0, 0));
    EXPECT_EQ((Texel{2, 25, 255, 3}), result(1, 0));
    EXPECT_EQ((Texel{2, 7, 255, 0}), result(0, 1));
    EXPECT_EQ((Texel{2, 27, 255, 3}), result(1, 1));
}

TEST(GIMetaPassImage, ByteOrderAndGammaWorkPerTexel)
{
    uint8_t texels[8] = {255, 1, 2, 3, 0, 200, 100, 50};
    ConvertARGBToRGBA(texels, 2, 1);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255, 200, 100, 50, 0}), std::vector<uint8_t>(texels, texels + 8));
    ApplyImageGamma(texels, 2, 1, 2, 2.2f);
    // The empty texel keeps its bytes.
    EXPECT_EQ(200, texels[4]);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(static_cast<uint8_t>(std::pow((c + 1) / 255.0f, 1.0f / 2.2f) * 255.0f), texels[c]);
    EXPECT_EQ(255, texels[3]);
}

TEST(GIMetaPassImage, PostProcessDilatesThenHalvesAndRefusesSizesItCannotHalve)
{
    // A filled 2 x 2 block at the top left of 8 x 8; one dilation spreads it by a texel.
    Image image(8, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            image.Set(x, y, {100, 200, 40, 255});
    std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
    ASSERT_TRUE(PostProcessGIImage(image.texels.data(), 8, 8, 1, 1, out.data(), nullptr));
    EXPECT_EQ((std::vector<uint8_t>{100, 200, 40, 255}), std::vector<uint8_t>(out.begin(), out.begin() + 4));
    // Texel (1, 0) of the result averages the dilated column 2 with the empty column 3.
    EXPECT_EQ((std::vector<uint8_t>{50, 100, 20, 127}), std::vector<uint8_t>(out.begin() + 4, out.begin() + 8));
    EXPECT_EQ(0, out[4 * 4 * 4 - 1]);

    // A grid of another size counts as none: the same result as without one.
    EcmGrid* grid = EcmGrid::Create(4, 4);
    ASSERT_NE(nullptr, grid);
    for (int i = 0; i < 16; ++i)
        grid->data[i] = uint32_t(i);
    std::vector<uint8_t> withGrid(out.size(), 0);
    ASSERT_TRUE(PostProcessGIImage(image.texels.data(), 8, 8, 1, 1, withGrid.data(), grid));
    EXPECT_EQ(out, withGrid);
    EXPECT_EQ(nullptr, ChartMapFor(grid, 8, 8));
    EXPECT_EQ(grid->data, ChartMapFor(grid, 4, 4));
    EcmGrid::Destroy(grid);

    const struct
    {
        int width, height, steps;
    } refused[] = {{1, 8, 0}, {8, 1, 0}, {0, 0, 0}, {-2, 4, 0}, {6, 6, 2}, {7, 8, 1}, {2, 2, 2}, {8, 8, -1}};
    for (const auto& r : refused)
    {
        std::vector<uint8_t> untouched(64 * 4, 0xAB);
        EXPECT_FALSE(PostProcessGIImage(image.texels.data(), r.width, r.height, r.steps, 1, untouched.data(), nullptr))
            << r.width << "x" << r.height << " steps " << r.steps;
        EXPECT_EQ(0xAB, untouched[0]);
    }
}
} // namespace

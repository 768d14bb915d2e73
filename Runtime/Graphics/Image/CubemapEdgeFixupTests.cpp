#include "Runtime/Graphics/Image/CubemapEdgeFixup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Channel 0 of each face: face 0 grows with x, face 2 with 2y, the others are flat; channel c adds
// 1000c, which every kind carries through unchanged.
float FixupSeed(int face, int x, int y)
{
    switch (face)
    {
        case 0: return static_cast<float>(x);
        case 1: return 60.0f;
        case 2: return 100.0f + 2.0f * static_cast<float>(y);
        case 3: return 80.0f;
        case 4: return 24.0f;
        default: return 40.0f;
    }
}

struct FixupCube
{
    CubemapFaceImage faces[6];

    explicit FixupCube(int size)
    {
        for (int f = 0; f < 6; ++f)
        {
            EXPECT_TRUE(faces[f].Init(size, size, 4));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    for (int c = 0; c < 4; ++c)
                        faces[f].GetTexel(x, y)[c] = FixupSeed(f, x, y) + 1000.0f * static_cast<float>(c);
        }
    }
};

struct FixupTexel
{
    int face;
    int x;
    int y;
    float expected;
};

struct FixupCase
{
    const char* name;
    int size;
    int kind;
    int width;
    std::vector<FixupTexel> texels;
};

TEST(CubemapEdgeFixupTest, EdgesCornersAndBandsTakeTheirAverages)
{
    // Worked by hand from the seeds. Face 0's right edge meets face 5's left one the same way up
    // (7 and 40 average 23.5); its top edge meets face 2's right edge upside down: (3, 0) pairs with
    // (7, 4), 3 and 108 giving 55.5. Bands of width 3 weigh depth 1 by 2/3 (smooth 20/27) and depth
    // 2 by 1/3 (smooth 7/27); shifts move by the edge's own correction (+16.5 on face 0), blends
    // by the texel's distance to the average.
    const std::vector<FixupCase> cases = {
        {"kind 0 does nothing", 8, kCubemapNoFixup, 3, {{0, 7, 3, 7.0f}, {0, 0, 0, 0.0f}, {2, 7, 4, 108.0f}}},
        {"width 0 does nothing", 8, kCubemapShiftSmooth, 0, {{0, 7, 3, 7.0f}, {0, 6, 3, 6.0f}}},
        {"direction kinds leave larger faces", 8, kCubemapAngularPush, 3, {{0, 7, 3, 7.0f}, {0, 0, 0, 0.0f}}},
        {"cubic remap leaves larger faces", 8, kCubemapCubicRemap, 3, {{5, 0, 3, 40.0f}}},
        {"edge aligned leaves larger faces", 8, kCubemapEdgeAligned, 3, {{2, 7, 7, 114.0f}}},
        {"width 1 changes only the seams", 8, kCubemapShiftLinear, 1,
         {{0, 7, 3, 23.5f}, {5, 0, 3, 23.5f}, {0, 6, 3, 6.0f}, {5, 1, 3, 40.0f}, {0, 3, 0, 55.5f}, {2, 7, 4, 55.5f},
          {2, 6, 4, 108.0f}, {0, 0, 0, 46.0f}, {2, 7, 7, 46.0f}, {4, 7, 0, 46.0f}, {0, 7, 7, 42.333333f},
          {3, 7, 7, 42.333333f}, {5, 0, 7, 42.333333f}}},
        {"shift linear", 8, kCubemapShiftLinear, 3,
         {{0, 7, 3, 23.5f}, {0, 6, 3, 17.0f}, {0, 5, 3, 10.5f}, {0, 4, 3, 4.0f}, {5, 1, 3, 29.0f}, {5, 2, 3, 34.5f},
          {0, 3, 0, 55.5f}, {2, 7, 4, 55.5f}, {0, 0, 0, 46.0f}}},
        {"blend linear", 8, kCubemapBlendLinear, 3,
         {{0, 7, 3, 23.5f}, {0, 6, 3, 17.666667f}, {0, 5, 3, 11.166667f}, {0, 4, 3, 4.0f}, {5, 1, 3, 29.0f}}},
        {"shift smooth", 8, kCubemapShiftSmooth, 3,
         {{0, 7, 3, 23.5f}, {0, 6, 3, 18.222222f}, {0, 5, 3, 9.277778f}, {0, 4, 3, 4.0f}}},
        {"blend smooth", 8, kCubemapBlendSmooth, 3,
         {{0, 7, 3, 23.5f}, {0, 6, 3, 18.962963f}, {0, 5, 3, 9.796296f}, {0, 4, 3, 4.0f}}},
        // Width 100 is cut to half the face: depths 1-3 weigh 3/4, 1/2, 1/4, and every row of face
        // 0 lies in its top or bottom band too. Row 3 is depth 3 below the top edge (face 2 upside
        // down: averages 55 at x = 4, 54 at x = 6), row 4 depth 3 above the bottom one (face 3's
        // 80: averages 42, 42.5, 43 at x = 4, 5, 6); each adds a quarter of its correction.
        {"wide bands stop at half the face", 8, kCubemapShiftLinear, 100,
         {{0, 6, 4, 27.625f}, {0, 5, 4, 22.625f}, {0, 4, 4, 17.625f}, {0, 4, 3, 20.875f}, {0, 6, 3, 30.375f}}},
        // Every texel of a 2 x 2 face is a corner: 0, 102 and 24 meet at corner 7, 1, 80 and 40 at 4.
        {"two texel faces average only corners", 2, kCubemapBlendSmooth, 5,
         {{0, 0, 0, 42.0f}, {2, 1, 1, 42.0f}, {4, 1, 0, 42.0f}, {0, 1, 1, 40.333333f}, {3, 1, 1, 40.333333f},
          {5, 0, 1, 40.333333f}}},
        // One texel per face: all take the mean of 0, 60, 100, 80, 24 and 40, whatever the kind.
        {"single texels take the mean of six", 1, kCubemapShiftLinear, 1,
         {{0, 0, 0, 50.666667f}, {3, 0, 0, 50.666667f}, {5, 0, 0, 50.666667f}}},
        {"single texels under a direction kind", 1, kCubemapEdgeAligned, 2, {{1, 0, 0, 50.666667f}, {2, 0, 0, 50.666667f}}},
    };
    for (const FixupCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        FixupCube cube(test.size);
        CubemapFixupEdges(cube.faces, test.kind, test.width);
        for (const FixupTexel& texel : test.texels)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(cube.faces[texel.face].GetTexel(texel.x, texel.y)[c], texel.expected + 1000.0f * static_cast<float>(c), 2e-3f)
                    << "face " << texel.face << " (" << texel.x << ", " << texel.y << ") channel " << c;
    }
}

// Border texels meet where their directions do: with the outer texel centres put on the face
// edges, texels of two faces that point the same way sit on one seam (two faces) or corner (three).
TEST(CubemapEdgeFixupTest, EveryPairOfTexelsOnASeamAgreesAfterwards)
{
    const float basis[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    const int sizes[] = {2, 5, 8};
    const int kinds[] = {kCubemapShiftLinear, kCubemapShiftSmooth, kCubemapBlendLinear, kCubemapBlendSmooth};
    for (int size : sizes)
        for (int kind : kinds)
        {
            SCOPED_TRACE(testing::Message() << "size " << size << " kind " << kind);
            CubemapFaceImage faces[6];
            unsigned state = 12345u;
            for (int f = 0; f < 6; ++f)
            {
                ASSERT_TRUE(faces[f].Init(size, size, 4));
                for (int i = 0; i < size * size * 4; ++i)
                {
                    state = state * 1664525u + 1013904223u;
                    faces[f].data[i] = static_cast<float>(state >> 16) / 65536.0f;
                }
            }
            CubemapFixupEdges(faces, kind, 2);

            struct Border
            {
                int face, x, y;
                float direction[3];
            };
            std::vector<Border> border;
            for (int f = 0; f < 6; ++f)
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                    {
                        if (x != 0 && y != 0 && x != size - 1 && y != size - 1)
                            continue;
                        const float s = 2.0f * static_cast<float>(x) / static_cast<float>(size - 1) - 1.0f;
                        const float t = 2.0f * static_cast<float>(y) / static_cast<float>(size - 1) - 1.0f;
                        Border b = {f, x, y, {}};
                        for (int i = 0; i < 3; ++i)
                            b.direction[i] = basis[f][0][i] * s + basis[f][1][i] * t + basis[f][2][i];
                        border.push_back(b);
                    }
            int pairs = 0;
            for (size_t i = 0; i < border.size(); ++i)
                for (size_t j = i + 1; j < border.size(); ++j)
                {
                    const Border& a = border[i];
                    const Border& b = border[j];
                    if (a.face == b.face || std::fabs(a.direction[0] - b.direction[0]) > 1e-5f ||
                        std::fabs(a.direction[1] - b.direction[1]) > 1e-5f || std::fabs(a.direction[2] - b.direction[2]) > 1e-5f)
                        continue;
                    ++pairs;
                    for (int c = 0; c < 4; ++c)
                        EXPECT_NEAR(faces[a.face].GetTexel(a.x, a.y)[c], faces[b.face].GetTexel(b.x, b.y)[c], 1e-6f)
                            << "face " << a.face << " (" << a.x << ", " << a.y << ") and face " << b.face << " (" << b.x
                            << ", " << b.y << ")";
                }
            // Twelve seams of size - 2 pairs, and eight corners of three pairs each.
            EXPECT_EQ(pairs, 12 * (size - 2) + 8 * 3);
        }
}

TEST(CubemapEdgeFixupTest, FaceImagesOwnTheirTexels)
{
    CubemapFaceImage face;
    ASSERT_TRUE(face.Init(3, 2, 4));
    EXPECT_EQ(face.GetTexel(2, 1), face.data + (2 + 1 * 3) * 4);
    EXPECT_EQ(face.GetTexel(0, 1), face.data + 12);
    face.Clear();
    EXPECT_EQ(face.data, nullptr);
    EXPECT_EQ(face.width + face.height + face.channelCount, 0);
    EXPECT_FALSE(face.Init(-1, 2, 4));
}
}

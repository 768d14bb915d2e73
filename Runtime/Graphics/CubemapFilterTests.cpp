#include "Runtime/Graphics/CubemapFilter.h"

#include "Runtime/Graphics/Image/CubemapGeometry.h"
#include "Runtime/Jobs/JobWorkerPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct Cube
{
    CubemapFaceImage faces[6];

    Cube(int size, int channels)
    {
        for (CubemapFaceImage& face : faces)
            EXPECT_TRUE(face.Init(size, size, channels));
    }
    template<class F>
    void Fill(F value)
    {
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < faces[f].height; ++y)
                for (int x = 0; x < faces[f].width; ++x)
                    for (int c = 0; c < faces[f].channelCount; ++c)
                        faces[f].GetTexel(x, y)[c] = value(f, x, y, c);
    }
    void FillConstant(const float* color)
    {
        Fill([&](int, int, int, int c) { return color[c]; });
    }
    void ExpectAll(const float* color, float tolerance) const
    {
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < faces[f].height; ++y)
                for (int x = 0; x < faces[f].width; ++x)
                    for (int c = 0; c < faces[f].channelCount; ++c)
                        ASSERT_NEAR(faces[f].GetTexel(x, y)[c], color[c], tolerance)
                            << "face " << f << " texel " << x << "," << y << " channel " << c;
    }
    size_t Bytes() const { return sizeof(float) * faces[0].width * faces[0].height * faces[0].channelCount; }
    bool SameBytes(const Cube& other) const
    {
        for (int f = 0; f < 6; ++f)
            if (std::memcmp(faces[f].data, other.faces[f].data, Bytes()) != 0)
                return false;
        return true;
    }
};

float Pattern(int f, int x, int y, int c)
{
    return static_cast<float>((f * 131 + x * 17 + y * 29 + c * 7) % 23) * 0.25f + 0.5f;
}

bool InBoxes(const IntBox3* boxes, int face, int x, int y)
{
    const IntBox3& b = boxes[face];
    return !b.IsEmpty() && x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY;
}
}

TEST(CubemapFilter, IntBoxClearIsEmptyUntilAugmentedAndClampsBothWays)
{
    IntBox3 box;
    box.Clear();
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.minX, 2147483647);
    EXPECT_EQ(box.maxY, -2147483647 - 1);
    box.Augment(-3, 4, 0);
    box.Augment(9, -2, 0);
    EXPECT_FALSE(box.IsEmpty());
    box.ClampMin(0, 0, 0);
    box.ClampMax(7, 7, 0);
    EXPECT_EQ(box.minX, 0);
    EXPECT_EQ(box.minY, 0);
    EXPECT_EQ(box.maxX, 7);
    EXPECT_EQ(box.maxY, 4);
    box.ClampMin(8, 0, 0);
    EXPECT_TRUE(box.IsEmpty());
}

TEST(CubemapFilter, LookupTableFollowsTheKernelOfEachTableKindAndLeavesOthersAlone)
{
    const int n = kCubemapFilterLookupTableSize;
    const float half = 25.0f, power = 7.5f;
    std::vector<float> table(n);
    const double pi = 3.14159265358979323846;

    BuildFilterLookupTable(table.data(), n, kCubemapFilterCone, half, power);
    for (int i = 0; i < n; ++i)
    {
        const double c = static_cast<double>(i) / (n - 1);
        const double theta0 = half * pi / 180.0;
        ASSERT_NEAR(table[i], std::max(0.0, (theta0 - std::acos(c)) / theta0), 2e-6) << i;
    }
    EXPECT_FLOAT_EQ(table[n - 1], 1.0f);
    EXPECT_EQ(table[0], 0.0f);

    BuildFilterLookupTable(table.data(), n, kCubemapFilterGaussian, half, power);
    for (int i = 0; i < n; ++i)
    {
        const double c = static_cast<double>(i) / (n - 1);
        const double sigma = half * pi / 180.0 / 3.0;
        ASSERT_NEAR(table[i], std::exp(-std::acos(c) * std::acos(c) / (2.0 * sigma * sigma)), 2e-6) << i;
    }

    BuildFilterLookupTable(table.data(), n, kCubemapFilterCosinePowerTable, half, power);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(table[i], std::pow(static_cast<double>(i) / (n - 1), power), 2e-6) << i;

    for (int kind : {int(kCubemapFilterUniform), int(kCubemapFilterCosine), int(kCubemapFilterSpecularPower), 6})
    {
        std::vector<float> untouched(n, -3.0f);
        BuildFilterLookupTable(untouched.data(), n, kind, half, power);
        EXPECT_EQ(untouched, std::vector<float>(n, -3.0f)) << "kind " << kind;
    }
}

TEST(CubemapFilter, ConeHalfAngleRadiusAndThresholdFollowSizeAngleAndLimits)
{
    struct Case
    {
        int size;
        float angle;
        float scale;
        int maxRadius;
        float half;
        int radius;
    };
    const float texelAngle64 = std::atan2(1.0f, 64.0f) * 57.295776f;
    const Case cases[] = {
        {64, 20.0f, 1.0f, 0, 10.0f, 12},
        {64, 20.0f, 1.0f, 8, 10.0f, 8},
        {64, 0.0f, 1.0f, 0, texelAngle64, 1},
        {64, 20.0f, 2.0f, 0, 10.0f, 6},
        {16, 400.0f, 1.0f, 0, 90.0f, 26},
    };
    for (const Case& c : cases)
    {
        const CubemapFilterCone cone = ComputeCubemapFilterCone(c.size, c.angle, c.scale, c.maxRadius);
        EXPECT_FLOAT_EQ(cone.halfAngle, c.half) << c.size << " " << c.angle;
        EXPECT_EQ(cone.radius, c.radius) << c.size << " " << c.angle;
        EXPECT_NEAR(cone.threshold, std::cos(c.half * 3.14159265f / 180.0f), 1e-6f);
    }
}

TEST(CubemapFilter, RowsSplitIntoAtMost64JobsWithTheRemainderFirst)
{
    CubemapFilterRowRange ranges[64];
    EXPECT_EQ(SplitCubemapFilterRows(0, ranges), 0);
    EXPECT_EQ(SplitCubemapFilterRows(-4, ranges), 0);

    ASSERT_EQ(SplitCubemapFilterRows(10, ranges), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ranges[i].endRow - ranges[i].firstRow, 1);

    for (int rows : {64, 65, 200})
    {
        ASSERT_EQ(SplitCubemapFilterRows(rows, ranges), 64) << rows;
        EXPECT_EQ(ranges[0].firstRow, 0);
        EXPECT_EQ(ranges[0].endRow, rows - 63 * (rows / 64)) << rows;
        for (int i = 1; i < 64; ++i)
        {
            EXPECT_EQ(ranges[i].firstRow, ranges[i - 1].endRow);
            EXPECT_EQ(ranges[i].endRow - ranges[i].firstRow, rows / 64);
        }
        EXPECT_EQ(ranges[63].endRow, rows);
    }
    SplitCubemapFilterRows(65, ranges);
    EXPECT_EQ(ranges[0].endRow, 2);
}

// The filter visits only the extents; wherever they hold every in-cone texel, it must agree with
// a sum over the whole sphere, and they must hold them for nearly every output texel.
TEST(CubemapFilter, FilteredTexelsEqualABruteForceSumWhereTheExtentsHoldTheCone)
{
    const int n = 12;
    Cube source(n, 3);
    source.Fill(Pattern);
    for (int kind = 0; kind <= 5; ++kind)
        for (float angle : {15.0f, 60.0f})
        {
            const float power = 6.0f;
            CubemapFilterProcessor processor;
            processor.Prepare(kind, n, angle, kCubemapNoFixup, power);
            Cube destination(n, 3);
            ASSERT_TRUE(FilterCubeSurfaces(source.faces, destination.faces, angle, kind, true, power, kCubemapNoFixup,
                                           0, 1.0f, processor, CubemapFilterProgress()));
            const CubemapFilterCone cone = ComputeCubemapFilterCone(n, angle, 1.0f, 0);
            int covered = 0, total = 0;
            for (int f = 0; f < 6; ++f)
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x)
                    {
                        float d[3];
                        CubemapTexelToDirection(f, static_cast<float>(x), static_cast<float>(y), n, kCubemapNoFixup, d);
                        IntBox3 boxes[6];
                        ClearFilterExtents(boxes);
                        CubemapFilterExtents(d, n, cone.radius, boxes);
                        bool allInside = true;
                        double sums[3] = {}, weights = 0.0;
                        for (int sf = 0; sf < 6; ++sf)
                            for (int sy = 0; sy < n; ++sy)
                                for (int sx = 0; sx < n; ++sx)
                                {
                                    const float* e = processor.directionTable[sf].GetTexel(sx, sy);
                                    const float c = e[0] * d[0] + e[1] * d[1] + e[2] * d[2];
                                    if (c < cone.threshold || (kind == 4 && c <= 0.0f))
                                        continue;
                                    allInside = allInside && InBoxes(boxes, sf, sx, sy);
                                    float w = e[3];
                                    if (kind == 1 || kind == 3 || kind == 5)
                                        w *= processor.lookupTable[static_cast<int>(4095.0f * c)];
                                    else if (kind == 2)
                                        w = c > 0.0f ? w * c : 0.0f;
                                    else if (kind == 4)
                                        w = e[3] * std::pow(c, power);
                                    for (int ch = 0; ch < 3; ++ch)
                                        sums[ch] += source.faces[sf].GetTexel(sx, sy)[ch] * w;
                                    weights += w;
                                }
                        ++total;
                        if (!allInside || weights == 0.0)
                            continue;
                        ++covered;
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_NEAR(destination.faces[f].GetTexel(x, y)[ch], sums[ch] / weights, 1e-5)
                                << "kind " << kind << " angle " << angle << " face " << f << " " << x << "," << y;
                    }
            EXPECT_GT(covered, total * 9 / 10) << "kind " << kind << " angle " << angle;
        }
}

TEST(CubemapFilter, ExtentsSpillAcrossEdgesAndCoverTheOppositeFacePastAFullFace)
{
    const int n = 8;
    IntBox3 boxes[6];
    float d[3];
    // Texel (0, 3) of +X, radius 2: its own face from x 0, and a 3-texel band on the neighbour.
    CubemapTexelToDirection(0, 0.0f, 3.0f, n, kCubemapNoFixup, d);
    ClearFilterExtents(boxes);
    CubemapFilterExtents(d, n, 2, boxes);
    EXPECT_EQ(boxes[0].minX, 0);
    EXPECT_EQ(boxes[0].maxX, 2);
    EXPECT_EQ(boxes[0].minY, 1);
    EXPECT_EQ(boxes[0].maxY, 5);
    const CubemapEdgeNeighbour left = kCubemapEdgeNeighbours[0][0];
    EXPECT_FALSE(boxes[left.face].IsEmpty());
    EXPECT_TRUE(boxes[1].IsEmpty());
    int nonEmpty = 0;
    for (const IntBox3& b : boxes)
    {
        nonEmpty += b.IsEmpty() ? 0 : 1;
        if (!b.IsEmpty())
        {
            EXPECT_GE(b.minX, 0);
            EXPECT_LE(b.maxX, n - 1);
            EXPECT_EQ(b.minZ, 0);
            EXPECT_EQ(b.maxZ, 0);
        }
    }
    EXPECT_EQ(nonEmpty, 2);

    ClearFilterExtents(boxes);
    CubemapFilterExtents(d, n, n + 2, boxes);
    EXPECT_EQ(boxes[1].minX, 0);
    EXPECT_EQ(boxes[1].maxX, n - 1);
    EXPECT_EQ(boxes[1].minY, 0);
    EXPECT_EQ(boxes[1].maxY, n - 1);
}

TEST(CubemapFilter, ConstantCubeStaysConstantUnderEveryKindAndUnderIrradiance)
{
    const float color[4] = {0.25f, 2.0f, 7.5f, 1.0f};
    Cube source(16, 4);
    source.FillConstant(color);
    for (int kind = 0; kind <= 6; ++kind)
        for (bool solidAngle : {false, true})
        {
            CubemapFilterProcessor processor;
            processor.Prepare(kind, 16, 30.0f, kCubemapNoFixup, 8.0f);
            Cube destination(8, 4);
            ASSERT_TRUE(FilterCubeSurfaces(source.faces, destination.faces, 30.0f, kind, solidAngle, 8.0f,
                                           kCubemapNoFixup, 0, 1.0f, processor, CubemapFilterProgress()));
            SCOPED_TRACE(kind);
            destination.ExpectAll(color, 1e-5f);
        }

    // The higher bands of a constant vanish only as far as the texel sums approach the sphere's
    // integrals, so the irradiance source is fine enough for that to hold to rounding.
    Cube fine(128, 4);
    fine.FillConstant(color);
    CubemapFilterProcessor processor;
    Cube irradiance(8, 4);
    ASSERT_TRUE(FilterCubemapSHIrradiance(fine.faces, irradiance.faces, true, kCubemapNoFixup, processor));
    const float tolerance[4] = {0.25e-5f, 2e-5f, 7.5e-5f, 1e-5f};
    for (int c = 0; c < 4; ++c)
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR(irradiance.faces[f].data[4 * i + c], color[c], tolerance[c]) << f << " " << i << " " << c;
}

TEST(CubemapFilter, IrradianceCountsAlphaAsOneForThreeChannelSources)
{
    const float rgb[3] = {3.0f, 0.5f, 1.0f};
    Cube source(128, 3);
    source.FillConstant(rgb);
    CubemapFilterProcessor processor;
    Cube irradiance(4, 4);
    ASSERT_TRUE(FilterCubemapSHIrradiance(source.faces, irradiance.faces, true, kCubemapNoFixup, processor));
    const float expected[4] = {3.0f, 0.5f, 1.0f, 1.0f};
    irradiance.ExpectAll(expected, 3e-5f);
}

TEST(CubemapFilter, ATexelWithNothingInItsConeCopiesTheNearestSourceTexel)
{
    const int n = 8;
    Cube source(n, 3);
    source.Fill(Pattern);
    CubemapFilterProcessor processor;
    processor.Prepare(kCubemapFilterUniform, n, 20.0f, kCubemapNoFixup, 1.0f);
    float d[3];
    CubemapTexelToDirection(3, 5.0f, 2.0f, n, kCubemapNoFixup, d);
    IntBox3 boxes[6];
    ClearFilterExtents(boxes);
    CubemapFilterExtents(d, n, 3, boxes);
    float out[3] = {-1.0f, -1.0f, -1.0f};
    CubemapFilterTexel(d, 2.0f, boxes, processor, source.faces, out, kCubemapFilterUniform, false, 1.0f);
    const CubemapTexel nearest = CubemapDirectionToTexel(d, n);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out[c], source.faces[nearest.face].GetTexel(nearest.x, nearest.y)[c]);
    EXPECT_EQ(nearest.face, 3) << nearest.x << "," << nearest.y;
}

TEST(CubemapFilter, WorkersWriteTheSameBytesAsTheInlinePassAndReportEachFace)
{
    const int n = 16;
    Cube source(n, 4);
    source.Fill(Pattern);
    CubemapFilterProcessor processor;
    processor.Prepare(kCubemapFilterGaussian, n, 35.0f, kCubemapAngularPush, 1.0f);

    std::vector<float> reported;
    CubemapFilterProgress progress;
    progress.callback = [](float value, void* user) { static_cast<std::vector<float>*>(user)->push_back(value); };
    progress.userData = &reported;
    progress.start = 0.5f;
    progress.end = 0.8f;

    Cube inlineResult(n, 4);
    ASSERT_FALSE(HasJobWorkerPool());
    ASSERT_TRUE(FilterCubeSurfaces(source.faces, inlineResult.faces, 35.0f, kCubemapFilterGaussian, true, 1.0f,
                                   kCubemapAngularPush, 0, 1.0f, processor, progress));
    ASSERT_EQ(reported.size(), 6u);
    for (int face = 0; face < 6; ++face)
        EXPECT_NEAR(reported[face], 0.5f + (face + 1) / 6.0f * 0.3f, 1e-6f);

    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 4);
    Cube pooled(n, 4);
    const bool filtered = FilterCubeSurfaces(source.faces, pooled.faces, 35.0f, kCubemapFilterGaussian, true, 1.0f,
                                             kCubemapAngularPush, 0, 1.0f, processor, CubemapFilterProgress());
    DestroyMainJobWorkerPool();
    ASSERT_TRUE(filtered);
    EXPECT_TRUE(pooled.SameBytes(inlineResult));
}

TEST(CubemapFilter, MismatchedCubesAreRefusedAndLeftUnwritten)
{
    const float marker[4] = {-9.0f, -9.0f, -9.0f, -9.0f};
    CubemapFilterProcessor processor;
    processor.Prepare(kCubemapFilterUniform, 8, 20.0f, kCubemapNoFixup, 1.0f);

    Cube unequal(8, 4);
    unequal.FillConstant(marker);
    ASSERT_TRUE(unequal.faces[4].Init(4, 4, 4));
    Cube fourChannels(8, 4);
    fourChannels.FillConstant(marker);
    Cube threeChannels(8, 3);
    threeChannels.FillConstant(marker);
    Cube goodSource(8, 4);
    goodSource.FillConstant(marker);

    Cube destination(8, 4);
    destination.FillConstant(marker);
    EXPECT_FALSE(FilterCubeSurfaces(unequal.faces, destination.faces, 20.0f, 0, false, 1.0f, 0, 0, 1.0f, processor,
                                    CubemapFilterProgress()));
    EXPECT_FALSE(FilterCubeSurfaces(goodSource.faces, threeChannels.faces, 20.0f, 0, false, 1.0f, 0, 0, 1.0f,
                                    processor, CubemapFilterProgress()));
    CubemapFilterProcessor unprepared;
    EXPECT_FALSE(FilterCubeSurfaces(goodSource.faces, destination.faces, 20.0f, 0, false, 1.0f, 0, 0, 1.0f, unprepared,
                                    CubemapFilterProgress()));
    destination.ExpectAll(marker, 0.0f);
    threeChannels.ExpectAll(marker, 0.0f);

    Cube small(4, 1);
    EXPECT_FALSE(FilterCubemapSHIrradiance(goodSource.faces, small.faces, true, 0, processor));
}

TEST(CubemapFilter, MipLevelsTakeTheirAngleAndPowerFromTheirValueAndFixupFromTheFirstFixupLevel)
{
    CubemapMipFilterSettings settings;
    settings.kind = kCubemapFilterSpecularPower;
    settings.levelValues[0] = 5000.0f;
    settings.levelValues[1] = 64.0f;
    settings.fixupKind = kCubemapBlendSmooth;
    settings.firstFixupLevel = 1;
    const CubemapMipLevelFilter first = ComputeCubemapMipLevelFilter(settings, 0, 1.0f);
    EXPECT_EQ(first.power, 4096.0f);
    EXPECT_EQ(first.coneAngle, 180.0f);
    EXPECT_EQ(first.fixupKind, kCubemapNoFixup);
    EXPECT_EQ(ComputeCubemapFilterCone(32, first.coneAngle, 1.0f, 0).halfAngle, 90.0f);
    const CubemapMipLevelFilter second = ComputeCubemapMipLevelFilter(settings, 1, 1.0f);
    EXPECT_EQ(second.power, 64.0f);
    EXPECT_EQ(second.fixupKind, kCubemapBlendSmooth);

    settings.kind = kCubemapFilterCone;
    settings.levelValues[1] = 90.0f;
    const CubemapMipLevelFilter cone = ComputeCubemapMipLevelFilter(settings, 1, 2.0f);
    EXPECT_EQ(cone.coneAngle, 90.0f);
    // rho = (1/2)^(1/2), so rho^4 = 1/4.
    EXPECT_NEAR(cone.power, 6.0f, 1e-4f);
}

TEST(CubemapFilter, MipChainCopiesLevelZeroAndFiltersEachLevelFromTheLargerOne)
{
    const float colors[3][4] = {{1.0f, 0.5f, 0.25f, 1.0f}, {4.0f, 3.0f, 2.0f, 0.5f}, {9.0f, 9.0f, 9.0f, 9.0f}};
    const int sizes[3] = {32, 16, 8};
    CubemapFaceImage source[18], destination[18];
    for (int level = 0; level < 3; ++level)
        for (int face = 0; face < 6; ++face)
        {
            CubemapFaceImage& s = source[6 * level + face];
            ASSERT_TRUE(s.Init(sizes[level], sizes[level], 4));
            for (int i = 0; i < sizes[level] * sizes[level]; ++i)
                std::memcpy(s.data + 4 * i, colors[level], sizeof(colors[level]));
            ASSERT_TRUE(destination[6 * level + face].Init(sizes[level], sizes[level], 4));
        }
    // Level 0 must arrive bit for bit: one texel one step off its neighbours shows any blending.
    source[2].data[4 * 37 + 1] = std::nextafter(colors[0][1], 1.0f);

    CubemapMipFilterSettings settings;
    settings.kind = kCubemapFilterCone;
    settings.levelValues[0] = 10.0f;
    settings.levelValues[1] = 20.0f;
    settings.levelValues[2] = 40.0f;
    settings.fixupKind = kCubemapBlendLinear;
    settings.fixupWidth = 2;
    settings.firstFixupLevel = 1;
    settings.solidAngleWeighting = true;
    std::vector<float> reported;
    settings.progressCallback = [](float value, void* user) { static_cast<std::vector<float>*>(user)->push_back(value); };
    settings.userData = &reported;
    ASSERT_TRUE(FilterCubemapMipChain(source, destination, 3, settings, 1.0f));

    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::memcmp(destination[face].data, source[face].data, sizeof(float) * 32 * 32 * 4), 0) << face;
    for (int level = 1; level < 3; ++level)
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < sizes[level] * sizes[level]; ++i)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(destination[6 * level + face].data[4 * i + c], colors[level - 1][c], 1e-4f)
                        << "level " << level << " face " << face << " texel " << i;
    ASSERT_EQ(reported.size(), 12u);
    EXPECT_NEAR(reported[0], 1.0f / 3.0f + 1.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(reported.back(), 1.0f, 1e-6f);
}

TEST(CubemapFilter, MipChainRefusesLevelsThatDoNotFit)
{
    CubemapFaceImage source[12], destination[12];
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE(source[i].Init(i < 6 ? 8 : 4, i < 6 ? 8 : 4, 4));
        ASSERT_TRUE(destination[i].Init(i < 6 ? 8 : 4, i < 6 ? 8 : 4, i < 6 ? 4 : 3));
        std::fill(destination[i].data, destination[i].data + destination[i].width * destination[i].height * destination[i].channelCount, -1.0f);
    }
    CubemapMipFilterSettings settings;
    EXPECT_FALSE(FilterCubemapMipChain(source, destination, 2, settings, 1.0f));
    EXPECT_EQ(destination[0].data[0], -1.0f);
    EXPECT_FALSE(FilterCubemapMipChain(source, destination, kCubemapMipFilterMaxLevels + 1, settings, 1.0f));
}

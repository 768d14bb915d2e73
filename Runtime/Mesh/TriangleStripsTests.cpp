#include "Runtime/Mesh/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
std::vector<uint32_t> StripOf(const std::vector<uint32_t>& triangles, bool* succeeded = nullptr)
{
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    strip.push_back(99); // the output is emptied first
    const bool ok = Stripify(triangles.data(), triangles.size(), strip);
    if (succeeded != nullptr)
        *succeeded = ok;
    return std::vector<uint32_t>(strip.begin(), strip.end());
}

TEST(Stripify, SmallListsGiveTheirKnownStrips)
{
    // One triangle: the first candidate's strip is (2, 1, 0) with an odd forward length, so its
    // second and third vertices swap back to the input winding.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), StripOf({0, 1, 2}));
    // Two triangles over one edge: the first and third candidates both reach 4, the first wins.
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}), StripOf({0, 1, 2, 2, 1, 3}));
    // Two separate triangles: the second strip's first vertex is written three times after an odd one.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1, 1, 5, 5, 5, 3, 4}), StripOf({0, 1, 2, 3, 4, 5}));
    // Indices after the last whole triangle are ignored.
    EXPECT_EQ(StripOf({0, 1, 2, 2, 1, 3}), StripOf({0, 1, 2, 2, 1, 3, 7}));
}

TEST(Stripify, NoWholeTriangleOrAnEdgeOfThreeFacesFails)
{
    for (const std::vector<uint32_t>& triangles :
         {std::vector<uint32_t>{}, std::vector<uint32_t>{0}, std::vector<uint32_t>{0, 1},
          std::vector<uint32_t>{0, 1, 2, 1, 0, 3, 0, 1, 4}})
    {
        bool succeeded = true;
        EXPECT_TRUE(StripOf(triangles, &succeeded).empty()) << triangles.size();
        EXPECT_FALSE(succeeded) << triangles.size();
    }
}

TEST(StripConversion, DegeneratePositionsAreSkippedButKeepTheirParity)
{
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    EXPECT_EQ(2u, CountStripTriangles(strip, 6));
    const uint32_t strip32[] = {0, 1, 2, 2, 3, 4};
    EXPECT_EQ(2u, CountStripTriangles32(strip32, 6));
    uint16_t triangles[6];
    StripToTriangleList(strip, 6, triangles);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 2, 4}), std::vector<uint16_t>(triangles, triangles + 6));

    const uint16_t quad[] = {0, 1, 2, 3};
    const std::vector<uint32_t> expected = {0, 1, 2, 2, 1, 3};
    uint16_t sixteen[6];
    StripToTriangleList(quad, 4, sixteen);
    EXPECT_EQ(expected, std::vector<uint32_t>(sixteen, sixteen + 6));
    uint32_t widened[6];
    StripToTriangleList16To32(quad, 4, widened);
    EXPECT_EQ(expected, std::vector<uint32_t>(widened, widened + 6));
    const uint32_t quad32[] = {0, 1, 2, 3};
    uint32_t wide[6];
    StripToTriangleList32(quad32, 4, wide);
    EXPECT_EQ(expected, std::vector<uint32_t>(wide, wide + 6));

    // Appending grows the list after what it held.
    dynamic_array<uint16_t> list16(kMemTempAlloc);
    list16.push_back(7);
    AppendStripAsTriangles(quad, 4, list16);
    EXPECT_EQ((std::vector<uint16_t>{7, 0, 1, 2, 2, 1, 3}), std::vector<uint16_t>(list16.begin(), list16.end()));
    dynamic_array<uint32_t> list32(kMemTempAlloc);
    AppendStripAsTriangles32(quad32, 4, list32);
    AppendStripAsTriangles16To32(quad, 4, list32);
    EXPECT_EQ(12u, list32.size());
    EXPECT_EQ(3u, list32[11]);

    for (size_t length = 0; length < 3; ++length)
    {
        EXPECT_EQ(0u, CountStripTriangles(quad, length));
        AppendStripAsTriangles16To32(quad, length, list32);
    }
    EXPECT_EQ(12u, list32.size());
}

typedef std::array<uint32_t, 3> Triangle;

// The triangle turned so that its smallest index comes first: the same winding compares equal.
Triangle Turned(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<Triangle> SortedTriangles(const uint32_t* indices, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
        triangles.push_back(Turned(indices[i], indices[i + 1], indices[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Strips start from the least connected faces, whatever the order of the list: a chain A-B-C-D
// with E beside B, listed from the most connected face down, strips as the same faces listed from
// the least connected up (counts B 3, C 2, A, D and E 1).
TEST(Stripify, StripsStartFromTheLeastConnectedFacesWhateverTheListOrder)
{
    const Triangle a = {0, 1, 2}, b = {2, 1, 3}, c = {2, 3, 4}, d = {4, 3, 5}, e = {1, 6, 3};
    const auto listOf = [](std::initializer_list<Triangle> faces) {
        std::vector<uint32_t> list;
        for (const Triangle& face : faces)
            list.insert(list.end(), face.begin(), face.end());
        return list;
    };
    const std::vector<uint32_t> mostConnectedFirst = StripOf(listOf({b, c, a, d, e}));
    EXPECT_EQ(StripOf(listOf({a, d, e, c, b})), mostConnectedFirst);
    EXPECT_EQ(mostConnectedFirst, StripOf(listOf({a, d, e, b, c})));
}

TEST(Stripify, RandomGridsExpandBackToTheirTrianglesWithTheirWindings)
{
    std::mt19937 random(20240611);
    for (int grid = 0; grid < 40; ++grid)
    {
        const uint32_t width = 1 + random() % 12;
        const uint32_t height = 1 + random() % 12;
        std::vector<uint32_t> triangles;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                // Some cells are holes; each cell has a random diagonal.
                if (random() % 7 == 0)
                    continue;
                const uint32_t a = y * (width + 1) + x, b = a + 1, c = a + width + 1, d = c + 1;
                const std::vector<uint32_t> cell =
                    random() % 2 == 0 ? std::vector<uint32_t>{a, b, d, a, d, c} : std::vector<uint32_t>{a, b, c, b, d, c};
                triangles.insert(triangles.end(), cell.begin(), cell.end());
            }
        if (triangles.empty())
            continue;
        // Shuffled faces, each starting at a random corner.
        std::vector<Triangle> faces;
        for (size_t i = 0; i < triangles.size(); i += 3)
        {
            Triangle face = {triangles[i], triangles[i + 1], triangles[i + 2]};
            std::rotate(face.begin(), face.begin() + random() % 3, face.end());
            faces.push_back(face);
        }
        std::shuffle(faces.begin(), faces.end(), random);
        std::vector<uint32_t> input;
        for (const Triangle& face : faces)
            input.insert(input.end(), face.begin(), face.end());

        bool succeeded = false;
        const std::vector<uint32_t> strip = StripOf(input, &succeeded);
        ASSERT_TRUE(succeeded) << grid;
        const size_t count = CountStripTriangles32(strip.data(), strip.size());
        ASSERT_EQ(faces.size(), count) << grid;
        std::vector<uint32_t> expanded(3 * count);
        StripToTriangleList32(strip.data(), strip.size(), expanded.data());
        EXPECT_EQ(SortedTriangles(input.data(), input.size()), SortedTriangles(expanded.data(), expanded.size()))
            << grid << ": " << width << " x " << height;
    }
}
} // namespace

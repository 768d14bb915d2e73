#include "Platform/Crunch/CrunchDecompressor.h"

#include "Platform/Crunch/CrunchContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A container laid out by hand: header fields as given, then `blockBytes` bytes counting up.
std::vector<uint8_t> Container(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, uint32_t format, uint32_t blockBytes)
{
    std::vector<uint8_t> out = {'Z', 'C', 'R', 'N'};
    Put32(out, 1);
    Put32(out, width);
    Put32(out, height);
    Put32(out, levels);
    Put32(out, faces);
    Put32(out, format);
    Put32(out, blockBytes);
    for (uint32_t i = 0; i < blockBytes; ++i)
        out.push_back(uint8_t(i * 7 + 1));
    return out;
}

crn_texture_info QueryInfo(const std::vector<uint8_t>& data, bool& ok)
{
    crn_texture_info info = {};
    info.struct_size = sizeof(info);
    ok = crnd_get_texture_info(data.data(), uint32_t(data.size()), &info);
    return info;
}
}

TEST(CrunchStandIn, InfoOfAValidContainer)
{
    // 8 x 4, 3 levels, 2 faces of DXT5: levels of 2, 1 and 1 blocks.
    const std::vector<uint8_t> data = Container(8, 4, 3, 2, kCrunchFormatDXT5, (2 + 1 + 1) * 2 * 16);
    bool ok = false;
    const crn_texture_info info = QueryInfo(data, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(info.width, 8u);
    EXPECT_EQ(info.height, 4u);
    EXPECT_EQ(info.levels, 3u);
    EXPECT_EQ(info.faces, 2u);
    EXPECT_EQ(info.format, uint32_t(kCrunchFormatDXT5));
    EXPECT_EQ(info.bytes_per_block, 16u);

    crn_texture_info wrongSize = {};
    wrongSize.struct_size = 36;
    EXPECT_FALSE(crnd_get_texture_info(data.data(), uint32_t(data.size()), &wrongSize));
    EXPECT_FALSE(crnd_get_texture_info(data.data(), uint32_t(data.size()), nullptr));
}

TEST(CrunchStandIn, HeadersOutsideTheLimitsGetNeitherInfoNorContext)
{
    struct Case
    {
        uint32_t width, height, levels, faces, format;
    };
    const Case cases[] = {{0, 4, 1, 1, 0},     {4, 0, 1, 1, 0},      {16385, 4, 1, 1, 0}, {4, 16385, 1, 1, 0},
                          {4, 4, 0, 1, 0},
                          {4, 4, 4, 1, 0},     {65536, 1, 17, 1, 0}, {4, 4, 1, 0, 0},     {4, 4, 1, 7, 0},
                          {4, 4, 1, 1, 5},     {4, 4, 1, 1, 0xFFFFFFFF}};
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> data = Container(c.width, c.height, c.levels, c.faces, c.format, 0);
        bool ok = true;
        QueryInfo(data, ok);
        EXPECT_FALSE(ok) << c.width << "x" << c.height << " levels " << c.levels << " faces " << c.faces << " format " << c.format;
        EXPECT_EQ(crnd_unpack_begin(data.data(), uint32_t(data.size())), nullptr);
    }
    std::vector<uint8_t> foreign = Container(4, 4, 1, 1, 0, 8);
    foreign[0] = 'H';
    EXPECT_EQ(crnd_unpack_begin(foreign.data(), uint32_t(foreign.size())), nullptr);
    EXPECT_EQ(crnd_unpack_begin(nullptr, 100), nullptr);
    EXPECT_EQ(crnd_unpack_begin(foreign.data(), 31), nullptr);
}

TEST(CrunchStandIn, SidesOfTheLargestSizeAreTaken)
{
    for (const std::vector<uint32_t>& size : {std::vector<uint32_t>{16384, 4}, std::vector<uint32_t>{4, 16384}})
    {
        bool ok = false;
        const crn_texture_info info = QueryInfo(Container(size[0], size[1], 1, 1, kCrunchFormatDXT1, 0), ok);
        EXPECT_TRUE(ok) << size[0] << "x" << size[1];
        EXPECT_EQ(info.width, size[0]);
        EXPECT_EQ(info.height, size[1]);
    }
}

// A side that has run out stays one block wide on every later level, whichever side it is:
// 4 x 32 DXT1 in four levels holds 8 + 4 + 2 + 1 blocks, the last level 1 x 4 texels.
TEST(CrunchStandIn, ASideThatRunsOutKeepsOneBlockOnEveryLaterLevel)
{
    for (const std::vector<uint32_t>& size : {std::vector<uint32_t>{4, 32}, std::vector<uint32_t>{32, 4}})
    {
        const uint32_t blocks = 8 + 4 + 2 + 1;
        const std::vector<uint8_t> whole = Container(size[0], size[1], 4, 1, kCrunchFormatDXT1, blocks * 8);
        crnd_unpack_context context = crnd_unpack_begin(whole.data(), uint32_t(whole.size()));
        EXPECT_NE(context, nullptr) << size[0] << "x" << size[1];
        if (context != nullptr)
            crnd_unpack_end(context);
        // Without the last level's block the container is short.
        const std::vector<uint8_t> shorter = Container(size[0], size[1], 4, 1, kCrunchFormatDXT1, (blocks - 1) * 8);
        EXPECT_EQ(crnd_unpack_begin(shorter.data(), uint32_t(shorter.size())), nullptr) << size[0] << "x" << size[1];
    }
}

TEST(CrunchStandIn, ContextsNeedEveryBlockTheHeaderDescribes)
{
    const std::vector<uint8_t> whole = Container(4, 4, 1, 1, kCrunchFormatDXT1, 8);
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
    bool ok = false;
    QueryInfo(cut, ok);
    EXPECT_TRUE(ok) << "the info reads the header alone";
    EXPECT_EQ(crnd_unpack_begin(cut.data(), uint32_t(cut.size())), nullptr);
    // A header whose block count disagrees with its fields.
    const std::vector<uint8_t> lying = Container(4, 4, 1, 1, kCrunchFormatDXT1, 16);
    EXPECT_EQ(crnd_unpack_begin(lying.data(), uint32_t(lying.size())), nullptr);
    crnd_unpack_context context = crnd_unpack_begin(whole.data(), uint32_t(whole.size()));
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(crnd_unpack_end(context));
    EXPECT_FALSE(crnd_unpack_end(nullptr));
}

TEST(CrunchStandIn, LevelsAreWrittenAtTheRowPitchAndNeverPastTheDestination)
{
    // 8 x 8 DXT1, 2 levels, 1 face: level 0 has 2 x 2 blocks (16 bytes a row), level 1 one block.
    const std::vector<uint8_t> data = Container(8, 8, 2, 1, kCrunchFormatDXT1, 4 * 8 + 8);
    crnd_unpack_context context = crnd_unpack_begin(data.data(), uint32_t(data.size()));
    ASSERT_NE(context, nullptr);

    std::vector<uint8_t> level(2 * 24, 0xEE);
    void* faces[6] = {level.data()};
    // A pitch of 24 leaves 8 bytes between the rows of blocks untouched.
    ASSERT_TRUE(crnd_unpack_level(context, faces, uint32_t(level.size()) - 8, 24, 0));
    EXPECT_EQ(memcmp(level.data(), &data[32], 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(level.begin() + 16, level.begin() + 24), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(memcmp(level.data() + 24, &data[32 + 16], 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(level.begin() + 40, level.end()), std::vector<uint8_t>(8, 0xEE));

    std::vector<uint8_t> small(8, 0xEE);
    void* smallFaces[6] = {small.data()};
    ASSERT_TRUE(crnd_unpack_level(context, smallFaces, 8, 8, 1));
    EXPECT_EQ(memcmp(small.data(), &data[32 + 32], 8), 0);

    // Refusals: a pitch below one row, a destination below the rows, a level past the data or the
    // kit's limit, a missing face pointer.
    std::vector<uint8_t> untouched(64, 0xEE);
    void* untouchedFaces[6] = {untouched.data()};
    void* noFaces[6] = {};
    EXPECT_FALSE(crnd_unpack_level(context, untouchedFaces, 64, 15, 0));
    EXPECT_FALSE(crnd_unpack_level(context, untouchedFaces, 31, 16, 0));
    EXPECT_FALSE(crnd_unpack_level(context, untouchedFaces, 64, 16, 2));
    EXPECT_FALSE(crnd_unpack_level(context, untouchedFaces, 64, 16, 16));
    EXPECT_FALSE(crnd_unpack_level(context, noFaces, 64, 16, 0));
    EXPECT_FALSE(crnd_unpack_level(context, nullptr, 64, 16, 0));
    EXPECT_FALSE(crnd_unpack_level(nullptr, untouchedFaces, 64, 16, 0));
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
    EXPECT_TRUE(crnd_unpack_end(context));
}

TEST(CrunchStandIn, EveryFaceOfALevelIsWritten)
{
    // 4 x 4 DXT5, 1 level, 6 faces of 16 bytes; a caller with room for five faces is refused.
    const std::vector<uint8_t> data = Container(4, 4, 1, 6, kCrunchFormatDXT5, 6 * 16);
    crnd_unpack_context context = crnd_unpack_begin(data.data(), uint32_t(data.size()));
    ASSERT_NE(context, nullptr);
    std::vector<std::vector<uint8_t>> faces(6, std::vector<uint8_t>(16, 0));
    void* pointers[6];
    for (int f = 0; f < 6; ++f)
        pointers[f] = faces[f].data();
    ASSERT_TRUE(crnd_unpack_level(context, pointers, 16, 16, 0));
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(memcmp(faces[f].data(), &data[32 + f * 16], 16), 0) << f;
    pointers[5] = nullptr;
    EXPECT_FALSE(crnd_unpack_level(context, pointers, 16, 16, 0));
    EXPECT_TRUE(crnd_unpack_end(context));
}

// Rich-text markup: the records of each tag form, the values of colours, sizes, materials and quads,
// texts that are no tags, and markup that does not nest leaving the text plain.
#include "Runtime/TextRendering/RichTextMarkup.h"

#include "Runtime/TextRendering/TextFormatRecord.h"
#include "Runtime/Utilities/UTF16Buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace rich_text_markup_tests
{
std::vector<UTF16> Units(const char* text)
{
    std::vector<UTF16> units;
    for (const char* c = text; *c != '\0'; ++c)
        units.push_back(static_cast<uint8_t>(*c));
    return units;
}

struct MarkupCase
{
    const char* text;
    std::vector<TextFormatRecord> records;
};

const ColorRGBA32 kWhite(255, 255, 255, 255);
const ColorRGBA32 kRed(255, 0, 0, 255);

std::vector<MarkupCase> MarkupCases()
{
    return {
        {"<b>x</b>", {{.start = 0, .length = 3, .flags = 0x1}, {.start = 4, .length = 4, .flags = 0x8001}}},
        {"<B>x</B>", {{.start = 0, .length = 3, .flags = 0x1}, {.start = 4, .length = 4, .flags = 0x8001}}},
        {"<i>x</i>", {{.start = 0, .length = 3, .flags = 0x2}, {.start = 4, .length = 4, .flags = 0x8002}}},
        // Colours: a name, a quoted hexadecimal form with alpha, an unknown name, a bare pair of quotes.
        {"<color=red>r</color>",
         {{.start = 0, .length = 11, .color = kRed, .flags = 0x4}, {.start = 12, .length = 8, .flags = 0x8004}}},
        {"<COLOR=RED>r</COLOR>",
         {{.start = 0, .length = 11, .color = kRed, .flags = 0x4}, {.start = 12, .length = 8, .flags = 0x8004}}},
        {"<color='#ff000080'>a</color>",
         {{.start = 0, .length = 19, .color = ColorRGBA32(255, 0, 0, 128), .flags = 0x4},
          {.start = 20, .length = 8, .flags = 0x8004}}},
        {"<color=\"#00f\">a</color>",
         {{.start = 0, .length = 14, .color = ColorRGBA32(0, 0, 255, 255), .flags = 0x4},
          {.start = 15, .length = 8, .flags = 0x8004}}},
        {"<color=nosuch>a</color>",
         {{.start = 0, .length = 14, .color = kWhite, .flags = 0x4}, {.start = 15, .length = 8, .flags = 0x8004}}},
        {"<color=\"\">a</color>",
         {{.start = 0, .length = 10, .color = kWhite, .flags = 0x4}, {.start = 11, .length = 8, .flags = 0x8004}}},
        // Sizes: digits up to the first other character, none at all, no "=", and saturation.
        {"<size=20px>a</size>",
         {{.start = 0, .length = 11, .size = 20, .flags = 0x8}, {.start = 12, .length = 7, .flags = 0x8008}}},
        {"<size= -7>a</size>",
         {{.start = 0, .length = 10, .size = -7, .flags = 0x8}, {.start = 11, .length = 7, .flags = 0x8008}}},
        {"<size=>a</size>",
         {{.start = 0, .length = 7, .size = 0, .flags = 0x8}, {.start = 8, .length = 7, .flags = 0x8008}}},
        {"<size>a</size>",
         {{.start = 0, .length = 6, .size = 0, .flags = 0x8}, {.start = 7, .length = 7, .flags = 0x8008}}},
        {"<size=99999999999>a</size>",
         {{.start = 0, .length = 18, .size = INT32_MAX, .flags = 0x8}, {.start = 19, .length = 7, .flags = 0x8008}}},
        {"<size=-99999999999>a</size>",
         {{.start = 0, .length = 19, .size = INT32_MIN, .flags = 0x8}, {.start = 20, .length = 7, .flags = 0x8008}}},
        {"<material=2>m</material>",
         {{.start = 0, .length = 12, .material = 2, .flags = 0x10}, {.start = 13, .length = 11, .flags = 0x8010}}},
        // Names fold at both ends of the alphabet: the "A" of "MATERIAL" and the "Z" of "SIZE".
        {"<MATERIAL=2>m</MATERIAL>",
         {{.start = 0, .length = 12, .material = 2, .flags = 0x10}, {.start = 13, .length = 11, .flags = 0x8010}}},
        {"<SIZE=20>a</SIZE>",
         {{.start = 0, .length = 9, .size = 20, .flags = 0x8}, {.start = 10, .length = 7, .flags = 0x8008}}},
        // Quads open and close themselves; every attribute value stops at a space.
        {"<quad material=1 size=20 x=0.25 y=0.5 width=0.75 height=2>",
         {{.start = 0, .length = 58, .size = 20, .material = 1, .quadX = 0.25f, .quadY = 0.5f,
           .quadWidth = 0.75f, .quadHeight = 2.0f, .flags = 0x38},
          {.start = 0, .length = 0, .size = 20, .material = 1, .quadX = 0.25f, .quadY = 0.5f,
           .quadWidth = 0.75f, .quadHeight = 2.0f, .flags = 0x8038}}},
        {"<quad>", {{.start = 0, .length = 6, .flags = 0x20}, {.start = 0, .length = 0, .flags = 0x8020}}},
        // An unreadable coordinate keeps its default; "b" as an attribute carries nothing.
        {"<quad color=#00ff00 x=oops b=1>",
         {{.start = 0, .length = 31, .color = ColorRGBA32(0, 255, 0, 255), .flags = 0x24},
          {.start = 0, .length = 0, .color = ColorRGBA32(0, 255, 0, 255), .flags = 0x8024}}},
        {"<b><quad size=8>x</b>",
         {{.start = 0, .length = 3, .flags = 0x1},
          {.start = 3, .length = 13, .size = 8, .flags = 0x28},
          {.start = 3, .length = 0, .size = 8, .flags = 0x8028},
          {.start = 17, .length = 4, .flags = 0x8001}}},
        // A quad the text ends inside covers one unit past the end.
        {"<quad size=4", {{.start = 0, .length = 13, .size = 4, .flags = 0x28},
                          {.start = 0, .length = 0, .size = 4, .flags = 0x8028}}},
        // A "=" after "b" ends the tag there: "1>" stays text.
        {"<b=1>x</b>", {{.start = 0, .length = 3, .flags = 0x1}, {.start = 6, .length = 4, .flags = 0x8001}}},
        // No tags: "<" then a space, "b" then a space (only "quad" takes one), "<b" at the very end.
        {"< b><i>x</i>", {{.start = 4, .length = 3, .flags = 0x2}, {.start = 8, .length = 4, .flags = 0x8002}}},
        {"<b ><i>x</i>", {{.start = 4, .length = 3, .flags = 0x2}, {.start = 8, .length = 4, .flags = 0x8002}}},
        {"<i>x</i><b", {{.start = 0, .length = 3, .flags = 0x2}, {.start = 4, .length = 4, .flags = 0x8002}}},
        // A closing tag takes no "=", and a name must end where the tag does.
        {"<i>x</b=1></i>", {{.start = 0, .length = 3, .flags = 0x2}, {.start = 10, .length = 4, .flags = 0x8002}}},
        {"<bold></bold>", {}},
        // Markup that does not nest: crossed, left open, closed without opening, a closing quad, an
        // attribute name used as a tag.
        {"<b><i>x</b></i>", {}},
        {"<b>x", {}},
        {"x</b>", {}},
        {"<quad></quad>", {}},
        {"<x>a</x>", {}},
        {"<width=3>a", {}},
        {"<color=red>a</b>", {}},
    };
}

TEST(RichTextMarkup, ReadRichTextTagsGivesTheRecordsOfEachForm)
{
    for (const MarkupCase& c : MarkupCases())
    {
        SCOPED_TRACE(c.text);
        const std::vector<UTF16> text = Units(c.text);
        dynamic_array<TextFormatRecord> records(kMemTest);
        ReadRichTextTags(text.data(), static_cast<int32_t>(text.size()), records);
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            SCOPED_TRACE(i);
            const TextFormatRecord& r = records[i];
            const TextFormatRecord& e = c.records[i];
            EXPECT_EQ(r.start, e.start);
            EXPECT_EQ(r.length, e.length);
            EXPECT_EQ(r.flags, e.flags);
            EXPECT_EQ(r.color.GetUInt32(), e.color.GetUInt32());
            EXPECT_EQ(r.size, e.size);
            EXPECT_EQ(r.material, e.material);
            EXPECT_EQ(r.quadX, e.quadX);
            EXPECT_EQ(r.quadY, e.quadY);
            EXPECT_EQ(r.quadWidth, e.quadWidth);
            EXPECT_EQ(r.quadHeight, e.quadHeight);
        }
    }
}

TEST(RichTextMarkup, ReadingReplacesEarlierRecordsAndFreesThemWhenTheTagsDoNotNest)
{
    UTF16Buffer text;
    text.SetText("<i>a</i>");
    dynamic_array<TextFormatRecord> records(kMemTest);
    ReadRichTextTags(text, records);
    ReadRichTextTags(text, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].flags, 0x2u);

    text.SetText("<i>a");
    ReadRichTextTags(text, records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(records.capacity(), 0u);

    UTF16Buffer empty;
    ReadRichTextTags(empty, records);
    EXPECT_TRUE(records.empty());
}

TEST(RichTextMarkup, NamesAndValuesAreReadByTheLowByteOfEachUnit)
{
    // 0x162 and 0x172 have the low bytes of "b" and "r"; a "<" of another page is no tag.
    const std::vector<UTF16> text = {'<', 0x162, '>', 'x', '<', '/', 'b', '>', '<', 0x13C, 'i', '>'};
    dynamic_array<TextFormatRecord> records(kMemTest);
    ReadRichTextTags(text.data(), static_cast<int32_t>(text.size()), records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].flags, 0x1u);
    EXPECT_EQ(records[1].start, 4);

    const std::vector<UTF16> colour = {'<', 'c', 'o', 'l', 'o', 'r', '=', 0x172, 'e', 'd', '>', '<', '/',
                                       'c', 'o', 'l', 'o', 'r', '>'};
    ReadRichTextTags(colour.data(), static_cast<int32_t>(colour.size()), records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].color.GetUInt32(), kRed.GetUInt32());
}

TEST(RichTextMarkup, TagPiecesMoveThePositionOnlyOnAMatch)
{
    const std::vector<UTF16> text = Units("<quad x='1 2'>");
    const int32_t length = static_cast<int32_t>(text.size());

    int32_t position = 1;
    bool closing = true;
    EXPECT_EQ(MatchTag(text.data(), length, position, closing), kRichTextNone);
    EXPECT_EQ(position, 1);
    position = 0;
    EXPECT_EQ(MatchTag(text.data(), length, position, closing), kRichTextQuad);
    EXPECT_EQ(position, 5);
    EXPECT_FALSE(closing);

    EXPECT_EQ(MatchTagAttribute(text.data(), length, position), kRichTextNone);
    position = 6;
    EXPECT_EQ(MatchTagAttribute(text.data(), length, position), kRichTextX);
    EXPECT_EQ(position, 7);

    // Stopping at the space leaves an unbalanced quote, which stays; reading on keeps the space.
    int32_t valuePosition = position;
    EXPECT_EQ(ReadTagValue(text.data(), length, valuePosition, true), "'1");
    EXPECT_EQ(valuePosition, 10);
    valuePosition = position;
    EXPECT_EQ(ReadTagValue(text.data(), length, valuePosition, false), "1 2");
    EXPECT_EQ(valuePosition, 13);
    valuePosition = 6;
    EXPECT_EQ(ReadTagValue(text.data(), length, valuePosition, false), "");
    EXPECT_EQ(valuePosition, 6);
}

// Quotes come off a value of more than two characters whose ends are the same quote; a value of
// two quotes keeps them.
TEST(RichTextMarkup, OnlyValuesLongerThanTwoCharactersLoseTheirQuotes)
{
    const struct
    {
        const char* text;
        const char* value;
    } cases[] = {{"=\"a\"", "a"}, {"='a'", "a"}, {"=\"\"", "\"\""}, {"=''", "''"}, {"='a\"", "'a\""}, {"=\"ab", "\"ab"}};
    for (const auto& c : cases)
    {
        const std::vector<UTF16> text = Units(c.text);
        int32_t position = 0;
        EXPECT_EQ(ReadTagValue(text.data(), static_cast<int32_t>(text.size()), position, false), c.value) << c.text;
        EXPECT_EQ(position, static_cast<int32_t>(text.size())) << c.text;
    }
}

TEST(RichTextMarkup, TagsAreBalancedNeedsEqualKindAndAttributesInnermostFirst)
{
    auto record = [](uint32_t flags) {
        TextFormatRecord r;
        r.flags = flags;
        return r;
    };
    struct BalanceCase
    {
        std::vector<uint32_t> flags;
        bool balanced;
    };
    const BalanceCase cases[] = {
        {{}, true},
        {{0x1, 0x2, 0x8002, 0x8001}, true},
        {{0x1, 0x2, 0x8001, 0x8002}, false},
        {{0x28, 0x8028}, true},
        {{0x28, 0x8020}, false},
        {{0x8001}, false},
        {{0x1}, false},
    };
    for (const BalanceCase& c : cases)
    {
        dynamic_array<TextFormatRecord> records(kMemTest);
        for (uint32_t flags : c.flags)
            records.push_back(record(flags));
        EXPECT_EQ(TagsAreBalanced(records), c.balanced) << c.flags.size();
    }
}
} // namespace rich_text_markup_tests

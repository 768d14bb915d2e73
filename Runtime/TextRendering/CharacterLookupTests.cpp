// Character lookup: the key order of the table, the keys of static and dynamic fonts with their case
// conversion, size limit and warnings, and the rebuild of a static font's table.
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/TextRendering/CharacterLookup.h"

using namespace FontTestSupport;

namespace character_lookup_tests
{
CharacterInfo Record(uint32_t index, int32_t size, uint32_t style, float scale, float advance)
{
    CharacterInfo info;
    info.index = index;
    info.size = size;
    info.style = style;
    info.scale = scale;
    info.advance = advance;
    info.vert = Rectf(1.0f, 2.0f, 3.0f, -4.0f);
    info.uv = Rectf(0.5f, 0.25f, 0.125f, -0.0625f);
    return info;
}

class CharacterLookupTest : public FontTest
{
protected:
    // A static font of size 16 whose table starts at the space and holds "A" and "a".
    Font* MakeStaticFont()
    {
        Font* font = MakeFont();
        font->m_FontSize = 16;
        FontImpl& impl = *font->GetImpl();
        impl.m_AsciiStartOffset = 32;
        impl.m_CharacterRects.push_back(Record('A' - 32, 0, 0, 1.0f, 7.0f));
        impl.m_CharacterRects.push_back(Record('a' - 32, 0, 0, 1.0f, 5.0f));
        impl.RebuildCharacterLookup();
        return font;
    }
};

TEST_F(CharacterLookupTest, AStaticFontFindsItsOwnSizeAndWarnsOfOtherSizesAndStyles)
{
    Font* font = MakeStaticFont();
    FontImpl& impl = *font->GetImpl();
    const struct
    {
        const char* what;
        int32_t size;
        uint32_t style;
        float advance;
        uint32_t warnings;
    } cases[] = {
        {"size 0", 0, 0, 7.0f, 0},
        {"its own size", 16, 0, 7.0f, 0},
        {"another size", 20, 0, 0.0f, kFontWarningSizeOnStaticFont},
        {"a style", 16, 2, 7.0f, kFontWarningStyleOnStaticFont},
        {"both", 12, 1, 0.0f, kFontWarningSizeOnStaticFont | kFontWarningStyleOnStaticFont},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        uint32_t warnings = 0;
        EXPECT_EQ(row.advance, impl.GetCharacterAdvance('A', row.size, row.style, 1.0f, &warnings));
        EXPECT_EQ(row.warnings, warnings);
        Rectf vert, uv;
        bool flipped = true;
        impl.GetCharacterRenderInfo('A', row.size, row.style, 1.0f, vert, uv, flipped, nullptr);
        EXPECT_EQ(row.advance != 0.0f, vert == Rectf(1.0f, 2.0f, 3.0f, -4.0f));
        EXPECT_EQ(row.advance != 0.0f, uv == Rectf(0.5f, 0.25f, 0.125f, -0.0625f));
        if (row.advance == 0.0f)
        {
            EXPECT_TRUE(vert == Rectf(0.0f, 0.0f, 0.0f, 0.0f));
            EXPECT_FALSE(flipped);
        }
    }
    // The record read from the table got the font's size and kept index 33.
    EXPECT_EQ(33u, impl.m_CharacterLookup[0].index);
    EXPECT_EQ(16, impl.m_CharacterLookup[0].size);
    EXPECT_TRUE(impl.HasCharacter('A', 0));
    EXPECT_TRUE(impl.HasCharacter('A', 16));
    EXPECT_FALSE(impl.HasCharacter('A', 20));
    EXPECT_FALSE(impl.HasCharacter('B', 16));
    // Tracking scales every advance.
    impl.m_Tracking = 1.5f;
    EXPECT_EQ(10.5f, impl.GetCharacterAdvanceUnscaled('A', 16, 0));
}

TEST_F(CharacterLookupTest, CaseConversionLooksUpTheLowByteAsASignedByte)
{
    Font* font = MakeStaticFont();
    FontImpl& impl = *font->GetImpl();
    // The ends of both alphabets and their neighbours, which no conversion touches.
    impl.m_CharacterRects.push_back(Record('Z' - 32, 0, 0, 1.0f, 8.0f));
    impl.m_CharacterRects.push_back(Record('z' - 32, 0, 0, 1.0f, 6.0f));
    impl.m_CharacterRects.push_back(Record('@' - 32, 0, 0, 1.0f, 3.0f));
    impl.m_CharacterRects.push_back(Record('[' - 32, 0, 0, 1.0f, 2.0f));
    impl.m_CharacterRects.push_back(Record('`' - 32, 0, 0, 1.0f, 4.0f));
    impl.m_CharacterRects.push_back(Record('{' - 32, 0, 0, 1.0f, 9.0f));
    impl.RebuildCharacterLookup();
    const struct
    {
        int32_t convertCase;
        int32_t character;
        float advance;
    } cases[] = {
        {kFontConvertCaseUpper, 'a', 7.0f},  {kFontConvertCaseUpper, 'A', 7.0f}, {kFontConvertCaseUpper, 0x0161, 7.0f},
        {kFontConvertCaseUpper, 200, 0.0f},  {kFontConvertCaseUpper, 0x0141, 7.0f}, {kFontConvertCaseLower, 'A', 5.0f},
        {kFontConvertCaseLower, 'a', 5.0f},  {kFontConvertCaseNone, 0x0161, 0.0f}, {kFontConvertCaseNone, 'a', 5.0f},
        {kFontConvertCaseUpper, 'z', 8.0f},  {kFontConvertCaseUpper, '`', 4.0f}, {kFontConvertCaseUpper, '{', 9.0f},
        {kFontConvertCaseLower, 'Z', 6.0f},  {kFontConvertCaseLower, '@', 3.0f}, {kFontConvertCaseLower, '[', 2.0f},
    };
    for (const auto& row : cases)
    {
        impl.m_ConvertCase = row.convertCase;
        EXPECT_EQ(row.advance, impl.GetCharacterAdvance(row.character, 0, 0, 1.0f, nullptr))
            << row.convertCase << " " << row.character;
    }
    // Code 200 becomes -56: a record under index -56 - 32 is what it would find.
    impl.m_ConvertCase = kFontConvertCaseUpper;
    impl.InsertCharacterLookup(Record(static_cast<uint32_t>(-56 - 32), 16, 0, 1.0f, 9.0f));
    EXPECT_EQ(9.0f, impl.GetCharacterAdvance(200, 0, 0, 1.0f, nullptr));
}

TEST_F(CharacterLookupTest, ADynamicFontsKeyHoldsTheSizeStyleAndScaleOfTheRequest)
{
    Font* font = MakeFont();
    font->m_FontSize = 12;
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.InsertCharacterLookup(Record('x', 12, 0, 1.0f, 6.0f));
    impl.InsertCharacterLookup(Record('x', 500, 0, 1.0f, 8.0f));
    const struct
    {
        int32_t size;
        uint32_t style;
        float scale;
        float advance;
    } cases[] = {{12, 0, 1.0f, 6.0f}, {12, 0, 2.0f, 0.0f}, {13, 0, 1.0f, 0.0f}, {0, 0, 1.0f, 6.0f},
                 {12, 1, 1.0f, 0.0f}, {700, 0, 1.0f, 8.0f}, {500, 0, 1.0f, 8.0f}};
    for (const auto& row : cases)
    {
        uint32_t warnings = 0;
        EXPECT_EQ(row.advance, impl.GetCharacterAdvance('x', row.size, row.style, row.scale, &warnings))
            << row.size << " " << row.style << " " << row.scale;
        EXPECT_EQ(0u, warnings);
    }
    font->m_FontSize = 14;
    EXPECT_EQ(0.0f, impl.GetCharacterAdvance('x', 0, 0, 1.0f, nullptr));
    // A dynamic font has every code from 32 on, whatever its table or faces hold.
    EXPECT_TRUE(impl.HasCharacter(' ', 0));
    EXPECT_TRUE(impl.HasCharacter(0x4E00, 0));
    EXPECT_FALSE(impl.HasCharacter('\n', 0));
    EXPECT_FALSE(impl.HasCharacter(31, 0));
}

TEST_F(CharacterLookupTest, TheTableOrdersIndexSizeAscendingStyleDescendingScaleAscending)
{
    Font* font = MakeFont();
    FontImpl& impl = *font->GetImpl();
    impl.InsertCharacterLookup(Record(5, 12, 0, 2.0f, 1.0f));
    impl.InsertCharacterLookup(Record(5, 12, 1, 1.0f, 2.0f));
    impl.InsertCharacterLookup(Record(5, 12, 3, 1.0f, 3.0f));
    impl.InsertCharacterLookup(Record(5, 12, 0, 1.0f, 4.0f));
    impl.InsertCharacterLookup(Record(5, 11, 0, 1.0f, 5.0f));
    impl.InsertCharacterLookup(Record(4, 20, 0, 1.0f, 6.0f));
    impl.InsertCharacterLookup(Record(0xFFFFFFF0u, 1, 0, 1.0f, 7.0f));
    // An equal key is not inserted again and the stored record is not overwritten.
    const CharacterInfo& kept = impl.InsertCharacterLookup(Record(5, 12, 3, 1.0f, 99.0f));
    EXPECT_EQ(3.0f, kept.advance);
    std::vector<float> order;
    for (const CharacterInfo& info : impl.m_CharacterLookup)
        order.push_back(info.advance);
    EXPECT_EQ((std::vector<float>{6.0f, 5.0f, 3.0f, 2.0f, 4.0f, 1.0f, 7.0f}), order);
}

TEST_F(CharacterLookupTest, TheRebuildNumbersRecordsAndKeepsTheFirstOfEqualKeys)
{
    Font* font = MakeFont();
    font->m_FontSize = 10;
    FontImpl& impl = *font->GetImpl();
    impl.m_CharacterRects.resize(2);
    impl.m_CharacterRects.push_back(Record(7, 0, 0, 1.0f, 1.0f));
    impl.m_CharacterRects.push_back(Record(7, 10, 0, 1.0f, 2.0f));
    impl.RebuildCharacterLookup();
    // Positions became indices, size 0 the font's size, written back into the table.
    EXPECT_EQ(0u, impl.m_CharacterRects[0].index);
    EXPECT_EQ(1u, impl.m_CharacterRects[1].index);
    EXPECT_EQ(10, impl.m_CharacterRects[2].size);
    ASSERT_EQ(4u, impl.m_CharacterRects.size());
    ASSERT_EQ(3u, impl.m_CharacterLookup.size());
    EXPECT_EQ(1.0f, impl.GetCharacterAdvance(7, 10, 0, 1.0f, nullptr));
}

TEST_F(CharacterLookupTest, FoundGlyphsAreStampedWithTheCurrentFrame)
{
    StartFrames();
    NextFrame();
    NextFrame();
    Font* font = MakeStaticFont();
    FontImpl& impl = *font->GetImpl();
    EXPECT_EQ(0, impl.m_CharacterLookup[0].lastUsedFrame);
    EXPECT_TRUE(impl.HasCharacterInTexture('A', 16, 0, 1.0f, nullptr));
    EXPECT_EQ(2, impl.m_CharacterLookup[0].lastUsedFrame);
    NextFrame();
    EXPECT_TRUE(impl.HasCharacter('A', 16));
    EXPECT_EQ(3, impl.m_CharacterLookup[0].lastUsedFrame);
    EXPECT_FALSE(impl.HasCharacterInTexture('B', 16, 0, 1.0f, nullptr));
}
} // namespace character_lookup_tests

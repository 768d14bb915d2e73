// A dynamic font's texture: character requests with sizes, styles and markup, the reset that keeps
// this frame's glyphs, growth up to the device's maximum, the storage made again on resets, and the
// text mesh rebuild with its nesting.
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/TextRendering/TextFormatRecord.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <functional>

using namespace FontTestSupport;

namespace dynamic_font_texture_tests
{
bool Request(Font& font, const char* text, int32_t size, uint32_t style = 0,
             const dynamic_array<TextFormatRecord>* markup = nullptr, float scale = 1.0f)
{
    const std::vector<uint16_t> units = Utf16(text);
    return font.GetImpl()->RequestCharacters(units.data(), static_cast<int32_t>(units.size()), size, scale, style, markup);
}

bool Has(Font& font, uint16_t character, int32_t size, uint32_t style = 0, float scale = 1.0f)
{
    return font.GetImpl()->HasCharacterInTexture(character, size, style, scale, nullptr);
}

TextFormatRecord Markup(int32_t start, int32_t length, uint32_t flags, int32_t size = 0)
{
    TextFormatRecord record;
    record.start = start;
    record.length = length;
    record.flags = flags;
    record.size = size;
    return record;
}

// What the installed text mesh rebuild does: counted, and a callback tests give it.
int g_TextMeshRebuilds = 0;
std::function<void()>* g_OnTextMeshRebuild = nullptr;
void CountTextMeshRebuild()
{
    ++g_TextMeshRebuilds;
    if (g_OnTextMeshRebuild != nullptr)
        (*g_OnTextMeshRebuild)();
}

class DynamicFontTextureTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        g_TextMeshRebuilds = 0;
        g_OnTextMeshRebuild = nullptr;
        SetTextMeshRebuildFunction(&CountTextMeshRebuild);
        m_Font = MakeDynamicFont(kDejaVuSans, 16);
        ASSERT_NE(nullptr, m_Font);
        g_TextMeshRebuilds = 0;
    }
    void TearDown() override
    {
        g_OnTextMeshRebuild = nullptr;
        FontTest::TearDown();
    }
    size_t GlyphUploads() const { return m_Device.subUploads.size(); }

    Font* m_Font = nullptr;
};

TEST_F(DynamicFontTextureTest, AStaticFontAnswersAtOnceAndChangesNothing)
{
    Font* font = MakeFont();
    font->GetImpl()->m_CharacterRects.push_back(CharacterInfo());
    const size_t uploads = GlyphUploads();
    EXPECT_TRUE(Request(*font, "abc", 16));
    EXPECT_TRUE(font->GetImpl()->ResetTexture());
    EXPECT_EQ(1u, font->GetImpl()->m_CharacterRects.size());
    EXPECT_EQ(uploads, GlyphUploads());
}

TEST_F(DynamicFontTextureTest, EachDistinctGlyphIsRenderedOnce)
{
    const size_t uploads = GlyphUploads();
    EXPECT_TRUE(Request(*m_Font, "aa", 16));
    EXPECT_EQ(1u, m_Font->GetImpl()->m_CharacterRects.size());
    EXPECT_EQ(uploads + 1, GlyphUploads());
    EXPECT_TRUE(Request(*m_Font, "aaa", 0));
    EXPECT_EQ(1u, m_Font->GetImpl()->m_CharacterRects.size());
    EXPECT_EQ(uploads + 1, GlyphUploads());
    EXPECT_EQ(0, g_TextMeshRebuilds);
}

// Size 0 is the font's; sizes stop at 500; control characters are never rendered or recorded.
TEST_F(DynamicFontTextureTest, RequestsTakeTheFontsSizeStopAt500AndSkipControlCharacters)
{
    // The texture grows from empty to take the one large glyph.
    EXPECT_TRUE(Request(*m_Font, "c", 700));
    EXPECT_TRUE(Has(*m_Font, 'c', 500));
    EXPECT_EQ(500, m_Font->GetImpl()->m_CharacterRects.back().size);
    EXPECT_TRUE(Request(*m_Font, "b", 0));
    EXPECT_TRUE(Has(*m_Font, 'b', 16));
    const size_t records = m_Font->GetImpl()->m_CharacterRects.size();
    EXPECT_TRUE(Request(*m_Font, "\n\t\r\x01", 16));
    EXPECT_EQ(records, m_Font->GetImpl()->m_CharacterRects.size());
    EXPECT_FALSE(Has(*m_Font, '\n', 16));
}

// "<b>x</b>y<size=20>z</size>": the tags' own characters are not requested; x is bold, z is size 20.
TEST_F(DynamicFontTextureTest, MarkupSetsTheStyleAndSizeOfTheCharactersItCovers)
{
    dynamic_array<TextFormatRecord> markup(kMemTest);
    markup.push_back(Markup(0, 3, kTextFormatBold));
    markup.push_back(Markup(4, 4, kTextFormatBold | kTextFormatClosing));
    markup.push_back(Markup(9, 9, kTextFormatSize, 20));
    markup.push_back(Markup(19, 7, kTextFormatSize | kTextFormatClosing));
    EXPECT_TRUE(Request(*m_Font, "<b>x</b>y<size=20>z</size>", 0, 0, &markup));
    EXPECT_TRUE(Has(*m_Font, 'x', 16, kFontStyleBold));
    EXPECT_FALSE(Has(*m_Font, 'x', 16, 0));
    EXPECT_TRUE(Has(*m_Font, 'y', 16, 0));
    EXPECT_TRUE(Has(*m_Font, 'z', 20, 0));
    for (char tagCharacter : {'<', 'b', '/', '>', 's', 'i', 'e', '='})
        EXPECT_FALSE(Has(*m_Font, static_cast<uint16_t>(tagCharacter), 16, 0)) << tagCharacter;
    EXPECT_EQ(3u, m_Font->GetImpl()->m_CharacterRects.size());
    // Closing more than was opened keeps the request's own style, and a record of negative length
    // covers nothing.
    dynamic_array<TextFormatRecord> unbalanced(kMemTest);
    unbalanced.push_back(Markup(0, 1, kTextFormatClosing));
    unbalanced.push_back(Markup(1, -5, kTextFormatClosing));
    unbalanced.push_back(Markup(1, -5, kTextFormatSize, 30));
    const size_t before = m_Font->GetImpl()->m_CharacterRects.size();
    EXPECT_TRUE(Request(*m_Font, "|w", 0, kFontStyleItalic, &unbalanced));
    EXPECT_TRUE(Has(*m_Font, 'w', 30, kFontStyleItalic));
    EXPECT_EQ(before + 1, m_Font->GetImpl()->m_CharacterRects.size());
}

// When the texture is full, the glyphs of earlier frames go and those of this frame are packed again
// with the new ones; scripts and text meshes hear of it once.
TEST_F(DynamicFontTextureTest, AFullTextureKeepsThisFramesGlyphsAndDropsEarlierOnes)
{
    StartFrames();
    NextFrame();
    EXPECT_TRUE(Request(*m_Font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 16));
    NextFrame();
    EXPECT_TRUE(Request(*m_Font, "Hi", 16));
    const int32_t width = m_Font->GetImpl()->m_TexWidth;
    EXPECT_EQ(0, g_TextMeshRebuilds);
    EXPECT_TRUE(Request(*m_Font, "abcdefghijklmnopqrstuvwxyz", 90));
    EXPECT_EQ(1, g_TextMeshRebuilds);
    EXPECT_TRUE(Has(*m_Font, 'H', 16));
    EXPECT_TRUE(Has(*m_Font, 'i', 16));
    EXPECT_FALSE(Has(*m_Font, 'A', 16));
    EXPECT_FALSE(Has(*m_Font, 'Z', 16));
    for (char c = 'a'; c <= 'z'; ++c)
        EXPECT_TRUE(Has(*m_Font, static_cast<uint16_t>(c), 90)) << c;
    // Every glyph in the table has pixels in the texture where its rectangle says.
    EXPECT_GE(m_Font->GetImpl()->m_TexWidth, width);
    const TextureMirrorDevice::Level* level = LevelOf(*m_Font);
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(m_Font->GetImpl()->m_TexWidth, level->width);
    EXPECT_EQ(m_Font->GetImpl()->m_TexHeight, level->height);
    EXPECT_EQ(0, m_Device.outsideWrites);
}

TEST_F(DynamicFontTextureTest, GrowthDoublesTheSmallerSideAndNeverShrinksTheCell)
{
    FontImpl& impl = *m_Font->GetImpl();
    impl.m_CellSize = 64;
    // The cell becomes P(4 x the glyph's pixel size), at most the width, and never smaller.
    const struct
    {
        int32_t glyph;
        int32_t width, height, cell;
    } steps[] = {{10, 256, 512, 64},    {300, 512, 512, 512},    {10, 512, 1024, 512},   {10, 1024, 1024, 512},
                 {10, 1024, 2048, 512}, {10, 2048, 2048, 512},   {10, 2048, 4096, 512},  {1000, 4096, 4096, 4096}};
    for (const auto& step : steps)
    {
        impl.GrowTexture(step.glyph);
        EXPECT_EQ(step.width, impl.m_TexWidth);
        EXPECT_EQ(step.height, impl.m_TexHeight);
        EXPECT_EQ(step.cell, impl.m_CellSize);
    }
    // One step beyond the largest texture: the reset says so, keeps the glyphs and clamps the plan.
    EXPECT_TRUE(impl.ResetTexture());
    EXPECT_TRUE(Request(*m_Font, "q", 16));
    impl.GrowTexture(10);
    QuietConsole quiet;
    LogCapture log;
    m_Font->SetName("Growing");
    EXPECT_FALSE(impl.ResetTexture());
    EXPECT_EQ(1, log.Count("Failed to update dynamic font (Growing) texture; all the needed characters do not fit onto "
                           "a single texture (max size 4096). Try using less text or a smaller font size."));
    EXPECT_EQ(4096, impl.m_TexWidth);
    EXPECT_EQ(4096, impl.m_TexHeight);
    EXPECT_TRUE(Has(*m_Font, 'q', 16));
}

// Growth stops at the device's smaller maximum with the error, and the request fails.
TEST_F(DynamicFontTextureTest, GrowthStopsAtTheDevicesMaximumWithTheError)
{
    GetGraphicsCaps()->maxTextureSize = 512;
    m_Font->SetName("Small Device");
    QuietConsole quiet;
    LogCapture log;
    EXPECT_FALSE(Request(*m_Font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 200));
    EXPECT_EQ(1, log.Count("Failed to update dynamic font (Small Device) texture; all the needed characters do not fit "
                           "onto a single texture (max size 512). Try using less text or a smaller font size."));
    EXPECT_EQ(512, m_Font->GetImpl()->m_TexWidth);
    EXPECT_EQ(512, m_Font->GetImpl()->m_TexHeight);
    // What fits of a later, smaller request is there.
    EXPECT_TRUE(Request(*m_Font, "ok", 16));
    EXPECT_TRUE(Has(*m_Font, 'o', 16));
}

// OpenGL Core loses texture storage on its resets: every reset makes it again; other devices keep it
// while its size holds.
TEST_F(DynamicFontTextureTest, ResetsMakeTheStorageAgainOnOpenGLCoreOnly)
{
    FontImpl& impl = *m_Font->GetImpl();
    const int wholeUploads = m_Device.wholeUploads;
    EXPECT_TRUE(impl.ResetTexture());
    EXPECT_EQ(wholeUploads, m_Device.wholeUploads);
    m_Device.SetRendererKind(kGfxRendererOpenGLCore);
    EXPECT_TRUE(impl.ResetTexture());
    EXPECT_EQ(wholeUploads + 1, m_Device.wholeUploads);
    EXPECT_TRUE(impl.ResetTexture());
    EXPECT_EQ(wholeUploads + 2, m_Device.wholeUploads);
    // The clear leaves no coverage and the texture without a pixel copy to reload from.
    const TextureMirrorDevice::Level* level = LevelOf(*m_Font);
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(std::vector<uint8_t>(256 * 256, 0), level->texels);
    EXPECT_TRUE(TextureOf(*m_Font)->IsDeviceCopyOnly());
    EXPECT_EQ(nullptr, TextureOf(*m_Font)->GetTexData());
}

TEST_F(DynamicFontTextureTest, AFontWhoseTextureDoesNotResolveFailsItsRequests)
{
    Request(*m_Font, "a", 16);
    m_Font->m_Texture = -999994;
    LogCapture log;
    EXPECT_FALSE(Request(*m_Font, "b", 16));
    EXPECT_TRUE(m_Font->GetImpl()->m_CharacterRects.empty());
    EXPECT_TRUE(m_Font->GetImpl()->m_CharacterLookup.empty());
    EXPECT_TRUE(log.Entries().empty());
    // A texture that resolves but is no Texture2D: the reset fails the same way.
    m_Font->m_Texture = MakeFont()->GetInstanceID();
    EXPECT_FALSE(m_Font->GetImpl()->ResetTexture());
}

// Rebuilding text meshes may request characters again, even of a font whose texture then rebuilds:
// each request that rebuilt tells the text meshes, the outermost alone tells scripts.
TEST_F(DynamicFontTextureTest, TextMeshesRequestingAgainDuringARebuildNestSafely)
{
    StartFrames();
    NextFrame();
    int nested = 0;
    std::function<void()> reRequest = [&] {
        if (nested++ > 0)
            return;
        // A text mesh laying out at a size that no longer fits makes the texture rebuild again.
        EXPECT_TRUE(Request(*m_Font, "0123456789", 200));
    };
    g_OnTextMeshRebuild = &reRequest;
    m_Font->GetImpl()->m_TexWidth = 256;
    EXPECT_TRUE(Request(*m_Font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 90));
    EXPECT_GE(g_TextMeshRebuilds, 2);
    EXPECT_EQ(2, nested);
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(Has(*m_Font, static_cast<uint16_t>(c), 200)) << c;
}

// The leading characters whose advances do not exceed the width; -1 when one without advance comes
// first.
// A stored size below the limit stays negative, and the area estimate adds its square: two glyphs at
// -2^31 alone need 2^63 texels. Those never fit, and the request fails as growth past the largest
// texture does; the same glyphs at a size of their own fit after a rebuild.
TEST_F(DynamicFontTextureTest, SquaresOfNegativeSizesNeedMoreThanTheLargestTexture)
{
    const char* text = "xyabcdefghijklmnopqrstuvwxyz";
    QuietConsole quiet;
    LogCapture log;
    Font* plain = MakeDynamicFont(kDejaVuSans, 16);
    ASSERT_NE(nullptr, plain);
    plain->SetName("Plain");
    EXPECT_TRUE(Request(*plain, text, 90));
    EXPECT_TRUE(Has(*plain, 'x', 90));

    dynamic_array<TextFormatRecord> markup(kMemTest);
    markup.push_back(Markup(0, 0, kTextFormatSize, INT32_MIN));
    markup.push_back(Markup(2, 0, kTextFormatSize | kTextFormatClosing));
    m_Font->SetName("Negative");
    EXPECT_FALSE(Request(*m_Font, text, 90, 0, &markup));
    EXPECT_EQ(1, log.Count("Failed to update dynamic font (Negative) texture; all the needed characters do not fit "
                           "onto a single texture (max size 4096). Try using less text or a smaller font size."));
    EXPECT_EQ(0, log.Count("Failed to update dynamic font (Plain) texture; all the needed characters do not fit "
                           "onto a single texture (max size 4096). Try using less text or a smaller font size."));
}

TEST_F(DynamicFontTextureTest, CountingCharactersThatFitAWidth)
{
    Font* font = MakeFont();
    font->m_FontSize = 10;
    FontImpl& impl = *font->GetImpl();
    for (char c : {'a', 'b', 'c'})
    {
        CharacterInfo info;
        info.index = static_cast<uint32_t>(c);
        info.advance = 10.0f;
        impl.m_CharacterRects.push_back(info);
    }
    impl.RebuildCharacterLookup();
    const std::vector<uint16_t> text = Utf16("abc");
    const std::vector<uint16_t> missing = Utf16("axc");
    const struct
    {
        const std::vector<uint16_t>* text;
        float width;
        int32_t expected;
    } cases[] = {{&text, 25.0f, 2}, {&text, 30.0f, 3}, {&text, 0.0f, 0}, {&text, 1000.0f, 3}, {&missing, 100.0f, -1}};
    for (const auto& row : cases)
        EXPECT_EQ(row.expected, impl.CountCharactersFittingWidth(row.text->data(), 3, row.width, 0, 0)) << row.width;
    // A dynamic font first requests the text at its own size.
    const std::vector<uint16_t> word = Utf16("ii");
    EXPECT_EQ(2, m_Font->GetImpl()->CountCharactersFittingWidth(word.data(), 2, 100.0f, 16, 0));
    EXPECT_TRUE(Has(*m_Font, 'i', 16));
}
} // namespace dynamic_font_texture_tests

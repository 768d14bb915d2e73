// The font engine over FreeType: the library and its memory, the faces of a font's own data, the
// search of a face for a character, glyph rendering in every mode and at every scale beside
// FreeType called directly, and the metrics of fonts without them.
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <cmath>
#include <set>
#include <string>

using namespace FontTestSupport;

namespace font_engine_tests
{
const char* const kCouldNotInitialize = "Could not initialize FreeType";
const char* const kCannotAllocate = "FT_Init_FreeType: cannot allocate memory manager";

// The labels every allocation asked for while the seam was set.
std::vector<MemoryLabel>* g_SeenLabels = nullptr;
bool g_FailMemoryRecord = false;
bool RecordLabel(size_t size, MemoryLabel label)
{
    if (g_SeenLabels != nullptr)
        g_SeenLabels->push_back(label);
    return g_FailMemoryRecord && label == kMemFont && size == sizeof(FT_MemoryRec_);
}

// A glyph as FreeType renders it without the engine.
struct DirectGlyph
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    long horiAdvance = 0;
};

DirectGlyph RenderDirectly(const std::vector<char>& bytes, uint32_t character, long height26, FT_Int32 loadFlags)
{
    DirectGlyph glyph;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyph;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0,
                           &face) == 0 &&
        FT_Set_Char_Size(face, 0, height26, 72, 72) == 0 &&
        FT_Load_Glyph(face, FT_Get_Char_Index(face, character), loadFlags) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
    {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        for (unsigned row = 0; row < bitmap.rows; ++row)
            glyph.pixels.insert(glyph.pixels.end(), bitmap.buffer + row * bitmap.pitch, bitmap.buffer + row * bitmap.pitch + bitmap.width);
        glyph.left = face->glyph->bitmap_left;
        glyph.top = face->glyph->bitmap_top;
        glyph.horiAdvance = face->glyph->metrics.horiAdvance;
    }
    FT_Done_FreeType(library);
    return glyph;
}

struct RenderedGlyph
{
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    Rectf placement = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = -1.0f;
    bool hasPixels = false;
};

RenderedGlyph Render(Font& font, uint32_t character, int32_t size, float scale, uint32_t style)
{
    RenderedGlyph glyph;
    uint32_t pitch = 0;
    const uint8_t* pixels =
        font.GetImpl()->RenderGlyph(glyph.width, glyph.height, pitch, glyph.placement, glyph.advance, character, size, scale, style);
    glyph.hasPixels = pixels != nullptr;
    for (uint32_t row = 0; pixels != nullptr && row < glyph.height; ++row)
        glyph.pixels.insert(glyph.pixels.end(), pixels + row * pitch, pixels + row * pitch + glyph.width);
    return glyph;
}

// A face of the engine's library over bytes that outlive it, for face caches built by hand.
FontFaceHandle OpenFace(const std::vector<char>& bytes)
{
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(GetFontEngineLibrary(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
        return nullptr;
    return face;
}

class FontEngineTest : public FontTest
{
protected:
    void TearDown() override
    {
        SetAllocationFailureInjection(nullptr);
        g_SeenLabels = nullptr;
        g_FailMemoryRecord = false;
        FontTest::TearDown();
    }
    // The engine stopped and started again, as the class registry does at shut-down and start-up.
    void RestartEngine()
    {
        CleanupFontEngine();
        InitializeFontEngine();
    }
};

TEST_F(FontEngineTest, TheLibraryHoldsTheFontLabelsMemoryAndGivesItAllBack)
{
    CleanupFontEngine();
    ASSERT_EQ(nullptr, GetFontEngineLibrary());
    std::vector<MemoryLabel> labels;
    labels.reserve(4096);
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemFont);
    ASSERT_NE(nullptr, allocator);
    // Every label has the system allocator's blocks in the sanitizer build, which keeps no counts.
    [[maybe_unused]] const size_t before = allocator->GetAllocatedMemorySize();
    g_SeenLabels = &labels;
    SetAllocationFailureInjection(&RecordLabel);
    InitializeFontEngine();
    SetAllocationFailureInjection(nullptr);
    g_SeenLabels = nullptr;
    ASSERT_NE(nullptr, GetFontEngineLibrary());
    // FreeType's own blocks and the engine's lists all went to the Font label.
    const size_t fontBlocks = static_cast<size_t>(std::count(labels.begin(), labels.end(), kMemFont));
    EXPECT_GT(fontBlocks, 10u);
#if !ZANTH_SYSTEM_ALLOCATOR
    const size_t started = allocator->GetAllocatedMemorySize();
    EXPECT_GT(started, before + 1024);
#endif
    CleanupFontEngine();
    EXPECT_EQ(nullptr, GetFontEngineLibrary());
#if !ZANTH_SYSTEM_ALLOCATOR
    EXPECT_EQ(before, allocator->GetAllocatedMemorySize());
#endif
    InitializeFontEngine();
}

// The outline, hinting and rendering modules are there; the auto-hinter is not, so hinted glyphs
// follow the font's own instructions.
TEST_F(FontEngineTest, TheLibraryHasTheOutlineModulesAndNoAutoHinter)
{
    FT_Library library = GetFontEngineLibrary();
    ASSERT_NE(nullptr, library);
    for (const char* module : {"truetype", "cff", "sfnt", "psnames", "pshinter", "raster1", "smooth"})
        EXPECT_NE(nullptr, FT_Get_Module(library, module)) << module;
    EXPECT_EQ(nullptr, FT_Get_Module(library, "autofitter"));
}

TEST_F(FontEngineTest, AMemoryRecordThatCannotBeHadLeavesNoLibrary)
{
    CleanupFontEngine();
    // The name lists are made first, so that the one allocation that fails is the memory record's.
    AllocateFontNameLists();
    g_FailMemoryRecord = true;
    SetAllocationFailureInjection(&RecordLabel);
    {
        QuietConsole quiet;
        LogCapture log;
        InitializeFontEngine();
        SetAllocationFailureInjection(nullptr);
        EXPECT_EQ(1, log.Count(kCannotAllocate));
        EXPECT_EQ(1, log.Count(kCouldNotInitialize));
    }
    EXPECT_EQ(nullptr, GetFontEngineLibrary());
    // Without a library no face opens and nothing renders.
    {
        QuietConsole quiet;
        LogCapture log;
        Font* font = MakeDynamicFont(kDejaVuSans, 16);
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(1, log.Count("Failed to load font from memory"));
        EXPECT_FALSE(Render(*font, 'A', 16, 1.0f, 0).hasPixels);
    }
    RestartEngine();
    EXPECT_NE(nullptr, GetFontEngineLibrary());
}

// A bold face is cached under its own style and, opened again, under style 0: both styles render
// from a bold face without the synthetic stretch.
TEST_F(FontEngineTest, ABoldFacesDataIsCachedUnderBothStyles)
{
    Font* bold = MakeDynamicFont(kDejaVuSansBold, 16);
    ASSERT_NE(nullptr, bold);
    FontImpl& impl = *bold->GetImpl();
    ASSERT_FALSE(impl.m_FontNames.empty());
    EXPECT_STREQ(kDejaVuFamily, impl.m_FontNames[0].c_str());
    EXPECT_EQ(2u, impl.m_FaceCache->GetCount());
    FontFaceHandle styled = nullptr;
    FontFaceHandle plain = nullptr;
    ASSERT_TRUE(impl.m_FaceCache->Find(FontFaceKey(kDejaVuFamily, kFontStyleBold), styled));
    ASSERT_TRUE(impl.m_FaceCache->Find(FontFaceKey(kDejaVuFamily, 0), plain));
    EXPECT_NE(styled, plain);
    EXPECT_EQ(kFontStyleBold, GetFontFaceStyle(styled));
    EXPECT_EQ(kFontStyleBold, GetFontFaceStyle(plain));

    const DirectGlyph direct = RenderDirectly(ReadFontFile(kDejaVuSansBold), 'H', 16 * 64, FT_LOAD_NO_HINTING);
    for (uint32_t style : {uint32_t(kFontStyleNormal), uint32_t(kFontStyleBold)})
    {
        const RenderedGlyph glyph = Render(*bold, 'H', 16, 1.0f, style);
        EXPECT_EQ(static_cast<uint32_t>(direct.width), glyph.width) << style;
        EXPECT_EQ(direct.pixels, glyph.pixels) << style;
    }
}

// Styles a face lacks are made up: bold stretches by 1.25, italic slants; a face that has them is
// not transformed.
TEST_F(FontEngineTest, SyntheticStylesTransformOnlyFacesWithoutThem)
{
    Font* regular = MakeDynamicFont(kDejaVuSans, 32);
    ASSERT_NE(nullptr, regular);
    const RenderedGlyph plain = Render(*regular, 'H', 32, 1.0f, 0);
    const RenderedGlyph bold = Render(*regular, 'H', 32, 1.0f, kFontStyleBold);
    const RenderedGlyph italic = Render(*regular, 'H', 32, 1.0f, kFontStyleItalic);
    const RenderedGlyph both = Render(*regular, 'H', 32, 1.0f, kFontStyleBoldAndItalic);
    ASSERT_GT(plain.width, 10u);
    EXPECT_NEAR(plain.width * 1.25f, static_cast<float>(bold.width), 2.0f);
    EXPECT_EQ(plain.height, bold.height);
    // The slant widens the glyph by a quarter of its height.
    EXPECT_NEAR(plain.width + plain.height * 0.25f, static_cast<float>(italic.width), 2.0f);
    EXPECT_GT(both.width, italic.width);
    EXPECT_NE(plain.pixels, italic.pixels);
}

// Size 12 at scale 2 asks FreeType for 24 pixels (1536 in 26.6); placement and advance come back
// halved, at the unscaled size.
TEST_F(FontEngineTest, AScaledGlyphIsFreeTypesGlyphAtTheScaledSizeWithUnscaledPlacement)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 12);
    ASSERT_NE(nullptr, font);
    for (uint32_t character : {uint32_t('g'), uint32_t('W'), uint32_t('1')})
    {
        SCOPED_TRACE(character);
        const DirectGlyph direct = RenderDirectly(ReadFontFile(kDejaVuSans), character, 1536, FT_LOAD_NO_HINTING);
        ASSERT_GT(direct.width, 0);
        const RenderedGlyph glyph = Render(*font, character, 12, 2.0f, 0);
        EXPECT_EQ(static_cast<uint32_t>(direct.width), glyph.width);
        EXPECT_EQ(static_cast<uint32_t>(direct.rows), glyph.height);
        EXPECT_EQ(direct.pixels, glyph.pixels);
        EXPECT_EQ(direct.left * 0.5f, glyph.placement.x);
        EXPECT_EQ(direct.top * 0.5f, glyph.placement.y);
        EXPECT_EQ(direct.width * 0.5f, glyph.placement.width);
        EXPECT_EQ(-(direct.rows * 0.5f), glyph.placement.height);
        EXPECT_EQ(floorf(static_cast<float>(direct.horiAdvance) * 0.015625f * 0.5f + 0.5f), glyph.advance);
    }
    // Size 0 is the font's size.
    EXPECT_EQ(Render(*font, 'g', 12, 1.0f, 0).pixels, Render(*font, 'g', 0, 1.0f, 0).pixels);
}

TEST_F(FontEngineTest, TheRenderingModesGiveGreyHintedAndMonochromeCoverage)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 20);
    ASSERT_NE(nullptr, font);
    FontImpl& impl = *font->GetImpl();
    const std::vector<char> bytes = ReadFontFile(kDejaVuSans);
    impl.m_FontRenderingMode = 0;
    const RenderedGlyph unhinted = Render(*font, 'a', 20, 1.0f, 0);
    EXPECT_EQ(RenderDirectly(bytes, 'a', 20 * 64, FT_LOAD_NO_HINTING).pixels, unhinted.pixels);
    impl.m_FontRenderingMode = 3;
    EXPECT_EQ(unhinted.pixels, Render(*font, 'a', 20, 1.0f, 0).pixels);
    impl.m_FontRenderingMode = 1;
    const RenderedGlyph hinted = Render(*font, 'a', 20, 1.0f, 0);
    EXPECT_NE(unhinted.pixels, hinted.pixels);

    impl.m_FontRenderingMode = 2;
    const RenderedGlyph mono = Render(*font, 'a', 20, 1.0f, 0);
    ASSERT_FALSE(mono.pixels.empty());
    const std::set<uint8_t> values(mono.pixels.begin(), mono.pixels.end());
    EXPECT_EQ((std::set<uint8_t>{0, 255}), values);

    // An unknown mode renders as mode 0 and says so for every glyph.
    impl.m_FontRenderingMode = 9;
    QuietConsole quiet;
    LogCapture log;
    EXPECT_EQ(unhinted.pixels, Render(*font, 'a', 20, 1.0f, 0).pixels);
    Render(*font, 'b', 20, 1.0f, 0);
    EXPECT_EQ(2, log.Count("Unknown font rendering mode."));
}

// A space has a size of nothing and an advance; a character no face has gives nothing at all.
TEST_F(FontEngineTest, EmptyGlyphsSetTheirOutputsAndMissingCharactersLeaveThemAlone)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    ASSERT_NE(nullptr, font);
    const RenderedGlyph space = Render(*font, ' ', 16, 1.0f, 0);
    EXPECT_FALSE(space.hasPixels);
    EXPECT_EQ(0u, space.width * space.height);
    EXPECT_GT(space.advance, 0.0f);
    // A code point DejaVu Sans lacks, with no system fonts and no built-in font to fall back to.
    const RenderedGlyph missing = Render(*font, 0x4E00, 16, 1.0f, 0);
    EXPECT_FALSE(missing.hasPixels);
    EXPECT_EQ(-1.0f, missing.advance);
}

// The bitmap fixture with a 'B' that has a size and no bitmap lines: FreeType loads it as a sized
// bitmap with no pixels. Its 'A' is whole.
std::string BitmapFontWithoutPixelsForB()
{
    std::string font = kBitmapFont;
    font.replace(font.find("CHARS 1\n"), 8, "CHARS 2\n");
    font.insert(font.find("ENDFONT\n"), "STARTCHAR B\nENCODING 66\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nENDCHAR\n");
    return font;
}

// A glyph the face sizes without pixels is left out as a missing character is, its outputs unset,
// with one warning for its font however often it is asked for, and one for each other font; the
// face's whole glyphs still render, monochrome ones converted to grey.
TEST_F(FontEngineTest, AGlyphWithASizeAndNoPixelsIsLeftOutWithOneWarningForItsFont)
{
    QuietConsole quiet;
    LogCapture log;
    const char* const names[] = {"First Damaged", "Second Damaged"};
    for (const char* name : names)
    {
        Font* font = MakeFont();
        ASSERT_NE(nullptr, font);
        font->SetName(name);
        font->m_FontSize = 8;
        FontImpl& impl = *font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontRenderingMode = 2;
        const std::string bytes = BitmapFontWithoutPixelsForB();
        impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        impl.LoadFaces();
        ASSERT_FALSE(impl.m_FaceCache->IsEmpty()) << name;
        for (int ask = 0; ask < 3; ++ask)
        {
            const RenderedGlyph damaged = Render(*font, 'B', 8, 1.0f, 0);
            EXPECT_FALSE(damaged.hasPixels) << name << ask;
            EXPECT_EQ(0u, damaged.width) << name << ask;
            EXPECT_EQ(-1.0f, damaged.advance) << name << ask;
            const RenderedGlyph whole = Render(*font, 'A', 8, 1.0f, 0);
            ASSERT_TRUE(whole.hasPixels) << name << ask;
            ASSERT_EQ(64u, whole.pixels.size()) << name << ask;
            EXPECT_EQ(std::vector<uint8_t>(64, 255), whole.pixels) << name << ask;
        }
    }
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(std::string("Font '") + names[i] + "' has a glyph with a size and no bitmap; the glyphs it cannot render are left out.",
                  entries[i].message);
        EXPECT_EQ(uint32_t(kLogModeWarning), entries[i].mode & uint32_t(kLogModeWarning)) << i;
    }
}

TEST_F(FontEngineTest, DataFreeTypeCannotOpenIsReportedAndLeavesNoFace)
{
    Font* font = MakeFont();
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontData.assign(64, 'x');
    impl.m_FontNames.push_back(InlineString("Nothing Here", kMemFont));
    QuietConsole quiet;
    LogCapture log;
    impl.LoadFaces();
    EXPECT_EQ(1, log.Count("Failed to load font from memory"));
    EXPECT_TRUE(impl.m_FaceCache->IsEmpty());
    EXPECT_EQ(1u, impl.m_FontNames.size());
    // No face anywhere: the metrics stay unset.
    EXPECT_EQ(0.0f, impl.m_Ascent);
}

// A bitmap-only face has no units per em: it gives metrics of nothing rather than infinities.
TEST_F(FontEngineTest, ABitmapOnlyFaceGivesNoInfiniteMetrics)
{
    Font* font = MakeFont();
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontData.assign(kBitmapFont, kBitmapFont + strlen(kBitmapFont));
    font->m_FontSize = 12;
    impl.LoadFaces();
    ASSERT_FALSE(impl.m_FaceCache->IsEmpty());
    ASSERT_FALSE(impl.m_FontNames.empty());
    EXPECT_STREQ("Bitmap Fixture", impl.m_FontNames[0].c_str());
    EXPECT_EQ(0.0f, impl.m_Ascent);
    EXPECT_EQ(0.0f, font->m_LineSpacing);
}

// Metrics come from the first name with a face in style 0, at the font's size in pixels; a font
// that has an ascent keeps it and its line spacing.
TEST_F(FontEngineTest, FontsWithoutAnAscentTakeItAndTheLineSpacingFromTheirFace)
{
    const std::vector<char> bytes = ReadFontFile(kDejaVuSans);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    ASSERT_EQ(0, FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0, &face));
    FT_Set_Pixel_Sizes(face, 20, 0);
    const float ppem = static_cast<float>(face->size->metrics.y_ppem);
    const float ascent = static_cast<float>(face->ascender) * ppem / static_cast<float>(face->units_per_EM);
    const float lineSpacing = static_cast<float>(face->height) * ppem / static_cast<float>(face->units_per_EM);
    FT_Done_FreeType(library);

    Font* font = MakeDynamicFont(kDejaVuSans, 20);
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(ascent, font->GetAscent());
    EXPECT_EQ(lineSpacing, font->m_LineSpacing);

    Font* kept = MakeFont();
    FontImpl& impl = *kept->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontData.assign(bytes.begin(), bytes.end());
    impl.m_Ascent = 3.0f;
    kept->m_LineSpacing = 4.0f;
    kept->m_FontSize = 20;
    impl.LoadFaces();
    EXPECT_EQ(3.0f, impl.m_Ascent);
    EXPECT_EQ(4.0f, kept->m_LineSpacing);
}

// The search: each name in the asked style, then in style 0, then without " Bold" in the bold style,
// then without it in style 0; then the fallback family names.
TEST_F(FontEngineTest, TheFaceSearchTriesStyleVariantsOfEachNameThenTheFallbackNames)
{
    const std::vector<char> regularBytes = ReadFontFile(kDejaVuSans);
    const std::vector<char> boldBytes = ReadFontFile(kDejaVuSansBold);
    const dynamic_array<int32_t> noFallbacks(kMemTest);
    dynamic_array<InlineString> names(kMemTest);
    names.push_back(InlineString("DejaVu Sans Bold", kMemTest));
    {
        FontFaceCache cache;
        FontFaceHandle regular = OpenFace(regularBytes);
        FontFaceHandle bold = OpenFace(boldBytes);
        cache.Entry(FontFaceKey(kDejaVuFamily, 0)) = regular;
        cache.Entry(FontFaceKey(kDejaVuFamily, kFontStyleBold)) = bold;
        EXPECT_EQ(bold, cache.FindFaceForCharacter(names, noFallbacks, 0, 'A'));
        // A character the faces lack: nothing, after every try.
        EXPECT_EQ(nullptr, cache.FindFaceForCharacter(names, noFallbacks, 0, 0x4E00));
    }
    {
        FontFaceCache cache;
        FontFaceHandle regular = OpenFace(regularBytes);
        cache.Entry(FontFaceKey(kDejaVuFamily, 0)) = regular;
        EXPECT_EQ(regular, cache.FindFaceForCharacter(names, noFallbacks, 0, 'A'));
        // "DejaVu Sans" is one of the fallback family names.
        dynamic_array<InlineString> unknown(kMemTest);
        unknown.push_back(InlineString("No Such Family", kMemTest));
        EXPECT_EQ(regular, cache.FindFaceForCharacter(unknown, noFallbacks, kFontStyleItalic, 'A'));
    }
}

// A cache keeps its faces while the engine runs; after a restart the faces went with the old
// library, and the next entry starts the cache again.
TEST_F(FontEngineTest, FacesOfAStoppedEngineAreForgottenByTheNextEntry)
{
    const std::vector<char> bytes = ReadFontFile(kDejaVuSans);
    FontFaceCache cache;
    FontFaceHandle face = OpenFace(bytes);
    ASSERT_NE(nullptr, face);
    cache.Entry(FontFaceKey(kDejaVuFamily, 0)) = face;
    cache.Entry(FontFaceKey(kDejaVuFamily, kFontStyleBold)) = OpenFace(bytes);
    EXPECT_EQ(face, cache.Entry(FontFaceKey(kDejaVuFamily, 0)));
    EXPECT_EQ(2u, cache.GetCount());
    RestartEngine();
    EXPECT_EQ(nullptr, cache.Entry(FontFaceKey(kDejaVuFamily, 0)));
    EXPECT_EQ(1u, cache.GetCount());
}

// A fallback font's own faces answer a key; its own fallbacks and the system's faces do not.
TEST_F(FontEngineTest, FallbackFontsLendTheFacesOfTheirOwnCache)
{
    Font* lender = MakeDynamicFont(kDejaVuSansBold, 16);
    ASSERT_NE(nullptr, lender);
    FontFaceHandle lent = nullptr;
    ASSERT_TRUE(lender->GetImpl()->m_FaceCache->Find(FontFaceKey(kDejaVuFamily, kFontStyleBold), lent));
    dynamic_array<int32_t> fallbacks(kMemTest);
    fallbacks.push_back(0);
    fallbacks.push_back(-999996);
    fallbacks.push_back(lender->GetInstanceID());
    FontFaceCache cache;
    EXPECT_EQ(lent, cache.GetFace(FontFaceKey(kDejaVuFamily, kFontStyleBold), fallbacks));
    EXPECT_EQ(nullptr, cache.GetFace(FontFaceKey("Elsewhere", 0), fallbacks));
    // Borrowed faces are not stored in the borrower's cache.
    EXPECT_TRUE(cache.IsEmpty());
}
} // namespace font_engine_tests

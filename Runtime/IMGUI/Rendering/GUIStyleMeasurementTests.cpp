#include "Runtime/IMGUI/Rendering/GUIStyleMeasurement.h"

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/IMGUI/Rendering/GUITextSelection.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace GUIStyleMeasurementTesting
{
// Lays every text out as 10 units per code unit, one 16-unit line, and keeps what it was asked.
class MeasuringTextModule : public TextRenderingInterface
{
public:
    CachedTextMesh* GetCachedTextMesh(const uint16_t* text, int32_t length, FontImpl&, int32_t anchor, int32_t alignment,
                                      float wrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                                      const ColorRGBA32& color, float scale, int32_t fontSize, int32_t fontStyle) override
    {
        records.push_back(std::make_unique<CachedTextMesh>(text, length, 0, anchor, alignment, wrapWidth, tabSize,
                                                           lineSpacing, richText, pixelCorrect, color, scale, fontSize,
                                                           fontStyle));
        CachedTextMesh& record = *records.back();
        record.textRect = Rectf(0.0f, 0.0f, 10.0f * static_cast<float>(length), 16.0f);
        return &record;
    }
    Vector2f GetCursorPosition(const CachedTextMesh&, const Rectf& rect, int32_t index) override
    {
        return Vector2f(rect.x + 10.0f * static_cast<float>(index), rect.y);
    }
    int32_t GetCursorIndex(const CachedTextMesh&, const Rectf& rect, const Vector2f& point) override
    {
        return static_cast<int32_t>((point.x - rect.x) / 10.0f);
    }
    void ReleaseCachedTextMeshes() override { records.clear(); }
    int32_t CountCharactersFittingWidth(FontImpl&, const uint16_t*, int32_t, float width, int32_t, int32_t) override
    {
        return static_cast<int32_t>(width / 10.0f);
    }

    std::vector<std::unique_ptr<CachedTextMesh>> records;
};

class GUIStyleMeasurementTest : public FontTestSupport::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        CreateGUIDisplayStates();
        m_Font = MakeFont();
        ASSERT_NE(nullptr, m_Font);
        m_Font->m_LineSpacing = 20.0f;
        m_Font->m_FontSize = 16;
        SetGUIStyleDefaultFont(m_Font);
        m_Previous = GetTextRenderingInterface();
        SetTextRenderingInterface(&m_Text);
        m_Style.m_Offsets[2] = RectOffset{1, 2, 3, 4};
    }
    void TearDown() override
    {
        SetTextRenderingInterface(m_Previous);
        SetGUIStyleDefaultFont(nullptr);
        DestroyGUIDisplayStates();
        FontTest::TearDown();
    }

    GUIContent Text(int length)
    {
        m_Characters.assign(static_cast<size_t>(length), 'a');
        GUIContent content;
        content.text = m_Characters.data();
        content.textLength = length;
        return content;
    }
    int32_t Image(int width, int height)
    {
        Texture2D* texture = Make<Texture2D>(g_Texture2DClassRecord);
        texture->ResetToDefaults();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
        return texture->GetInstanceID();
    }

    Font* m_Font = nullptr;
    GUIStyle m_Style;
    MeasuringTextModule m_Text;
    TextRenderingInterface* m_Previous = nullptr;
    std::vector<uint16_t> m_Characters;
};

void ExpectSize(const Vector2f& expected, const Vector2f& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
}
} // namespace GUIStyleMeasurementTesting
using namespace GUIStyleMeasurementTesting;

TEST_F(GUIStyleMeasurementTest, SizesFollowTextImagePositionPaddingAndFixedSizes)
{
    const int32_t image = Image(64, 64);
    struct Case
    {
        const char* what;
        float fixedWidth;
        float fixedHeight;
        int position;
        int textLength;
        bool withImage;
        Vector2f constraints;
        Vector2f size;
    };
    // Padding is 3 across and 7 down.
    const Case cases[] = {
        {"fixed", 80, 20, 0, 4, true, Vector2f(0, 0), Vector2f(80, 20)},
        {"fixed width only", 80, 0, 3, 4, false, Vector2f(0, 0), Vector2f(80, 23)},
        {"empty label is one line", 0, 0, 0, 0, false, Vector2f(0, 0), Vector2f(3, 27)},
        // One code unit is 10 wide and 16 high: wider than none, and as high as its own line.
        {"one character", 0, 0, 0, 1, false, Vector2f(0, 0), Vector2f(13, 23)},
        {"image left narrowed", 0, 0, 0, 10, true, Vector2f(120, 0), Vector2f(123, 27)},
        {"image left scaled to the height", 0, 0, 0, 10, true, Vector2f(0, 32), Vector2f(135, 39)},
        {"image above shortened", 0, 0, 1, 5, true, Vector2f(0, 48), Vector2f(53, 55)},
        {"image above free", 0, 0, 1, 5, true, Vector2f(0, 0), Vector2f(67, 87)},
        // A 64 image over a 50 by 16 text in too small a box: the tighter side scales it, the width
        // when both are as tight. Width: 64 to 32 (or 24) square. Height: the 32 less the text's 16
        // is left for the image, 16 square.
        {"image above, both sides as tight", 0, 0, 1, 5, true, Vector2f(32, 32), Vector2f(53, 55)},
        {"image above, the width tighter", 0, 0, 1, 5, true, Vector2f(24, 32), Vector2f(53, 47)},
        {"image above, the height tighter", 0, 0, 1, 5, true, Vector2f(40, 32), Vector2f(53, 39)},
        // Beside the 50 wide text: the width leaves 60 - 50 = 10 for the image; the height scales it
        // to 60 square.
        {"image left, both sides as tight", 0, 0, 0, 5, true, Vector2f(60, 60), Vector2f(63, 23)},
        {"image left, the width tighter", 0, 0, 0, 5, true, Vector2f(60, 62), Vector2f(63, 23)},
        {"image left, the height tighter", 0, 0, 0, 5, true, Vector2f(100, 60), Vector2f(113, 67)},
        {"image only", 0, 0, 2, 5, true, Vector2f(10, 10), Vector2f(67, 71)},
        {"text only ignores the image", 0, 0, 3, 5, true, Vector2f(0, 0), Vector2f(53, 23)},
        {"unknown position", 0, 0, 7, 5, true, Vector2f(0, 0), Vector2f(3, 7)},
    };
    for (const Case& c : cases)
    {
        m_Style.m_FixedWidth = c.fixedWidth;
        m_Style.m_FixedHeight = c.fixedHeight;
        m_Style.m_ImagePosition = c.position;
        GUIContent content = Text(c.textLength);
        content.image = c.withImage ? image : 0;
        ExpectSize(c.size, CalcGUIStyleSizeWithConstraints(m_Style, content, c.constraints), c.what);
    }
}

TEST_F(GUIStyleMeasurementTest, WithoutTheTextModuleTextMeasuresAsEmpty)
{
    SetTextRenderingInterface(nullptr);
    ExpectSize(Vector2f(3, 7), CalcGUIStyleSize(m_Style, Text(5)), "size");
    float least = -1.0f;
    float most = -1.0f;
    CalcGUIStyleMinMaxWidth(m_Style, Text(5), least, most);
    EXPECT_EQ(-1.0f, least);
    EXPECT_EQ(-1.0f, most);
    EXPECT_EQ(0, GetGUIStyleNumCharactersThatFitWithinWidth(m_Style, m_Characters.data(), 5, 100.0f));
    ExpectSize(Vector2f(0, 0), GetGUIStyleCursorPixelPosition(m_Style, Rectf(0, 0, 100, 20), Text(5), 2), "cursor");
}

TEST_F(GUIStyleMeasurementTest, HeightsWidthsAndLineHeights)
{
    EXPECT_FLOAT_EQ(23.0f, CalcGUIStyleHeight(m_Style, Text(5), 100.0f));
    m_Style.m_WordWrap = true;
    float least = 0.0f;
    float most = 0.0f;
    CalcGUIStyleMinMaxWidth(m_Style, Text(20), least, most);
    EXPECT_FLOAT_EQ(35.0f, least);
    EXPECT_FLOAT_EQ(203.0f, most);
    // Measured without wrapping, in opaque white.
    EXPECT_EQ(0.0f, m_Text.records.back()->wrapWidth);
    EXPECT_EQ(0xFFFFFFFFu, m_Text.records.back()->color.GetUInt32());

    EXPECT_FLOAT_EQ(20.0f, GetGUIStyleLineHeight(m_Style));
    m_Style.m_FontSize = 1000;
    EXPECT_FLOAT_EQ(625.0f, GetGUIStyleLineHeight(m_Style));
    EXPECT_EQ(9, GetGUIStyleNumCharactersThatFitWithinWidth(m_Style, m_Characters.data(), 20, 93.0f));
}

TEST_F(GUIStyleMeasurementTest, TheGeneratorTakesTheTintedNormalColourAndNarrowsItsWrapForALeftImage)
{
    GUIDisplayState& state = *GetGUIDisplayState(0);
    state.color = ColorRGBA(0.5f, 1.0f, 1.0f, 1.0f);
    state.contentColor = ColorRGBA(1.0f, 0.5f, 1.0f, 1.0f);
    m_Style.m_States[0].textColor = ColorRGBA(1.0f, 1.0f, 2.0f, 1.0f);
    m_Style.m_States[1].textColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(nullptr, GetGUIStyleGenerator(m_Style, Rectf(0, 0, 50, 20), Text(3)));
    EXPECT_EQ(ColorRGBA32(128, 128, 255, 255), m_Text.records.back()->color);
    state.enabled = 0;
    GetGUIStyleGenerator(m_Style, Rectf(0, 0, 50, 20), Text(3));
    EXPECT_EQ(128, m_Text.records.back()->color.a);
    EXPECT_EQ(0.0f, m_Text.records.back()->wrapWidth);

    // Wrapping at the text rectangle's width less the image scaled to its height: 13 x 13 of 64.
    m_Style.m_WordWrap = true;
    GUIContent content = Text(3);
    content.image = Image(64, 64);
    GetGUIStyleGenerator(m_Style, Rectf(0, 0, 100, 20), content);
    EXPECT_FLOAT_EQ(97.0f - 13.0f, m_Text.records.back()->wrapWidth);
    m_Style.m_ImagePosition = 2;
    EXPECT_EQ(nullptr, GetGUIStyleGenerator(m_Style, Rectf(0, 0, 100, 20), content));
}

TEST_F(GUIStyleMeasurementTest, CursorQueriesWorkInsideThePaddingAndFollowTheContentShift)
{
    m_Style.m_ContentOffset = Vector2f(5, 0);
    m_Style.m_ClipOffset = Vector2f(2, 1);
    const Vector2f cursor = GetGUIStyleCursorPixelPosition(m_Style, Rectf(10, 10, 200, 30), Text(8), 3);
    EXPECT_FLOAT_EQ(10 + 1 + 30 + 7, cursor.x);
    EXPECT_FLOAT_EQ(10 + 3 + 1, cursor.y);
    EXPECT_EQ(3, GetGUIStyleCursorStringIndex(m_Style, Rectf(10, 10, 200, 30), Text(8), cursor));
}

TEST(CalcContentRectsTest, ImagesAndTextArePlacedByImagePositionAndAlignment)
{
    struct Case
    {
        const char* what;
        int position;
        int alignment;
        Vector2f image;
        Rectf imageRect;
        Rectf textRect;
    };
    // Content (10, 20, 100, 40), text 30 x 16.
    const Case cases[] = {
        {"image left, upper left: one pixel before the text", 0, 0, Vector2f(20, 20), Rectf(10, 20, 20, 20),
         Rectf(31, 22, 30, 16)},
        // No image: the text alone at the corner, and no image rect at all (its place would be 10, 28).
        {"image left without an image", 0, 0, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(10, 20, 30, 16)},
        {"image left scaled to the height", 0, 4, Vector2f(80, 80), Rectf(25, 20, 40, 40), Rectf(66, 32, 30, 16)},
        {"image above, centred", 1, 4, Vector2f(20, 20), Rectf(50, 22, 20, 20), Rectf(45, 42, 30, 16)},
        {"image only, lower right", 2, 8, Vector2f(20, 10), Rectf(90, 50, 20, 10), Rectf(0, 0, 0, 0)},
        {"text only, middle right", 3, 5, Vector2f(20, 20), Rectf(0, 0, 0, 0), Rectf(80, 32, 30, 16)},
        {"text only, upper centre: the first anchor past upper left", 3, 1, Vector2f(0, 0), Rectf(0, 0, 0, 0),
         Rectf(45, 20, 30, 16)},
        {"outside the anchors: upper left", 3, 12, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(10, 20, 30, 16)},
        {"one past the last anchor: upper left", 3, 9, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(10, 20, 30, 16)},
        {"below the first anchor: upper left", 3, -1, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(10, 20, 30, 16)},
    };
    for (const Case& c : cases)
    {
        Vector2f image = c.image;
        const ContentRects rects =
            CalcContentRects(Rectf(10, 20, 100, 40), image, Vector2f(30, 16), c.position, c.alignment, Vector2f(0, 0));
        EXPECT_FLOAT_EQ(c.imageRect.x, rects.image.x) << c.what;
        EXPECT_FLOAT_EQ(c.imageRect.y, rects.image.y) << c.what;
        EXPECT_FLOAT_EQ(c.imageRect.width, rects.image.width) << c.what;
        EXPECT_FLOAT_EQ(c.imageRect.height, rects.image.height) << c.what;
        EXPECT_FLOAT_EQ(c.textRect.x, rects.text.x) << c.what;
        EXPECT_FLOAT_EQ(c.textRect.y, rects.text.y) << c.what;
        EXPECT_FLOAT_EQ(c.textRect.width, rects.text.width) << c.what;
    }
}

// The text field's decorations, placed by the style's cursor query over a layout of several lines.
namespace GUITextSelectionTesting
{
// Lays text out in lines of ten code units, each 10 wide and 20 high, from the rectangle's corner.
class LineTextModule : public GUIStyleMeasurementTesting::MeasuringTextModule
{
public:
    Vector2f GetCursorPosition(const CachedTextMesh&, const Rectf& rect, int32_t index) override
    {
        return Vector2f(rect.x + 10.0f * static_cast<float>(index % 10), rect.y + 20.0f * static_cast<float>(index / 10));
    }
};

class GUITextSelectionTest : public FontTestSupport::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        CreateGUIDisplayStates();
        m_State = GetGUIDisplayState(0);
        m_State->clip.visibleRect = Rectf(0, 0, 400, 300);
        m_Font = MakeFont();
        ASSERT_NE(nullptr, m_Font);
        m_Font->m_LineSpacing = 20.0f;
        m_Font->m_FontSize = 16;
        SetGUIStyleDefaultFont(m_Font);
        m_Previous = GetTextRenderingInterface();
        SetTextRenderingInterface(&m_Text);
        m_Characters.assign(25, 'a');
        m_Content.text = m_Characters.data();
        m_Content.textLength = 25;
    }
    void TearDown() override
    {
        SetTextRenderingInterface(m_Previous);
        SetGUIStyleDefaultFont(nullptr);
        DestroyGUIDisplayStates();
        FontTest::TearDown();
    }

    static std::string Describe(const std::vector<Rectf>& rects)
    {
        std::string text;
        for (const Rectf& r : rects)
        {
            char buffer[96];
            snprintf(buffer, sizeof(buffer), "(%g %g %g %g)", r.x, r.y, r.width, r.height);
            text += buffer;
        }
        return text;
    }

    GUIDisplayState* m_State = nullptr;
    Font* m_Font = nullptr;
    GUIStyle m_Style;
    LineTextModule m_Text;
    TextRenderingInterface* m_Previous = nullptr;
    std::vector<uint16_t> m_Characters;
    GUIContent m_Content;
};
} // namespace GUITextSelectionTesting
using namespace GUITextSelectionTesting;

TEST_F(GUITextSelectionTest, ACursorIsOnePixelWideAndASelectionCoversItsLines)
{
    struct Case
    {
        const char* what;
        Rectf rect;
        int cursor, selection;
        int clipping;
        const char* rects;
    };
    const Rectf field(10, 10, 200, 100);
    const Case cases[] = {
        {"a cursor", field, 3, 3, 0, "(40 10 1 20)"},
        {"a cursor after the text at the right edge", Rectf(10, 10, 50, 100), 25, 25, 0, "(59 50 1 20)"},
        {"a cursor after the text inside", field, 25, 25, 0, "(60 50 1 20)"},
        {"one line", field, 2, 5, 0, "(30 10 31 20)"},
        {"one line in reverse", field, 5, 2, 0, "(30 10 31 20)"},
        {"three lines", field, 2, 25, 0, "(30 10 180 20)(10 30 200 20)(10 50 51 20)"},
        {"ending at the line's start", field, 20, 2, 0, "(30 10 180 20)(10 30 200 20)"},
        {"cut to the visible area when clipping", field, 2, 25, 1, "(30 10 70 20)(10 30 90 20)(10 50 51 20)"},
    };
    for (const Case& c : cases)
    {
        m_Style.m_TextClipping = c.clipping;
        m_State->clip.visibleRect = c.clipping != 0 ? Rectf(0, 0, 100, 300) : Rectf(0, 0, 400, 300);
        EXPECT_EQ(c.rects, Describe(CalcTextSelectionRects(m_Style, *m_State, c.rect, m_Content, c.cursor, c.selection)))
            << c.what;
    }
}

TEST_F(GUITextSelectionTest, ASelectionOverSeveralLinesStaysInsideThePadding)
{
    // Padding left 3, right 7, top 2, bottom 5: the text starts at (13, 12) and its lines end at
    // x 203, so the full middle line is 190 wide.
    m_Style.m_Offsets[2].Construct();
    m_Style.m_Offsets[2].left = 3;
    m_Style.m_Offsets[2].right = 7;
    m_Style.m_Offsets[2].top = 2;
    m_Style.m_Offsets[2].bottom = 5;
    EXPECT_EQ("(33 12 170 20)(13 32 190 20)(13 52 51 20)",
              Describe(CalcTextSelectionRects(m_Style, *m_State, Rectf(10, 10, 200, 100), m_Content, 2, 25)));
}

TEST_F(GUITextSelectionTest, TheUnderlineSitsUnderEachLineAndEndsWithoutALineHeight)
{
    const Rectf field(10, 10, 200, 100);
    // A line height of 20: one pixel thick, 18 under each line's top.
    EXPECT_EQ("(30 28 181 1)(10 48 51 1)", Describe(CalcCompositionUnderlineRects(m_Style, *m_State, field, m_Content, 15, 2)));
    // 50 (size 40 of the font's 16): 1.5 thick, 46 under the top; lines still 20 apart in this layout,
    // the walk steps by the line height.
    m_Style.m_FontSize = 40;
    EXPECT_EQ("(30 56 181 1.5)(10 106 51 1.5)", Describe(CalcCompositionUnderlineRects(m_Style, *m_State, field, m_Content, 2, 15)));
    // No line height: the first line alone.
    m_Font->m_LineSpacing = 0.0f;
    EXPECT_EQ("(30 9 181 1)", Describe(CalcCompositionUnderlineRects(m_Style, *m_State, field, m_Content, 2, 15)));
}

TEST_F(GUITextSelectionTest, TheDecorationsLeaveTheVisibleAreaAsTheClipRectangle)
{
    const ColorRGBA white(1, 1, 1, 1);
    GUIStyleState styleState;
    styleState.Construct();
    for (int clipping : {0, 1})
    {
        m_Style.m_TextClipping = clipping;
        SetGUIClipRect(Rectf(1, 2, 3, 4));
        DrawTextSelection(m_Style, *m_State, Rectf(10, 10, 200, 100), m_Content, 2, 5, white, white);
        EXPECT_EQ("(0 0 400 300)", Describe({GetGUIClipRect()})) << clipping;
        SetGUIClipRect(Rectf(1, 2, 3, 4));
        DrawCompositionUnderline(m_Style, *m_State, Rectf(10, 10, 200, 100), m_Content, 2, 5, styleState);
        EXPECT_EQ("(0 0 400 300)", Describe({GetGUIClipRect()})) << clipping;
    }
    // Only an enabled GUI draws the selection through the guarded call.
    SetGUIClipRect(Rectf(1, 2, 3, 4));
    DrawTextSelectionIfEnabled(m_Style, *m_State, Rectf(10, 10, 200, 100), m_Content, 2, 5, white, white);
    EXPECT_EQ("(0 0 400 300)", Describe({GetGUIClipRect()})) << "enabled";
    // Disabled, the underline and the guarded selection set nothing.
    m_State->enabled = 0;
    SetGUIClipRect(Rectf(1, 2, 3, 4));
    DrawTextSelectionIfEnabled(m_Style, *m_State, Rectf(10, 10, 200, 100), m_Content, 2, 5, white, white);
    EXPECT_EQ("(1 2 3 4)", Describe({GetGUIClipRect()})) << "disabled";
    SetGUIClipRect(Rectf(1, 2, 3, 4));
    DrawCompositionUnderline(m_Style, *m_State, Rectf(10, 10, 200, 100), m_Content, 2, 5, styleState);
    EXPECT_EQ("(1 2 3 4)", Describe({GetGUIClipRect()}));
}

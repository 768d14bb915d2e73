// The script generator's layout: the results are the layout run's own, moved by the placement and
// turned y up, so the tests compare against a direct run where a number would only restate it, and
// spell out the placement, the best-fit search and the failure paths.
#include "Runtime/TextRendering/Testing/StaticTestFont.h"

#include "Runtime/TextRendering/TextGenerator.h"

#include <cfloat>
#include <cmath>

using namespace FontTestSupport;

namespace text_generator_tests
{
class TextGeneratorTest : public StaticTestFontTest
{
protected:
    TextGenerationSettings Settings(int32_t anchor, Vector2f pivot, Vector2f extents = Vector2f(100.0f, 40.0f))
    {
        TextGenerationSettings settings;
        settings.anchor = anchor;
        settings.pivot = pivot;
        settings.extents = extents;
        return settings;
    }
    uint32_t Populate(const char* text, FontImpl* font, const TextGenerationSettings& settings)
    {
        uint32_t flags = 0xFFFFFFFFu;
        TextGenerator::Populate(m_Output, text, font, settings, &flags);
        return flags;
    }
    // The left, right, top and bottom of every written vertex.
    Rectf VertexBounds() const
    {
        float left = FLT_MAX, right = -FLT_MAX, bottom = FLT_MAX, top = -FLT_MAX;
        for (const UIVertex& vertex : m_Output.m_Vertices)
        {
            left = std::fmin(left, vertex.position.x);
            right = std::fmax(right, vertex.position.x);
            bottom = std::fmin(bottom, vertex.position.y);
            top = std::fmax(top, vertex.position.y);
        }
        return Rectf(left, bottom, right - left, top - bottom);
    }

    TextGeneratorOutput m_Output;
};

TEST_F(TextGeneratorTest, ResultsAreTheLayoutRunMovedByThePlacementAndTurnedYUp)
{
    // Anchor 0 with the pivot at the upper left: the text starts at x 0 and hangs below y 0.
    const TextGenerationSettings settings = Settings(0, Vector2f(0.0f, 1.0f));
    EXPECT_EQ(0u, Populate("ab a", &Impl(), settings));
    ASSERT_TRUE(m_Output.m_IsValid);

    UTF16Buffer units;
    units.SetText("ab a");
    dynamic_array<UIVertex> vertices(4 * 5, kMemTempAlloc);
    TextMeshGenerator direct(units, &Impl(), settings.color, 10, 1.0f, Vector2f(100.0001f, 40.0001f), false, 0, 1.0f, 0,
                             4, true, 1.0f, 1.0f, false, false, false, &vertices);
    direct.Generate(true, nullptr);
    const float oy = -direct.Snap(direct.m_MinY);

    const size_t written = static_cast<size_t>(direct.m_WritePointer - direct.m_FirstVertex);
    ASSERT_EQ(written, m_Output.m_Vertices.size());
    EXPECT_EQ(static_cast<int32_t>(written), m_Output.m_VertexCount);
    for (size_t i = 0; i < written; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertices[i].position.x, m_Output.m_Vertices[i].position.x);
        EXPECT_EQ(-(vertices[i].position.y + oy), m_Output.m_Vertices[i].position.y);
        EXPECT_EQ(vertices[i].uv0.x, m_Output.m_Vertices[i].uv0.x);
    }
    ASSERT_EQ(5u, m_Output.m_Characters.size()) << "four characters and the final line break";
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(direct.m_CursorPositions[i].x, m_Output.m_Characters[i].cursorPos.x);
        EXPECT_EQ(-(direct.m_CursorPositions[i].y + oy), m_Output.m_Characters[i].cursorPos.y);
        EXPECT_EQ(direct.m_Advances[i], m_Output.m_Characters[i].charWidth);
    }
    EXPECT_EQ(5.0f, m_Output.m_Characters[0].charWidth);
    EXPECT_EQ(6.0f, m_Output.m_Characters[1].charWidth);
    ASSERT_EQ(1u, m_Output.m_Lines.size());
    EXPECT_EQ(0, m_Output.m_Lines[0].startCharIdx);
    EXPECT_EQ(12, m_Output.m_Lines[0].height);
    EXPECT_EQ(0.0f, m_Output.m_Lines[0].topY) << "the block's top lies on the pivot";
    EXPECT_EQ(100.0001f, m_Output.m_ExtentsWidth);
    EXPECT_EQ(40.0001f, m_Output.m_ExtentsHeight);
}

TEST_F(TextGeneratorTest, TheAnchorAndPivotPlaceTheTextBlock)
{
    // "ab" is 11 wide; the block is one line from its top to the descent, 10 high.
    struct Case
    {
        int32_t anchor;
        Vector2f pivot;
        float left, top;
    } const cases[] = {
        {0, Vector2f(0.0f, 1.0f), 0.0f, 0.0f},       // upper left at the pivot
        {0, Vector2f(0.0f, 0.0f), 0.0f, 40.0f},      // the pivot at the rectangle's bottom: the block 40 up
        {2, Vector2f(1.0f, 1.0f), -11.0f, 0.0f},     // upper right
        {8, Vector2f(1.0f, 0.0f), -11.0f, 10.0f},    // lower right: the block ends on the pivot
        {6, Vector2f(0.0f, 0.0f), 0.0f, 10.0f},      // lower left
        {4, Vector2f(0.5f, 0.5f), -5.5f, 5.0f},      // centred on the pivot
        {7, Vector2f(0.5f, 0.0f), -5.5f, 10.0f},     // lower centre
        {3, Vector2f(0.0f, 0.5f), 0.0f, 5.0f},       // middle left
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        EXPECT_EQ(0u, Populate("ab", &Impl(), Settings(c.anchor, c.pivot)));
        ASSERT_EQ(3u, m_Output.m_Characters.size());
        ASSERT_EQ(1u, m_Output.m_Lines.size());
        EXPECT_NEAR(c.left, m_Output.m_Characters[0].cursorPos.x, 0.5f);
        EXPECT_NEAR(c.left + 11.0f, m_Output.m_Characters[2].cursorPos.x, 0.5f);
        EXPECT_NEAR(c.top, m_Output.m_Lines[0].topY, 0.5f);
    }
}

TEST_F(TextGeneratorTest, UpdatedBoundsReportTheTextWhereItMayOverflow)
{
    TextGenerationSettings settings = Settings(0, Vector2f(0.0f, 1.0f), Vector2f(4.0f, 5.0f));
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    Populate("ab\nbab", &Impl(), settings);
    EXPECT_EQ(17.0f, m_Output.m_ExtentsWidth) << "the widest line";
    EXPECT_EQ(22.0f, m_Output.m_ExtentsHeight) << "a line's spacing, then the second line to its descent";
    EXPECT_EQ(2u, m_Output.m_Lines.size());

    // Without update bounds, or where the text is held in, the given rectangle stays.
    settings.updateBounds = false;
    Populate("ab\nbab", &Impl(), settings);
    EXPECT_EQ(4.0001f, m_Output.m_ExtentsWidth);
    EXPECT_EQ(5.0001f, m_Output.m_ExtentsHeight);
    settings.updateBounds = true;
    settings.horizontalOverflow = 0;
    settings.extents = Vector2f(30.0f, 5.0f);
    Populate("ab\nbab", &Impl(), settings);
    EXPECT_EQ(30.0001f, m_Output.m_ExtentsWidth);
    EXPECT_EQ(22.0f, m_Output.m_ExtentsHeight);
}

TEST_F(TextGeneratorTest, EmptyTextGivesTheFinalLineBreakAlone)
{
    EXPECT_EQ(0u, Populate("", &Impl(), Settings(0, Vector2f(0.0f, 1.0f))));
    EXPECT_TRUE(m_Output.m_IsValid);
    EXPECT_EQ(4, m_Output.m_VertexCount);
    EXPECT_EQ(1u, m_Output.m_Characters.size());
    EXPECT_EQ(1u, m_Output.m_Lines.size());
}

TEST_F(TextGeneratorTest, ANullFontLeavesTheRecordInvalidWithItsArraysAndFlagsFour)
{
    Populate("ab", &Impl(), Settings(0, Vector2f(0.0f, 1.0f)));
    ASSERT_EQ(12u, m_Output.m_Vertices.size());
    EXPECT_EQ(4u, Populate("abab", nullptr, Settings(0, Vector2f(0.0f, 1.0f))));
    EXPECT_FALSE(m_Output.m_IsValid);
    EXPECT_EQ(12u, m_Output.m_Vertices.size());
    EXPECT_EQ(3u, m_Output.m_Characters.size());
    EXPECT_EQ(12, m_Output.m_VertexCount);
}

TEST_F(TextGeneratorTest, ASizeOrStyleAskedOfAStaticFontSetsItsFlag)
{
    TextGenerationSettings settings = Settings(0, Vector2f(0.0f, 1.0f));
    settings.fontSize = 14;
    EXPECT_EQ(1u, Populate("ab", &Impl(), settings));
    settings.fontSize = 0;
    settings.fontStyle = 1;
    EXPECT_EQ(2u, Populate("ab", &Impl(), settings));
    EXPECT_TRUE(m_Output.m_IsValid) << "the font's own glyphs are used";
    EXPECT_EQ(0u, Populate("ab", &Impl(), Settings(0, Vector2f(0.0f, 1.0f))));
    EXPECT_EQ(0, m_Output.m_FontSizeUsedForBestFit) << "size 0 of a static font stays 0";
}

class TextGeneratorBestFitTest : public TextGeneratorTest
{
protected:
    void SetUp() override
    {
        TextGeneratorTest::SetUp();
        m_Dynamic = MakeDynamicFont(kDejaVuSans, 16);
        ASSERT_NE(nullptr, m_Dynamic);
    }
    // The width of the word at a size, laid out without wrapping.
    float WidthAt(int32_t size)
    {
        TextGenerationSettings settings = Settings(0, Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1000.0f));
        settings.fontSize = size;
        settings.horizontalOverflow = 1;
        settings.updateBounds = true;
        Populate(kWord, m_Dynamic->GetImpl(), settings);
        return m_Output.m_ExtentsWidth;
    }
    TextGenerationSettings BestFit(int32_t lo, int32_t hi, float width)
    {
        TextGenerationSettings settings = Settings(0, Vector2f(0.0f, 1.0f), Vector2f(width, 1000.0f));
        settings.fontSize = 40;
        settings.bestFit = true;
        settings.bestFitMinSize = lo;
        settings.bestFitMaxSize = hi;
        return settings;
    }
    static constexpr const char* kWord = "Wavelength";
    Font* m_Dynamic = nullptr;
};

TEST_F(TextGeneratorBestFitTest, TheSearchEndsOnTheLargestSizeThatFits)
{
    const float w11 = WidthAt(11);
    const float w12 = WidthAt(12);
    ASSERT_LT(w11, w12);
    EXPECT_EQ(0u, Populate(kWord, m_Dynamic->GetImpl(), BestFit(10, 12, (w11 + w12) * 0.5f)));
    EXPECT_EQ(11, m_Output.m_FontSizeUsedForBestFit);
    EXPECT_EQ(1u, m_Output.m_Lines.size());

    // A range wide enough for a real search, and a maximum below the minimum taking the minimum.
    const float w23 = WidthAt(23);
    const float w24 = WidthAt(24);
    Populate(kWord, m_Dynamic->GetImpl(), BestFit(8, 60, (w23 + w24) * 0.5f));
    EXPECT_EQ(23, m_Output.m_FontSizeUsedForBestFit);
    Populate(kWord, m_Dynamic->GetImpl(), BestFit(14, 3, 1000.0f));
    EXPECT_EQ(14, m_Output.m_FontSizeUsedForBestFit);
}

TEST_F(TextGeneratorBestFitTest, WhenNothingFitsTheResultIsThePassAtTheSmallestSize)
{
    const float w10 = WidthAt(10);
    Populate(kWord, m_Dynamic->GetImpl(), BestFit(10, 11, w10 * 0.5f));
    EXPECT_TRUE(m_Output.m_IsValid);
    EXPECT_EQ(10, m_Output.m_FontSizeUsedForBestFit);
    EXPECT_GT(m_Output.m_Lines.size(), 1u) << "the word is broken";
}

TEST_F(TextGeneratorBestFitTest, BothOverflowsSwitchBestFitOffAndTheScaleFactorScalesSizes)
{
    TextGenerationSettings settings = BestFit(10, 12, 1.0f);
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    Populate(kWord, m_Dynamic->GetImpl(), settings);
    EXPECT_EQ(40, m_Output.m_FontSizeUsedForBestFit);

    // Size 0 of a dynamic font is the font's own, times the scale factor rounded down.
    settings = Settings(0, Vector2f(0.0f, 1.0f));
    settings.scaleFactor = 1.5f;
    Populate(kWord, m_Dynamic->GetImpl(), settings);
    EXPECT_EQ(24, m_Output.m_FontSizeUsedForBestFit);
    settings.fontSize = 15;
    Populate(kWord, m_Dynamic->GetImpl(), settings);
    EXPECT_EQ(22, m_Output.m_FontSizeUsedForBestFit);
    settings.fontSize = 900;
    Populate(kWord, m_Dynamic->GetImpl(), settings);
    EXPECT_EQ(500, m_Output.m_FontSizeUsedForBestFit);
}
} // namespace text_generator_tests

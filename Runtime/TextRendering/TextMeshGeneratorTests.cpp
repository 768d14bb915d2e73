// Text layout on the static test font (StaticTestFont.h), whose metrics make every expected number
// plain. The lines, cursor positions, bounds, vertices and index lists of each text are written out
// by hand from those numbers.
#include "Runtime/TextRendering/Testing/StaticTestFont.h"

#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace FontTestSupport;

namespace text_mesh_generator_tests
{
// The settings of one run; the defaults lay out left-aligned, unwrapped, without snapping.
struct LayoutSettings
{
    int32_t fontSize = 0;
    float sizeScale = 1.0f;
    Vector2f extents = Vector2f(0.0f, 1000.0f);
    bool richText = false;
    int32_t style = 0;
    float lineSpacing = 1.0f;
    int32_t alignment = 0;
    int32_t tabSize = 4;
    bool pixelCorrect = false;
    float renderScale = 1.0f;
    bool deviceColors = false;
    bool allowOverflow = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    // Characters the output has room for; -1 for the whole text.
    int32_t roomFor = -1;
};

struct LayoutRun
{
    explicit LayoutRun(const std::string& text, FontImpl& font, const LayoutSettings& settings)
    {
        UTF16Buffer buffer;
        buffer.SetText(text.c_str());
        const int32_t room = settings.roomFor >= 0 ? settings.roomFor : static_cast<int32_t>(buffer.GetLength()) + 1;
        vertices.resize(static_cast<size_t>(room) * 4);
        generator = new TextMeshGenerator(buffer, &font, settings.color, settings.fontSize, settings.sizeScale,
                                          settings.extents, settings.richText, settings.style, settings.lineSpacing,
                                          settings.alignment, settings.tabSize, settings.pixelCorrect,
                                          settings.renderScale, 1.0f, settings.deviceColors, settings.allowOverflow,
                                          false, &vertices);
        fits = generator->Generate(true, &warnings);
    }
    ~LayoutRun() { delete generator; }
    LayoutRun(const LayoutRun&) = delete;
    LayoutRun& operator=(const LayoutRun&) = delete;

    size_t WrittenVertices() const { return static_cast<size_t>(generator->m_WritePointer - generator->m_FirstVertex); }
    const Vector3f& Vertex(int32_t character, int corner) const { return vertices[4 * character + corner].position; }

    dynamic_array<UIVertex> vertices;
    TextMeshGenerator* generator = nullptr;
    uint32_t warnings = 0;
    bool fits = false;
};

class TextMeshGeneratorTest : public StaticTestFontTest
{
};

struct Line
{
    int32_t start;
    int32_t height;
    float top;
};

void ExpectLines(const TextMeshGenerator& generator, const std::vector<Line>& expected)
{
    ASSERT_EQ(expected.size(), generator.m_Lines.size());
    for (size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k].start, generator.m_Lines[k].startCharIdx);
        EXPECT_EQ(expected[k].height, generator.m_Lines[k].height);
        EXPECT_EQ(expected[k].top, generator.m_Lines[k].topY);
    }
}

void ExpectCursors(const TextMeshGenerator& generator, const std::vector<Vector2f>& expected)
{
    ASSERT_EQ(expected.size(), generator.m_CursorPositions.size());
    for (size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k].x, generator.m_CursorPositions[k].x);
        EXPECT_EQ(expected[k].y, generator.m_CursorPositions[k].y);
    }
}

TEST_F(TextMeshGeneratorTest, LaysOutLinesCursorsAndBoundsOfEachText)
{
    LayoutSettings wrapAfterA;
    wrapAfterA.extents.x = 6.0f;
    LayoutSettings centred = wrapAfterA;
    centred.alignment = 1;
    LayoutSettings right;
    right.alignment = 2;
    LayoutSettings narrow;
    narrow.extents.x = 12.0f;
    LayoutSettings rich;
    rich.richText = true;
    LayoutSettings rightNarrow = narrow;
    rightNarrow.alignment = 2;
    const struct
    {
        const char* what;
        const char* text;
        LayoutSettings settings;
        bool fits;
        std::vector<Line> lines;
        std::vector<Vector2f> cursors;
        Rectf rect;
    } cases[] = {
        {"empty text: the implicit line break alone", "", {}, true, {{0, 12, 0.0f}}, {{0, 0}}, Rectf(0, 0, 0, 10)},
        {"b moves to the second line; the space stays on the first", "a b", wrapAfterA, true,
         {{0, 12, 0.0f}, {2, 12, 12.0f}}, {{0, 0}, {5, 0}, {0, 12}, {6, 12}}, Rectf(0, 0, 8, 22)},
        {"centring leaves the wrapped space out", "a b", centred, true, {{0, 12, 0.0f}, {2, 12, 12.0f}},
         {{-2.5f, 0}, {2.5f, 0}, {-3, 12}, {3, 12}}, Rectf(-4, 0, 8, 22)},
        {"trailing spaces before a break count for right alignment", "a \nb", right, true,
         {{0, 12, 0.0f}, {3, 12, 12.0f}}, {{-8, 0}, {-3, 0}, {0, 0}, {-6, 12}, {0, 12}}, Rectf(-8, 0, 8, 22)},
        {"a word wider than the width breaks before the crossing character", "aaa", narrow, false,
         {{0, 12, 0.0f}, {2, 12, 12.0f}}, {{0, 0}, {5, 0}, {0, 12}, {5, 12}}, Rectf(0, 0, 10, 22)},
        {"a broken word aligns right by its part on the line", "aaa", rightNarrow, false,
         {{0, 12, 0.0f}, {2, 12, 12.0f}}, {{-10, 0}, {-5, 0}, {-5, 12}, {0, 12}}, Rectf(-10, 0, 10, 22)},
        // A break ends its line's run of spaces: the space opening the next line is that line's
        // own trailing space, and a line of it alone has nothing to align.
        {"a line holding only the space after a break stays where it is", "a \n bb", rightNarrow, true,
         {{0, 12, 0.0f}, {3, 12, 12.0f}, {4, 12, 24.0f}},
         {{-8, 0}, {-3, 0}, {0, 0}, {0, 12}, {-12, 24}, {-6, 24}, {0, 24}}, Rectf(-12, 0, 12, 34)},
        {"tabs stop at multiples of four spaces", "a\tb\ta", {}, true, {{0, 12, 0.0f}},
         {{0, 0}, {5, 0}, {12, 0}, {18, 0}, {24, 0}, {29, 0}}, Rectf(0, 0, 29, 10)},
        {"kerning reaches across a space", "V a", {}, true, {{0, 12, 0.0f}}, {{0, 0}, {7, 0}, {10, 0}, {13, 0}},
         Rectf(0, 0, 13, 10)},
        {"kerning reaches across tags; tag characters sit on the baseline", "V<b>a</b>", rich, true,
         {{0, 12, 0.0f}},
         {{0, 0}, {7, 8}, {7, 8}, {7, 8}, {7, 0}, {10, 8}, {10, 8}, {10, 8}, {10, 8}, {10, 0}}, Rectf(0, 0, 10, 10)},
        {"code 13 is a glyph; only code 10 breaks", "a\rb", {}, true, {{0, 12, 0.0f}},
         {{0, 0}, {5, 0}, {7, 0}, {13, 0}}, Rectf(0, 0, 13, 10)},
        {"a line of sizes 10 and 40 is placed by size 40", "a<size=40>a</size>\na", rich, true,
         {{0, 48, 0.0f}, {19, 12, 42.0f}},
         {{0, 24}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 0},
          {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 32}, {5, 24}, {0, 42}, {5, 42}},
         Rectf(0, 0, 5, 52)},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        LayoutRun run(row.text, Impl(), row.settings);
        EXPECT_EQ(row.fits, run.fits);
        ExpectLines(*run.generator, row.lines);
        ExpectCursors(*run.generator, row.cursors);
        const Rectf rect = run.generator->GetRect();
        EXPECT_EQ(row.rect.x, rect.x);
        EXPECT_EQ(row.rect.y, rect.y);
        EXPECT_EQ(row.rect.width, rect.width);
        EXPECT_EQ(row.rect.height, rect.height);
        EXPECT_EQ(4 * row.cursors.size(), run.WrittenVertices());
    }
}

// A line is as high as its largest character, its closing break included.
TEST_F(TextMeshGeneratorTest, TheBreakThatEndsALineCountsForItsHeight)
{
    LayoutSettings rich;
    rich.richText = true;
    LayoutRun broken("a<size=40>\n</size>a", Impl(), rich);
    EXPECT_TRUE(broken.fits);
    // As "a<size=40>a</size>\na" lays out: 48 high, the next line 42 down.
    ExpectLines(*broken.generator, {{0, 48, 0.0f}, {11, 12, 42.0f}});
    LayoutRun plain("a\na", Impl(), rich);
    ExpectLines(*plain.generator, {{0, 12, 0.0f}, {2, 12, 12.0f}});
}

TEST_F(TextMeshGeneratorTest, GlyphQuadsFollowTheirRecordsAndOnlyGlyphsGetIndices)
{
    LayoutSettings wrapAfterA;
    wrapAfterA.extents.x = 6.0f;
    LayoutRun run("a b", Impl(), wrapAfterA);
    // "a" on the first baseline (y 8): its record's top 6 above it, 4 wide.
    EXPECT_EQ(Vector3f(0, 2, 0), run.Vertex(0, 0));
    EXPECT_EQ(Vector3f(4, 2, 0), run.Vertex(0, 1));
    EXPECT_EQ(Vector3f(4, 8, 0), run.Vertex(0, 2));
    EXPECT_EQ(Vector3f(0, 8, 0), run.Vertex(0, 3));
    // The space is flat on the pen line, from 5 to 8.
    EXPECT_EQ(Vector3f(5, 8, 0), run.Vertex(1, 0));
    EXPECT_EQ(Vector3f(8, 8, 0), run.Vertex(1, 1));
    EXPECT_EQ(Vector3f(8, 8, 0), run.Vertex(1, 2));
    EXPECT_EQ(Vector3f(5, 8, 0), run.Vertex(1, 3));
    // "b" moved to the second baseline (y 20): one to the right of the pen, 8 up, 2 down.
    EXPECT_EQ(Vector3f(1, 12, 0), run.Vertex(2, 0));
    EXPECT_EQ(Vector3f(5, 22, 0), run.Vertex(2, 2));
    // Texture corners bottom-left first for a plain glyph.
    EXPECT_EQ(Vector2f(0.0f, 0.5f), run.vertices[0].uv0);
    EXPECT_EQ(Vector2f(0.25f, 0.5f), run.vertices[1].uv0);
    EXPECT_EQ(Vector2f(0.25f, 0.0f), run.vertices[2].uv0);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), run.vertices[3].uv0);
    const std::vector<uint16_t> indices(run.generator->m_MaterialIndices[0].begin(),
                                        run.generator->m_MaterialIndices[0].end());
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 9, 10, 8, 10, 11, 8}), indices);
    EXPECT_EQ(1, run.generator->m_MaterialCount);
    EXPECT_EQ((std::vector<float>{5, 3, 6, 0}),
              std::vector<float>(run.generator->m_Advances.begin(), run.generator->m_Advances.end()));
}

TEST_F(TextMeshGeneratorTest, ATurnedGlyphGetsItsTextureCornersRotated)
{
    LayoutRun run("F", Impl(), {});
    EXPECT_EQ(Vector2f(0.625f, 0.25f), run.vertices[0].uv0);
    EXPECT_EQ(Vector2f(0.625f, 0.5f), run.vertices[1].uv0);
    EXPECT_EQ(Vector2f(0.5f, 0.5f), run.vertices[2].uv0);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), run.vertices[3].uv0);
}

TEST_F(TextMeshGeneratorTest, WithoutPaddingAGlyphGrowsByHalfAPixelAndHalfATexel)
{
    Texture2D* texture = Make<Texture2D>(g_Texture2DClassRecord);
    ASSERT_NE(nullptr, texture);
    texture->ResetToDefaults();
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatAlpha8, 0, 1, -1, 0));
    m_Font->m_Texture = texture->GetInstanceID();
    const struct
    {
        int32_t padding;
        Vector3f topLeft;
        Vector3f bottomRight;
        Vector2f uvTopLeft;
        Vector2f uvBottomRight;
    } cases[] = {
        {1, {0, 2, 0}, {4, 8, 0}, {0.0f, 0.5f}, {0.25f, 0.0f}},
        // One texel is 1/64 across and 1/32 down.
        {0, {-0.5f, 1.5f, 0}, {4.5f, 8.5f, 0}, {-0.0078125f, 0.515625f}, {0.2578125f, -0.015625f}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.padding);
        Impl().m_CharacterPadding = row.padding;
        LayoutRun run("a", Impl(), {});
        EXPECT_EQ(row.topLeft, run.Vertex(0, 0));
        EXPECT_EQ(row.bottomRight, run.Vertex(0, 2));
        EXPECT_EQ(row.uvTopLeft, run.vertices[0].uv0);
        EXPECT_EQ(row.uvBottomRight, run.vertices[2].uv0);
    }
}

TEST_F(TextMeshGeneratorTest, RenderScaleTwoSnapsEveryPositionToHalves)
{
    LayoutSettings snapped;
    snapped.pixelCorrect = true;
    snapped.renderScale = 2.0f;
    LayoutRun run("hh h", Impl(), snapped);
    // Advance 4.3 snaps to 4.5 and the space's 1.3 to 1.5.
    ExpectCursors(*run.generator, {{0, 0}, {4.5f, 0}, {9, 0}, {10.5f, 0}, {15, 0}});
    // Left 0.3 to 0.5, right 3.9 to 4, top -6.2 to -6; the baseline at 8.
    EXPECT_EQ(Vector3f(5, 2, 0), run.Vertex(1, 0));
    EXPECT_EQ(Vector3f(8.5f, 8, 0), run.Vertex(1, 2));
    for (size_t v = 0; v < run.WrittenVertices(); ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_EQ(0.0f, std::fmod(run.vertices[v].position.x * 2.0f, 1.0f));
        EXPECT_EQ(0.0f, std::fmod(run.vertices[v].position.y * 2.0f, 1.0f));
    }
    // A run without snapping keeps the fractions.
    LayoutSettings unsnapped = snapped;
    unsnapped.pixelCorrect = false;
    LayoutRun plain("hh h", Impl(), unsnapped);
    EXPECT_EQ(4.3f, plain.generator->m_CursorPositions[1].x);
}

TEST_F(TextMeshGeneratorTest, TheHeightLimitDropsTheLineThatCrossesIt)
{
    LayoutSettings limited;
    limited.extents.y = 25.0f;
    LayoutRun dropped("a\na\na", Impl(), limited);
    // Bottoms at 10, 22 and 34: the third line does not fit.
    EXPECT_FALSE(dropped.fits);
    ExpectLines(*dropped.generator, {{0, 12, 0.0f}, {2, 12, 12.0f}});
    EXPECT_EQ(4u, dropped.generator->m_CursorPositions.size());
    EXPECT_EQ(4u, dropped.generator->m_Advances.size());
    // Up to the dropped line's first character, whose quad stays counted.
    EXPECT_EQ(20u, dropped.WrittenVertices());
    EXPECT_EQ(22.0f, dropped.generator->m_MaxY);

    limited.allowOverflow = true;
    LayoutRun overflowing("a\na\na", Impl(), limited);
    EXPECT_FALSE(overflowing.fits);
    ExpectLines(*overflowing.generator, {{0, 12, 0.0f}, {2, 12, 12.0f}, {4, 12, 24.0f}});
    EXPECT_EQ(24u, overflowing.WrittenVertices());
}

// "aa" is 10 wide and "a\na" 22 high: each limit holds the text at exactly its size, and the text
// gives way to a limit half a unit smaller.
TEST_F(TextMeshGeneratorTest, WidthAndHeightLimitsHoldAtTheirValueAndGiveWayJustPastIt)
{
    LayoutSettings width10, width9, height22, height21;
    width10.extents.x = 10.0f;
    width9.extents.x = 9.5f;
    height22.extents.y = 22.0f;
    height21.extents.y = 21.5f;
    const struct
    {
        const char* text;
        LayoutSettings settings;
        bool fits;
        std::vector<Line> lines;
    } cases[] = {
        {"aa", width10, true, {{0, 12, 0.0f}}},
        {"aa", width9, false, {{0, 12, 0.0f}, {1, 12, 12.0f}}},
        {"a\na", height22, true, {{0, 12, 0.0f}, {2, 12, 12.0f}}},
        {"a\na", height21, false, {{0, 12, 0.0f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.settings.extents.x << " x " << c.settings.extents.y);
        LayoutRun run(c.text, Impl(), c.settings);
        EXPECT_EQ(c.fits, run.fits);
        ExpectLines(*run.generator, c.lines);
    }
}

TEST_F(TextMeshGeneratorTest, TheLastMaterialIsTakenAndTheOneAfterItIsNot)
{
    LayoutSettings rich;
    rich.richText = true;
    {
        LogCapture log;
        LayoutRun last("<material=7>a</material>", Impl(), rich);
        EXPECT_EQ(0, log.Count("Only 8 materials are allowed per TextMesh."));
        EXPECT_EQ(8, last.generator->m_MaterialCount);
        EXPECT_EQ(6u, last.generator->m_MaterialIndices[7].size());
    }
    LogCapture log;
    LayoutRun past("<material=8>a</material>", Impl(), rich);
    EXPECT_EQ(1, log.Count("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(1, past.generator->m_MaterialCount);
    EXPECT_EQ(6u, past.generator->m_MaterialIndices[0].size());
}

// Tab stops are four space widths apart; a font without a space counts its space as 4 wide.
TEST_F(TextMeshGeneratorTest, AFontWithoutASpacePlacesTabStopsAtSixteen)
{
    dynamic_array<CharacterInfo>& records = Impl().m_CharacterRects;
    records.erase(std::remove_if(records.begin(), records.end(), [](const CharacterInfo& c) { return c.index == ' '; }),
                  records.end());
    Impl().RebuildCharacterLookup();
    LayoutRun run("a\tb", Impl(), {});
    ExpectCursors(*run.generator, {{0, 0}, {5, 0}, {16, 0}, {22, 0}});
}

TEST_F(TextMeshGeneratorTest, TheCharacterAfterTheLastAllowedIsCutWithAnError)
{
    LogCapture log;
    const std::string text(16390, 'a');
    LayoutRun run(text, Impl(), {});
    EXPECT_EQ(1, log.Count("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(16382, run.generator->m_CharacterCount);
    EXPECT_EQ(65532u, run.WrittenVertices());
    EXPECT_EQ(16383u, run.generator->m_CursorPositions.size());
    const dynamic_array<uint16_t>& indices = run.generator->m_MaterialIndices[0];
    ASSERT_EQ(6u * 16382, indices.size());
    EXPECT_EQ(65525, indices[indices.size() - 6]);
    EXPECT_EQ(65524, indices.back());
    // The final line break sits after the last laid-out character.
    EXPECT_EQ(5.0f * 16382, run.generator->m_CursorPositions.back().x);

    log.Clear();
    LayoutRun fitting(std::string(16382, 'a'), Impl(), {});
    EXPECT_EQ(0, log.Count("String too long for TextMeshGenerator. Cutting off characters."));
}

// 16,382 characters fill the 65,532 vertices of a 16-bit mesh with the final break's four; one
// character more is cut.
TEST_F(TextMeshGeneratorTest, OneCharacterPastTheLastAllowedIsAlreadyCut)
{
    LogCapture log;
    LayoutRun run(std::string(16383, 'a'), Impl(), {});
    EXPECT_EQ(1, log.Count("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(16382, run.generator->m_CharacterCount);
    EXPECT_EQ(65532u, run.WrittenVertices());
}

TEST_F(TextMeshGeneratorTest, ASmallOutputLimitsTheCharactersLaidOut)
{
    LayoutSettings room;
    room.roomFor = 2;
    LayoutRun limited("aaaa", Impl(), room);
    EXPECT_EQ(1, limited.generator->m_CharacterCount);
    ExpectCursors(*limited.generator, {{0, 0}, {5, 0}});
    EXPECT_EQ(8u, limited.WrittenVertices());

    // A quad whose tag starts where the output cuts the text leaves that place to the final line
    // break.
    LayoutSettings richRoom = room;
    richRoom.richText = true;
    LayoutRun cutAtQuad("a<quad>", Impl(), richRoom);
    EXPECT_EQ(1, cutAtQuad.generator->m_CharacterCount);
    ExpectCursors(*cutAtQuad.generator, {{0, 0}, {5, 0}});
    EXPECT_EQ(8u, cutAtQuad.WrittenVertices());
    EXPECT_EQ(6u, cutAtQuad.generator->m_MaterialIndices[0].size());

    LayoutSettings none;
    none.roomFor = 0;
    LayoutRun empty("aaaa", Impl(), none);
    EXPECT_TRUE(empty.fits);
    EXPECT_EQ(-1, empty.generator->m_CharacterCount);
    EXPECT_EQ(0u, empty.WrittenVertices());
    EXPECT_TRUE(empty.generator->m_Lines.empty());
}

TEST_F(TextMeshGeneratorTest, MaterialsQuadsAndColoursFromMarkup)
{
    LayoutSettings rich;
    rich.richText = true;
    {
        LayoutRun run("a<material=2>a</material>", Impl(), rich);
        EXPECT_EQ(3, run.generator->m_MaterialCount);
        EXPECT_EQ(6u, run.generator->m_MaterialIndices[0].size());
        ASSERT_EQ(6u, run.generator->m_MaterialIndices[2].size());
        EXPECT_EQ(4 * 13 + 1, run.generator->m_MaterialIndices[2][0]);
    }
    {
        LogCapture log;
        LayoutRun run("<material=9>a</material><material=-1>a</material>", Impl(), rich);
        EXPECT_EQ(2, log.Count("Only 8 materials are allowed per TextMesh."));
        EXPECT_EQ(1, run.generator->m_MaterialCount);
        EXPECT_EQ(12u, run.generator->m_MaterialIndices[0].size());
    }
    {
        // Half as wide as high at size 10: 5 wide, standing on the baseline, drawn in material 1.
        LayoutRun run("<quad material=1 width=1 height=2 x=0.5 y=0.25>a", Impl(), rich);
        EXPECT_EQ(Vector3f(0, -2, 0), run.Vertex(0, 0));
        EXPECT_EQ(Vector3f(5, 8, 0), run.Vertex(0, 2));
        EXPECT_EQ(Vector2f(0.5f, 2.25f), run.vertices[0].uv0);
        EXPECT_EQ(2, run.generator->m_MaterialCount);
        EXPECT_EQ(6u, run.generator->m_MaterialIndices[1].size());
        const int32_t a = 47;
        EXPECT_EQ(5.0f, run.generator->m_CursorPositions[a].x);
        EXPECT_EQ(5.0f, run.generator->m_Advances[0]);
    }
    {
        LayoutRun run("<color=#ff000080>a</color>a", Impl(), rich);
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 128), run.vertices[4 * 17].color);
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), run.vertices[4 * 26].color);
    }
}

TEST_F(TextMeshGeneratorTest, DeviceColourOrderSwapsGlyphsOnRequestAndQuadsAlways)
{
    GetGraphicsCaps()->hasBGRAVertexColors = true;
    LayoutSettings settings;
    settings.richText = true;
    settings.color = ColorRGBA32(10, 20, 30, 40);
    const struct
    {
        bool deviceColors;
        ColorRGBA32 glyph;
    } cases[] = {{false, ColorRGBA32(10, 20, 30, 40)}, {true, ColorRGBA32(30, 20, 10, 40)}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.deviceColors);
        settings.deviceColors = row.deviceColors;
        LayoutRun run("a<quad>", Impl(), settings);
        EXPECT_EQ(row.glyph, run.vertices[0].color);
        EXPECT_EQ(ColorRGBA32(30, 20, 10, 40), run.vertices[4].color);
    }
}

TEST_F(TextMeshGeneratorTest, AStaticFontAskedForAnotherSizeOrAStyleSetsTheWarningBits)
{
    LayoutSettings rich;
    rich.richText = true;
    const struct
    {
        const char* text;
        uint32_t warnings;
    } cases[] = {
        {"aa", 0},
        {"<b>a</b>", kFontWarningStyleOnStaticFont},
        {"<size=20>a</size>", kFontWarningSizeOnStaticFont},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        LayoutRun run(row.text, Impl(), rich);
        EXPECT_EQ(row.warnings, run.warnings);
    }
}

// Input a scene, bundle or script may hold.
TEST_F(TextMeshGeneratorTest, ATabOfWidthZeroStaysAtThePen)
{
    LayoutSettings noTabs;
    noTabs.tabSize = 0;
    LayoutRun run("a\tb", Impl(), noTabs);
    ExpectCursors(*run.generator, {{0, 0}, {5, 0}, {5, 0}, {11, 0}});
    EXPECT_EQ(0.0f, run.generator->m_Advances[1]);
    EXPECT_EQ(Vector3f(5, 8, 0), run.Vertex(1, 0));
}

TEST_F(TextMeshGeneratorTest, AQuadOfHeightZeroHasNoWidth)
{
    LayoutSettings rich;
    rich.richText = true;
    LayoutRun run("<quad width=1 height=0>a", Impl(), rich);
    EXPECT_EQ(0.0f, run.generator->m_Advances[0]);
    EXPECT_EQ(Vector3f(0, 8, 0), run.Vertex(0, 2));
    EXPECT_EQ(0.0f, run.generator->m_CursorPositions[23].x);
    EXPECT_EQ(5.0f, run.generator->m_CursorPositions[24].x);
}

TEST(TextMeshGeneratorRounding, RoundAndSaturatingTruncation)
{
    const struct
    {
        float value;
        int32_t rounded;
    } rounding[] = {{0.0f, 0},    {0.49f, 0},   {0.5f, 1},    {2.5f, 3},
                    {-0.5f, 0},   {-0.51f, -1}, {-2.7f, -3},
                    // -1 - 0.99999994 rounds to -2 in single precision: a negative half lands one lower.
                    {-1.5f, -2}};
    for (const auto& row : rounding)
    {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(row.rounded, TextMeshGenerator::Round(row.value));
    }
    const struct
    {
        float value;
        int32_t truncated;
    } truncation[] = {{3.9f, 3},
                      {-3.9f, -3},
                      {1e20f, INT32_MAX},
                      {-1e20f, INT32_MIN},
                      {std::nanf(""), 0},
                      {2147483520.0f, 2147483520}};
    for (const auto& row : truncation)
    {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(row.truncated, SaturatingTruncate(row.value));
    }
}

// Metrics scale with the size asked only up to the largest dynamic font size, 500: at 600 the second
// line starts the static font's line spacing 12 * 500 / 10 = 600 below the first, as at 500 itself.
TEST_F(TextMeshGeneratorTest, MetricsScaleNoFurtherThanTheLargestFontSize)
{
    for (const int32_t size : {500, 600})
    {
        LayoutSettings large;
        large.fontSize = size;
        large.extents.y = 1e6f;
        LayoutRun run("a\nb", Impl(), large);
        ASSERT_EQ(2u, run.generator->m_Lines.size()) << size;
        EXPECT_EQ(600.0f, run.generator->m_Lines[1].topY) << size;
    }
}

TEST_F(TextMeshGeneratorTest, SizeTagsSaturateWhenScaledBeyondTheIntegerRange)
{
    LayoutSettings scaled;
    scaled.richText = true;
    scaled.sizeScale = 1e9f;
    LayoutRun run("<size=2000000000>a</size>", Impl(), scaled);
    ASSERT_FALSE(run.generator->m_FormatRecords.empty());
    EXPECT_EQ(INT32_MAX, run.generator->m_FormatRecords[0].size);
}
} // namespace text_mesh_generator_tests

namespace text_mesh_generator_tests
{
class DynamicFontLayoutTest : public FontTest
{
};

// The line breaking of the static font's texts holds on a dynamic font made from DejaVuSans: the
// same lines start at the same characters, each at the font's line spacing at size 16, the first
// at y 0 and every later one its line distance below.
TEST_F(DynamicFontLayoutTest, TheSameTextsGiveTheSameLinesOnADynamicFont)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    ASSERT_NE(nullptr, font);
    FontImpl& impl = *font->GetImpl();
    // Glyphs have advances once they are in the texture.
    const uint16_t used[] = {'a', 'b', ' '};
    ASSERT_TRUE(impl.RequestCharacters(used, 3, 16, 1.0f, 0, nullptr));
    const float a = impl.GetCharacterAdvance('a', 16, 0, 1.0f, nullptr);
    const float space = impl.GetCharacterAdvance(' ', 16, 0, 1.0f, nullptr);
    ASSERT_GT(a, 0.0f);
    LayoutSettings wrapAfterA;
    wrapAfterA.extents.x = a + space * 0.5f;
    LayoutSettings narrow;
    narrow.extents.x = 2.5f * a;
    LayoutSettings limited;
    limited.extents.y = 2.5f * font->m_LineSpacing;
    const struct
    {
        const char* text;
        LayoutSettings settings;
        std::vector<int32_t> starts;
    } cases[] = {
        {"", {}, {0}},
        {"a b", wrapAfterA, {0, 2}},
        {"aaa", narrow, {0, 2}},
        {"a \nb", {}, {0, 3}},
        {"a\na\na", limited, {0, 2}},
    };
    const int32_t height = static_cast<int32_t>(font->m_LineSpacing);
    const float ascent = impl.m_Ascent;
    const float descent = impl.m_Descent;
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        LayoutRun run(row.text, impl, row.settings);
        ASSERT_EQ(row.starts.size(), run.generator->m_Lines.size());
        for (size_t k = 0; k < row.starts.size(); ++k)
        {
            SCOPED_TRACE(k);
            const UILineInfo& line = run.generator->m_Lines[k];
            EXPECT_EQ(row.starts[k], line.startCharIdx);
            EXPECT_EQ(height, line.height);
            // Lines of one size lie their line spacing apart: (A - D) + (L - (A - D)) = L.
            const float expectedTop = static_cast<float>(k) * ((ascent - descent) + (font->m_LineSpacing - (ascent - descent)));
            EXPECT_FLOAT_EQ(expectedTop, line.topY);
        }
    }
}

// Stored kerning is measured at the font's own size: asked for at twice or half that size, a pair
// moves twice or half as far.
TEST_F(DynamicFontLayoutTest, KerningScalesWithTheSizeAskedForOverTheFontsSize)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    ASSERT_NE(nullptr, font);
    FontImpl& impl = *font->GetImpl();
    KerningEntry kerning;
    kerning.first = 'V';
    kerning.second = 'a';
    kerning.adjustment = -2.0f;
    impl.m_KerningValues.push_back(kerning);
    for (const int32_t size : {16, 32, 8})
    {
        LayoutSettings settings;
        settings.fontSize = size;
        LayoutRun run("Va", impl, settings);
        const TextMeshGenerator& generator = *run.generator;
        ASSERT_GT(generator.m_Advances[0], 0.0f) << size;
        // The line break's position is both advances and the pair's kerning.
        EXPECT_FLOAT_EQ(-2.0f * static_cast<float>(size) / 16.0f,
                        generator.m_CursorPositions[2].x - generator.m_Advances[0] - generator.m_Advances[1])
            << size;
    }
}
} // namespace text_mesh_generator_tests

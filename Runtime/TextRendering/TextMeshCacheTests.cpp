// The text generator cache on the static test font: hits and misses by key, NaN keys, the static
// font's override warning, alignment from the anchor, ageing by rendered frames, the generated mesh
// and the two cursor queries.
#include "Runtime/TextRendering/Testing/StaticTestFont.h"

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <string>

using namespace FontTestSupport;

namespace text_mesh_cache_tests
{
struct Lookup
{
    std::string text = "a b";
    int32_t anchor = 0;
    int32_t alignment = 0;
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool pixelCorrect = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    float renderScale = 1.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
};

CachedTextMesh* Get(FontImpl* font, const Lookup& lookup)
{
    UTF16Buffer text;
    text.SetText(lookup.text.c_str());
    return TextMeshCache::Get(text.GetData(), static_cast<int32_t>(text.GetLength()), font, lookup.anchor,
                              lookup.alignment, lookup.wrapWidth, lookup.tabSize, lookup.lineSpacing, lookup.richText,
                              lookup.pixelCorrect, lookup.color, lookup.renderScale, lookup.fontSize, lookup.fontStyle);
}

class TextMeshCacheTest : public StaticTestFontTest
{
protected:
    void TearDown() override
    {
        TextMeshCache::ReleaseAll();
        StaticTestFontTest::TearDown();
    }
    // "ab" over "a", the cursor queries' text: lines at y 0 and 12 (line height 12).
    CachedTextMesh* TwoLines()
    {
        Lookup twoLines;
        twoLines.text = "ab\na";
        return Get(&Impl(), twoLines);
    }
};

TEST_F(TextMeshCacheTest, EqualLookupsShareOneRecordAndAnotherColourMakesAnother)
{
    ASSERT_EQ(0u, TextMeshCache::GetRecordCount());
    CachedTextMesh* first = Get(&Impl(), {});
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Get(&Impl(), {}));
    EXPECT_EQ(1u, TextMeshCache::GetRecordCount());
    Lookup red;
    red.color = ColorRGBA32(255, 0, 0, 255);
    CachedTextMesh* second = Get(&Impl(), red);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, TextMeshCache::GetRecordCount());
    // Texts of equal length differ by their code units.
    Lookup other;
    other.text = "a a";
    EXPECT_NE(first, Get(&Impl(), other));
    EXPECT_EQ(3u, TextMeshCache::GetRecordCount());
}

TEST_F(TextMeshCacheTest, ANaNKeyNeverMatches)
{
    const float nan = std::nanf("");
    Lookup wrap, tab, spacing, scale;
    wrap.wrapWidth = nan;
    tab.tabSize = nan;
    spacing.lineSpacing = nan;
    scale.renderScale = nan;
    size_t expected = 0;
    for (const Lookup* lookup : {&wrap, &tab, &spacing, &scale})
    {
        CachedTextMesh* a = Get(&Impl(), *lookup);
        CachedTextMesh* b = Get(&Impl(), *lookup);
        EXPECT_NE(a, b);
        expected += 2;
        EXPECT_EQ(expected, TextMeshCache::GetRecordCount());
    }
}

TEST_F(TextMeshCacheTest, AStaticFontWarnsOnceOfOverridesAndKeysWithoutThem)
{
    LogCapture log;
    Lookup sized;
    sized.fontSize = 12;
    CachedTextMesh* record = Get(&Impl(), sized);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
    EXPECT_EQ(0, record->fontSize);
    Lookup other;
    other.fontSize = 14;
    EXPECT_EQ(record, Get(&Impl(), other));
    Lookup styled;
    styled.fontStyle = 2;
    EXPECT_EQ(record, Get(&Impl(), styled));
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextMeshCacheTest, AlignmentFromTheAnchorAndTheAnyAnchor)
{
    Lookup fromAnchor;
    fromAnchor.anchor = 4;
    fromAnchor.alignment = 3;
    CachedTextMesh* centred = Get(&Impl(), fromAnchor);
    ASSERT_NE(nullptr, centred);
    EXPECT_EQ(1, centred->alignment);
    EXPECT_EQ(4, centred->anchor);
    // Laid out centred: "a b" is 14 wide around x = 0.
    EXPECT_EQ(-7.0f, centred->textRect.x);
    Lookup plainCentred;
    plainCentred.anchor = 4;
    plainCentred.alignment = 1;
    EXPECT_EQ(centred, Get(&Impl(), plainCentred));

    // Any anchor returns the first record equal in everything else.
    Lookup any;
    any.anchor = 9;
    any.alignment = 1;
    EXPECT_EQ(centred, Get(&Impl(), any));
    // With no such record, alignment 3 stays and the record takes anchor 0.
    Lookup anyFromAnchor;
    anyFromAnchor.anchor = 9;
    anyFromAnchor.alignment = 3;
    anyFromAnchor.text = "b";
    CachedTextMesh* made = Get(&Impl(), anyFromAnchor);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, made->anchor);
    EXPECT_EQ(3, made->alignment);
    EXPECT_EQ(0.0f, made->textRect.width);
}

TEST_F(TextMeshCacheTest, RecordsAgeByRenderedFrames)
{
    StartFrames();
    for (int frame = 0; frame < 100; ++frame)
        NextFrame();
    CachedTextMesh* record = Get(&Impl(), {});
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(100, record->lastUsed);
    for (int frame = 101; frame <= 105; ++frame)
    {
        NextFrame();
        TextMeshCache::ReleaseUnused();
        EXPECT_EQ(1u, TextMeshCache::GetRecordCount()) << frame;
    }
    NextFrame();
    TextMeshCache::ReleaseUnused();
    EXPECT_EQ(0u, TextMeshCache::GetRecordCount());

    // A lookup stamps the record again; the others keep their order when one goes.
    Lookup a, b, c;
    b.text = "b";
    c.text = "ab";
    CachedTextMesh* first = Get(&Impl(), a);
    for (int frame = 0; frame < 3; ++frame)
        NextFrame();
    CachedTextMesh* second = Get(&Impl(), b);
    CachedTextMesh* third = Get(&Impl(), c);
    for (int frame = 0; frame < 3; ++frame)
        NextFrame();
    EXPECT_EQ(first, Get(&Impl(), a));
    for (int frame = 0; frame < 3; ++frame)
        NextFrame();
    EXPECT_EQ(third, Get(&Impl(), c));
    TextMeshCache::ReleaseUnused();
    ASSERT_EQ(2u, TextMeshCache::GetRecordCount());
    EXPECT_EQ(first, TextMeshCache::GetRecord(0));
    EXPECT_EQ(third, TextMeshCache::GetRecord(1));
    (void)second;
}

TEST_F(TextMeshCacheTest, TheRecordsMeshHoldsTheLayout)
{
    Lookup lookup;
    lookup.richText = true;
    lookup.text = "a<material=1>b</material>";
    CachedTextMesh* record = Get(&Impl(), lookup);
    ASSERT_NE(nullptr, record);
    Mesh* mesh = record->mesh;
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(61u, mesh->GetHideFlags());
    EXPECT_EQ(4u * 26, mesh->GetVertexCount());
    EXPECT_EQ(kTextMeshChannels, mesh->GetVertexData().GetChannelMask());
    ASSERT_EQ(2u, mesh->GetSubMeshCount());
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, 0);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 2, 3, 0}), std::vector<uint32_t>(indices.begin(), indices.end()));
    mesh->GetIndices(indices, 1);
    EXPECT_EQ((std::vector<uint32_t>{53, 54, 52, 54, 55, 52}), std::vector<uint32_t>(indices.begin(), indices.end()));
    // "ab" is 11 wide and one line of 10 high.
    EXPECT_EQ(Rectf(0, 0, 11, 10), record->textRect);
    EXPECT_EQ(Vector3f(5.5f, 5.0f, 0.0f), mesh->GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(5.5f, 5.0f, 0.0f), mesh->GetLocalAABB().m_Extent);
    dynamic_array<Vector3f> positions(mesh->GetVertexCount(), kMemTempAlloc);
    mesh->GetVertices(positions.data());
    EXPECT_EQ(Vector3f(0, 2, 0), positions[0]);
    ASSERT_EQ(26u, record->cursorPositions.size());
    EXPECT_EQ(Vector2f(11, 0), record->cursorPositions[25]);
}

TEST_F(TextMeshCacheTest, CursorPositionsClampTheIndexAndFollowTheAnchor)
{
    Lookup twoLines;
    twoLines.text = "ab\na";
    twoLines.anchor = 4;
    CachedTextMesh* record = Get(&Impl(), twoLines);
    ASSERT_NE(nullptr, record);
    // The text is 22 high; in a 100 x 50 rectangle at (10, 20) the middle row starts at y 34 and
    // the centre column at x 60.
    const Rectf rect(10, 20, 100, 50);
    const struct
    {
        int32_t index;
        Vector2f position;
    } cases[] = {{-1, {60, 34}}, {0, {60, 34}}, {2, {71, 34}}, {3, {60, 46}}, {4, {65, 46}}, {99, {65, 46}}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(row.position, CachedTextMesh::GetCursorPosition(*record, rect, row.index));
    }

    // An index past the most characters a mesh holds gives the last laid-out position.
    Lookup longText;
    longText.text = std::string(16390, 'a');
    LogCapture log;
    CachedTextMesh* cut = Get(&Impl(), longText);
    ASSERT_NE(nullptr, cut);
    EXPECT_EQ(Vector2f(5.0f * 16382, 0), CachedTextMesh::GetCursorPosition(*cut, Rectf(0, 0, 0, 0), 16383));
    EXPECT_EQ(Vector2f(5.0f * 16381, 0), CachedTextMesh::GetCursorPosition(*cut, Rectf(0, 0, 0, 0), 16381));
    // The mesh holds every vertex of the cut text: four a character and the four of its end.
    ASSERT_NE(nullptr, cut->mesh);
    EXPECT_EQ(16382 * 4 + 4, static_cast<int>(cut->mesh->GetVertexCount()));
}

TEST_F(TextMeshCacheTest, EachOfTheNineAnchorsPlacesTheTextAndAnyOtherPlacesItAtTheOrigin)
{
    // The text "ab\na" is 22 high; the rectangle is 100 x 50 at (10, 20).
    const Rectf rect(10, 20, 100, 50);
    const struct
    {
        int32_t anchor;
        Vector2f origin;
    } cases[] = {{0, {10, 20}}, {1, {60, 20}}, {2, {110, 20}}, {3, {10, 34}}, {4, {60, 34}},
                 {5, {110, 34}}, {6, {10, 48}}, {7, {60, 48}}, {8, {110, 48}}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.anchor);
        Lookup lookup;
        lookup.text = "ab\na";
        lookup.anchor = row.anchor;
        CachedTextMesh* record = Get(&Impl(), lookup);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(row.origin, CachedTextMesh::GetCursorPosition(*record, rect, 0));
    }
    // A record can hold an anchor no lookup gives it (a look-up's 9 means any and makes 0): such a
    // record is placed at the origin whatever the rectangle.
    const UTF16 text[] = {'a'};
    for (int32_t anchor : {9, 10, -1})
    {
        CachedTextMesh record(text, 1, 0, anchor, 0, 0.0f, 4.0f, 1.0f, false, false, ColorRGBA32(255, 255, 255, 255),
                              1.0f, 0, 0);
        EXPECT_EQ(Vector2f(0, 0), CachedTextMesh::GetCursorPosition(record, rect, 0)) << anchor;
    }
}

TEST_F(TextMeshCacheTest, CursorIndexOfAPoint)
{
    // Lines at y 0 and 12 (line height 12): "ab" then "a".
    CachedTextMesh* record = TwoLines();
    ASSERT_NE(nullptr, record);
    const Rectf rect(0, 0, 100, 100);
    const struct
    {
        const char* what;
        Vector2f point;
        int32_t index;
    } cases[] = {
        {"above the first line", {3, -20}, 0},
        {"first line, left half of a", {2, 5}, 0},
        {"first line, right half of a", {3, 5}, 1},
        {"first line, past the middle of b", {9, 5}, 2},
        {"right of the first line's last position", {500, 5}, 2},
        {"just above the second line's top", {1, 11.75f}, 0},
        {"on the second line's top", {1, 12}, 3},
        {"second line start", {1, 15}, 3},
        {"second line end", {4, 15}, 4},
        {"below the last line", {2, 90}, 4},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.index, CachedTextMesh::GetCursorIndex(*record, rect, row.point));
    }
}

// A point exactly midway between two cursor positions of a line is past neither middle, so the search
// keeps the position it meets there first. It comes down from the middle of the text: on "ab" then
// "a" it meets position 2 first, then 0 (so the middle of a belongs to position 0, the middle of b to
// position 2), and on the second line position 3 (the middle of that a belongs to it). One step
// either side of a middle gives the position on that side.
TEST_F(TextMeshCacheTest, APointExactlyMidwayStaysWithThePositionTheSearchMeetsFirst)
{
    CachedTextMesh* record = TwoLines();
    ASSERT_NE(nullptr, record);
    const Rectf rect(0, 0, 100, 100);
    Vector2f at[5];
    for (int32_t i = 0; i < 5; ++i)
        at[i] = CachedTextMesh::GetCursorPosition(*record, rect, i);
    ASSERT_EQ(at[0].y, at[2].y);
    ASSERT_EQ(at[3].y, at[4].y);
    ASSERT_LT(at[0].y, at[3].y);
    const struct
    {
        const char* what;
        int32_t left, right;
        int32_t atMiddle;
    } cases[] = {
        {"the middle of a", 0, 1, 0},
        {"the middle of b", 1, 2, 2},
        {"the middle of the second line's a", 3, 4, 3},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        const float middle = (at[row.left].x + at[row.right].x) * 0.5f;
        const float y = at[row.left].y + 3.0f;
        EXPECT_EQ(row.atMiddle, CachedTextMesh::GetCursorIndex(*record, rect, Vector2f(middle, y)));
        EXPECT_EQ(row.left, CachedTextMesh::GetCursorIndex(*record, rect, Vector2f(middle - 0.25f, y)));
        EXPECT_EQ(row.right, CachedTextMesh::GetCursorIndex(*record, rect, Vector2f(middle + 0.25f, y)));
    }
}

TEST_F(TextMeshCacheTest, WithoutAnyFontThereIsNoRecord)
{
    EXPECT_EQ(nullptr, Get(nullptr, {}));
    EXPECT_EQ(0u, TextMeshCache::GetRecordCount());
}

TEST_F(TextMeshCacheTest, ACursorSearchWhoseFontIsGoneStillEnds)
{
    CachedTextMesh* record = TwoLines();
    ASSERT_NE(nullptr, record);
    record->fontID = 0x7FFFFFF0;
    // Without a line height a point belongs to the line above it.
    EXPECT_EQ(2, CachedTextMesh::GetCursorIndex(*record, Rectf(0, 0, 100, 100), Vector2f(500, 5)));
    EXPECT_EQ(4, CachedTextMesh::GetCursorIndex(*record, Rectf(0, 0, 100, 100), Vector2f(500, 50)));
}

class DynamicTextMeshCacheTest : public FontTest
{
protected:
    void TearDown() override
    {
        TextMeshCache::ReleaseAll();
        FontTest::TearDown();
    }
};

TEST_F(DynamicTextMeshCacheTest, DynamicFontSizesAbove500ShareTheRecordOf500)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    ASSERT_NE(nullptr, font);
    Lookup at500, at600, at20;
    at500.fontSize = 500;
    at600.fontSize = 600;
    at20.fontSize = 20;
    at500.text = at600.text = at20.text = "a";
    CachedTextMesh* record = Get(font->GetImpl(), at500);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(500, record->fontSize);
    EXPECT_EQ(record, Get(font->GetImpl(), at600));
    EXPECT_NE(record, Get(font->GetImpl(), at20));
}
} // namespace text_mesh_cache_tests

// Glyph packing into a dynamic font's texture: where rendered glyphs go, their padding and spacing,
// turned glyphs, the corners' order, the cells, and the copy into the texture (device uploads, the
// pixel copy, storage smaller than the plan).
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/TextRendering/GlyphPacking.h"

#include <algorithm>
#include <set>

using namespace FontTestSupport;

namespace glyph_packing_tests
{
// A glyph as the font engine renders it, rows tight.
struct Glyph
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    float advance = 0.0f;
    Rectf placement;
};

Glyph RenderForTest(FontImpl& font, uint16_t character, int32_t size, float scale = 1.0f)
{
    Glyph glyph;
    uint32_t pitch = 0;
    const uint8_t* pixels = font.RenderGlyph(glyph.width, glyph.height, pitch, glyph.placement, glyph.advance, character,
                                             size, scale, 0);
    for (uint32_t row = 0; pixels != nullptr && row < glyph.height; ++row)
        glyph.pixels.insert(glyph.pixels.end(), pixels + row * pitch, pixels + row * pitch + glyph.width);
    return glyph;
}

uint8_t TexelOf(const TextureMirrorDevice::Level& level, int x, int y)
{
    return level.texels[static_cast<size_t>(y) * level.width + x];
}

class GlyphPackingTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Font = MakeDynamicFont(kDejaVuSans, 16);
        ASSERT_NE(nullptr, m_Font);
        ASSERT_EQ(128, m_Font->GetImpl()->m_CellSize);
    }
    std::vector<std::pair<int, int>> Corners() const
    {
        std::vector<std::pair<int, int>> corners;
        for (const PackingCorner& corner : m_Font->GetImpl()->m_FreeCorners)
            corners.push_back({corner.x, corner.y});
        return corners;
    }
    Font* m_Font = nullptr;
};

// The first glyph goes to cell 0's origin with a texel of padding on every side inside its rectangle;
// the corners to its right and below become candidates.
TEST_F(GlyphPackingTest, TheFirstGlyphGoesToTheCellsOriginInsideItsPadding)
{
    FontImpl& impl = *m_Font->GetImpl();
    const Glyph glyph = RenderForTest(impl, 'H', 16);
    ASSERT_GT(glyph.height, glyph.width);
    const int w = static_cast<int>(glyph.width);
    const int h = static_cast<int>(glyph.height);
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 16, 1.0f, 0));

    ASSERT_EQ(1u, impl.m_PlacedRects.size());
    const PackedRect& placed = impl.m_PlacedRects[0];
    EXPECT_EQ(0, placed.x);
    EXPECT_EQ(0, placed.y);
    EXPECT_EQ(w + 2, placed.width);
    EXPECT_EQ(h + 2, placed.height);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{w + 2, 0}, {0, h + 2}}), Corners());

    const TextureMirrorDevice::Level* level = LevelOf(*m_Font);
    ASSERT_NE(nullptr, level);
    ASSERT_EQ(256, level->width);
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 2; ++x)
        {
            const bool inside = x >= 1 && y >= 1 && x <= w && y <= h;
            const uint8_t expected = inside ? glyph.pixels[static_cast<size_t>(y - 1) * w + (x - 1)] : 0;
            ASSERT_EQ(expected, TexelOf(*level, x, y)) << x << "," << y;
        }

    ASSERT_EQ(1u, impl.m_CharacterRects.size());
    const CharacterInfo& info = impl.m_CharacterRects[0];
    EXPECT_EQ(static_cast<uint32_t>('H'), info.index);
    EXPECT_FALSE(info.flipped);
    EXPECT_TRUE(info.uv == Rectf(0.0f, (h + 2) / 256.0f, (w + 2) / 256.0f, -(h + 2) / 256.0f));
    EXPECT_TRUE(info.vert == Rectf(glyph.placement.x - 1.0f, glyph.placement.y + 1.0f, glyph.placement.width + 2.0f,
                                   glyph.placement.height - 2.0f));
    EXPECT_EQ(glyph.advance, info.advance);
    EXPECT_EQ(16, info.size);
    EXPECT_EQ(1.0f, info.scale);
    // The record is found by its key.
    EXPECT_TRUE(impl.HasCharacterInTexture('H', 16, 0, 1.0f, nullptr));
}

// A font without padding puts its first glyph's pixels at the texture's very corner.
TEST_F(GlyphPackingTest, WithoutPaddingTheFirstGlyphStartsAtTheTexturesCorner)
{
    FontImpl& impl = *m_Font->GetImpl();
    impl.m_CharacterPadding = 0;
    const Glyph glyph = RenderForTest(impl, 'H', 16);
    ASSERT_NE(glyph.pixels.end(), std::find_if(glyph.pixels.begin(), glyph.pixels.end(), [](uint8_t p) { return p != 0; }));
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 16, 1.0f, 0));
    ASSERT_EQ(1u, impl.m_PlacedRects.size());
    EXPECT_EQ(0, impl.m_PlacedRects[0].x);
    EXPECT_EQ(0, impl.m_PlacedRects[0].y);
    const TextureMirrorDevice::Level* level = LevelOf(*m_Font);
    ASSERT_NE(nullptr, level);
    const int w = static_cast<int>(glyph.width);
    for (int y = 0; y < static_cast<int>(glyph.height); ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(glyph.pixels[static_cast<size_t>(y) * w + x], TexelOf(*level, x, y)) << x << "," << y;
}

// A glyph whose reserved rectangle reaches the cell's right edge opens no corner on it: an 'H' of 16
// and one of 17 fill a cell exactly as wide as both, and only the corners below them stay.
TEST_F(GlyphPackingTest, AGlyphReachingTheCellsEdgeOpensNoCornerOnIt)
{
    FontImpl& impl = *m_Font->GetImpl();
    const Glyph first = RenderForTest(impl, 'H', 16);
    const Glyph second = RenderForTest(impl, 'H', 17);
    ASSERT_GT(first.height, first.width);
    ASSERT_GT(second.height, second.width);
    const int w1 = static_cast<int>(first.width) + 2, h1 = static_cast<int>(first.height) + 2;
    const int w2 = static_cast<int>(second.width) + 2, h2 = static_cast<int>(second.height) + 2;
    ASSERT_GE(w1 + w2, std::max(h1, h2));
    impl.m_CellSize = w1 + w2;
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 16, 1.0f, 0));
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 17, 1.0f, 0));
    ASSERT_EQ(2u, impl.m_PlacedRects.size());
    EXPECT_EQ(w1, impl.m_PlacedRects[1].x);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, h1}, {w1, h2}}), Corners());
}

// The next glyph tries the corner nearer the origin first, and spacing is reserved outside the
// texture rectangle.
TEST_F(GlyphPackingTest, LaterGlyphsTakeTheNearestCornerWithSpacingBetween)
{
    FontImpl& impl = *m_Font->GetImpl();
    impl.m_CharacterSpacing = 3;
    const Glyph first = RenderForTest(impl, 'l', 16);
    const Glyph second = RenderForTest(impl, 'I', 16);
    ASSERT_LT(first.width + 5, first.height + 5);
    ASSERT_TRUE(impl.AddCharacterToTexture('l', 16, 1.0f, 0));
    ASSERT_TRUE(impl.AddCharacterToTexture('I', 16, 1.0f, 0));
    ASSERT_EQ(2u, impl.m_PlacedRects.size());
    const PackedRect& a = impl.m_PlacedRects[0];
    const PackedRect& b = impl.m_PlacedRects[1];
    EXPECT_EQ(static_cast<int>(first.width) + 5, a.width);
    EXPECT_EQ(static_cast<int>(first.height) + 5, a.height);
    EXPECT_EQ(a.width, b.x);
    EXPECT_EQ(0, b.y);
    // The texture rectangle covers the glyph and its padding, not the spacing.
    const CharacterInfo& info = impl.m_CharacterRects[1];
    EXPECT_EQ(b.x / 256.0f, info.uv.x);
    EXPECT_EQ((second.width + 2) / 256.0f, info.uv.width);
}

// A glyph wider than tall is stored turned: the texel in column x, row y goes to column h - 1 - y,
// row w - 1 - x.
TEST_F(GlyphPackingTest, AWideGlyphIsStoredTurned)
{
    FontImpl& impl = *m_Font->GetImpl();
    const uint16_t dash = 0x2014;
    const Glyph glyph = RenderForTest(impl, dash, 16);
    ASSERT_GT(glyph.width, glyph.height);
    const int w = static_cast<int>(glyph.width);
    const int h = static_cast<int>(glyph.height);
    ASSERT_TRUE(impl.AddCharacterToTexture(dash, 16, 1.0f, 0));
    const CharacterInfo& info = impl.m_CharacterRects[0];
    EXPECT_TRUE(info.flipped);
    EXPECT_EQ(h + 2, impl.m_PlacedRects[0].width);
    EXPECT_EQ(w + 2, impl.m_PlacedRects[0].height);
    EXPECT_TRUE(info.uv == Rectf(0.0f, (w + 2) / 256.0f, (h + 2) / 256.0f, -(w + 2) / 256.0f));
    const TextureMirrorDevice::Level* level = LevelOf(*m_Font);
    ASSERT_NE(nullptr, level);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(glyph.pixels[static_cast<size_t>(y) * w + x], TexelOf(*level, 1 + (h - 1 - y), 1 + (w - 1 - x)))
                << x << "," << y;
}

// A glyph without pixels (a space) is placed and recorded as padding only, and nothing is uploaded.
TEST_F(GlyphPackingTest, ASpaceIsRecordedAsPaddingOnly)
{
    FontImpl& impl = *m_Font->GetImpl();
    const size_t uploads = m_Device.subUploads.size();
    ASSERT_TRUE(impl.AddCharacterToTexture(' ', 16, 1.0f, 0));
    EXPECT_EQ(uploads, m_Device.subUploads.size());
    ASSERT_EQ(1u, impl.m_PlacedRects.size());
    EXPECT_EQ(2, impl.m_PlacedRects[0].width);
    EXPECT_EQ(2, impl.m_PlacedRects[0].height);
    EXPECT_GT(impl.m_CharacterRects[0].advance, 0.0f);
}

TEST_F(GlyphPackingTest, CellsRunLeftToRightInRowsOfTheTexture)
{
    EXPECT_EQ(8, GetPackingCellCount(128, 512, 256));
    EXPECT_EQ(0, GetPackingCellCount(0, 512, 256));
    const struct
    {
        int32_t cell;
        uint32_t x, y;
    } cases[] = {{0, 0, 0}, {3, 384, 0}, {4, 0, 128}, {5, 128, 128}, {7, 384, 128}};
    for (const auto& row : cases)
    {
        uint32_t x = 1, y = 1;
        GetPackingCellOrigin(row.cell, 128, 512, x, y);
        EXPECT_EQ(row.x, x) << row.cell;
        EXPECT_EQ(row.y, y) << row.cell;
    }
}

// When the current cell is full the next one is used; a glyph larger than a cell fits nowhere and
// the packing ends at the last cell.
TEST_F(GlyphPackingTest, AGlyphLargerThanEveryCellFitsNowhere)
{
    FontImpl& impl = *m_Font->GetImpl();
    impl.m_CellSize = 16;
    EXPECT_FALSE(impl.AddCharacterToTexture('W', 40, 1.0f, 0));
    EXPECT_EQ(GetPackingCellCount(16, 256, 256) - 1, impl.m_CellIndex);
    EXPECT_TRUE(impl.m_CharacterRects.empty());

    // A cell that holds one glyph: the second one goes to the next cell.
    const Glyph glyph = RenderForTest(impl, 'H', 16);
    impl.ResetPacking();
    impl.m_CellIndex = 0;
    impl.m_CellSize = static_cast<int32_t>(std::max(glyph.width, glyph.height)) + 2;
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 16, 1.0f, 0));
    EXPECT_EQ(0, impl.m_CellIndex);
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 16, 1.0f, 0));
    EXPECT_EQ(1, impl.m_CellIndex);
    EXPECT_EQ(impl.m_CellSize / 256.0f, impl.m_CharacterRects.back().uv.x);
}

// The corner packer as it reads: an ordered set of corners, a linear search from the next corner,
// one-texel steps left and then up. The engine's packing must place every glyph where this does.
struct ReferencePacker
{
    struct CornerLess
    {
        bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const
        {
            return a.first + a.second != b.first + b.second ? a.first + a.second < b.first + b.second : a.first < b.first;
        }
    };
    explicit ReferencePacker(int cellSide) : cell(cellSide) { next = corners.insert({0, 0}).first; }

    bool Overlaps(int x, int y, int w, int h) const
    {
        for (const PackedRect& r : rects)
            if (x < r.x + r.width && y < r.y + r.height && x + w > r.x && y + h > r.y)
                return true;
        return false;
    }
    bool Place(int w, int h, int& x, int& y)
    {
        auto usable = [&](const std::pair<int, int>& c) {
            return c.first + w <= cell && c.second + h <= cell && !Overlaps(c.first, c.second, w, h);
        };
        auto found = std::find_if(next, corners.end(), usable);
        if (found == corners.end())
        {
            if (next == corners.begin())
                return false;
            found = std::find_if(corners.begin(), corners.end(), usable);
            if (found == corners.end())
                return false;
        }
        x = found->first;
        y = found->second;
        while (x - 1 >= 0 && !Overlaps(x - 1, y, w, h))
            --x;
        while (y - 1 >= 0 && !Overlaps(x, y - 1, w, h))
            --y;
        rects.push_back(PackedRect{x, y, w, h});
        next = corners.erase(found);
        if (x + w < cell)
            corners.insert({x + w, y});
        if (y + h < cell)
            corners.insert({x, y + h});
        return true;
    }

    int cell;
    std::set<std::pair<int, int>, CornerLess> corners;
    std::set<std::pair<int, int>, CornerLess>::iterator next;
    std::vector<PackedRect> rects;
};

TEST_F(GlyphPackingTest, GlyphsOfMixedSizesGoWhereTheCornerRulesPutThem)
{
    FontImpl& impl = *m_Font->GetImpl();
    impl.m_CellSize = 256;
    impl.m_CharacterSpacing = 1;
    ReferencePacker reference(256);
    int placed = 0;
    for (int i = 0; i < 400; ++i)
    {
        const uint16_t character = static_cast<uint16_t>('!' + (i * 7) % 90);
        const int32_t size = 8 + (i * 13) % 37;
        if (!impl.AddCharacterToTexture(character, size, 1.0f, 0))
            break;
        ASSERT_EQ(0, impl.m_CellIndex);
        const PackedRect& rect = impl.m_PlacedRects.back();
        int x = -1, y = -1;
        ASSERT_TRUE(reference.Place(rect.width, rect.height, x, y)) << i;
        ASSERT_EQ(x, rect.x) << i;
        ASSERT_EQ(y, rect.y) << i;
        ++placed;
    }
    EXPECT_GT(placed, 60);
    std::vector<std::pair<int, int>> expected(reference.corners.begin(), reference.corners.end());
    EXPECT_EQ(expected, Corners());
}

// A storage initialisation that failed leaves a texture smaller than the plan: glyphs beyond it are
// recorded without any write outside the storage.
TEST_F(GlyphPackingTest, GlyphsBeyondASmallerStorageAreRecordedWithoutWritingOutsideIt)
{
    FontImpl& impl = *m_Font->GetImpl();
    Texture2D* texture = TextureOf(*m_Font);
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->InitTexture(20, 20, kTexFormatAlpha8, 0, 1, -1, 0));
    texture->Apply(false, false);
    for (char c = 'A'; c <= 'Z'; ++c)
        ASSERT_TRUE(impl.AddCharacterToTexture(static_cast<uint16_t>(c), 16, 1.0f, 0)) << c;
    EXPECT_EQ(26u, impl.m_CharacterRects.size());
    EXPECT_EQ(0, m_Device.outsideWrites);
    for (const TextureMirrorDevice::SubUpload& upload : m_Device.subUploads)
    {
        if (upload.texture != texture->GetTextureID() || upload.width == 256)
            continue;
        EXPECT_LE(upload.x + upload.width, 20);
        EXPECT_LE(upload.y + upload.height, 20);
    }
}

// Where the device updates textures through their pixel copy, glyphs go into the texture's image.
TEST_F(GlyphPackingTest, ThePixelCopyTakesTheGlyphsInsteadOfTheDevice)
{
    GetGraphicsCaps()->updatesTexturesThroughPixelCopy = true;
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    ASSERT_NE(nullptr, font);
    FontImpl& impl = *font->GetImpl();
    Texture2D* texture = TextureOf(*font);
    ASSERT_TRUE(texture->IsReadable());
    const size_t uploads = m_Device.subUploads.size();
    const Glyph glyph = RenderForTest(impl, 'H', 16);
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 16, 1.0f, 0));
    EXPECT_EQ(uploads, m_Device.subUploads.size());
    ImageView image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    for (uint32_t y = 0; y < glyph.height; ++y)
        for (uint32_t x = 0; x < glyph.width; ++x)
            ASSERT_EQ(glyph.pixels[y * glyph.width + x], image.GetRowPtr(static_cast<int>(y + 1))[x + 1]) << x << "," << y;
    EXPECT_EQ(0, image.GetRowPtr(0)[0]);
}

TEST_F(GlyphPackingTest, AFontWhoseTextureIsNoTexture2DStillRecordsItsGlyphs)
{
    FontImpl& impl = *m_Font->GetImpl();
    Font* other = MakeFont();
    m_Font->m_Texture = other->GetInstanceID();
    const size_t uploads = m_Device.subUploads.size();
    ASSERT_TRUE(impl.AddCharacterToTexture('H', 16, 1.0f, 0));
    EXPECT_EQ(uploads, m_Device.subUploads.size());
    EXPECT_EQ(1u, impl.m_CharacterRects.size());
}
} // namespace glyph_packing_tests

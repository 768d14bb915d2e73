// Glyph packing into a dynamic font's texture: the texture is cut into square cells filled one
// after another; inside the current cell free space is a set of candidate corners, and every glyph
// goes to the first corner where it fits, pushed towards the cell's origin.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/TextRendering/CharacterLookup.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/GlyphPacking.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace glyph_packing
{
// Whether the rectangle overlaps any placed one. Newest first: a candidate corner is mostly covered by
// a rectangle placed next to it lately. Cell coordinates and sizes stay far inside 32 bits.
bool Overlaps(const dynamic_array<PackedRect>& placed, int64_t x, int64_t y, int64_t width, int64_t height)
{
    const int32_t left = static_cast<int32_t>(x);
    const int32_t top = static_cast<int32_t>(y);
    const int32_t right = static_cast<int32_t>(x + width);
    const int32_t bottom = static_cast<int32_t>(y + height);
    for (const PackedRect* r = placed.end(); r != placed.begin();)
    {
        --r;
        if (left < r->x + r->width && top < r->y + r->height && right > r->x && bottom > r->y)
            return true;
    }
    return false;
}

// How far a free rectangle slides towards x 0 one texel at a time before its next step would overlap
// a placed rectangle, in one pass: the rectangles beside it on its rows that lie wholly to its left
// stop it at their right edges. A rectangle blocks at all only where the open interval of positions
// that overlap it holds an integer, which zero-sized rectangles may lack. Newest first: a corner
// mostly lies on the edge of a rectangle placed lately, which ends the search at once.
int64_t SlideLeft(const dynamic_array<PackedRect>& placed, int64_t x, int64_t y, int64_t width, int64_t height)
{
    int64_t stop = 0;
    for (const PackedRect* r = placed.end(); r != placed.begin() && stop != x;)
    {
        --r;
        const int64_t rightEdge = int64_t(r->x) + r->width;
        if (rightEdge <= x && rightEdge > stop && y < int64_t(r->y) + r->height && y + height > r->y &&
            r->width + width >= 2)
            stop = rightEdge;
    }
    return stop;
}

// The same towards y 0, for a rectangle at its final x.
int64_t SlideUp(const dynamic_array<PackedRect>& placed, int64_t x, int64_t y, int64_t width, int64_t height)
{
    int64_t stop = 0;
    for (const PackedRect* r = placed.end(); r != placed.begin() && stop != y;)
    {
        --r;
        const int64_t bottomEdge = int64_t(r->y) + r->height;
        if (bottomEdge <= y && bottomEdge > stop && x < int64_t(r->x) + r->width && x + width > r->x &&
            r->height + height >= 2)
            stop = bottomEdge;
    }
    return stop;
}

// The glyph's pixels as the texture takes them: turned when wider than tall, rows tight.
struct NormalisedGlyph
{
    explicit NormalisedGlyph(MemoryLabel label) : buffer(label) {}
    dynamic_array<uint8_t> buffer;
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    bool flipped = false;
};

void Normalise(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch, NormalisedGlyph& glyph)
{
    glyph.pixels = pixels;
    glyph.width = width;
    glyph.height = height;
    glyph.pitch = pitch;
    if (width > height)
    {
        // Column x, row y goes to column h - 1 - y, row w - 1 - x of an image h wide and w tall.
        glyph.buffer.resize_uninitialized(size_t(width) * height);
        if (glyph.buffer.size() != size_t(width) * height)
        {
            glyph.pixels = nullptr;
            return;
        }
        if (pixels != nullptr)
        {
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    glyph.buffer[size_t(width - 1 - x) * height + (height - 1 - y)] = pixels[size_t(y) * pitch + x];
        }
        glyph.pixels = pixels != nullptr ? glyph.buffer.data() : nullptr;
        glyph.width = height;
        glyph.height = width;
        glyph.pitch = height;
        glyph.flipped = true;
    }
    else if (width < pitch && pixels != nullptr)
    {
        glyph.buffer.resize_uninitialized(size_t(width) * height);
        if (glyph.buffer.size() != size_t(width) * height)
        {
            glyph.pixels = nullptr;
            return;
        }
        for (uint32_t y = 0; y < height; ++y)
            memcpy(glyph.buffer.data() + size_t(y) * width, pixels + size_t(y) * pitch, width);
        glyph.pixels = glyph.buffer.data();
        glyph.pitch = width;
    }
}

// Copies the glyph into the texture at (x, y), only inside the texture's real storage: a failed
// storage initialisation may have left a texture smaller than the plan.
void CopyIntoTexture(Texture2D& texture, const NormalisedGlyph& glyph, int64_t x, int64_t y)
{
    const int64_t dataWidth = texture.GetDataWidth();
    const int64_t dataHeight = texture.GetDataHeight();
    if (x < 0 || y < 0 || x >= dataWidth || y >= dataHeight)
        return;
    const uint32_t width = static_cast<uint32_t>(std::min<int64_t>(glyph.width, dataWidth - x));
    const uint32_t height = static_cast<uint32_t>(std::min<int64_t>(glyph.height, dataHeight - y));
    if (width == 0 || height == 0)
        return;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && caps->updatesTexturesThroughPixelCopy)
    {
        ImageView image;
        if (!texture.GetImageReference(image, 0, 0))
            return;
        const ImageView source(static_cast<int>(width), static_cast<int>(height), static_cast<int>(glyph.pitch),
                               kTexFormatAlpha8, const_cast<uint8_t*>(glyph.pixels));
        image.PasteImage(static_cast<int>(x), static_cast<int>(y), source);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A clipped glyph goes up as rows of its clipped width.
    dynamic_array<uint8_t> clipped(kMemTempAlloc);
    const uint8_t* upload = glyph.pixels;
    if (width != glyph.pitch)
    {
        clipped.resize_uninitialized(size_t(width) * height);
        if (clipped.size() != size_t(width) * height)
            return;
        for (uint32_t row = 0; row < height; ++row)
            memcpy(clipped.data() + size_t(row) * width, glyph.pixels + size_t(row) * glyph.pitch, width);
        upload = clipped.data();
    }
    device->UploadTextureSubData2D(texture.GetTextureID(), upload, static_cast<int>(size_t(width) * height), 0,
                                   static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                                   static_cast<int>(height), kTexFormatAlpha8, DynamicFontTextureColorSpace(texture));
}
} // namespace glyph_packing

using namespace glyph_packing;

int DynamicFontTextureColorSpace(const Texture2D& texture)
{
    return GetActiveColorSpace() == 1 ? texture.GetStoredColorSpace() : 0;
}

Texture2D* GetDynamicFontTexture(const Font& font)
{
    // The font's own texture, when it resolves, is what Font::GetTexture answers: one lookup serves.
    Object* object = font.m_Texture != 0 ? Object::FindByInstanceID(font.m_Texture) : nullptr;
    if (object == nullptr)
    {
        const int32_t id = font.GetTexture();
        object = id != 0 ? Object::FindByInstanceID(id) : nullptr;
    }
    return object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

void GetPackingCellOrigin(int32_t cellIndex, int32_t cellSize, int32_t texWidth, uint32_t& x, uint32_t& y)
{
    const uint32_t offset = static_cast<uint32_t>(cellIndex) * static_cast<uint32_t>(cellSize);
    const uint32_t width = texWidth > 0 ? static_cast<uint32_t>(texWidth) : 1u;
    x = offset % width;
    y = offset / width * static_cast<uint32_t>(cellSize);
}

int64_t GetPackingCellCount(int32_t cellSize, int32_t texWidth, int32_t texHeight)
{
    if (cellSize <= 0)
        return 0;
    return int64_t(texHeight / cellSize) * (texWidth / cellSize);
}

void FontImpl::ResetPacking()
{
    m_FreeCorners.clear();
    m_PlacedRects.clear();
    m_FreeCorners.push_back(PackingCorner{0, 0});
    m_NextCorner = 0;
}

void FontImpl::InsertFreeCorner(const PackingCorner& corner)
{
    PackingCorner* position = std::lower_bound(m_FreeCorners.begin(), m_FreeCorners.end(), corner, PackingCornerLess());
    if (position != m_FreeCorners.end() && !PackingCornerLess()(corner, *position))
        return;
    const size_t index = static_cast<size_t>(position - m_FreeCorners.begin());
    const size_t before = m_FreeCorners.size();
    m_FreeCorners.insert(position, corner);
    if (m_FreeCorners.size() != before && index <= m_NextCorner)
        ++m_NextCorner;
}

bool FontImpl::AddCharacterToTexture(uint16_t character, int32_t size, float scale, uint32_t style)
{
    // 1. Render. A glyph without pixels (a space, a character the engine cannot render) is placed
    // and recorded all the same, so that it is not requested again before the next reset.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    Rectf vert(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
    const uint8_t* pixels = RenderGlyph(width, height, pitch, vert, advance, character, size, scale, style | m_DefaultStyle);
    if (pixels == nullptr && width * height != 0)
    {
        width = 0;
        height = 0;
        advance = 0.0f;
    }

    // 2. Turn or tighten the pixels.
    NormalisedGlyph glyph(kMemTempAlloc);
    Normalise(pixels, width, height, pitch, glyph);

    // 3, 4. Padding inside the glyph's rectangle; spacing to its right and below, outside it.
    const int64_t padding = m_CharacterPadding;
    const float paddingInGlyph = static_cast<float>(m_CharacterPadding) / scale;
    vert.x -= paddingInGlyph;
    vert.y += paddingInGlyph;
    vert.width += 2.0f * paddingInGlyph;
    vert.height -= 2.0f * paddingInGlyph;
    const int64_t reservedWidth = int64_t(m_CharacterSpacing) + glyph.width + 2 * padding;
    const int64_t reservedHeight = int64_t(m_CharacterSpacing) + glyph.height + 2 * padding;

    // 5, 6. The first usable corner from m_NextCorner on; then from the first corner; then the next
    // cells.
    const int64_t cellCount = GetPackingCellCount(m_CellSize, m_TexWidth, m_TexHeight);
    const int64_t cell = m_CellSize;
    auto usable = [&](const PackingCorner& corner) {
        return corner.x + reservedWidth <= cell && corner.y + reservedHeight <= cell &&
               !Overlaps(m_PlacedRects, corner.x, corner.y, reservedWidth, reservedHeight);
    };
    size_t used = m_FreeCorners.size();
    bool fromFirst = m_NextCorner == 0;
    for (;;)
    {
        used = static_cast<size_t>(std::find_if(m_FreeCorners.begin() + std::min(m_NextCorner, m_FreeCorners.size()),
                                                m_FreeCorners.end(), usable) -
                                   m_FreeCorners.begin());
        if (used != m_FreeCorners.size())
            break;
        if (!fromFirst)
        {
            m_NextCorner = 0;
            fromFirst = true;
            continue;
        }
        // Space left in earlier cells is not used again before the next reset.
        if (int64_t(m_CellIndex) + 1 >= cellCount)
            return false;
        ++m_CellIndex;
        ResetPacking();
    }

    // 7. Left first, then up, one slide each.
    const PackingCorner corner = m_FreeCorners[used];
    int64_t x = SlideLeft(m_PlacedRects, corner.x, corner.y, reservedWidth, reservedHeight);
    int64_t y = SlideUp(m_PlacedRects, x, corner.y, reservedWidth, reservedHeight);

    // 8. Record the placement and the corners it opens.
    m_PlacedRects.push_back(PackedRect{static_cast<int32_t>(x), static_cast<int32_t>(y),
                                       static_cast<int32_t>(reservedWidth), static_cast<int32_t>(reservedHeight)});
    m_FreeCorners.erase(m_FreeCorners.begin() + used);
    m_NextCorner = used;
    if (x + reservedWidth < cell)
        InsertFreeCorner(PackingCorner{static_cast<int32_t>(x + reservedWidth), static_cast<int32_t>(y)});
    if (y + reservedHeight < cell)
        InsertFreeCorner(PackingCorner{static_cast<int32_t>(x), static_cast<int32_t>(y + reservedHeight)});

    // 9, 10. Into the texture, at the cell's place.
    uint32_t originX = 0;
    uint32_t originY = 0;
    GetPackingCellOrigin(m_CellIndex, m_CellSize, m_TexWidth, originX, originY);
    x += originX;
    y += originY;
    if (glyph.pixels != nullptr)
    {
        if (Texture2D* texture = GetDynamicFontTexture(*m_Owner))
            CopyIntoTexture(*texture, glyph, x + padding, y + padding);
    }

    // 11, 12. The rectangle covers the glyph and its padding, from row y + h + 2p back to row y.
    const float texWidth = static_cast<float>(m_TexWidth);
    const float texHeight = static_cast<float>(m_TexHeight);
    const Rectf uv(static_cast<float>(x) / texWidth, static_cast<float>(y + glyph.height + 2 * padding) / texHeight,
                   static_cast<float>(glyph.width + 2 * padding) / texWidth,
                   -static_cast<float>(glyph.height + 2 * padding) / texHeight);
    AddCharacterInfo(uv, vert, advance, character, glyph.flipped, size, style, scale);
    return true;
}

void FontImpl::AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int32_t character, bool flipped,
                                int32_t size, uint32_t style, float scale)
{
    CharacterInfo info;
    info.index = static_cast<uint32_t>(character) - static_cast<uint32_t>(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    info.size = size != 0 ? size : m_Owner->m_FontSize;
    info.style = style;
    info.scale = scale;
    info.lastUsedFrame = GetCurrentFrameCount();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    InsertCharacterLookup(info);
}

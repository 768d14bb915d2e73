// The text layout engine: markup applied while walking the text, glyph quads with kerning and the
// half-texel border, spaces, tabs and line breaks, word wrap that moves only the last word, lines
// laid out on the previous baseline and moved down when finished, and alignment per line.
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/FontMessages.h"
#include "Runtime/TextRendering/RichTextMarkup.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cmath>

namespace text_mesh_generator
{
// Hidden and not saved: a layout's mesh belongs to the cache.
constexpr uint32_t kTextMeshHideFlags = 61;

bool DeviceWantsBGRA()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasBGRAVertexColors;
}

ColorRGBA32 SwapRedBlue(ColorRGBA32 color)
{
    return ColorRGBA32(color.b, color.g, color.r, color.a);
}

// The kerning of the pair, or false; the entries stand in ascending (first, second) order.
bool FindKerning(const FontImpl& font, int32_t previous, int32_t character, float& adjustment)
{
    const uint16_t first = static_cast<uint16_t>(previous);
    const uint16_t second = static_cast<uint16_t>(character);
    auto found = std::lower_bound(font.m_KerningValues.begin(), font.m_KerningValues.end(), first,
                                  [second](const KerningEntry& entry, uint16_t key) {
                                      return entry.first != key ? entry.first < key : entry.second < second;
                                  });
    if (found == font.m_KerningValues.end() || found->first != first || found->second != second)
        return false;
    adjustment = found->adjustment;
    return true;
}

// The owner's texture when it resolves (loading it on demand), for the half-texel border.
const Texture* FontTextureOf(const Font& owner)
{
    const int32_t id = owner.GetTexture();
    if (id == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(id);
    if (object == nullptr)
        object = ReadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<const Texture*>(object)
                                                                            : nullptr;
}
} // namespace text_mesh_generator

using namespace text_mesh_generator;

int32_t SaturatingTruncate(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t TextMeshGenerator::Round(float value)
{
    float shifted = value + 0.5f;
    if (shifted < 0.0f)
        shifted -= 0.99999994f;
    return SaturatingTruncate(shifted);
}

float TextMeshGenerator::Snap(float value) const
{
    if (!m_PixelCorrect)
        return value;
    return std::floor(value * m_RenderScale + 0.5f) / m_RenderScale;
}

float TextMeshGenerator::MetricAtSize(float metric, int32_t size) const
{
    const int32_t fontSize = m_Font->GetOwner().m_FontSize;
    if (size == 0 || fontSize == 0)
        return metric;
    return static_cast<float>(std::min(size, int32_t(kMaxDynamicFontSize))) * metric / static_cast<float>(fontSize);
}

TextMeshGenerator::TextMeshGenerator(const UTF16Buffer& text, FontImpl* font, ColorRGBA32 color, int32_t fontSize,
                                     float sizeScale, Vector2f extents, bool richText, int32_t fontStyle,
                                     float lineSpacing, int32_t alignment, int32_t tabSize, bool pixelCorrect,
                                     float renderScale, float sizeFactor, bool deviceColors,
                                     bool allowVerticalOverflow, bool alignByGeometry, dynamic_array<UIVertex>* output)
    : m_FormatRecords(kMemDynamicArray), m_OutputVertices(output), m_Font(font), m_PixelSize(0),
      m_SizeScale(sizeScale), m_Text(kMemUTF16String), m_Alignment(alignment), m_Extents(extents),
      m_RichText(richText), m_PixelCorrect(pixelCorrect), m_Style(fontStyle), m_TabSize(tabSize),
      m_LineSpacingFactor(lineSpacing), m_SizeFactor(sizeFactor), m_RenderScale(renderScale),
      m_DeviceColors(deviceColors), m_AllowVerticalOverflow(allowVerticalOverflow),
      m_AlignByGeometry(alignByGeometry), m_NextFormatRecord(0), m_CharacterIndex(0), m_PreviousCharacter(-1),
      m_WordStart(0), m_LineStart(0), m_LineEnd(0), m_CharacterCount(0), m_MaterialCount(1), m_MinY(0.0f),
      m_MaxY(0.0f), m_PreviousDescent(0.0f), m_LineWidth(0.0f), m_WordWidth(0.0f), m_WordStartX(0.0f),
      m_PendingSpaces(0), m_MaxLineWidth(0.0f), m_Cursor(0.0f, 0.0f, 0.0f), m_FormatStack(kMemDynamicArray),
      m_Fits(true), m_CursorPositions(kMemDynamicArray), m_Advances(kMemDynamicArray),
      m_CharacterSizes(kMemDynamicArray), m_Lines(kMemDynamicArray), m_WritePointer(nullptr), m_FirstVertex(nullptr)
{
    m_Text.CopyFrom(text, kMemUTF16String);
    const int32_t size = fontSize != 0 ? fontSize : font->GetOwner().m_FontSize;
    m_PixelSize = Round(static_cast<float>(size) * sizeFactor);
    m_FormatStack.push_back(TextFormat{static_cast<uint32_t>(fontStyle), color, m_PixelSize, 0});
}

bool TextMeshGenerator::Prepare()
{
    if (m_RichText)
        ReadRichTextTags(m_Text, m_FormatRecords);

    m_MaterialCount = 1;
    for (TextFormatRecord& record : m_FormatRecords)
    {
        if ((record.flags & kTextFormatSize) != 0)
            record.size = record.size != 0
                              ? SaturatingTruncate(static_cast<float>(record.size) * m_SizeScale * m_SizeFactor)
                              : SaturatingTruncate(static_cast<float>(m_PixelSize) * m_SizeScale);
        if ((record.flags & (kTextFormatMaterial | kTextFormatQuad)) != 0)
        {
            if (record.material < 0 || record.material >= kTextMaxMaterials)
            {
                EmitLogMessage(FormatString(FontMessages::kTooManyMaterialsFormat, int(kTextMaxMaterials)).c_str(),
                               0, "", 0, kLogModeWarning, 0, 0, 0);
                record.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, record.material + 1);
        }
    }

    // A request may rebuild the texture and call scripts, which must not destroy objects meanwhile.
    const int32_t previousGuard = SwapGlobalFlag(kRestrictedDuringCallbacks);
    const uint16_t space = ' ';
    m_Font->RequestCharacters(&space, 1, m_PixelSize, m_RenderScale, static_cast<uint32_t>(m_Style), nullptr);
    m_Font->RequestCharacters(m_Text.GetData(), static_cast<int32_t>(m_Text.GetLength()), m_PixelSize, m_RenderScale,
                              static_cast<uint32_t>(m_Style), &m_FormatRecords);
    SwapGlobalFlag(previousGuard);

    float spaceWidth = m_Font->GetCharacterAdvance(' ', m_PixelSize, static_cast<uint32_t>(m_Style), m_RenderScale, nullptr);
    if (spaceWidth == 0.0f)
        spaceWidth = 4.0f;
    m_TabSize = SaturatingTruncate(static_cast<float>(m_TabSize) * spaceWidth);

    m_MinY = 3.4028235e38f;
    m_MaxY = 0.0f;
    m_PreviousDescent = 0.0f;
    m_Cursor = Vector3f(0.0f, 0.0f, 0.0f);

    const size_t vertexCount = m_OutputVertices->size();
    if (vertexCount < 4)
        m_CharacterCount = -1;
    else
    {
        const size_t fitting = (vertexCount - 4) / 4;
        m_CharacterCount = static_cast<int32_t>(std::min<size_t>(m_Text.GetLength(), std::min<size_t>(fitting, INT32_MAX / 4)));
        if (int64_t(m_CharacterCount) * 4 + 4 > 65535)
        {
            EmitLogMessage(FontMessages::kStringTooLong, 0, "", 0, kLogModeError, 0, 0, 0);
            m_CharacterCount = kTextMaxCharacters;
        }
    }

    const size_t entries = static_cast<size_t>(m_CharacterCount + 1);
    m_CursorPositions.resize(entries, Vector2f(0.0f, 0.0f));
    m_Advances.resize(entries, 0.0f);
    m_CharacterSizes.resize(entries, 0.0f);
    m_Fits = true;
    m_FirstVertex = m_OutputVertices->data();
    m_WritePointer = m_FirstVertex;
    return true;
}

bool TextMeshGenerator::Layout(uint32_t* warnings)
{
    m_CharacterIndex = 0;
    // The top format's snapped ascent, computed again only when the top format's size changes.
    int32_t ascentSize = TopFormat().size;
    float ascent = Snap(MetricAtSize(m_Font->m_Ascent, ascentSize));
    while (m_CharacterIndex <= m_CharacterCount)
    {
        if (!ApplyFormatting())
            return false;
        const int32_t i = m_CharacterIndex;
        const int32_t character = i < m_CharacterCount ? m_Text.GetData()[i] : '\n';
        if (TopFormat().size != ascentSize)
        {
            ascentSize = TopFormat().size;
            ascent = Snap(MetricAtSize(m_Font->m_Ascent, ascentSize));
        }
        m_CursorPositions[i] = Vector2f(m_Cursor.x, m_Cursor.y - ascent);
        bool ok;
        switch (character)
        {
        case ' ': ok = AddSpace(); break;
        case '\t': ok = AddTab(); break;
        case '\n': ok = AddLineBreak(); break;
        default: ok = AddGlyph(character, warnings); break;
        }
        if (!ok)
            return false;
        ++m_CharacterIndex;
    }
    return m_Fits;
}

bool TextMeshGenerator::Generate(bool requirePrepared, uint32_t* warnings)
{
    if (!Prepare() && requirePrepared)
        return false;
    return Layout(warnings);
}

Rectf TextMeshGenerator::GetRect() const
{
    const float y = Snap(m_MinY);
    const float height = Snap(m_MaxY) - y;
    const float width = Snap(m_MaxLineWidth);
    switch (m_Alignment)
    {
    case 0: return Rectf(0.0f, y, width, height);
    case 1: return Rectf(-Snap(m_MaxLineWidth * 0.5f), y, width, height);
    case 2: return Rectf(-width, y, width, height);
    default: return Rectf(0.0f, y, 0.0f, height);
    }
}

void TextMeshGenerator::FillMesh(CachedTextMesh& record)
{
    Mesh* mesh = record.mesh;
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (mesh == nullptr)
            return;
        mesh->ResetToDefaults();
        mesh->AfterLoad(kAfterLoadCreatedByCode);
        mesh->SetHideFlags(kTextMeshHideFlags);
        record.mesh = mesh;
    }
    else
        mesh->Clear(true);

    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(m_OutputVertices->size(), kTextMaxVertices));
    mesh->ResizeVertices(n, kTextMeshChannels);
    dynamic_array<Vector3f> positions(n, kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(n, kMemTempAlloc);
    dynamic_array<Vector2f> uvs(n, kMemTempAlloc);
    // The vertices hold the device's colour order already; the mesh's colour writer converts from
    // RGBA and marks the order itself, so the bytes go in as RGBA.
    const bool swapped = DeviceWantsBGRA();
    for (uint32_t v = 0; v < n; ++v)
    {
        const UIVertex& vertex = (*m_OutputVertices)[v];
        positions[v] = vertex.position;
        colors[v] = swapped ? SwapRedBlue(vertex.color) : vertex.color;
        uvs[v] = vertex.uv0;
    }
    mesh->SetVertices(positions.data(), n);
    mesh->SetColors32(reinterpret_cast<const uint8_t*>(colors.data()), n);
    mesh->SetUVs(0, reinterpret_cast<const float*>(uvs.data()), 2, n);

    mesh->SetSubMeshCount(static_cast<uint32_t>(m_MaterialCount), false);
    for (int32_t m = 0; m < m_MaterialCount; ++m)
        if (!m_MaterialIndices[m].empty())
            mesh->SetIndices(m_MaterialIndices[m].data(), static_cast<uint32_t>(m_MaterialIndices[m].size()),
                             static_cast<uint32_t>(m), kTopologyTriangles, kMeshIndices16Bit);
    const Rectf& rect = record.textRect;
    mesh->SetBounds(AABB(Vector3f(rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f, 0.0f),
                         Vector3f(rect.width * 0.5f, rect.height * 0.5f, 0.0f)));
    mesh->MarkDataDirty(kTextMeshChannels, true);
    record.cursorPositions.assign(m_CursorPositions.begin(), m_CursorPositions.end());
}

bool TextMeshGenerator::ApplyFormatting()
{
    if (m_NextFormatRecord >= static_cast<int32_t>(m_FormatRecords.size()))
    {
        m_CharacterSizes[m_CharacterIndex] = static_cast<float>(TopFormat().size);
        return true;
    }
    while (m_NextFormatRecord < static_cast<int32_t>(m_FormatRecords.size()) &&
           m_FormatRecords[m_NextFormatRecord].start <= m_CharacterIndex)
    {
        const TextFormatRecord& record = m_FormatRecords[m_NextFormatRecord];
        const int32_t end = m_CharacterIndex + record.length;
        if (!record.IsClosing())
        {
            TextFormat format = TopFormat();
            if ((record.flags & kTextFormatBold) != 0)
                format.style |= kFontStyleBold;
            if ((record.flags & kTextFormatItalic) != 0)
                format.style |= kFontStyleItalic;
            if ((record.flags & kTextFormatColor) != 0)
                format.color = record.color;
            if ((record.flags & kTextFormatSize) != 0)
                format.size = record.size;
            if ((record.flags & kTextFormatMaterial) != 0)
                format.material = record.material;
            m_FormatStack.push_back(format);
        }
        else if (m_FormatStack.size() > 1)
            m_FormatStack.pop_back();

        // A quad the cut text ends at has no character of its own left: the final line break keeps
        // that place.
        if ((record.flags & (kTextFormatClosing | kTextFormatQuad)) == kTextFormatQuad && m_CharacterIndex < m_CharacterCount)
        {
            const TextFormat& format = TopFormat();
            float s = Snap(static_cast<float>(format.size));
            if (s == 0.0f)
            {
                const int32_t fontSize = m_Font->GetOwner().m_FontSize;
                s = fontSize != 0 ? Snap(static_cast<float>(fontSize)) : Snap(m_Font->m_Ascent);
            }
            // A quad of no height keeps no width rather than an infinite one.
            const float w = record.quadHeight != 0.0f ? Snap(record.quadWidth / record.quadHeight * s) : 0.0f;
            const int32_t i = m_CharacterIndex;
            const Vector3f& pen = m_Cursor;
            const Vector2f uvs[4] = {Vector2f(record.quadX, record.quadY + record.quadHeight),
                                     Vector2f(record.quadX + record.quadWidth, record.quadY + record.quadHeight),
                                     Vector2f(record.quadX + record.quadWidth, record.quadY),
                                     Vector2f(record.quadX, record.quadY)};
            const ColorRGBA32 color = DeviceWantsBGRA() ? SwapRedBlue(format.color) : format.color;
            WriteQuad(Vector3f(pen.x, pen.y - s, pen.z), Vector3f(pen.x + w, pen.y - s, pen.z),
                      Vector3f(pen.x + w, pen.y, pen.z), Vector3f(pen.x, pen.y, pen.z), color, uvs);
            AddQuadIndices(format.material);
            m_CursorPositions[i] = Vector2f(pen.x, pen.y);
            m_Advances[i] = w;
            m_CharacterSizes[i] = s;
            if (m_PendingSpaces > 0)
            {
                m_PendingSpaces = 0;
                m_WordStart = i;
                m_WordStartX = m_Cursor.x;
            }
            if (m_Extents.x > 0.0f && m_Cursor.x + w > m_Extents.x && !WrapWord())
                return false;
            m_PreviousCharacter = 0;
            m_WordWidth += w;
            m_Cursor.x += w;
            m_LineWidth += w;
            ++m_CharacterIndex;
        }

        while (m_CharacterIndex < end && m_CharacterIndex < m_CharacterCount)
        {
            WriteFlatQuad(m_Cursor.x, m_Cursor.x);
            m_CursorPositions[m_CharacterIndex] = Vector2f(m_Cursor.x, m_Cursor.y);
            m_Advances[m_CharacterIndex] = 0.0f;
            m_CharacterSizes[m_CharacterIndex] = 0.0f;
            ++m_CharacterIndex;
        }
        ++m_NextFormatRecord;
    }
    m_CharacterSizes[m_CharacterIndex] = static_cast<float>(TopFormat().size);
    return true;
}

bool TextMeshGenerator::AddGlyph(int32_t character, uint32_t* warnings)
{
    const TextFormat& format = TopFormat();
    const int32_t i = m_CharacterIndex;
    // One search gives the quad, the texture rectangle and the advance.
    const CharacterInfo* glyph = m_Font->FindCharacter(character, format.size, format.style, m_RenderScale, warnings);
    Rectf vert = glyph != nullptr ? glyph->vert : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf uv = glyph != nullptr ? glyph->uv : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const bool flipped = glyph != nullptr && glyph->flipped;
    const float advance = Snap(glyph != nullptr ? glyph->advance * m_Font->m_Tracking : 0.0f);
    m_Advances[i] = advance;
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    float left = Snap(vert.x);
    float right = Snap(vert.x + vert.width);
    float top = Snap(-vert.y);
    float bottom = Snap(-(vert.y + vert.height));

    if (!m_Font->m_KerningValues.empty() && m_PreviousCharacter != -1)
    {
        float kerning = 0.0f;
        if (FindKerning(*m_Font, m_PreviousCharacter, character, kerning))
        {
            const int32_t fontSize = m_Font->GetOwner().m_FontSize;
            if (m_PixelSize != 0 && format.size != 0 && fontSize != 0)
                kerning *= static_cast<float>(format.size) / static_cast<float>(fontSize);
            kerning = Snap(kerning);
            m_Cursor.x += kerning;
            m_LineWidth += kerning;
            m_WordWidth += kerning;
        }
    }

    // Without padding in the texture, a quad one texel larger keeps the glyph's edge pixels from
    // being cut by filtering.
    if (m_Font->m_CharacterPadding == 0)
    {
        if (const Texture* texture = FontTextureOf(m_Font->GetOwner()))
        {
            const float border = 0.5f / m_RenderScale;
            left -= border;
            top -= border;
            right += border;
            bottom += border;
            const float du = (uv.width >= 0.0f ? 1.0f : -1.0f) / static_cast<float>(texture->GetDataWidth());
            const float dv = (uv.height >= 0.0f ? 1.0f : -1.0f) / static_cast<float>(texture->GetDataHeight());
            uv.x -= du / 2.0f;
            uv.width += du;
            uv.y -= dv / 2.0f;
            uv.height += dv;
        }
    }

    const Vector3f& pen = m_Cursor;
    Vector2f uvs[4];
    if (!flipped)
    {
        uvs[0] = Vector2f(uv.x, uv.y + uv.height);
        uvs[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
        uvs[2] = Vector2f(uv.x + uv.width, uv.y);
        uvs[3] = Vector2f(uv.x, uv.y);
    }
    else
    {
        uvs[0] = Vector2f(uv.x + uv.width, uv.y);
        uvs[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
        uvs[2] = Vector2f(uv.x, uv.y + uv.height);
        uvs[3] = Vector2f(uv.x, uv.y);
    }
    const ColorRGBA32 color = m_DeviceColors && DeviceWantsBGRA() ? SwapRedBlue(format.color) : format.color;
    WriteQuad(Vector3f(pen.x + left, pen.y + top, pen.z), Vector3f(pen.x + right, pen.y + top, pen.z),
              Vector3f(pen.x + right, pen.y + bottom, pen.z), Vector3f(pen.x + left, pen.y + bottom, pen.z), color, uvs);
    AddQuadIndices(format.material);

    if (m_PendingSpaces > 0)
    {
        m_PendingSpaces = 0;
        m_WordStart = i;
        m_WordStartX = m_Cursor.x;
    }
    if (m_Extents.x > 0.0f && m_Cursor.x + advance > m_Extents.x && !WrapWord())
        return false;
    m_PreviousCharacter = character;
    m_WordWidth += advance;
    m_Cursor.x += advance;
    m_LineWidth += advance;
    return true;
}

bool TextMeshGenerator::AddSpace()
{
    const TextFormat& format = TopFormat();
    const int32_t i = m_CharacterIndex;
    const float w = Snap(m_Font->GetCharacterAdvance(' ', format.size, format.style, m_RenderScale, nullptr));
    WriteFlatQuad(m_Cursor.x, m_Cursor.x + w);
    m_Advances[i] = w;
    if (m_PendingSpaces == 0)
        m_LineEnd = i - 1;
    ++m_PendingSpaces;
    m_LineWidth += w;
    m_WordWidth = 0.0f;
    m_Cursor.x += w;
    return true;
}

bool TextMeshGenerator::AddTab()
{
    const int32_t i = m_CharacterIndex;
    if (m_PendingSpaces == 0)
        m_LineEnd = i;
    ++m_PendingSpaces;
    // A tab width of 0 has no stops: the tab stays at the pen.
    int64_t stopUnits = 0;
    float stop = m_Cursor.x;
    if (m_TabSize != 0)
    {
        const float n = std::floor(m_Cursor.x / static_cast<float>(m_TabSize));
        stopUnits = int64_t(m_TabSize) * (int64_t(n) + 1);
        stop = Snap(static_cast<float>(stopUnits));
    }
    m_Advances[i] = stop - m_Cursor.x;
    m_Cursor.x = stop;
    m_LineWidth = stop;
    WriteFlatQuad(stop, stop);
    m_WordWidth = 0.0f;
    if (m_TabSize != 0 && m_Extents.x > 0.0f && static_cast<float>(stopUnits) > m_Extents.x)
        return WrapWord();
    return true;
}

bool TextMeshGenerator::AddLineBreak()
{
    const int32_t i = m_CharacterIndex;
    WriteFlatQuad(m_Cursor.x, m_Cursor.x);
    m_Advances[i] = 0.0f;
    if (i - 1 >= m_LineStart)
        AlignLine(m_LineStart, i - 1, i);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
    float distance = 0.0f;
    if (!FinishLine(m_LineStart, i + 1, distance))
        return false;
    m_Cursor.x = 0.0f;
    m_LineWidth = 0.0f;
    m_PendingSpaces = 0;
    m_LineEnd = m_WordStart = m_LineStart = i + 1;
    return true;
}

bool TextMeshGenerator::WrapWord()
{
    const int32_t i = m_CharacterIndex;
    if (m_WordStart == m_LineStart)
    {
        // The word began the line and cannot move as a whole: it breaks before this character.
        m_WordWidth = 0.0f;
        m_Fits = false;
        m_WordStart = i;
        m_WordStartX = m_Cursor.x;
        m_LineEnd = i - 1;
    }
    if (m_LineStart <= m_LineEnd)
        AlignLine(m_LineStart, m_LineEnd, m_WordStart - 1);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_WordStartX);
    float distance = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, distance))
        return false;
    MoveCharacters(m_WordStart, i, -m_WordStartX, distance);
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LineEnd = m_WordStart;
    m_Cursor.x -= m_WordStartX;
    m_WordStartX = 0.0f;
    return true;
}

bool TextMeshGenerator::FinishLine(int32_t first, int32_t end, float& lineDistance)
{
    float largest = 0.0f;
    for (int32_t c = first; c < end; ++c)
        largest = std::max(largest, m_CharacterSizes[c]);
    const int32_t size = SaturatingTruncate(largest);
    const Font& owner = m_Font->GetOwner();
    const float ascent = Snap(MetricAtSize(m_Font->m_Ascent, size));
    const float descent = Snap(MetricAtSize(m_Font->m_Descent, size));
    const float lineSpacing = MetricAtSize(owner.m_LineSpacing, size);
    const float snappedSpacing = Snap(lineSpacing);

    // Lines are laid out on the previous baseline and drop once finished, so the tallest character
    // of a line sets its distance.
    lineDistance = m_Lines.empty()
                       ? ascent
                       : Snap((ascent - m_PreviousDescent) + (snappedSpacing - (ascent - descent))) * m_LineSpacingFactor;
    MoveCharacters(first, end - 1, 0.0f, lineDistance);
    m_Cursor.y += lineDistance;
    const float bottom = m_Cursor.y - descent;

    if (bottom > m_Extents.y)
    {
        m_Fits = false;
        if (!m_AllowVerticalOverflow)
        {
            // The quad of the line's first character stays counted, as the vertex count of script
            // callers has always included it.
            const int32_t dropped = std::max(0, m_CharacterIndex - first);
            m_WritePointer = std::max(m_FirstVertex, m_WritePointer - 4 * dropped);
            const size_t kept = static_cast<size_t>(std::max(0, first));
            m_CursorPositions.resize(std::min(kept, m_CursorPositions.size()));
            m_Advances.resize(std::min(kept, m_Advances.size()));
            m_CharacterSizes.resize(std::min(kept, m_CharacterSizes.size()));
            return false;
        }
    }

    if (!m_AlignByGeometry)
    {
        m_MaxY = std::max(m_MaxY, bottom);
        m_MinY = std::min(m_MinY, m_Cursor.y - ascent);
    }
    else
    {
        for (const UIVertex* v = m_FirstVertex + 4 * first; v < m_FirstVertex + 4 * end; ++v)
        {
            m_MinY = std::min(m_MinY, v->position.y);
            m_MaxY = std::max(m_MaxY, v->position.y);
        }
    }
    m_PreviousDescent = descent;
    m_Lines.push_back(UILineInfo{m_LineStart, SaturatingTruncate(lineSpacing), m_Cursor.y - ascent});
    return true;
}

void TextMeshGenerator::AlignLine(int32_t first, int32_t right, int32_t last)
{
    float leftX, rightX;
    if (m_AlignByGeometry)
    {
        leftX = m_FirstVertex[4 * first].position.x;
        rightX = m_FirstVertex[4 * right + 1].position.x;
    }
    else
    {
        leftX = m_CursorPositions[first].x;
        rightX = m_CursorPositions[right].x + m_Advances[right];
    }
    float offset;
    switch (m_Alignment)
    {
    case 0: offset = leftX; break;
    case 1: offset = (leftX + rightX) * 0.5f; break;
    case 2: offset = rightX; break;
    default: return;
    }
    MoveCharacters(first, last, -Snap(offset), 0.0f);
}

void TextMeshGenerator::WriteQuad(const Vector3f& topLeft, const Vector3f& topRight, const Vector3f& bottomRight,
                                  const Vector3f& bottomLeft, ColorRGBA32 color, const Vector2f* uvs)
{
    UIVertex* v = m_WritePointer;
    v[0].position = topLeft;
    v[1].position = topRight;
    v[2].position = bottomRight;
    v[3].position = bottomLeft;
    for (int k = 0; k < 4; ++k)
    {
        v[k].color = color;
        v[k].uv0 = uvs != nullptr ? uvs[k] : Vector2f(0.0f, 0.0f);
    }
    m_WritePointer += 4;
}

void TextMeshGenerator::WriteFlatQuad(float left, float right)
{
    const Vector3f& pen = m_Cursor;
    WriteQuad(Vector3f(left, pen.y, pen.z), Vector3f(right, pen.y, pen.z), Vector3f(right, pen.y, pen.z),
              Vector3f(left, pen.y, pen.z), TopFormat().color, nullptr);
}

void TextMeshGenerator::AddQuadIndices(int32_t material)
{
    // Computed in 16 bits: at most 16382 characters keep every index in range.
    const uint16_t base = static_cast<uint16_t>(4 * m_CharacterIndex);
    dynamic_array<uint16_t>& list = m_MaterialIndices[material];
    const size_t size = list.size();
    // Doubling, as six single appends would grow it, with one check for the six.
    if (size + 6 > list.capacity())
        list.reserve(std::max<size_t>(2 * list.capacity(), size + 6));
    list.resize_uninitialized(size + 6);
    uint16_t* out = list.data() + size;
    out[0] = uint16_t(base + 1);
    out[1] = uint16_t(base + 2);
    out[2] = base;
    out[3] = uint16_t(base + 2);
    out[4] = uint16_t(base + 3);
    out[5] = base;
}

void TextMeshGenerator::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    for (int32_t c = first; c <= last; ++c)
    {
        UIVertex* v = m_FirstVertex + 4 * c;
        for (int k = 0; k < 4; ++k)
        {
            v[k].position.x += dx;
            v[k].position.y += dy;
        }
        m_CursorPositions[c].x += dx;
        m_CursorPositions[c].y += dy;
    }
}

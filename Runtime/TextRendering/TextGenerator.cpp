#include "Runtime/TextRendering/TextGenerator.h"

#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/Utilities/UTF16Buffer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

namespace text_generator
{
constexpr int32_t kMaximumFontSize = 500;
// Added to the extents so that text exactly as wide or high as the rectangle still fits it.
constexpr float kExtentsSlack = 0.0001f;

// What every vertex the output gains starts as.
UIVertex DefaultVertex()
{
    return UIVertex{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f), ColorRGBA32(255, 255, 255, 255),
                    Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector4f(1.0f, 0.0f, 0.0f, -1.0f)};
}

// A size times the scale factor, rounded down and held to the largest size glyphs render at.
int32_t ScaledSize(int32_t size, float scaleFactor)
{
    return std::min(kMaximumFontSize, SaturatingTruncate(std::floor(static_cast<float>(size) * scaleFactor)));
}

// The column of the anchor gives the lines' alignment: 0 left, 1 centre, 2 right.
int32_t AlignmentOfAnchor(int32_t anchor)
{
    switch (anchor)
    {
        case 1:
        case 4:
        case 7:
            return 1;
        case 2:
        case 5:
        case 8:
            return 2;
        default:
            return 0;
    }
}

float AnchorX(int32_t anchor, float width)
{
    switch (AlignmentOfAnchor(anchor))
    {
        case 2:
            return width;
        case 1:
            return width * 0.5f;
        default:
            return 0.0f;
    }
}

float AnchorY(int32_t anchor, float height, float top, float textHeight)
{
    if (anchor >= 6 && anchor <= 8)
        return height - (top + textHeight);
    if (anchor >= 3 && anchor <= 5)
        return (height - textHeight) * 0.5f - top;
    if (anchor >= 0 && anchor <= 2)
        return -top;
    return 0.0f;
}
} // namespace text_generator

using namespace text_generator;

void TextGenerator::Populate(TextGeneratorOutput& output, const char* text, FontImpl* font,
                             const TextGenerationSettings& settings, uint32_t* errorFlags)
{
    uint32_t localFlags = 0;
    uint32_t* flags = errorFlags != nullptr ? errorFlags : &localFlags;
    *flags = 0;
    output.m_IsValid = false;
    if (font == nullptr)
    {
        *flags = kTextGeneratorNoFont;
        return;
    }
    if (text == nullptr)
        text = "";

    const float scale = settings.scaleFactor;
    const int32_t alignment = AlignmentOfAnchor(settings.anchor);
    float width = scale * settings.extents.x + kExtentsSlack;
    float height = scale * settings.extents.y + kExtentsSlack;
    const bool horizontalOverflow = settings.horizontalOverflow == 1;
    const bool verticalOverflow = settings.verticalOverflow == 1;
    const Vector2f limits(horizontalOverflow ? FLT_MAX : width, verticalOverflow ? FLT_MAX : height);
    // Text that may overflow both ways always fits: there is nothing to search.
    const bool bestFit = settings.bestFit && !(horizontalOverflow && verticalOverflow);

    int32_t size = settings.fontSize;
    if (size == 0 && font->IsDynamic())
        size = font->GetOwner().m_FontSize;
    const int32_t baseSize = ScaledSize(size, scale);
    int32_t lo = ScaledSize(settings.bestFitMinSize, scale);
    int32_t hi = ScaledSize(std::max(settings.bestFitMaxSize, settings.bestFitMinSize), scale);
    int32_t current = bestFit ? std::clamp(baseSize, lo, std::max(lo, hi)) : baseSize;

    UTF16Buffer units(kMemUTF16String);
    UTF8ToUTF16Buffer(units, text, kMemUTF16String);
    // The UTF-8 length is never below the UTF-16 one, so every character gets its quad.
    const size_t vertexRoom = 4 * (strlen(text) + 1);

    const UIVertex defaultVertex = DefaultVertex();
    std::optional<TextMeshGenerator> generator;
    for (;;)
    {
        output.m_Vertices.resize(vertexRoom, defaultVertex);
        const float sizeFactor = baseSize != 0 ? static_cast<float>(current) / static_cast<float>(baseSize) : 1.0f;
        generator.reset();
        generator.emplace(units, font, settings.color, baseSize, scale, limits, settings.richText, settings.fontStyle,
                          settings.lineSpacing, alignment, 4, true, 1.0f, sizeFactor, settings.deviceColors,
                          settings.generateOutOfBounds, settings.alignByGeometry, &output.m_Vertices);
        generator->Prepare();
        const bool fits = generator->Layout(flags);
        if (!bestFit || lo >= hi)
            break;
        // Narrow [lo, hi] around the largest size that fits; the last pass runs where they meet.
        if (fits)
            lo = current;
        else
            hi = current - 1;
        current = (lo + hi + 1) / 2;
    }

    const TextMeshGenerator& result = *generator;
    output.m_FontSizeUsedForBestFit = current;
    const float top = result.Snap(result.m_MinY);
    const float textHeight = result.Snap(result.m_MaxY) - top;
    float textWidth = result.Snap(result.m_MaxLineWidth);
    if (alignment == 2)
        textWidth = std::fabs(textWidth);
    if (settings.updateBounds)
    {
        if (verticalOverflow)
            height = textHeight;
        if (horizontalOverflow)
            width = textWidth;
    }
    output.m_ExtentsWidth = width;
    output.m_ExtentsHeight = height;

    const float x0 = AnchorX(settings.anchor, width);
    const float y0 = AnchorY(settings.anchor, height, top, textHeight);
    const float ox = std::floor(x0 - settings.pivot.x * width + 0.5f);
    const float oy = std::floor(y0 - (1.0f - settings.pivot.y) * height + 0.5f);

    size_t written = 0;
    if (result.m_FirstVertex != nullptr && result.m_WritePointer != nullptr)
        written = static_cast<size_t>(result.m_WritePointer - result.m_FirstVertex);
    output.m_Vertices.resize(std::min(written, output.m_Vertices.size()));
    for (UIVertex& vertex : output.m_Vertices)
    {
        vertex.position.x += ox;
        vertex.position.y = -(vertex.position.y + oy);
    }

    output.m_Lines.resize(result.m_Lines.size());
    for (size_t i = 0; i < result.m_Lines.size(); ++i)
    {
        UILineInfo line = result.m_Lines[i];
        line.topY = -(line.topY + oy);
        output.m_Lines[i] = line;
    }

    const size_t characters = std::min(result.m_CursorPositions.size(), result.m_Advances.size());
    output.m_Characters.resize(characters);
    for (size_t i = 0; i < characters; ++i)
    {
        const Vector2f& cursor = result.m_CursorPositions[i];
        output.m_Characters[i] = UICharInfo{Vector2f(cursor.x + ox, -(cursor.y + oy)), result.m_Advances[i]};
    }

    output.m_VertexCount = static_cast<int32_t>(output.m_Vertices.size());
    output.m_IsValid = true;
}

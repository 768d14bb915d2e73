#include "Runtime/IMGUI/Rendering/GUIStyleMeasurement.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshCache.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTabSize = 16.0f;
constexpr float kLineSpacing = 1.0f;
// Font sizes above this measure as this.
constexpr int32_t kMaxFontSize = 500;
// A wrapping style is never narrower than this much of its text.
constexpr float kMinWrappedWidth = 32.0f;
// A height that fits any wrapped text being measured for its height.
constexpr float kMeasureHeight = 1000.0f;
constexpr ColorRGBA32 kOpaqueWhite(255, 255, 255, 255);

// The content's image when its reference resolves, with its size.
bool ImageSize(const GUIContent& content, Vector2f& size)
{
    const Texture* texture = static_cast<const Texture*>(ResolveGUIReference(content.image, g_TextureClassRecord));
    if (texture == nullptr)
        return false;
    size = Vector2f(static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()));
    return true;
}

ColorRGBA32 NormalTextColor(const GUIStyle& style)
{
    const GUIDisplayState* state = GetCurrentGUIDisplayState();
    const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    const ColorRGBA& color = state != nullptr ? state->color : white;
    const ColorRGBA& content = state != nullptr ? state->contentColor : white;
    const ColorRGBA& text = style.m_States[0].textColor;
    ColorRGBA tinted(color.r * content.r * text.r, color.g * content.g * text.g, color.b * content.b * text.b,
                     color.a * content.a * text.a);
    if (state != nullptr && state->enabled == 0)
        tinted.a *= 0.5f;
    return PackGUIColor(tinted);
}

float PixelsPerPoint()
{
    const GUIDisplayState* state = GetCurrentGUIDisplayState();
    return state != nullptr ? state->pixelsPerPoint : 1.0f;
}

FontImpl* CurrentFontImpl(const GUIStyle& style)
{
    Font* font = GetGUIStyleCurrentFont(style);
    return font != nullptr ? font->GetImpl() : nullptr;
}

CachedTextMesh* Layout(const GUIStyle& style, const GUIContent& content, float wrapWidth, const ColorRGBA32& color)
{
    TextRenderingInterface* text = GetTextRenderingInterface();
    if (text == nullptr)
        return nullptr;
    FontImpl* font = CurrentFontImpl(style);
    if (font == nullptr)
        return nullptr;
    return text->GetCachedTextMesh(content.text, content.textLength, *font, style.m_Alignment, kTextAlignmentFromAnchor,
                                   wrapWidth, kTabSize, kLineSpacing, style.m_RichText, true, color, PixelsPerPoint(),
                                   style.m_FontSize, style.m_FontStyle);
}

Vector2f TextSize(const CachedTextMesh* layout)
{
    return layout != nullptr ? Vector2f(layout->textRect.width, layout->textRect.height) : Vector2f(0.0f, 0.0f);
}

Vector2f ContentShift(const GUIStyle& style)
{
    return style.m_ContentOffset + style.m_ClipOffset;
}

const RectOffset& Padding(const GUIStyle& style)
{
    return style.m_Offsets[2];
}

// The placement factors of the anchor's column and row; values outside 1-8 place as upper left.
Vector2f AlignmentFactors(int32_t alignment)
{
    if (alignment < 1 || alignment > 8)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(alignment % 3) * 0.5f, static_cast<float>(alignment / 3) * 0.5f);
}

float Round(float value)
{
    return std::floor(value + 0.5f);
}

// Scales the size by the factor, held in [0, 1] (or only below 1), to whole pixels.
void FitImage(Vector2f& size, float factor, bool clampBelow)
{
    factor = std::min(factor, 1.0f);
    if (clampBelow)
        factor = std::max(factor, 0.0f);
    size.x = Round(size.x * factor);
    size.y = Round(factor * size.y);
}
} // namespace

ColorRGBA32 PackGUIColor(const ColorRGBA& color)
{
    const auto byte = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(color.r), byte(color.g), byte(color.b), byte(color.a));
}

Rectf GetGUIStyleTextRect(const GUIStyle& style, const Rectf& rect)
{
    return Padding(style).Remove(rect);
}

CachedTextMesh* GetGUIStyleGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content)
{
    return GetGUIStyleGeneratorWithColor(style, rect, content, NormalTextColor(style));
}

CachedTextMesh* GetGUIStyleGeneratorWithColor(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                              const ColorRGBA32& color)
{
    float wrapWidth = 0.0f;
    if (style.m_WordWrap)
    {
        if (style.m_ImagePosition == kGUIImageOnly)
            return nullptr;
        const Rectf textRect = GetGUIStyleTextRect(style, rect);
        wrapWidth = textRect.width;
        Vector2f image;
        if (style.m_ImagePosition == kGUIImageLeft && ImageSize(content, image))
        {
            const float scale = std::clamp(std::min(textRect.height / image.y, textRect.width / image.x), 0.0f, 1.0f);
            wrapWidth -= Round(scale * image.x);
        }
    }
    return Layout(style, content, wrapWidth, color);
}

Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIContent& content)
{
    return CalcGUIStyleSizeWithConstraints(style, content, Vector2f(0.0f, 0.0f));
}

Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIContent& content, const Vector2f& constraints)
{
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);

    const int32_t position = style.m_ImagePosition;
    const bool hasText = content.textLength > 0;
    Vector2f text(0.0f, 0.0f);
    if (hasText && position != kGUIImageOnly)
        text = TextSize(GetGUIStyleGenerator(style, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content));
    Vector2f image(0.0f, 0.0f);
    const bool hasImage = position != kGUITextOnly && ImageSize(content, image);
    if (!hasImage)
        image = Vector2f(0.0f, 0.0f);

    const float maxW = constraints.x;
    const float maxH = constraints.y;
    Vector2f size(0.0f, 0.0f);
    switch (position)
    {
    case kGUIImageLeft:
        if (image.x > 0.0f)
        {
            const bool tooWide = maxW > 0.0f && image.x + text.x > maxW;
            if (maxH > 0.0f && image.y > maxH && !(tooWide && maxW / image.x <= maxH / image.y))
            {
                image.x *= maxH / image.y;
                image.y = maxH;
            }
            else if (tooWide)
            {
                image.y *= (maxW - text.x) / image.x;
                image.x = maxW - text.x;
            }
        }
        size = Vector2f(image.x + text.x, std::max(image.y, text.y));
        break;
    case kGUIImageAbove:
        if (image.y > 0.0f)
        {
            if (maxH > 0.0f && text.y + image.y > maxH)
            {
                if (maxW > 0.0f && image.x > maxW && maxW / image.x <= maxH / image.y)
                {
                    image.y *= maxW / image.x;
                    image.x = maxW;
                }
                else
                {
                    image.x *= (maxH - text.y) / image.y;
                    image.y = maxH - text.y;
                }
            }
            else if (maxW > 0.0f && text.x > maxW)
            {
                image.y *= maxW / image.x;
                image.x = maxW;
            }
        }
        size = Vector2f(std::max(image.x, text.x), image.y + text.y);
        break;
    case kGUIImageOnly:
        size = image;
        break;
    case kGUITextOnly:
        size = text;
        break;
    default:
        break;
    }
    // An empty label is one line tall.
    if (!hasImage && !hasText && position != kGUIImageOnly)
        size.y = GetGUIStyleLineHeight(style);

    const RectOffset& padding = Padding(style);
    return Vector2f(style.m_FixedWidth != 0.0f ? style.m_FixedWidth : static_cast<float>(padding.Horizontal()) + size.x,
                    style.m_FixedHeight != 0.0f ? style.m_FixedHeight : static_cast<float>(padding.Vertical()) + size.y);
}

float CalcGUIStyleHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    Vector2f image(0.0f, 0.0f);
    if (!ImageSize(content, image))
        image = Vector2f(0.0f, 0.0f);
    const float text = TextSize(GetGUIStyleGenerator(style, Rectf(0.0f, 0.0f, width, kMeasureHeight), content)).y;
    float height = 0.0f;
    switch (style.m_ImagePosition)
    {
    case kGUIImageLeft: height = std::max(image.y, text); break;
    case kGUIImageAbove: height = image.y + text; break;
    case kGUIImageOnly: height = image.y; break;
    case kGUITextOnly: height = text; break;
    default: break;
    }
    const RectOffset& padding = Padding(style);
    return static_cast<float>(padding.top) + height + static_cast<float>(padding.bottom);
}

void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    if (GetTextRenderingInterface() == nullptr)
        return;
    float most = TextSize(Layout(style, content, 0.0f, kOpaqueWhite)).x;
    float least = style.m_WordWrap ? std::min(most, kMinWrappedWidth) : most;
    Vector2f image;
    if (ImageSize(content, image))
    {
        switch (style.m_ImagePosition)
        {
        case kGUIImageLeft:
            least += image.x;
            most += image.x;
            break;
        case kGUIImageAbove:
            least = std::max(least, image.x);
            most = std::max(most, image.x);
            break;
        case kGUIImageOnly: least = most = image.x; break;
        default: break;
        }
    }
    const float padding = static_cast<float>(Padding(style).Horizontal());
    minWidth = least + padding;
    maxWidth = most + padding;
}

float GetGUIStyleLineHeight(const GUIStyle& style)
{
    const Font* font = GetGUIStyleCurrentFont(style);
    if (font == nullptr)
        return 0.0f;
    float height = font->m_LineSpacing;
    if (style.m_FontSize != 0 && font->m_FontSize != 0)
        height = height * static_cast<float>(std::min(style.m_FontSize, kMaxFontSize)) / static_cast<float>(font->m_FontSize);
    return height;
}

int32_t GetGUIStyleNumCharactersThatFitWithinWidth(const GUIStyle& style, const uint16_t* text, int32_t length,
                                                   float width)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    FontImpl* font = module != nullptr ? CurrentFontImpl(style) : nullptr;
    if (font == nullptr)
        return 0;
    return module->CountCharactersFittingWidth(*font, text, length,
                                               width - static_cast<float>(Padding(style).Horizontal()),
                                               style.m_FontSize, style.m_FontStyle);
}

Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                        int32_t index)
{
    const CachedTextMesh* layout = GetGUIStyleGenerator(style, rect, content);
    if (layout == nullptr)
        return Vector2f(0.0f, 0.0f);
    return GetTextRenderingInterface()->GetCursorPosition(*layout, GetGUIStyleTextRect(style, rect), index) +
           ContentShift(style);
}

int32_t GetGUIStyleCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                     const Vector2f& point)
{
    const CachedTextMesh* layout = GetGUIStyleGenerator(style, rect, content);
    if (layout == nullptr)
        return 0;
    return GetTextRenderingInterface()->GetCursorIndex(*layout, GetGUIStyleTextRect(style, rect),
                                                       point - ContentShift(style));
}

ContentRects CalcContentRects(const Rectf& content, Vector2f& image, const Vector2f& text, int32_t imagePosition,
                              int32_t alignment, const Vector2f& offset)
{
    ContentRects rects;
    const float w = content.width;
    const float h = content.height;
    switch (imagePosition)
    {
    case kGUIImageLeft:
        if (image.x > 0.0f)
            FitImage(image, std::min(h / image.y, (w - text.x) / image.x), true);
        rects.totalWidth = image.x + text.x;
        rects.totalHeight = std::max(text.y, image.y);
        break;
    case kGUIImageAbove:
        if (image.x > 0.0f)
            FitImage(image, std::min(w / image.x, (h - text.y) / image.y), true);
        rects.totalWidth = std::max(text.x, image.x);
        rects.totalHeight = image.y + text.y;
        break;
    case kGUIImageOnly:
        if (image.x > 0.0f)
            FitImage(image, std::min(h / image.y, w / image.x), false);
        rects.totalWidth = image.x;
        rects.totalHeight = image.y;
        break;
    case kGUITextOnly:
        rects.totalWidth = text.x;
        rects.totalHeight = text.y;
        break;
    default:
        return rects;
    }

    const Vector2f factors = AlignmentFactors(alignment);
    const float px = Round((w - rects.totalWidth) * factors.x + content.x + offset.x);
    const float py = Round((h - rects.totalHeight) * factors.y + content.y + offset.y);
    Rectf imageRect(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf textRect(0.0f, 0.0f, 0.0f, 0.0f);
    switch (imagePosition)
    {
    case kGUIImageLeft:
        imageRect = Rectf(px, py + (rects.totalHeight - image.y) * 0.5f, image.x, image.y);
        // One pixel between image and text, outside the total width.
        textRect = Rectf(image.x > 0.0f ? px + image.x + 1.0f : px, py + (rects.totalHeight - text.y) * 0.5f, text.x,
                         text.y);
        break;
    case kGUIImageAbove:
        imageRect = Rectf(Round((rects.totalWidth - image.x) * 0.5f + px), py, image.x, image.y);
        textRect = Rectf(Round((rects.totalWidth - text.x) * 0.5f + px), py + image.y, text.x, text.y);
        break;
    case kGUIImageOnly:
        imageRect = Rectf(Round((rects.totalWidth - image.x) * 0.5f + px), py, image.x, image.y);
        break;
    default:
        textRect = Rectf(px, py, text.x, text.y);
        break;
    }
    if (imageRect.width > 0.0f)
        rects.image = imageRect;
    if (textRect.width > 0.0f)
        rects.text = textRect;
    return rects;
}

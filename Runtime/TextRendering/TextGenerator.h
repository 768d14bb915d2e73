#pragma once
// Text laid out for scripts without any component: TextGenerator::Populate turns a script's settings
// into layout runs, searches the largest size that fits when best fit is on, places the text in the
// script's rectangle by anchor and pivot with y up, and stores the vertices, per-character and
// per-line records, the extents and the size used. Nothing is cached: every call lays out again.
// Main thread, like the layout; nothing is locked.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class FontImpl;

// Where the cursor stands before a character, and how far the character moves it.
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};

// The records are copied to and from scripts word for word.
static_assert(sizeof(UIVertex) == 60, "the scripting side's UIVertex is 60 bytes");
static_assert(sizeof(UICharInfo) == 12, "the scripting side's UICharInfo is 12 bytes");
static_assert(sizeof(UILineInfo) == 12, "the scripting side's UILineInfo is 12 bytes");

// The native side of one script TextGenerator.
struct TextGeneratorOutput
{
    dynamic_array<UIVertex> m_Vertices{kMemDynamicArray};
    dynamic_array<UICharInfo> m_Characters{kMemDynamicArray};
    dynamic_array<UILineInfo> m_Lines{kMemDynamicArray};
    // False from the start of a population until its results are stored.
    bool m_IsValid = false;
    float m_ExtentsWidth = 0.0f;
    float m_ExtentsHeight = 0.0f;
    int32_t m_VertexCount = 0;
    int32_t m_FontSizeUsedForBestFit = 0;
};

enum : uint32_t
{
    // Or-ed into a population's error flags.
    kTextGeneratorSizeOnStaticFont = 1,
    kTextGeneratorStyleOnStaticFont = 2,
    // The flags alone when there is no font.
    kTextGeneratorNoFont = 4,
};

// The layout settings of one population, as scripts give them.
struct TextGenerationSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    // 0 with a dynamic font: the font's own size.
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int32_t bestFitMinSize = 0;
    int32_t bestFitMaxSize = 0;
    // 1 lets the text overflow the height (vertical) or the width without wrapping (horizontal).
    int32_t verticalOverflow = 0;
    int32_t horizontalOverflow = 0;
    bool updateBounds = false;
    // 0 to 8, row by row from the upper left.
    int32_t anchor = 0;
    Vector2f extents = Vector2f(0.0f, 0.0f);
    // 0 to 1 across and up the extents.
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    bool deviceColors = false;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

namespace TextGenerator
{
// Lays UTF-8 text out into output. A null font sets the flags to 4 and leaves output invalid with its
// arrays as they were. errorFlags may be null.
void Populate(TextGeneratorOutput& output, const char* text, FontImpl* font, const TextGenerationSettings& settings,
              uint32_t* errorFlags);
} // namespace TextGenerator

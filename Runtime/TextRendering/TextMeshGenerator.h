#pragma once
// TextMeshGenerator: the layout engine of the text module. One run turns a UTF-16 text, a font and
// layout settings into one quad of four vertices per character (tags, spaces and line breaks as
// flat quads), triangle index lists per material, per-character cursor positions, advances and
// sizes, one record per line and the text's vertical extent and widest line. Built on the stack for
// one run (Prepare, then Layout, then read the results), on the main thread, with no lock.
//
// Layout space: x right, y down, in the units of the font's metrics; the text starts at x = 0 and
// the top of its first line lies at y = 0.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/TextRendering/TextFormatRecord.h"
#include "Runtime/Utilities/UTF16Buffer.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class FontImpl;
struct CachedTextMesh;

// The vertex shared with the scripting side. The generator writes position, colour and the first
// texture coordinate; the other fields keep what the caller put there.
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 14 * sizeof(float) + sizeof(ColorRGBA32), "the scripting side reads UIVertex unpadded");

// One finished line: its first character, the font's line spacing at the line's size (truncated)
// and the y of its top.
struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
};

// One entry of the format stack; the top entry applies to the character being laid out.
struct TextFormat
{
    uint32_t style;
    ColorRGBA32 color;
    int32_t size;
    int32_t material;
};

enum : int32_t
{
    kTextMaxMaterials = 8,
    // 16382 characters of four vertices plus the final line break's four stay within 16-bit indices.
    kTextMaxCharacters = 16382,
    kTextMaxVertices = kTextMaxCharacters * 4 + 4,
};

class TextMeshGenerator
{
public:
    // The text is copied; font must not be null. fontSize 0 means the font's own size. tabSize is in
    // spaces. output's size (already set) bounds the characters laid out: 4 x (length + 1) vertices
    // let every character through.
    TextMeshGenerator(const UTF16Buffer& text, FontImpl* font, ColorRGBA32 color, int32_t fontSize, float sizeScale,
                      Vector2f extents, bool richText, int32_t fontStyle, float lineSpacing, int32_t alignment,
                      int32_t tabSize, bool pixelCorrect, float renderScale, float sizeFactor, bool deviceColors,
                      bool allowVerticalOverflow, bool alignByGeometry, dynamic_array<UIVertex>* output);
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    // Markup, the material check, the font's character requests, space and tab widths, the
    // character count and the per-character arrays. Always true.
    bool Prepare();
    // Lays the text out once. Bits 1 and 2 of warnings (may be null) are or-ed in when a static font
    // is asked for another size or a style; it is never cleared. False when a line did not fit under
    // the height limit (overflow off: the layout stops there) or a word had to be broken.
    bool Layout(uint32_t* warnings);
    // Prepare, then Layout.
    bool Generate(bool requirePrepared, uint32_t* warnings);
    // The rectangle of the laid-out text, placed by the alignment.
    Rectf GetRect() const;
    // Writes the result into the record's mesh (made on first use) and cursor positions; the
    // record's text rectangle gives the mesh's bounds.
    void FillMesh(CachedTextMesh& record);

    // Round(x) = floor(x + 0.5) by truncation, and the snap to the pixel grid when pixel correction
    // is on. Public for the cache and the text components, which round alike.
    static int32_t Round(float value);
    float Snap(float value) const;
    // A font metric scaled to a size (0: the metric itself).
    float MetricAtSize(float metric, int32_t size) const;

    // --- Results, read after Layout ---------------------------------------------------------------
    dynamic_array<TextFormatRecord> m_FormatRecords;
    dynamic_array<uint16_t> m_MaterialIndices[kTextMaxMaterials];
    dynamic_array<UIVertex>* m_OutputVertices;
    FontImpl* m_Font;
    int32_t m_PixelSize;
    float m_SizeScale;
    UTF16Buffer m_Text;

    // --- Settings ---------------------------------------------------------------------------------
    int32_t m_Alignment;
    // x: the wrap width (wrapping only above 0); y: the height limit.
    Vector2f m_Extents;
    bool m_RichText;
    bool m_PixelCorrect;
    int32_t m_Style;
    // In spaces until Prepare, in layout units after it.
    int32_t m_TabSize;
    float m_LineSpacingFactor;
    float m_SizeFactor;
    float m_RenderScale;
    bool m_DeviceColors;
    bool m_AllowVerticalOverflow;
    bool m_AlignByGeometry;

    // --- Walk state -------------------------------------------------------------------------------
    int32_t m_NextFormatRecord;
    int32_t m_CharacterIndex;
    // For kerning: the last glyph's code, -1 before the first.
    int32_t m_PreviousCharacter;
    // The word that moves on a wrap, and the line that is aligned and finished next.
    int32_t m_WordStart;
    int32_t m_LineStart;
    int32_t m_LineEnd;
    // -1 when the output holds no room for even the final line break.
    int32_t m_CharacterCount;
    int32_t m_MaterialCount;
    float m_MinY;
    float m_MaxY;
    float m_PreviousDescent;
    float m_LineWidth;
    float m_WordWidth;
    float m_WordStartX;
    // Above 0: the next glyph starts a word.
    int32_t m_PendingSpaces;
    float m_MaxLineWidth;
    // The pen: y is the baseline of the last finished line until the current one is finished.
    Vector3f m_Cursor;
    dynamic_array<TextFormat> m_FormatStack;
    bool m_Fits;
    // Per character, one more than the characters laid out (the final line break).
    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_CharacterSizes;
    dynamic_array<UILineInfo> m_Lines;
    UIVertex* m_WritePointer;
    UIVertex* m_FirstVertex;

private:
    bool ApplyFormatting();
    bool AddGlyph(int32_t character, uint32_t* warnings);
    bool AddSpace();
    bool AddTab();
    bool AddLineBreak();
    bool WrapWord();
    bool FinishLine(int32_t first, int32_t end, float& lineDistance);
    void AlignLine(int32_t first, int32_t right, int32_t last);

    // Writes the four vertices of the character being laid out and moves the write position on.
    void WriteQuad(const Vector3f& topLeft, const Vector3f& topRight, const Vector3f& bottomRight,
                   const Vector3f& bottomLeft, ColorRGBA32 color, const Vector2f* uvs);
    void WriteFlatQuad(float left, float right);
    void AddQuadIndices(int32_t material);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);
    const TextFormat& TopFormat() const { return m_FormatStack.back(); }
};

// Float to integer by truncation toward zero, saturating at the 32-bit range (NaN gives 0): sizes
// times scale factors come from outside and may not fit.
int32_t SaturatingTruncate(float value);

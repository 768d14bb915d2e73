#pragma once
// FontImpl: everything a Font holds beyond its five own fields, and the font runtime that works on
// it: the sorted character lookup, glyph rendering through the font engine, the packing of rendered
// glyphs into a dynamic font's texture, character requests with the texture's resets and growth,
// and the after-load step. The text generator, the text components, the immediate-mode GUI and the
// bindings call these operations; each runs on the main thread and takes no lock. Requests may
// re-enter themselves through the text mesh rebuild that a texture rebuild starts.

#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

class FontFaceCache;
struct TextFormatRecord;

// A rectangle of texels in a packing cell.
struct PackedRect
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A candidate corner of the packing cell; corners nearer the cell's origin (by x + y, then by x)
// come first.
struct PackingCorner
{
    int32_t x;
    int32_t y;
};
struct PackingCornerLess
{
    bool operator()(const PackingCorner& a, const PackingCorner& b) const
    {
        const int64_t sumA = int64_t(a.x) + a.y;
        const int64_t sumB = int64_t(b.x) + b.y;
        return sumA != sumB ? sumA < sumB : a.x < b.x;
    }
};

// The warning bits a lookup ORs into a caller's word.
enum : uint32_t
{
    // A static font was asked for a size other than its own.
    kFontWarningSizeOnStaticFont = 1,
    // A static font was asked for a style.
    kFontWarningStyleOnStaticFont = 2,
};

// Requests and fonts stop at this size.
enum : int32_t
{
    kMaxDynamicFontSize = 500,
    kMaxDynamicFontTextureSize = 4096,
    kInitialDynamicFontTextureSize = 256,
};

class FontImpl
{
public:
    // The defaults of an empty font: packing at the corner (0, 0), a 256 x 256 texture plan, cell
    // size 1, padding 1, pixel scale 0.1, tracking 1, and an empty face cache (label Font).
    explicit FontImpl(Font& owner);
    // Releases the face cache (closing its faces) and every table.
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    bool IsDynamic() const { return m_ConvertCase == kFontConvertCaseDynamic; }
    Font& GetOwner() const { return *m_Owner; }

    // --- Character lookup -------------------------------------------------------------------------
    // Keys are (index, size, style, scale): index and size ascending, style descending, scale
    // ascending. Characters are signed codes; size 0 means the font's size, at most 500; a static
    // font finds only its own size (else warning bit 0) and ignores styles (warning bit 1).

    // The record of the key, or null; the warning bits are or-ed in as the two lookups below do.
    const CharacterInfo* FindCharacter(int32_t character, int32_t size, uint32_t style, float scale,
                                       uint32_t* warnings) const;
    // The found record's quad, texture rectangle and turn; all zero and false when not found.
    void GetCharacterRenderInfo(int32_t character, int32_t size, uint32_t style, float scale, Rectf& vert, Rectf& uv,
                                bool& flipped, uint32_t* warnings) const;
    // The found record's advance times m_Tracking; 0 when not found.
    float GetCharacterAdvance(int32_t character, int32_t size, uint32_t style, float scale, uint32_t* warnings) const;
    float GetCharacterAdvanceUnscaled(int32_t character, int32_t size, uint32_t style) const;
    // Whether the key is in the table; a found record is stamped with the current frame.
    bool HasCharacterInTexture(int32_t character, int32_t size, uint32_t style, float scale, uint32_t* warnings);
    // A dynamic font has every code from 32 on; a static font its table's characters at its size.
    bool HasCharacter(int32_t character, int32_t size);
    // Inserts at the sorted place unless an equal key is there; the stored record (the existing one
    // on a tie), valid until the next insertion.
    const CharacterInfo& InsertCharacterLookup(const CharacterInfo& info);
    // The lookup table again from m_CharacterRects, numbering records without an index by their
    // position and giving records of size 0 the font's size (both written back).
    void RebuildCharacterLookup();

    // --- Glyphs through the font engine -----------------------------------------------------------
    // The coverage bytes of one glyph (8 bits a texel, rows of `pitch` bytes), valid until the next
    // call; null for a glyph without pixels or a character no face has. The outputs are set unless
    // no face has the character or the glyph fails to load or render (a glyph of a damaged face with
    // a size and no pixels, warned of once for the font). Size 0 means the font's size; the
    // placement and advance are at the unscaled size.
    const uint8_t* RenderGlyph(uint32_t& width, uint32_t& height, uint32_t& pitch, Rectf& placement, float& advance,
                               uint32_t character, int32_t size, float scale, uint32_t style);
    // The faces of m_FontData (into an empty cache only), then, while m_Ascent is 0, the ascent and
    // line spacing from the font's names, the fallback names or the built-in font.
    void LoadFaces();

    // --- Glyph packing ----------------------------------------------------------------------------
    // Renders the character and places it in the current cell or a later one; false when no cell
    // has room (the packing may have moved on to later cells).
    bool AddCharacterToTexture(uint16_t character, int32_t size, float scale, uint32_t style);
    // The packing state of an empty cell: the corner (0, 0) alone, no placed rectangles.
    void ResetPacking();
    // Adds a candidate corner at its place unless it is there; the search position stays on its
    // corner.
    void InsertFreeCorner(const PackingCorner& corner);
    // Appends the record to m_CharacterRects (stamped with the current frame) and inserts it into
    // the lookup table.
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int32_t character, bool flipped,
                          int32_t size, uint32_t style, float scale);

    // --- The dynamic texture ----------------------------------------------------------------------
    // Puts every renderable character of the text (at the sizes and styles the markup gives) into
    // the texture, resetting and growing it as needed; true unless the texture cannot be reset or
    // grown further. A static font answers true at once. markup may be null.
    bool RequestCharacters(const uint16_t* characters, int32_t count, int32_t size, float scale, uint32_t style,
                           const dynamic_array<TextFormatRecord>* markup);
    // The texture again at the planned size, cleared, with every glyph and the packing forgotten;
    // false when the plan exceeds the maximum (logged), or the texture is missing or cannot be made.
    bool ResetTexture();
    // Doubles the smaller side of the plan (the height on a tie) and enlarges the cell for glyphs of
    // that pixel size; the texture is left alone until the next reset.
    void GrowTexture(int32_t glyphPixelSize);
    // Calls the managed Font.InvokeTextureRebuilt_Internal with the font's wrapper, when it has one.
    void InvokeTextureRebuilt();
    // The number of leading characters whose advances together do not exceed the width, or -1 when
    // one without advance comes first.
    int32_t CountCharactersFittingWidth(const uint16_t* text, int32_t count, float width, int32_t size, uint32_t style);

    // --- Set-up -----------------------------------------------------------------------------------
    // Bit 0 of the mode is set for objects read from a file.
    void AwakeFromLoad(int32_t mode);
    // A dynamic font's new names; the texture is cleared when they differ.
    void SetFontNames(const dynamic_array<InlineString>& names);

    // --- State ------------------------------------------------------------------------------------
    // Stored in files.
    std::vector<KerningEntry> m_KerningValues;
    float m_Tracking;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_AsciiStartOffset;
    int32_t m_ConvertCase;
    // Negative for a grid font converted from old data, until the after-load step completes it.
    float m_PixelScale;
    // The stored table; a dynamic font keeps the glyphs rendered since the last reset here.
    dynamic_array<CharacterInfo> m_CharacterRects;
    // The table of lookups, in key order.
    dynamic_array<CharacterInfo> m_CharacterLookup;

    Font* m_Owner;

    // A dynamic font's sources: its font file, its family names in order of preference and the
    // fonts whose faces it consults after its own.
    // Stored as "char" elements; FreeType reads them as bytes.
    dynamic_array<char> m_FontData;
    dynamic_array<InlineString> m_FontNames;
    dynamic_array<int32_t> m_FallbackFonts;

    // Packing of the current cell: the candidate corners in PackingCornerLess order without
    // duplicates, and the position where the next search starts (m_FreeCorners.size() for the end).
    dynamic_array<PackedRect> m_PlacedRects;
    dynamic_array<PackingCorner> m_FreeCorners;
    size_t m_NextCorner;

    // The texture plan and the cell being filled.
    int32_t m_TexWidth;
    int32_t m_TexHeight;
    int32_t m_CellSize;
    int32_t m_CellIndex;

    uint32_t m_DefaultStyle;
    float m_Ascent;
    float m_Descent;
    int32_t m_FontRenderingMode;

    FontFaceCache* m_FaceCache;
    // Set once the font has warned of a glyph its face gives a size and no pixels.
    bool m_WarnedOfUnrenderableGlyph;
};

// Text users are told that glyph positions changed: the layout cache empties and every text mesh
// lays its text out again, through what the text mesh code installs (nothing until it does).
void RebuildAllTextMeshes();
typedef void (*TextMeshRebuildFunction)();
void SetTextMeshRebuildFunction(TextMeshRebuildFunction function);
// Every loaded font's texture reset, then the text meshes rebuilt; no script is told.
void RebuildAllDynamicFontTextures();

// A new dynamic font with its own texture and material ("Font.shader" over the texture), named
// after the first name; size at most 500.
Font* CreateDynamicFont(const dynamic_array<InlineString>& names, int32_t size);

// The built-in font "Arial.ttf", looked up again while it is not found; knownID is the caller's own
// memory of it (an instance id, so that nothing dangles when the built-in resources go). Null when
// there is none.
Font* FindBuiltinFont(int32_t& knownID);

// Whether a dynamic font has a glyph for the code: every code from 32 on.
inline bool IsRenderableCharacter(const Font& font, uint32_t character)
{
    (void)font;
    return character >= 32;
}
